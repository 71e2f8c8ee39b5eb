// Disks partitioned the way today's tools do it, through zelvan-cli end to end: sfdisk with its
// 1 MiB alignment (a FAT16 primary drive, a FAT16 logical drive and an NTFS logical drive of 2 MiB
// clusters), and fdisk writing the fields for 32 heads x 63 sectors with an NTFS partition at
// sector 128. Each partition is found where its entry puts it, backed up, listed, brought up to
// date, restored file by file and whole; every copy is judged inside its own partition entry on
// the BACKUP drive (fsck.fat -n, ntfsfix -n, ntfscmp against the DOS side). Faults through the
// machine file's fault map leave every other copy where it was.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "tests/support/OutsideJudges.h"
#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"
#include "tests/support/MissingTools.h"

using namespace zelvorin::testsupport;
namespace fs = std::filesystem;

namespace {

const fs::path CliProgram = fs::path(ZELVORIN_BINARY_DIR) / "zelvan-cli";

// 180 cylinders of 16 x 63: the sfdisk disk. Its partitions start at 2048, 36864 and 71680.
const char* const AlignedDescription = R"({
  "cylinders": 180, "heads": 16, "sectors_per_track": 63, "partitioning": "sfdisk",
  "partitions": [
    {"fs": "fat16", "sectors": 32760, "label": "DRIVE C", "serial": "1E5C-0A01", "sectors_per_cluster": 4,
     "items": [
      {"path": "DOCS/Annual Report 1998.doc", "size": 10000, "date": "1998-03-14 10:22:36"},
      {"path": "DOCS/SMALL.TXT", "content": "small\r\n", "date": "1998-03-16 09:01:02"}]},
    {"fs": "fat16", "sectors": 32760, "label": "DATA", "serial": "2B7D-11C4", "sectors_per_cluster": 2,
     "items": [{"path": "Survey/Measurements.csv", "size": 30000, "date": "1998-04-30 18:00:00"}]},
    {"fs": "ntfs", "sectors": 98280, "label": "BIGCLUST", "serial": "6A1F20C81F2A3B4C", "cluster_size": 2097152,
     "items": [
      {"path": "Users/notes.txt", "content": "notes\r\n", "date": "1998-01-10 09:00:00"},
      {"path": "Users/Report.dat", "size": 3000000, "date": "1998-01-11 10:00:00"}]}
  ]})";
constexpr std::uint32_t AlignedBackupCylinders = 170;

// The disk as Windows partitions it: 32 heads x 63 sectors, one NTFS partition at sector 128.
const char* const Sector128Description = R"({
  "cylinders": 12, "heads": 32, "sectors_per_track": 63, "partitioning": "fdisk",
  "partitions": [
    {"fs": "ntfs", "start": 128, "sectors": 20000, "label": "WINDOWS", "serial": "1122334455667788",
     "items": [
      {"path": "2.txt", "content": "two\r\n", "dos": false, "date": "2020-05-01 10:00:00"},
      {"path": "os_version.txt", "content": "10.0\r\n", "dos": false, "date": "2020-05-01 10:01:00"}]}
  ]})";

// A disk of 255 x 63 that is not a whole number of cylinders: two cylinders and 1000 sectors,
// filled by sfdisk to its last sector. E: (NTFS, a logical drive) ends on sector 33129, in the
// partial cylinder, so its alternate boot sector is the disk's last sector.
const char* const UnevenEndDescription = R"({
  "cylinders": 2, "extra_sectors": 1000, "heads": 255, "sectors_per_track": 63, "partitioning": "sfdisk",
  "partitions": [
    {"fs": "fat16", "sectors": 8190, "label": "DRIVE C", "serial": "1E5C-0A02",
     "items": [{"path": "DOCS/SMALL.TXT", "content": "small\r\n", "date": "1998-03-16 09:01:02"}]},
    {"fs": "fat16", "sectors": 6174, "label": "DATA", "serial": "2B7D-11C5",
     "items": [{"path": "Survey/Measurements.csv", "size": 30000, "date": "1998-04-30 18:00:00"}]},
    {"fs": "ntfs", "sectors": "rest", "label": "TAIL", "serial": "6A1F20C81F2A3B4D",
     "items": [
      {"path": "Users/notes.txt", "content": "notes\r\n", "date": "1998-01-10 09:00:00"},
      {"path": "Users/Report.dat", "size": 400000, "date": "1998-01-11 10:00:00"}]}
  ]})";
