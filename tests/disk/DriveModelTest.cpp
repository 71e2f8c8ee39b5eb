// The drive model over hand-made disks: classification, serials, pairing, identity sectors,
// partition discovery, letters, layout and the BACKUP tables check.
#include <gtest/gtest.h>

#include "disk/BackupLayout.h"
#include "disk/BackupTables.h"
#include "disk/DrivePairing.h"
#include "disk/LogicalDrives.h"
#include "disk/PartitionDiscovery.h"
#include "disk/PhysicalDrives.h"
#include "logs/LogFiles.h"
#include "platform/Controls.h"
#include "platform/DeviceIo.h"
#include "platform/MachineFile.h"
#include "platform/AppPaths.h"
#include "shell/DriveModel.h"
#include "state/DriveRows.h"
#include "state/Settings.h"
#include "tests/support/ScratchMachine.h"
#include "tests/support/TestFolder.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;

namespace {

constexpr std::uint32_t Cyl = CylinderSectors;

class DriveModel : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppPath(folder.Path());
        ResetDriveModel();
    }
    void Load(const std::vector<std::string>& images, const std::vector<std::string>& extra = {}) {
        std::string error;
        ASSERT_TRUE(platform::LoadMachine(WriteMachineFile(folder, images, extra), error)) << error;
    }
    std::string Image(const std::string& name) { return folder.File(name); }
    TestFolder folder;
};

TEST_F(DriveModel, ClassifiesDrivesReadsSerialsAndPairsTheLastMatch) {
    WriteDosDisk(Image("fat.img"), 20, {6, 10, 0x12345678}, {});
    CreateImage(Image("blank.img"), 20 * Cyl);
    WriteImageSector(Image("blank.img"), 1, IdentitySector(0x12345678));
    CreateImage(Image("empty1.img"), 20 * Cyl);  // signature, entry 1 empty, entry 2 in use
    WriteImageSector(Image("empty1.img"), 0, PartitionTable({{0, 0, 0}, {6, 63, 5000}}));
    WriteImageSector(Image("empty1.img"), 1, IdentitySector(0x12345678));
    WriteDosDisk(Image("usb.img"), 20, {6, 10, 0x0BADF00D}, {});
    WriteDosDisk(Image("ntfs.img"), 20, {7, 10, 0x00C0FFEE}, {});
    WriteDosDisk(Image("fat32.img"), 20, {11, 10, 0x77777777}, {});
    WriteDosDisk(Image("zero.img"), 20, {6, 10, 0}, {});
    Load({Image("fat.img"), Image("blank.img"), Image("empty1.img"), Image("usb.img"), Image("ntfs.img"),
          Image("fat32.img"), Image("zero.img")},
         {"", "", "", "Media=Removable"});
    DiscoverPhysicalDrives();

    ASSERT_EQ(PhysicalDriveCount, 7);
    struct Expected {
        std::uint16_t kind;
        std::uint32_t serial;
        std::uint32_t pairedSerial;
        std::uint16_t pairedDrive;
    } expected[] = {
        {KindDos, 0x12345678, 0, 3},  // both BACKUP drives carry its serial: the higher wins
        {KindBackup, 0, 0x12345678, 0},
        {KindBackup, 0, 0x12345678, 0},
        {KindRemovable, 0, 0, 0},        // removable media never count as DOS drives
        {KindDos, 0x00C0FFEE, 0, 0},     // NTFS serial from offset 72
        {KindDos, 10 * Cyl - 63, 0, 0},  // other types: the first partition's sector count
        {KindDos, 0, 0, 0},              // serial 0 is never paired, though blank drives carry 0
    };
    for (int n = 0; n < 7; ++n) {
        const PhysicalDrive& d = PhysicalDrives[n];
        EXPECT_EQ(d.Kind, expected[n].kind) << n;
        EXPECT_EQ(d.Serial, expected[n].serial) << n;
        EXPECT_EQ(d.PairedSerial, expected[n].pairedSerial) << n;
        EXPECT_EQ(d.PairedDrive, expected[n].pairedDrive) << n;
        EXPECT_EQ(d.DriveNumber, n + 1);
        EXPECT_EQ(d.Heads, 16);
        EXPECT_EQ(d.SectorsPerTrack, 63);
        EXPECT_EQ(d.Cylinders, 20u);
    }
    EXPECT_EQ(PhysicalDrives[0].CapacityMB, 10u);  // 20 x 16 x 63 x 512 = 10,321,920 bytes
    EXPECT_TRUE(platform::ControlEnabled(platform::SYSTEM_MENU));
    EXPECT_EQ(platform::OpenHandleCount(), 0);
}

