/*
 * Counts the drives selected for backup and builds the one-line summaries shown after an operation
 * from the error and relocation log counts.
 */
#include "shell/OperationOutcome.h"

#include "disk/LogicalDrives.h"
#include "logs/LogFiles.h"
#include "shell/Settings.h"

namespace zelvorin {
namespace {

// Only exactly 1 takes the singular: 0 gives "0 errors".
std::string Counted(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

int CountSelectedDrives() {
    int n = 0;
    // Stops at the shorter of the drive table and the history, so a short history is never indexed
    // past its end.
    for (int i = 0; i < LogicalDriveCount && i < static_cast<int>(DriveHistory.size()); ++i)
        if ((DriveHistory[i].Flags & SelectedForBackup) && IsSupportedType(LogicalDrives[i].PartitionType)) ++n;
    return n;
}

std::string OperationOutcomeText(const std::string& operation, int drives, bool withRelocations) {
    std::string text = operation + " complete \u2014 " + Counted(drives, "drive", "drives") + ", " +
                       Counted(ErrorLog.Count, "error", "errors");
    if (withRelocations) text += ", " + Counted(RelocationLog.Count, "relocation", "relocations");
    return text;
}

std::string OperationNotRunText(const std::string& operation) {
    return operation + " did not run: no drive is selected for it";
}

}  // namespace zelvorin
