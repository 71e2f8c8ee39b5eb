/*
 * Tests the write fence, a scoped object that names the drive and sector ranges a write may touch.
 * WriteAllowed and WriteSectorsAt consult only the innermost living fence: when it goes out of
 * scope the outer one is in force again, and with no fence every write is refused. A refused write
 * never reaches the device. It is kept as a FenceRefusal, drained by TakeFenceRefusals, and as an
 * entry in ErrorLog. Writes through a volume handle are judged at their sector on the disk.
 * AllowDosPartition derives a fence range from the PhysicalDrives and LogicalDrives globals.
 */
#include <gtest/gtest.h>

#include "disk/LogicalDrives.h"
#include "disk/OperationFences.h"
#include "disk/PhysicalDrives.h"
#include "disk/SectorAccess.h"
#include "disk/WriteFence.h"
#include "logs/LogFiles.h"
#include "platform/MachineFile.h"
#include "tests/support/ScratchMachine.h"
#include "tests/support/TestFolder.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;

namespace {

TEST(WriteFence, CoversOnlyTheDeclaredSectorsOfTheDeclaredDrive) {
    WriteFence fence("test");
    // Allow returns the fence, so the calls chain. The range of zero sectors at 50 covers nothing,
    // which is why the later query at 50 is refused.
    fence.Allow(2, 100, 10).Allow(2, 110, 5).Allow(2, 200, 1).Allow(3, 0, 1).Allow(2, 50, 0);
    struct Case {
        int drive;
        std::uint64_t first, count;
        bool allowed;
    } cases[] = {
        {2, 100, 10, true},        {2, 100, 15, true},  // two touching ranges cover together
        {2, 105, 10, true},        {2, 99, 2, false},  {2, 114, 2, false},  {2, 115, 1, false},
        {2, 200, 1, true},         {2, 199, 2, false}, {2, 150, 60, false},  // a gap in between
        {3, 0, 1, true},           {3, 1, 1, false},   {1, 100, 1, false},   // another drive
        {2, 50, 1, false},                                                   // a range of no sectors
        {2, UINT64_MAX, 2, false},                                           // wraps around
    };
    // A query is allowed only when every sector in it is covered. For 2:100+15, sectors 100..114
    // are covered only by 100+10 and 110+5 together. 2:114+2 reaches 115 and is refused.
    // UINT64_MAX+2 wraps past zero and must not pass as a small range.
    for (const Case& c : cases)
        EXPECT_EQ(WriteAllowed(c.drive, c.first, c.count), c.allowed) << c.drive << ":" << c.first << "+" << c.count;
    // This is built while the first fence is still alive, so it becomes the inner fence and the
    // first one's drive 2 ranges no longer count.
    WriteFence whole("whole");
    whole.AllowWholeDrive(4);
    EXPECT_TRUE(WriteAllowed(4, UINT64_MAX - 1, 1));
    EXPECT_FALSE(WriteAllowed(2, 100, 1));  // the inner fence alone is in force
}

// A partition owns its sectors up to the disk's last sector, also behind the last whole
// cylinder (2 cylinders of 255 x 63 and 1000 sectors more); one sector past the end is no
// partition of its own. A drive record given no size ends with its last whole cylinder.
TEST(WriteFence, DosPartitionReachesTheDisksLastSectorAndNoFurther) {
    // A cylinder here is 255 x 63 = 16065 sectors, so 2 cylinders end at 32130, and 33130 adds
    // 1000 more. 22528 + 10602 = 33130, so the partition ends exactly on the disk's last sector,
    // 33129.
    struct Case {
        const char* name;
        std::uint64_t diskSectors;  // 0: a record without a size
        std::uint64_t boot, count;
        bool owned;
    } cases[] = {
        {"into the partial cylinder, to the last sector", 33130, 22528, 10602, true},
        {"one sector past the disk's end", 33130, 22528, 10603, false},
        {"without a size: to the last whole cylinder", 0, 22528, 32130 - 22528, true},
        {"without a size: into the partial cylinder", 0, 22528, 32131 - 22528, false},
    };
    for (const Case& c : cases) {
        PhysicalDrive dos;
        dos.Kind = KindDos;
        dos.Cylinders = 2;
        dos.Heads = 255;
        dos.SectorsPerTrack = 63;
        dos.Sectors = c.diskSectors;
        dos.DriveNumber = 1;
        // AllowDosPartition reads these globals, so they are set for each case and cleared at the
        // end so later tests see no drives.
        PhysicalDrives.assign(1, dos);
        LogicalDrive d;
        d.DosDrive = 1;
        d.TableSector = 20480;
        d.BootSector = c.boot;
        d.TotalSectors = static_cast<std::uint32_t>(c.count);
        LogicalDrives.assign(1, d);
        WriteFence fence("test");
        AllowDosPartition(fence, LogicalDrives[0]);
        // The whole range and its first sector both have the same answer. A partition that reaches
        // past the disk is refused whole, not cut short.
        EXPECT_EQ(WriteAllowed(1, c.boot, c.count), c.owned) << c.name;
        EXPECT_EQ(WriteAllowed(1, c.boot, 1), c.owned) << c.name;
    }
    PhysicalDrives.clear();
    LogicalDrives.clear();
}

TEST(WriteFence, InnermostFenceHoldsAndTheOuterReturns) {
    EXPECT_FALSE(WriteAllowed(1, 0, 1));  // no fence: nothing may be written
    {
        WriteFence outer("outer");
        outer.AllowWholeDrive(1);
        {
            WriteFence inner("inner");
            inner.Allow(1, 10, 1);
            EXPECT_TRUE(WriteAllowed(1, 10, 1));
            EXPECT_FALSE(WriteAllowed(1, 11, 1));
        }
        // The inner fence has gone out of scope, and the outer whole-drive allowance holds again.
        EXPECT_TRUE(WriteAllowed(1, 11, 1));
    }
    EXPECT_FALSE(WriteAllowed(1, 11, 1));
}

class WriteFenceOnImages : public ::testing::Test {
protected:
    void SetUp() override {
        dos = folder.File("dos.img");
        backup = folder.File("backup.img");
        WriteDosDisk(dos, 30, {6, 10, 0x1111}, {{6, 10, 0x2222}});
        CreateImage(backup, 30 * CylinderSectors);
        std::string error;
        // The machine lists the DOS image first and the backup second. A PhysicalDriveName index
        // of 0 or 1 corresponds to fence drive number 1 or 2.
        ASSERT_TRUE(platform::LoadMachine(WriteMachineFile(folder, {dos, backup}), error)) << error;
        // Cleared so that ErrorLog.Count counts only this test's refusals.
        ClearErrorLog();
        LogicalDrives.assign(1, LogicalDrive{});
        CurDrive = 0;
    }
    void TearDown() override { LogicalDrives.clear(); }

