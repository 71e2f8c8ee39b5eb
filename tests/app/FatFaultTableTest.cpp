// The FAT structures of a drive, on the DOS side and on its copy, made unreadable through the
// machine file's fault map (or damaged in one field) under each operation that reads them:
// backup, files backup, verify, restore, the integrity check and the comparison. Each row
// asserts its outcome through zelvan-cli: either the redundant second FAT gave the right
// result (judged by fsck.fat -n and mtools), or the operation stopped for that drive with an
// error-log entry naming the structure, and the side it would have written kept every byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/support/OutsideJudges.h"
#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"

using namespace zelvorin::testsupport;
namespace fs = std::filesystem;

namespace {

const fs::path CliProgram = fs::path(ZELVORIN_BINARY_DIR) / "zelvan-cli";

// C: has nested folders and a file of many clusters; D: is a second drive, so that a run
// stopped on C: is seen to go on with D:.
const char* const DosDescription = R"({
  "cylinders": 20, "heads": 16, "sectors_per_track": 63, "disk_signature": "5A454C58",
  "partitions": [
    {"fs": "fat16", "type": 6, "cylinders": 9, "label": "DRIVE C", "serial": "1E5C-0B01", "sectors_per_cluster": 1,
     "items": [
       {"path": "WINNT", "folder": true, "date": "1997-11-20 08:00:00"},
       {"path": "WINNT/system32", "folder": true, "date": "1997-11-20 08:01:00"},
       {"path": "WINNT/system32/atapi.sys", "size": 21264, "date": "1996-10-14 01:38:00"},
       {"path": "WINNT/win.ini", "content": "[windows]\r\n", "date": "1998-06-01 08:30:00"},
       {"path": "IO.SYS", "size": 40566, "date": "1996-08-24 11:11:10", "attributes": "RHS"}]},
    {"fs": "fat16", "type": 6, "cylinders": 7, "label": "DATA", "serial": "2B7D-12C4", "sectors_per_cluster": 1,
     "items": [{"path": "Survey.csv", "size": 30000, "date": "1998-04-30 18:00:00"}]}
  ]})";
constexpr std::uint32_t BackupCylinders = 20;
constexpr std::uint64_t TrackSectors = 63;
constexpr std::uint64_t CylinderSize = 16 * 63;

std::uint32_t Le16At(const std::vector<std::uint8_t>& b, std::size_t o) { return b[o] | b[o + 1] << 8; }
std::uint32_t Le32At(const std::vector<std::uint8_t>& b, std::size_t o) {
    return Le16At(b, o) | Le16At(b, o + 2) << 16;
}

