// zelvan-cli on real block devices: loop devices the test attaches to a DOS disk and a BACKUP
// disk made by the builder. A whole round trip (backup, verify, file restore, restore) judged by
// mtools and fsck.fat; a disk held by another opener is named in use, still read for a backup,
// and never written; without a machine file the drives are the host's disks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/LoopDevice.h"
#include "tests/support/MissingTools.h"
#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"

using namespace zelvorin::testsupport;
namespace fs = std::filesystem;

namespace {

const fs::path CliProgram = fs::path(ZELVORIN_BINARY_DIR) / "zelvan-cli";

const char* const Description = R"({
  "cylinders": 30, "heads": 16, "sectors_per_track": 63,
  "partitions": [
    {"fs": "fat16", "type": 6, "cylinders": 20, "label": "DRIVE C", "serial": "1E5C-0A01", "sectors_per_cluster": 4,
     "items": [
      {"path": "DOCS", "folder": true, "date": "1998-02-01 09:00:00"},
      {"path": "DOCS/Annual Report 1998.doc", "size": 10000, "date": "1998-03-14 10:22:36"},
      {"path": "DOCS/KEEP.TXT", "content": "Keep me.\r\n", "date": "1997-12-26 12:00:00"}
     ]}
  ]
})";

bool Contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

