// One sector of an NTFS structure made unreadable through the machine file's fault map, on the
// DOS side or in the copy, under each operation that reads it: where the volume keeps a second
// copy ($MFTMirr for the first records, the backup boot sector) the operation uses it and its
// result passes ntfsfix and equals its source by ntfscmp; where there is none ($Bitmap, an
// index block, a file record, $BadClus) the operation stops for the drive with an error-log
// entry naming the structure and the sector, and the side it would have written keeps every
// byte; the checks report the drive. The disks are made by the test-disk builder (mkntfs and
// libntfs-3g).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "checks/IntegrityCheck.h"
#include "checks/PartitionCompare.h"
#include "disk/LogicalDrives.h"
#include "fs/NtfsRecord.h"
#include "fs/NtfsRecords.h"
#include "operations/ChangedFilesBackup.h"
#include "imaging/ImagingState.h"
#include "operations/Operations.h"
#include "logs/LogFiles.h"
#include "platform/DeviceIo.h"
#include "platform/SystemRestart.h"
#include "platform/AppPaths.h"
#include "state/ProgramState.h"
#include "state/Settings.h"
#include "tests/support/ImagingMachine.h"
#include "tests/support/OutsideJudges.h"
#include "tests/support/RecordingView.h"
#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"
#include "tests/support/MissingTools.h"
#include "operations/BackUpDrives.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;
namespace fs = std::filesystem;

namespace {

// C: with 4 KB clusters (the mirror's four records fill one cluster) and a folder large enough
// for an index allocation; the changed volume has that folder's files rewritten and more of them.
std::string Description(bool changed) {
    const std::string items = changed ? R"(
     {"path": "Folder/File {n} with a long name.txt", "count": 90, "content": "changed file {n}\r\n", "date": "1999-03-02 09:00:00"},
     {"path": "BIG.BIN", "size": 300000, "date": "1998-05-06 07:08:10"},
     {"path": "README.TXT", "content": "read me again\r\n", "date": "1999-03-03 09:00:00"},
     {"path": "NEW.TXT", "content": "added", "date": "1999-03-04 09:00:00"}
   )"
                                      : R"(
     {"path": "Folder/File {n} with a long name.txt", "count": 60, "content": "file {n}\r\n", "date": "1998-03-02 09:00:00"},
     {"path": "BIG.BIN", "size": 300000, "date": "1998-05-06 07:08:10"},
     {"path": "README.TXT", "content": "read me\r\n", "date": "1998-03-03 09:00:00"}
   )";
    const std::string rootDate = changed ? "1999-03-04 10:00:00" : "1998-01-01 10:00:00";
    return R"({"cylinders": 14, "heads": 16, "sectors_per_track": 63,
 "partitions": [
  {"fs": "ntfs", "cylinders": 12, "label": "SYSTEM", "serial": "5A1B2C3D4E5F6071", "cluster_size": 4096,
   "root_date": ")" +
           rootDate + R"(", "items": [)" + items + R"(]}
 ]})";
}

// C: with 16 KB clusters: $MFTMirr mirrors a whole cluster of records (0 to 15), the root
// folder's record 5 among them, and the root holds enough names for an index allocation.
std::string LargeClusterDescription(bool changed) {
    const std::string items = changed ? R"(
     {"path": "Root file {n} with a long name.txt", "count": 90, "content": "changed root file {n}\r\n", "date": "1999-03-02 09:00:00"},
     {"path": "BIG.BIN", "size": 300000, "date": "1998-05-06 07:08:10"},
     {"path": "NEW.TXT", "content": "added", "date": "1999-03-04 09:00:00"}
   )"
                                      : R"(
     {"path": "Root file {n} with a long name.txt", "count": 60, "content": "root file {n}\r\n", "date": "1998-03-02 09:00:00"},
     {"path": "BIG.BIN", "size": 300000, "date": "1998-05-06 07:08:10"}
   )";
    const std::string rootDate = changed ? "1999-03-04 10:00:00" : "1998-01-01 10:00:00";
    return R"({"cylinders": 14, "heads": 16, "sectors_per_track": 63,
 "partitions": [
  {"fs": "ntfs", "cylinders": 12, "label": "SYSTEM", "serial": "5A1B2C3D4E5F6072", "cluster_size": 16384,
   "root_date": ")" +
           rootDate + R"(", "items": [)" + items + R"(]}
 ]})";
}

// The disks every row starts from: the DOS disk and a BACKUP disk holding its first backup, the
// changed DOS volume, and the settings that backup left; built once per run and description.
struct BuiltDisks {
    fs::path folder, dos, backup, changed, layout;
    std::string error;
};
void BuildDisks(BuiltDisks& d, const fs::path& folder, std::string (*describe)(bool)) {
    d.folder = folder;
    d.dos = folder / "dos.img";
    d.backup = folder / "backup.img";
    d.changed = folder / "changed.img";
    d.layout = folder / "dos.layout";
    for (const ToolResult& r :
         {BuildDisk(describe(false), d.dos, d.layout), BuildDisk(describe(true), d.changed), BuildBackupDisk(d.backup, d.dos, 16)})
        if (!r.ok) d.error += r.output;
    if (!d.error.empty()) return;
    RecordingView view;
    view.Answer = 0;
    platform::SetView(&view);
    SetAppPath(d.folder.string());
    if (!LoadDosAndBackupMachine(d.folder, "", "") || !BackUpSelectedDrives() || ErrorLog.Count != 0)
        d.error = "the first backup failed";
    platform::SetView(nullptr);
}
const BuiltDisks& Disks() {
    static TestFolder cache;
    static BuiltDisks disks = [] {
        BuiltDisks d;
        BuildDisks(d, cache.Path(), Description);
        return d;
    }();
    return disks;
}
const BuiltDisks& LargeClusterDisks() {
    static TestFolder cache;
    static BuiltDisks disks = [] {
        BuiltDisks d;
        BuildDisks(d, cache.Path(), LargeClusterDescription);
        return d;
    }();
    return disks;
}

struct VolumeRun {
    std::uint64_t lcn, length;
    bool hole;
};
// The runs ntfsinfo shows for one attribute ("$DATA", "$INDEX_ALLOCATION") of a file given by
// its path ("/...") or its record number.
std::vector<VolumeRun> AttributeRuns(const fs::path& volume, const std::string& file, const std::string& attribute) {
    std::vector<std::string> argv = {"ntfsinfo", "-v"};
    argv.insert(argv.end(), {file.front() == '/' ? "-F" : "-i", file, volume.string()});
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
            runs.push_back({hole ? 0 : std::stoull(m[3], nullptr, 16), std::stoull(m[4], nullptr, 16), hole});
        } else {
            inRuns = false;
        }
    }
    EXPECT_FALSE(runs.empty()) << "no runs of " << attribute << " for " << file;
    return runs;
}

