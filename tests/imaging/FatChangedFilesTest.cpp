// The changed-files backup of FAT16 drives end to end on disks made by the test-disk builder:
// the DOS side is changed with mtools after a full backup, and the updated copy is judged by
// fsck.fat and by what mtools reads out of the copy's region.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "disk/LogicalDrives.h"
#include "disk/SectorRuns.h"
#include "fs/FatFolderWalk.h"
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
    void SetUp() override { Build(DosDisk, 30); }
    // The DOS disk described, its BACKUP disk, and a first full backup of drive C:.
    void Build(const char* disk, std::uint32_t backupCylinders) {
        dos = folder / "dos.img";
        backup = folder / "backup.img";
        ASSERT_TRUE(BuildDisk(disk, dos, folder / "dos.layout").ok);
        ASSERT_TRUE(BuildBackupDisk(backup, dos, backupCylinders).ok);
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

// A FAT16 partition with clusters of 16 KB: the search reads a folder cluster a 4 KB piece at a
// time up to its first free slot. The folders end their slots in the first piece, at or about
// the edge of the first piece (two slots per file and two for "." and ".."), in the last piece,
// and past their first cluster.
const char* const LargeClusterDisk = R"({
  "cylinders": 136, "heads": 16, "sectors_per_track": 63,
  "partitions": [
    {"fs": "fat16", "cylinders": 132, "serial": "4321-8765", "label": "BIG", "sectors_per_cluster": 32,
     "items": [
       {"path": "Small", "folder": true, "date": "1998-01-02 03:04:06"},
       {"path": "Small/Small {n}.txt", "count": 3, "size": 5000, "date": "1998-03-02 09:00:00"},
       {"path": "Still", "folder": true, "date": "1998-01-02 03:04:06"},
       {"path": "Still/Still {n}.txt", "count": 2, "size": 100, "date": "1998-03-02 09:00:00"},
       {"path": "Gone", "folder": true, "date": "1998-01-02 03:04:06"},
       {"path": "Gone/Gone {n}.txt", "count": 2, "size": 100, "date": "1998-03-02 09:00:00"},
       {"path": "Edge A", "folder": true, "date": "1998-01-02 03:04:06"},
       {"path": "Edge A/Edge {n}.txt", "count": 62, "size": 10, "date": "1998-03-02 09:00:00"},
       {"path": "Edge B", "folder": true, "date": "1998-01-02 03:04:06"},
       {"path": "Edge B/Edge {n}.txt", "count": 63, "size": 10, "date": "1998-03-02 09:00:00"},
       {"path": "Wide", "folder": true, "date": "1998-01-02 03:04:06"},
       {"path": "Wide/Wide {n}.txt", "count": 200, "size": 10, "date": "1998-03-02 09:00:00"},
       {"path": "Full", "folder": true, "date": "1998-01-02 03:04:06"},
       {"path": "Full/Full {n}.txt", "count": 300, "size": 10, "date": "1998-03-02 09:00:00"}
     ]}
  ]})";