void PatchBytes(const fs::path& image, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
void PatchLe16(const fs::path& image, std::uint64_t offset, std::uint32_t v) {
    PatchBytes(image, offset, {std::uint8_t(v), std::uint8_t(v >> 8)});
}

// One FAT16 volume's places, read from its own boot sector.
struct Volume {
    std::uint64_t Boot = 0, Fat1 = 0, Fat2 = 0, Root = 0, Data = 0, Sectors = 0;
    std::uint32_t SectorsPerFat = 0, RootSectors = 0;

    std::uint64_t ClusterSector(std::uint32_t c) const { return Data + (c - 2); }  // one sector per cluster
    std::string FatSpan(std::uint64_t first) const {
        return std::to_string(first) + "-" + std::to_string(first + SectorsPerFat - 1);
    }
};
Volume ReadVolume(const fs::path& image, std::uint64_t boot) {
    const auto b = ReadSectors(image, boot, 1);
    Volume v;
    v.Boot = boot;
    v.SectorsPerFat = Le16At(b, 22);
    v.RootSectors = Le16At(b, 17) * 32 / 512;
    v.Fat1 = boot + Le16At(b, 14);
    v.Fat2 = v.Fat1 + v.SectorsPerFat;
    v.Root = v.Fat2 + v.SectorsPerFat;
    v.Data = v.Root + v.RootSectors;
    v.Sectors = Le16At(b, 19) != 0 ? Le16At(b, 19) : Le32At(b, 32);
    return v;
}

// The first cluster of the entry `name` (8.3, padded) in a folder's sectors.
std::uint32_t EntryCluster(const std::vector<std::uint8_t>& folder, const std::string& name) {
    for (std::size_t o = 0; o + 32 <= folder.size(); o += 32)
        if (std::string(folder.begin() + std::ptrdiff_t(o), folder.begin() + std::ptrdiff_t(o + 11)) == name)
            return Le16At(folder, o + 26);
    return 0;
}

std::uint32_t FatEntry(const fs::path& image, std::uint64_t fatSector, std::uint32_t entry) {
    return Le16At(ReadSectors(image, fatSector + entry / 256, 1), (entry % 256) * 2);
}
// Which disk an operation writes, and so must keep every byte of when it stops.
enum class Written { DosDisk, BackupDisk };
// What a row expects.
enum class Outcome {
    Stopped,  // the drive was left alone: the disk it writes is unchanged, the log names why
    Whole,    // the operation finished (from the second FAT where the first failed): C: is whole
};

// The rows of the table arrange their faults through the fixture's members.
class FatFaultTable : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        baseline = new TestFolder;
        const fs::path dir = baseline->Path();
        ASSERT_TRUE(BuildDisk(DosDescription, dir / "dos.img", dir / "dos.layout").ok);
        ASSERT_TRUE(BuildBackupDisk(dir / "backup.img", dir / "dos.img", BackupCylinders).ok);
        layout = *ReadLayout(dir / "dos.layout");
        ASSERT_EQ(layout.partitions.size(), 2u);
        std::ofstream(dir / "machine.ini") << "[PhysicalDrive0]\nPath=dos.img\n[PhysicalDrive1]\nPath=backup.img\n";
        const ToolResult backup = RunTool(
            {CliProgram.string(), "--machine", (dir / "machine.ini").string(), "--appdir", dir.string(), "backup"});
        ASSERT_EQ(backup.exitStatus, 0) << backup.output;
        // The selection holds from one run to the next: no select-all at start.
        std::string settings = ReadWholeFile(dir / "Zelvorin.ini");
        const std::string key = "[Options]\nFlag=";
        const std::size_t at = settings.find(key);
        ASSERT_NE(at, std::string::npos) << settings;
        const std::size_t value = at + key.size();
        const std::size_t end = settings.find('\n', value);
        settings.replace(value, end - value, std::to_string(std::stol(settings.substr(value, end - value)) | 8));
        std::ofstream(dir / "Zelvorin.ini", std::ios::trunc) << settings;
    }
    static void TearDownTestSuite() {
        delete baseline;
        baseline = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(baseline, nullptr);
        for (const char* name : {"dos.img", "backup.img", "machine.ini", "Zelvorin.ini"})
            fs::copy_file(baseline->File(name), folder / name, fs::copy_options::overwrite_existing);
        dosC = ReadVolume(folder / "dos.img", layout.partitions[0].bootSector);
        dosD = ReadVolume(folder / "dos.img", layout.partitions[1].bootSector);
        copyC = ReadVolume(folder / "backup.img", TrackSectors);
        const std::uint64_t regionC =
            (layout.partitions[0].totalSectors + TrackSectors + CylinderSize - 1) / CylinderSize * CylinderSize;
        copyD = ReadVolume(folder / "backup.img", regionC + TrackSectors);
    }

    ToolResult Cli(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        std::vector<std::string> argv = {CliProgram.string(), "--machine", (folder / "machine.ini").string(),
                                         "--appdir", folder.Path().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunTool(argv, env);
    }

    // The fault map of the machine: sector lists ("10-20,30") for each disk.
    void Faults(const std::string& dosBadReads, const std::string& backupBadReads) {
        std::ofstream(folder / "machine.ini", std::ios::trunc)
            << "[PhysicalDrive0]\nPath=dos.img\n"
            << (dosBadReads.empty() ? "" : "BadReadSectors=" + dosBadReads + "\n")
            << "[PhysicalDrive1]\nPath=backup.img\n"
            << (backupBadReads.empty() ? "" : "BadReadSectors=" + backupBadReads + "\n");
    }

    void SelectOnly(const std::string& letters) {
        std::string settings = ReadWholeFile(folder / "Zelvorin.ini");
        for (char l : std::string("CD")) {
            const std::string key = std::string("[Drive ") + l + ":]\nFlag=";
            const std::size_t at = settings.find(key);
            ASSERT_NE(at, std::string::npos) << settings;
            const std::size_t value = at + key.size();
            settings.replace(value, settings.find('\n', value) - value,
                             letters.find(l) != std::string::npos ? "4" : "0");
        }
        std::ofstream(folder / "Zelvorin.ini", std::ios::trunc) << settings;
    }

    // A partition or copy extracted into a file of its own, for the outside tools.
    fs::path Extract(const char* image, const Volume& v, const char* name) {
        const fs::path out = folder / name;
        EXPECT_TRUE(ExtractSectors(folder / image, v.Boot, v.Sectors, out));
        return out;
    }

    std::uint32_t WinntCluster(const char* image, const Volume& v) {
        return EntryCluster(ReadSectors(folder / image, v.Root, v.RootSectors), "WINNT      ");
    }
    std::uint32_t IoSysCluster(const char* image, const Volume& v) {
        return EntryCluster(ReadSectors(folder / image, v.Root, v.RootSectors), "IO      SYS");
    }

    // C:'s tree as the builder made it, as mtools sees it.
    std::string BaselineTreeOfC() {
        const fs::path out = folder / "baselineC.img";
        EXPECT_TRUE(ExtractSectors(baseline->File("dos.img"), dosC.Boot, dosC.Sectors, out));
        return FatTree(out);
    }

    static TestFolder* baseline;
    static DiskLayout layout;

    TestFolder folder;
    Volume dosC, dosD, copyC, copyD;
};