std::uint64_t FirstCluster(const fs::path& volume, const std::string& file, const std::string& attribute) {
    const std::vector<VolumeRun> runs = AttributeRuns(volume, file, attribute);
    return runs.empty() ? 0 : runs.front().lcn;
}

std::uint64_t InodeOf(const fs::path& volume, const std::string& folder, const std::string& name) {
    std::istringstream in(RunChecked({"ntfsls", "-i", "-p", folder, volume.string()}));
    static const std::regex entry(R"(^\s*(\d+)\s+(.*)$)");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, entry) && m[2] == name) return std::stoull(m[1]);
    }
    ADD_FAILURE() << name << " not found in " << folder;
    return 0;
}

// No file of the volume uses the cluster (ntfscluster finds no owner).
bool ClusterOwnersClear(const fs::path& volume, std::uint64_t cluster) {
    const std::string out = RunChecked({"ntfscluster", "-c", std::to_string(cluster), volume.string()});
    return out.find("Inode ") == std::string::npos;
}

void PatchBytes(const fs::path& image, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Hash(const fs::path& file) { return std::to_string(std::hash<std::string>{}(ReadWholeFile(file))); }

enum class Side { Dos, Copy };
enum class Structure {
    BootSector,
    MftRecord0,
    MftMirror,
    MftBitmap,
    VolumeBitmap,
    IndexBlock,
    FileRecord,
    BadClusRecord
};
enum class Operation { Backup, FilesBackup, Verify, Restore, CheckNow, Compare };
// What the row must end with: the second copy used and a sound result; the drive stopped with
// the written side unchanged; or, for the checks, the drive reported.
enum class Outcome { SecondCopyUsed, Stopped, Reported };

struct Row {
    const char* Name;
    Side Where;
    Structure What;
    Operation Op;
    Outcome Expect;
    const char* Entry;  // words of the error-log description of a stopped row
};

std::ostream& operator<<(std::ostream& out, const Row& row) { return out << row.Name; }

class NtfsFaultTable : public ::testing::TestWithParam<Row> {
protected:
    // The disk set the test starts from.
    virtual const BuiltDisks& Built() const { return Disks(); }
    void SetUp() override {
        if (!CanBuildNtfs()) ZELVORIN_MISSING_TOOL() << "ntfs-fill or mkntfs missing";
        for (const char* tool : {"ntfsfix", "ntfsls", "ntfscmp", "ntfsinfo"})
            if (FindTool(tool).empty()) ZELVORIN_MISSING_TOOL() << tool << " is not installed";
        ASSERT_TRUE(Built().error.empty()) << Built().error;
        for (const char* name : {"dos.img", "backup.img"}) fs::copy_file(Built().folder / name, folder / name);
        for (const auto& entry : fs::directory_iterator(Built().folder))
            if (entry.path().extension() == ".ini" && entry.path().filename() != "machine.ini")
                fs::copy_file(entry.path(), folder / entry.path().filename());
        dos = folder / "dos.img";
        backup = folder / "backup.img";
        layout = *ReadLayout(Built().layout);
        SetAppPath(folder.Path().string());
        platform::SetView(&view);
        view.Answer = 0;
        ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), "", ""));
        ASSERT_TRUE(LogicalDrives[0].Flags & FlagBackedUp);
        original = DosPartition("original.img");
    }
    void TearDown() override {
        platform::SetView(nullptr);
        EXPECT_EQ(platform::OpenHandleCount(), 0);
        platform::ClearRestartRequest();
        Busy = 0;
        Restoring = 0;
    }
    void ChangeDosSide() {
        const PartitionLayout& p = layout.partitions[0];
        const fs::path changed = folder / "changed-volume.img";
        ASSERT_TRUE(ExtractSectors(Built().changed, p.bootSector, p.totalSectors, changed));
        std::fstream image(dos, std::ios::binary | std::ios::in | std::ios::out);
        image.seekp(static_cast<std::streamoff>(p.bootSector * 512));
        const std::string bytes = ReadWholeFile(changed);
        image.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    fs::path DosPartition(const std::string& name) {
        const fs::path out = folder / name;
        EXPECT_TRUE(ExtractSectors(dos, layout.partitions[0].bootSector, layout.partitions[0].totalSectors, out));
        return out;
    }
    fs::path CopyPartition(const std::string& name) {
        const fs::path out = folder / name;
        EXPECT_TRUE(ExtractSectors(backup, LogicalDrives[0].BackupBootSector, layout.partitions[0].totalSectors, out));
        return out;
    }
    // Where the row's structure lies in `volume` (sectors from the partition start): the sector
    // made unreadable, and the first sector of the read an error-log entry names for it (the
    // record or index block that holds it).
    std::pair<std::uint64_t, std::uint64_t> StructureSector(const fs::path& volume, Structure what) {
        const LogicalDrive& d = LogicalDrives[0];
        const std::uint64_t spc = d.SectorsPerCluster;
        auto recordSector = [&](std::uint64_t r) {
            // Records of this volume's MFT lie in its first run, four to a cluster.
            const std::vector<VolumeRun> mft = AttributeRuns(volume, "0", "$DATA");
            EXPECT_GT(mft.front().length * spc, (r + 1) * d.SectorsPerMftRecord);
            return mft.front().lcn * spc + r * d.SectorsPerMftRecord;
        };
        std::uint64_t at = 0;
        switch (what) {
            case Structure::BootSector:
                return {0, 0};
            case Structure::MftRecord0:
                return {d.MftSector, d.MftSector};
            case Structure::MftMirror:
                return {d.MftMirrorSector, d.MftMirrorSector};
            case Structure::MftBitmap:
                at = FirstCluster(volume, "0", "$BITMAP") * spc;
                return {at, at};
            case Structure::VolumeBitmap:
                at = FirstCluster(volume, "/$Bitmap", "$DATA") * spc;
                return {at, at};
            case Structure::IndexBlock:
                at = FirstCluster(volume, "/Folder", "$INDEX_ALLOCATION") * spc;
                return {at + 1, at};
            case Structure::FileRecord:
                at = recordSector(InodeOf(volume, "/Folder", "File 7 with a long name.txt"));
                return {at + 1, at};
            case Structure::BadClusRecord:
                at = recordSector(8);
                return {at, at};
        }
        return {0, 0};
    }
    bool FilesBackup() {
        Busy = 1;
        Options.LogIndex = 0;
        const bool ran = StartFilesBackup();
        Busy = 0;
        return ran;
    }
    bool Restore() {
        for (std::size_t i = 0; i < DriveHistory.size(); ++i) DriveHistory[i].Flags = i == 0 ? SelectedForBackup : 0;
        Busy = 1;
        Restoring = 1;
        const bool ran = RunRestoreOperation();
        Restoring = 0;
        Busy = 0;
        return ran;
    }
    void VerifyOnly() {
        for (std::size_t i = 0; i < DriveHistory.size(); ++i) DriveHistory[i].Flags = i == 0 ? SelectedForBackup : 0;
        Busy = 1;
        VerifyAllPaired = false;
        RunVerifyOperation();
        Busy = 0;
    }
    std::vector<std::string> Descriptions() const {
        std::vector<std::string> texts;
        for (int k = 0; k < ErrorLog.Count; ++k) {
            const auto& e = ErrorLog.Entries[k];
            std::string text(e.Description.data(), e.Description.size());
            text.erase(text.find_last_not_of(' ') + 1);
            texts.push_back(std::string(e.ErrorType.data(), e.ErrorType.size()) + "|" + text + "|" +
                            std::to_string(e.Lba));
        }
        return texts;
    }

    TestFolder folder;
    fs::path dos, backup, original;
    DiskLayout layout;
    RecordingView view;
};

