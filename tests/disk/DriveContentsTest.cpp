// What a disk holds before the pairing may write it, over disks made by the public tools and
// judged by `blkid -p`: blank disks and our own sectors are ours; partition tables, file
// systems, LVM members and unknown data are the user's; a disk whose sectors cannot be read is
// never taken for empty.
#include <gtest/gtest.h>

#include "disk/DriveContents.h"
#include "disk/RecoveryLoader.h"
#include "platform/MachineFile.h"
#include "tests/support/ForeignDisks.h"
#include "tests/support/ScratchMachine.h"
#include "tests/support/TestFolder.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;

namespace {

constexpr std::uint64_t DiskSectors = 24 * 2048;  // 24 MiB

// Each test writes its images into its own folder; TearDown loads an empty machine so that no
// drive of one test is left for the next.
class DriveContentsProbe : public ::testing::Test {
protected:
    void TearDown() override { platform::SetMachine({}); }
    std::string Image(const std::string& name) { return folder.File(name); }
    TestFolder folder;
};

TEST_F(DriveContentsProbe, TellsOurSectorsFromWhatTheUserKeepsOnTheDisk) {
    // Sector 0 of backedup.img gets the program's own loader sector, and garbage.img gets a sector
    // of varying bytes (byte i is i*7+1 kept to 8 bits, so byte 37 is 260 mod 256 = 4) that no
    // tool names.
    const auto loaderBytes = BuildRecoveryLoaderSector();
    const Sector loader(loaderBytes.begin(), loaderBytes.end());
    Sector garbage(512, 0);
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 7 + 1);

    CreateImage(Image("blank.img"), DiskSectors);
    CreateImage(Image("assigned.img"), DiskSectors);
    // assigned.img and backedup.img carry the same serial in sector 1, but only backedup.img also
    // has the loader in sector 0 and the second IdentitySector argument; the cases expect only it
    // to hold copies.
    WriteImageSector(Image("assigned.img"), 1, IdentitySector(0x12345678));
    CreateImage(Image("backedup.img"), DiskSectors);
    WriteImageSector(Image("backedup.img"), 0, loader);
    WriteImageSector(Image("backedup.img"), 1, IdentitySector(0x12345678, 0x12));
    ASSERT_TRUE(MakeExt4Disk(Image("ext4.img"), DiskSectors, "data").ok);
    ASSERT_TRUE(MakeGptDisk(Image("gpt.img"), DiskSectors).ok);
    ASSERT_TRUE(MakeFatDisk(Image("fat.img"), DiskSectors, "C0FFEE00").ok);
    MakeLvmLabelledDisk(Image("lvm.img"), DiskSectors);
    WriteDosDisk(Image("dos.img"), 48, {6, 20, 0x0A0B0C0D}, {{6, 10, 0x01020304}});
    CreateImage(Image("garbage.img"), DiskSectors);
    WriteImageSector(Image("garbage.img"), 0, garbage);

    // The outside judge agrees on the disks we made ourselves.
    const ToolResult lvm = RunTool({"blkid", "-p", "-o", "value", "-s", "TYPE", Image("lvm.img")});
    // These are ASSERTs: if blkid disagrees on a disk made here, the test stops before any probe
    // result is judged against it.
    ASSERT_EQ(lvm.output, "LVM2_member\n") << "the LVM label is not what pvcreate writes";
    const ToolResult ext4 = RunTool({"blkid", "-p", "-o", "value", "-s", "LABEL", Image("ext4.img")});
    ASSERT_EQ(ext4.output, "data\n");

    struct Case {
        const char* image;
        DriveHolds holds;
        std::string what;
        std::uint32_t identity;
        bool copies;
    } cases[] = {
        {"blank.img", DriveHolds::Nothing, "nothing", 0, false},
        {"assigned.img", DriveHolds::OurSectors, "a BACKUP drive's sectors", 0x12345678, false},
        {"backedup.img", DriveHolds::OurSectors, "a BACKUP drive's sectors", 0x12345678, true},
        {"ext4.img", DriveHolds::Foreign, "an ext4 file system \"data\"", 0, false},
        {"gpt.img", DriveHolds::Foreign, "a GPT partition table with 1 partition", 0, false},
        {"fat.img", DriveHolds::Foreign, "a vfat file system", 0, false},
        {"lvm.img", DriveHolds::Foreign, "an LVM physical volume", 0, false},
        {"dos.img", DriveHolds::Foreign, "an MBR partition table with 3 partitions", 0, false},
        {"garbage.img", DriveHolds::Foreign, "data of its own in sector 0", 0, false},
    };
    // The machine file lists the images in case order, and drives are numbered from 1, so case i
    // is probed as drive i + 1.
    std::vector<std::string> images;
    for (const Case& c : cases) images.push_back(Image(c.image));
    std::string error;
    ASSERT_TRUE(platform::LoadMachine(WriteMachineFile(folder, images), error)) << error;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const DriveContents contents = ProbeDriveContents(static_cast<std::uint16_t>(i + 1));
        EXPECT_EQ(contents.Holds, c.holds) << c.image;
        EXPECT_EQ(contents.What, c.what) << c.image;
        EXPECT_EQ(contents.IdentitySerial, c.identity) << c.image;
        EXPECT_EQ(contents.HoldsCopies, c.copies) << c.image;
        // OnlyOurs must be true exactly for Nothing and OurSectors; every Foreign disk must count
        // as the user's.
        EXPECT_EQ(contents.OnlyOurs(), c.holds == DriveHolds::Nothing || c.holds == DriveHolds::OurSectors);
    }
    // Drive 4 is ext4.img, the fourth case, so its text names the file system and its label.
    EXPECT_EQ(ErasureText(4, ProbeDriveContents(4)), "Drive 4 holds an ext4 file system \"data\" — it will be erased");
}

TEST_F(DriveContentsProbe, ADiskThatCannotBeReadIsNeverTakenForEmpty) {
    // A blank disk whose first sectors fail, one whose last MiB fails (where RAID and the GPT
    // backup live), and an ext4 disk whose sector 1 fails to read.
    CreateImage(Image("head.img"), DiskSectors);
    CreateImage(Image("tail.img"), DiskSectors);
    ASSERT_TRUE(MakeExt4Disk(Image("ext4.img"), DiskSectors, "data").ok);
    std::string error;
    // The extra lines match the images in order: head.img fails to read sector 0, tail.img fails
    // from DiskSectors - 5 (inside the last MiB), and ext4.img fails to read sector 1.
    ASSERT_TRUE(platform::LoadMachine(
        WriteMachineFile(folder, {Image("head.img"), Image("tail.img"), Image("ext4.img")},
                         {"BadReadSectors=0", "BadSectors=" + std::to_string(DiskSectors - 5), "BadReadSectors=1"}),
        error))
        << error;
    // All three must be Unreadable, even ext4.img whose sector 0 still reads and names a file
    // system; none counts as ours, and each erasure text must say the disk cannot be read.
    for (std::uint16_t drive = 1; drive <= 3; ++drive) {
        const DriveContents contents = ProbeDriveContents(drive);
        EXPECT_EQ(contents.Holds, DriveHolds::Unreadable) << drive;
        EXPECT_FALSE(contents.OnlyOurs()) << drive;
        EXPECT_NE(ErasureText(drive, contents).find("cannot be"), std::string::npos) << contents.What;
    }
}

}  // namespace