TestFolder* FatFaultTable::baseline = nullptr;
DiskLayout FatFaultTable::layout;

struct FaultRow {
    const char* id;
    std::vector<std::string> command;
    std::string selected;
    Written written;
    Outcome outcome;
    // Sets the fault map or damages a field.
    std::function<void(FatFaultTable&)> arrange;
    // What the command's output or its saved error log says.
    const char* logSays;
};

// The sectors of a volume's first FAT, and of both, as a fault-map list.
std::string FirstFat(const Volume& v) { return v.FatSpan(v.Fat1); }
std::string BothFats(const Volume& v) { return v.FatSpan(v.Fat1) + "," + v.FatSpan(v.Fat2); }

// IO.SYS's chain on the copy made to loop back into itself, in both FATs.
void LoopCopyChain(FatFaultTable& t) {
    const Volume& c = t.copyC;
    const fs::path image = t.folder / "backup.img";
    const std::uint32_t io = EntryCluster(ReadSectors(image, c.Root, c.RootSectors), "IO      SYS");
    ASSERT_GE(io, 2u);
    for (std::uint64_t fat : {c.Fat1, c.Fat2}) PatchLe16(image, fat * 512 + 2ull * (io + 3), io + 1);
}

// WINNT\WIN.INI on the copy made to start inside IO.SYS's chain: two entries share clusters.
void CrossLinkCopyChains(FatFaultTable& t) {
    const Volume& c = t.copyC;
    const fs::path image = t.folder / "backup.img";
    const std::uint32_t io = EntryCluster(ReadSectors(image, c.Root, c.RootSectors), "IO      SYS");
    const std::uint32_t winnt = t.WinntCluster("backup.img", c);
    ASSERT_GE(io, 2u);
    ASSERT_GE(winnt, 2u);
    const auto folder = ReadSectors(image, c.ClusterSector(winnt), 1);
    for (std::size_t o = 0; o + 32 <= folder.size(); o += 32)
        if (std::string(folder.begin() + std::ptrdiff_t(o), folder.begin() + std::ptrdiff_t(o + 11)) == "WIN     INI")
            PatchLe16(image, c.ClusterSector(winnt) * 512 + o + 26, io + 5);
}

