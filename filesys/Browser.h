// The file browser's navigation: the stack of open folder levels of the current logical drive,
// the selected row and the display switches, and the refreshes that rebuild the two-sided
// listing (FolderListing) for the root or for the folder on top of the stack. The panes draw
// this state; the selected-file restore and the changed-files backup read it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zelvorin {

// One open folder level; level 0 is the root.
struct PathLevel {
    std::string Name;                // level 0: "C:"; deeper: the folder's short name, trimmed
    std::uint32_t DosFolder = 0;     // first cluster (FAT) or MFT record (NTFS) on each side,
    std::uint32_t BackupFolder = 0;  //   0 when the folder is not on that side, and for the root
    std::int16_t SelectedRow = 0;    // selected visible row when the level was left
    int ScrollValue = 0;             // the shared scroll bar when the level was left
    int ScrollMax = 0;
};

struct BrowserState {
    std::vector<PathLevel> Levels{PathLevel{}};  // never empty; Levels[Depth] is the top
    int Depth = 0;
    int SelectedRow = 0;         // the selected visible row
    int VisibleRows = 0;         // the smaller of PaneRows and the entry count
    int ScrollValue = 0;         // first entry shown in visible row 0
    int ScrollMax = 0;           // the scroll bar's maximum: entry count - PaneRows
    bool ScrollVisible = false;  // more entries than the panes have rows
    bool LongNameShown = false;
    int MouseX = 0;  // last mouse position over a pane, in pixels
    int MouseY = 0;
    bool NewFoldersCreated = false;  // set by the selected-file restore when it made a folder
    std::string PathText;            // "C:\" or "C:\WINNT\SYSTEM32\"
};

extern BrowserState Browser;

// The folder level on top of the stack.
PathLevel& TopLevel();

// The path text of the open levels: each level's name followed by "\".
std::string BrowserPathText();

// Lists the root of the current logical drive (Options.LogIndex) into FolderListing and cuts
// the stack back to level 0, scroll value 0, long names off. FAT12 and FAT32 drives are not
// browsed. A drive that cannot be opened leaves the listing empty.
void RefreshRoot();
// Lists the folder on top of the stack into FolderListing.
void RefreshFolder();

}  // namespace zelvorin