TEST_P(NtfsFaultTable, Row) {
    const Row& row = GetParam();
    const LogicalDrive d0 = LogicalDrives[0];
    const bool changesDos =
        row.Op == Operation::Backup || row.Op == Operation::FilesBackup || row.Op == Operation::Restore;
    if (changesDos) ChangeDosSide();
    const fs::path source = DosPartition("dos-volume.img");
    const fs::path copy = CopyPartition("copy-volume.img");
    // The fault: one sector of the structure as it lies on its side now.
    const auto [sector, named] = StructureSector(row.Where == Side::Dos ? source : copy, row.What);
    const std::uint64_t base = row.Where == Side::Dos ? d0.BootSector : d0.BackupBootSector;
    const std::uint64_t absolute = base + named;
    const std::string fault = "BadReadSectors=" + std::to_string(base + sector);
    ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), row.Where == Side::Dos ? fault : "",
                                        row.Where == Side::Copy ? fault : ""));
    const double lastBackup = DriveHistory.empty() ? 0 : DriveHistory[0].LastBackup;
    const std::string dosBefore = Hash(source), copyBefore = Hash(copy);
    const std::vector<std::uint8_t> tableBefore = ReadSectors(backup, 1, 1);  // C:'s region's table sector

    ClearErrorLog();  // a restore keeps the entries it finds
    switch (row.Op) {
        case Operation::Backup:
            ASSERT_TRUE(BackUpSelectedDrives());
            break;
        case Operation::FilesBackup:
            ASSERT_TRUE(FilesBackup());
            break;
        case Operation::Restore:
            ASSERT_TRUE(Restore());
            break;
        case Operation::Verify:
            VerifyOnly();
            break;
        case Operation::CheckNow:
            RunCheckNow();
            break;
        case Operation::Compare:
            Options.LogIndex = 0;
            ASSERT_TRUE(ComparePartition());
            break;
    }
    const bool writesCopy =
        row.Op == Operation::Backup || row.Op == Operation::FilesBackup || row.Op == Operation::Verify;
    const fs::path written = writesCopy ? CopyPartition("copy-after.img") : DosPartition("dos-after.img");
    const std::vector<std::string> entries = Descriptions();

    switch (row.Expect) {
        case Outcome::SecondCopyUsed: {
            EXPECT_EQ(entries, std::vector<std::string>{});
            ExpectCleanNtfs(written);
            // The written volume is its source's: the DOS side, or for a restore the backed-up one.
            EXPECT_EQ(NtfsDifferences(row.Op == Operation::Restore ? original : source, written),
                      std::vector<std::string>{});
            if (row.Op != Operation::Restore) {
                EXPECT_NE(DriveHistory[0].LastBackup, lastBackup);
            }
            break;
        }
        case Outcome::Stopped: {
            ASSERT_FALSE(entries.empty());
            bool named = false;
            for (const std::string& e : entries)
                named = named || (e.find(row.Entry) != std::string::npos &&
                                  e.find("|" + std::to_string(absolute)) != std::string::npos);
            EXPECT_TRUE(named) << ::testing::PrintToString(entries) << " do not name " << row.Entry << " at "
                               << absolute;
            EXPECT_EQ(Hash(written), writesCopy ? copyBefore : dosBefore);
            if (writesCopy) {
                // Neither the region's table sector (its stamp and status) nor the drive's
                // history calls the copy backed up or verified anew.
                EXPECT_EQ(ReadSectors(backup, 1, 1), tableBefore);
                EXPECT_EQ(DriveHistory[0].LastBackup, lastBackup);
            }
            break;
        }
        case Outcome::Reported: {
            EXPECT_FALSE(entries.empty());
            if (row.Op == Operation::CheckNow) {
                EXPECT_EQ(BadBackupCount, 1) << ErrorText;
            }
            EXPECT_EQ(Hash(DosPartition("dos-after.img")), dosBefore);
            EXPECT_EQ(Hash(CopyPartition("copy-after.img")), copyBefore);
            break;
        }
    }
}

