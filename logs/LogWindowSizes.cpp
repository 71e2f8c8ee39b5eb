/*
 * Picks list and window heights in twips from a row count: short lists are fitted, and longer ones
 * fall back to the designed size.
 */
#include "logs/LogWindowSizes.h"

#include <algorithm>

namespace zelvorin {

ListWindowSize LogWindowSize(int entries) {
    if (entries <= 0) return {270, 1020, true};
    // Three entries give a list of 3*210+60 = 690 and a window of 1410.
    if (entries <= 9) return {entries * 210 + 60, entries * 210 + 780, true};
    return {};
}

ListWindowSize InformationWindowSize(InformationView view, int drives) {
    drives = std::max(drives, 0);
    if (drives > 9) return {};
    // Technical tables take two rows per drive, so four drives give 1740 and 2460.
    if (view == InformationView::Technical1 || view == InformationView::Technical2)
        return {drives * 420 + 60, drives * 420 + 780, true};
    const int extra = view == InformationView::BackupDrives ? 750 : 780;
    return {drives * 210 + 60, drives * 210 + extra, true};
}

FilesWindowSize FilesWindowSizeFor(int entries, bool fileErrors) {
    FilesWindowSize s;
    if (entries <= 0) {
        s.PictureHeightTwips = 270;
        s.WindowHeightTwips = fileErrors ? 780 : 790;
        return s;
    }
    s.VisibleRows = std::min(entries, FilesVisibleRows);
    if (entries > FilesVisibleRows) {
        s.ScrollVisible = true;
        // With 25 entries, 19 rows show and the bar scrolls over 6; the heights stay at the
        // designed size.
        s.ScrollMax = entries - FilesVisibleRows;
        return s;
    }
    s.PictureHeightTwips = entries * 210 + 60;
    s.WindowHeightTwips = entries * 210 + 570;
    return s;
}

}  // namespace zelvorin