// The BACKUP drive of 16 x 63 for it: the three regions take exactly these whole cylinders
// (9 + 7 + 11), and a partial cylinder of UnevenBackupTail sectors lies behind them.
constexpr std::uint32_t UnevenBackupCylinders = 27;
constexpr std::uint64_t UnevenBackupTail = 500;

// One copy as the BACKUP drive's own tables give it: where its partition entry starts and how
// many sectors it holds.
struct CopyEntry {
    std::uint64_t Boot = 0;
    std::uint64_t Sectors = 0;
    int Type = 0;
};

std::uint32_t Le32At(const std::vector<std::uint8_t>& b, std::size_t o) {
    return b[o] | b[o + 1] << 8 | b[o + 2] << 16 | std::uint32_t(b[o + 3]) << 24;
}

// The copies described by the BACKUP drive's table chain: sector 1 for the first region, then the
// extended boot records that its link entries lead to.
std::vector<CopyEntry> BackupCopyEntries(const fs::path& backup) {
    std::vector<CopyEntry> copies;
    std::vector<std::uint8_t> table = ReadSectors(backup, 1, 1);
    copies.push_back({Le32At(table, 454), Le32At(table, 458), table[450]});
    const std::uint64_t extended = Le32At(table, 470);
    std::uint64_t at = extended;
    for (int n = 0; n < 24 && (table[466] == 5 || table[466] == 15) && at != 0; ++n) {
        table = ReadSectors(backup, at, 1);
        copies.push_back({at + Le32At(table, 454), Le32At(table, 458), table[450]});
        at = extended + Le32At(table, 470);
    }
    return copies;
}

