#include <algorithm>
#include <string>

#include "disk/LogicalDrives.h"
#include "formats/PartitionTypes.h"
#include "disk/SectorAccess.h"
#include "filesys/Browser.h"
#include "fs/FatReader.h"
#include "fs/Listing.h"
#include "imaging/FileSystems.h"
#include "platform/Controls.h"
#include "platform/View.h"
#include "state/ProgramState.h"
#include "state/Settings.h"

namespace zelvorin {

BrowserState Browser;

PathLevel& TopLevel() { return Browser.Levels[static_cast<std::size_t>(Browser.Depth)]; }

std::string BrowserPathText() {
    std::string text;
    for (int i = 0; i <= Browser.Depth; ++i) text += Browser.Levels[static_cast<std::size_t>(i)].Name + "\\";
    return text;
}

namespace {

platform::View& View() { return platform::CurrentView(); }

const LogicalDrive* BrowsedDrive() {
    const int i = Options.LogIndex;
    if (i < 0 || i >= LogicalDriveCount) return nullptr;
    return &LogicalDrives[static_cast<std::size_t>(i)];
}

std::string BrowsedLetter() { return std::string(1, DriveLetter(Options.LogIndex)) + ":"; }

// Shows the path in the main window's path label at once.
void ShowPathText(const std::string& text) {
    Browser.PathText = text;
    platform::SetControlText(platform::Label1, text);
    View().Repaint();
}

// Opens the drives a listing reads: the DOS drive always, the BACKUP drive only when the
// logical drive has a copy (the readers then skip the BACKUP side). Both are closed on every
// path out of the listing.
struct OpenedListingDrives {
    explicit OpenedListingDrives(const LogicalDrive& d) {
        Drives.Dos = OpenDrive(PhysicalDriveName(d.DosDrive - 1), DriveAccess::Read);
        if (HasBackupCopy(d)) Drives.Backup = OpenDrive(PhysicalDriveName(d.BackupDrive - 1), DriveAccess::Read);
    }
    OpenedListingDrives(const OpenedListingDrives&) = delete;
    OpenedListingDrives& operator=(const OpenedListingDrives&) = delete;
    ~OpenedListingDrives() {
        CloseDrive(Drives.Dos);
        CloseDrive(Drives.Backup);
    }
    bool Opened() const { return Drives.Dos != InvalidDrive; }
    ListingDrives Drives;
};

void FinishListing() {
    SortListing(FolderListing);
    MarkDifferences(FolderListing);
}

// Holds the program busy while a listing reads the drives, and gives the caller its own value
// back: a listing inside an operation (the browser refreshed at the end of a Files Backup) must
// not end that operation's hold on the schedule and the windows.
struct ListingBusy {
    ListingBusy() : Caller(Busy) { Busy = std::max<std::uint8_t>(Busy, 1); }
    ListingBusy(const ListingBusy&) = delete;
    ListingBusy& operator=(const ListingBusy&) = delete;
    ~ListingBusy() { Busy = Caller; }
    std::uint8_t Caller;
};

}  // namespace

void RefreshRoot() {
    const LogicalDrive* d = BrowsedDrive();
    if (d == nullptr) return;
    const ListingBusy busy;
    const std::string letter = BrowsedLetter();
    ShowPathText(letter + "\\");
    const FileSystemProcedures* fs = ProceduresFor(d->PartitionType);
    // Back to the root; the root keeps the row selected there, so that coming back up to it
    // shows the same row again.
    const std::int16_t rootRow = Browser.Levels.front().SelectedRow;
    Browser.Levels.assign(1, PathLevel{.Name = letter, .SelectedRow = rootRow});
    Browser.Depth = 0;
    Browser.ScrollValue = 0;
    if (fs == nullptr || fs->ListRoot == nullptr) {
        // Not browsed: the panes show nothing rather than the drive listed before.
        ClearListing(FolderListing);
        return;
    }
    platform::SetControlEnabled(platform::SystemClose, false);
    ClearListing(FolderListing);
    View().SetWaitPointer(true);
    {
        OpenedListingDrives opened(*d);
        if (opened.Opened()) {
            fs->ListRoot(FolderListing, *d, opened.Drives);
            FinishListing();
        }
    }
    Browser.LongNameShown = false;
    View().SetWaitPointer(false);
    platform::SetControlEnabled(platform::SystemClose, true);
}

void RefreshFolder() {
    const LogicalDrive* d = BrowsedDrive();
    if (d == nullptr) return;
    const FileSystemProcedures* fs = ProceduresFor(d->PartitionType);
    const ListingBusy busy;
    View().SetWaitPointer(true);
    ClearListing(FolderListing);
    ShowPathText(BrowserPathText());
    if (fs != nullptr && fs->ListFolder != nullptr) {
        OpenedListingDrives opened(*d);
        if (opened.Opened()) {
            fs->ListFolder(FolderListing, *d, opened.Drives, TopLevel().DosFolder, TopLevel().BackupFolder);
            FinishListing();
        }
    }
    View().SetWaitPointer(false);
}

}  // namespace zelvorin
