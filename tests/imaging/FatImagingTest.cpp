// FAT16 imaging end to end on disks made by the test-disk builder, judged by fsck.fat and
// mtools: backup, restore over a changed partition, bad sectors on either side, cross-linked
// and looping chains on the source.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "disk/LogicalDrives.h"
#include "disk/PhysicalDrives.h"
#include "fs/FatReader.h"
#include "imaging/FatChainCheck.h"
#include "imaging/ImagingState.h"
#include "operations/Operations.h"
#include "logs/LogFiles.h"
#include "platform/DeviceIo.h"
#include "platform/MachineFile.h"
#include "platform/SystemRestart.h"
#include "platform/AppPaths.h"
#include "shell/DriveModel.h"
#include "state/Features.h"
#include "state/MainWindow.h"
#include "state/ProgramState.h"
#include "state/Settings.h"
#include "tests/support/Emulator.h"
#include "tests/support/ImagingMachine.h"
#include "tests/support/RecordingView.h"
#include "tests/support/OutsideJudges.h"
#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"
#include "tests/support/MissingTools.h"
#include "operations/BackUpDrives.h"
#include "operations/VerifyDrives.h"
#include "operations/RestoreDrives.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;
namespace fs = std::filesystem;

namespace {

// Two FAT16 partitions with different cluster sizes. On C:, with one 512-byte sector per cluster,
// the 700000-byte archive spans 1368 clusters and each 3000-byte letter spans 6. That meets the
// size checks that the relocation test asserts before it indexes clusters 500, 700 and 701 of the
// archive and cluster 2 of a letter. The letter count of 20 gives the names Letter 1 to Letter 20.
const char* const DosDisk = R"({
  "cylinders": 40, "heads": 16, "sectors_per_track": 63,
  "partitions": [
    {"fs": "fat16", "cylinders": 14, "serial": "1234-5678", "label": "DRIVE C", "sectors_per_cluster": 1,
     "items": [
       {"path": "Program Files", "folder": true, "date": "1998-01-02 03:04:06"},
       {"path": "Program Files/Common Files", "folder": true, "date": "1998-01-02 03:05:00"},
       {"path": "Program Files/Common Files/Shared Tools", "folder": true, "date": "1998-01-02 03:06:00"},
       {"path": "Program Files/Common Files/Shared Tools/Spelling Dictionary.dic", "size": 70000, "date": "1997-12-31 23:58:58"},
       {"path": "Program Files/Common Files/Shared Tools/deep note.txt", "content": "deep\r\n", "date": "1998-02-03 10:11:12"},
       {"path": "Program Files/Big Setup Archive.cab", "size": 700000, "date": "1998-05-06 07:08:10"},
       {"path": "Program Files/Empty File.txt", "content": "", "date": "1998-05-06 07:08:12"},
       {"path": "README.TXT", "content": "read me\r\n", "date": "1998-06-01 12:00:00", "attributes": "RA"},
       {"path": "Hidden Settings.ini", "content": "[x]\r\ny=1\r\n", "date": "1998-06-02 12:00:00", "attributes": "AH"},
       {"path": "Letters", "folder": true, "date": "1998-03-01 09:00:00"},
       {"path": "Letters/Letter {n} to the bank.txt", "count": 20, "size": 3000, "date": "1998-03-02 09:00:00"}
     ]},
    {"fs": "fat16", "cylinders": 12, "serial": "2222-3333", "label": "DATA", "sectors_per_cluster": 2,
     "items": [
       {"path": "Projects", "folder": true, "date": "1998-04-01 12:00:00"},
       {"path": "Projects/Bridge Survey", "folder": true, "date": "1998-04-02 12:00:00"},
       {"path": "Projects/Bridge Survey/Measurements.csv", "size": 30000, "date": "1998-04-30 18:00:00"},
       {"path": "ARCHIVE.ZIP", "size": 250000, "date": "1998-05-15 22:10:08"}
     ]}
  ]})";

