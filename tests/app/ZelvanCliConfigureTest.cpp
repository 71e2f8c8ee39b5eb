// zelvan-cli's Configure commands end to end on builder disks: assign and unassign write the
// BACKUP drive's identity sector, alias pairs without writing it and is kept for the next run,
// bootdisk writes the diskette in drive A; bad drive numbers and serials are refused.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"

using namespace zelvorin::testsupport;
namespace fs = std::filesystem;

namespace {

// Tests run the built CLI as a separate process, so each check sees only its exit status, its
// output and the files it leaves behind.
const fs::path CliProgram = fs::path(ZELVORIN_BINARY_DIR) / "zelvan-cli";

// Each test starts in a fresh folder with a DOS disk built from the "demo" description, a BACKUP
// disk of 64 cylinders paired to it, and a machine file that also names a diskette image for drive
// A, which SetUp does not create.
class ZelvanCliConfigure : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string description = NamedDisk("demo");
        ASSERT_TRUE(BuildDisk(description, folder / "dos.img", folder / "dos.layout").ok);
        ASSERT_TRUE(BuildBackupDisk(folder / "backup.img", folder / "dos.img", 64).ok);
        std::ofstream(folder / "machine.ini")
            << "[PhysicalDrive0]\nPath=dos.img\n[PhysicalDrive1]\nPath=backup.img\n[A:]\nPath=floppy.img\n";
    }
    // Every call passes the same machine file and app folder, so the Zelvorin.ini that one call
    // writes is read by the next call in the same test.
    ToolResult Cli(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {CliProgram.string(), "--machine", (folder / "machine.ini").string(),
                                         "--appdir", folder.Path().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunTool(argv);
    }
    // The Backup drive column of C:'s row in the logical drives table.
    std::string BackupDriveOfC() {
        // Takes the first output line as C:'s row and returns the text after its last tab, which
        // is empty when C: has no BACKUP drive.
        const ToolResult logical = Cli({"logical"});
        EXPECT_TRUE(logical.ok) << logical.output;
        const std::string row = logical.output.substr(0, logical.output.find('\n'));
        return row.substr(row.find_last_of('\t') + 1);
    }
    // Bytes 512 to 1023 of the BACKUP image, the sector that assign and unassign write.
    std::string Sector1() { return ReadWholeFile(folder / "backup.img").substr(512, 512); }
    TestFolder folder;
};

TEST_F(ZelvanCliConfigure, UnassignAndAssignWriteTheIdentitySector) {
    const std::string assigned = Sector1();
    // Drive numbers are one-based: the DOS disk is 1 and the BACKUP disk is 2.
    ASSERT_EQ(BackupDriveOfC(), "2");

    const ToolResult unassign = Cli({"unassign", "2"});
    ASSERT_EQ(unassign.exitStatus, 0) << unassign.output;
    EXPECT_NE(unassign.output.find("    1\t1E5C0A01\tUnassigned"), std::string::npos) << unassign.output;
    EXPECT_EQ(Sector1(), std::string(512, '\0'));
    EXPECT_EQ(BackupDriveOfC(), "");
    // Exit status 3 means the command was understood but could not be carried out; 2, below, means
    // the arguments were refused.
    EXPECT_EQ(Cli({"unassign", "2"}).exitStatus, 3);  // nothing left to remove

    const ToolResult assign = Cli({"assign", "1", "2"});
    ASSERT_EQ(assign.exitStatus, 0) << assign.output;
    EXPECT_NE(assign.output.find("Now you must initialize the BACKUP drive"), std::string::npos) << assign.output;
    EXPECT_TRUE(Sector1() == assigned) << "the identity sector the setup program wrote, again";
    EXPECT_EQ(BackupDriveOfC(), "2");

    // Each case passes a drive number, a missing argument or a serial that the command refuses
    // before doing anything.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{{"assign", "2", "2"},
                                                                                     {"assign", "1", "1"},
                                                                                     {"assign", "1", "3"},
                                                                                     {"assign", "1"},
                                                                                     {"unassign", "x"},
                                                                                     {"alias", "1", "clear"},
                                                                                     {"alias", "2", "12G"},
                                                                                     {"bootdisk", "now"}}) {
        EXPECT_EQ(Cli(bad).exitStatus, 2) << bad[0] << " " << bad[1];
    }
}