const Row Rows[] = {
    // Backup over an older copy: the DOS side's first records or its mirror unreadable.
    {"BackupDosMftRecord0", Side::Dos, Structure::MftRecord0, Operation::Backup, Outcome::SecondCopyUsed, ""},
    {"BackupDosMftMirror", Side::Dos, Structure::MftMirror, Operation::Backup, Outcome::SecondCopyUsed, ""},
    {"BackupDosVolumeBitmap", Side::Dos, Structure::VolumeBitmap, Operation::Backup, Outcome::Stopped,
     "Volume bitmap unreadable"},
    {"BackupDosMftBitmap", Side::Dos, Structure::MftBitmap, Operation::Backup, Outcome::Stopped,
     "MFT bitmap unreadable"},
    {"BackupDosIndexBlock", Side::Dos, Structure::IndexBlock, Operation::Backup, Outcome::Stopped,
     "Index block of record"},
    {"BackupDosFileRecord", Side::Dos, Structure::FileRecord, Operation::Backup, Outcome::Stopped, "MFT record"},
    // Changed-files backup of the changed DOS side.
    {"FilesBackupDosMftRecord0", Side::Dos, Structure::MftRecord0, Operation::FilesBackup, Outcome::SecondCopyUsed, ""},
    {"FilesBackupDosMftMirror", Side::Dos, Structure::MftMirror, Operation::FilesBackup, Outcome::SecondCopyUsed, ""},
    {"FilesBackupDosVolumeBitmap", Side::Dos, Structure::VolumeBitmap, Operation::FilesBackup, Outcome::Stopped,
     "Volume bitmap unreadable"},
    {"FilesBackupDosMftBitmap", Side::Dos, Structure::MftBitmap, Operation::FilesBackup, Outcome::Stopped,
     "MFT bitmap unreadable"},
    {"FilesBackupDosIndexBlock", Side::Dos, Structure::IndexBlock, Operation::FilesBackup, Outcome::Stopped,
     "Index block of record"},
    {"FilesBackupDosFileRecord", Side::Dos, Structure::FileRecord, Operation::FilesBackup, Outcome::Stopped,
     "MFT record"},
    {"FilesBackupCopyMftRecord0", Side::Copy, Structure::MftRecord0, Operation::FilesBackup, Outcome::SecondCopyUsed,
     ""},
    // The copy's own bad clusters cannot be known: its $BadClus is never rewritten from a list
    // read as empty.
    {"BackupCopyBadClusRecord", Side::Copy, Structure::BadClusRecord, Operation::Backup, Outcome::Stopped,
     "MFT record 8 ($BadClus) unreadable"},
    {"FilesBackupCopyBadClusRecord", Side::Copy, Structure::BadClusRecord, Operation::FilesBackup, Outcome::Stopped,
     "MFT record 8 ($BadClus) unreadable"},
    // Restore of the copy over the changed DOS side.
    {"RestoreCopyMftRecord0", Side::Copy, Structure::MftRecord0, Operation::Restore, Outcome::SecondCopyUsed, ""},
    {"RestoreCopyMftMirror", Side::Copy, Structure::MftMirror, Operation::Restore, Outcome::SecondCopyUsed, ""},
    {"RestoreCopyBootSector", Side::Copy, Structure::BootSector, Operation::Restore, Outcome::SecondCopyUsed, ""},
    {"RestoreCopyVolumeBitmap", Side::Copy, Structure::VolumeBitmap, Operation::Restore, Outcome::Stopped,
     "Volume bitmap unreadable"},
    {"RestoreCopyIndexBlock", Side::Copy, Structure::IndexBlock, Operation::Restore, Outcome::Stopped,
     "Index block of record"},
    {"RestoreCopyFileRecord", Side::Copy, Structure::FileRecord, Operation::Restore, Outcome::Stopped, "MFT record"},
    // The verify scan finds the bad sector; the copy's own $BadClus and $Bitmap take it.
    {"VerifyCopyBadClusRecord", Side::Copy, Structure::BadClusRecord, Operation::Verify, Outcome::Stopped,
     "MFT record 8 unreadable"},
    {"VerifyCopyVolumeBitmap", Side::Copy, Structure::VolumeBitmap, Operation::Verify, Outcome::Stopped,
     "Volume bitmap unreadable"},
    // The checks read and report; they write nothing.
    {"CheckNowCopyBootSector", Side::Copy, Structure::BootSector, Operation::CheckNow, Outcome::Reported, ""},
    {"CheckNowCopyMftRecord0", Side::Copy, Structure::MftRecord0, Operation::CheckNow, Outcome::Reported, ""},
    {"CheckNowCopyVolumeBitmap", Side::Copy, Structure::VolumeBitmap, Operation::CheckNow, Outcome::Reported, ""},
    {"CheckNowCopyIndexBlock", Side::Copy, Structure::IndexBlock, Operation::CheckNow, Outcome::Reported, ""},
    {"CompareDosMftRecord0", Side::Dos, Structure::MftRecord0, Operation::Compare, Outcome::Reported, ""},
    {"CompareDosVolumeBitmap", Side::Dos, Structure::VolumeBitmap, Operation::Compare, Outcome::Reported, ""},
    {"CompareCopyIndexBlock", Side::Copy, Structure::IndexBlock, Operation::Compare, Outcome::Reported, ""},
    {"CompareCopyFileRecord", Side::Copy, Structure::FileRecord, Operation::Compare, Outcome::Reported, ""},
};

INSTANTIATE_TEST_SUITE_P(Faults, NtfsFaultTable, ::testing::ValuesIn(Rows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.Name); });

}  // namespace

namespace {

class NtfsRelocatedClusters : public NtfsFaultTable {};

std::vector<std::uint8_t> Bytes(const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

// A backup moved the MFT's own bitmap off a cluster of the copy that takes no write. A
// changed-files backup afterwards keeps the new place in use and writes the MFT bitmap there,
// although the DOS side's bitmap calls that cluster free and its MFT bitmap lies elsewhere.
TEST_F(NtfsRelocatedClusters, StayInUseThroughAChangedFilesBackup) {
    const LogicalDrive& d = LogicalDrives[0];
    const std::uint64_t spc = d.SectorsPerCluster;
    const std::uint64_t bad = FirstCluster(CopyPartition("copy-before.img"), "0", "$BITMAP");
    const std::string faults = "BadWriteSectors=" + std::to_string(d.BackupBootSector + bad * spc);
    ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), "", faults));
    ASSERT_TRUE(BackUpSelectedDrives());
    ASSERT_EQ(RelocationLog.Count, 1);
    const auto moved = static_cast<std::uint64_t>(RelocationLog.Entries[0].NewCluster);
    ASSERT_NE(moved, 0u);
    ASSERT_EQ(FirstCluster(CopyPartition("copy-relocated.img"), "0", "$BITMAP"), moved);

    // A file grows in place on the DOS side: its record and data, nothing of the MFT's own.
    {
        const fs::path volume = DosPartition("dos-volume.img");
        std::ofstream(folder / "readme.txt") << PatternContent("README.TXT", 5000);
        const ToolResult cp =
            RunTool({"ntfscp", "-f", volume.string(), (folder / "readme.txt").string(), "/README.TXT"});
        ASSERT_TRUE(cp.ok) << cp.output;
        std::fstream image(dos, std::ios::binary | std::ios::in | std::ios::out);
        image.seekp(static_cast<std::streamoff>(layout.partitions[0].bootSector * 512));
        const std::string bytes = ReadWholeFile(volume);
        image.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const fs::path source = DosPartition("dos-changed.img");
    ASSERT_TRUE(ClusterOwnersClear(source, moved));

    ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), "", faults));
    ASSERT_TRUE(FilesBackup());
    EXPECT_EQ(ErrorLog.Count, 0);
    const fs::path copy = CopyPartition("copy-after.img");
    ExpectCleanNtfs(copy);
    EXPECT_TRUE(RunChecked({"ntfscat", copy.string(), "/README.TXT"}) == PatternContent("README.TXT", 5000))
        << "the copy's README.TXT is not the DOS side's";
    // The moved cluster is still the MFT bitmap's, in use in the copy's $Bitmap, and holds the
    // DOS side's MFT bitmap.
    EXPECT_EQ(FirstCluster(copy, "0", "$BITMAP"), moved);
    const std::string bitmap = RunChecked({"ntfscat", "-i", "6", copy.string()});
    ASSERT_GT(bitmap.size(), moved / 8);
    EXPECT_TRUE((static_cast<unsigned char>(bitmap[moved / 8]) >> (moved % 8)) & 1);
    EXPECT_EQ(Bytes(RunChecked({"ntfscat", "-i", "0", "-a", "0xB0", copy.string()})),
              Bytes(RunChecked({"ntfscat", "-i", "0", "-a", "0xB0", source.string()})));
}