TEST_F(DriveModel, IdentitySectorsOfChangedPairsCarryTheSerialBigEndianAndNoOtherDriveIsWritten) {
    WriteDosDisk(Image("dos.img"), 20, {6, 10, 0x12345678}, {});
    CreateImage(Image("b1.img"), 20 * Cyl);
    CreateImage(Image("b2.img"), 20 * Cyl);
    WriteImageSector(Image("b2.img"), 1, IdentitySector(0x12345678));
    CreateImage(Image("b3.img"), 20 * Cyl);  // copies of a DOS drive that is not here
    WriteImageSector(Image("b3.img"), 1, IdentitySector(0x99999999, 0x12));
    Load({Image("dos.img"), Image("b1.img"), Image("b2.img"), Image("b3.img")});
    DiscoverPhysicalDrives();
    ASSERT_EQ(PhysicalDrives[0].PairedDrive, 3);
    BuildDriveLists(DriveAliases());
    DosDriveList[0].PairedDrive = 2;  // the DOS drive moves from drive 3 to drive 2
    const std::vector<PairingChange> changes = PairingChanges();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].BackupDrive, 2);
    EXPECT_EQ(changes[0].NewDos, 1);
    EXPECT_EQ(changes[1].BackupDrive, 3);
    EXPECT_EQ(changes[1].OldDos, 1);
    EXPECT_EQ(changes[1].NewDos, 0);
    const std::string b3 = ReadTextFile(Image("b3.img"));
    EXPECT_TRUE(WriteIdentitySectors(changes).empty());

    Sector expected = ReadImageSector(Image("dos.img"), 0);
    expected[505] = 0;
    expected[506] = 0x12, expected[507] = 0x34, expected[508] = 0x56, expected[509] = 0x78;
    EXPECT_EQ(ReadImageSector(Image("b1.img"), 1), expected);
    EXPECT_EQ(ReadImageSector(Image("b2.img"), 1), Sector(512, 0));
    EXPECT_EQ(ReadImageSector(Image("b1.img"), 0), Sector(512, 0));  // sector 0 untouched
    EXPECT_TRUE(ReadTextFile(Image("b3.img")) == b3) << "a drive whose pairing did not change is not written";

    DiscoverPhysicalDrives();
    EXPECT_EQ(PhysicalDrives[1].PairedSerial, 305419896u);
    EXPECT_EQ(PhysicalDrives[0].PairedDrive, 2);
    EXPECT_EQ(PhysicalDrives[2].PairedSerial, 0u);
    // Nothing changes the second time: nothing is written.
    BuildDriveLists(DriveAliases());
    EXPECT_TRUE(PairingChanges().empty());
}

TEST_F(DriveModel, AfterTheLoaderIsWrittenTheDriveIsStillABackupDrive) {
    WriteDosDisk(Image("dos.img"), 20, {6, 10, 0x12345678}, {});
    CreateImage(Image("b.img"), 20 * Cyl);
    WriteImageSector(Image("b.img"), 1, IdentitySector(0x12345678));
    Load({Image("dos.img"), Image("b.img")});
    DiscoverPhysicalDrives();
    WriteRecoveryLoader();
    const Sector loader = ReadImageSector(Image("b.img"), 0);
    EXPECT_EQ(loader[510], 0x55);
    EXPECT_EQ(loader[511], 0xAA);
    EXPECT_EQ(ReadImageSector(Image("dos.img"), 0)[0], 0);  // DOS drives never get the loader
    DiscoverPhysicalDrives();
    EXPECT_EQ(PhysicalDrives[1].Kind, KindBackup);
    EXPECT_EQ(PhysicalDrives[0].PairedDrive, 2);
}

