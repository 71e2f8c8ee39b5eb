// Disks with one field or entry damaged, run through zelvan-cli's logical, backup, verify and
// restore: no command crashes or trips a sanitizer, each ends with its message or an error-log
// entry, and no byte of either disk outside what the command owns changes. The write fence
// watch of the test program also fails a case on any write the fence had to refuse: the
// engines must stop such writes themselves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"

using namespace zelvorin::testsupport;
namespace fs = std::filesystem;

namespace {

const fs::path CliProgram = fs::path(ZELVORIN_BINARY_DIR) / "zelvan-cli";

// Three FAT16 partitions (a primary and two logical drives) with nested folders, and a BACKUP
// disk with the same geometry and room for all three copies.
const char* const DosDescription = R"({
  "cylinders": 24, "heads": 16, "sectors_per_track": 63, "disk_signature": "5A454C57",
  "partitions": [
    {"fs": "fat16", "type": 6, "cylinders": 9, "label": "DRIVE C", "serial": "1E5C-0A01", "sectors_per_cluster": 1,
     "items": [
       {"path": "WINNT", "folder": true, "date": "1997-11-20 08:00:00"},
       {"path": "WINNT/system32", "folder": true, "date": "1997-11-20 08:01:00"},
       {"path": "WINNT/system32/drivers", "folder": true, "date": "1997-11-20 08:02:00"},
       {"path": "WINNT/system32/drivers/atapi.sys", "size": 21264, "date": "1996-10-14 01:38:00"},
       {"path": "WINNT/win.ini", "content": "[windows]\r\n", "date": "1998-06-01 08:30:00"},
       {"path": "IO.SYS", "size": 40566, "date": "1996-08-24 11:11:10", "attributes": "RHS"}]},
    {"fs": "fat16", "type": 6, "cylinders": 7, "label": "DATA", "serial": "2B7D-11C4", "sectors_per_cluster": 1,
     "items": [
       {"path": "Projects", "folder": true, "date": "1998-04-01 12:00:00"},
       {"path": "Projects/Survey.csv", "size": 30000, "date": "1998-04-30 18:00:00"}]},
    {"fs": "fat16", "type": 6, "cylinders": 7, "label": "MORE", "serial": "3C8E-22D5", "sectors_per_cluster": 1,
     "items": [{"path": "ARCHIVE.ZIP", "size": 50000, "date": "1998-05-15 22:10:08"}]}
  ]})";
constexpr std::uint32_t BackupCylinders = 26;
constexpr std::uint64_t TrackSectors = 63;
constexpr std::uint64_t CylinderSize = 16 * 63;

std::uint32_t Le16At(const std::vector<std::uint8_t>& b, std::size_t o) { return b[o] | b[o + 1] << 8; }

