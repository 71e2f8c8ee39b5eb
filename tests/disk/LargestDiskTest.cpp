// The far end of a DOS disk's partition table: a disk of 2^32 - 1 sectors (sparse images) with
// one NTFS partition whose last sector lies just below 2^32, walked through discovery, the
// BACKUP layout, the copy's table entry, the progress figures and transfers at the last
// sectors. Every sector number, cluster count and byte offset on that way needs 64 bits (or all
// 32 bits unsigned): a value cut to 31 or 32 bits shows as a wrong field here.
#include <gtest/gtest.h>

#include "disk/BackupLayout.h"
#include "disk/LogicalDrives.h"
#include "disk/PhysicalDrives.h"
#include "disk/SectorAccess.h"
#include "disk/SectorRuns.h"
#include "disk/WriteFence.h"
#include "imaging/PartitionSectors.h"
#include "imaging/Progress.h"
#include "platform/DeviceIo.h"
#include "platform/MachineFile.h"
#include "platform/AppPaths.h"
#include "shell/DriveModel.h"
#include "tests/support/ScratchMachine.h"
#include "tests/support/TestFolder.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;

namespace {

constexpr std::uint64_t DiskSectors = 0xFFFFFFFFull;
// The partition starts at the second track and ends 2000 sectors before the disk does.
constexpr std::uint32_t VolumeStart = 63;
constexpr std::uint32_t VolumeSectors = 0xFFFFFFFFu - 63 - 2000;
constexpr std::uint32_t Serial = 0x5EED2B1Du;

bool LetWritesThrough(const platform::WriteSpot&) { return true; }

Sector Pattern(std::uint64_t sector) {
    Sector s(512);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>((sector >> (8 * (i % 5))) + i);
    return s;
}

class LargestDisk : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppPath(folder.Path());
        ResetDriveModel();
        dos = folder.File("dos.img");
        backup = folder.File("backup.img");
        CreateImage(dos, DiskSectors);
        CreateImage(backup, DiskSectors);
        WriteImageSector(dos, 0, PartitionTable({{7, VolumeStart, VolumeSectors}}));
        WriteImageSector(dos, VolumeStart, NtfsBootSector(0xABCD000000000000ull | Serial));
        WriteImageSector(backup, 1, IdentitySector(Serial));
        std::string error;
        ASSERT_TRUE(platform::LoadMachine(WriteMachineFile(folder, {dos, backup}), error)) << error;
    }
    void TearDown() override {
        DropRunsAhead();
        CloseDrive(from);
        CloseDrive(to);
        InstallWriteFence();
    }

    TestFolder folder;
    std::string dos, backup;
    DriveHandle from = InvalidDrive, to = InvalidDrive;
};

TEST_F(LargestDisk, TheLastSectorsBelowTwoToTheThirtySecondGoThroughTheTablesAndTheTransfers) {
    ASSERT_EQ(BuildDriveModel(), DriveModelResult::Built);
    ASSERT_EQ(LogicalDriveCount, 1);
    const LogicalDrive& d = LogicalDrives[0];
    ASSERT_TRUE(d.Flags & FlagPaired);

    // Discovery: the partition's place and size as the entry gives them, every cluster counted.
    EXPECT_EQ(d.BootSector, VolumeStart);
    EXPECT_EQ(d.TotalSectors, VolumeSectors);
    EXPECT_EQ(d.TotalClusters, (VolumeSectors - 1) / 8);

    // Layout: one region of whole cylinders of 16 x 63 sectors holding the track in front of the
    // copy and the copy, ending below 2^32 as the table entries need it.
    const std::int64_t spc = 16 * 63;
    const std::int64_t region = (std::int64_t(VolumeSectors) + 63 + spc - 1) / spc * spc;
    EXPECT_EQ(d.BackupRegionStart, 0u);
    EXPECT_EQ(d.BackupBootSector, 63u);
    EXPECT_EQ(d.BackupRegionEnd, region);
    EXPECT_LE(d.BackupRegionEnd, std::int64_t(0xFFFFFFFF));
    EXPECT_EQ(d.BackupTotalSectors, region - 63);
    EXPECT_EQ(d.BackupSectorsLeft, std::int64_t(DiskSectors / spc * spc) - region);
    EXPECT_EQ(d.BackupTotalClusters, (region - 63 - 1) / 8);
    EXPECT_EQ(d.BackupEndCylinder, 1023u);  // beyond what CHS fields hold
    // The copy's entry: the partition's own size, as the alternate boot sector is looked for at
    // its last sector.
    EXPECT_EQ(CopyEntrySectors(d), std::int64_t(VolumeSectors));
    const ChsAddress end = ChsOf(d.BackupBootSector + VolumeSectors - 1, 16, 63);
    EXPECT_EQ(end.CylinderByte, 0xFF);
    EXPECT_EQ(end.SectorByte & 0xC0, 0xC0);

    // Byte offsets: the last partition sector lies 2 TB into the disk.
    const std::uint64_t last = VolumeStart + std::uint64_t(VolumeSectors) - 1;
    const SeekHalves halves = SplitSectorOffset(last);
    EXPECT_EQ((std::uint64_t(std::uint32_t(halves.High)) << 32) | std::uint32_t(halves.Low), last * 512);

    // Progress over every cluster of the volume: cells, bar and percentage stay in range.
    ResetPassCounters(d.TotalClusters, true);
    GridCells = 1200;
    ComputeBlocks(7);
    EXPECT_GE(BlockClusters * GridCells, std::int64_t(d.TotalClusters));
    EXPECT_LE(BlockCount, 1200);
    ClustersDone = std::int64_t(d.TotalClusters) - 1;
    UpdateBar();
    EXPECT_EQ(BarDrawn, BarWidth);
    GridCells = 0;

    // Transfers at the far end: the one-sector way and a run through the reader, each landing at
    // the same 64-bit offset of the BACKUP image.
    for (std::uint64_t s = last - 40; s <= last; ++s) WriteImageSector(dos, s, Pattern(s));
    from = OpenDrive(PhysicalDriveName(0), DriveAccess::Read);
    to = OpenDrive(PhysicalDriveName(1), DriveAccess::ReadWrite);
    ASSERT_NE(from, InvalidDrive);
    ASSERT_NE(to, InvalidDrive);
    // The transfers are under test here, not who may write: the test lets every write through.
    platform::SetWriteGate(&LetWritesThrough);
    std::vector<std::uint8_t> one(512);
    ASSERT_TRUE(ReadSectorsAt(from, last, one, 1));
    EXPECT_EQ(one, Pattern(last));
    ASSERT_TRUE(WriteSectorsAt(to, last, one, 1));
    const SectorRun run{last - 40, last - 40, 40};
    MoveRunAhead(from, to, run);
    EXPECT_TRUE(MoveSectorRun(from, to, run));
    // A run past the disk's end fails as a whole, on either side.
    EXPECT_FALSE(MoveSectorRun(from, to, {DiskSectors - 8, DiskSectors - 8, 16}));
    CloseDrive(from);
    CloseDrive(to);
    for (std::uint64_t s : {last - 40, last - 1, last}) EXPECT_EQ(ReadImageSector(backup, s), Pattern(s)) << s;
}

}  // namespace