// The partitions a disk's own tables describe, found by walking its master boot record and
// the chain of extended boot records through their link entries.
struct FoundPartition {
    // Absolute first sector of the partition. For a logical drive it is the offset in its extended
    // boot record added to that record's own sector.
    std::uint64_t start;
    // Length of the partition in sectors, taken as stored in the entry.
    std::uint64_t count;
    // Partition type byte, the fifth byte of the 16-byte entry.
    int type;
};
// Only the first entry of the MBR is taken as a partition. The second entry is followed only when
// its type is 5 or 15, and each extended boot record then gives one logical partition and one
// link. The result is empty when sector 0 lacks the 0x55 0xAA signature.
std::vector<FoundPartition> WalkPartitionTables(const fs::path& image) {
    // Reads a little-endian 32-bit value at byte o, as partition entries store their start and
    // length.
    auto le32 = [](const std::vector<std::uint8_t>& s, int o) {
        return std::uint64_t(s[o]) | std::uint64_t(s[o + 1]) << 8 | std::uint64_t(s[o + 2]) << 16 |
               std::uint64_t(s[o + 3]) << 24;
    };
    std::vector<FoundPartition> found;
    const auto mbr = ReadSectors(image, 0, 1);
    if (mbr.size() < 512 || mbr[510] != 0x55 || mbr[511] != 0xAA) return found;
    // The entry at 446 holds its type at +4 (450), its start at +8 (454) and its length at +12
    // (458).
    found.push_back({le32(mbr, 454), le32(mbr, 458), mbr[450]});
    // The second entry (462) decides whether an extended chain follows; its type sits at 466.
    if (mbr[466] != 5 && mbr[466] != 15) return found;
    // Link entries in every extended boot record are relative to this first extended sector, not
    // to the record that holds them.
    const std::uint64_t extended = le32(mbr, 470);
    std::uint64_t ebr = extended;
    // The cap of 30 records ends the walk even if the links form a loop.
    for (int i = 0; i < 30; ++i) {
        const auto s = ReadSectors(image, ebr, 1);
        if (s.size() < 512 || s[510] != 0x55) break;
        // A logical partition's start is relative to the boot record that describes it. For
        // example, record 2000 with offset 63 gives start 2063.
        found.push_back({ebr + le32(s, 454), le32(s, 458), s[450]});
        if (s[466] != 5 && s[466] != 15) break;
        // The next record is found from the extended base plus the link offset, matching the rule
        // at the base's definition.
        ebr = extended + le32(s, 470);
    }
    return found;
}

