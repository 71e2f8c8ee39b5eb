// The whole-partition operations the Backup, Verify and Restore buttons start.
#pragma once
#include <string>

namespace zelvorin {

extern const char* const NoSelectionMessage;

// Each returns false when it was refused (nothing selected, a question answered no) and true
// when it ran to its end.
// Images every selected logical drive onto its BACKUP drive, then reports what went wrong.
bool RunBackupOperation();
// Scans the regions of the chosen logical drives on the BACKUP drives.
bool RunVerifyOperation();
// Copies the selected logical drives back from their BACKUP drives after two questions, then
// asks the system to restart.
bool RunRestoreOperation();

// What the Backup, Verify and Restore buttons do around their operations (after closing the
// other windows, which the window does): the state the operation expects, the operation,
// and what follows it (the recovery loader after a backup).
bool RunBackupCommand();
bool RunVerifyCommand();
bool RunRestoreCommand();

// " Logical drive C: is" / " Logical drives C:, D: and F: are" for the selected drives.
std::string RestoreDriveListText();
// Enables Files Backup and Restore Files when the current logical drive holds a backup.
void UpdateFileButtons();

}  // namespace zelvorin
