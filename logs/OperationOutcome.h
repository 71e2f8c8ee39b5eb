// The line the main window shows under its panes when an operation has ended: what ran, on how
// many drives, and what the failure lists recorded. The console front end ends a run that
// recorded errors with the same words.
#pragma once
#include <string>

namespace zelvorin {

// Logical drives selected for the Backup, Verify and Restore buttons that the operations can copy.
int CountSelectedDrives();

// "Backup finished with errors on C: and E: — see the Error Log" when the error log or the file
// error list holds entries (the drives they name, in letter order; the Files error log when only
// it holds entries); "" when neither does.
std::string OperationErrorsText(const std::string& operation);
// The errors line when there are errors; otherwise "Backup complete — 3 drives, 0 errors,
// 2 relocations" from the error and relocation lists as the operation left them; the
// relocations only for copies.
std::string OperationOutcomeText(const std::string& operation, int drives, bool withRelocations);
// "Backup did not run: no drive is selected for it".
std::string OperationNotRunText(const std::string& operation);

}  // namespace zelvorin
