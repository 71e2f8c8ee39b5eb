// The Files Backup button's procedure, which Zelvan's button and zelvan-cli's files-backup both
// run: only a drive with a copy goes on, and after the run the recovery loader is on every
// paired BACKUP drive, as after a whole-partition backup, whether or not the run could update
// anything.
#include <gtest/gtest.h>

#include <fstream>

#include "disk/LogicalDrives.h"
#include "disk/RecoveryLoader.h"
#include "operations/BackUpChangedFiles.h"
#include "operations/BackUpDrives.h"
#include "platform/DeviceIo.h"
#include "platform/View.h"
#include "platform/AppPaths.h"
#include "state/ProgramState.h"
#include "state/Settings.h"
#include "tests/support/ImagingMachine.h"
#include "tests/support/RecordingView.h"
#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;
namespace fs = std::filesystem;

namespace {

std::string Sector0(const fs::path& image) {
    const std::vector<std::uint8_t> s = ReadSectors(image, 0, 1);
    return std::string(s.begin(), s.end());
}

void OverwriteSector(const fs::path& image, std::uint64_t sector, const std::string& bytes) {
    std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(sector * 512));
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class FilesBackupProcedure : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(BuildDisk(NamedDisk("fat"), folder / "dos.img", folder / "dos.layout").ok);
        ASSERT_TRUE(BuildBackupDisk(folder / "backup.img", folder / "dos.img", 14).ok);
        layout = *ReadLayout(folder / "dos.layout");
        SetAppPath(folder.Path().string());
        platform::SetView(&view);
        view.Answer = 0;
        const auto loader = BuildRecoveryLoaderSector();
        loaderSector.assign(loader.begin(), loader.end());
    }
    void TearDown() override {
        platform::SetView(nullptr);
        EXPECT_EQ(platform::OpenHandleCount(), 0);
        Busy = 0;
        Restoring = 0;
    }
    void Load() { ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), "", "")); }
    // A whole-partition backup of C:, then the BACKUP drive's sector 0 lost (zeros).
    void BackUpAndLoseTheLoader() {
        Load();
        ASSERT_TRUE(BackUpSelectedDrives());
        ASSERT_EQ(Sector0(folder / "backup.img"), loaderSector);
        OverwriteSector(folder / "backup.img", 0, std::string(512, '\0'));
    }

    TestFolder folder;
    DiskLayout layout;
    RecordingView view;
    std::string loaderSector;
};

// A drive that was never backed up has no copy to bring up to date: nothing is written, not
// even the loader, and Busy is what it was.
TEST_F(FilesBackupProcedure, ADriveWithoutACopyIsLeftAlone) {
    Load();
    ASSERT_FALSE(LogicalDrives[0].Flags & FlagBackedUp);
    const std::string before = ReadWholeFile(folder / "backup.img");
    EXPECT_EQ(BackUpChangedFilesOf(0), FilesBackupOutcome::NoCopy);
    EXPECT_EQ(BackUpChangedFilesOf(7), FilesBackupOutcome::NoCopy);
    EXPECT_EQ(ReadWholeFile(folder / "backup.img"), before);
    EXPECT_EQ(Busy, 0);
}

// A run that brought the copy up to date puts the loader back on the BACKUP drive.
TEST_F(FilesBackupProcedure, TheLoaderIsWrittenAfterTheRun) {
    BackUpAndLoseTheLoader();
    Load();
    Busy = 0;
    EXPECT_EQ(BackUpChangedFilesOf(0), FilesBackupOutcome::Ran);
    EXPECT_EQ(Sector0(folder / "backup.img"), loaderSector);
    EXPECT_EQ(Busy, 0);
    EXPECT_EQ(Options.LogIndex, 0);
}

// A run that could not update the copy (the DOS drive's boot sector is damaged since the
// backup) still leaves the loader, as the Backup button does after a run that did nothing; the
// copy's region is not touched.
TEST_F(FilesBackupProcedure, TheLoaderIsWrittenAfterARunThatCouldNotUpdate) {
    BackUpAndLoseTheLoader();
    std::vector<std::uint8_t> boot = ReadSectors(folder / "dos.img", layout.partitions[0].bootSector, 1);
    boot[11] = 0;  // bytes per sector: 0
    boot[12] = 0;
    OverwriteSector(folder / "dos.img", layout.partitions[0].bootSector, std::string(boot.begin(), boot.end()));
    Load();
    ASSERT_TRUE(LogicalDrives[0].Flags & FlagBackedUp);
    ASSERT_FALSE(LogicalDrives[0].Flags & FlagBootValid);
    const std::string before = ReadWholeFile(folder / "backup.img");

    EXPECT_EQ(BackUpChangedFilesOf(0), FilesBackupOutcome::NotRun);
    const std::string after = ReadWholeFile(folder / "backup.img");
    EXPECT_EQ(after.substr(0, 512), loaderSector);
    EXPECT_EQ(after.substr(512), before.substr(512));
}

}  // namespace