const std::vector<FaultRow>& Rows() {
    static const std::vector<FaultRow> rows = {
        // The copy's first FAT: the second one restores C: whole (see CopyFirstFatUnreadable).
        {"CopyFirstFatUnreadable_Restore",
         {"restore", "--yes"},
         "C",
         Written::DosDisk,
         Outcome::Whole,
         [](FatFaultTable& t) { t.Faults("", FirstFat(t.copyC)); },
         "First FAT unreadable, second FAT used"},
        // Both of the copy's FATs, a folder cluster, the root folder: C: keeps every byte.
        {"CopyBothFatsUnreadable_Restore",
         {"restore", "--yes"},
         "C",
         Written::DosDisk,
         Outcome::Stopped,
         [](FatFaultTable& t) { t.Faults("", BothFats(t.copyC)); },
         "First and second FAT unreadable"},
        {"CopyFolderClusterUnreadable_Restore",
         {"restore", "--yes"},
         "C",
         Written::DosDisk,
         Outcome::Stopped,
         [](FatFaultTable& t) {
             t.Faults("", std::to_string(t.copyC.ClusterSector(t.WinntCluster("backup.img", t.copyC))));
         },
         "Folder cluster unreadable"},
        {"CopyRootUnreadable_Restore",
         {"restore", "--yes"},
         "C",
         Written::DosDisk,
         Outcome::Stopped,
         [](FatFaultTable& t) { t.Faults("", std::to_string(t.copyC.Root)); },
         "Root folder unreadable"},
        // Both FATs of the DOS side, whose root is spoiled too: the restore writes C: whole from
        // the copy without them (it takes only their bad marks) and says so.
        {"DosBothFatsUnreadable_Restore",
         {"restore", "--yes"},
         "C",
         Written::DosDisk,
         Outcome::Whole,
         [](FatFaultTable& t) {
             PatchBytes(t.folder / "dos.img", t.dosC.Root * 512, std::vector<std::uint8_t>(512, 0xE5));
             t.Faults(BothFats(t.dosC), "");
         },
         "Restored without its bad-cluster marks"},
        // The copy's own structures damaged: never restored.
        {"CopySectorsPerClusterZero_Restore",
         {"restore", "--yes"},
         "C",
         Written::DosDisk,
         Outcome::Stopped,
         [](FatFaultTable& t) { PatchBytes(t.folder / "backup.img", t.copyC.Boot * 512 + 13, {0}); },
         "Sectors per cluster zero"},
        {"CopyChainLoops_Restore",
         {"restore", "--yes"},
         "C",
         Written::DosDisk,
         Outcome::Stopped,
         LoopCopyChain,
         "Chain shares a cluster"},
        // The DOS side's first FAT: the backup reads the second. The copy's FATs are blanked
        // first, so that only a backup that read the second DOS FAT makes the copy whole.
        {"DosFirstFatUnreadable_Backup",
         {"backup"},
         "C",
         Written::BackupDisk,
         Outcome::Whole,
         [](FatFaultTable& t) {
             const std::vector<std::uint8_t> zeros(std::size_t(t.copyC.SectorsPerFat) * 512, 0);
             PatchBytes(t.folder / "backup.img", t.copyC.Fat1 * 512, zeros);
             PatchBytes(t.folder / "backup.img", t.copyC.Fat2 * 512, zeros);
             t.Faults(FirstFat(t.dosC), "");
         },
         "First FAT unreadable, second FAT used"},
        // Both DOS FATs, a DOS folder cluster, the DOS root: the copy keeps every byte.
        {"DosBothFatsUnreadable_Backup",
         {"backup"},
         "C",
         Written::BackupDisk,
         Outcome::Stopped,
         [](FatFaultTable& t) { t.Faults(BothFats(t.dosC), ""); },
         "First and second FAT unreadable"},
        {"DosBothFatsUnreadable_FilesBackup",
         {"files-backup", "C:"},
         "C",
         Written::BackupDisk,
         Outcome::Stopped,
         [](FatFaultTable& t) { t.Faults(BothFats(t.dosC), ""); },
         "First and second FAT unreadable"},
        {"DosFolderClusterUnreadable_Backup",
         {"backup"},
         "C",
         Written::BackupDisk,
         Outcome::Stopped,
         [](FatFaultTable& t) {
             t.Faults(std::to_string(t.dosC.ClusterSector(t.WinntCluster("dos.img", t.dosC))), "");
         },
         "Folder cluster unreadable"},
        {"DosFolderClusterUnreadable_FilesBackup",
         {"files-backup", "C:"},
         "C",
         Written::BackupDisk,
         Outcome::Stopped,
         [](FatFaultTable& t) {
             t.Faults(std::to_string(t.dosC.ClusterSector(t.WinntCluster("dos.img", t.dosC))), "");
         },
         "Folder cluster unreadable"},
        {"DosRootUnreadable_FilesBackup",
         {"files-backup", "C:"},
         "C",
         Written::BackupDisk,
         Outcome::Stopped,
         [](FatFaultTable& t) { t.Faults(std::to_string(t.dosC.Root), ""); },
         "Root folder unreadable"},
        // The copy's first FAT under verify: the second stands in, the copy stays whole.
        {"CopyFirstFatUnreadable_Verify",
         {"verify"},
         "C",
         Written::BackupDisk,
         Outcome::Whole,
         [](FatFaultTable& t) { t.Faults("", FirstFat(t.copyC)); },
         "First FAT verify error"},
        {"CopyBothFatsUnreadable_Verify",
         {"verify"},
         "C",
         Written::BackupDisk,
         Outcome::Stopped,
         [](FatFaultTable& t) { t.Faults("", BothFats(t.copyC)); },
         "Second FAT verify error"},
        // A DOS boot field changed (a longer FAT, which passes the boot sector's checks): the
        // verify reads and writes the copy by the copy's own boot sector.
        {"DosSectorsPerFatChanged_Verify",
         {"verify"},
         "C",
         Written::BackupDisk,
         Outcome::Whole,
         [](FatFaultTable& t) { PatchLe16(t.folder / "dos.img", t.dosC.Boot * 512 + 22, t.copyC.SectorsPerFat + 22); },
         ""},
        // The integrity check of a copy whose own structures are damaged.
        {"CopySectorsPerClusterZero_CheckNow",
         {"check-now"},
         "C",
         Written::BackupDisk,
         Outcome::Stopped,
         [](FatFaultTable& t) { PatchBytes(t.folder / "backup.img", t.copyC.Boot * 512 + 13, {0}); },
         "Sectors per cluster zero"},
        {"CopyChainLoops_CheckNow",
         {"check-now"},
         "C",
         Written::BackupDisk,
         Outcome::Stopped,
         LoopCopyChain,
         "Chain shares a cluster"},
        {"CopyChainsCrossLinked_CheckNow",
         {"check-now"},
         "C",
         Written::BackupDisk,
         Outcome::Stopped,
         CrossLinkCopyChains,
         "Chain shares a cluster"},
        // The comparison names unreadable DOS FATs instead of comparing nothing.
        {"DosBothFatsUnreadable_Compare",
         {"compare", "C:"},
         "C",
         Written::BackupDisk,
         Outcome::Stopped,
         [](FatFaultTable& t) { t.Faults(BothFats(t.dosC), ""); },
         "First and second FAT unreadable"},
        // A data cluster the comparison cannot read on either side is counted and named, never
        // passed over as if it matched.
        {"CopyDataClusterUnreadable_Compare",
         {"compare", "C:"},
         "C",
         Written::BackupDisk,
         Outcome::Stopped,
         [](FatFaultTable& t) { t.Faults("", std::to_string(t.copyC.ClusterSector(t.IoSysCluster("backup.img", t.copyC) + 2))); },
         "Cluster unreadable on the BACKUP drive"},
        {"DosDataClusterUnreadable_Compare",
         {"compare", "C:"},
         "C",
         Written::BackupDisk,
         Outcome::Stopped,
         [](FatFaultTable& t) { t.Faults(std::to_string(t.dosC.ClusterSector(t.IoSysCluster("dos.img", t.dosC) + 2)), ""); },
         "Cluster unreadable on the DOS drive"},
    };
    return rows;
}

