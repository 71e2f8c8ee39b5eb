// The changed-files backup of FAT16 drives end to end on disks made by the test-disk builder:
// the DOS side is changed with mtools after a full backup, and the updated copy is judged by
// fsck.fat and by what mtools reads out of the copy's region.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "disk/LogicalDrives.h"
#include "disk/SectorRuns.h"
#include "operations/ChangedFilesBackup.h"
#include "logs/FilesLog.h"
#include "operations/Operations.h"
#include "logs/FileErrors.h"
#include "logs/LogFiles.h"
#include "logs/LogRows.h"
#include "platform/MachineFile.h"
#include "platform/AppPaths.h"
#include "state/ProgramState.h"
#include "state/Settings.h"
#include "tests/support/ImagingMachine.h"
#include "tests/support/RecordingView.h"
#include "tests/support/OutsideJudges.h"
#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"
#include "platform/DeviceIo.h"
#include "operations/BackUpDrives.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;
namespace fs = std::filesystem;

namespace {

const char* const DosDisk = R"({
  "cylinders": 24, "heads": 16, "sectors_per_track": 63,
  "partitions": [
    {"fs": "fat16", "cylinders": 12, "serial": "1234-5678", "label": "DRIVE C", "sectors_per_cluster": 2,
     "items": [
       {"path": "Program Files", "folder": true, "date": "1998-01-02 03:04:06"},
       {"path": "Program Files/Common Files", "folder": true, "date": "1998-01-02 03:05:00"},
       {"path": "Program Files/Common Files/deep note.txt", "content": "deep\r\n", "date": "1998-02-03 10:11:12"},
       {"path": "Program Files/Big Setup Archive.cab", "size": 300000, "date": "1998-05-06 07:08:10"},
       {"path": "Program Files/Empty File.txt", "content": "", "date": "1998-05-06 07:08:12"},
       {"path": "README.TXT", "content": "read me\r\n", "date": "1998-06-01 12:00:00", "attributes": "RA"},
       {"path": "Hidden Settings.ini", "content": "[x]\r\ny=1\r\n", "date": "1998-06-02 12:00:00", "attributes": "AH"},
       {"path": "Old Stuff", "folder": true, "date": "1998-03-01 09:00:00"},
       {"path": "Old Stuff/Old {n}.txt", "count": 3, "size": 5000, "date": "1998-03-02 09:00:00"},
       {"path": "Letters", "folder": true, "date": "1998-03-01 09:00:00"},
       {"path": "Letters/Letter {n} to the bank.txt", "count": 40, "size": 3000, "date": "1998-03-02 09:00:00"}
     ]},
    {"fs": "fat16", "cylinders": 8, "serial": "2222-3333", "label": "DATA", "sectors_per_cluster": 1,
     "items": [
       {"path": "ARCHIVE.ZIP", "size": 50000, "date": "1998-05-15 22:10:08"}
     ]}
  ]})";

// Folders, and files that hold data, as mtools extracts them.
std::pair<int, int> FoldersAndFiles(const fs::path& partition) {
    const fs::path out = partition.string() + ".count";
    fs::remove_all(out);
    fs::create_directories(out);
    RunChecked({"mcopy", "-s", "-n", "-i", partition.string(), "::/*", out.string()});
    int folders = 0, files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        if (entry.is_directory())
            ++folders;
        else if (fs::file_size(entry.path()) > 0)
            ++files;
    }
    return {folders, files};
}

class FatChangedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dos = folder / "dos.img";
        backup = folder / "backup.img";
        ASSERT_TRUE(BuildDisk(DosDisk, dos, folder / "dos.layout").ok);
        ASSERT_TRUE(BuildBackupDisk(backup, dos, 30).ok);
        layout = *ReadLayout(folder / "dos.layout");
        SetAppPath(folder.Path().string());
        platform::SetView(&view);
        view.Answer = 0;
        Load("", "");
        Busy = 1;
        ASSERT_TRUE(BackUpSelectedDrives());
        ASSERT_EQ(ErrorLog.Count, 0);
        ASSERT_TRUE(LogicalDrives[0].Flags & FlagBackedUp);
    }
    void TearDown() override {
        platform::SetView(nullptr);
        EXPECT_EQ(platform::OpenHandleCount(), 0);
        Busy = 0;
        Restoring = 0;
    }
    void Load(const std::string& dosFaults, const std::string& backupFaults) {
        ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), dosFaults, backupFaults));
    }
    // Drive C: as mtools sees it, changed by the commands (each "-i IMAGE" added), and put back
    // into the DOS disk.
    fs::path ChangeDriveC(const std::vector<std::vector<std::string>>& commands) {
        const fs::path c = DosPartition("c-changed.img");
        for (std::vector<std::string> argv : commands) {
            argv.insert(argv.begin() + 1, {"-i", c.string()});
            RunChecked(argv);
        }
        std::fstream image(dos, std::ios::binary | std::ios::in | std::ios::out);
        image.seekp(static_cast<std::streamoff>(layout.partitions[0].bootSector * 512));
        const std::string bytes = ReadWholeFile(c);
        image.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return c;
    }
    fs::path DosPartition(const std::string& name) {
        const fs::path out = folder / name;
        EXPECT_TRUE(ExtractSectors(dos, layout.partitions[0].bootSector, layout.partitions[0].totalSectors, out));
        return out;
    }
    fs::path CopyPartition(const std::string& name) {
        const LogicalDrive& d = LogicalDrives[0];
        const fs::path out = folder / name;
        EXPECT_TRUE(ExtractSectors(backup, d.BackupBootSector, static_cast<std::uint64_t>(d.BackupTotalSectors), out));
        return out;
    }
    std::uint64_t BackupClusterSector(std::uint32_t c) {
        const LogicalDrive& d = LogicalDrives[0];
        return d.BackupDataSector + std::uint64_t(c - 2) * d.SectorsPerCluster;
    }
    std::uint64_t DosClusterSector(std::uint32_t c) {
        const LogicalDrive& d = LogicalDrives[0];
        return d.DataSector + std::uint64_t(c - 2) * d.SectorsPerCluster;
    }
    std::vector<std::uint32_t> Clusters(const fs::path& partition, const std::string& path) {
        const std::string out = RunChecked({"mshowfat", "-i", partition.string(), "::/" + path});
        std::vector<std::uint32_t> clusters;
        std::regex range("<(\\d+)(-(\\d+))?>");
        for (auto it = std::sregex_iterator(out.begin(), out.end(), range); it != std::sregex_iterator(); ++it) {
            const std::uint32_t a = std::stoul((*it)[1]);
            const std::uint32_t b = (*it)[3].matched ? std::stoul((*it)[3]) : a;
            for (std::uint32_t c = a; c <= b; ++c) clusters.push_back(c);
        }
        return clusters;
    }
    // The Files Backup button on drive C:, as the main window starts it.
    bool FilesBackup() {
        view.Messages.clear();
        Busy = 1;
        Restoring = 0;
        Options.LogIndex = 0;
        const bool ran = StartFilesBackup();
        Busy = 0;
        return ran;
    }
    std::string Summary() const {
        for (const auto& m : view.Messages)
            if (m.Text.rfind("Zelvorin checked ", 0) == 0) return m.Text;
        return "";
    }
    fs::path HostFile(const std::string& name, const std::string& content) {
        const fs::path p = folder / name;
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }

    TestFolder folder;
    fs::path dos, backup;
    DiskLayout layout;
    RecordingView view;
};

