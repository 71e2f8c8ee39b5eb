// The Drives and Alias dialogs' lists and Apply sequences over builder disks: a DOS disk, its
// BACKUP disk and removable drives beside them. Identity sectors are judged byte for byte
// against the DOS disk's own sector 0; the removable drives against their bytes before.
#include <gtest/gtest.h>

#include "disk/DrivePairing.h"
#include "disk/LogicalDrives.h"
#include "disk/PartitionDiscovery.h"
#include "disk/PhysicalDrives.h"
#include "disk/RecoveryLoader.h"
#include "platform/Controls.h"
#include "platform/MachineFile.h"
#include "platform/View.h"
#include "platform/AppPaths.h"
#include "operations/PairDrives.h"
#include "shell/DriveModel.h"
#include "state/Settings.h"
#include "tests/support/RecordingView.h"
#include "tests/support/ScratchMachine.h"
#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;

namespace {

const char* const TwoDriveDosDisk = R"({"cylinders": 32, "disk_signature": "5A454C56",
  "partitions": [{"fs": "fat16", "cylinders": 20, "serial": "1E5C-0A01", "label": "DRIVE C",
                  "items": [{"path": "README.TXT", "content": "kept\r\n", "date": "1998-02-01 09:00:10"}]},
                 {"fs": "fat16", "cylinders": 12, "serial": "2B00-0002", "label": "DRIVE D"}]})";

std::string SectorText(const std::string& image, std::uint64_t n) { return ReadWholeFile(image).substr(n * 512, 512); }

class DrivesDialog : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppPath(folder.Path().string());
        ResetDriveModel();
        platform::SetView(&view);
        ASSERT_TRUE(BuildDisk(TwoDriveDosDisk, folder / "dos.img").ok);
        ASSERT_TRUE(BuildBackupDisk(folder / "backup.img", folder / "dos.img", 40).ok);
        // Removable drives: a card formatted without a partition table (its FAT starts in
        // sector 1), one that was made a BACKUP drive (sector 0 zeroed), and one that carries
        // the recovery loader of a backup.
        const ToolResult card =
            RunTool({"mkfs.fat", "-C", "-a", "-R", "1", "-i", "C0FFEE00", Image("card.img"), "8192"});
        ASSERT_TRUE(card.ok) << card.output;
        CreateImage(Image("stick.img"), 8 * 2048);
        WriteImageSector(Image("stick.img"), 1, IdentitySector(0xCAFEBABE));
        CreateImage(Image("loader.img"), 8 * 2048);
        const auto loader = BuildRecoveryLoaderSector();
        WriteImageSector(Image("loader.img"), 0, std::vector<std::uint8_t>(loader.begin(), loader.end()));
        WriteImageSector(Image("loader.img"), 1, IdentitySector(0x0BADF00D));
        WriteTextFile(Image("machine.ini"),
                      "[PhysicalDrive0]\nPath=dos.img\n[PhysicalDrive1]\nPath=backup.img\n"
                      "[PhysicalDrive2]\nPath=card.img\nMedia=Removable\n"
                      "[PhysicalDrive3]\nPath=stick.img\nMedia=Removable\n"
                      "[PhysicalDrive4]\nPath=loader.img\nMedia=Removable\n");
        std::string error;
        ASSERT_TRUE(platform::LoadMachine(Image("machine.ini"), error)) << error;
        ASSERT_EQ(BuildDriveModel(), DriveModelResult::Built);
    }
    void TearDown() override { platform::SetView(nullptr); }
    std::string Image(const std::string& name) const { return (folder / name).string(); }
    int BackupRow(int driveNumber) const {
        for (std::size_t i = 0; i < BackupDriveList.size(); ++i)
            if (BackupDriveList[i].DriveNumber == driveNumber) return static_cast<int>(i);
        return -1;
    }
    TestFolder folder;
    RecordingView view;
};

