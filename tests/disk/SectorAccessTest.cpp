/*
 * Tests sector access: splitting sector numbers into signed 32-bit seek halves, transfers on a
 * sparse 5 GiB image past 4 GiB, injected read and write faults with their error-log records,
 * settling a drive so written pages leave host memory, and the words shown for error codes. The
 * image tests share one fixture that loads a machine file naming faulty sectors and sets up two
 * logical drives with drive 1 current, so the records carry that drive's numbers. Each test opens
 * writes for itself with a WriteFence.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "disk/LogicalDrives.h"
#include "disk/SectorAccess.h"
#include "disk/WriteFence.h"
#include "logs/LogFiles.h"
#include "platform/MachineFile.h"
#include "tests/support/ScratchMachine.h"
#include "tests/support/TestFolder.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;

namespace {

// The byte offset is sector × 512, cut into a signed low word and a high word: sector 4194304 is
// byte 2^31, so its low half wraps to -2^31; sector 8388608 is byte 2^32, giving high 1 and low 0;
// sector 2^32 is byte 2^41, giving high 512.
TEST(SectorAccess, SplitsSectorOffsetsIntoSignedHalves) {
    struct Case {
        std::uint64_t sector;
        std::int32_t low;
        std::int32_t high;
    } cases[] = {
        {0, 0, 0},          {1, 512, 0},          {4194303, 2147483136, 0}, {4194304, -2147483647 - 1, 0},  // 2 GiB
        {8388607, -512, 0}, {8388608, 0, 1},                                                                // 4 GiB
        {8388609, 512, 1},  {1ull << 32, 0, 512},                                                           // 2 TiB
    };
    for (const Case& c : cases) {
        const SeekHalves h = SplitSectorOffset(c.sector);
        EXPECT_EQ(h.Low, c.low) << c.sector;
        EXPECT_EQ(h.High, c.high) << c.sector;
    }
}

class SectorAccessOnImages : public ::testing::Test {
protected:
    void SetUp() override {
        image = folder.File("big.img");
        // Sparse: 5 GiB so that transfers beyond 4 GiB are real.
        CreateImage(image, 10485760);
        std::string error;
        ASSERT_TRUE(platform::LoadMachine(
            WriteMachineFile(folder, {image}, {"BadSectors=9000000-9000001\nBadWriteSectors=20"}), error))
            << error;
        ClearErrorLog();
        // Logical drive 1 pairs DOS drive 1 with BACKUP drive 7; the read error records physical
        // drive 1 and the verify error records 7.
        LogicalDrives.assign(2, LogicalDrive{});
        LogicalDrives[1].DosDrive = 1;
        LogicalDrives[1].BackupDrive = 7;
        CurDrive = 1;
    }
    void TearDown() override { LogicalDrives.clear(); }
    TestFolder folder;
    std::string image;
};

TEST_F(SectorAccessOnImages, ReadsAndWritesBeyondFourGigabytes) {
    WriteFence fence("test");
    // Opens drive 1 for writes from sector 8388607, two sectors long, which covers the write
    // below.
    fence.Allow(1, 8388607, 2);
    DriveHandle h = OpenDrive(PhysicalDriveName(0), DriveAccess::ReadWrite);
    ASSERT_NE(h, InvalidDrive);
    std::vector<std::uint8_t> out(1024);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 7);
    EXPECT_TRUE(WriteSectorsAt(h, 8388607, out, 2));  // straddles the 4 GiB mark
    std::vector<std::uint8_t> in(1536, 0);
    // The last argument puts the data 512 bytes into the buffer, so the comparison starts at
    // in.begin() + 512.
    EXPECT_TRUE(ReadSectorsAt(h, 8388607, in, 2, 512));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), in.begin() + 512));
    CloseDrive(h);
    EXPECT_EQ(h, InvalidDrive);
    // Sector 8388608 is the second sector written, so its byte 5 is out[512 + 5].
    EXPECT_EQ(ReadImageSector(image, 8388608)[5], static_cast<std::uint8_t>((512 + 5) * 7));
}

TEST_F(SectorAccessOnImages, FaultsFailWholeTransfersAndAreRecordedWithTheirSector) {
    WriteFence fence("test");
    fence.AllowWholeDrive(1);
    DriveHandle h = OpenDrive(PhysicalDriveName(0), DriveAccess::ReadWrite);
    std::vector<std::uint8_t> buffer(8 * 512);
    EXPECT_FALSE(ReadSectorsAt(h, 8999996, buffer, 8));  // touches 9000000
    RecordReadError(4711, 8999996);
    // The 8 sectors from 9000002 miss the bad range and succeed.
    EXPECT_TRUE(ReadSectorsAt(h, 9000002, buffer, 8));
    EXPECT_FALSE(WriteSectorsAt(h, 16, buffer, 8));  // touches 20
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_WRITE_FAULT);
    EXPECT_TRUE(ReadSectorsAt(h, 16, buffer, 8));         // 20 only fails writes
    // 10485759 is the image's last sector, so a two-sector read runs one sector past the end.
    EXPECT_FALSE(ReadSectorsAt(h, 10485759, buffer, 2));  // past the end
    EXPECT_FALSE(ReadSectorsAt(h, 0, buffer, 9));         // more than the buffer holds
    ErrorText = "Boot sector verify error";
    RecordVerifyError(9000001);
    CloseDrive(h);

    // Only the two Record calls add entries, so the failed transfers above log nothing on their
    // own.
    ASSERT_EQ(ErrorLog.Count, 2);
    const ErrorLogEntry& read = ErrorLog.Entries[0];
    EXPECT_EQ(read.LogicalDrive, 1);
    EXPECT_EQ(read.PhysicalDrive, 1);
    EXPECT_EQ(std::string(read.ErrorType.data(), 12), "Read error  ");
    EXPECT_EQ(read.Cluster, 4711);
    EXPECT_EQ(read.Lba, 8999996);
    EXPECT_EQ(std::string(read.Description.data(), 9), "CRC error");
    const ErrorLogEntry& verify = ErrorLog.Entries[1];
    EXPECT_EQ(verify.PhysicalDrive, 7);
    EXPECT_EQ(verify.Cluster, 0);
    EXPECT_EQ(verify.Lba, 9000001);
    EXPECT_EQ(std::string(verify.Description.data(), 24), "Boot sector verify error");
}

// The pages of the image that the host holds in memory, of those covering [offset, offset + bytes).
std::size_t ResidentPages(const std::string& path, std::size_t offset, std::size_t bytes) {
    // The descriptor is closed right after mmap because the mapping stays valid without it. The
    // offset must be page-aligned; 2048 × 512 is 1 MiB.
    const int fd = ::open(path.c_str(), O_RDONLY);
    void* map = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(offset));
    ::close(fd);
    if (map == MAP_FAILED) return SIZE_MAX;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // mincore fills one byte per page, with bit 0 set when the page is resident; the count rounds
    // up to cover a partial last page.
    std::vector<unsigned char> resident((bytes + page - 1) / page);
    const bool ok = ::mincore(map, bytes, resident.data()) == 0;
    ::munmap(map, bytes);
    if (!ok) return SIZE_MAX;
    return static_cast<std::size_t>(
        std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
}

TEST_F(SectorAccessOnImages, SettlingPutsWritesOnTheDiskAndLetsTheNextReadsComeFromIt) {
    WriteFence fence("test");
    fence.AllowWholeDrive(1);
    DriveHandle h = OpenDrive(PhysicalDriveName(0), DriveAccess::ReadWrite);
    std::vector<std::uint8_t> out(256 * 512);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 13 + 1);
    ASSERT_TRUE(WriteSectorsAt(h, 2048, out, 256));
    ASSERT_GT(ResidentPages(image, 2048 * 512, out.size()), 0u);  // just written: in memory
    // Settling must leave none of the written pages resident, so the read that follows has to come
    // from the disk.
    EXPECT_TRUE(SettleDrive(h));
    EXPECT_EQ(ResidentPages(image, 2048 * 512, out.size()), 0u);
    std::vector<std::uint8_t> in(out.size());
    ASSERT_TRUE(ReadSectorsAt(h, 2048, in, 256));
    EXPECT_EQ(in, out);
    CloseDrive(h);
}

TEST(SectorAccess, ErrorWords) {
    struct Case {
        std::uint32_t code;
        const char* word;
    } cases[] = {{19, "Write protect error"},  {23, "CRC error"},
                 {29, "Write fault"},          {108, "Drive locked"},
                 {1126, "Recalibrate failed"}, {1127, "Disk operation failed"},
                 {27, "Disk error 27"}};
    // A code with no word of its own, such as 27, gives "Disk error" followed by the number.
    for (const Case& c : cases) EXPECT_EQ(ErrorWord(c.code), c.word);
}

}  // namespace