// A cluster the copy lists as bad goes to the relocation without being read; when the DOS side
// cannot give its data either, the relocation names it in the error log and leaves the file's
// run list as it was, and no cluster of the copy is filled with zeros in its place.
TEST_F(NtfsRelocatedClusters, ADosClusterThatCannotBeReadIsNotMovedAsZeros) {
    const LogicalDrive& d = LogicalDrives[0];
    const std::uint64_t spc = d.SectorsPerCluster;
    const fs::path source = DosPartition("dos-volume.img");
    const std::vector<VolumeRun> big = AttributeRuns(source, "/BIG.BIN", "$DATA");
    ASSERT_GT(big.front().length, 10u);
    const std::uint64_t x = big.front().lcn + 5;
    // The verify scan lists the cluster in the copy's own $BadClus.
    ASSERT_TRUE(
        LoadDosAndBackupMachine(folder.Path(), "", "BadSectors=" + std::to_string(d.BackupBootSector + x * spc)));
    VerifyOnly();
    ASSERT_EQ(ErrorLog.Count, 0);

    ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), "BadReadSectors=" + std::to_string(d.BootSector + x * spc),
                                        "BadSectors=" + std::to_string(d.BackupBootSector + x * spc)));
    ASSERT_TRUE(BackUpSelectedDrives());
    bool named = false;
    for (int k = 0; k < ErrorLog.Count; ++k) named = named || ErrorLog.Entries[k].Cluster == std::int32_t(x);
    EXPECT_TRUE(named) << ::testing::PrintToString(Descriptions());
    ASSERT_EQ(RelocationLog.Count, 1);
    EXPECT_EQ(RelocationLog.Entries[0].BadCluster, std::int32_t(x));
    EXPECT_EQ(RelocationLog.Entries[0].NewCluster, 0);
    const fs::path copy = CopyPartition("copy-after.img");
    EXPECT_EQ(AttributeRuns(copy, "/BIG.BIN", "$DATA").front().lcn, big.front().lcn);
    EXPECT_TRUE(RunChecked({"ntfscat", copy.string(), "/BIG.BIN"}) == PatternContent("BIG.BIN", 300000))
        << "the copy's BIG.BIN is not the DOS side's";
}

// A damaged DOS volume: a deleted record below BIG.BIN's still holds BIG.BIN's runs, and the
// MFT bitmap calls it in use (as a piece of the bitmap that cannot be read calls every record).
// A cluster of BIG.BIN that the copy cannot take is moved in BIG.BIN's own record, not in the
// deleted one's.
TEST_F(NtfsRelocatedClusters, ADeletedRecordIsNoOwnerOfTheClusterItOnceHeld) {
    const LogicalDrive& d = LogicalDrives[0];
    const std::uint64_t spc = d.SectorsPerCluster, recordSectors = d.SectorsPerMftRecord;
    const fs::path source = DosPartition("dos-volume.img");
    const std::uint64_t big = InodeOf(source, "/", "BIG.BIN");
    const std::string mftBitmap = RunChecked({"ntfscat", "-i", "0", "-a", "0xB0", source.string()});
    std::uint64_t deleted = 16;
    while (deleted < big && (static_cast<unsigned char>(mftBitmap.at(deleted / 8)) >> (deleted % 8)) & 1) ++deleted;
    ASSERT_LT(deleted, big) << "no free record below BIG.BIN's";
    const std::uint64_t mftStart = d.BootSector + AttributeRuns(source, "0", "$DATA").front().lcn * spc;
    std::vector<std::uint8_t> record = ReadSectors(dos, mftStart + big * recordSectors, recordSectors);
    record[22] = static_cast<std::uint8_t>(record[22] & ~1);  // the header's in-use flag
    for (int k = 0; k < 4; ++k) record[44 + k] = static_cast<std::uint8_t>(deleted >> (8 * k));
    PatchBytes(dos, (mftStart + deleted * recordSectors) * 512, record);
    const std::uint64_t bitmapByte =
        (d.BootSector + FirstCluster(source, "0", "$BITMAP") * spc) * 512 + deleted / 8;
    PatchBytes(dos, bitmapByte,
               {static_cast<std::uint8_t>(static_cast<unsigned char>(mftBitmap[deleted / 8]) | (1u << (deleted % 8)))});

    const std::vector<VolumeRun> runs = AttributeRuns(source, "/BIG.BIN", "$DATA");
    const std::uint64_t x = runs.front().lcn + 5;
    ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), "",
                                        "BadWriteSectors=" + std::to_string(d.BackupBootSector + x * spc)));
    ClearErrorLog();
    ASSERT_TRUE(BackUpSelectedDrives());
    EXPECT_EQ(ErrorLog.Count, 0) << ::testing::PrintToString(Descriptions());
    ASSERT_EQ(RelocationLog.Count, 1);
    ASSERT_NE(RelocationLog.Entries[0].NewCluster, 0);
    const fs::path copy = CopyPartition("copy-after.img");
    for (const VolumeRun& r : AttributeRuns(copy, "/BIG.BIN", "$DATA"))
        EXPECT_FALSE(!r.hole && x >= r.lcn && x < r.lcn + r.length) << "BIG.BIN still runs through cluster " << x;
    EXPECT_TRUE(RunChecked({"ntfscat", copy.string(), "/BIG.BIN"}) == PatternContent("BIG.BIN", 300000))
        << "the copy's BIG.BIN is not the DOS side's";
}

