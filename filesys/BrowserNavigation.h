// Moving through the browser panes: selecting a row, scrolling, opening a folder on either
// side, going back up, and showing a long name in the highlight bar. Each step changes the
// browser state (filesys/Browser.h), lists again where the folder changes, and redraws the
// panes; the window only turns mouse and keys into these calls.
#pragma once
#include <string>

namespace zelvorin {

// The two panes: the DOS partition on the left, its copy on the BACKUP partition on the right.
enum class PaneSide { Dos, Backup };

// Shown on the way up out of a folder when the file restore created folders in its path.
extern const char* const NewFoldersNotice;

// Brings the row state in line with the listing and PaneRows before the panes are drawn: the
// visible row count, the scroll bar's maximum and whether it is shown, the first entry shown,
// and the selected row (at most the last visible row).
void FitPaneRows();
// Fits the browser's rows to the listing and PaneRows (filesys/BrowserNavigation.h), then draws
// both browser panes from FolderListing and the browser state (filesys/Browser.h).
void DrawPanes();

// The entry drawn in a visible row, or -1 when the row shows none.
int EntryInRow(int row);
// The entry of the selected row, or -1 when the listing is empty.
int SelectedEntry();

// A single click in a pane at the last mouse position: that row becomes the selected one.
void SelectPaneRow();
// A double click in a pane at the last mouse position: opens the folder in that row on the
// given side. Nothing happens without a BACKUP drive, below the last row, or for a file.
void OpenFolder(PaneSide side);
// Enter: opens the folder in the selected row, on the DOS side when it is there.
void OpenSelectedFolder();
// Back to the parent folder with its selected row and scroll position (at the root the scroll
// position starts again at the top).
void UpOneLevel();
// A double click on a highlight bar: switches the selected row between its short and long name.
void ToggleLongName();
// The shared scroll bar moved: the first entry shown is now `value`.
void ScrollPanes(int value);
// Moves the selection by `delta` entries (negative: up), scrolling when it leaves the rows
// shown; stops at the first and last entry.
void MoveSelection(int delta);
// Selects the first or the last entry, scrolling to it.
void SelectFirstEntry();
void SelectLastEntry();

// The pane tooltip: " Contents of DOS Partition C:\   " or the BACKUP one.
std::string PaneTooltipText(PaneSide side);

// Registers the browser's actions with the main window: the up-one-level button and the root
// listing (BROWSER_REFRESH) that the Files button, a drive change and a resize run.
void InstallBrowserActions();

}  // namespace zelvorin