class FatFaultRows : public FatFaultTable, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(FatFaultRows, EndRightFromTheSecondFatOrStopWithTheWrittenSideUntouched) {
    const FaultRow& row = Rows()[GetParam()];
    SCOPED_TRACE(row.id);
    SelectOnly(row.selected);
    row.arrange(*this);
    const fs::path written = folder / (row.written == Written::DosDisk ? "dos.img" : "backup.img");
    const std::string before = ReadWholeFile(written);

    const ToolResult r = Cli(row.command);
    EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("runtime error"), std::string::npos) << r.output;
    const std::string said = r.output + Cli({"log", "errors"}).output;
    if (*row.logSays) {
        EXPECT_NE(said.find(row.logSays), std::string::npos) << said;
    }

    if (row.outcome == Outcome::Stopped) {
        EXPECT_EQ(ReadWholeFile(written), before) << "the stopped drive's side changed";
        EXPECT_EQ(said.find("No Errors found"), std::string::npos) << said;
        return;
    }
    // The redundant FAT gave the whole result: C: as the builder made it, on either side.
    const Volume& result = row.written == Written::DosDisk ? dosC : copyC;
    const fs::path image = Extract(row.written == Written::DosDisk ? "dos.img" : "backup.img", result, "result.img");
    ExpectCleanFat(image);
    EXPECT_EQ(FatTree(image), BaselineTreeOfC());
}

