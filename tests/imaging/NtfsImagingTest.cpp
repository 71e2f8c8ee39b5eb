// NTFS imaging end to end on disks made by the test-disk builder, judged by ntfs-3g's tools
// (ntfsfix, ntfsls, ntfscat, ntfscmp, ntfsinfo, ntfscluster) and by libfsntfs: backup, restore
// over a changed partition, bad sectors in the BACKUP region (file data, a folder's index, the
// MFT itself) and on the DOS side, the verify scan and the bad-cluster list it leaves, run
// lists that outgrow their record, and a region too small for its partition.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "disk/LogicalDrives.h"
#include "disk/PhysicalDrives.h"
#include "imaging/FatChainCheck.h"
#include "imaging/ImagingState.h"
#include "imaging/NtfsRelocation.h"
#include "operations/Operations.h"
#include "logs/LogFiles.h"
#include "platform/DeviceIo.h"
#include "platform/MachineFile.h"
#include "platform/SystemRestart.h"
#include "platform/AppPaths.h"
#include "shell/DriveModel.h"
#include "state/ProgramState.h"
#include "state/Settings.h"
#include "tests/support/ImagingMachine.h"
#include "tests/support/RecordingView.h"
#include "tests/support/OutsideJudges.h"
#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"
#include "tests/support/MissingTools.h"
#include "operations/BackUpDrives.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;
namespace fs = std::filesystem;

namespace {

// C: has 4 KB clusters (four MFT records to a cluster), D: 512-byte ones (two clusters to a
// record), so both ways an MFT unit can be laid out are met.
std::string DiskDescription(bool changed) {
    const std::string cItems = changed ? R"(
     {"path": "Program Files/Common Files/Shared Tools/Spelling Dictionary.dic", "size": 250000, "date": "1999-01-31 23:58:58"},
     {"path": "Program Files/Big Setup Archive.cab", "size": 2000000, "date": "1999-05-06 07:08:10"},
     {"path": "README.TXT", "content": "changed after the backup\r\n"},
     {"path": "NEW.TXT", "content": "added after the backup"},
     {"path": "Letters/Letter {n} to the bank.txt", "count": 9, "size": 5000, "date": "1999-03-02 09:00:00"},
     {"path": "Journal/Entry {n} of the journal.log", "count": 170, "content": "changed {n}\r\n"}
   )"
                                       : R"(
     {"path": "Program Files/Common Files/Shared Tools/Spelling Dictionary.dic", "size": 300000, "date": "1997-12-31 23:58:58"},
     {"path": "Program Files/Common Files/Shared Tools/deep note.txt", "content": "deep\r\n", "date": "1998-02-03 10:11:12"},
     {"path": "Program Files/Big Setup Archive.cab", "size": 3000000, "date": "1998-05-06 07:08:10"},
     {"path": "Program Files/Empty File.txt", "content": ""},
     {"path": "README.TXT", "content": "read me\r\n", "attributes": "RA"},
     {"path": "Long name only.txt", "content": "no short name", "dos": false},
     {"path": "Letters/Letter {n} to the bank.txt", "count": 12, "size": 3000, "date": "1998-03-02 09:00:00"},
     {"path": "Journal/Entry {n} of the journal.log", "count": 150, "content": "entry {n}\r\n", "date": "1999-12-31 23:59:00"}
   )";
    return R"({"cylinders": 26, "heads": 16, "sectors_per_track": 63,
 "partitions": [
  {"fs": "ntfs", "cylinders": 16, "label": "SYSTEM", "serial": "5A1B2C3D4E5F6071", "cluster_size": 4096,
   "items": [)" +
           cItems + R"(]},
  {"fs": "ntfs", "cylinders": 9, "label": "DATA", "serial": "0102030405060708", "cluster_size": 512,
   "items": [
     {"path": "Projects/Bridge Survey/Measurements.csv", "size": 400000, "date": "1998-04-30 18:00:00"},
     {"path": "Projects/Notes {n}.txt", "count": 40, "size": 1500},
     {"path": "ARCHIVE.ZIP", "size": 200000, "date": "1998-05-15 22:10:08"}
   ]}
 ]})";
}

// The disks every test starts from, built once per run and copied for each test.
struct BuiltDisks {
    std::string dos, backup, smallBackup, changed, layout, error;
};
const BuiltDisks& Disks() {
    static TestFolder cache;
    static BuiltDisks disks = [] {
        BuiltDisks d;
        d.dos = cache.File("dos.img");
        d.backup = cache.File("backup.img");
        d.smallBackup = cache.File("small-backup.img");
        d.changed = cache.File("changed.img");
        d.layout = cache.File("dos.layout");
        for (const ToolResult& r : {BuildDisk(DiskDescription(false), d.dos, d.layout),
                                    BuildDisk(DiskDescription(true), d.changed), BuildBackupDisk(d.backup, d.dos, 27),
                                    // D: needs 9 cylinders of the 8 this disk has left after C:.
                                    BuildBackupDisk(d.smallBackup, d.dos, 24)})
            if (!r.ok) d.error += r.output;
        return d;
    }();
    return disks;
}

