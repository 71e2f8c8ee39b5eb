// Writes of a copy's system area that the BACKUP drive refuses (the machine file's fault map):
// the run names the sector in the error log and the copy is left unfinished, never marked as a
// whole copy that lacks its root folder.
#include <gtest/gtest.h>

#include <fstream>

#include "disk/LogicalDrives.h"
#include "logs/LogFiles.h"
#include "operations/BackUpChangedFiles.h"
#include "operations/BackUpDrives.h"
#include "platform/DeviceIo.h"
#include "platform/View.h"
#include "platform/AppPaths.h"
#include "state/ProgramState.h"
#include "tests/support/ImagingMachine.h"
#include "tests/support/MissingTools.h"
#include "tests/support/RecordingView.h"
#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;
namespace fs = std::filesystem;

namespace {

class CopyWriteFailures : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(BuildDisk(NamedDisk("fat"), folder / "dos.img", folder / "dos.layout").ok);
        ASSERT_TRUE(BuildBackupDisk(folder / "backup.img", folder / "dos.img", 14).ok);
        layout = *ReadLayout(folder / "dos.layout");
        SetAppPath(folder.Path().string());
        platform::SetView(&view);
        view.Answer = 0;
        // A first backup that goes well: the copy of C: is whole, its places known.
        Load("");
        ASSERT_TRUE(BackUpSelectedDrives());
        ASSERT_EQ(ErrorLog.Count, 0);
        ASSERT_TRUE(LogicalDrives[0].Flags & FlagBackedUp);
        copyRoot = LogicalDrives[0].BackupRootSector;
        ASSERT_NE(copyRoot, 0u);
    }
    void TearDown() override {
        platform::SetView(nullptr);
        EXPECT_EQ(platform::OpenHandleCount(), 0);
        Busy = 0;
        Restoring = 0;
    }
    void Load(const std::string& backupFaults) { ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), "", backupFaults)); }
    bool LogNamesWriteErrorAt(std::uint64_t sector) const {
        for (int i = 0; i < ErrorLog.Count && i < static_cast<int>(ErrorLog.Entries.size()); ++i) {
            const ErrorLogEntry& e = ErrorLog.Entries[std::size_t(i)];
            if (std::string(e.ErrorType.data(), ErrorTypeWidth) == "Write error " &&
                static_cast<std::uint64_t>(e.Lba) == sector)
                return true;
        }
        return false;
    }
    // Whether a start of the program finds a whole copy of C: on the BACKUP drive.
    bool CopyOfCWhole() {
        Load("");
        return (LogicalDrives[0].Flags & FlagBackedUp) != 0;
    }

    TestFolder folder;
    DiskLayout layout;
    RecordingView view;
    std::uint64_t copyRoot = 0;
};

TEST_F(CopyWriteFailures, ABackupThatCannotWriteASystemSectorLeavesTheCopyUnfinished) {
    // The copy's boot sector, its first FAT (written last, when the copy is finished) and its
    // root folder: each one unwritten leaves a copy that is no working file system.
    const LogicalDrive& d = LogicalDrives[0];
    const std::uint64_t boot = d.BackupBootSector;
    const std::string bootBytes = ReadWholeFile(folder / "backup.img").substr(boot * 512, 512);
    const std::uint64_t reserved = std::uint8_t(bootBytes[14]) | (std::uint8_t(bootBytes[15]) << 8);
    const std::uint64_t fat = boot + reserved;
    struct Case {
        const char* name;
        std::uint64_t sector;
    };
    for (const Case& c : {Case{"boot sector", boot}, Case{"first FAT", fat}, Case{"root folder", copyRoot}}) {
        SCOPED_TRACE(c.name);
        Load("BadWriteSectors=" + std::to_string(c.sector));
        EXPECT_TRUE(BackUpSelectedDrives());
        EXPECT_TRUE(LogNamesWriteErrorAt(c.sector));
        EXPECT_FALSE(LogicalDrives[0].Flags & FlagBackedUp);
        EXPECT_FALSE(CopyOfCWhole());
    }
}

TEST_F(CopyWriteFailures, AFilesBackupThatCannotWriteTheRootFolderLeavesTheCopyUnfinished) {
    if (FindTool("mcopy").empty()) ZELVORIN_MISSING_TOOL() << "mcopy (mtools) is not installed";
    // A new file in C:'s root folder: the update writes the copy's root folder.
    const fs::path volume = folder / "c.img", added = folder / "NEW.TXT";
    const PartitionLayout& c = layout.partitions[0];
    ASSERT_TRUE(ExtractSectors(folder / "dos.img", c.bootSector, c.totalSectors, volume));
    std::ofstream(added, std::ios::binary) << "written after the backup";
    ASSERT_TRUE(RunTool({"mcopy", "-i", volume.string(), added.string(), "::/NEW.TXT"}).ok);
    {
        std::fstream image(folder / "dos.img", std::ios::binary | std::ios::in | std::ios::out);
        image.seekp(static_cast<std::streamoff>(c.bootSector * 512));
        const std::string bytes = ReadWholeFile(volume);
        image.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    Load("BadWriteSectors=" + std::to_string(copyRoot));
    EXPECT_EQ(BackUpChangedFilesOf(0), FilesBackupOutcome::Ran);
    EXPECT_TRUE(LogNamesWriteErrorAt(copyRoot));
    EXPECT_FALSE(CopyOfCWhole());
}

}  // namespace
