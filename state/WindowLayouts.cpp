/*
 * Turns screen and window sizes in twips into the row, column and size values of the main window's
 * layouts and of the message window, from fixed design margins and row heights.
 */
#include "state/WindowLayouts.h"

#include <algorithm>

namespace zelvorin {

// Starts at 0; none of the functions here change it.
int PaneRows = 0;

namespace {

// Whole part of a quotient that may be negative (a window smaller than its fixed parts shows
// no rows rather than a negative count).
int WholeRows(int length, int row) { return length <= 0 ? 0 : length / row; }

}  // namespace

FullLayoutSize ComputeFullLayout(int screenWidthTwips, int windowHeightTwips) {
    FullLayoutSize s;
    s.FrameWidthTwips = screenWidthTwips - 200;
    s.PaneWidthTwips = (screenWidthTwips - 260) / 2;
    s.HighlightWidthTwips = s.PaneWidthTwips - 20;
    // Rows of 210 twips fill what is left after 2880 twips of fixed parts: a 9600-twip window
    // gives 6720 / 210 = 32 rows.
    s.PaneRows = WholeRows(windowHeightTwips - 2880, 210);
    s.PaneHeightTwips = s.PaneRows * 210 + 60;
    return s;
}

CompactLayoutSize ComputeCompactLayout(std::uint32_t winMajorVersion) {
    CompactLayoutSize s;
    const bool version4 = winMajorVersion == 4;
    s.WindowWidthTwips = version4 ? 5980 : 7140;
    s.FilesBackupLeftTwips = version4 ? 2160 : 2760;
    return s;
}

OperationLayoutSize ComputeOperationLayout(int screenWidthTwips, int windowHeightTwips) {
    OperationLayoutSize s;
    s.GridColumns = WholeRows(screenWidthTwips - 260, 120);
    // 120-twip cells fill what is left after 3180 twips: a 6180-twip window gives 25 rows, and a
    // smaller one gives 0.
    s.GridRows = WholeRows(windowHeightTwips - 3180, 120);
    s.GridCells = s.GridColumns * s.GridRows;
    s.ImageWidthTwips = s.GridColumns * 120 + 80;
    s.ImageHeightTwips = s.GridRows * 120 + 80;
    return s;
}

MessageWindowSize ComputeMessageWindowSize(int textLength, int mode) {
    MessageWindowSize s;
    if (mode == 4) {
        s.LabelHeightTwips = 480;
        s.FrameHeightTwips = 825;
        s.WindowHeightTwips = 1290;
        return s;
    }
    // About 85 characters make a line, with a spare line in mode 0: 170 characters in mode 1 give
    // 3 lines, which is 630 twips of text.
    s.Lines = std::max(textLength, 0) / 85 + 1 + (mode == 0 ? 1 : 0);
    const int text = s.Lines * 210;
    s.LabelHeightTwips = text + 60;
    s.FrameHeightTwips = text + 405;
    s.ButtonTopTwips = text + 450;
    // Mode 0 shows no buttons, so its window is 315 twips shorter.
    s.WindowHeightTwips = text + 1185 - (mode == 0 ? 315 : 0);
    s.ButtonsShown = mode != 0;
    return s;
}

}  // namespace zelvorin
