// The browser's root and folder listings of a builder-made FAT16 disk after a backup of C: and
// changes made with mtools on the DOS side since (tests/support/BrowserMachine.h): each name on
// the side(s) it is on, the changed file marked, folders listed from the ids of the level on
// top, and the way back up, without any window.
#include <gtest/gtest.h>

#include <algorithm>

#include "filesys/Browser.h"
#include "filesys/BrowserNavigation.h"
#include "fs/Listing.h"
#include "fs/ListingText.h"
#include "platform/Controls.h"
#include "platform/DeviceIo.h"
#include "platform/AppPaths.h"
#include "state/ProgramState.h"
#include "state/Settings.h"
#include "state/WindowLayouts.h"
#include "tests/filesys/FsTestDisks.h"
#include "tests/support/BrowserMachine.h"
#include "tests/support/RecordingView.h"
#include "tests/support/TestFolder.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;

namespace {

class BrowserRefresh : public ::testing::Test {
protected:
    // PaneRows sets how many rows a pane shows, and Open relies on it to scroll the row it clicks
    // into view.
    void SetUp() override {
        SetAppPath(folder.Path().string());
        platform::SetView(&view);
        ASSERT_TRUE(PrepareBrowserMachine(folder.Path()));
        Options.LogIndex = 0;
        Browser = BrowserState{};
        PaneRows = 43;
    }
    // Every refresh and folder open must have closed the drive handles it opened. The globals are
    // reset so the next test starts from an empty browser.
    void TearDown() override {
        platform::SetView(nullptr);
        EXPECT_EQ(platform::OpenHandleCount(), 0);
        Browser = BrowserState{};
        PaneRows = 0;
    }
    static const ListEntry* Find(const std::string& name) {
        // Names are kept blank-padded: short names to 12 characters, long names to 260.
        auto trimmed = [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); };
        // A name may match the short name or either side's long name, and the first matching entry
        // is returned.
        for (const ListEntry& e : FolderListing.Entries)
            if (trimmed(e.ShortName) == name || trimmed(e.DosLongName) == name || trimmed(e.BackupLongName) == name)
                return &e;
        return nullptr;
    }
    static const FileDetail& Detail(std::int32_t index) {
        // Using at() makes an index outside Details fail the test instead of reading past the end.
        return FolderListing.Details.at(static_cast<std::size_t>(index));
    }
    // Opens the named folder from one pane as a double click on its row does.
    void Open(const std::string& name, PaneSide side) {
        const ListEntry* e = Find(name);
        ASSERT_NE(e, nullptr) << name;
        const int index = static_cast<int>(e - FolderListing.Entries.data());
        const int scroll = std::max(0, index - PaneRows + 1);
        ScrollPanes(scroll);
        Browser.MouseY = (index - scroll) * 14 + 3;
        OpenFolder(side);
    }

    fstest::ClockGuard clock{true};
    TestFolder folder;
    RecordingView view;
};