INSTANTIATE_TEST_SUITE_P(Fat, FatFaultRows, ::testing::Range<std::size_t>(0, Rows().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(Rows()[info.param].id);
                         });

TEST_F(FatFaultTable, BothFatsOfTheCopyUnreadableStopCAndTheRestoreGoesOnWithD) {
    SelectOnly("CD");
    Faults("", BothFats(copyC));
    // D:'s root region spoiled on the DOS disk: only a restore of D: mends it.
    PatchBytes(folder / "dos.img", dosD.Root * 512, std::vector<std::uint8_t>(512, 0xE5));
    const std::string cBefore = ReadWholeFile(Extract("dos.img", dosC, "before.img"));
    Cli({"restore", "--yes"});
    EXPECT_EQ(ReadWholeFile(Extract("dos.img", dosC, "after.img")), cBefore);
    EXPECT_EQ(ReadSectors(folder / "dos.img", dosD.Root, 1), ReadSectors(folder / "backup.img", copyD.Root, 1));
    EXPECT_NE(Cli({"log", "errors"}).output.find("First and second FAT unreadable"), std::string::npos);
}

TEST_F(FatFaultTable, VolumeStateMarksTravelToTheCopyAndBack) {
    auto setEntryOne = [&](const char* image, const Volume& v, std::uint32_t value) {
        for (std::uint64_t fat : {v.Fat1, v.Fat2}) PatchLe16(folder / image, fat * 512 + 2, value);
    };
    auto entryOne = [&](const char* image, const Volume& v) {
        return std::pair{FatEntry(folder / image, v.Fat1, 1), FatEntry(folder / image, v.Fat2, 1)};
    };
    const std::pair dirty{0x7FFFu, 0x7FFFu};
    const std::pair hardError{0x3FFFu, 0x3FFFu};

    // Not unmounted cleanly: the backup keeps the mark.
    SelectOnly("C");
    setEntryOne("dos.img", dosC, 0x7FFF);
    ASSERT_EQ(Cli({"backup"}).exitStatus, 0);
    EXPECT_EQ(entryOne("backup.img", copyC), dirty);

    // A changed-files backup carries the DOS volume's marks too.
    setEntryOne("dos.img", dosC, 0x3FFF);
    Cli({"files-backup", "C:"});
    EXPECT_EQ(entryOne("backup.img", copyC), hardError);

    // And a restore gives the copy's marks back to the DOS volume.
    setEntryOne("dos.img", dosC, 0xFFFF);
    Cli({"restore", "--yes"});
    EXPECT_EQ(entryOne("dos.img", dosC), hardError);
}

