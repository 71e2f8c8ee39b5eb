// The line the main window shows when an operation has ended, and the console's line for a run
// with errors: the drives the failure lists name, or the counts when they hold nothing.
#include "logs/OperationOutcome.h"

#include <gtest/gtest.h>

#include "disk/LogicalDrives.h"
#include "logs/FileErrors.h"
#include "logs/LogFiles.h"

namespace zelvorin {
namespace {

TEST(OperationOutcome, ErrorsNameTheirDrivesAndTheLogToSee) {
    struct Case {
        const char* what;
        std::vector<int> errorDrives;
        std::vector<std::string> fileErrorPaths;
        std::string outcome;
    } cases[] = {
        {"nothing went wrong", {}, {}, "Backup complete \u2014 2 drives, 0 errors, 1 relocation"},
        {"one drive", {0, 0}, {}, "Backup finished with errors on C: \u2014 see the Error Log"},
        {"two drives, out of order", {2, 0}, {}, "Backup finished with errors on C: and E: \u2014 see the Error Log"},
        {"three drives",
         {3, 1, 0},
         {"D:\\DOCS\\"},
         "Backup finished with errors on C:, D: and F: \u2014 see the Error Log"},
        {"file errors only", {}, {"D:\\"}, "Backup finished with errors on D: \u2014 see the Files error log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearErrorLog();
        ClearRelocationLog();
        AppendRelocationEntry(0, 2, 7);
        FileErrorList.clear();
        for (int drive : c.errorDrives) AppendErrorEntry(drive, 2, "Read error", 0, 0, "CRC error");
        for (const std::string& path : c.fileErrorPaths) {
            WalkEntry entry;
            entry.Path = path;
            FileErrorList.push_back(entry);
        }
        EXPECT_EQ(OperationOutcomeText("Backup", 2, true), c.outcome);
        EXPECT_EQ(OperationErrorsText("Backup").empty(), c.errorDrives.empty() && c.fileErrorPaths.empty());
    }
    ClearErrorLog();
    ClearRelocationLog();
    FileErrorList.clear();
}

}  // namespace
}  // namespace zelvorin
