// The end of the program after an operation asked the system to restart (after a start with
// "/R" and after a restore). The platform stand-in only records the request and never restarts
// the host, so the user is told to restart the computer, and the program ends.
#pragma once

namespace zelvorin {

class frmMain;

extern const char* const RestartYourselfText;

// When a restart was requested: shows RestartYourselfText (modal), unloads the main window as
// its own unload does (secondary windows closed, "LoadState" 0), which ends the program, and
// answers true. Answers false and does nothing otherwise.
bool EndProgramForRestart(frmMain* main);

}  // namespace zelvorin