void PatchBytes(const fs::path& image, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
void PatchLe16(const fs::path& image, std::uint64_t offset, std::uint32_t v) {
    PatchBytes(image, offset, {std::uint8_t(v), std::uint8_t(v >> 8)});
}
void PatchLe32(const fs::path& image, std::uint64_t offset, std::uint32_t v) {
    PatchBytes(image, offset, {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
}

std::vector<std::uint8_t> WholeImage(const fs::path& image) {
    const std::string bytes = ReadWholeFile(image);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

struct SectorSpan {
    std::uint64_t First = 0;
    std::uint64_t Count = 0;
};

// The sectors of `after` that differ from `before` outside the owned spans, as "first-last"
// stretches (empty when none).
std::string ChangedOutside(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                           const std::vector<SectorSpan>& owned) {
    if (before.size() != after.size()) return "the image changed its size";
    std::string changed;
    const std::uint64_t sectors = before.size() / 512;
    std::uint64_t stretch = 0;
    bool open = false;
    for (std::uint64_t s = 0; s <= sectors; ++s) {
        bool differs = false;
        if (s < sectors) {
            bool mine = false;
            for (const SectorSpan& o : owned) mine = mine || (s >= o.First && s - o.First < o.Count);
            differs = !mine && !std::equal(before.begin() + std::ptrdiff_t(s * 512),
                                           before.begin() + std::ptrdiff_t(s * 512 + 512),
                                           after.begin() + std::ptrdiff_t(s * 512));
        }
        if (differs && !open) stretch = s, open = true;
        if (!differs && open) {
            changed += " " + std::to_string(stretch) + "-" + std::to_string(s - 1);
            open = false;
        }
    }
    return changed;
}

// The facts of one FAT16 volume the cases damage, read from its boot sector.
struct FatFacts {
    std::uint64_t Boot = 0, Fat1 = 0, Root = 0, Data = 0;
    std::uint32_t SectorsPerFat = 0, Clusters = 0, RootSectors = 0, Reserved = 0;
};
FatFacts ReadFatFacts(const fs::path& image, std::uint64_t boot, std::uint64_t totalSectors) {
    const auto b = ReadSectors(image, boot, 1);
    FatFacts f;
    f.Boot = boot;
    f.Reserved = Le16At(b, 14);
    f.SectorsPerFat = Le16At(b, 22);
    f.RootSectors = Le16At(b, 17) * 32 / 512;
    f.Fat1 = boot + f.Reserved;
    f.Root = f.Fat1 + 2ull * f.SectorsPerFat;
    f.Data = f.Root + f.RootSectors;
    f.Clusters = static_cast<std::uint32_t>((totalSectors - (f.Data - boot)) / b[13]);
    return f;
}

// The first cluster of the entry `name` (8.3, padded) in a folder's sectors.
std::uint32_t EntryCluster(const std::vector<std::uint8_t>& folder, const std::string& name,
                           std::size_t* offset = nullptr) {
    for (std::size_t o = 0; o + 32 <= folder.size(); o += 32) {
        if (std::string(folder.begin() + std::ptrdiff_t(o), folder.begin() + std::ptrdiff_t(o + 11)) != name) continue;
        if (offset) *offset = o;
        return Le16At(folder, o + 26);
    }
    return 0;
}

class WriteSideDamage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        baseline = new TestFolder;
        const fs::path dir = baseline->Path();
        std::ofstream(dir / "dos.json") << DosDescription;
        ASSERT_TRUE(BuildDisk(DosDescription, dir / "dos.img", dir / "dos.layout").ok);
        ASSERT_TRUE(BuildBackupDisk(dir / "backup.img", dir / "dos.img", BackupCylinders).ok);
        layout = *ReadLayout(dir / "dos.layout");
        ASSERT_EQ(layout.partitions.size(), 3u);
        std::ofstream(dir / "machine.ini") << "[PhysicalDrive0]\nPath=dos.img\n[PhysicalDrive1]\nPath=backup.img\n";
        // Every drive backed up once, so that restore and verify have copies to work on.
        const ToolResult backup = RunTool(
            {CliProgram.string(), "--machine", (dir / "machine.ini").string(), "--appdir", dir.string(), "backup"});
        ASSERT_EQ(backup.exitStatus, 0) << backup.output;
        // The selection of the tests holds from one run to the next: no select-all at start.
        std::string settings = ReadWholeFile(dir / "Zelvorin.ini");
        const std::size_t options = settings.find("[Options]\nFlag=");
        ASSERT_NE(options, std::string::npos) << settings;
        const std::size_t value = options + std::string("[Options]\nFlag=").size();
        const std::size_t end = settings.find('\n', value);
        const long flags = std::stol(settings.substr(value, end - value));
        settings.replace(value, end - value, std::to_string(flags | 8));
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
    }

    ToolResult Cli(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {CliProgram.string(), "--machine", (folder / "machine.ini").string(),
                                         "--appdir", folder.Path().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunTool(argv);
    }

    // Only the given drives are selected, written into the settings file as the select
    // command saves it (a backup may select every drive again when it initialises a BACKUP
    // drive, so each command gets the selection anew).
    void SelectOnly(const std::string& letters) {
        std::string settings = ReadWholeFile(folder / "Zelvorin.ini");
        for (char l : std::string("CDE")) {
            const std::string key = std::string("[Drive ") + l + ":]\nFlag=";
            const std::size_t at = settings.find(key);
            if (at == std::string::npos) continue;
            const std::size_t value = at + key.size();
            const std::size_t end = settings.find('\n', value);
            settings.replace(value, end - value, letters.find(l) != std::string::npos ? "4" : "0");
        }
        std::ofstream(folder / "Zelvorin.ini", std::ios::trunc) << settings;
    }

public:
    static std::uint64_t RegionStart(int index) {
        std::uint64_t start = 0;
        for (int i = 0; i < index; ++i) start += RegionSectors(i);
        return start;
    }
    static std::uint64_t RegionSectors(int index) {
        const std::uint64_t total = layout.partitions[std::size_t(index)].totalSectors;
        return (total + TrackSectors + CylinderSize - 1) / CylinderSize * CylinderSize;
    }

protected:
    // What a command owns for the selected drives: backup and verify their copies' regions
    // (with sector 0 and the identity sector of the BACKUP disk), restore their partitions.
    std::vector<SectorSpan> CopyRegions(const std::string& letters) const {
        std::vector<SectorSpan> owned = {{0, 2}};
        for (char l : letters) owned.push_back({RegionStart(l - 'C'), RegionSectors(l - 'C')});
        return owned;
    }
    std::vector<SectorSpan> Partitions(const std::string& letters) const {
        std::vector<SectorSpan> owned;
        for (char l : letters) {
            const PartitionLayout& p = layout.partitions[std::size_t(l - 'C')];
            owned.push_back({p.bootSector, p.totalSectors});
        }
        return owned;
    }

    // Runs the command and checks both disks outside what it owns; returns the command's result.
    ToolResult RunOwning(const std::vector<std::string>& command, const std::vector<SectorSpan>& dosOwned,
                         const std::vector<SectorSpan>& backupOwned) {
        const auto dosBefore = WholeImage(folder / "dos.img");
        const auto backupBefore = WholeImage(folder / "backup.img");
        const ToolResult r = Cli(command);
        const std::string name = command.front();
        EXPECT_TRUE(r.exitStatus == 0 || r.exitStatus == 1 || r.exitStatus == 3)
            << name << " ended with " << r.exitStatus << ":\n"
            << r.output;
        EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("runtime error"), std::string::npos) << r.output;
        EXPECT_EQ(ChangedOutside(dosBefore, WholeImage(folder / "dos.img"), dosOwned), "")
            << name << " changed DOS disk sectors it does not own";
        EXPECT_EQ(ChangedOutside(backupBefore, WholeImage(folder / "backup.img"), backupOwned), "")
            << name << " changed BACKUP disk sectors it does not own";
        return r;
    }

    std::string ErrorRows() { return Cli({"log", "errors"}).output; }

    static TestFolder* baseline;
    static DiskLayout layout;
    TestFolder folder;
};

TestFolder* WriteSideDamage::baseline = nullptr;
DiskLayout WriteSideDamage::layout;

struct DamageCase {
    const char* id;        // the test's name
    const char* name;      // what is damaged
    std::string selected;  // the drives the operations work on
    // Damages the copies of the disks in the folder.
    std::function<void(const fs::path& folder, const DiskLayout& layout)> damage;
    // What the backup says about it, in its output or its error log; "" when it is no error.
    // (A restore keeps no logs: its cases are judged by the disks alone.)
    const char* backupSays;
};

const std::vector<DamageCase>& DamageCases() {
    static const std::vector<DamageCase> cases = {
        {"SectorsPerClusterOf255", "sectors per cluster of C: 255 on both disks", "C",
         [](const fs::path& dir, const DiskLayout& l) {
             PatchBytes(dir / "dos.img", l.partitions[0].bootSector * 512 + 13, {255});
             PatchBytes(dir / "backup.img", (WriteSideDamage::RegionStart(0) + TrackSectors) * 512 + 13, {255});
         },
         // Discovery refuses the boot sector: C: is never imaged.
         "Sectors per cluster not a power of two"},
        {"FatEntriesPastTheLastClusterInUse", "FAT entries past C:'s last cluster in use on both disks", "C",
         [](const fs::path& dir, const DiskLayout& l) {
             const PartitionLayout& c = l.partitions[0];
             const FatFacts dos = ReadFatFacts(dir / "dos.img", c.bootSector, c.totalSectors);
             const std::uint64_t copyBoot = WriteSideDamage::RegionStart(0) + TrackSectors;
             const FatFacts copy =
                 ReadFatFacts(dir / "backup.img", copyBoot, WriteSideDamage::RegionSectors(0) - TrackSectors);
             ASSERT_GT(std::uint64_t(dos.SectorsPerFat) * 256, dos.Clusters + 2u + 8u) << "the FAT has no slack";
             for (const auto& [image, f] : {std::pair{dir / "dos.img", dos}, std::pair{dir / "backup.img", copy}})
                 for (std::uint32_t e = f.Clusters + 2; e < f.SectorsPerFat * 256u; ++e) {
                     PatchLe16(image, f.Fat1 * 512 + 2ull * e, 0xFFFF);
                     PatchLe16(image, (f.Fat1 + f.SectorsPerFat) * 512 + 2ull * e, 0xFFFF);
                 }
         },
         "FAT entries past the last cluster"},
        {"FolderChainLoopsOnItself", "C:'s folder chain loops on itself on both disks", "C",
         [](const fs::path& dir, const DiskLayout& l) {
             const PartitionLayout& c = l.partitions[0];
             const FatFacts dos = ReadFatFacts(dir / "dos.img", c.bootSector, c.totalSectors);
             const std::uint32_t winnt =
                 EntryCluster(ReadSectors(dir / "dos.img", dos.Root, dos.RootSectors), "WINNT      ");
             ASSERT_GE(winnt, 2u);
             const std::uint64_t copyBoot = WriteSideDamage::RegionStart(0) + TrackSectors;
             const FatFacts copy =
                 ReadFatFacts(dir / "backup.img", copyBoot, WriteSideDamage::RegionSectors(0) - TrackSectors);
             for (const auto& [image, f] : {std::pair{dir / "dos.img", dos}, std::pair{dir / "backup.img", copy}}) {
                 PatchLe16(image, f.Fat1 * 512 + 2ull * winnt, winnt);
                 PatchLe16(image, (f.Fat1 + f.SectorsPerFat) * 512 + 2ull * winnt, winnt);
             }
         },
         "C:\\WINNT"},
        {"ReservedCountPutsTheFatsIntoAnotherCopy", "C:'s reserved count puts the copy's FATs into E:'s copy", "C",
         [](const fs::path& dir, const DiskLayout& l) {
             const std::uint64_t reserved = WriteSideDamage::RegionStart(2) - WriteSideDamage::RegionStart(0) + 10;
             ASSERT_LT(reserved, 65536u);
             PatchLe16(dir / "dos.img", l.partitions[0].bootSector * 512 + 14, std::uint32_t(reserved));
         },
         // The boot sector's system areas no longer fit the partition: C: is never imaged.
         "Total sectors smaller than system areas"},
        {"ExtendedBootRecordLinksToItself", "D:'s extended boot record links back to itself", "D",
         [](const fs::path& dir, const DiskLayout& l) {
             const PartitionLayout& d = l.partitions[1];
             PatchLe32(dir / "dos.img", d.tableSector * 512 + 446 + 16 + 8,
                       std::uint32_t(d.tableSector - l.extendedStart));
         },
         ""},
        {"LogicalDriveReachesPastTheDiskEnd", "D:'s entry reaches past the disk end", "D",
         [](const fs::path& dir, const DiskLayout& l) {
             PatchLe32(dir / "dos.img", l.partitions[1].tableSector * 512 + 446 + 12, 0x00F00000);
         },
         "Size error"},
        {"PrimaryReachesPastTheDiskEnd", "C:'s entry reaches past the disk end", "C",
         [](const fs::path& dir, const DiskLayout& l) {
             (void)l;
             PatchLe32(dir / "dos.img", 446 + 12, 0x00F00000);
         },
         "Size error"},
    };
    return cases;
}

class WriteSideDamageTable : public WriteSideDamage, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(WriteSideDamageTable, ChangesNothingOutsideWhatEachCommandOwns) {
    const DamageCase& c = DamageCases()[GetParam()];
    SCOPED_TRACE(c.name);
    c.damage(folder.Path(), layout);
    RunOwning({"logical"}, {}, {});
    SelectOnly(c.selected);
    const std::string said = RunOwning({"backup"}, {}, CopyRegions(c.selected)).output + ErrorRows();
    if (*c.backupSays) {
        EXPECT_NE(said.find(c.backupSays), std::string::npos) << said;
    }
    SelectOnly(c.selected);
    RunOwning({"verify"}, {}, CopyRegions(c.selected));
    SelectOnly(c.selected);
    RunOwning({"restore", "--yes"}, Partitions(c.selected), {});
}

INSTANTIATE_TEST_SUITE_P(Damaged, WriteSideDamageTable, ::testing::Range<std::size_t>(0, DamageCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(DamageCases()[info.param].id);
                         });

TEST_F(WriteSideDamage, AnAliasEqualToTheDosDrivesOwnSerialPairsNothing) {
    // The BACKUP disk has no identity sector; the DOS disk's own alias names its own serial.
    ASSERT_TRUE(BuildBlankDisk(folder / "backup.img", BackupCylinders).ok);
    std::string settings = ReadWholeFile(folder / "Zelvorin.ini");
    const std::string key = "NTAlias=0";
    const std::size_t at = settings.find(key);
    ASSERT_NE(at, std::string::npos) << settings;
    settings.replace(at, key.size(), "NTAlias=" + std::to_string(layout.diskSerial));
    std::ofstream(folder / "Zelvorin.ini", std::ios::trunc) << settings;
    ASSERT_NE(Cli({"drives"}).output.find("BACKUP"), std::string::npos);

    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"backup"}, {"verify"}, {"restore", "--yes"}})
        RunOwning(command, {}, {});
}