struct VolumeRun {
    std::uint64_t vcn, lcn, length;
    bool hole;
};
// The runs ntfsinfo shows for one attribute ("$DATA", "$INDEX_ALLOCATION") of a file given by
// its path ("/...") or its record number.
std::vector<VolumeRun> AttributeRuns(const fs::path& volumeImage, const std::string& file,
                                     const std::string& attribute) {
    std::vector<std::string> argv = {"ntfsinfo", "-v"};
    if (file.front() == '/')
        argv.insert(argv.end(), {"-F", file});
    else
        argv.insert(argv.end(), {"-i", file});
    argv.push_back(volumeImage.string());
    std::istringstream in(RunChecked(argv));
    std::vector<VolumeRun> runs;
    bool inAttribute = false, inRuns = false;
    static const std::regex runLine(R"(^\s+0x([0-9a-f]+)\s+(0x([0-9a-f]+)|<HOLE>)\s+0x([0-9a-f]+)\s*$)");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Dumping attribute ", 0) == 0) {
            inAttribute = line.find("Dumping attribute " + attribute + " ") == 0 && runs.empty();
            inRuns = false;
            continue;
        }
        if (!inAttribute) continue;
        if (line.find("Runlist:") != std::string::npos) {
            inRuns = true;
            continue;
        }
        std::smatch m;
        if (inRuns && std::regex_match(line, m, runLine)) {
            const bool hole = !m[3].matched;
            runs.push_back({std::stoull(m[1], nullptr, 16), hole ? 0 : std::stoull(m[3], nullptr, 16),
                            std::stoull(m[4], nullptr, 16), hole});
        } else {
            inRuns = false;
        }
    }
    return runs;
}

// The clusters of an attribute in file order.
std::vector<std::uint64_t> Clusters(const std::vector<VolumeRun>& runs) {
    std::vector<std::uint64_t> clusters;
    for (const VolumeRun& r : runs)
        for (std::uint64_t k = 0; k < r.length && !r.hole; ++k) clusters.push_back(r.lcn + k);
    return clusters;
}

// The files ntfscluster finds using a cluster ("/$BadClus/$DATA($Bad)", "/Letters/...").
std::vector<std::string> ClusterOwners(const fs::path& volumeImage, std::uint64_t cluster) {
    std::istringstream in(RunChecked({"ntfscluster", "-c", std::to_string(cluster), volumeImage.string()}));
    std::vector<std::string> owners;
    static const std::regex owner(R"(^Inode \d+ (.*)$)");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, owner)) owners.push_back(m[1]);
    }
    return owners;
}
const std::vector<std::string> BadClusOnly = {"/$BadClus/$DATA($Bad)"};

// Clusters the volume's $Bitmap marks in use, as ntfs-3g reads it.
std::uint64_t BitmapUsed(const fs::path& volumeImage, std::uint64_t totalClusters) {
    const std::string bitmap = RunChecked({"ntfscat", volumeImage.string(), "$Bitmap"});
    std::uint64_t used = 0;
    for (std::uint64_t c = 0; c < totalClusters && c / 8 < bitmap.size(); ++c)
        used += (static_cast<unsigned char>(bitmap[c / 8]) >> (c % 8)) & 1;
    return used;
}

std::uint64_t InodeOf(const fs::path& volumeImage, const std::string& folder, const std::string& name) {
    std::istringstream in(RunChecked({"ntfsls", "-i", "-p", folder, volumeImage.string()}));
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        static const std::regex entry(R"(^\s*(\d+)\s+(.*)$)");
        if (std::regex_match(line, m, entry) && m[2] == name) return std::stoull(m[1]);
    }
    ADD_FAILURE() << name << " not found in " << folder;
    return 0;
}

std::string Ntfscat(const fs::path& volumeImage, const std::string& file) {
    return RunChecked({"ntfscat", volumeImage.string(), file});
}

// Every file and folder libfsntfs (python3-libfsntfs) finds, with sizes and a digest of the data.
const char* const LibfsntfsTree = R"(
import hashlib, sys, pyfsntfs
v = pyfsntfs.volume(); v.open(sys.argv[1])
def walk(entry, path):
    for i in range(entry.number_of_sub_file_entries):
        e = entry.get_sub_file_entry(i)
        p = path + "/" + e.name
        if path == "" and e.name.startswith("$"): continue
        if e.has_directory_entries_index():
            print(p + "/"); walk(e, p)
        else:
            print(p, e.size, hashlib.sha1(e.read() if e.size else b"").hexdigest())
walk(v.get_root_directory(), "")
)";
bool HaveLibfsntfs() { return RunTool({"/usr/bin/python3", "-c", "import pyfsntfs"}).ok; }