    TestFolder folder;
    std::string dos, backup;
    Sector pattern = Sector(512, 0xA5);
};

TEST_F(WriteFenceOnImages, RefusesOutsideBeforeTheDeviceAndRecordsIt) {
    const Sector before = ReadImageSector(backup, 501);
    WriteFence fence("C: copy");
    fence.Allow(2, 500, 1);
    DriveHandle h = OpenDrive(PhysicalDriveName(1), DriveAccess::ReadWrite);
    ASSERT_NE(h, InvalidDrive);
    EXPECT_TRUE(WriteSectorsAt(h, 500, pattern, 1));
    std::vector<std::uint8_t> two(1024, 0x5A);
    // Sectors 500..501 are asked for and 501 lies outside the fence. The whole transfer is
    // refused: BytesDone stays 0 and sector 501 keeps its old bytes.
    EXPECT_FALSE(WriteSectorsAt(h, 500, two, 2));  // reaches one sector past the fence
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_ACCESS_DENIED);
    EXPECT_EQ(BytesDone, 0u);
    DriveHandle d = OpenDrive(PhysicalDriveName(0), DriveAccess::ReadWrite);
    // Index 0 is fence drive 1, which has no allowance at all.
    EXPECT_FALSE(WriteSectorsAt(d, 500, pattern, 1));  // same sector, other drive
    CloseDrive(d);
    CloseDrive(h);

    EXPECT_EQ(ReadImageSector(backup, 500), pattern);
    EXPECT_EQ(ReadImageSector(backup, 501), before);  // nothing of the refused transfer landed
    // The list is drained by this call, so a second take returns nothing.
    const std::vector<FenceRefusal> refused = TakeFenceRefusals();
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].DriveNumber, 2);
    EXPECT_EQ(refused[0].FirstSector, 500u);
    EXPECT_EQ(refused[0].SectorCount, 2u);
    EXPECT_EQ(refused[0].Operation, "C: copy");
    EXPECT_EQ(refused[1].DriveNumber, 1);
    ASSERT_EQ(ErrorLog.Count, 2);
    // ErrorType and Description are fixed-size arrays, so only their leading characters are
    // compared. The description is "Refused outside " followed by the fence's operation name.
    EXPECT_EQ(std::string(ErrorLog.Entries[0].ErrorType.data(), 12), "Write fence ");
    EXPECT_EQ(ErrorLog.Entries[0].PhysicalDrive, 2);
    EXPECT_EQ(ErrorLog.Entries[0].Lba, 500);
    EXPECT_EQ(std::string(ErrorLog.Entries[0].Description.data(), 23), "Refused outside C: copy");
    EXPECT_TRUE(TakeFenceRefusals().empty());
}

TEST_F(WriteFenceOnImages, VolumeWritesAreJudgedAtTheirPlaceOnTheDisk) {
    // Volume C: starts at sector 63 of the DOS disk; its sector 5 is the disk's sector 68.
    WriteFence fence("C: partition");
    // The fence is on drive 1, the DOS disk. 68 = the partition start 63 + volume sector 5.
    fence.Allow(1, 68, 1);
    DriveHandle h = OpenDrive(VolumeName('C'), DriveAccess::ReadWrite);
    ASSERT_NE(h, InvalidDrive);
    EXPECT_TRUE(WriteSectorsAt(h, 5, pattern, 1));
    EXPECT_FALSE(WriteSectorsAt(h, 6, pattern, 1));
    CloseDrive(h);
    EXPECT_EQ(ReadImageSector(dos, 68), pattern);
    EXPECT_NE(ReadImageSector(dos, 69), pattern);
    const std::vector<FenceRefusal> refused = TakeFenceRefusals();
    ASSERT_EQ(refused.size(), 1u);
    // Volume sector 6 is recorded at its disk place, 63 + 6 = 69.
    EXPECT_EQ(refused[0].FirstSector, 69u);
}

TEST_F(WriteFenceOnImages, WithoutAFenceNothingIsWritten) {
    const Sector before = ReadImageSector(backup, 0);
    DriveHandle h = OpenDrive(PhysicalDriveName(1), DriveAccess::ReadWrite);
    EXPECT_FALSE(WriteSectorsAt(h, 0, pattern, 1));
    CloseDrive(h);
    EXPECT_EQ(ReadImageSector(backup, 0), before);
    const std::vector<FenceRefusal> refused = TakeFenceRefusals();
    ASSERT_EQ(refused.size(), 1u);
    // A refusal made with no fence in force carries this operation name.
    EXPECT_EQ(refused[0].Operation, "no operation");
}

}  // namespace
