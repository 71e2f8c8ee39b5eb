// The rows of the partition bar and the partition selection window: the text that states each
// logical drive's backup state, the selection mark, the rule that only drives with a BACKUP
// drive can be selected, and the shape of the selection window's list. Also the texts of the
// main window's Date and Time boxes, which follow the same 24-hour option.
#pragma once
#include <string>

namespace zelvorin {

// Row height of the drawn lists in pixels (210 twips).
constexpr int RowPixels = 14;
// Rows the selection window shows at most.
constexpr int SelectMaxRows = 10;

// The state of logical drive `index` in words, e.g. "Backup drive not assigned" or
// "Last Backup - Friday - 31 December, 1999 at 23:15 hrs".
std::string DriveRowText(int index);
// "C:" for the partition bar, "C:\" for the selection window.
std::string DriveLabel(int index, bool withBackslash);

// Value 4 of the drive's history flags: selected for Backup, Restore and Verify.
bool DriveSelected(int index);
// Toggles that value when the drive has a BACKUP drive; false (nothing changed) otherwise or
// when the index names no logical drive.
bool ToggleDriveSelection(int index);

// The Date and Time boxes for a date serial, in the format of the 24-hour option.
std::string DateBoxText(double now);
std::string TimeBoxText(double now);

// How the selection window shows `driveCount` drives with `logIndex` current.
struct SelectListShape {
    int VisibleRows = 0;
    bool ScrollVisible = false;
    int ScrollMax = 0;
    int ScrollValue = 0;
    // Sizes set when every drive fits (no scroll bar); otherwise the designed ten-row sizes.
    int ListHeightTwips = 0;
    int WindowHeightTwips = 0;
};
SelectListShape ComputeSelectListShape(int driveCount, int logIndex);

}  // namespace zelvorin