std::uint64_t Le32At(const std::vector<std::uint8_t>& s, int o) {
    return std::uint64_t(s[o]) | std::uint64_t(s[o + 1]) << 8 | std::uint64_t(s[o + 2]) << 16 |
           std::uint64_t(s[o + 3]) << 24;
}

class NtfsImaging : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"ntfsfix", "ntfsls", "ntfscat", "ntfscmp", "ntfsinfo", "ntfscluster", "mkntfs"})
            if (FindTool(tool).empty()) ZELVORIN_MISSING_TOOL() << tool << " is not installed";
        if (!CanBuildNtfs()) ZELVORIN_MISSING_TOOL() << "ntfs-fill is not built: " << NtfsFillProgram();
        ASSERT_TRUE(Disks().error.empty()) << Disks().error;
        dos = folder / "dos.img";
        backup = folder / "backup.img";
        fs::copy_file(Disks().dos, dos);
        fs::copy_file(Disks().backup, backup);
        layout = *ReadLayout(Disks().layout);
        SetAppPath(folder.Path().string());
        platform::SetView(&view);
        view.Answer = 0;
        optionFlags = Options.Flags;
        LoadMachineWith("", "");
    }
    void TearDown() override {
        platform::SetView(nullptr);
        EXPECT_EQ(platform::OpenHandleCount(), 0);
        Busy = 0;
        Restoring = 0;
        Options.Flags = optionFlags;
    }
    void LoadMachineWith(const std::string& dosFaults, const std::string& backupFaults) {
        ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), dosFaults, backupFaults));
    }
    bool Backup() { return BackUpSelectedDrives(); }
    // The Verify button with only the given logical drive selected.
    void VerifyOnly(int drive) {
        for (std::size_t i = 0; i < DriveHistory.size(); ++i)
            DriveHistory[i].Flags = int(i) == drive ? SelectedForBackup : 0;
        Busy = 1;
        VerifyAllPaired = false;
        ASSERT_TRUE(RunVerifyOperation());
        Busy = 0;
    }
    fs::path DosPartition(int i, const std::string& name) {
        const fs::path out = folder / name;
        EXPECT_TRUE(ExtractSectors(dos, layout.partitions[i].bootSector, layout.partitions[i].totalSectors, out));
        return out;
    }
    // The copy's volume, as long as the partition it copies.
    fs::path CopyPartition(int i, const std::string& name) {
        const LogicalDrive& d = LogicalDrives[i];
        const fs::path out = folder / name;
        EXPECT_TRUE(ExtractSectors(backup, d.BackupBootSector, d.TotalSectors, out));
        return out;
    }
    // Absolute BACKUP sector of a sector of cluster c of logical drive i's copy.
    std::uint64_t BackupSector(int i, std::uint64_t c, std::uint64_t sectorInCluster = 0) {
        const LogicalDrive& d = LogicalDrives[i];
        return d.BackupBootSector + c * d.SectorsPerCluster + sectorInCluster;
    }
    std::string SectorList(int i, const std::vector<std::uint64_t>& clusters) {
        std::string list;
        for (std::uint64_t c : clusters) list += (list.empty() ? "" : ",") + std::to_string(BackupSector(i, c));
        return list;
    }
    // The MFT cluster holding sector `sector` of record r.
    std::uint64_t MftCluster(const fs::path& volumeImage, int i, std::uint64_t r, std::uint64_t sector = 0) {
        const LogicalDrive& d = LogicalDrives[i];
        const std::vector<std::uint64_t> mft = Clusters(AttributeRuns(volumeImage, "0", "$DATA"));
        const std::uint64_t at = (r * d.SectorsPerMftRecord + sector) / d.SectorsPerCluster;
        EXPECT_LT(at, mft.size());
        return at < mft.size() ? mft[at] : 0;
    }
    const RelocationEntry* Relocation(int drive, std::uint64_t cluster) {
        for (int k = 0; k < RelocationLog.Count; ++k) {
            const RelocationEntry& e = RelocationLog.Entries[k];
            if (e.LogicalDrive == drive && std::uint64_t(e.BadCluster) == cluster) return &e;
        }
        return nullptr;
    }

    TestFolder folder;
    fs::path dos, backup;
    DiskLayout layout;
    RecordingView view;
    std::uint32_t optionFlags = 0;
};