TEST_F(WriteSideDamage, AThirdDiskWithoutSignatureKeepsEveryByteThroughBackup) {
    // A disk with data but no 0x55AA in sector 0 is classified as BACKUP; no DOS drive is paired
    // with it, so the recovery loader and everything else leave it alone.
    ASSERT_TRUE(BuildBlankDisk(folder / "third.img", 4).ok);
    std::vector<std::uint8_t> data(1024);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 13 + 1);
    PatchBytes(folder / "third.img", 0, data);
    std::ofstream(folder / "machine.ini", std::ios::app) << "[PhysicalDrive2]\nPath=third.img\n";
    const auto third = WholeImage(folder / "third.img");

    RunOwning({"backup"}, {}, CopyRegions("CDE"));
    EXPECT_EQ(WholeImage(folder / "third.img"), third);
    // The paired BACKUP disk does get the loader.
    const auto sector0 = ReadSectors(folder / "backup.img", 0, 1);
    EXPECT_EQ(sector0[510], 0x55);
    EXPECT_EQ(sector0[511], 0xAA);
}

TEST_F(WriteSideDamage, ACopyNamingAFolderPastThePartitionIsNotRestored) {
    // The copy of C: names, in its WINNT folder, a sub-folder whose first cluster lies past the
    // partition's last cluster (on the DOS disk: inside D:), and WINNT's first cluster cannot be
    // written on the DOS disk, so that a restore would have to move it and patch the ".." entries
    // of its sub-folders, the crafted one among them. The copy's tree is checked before the DOS
    // disk is touched: the restore refuses the damaged copy and writes nothing.
    const PartitionLayout& c = layout.partitions[0];
    const std::uint64_t copyBoot = RegionStart(0) + TrackSectors;
    const FatFacts copy = ReadFatFacts(folder / "backup.img", copyBoot, RegionSectors(0) - TrackSectors);
    const FatFacts dos = ReadFatFacts(folder / "dos.img", c.bootSector, c.totalSectors);
    const std::uint32_t winnt =
        EntryCluster(ReadSectors(folder / "backup.img", copy.Root, copy.RootSectors), "WINNT      ");
    ASSERT_GE(winnt, 2u);
    std::size_t offset = 0;
    const auto folderSector = ReadSectors(folder / "backup.img", copy.Data + (winnt - 2), 1);
    ASSERT_GE(EntryCluster(folderSector, "SYSTEM32   ", &offset), 2u);
    const std::uint32_t past = dos.Clusters + 2 + 2000;  // in D: on the DOS disk
    ASSERT_LT(dos.Data + (past - 2), layout.partitions[1].bootSector + layout.partitions[1].totalSectors);
    PatchLe16(folder / "backup.img", (copy.Data + (winnt - 2)) * 512 + offset + 26, past);
    std::ofstream(folder / "machine.ini", std::ios::trunc)
        << "[PhysicalDrive0]\nPath=dos.img\nBadWriteSectors=" << dos.Data + (winnt - 2)
        << "\n[PhysicalDrive1]\nPath=backup.img\n";
    SelectOnly("C");

    const std::string dosBefore = ReadWholeFile(folder / "dos.img");
    RunOwning({"restore", "--yes"}, Partitions("C"), {});
    EXPECT_EQ(ReadWholeFile(folder / "dos.img"), dosBefore);
    EXPECT_NE(ErrorRows().find("Chain past the last cluster"), std::string::npos) << ErrorRows();
}

}  // namespace