TEST_F(FatChangedFiles, EveryKindOfChangeEndsWithTheCopyEqualToTheDosSide) {
    const std::string bigContent(200000, 'q');
    const fs::path c = ChangeDriveC({
        // In place: same size, new bytes.
        {"mcopy", "-o", HostFile("letter1.txt", std::string(3000, 'x')).string(),
         "::/Letters/Letter 1 to the bank.txt"},
        // Grown past its clusters, and cut short.
        {"mcopy", "-o", HostFile("letter2.txt", std::string(40000, 'g')).string(),
         "::/Letters/Letter 2 to the bank.txt"},
        {"mcopy", "-o", HostFile("big.cab", "short now").string(), "::/Program Files/Big Setup Archive.cab"},
        // New files and folders, one of them deep and big enough to take a cluster chain.
        {"mmd", "::/New Folder"},
        {"mmd", "::/New Folder/Inner"},
        {"mcopy", HostFile("new.txt", "added later").string(), "::/NEW.TXT"},
        {"mcopy", HostFile("inner.bin", bigContent).string(), "::/New Folder/Inner/Inner Data.bin"},
        // Deleted: files, and a whole folder.
        {"mdel", "::/Letters/Letter 3 to the bank.txt"},
        {"mdel", "::/Hidden Settings.ini"},
        {"mdeltree", "::/Old Stuff"},
        // Renamed, and moved to another folder.
        {"mren", "::/Letters/Letter 4 to the bank.txt", "::/Letters/Renamed Letter.txt"},
        {"mmove", "::/Letters/Letter 5 to the bank.txt", "::/Program Files/Common Files/Moved Letter.txt"},
    });
    const std::string source = FatTree(c);
    const auto [folders, files] = FoldersAndFiles(c);
    Load("", "");
    const std::string dosBefore = ReadWholeFile(dos);
    ASSERT_TRUE(FilesBackup());

    EXPECT_EQ(ReadWholeFile(dos), dosBefore) << "the DOS side was written";
    const fs::path copy = CopyPartition("copy-c.img");
    ExpectCleanFat(copy);
    EXPECT_EQ(FatTree(copy), source);
    EXPECT_EQ(ErrorLog.Count, 0);
    EXPECT_EQ(RelocationLog.Count, 0);

    const std::string summary = Summary();
    EXPECT_EQ(summary.rfind("Zelvorin checked " + std::to_string(folders) + " folders and " + std::to_string(files) +
                                " files. There were " + std::to_string(ChangedCount) +
                                " folders and/or files changed since your last backup. Total data transfered equals ",
                            0),
              0u)
        << summary;
    EXPECT_NE(summary.find(" bytes. Select 'Files log' in the System menu to view the files and/or directories that "
                           "were backed up. Elasped time equals "),
              std::string::npos)
        << summary;
    // The changed items the Files log shows: the changed files, new ones, and the folders whose
    // slots changed; an untouched letter is not among them.
    std::string rows;
    for (const std::string& row : FilesLogRows()) rows += row + "\n";
    for (const char* name : {"LETTER~1.TXT", "LETTER~2.TXT", "BIGSET~1.CAB", "NEW.TXT", "NEWFOL~1", "INNER",
                             "INNERD~1.BIN", "RENAME~1.TXT", "MOVEDL~1.TXT", "LETTERS", "COMMON~1"})
        EXPECT_NE(rows.find(std::string(name)), std::string::npos) << name << " missing from\n" << rows;
    EXPECT_EQ(rows.find("LETTER~9.TXT"), std::string::npos) << rows;
    EXPECT_NE(rows.find("C:\tNEW.TXT     \t"), std::string::npos) << rows;

    // Nothing changed since: only the table and boot sectors are written, the copy stays as it is.
    const std::string copyBytes = ReadWholeFile(copy);
    Load("", "");
    ASSERT_TRUE(FilesBackup());
    EXPECT_EQ(ChangedCount, 0);
    EXPECT_EQ(Summary().rfind("Zelvorin checked " + std::to_string(folders) + " folders and " + std::to_string(files) +
                                  " files. There were no changes since your last backup. Elasped time equals ",
                              0),
              0u)
        << Summary();
    EXPECT_EQ(ReadWholeFile(CopyPartition("copy-c-again.img")), copyBytes);
    EXPECT_EQ(FilesLogRows(), std::vector<std::string>{"Files log is empty"});
}

