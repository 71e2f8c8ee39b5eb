/*
 * Loads machine files and checks what they yield: drive paths, geometry, media, fault ranges,
 * diskette, mounts and platform, plus the one-line reasons given for bad files. It then checks how
 * a loaded machine shapes device opening. Each test first calls LoadMachine, which sets the
 * machine that CurrentMachine, CreateFileA and AssignVolumeLetters then use. Device names resolve
 * only through that machine, and a drive opened without sharing cannot be opened again until its
 * handle closes.
 */
#include <gtest/gtest.h>

#include "platform/DeviceIo.h"
#include "platform/MachineFile.h"
#include "tests/support/ScratchMachine.h"
#include "tests/support/TestFolder.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;

namespace {

TEST(MachineFile, ReadsDrivesDisketteMountsAndFaults) {
    TestFolder folder;
    // 16 * 63 * 20 = 20160 sectors; with the default 16 heads and 63 sectors per track this gives
    // the 20 cylinders checked below.
    CreateImage(folder.File("dos.img"), 16 * 63 * 20);
    CreateImage(folder.File("usb.img"), 16 * 63 * 4);
    CreateImage(folder.File("floppy.img"), 2880);
    WriteTextFile(folder.File("machine.ini"),
                  "; two disks\n[PhysicalDrive0]\nPath=dos.img   ; relative to this file\n"
                  "BadSectors=100-103, 200\nBadReadSectors=7\n"
                  "[PhysicalDrive1]\nPath=" +
                      folder.File("usb.img") +
                      "\nHeads=4\nSectorsPerTrack=32\n"
                      "Cylinders=99\nMedia=Removable\nBadWriteSectors=5-6\n"
                      "[A:]\nPath=floppy.img\n[c:]\nMount=/mnt/winc\n[System]\nPlatform=Windows95\n");
    std::string error;
    ASSERT_TRUE(platform::LoadMachine(folder.File("machine.ini"), error)) << error;
    const platform::Machine& m = platform::CurrentMachine();
    ASSERT_EQ(m.PhysicalDrives.size(), 2u);
    EXPECT_EQ(m.PhysicalDrives[0].Path, folder.File("dos.img"));
    EXPECT_EQ(m.PhysicalDrives[0].Heads, 16u);
    EXPECT_EQ(m.PhysicalDrives[0].SectorsPerTrack, 63u);
    EXPECT_EQ(m.PhysicalDrives[0].Cylinders, 20u);  // from the size
    EXPECT_EQ(m.PhysicalDrives[0].MediaType, platform::MediaFixed);
    // BadSectors fails both reads and writes; BadReadSectors and BadWriteSectors fail only their
    // own direction.
    EXPECT_TRUE(m.PhysicalDrives[0].Faults.ReadFails(103, 1));
    // The span 96..103 overlaps the bad range 100-103, so one bad sector fails the whole write.
    EXPECT_TRUE(m.PhysicalDrives[0].Faults.WriteFails(96, 8));
    // The second argument acts as a count: 104 plus 96 stops just short of the bad sector 200.
    EXPECT_FALSE(m.PhysicalDrives[0].Faults.ReadFails(104, 96));
    EXPECT_TRUE(m.PhysicalDrives[0].Faults.ReadFails(7, 1));
    EXPECT_FALSE(m.PhysicalDrives[0].Faults.WriteFails(7, 1));
    // A Cylinders key overrides the value derived from the image size.
    EXPECT_EQ(m.PhysicalDrives[1].Cylinders, 99u);
    EXPECT_EQ(m.PhysicalDrives[1].MediaType, platform::MediaRemovable);
    EXPECT_TRUE(m.PhysicalDrives[1].Faults.WriteFails(6, 1));
    EXPECT_FALSE(m.PhysicalDrives[1].Faults.ReadFails(6, 1));
    // The "[A:]" section supplies the diskette, and the lowercase "[c:]" still maps to mount
    // letter 'C'.
    ASSERT_TRUE(m.Diskette.has_value());
    EXPECT_EQ(m.Mounts.at('C'), "/mnt/winc");
    EXPECT_EQ(m.Platform, "Windows95");
}

TEST(MachineFile, RejectsBadFilesWithOneLineReasons) {
    TestFolder folder;
    CreateImage(folder.File("d.img"), 2016);
    struct Case {
        const char* text;
        const char* reasonPart;
    } cases[] = {
        {"[PhysicalDrive0]\nPath=missing.img\n", "does not exist"},
        {"[PhysicalDrive0]\nPath=d.img\n[PhysicalDrive2]\nPath=d.img\n", "contiguous"},
        {"[PhysicalDrive0]\n", "no Path"},
        {"[PhysicalDrive0]\nPath=d.img\nHeads=0\n", "heads=0"},
        {"[PhysicalDrive0]\nPath=d.img\nSectorsPerTrack=64\n", "sectorspertrack"},
        {"[PhysicalDrive0]\nPath=d.img\nMedia=Tape\n", "Media"},
        {"[PhysicalDrive0]\nPath=d.img\nBadSectors=9-3\n", "badsectors"},
        {"[PhysicalDrive0]\nPath=d.img\nColour=red\n", "unknown key"},
        {"[PhysicalDrive0\nPath=d.img\n", "malformed"},
        {"Path=d.img\n", "inside a section"},
        {"[Printer]\nPath=d.img\n", "unknown section"},
        {"[PhysicalDrive48]\nPath=d.img\n", "PhysicalDrive47"},
    };
    for (const Case& c : cases) {
        WriteTextFile(folder.File("m.ini"), c.text);
        std::string error;
        // Every case must fail, its reason must contain the given fragment, and the reason must
        // hold no line break.
        EXPECT_FALSE(platform::LoadMachine(folder.File("m.ini"), error)) << c.text;
        EXPECT_NE(error.find(c.reasonPart), std::string::npos) << c.text << " gave: " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    std::string error;
    // A machine file that does not exist is also a failure.
    EXPECT_FALSE(platform::LoadMachine(folder.File("no-such.ini"), error));
}

TEST(DeviceIo, OpensOnlyNamedDevicesAndExclusively) {
    TestFolder folder;
    CreateImage(folder.File("d0.img"), 2016);
    std::string error;
    ASSERT_TRUE(platform::LoadMachine(WriteMachineFile(folder, {"d0.img"}), error)) << error;
    using namespace platform;
    // Names refused here: drive 1 is not in the machine, "01" is not accepted for drive 0, A: and
    // C: have no volume on this blank image, and plain paths and path tricks never reach the file
    // system.
    for (const char* name : {"\\\\.\\PhysicalDrive1", "\\\\.\\PhysicalDrive01", "\\\\.\\A:", "\\\\.\\C:", "/etc/passwd",
                             "\\\\.\\PhysicalDrive0/../x", "d0.img"}) {
        EXPECT_EQ(CreateFileA(name, GENERIC_READ, 0, 0), INVALID_HANDLE_VALUE) << name;
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << name;
    }
    // The device name matches regardless of case.
    Handle first = CreateFileA("\\\\.\\PHYSICALDRIVE0", GENERIC_READ, 0, 0);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // The first handle was opened with share mode 0, so a second open of the same drive is refused
    // while it stays open.
    EXPECT_EQ(CreateFileA("\\\\.\\PhysicalDrive0", GENERIC_READ, 0, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(CloseHandle(first));
    // Once the first handle is closed, the drive opens again, this time for reading and writing.
    Handle second = CreateFileA("\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE, 0, 0);
    EXPECT_NE(second, INVALID_HANDLE_VALUE);
    CloseHandle(second);
    // Every handle opened by this test has been closed, so none may remain.
    EXPECT_EQ(OpenHandleCount(), 0);
}

TEST(DeviceIo, VolumesGetLettersAsNtAssignsThem) {
    TestFolder folder;
    // Disk 0: a FAT16 primary and an extended partition with two logical drives (chain linked).
    // Disk 1: a BACKUP drive (no signature). Disk 2: an NTFS primary.
    const std::string d0 = folder.File("d0.img"), d1 = folder.File("d1.img"), d2 = folder.File("d2.img");
    CreateImage(d0, 16 * 63 * 40);
    CreateImage(d1, 16 * 63 * 40);
    CreateImage(d2, 16 * 63 * 10);
    // The extended entry starts at 10080; each link record places its next record relative to that
    // start, so the second record at 10080 points to 10080 + 10080 = 20160.
    WriteImageSector(d0, 0, PartitionTable({{6, 63, 1008 * 10 - 63}, {5, 10080, 1008 * 20}}));
    WriteImageSector(d0, 10080, PartitionTable({{6, 63, 1008 * 10 - 63}, {5, 10080, 1008 * 10}}));
    WriteImageSector(d0, 20160, PartitionTable({{7, 63, 1008 * 10 - 63}}));
    WriteImageSector(d2, 0, PartitionTable({{7, 63, 1008 * 9 - 63}}));
    std::string error;
    // d1 gets no partition table and so gets no letter.
    ASSERT_TRUE(platform::LoadMachine(WriteMachineFile(folder, {d0, d1, d2}), error)) << error;
    // Primaries of all disks take letters first (C on disk 0, D on disk 2), then logical drives in
    // chain order: 10080 + 63 = 10143 for E and 20160 + 63 = 20223 for F.
    const auto volumes = platform::AssignVolumeLetters();
    ASSERT_EQ(volumes.size(), 4u);
    struct Expected {
        char letter;
        int drive;
        std::uint64_t first;
    } expected[] = {{'C', 0, 63}, {'D', 2, 63}, {'E', 0, 10143}, {'F', 0, 20223}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(volumes[i].Letter, expected[i].letter);
        EXPECT_EQ(volumes[i].PhysicalDrive, expected[i].drive);
        EXPECT_EQ(volumes[i].FirstSector, expected[i].first);
    }
    // A volume reads its own partition: sector 0 of E: is sector 10143 of the disk.
    WriteImageSector(d0, 10143, Fat16BootSector(0xABCD1234));
    platform::Handle e = platform::CreateFileA("\\\\.\\E:", platform::GENERIC_READ, 0, 0);
    ASSERT_NE(e, platform::INVALID_HANDLE_VALUE);
    std::uint8_t buffer[512];
    // A null bytes-read pointer is accepted.
    ASSERT_TRUE(platform::ReadFile(e, buffer, 512, nullptr));
    // The serial passed to Fat16BootSector is stored little-endian from offset 39, so its low byte
    // 0x34 sits at 39 and its high byte 0xAB at 42.
    EXPECT_EQ(buffer[39], 0x34);
    EXPECT_EQ(buffer[42], 0xAB);
    platform::CloseHandle(e);
}

}  // namespace