void PatchBytes(const fs::path& image, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string SectorsText(const fs::path& image, std::uint64_t first, std::uint64_t count) {
    const std::vector<std::uint8_t> b = ReadSectors(image, first, count);
    return std::string(b.begin(), b.end());
}

class EntryPlacement : public ::testing::Test {
protected:
    // Builds the DOS disk of the description and a BACKUP disk for it into the folder.
    void Build(const char* description, std::uint32_t backupCylinders) {
        if (!CanBuildNtfs() || FindTool("sfdisk").empty() || FindTool("fdisk").empty())
            ZELVORIN_MISSING_TOOL() << "the partitioning or NTFS tools are missing";
        const ToolResult built = BuildDisk(description, folder / "dos.img", folder / "dos.layout");
        ASSERT_TRUE(built.ok) << built.output;
        ASSERT_TRUE(BuildBackupDisk(folder / "backup.img", folder / "dos.img", backupCylinders).ok);
        layout = *ReadLayout(folder / "dos.layout");
        WriteMachine("", "");
    }
    void WriteMachine(const std::string& dosFaults, const std::string& backupFaults) {
        std::ofstream(folder / "machine.ini") << "[PhysicalDrive0]\nPath=dos.img\n"
                                              << dosGeometry << dosFaults << "\n[PhysicalDrive1]\nPath=backup.img\n"
                                              << backupFaults << "\n";
    }
    ToolResult Cli(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {CliProgram.string(), "--machine", (folder / "machine.ini").string(),
                                         "--appdir", folder.Path().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunTool(argv, {"TZ=UTC0"});
    }
    // Partition p of the DOS disk in a file of its own.
    fs::path DosVolume(std::size_t p, const std::string& name) {
        const fs::path out = folder / name;
        EXPECT_TRUE(ExtractSectors(folder / "dos.img", layout.partitions[p].bootSector,
                                   layout.partitions[p].totalSectors, out));
        return out;
    }
    // Copy p as far as its own partition entry on the BACKUP drive reaches.
    fs::path CopyVolume(std::size_t p, const std::string& name) {
        const std::vector<CopyEntry> copies = BackupCopyEntries(folder / "backup.img");
        const fs::path out = folder / name;
        if (p >= copies.size()) {
            ADD_FAILURE() << "the BACKUP tables describe " << copies.size() << " copies";
            return out;
        }
        EXPECT_EQ(copies[p].Type, layout.partitions[p].type);
        EXPECT_TRUE(ExtractSectors(folder / "backup.img", copies[p].Boot, copies[p].Sectors, out));
        return out;
    }
    ToolResult Mtools(std::vector<std::string> argv, std::size_t p) {
        const std::string image =
            (folder / "dos.img").string() + "@@" + std::to_string(layout.partitions[p].bootSector * 512);
        argv.insert(argv.begin() + 1, {"-i", image});
        return RunTool(argv, {"MTOOLS_SKIP_CHECK=1", "TZ=UTC0", "SOURCE_DATE_EPOCH=946684800"});
    }
    // Partition p of the DOS disk becomes the one the builder makes from the description with
    // `from` replaced by `to` (a file changed, with its new time): the partitioning tool lays
    // the disk out the same way, so only the changed file's structures differ.
    void RebuildPartition(const char* description, std::size_t p, const std::string& from, const std::string& to) {
        std::string changed = description;
        const std::size_t at = changed.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        changed.replace(at, from.size(), to);
        const ToolResult built = BuildDisk(changed, folder / "changed-dos.img", folder / "changed-dos.layout");
        ASSERT_TRUE(built.ok) << built.output;
        const PartitionLayout again = ReadLayout(folder / "changed-dos.layout")->partitions.at(p);
        ASSERT_EQ(again.bootSector, layout.partitions[p].bootSector);
        ASSERT_EQ(again.totalSectors, layout.partitions[p].totalSectors);
        const std::string bytes = SectorsText(folder / "changed-dos.img", again.bootSector, again.totalSectors);
        std::fstream out(folder / "dos.img", std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(static_cast<std::streamoff>(again.bootSector * 512));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Overwrites the first 512 bytes of a builder pattern file found in partition p on the DOS
    // side (the data of the file, wherever the file system put it).
    void SpoilPatternFile(std::size_t p, const std::string& path, std::uint64_t size) {
        const std::string block = PatternContent(path, size).substr(0, 512);
        const std::string volume =
            SectorsText(folder / "dos.img", layout.partitions[p].bootSector, layout.partitions[p].totalSectors);
        const std::size_t at = volume.find(block);
        ASSERT_NE(at, std::string::npos) << path;
        PatchBytes(folder / "dos.img", layout.partitions[p].bootSector * 512 + at, std::vector<std::uint8_t>(512, 0));
    }

    // The DOS disk's sectors before each partition (tables and extended boot records) are as they were.
    void ExpectNothingChangedBetweenPartitions(const std::string& before, const std::string& after) const {
        std::uint64_t cursor = 0;
        for (const PartitionLayout& p : layout.partitions) {
            EXPECT_EQ(after.substr(cursor * 512, (p.bootSector - cursor) * 512),
                      before.substr(cursor * 512, (p.bootSector - cursor) * 512))
                << "between sector " << cursor << " and " << p.bootSector;
            cursor = p.bootSector + p.totalSectors;
        }
    }

    TestFolder folder;
    DiskLayout layout;
    std::string dosGeometry;  // machine-file lines for the DOS drive's geometry
};

TEST_F(EntryPlacement, AlignedDiskBacksUpBrowsesAndRestoresFromItsOwnStarts) {
    Build(AlignedDescription, AlignedBackupCylinders);
    ASSERT_EQ(layout.partitions.size(), 3u);
    ASSERT_EQ(layout.partitions[0].bootSector, 2048u) << "sfdisk's alignment";
    const fs::path ntfsBefore = DosVolume(2, "ntfs-before.img");

    const ToolResult logical = Cli({"logical"});
    ASSERT_EQ(logical.exitStatus, 0) << logical.output;
    EXPECT_EQ(logical.output.find("Unknown"), std::string::npos) << logical.output;
    EXPECT_EQ(logical.output.find("Not backed up"), std::string::npos) << logical.output;

    const ToolResult backup = Cli({"backup"});
    ASSERT_EQ(backup.exitStatus, 0) << backup.output;
    for (const char* drive : {"C:", "D:", "E:"})
        EXPECT_NE(backup.output.find(std::string("Backing up Logical drive ") + drive), std::string::npos)
            << backup.output;
    const ToolResult errors = Cli({"log", "errors"});
    EXPECT_EQ(errors.output, "Error Log\n No errors\n");

    // Each copy is whole inside its own entry: the FAT copies by fsck.fat and their trees, the
    // NTFS copy by ntfsfix (its alternate boot sector is the entry's last sector) and ntfscmp.
    for (std::size_t p : {0u, 1u}) {
        const fs::path copy = CopyVolume(p, "copy" + std::to_string(p) + ".img");
        ExpectCleanFat(copy);
        EXPECT_EQ(FatTree(copy), FatTree(DosVolume(p, "dos" + std::to_string(p) + ".img")));
    }
    const fs::path ntfsCopy = CopyVolume(2, "copy2.img");
    EXPECT_EQ(std::filesystem::file_size(ntfsCopy), layout.partitions[2].totalSectors * 512);
    ExpectCleanNtfs(ntfsCopy);
    // The copy's boot sector carries the BACKUP drive's geometry: $Boot (record 7) differs there.
    EXPECT_EQ(NtfsDifferences(ntfsBefore, ntfsCopy, {7}), std::vector<std::string>{});

    // Started from the BACKUP drive, the recovery loader puts the copies' table (sector 1, its
    // identity bytes cleared) into sector 0: the drive then holds the three copies as partitions.
    {
        fs::copy_file(folder / "backup.img", folder / "booted.img");
        std::vector<std::uint8_t> table = ReadSectors(folder / "booted.img", 1, 1);
        std::fill(table.begin() + 498, table.begin() + 510, 0);
        PatchBytes(folder / "booted.img", 0, table);
        std::ofstream(folder / "booted.ini") << "[PhysicalDrive0]\nPath=booted.img\n";
        const ToolResult booted = RunTool({CliProgram.string(), "--machine", (folder / "booted.ini").string(),
                                           "--appdir", (folder / "booted").string(), "ls", "E:\\Users"});
        EXPECT_EQ(booted.exitStatus, 0) << booted.output;
        EXPECT_NE(booted.output.find("\tNOTES.TXT\t\t  1/10/98\t  9:00 am\t7\t"), std::string::npos) << booted.output;
    }

    // Browsing reads both sides where they are.
    const ToolResult ls = Cli({"ls", "E:\\Users"});
    ASSERT_EQ(ls.exitStatus, 0) << ls.output;
    EXPECT_NE(ls.output.find("-\tNOTES.TXT\t\t  1/10/98\t  9:00 am\t7\tNOTES.TXT\t"), std::string::npos) << ls.output;
    EXPECT_NE(ls.output.find("-\tREPORT.DAT\t\t  1/11/98\t10:00 am\t3000000\tREPORT.DAT\t"), std::string::npos)
        << ls.output;
    const ToolResult lsFat = Cli({"ls", "C:\\DOCS"});
    EXPECT_NE(lsFat.output.find("SMALL.TXT"), std::string::npos) << lsFat.output;

    // A file changed on the DOS side reaches the copy through the changed-files backup.
    std::ofstream(folder / "changed") << "changed on C:\r\n";
    ASSERT_TRUE(Mtools({"mcopy", "-o", (folder / "changed").string(), "::/DOCS/SMALL.TXT"}, 0).ok);
    const ToolResult filesBackup = Cli({"files-backup", "C:"});
    ASSERT_EQ(filesBackup.exitStatus, 0) << filesBackup.output;
    const fs::path copyAfter = CopyVolume(0, "copy0-after.img");
    ExpectCleanFat(copyAfter);
    EXPECT_EQ(RunChecked({"mtype", "-i", copyAfter.string(), "::/DOCS/SMALL.TXT"}), "changed on C:\r\n");

    // The same on the NTFS drive of 2 MiB clusters.
    RebuildPartition(AlignedDescription, 2, R"("content": "notes\r\n", "date": "1998-01-10 09:00:00")",
                     R"("content": "changed on E:\r\n", "date": "1998-02-10 09:00:00")");
    const ToolResult ntfsFilesBackup = Cli({"files-backup", "E:"});
    ASSERT_EQ(ntfsFilesBackup.exitStatus, 0) << ntfsFilesBackup.output;
    const fs::path ntfsCopyAfter = CopyVolume(2, "copy2-after.img");
    ExpectCleanNtfs(ntfsCopyAfter);
    EXPECT_EQ(RunChecked({"ntfscat", ntfsCopyAfter.string(), "/Users/notes.txt"}), "changed on E:\r\n");

    // A deleted FAT file and a damaged NTFS file come back file by file.
    ASSERT_TRUE(Mtools({"mdel", "::/DOCS/Annual Report 1998.doc"}, 0).ok);
    const ToolResult restoreFat = Cli({"restore-files", "C:\\DOCS\\Annual Report 1998.doc", "--yes"});
    EXPECT_EQ(restoreFat.exitStatus, 0) << restoreFat.output;
    EXPECT_EQ(Mtools({"mtype", "::/DOCS/Annual Report 1998.doc"}, 0).output,
              PatternContent("DOCS/Annual Report 1998.doc", 10000));
    ExpectCleanFat(DosVolume(0, "dos0-restored.img"));
    SpoilPatternFile(2, "Users/Report.dat", 3000000);
    const ToolResult restoreNtfs = Cli({"restore-files", "E:\\Users\\REPORT.DAT", "--yes"});
    EXPECT_EQ(restoreNtfs.exitStatus, 0) << restoreNtfs.output;
    const fs::path ntfsRestored = DosVolume(2, "dos2-restored.img");
    ExpectCleanNtfs(ntfsRestored);
    EXPECT_TRUE(RunChecked({"ntfscat", ntfsRestored.string(), "/Users/Report.dat"}) ==
                PatternContent("Users/Report.dat", 3000000));

    // The whole partitions, damaged on the DOS side, come back from their copies to their own
    // starts: nothing outside them changes (the tables and extended boot records included).
    SpoilPatternFile(1, "Survey/Measurements.csv", 30000);
    SpoilPatternFile(2, "Users/Report.dat", 3000000);
    const std::string before = ReadWholeFile(folder / "dos.img");
    const ToolResult restore = Cli({"restore", "--yes"});
    ASSERT_EQ(restore.exitStatus, 0) << restore.output;
    const std::string after = ReadWholeFile(folder / "dos.img");
    ASSERT_EQ(before.size(), after.size());
    ExpectNothingChangedBetweenPartitions(before, after);
    const fs::path data = DosVolume(1, "dos1-restored.img");
    ExpectCleanFat(data);
    EXPECT_EQ(RunChecked({"mtype", "-i", data.string(), "::/Survey/Measurements.csv"}),
              PatternContent("Survey/Measurements.csv", 30000));
    const fs::path ntfsAfter = DosVolume(2, "ntfs-after.img");
    ExpectCleanNtfs(ntfsAfter);
    // The restored volume is its copy again, but for the geometry in the boot sector.
    EXPECT_EQ(NtfsDifferences(CopyVolume(2, "copy2-restored.img"), ntfsAfter, {7}), std::vector<std::string>{});
}

// A disk filled to its last sector, behind its last whole cylinder, is backed up, browsed,
// brought up to date, verified and restored whole like any other: the disk's end is its last
// sector. Its BACKUP drive is only big enough in whole cylinders; the copies stay inside them.
TEST_F(EntryPlacement, DiskFilledToItsLastSectorBacksUpAndRestoresWhole) {
    Build(UnevenEndDescription, UnevenBackupCylinders);
    dosGeometry = "Heads=255\n";
    WriteMachine("", "");
    ASSERT_EQ(layout.partitions.size(), 3u);
    ASSERT_EQ(layout.totalSectors, 2u * 255 * 63 + 1000);
    ASSERT_EQ(layout.partitions[2].bootSector + layout.partitions[2].totalSectors, layout.totalSectors)
        << "sfdisk fills the disk to its last sector";
    // The BACKUP drive's partial cylinder, marked so that any write into it shows.
    const std::uint64_t backupWhole = std::uint64_t(UnevenBackupCylinders) * 16 * 63;
    {
        std::ofstream tail(folder / "backup.img", std::ios::binary | std::ios::app);
        const std::string marks(UnevenBackupTail * 512, '\xA5');
        tail.write(marks.data(), static_cast<std::streamsize>(marks.size()));
    }
    const std::string backupTail = SectorsText(folder / "backup.img", backupWhole, UnevenBackupTail);
    const fs::path ntfsBefore = DosVolume(2, "ntfs-before.img");

    const ToolResult logical = Cli({"logical"});
    ASSERT_EQ(logical.exitStatus, 0) << logical.output;
    EXPECT_EQ(logical.output.find("Unknown"), std::string::npos) << logical.output;
    EXPECT_EQ(logical.output.find("Not backed up"), std::string::npos) << logical.output;
    const ToolResult backup = Cli({"backup"});
    ASSERT_EQ(backup.exitStatus, 0) << backup.output;
    for (const char* drive : {"C:", "D:", "E:"})
        EXPECT_NE(backup.output.find(std::string("Backing up Logical drive ") + drive), std::string::npos)
            << backup.output;
    EXPECT_EQ(Cli({"log", "errors"}).output, "Error Log\n No errors\n");
    for (std::size_t p : {0u, 1u}) ExpectCleanFat(CopyVolume(p, "copy" + std::to_string(p) + ".img"));
    const fs::path ntfsCopy = CopyVolume(2, "copy2.img");
    ExpectCleanNtfs(ntfsCopy);
    EXPECT_EQ(NtfsDifferences(ntfsBefore, ntfsCopy, {7}), std::vector<std::string>{});
    const std::vector<CopyEntry> copies = BackupCopyEntries(folder / "backup.img");
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_LE(copies[2].Boot + copies[2].Sectors, backupWhole);

    const ToolResult ls = Cli({"ls", "E:\\Users"});
    ASSERT_EQ(ls.exitStatus, 0) << ls.output;
    EXPECT_NE(ls.output.find("-\tREPORT.DAT\t\t  1/11/98\t10:00 am\t400000\tREPORT.DAT\t"), std::string::npos)
        << ls.output;

    RebuildPartition(UnevenEndDescription, 2, R"("content": "notes\r\n", "date": "1998-01-10 09:00:00")",
                     R"("content": "changed on E:\r\n", "date": "1998-02-10 09:00:00")");
    const ToolResult filesBackup = Cli({"files-backup", "E:"});
    ASSERT_EQ(filesBackup.exitStatus, 0) << filesBackup.output;
    const fs::path ntfsCopyAfter = CopyVolume(2, "copy2-after.img");
    ExpectCleanNtfs(ntfsCopyAfter);
    EXPECT_EQ(RunChecked({"ntfscat", ntfsCopyAfter.string(), "/Users/notes.txt"}), "changed on E:\r\n");
    const ToolResult verify = Cli({"verify"});
    EXPECT_EQ(verify.exitStatus, 0) << verify.output;

    // A damaged file of E: comes back by itself: file restore owns E: to the disk's end too.
    SpoilPatternFile(2, "Users/Report.dat", 400000);
    const ToolResult restoreFile = Cli({"restore-files", "E:\\Users\\REPORT.DAT", "--yes"});
    EXPECT_EQ(restoreFile.exitStatus, 0) << restoreFile.output;
    const fs::path fileRestored = DosVolume(2, "dos2-file-restored.img");
    ExpectCleanNtfs(fileRestored);
    EXPECT_TRUE(RunChecked({"ntfscat", fileRestored.string(), "/Users/Report.dat"}) ==
                PatternContent("Users/Report.dat", 400000));

    // D: and E: damaged on the DOS side come back whole; nothing outside the partitions moves,
    // and nothing behind the BACKUP drive's whole cylinders was ever written.
    SpoilPatternFile(1, "Survey/Measurements.csv", 30000);
    SpoilPatternFile(2, "Users/Report.dat", 400000);
    const std::string before = ReadWholeFile(folder / "dos.img");
    const ToolResult restore = Cli({"restore", "--yes"});
    ASSERT_EQ(restore.exitStatus, 0) << restore.output;
    EXPECT_EQ(Cli({"log", "errors"}).output, "Error Log\n No errors\n");
    const std::string after = ReadWholeFile(folder / "dos.img");
    ASSERT_EQ(before.size(), after.size());
    ExpectNothingChangedBetweenPartitions(before, after);
    const fs::path data = DosVolume(1, "dos1-restored.img");
    ExpectCleanFat(data);
    EXPECT_EQ(RunChecked({"mtype", "-i", data.string(), "::/Survey/Measurements.csv"}),
              PatternContent("Survey/Measurements.csv", 30000));
    const fs::path ntfsAfter = DosVolume(2, "ntfs-after.img");
    ExpectCleanNtfs(ntfsAfter);
    EXPECT_EQ(NtfsDifferences(CopyVolume(2, "copy2-restored.img"), ntfsAfter, {7}), std::vector<std::string>{});
    EXPECT_TRUE(RunChecked({"ntfscat", ntfsAfter.string(), "/Users/Report.dat"}) ==
                PatternContent("Users/Report.dat", 400000));
    EXPECT_TRUE(SectorsText(folder / "backup.img", backupWhole, UnevenBackupTail) == backupTail)
        << "the BACKUP drive's partial cylinder was written";
}

TEST_F(EntryPlacement, NtfsAtSector128Of32HeadsIsFoundCopiedAndRestored) {
    Build(Sector128Description, 24);
    ASSERT_EQ(layout.partitions.size(), 1u);
    ASSERT_EQ(layout.partitions[0].bootSector, 128u);
    const fs::path before = DosVolume(0, "before.img");

    const ToolResult logical = Cli({"logical"});
    ASSERT_EQ(logical.exitStatus, 0) << logical.output;
    EXPECT_EQ(logical.output.find("Unknown"), std::string::npos) << logical.output;
    const ToolResult backup = Cli({"backup"});
    ASSERT_EQ(backup.exitStatus, 0) << backup.output;
    EXPECT_NE(backup.output.find("Backing up Logical drive C:"), std::string::npos) << backup.output;

    const fs::path copy = CopyVolume(0, "copy.img");
    ExpectCleanNtfs(copy);
    EXPECT_EQ(NtfsDifferences(before, copy, {7}), std::vector<std::string>{});
    const ToolResult ls = Cli({"ls", "C:\\"});
    EXPECT_NE(ls.output.find("os_version.txt"), std::string::npos) << ls.output;

    RebuildPartition(Sector128Description, 0, R"("content": "two\r\n", "dos": false, "date": "2020-05-01 10:00:00")",
                     R"("content": "two, changed\r\n", "dos": false, "date": "2020-06-01 10:00:00")");
    const fs::path changed = DosVolume(0, "changed.img");
    const ToolResult filesBackup = Cli({"files-backup", "C:"});
    ASSERT_EQ(filesBackup.exitStatus, 0) << filesBackup.output;
    const fs::path copyAfter = CopyVolume(0, "copy-after.img");
    ExpectCleanNtfs(copyAfter);
    EXPECT_EQ(RunChecked({"ntfscat", copyAfter.string(), "/2.txt"}), "two, changed\r\n");

    const std::string tableTrack = SectorsText(folder / "dos.img", 0, 128);
    const ToolResult restore = Cli({"restore", "--yes"});
    ASSERT_EQ(restore.exitStatus, 0) << restore.output;
    const fs::path after = DosVolume(0, "after.img");
    ExpectCleanNtfs(after);
    EXPECT_EQ(NtfsDifferences(changed, after), std::vector<std::string>{});
    EXPECT_EQ(SectorsText(folder / "dos.img", 0, 128), tableTrack) << "the sectors in front of the partition";
}

}  // namespace

class PlacementFaults : public EntryPlacement {
public:
    void Faults(const std::string& dos, const std::string& backup) { WriteMachine(dos, backup); }
    void PatchDos(std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
        PatchBytes(folder / "dos.img", offset, bytes);
    }
    const DiskLayout& Layout() const { return layout; }
};

namespace {

// One fault on the aligned disk after a first backup: what is made to fail, the command run on
// it and the words its error-log entry must hold.
struct PlacementFault {
    const char* Name;
    std::function<void(PlacementFaults&)> Apply;
    std::vector<std::string> Command;
    const char* Logged;
};

}  // namespace

TEST_F(PlacementFaults, NoCopyMovesAndEveryFaultIsLogged) {
    Build(AlignedDescription, AlignedBackupCylinders);
    const ToolResult first = Cli({"backup"});
    ASSERT_EQ(first.exitStatus, 0) << first.output;
    const std::vector<CopyEntry> copies = BackupCopyEntries(folder / "backup.img");
    ASSERT_EQ(copies.size(), 3u);
    for (const char* name : {"dos.img", "backup.img", "Zelvorin.ini"})
        fs::copy_file(folder / name, folder / (std::string("baseline-") + name));

    const std::vector<PlacementFault> cases = {
        {"D:'s boot sector unreadable",
         [](PlacementFaults& t) {
             t.Faults("BadReadSectors=" + std::to_string(t.Layout().partitions[1].bootSector), "");
         },
         {"backup"},
         "Boot sector unreadable"},
        {"D:'s boot sector unreadable, verify",
         [](PlacementFaults& t) {
             t.Faults("BadReadSectors=" + std::to_string(t.Layout().partitions[1].bootSector), "");
         },
         // The verify names it too, but keeps no error log file yet: only the copies are judged.
         {"verify"},
         ""},
        {"E:'s extended boot record unreadable",
         [](PlacementFaults& t) {
             t.Faults("BadReadSectors=" + std::to_string(t.Layout().partitions[2].tableSector), "");
         },
         {"backup"},
         "Extended boot record unreadable"},
        {"E:'s extended boot record without signature",
         [](PlacementFaults& t) {
             t.PatchDos(t.Layout().partitions[2].tableSector * 512 + 510, {0, 0});
         },
         {"backup"},
         "Extended boot record without signature"},
        {"BACKUP sector 0 unwritable",
         [](PlacementFaults& t) { t.Faults("", "BadWriteSectors=0"); },
         {"backup"},
         "Recovery loader not written"},
        // Grown over what its region holds: the copy is refused, and E:'s copy stays behind it.
        {"D:'s partition entry 4000 sectors longer",
         [](PlacementFaults& t) {
             const std::uint32_t longer = static_cast<std::uint32_t>(t.Layout().partitions[1].totalSectors + 4000);
             t.PatchDos(t.Layout().partitions[1].tableSector * 512 + 458,
                        {std::uint8_t(longer), std::uint8_t(longer >> 8), std::uint8_t(longer >> 16),
                         std::uint8_t(longer >> 24)});
         },
         {"backup"},
         "BACKUP region smaller than the partition"},
        {"D:'s partition entry 4000 sectors shorter",
         [](PlacementFaults& t) {
             const std::uint32_t shorter = static_cast<std::uint32_t>(t.Layout().partitions[1].totalSectors - 4000);
             t.PatchDos(t.Layout().partitions[1].tableSector * 512 + 458,
                        {std::uint8_t(shorter), std::uint8_t(shorter >> 8), std::uint8_t(shorter >> 16),
                         std::uint8_t(shorter >> 24)});
         },
         {"verify"},
         ""},
    };
    for (const PlacementFault& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const char* name : {"dos.img", "backup.img", "Zelvorin.ini"})
            fs::copy_file(folder / (std::string("baseline-") + name), folder / name,
                          fs::copy_options::overwrite_existing);
        fs::remove(folder / "ERRORNT.LOG");
        WriteMachine("", "");
        c.Apply(*this);
        std::vector<std::string> before;
        for (const CopyEntry& e : copies) before.push_back(SectorsText(folder / "backup.img", e.Boot, e.Sectors));

        const ToolResult run = Cli(c.Command);
        EXPECT_TRUE(run.exitStatus == 0 || run.exitStatus == 1) << run.output;
        EXPECT_EQ(BackupCopyEntries(folder / "backup.img").size(), 3u);
        for (std::size_t k = 0; k < copies.size(); ++k)
            EXPECT_TRUE(SectorsText(folder / "backup.img", copies[k].Boot, copies[k].Sectors) == before[k])
                << "copy " << k << " changed";
        if (*c.Logged) {
            const std::string log = Cli({"log", "errors"}).output + run.output;
            EXPECT_NE(log.find(c.Logged), std::string::npos) << log;
        }
    }
}