TEST_F(FatChangedFiles, AFileThatWasOnlyReadIsNotCountedButItsSlotReachesTheCopy) {
    // The last-access date (slot bytes 18-19) of README.TXT, the second root slot after the
    // volume label, changes on the DOS side.
    const LogicalDrive& d = LogicalDrives[0];
    auto root = ReadSectors(dos, d.RootSector, d.RootDirSectors);
    std::size_t slot = 0;
    for (std::size_t o = 0; o + 32 <= root.size(); o += 32)
        if (std::string(reinterpret_cast<const char*>(&root[o]), 11) == "README  TXT") slot = o;
    ASSERT_NE(slot, 0u);
    root[slot + 18] ^= 0x21;
    {
        std::fstream image(dos, std::ios::binary | std::ios::in | std::ios::out);
        image.seekp(static_cast<std::streamoff>(d.RootSector * 512));
        image.write(reinterpret_cast<const char*>(root.data()), static_cast<std::streamsize>(root.size()));
    }
    Load("", "");
    ASSERT_TRUE(FilesBackup());
    EXPECT_NE(Summary().find("There were no changes since your last backup. "), std::string::npos) << Summary();
    EXPECT_EQ(ChangedCount, 0);
    ASSERT_EQ(FilesLog.size(), 1u);
    EXPECT_EQ(FilesLog[0].Flags, NewDirCluster);
    const auto copyRoot = ReadSectors(backup, LogicalDrives[0].BackupRootSector, LogicalDrives[0].RootDirSectors);
    EXPECT_EQ(std::vector<std::uint8_t>(copyRoot.begin() + slot, copyRoot.begin() + slot + 32),
              std::vector<std::uint8_t>(root.begin() + slot, root.begin() + slot + 32));
}

TEST_F(FatChangedFiles, BadClustersOfTheCopyUnderAChangedFileAreRelocated) {
    const fs::path c = ChangeDriveC({
        {"mcopy", "-o", HostFile("letter7.txt", std::string(12000, 'r')).string(),
         "::/Letters/Letter 7 to the bank.txt"},
    });
    const std::string source = FatTree(c);
    const auto chain = Clusters(c, "Letters/Letter 7 to the bank.txt");
    ASSERT_GE(chain.size(), 3u);
    const std::vector<std::uint32_t> bad = {chain[0], chain[2]};
    Load("", "BadSectors=" + std::to_string(BackupClusterSector(bad[0])) + "," +
                 std::to_string(BackupClusterSector(bad[1]) + 1));
    ASSERT_TRUE(FilesBackup());
    const fs::path copy = CopyPartition("copy-c.img");
    ExpectCleanFat(copy);
    EXPECT_EQ(FatTree(copy), source);
    std::vector<std::uint32_t> listed;
    for (int i = 0; i < RelocationLog.Count; ++i) {
        EXPECT_NE(RelocationLog.Entries[i].NewCluster, 0);
        listed.push_back(static_cast<std::uint32_t>(RelocationLog.Entries[i].BadCluster));
    }
    EXPECT_EQ(listed, bad);
    EXPECT_NE(Summary().find("Cluster relocations have occured, check Relocation Log for more information. "),
              std::string::npos)
        << Summary();
    // The relocation log file holds the moves for the System menu's Relocation log.
    EXPECT_EQ(fs::file_size(folder / "ZELVAN.LOG"), 4u + 13u * bad.size());
}