TEST_F(DrivesDialog, UnassignAndAssignAgainRewriteOnlyTheBackupDrivesIdentitySectors) {
    const std::uint32_t serial = PhysicalDrives[0].Serial;
    ASSERT_EQ(serial, 0x1E5C0A01u);
    ASSERT_EQ(PhysicalDrives[0].PairedDrive, 2);
    ASSERT_TRUE(platform::ControlEnabled(platform::Command1));
    EXPECT_EQ(ConfigRows(), std::vector<std::string>{"    1\t1E5C0A01\t2"});
    EXPECT_EQ(ConfigSelectRows(),
              (std::vector<std::string>{" 2\t1", " 3\tUnassigned", " 4\tUnassigned", " 5\tUnassigned"}));
    const std::string card = ReadWholeFile(Image("card.img"));
    ASSERT_EQ(card.substr(512, 3), "\xF8\xFF\xFF") << "the card's FAT begins in sector 1";
    const std::string backup0 = SectorText(Image("backup.img"), 0);

    // Remove the only assignment and Apply: the BACKUP drive gets a zeroed identity sector; the
    // removable drives, never paired, are not written at all; nothing is paired, so Backup is
    // disabled.
    const std::string stick = ReadWholeFile(Image("stick.img"));
    const std::string loader = ReadWholeFile(Image("loader.img"));
    ASSERT_TRUE(RemoveBackupAssignment(BackupRow(2)));
    EXPECT_FALSE(RemoveBackupAssignment(BackupRow(2)));
    EXPECT_EQ(ConfigRows(), std::vector<std::string>{"    1\t1E5C0A01\tUnassigned"});
    ApplyDriveAssignments();
    const std::string zeros(512, '\0');
    EXPECT_EQ(SectorText(Image("backup.img"), 1), zeros);
    EXPECT_TRUE(ReadWholeFile(Image("stick.img")) == stick);
    EXPECT_TRUE(ReadWholeFile(Image("loader.img")) == loader);
    EXPECT_FALSE(platform::ControlEnabled(platform::Command1));
    EXPECT_EQ(PhysicalDrives[0].PairedDrive, 0);
    for (const LogicalDrive& d : LogicalDrives) EXPECT_EQ(d.BackupDrive, 0);
    EXPECT_FALSE(view.SawMessageContaining("Now you must initialize"));

    // A removable drive is never a BACKUP drive: Add refuses it and says why.
    const AssignResult toCard = AddBackupAssignment(0, BackupRow(3));
    EXPECT_FALSE(toCard.Assigned);
    EXPECT_EQ(toCard.Refused, "Drive 3 is a removable drive: it is never made a BACKUP drive");
    EXPECT_EQ(ConfigRows(), std::vector<std::string>{"    1\t1E5C0A01\tUnassigned"});

    // Assign the BACKUP drive again: its identity sector is the DOS disk's sector 0 with status
    // 0 and the serial big-endian; a second Add on the assigned row changes nothing.
    const AssignResult toBackup = AddBackupAssignment(0, BackupRow(2));
    EXPECT_TRUE(toBackup.Assigned);
    EXPECT_FALSE(toBackup.BackupSmaller);
    EXPECT_FALSE(AddBackupAssignment(0, BackupRow(2)).Assigned);
    EXPECT_EQ(ConfigRows(), std::vector<std::string>{"    1\t1E5C0A01\t2"});
    ApplyDriveAssignments();
    std::string expected = SectorText(Image("dos.img"), 0);
    expected[505] = 0;
    expected[506] = '\x1E', expected[507] = '\x5C', expected[508] = '\x0A', expected[509] = '\x01';
    EXPECT_EQ(SectorText(Image("backup.img"), 1), expected);
    EXPECT_EQ(SectorText(Image("backup.img"), 0), backup0);
    EXPECT_TRUE(platform::ControlEnabled(platform::Command1));
    EXPECT_EQ(PhysicalDrives[0].PairedDrive, 2);
    EXPECT_EQ(LogicalDrives[0].BackupDrive, 2);
    EXPECT_TRUE(view.SawMessageContaining(InitialiseBackupText));

    // The card with its own file system kept every byte through both Applies.
    EXPECT_TRUE(ReadWholeFile(Image("card.img")) == card);
    const ToolResult fsck = RunTool({"fsck.fat", "-n", Image("card.img")});
    EXPECT_TRUE(fsck.ok) << fsck.output;
}

// A sixth disk whose sector 0 cannot be read: start-up names it in the error log and pairs
// nothing with it, and the Drives dialog lists it as unreadable and will not assign it, in the
// window and in the console alike; the disk is never written.
TEST_F(DrivesDialog, ADiskWhoseMasterBootRecordCannotBeReadIsNotOfferedAsABackupDrive) {
    CreateImage(Image("blank.img"), 8 * 2048);
    const std::string blank = ReadWholeFile(Image("blank.img"));
    std::string machine = ReadWholeFile(Image("machine.ini"));
    machine += "[PhysicalDrive5]\nPath=blank.img\nBadReadSectors=0\n";
    WriteTextFile(Image("machine.ini"), machine);
    ResetDriveModel();
    std::string error;
    ASSERT_TRUE(platform::LoadMachine(Image("machine.ini"), error)) << error;
    ASSERT_EQ(BuildDriveModel(), DriveModelResult::Built);
    bool named = false;
    for (const auto& fault : PartitionTableFaults)
        named = named || (fault.DosDrive == 6 && fault.Description == "Master boot record unreadable");
    EXPECT_TRUE(named);

    ASSERT_GE(BackupRow(6), 0);
    EXPECT_EQ(ConfigSelectRows().back(), " 6\tUnreadable");
    const AssignResult toBlank = AddBackupAssignment(0, BackupRow(6));
    EXPECT_FALSE(toBlank.Assigned);
    EXPECT_EQ(toBlank.Refused,
              "Drive 6 cannot be read (its master boot record is unreadable): it is not made a BACKUP drive");
    EXPECT_EQ(ConfigRows(), std::vector<std::string>{"    1\t1E5C0A01\t2"});

    const ToolResult assign = RunTool({(std::filesystem::path(ZELVORIN_BINARY_DIR) / "zelvan-cli").string(),
                                       "--machine", Image("machine.ini"), "--appdir", folder.Path().string(), "--yes",
                                       "assign", "1", "6"});
    EXPECT_EQ(assign.exitStatus, 3) << assign.output;
    EXPECT_NE(assign.output.find("Drive 6 cannot be read"), std::string::npos) << assign.output;
    EXPECT_TRUE(ReadWholeFile(Image("blank.img")) == blank);
}

