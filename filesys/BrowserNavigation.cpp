#include "filesys/BrowserNavigation.h"

#include <algorithm>

#include "disk/LogicalDrives.h"
#include "filesys/Browser.h"
#include "fs/Listing.h"
#include "platform/Controls.h"
#include "state/DriveRows.h"
#include "state/MainWindow.h"
#include "state/Messages.h"
#include "state/Settings.h"
#include "state/WindowLayouts.h"

namespace zelvorin {

const char* const NewFoldersNotice =
    " New directory(s) in this path have been created. The directory(s) created may not show up until the "
    "operating system decides to write it to the disk.";

namespace {

const LogicalDrive* BrowsedDrive() {
    const int i = Options.LogIndex;
    if (i < 0 || i >= LogicalDriveCount) return nullptr;
    return &LogicalDrives[static_cast<std::size_t>(i)];
}

int EntryCount() { return static_cast<int>(FolderListing.Entries.size()); }

// The row under the last mouse position (rows of 14 pixels from the pane's top).
int RowAtMouse() { return std::max(0, Browser.MouseY) / RowPixels; }

// One side's detail of an entry when the name is on that side and is a folder there.
const FileDetail* FolderDetail(const ListEntry& entry, PaneSide side) {
    const bool dos = side == PaneSide::Dos;
    if (!(entry.Flags & (dos ? OnDos : OnBackup))) return nullptr;
    const std::int32_t index = dos ? entry.DosDetail : entry.BackupDetail;
    if (index < 0 || index >= static_cast<std::int32_t>(FolderListing.Details.size())) return nullptr;
    const FileDetail& detail = FolderListing.Details[static_cast<std::size_t>(index)];
    return (detail.Attributes & DetailFolder) ? &detail : nullptr;
}

std::string TrimmedName(std::string name) {
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

void SelectRow(int row) {
    Browser.SelectedRow = row;
    TopLevel().SelectedRow = static_cast<std::int16_t>(row);
}

// Opens the folder of the entry in the given visible row on one side.
void OpenFolderInRow(PaneSide side, int row) {
    const LogicalDrive* d = BrowsedDrive();
    if (d == nullptr || d->BackupDrive == 0) return;
    const bool longNameWasShown = Browser.LongNameShown;
    Browser.LongNameShown = false;
    const int e = EntryInRow(row);
    const FileDetail* opened = e < 0 ? nullptr : FolderDetail(FolderListing.Entries[static_cast<std::size_t>(e)], side);
    if (opened == nullptr) {
        // Nothing to open; the bar shows the short name again.
        if (longNameWasShown) DrawPanes();
        return;
    }
    const ListEntry& entry = FolderListing.Entries[static_cast<std::size_t>(e)];
    // The level being left keeps its place for the way back.
    PathLevel& here = TopLevel();
    here.SelectedRow = static_cast<std::int16_t>(row);
    here.ScrollValue = Browser.ScrollValue;
    here.ScrollMax = Browser.ScrollMax;
    // The other side is listed with it only when the same name is a folder there too: a file of
    // that name is no folder to list.
    const PaneSide other = side == PaneSide::Dos ? PaneSide::Backup : PaneSide::Dos;
    const FileDetail* otherFolder = FolderDetail(entry, other);
    PathLevel level;
    level.Name = TrimmedName(entry.ShortName);
    level.DosFolder = side == PaneSide::Dos ? opened->Location : (otherFolder ? otherFolder->Location : 0);
    level.BackupFolder = side == PaneSide::Backup ? opened->Location : (otherFolder ? otherFolder->Location : 0);
    Browser.Levels.resize(static_cast<std::size_t>(Browser.Depth) + 1);
    Browser.Levels.push_back(level);
    ++Browser.Depth;
    Browser.SelectedRow = 0;
    Browser.ScrollValue = 0;
    RefreshFolder();
    DrawPanes();
}

// Makes entry e the selected one, scrolling just enough to show it.
void SelectEntry(int e) {
    const int count = EntryCount();
    if (count == 0 || Browser.VisibleRows <= 0) return;
    e = std::clamp(e, 0, count - 1);
    int scroll = Browser.ScrollValue;
    if (e < scroll)
        scroll = e;
    else if (e >= scroll + Browser.VisibleRows)
        scroll = e - Browser.VisibleRows + 1;
    Browser.ScrollValue = scroll;
    TopLevel().ScrollValue = scroll;
    SelectRow(e - scroll);
    Browser.LongNameShown = false;
    DrawPanes();
}

}  // namespace

void DrawPanes() {
    // The row rules hold whether or not a window shows the panes.
    FitPaneRows();
    DrawPanesInWindow();
}

void FitPaneRows() {
    const int count = EntryCount();
    if (PaneRows < count) {
        Browser.VisibleRows = std::max(PaneRows, 0);
        Browser.ScrollVisible = true;
        Browser.ScrollMax = count - Browser.VisibleRows;
    } else {
        Browser.VisibleRows = count;
        Browser.ScrollVisible = false;
        Browser.ScrollMax = 0;
    }
    // A listing may have shrunk since a level's scroll position was saved.
    Browser.ScrollValue = std::clamp(Browser.ScrollValue, 0, Browser.ScrollMax);
    // A row below the last one selects the last one.
    SelectRow(std::clamp<int>(TopLevel().SelectedRow, 0, std::max(Browser.VisibleRows - 1, 0)));
}

int EntryInRow(int row) {
    if (row < 0 || row >= Browser.VisibleRows) return -1;
    const int e = row + Browser.ScrollValue;
    return e < EntryCount() ? e : -1;
}

int SelectedEntry() { return EntryInRow(Browser.SelectedRow); }

void SelectPaneRow() {
    const int row = RowAtMouse();
    if (row == Browser.SelectedRow) return;
    SelectRow(row);
    Browser.LongNameShown = false;
    DrawPanes();
}

void OpenFolder(PaneSide side) { OpenFolderInRow(side, RowAtMouse()); }

void OpenSelectedFolder() {
    const int e = SelectedEntry();
    if (e < 0) return;
    const ListEntry& entry = FolderListing.Entries[static_cast<std::size_t>(e)];
    OpenFolderInRow(FolderDetail(entry, PaneSide::Dos) ? PaneSide::Dos : PaneSide::Backup, Browser.SelectedRow);
}

void UpOneLevel() {
    if (Browser.Depth == 0) return;
    if (Browser.NewFoldersCreated) {
        Browser.NewFoldersCreated = false;
        ShowMessage(NewFoldersNotice, MessagePlain, true);
    }
    --Browser.Depth;
    Browser.Levels.resize(static_cast<std::size_t>(Browser.Depth) + 1);
    const PathLevel& back = TopLevel();
    Browser.SelectedRow = back.SelectedRow;
    Browser.ScrollMax = back.ScrollMax;
    Browser.ScrollValue = back.ScrollValue;
    Browser.LongNameShown = false;
    if (Browser.Depth > 0)
        RefreshFolder();
    else
        RefreshRoot();  // the root starts at its top again
    DrawPanes();
}

void ToggleLongName() {
    const int e = SelectedEntry();
    if (e >= 0 && (FolderListing.Entries[static_cast<std::size_t>(e)].Flags & (DosHasLongName | BackupHasLongName)))
        Browser.LongNameShown = !Browser.LongNameShown;
    DrawPanes();
}

void ScrollPanes(int value) {
    Browser.LongNameShown = false;
    Browser.ScrollValue = value;
    TopLevel().ScrollValue = value;
    DrawPanes();
}

void MoveSelection(int delta) {
    const int e = SelectedEntry();
    if (e >= 0) SelectEntry(e + delta);
}

void SelectFirstEntry() { SelectEntry(0); }

void SelectLastEntry() { SelectEntry(EntryCount() - 1); }

std::string PaneTooltipText(PaneSide side) {
    const std::string letter(1, DriveLetter(Options.LogIndex));
    return std::string(side == PaneSide::Dos ? " Contents of DOS Partition " : " Contents of BACKUP Partition ") +
           letter + ":\\   ";
}

void InstallBrowserActions() {
    SetMenuAction(platform::Command6, [] { UpOneLevel(); });
    SetMenuAction(BROWSER_REFRESH, [] {
        RefreshRoot();
        SelectRow(0);
        Browser.ScrollValue = 0;
        TopLevel().ScrollValue = 0;
        DrawPanes();
    });
    SetMenuAction(BROWSER_REFRESH_FOLDER, [] {
        // The root listing reads the drives' allocation tables afresh (an operation that changed
        // the copy has changed its table, and freed the tables it read), and a folder listing
        // walks its chains through them: the root first, then the folder the user had open.
        const std::vector<PathLevel> levels = Browser.Levels;
        const int depth = Browser.Depth;
        const std::int16_t row = TopLevel().SelectedRow;
        const int scroll = Browser.ScrollValue;
        RefreshRoot();
        if (depth > 0) {
            Browser.Levels = levels;
            Browser.Depth = depth;
            RefreshFolder();
        }
        Browser.ScrollValue = scroll;
        TopLevel().ScrollValue = scroll;
        SelectRow(row);
        DrawPanes();
    });
}

}  // namespace zelvorin