TEST_F(FatChangedFiles, AnUnreadableClusterOfAChangedFileIsAnErrorAndTheRestIsCopied) {
    const fs::path c = ChangeDriveC({
        {"mcopy", "-o", HostFile("letter8.txt", std::string(9000, 'e')).string(),
         "::/Letters/Letter 8 to the bank.txt"},
        {"mcopy", "-o", HostFile("letter9.txt", std::string(3000, 'n')).string(),
         "::/Letters/Letter 9 to the bank.txt"},
    });
    const auto chain = Clusters(c, "Letters/Letter 8 to the bank.txt");
    ASSERT_GE(chain.size(), 2u);
    const std::uint64_t sector = DosClusterSector(chain[1]);
    Load("BadReadSectors=" + std::to_string(sector), "");
    ASSERT_TRUE(FilesBackup());
    ASSERT_EQ(ErrorLog.Count, 1);
    EXPECT_EQ(ErrorLog.Entries[0].Cluster, static_cast<std::int32_t>(chain[1]));
    EXPECT_EQ(ErrorLog.Entries[0].Lba, static_cast<std::int64_t>(sector));
    EXPECT_NE(Summary().find("1 System Read errors have occurred, check Error Log for more BackupFiles. "),
              std::string::npos)
        << Summary();
    const fs::path copy = CopyPartition("copy-c.img");
    ExpectCleanFat(copy);
    EXPECT_EQ(RunChecked({"mtype", "-i", copy.string(), "::/Letters/Letter 9 to the bank.txt"}),
              std::string(3000, 'n'));
}

TEST_F(FatChangedFiles, LargeTransfersLeaveTheCopyAndTheLogsAsTheOneClusterWayDoes) {
    // Two changed files whose chains run on for many clusters, one DOS cluster that cannot be
    // read in the middle of one chain and one cluster of the copy that cannot be written in the
    // other: the update by large transfers and the one by single clusters must write the same
    // copy byte for byte and the same log entries.
    const fs::path c = ChangeDriveC({
        {"mcopy", "-o", HostFile("big.cab", std::string(200000, 'b')).string(),
         "::/Program Files/Big Setup Archive.cab"},
        {"mcopy", "-o", HostFile("letter5.txt", std::string(30000, 'l')).string(),
         "::/Letters/Letter 5 to the bank.txt"},
    });
    const auto big = Clusters(c, "Program Files/Big Setup Archive.cab");
    const auto letter = Clusters(c, "Letters/Letter 5 to the bank.txt");
    ASSERT_GE(big.size(), 40u);
    ASSERT_GE(letter.size(), 10u);
    const std::string dosFaults = "BadReadSectors=" + std::to_string(DosClusterSector(big[20]));
    const std::string backupFaults = "BadSectors=" + std::to_string(BackupClusterSector(letter[6]) + 1);
    const fs::path before = folder / "backup-before.img";
    fs::copy_file(backup, before);

    struct Outcome {
        std::string copy;
        std::vector<std::string> errors, relocations;
    };
    auto update = [&](std::uint32_t runSectors) {
        fs::copy_file(before, backup, fs::copy_options::overwrite_existing);
        ClearErrorLog();
        ClearRelocationLog();
        Load(dosFaults, backupFaults);
        RunTransferSectors = runSectors;
        const bool ran = FilesBackup();
        RunTransferSectors = DefaultRunTransferSectors;
        EXPECT_TRUE(ran);
        return Outcome{ReadWholeFile(backup), FillErrorLog(), FillRelocationLog()};
    };
    const Outcome single = update(0);
    const Outcome large = update(DefaultRunTransferSectors);
    EXPECT_TRUE(single.copy == large.copy) << "the copies differ";
    EXPECT_EQ(single.errors, large.errors);
    EXPECT_EQ(single.relocations, large.relocations);
    // Both faults were met: one read error, one relocation.
    EXPECT_EQ(single.errors.size(), 1u);
    EXPECT_EQ(single.relocations.size(), 1u);
    EXPECT_NE(single.copy, ReadWholeFile(before));
}

}  // namespace
