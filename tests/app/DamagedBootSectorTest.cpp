// Boot sectors with one field damaged, through zelvan-cli on a two-partition disk (FAT16 C:,
// NTFS D:) built by the test-disk builder: the damaged drive is listed as not backed up with
// the field named, the backup names the field in the error log and leaves the drive's region
// untouched, and the other drive is backed up as before. A restore never writes a drive whose
// boot sector is damaged.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"
#include "tests/support/MissingTools.h"

using namespace zelvorin::testsupport;
namespace fs = std::filesystem;

namespace {

const fs::path CliProgram = fs::path(ZELVORIN_BINARY_DIR) / "zelvan-cli";
constexpr std::uint64_t Cylinder = 16 * 63;

const char* const Description = R"({
  "cylinders": 9,
  "partitions": [
    {"fs": "fat16", "type": 6, "cylinders": 5, "serial": "1E5C-0A01", "sectors_per_cluster": 1,
     "items": [{"path": "WINNT/win.ini", "content": "[windows]\r\n"}, {"path": "DATA.BIN", "size": 20000}]},
    {"fs": "ntfs", "type": 7, "cylinders": 4, "serial": "6A1F20C81F2A3B4C", "cluster_size": 1024,
     "items": [{"path": "Users/notes.txt", "content": "notes\r\n"}]}
  ]
})";