// No file of C: changed, only its volume's state marks (it was not unmounted cleanly): the
// files backup gives the copy's first FAT sector the marks. Killed after any of its writes, the
// run leaves a copy whose FAT it touched marked unfinished, never whole over a half-done update.
TEST_F(FatFaultTable, AFilesBackupKilledAtAnyWriteLeavesATouchedCopyUnfinished) {
    SelectOnly("C");
    for (std::uint64_t fat : {dosC.Fat1, dosC.Fat2}) PatchLe16(folder / "dos.img", fat * 512 + 2, 0x7FFF);
    for (const char* name : {"dos.img", "backup.img"})
        fs::copy_file(folder / name, folder / (std::string(name) + ".clean"));
    const auto fatsBefore = std::pair{ReadSectors(folder / "backup.img", copyC.Fat1, 1),
                                      ReadSectors(folder / "backup.img", copyC.Fat2, 1)};
    bool finished = false;
    for (int n = 1; n <= 8 && !finished; ++n) {
        SCOPED_TRACE("killed after " + std::to_string(n) + " writes");
        for (const char* name : {"dos.img", "backup.img"})
            fs::copy_file(folder / (std::string(name) + ".clean"), folder / name, fs::copy_options::overwrite_existing);
        const ToolResult run = Cli({"files-backup", "C:"}, {"ZELVORIN_SIGNAL_AFTER_WRITES=" + std::to_string(n) + ":KILL"});
        const std::uint8_t mark = ReadSectors(folder / "backup.img", 1, 1)[505];
        const auto fatsAfter = std::pair{ReadSectors(folder / "backup.img", copyC.Fat1, 1),
                                         ReadSectors(folder / "backup.img", copyC.Fat2, 1)};
        finished = run.exitStatus == 0;
        const bool complete = FatEntry(folder / "backup.img", copyC.Fat1, 1) == 0x7FFFu &&
                              FatEntry(folder / "backup.img", copyC.Fat2, 1) == 0x7FFFu;
        if (finished) {
            EXPECT_TRUE(complete);
            EXPECT_EQ(mark & 0x16, 0x12) << run.output;
        } else if ((mark & 0x16) == 0x12) {
            // Marked whole: the copy's FATs are as they were, or both have the new marks.
            EXPECT_TRUE(fatsAfter == fatsBefore || complete) << "the copy is marked whole over a half-written FAT";
        }
    }
    EXPECT_TRUE(finished) << "the run never ended by itself";
}

// Tab-separated fields of the first output line that starts with `start`.
std::vector<std::string> FieldsOfLine(const std::string& output, const std::string& start) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find_first_not_of(' ') == std::string::npos || line.compare(line.find_first_not_of(' '), start.size(), start) != 0)
            continue;
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
        return fields;
    }
    return {};
}

std::string Trimmed(std::string text) {
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// A DOS boot field changed after the backup (a longer FAT, which passes the boot sector's
// checks) moves where the drive model's layout puts the copy's FATs, root and data. The copy's
// bad-cluster count and the browser's BACKUP side come from the copy's own boot sector.
TEST_F(FatFaultTable, CountsAndTheBrowserReadTheCopyByItsOwnBootSector) {
    // One cluster far past the files, marked bad in both of the copy's FATs.
    const std::uint32_t bad = 5000;
    for (std::uint64_t fat : {copyC.Fat1, copyC.Fat2}) PatchLe16(folder / "backup.img", fat * 512 + 2ull * bad, 0xFFF7);
    PatchLe16(folder / "dos.img", dosC.Boot * 512 + 22, copyC.SectorsPerFat + 22);

    const ToolResult counts = Cli({"backup-drives"});
    const std::vector<std::string> row = FieldsOfLine(counts.output, "C:");
    ASSERT_GE(row.size(), 5u) << counts.output;
    EXPECT_EQ(Trimmed(row[4]), "1") << counts.output;

    const ToolResult ls = Cli({"ls", "C:\\"});
    bool io = false, winnt = false;
    std::istringstream lines(ls.output);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
        if (fields.size() < 11) continue;
        io = io || (fields[6] == "IO.SYS" && Trimmed(fields[10]) == "40566");
        winnt = winnt || (fields[6] == "WINNT" && fields[10] == "<DIR>");
    }
    EXPECT_TRUE(io && winnt) << "the copy's root is not listed:\n" << ls.output;
}

}  // namespace

