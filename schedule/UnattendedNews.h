// What a scheduled run that nobody watched leaves for the user: one line naming when it ran and
// how it ended (the backup and, when it ran with it, the integrity check), kept in the settings
// file so that the next start of the program can show it.
#pragma once
#include <string>

namespace zelvorin {

// "Scheduled backup of Friday 31 December 1999 23:15 complete — 2 drives, 0 errors,
// 0 relocations; integrity check: no errors found", from the error, relocation and integrity
// results the run left. `start` is when the run began.
std::string UnattendedOutcomeText(double start, bool integrityChecked);

// The line the main window's status line shows at the next start.
std::string LastUnattendedLine(const std::string& outcome);

// The outcome of the last unattended run, in the settings file's key "LastUnattended" of
// [Options]; empty when no run has left one.
void SaveUnattendedOutcome(const std::string& outcome);
std::string ReadUnattendedOutcome();

}  // namespace zelvorin