class DamagedBootSector : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!CanBuildNtfs()) return;
        built_ = new TestFolder;
        ASSERT_TRUE(BuildDisk(Description, *built_ / "dos.img", *built_ / "dos.layout").ok);
        ASSERT_TRUE(BuildBackupDisk(*built_ / "backup.img", *built_ / "dos.img", 12).ok);
        layout_ = *ReadLayout(*built_ / "dos.layout");
    }
    static void TearDownTestSuite() {
        delete built_;
        built_ = nullptr;
    }
    void SetUp() override {
        if (built_ == nullptr) ZELVORIN_MISSING_TOOL() << "NTFS disks cannot be built here";
        Fresh();
    }
    // Fresh copies of the two disks and no settings or logs.
    void Fresh() {
        for (const char* name : {"dos.img", "backup.img"})
            fs::copy_file(*built_ / name, folder / name, fs::copy_options::overwrite_existing);
        for (const char* name : {"Zelvorin.ini", "ERRORNT.LOG", "ZELVAN.LOG"}) fs::remove(folder / name);
        std::ofstream(folder / "machine.ini") << "[PhysicalDrive0]\nPath=dos.img\n[PhysicalDrive1]\nPath=backup.img\n";
    }
    // Writes bytes into the boot sector of partition p (0 = C:, 1 = D:) at the given offset.
    void Damage(int p, std::size_t offset, const std::vector<std::uint8_t>& bytes) {
        std::fstream f(folder / "dos.img", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(layout_.partitions[p].bootSector * 512 + offset));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ToolResult Cli(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {CliProgram.string(), "--machine", (folder / "machine.ini").string(),
                                         "--appdir", folder.Path().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunTool(argv);
    }
    // Sectors [first, first + count) of an image.
    std::string Sectors(const std::string& image, std::uint64_t first, std::uint64_t count) {
        const std::string bytes = ReadWholeFile(folder / image);
        return bytes.substr(first * 512, count * 512);
    }
    static TestFolder* built_;
    static DiskLayout layout_;
    TestFolder folder;
};
TestFolder* DamagedBootSector::built_ = nullptr;
DiskLayout DamagedBootSector::layout_;

TEST_F(DamagedBootSector, IsListedNamedInTheErrorLogAndNeverImaged) {
    struct Case {
        int partition;
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
        std::string field;
        bool backup = false;  // also run a backup (the same path for every field: a few rows)
    };
    const Case cases[] = {
        {0, 11, {0x00, 0x04}, "Bytes per sector not 512"},
        {0, 13, {0}, "Sectors per cluster zero"},
        {0, 13, {3}, "Sectors per cluster not a power of two"},
        {0, 13, {255}, "Sectors per cluster not a power of two", true},
        {0, 14, {0, 0}, "Reserved sectors zero"},
        {0, 16, {1}, "FAT count not 2", true},
        {0, 17, {0, 0}, "Root entries zero"},
        {0, 17, {0x01, 0x02}, "Root entries not a multiple of 16"},
        {0, 22, {0, 0}, "Sectors per FAT zero"},
        {0, 22, {0xFF, 0x7F}, "Total sectors smaller than system areas"},
        {1, 11, {0x00, 0x10}, "Bytes per sector not 512"},
        {1, 13, {0}, "Sectors per cluster zero"},
        {1, 13, {6}, "Sectors per cluster not a power of two"},
        {1, 64, {0xE1}, "File record size out of range", true},  // 2^31-byte records
        {1, 64, {0}, "File record size out of range"},
        {1, 68, {0xEF}, "Index record size out of range"},  // 128 KiB blocks
        {1, 68, {0}, "Index record size out of range"},
        {1, 48, {0xFF, 0xFF, 0xFF, 0x7F}, "MFT cluster past the volume", true},
        {1, 56, {0xFF, 0xFF, 0xFF, 0x7F}, "MFT mirror cluster past the volume"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field + " at offset " + std::to_string(c.offset));
        Fresh();
        Damage(c.partition, c.offset, c.bytes);
        const char damaged = c.partition == 0 ? 'C' : 'D';
        const char healthy = c.partition == 0 ? 'D' : 'C';

        const ToolResult logical = Cli({"logical"});
        ASSERT_EQ(logical.exitStatus, 0) << logical.output;
        EXPECT_NE(logical.output.find(std::string("  ") + damaged + ":\tNot backed up: " + c.field + "\n"),
                  std::string::npos)
            << logical.output;
        EXPECT_EQ(logical.output.find(std::string("  ") + healthy + ":\tNot backed up"), std::string::npos);
        if (!c.backup) continue;

        // The regions follow each other in letter order: C: in cylinders 0-4, D: in 5-8.
        const std::uint64_t regionFirst = c.partition == 0 ? 0 : 5 * Cylinder;
        const std::uint64_t regionCount = c.partition == 0 ? 5 * Cylinder : 4 * Cylinder;
        const std::string regionBefore = Sectors("backup.img", regionFirst + 2, regionCount - 2);
        // The damaged drive is left out with an error entry: done, with errors.
        const ToolResult backup = Cli({"backup"});
        ASSERT_EQ(backup.exitStatus, 1) << backup.output;
        EXPECT_NE(
            backup.output.find(std::string("Backup finished with errors on ") + damaged + ": \u2014 see the Error Log"),
            std::string::npos)
            << backup.output;
        EXPECT_NE(backup.output.find(std::string("Backing up Logical drive ") + healthy + ":"), std::string::npos)
            << backup.output;
        EXPECT_EQ(backup.output.find(std::string("Backing up Logical drive ") + damaged + ":"), std::string::npos)
            << backup.output;
        EXPECT_EQ(Sectors("backup.img", regionFirst + 2, regionCount - 2), regionBefore);

        const ToolResult log = Cli({"log", "errors"});
        EXPECT_NE(log.output.find("Boot sector"), std::string::npos) << log.output;
        EXPECT_NE(log.output.find(c.field), std::string::npos) << log.output;
    }
}

// The FAT boot sector of C: loses its sectors-per-cluster byte after a backup of both drives:
// a restore of both rewrites D: from its copy and leaves every sector outside D: as it was.
TEST_F(DamagedBootSector, RestoreLeavesADamagedDriveAlone) {
    ASSERT_EQ(Cli({"backup"}).exitStatus, 0);
    Damage(0, 13, {255});
    const std::string before = ReadWholeFile(folder / "dos.img");
    ASSERT_EQ(Cli({"select", "C:", "on"}).exitStatus, 0);
    const ToolResult restore = Cli({"restore", "--yes"});
    EXPECT_EQ(restore.exitStatus, 0) << restore.output;
    const std::string after = ReadWholeFile(folder / "dos.img");
    ASSERT_EQ(after.size(), before.size());
    const PartitionLayout& d = layout_.partitions[1];
    EXPECT_EQ(after.substr(0, d.bootSector * 512), before.substr(0, d.bootSector * 512));
    EXPECT_EQ(after.substr((d.bootSector + d.totalSectors) * 512),
              before.substr((d.bootSector + d.totalSectors) * 512));
    EXPECT_NE(restore.output.find("Restoring Logical drive D:"), std::string::npos) << restore.output;
    EXPECT_EQ(restore.output.find("Restoring Logical drive C:"), std::string::npos) << restore.output;
}

}  // namespace