TEST_F(DriveModel, DiscoversTheContiguousChainAndItsGeometry) {
    WriteDosDisk(Image("dos.img"), 60, {6, 10, 0x1000}, {{6, 12, 0x2000}, {7, 15, 0x3000}, {6, 9, 0x4000}});
    Load({Image("dos.img")});
    DiscoverPhysicalDrives();
    DiscoverPartitions();
    ASSERT_EQ(LogicalDriveCount, 4);
    const auto& f = FoundDrives;
    EXPECT_EQ(f[0].TableSector, 0u);
    EXPECT_EQ(f[1].TableSector, std::uint64_t(10 * Cyl));
    EXPECT_EQ(f[2].TableSector, f[1].TableSector + f[1].TotalSectors + f[0].SectorsPerTrack);
    EXPECT_EQ(f[3].TableSector, f[2].TableSector + f[2].TotalSectors + f[0].SectorsPerTrack);
    for (const LogicalDrive& d : f) {
        EXPECT_EQ(d.BootSector, d.TableSector + 63);
        EXPECT_EQ(d.Heads, 16);
        EXPECT_EQ(d.SectorsPerTrack, 63);
        EXPECT_TRUE(d.Flags & FlagBootValid);
        EXPECT_EQ(d.DosDrive, 1);
    }
    EXPECT_EQ(f[1].Cylinders, 12u);
    EXPECT_EQ(f[2].Serial, 0x3000u);
    // FAT16 geometry: 1 reserved sector, FATs of 32 sectors, 512 root entries.
    EXPECT_EQ(f[0].Fat1Sector, 64u);
    EXPECT_EQ(f[0].Fat2Sector, 96u);
    EXPECT_EQ(f[0].RootSector, 128u);
    EXPECT_EQ(f[0].RootDirSectors, 32u);
    EXPECT_EQ(f[0].DataSector, 160u);
    EXPECT_EQ(f[0].TotalClusters, (10 * Cyl - 63 - 64 - 32 - 1) / 4);
    // NTFS geometry: 0xF6 per file record is two sectors; one cluster per index record.
    EXPECT_EQ(f[2].SectorsPerMftRecord, 2u);
    EXPECT_EQ(f[2].SectorsPerIndexRecord, 8u);
    EXPECT_EQ(f[2].MftSector, 32u);
    EXPECT_EQ(f[2].MftMirrorSector, 16u);
    EXPECT_EQ(f[2].TotalClusters, (15 * Cyl - 63 - 1) / 8);
    EXPECT_TRUE(platform::ControlEnabled(platform::CONFIGURE_MENU));
    EXPECT_TRUE(platform::ControlEnabled(platform::LOGICAL_MENU));
}

TEST_F(DriveModel, ChainStopsAfterTwentyFourAndEntriesThreeAndFourAreIgnored) {
    const std::string path = Image("long.img");
    std::vector<ScratchPartition> logicals(26, ScratchPartition{6, 1, 0x5000});
    WriteDosDisk(path, 40, {6, 2, 0x1000}, logicals);
    // Entries 3 and 4 of the master boot record describe partitions that discovery ignores.
    Sector mbr = ReadImageSector(path, 0);
    Sector withMore =
        PartitionTable({{6, 63, 2 * Cyl - 63}, {5, 2 * Cyl, 26 * Cyl}, {6, 30 * Cyl, Cyl}, {7, 31 * Cyl, Cyl}});
    WriteImageSector(path, 0, withMore);
    Load({path});
    DiscoverPhysicalDrives();
    DiscoverPartitions();
    EXPECT_EQ(LogicalDriveCount, 1 + MaxLogicalDrivesPerChain);
}

