// Writes of a copy's system area that the BACKUP drive refuses (the machine file's fault map):
// the run names the sector in the error log and the copy is left unfinished, never marked as a
// whole copy that lacks its root folder.
#include <gtest/gtest.h>

#include <fstream>

#include "disk/LogicalDrives.h"
#include "logs/LogFiles.h"
#include "operations/BackUpChangedFiles.h"
#include "operations/BackUpDrives.h"
#include "operations/VerifyDrives.h"
#include "platform/DeviceIo.h"
#include "platform/View.h"
#include "platform/AppPaths.h"
#include "state/ProgramState.h"
#include "state/Settings.h"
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

    // Puts `volume` (C:'s partition, changed by a tool) back into the DOS disk.
    void WriteBackVolume(const fs::path& volume) {
        const PartitionLayout& c = layout.partitions[0];
        std::fstream image(folder / "dos.img", std::ios::binary | std::ios::in | std::ios::out);
        image.seekp(static_cast<std::streamoff>(c.bootSector * 512));
        const std::string bytes = ReadWholeFile(volume);
        image.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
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

// AUTOEXEC.BAT's first cluster of the copy takes no write, so the backup moves it; the copy's
// root folder, written whole by the backup, cannot be read back to name the new cluster. The
// root entry still names the bad cluster: the copy is left unfinished and the run ends with
// errors.
TEST_F(CopyWriteFailures, AMovedClusterWhoseRootEntryCannotBePatchedLeavesTheCopyUnfinished) {
    const std::vector<std::uint8_t> boot = ReadSectors(folder / "backup.img", LogicalDrives[0].BackupBootSector, 1);
    const std::uint64_t rootSectors = ((boot[17] | (boot[18] << 8)) * 32 + 511) / 512;
    const std::vector<std::uint8_t> root = ReadSectors(folder / "backup.img", copyRoot, rootSectors);
    std::uint32_t first = 0;
    for (std::size_t at = 0; at + 32 <= root.size(); at += 32)
        if (std::string(reinterpret_cast<const char*>(&root[at]), 11) == "AUTOEXECBAT")
            first = root[at + 26] | (root[at + 27] << 8);
    ASSERT_GE(first, 2u);
    const std::uint64_t cluster = copyRoot + rootSectors + (first - 2) * boot[13];

    Load("BadWriteSectors=" + std::to_string(cluster) + "\nBadReadSectors=" + std::to_string(copyRoot));
    auto cli = [&](const std::vector<std::string>& args) {
        std::vector<std::string> argv = {(fs::path(ZELVORIN_BINARY_DIR) / "zelvan-cli").string(), "--machine",
                                         (folder / "machine.ini").string(), "--appdir", folder.Path().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunTool(argv);
    };
    const ToolResult run = cli({"backup"});
    EXPECT_EQ(run.exitStatus, 1) << run.output;
    const std::string errors = cli({"log", "errors"}).output;
    EXPECT_NE(errors.find(std::to_string(copyRoot)), std::string::npos) << errors;
    Load("");
    EXPECT_FALSE(LogicalDrives[0].Flags & FlagBackedUp) << "the copy whose root entry names a bad cluster is whole";
}

}  // namespace