TEST_F(NtfsImaging, BackupMakesCopiesThatNtfsToolsFindEqualToTheSource) {
    const fs::path c = DosPartition(0, "c.img"), d = DosPartition(1, "d.img");
    const std::string treeC = NtfsTree(c), treeD = NtfsTree(d);
    ASSERT_NE(treeC.find("Entry 150 of the journal.log"), std::string::npos);
    ASSERT_TRUE(Backup());
    EXPECT_EQ(ErrorLog.Count, 0);
    EXPECT_EQ(RelocationLog.Count, 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(LogicalDrives[i].Flags & 0x12, 0x12);
        EXPECT_GT(DriveHistory[i].LastBackup, 0);
        EXPECT_EQ(LogicalDrives[i].UsedClustersAtBackup, LogicalDrives[i].UsedClusters);
    }
    EXPECT_EQ(view.Status[12], "Backing up a NTFS partition");

    const fs::path copyC = CopyPartition(0, "copy-c.img"), copyD = CopyPartition(1, "copy-d.img");
    ExpectCleanNtfs(copyC);
    ExpectCleanNtfs(copyD);
    EXPECT_EQ(NtfsTree(copyC), treeC);
    EXPECT_EQ(NtfsTree(copyD), treeD);
    EXPECT_EQ(NtfsDifferences(c, copyC), std::vector<std::string>{});
    EXPECT_EQ(NtfsDifferences(d, copyD), std::vector<std::string>{});
    EXPECT_EQ(Ntfscat(copyC, "/Program Files/Big Setup Archive.cab"),
              PatternContent("Program Files/Big Setup Archive.cab", 3000000));

    // Both boot sectors carry the BACKUP drive's geometry; the backup one is where the size
    // field puts it and equals the main one, as on the source.
    for (int i = 0; i < 2; ++i) {
        const LogicalDrive& dr = LogicalDrives[i];
        const auto boot = ReadSectors(backup, dr.BackupBootSector, 1);
        const std::uint64_t volumeSectors = Le32At(boot, 40);
        EXPECT_EQ(boot[24] | boot[25] << 8, dr.BackupSectorsPerTrack);
        EXPECT_EQ(boot[26] | boot[27] << 8, dr.BackupHeads);
        EXPECT_EQ(ReadSectors(backup, dr.BackupBootSector + volumeSectors, 1), boot);
    }
    // The table sectors carry the backed-up status: sector 1 for C:, the region's own for D:.
    EXPECT_EQ(ReadSectors(backup, 1, 1)[505], 0x12);
    EXPECT_EQ(ReadSectors(backup, LogicalDrives[1].BackupRegionStart, 1)[505], 0x12);
}

TEST_F(NtfsImaging, IndependentReaderSeesTheSameTreeInTheCopy) {
    if (!HaveLibfsntfs()) ZELVORIN_MISSING_TOOL() << "python3-libfsntfs is not installed";
    const fs::path c = DosPartition(0, "c.img"), d = DosPartition(1, "d.img");
    const std::string treeC = RunChecked({"/usr/bin/python3", "-c", LibfsntfsTree, c.string()});
    const std::string treeD = RunChecked({"/usr/bin/python3", "-c", LibfsntfsTree, d.string()});
    ASSERT_NE(treeC.find("/Program Files/Common Files/Shared Tools/deep note.txt"), std::string::npos) << treeC;
    // Two clusters of a D: file are moved on the way.
    const std::vector<std::uint64_t> archive = Clusters(AttributeRuns(d, "/ARCHIVE.ZIP", "$DATA"));
    ASSERT_GT(archive.size(), 10u);
    LoadMachineWith("", "BadWriteSectors=" + SectorList(1, {archive[3], archive[4]}));
    ASSERT_TRUE(Backup());
    EXPECT_EQ(RunChecked({"/usr/bin/python3", "-c", LibfsntfsTree, CopyPartition(0, "copy-c.img").string()}), treeC);
    EXPECT_EQ(RunChecked({"/usr/bin/python3", "-c", LibfsntfsTree, CopyPartition(1, "copy-d.img").string()}), treeD);
}