// Cylinders = (sectors + sectors per track) / track size, halves to even, worked without a
// floating-point conversion: one head of one sector over 2^32 - 1 sectors gives more cylinders
// than 32 bits hold, which is held at the largest value (UBSan stops the test on an overflow).
TEST_F(DriveModel, CylinderCountsRoundHalvesToEvenAndHoldAtTheLimit) {
    struct Case {
        int heads, sectorsPerTrack;
        std::uint32_t count, cylinders;
    } cases[] = {{4, 1, 1, 0}, {4, 1, 5, 2}, {4, 1, 9, 2}, {16, 63, 1007, 1}, {1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        const std::string path = Image("geometry.img");
        CreateImage(path, 2 * Cyl);
        WriteImageSector(path, 0, PartitionTable({{6, 63, c.count}}, c.heads, c.sectorsPerTrack));
        Load({path});
        DiscoverPhysicalDrives();
        DiscoverPartitions();
        ASSERT_EQ(LogicalDriveCount, 1);
        EXPECT_EQ(FoundDrives[0].Cylinders, c.cylinders) << c.heads << "x" << c.sectorsPerTrack << " " << c.count;
    }
}

TEST_F(DriveModel, NtfsRecordSizesFollowTheBootSectorEncoding) {
    struct Case {
        std::uint32_t perRecord;
        int sectorsPerCluster;
        std::uint32_t expected;
    } cases[] = {{0xF6, 8, 2}, {0x01, 8, 8}, {0x02, 1, 2}, {0xF4, 1, 8}, {0x0C, 8, 2}};
    for (const Case& c : cases) {
        LogicalDrive d;
        d.PartitionType = 7;
        d.TotalSectors = 100000;
        const Sector boot = NtfsBootSector(1, c.sectorsPerCluster, c.perRecord);
        ReadBootSectorGeometry(d, boot.data());
        EXPECT_EQ(d.SectorsPerMftRecord, c.expected) << std::hex << c.perRecord;
    }
}

// Clusters of 128 KiB to 2 MiB are written as a negative power of two in the byte at 13.
TEST_F(DriveModel, NtfsClusterSizesUpToTwoMegabytes) {
    struct Case {
        std::uint8_t byte;
        std::uint32_t sectors;  // 0: refused with the fault
        const char* fault;
    } cases[] = {{0x08, 8, ""},
                 {0x80, 128, ""},
                 {0xF8, 256, ""},
                 {0xF4, 4096, ""},
                 {0xF3, 0, "Sectors per cluster above 4096"},
                 {0xF9, 0, "Sectors per cluster not a power of two"},
                 {0x81, 0, "Sectors per cluster not a power of two"},
                 {0x00, 0, "Sectors per cluster zero"}};
    for (const Case& c : cases) {
        LogicalDrive d;
        d.PartitionType = 7;
        d.TotalSectors = 100000;
        Sector boot = NtfsBootSector(1, 1, 0xF6, 0xF4);
        boot[13] = c.byte;
        ReadBootSectorGeometry(d, boot.data());
        EXPECT_EQ(d.BootFault, c.fault) << std::hex << int(c.byte);
        EXPECT_EQ(d.SectorsPerCluster, c.sectors) << std::hex << int(c.byte);
        if (c.sectors != 0) {
            EXPECT_EQ(d.TotalClusters, (100000u - 1) / c.sectors);
            EXPECT_EQ(d.MftSector, 4u * c.sectors);
        }
    }
}

TEST(BackupLayout, TwoRegionsOnAThousandCylinderDrive) {
    ResetDriveModel();
    PhysicalDrives = {PhysicalDrive{}, PhysicalDrive{}};
    PhysicalDrives[0].Kind = KindDos;
    PhysicalDrives[0].DriveNumber = 1;
    PhysicalDrives[1] = {KindBackup, 12, 1000, 16, 63, 0, 2, 0, 0, 0};
    PhysicalDriveCount = 2;
    LogicalDrives.assign(2, LogicalDrive{});
    LogicalDriveCount = 2;
    for (int i = 0; i < 2; ++i) {
        LogicalDrives[i].SectorsPerTrack = 63;
        LogicalDrives[i].BackupDrive = 2;
        LogicalDrives[i].PartitionType = 7;
        LogicalDrives[i].Flags = FlagPaired | FlagBootValid;
        LogicalDrives[i].SectorsPerCluster = 8;
    }
    LogicalDrives[0].TotalSectors = 100000;
    LogicalDrives[1].TotalSectors = 200000;
    LayoutBackupDrives();
    const LogicalDrive& a = LogicalDrives[0];
    const LogicalDrive& b = LogicalDrives[1];
    EXPECT_EQ(a.BackupCylinders, 100);
    EXPECT_EQ(b.BackupCylinders, 199);
    EXPECT_EQ(a.BackupRegionStart, 0u);
    EXPECT_EQ(a.BackupBootSector, 63u);
    EXPECT_EQ(b.BackupRegionStart, 100800u);
    EXPECT_EQ(b.BackupBootSector, 100863u);
    EXPECT_EQ(a.BackupTotalSectors, 100737);
    EXPECT_EQ(b.BackupTotalSectors, 200529);
    EXPECT_EQ(a.BackupRegionEnd, 100800);
    EXPECT_EQ(b.BackupRegionEnd, 200592);
    EXPECT_EQ(a.BackupStartCylinder, 0u);
    EXPECT_EQ(a.BackupEndCylinder, 99u);
    EXPECT_EQ(b.BackupStartCylinder, 100u);
    EXPECT_EQ(b.BackupEndCylinder, 298u);
    EXPECT_EQ(b.BackupSectorsLeft, 1008000 - 100800 - 200592);
    EXPECT_EQ(a.BackupTotalClusters, (100737 - 1) / 8);
    EXPECT_EQ(a.BackupHeads, 16);
    EXPECT_EQ(a.BackupSectorsPerTrack, 63);

    // A BACKUP drive too small: the last region gets what is left, down to nothing.
    PhysicalDrives[1].Cylinders = 150;
    LayoutBackupDrives();
    EXPECT_EQ(b.BackupCylinders, 50);
    PhysicalDrives[1].Cylinders = 100;
    LayoutBackupDrives();
    EXPECT_EQ(b.BackupCylinders, 0);
    EXPECT_EQ(b.BackupTotalSectors, -63);
}

TEST(BackupLayout, FatCopyGetsAFatForTheBackupGeometry) {
    ResetDriveModel();
    PhysicalDrives = {PhysicalDrive{}, PhysicalDrive{}};
    PhysicalDrives[1] = {KindBackup, 12, 1000, 255, 63, 0, 2, 0, 0, 0};
    PhysicalDriveCount = 2;
    LogicalDrives.assign(1, LogicalDrive{});
    LogicalDriveCount = 1;
    LogicalDrive& d = LogicalDrives[0];
    d = {};
    d.Flags = FlagPaired | FlagBootValid;
    d.PartitionType = 6;
    d.BackupDrive = 2;
    d.SectorsPerTrack = 63;
    d.TotalSectors = 20097;  // 20 cylinders of 16 x 63, less the table track
    d.ReservedSectors = 1;
    d.RootDirSectors = 32;
    d.SectorsPerCluster = 1;
    d.SectorsPerFat = 79;
    LayoutBackupDrives();
    // One cylinder of 255 x 63 = 16065 sectors is too few; two give 32130.
    EXPECT_EQ(d.BackupCylinders, 2);
    const std::int64_t region = 32130;
    const std::int64_t clustersAtOldFat = region - 1 - 2 * 79 - 63 - 32;
    const std::uint32_t fat = static_cast<std::uint32_t>((clustersAtOldFat + 2 + 255) / 256);
    EXPECT_EQ(d.BackupSectorsPerFat, fat);
    EXPECT_EQ(d.BackupTotalClusters, region - 1 - 2 * std::int64_t(fat) - 63 - 32);
    EXPECT_EQ(d.BackupFat1Sector, 63u + 1);
    EXPECT_EQ(d.BackupFat2Sector, 64u + fat);
    EXPECT_EQ(d.BackupRootSector, 64u + 2 * fat);
    EXPECT_EQ(d.BackupDataSector, 64u + 2 * fat + 32);
}

TEST_F(DriveModel, BackupTablesDecideWhetherRestoreIsOffered) {
    WriteDosDisk(Image("dos.img"), 30, {6, 10, 0x12345678}, {{6, 10, 0x22222222}});
    CreateImage(Image("b.img"), 40 * Cyl);
    WriteImageSector(Image("b.img"), 1, IdentitySector(0x12345678, 0x12));
    Load({Image("dos.img"), Image("b.img")});
    // First start: no backups yet (the second region's table is empty), nothing offered.
    ASSERT_EQ(BuildDriveModel(), DriveModelResult::Built);
    EXPECT_TRUE(platform::ControlEnabled(platform::Command1));
    EXPECT_FALSE(platform::ControlEnabled(platform::Command2));
    EXPECT_EQ(PhysicalDrives[1].Kind, KindBackup);  // the first region's table does not match
    // Write both regions' table sectors as a backup leaves them, and the notice flag.
    const LogicalDrive c = LogicalDrives[0], d = LogicalDrives[1];
    WriteImageSector(Image("b.img"), 1, [&] {
        Sector s = PartitionTable({{6, 63, std::uint32_t(c.BackupTotalSectors)}});
        s[505] = 0x12;
        s[506] = 0x12, s[507] = 0x34, s[508] = 0x56, s[509] = 0x78;
        return s;
    }());
    Sector second = PartitionTable({{6, 63, std::uint32_t(d.BackupTotalSectors)}});
    second[505] = 0x12;
    WriteImageSector(Image("b.img"), d.BackupRegionStart, second);
    for (bool notice : {false, true}) {
        WriteTextFile(SettingsPath, notice ? "[Options]\nFlag=16384\n" : "");
        ResetDriveModel();
        ASSERT_EQ(BuildDriveModel(), DriveModelResult::Built);
        for (platform::ControlId id : {platform::Command2, platform::Command4, platform::SELECT_MENU,
                                       platform::AUTOMATIC_MENU, platform::INTEGRITY_MENU})
            EXPECT_EQ(platform::ControlEnabled(id), notice) << id;
        EXPECT_EQ(PhysicalDrives[1].Kind, notice ? KindBackup + KindHoldsBackups : KindBackup);
        EXPECT_EQ(LogicalDrives[1].Flags, notice ? 0x33 : 0x21);
    }
    EXPECT_EQ(platform::OpenHandleCount(), 0);
}

TEST_F(DriveModel, DrivesOfAnUnpairedDosDriveKeepRestoreDisabled) {
    WriteDosDisk(Image("dos1.img"), 20, {6, 10, 0x12345678}, {});
    WriteDosDisk(Image("dos2.img"), 20, {6, 10, 0x55555555}, {});
    CreateImage(Image("b.img"), 40 * Cyl);
    WriteImageSector(Image("b.img"), 1, IdentitySector(0x12345678, 0x12));
    Load({Image("dos1.img"), Image("dos2.img"), Image("b.img")});
    ASSERT_EQ(BuildDriveModel(), DriveModelResult::Built);
    ASSERT_EQ(LogicalDriveCount, 2);
    EXPECT_EQ(LogicalDrives[1].Flags, FlagBootValid);
    EXPECT_EQ(LogicalDrives[1].BackupDrive, 0);
    EXPECT_TRUE(platform::ControlEnabled(platform::Command1));
    EXPECT_FALSE(platform::ControlEnabled(platform::Command2));
}

// A disk whose master boot record cannot be read shows no partition: a backup's error log names
// the drive and sector 0 instead of passing over the drives it may hold, paired or not.
TEST_F(DriveModel, AnUnreadableMasterBootRecordIsNamedInTheErrorLog) {
    WriteDosDisk(Image("dos1.img"), 20, {6, 10, 0x12345678}, {});
    WriteDosDisk(Image("dos2.img"), 20, {6, 10, 0x55555555}, {});
    CreateImage(Image("b.img"), 40 * Cyl);
    WriteImageSector(Image("b.img"), 1, IdentitySector(0x12345678, 0x12));
    Load({Image("dos1.img"), Image("dos2.img"), Image("b.img")}, {"", "BadReadSectors=0"});
    ASSERT_EQ(BuildDriveModel(), DriveModelResult::Built);
    EXPECT_EQ(LogicalDriveCount, 1);
    ClearErrorLog();
    RecordPartitionTableFaults();
    ASSERT_EQ(ErrorLog.Count, 1);
    const ErrorLogEntry& e = ErrorLog.Entries[0];
    EXPECT_EQ(e.PhysicalDrive, 2);
    EXPECT_EQ(e.Lba, 0);
    const std::string description(e.Description.begin(), e.Description.end());
    EXPECT_EQ(description.rfind("Master boot record unreadable", 0), 0u) << description;
    // A disk whose sector 0 cannot be read is never paired, whatever its identity sector says
    // (it may be a DOS drive that once was a BACKUP drive): it is named as well, and nothing of
    // the DOS drive's is laid out on it.
    ClearErrorLog();
    Load({Image("dos1.img"), Image("b.img")}, {"", "BadReadSectors=0"});
    ResetDriveModel();
    ASSERT_EQ(BuildDriveModel(), DriveModelResult::Built);
    EXPECT_EQ(PhysicalDrives[0].PairedDrive, 0);
    RecordPartitionTableFaults();
    ASSERT_EQ(ErrorLog.Count, 1);
    EXPECT_EQ(ErrorLog.Entries[0].PhysicalDrive, 2);
}

// Every drive letter gets its own drive back by its volume serial, read where the partition
// type's boot sector keeps it: a FAT12 volume (serial at 39, like FAT16) and a FAT32 one (at 67)
// among imaged drives. A FAT12 volume was once read for no serial, matched no letter, and left
// its letter's row empty.
TEST_F(DriveModel, DrivesThatAreNotImagedKeepTheirLettersBySerial) {
    WriteDosDisk(Image("dos.img"), 60, {1, 10, 0x12121212}, {{6, 12, 0x2000}, {7, 15, 0x3000}});
    // The FAT32 volume's serial at its own place.
    WriteDosDisk(Image("dos32.img"), 40, {11, 10, 0}, {{6, 12, 0x4000}});
    std::vector<std::uint8_t> boot = ReadImageSector(Image("dos32.img"), 63);
    const std::uint32_t serial32 = 0x32323232;
    for (int i = 0; i < 4; ++i) boot[std::size_t(67 + i)] = std::uint8_t(serial32 >> (8 * i));
    WriteImageSector(Image("dos32.img"), 63, boot);
    Load({Image("dos.img"), Image("dos32.img")});
    ASSERT_EQ(BuildDriveModel(), DriveModelResult::Built);
    ASSERT_EQ(LogicalDriveCount, 5);
    const struct {
        int type;
        std::uint32_t serial;
        const char* row;
    } expected[] = {{1, 0x12121212, "FAT12 format not supported"},
                    {11, serial32, "FAT32 format not supported"},
                    {6, 0x2000, "Backup drive not assigned"},
                    {7, 0x3000, "Backup drive not assigned"},
                    {6, 0x4000, "Backup drive not assigned"}};
    for (int i = 0; i < 5; ++i) {
        const LogicalDrive& d = LogicalDrives[std::size_t(i)];
        EXPECT_EQ(d.PartitionType, expected[i].type) << i;
        EXPECT_EQ(d.Serial, expected[i].serial) << i;
        EXPECT_EQ(DriveRowText(i), expected[i].row) << i;
    }
}

// Partition entries count sectors in 32 bits: a copy's region that would reach past 2 TiB of
// the BACKUP drive is refused with its reason (the drive is listed, never imaged), where its
// entries would otherwise wrap around; the region before it is laid out as ever.
TEST_F(DriveModel, ARegionBeyondTwoTebibytesIsRefused) {
    constexpr std::uint32_t primary = 4260870;  // cylinders: ends 10 cylinders short of 2 TiB
    WriteDosDisk(Image("dos.img"), primary + 12, {6, primary, 0x12345678}, {{6, 11, 0x2468ACE0}});
    CreateImage(Image("b.img"), std::uint64_t(primary + 40) * Cyl);
    WriteImageSector(Image("b.img"), 1, IdentitySector(0x12345678));
    Load({Image("dos.img"), Image("b.img")});
    ASSERT_EQ(BuildDriveModel(), DriveModelResult::Built);
    ASSERT_EQ(LogicalDriveCount, 2);
    EXPECT_LE(LogicalDrives[0].BackupBootSector + std::uint64_t(LogicalDrives[0].BackupTotalSectors),
              std::uint64_t(1) << 32);
    EXPECT_EQ(LogicalDrives[0].BootFault.find("2 TiB"), std::string::npos) << LogicalDrives[0].BootFault;
    const LogicalDrive& beyond = LogicalDrives[1];
    EXPECT_GT(beyond.BackupBootSector + std::uint64_t(beyond.BackupTotalSectors), std::uint64_t(1) << 32);
    EXPECT_EQ(beyond.BootFault, "BACKUP region beyond 2 TiB");
    EXPECT_FALSE(beyond.Flags & FlagBootValid);
}

TEST_F(DriveModel, ARemovableDriveIsNeverWrittenByTheIdentitySectors) {
    // A stick that carries the DOS drive's serial (made a BACKUP drive by an earlier version).
    WriteDosDisk(Image("dos.img"), 20, {6, 10, 0x12345678}, {});
    CreateImage(Image("stick.img"), 20 * Cyl);
    WriteImageSector(Image("stick.img"), 1, IdentitySector(0x12345678));
    Load({Image("dos.img"), Image("stick.img")}, {"", "Media=Removable"});
    DiscoverPhysicalDrives();
    ASSERT_EQ(PhysicalDrives[0].PairedDrive, 2);
    BuildDriveLists(DriveAliases());
    DosDriveList[0].PairedDrive = 0;
    const std::string stick = ReadTextFile(Image("stick.img"));
    const std::vector<std::string> failures = WriteIdentitySectors(PairingChanges());
    EXPECT_EQ(failures, std::vector<std::string>{
                            "Drive 2 is a removable drive: it is not written and keeps its identity sector"});
    EXPECT_TRUE(ReadTextFile(Image("stick.img")) == stick);
}

TEST_F(DriveModel, AliasPairsADosDriveWhoseSerialChanged) {
    // Three logical drives, so that the settings hold the record of physical drive 2.
    WriteDosDisk(Image("dos.img"), 20, {6, 10, 0x0A0B0C0D}, {{6, 5, 0x0E0E0E0E}});
    WriteDosDisk(Image("zero.img"), 20, {6, 10, 0}, {});
    CreateImage(Image("b.img"), 20 * Cyl);
    WriteImageSector(Image("b.img"), 1, IdentitySector(0x12345678));
    Load({Image("dos.img"), Image("zero.img"), Image("b.img")});
    // The alias of physical drive 2 (record 2, section of E:) is the DOS drive's new serial.
    // The alias is kept with the serial of the disk it was given to (12345678).
    WriteTextFile(folder.File("Zelvorin.ini"),
                  "[Drive E:]\nNTAlias=168496141\nNTAliasDisk=305419896\n[Drive D:]\nNTAlias=0\n");
    ASSERT_EQ(BuildDriveModel(), DriveModelResult::Built);
    EXPECT_EQ(PhysicalDrives[0].PairedDrive, 3);
    EXPECT_EQ(PhysicalDrives[1].PairedDrive, 0);  // serial 0 matches no alias
    EXPECT_EQ(LogicalDrives[0].BackupDrive, 3);
    EXPECT_EQ(LogicalDrives[2].BackupDrive, 3);  // E: is the DOS drive's logical drive
    ASSERT_EQ(BackupDriveList.size(), 1u);
    EXPECT_EQ(BackupDriveList[0].DosDrive, 1);
    EXPECT_EQ(BackupDriveList[0].Alias, 0x0A0B0C0Du);
    EXPECT_EQ(BackupDriveList[0].PairedSerial, 0x12345678u);
    ASSERT_EQ(DosDriveList.size(), 2u);
    EXPECT_EQ(DosDriveList[0].Size, 20u * 16);
    EXPECT_TRUE(platform::ControlEnabled(platform::CONFIGURE_DRIVES));
}

TEST_F(DriveModel, AnAliasNeverPairsADosDriveWithItselfOrAnotherDosDrive) {
    WriteDosDisk(Image("dos.img"), 20, {6, 10, 0x0A0B0C0D}, {{6, 5, 0x0E0E0E0E}});
    WriteDosDisk(Image("other.img"), 20, {6, 10, 0x01020304}, {});
    CreateImage(Image("b.img"), 20 * Cyl);
    WriteImageSector(Image("b.img"), 1, IdentitySector(0x0BADF00D));
    Load({Image("dos.img"), Image("other.img"), Image("b.img")});
    // Records 0 and 1 belong to the two DOS drives and name the first one's serial.
    WriteTextFile(folder.File("Zelvorin.ini"),
                  "[Drive C:]\nNTAlias=168496141\nNTAliasDisk=195948557\n"
                  "[Drive D:]\nNTAlias=168496141\nNTAliasDisk=195948557\n");
    ASSERT_EQ(BuildDriveModel(), DriveModelResult::Built);
    EXPECT_EQ(PhysicalDrives[0].PairedDrive, 0);
    EXPECT_EQ(LogicalDrives[0].BackupDrive, 0);
    EXPECT_FALSE(LogicalDrives[0].Flags & FlagPaired);

    // The same alias on the BACKUP drive pairs it.
    ResetDriveModel();
    WriteTextFile(folder.File("Zelvorin.ini"),
                  "[Drive C:]\nNTAlias=168496141\n[Drive E:]\nNTAlias=168496141\n"
                  "NTAliasDisk=195948557\n");
    ASSERT_EQ(BuildDriveModel(), DriveModelResult::Built);
    EXPECT_EQ(PhysicalDrives[0].PairedDrive, 3);
    // Kept without the serial of its disk (a settings file of an earlier version), or given to
    // another disk, an alias pairs nothing: the disk at that number may not be the one meant.
    for (const char* disk : {"", "NTAliasDisk=305419896\n"}) {
        ResetDriveModel();
        WriteTextFile(folder.File("Zelvorin.ini"), std::string("[Drive E:]\nNTAlias=168496141\n") + disk);
        ASSERT_EQ(BuildDriveModel(), DriveModelResult::Built);
        EXPECT_EQ(PhysicalDrives[0].PairedDrive, 0) << disk;
    }
}

TEST_F(DriveModel, NoBackupDriveDisablesTheDrivesDialogs) {
    WriteDosDisk(Image("dos.img"), 20, {6, 10, 0x0A0B0C0D}, {});
    Load({Image("dos.img")});
    ASSERT_EQ(BuildDriveModel(), DriveModelResult::Built);
    EXPECT_FALSE(platform::ControlEnabled(platform::CONFIGURE_DRIVES));
    EXPECT_FALSE(platform::ControlEnabled(platform::CONFIGURE_ALIAS));
    EXPECT_FALSE(platform::ControlEnabled(platform::Command1));
}

TEST_F(DriveModel, NoDrivesOrNoPartitionsEndTheModel) {
    CreateImage(Image("blank.img"), 20 * Cyl);
    Load({Image("blank.img")});
    EXPECT_EQ(BuildDriveModel(), DriveModelResult::NoDrives);
    platform::SetMachine({});
    ResetDriveModel();
    EXPECT_EQ(BuildDriveModel(), DriveModelResult::NoDrives);
}

TEST(CapacitySummary, TextAndZeroCapacity) {
    EXPECT_EQ(CapacitySummaryText(2129, 532),
              "The System capacity equals 2129 megaBytes of which 532 megaBytes are occupied. "
              "System storage is 24% utililzed");
    EXPECT_EQ(CapacitySummaryText(0, 0),
              "The System capacity equals 0 megaBytes of which 0 megaBytes are occupied. "
              "System storage is 0% utililzed");
    EXPECT_EQ(ClusterMegabytes(65000, 64), 2129);
}

}  // namespace