TEST_F(BrowserRefresh, TheRootListsEachNameOnItsSidesAndMarksTheChangedFile) {
    RefreshRoot();
    EXPECT_EQ(Browser.PathText, "C:\\");
    EXPECT_EQ(platform::ControlText(platform::Label1), "C:\\");
    EXPECT_EQ(Busy, 0);
    ASSERT_EQ(FolderListing.Entries.size(), static_cast<std::size_t>(RootCount));
    // Folders first.
    const auto firstFile = std::find_if(FolderListing.Entries.begin(), FolderListing.Entries.end(),
                                        [](const ListEntry& e) { return !IsFolderEntry(FolderListing, e); });
    // Every folder comes before the first file, so the first file's position equals the number of
    // root folders.
    EXPECT_EQ(firstFile - FolderListing.Entries.begin(), RootFolders);

    constexpr std::uint8_t Both = OnDos | OnBackup, Long = DosHasLongName | BackupHasLongName;
    struct Case {
        std::string name;
        std::uint8_t flags;
    } cases[] = {{"NEW", OnDos},
                 {"ONLYBAK", OnBackup},
                 {"Program Files", Both | Long},
                 {"Box 1", Both | Long},
                 {"Box 46", Both | Long},
                 {"CHANGED.TXT", Both | Differs},
                 {"SWAPPED", Both | Differs},
                 {"README.TXT", Both},
                 {"A rather long file name.txt", Both | Long}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ListEntry* e = Find(c.name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Flags, c.flags);
    }
    const ListEntry* readme = Find("README.TXT");
    // The file is unchanged, so both sides must give the same date, time and size.
    for (std::int32_t side : {readme->DosDetail, readme->BackupDetail}) {
        EXPECT_EQ(Detail(side).DateText, FormatDateText(1, 6, 1998));
        EXPECT_EQ(Detail(side).TimeText, FormatTimeText(12, 0));
        EXPECT_EQ(Detail(side).Size, 9);
    }
    const ListEntry* changed = Find("CHANGED.TXT");
    EXPECT_EQ(Detail(changed->DosDetail).Size, 18);    // "after the backup\r\n"
    EXPECT_EQ(Detail(changed->BackupDetail).Size, 8);  // "before\r\n"
    const ListEntry* longName = Find("A rather long file name.txt");
    EXPECT_EQ(Detail(longName->DosDetail).Size, 70000);
    EXPECT_EQ(Detail(longName->DosDetail).DateText, FormatDateText(6, 5, 1998));
}

TEST_F(BrowserRefresh, FoldersAreListedFromTheTopLevelsIdsAndTheWayBackListsTheParent) {
    RefreshRoot();
    Open("ONLYBAK", PaneSide::Backup);
    ASSERT_EQ(Browser.Depth, 1);
    EXPECT_EQ(Browser.PathText, "C:\\ONLYBAK\\");
    // ONLYBAK exists only on the backup side, so the level has no DOS folder id and keeps 0.
    EXPECT_EQ(TopLevel().DosFolder, 0u);
    ASSERT_EQ(FolderListing.Entries.size(), 1u);
    EXPECT_EQ(FolderListing.Entries[0].Flags, OnBackup);
    EXPECT_EQ(Detail(FolderListing.Entries[0].BackupDetail).DateText, FormatDateText(12, 11, 1997));
    UpOneLevel();
    ASSERT_EQ(Browser.Depth, 0);
    EXPECT_EQ(FolderListing.Entries.size(), static_cast<std::size_t>(RootCount));

    Open("Program Files", PaneSide::Dos);
    ASSERT_EQ(Browser.Depth, 1);
    // A folder on both sides is listed from both sides' ids.
    EXPECT_NE(TopLevel().DosFolder, 0u);
    EXPECT_NE(TopLevel().BackupFolder, 0u);
    ASSERT_EQ(FolderListing.Entries.size(), 2u);
    const ListEntry* deep = Find("Deep");
    const ListEntry* notes = Find("Deep Notes.txt");
    ASSERT_TRUE(deep && notes);
    EXPECT_TRUE(IsFolderEntry(FolderListing, *deep));
    // The long-name flags are masked off here: the file is on both sides and not marked as
    // changed.
    EXPECT_EQ(notes->Flags & (OnDos | OnBackup | Differs), OnDos | OnBackup);
    EXPECT_EQ(Detail(notes->BackupDetail).Size, 1234);
    Open("Deep", PaneSide::Backup);
    ASSERT_EQ(Browser.Depth, 2);
    EXPECT_TRUE(FolderListing.Entries.empty());
    // A depth of 2 gives the root, Program Files and Deep, each followed by a backslash.
    EXPECT_EQ(std::count(Browser.PathText.begin(), Browser.PathText.end(), '\\'), 3);
    UpOneLevel();
    EXPECT_EQ(FolderListing.Entries.size(), 2u);
    // Going back up selects the row of the folder that was opened.
    EXPECT_EQ(Browser.SelectedRow, 0);  // DEEP, the row it was opened from
    EXPECT_EQ(Busy, 0);
}

}  // namespace