TEST_F(ZelvanCliConfigure, AliasPairsAReformattedDriveAndIsKeptForTheNextRun) {
    const auto layout = ReadLayout(folder / "dos.layout");
    ASSERT_TRUE(layout);
    const PartitionLayout& c = layout->partitions.at(0);
    // Reformats C: in place with volume id 80000000; the offset is in sectors, and the size is in
    // 1 KiB blocks, so totalSectors / 2 covers the whole partition.
    const ToolResult format =
        RunTool({"mkfs.fat", "-F", "16", "-i", "80000000", "--offset", std::to_string(c.bootSector),
                 (folder / "dos.img").string(), std::to_string(c.totalSectors / 2)});
    ASSERT_TRUE(format.ok) << format.output;
    EXPECT_EQ(BackupDriveOfC(), "") << "a new serial leaves the BACKUP drive unpaired";
    const std::string backup = ReadWholeFile(folder / "backup.img");

    // A serial that no DOS drive carries is refused with status 3.
    EXPECT_EQ(Cli({"alias", "2", "1234ABCD"}).exitStatus, 3);  // no DOS drive has that serial
    const ToolResult alias = Cli({"alias", "2", "80000000"});
    ASSERT_EQ(alias.exitStatus, 0) << alias.output;
    EXPECT_NE(alias.output.find(" 2\t1E5C0A01\t80000000"), std::string::npos) << alias.output;
    EXPECT_TRUE(ReadWholeFile(folder / "backup.img") == backup) << "an alias never writes the BACKUP drive";
    // The serial is saved in decimal: 0x80000000 is 2147483648.
    EXPECT_NE(ReadWholeFile(folder / "Zelvorin.ini").find("NTAlias=2147483648"), std::string::npos);
    EXPECT_EQ(BackupDriveOfC(), "2");  // a new run pairs through the saved alias

    // Clearing the alias unpairs the drive again on the next run.
    ASSERT_EQ(Cli({"alias", "2", "clear"}).exitStatus, 0);
    EXPECT_EQ(BackupDriveOfC(), "");
}

TEST_F(ZelvanCliConfigure, BootdiskFailsWithoutADisketteAndSucceedsWithOne) {
    // floppy.img does not exist yet, so drive A reads as having no diskette.
    const ToolResult none = Cli({"bootdisk"});
    EXPECT_EQ(none.exitStatus, 3);
    EXPECT_NE(none.output.find("Floppy disk error - Make sure a floppy is inserted"), std::string::npos) << none.output;

    // Creates a 1440 KiB FAT image to act as the inserted diskette.
    ASSERT_TRUE(RunTool({"mkfs.fat", "-C", (folder / "floppy.img").string(), "1440"}).ok);
    const ToolResult made = Cli({"bootdisk"});
    EXPECT_EQ(made.exitStatus, 0) << made.output;
    EXPECT_NE(made.output.find("Your System Recovery Diskette was successfully created."), std::string::npos)
        << made.output;
    const auto sector = ReadSectors(folder / "floppy.img", 0, 1);
    ASSERT_EQ(sector.size(), 512u);
    // The message is 44 bytes long, so it fills offsets 171 to 214 of the boot sector.
    EXPECT_EQ(std::string(sector.begin() + 171, sector.begin() + 215), "Backup drive restored - restart your system.");
    EXPECT_EQ(sector[510], 0x55);
    // Only checks that some Flag line in the settings file reads 32768 after the diskette is made.
    EXPECT_NE(ReadWholeFile(folder / "Zelvorin.ini").find("Flag=32768"), std::string::npos);
}

}  // namespace