namespace {

// The table sector of D:'s region on the BACKUP drive cannot be read: where that region ends is
// unknown, so D:'s copy is left as it is and named in the log, while C: is backed up.
TEST_F(FatFaultTable, AnUnreadableRegionTableLeavesThatCopyAlone) {
    const std::uint64_t regionD = copyD.Boot - TrackSectors;
    const std::uint64_t regionSectors = copyD.Sectors + TrackSectors;
    Faults("", std::to_string(regionD));
    const auto before = ReadSectors(folder / "backup.img", regionD, regionSectors);
    const ToolResult run = Cli({"backup"});
    EXPECT_EQ(run.exitStatus, 1) << run.output;
    EXPECT_TRUE(ReadSectors(folder / "backup.img", regionD, regionSectors) == before) << "D:'s region was written";
    EXPECT_NE(Cli({"log", "errors"}).output.find("BACKUP table sector unreadable"), std::string::npos);
    ExpectCleanFat(Extract("backup.img", copyC, "copyC.img"));
}

// A changed file whose new data cannot be read on the DOS side: the update has already given the
// copy the file's new chain and slot, so the copy must stay marked unfinished, not whole over the
// file's old bytes.
TEST_F(FatFaultTable, AChangedFileThatCannotBeReadLeavesTheCopyUnfinished) {
    SelectOnly("C");
    const auto root = ReadSectors(folder / "dos.img", dosC.Root, dosC.RootSectors);
    const std::uint32_t io = EntryCluster(root, "IO      SYS");
    ASSERT_GE(io, 2u);
    // A new time on IO.SYS's slot makes the changed-files search take the file as changed.
    for (std::size_t o = 0; o + 32 <= root.size(); o += 32)
        if (std::string(root.begin() + std::ptrdiff_t(o), root.begin() + std::ptrdiff_t(o + 11)) == "IO      SYS")
            PatchLe16(folder / "dos.img", dosC.Root * 512 + o + 22, 0x6000);
    Faults(std::to_string(dosC.ClusterSector(io + 3)), "");
    const ToolResult run = Cli({"files-backup", "C:"});
    EXPECT_EQ(run.exitStatus, 1) << run.output;
    const auto table = ReadSectors(folder / "backup.img", 1, 1);
    EXPECT_TRUE(table[505] & 0x04) << "the copy was marked whole over a file it could not copy";
}

TEST_F(FatFaultTable, ClustersAnEarlierBackupRelocatedStayOwnedThroughFilesBackupAndVerify) {
    // A sector in the middle of IO.SYS's chain on the copy takes no write: the backup moves that
    // cluster elsewhere and links the chain through it.
    SelectOnly("C");
    const std::uint32_t io = EntryCluster(ReadSectors(folder / "dos.img", dosC.Root, dosC.RootSectors), "IO      SYS");
    ASSERT_GE(io, 2u);
    const std::string machine = "[PhysicalDrive0]\nPath=dos.img\n[PhysicalDrive1]\nPath=backup.img\nBadWriteSectors=" +
                                std::to_string(copyC.ClusterSector(io + 10)) + "\n";
    std::ofstream(folder / "machine.ini", std::ios::trunc) << machine;
    ASSERT_EQ(Cli({"backup"}).exitStatus, 0);
    ASSERT_NE(FatEntry(folder / "backup.img", copyC.Fat1, io + 9), io + 10) << "the cluster was not relocated";
    const std::string tree = BaselineTreeOfC();

    // Every run that merges or rewrites the copy's FAT keeps the moved data owned.
    for (const std::vector<std::string>& command : {std::vector<std::string>{"files-backup", "C:"}, {"verify"}}) {
        SCOPED_TRACE(command.front());
        Cli(command);
        const fs::path copy = Extract("backup.img", copyC, "copyC.img");
        ExpectCleanFat(copy);
        EXPECT_EQ(FatTree(copy), tree);
    }
}

}  // namespace
