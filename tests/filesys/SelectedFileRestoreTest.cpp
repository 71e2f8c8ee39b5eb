// The selected-file restore inside the program: the browser's entry is updated in place, a folder
// made on the way raises the new-folders flag, and a No leaves the DOS side alone.
#include <gtest/gtest.h>

#include "filesys/Browser.h"
#include "filesys/BrowserPath.h"
#include "fs/Listing.h"
#include "filesys/SelectedFileRestore.h"
#include "operations/Operations.h"
#include "platform/DeviceIo.h"
#include "platform/View.h"
#include "platform/AppPaths.h"
#include "state/ProgramState.h"
#include "state/Settings.h"
#include "tests/filesys/FsTestDisks.h"
#include "tests/support/ImagingMachine.h"
#include "tests/support/RecordingView.h"
#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"
#include "operations/BackUpDrives.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;
namespace fs = std::filesystem;

namespace {

const char* const Disk = R"({
  "cylinders": 24,
  "partitions": [
    {"fs": "fat16", "cylinders": 20, "serial": "1E5C-0A01", "sectors_per_cluster": 1,
     "items": [
      {"path": "My Letters", "folder": true, "date": "1998-02-01 09:00:00"},
      {"path": "My Letters/To the Bank.txt", "content": "Dear Sir,\r\n", "date": "1998-02-02 14:30:44"}
     ]}
  ]
})";

class SelectedFileRestore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(BuildDisk(Disk, folder / "dos.img", folder / "dos.layout").ok);
        // The BACKUP image is made from the DOS image built just above, so it must come second.
        ASSERT_TRUE(BuildBackupDisk(folder / "backup.img", folder / "dos.img", 26).ok);
        layout = *ReadLayout(folder / "dos.layout");
        SetAppPath(folder.Path().string());
        platform::SetView(&view);
        // Answer 0 picks the first button, so the backup's questions are answered Yes.
        view.Answer = 0;
        ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), "", ""));
        // The machine is loaded before the backup and again after it, so each test starts from a
        // drive model that already knows about the backup.
        ASSERT_TRUE(BackUpSelectedDrives());
        ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), "", ""));
        // Empties the messages so each test counts only the ones its own actions raise.
        view.Messages.clear();
    }
    void TearDown() override {
        platform::SetView(nullptr);
        EXPECT_EQ(platform::OpenHandleCount(), 0);
        // NewFoldersCreated is a global, so it is reset to keep one test's value out of the next.
        Browser.NewFoldersCreated = false;
    }
    ToolResult Mtools(std::vector<std::string> argv) {
        // Places "-i image@@offset" after the command name. The offset is the partition's boot
        // sector times 512, so 63 gives @@32256.
        argv.insert(argv.begin() + 1, {"-i", (folder / "dos.img").string() + "@@" +
                                                 std::to_string(layout.partitions[0].bootSector * 512)});
        return RunTool(argv, {"MTOOLS_SKIP_CHECK=1"});
    }
    // Opens "My Letters" and selects the letter.
    ListEntry& SelectLetter() {
        std::string error;
        EXPECT_TRUE(OpenBrowserFolders('C', {"My Letters"}, error)) << error;
        const int index = FindListingEntry("To the Bank.txt");
        EXPECT_GE(index, 0);
        SelectListingEntry(index);
        // The reference points into FolderListing and stays valid only until that listing is
        // rebuilt.
        return FolderListing.Entries.at(std::size_t(index));
    }

    fstest::ClockGuard clock;
    TestFolder folder;
    DiskLayout layout;
    RecordingView view;
};

TEST_F(SelectedFileRestore, ARestoredFileShowsBothSidesEqualAndAMadeFolderIsNoted) {
    // Deleting the whole folder on the DOS side means the restore has to create "My Letters"
    // before it can write the letter.
    ASSERT_TRUE(Mtools({"mdeltree", "::/My Letters"}).ok);
    ListEntry& before = SelectLetter();
    ASSERT_EQ(before.Flags & (OnDos | OnBackup), OnBackup);

    EXPECT_TRUE(RestoreSelection());
    ASSERT_EQ(view.Messages.size(), 1u);
    EXPECT_EQ(view.Messages[0].Text, "A file is selected for restoration. Are you absolutely sure?");
    EXPECT_EQ(view.Messages[0].Mode, 2);
    // The folder on the way was made (by its short name), so the notice is due on the way up.
    EXPECT_TRUE(Browser.NewFoldersCreated);
    // The entry is looked up through the browser's selected row plus its scroll offset, which
    // shows it was updated where it stood rather than re-listed.
    const ListEntry& entry = FolderListing.Entries.at(std::size_t(Browser.SelectedRow + Browser.ScrollValue));
    EXPECT_EQ(entry.Flags, OnDos | OnBackup | DosHasLongName | BackupHasLongName);
    EXPECT_EQ(entry.DosLongName, entry.BackupLongName);
    EXPECT_EQ(entry.DosDetail, entry.BackupDetail);
    EXPECT_EQ(RunTool({"mtype", "-i",
                       (folder / "dos.img").string() + "@@" + std::to_string(layout.partitions[0].bootSector * 512),
                       "::/MYLETT~1/To the Bank.txt"},
                      {"MTOOLS_SKIP_CHECK=1"})
                  .output,
              "Dear Sir,\r\n");
    // A fresh listing (the folder opened again, now that it exists on the DOS side) agrees with
    // the entry kept in place.
    std::string error;
    ASSERT_TRUE(OpenBrowserFolders('C', {"My Letters"}, error)) << error;
    const int index = FindListingEntry("To the Bank.txt");
    ASSERT_GE(index, 0);
    // Differs is masked in, so the fresh listing must also find the two copies alike.
    EXPECT_EQ(FolderListing.Entries[std::size_t(index)].Flags & (OnDos | OnBackup | Differs), OnDos | OnBackup);
}

TEST_F(SelectedFileRestore, AnsweringNoWritesNothing) {
    // Only the letter is deleted and the folder stays, so answering No can leave no new folder
    // behind either.
    ASSERT_TRUE(Mtools({"mdel", "::/My Letters/To the Bank.txt"}).ok);
    // A snapshot of the whole image, so that any written byte shows up.
    const std::string dos = ReadWholeFile(folder / "dos.img");
    SelectLetter();
    // Answer 1 picks the second button, No.
    view.Answer = 1;
    EXPECT_FALSE(RestoreSelection());
    EXPECT_EQ(ReadWholeFile(folder / "dos.img"), dos);
    EXPECT_FALSE(Browser.NewFoldersCreated);
}

}  // namespace