TEST_F(DrivesDialog, AliasRowsAndApplyPairWithoutWritingTheBackupDrive) {
    // The DOS disk's first partition is formatted anew and gets a serial of eight digits.
    const ToolResult format = RunTool({"mkfs.fat", "-F", "16", "-i", "F5C6F515", "--offset", "63", Image("dos.img"),
                                       std::to_string((20 * 1008 - 63) / 2)});
    ASSERT_TRUE(format.ok) << format.output;
    ResetDriveModel();
    ASSERT_EQ(BuildDriveModel(), DriveModelResult::Built);
    ASSERT_EQ(PhysicalDrives[0].Serial, 4123456789u);
    EXPECT_EQ(PhysicalDrives[0].PairedDrive, 0);
    EXPECT_FALSE(platform::ControlEnabled(platform::Command1));
    EXPECT_EQ(AliasSelectRows(), std::vector<std::string>{" 1\tF5C6F515"});
    EXPECT_EQ(AliasRows()[BackupRow(2)], " 2\t1E5C0A01\tUnassigned");
    const std::string backup = ReadWholeFile(Image("backup.img"));

    AddAlias(BackupRow(2), 0);
    EXPECT_EQ(AliasRows()[BackupRow(2)], " 2\t1E5C0A01\tF5C6F515");
    ApplyAliases();
    EXPECT_EQ(PhysicalDrives[0].PairedDrive, 2);
    EXPECT_EQ(LogicalDrives[0].BackupDrive, 2);
    EXPECT_TRUE(platform::ControlEnabled(platform::Command1));
    EXPECT_TRUE(ReadWholeFile(Image("backup.img")) == backup) << "an alias never writes the BACKUP drive";

    // A restart pairs through the alias the settings file kept.
    ResetDriveModel();
    ASSERT_EQ(BuildDriveModel(), DriveModelResult::Built);
    EXPECT_EQ(PhysicalDrives[0].PairedDrive, 2);
    EXPECT_EQ(BackupDriveList[BackupRow(2)].Alias, 4123456789u);

    // Clear and Apply: the alias is gone from the settings; the pairing goes at the next start.
    ClearAlias(BackupRow(2));
    EXPECT_EQ(AliasRows()[BackupRow(2)], " 2\t1E5C0A01\tUnassigned");
    ApplyAliases();
    ResetDriveModel();
    ASSERT_EQ(BuildDriveModel(), DriveModelResult::Built);
    EXPECT_EQ(PhysicalDrives[0].PairedDrive, 0);
}

TEST(DriveConfigurationText, SerialsAreUpperCaseHexadecimalWithoutLeadingZeros) {
    const struct {
        std::uint32_t serial;
        const char* text;
    } cases[] = {{0, "0"},
                 {0xABC, "ABC"},
                 {0x0A0B0C0D, "A0B0C0D"},
                 {0x7FFFFFFF, "7FFFFFFF"},
                 {0x80000000, "80000000"},
                 {4123456789u, "F5C6F515"},
                 {0xFFFFFFFF, "FFFFFFFF"}};
    for (const auto& c : cases) EXPECT_EQ(SerialText(c.serial), c.text) << c.serial;
}

TEST(DriveConfigurationText, ADosDriveWithSerialZeroNeverPairsThroughAnAlias) {
    ResetDriveModel();
    PhysicalDrives = {PhysicalDrive{}, PhysicalDrive{}};
    PhysicalDrives[0].Kind = KindDos;
    PhysicalDrives[0].DriveNumber = 1;
    PhysicalDrives[1].Kind = KindBackup;
    PhysicalDrives[1].DriveNumber = 2;
    PhysicalDriveCount = 2;
    // Serial 0 against the "no alias" value of every record, and against a DOS row whose serial
    // 0 was taken as an alias in the dialog.
    BuildDriveLists(DriveAliases());
    AddAlias(0, 0);
    EXPECT_EQ(AliasRows(), std::vector<std::string>{" 2\t0\tUnassigned"});
    PairByAlias(DriveAliases());
    EXPECT_EQ(PhysicalDrives[0].PairedDrive, 0);
}

}  // namespace