class BlockDeviceCli : public ::testing::Test {
protected:
    void SetUp() override {
        // Loop devices need root, which is not a tool; their program is one.
        if (::geteuid() == 0 && FindTool("losetup").empty()) ZELVORIN_MISSING_TOOL() << "losetup is not installed";
        if (const std::string why = LoopDevicesUnavailable(); !why.empty()) GTEST_SKIP() << why;
        const ToolResult built = BuildDisk(Description, folder / "dos.img", folder / "dos.layout");
        ASSERT_TRUE(built.ok) << built.output;
        ASSERT_TRUE(BuildBackupDisk(folder / "backup.img", folder / "dos.img", 32).ok);
        layout = *ReadLayout(folder / "dos.layout");
        dos = std::make_unique<LoopDevice>(folder / "dos.img");
        backup = std::make_unique<LoopDevice>(folder / "backup.img");
        ASSERT_TRUE(dos->Attached() && backup->Attached()) << dos->Error() << backup->Error();
        std::ofstream(folder / "machine.ini")
            << "[PhysicalDrive0]\nPath=" << dos->Path() << "\n[PhysicalDrive1]\nPath=" << backup->Path() << "\n";
        ASSERT_TRUE(Cli({"select", "C:", "on"}).ok);
    }
    ToolResult Cli(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {CliProgram.string(), "--machine", (folder / "machine.ini").string(),
                                         "--appdir", folder.Path().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunTool(argv, {"TZ=UTC0"});
    }
    // An mtools command on C: of the DOS disk's image ("::/DOCS" paths).
    ToolResult Mtools(std::vector<std::string> argv) {
        const std::string image =
            (folder / "dos.img").string() + "@@" + std::to_string(layout.partitions[0].bootSector * 512);
        argv.insert(argv.begin() + 1, {"-i", image});
        return RunTool(argv, {"MTOOLS_SKIP_CHECK=1", "TZ=UTC0", "SOURCE_DATE_EPOCH=946684800"});
    }
    void ExpectFatClean() {
        const fs::path out = folder / "volume.img";
        ASSERT_TRUE(ExtractSectors(folder / "dos.img", layout.partitions[0].bootSector,
                                   layout.partitions[0].totalSectors, out));
        const ToolResult fsck = RunTool({"fsck.fat", "-n", out.string()});
        EXPECT_TRUE(fsck.ok) << fsck.output;
    }

    TestFolder folder;
    DiskLayout layout;
    std::unique_ptr<LoopDevice> dos, backup;
};

TEST_F(BlockDeviceCli, BackupVerifyFileRestoreAndRestoreRoundTrip) {
    const ToolResult backedUp = Cli({"backup"});
    ASSERT_TRUE(backedUp.ok) << backedUp.output;
    const ToolResult verified = Cli({"verify"});
    ASSERT_TRUE(verified.ok) << verified.output;
    const ToolResult listed = Cli({"ls", "C:\\DOCS"});
    ASSERT_TRUE(listed.ok) << listed.output;
    EXPECT_TRUE(Contains(listed.output, "Annual Report 1998.doc")) << listed.output;
    EXPECT_FALSE(Contains(listed.output, "\n*")) << listed.output;
    EXPECT_NE(listed.output.substr(0, 1), "*") << listed.output;

    // A file deleted on the DOS side comes back from the copy through the block device.
    ASSERT_TRUE(Mtools({"mdel", "::/DOCS/KEEP.TXT"}).ok);
    const ToolResult fileRestore = Cli({"restore-files", "C:\\DOCS\\KEEP.TXT", "--yes"});
    ASSERT_TRUE(fileRestore.ok) << fileRestore.output;
    EXPECT_EQ(Mtools({"mtype", "::/DOCS/KEEP.TXT"}).output, "Keep me.\r\n");
    ExpectFatClean();

    // The whole drive restored over a deleted file and a changed one.
    ASSERT_TRUE(Mtools({"mdel", "::/DOCS/Annual Report 1998.doc"}).ok);
    std::ofstream(folder / "changed", std::ios::binary) << "changed\r\n";
    ASSERT_TRUE(Mtools({"mcopy", "-o", (folder / "changed").string(), "::/DOCS/KEEP.TXT"}).ok);
    const ToolResult restored = Cli({"restore", "--yes"});
    ASSERT_TRUE(restored.ok) << restored.output;
    EXPECT_EQ(Mtools({"mtype", "::/DOCS/Annual Report 1998.doc"}).output,
              PatternContent("DOCS/Annual Report 1998.doc", 10000));
    EXPECT_EQ(Mtools({"mtype", "::/DOCS/KEEP.TXT"}).output, "Keep me.\r\n");
    ExpectFatClean();
}

// The DOS disk held exclusively by another opener (as the kernel holds a disk with a mounted
// partition): listed in use with its holder, backed up through a shared read, never restored.
TEST_F(BlockDeviceCli, DiskHeldElsewhereIsNamedReadAndNeverWritten) {
    const int holder = open(dos->Path().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    const std::string inUse = "in use: " + dos->Path() + " is open in another program";

    const ToolResult drives = Cli({"drives"});
    ASSERT_TRUE(drives.ok) << drives.output;
    EXPECT_TRUE(Contains(drives.output, "  1\t" + dos->Path() + "\t" + inUse + "\n")) << drives.output;

    const ToolResult backedUp = Cli({"backup"});
    EXPECT_TRUE(backedUp.ok) << backedUp.output;
    const ToolResult listed = Cli({"ls", "C:\\DOCS"});
    EXPECT_TRUE(Contains(listed.output, "KEEP.TXT")) << listed.output;
    EXPECT_NE(listed.output.substr(0, 1), "*") << listed.output;

    const std::string before = FileHash(folder / "dos.img");
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"restore", "--yes"}, {"restore-files", "C:\\DOCS\\KEEP.TXT", "--yes"}}) {
        const ToolResult refused = Cli(command);
        EXPECT_EQ(refused.exitStatus, 3) << command[0] << ": " << refused.output;
        EXPECT_TRUE(Contains(refused.output, "Drive 1 (" + dos->Path() + ") " + inUse)) << refused.output;
    }
    EXPECT_EQ(FileHash(folder / "dos.img"), before);
    close(holder);

    // The BACKUP disk held: neither a backup, the scan that writes its bad-cluster marks back,
    // nor the pairing writes it.
    const int backupHolder = open(backup->Path().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    ASSERT_GE(backupHolder, 0);
    const std::string backupBefore = FileHash(folder / "backup.img");
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"backup"}, {"verify"}, {"unassign", "2"}, {"assign", "1", "2"}}) {
        const ToolResult refused = Cli(command);
        EXPECT_EQ(refused.exitStatus, 3) << command[0] << ": " << refused.output;
        EXPECT_TRUE(Contains(refused.output, "in use: " + backup->Path())) << refused.output;
    }
    // The drive configuration program (built with the windows) refuses it as a BACKUP drive.
    if (const fs::path morrack = fs::path(ZELVORIN_BINARY_DIR) / "Morrack"; fs::exists(morrack)) {
        const ToolResult refused = RunTool({morrack.string(), "--quiet", "--backup", "2", "--no-start"},
                                           {"ZELVORIN_MACHINE=" + (folder / "machine.ini").string()});
        EXPECT_EQ(refused.exitStatus, 3) << refused.output;
        EXPECT_TRUE(Contains(refused.output, "Drive 2 (" + backup->Path() + ") in use: ")) << refused.output;
    }
    close(backupHolder);
    EXPECT_EQ(FileHash(folder / "backup.img"), backupBefore);
}

// Without a machine file (none given, none in the folder, no ZELVORIN_MACHINE) the drives are
// the host's disks; only reading commands run here, as other disks of the host are listed too.
TEST_F(BlockDeviceCli, WithoutMachineFileTheHostsDisksAreTheDrives) {
    fs::remove(folder / "machine.ini");
    unsetenv("ZELVORIN_MACHINE");
    const ToolResult drives = RunTool({CliProgram.string(), "--appdir", folder.Path().string(), "drives"}, {"TZ=UTC0"});
    ASSERT_TRUE(drives.ok) << drives.output;
    EXPECT_TRUE(Contains(drives.output, "\t" + dos->Path() + "\n")) << drives.output;
    EXPECT_TRUE(Contains(drives.output, "\t" + backup->Path() + "\n")) << drives.output;

    const ToolResult machine = RunTool({CliProgram.string(), "machine"});
    ASSERT_TRUE(machine.ok) << machine.output;
    EXPECT_TRUE(Contains(machine.output, "Path=" + dos->Path() + "\nHeads=255\nSectorsPerTrack=63\nCylinders=" +
                                             std::to_string(30 * 16 * 63 / (255 * 63)) + "\nMedia=Fixed\n"))
        << machine.output;
}

}  // namespace