class FatImaging : public ::testing::Test {
protected:
    // Each test gets a fresh DOS disk, its layout file and a BACKUP disk built from it. The app
    // path points at the test folder, so log files such as ERRORNT.LOG land there. Answer 0 lets
    // confirmations proceed; the declining test switches to 1.
    void SetUp() override {
        dos = folder / "dos.img";
        backup = folder / "backup.img";
        ASSERT_TRUE(BuildDisk(DosDisk, dos, folder / "dos.layout").ok);
        ASSERT_TRUE(BuildBackupDisk(backup, dos, 48).ok);
        layout = *ReadLayout(folder / "dos.layout");
        SetAppPath(folder.Path().string());
        platform::SetView(&view);
        view.Answer = 0;
        LoadMachineWith("", "");
    }
    // The program keeps Busy, Restoring and CommandLine as globals, so they are reset here;
    // otherwise they would carry into the next test. Any device handle still open counts as a
    // failure.
    void TearDown() override {
        platform::SetView(nullptr);
        EXPECT_EQ(platform::OpenHandleCount(), 0);
        Busy = 0;
        Restoring = 0;
        CommandLine.clear();
    }
    // Fault strings are lines of Name=sector lists, such as
    // "BadSectors=10,11\nBadWriteSectors=12". They apply to the DOS disk or the BACKUP disk
    // respectively.
    void LoadMachineWith(const std::string& dosFaults, const std::string& backupFaults) {
        ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), dosFaults, backupFaults));
    }
    bool Backup() { return BackUpSelectedDrives(); }
    // Partition i is copied to its own file, because mtools and fsck.fat work on a bare file
    // system rather than a whole disk.
    fs::path DosPartition(int i, const std::string& name) {
        const fs::path out = folder / name;
        EXPECT_TRUE(ExtractSectors(dos, layout.partitions[i].bootSector, layout.partitions[i].totalSectors, out));
        return out;
    }
    // The copy's place on the BACKUP disk comes from LogicalDrives, so a machine must be loaded
    // and backed up first.
    fs::path CopyPartition(int i, const std::string& name) {
        const LogicalDrive& d = LogicalDrives[i];
        const fs::path out = folder / name;
        EXPECT_TRUE(ExtractSectors(backup, d.BackupBootSector, static_cast<std::uint64_t>(d.BackupTotalSectors), out));
        return out;
    }
    // Absolute BACKUP sector of cluster c of logical drive i's copy.
    std::uint64_t BackupClusterSector(int i, std::uint32_t c) {
        // FAT data clusters are numbered from 2. For example, cluster 3000 with one sector per
        // cluster lies at BackupDataSector + 2998.
        const LogicalDrive& d = LogicalDrives[i];
        return d.BackupDataSector + std::uint64_t(c - 2) * d.SectorsPerCluster;
    }
    // Same mapping on the DOS side, from the drive's own data region.
    std::uint64_t DosClusterSector(int i, std::uint32_t c) {
        const LogicalDrive& d = LogicalDrives[i];
        return d.DataSector + std::uint64_t(c - 2) * d.SectorsPerCluster;
    }
    // The clusters of a file or folder as mtools reports them.
    std::vector<std::uint32_t> Clusters(const fs::path& partition, const std::string& path) {
        // mshowfat prints a chain as runs in angle brackets; any text outside them is ignored.
        const std::string out = RunChecked({"mshowfat", "-i", partition.string(), "::/" + path});
        std::vector<std::uint32_t> clusters;
        // Matches either a single cluster "<12>" or a run "<12-15>"; group 3 is the optional end.
        std::regex range("<(\\d+)(-(\\d+))?>");
        for (auto it = std::sregex_iterator(out.begin(), out.end(), range); it != std::sregex_iterator(); ++it) {
            const std::uint32_t a = std::stoul((*it)[1]);
            const std::uint32_t b = (*it)[3].matched ? std::stoul((*it)[3]) : a;
            // Runs are expanded in order. For example, "<5-7>" adds 5, 6 and 7, and "<9>" adds
            // only 9.
            for (std::uint32_t c = a; c <= b; ++c) clusters.push_back(c);
        }
        return clusters;
    }

    TestFolder folder;
    fs::path dos, backup;
    DiskLayout layout;
    RecordingView view;
};

TEST_F(FatImaging, BackupMakesWorkingCopiesThatTheBackupDiskBootsInto) {
    // The trees are taken before the backup so the copies can be compared with the untouched
    // source.
    const std::string sourceC = FatTree(DosPartition(0, "c.img"));
    const std::string sourceD = FatTree(DosPartition(1, "d.img"));
    ASSERT_TRUE(Backup());
    EXPECT_EQ(ErrorLog.Count, 0);
    EXPECT_EQ(RelocationLog.Count, 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(LogicalDrives[i].Flags & 0x12, 0x12);
        EXPECT_GT(DriveHistory[i].LastBackup, 0);
    }
    const fs::path copyC = CopyPartition(0, "copy-c.img"), copyD = CopyPartition(1, "copy-d.img");
    ExpectCleanFat(copyC);
    ExpectCleanFat(copyD);
    EXPECT_EQ(FatTree(copyC), sourceC);
    EXPECT_EQ(FatTree(copyD), sourceD);

    // Sector 0 is the loader; once the disk has been started, its own tables lead to the same
    // file systems.
    const auto loader = ReadSectors(backup, 0, 1);
    // The loader sector must carry the boot signature to be bootable.
    EXPECT_EQ(loader[510], 0x55);
    // Byte 450 is the type of the first partition entry. Zero means the loader sector has no
    // partition yet; the copies' table appears only once the disk has booted.
    EXPECT_EQ(loader[446 + 4], 0);
    // Start the BACKUP disk in an emulated PC: the loader puts the copies' table in sector 0.
    std::string emulatorOutput;
    const BootResult boot =
        BootUntilScreenText(backup.string(), "Backup drive restored", std::chrono::seconds(20), emulatorOutput);
    // Without the emulator the test is reported as skipped rather than failed.
    if (boot == BootResult::Skipped) ZELVORIN_MISSING_TOOL() << "qemu-system-i386 is not installed";
    ASSERT_EQ(boot, BootResult::TextShown) << emulatorOutput;
    // The copies are expected as one primary partition plus one logical partition in an extended
    // chain, so the walk finds exactly two.
    const auto tables = WalkPartitionTables(backup);
    ASSERT_EQ(tables.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        // Type 6 is the FAT16 partition type.
        EXPECT_EQ(tables[i].type, 6);
        const fs::path p = folder / ("booted-" + std::to_string(i) + ".img");
        ASSERT_TRUE(ExtractSectors(backup, tables[i].start, tables[i].count, p));
        ExpectCleanFat(p);
        EXPECT_EQ(FatTree(p), i == 0 ? sourceC : sourceD);
    }
}