// A cluster of BIG.BIN in the copy takes no write, so the backup moves it; BIG.BIN's record in
// the copy's MFT, written whole by the backup, cannot be read back, so neither the cluster's
// owner nor its run list can be known. The record still runs through the bad cluster: the copy
// is left unfinished, with an entry naming the record (the search once passed over it and
// called the copy whole).
TEST_F(NtfsRelocatedClusters, AMovedClusterWhoseRecordCannotBePatchedLeavesTheCopyUnfinished) {
    const LogicalDrive& d = LogicalDrives[0];
    const std::uint64_t spc = d.SectorsPerCluster, recordSectors = d.SectorsPerMftRecord;
    const fs::path source = DosPartition("dos-volume.img");
    const std::uint64_t big = InodeOf(source, "/", "BIG.BIN");
    // BIG.BIN's record in the copy, through the MFT's runs (the MFT grows in pieces).
    std::uint64_t sector = 0, skip = big * recordSectors;
    for (const VolumeRun& r : AttributeRuns(source, "0", "$DATA")) {
        if (skip < r.length * spc) {
            sector = d.BackupBootSector + r.lcn * spc + skip;
            break;
        }
        skip -= r.length * spc;
    }
    ASSERT_NE(sector, 0u);
    const std::uint64_t x = AttributeRuns(source, "/BIG.BIN", "$DATA").front().lcn + 5;
    ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), "",
                                        "BadWriteSectors=" + std::to_string(d.BackupBootSector + x * spc) +
                                            "\nBadReadSectors=" + std::to_string(sector)));
    ClearErrorLog();
    BackUpSelectedDrives();
    const std::vector<std::string> entries = Descriptions();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [&](const std::string& e) {
                                return e.find("MFT record " + std::to_string(big) + " unreadable") !=
                                       std::string::npos;
                            }))
        << ::testing::PrintToString(entries);
    ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), "", ""));
    EXPECT_FALSE(LogicalDrives[0].Flags & FlagBackedUp) << "the copy whose BIG.BIN runs through a bad cluster is whole";
}

// A restore whose DOS side's $BadClus cannot be read goes on, as a DOS drive in that state is what
// a restore is for: the partition becomes the copy's whole, and the log says that the old bad
// clusters were not kept.
TEST_F(NtfsRelocatedClusters, ARestoreOverAnUnreadableBadClusRecordGoesOnAndSaysSo) {
    const LogicalDrive d0 = LogicalDrives[0];
    ChangeDosSide();
    const auto [sector, named] = StructureSector(DosPartition("dos-volume.img"), Structure::BadClusRecord);
    ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), "BadReadSectors=" + std::to_string(d0.BootSector + sector), ""));
    ClearErrorLog();
    ASSERT_TRUE(Restore());
    const std::vector<std::string> entries = Descriptions();
    ASSERT_EQ(entries.size(), 1u) << ::testing::PrintToString(entries);
    EXPECT_NE(entries[0].find("|Restored without its bad-cluster marks|" + std::to_string(d0.BootSector + named)),
              std::string::npos)
        << entries[0];
    const fs::path written = DosPartition("dos-after.img");
    ExpectCleanNtfs(written);
    EXPECT_EQ(NtfsDifferences(original, written), std::vector<std::string>{});
}

// A damaged DOS volume whose boot sectors put $MFTMirr into clusters of BIG.BIN, while record 1
// gives the mirror its own cluster. A $LogFile cluster of the copy takes no write, so the backup
// moves it and rewrites record 2, a mirrored record: the copy of it goes only into the mirror's
// own run, and BIG.BIN's clusters in the copy keep the DOS side's bytes.
TEST_F(NtfsRelocatedClusters, MirrorWritesStayInsideTheMirrorsOwnRun) {
    const LogicalDrive& d = LogicalDrives[0];
    const std::uint64_t spc = d.SectorsPerCluster;
    const fs::path source = DosPartition("dos-volume.img");
    // Found before the damage: the NTFS tools refuse a volume whose mirror is not its MFT's.
    const std::uint64_t big = AttributeRuns(source, "/BIG.BIN", "$DATA").front().lcn + 3;
    const std::uint64_t logFile = FirstCluster(source, "2", "$DATA");
    const std::uint64_t bigBoot = d.BootSector + big * spc;
    const std::vector<std::uint8_t> bigBytes = ReadSectors(dos, bigBoot, spc);
    const std::vector<std::uint8_t> boot = ReadSectors(dos, d.BootSector, 1);
    std::uint64_t total = 0;
    for (int k = 0; k < 8; ++k) total |= std::uint64_t(boot[40 + k]) << (8 * k);
    std::vector<std::uint8_t> mirror(8);
    for (int k = 0; k < 8; ++k) mirror[k] = static_cast<std::uint8_t>(big >> (8 * k));
    for (std::uint64_t at : {d.BootSector, d.BootSector + total}) PatchBytes(dos, at * 512 + 56, mirror);

    ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), "",
                                        "BadWriteSectors=" + std::to_string(d.BackupBootSector + logFile * spc)));
    ASSERT_EQ(LogicalDrives[0].MftMirrorSector, big * spc);
    ClearErrorLog();
    ASSERT_TRUE(BackUpSelectedDrives());
    EXPECT_EQ(ErrorLog.Count, 0) << ::testing::PrintToString(Descriptions());
    ASSERT_EQ(RelocationLog.Count, 1);
    ASSERT_NE(RelocationLog.Entries[0].NewCluster, 0);
    EXPECT_TRUE(ReadSectors(backup, d.BackupBootSector + big * spc, spc) == bigBytes)
        << "a mirrored record was written into BIG.BIN's cluster " << big << " of the copy";
}

}  // namespace

