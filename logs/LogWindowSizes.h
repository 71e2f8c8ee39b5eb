// The heights of the log and information windows, in twips (15 to a pixel, a list row is 210
// twips = 14 pixels). A short list gets a window fitted to its rows; a long one keeps the
// window's designed size, and its list scrolls.
#pragma once

namespace zelvorin {

// Designed size of the log window and the two information windows: nine rows of the list. A
// tenth row would not fit, so a log of ten entries scrolls in a window as high as one of nine.
constexpr int DesignListHeightTwips = 9 * 210 + 60;     // 1950
constexpr int DesignWindowHeightTwips = 9 * 210 + 780;  // 2670

struct ListWindowSize {
    int ListHeightTwips = DesignListHeightTwips;
    int WindowHeightTwips = DesignWindowHeightTwips;
    bool Fitted = false;  // false: the designed size, the list scrolls
};

// The error log and the relocation log with `entries` rows: one row " No errors" (or " No
// relocations") in a 270-twip list when empty; fitted up to nine entries.
ListWindowSize LogWindowSize(int entries);

// The five information tables.
enum class InformationView { SystemDrives, LogicalDrives, BackupDrives, Technical1, Technical2 };
// Fitted up to nine drives (one row each, two for the technical tables); the "Backup drives"
// window is 30 twips lower than the others.
ListWindowSize InformationWindowSize(InformationView view, int drives);

// The files window ("Files log" and "Files error log"): at most 19 rows show; from 20 entries on
// the scroll bar is shown and the window keeps its designed 19-row size.
constexpr int FilesVisibleRows = 19;
constexpr int FilesDesignPictureTwips = FilesVisibleRows * 210 + 60;  // 4050
constexpr int FilesDesignWindowTwips = FilesVisibleRows * 210 + 570;  // 4560

struct FilesWindowSize {
    int PictureHeightTwips = FilesDesignPictureTwips;
    int WindowHeightTwips = FilesDesignWindowTwips;
    int VisibleRows = 0;
    bool ScrollVisible = false;
    int ScrollMax = 0;
};
FilesWindowSize FilesWindowSizeFor(int entries, bool fileErrors);

}  // namespace zelvorin
