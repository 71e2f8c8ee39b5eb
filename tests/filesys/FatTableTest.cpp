// The FAT table module on a hand-made image: both FATs read, the second standing in for an
// unreadable first, a disagreement reported, both unreadable an error with no table; the
// geometry taken from a volume's own boot sector; and the one chain walk's stopping rule.
#include "fs/FatTable.h"

#include <gtest/gtest.h>

#include "disk/WriteFence.h"
#include "platform/MachineFile.h"
#include "tests/support/ScratchMachine.h"
#include "tests/support/TestFolder.h"

namespace zelvorin {
namespace {

using namespace testsupport;

// Sector numbers of the two FAT copies on the image. Each copy spans two sectors, so the second
// copy begins at 10 + 2.
constexpr std::uint64_t Fat1 = 10;
constexpr std::uint64_t Fat2 = 12;  // two sectors per FAT

// A FAT sector whose entry k holds `first + k`, with entries 0 and 1 set as a volume has them.
Sector FatSector(std::uint16_t first) {
    // The 512 bytes hold 256 little-endian 16-bit entries. Entry k's low byte goes at 2k and its
    // high byte at 2k + 1.
    Sector s(512, 0);
    for (std::size_t k = 0; k < 256; ++k) {
        // The cast wraps at 16 bits. FatSector(356) puts 356 + 44 = 400 in entry 44, which is
        // entry 300 of a two-sector table.
        const auto v = static_cast<std::uint16_t>(first + k);
        s[2 * k] = static_cast<std::uint8_t>(v);
        s[2 * k + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    return s;
}

class FatTableOnImage : public ::testing::Test {
protected:
    // Writes both FATs (the second's first sector differing where `differ`), loads the machine
    // with the given unreadable sectors and opens the drive.
    void Open(const std::string& badReads, bool differ = false) {
        image = folder.File("disk.img");
        CreateImage(image, 64);
        // Both copies get the same two sectors: entries 100 to 355, then 356 to 611.
        for (std::uint64_t fat : {Fat1, Fat2}) {
            WriteImageSector(image, fat, FatSector(100));
            WriteImageSector(image, fat + 1, FatSector(356));
        }
        // With differ set, only sector 13 of the second copy changes. The copies then first
        // disagree at entry 256, the first entry of their second sector.
        if (differ) WriteImageSector(image, Fat2 + 1, FatSector(900));
        std::string error;
        // An empty list of bad sectors writes an empty setting, not a BadReadSectors line with no
        // value.
        ASSERT_TRUE(platform::LoadMachine(
            WriteMachineFile(folder, {image}, {badReads.empty() ? "" : "BadReadSectors=" + badReads}), error))
            << error;
        handle = OpenDrive(PhysicalDriveName(0), DriveAccess::ReadWrite);
        ASSERT_NE(handle, InvalidDrive);
    }
    void TearDown() override { CloseDrive(handle); }

    // The FATs are at sectors 10 and 12, two sectors each. An entry count of 0 asks for the table
    // at its full size, 512 entries here; any other count sizes the table to that many entries.
    FatTablePlace Place(std::size_t entries = 0) const { return {handle, Fat1, Fat2, 2, entries}; }

    TestFolder folder;
    std::string image;
    DriveHandle handle = InvalidDrive;
};

TEST_F(FatTableOnImage, ReadsTheFirstFatOrTheSecondInItsPlaceAndNeverATableOfZeros) {
    struct Case {
        const char* badReads;
        bool firstRead, secondRead;
    } cases[] = {{"", true, true}, {"11", false, true}, {"12", true, false}, {"10,13", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.badReads);
        Open(c.badReads);
        // The table starts non-empty to show that the read replaces or empties it rather than
        // leaving the old entries.
        std::vector<std::uint16_t> fat = {1, 2, 3};
        const FatTableRead read = ReadFatTable(Place(), fat);
        EXPECT_EQ(read.FirstRead, c.firstRead);
        EXPECT_EQ(read.SecondRead, c.secondRead);
        // A copy that could not be read is not compared, so no case reports a disagreement.
        EXPECT_FALSE(read.CopiesDiffer);
        if (read.Ok()) {
            ASSERT_EQ(fat.size(), 512u);
            EXPECT_EQ(fat[0], 100);
            EXPECT_EQ(fat[300], 400);
        } else {
            EXPECT_TRUE(fat.empty()) << "a table that could not be read is no table";
            EXPECT_EQ(read.Fault(), "First and second FAT unreadable");
            // With both copies unreadable, the fault is placed at the first FAT's sector, 10.
            EXPECT_EQ(read.FaultSector(Place()), Fat1);
        }
        // Each case opens the drive again, so its handle is closed here.
        CloseDrive(handle);
    }
}

TEST_F(FatTableOnImage, ADisagreementIsReportedAtItsFirstEntryAndTheFirstFatWins) {
    Open("", true);
    std::vector<std::uint16_t> fat;
    const FatTableRead read = ReadFatTable(Place(), fat);
    ASSERT_TRUE(read.Ok());
    EXPECT_TRUE(read.CopiesDiffer);
    // Entry 256 lies at byte 512 of the FAT, the start of its second sector, so the fault sector
    // is 12 + 1.
    EXPECT_EQ(read.FirstDifference, 256u);
    EXPECT_EQ(read.FaultSector(Place()), Fat2 + 1);
    // The table holds the first FAT's value, 356, not the 900 written into the second copy.
    EXPECT_EQ(fat[256], 356);
    EXPECT_NE(read.Fault().find("entry 256"), std::string::npos) << read.Fault();
}

TEST_F(FatTableOnImage, SizesTheTableAndWritesBothFats) {
    Open("");
    std::vector<std::uint16_t> fat;
    ASSERT_TRUE(ReadFatTable(Place(700), fat).Ok());
    ASSERT_EQ(fat.size(), 700u);
    // Asking for 700 entries from a 512-entry FAT fills the 188 entries beyond it with FatFree.
    EXPECT_EQ(fat[699], FatFree) << "entries past the FAT stand for no cluster";
    ASSERT_TRUE(ReadFatTable(Place(3), fat).Ok());
    EXPECT_EQ(fat.size(), 3u);

    WriteFence fence("test");
    fence.Allow(1, 0, 64);
    // Place() gives no entry count, so the full two-sector FAT is written and entries 3 to 511
    // come from padding.
    fat = {0xFFF8, 0x7FFF, 0xFFFF};
    ASSERT_TRUE(WriteFatTable(Place(), fat));
    for (std::uint64_t sector : {Fat1, Fat2}) {
        const Sector s = ReadImageSector(image, sector);
        // Entry 1, 0x7FFF, is stored low byte first at bytes 2 and 3.
        EXPECT_EQ(s[2], 0xFF);
        EXPECT_EQ(s[3], 0x7F);
        EXPECT_EQ(s[6], 0) << "the rest of the FAT is padded with free entries";
        // This sector held entries 356 to 611 before and is now all zero, so each copy was
        // rewritten in full.
        EXPECT_EQ(ReadImageSector(image, sector + 1), Sector(512, 0));
    }
}

TEST_F(FatTableOnImage, TakesTheGeometryFromTheVolumesOwnBootSector) {
    Open("");
    // The volume's boot sector is at sector 1, and the sectors below count from the start of the
    // drive.
    WriteImageSector(image, 1, Fat16BootSector(0x1234, 4, 2, 512, 40));
    FatGeometry g;
    ASSERT_EQ(ReadFatGeometry(handle, 1, 60000, g), "");
    // Traced: 3 = 1 + 2 reserved sectors, 43 = 3 + 40 sectors per FAT, 83 = 43 + 40, and 115 = 83
    // + 32, because 512 root entries of 32 bytes fill 32 sectors.
    EXPECT_EQ(g.Fat1Sector, 3u);
    EXPECT_EQ(g.Fat2Sector, 43u);
    EXPECT_EQ(g.RootSector, 83u);
    EXPECT_EQ(g.DataSector, 115u);
    EXPECT_EQ(g.SectorsPerCluster, 4u);

    Sector damaged = Fat16BootSector(0x1234, 4, 2, 512, 40);
    // Byte 13 of a FAT boot sector holds the sectors per cluster.
    damaged[13] = 0;
    WriteImageSector(image, 1, damaged);
    EXPECT_EQ(ReadFatGeometry(handle, 1, 60000, g), "Sectors per cluster zero");
    WriteImageSector(image, 1, Sector(512, 0));
    // An all-zero sector also has zero sectors per cluster, yet the missing signature is what gets
    // reported.
    EXPECT_EQ(ReadFatGeometry(handle, 1, 60000, g), "Boot sector without signature");
}

TEST(FatChainWalk, EndsByOneRuleWhateverTheChainHolds) {
    // 2 -> 3 -> 4 end; 5 -> 6 -> 5 loops; 7 -> 40 leaves the range; 8 -> free; 9 -> bad.
    std::vector<std::uint16_t> fat(16, FatFree);
    fat[2] = 3, fat[3] = 4, fat[4] = FatEndOfChain;
    fat[5] = 6, fat[6] = 5;
    fat[7] = 40;
    fat[8] = 0;
    fat[9] = FatBad;
    auto walk = [&](std::uint32_t first, std::vector<std::uint32_t>& met) {
        met.clear();
        return WalkFatChain(fat, first, 100, [&](std::uint32_t c) {
            met.push_back(c);
            return true;
        });
    };
    std::vector<std::uint32_t> met;
    EXPECT_EQ(walk(2, met), FatChainEnd::EndMark);
    EXPECT_EQ(met, (std::vector<std::uint32_t>{2, 3, 4}));
    EXPECT_EQ(walk(5, met), FatChainEnd::StepLimit);
    // The loop 5, 6, 5 is cut after 14 visits, the number of clusters 2 to 15, although the third
    // argument allows 100.
    EXPECT_EQ(met.size(), 14u) << "no more steps than the range holds clusters";
    EXPECT_EQ(walk(7, met), FatChainEnd::OutOfRange);
    // Only cluster 7 is visited. The out-of-range next cluster, 40, is never handed to the
    // visitor.
    EXPECT_EQ(met, (std::vector<std::uint32_t>{7}));
    EXPECT_EQ(walk(8, met), FatChainEnd::EndMark);
    EXPECT_EQ(walk(9, met), FatChainEnd::EndMark);
    // Cluster 1 is below the first data cluster, so the walk ends at once with nothing visited.
    EXPECT_EQ(walk(1, met), FatChainEnd::EndMark);
    EXPECT_TRUE(met.empty());
    // The visitor returns false at cluster 3, which ends the walk as Stopped.
    EXPECT_EQ(WalkFatChain(fat, 2, 16, [](std::uint32_t c) { return c != 3; }), FatChainEnd::Stopped);
}

TEST(FatEntryOne, CarriesTheSourceVolumesStateMarksOnAnEndMark) {
    EXPECT_EQ(FatEntryOneFrom(0xFFFF), 0xFFFF);
    EXPECT_EQ(FatEntryOneFrom(0x7FFF), 0x7FFF);  // not unmounted cleanly
    EXPECT_EQ(FatEntryOneFrom(0xBFFF), 0xBFFF);  // a disk error was met
    // A value that is not an end mark becomes 0x3FFF, an end mark with both state marks of the two
    // lines above cleared.
    EXPECT_EQ(FatEntryOneFrom(0x0000), 0x3FFF);
}

}  // namespace
}  // namespace zelvorin