namespace {

class NtfsFolderRestore : public NtfsFaultTable {
protected:
    ToolResult Cli(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {(fs::path(ZELVORIN_BINARY_DIR) / "zelvan-cli").string(), "--machine",
                                         (folder / "machine.ini").string(), "--appdir", folder.Path().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunTool(argv);
    }
};

// An index block of the copy's \Folder cannot be read: the folder's list of files is not all of
// it, and Restore Files on the folder names the read error (it once passed over the block and
// left the files it names out without a word of why).
TEST_F(NtfsFolderRestore, AnUnreadableIndexBlockOfTheCopysFolderFailsTheFolderRestore) {
    const LogicalDrive d = LogicalDrives[0];
    const std::uint64_t block =
        d.BackupBootSector + StructureSector(CopyPartition("copy-volume.img"), Structure::IndexBlock).first;
    ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), "", "BadReadSectors=" + std::to_string(block)));
    const ToolResult restored = Cli({"restore-files", "C:\\Folder", "--yes"});
    EXPECT_EQ(restored.exitStatus, 1) << restored.output;
    EXPECT_NE(restored.output.find("Read error on Backup drive"), std::string::npos) << restored.output;
    EXPECT_NE(Cli({"log", "errors"}).output.find("File error"), std::string::npos);
}

}  // namespace

namespace {

class NtfsMirroredRecords : public NtfsFaultTable {
protected:
    std::uint64_t RecordSector(std::uint64_t r) const {
        const LogicalDrive& d = LogicalDrives[0];
        return d.MftSector + r * d.SectorsPerMftRecord;
    }
    std::uint64_t MirrorRecordSector(std::uint64_t r) const {
        const LogicalDrive& d = LogicalDrives[0];
        return d.MftMirrorSector + r * d.SectorsPerMftRecord;
    }
    // The drive stopped with an entry naming `what` at `lba`, and `written` (the disk the
    // operation writes) keeps every byte.
    void ExpectStopped(const std::string& what, std::uint64_t lba, const fs::path& written, const std::string& before) {
        bool named = false;
        for (const std::string& e : Descriptions())
            named = named || (e.find(what) != std::string::npos && e.find("|" + std::to_string(lba)) != std::string::npos);
        EXPECT_TRUE(named) << ::testing::PrintToString(Descriptions()) << " do not name " << what << " at " << lba;
        EXPECT_EQ(Hash(written), before) << "the stopped drive's side changed";
    }
};

// MFT record 2 of the DOS side cannot be read and the mirror's copy of it is no record (its
// signature wiped): the backup stops for the drive instead of copying the mirror's bytes.
TEST_F(NtfsMirroredRecords, AMirrorRecordThatIsNoRecordDoesNotStandInForAnUnreadableOne) {
    const LogicalDrive d = LogicalDrives[0];
    ChangeDosSide();
    PatchBytes(dos, (d.BootSector + MirrorRecordSector(2)) * 512, {0, 0, 0, 0});
    const std::uint64_t failed = d.BootSector + RecordSector(2);
    ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), "BadReadSectors=" + std::to_string(failed), ""));
    const double lastBackup = DriveHistory[0].LastBackup;
    const std::string copyBefore = Hash(CopyPartition("copy-before.img"));
    const std::vector<std::uint8_t> tableBefore = ReadSectors(backup, 1, 1);
    ClearErrorLog();
    ASSERT_TRUE(BackUpSelectedDrives());
    ExpectStopped("MFT record 2 unreadable, mirror damaged", failed, CopyPartition("copy-after.img"), copyBefore);
    EXPECT_EQ(ReadSectors(backup, 1, 1), tableBefore);
    EXPECT_EQ(DriveHistory[0].LastBackup, lastBackup);
}

// The verify finds a bad cluster in the copy, and the copy's $BadClus record takes no write: the
// findings are not recorded, so the region is not stamped verified, the bitmap is left as it
// was, and the error log names the record.
TEST_F(NtfsMirroredRecords, AVerifyWhoseBadClusRewriteFailsIsNotVerified) {
    const LogicalDrive d = LogicalDrives[0];
    const fs::path copy = CopyPartition("copy-before.img");
    const std::uint64_t badClus = d.BackupBootSector + StructureSector(copy, Structure::BadClusRecord).first;
    const std::uint64_t x = AttributeRuns(copy, "/BIG.BIN", "$DATA").front().lcn + 5;
    // The region as never verified, so that a stamp would show.
    std::vector<std::uint8_t> table = ReadSectors(backup, 1, 1);
    table[505] &= static_cast<std::uint8_t>(~0x10);
    PatchBytes(backup, 512, table);
    ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), "",
                                        "BadWriteSectors=" + std::to_string(badClus) +
                                            "\nBadSectors=" + std::to_string(d.BackupBootSector + x * d.SectorsPerCluster)));
    const std::string copyBefore = Hash(copy);
    ClearErrorLog();
    VerifyOnly();
    ExpectStopped("MFT record 8 ($BadClus) not written", badClus, CopyPartition("copy-after.img"), copyBefore);
    EXPECT_EQ(ReadSectors(backup, 1, 1)[505] & 0x10, 0) << "the region was stamped verified";
}

// The same faults on a volume of 16 KB clusters, whose mirror holds records 0 to 15.
class NtfsLargeClusters : public NtfsMirroredRecords {
protected:
    const BuiltDisks& Built() const override { return LargeClusterDisks(); }
};

// The root folder (record 5, one of the mirrored records) has an index block the source cannot
// read: the backup and the restore stop before they write, as for any other folder.
TEST_F(NtfsLargeClusters, AnUnreadableRootIndexBlockStopsBackupAndRestore) {
    const LogicalDrive d = LogicalDrives[0];
    ASSERT_EQ(d.SectorsPerCluster, 32u);
    ChangeDosSide();
    {
        SCOPED_TRACE("backup");
        const std::uint64_t block = d.BootSector + FirstCluster(DosPartition("dos-volume.img"), "5", "$INDEX_ALLOCATION") *
                                                       d.SectorsPerCluster;
        ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), "BadReadSectors=" + std::to_string(block + 1), ""));
        const double lastBackup = DriveHistory[0].LastBackup;
        const std::vector<std::uint8_t> tableBefore = ReadSectors(backup, 1, 1);
        const std::string copyBefore = Hash(CopyPartition("copy-before.img"));
        ClearErrorLog();
        ASSERT_TRUE(BackUpSelectedDrives());
        ExpectStopped("Index block of record 5", block, CopyPartition("copy-after.img"), copyBefore);
        EXPECT_EQ(ReadSectors(backup, 1, 1), tableBefore);
        EXPECT_EQ(DriveHistory[0].LastBackup, lastBackup);
    }
    {
        SCOPED_TRACE("restore");
        const std::uint64_t block = d.BackupBootSector + FirstCluster(CopyPartition("copy-volume.img"), "5",
                                                                      "$INDEX_ALLOCATION") *
                                                             d.SectorsPerCluster;
        ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), "", "BadReadSectors=" + std::to_string(block + 1)));
        const std::string dosBefore = Hash(DosPartition("dos-before.img"));
        ClearErrorLog();
        ASSERT_TRUE(Restore());
        ExpectStopped("Index block of record 5", block, DosPartition("dos-after.img"), dosBefore);
    }
}

