/*
 * Builds the end-of-operation status text from the error log, the file error list and the
 * relocation log; the errors sentence takes precedence over the counts sentence.
 */
#include "logs/OperationOutcome.h"

#include <algorithm>
#include <set>

#include "disk/LogicalDrives.h"
#include "logs/FileErrors.h"
#include "logs/LogFiles.h"
#include "state/Settings.h"

namespace zelvorin {
namespace {

std::string Counted(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "C:", "C: and E:", "C:, D: and E:".
std::string DriveListText(const std::set<char>& letters) {
    std::string text;
    std::size_t k = 0;
    for (char letter : letters) {
        // For letters C, D and E, the second gets ", " and the last " and ", giving "C:, D: and
        // E:".
        if (k > 0) text += k + 1 == letters.size() ? " and " : ", ";
        text += std::string(1, letter) + ":";
        ++k;
    }
    return text;
}

}  // namespace

int CountSelectedDrives() {
    int n = 0;
    // Counts only drives that are both selected and of a supported partition type, within both the
    // drive table and the history.
    for (int i = 0; i < LogicalDriveCount && i < static_cast<int>(DriveHistory.size()); ++i)
        if ((DriveHistory[i].Flags & SelectedForBackup) && IsSupportedType(LogicalDrives[i].PartitionType)) ++n;
    return n;
}

std::string OperationErrorsText(const std::string& operation) {
    std::set<char> letters;
    const int count = std::min<int>(ErrorLog.Count, static_cast<int>(ErrorLog.Entries.size()));
    // The set orders the letters and drops repeats, so several errors on one drive name it once; a
    // file error adds the first character of its path.
    for (int i = 0; i < count; ++i) letters.insert(DriveLetter(ErrorLog.Entries[std::size_t(i)].LogicalDrive));
    for (const WalkEntry& e : FileErrorList)
        if (!e.Path.empty()) letters.insert(e.Path[0]);
    if (letters.empty()) return "";
    return operation + " finished with errors on " + DriveListText(letters) + " \u2014 see the " +
           (count > 0 ? "Error Log" : "Files error log");
}

std::string OperationOutcomeText(const std::string& operation, int drives, bool withRelocations) {
    // The counts sentence is reached only when neither list named a drive.
    if (std::string errors = OperationErrorsText(operation); !errors.empty()) return errors;
    std::string text = operation + " complete \u2014 " + Counted(drives, "drive", "drives") + ", " +
                       Counted(ErrorLog.Count, "error", "errors");
    if (withRelocations) text += ", " + Counted(RelocationLog.Count, "relocation", "relocations");
    return text;
}

std::string OperationNotRunText(const std::string& operation) {
    return operation + " did not run: no drive is selected for it";
}

}  // namespace zelvorin