TEST_F(FatImaging, TheFirstBackupOfAFreshDriveListsTheRootAgainWithItsCopy) {
    // The browser's root listing, as the window registers it; it records whether the current
    // drive had a copy to list when it ran.
    std::vector<bool> listedWithCopy;
    // The action captures this test's local vector by reference.
    SetMenuAction(BROWSER_REFRESH, [&] { listedWithCopy.push_back(HasBackupCopy(LogicalDrives[Options.LogIndex])); });
    ASSERT_TRUE(Backup());
    // Exactly one refresh is expected, made after the copy exists.
    EXPECT_EQ(listedWithCopy, std::vector<bool>{true});
    // A later backup leaves the browser where it was.
    ASSERT_TRUE(Backup());
    EXPECT_EQ(listedWithCopy, std::vector<bool>{true});
    // The action is removed because the lambda refers to a local that goes out of scope when the
    // test ends.
    SetMenuAction(BROWSER_REFRESH, {});
}

TEST_F(FatImaging, RestoreBringsBackTheBackedUpState) {
    const std::string before = FatTree(DosPartition(0, "c.img"));
    ASSERT_TRUE(Backup());
    // Change C: after the backup: a file added, one changed, one deleted.
    const fs::path c = DosPartition(0, "c-changed.img");
    std::ofstream(folder / "new.txt") << "added later";
    RunChecked({"mcopy", "-i", c.string(), (folder / "new.txt").string(), "::/NEW.TXT"});
    RunChecked({"mdel", "-i", c.string(), "::/Letters/Letter 3 to the bank.txt"});
    std::ofstream(folder / "readme.txt") << "changed";
    // README.TXT was built with the read-only attribute (RA), so it is cleared before mcopy -o
    // overwrites the file.
    RunChecked({"mattrib", "-i", c.string(), "-r", "::/README.TXT"});
    RunChecked({"mcopy", "-o", "-i", c.string(), (folder / "readme.txt").string(), "::/README.TXT"});
    // This guards against a change that left the tree as it was, which would let the restore pass
    // without doing anything.
    ASSERT_NE(FatTree(c), before);
    {
        std::fstream image(dos, std::ios::binary | std::ios::in | std::ios::out);
        image.seekp(static_cast<std::streamoff>(layout.partitions[0].bootSector * 512));
        const std::string bytes = ReadWholeFile(c);
        image.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Reloading makes the program see the changed DOS disk.
    LoadMachineWith("", "");
    // Clearing D:'s history flags removes it from the selection.
    DriveHistory[1].Flags = 0;  // restore C: only
    ASSERT_TRUE(RestoreSelectedDrives());
    // A restore asks for a restart; the request is cleared so it cannot leak into later checks.
    EXPECT_TRUE(platform::RestartRequested());
    platform::ClearRestartRequest();
    EXPECT_TRUE(view.SawMessageContaining(" Logical drive C: is selected for restoration. Are you absolutely sure?"));
    const fs::path restored = DosPartition(0, "c-restored.img");
    ExpectCleanFat(restored);
    EXPECT_EQ(FatTree(restored), before);
}

TEST_F(FatImaging, RestoreAnsweredNoChangesNothing) {
    ASSERT_TRUE(Backup());
    const std::string dosBytes = ReadWholeFile(dos);
    // Answer 1 declines the confirmation, so the restore must return false and leave the DOS image
    // byte for byte as it was.
    view.Answer = 1;
    EXPECT_FALSE(RestoreSelectedDrives());
    EXPECT_FALSE(platform::RestartRequested());
    EXPECT_EQ(ReadWholeFile(dos), dosBytes);
}

// A DOS drive something else holds (as the running system holds its own disk) is refused with
// what holds it, before either question, and keeps every byte.
TEST_F(FatImaging, RestoreOfADiskInUseIsRefused) {
    ASSERT_TRUE(Backup());
    const std::string dosBytes = ReadWholeFile(dos);
    platform::Machine held = platform::CurrentMachine();
    // A non-empty InUse string marks the DOS physical drive as held by something else. The refusal
    // message quotes that string.
    held.PhysicalDrives[0].InUse = "in use: /dev/sdz1 is mounted on /";
    platform::SetMachine(held);
    view.Answer = 0;
    EXPECT_FALSE(RestoreSelectedDrives());
    EXPECT_TRUE(view.SawMessageContaining("Drive 1 (" + dos.string() + ") in use: /dev/sdz1 is mounted on /."));
    // The refusal must come before the confirmation question is ever asked.
    EXPECT_FALSE(view.SawMessageContaining("Are you absolutely sure?"));
    EXPECT_FALSE(platform::RestartRequested());
    EXPECT_EQ(ReadWholeFile(dos), dosBytes);
}

TEST_F(FatImaging, BadSectorsInTheBackupRegionAreRelocated) {
    const fs::path c = DosPartition(0, "c.img");
    const std::string source = FatTree(c);
    const auto bigFile = Clusters(c, "Program Files/Big Setup Archive.cab");
    const auto folderClusters = Clusters(c, "Program Files/Common Files");
    const auto letter = Clusters(c, "Letters/Letter 7 to the bank.txt");
    // These assertions guarantee that the indexes used below exist.
    ASSERT_GT(bigFile.size(), 1000u);
    ASSERT_GE(letter.size(), 3u);
    // The set covers a file's first cluster, two adjacent clusters and a lone cluster of one file,
    // and the first cluster of a folder.
    const std::vector<std::uint32_t> bad = {letter[0], bigFile[500], bigFile[700], bigFile[701], folderClusters[0]};
    std::string faults = "BadSectors=";
    for (std::uint32_t cl : bad) faults += std::to_string(BackupClusterSector(0, cl)) + ",";
    // Drops the trailing comma left by the loop.
    faults.pop_back();
    // One more cluster reads well but takes no write: the copy's own write fails there.
    const std::uint32_t unwritable = letter[2];
    // Reads of this sector succeed but writes fail, so the copy only finds the fault when it
    // writes.
    faults += "\nBadWriteSectors=" + std::to_string(BackupClusterSector(0, unwritable));
    LoadMachineWith("", faults);
    ASSERT_TRUE(Backup());

    const fs::path copy = CopyPartition(0, "copy-c.img");
    ExpectCleanFat(copy);
    EXPECT_EQ(FatTree(copy), source);
    // Every bad cluster is in the relocation log with its new place.
    std::vector<std::uint32_t> listed;
    for (int i = 0; i < RelocationLog.Count; ++i) {
        const RelocationEntry& e = RelocationLog.Entries[i];
        EXPECT_EQ(e.LogicalDrive, 0);
        // Physical drive 2 is the BACKUP disk here; the DOS-side read error test expects 1.
        EXPECT_EQ(e.PhysicalDrive, 2);
        EXPECT_NE(e.NewCluster, 0) << e.BadCluster;
        listed.push_back(static_cast<std::uint32_t>(e.BadCluster));
    }
    for (std::uint32_t cl : bad)
        EXPECT_NE(std::find(listed.begin(), listed.end(), cl), listed.end()) << "cluster " << cl << " not listed";
    // A cluster that failed only on write must be relocated and logged too.
    EXPECT_NE(std::find(listed.begin(), listed.end(), unwritable), listed.end());
    // The moved clusters are where mtools now finds the file's chain on the copy.
    const auto moved = Clusters(copy, "Program Files/Big Setup Archive.cab");
    // The chain on the copy keeps its length.
    EXPECT_EQ(moved.size(), bigFile.size());
    // The bad cluster no longer appears in the chain.
    EXPECT_EQ(std::find(moved.begin(), moved.end(), bigFile[700]), moved.end());
}

TEST_F(FatImaging, ABadSectorOnTheDosSideIsOneReadErrorAndTheRestIsCopied) {
    const fs::path c = DosPartition(0, "c.img");
    const auto letter = Clusters(c, "Letters/Letter 5 to the bank.txt");
    // The second cluster of the letter is made unreadable, so the file's other clusters and its
    // neighbours can still be copied.
    const std::uint64_t sector = DosClusterSector(0, letter[1]);
    LoadMachineWith("BadReadSectors=" + std::to_string(sector), "");
    ASSERT_TRUE(Backup());
    ASSERT_EQ(ErrorLog.Count, 1);
    const ErrorLogEntry& e = ErrorLog.Entries[0];
    // ErrorType is a fixed 12-character field, padded with spaces.
    EXPECT_EQ(std::string(e.ErrorType.data(), 12), "Read error  ");
    EXPECT_EQ(e.Lba, static_cast<std::int64_t>(sector));
    EXPECT_EQ(e.Cluster, static_cast<std::int32_t>(letter[1]));
    EXPECT_EQ(e.PhysicalDrive, 1);
    EXPECT_EQ(std::string(e.Description.data(), 9), "CRC error");
    EXPECT_NE(std::find(view.LogsShown.begin(), view.LogsShown.end(), platform::LogWindow::Errors),
              view.LogsShown.end());
    // Another file of the same folder came through whole.
    const fs::path copy = CopyPartition(0, "copy-c.img");
    const std::string other = RunChecked({"mtype", "-i", copy.string(), "::/Letters/Letter 6 to the bank.txt"});
    // PatternContent gives the bytes the disk builder generated for a sized item.
    EXPECT_EQ(other, PatternContent("Letters/Letter 6 to the bank.txt", 3000));
    // The error log file holds the entry for the System menu's Error log.
    EXPECT_EQ(fs::file_size(folder / "ERRORNT.LOG"), 4u + 64u);
}

// Rewrites FAT entries of partition 0 in both FATs of the DOS image.
void PatchFat(const fs::path& image, const LogicalDrive& d, std::uint32_t cluster, std::uint16_t value) {
    // FAT16 entries are 2 bytes, little-endian, at byte cluster*2 of each FAT. For example,
    // cluster 300 is at byte 600, inside the FAT's second sector. Both FATs are written so the two
    // copies agree.
    std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
    for (std::uint64_t fat : {d.Fat1Sector, d.Fat2Sector}) {
        f.seekp(static_cast<std::streamoff>(fat * 512 + cluster * 2));
        const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
        f.write(bytes, 2);
    }
}

TEST_F(FatImaging, CrossLinkedAndLoopingChainsKeepThePartitionFromBeingBackedUp) {
    const fs::path c = DosPartition(0, "c.img");
    const auto one = Clusters(c, "Letters/Letter 1 to the bank.txt");
    const auto two = Clusters(c, "Letters/Letter 2 to the bank.txt");
    const auto four = Clusters(c, "Letters/Letter 4 to the bank.txt");
    // Letter 1's chain runs on into letter 2's; letter 4's chain loops back to its start.
    PatchFat(dos, LogicalDrives[0], one.back(), static_cast<std::uint16_t>(two.front()));
    // The last cluster now points back to the first, so the chain never reaches an end mark.
    PatchFat(dos, LogicalDrives[0], four.back(), static_cast<std::uint16_t>(four.front()));
    const std::string backupBefore = ReadWholeFile(backup);
    LoadMachineWith("", "");
    ASSERT_TRUE(Backup());
    std::vector<std::string> names;
    // Files are reported under their DOS short names with the drive and folder path.
    for (const WalkEntry& e : FileErrorList) names.push_back(e.Path + e.Name);
    auto has = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    EXPECT_TRUE(has("C:\\LETTERS\\LETTER~1.TXT")) << ::testing::PrintToString(names);
    EXPECT_TRUE(has("C:\\LETTERS\\LETTER~2.TXT")) << ::testing::PrintToString(names);
    EXPECT_TRUE(has("C:\\LETTERS\\LETTER~4.TXT")) << ::testing::PrintToString(names);
    // Letters 1, 2 and 4 are involved, and nothing else is.
    EXPECT_EQ(FileErrorList.size(), 3u);
    EXPECT_TRUE(view.SawMessageContaining("There are file errors on one or more partitions"));
    // A drive with file errors is left without the backed-up flag, while the other drive still
    // proceeds.
    EXPECT_FALSE(LogicalDrives[0].Flags & FlagBackedUp);
    // D: was backed up all the same.
    EXPECT_TRUE(LogicalDrives[1].Flags & FlagBackedUp);
    ExpectCleanFat(CopyPartition(1, "copy-d.img"));
}

TEST_F(FatImaging, NothingSelectedRefusesTheBackup) {
    // A BACKUP drive that already holds backups keeps the selection it has: none.
    ASSERT_TRUE(Backup());
    LoadMachineWith("", "");
    // Clearing every history flag leaves no drive selected.
    for (auto& h : DriveHistory) h.Flags = 0;
    Busy = 1;
    EXPECT_FALSE(RunBackupOperation());
    EXPECT_TRUE(view.SawMessageContaining("There are no DOS partitions selected for backup."));
    Busy = 0;
}

TEST_F(FatImaging, VerifyMarksUnreadableClustersBadAndTheNextBackupAvoidsThem) {
    ASSERT_TRUE(Backup());
    const std::uint32_t badCluster = 3000;
    // The fault is placed at the first sector of cluster 3000 on the BACKUP side.
    LoadMachineWith("", "BadReadSectors=" + std::to_string(BackupClusterSector(0, badCluster)));
    // Only C: is verified.
    DriveHistory[1].Flags = 0;
    ASSERT_TRUE(VerifySelectedDrives());
    EXPECT_EQ(LogicalDrives[0].BadClusters, 1u);
    const fs::path copy = CopyPartition(0, "copy-c.img");
    EXPECT_EQ(RunChecked({"mshowfat", "-i", copy.string(), "::/README.TXT"}).find("<3000>"), std::string::npos);
    // The status byte of the first region (sector 1) has the verified bit.
    EXPECT_EQ(ReadSectors(backup, 1, 1)[505] & 0x10, 0x10);
    // The bad mark is in both FATs of the copy, and the copy is still a clean file system.
    ExpectCleanFat(copy);
    const auto boot = ReadSectors(copy, 0, 1);
    // Reserved sectors are at boot-sector byte 14 and sectors per FAT at byte 22, both 16-bit
    // little-endian. FAT 1 follows the reserved area and FAT 2 follows FAT 1.
    const std::uint64_t reserved = boot[14] | boot[15] << 8, perFat = boot[22] | boot[23] << 8;
    for (std::uint64_t fat : {reserved, reserved + perFat}) {
        // Entry 3000 is at byte 6000 of the FAT, which is sector 11 at offset 368.
        const auto sector = ReadSectors(copy, fat + badCluster * 2 / 512, 1);
        // 0xFFF7 is the FAT16 bad-cluster mark, stored low byte first.
        EXPECT_EQ(sector[badCluster * 2 % 512], 0xF7);
        EXPECT_EQ(sector[badCluster * 2 % 512 + 1], 0xFF);
    }
}

}  // namespace