// The DOS side's $MFTMirr says it holds four records (as some formatters make it on volumes of
// large clusters), and the rest of its cluster holds an older record 5. When the MFT's record 5
// cannot be read, that older one does not stand in for it: the backup stops.
TEST_F(NtfsLargeClusters, RecordsPastTheMirrorsOwnSizeComeOnlyFromTheMft) {
    const LogicalDrive d = LogicalDrives[0];
    const std::vector<std::uint8_t> olderRoot =
        ReadSectors(dos, d.BootSector + RecordSector(5), d.SectorsPerMftRecord);
    ChangeDosSide();
    // Record 1's unnamed $DATA: data and initialized size of four records, in the MFT and in
    // the mirror (the fields lie in the record's first sector, away from the update sequence).
    for (std::uint64_t at : {RecordSector(1), MirrorRecordSector(1)}) {
        std::vector<std::uint8_t> record = ReadSectors(dos, d.BootSector + at, d.SectorsPerMftRecord);
        std::vector<std::uint8_t> fixed = record;
        ASSERT_TRUE(ApplyFixups(fixed));
        std::vector<AttributeRef> attributes;
        WalkAttributes(fixed, attributes);
        const auto data = std::find_if(attributes.begin(), attributes.end(), [](const AttributeRef& a) {
            return a.Type == AttrData && a.NonResident && a.Name.empty();
        });
        ASSERT_NE(data, attributes.end());
        ASSERT_LT(data->Offset + 64, 510u);
        const std::uint64_t four = 4ull * d.SectorsPerMftRecord * 512;
        for (std::size_t field : {48u, 56u})
            for (int k = 0; k < 8; ++k) record[data->Offset + field + k] = static_cast<std::uint8_t>(four >> (8 * k));
        PatchBytes(dos, (d.BootSector + at) * 512, record);
    }
    PatchBytes(dos, (d.BootSector + MirrorRecordSector(5)) * 512, olderRoot);
    const std::uint64_t failed = d.BootSector + RecordSector(5);
    ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), "BadReadSectors=" + std::to_string(failed), ""));
    const std::string copyBefore = Hash(CopyPartition("copy-before.img"));
    ClearErrorLog();
    ASSERT_TRUE(BackUpSelectedDrives());
    ExpectStopped("MFT record 5 unreadable", failed, CopyPartition("copy-after.img"), copyBefore);
}

// The sector of the copy where its $MFTMirr lies takes no write: the relocation moves the
// mirror, and every mirrored record written afterwards ($BadClus, rewritten with the bad
// cluster) goes to the new place, so that the copy's mirror matches its MFT.
TEST_F(NtfsLargeClusters, AMovedMirrorTakesTheRecordsWrittenAfterTheMove) {
    const LogicalDrive d = LogicalDrives[0];
    ChangeDosSide();
    const std::uint64_t mirror = d.BackupBootSector + d.MftMirrorSector;
    ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), "", "BadWriteSectors=" + std::to_string(mirror)));
    ClearErrorLog();
    ASSERT_TRUE(BackUpSelectedDrives());
    EXPECT_EQ(ErrorLog.Count, 0) << ::testing::PrintToString(Descriptions());
    ASSERT_EQ(RelocationLog.Count, 1);
    EXPECT_EQ(RelocationLog.Entries[0].BadCluster, std::int32_t(d.MftMirrorSector / d.SectorsPerCluster));
    ASSERT_NE(RelocationLog.Entries[0].NewCluster, 0);
    const fs::path copy = CopyPartition("copy-after.img");
    EXPECT_EQ(FirstCluster(copy, "1", "$DATA"), std::uint64_t(RelocationLog.Entries[0].NewCluster));
    ExpectCleanNtfs(copy);
    // Record by record, the mirror at its new place is the MFT's first records.
    const std::uint64_t moved = std::uint64_t(RelocationLog.Entries[0].NewCluster) * d.SectorsPerCluster;
    for (std::uint64_t r = 0; r < 16; ++r)
        EXPECT_TRUE(ReadSectors(copy, moved + MirrorRecordSector(r) - d.MftMirrorSector, d.SectorsPerMftRecord) ==
                    ReadSectors(copy, RecordSector(r), d.SectorsPerMftRecord))
            << "record " << r << " of the moved mirror differs from the MFT's";
}

// The same move of the mirror, while the copy's backup boot sector, written whole by the backup,
// cannot be read back to take the mirror's new place: the copy is left unfinished with an entry
// naming that sector (the patch once passed over it, and the copy was called whole while its
// backup boot sector named the cluster the mirror had left).
TEST_F(NtfsLargeClusters, ABootSectorThatCannotTakeTheMovedMirrorLeavesTheCopyUnfinished) {
    const LogicalDrive d = LogicalDrives[0];
    ChangeDosSide();
    const std::vector<std::uint8_t> boot = ReadSectors(dos, d.BootSector, 1);
    std::uint64_t total = 0;
    for (int k = 0; k < 8; ++k) total |= std::uint64_t(boot[40 + k]) << (8 * k);
    const std::uint64_t alternate = d.BackupBootSector + total;
    ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), "",
                                        "BadWriteSectors=" + std::to_string(d.BackupBootSector + d.MftMirrorSector) +
                                            "\nBadReadSectors=" + std::to_string(alternate)));
    ClearErrorLog();
    ASSERT_TRUE(BackUpSelectedDrives());
    ASSERT_EQ(RelocationLog.Count, 1);
    ASSERT_NE(RelocationLog.Entries[0].NewCluster, 0);
    const std::vector<std::string> entries = Descriptions();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const std::string& e) {
        return e.find("Boot sector to patch unreadable|" + std::to_string(alternate)) != std::string::npos;
    })) << ::testing::PrintToString(entries);
    ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), "", ""));
    EXPECT_FALSE(LogicalDrives[0].Flags & FlagBackedUp)
        << "the copy whose backup boot sector names the mirror's old cluster is whole";
}

}  // namespace