TEST_F(NtfsImaging, RestoreBringsBackTheBackedUpState) {
    const fs::path original = DosPartition(0, "c.img");
    const std::string before = NtfsTree(original);
    ASSERT_TRUE(Backup());

    // C: changes after the backup: files added, changed and deleted, laid out anew.
    const auto& p = layout.partitions[0];
    const fs::path changed = folder / "c-changed.img";
    ASSERT_TRUE(ExtractSectors(Disks().changed, p.bootSector, p.totalSectors, changed));
    {
        std::fstream image(dos, std::ios::binary | std::ios::in | std::ios::out);
        image.seekp(static_cast<std::streamoff>(p.bootSector * 512));
        const std::string bytes = ReadWholeFile(changed);
        image.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ASSERT_NE(NtfsTree(DosPartition(0, "c-before-restore.img")), before);

    LoadMachineWith("", "");
    DriveHistory[1].Flags = 0;  // restore C: only
    Busy = 1;
    Restoring = 1;
    ASSERT_TRUE(RunRestoreOperation());
    Restoring = 0;
    EXPECT_TRUE(platform::RestartRequested());
    platform::ClearRestartRequest();
    EXPECT_TRUE(view.SawMessageContaining(" Logical drive C: is selected for restoration. Are you absolutely sure?"));
    EXPECT_EQ(view.Status[12], "Restoring a NTFS partition");

    const fs::path restored = DosPartition(0, "c-restored.img");
    ExpectCleanNtfs(restored);
    EXPECT_EQ(NtfsTree(restored), before);
    EXPECT_EQ(NtfsDifferences(original, restored), std::vector<std::string>{});
    // The restored boot sectors have the DOS drive's geometry again.
    const auto boot = ReadSectors(restored, 0, 1);
    EXPECT_EQ(boot[24] | boot[25] << 8, layout.sectorsPerTrack);
    EXPECT_EQ(boot[26] | boot[27] << 8, layout.heads);
    EXPECT_EQ(ReadSectors(restored, Le32At(boot, 40), 1), boot);
}

TEST_F(NtfsImaging, BadSectorsInTheBackupRegionAreRelocated) {
    const fs::path c = DosPartition(0, "c.img"), d = DosPartition(1, "d.img");
    const std::string treeC = NtfsTree(c), treeD = NtfsTree(d);
    ASSERT_TRUE(Backup());  // a verified copy to back up over

    // C: file data at the start, in the middle and at the end of a run, a run of length 1, the
    // Journal folder's index blocks, and the MFT cluster holding a journal entry's record.
    const std::vector<VolumeRun> bigRuns = AttributeRuns(c, "/Program Files/Big Setup Archive.cab", "$DATA");
    ASSERT_FALSE(bigRuns.empty());
    const VolumeRun big = bigRuns.front();
    ASSERT_GT(big.length, 100u);
    const std::vector<VolumeRun> letter = AttributeRuns(c, "/Letters/Letter 7 to the bank.txt", "$DATA");
    ASSERT_EQ(letter.size(), 1u);
    ASSERT_EQ(letter[0].length, 1u);
    const std::vector<std::uint64_t> index = Clusters(AttributeRuns(c, "/Journal", "$INDEX_ALLOCATION"));
    ASSERT_GE(index.size(), 4u);
    const std::uint64_t entry = InodeOf(c, "/Journal", "Entry 20 of the journal.log");
    ASSERT_GT(entry, 16u);
    const std::uint64_t mftC = MftCluster(c, 0, entry);
    const std::uint64_t readBack = Clusters(AttributeRuns(c, "/Letters/Letter 9 to the bank.txt", "$DATA"))[0];
    // The volume's own files too: the MFT mirror (which the boot sectors name) and the bitmap.
    const std::uint64_t mirror = Clusters(AttributeRuns(c, "1", "$DATA"))[0];
    const std::uint64_t bitmap = Clusters(AttributeRuns(c, "6", "$DATA"))[0];
    // D: the second sector... of a record (its first cluster is logged), and archive data.
    const std::uint64_t note = InodeOf(d, "/Projects", "Notes 5.txt");
    ASSERT_GT(note, 16u);
    const std::uint64_t mftD = MftCluster(d, 1, note, 1), mftDFirst = MftCluster(d, 1, note, 0);
    const std::vector<std::uint64_t> archive = Clusters(AttributeRuns(d, "/ARCHIVE.ZIP", "$DATA"));

    const std::vector<std::uint64_t> writeFailsC = {big.lcn, big.lcn + big.length / 2, index[2], mirror, bitmap};
    const std::vector<std::uint64_t> badC = {big.lcn + big.length - 1, letter[0].lcn, mftC};
    const std::string faults = "BadWriteSectors=" + SectorList(0, writeFailsC) + "," + SectorList(1, {archive[50]}) +
                               "\nBadSectors=" + SectorList(0, badC) + "," + std::to_string(BackupSector(1, mftD)) +
                               "\nBadReadSectors=" + SectorList(0, {readBack});
    LoadMachineWith("", faults);
    Options.Flags |= VerifyAfterBackup;  // the read-back finds the cluster that reads no more
    ASSERT_TRUE(Backup());
    EXPECT_EQ(ErrorLog.Count, 0);
    EXPECT_NE(std::find(view.LogsShown.begin(), view.LogsShown.end(), platform::LogWindow::Relocations),
              view.LogsShown.end());

    // Every bad cluster is listed with its new place and what it held.
    struct Expected {
        int drive;
        std::uint64_t cluster;
        std::uint8_t mark;
    };
    std::vector<Expected> expected = {{0, big.lcn, RelocatedDataCluster},
                                      {0, big.lcn + big.length / 2, RelocatedDataCluster},
                                      {0, big.lcn + big.length - 1, RelocatedDataCluster},
                                      {0, letter[0].lcn, RelocatedDataCluster},
                                      {0, readBack, RelocatedDataCluster},
                                      {0, index[2], RelocatedIndexCluster},
                                      {0, mftC, RelocatedMftCluster},
                                      {0, mirror, RelocatedDataCluster},
                                      {0, bitmap, RelocatedDataCluster},
                                      {1, archive[50], RelocatedDataCluster},
                                      {1, mftDFirst, RelocatedMftCluster}};
    for (const Expected& e : expected) {
        const RelocationEntry* r = Relocation(e.drive, e.cluster);
        ASSERT_NE(r, nullptr) << "drive " << e.drive << " cluster " << e.cluster << " not listed";
        EXPECT_NE(r->NewCluster, 0) << e.cluster;
        EXPECT_EQ(r->Mark, e.mark) << e.cluster;
        EXPECT_EQ(r->PhysicalDrive, 2);
    }
    EXPECT_EQ(RelocationLog.Count, static_cast<int>(expected.size()));

    const fs::path copyC = CopyPartition(0, "copy-c.img"), copyD = CopyPartition(1, "copy-d.img");
    ExpectCleanNtfs(copyC);
    ExpectCleanNtfs(copyD);
    EXPECT_EQ(NtfsTree(copyC), treeC);
    EXPECT_EQ(NtfsTree(copyD), treeD);
    // File contents are the source's; only the volume's own files and the moved run lists differ
    // (on C: also $Boot, whose boot sector names the mirror's new place).
    EXPECT_EQ(NtfsDifferences(c, copyC, {0, 1, 6, 7, 8}, true), std::vector<std::string>{});
    EXPECT_EQ(NtfsDifferences(d, copyD, {0, 1, 6, 8}, true), std::vector<std::string>{});
    EXPECT_EQ(Ntfscat(copyC, "/Program Files/Big Setup Archive.cab"),
              PatternContent("Program Files/Big Setup Archive.cab", 3000000));
    EXPECT_EQ(Ntfscat(copyC, "/Letters/Letter 7 to the bank.txt"),
              PatternContent("Letters/Letter 7 to the bank.txt", 3000));
    EXPECT_EQ(Ntfscat(copyC, "/Journal/Entry 20 of the journal.log"), "entry 20\r\n");
    EXPECT_EQ(Ntfscat(copyD, "/Projects/Notes 5.txt"), PatternContent("Projects/Notes 5.txt", 1500));
    // The bad clusters belong to $BadClus and to nothing else; the MFT no longer uses them.
    const std::vector<std::uint64_t> badInC = {
        big.lcn, big.lcn + big.length / 2, big.lcn + big.length - 1, letter[0].lcn, readBack, index[2], mftC, mirror,
        bitmap};
    for (std::uint64_t cl : badInC) EXPECT_EQ(ClusterOwners(copyC, cl), BadClusOnly) << "C: cluster " << cl;
    for (std::uint64_t cl : {archive[50], mftD})
        EXPECT_EQ(ClusterOwners(copyD, cl), BadClusOnly) << "D: cluster " << cl;
    // The copy's bitmap marks the bad clusters and the new places in use.
    const std::string usedC = RunChecked({"ntfscat", copyC.string(), "$Bitmap"});
    const std::string usedD = RunChecked({"ntfscat", copyD.string(), "$Bitmap"});
    auto inUse = [](const std::string& bits, std::uint64_t cl) {
        return cl / 8 < bits.size() && (static_cast<unsigned char>(bits[cl / 8]) >> (cl % 8)) & 1;
    };
    for (std::uint64_t cl : badInC) EXPECT_TRUE(inUse(usedC, cl)) << cl;
    EXPECT_TRUE(inUse(usedD, archive[50]) && inUse(usedD, mftD));
    for (int k = 0; k < RelocationLog.Count; ++k) {
        const RelocationEntry& e = RelocationLog.Entries[k];
        EXPECT_TRUE(inUse(e.LogicalDrive == 0 ? usedC : usedD, std::uint64_t(e.NewCluster))) << e.NewCluster;
    }
    // Both boot sectors name the mirror's new place.
    const std::uint64_t newMirror = Clusters(AttributeRuns(copyC, "1", "$DATA"))[0];
    EXPECT_EQ(newMirror, std::uint64_t(Relocation(0, mirror)->NewCluster));
    const auto boot = ReadSectors(copyC, 0, 1);
    EXPECT_EQ(Le32At(boot, 56), newMirror);
    EXPECT_EQ(ReadSectors(copyC, Le32At(boot, 40), 1), boot);
    const std::vector<std::uint64_t> movedMft = Clusters(AttributeRuns(copyD, "0", "$DATA"));
    EXPECT_EQ(std::count(movedMft.begin(), movedMft.end(), mftD), 0);
    EXPECT_EQ(movedMft.size(), Clusters(AttributeRuns(d, "0", "$DATA")).size());
}

TEST_F(NtfsImaging, RunListsThatOutgrowTheirRecordLeaveTheRestUnrelocated) {
    // Every third cluster of a long run of D:'s big file takes no write: each move cuts the run
    // into three, until the file's record is full.
    const fs::path d = DosPartition(1, "d.img");
    const std::vector<std::uint64_t> file =
        Clusters(AttributeRuns(d, "/Projects/Bridge Survey/Measurements.csv", "$DATA"));
    ASSERT_GT(file.size(), 700u);
    std::vector<std::uint64_t> bad;
    for (std::size_t k = 1; k < 600; k += 3) bad.push_back(file[k]);
    LoadMachineWith("", "BadWriteSectors=" + SectorList(1, bad));
    ASSERT_TRUE(Backup());

    std::set<std::uint64_t> moved, left;
    for (std::uint64_t cl : bad) {
        const RelocationEntry* r = Relocation(1, cl);
        ASSERT_NE(r, nullptr) << cl;
        (r->NewCluster != 0 ? moved : left).insert(cl);
        if (r->NewCluster == 0) {
            EXPECT_EQ(r->Mark, 0);
        }
    }
    EXPECT_GT(moved.size(), 20u);
    EXPECT_GT(left.size(), 20u);
    // Those that stayed are still named by the file; the moved ones hold its data elsewhere.
    const fs::path copy = CopyPartition(1, "copy-d.img");
    ExpectCleanNtfs(copy);
    const std::vector<std::uint64_t> after =
        Clusters(AttributeRuns(copy, "/Projects/Bridge Survey/Measurements.csv", "$DATA"));
    ASSERT_EQ(after.size(), file.size());
    const std::string source = PatternContent("Projects/Bridge Survey/Measurements.csv", 400000);
    const std::string data = Ntfscat(copy, "/Projects/Bridge Survey/Measurements.csv");
    ASSERT_EQ(data.size(), source.size());
    for (std::size_t k = 0; k < file.size(); ++k) {
        const bool stayed = left.count(file[k]) != 0;
        EXPECT_EQ(after[k] == file[k], stayed || !moved.count(file[k])) << "cluster " << k;
        if (!stayed) {
            EXPECT_EQ(data.compare(k * 512, 512, source, k * 512, 512), 0) << "cluster " << k;
        }
    }
    // The other files are whole.
    EXPECT_EQ(Ntfscat(copy, "/ARCHIVE.ZIP"), PatternContent("ARCHIVE.ZIP", 200000));
    EXPECT_EQ(Ntfscat(copy, "/Projects/Notes 40.txt"), PatternContent("Projects/Notes 40.txt", 1500));
}

TEST_F(NtfsImaging, ABadSectorOnTheDosSideIsOneReadErrorAndTheRestIsCopied) {
    const fs::path c = DosPartition(0, "c.img");
    const std::uint64_t cluster = Clusters(AttributeRuns(c, "/Letters/Letter 5 to the bank.txt", "$DATA"))[0];
    const std::uint64_t sector = layout.partitions[0].bootSector + cluster * 8 + 3;
    LoadMachineWith("BadReadSectors=" + std::to_string(sector), "");
    ASSERT_TRUE(Backup());
    ASSERT_EQ(ErrorLog.Count, 1);
    const ErrorLogEntry& e = ErrorLog.Entries[0];
    EXPECT_EQ(std::string(e.ErrorType.data(), 12), "Read error  ");
    EXPECT_EQ(e.Cluster, static_cast<std::int32_t>(cluster));
    EXPECT_EQ(e.PhysicalDrive, 1);
    EXPECT_NE(std::find(view.LogsShown.begin(), view.LogsShown.end(), platform::LogWindow::Errors),
              view.LogsShown.end());

    const fs::path copy = CopyPartition(0, "copy-c.img");
    ExpectCleanNtfs(copy);
    // Only that file's data differs; its cluster stays in use on the copy, as the file names it.
    std::vector<std::string> differences = NtfsDifferences(c, copy);
    const std::uint64_t letter = InodeOf(c, "/Letters", "Letter 5 to the bank.txt");
    ASSERT_EQ(differences.size(), 1u) << ::testing::PrintToString(differences);
    EXPECT_EQ(differences[0].rfind("Inode " + std::to_string(letter) + " attribute 0x80 content", 0), 0u)
        << differences[0];
    EXPECT_EQ(BitmapUsed(copy, LogicalDrives[0].TotalClusters), BitmapUsed(c, LogicalDrives[0].TotalClusters));
    EXPECT_EQ(Ntfscat(copy, "/Letters/Letter 6 to the bank.txt"),
              PatternContent("Letters/Letter 6 to the bank.txt", 3000));
}

TEST_F(NtfsImaging, VerifyListsBadClustersInTheCopysBadClusAndTheNextBackupAvoidsThem) {
    const fs::path c = DosPartition(0, "c.img");
    const std::string tree = NtfsTree(c);
    ASSERT_TRUE(Backup());
    const std::uint64_t used = Clusters(AttributeRuns(c, "/Program Files/Big Setup Archive.cab", "$DATA"))[100];
    const std::vector<std::uint64_t> pair =
        Clusters(AttributeRuns(c, "/Program Files/Common Files/Shared Tools/Spelling Dictionary.dic", "$DATA"));
    const std::uint64_t letter = Clusters(AttributeRuns(c, "/Letters/Letter 3 to the bank.txt", "$DATA"))[0];
    std::uint64_t unused = 0;
    for (std::uint64_t cl = LogicalDrives[0].TotalClusters - 20; unused == 0 && cl < LogicalDrives[0].TotalClusters;
         ++cl)
        if (ClusterOwners(c, cl).empty()) unused = cl;
    ASSERT_NE(unused, 0u);
    const std::uint64_t total = LogicalDrives[0].TotalClusters;
    const std::uint64_t usedBefore = BitmapUsed(CopyPartition(0, "copy-before.img"), total);
    // Two bad sectors in one cluster make one bad cluster; two neighbours make one run.
    const std::string faults = "BadSectors=" + SectorList(0, {used, pair[10], pair[11], unused}) + "," +
                               std::to_string(BackupSector(0, letter, 2)) + "," +
                               std::to_string(BackupSector(0, letter, 5));
    LoadMachineWith("", faults);
    VerifyOnly(0);
    EXPECT_EQ(LogicalDrives[0].BadClusters, 4u);
    EXPECT_EQ(ReadSectors(backup, 1, 1)[505] & 0x10, 0x10);
    EXPECT_EQ(view.Status[4], "Tracks remaining on this partition equals");

    const fs::path verified = CopyPartition(0, "copy-verified.img");
    ExpectCleanNtfs(verified);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> bad;
    for (const VolumeRun& r : AttributeRuns(verified, "8", "$DATA"))
        if (!r.hole) bad.emplace_back(r.lcn, r.length);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> expected = {
        {used, 1}, {pair[10], 2}, {letter, 1}, {unused, 1}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(bad, expected);
    EXPECT_EQ(ClusterOwners(verified, unused), BadClusOnly);
    // The bad cluster that was free is in use now, owned by $BadClus.
    EXPECT_EQ(BitmapUsed(verified, total), usedBefore + 1);

    // The next backup reads the list and places nothing on those clusters.
    ASSERT_TRUE(Backup());
    for (std::uint64_t cl : {used, pair[10], pair[11], letter}) EXPECT_NE(Relocation(0, cl), nullptr) << cl;
    const fs::path copy = CopyPartition(0, "copy-after.img");
    ExpectCleanNtfs(copy);
    EXPECT_EQ(NtfsTree(copy), tree);
    EXPECT_EQ(NtfsDifferences(c, copy, {0, 1, 6, 8}, true), std::vector<std::string>{});
    for (std::uint64_t cl : {used, pair[10], pair[11], letter, unused})
        EXPECT_EQ(ClusterOwners(copy, cl), BadClusOnly) << cl;
}

TEST_F(NtfsImaging, ASourceWhoseBitmapCannotBeReadIsNotCopied) {
    ASSERT_TRUE(Backup());
    // The signature of C:'s record 6 ($Bitmap) is damaged after the first backup.
    const LogicalDrive& d = LogicalDrives[0];
    {
        std::fstream image(dos, std::ios::binary | std::ios::in | std::ios::out);
        image.seekp(static_cast<std::streamoff>((d.BootSector + d.MftSector + 6 * d.SectorsPerMftRecord) * 512));
        image.write("BAAD", 4);
    }
    const std::string copyBefore = ReadWholeFile(CopyPartition(0, "copy-before.img"));
    LoadMachineWith("", "");
    const double lastBackup = DriveHistory[0].LastBackup;
    ASSERT_TRUE(Backup());
    ASSERT_EQ(ErrorLog.Count, 1);
    EXPECT_EQ(ErrorLog.Entries[0].LogicalDrive, 0);
    EXPECT_EQ(std::string(ErrorLog.Entries[0].Description.data(), 24), "Volume bitmap unreadable");
    // The copy is the one of the first backup, untouched, and its history stays.
    EXPECT_EQ(ReadWholeFile(CopyPartition(0, "copy-after.img")), copyBefore);
    EXPECT_EQ(DriveHistory[0].LastBackup, lastBackup);
}

TEST_F(NtfsImaging, ARegionTooSmallForItsPartitionIsLeftAloneWithASizeError) {
    fs::copy_file(Disks().smallBackup, backup, fs::copy_options::overwrite_existing);
    LoadMachineWith("", "");
    ASSERT_LT(LogicalDrives[1].BackupTotalSectors, std::int64_t(LogicalDrives[1].TotalSectors));
    const auto regionBefore = ReadSectors(backup, LogicalDrives[1].BackupBootSector, 4000);
    ASSERT_TRUE(Backup());
    bool sizeError = false;
    for (int k = 0; k < ErrorLog.Count; ++k)
        if (ErrorLog.Entries[k].LogicalDrive == 1 &&
            std::string(ErrorLog.Entries[k].ErrorType.data(), 10) == "Size error")
            sizeError = true;
    EXPECT_TRUE(sizeError);
    EXPECT_FALSE(LogicalDrives[1].Flags & FlagBackedUp);
    // The scan before the first backup read the region but wrote nothing into it.
    EXPECT_EQ(ReadSectors(backup, LogicalDrives[1].BackupBootSector, 4000), regionBefore);
    // C: fitted and was copied.
    EXPECT_TRUE(LogicalDrives[0].Flags & FlagBackedUp);
    ExpectCleanNtfs(CopyPartition(0, "copy-c.img"));
}

}  // namespace
