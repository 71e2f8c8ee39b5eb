#include "shell/QtRestart.h"

#include "platform/Controls.h"
#include "platform/SystemRestart.h"
#include "state/Messages.h"
#include "state/ProgramState.h"
#include "shell/frmMain.h"

namespace zelvorin {

const char* const RestartYourselfText = "Zelvorin has asked the system to restart. Restart the computer yourself now.";

bool EndProgramForRestart(frmMain* main) {
    if (!platform::RestartRequested()) return false;
    ShowMessage(RestartYourselfText, MessagePlain, true);
    platform::ClearRestartRequest();
    // The restore leaves the window busy with its Close item greyed, as the system was to end
    // the program; the program ends it now itself, through the window's own unload.
    Busy = 0;
    platform::SetControlEnabled(platform::SystemClose, true);
    if (main) main->close();
    return true;
}

}  // namespace zelvorin
