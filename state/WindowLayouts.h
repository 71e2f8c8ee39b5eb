// The sizes that decide what the main window and the message window show, computed in twips
// (1/1440 inch) as the windows are designed; 15 twips make one pixel on the screens the layouts
// assume, so a 210-twip row is 14 pixels.
#pragma once
#include <cstdint>

namespace zelvorin {

constexpr int TwipsPerPixel = 15;
// Pixels of a length in twips, to the nearest pixel.
constexpr int Pixels(int twips) { return (twips + TwipsPerPixel / 2) / TwipsPerPixel; }

// Rows the browser panes show in the full layout.
extern int PaneRows;

// The full layout of the maximised main window.
struct FullLayoutSize {
    int FrameWidthTwips = 0;  // Frame1 and Filesframe: screen width - 200, at left 100
    int PaneWidthTwips = 0;   // each pane: (screen width - 260) / 2
    int PaneGapTwips = 160;   // the BACKUP pane stands this far right of the DOS pane
    int HighlightWidthTwips = 0;
    int PaneRows = 0;         // whole part of ((window height - 2880) / 210)
    int PaneHeightTwips = 0;  // PaneRows x 210 + 60
};
FullLayoutSize ComputeFullLayout(int screenWidthTwips, int windowHeightTwips);

// The compact layout of the normal-size main window.
struct CompactLayoutSize {
    int WindowWidthTwips = 0;  // 5980, or 7140 when the system's major version is not 4
    int WindowHeightTwips = 2040;
    int FrameWidthTwips = 5595;
    int FrameHeightTwips = 1215;
    int FilesBackupLeftTwips = 0;  // 2160, or 2760 when the major version is not 4
    int FilesBackupTopTwips = 720;
    int BarTopTwips = 240;
    int BarLeftTwips = 120;
};
CompactLayoutSize ComputeCompactLayout(std::uint32_t winMajorVersion);

// The operation layout: the image grid of 8-pixel cells (120 twips).
struct OperationLayoutSize {
    int GridColumns = 0;  // whole part of ((screen width - 260) / 120)
    int GridRows = 0;     // whole part of ((window height - 3180) / 120)
    int GridCells = 0;
    int ImageWidthTwips = 0;   // GridColumns x 120 + 80
    int ImageHeightTwips = 0;  // GridRows x 120 + 80
};
OperationLayoutSize ComputeOperationLayout(int screenWidthTwips, int windowHeightTwips);

// The message window sized to its text.
struct MessageWindowSize {
    int Lines = 0;
    int LabelHeightTwips = 0;
    int FrameHeightTwips = 0;
    int ButtonTopTwips = 0;
    int WindowHeightTwips = 0;
    bool ButtonsShown = false;
};
// Mode 4 has its fixed small size; every other mode follows the length of the text.
MessageWindowSize ComputeMessageWindowSize(int textLength, int mode);

}  // namespace zelvorin