class FatChangedFilesLargeClusters : public FatChangedFiles {
protected:
    void SetUp() override { Build(LargeClusterDisk, 140); }
    void TearDown() override {
        FolderPieceSectors = DefaultFolderPieceSectors;
        FatChangedFiles::TearDown();
    }
    // The first cluster of a folder of drive C: as mtools reports it.
    std::uint32_t FolderCluster(const std::string& path) {
        const auto clusters = Clusters(DosPartition("c-now.img"), path);
        EXPECT_FALSE(clusters.empty()) << path;
        return clusters.empty() ? 0 : clusters.front();
    }
    // Offset of the first free slot in a folder cluster of the DOS disk.
    std::size_t FirstFreeSlot(std::uint32_t cluster) {
        const auto bytes = ReadSectors(dos, DosClusterSector(cluster), LogicalDrives[0].SectorsPerCluster);
        for (std::size_t o = 0; o + 32 <= bytes.size(); o += 32)
            if (bytes[o] == 0) return o;
        return bytes.size();
    }
    void PatchDos(std::uint64_t byteOffset, const std::vector<std::uint8_t>& bytes) {
        std::fstream image(dos, std::ios::binary | std::ios::in | std::ios::out);
        image.seekp(static_cast<std::streamoff>(byteOffset));
        image.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

TEST_F(FatChangedFilesLargeClusters, ReadingFoldersToTheirFirstFreeSlotFindsWhatReadingWholeClustersFinds) {
    // Changes of every kind, in folders whose slots end in each piece of their cluster.
    const fs::path c = ChangeDriveC({
        // Rewritten in place with a new time, and grown past its cluster.
        {"mcopy", "-o", HostFile("small1.txt", std::string(5000, 'x')).string(), "::/Small/Small 1.txt"},
        {"mcopy", "-o", HostFile("wide5.txt", std::string(40000, 'g')).string(), "::/Wide/Wide 5.txt"},
        // Added: the slots of Edge A and Edge B move over the edge of the first piece, and Full's
        // second cluster takes one more.
        {"mcopy", HostFile("edge.txt", "new at the edge").string(), "::/Edge A/Added at the edge.txt"},
        {"mcopy", HostFile("edge.txt", "new at the edge").string(), "::/Edge B/Added at the edge.txt"},
        {"mcopy", HostFile("full.txt", "one more").string(), "::/Full/One more file.txt"},
        // Deleted, renamed, moved; a folder added with a file, a folder removed.
        {"mdel", "::/Wide/Wide 7.txt"},
        {"mren", "::/Full/Full 250.txt", "::/Full/Renamed late.txt"},
        {"mmove", "::/Small/Small 2.txt", "::/Wide/Moved in.txt"},
        {"mmd", "::/Later"},
        {"mcopy", HostFile("later.txt", std::string(20000, 'l')).string(), "::/Later/Later file.txt"},
        {"mdeltree", "::/Gone"},
    });
    // Bytes behind the first free slot of an unchanged folder's cluster, in a piece the search
    // does not read, differ from the copy's: neither way compares them, and the copy keeps its own.
    const std::uint32_t still = FolderCluster("Still");
    const std::size_t clusterBytes = std::size_t(LogicalDrives[0].SectorsPerCluster) * 512;
    ASSERT_LT(FirstFreeSlot(still) + 32, 4096u);
    PatchDos(DosClusterSector(still) * 512 + clusterBytes - 4096, std::vector<std::uint8_t>(64, 0x5A));
    // The slots of the folders end in every piece of their clusters, one of them in its last.
    std::set<std::size_t> pieces;
    for (const char* folder : {"Small", "Edge A", "Edge B", "Wide"}) pieces.insert(FirstFreeSlot(FolderCluster(folder)) / 4096);
    EXPECT_EQ(pieces, (std::set<std::size_t>{0, 1, 3})) << "a folder's slots end in an unexpected piece";
    EXPECT_GE(Clusters(c, "Full").size(), 2u);
    const std::string source = FatTree(c);

    const fs::path before = folder / "backup-before.img";
    fs::copy_file(backup, before);
    struct Outcome {
        std::string copy;
        std::vector<std::string> files, errors;
        int folders = 0, fileCount = 0, changed = 0, errorCount = 0;
        double bytes = 0;
    };
    auto update = [&](std::uint32_t pieceSectors) {
        fs::copy_file(before, backup, fs::copy_options::overwrite_existing);
        ClearErrorLog();
        Load("", "");
        FolderPieceSectors = pieceSectors;
        EXPECT_TRUE(FilesBackup());
        return Outcome{ReadWholeFile(backup), FilesLogRows(), FillErrorLog(), FolderCount, FileCount, ChangedCount,
                       ErrorLog.Count, BytesTransferred};
    };
    const Outcome whole = update(0);
    const Outcome pieces8 = update(DefaultFolderPieceSectors);
    EXPECT_TRUE(whole.copy == pieces8.copy) << "the copies differ";
    EXPECT_EQ(whole.files, pieces8.files);
    EXPECT_EQ(whole.errors, pieces8.errors);
    EXPECT_EQ(whole.folders, pieces8.folders);
    EXPECT_EQ(whole.fileCount, pieces8.fileCount);
    EXPECT_EQ(whole.changed, pieces8.changed);
    EXPECT_EQ(whole.bytes, pieces8.bytes);
    EXPECT_EQ(pieces8.errorCount, 0);
    EXPECT_GE(pieces8.changed, 8);
    // And the copy is the DOS side's as the outside tools see it.
    const fs::path copy = CopyPartition("copy-c.img");
    ExpectCleanFat(copy);
    EXPECT_EQ(FatTree(copy), source);
}

TEST_F(FatChangedFilesLargeClusters, AFolderPieceThatCannotBeReadStopsTheSearchAndOneBehindTheFreeSlotIsNotRead) {
    const fs::path c = ChangeDriveC({
        {"mcopy", "-o", HostFile("wide9.txt", std::string(3000, 'w')).string(), "::/Wide/Wide 9.txt"},
    });
    const std::uint32_t wide = FolderCluster("Wide");
    const std::uint32_t small = FolderCluster("Small");
    const std::size_t wideEnd = FirstFreeSlot(wide);
    ASSERT_GT(wideEnd, 8192u);
    ASSERT_LT(FirstFreeSlot(small), 4096u);
    const std::string copyBefore = ReadWholeFile(backup);
    // A sector of Wide's second piece on either side: the slots there are compared, so the
    // search stops with the folder named and the copy keeps every byte.
    for (const bool dosSide : {true, false}) {
        const std::uint64_t sector = (dosSide ? DosClusterSector(wide) : BackupClusterSector(wide)) + 9;
        ClearErrorLog();
        Load(dosSide ? "BadReadSectors=" + std::to_string(sector) : "",
             dosSide ? "" : "BadReadSectors=" + std::to_string(sector));
        ASSERT_TRUE(FilesBackup());
        ASSERT_EQ(ErrorLog.Count, 1) << dosSide;
        EXPECT_EQ(ErrorLog.Entries[0].Cluster, static_cast<std::int32_t>(wide));
        EXPECT_EQ(FillErrorLog().front().find("Folder cluster unreadable") != std::string::npos, true)
            << FillErrorLog().front();
        EXPECT_TRUE(ReadWholeFile(backup) == copyBefore) << "the copy was written";
    }
    // A sector of Small's last piece, behind its first free slot, holds no slot the search
    // compares: it is not read, and the run brings the copy up to date.
    ClearErrorLog();
    Load("BadReadSectors=" + std::to_string(DosClusterSector(small) + LogicalDrives[0].SectorsPerCluster - 1), "");
    ASSERT_TRUE(FilesBackup());
    EXPECT_EQ(ErrorLog.Count, 0);
    const fs::path copy = CopyPartition("copy-c.img");
    ExpectCleanFat(copy);
    EXPECT_EQ(FatTree(copy), FatTree(c));
}

}  // namespace
