// The recovery diskette: the boot sector as the BACKUP drive format fixes it, written through
// the machine's diskette drive, remembered in the settings, and run in an emulated PC started
// from the diskette with a BACKUP drive or an ordinary disk as its first hard disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "diskette/RecoveryDiskette.h"
#include "platform/Controls.h"
#include "platform/MachineFile.h"
#include "platform/AppPaths.h"
#include "shell/DriveModel.h"
#include "state/Settings.h"
#include "shell/Startup.h"
#include "tests/support/Emulator.h"
#include "tests/support/ScratchMachine.h"
#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"
#include "tests/support/MissingTools.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The code bytes as the format gives them, written out independently of the builder.
const char* const DisketteCodeHex =
    "fa b8 00 30 8e c0 b8 00 40 8e d0 bc 00 80 2b c0 50 1f fb fc b8 01 02 2b db b9 01 00 ba 80 00 cd 13 "
    "8d 36 79 00 66 26 83 3f 00 75 28 b8 01 02 2b db b9 02 00 ba 80 00 cd 13 bf f2 01 2a c0 b9 0c 00 f3 "
    "aa b8 01 03 2b db b9 01 00 ba 80 00 cd 13 8d 36 ab 00 81 c6 00 7c b8 00 b8 8e c0 2b ff 2b c0 b9 d0 "
    "07 f3 ab 0e 1f b9 50 00 2b ff b4 07 ac ab 0a c0 74 02 e2 f8 eb fe";

Bytes ExpectedDisketteSector() {
    Bytes sector(512, 0);
    const Bytes code = BootCodeFromHex(DisketteCodeHex);
    std::copy(code.begin(), code.end(), sector.begin());
    const std::string first = "Cannot find a Backup drive - restart your system.";
    const std::string second = "Backup drive restored - restart your system.";
    std::copy(first.begin(), first.end(), sector.begin() + 121);
    std::copy(second.begin(), second.end(), sector.begin() + 171);
    sector[510] = 0x55;
    sector[511] = 0xAA;
    return sector;
}

TEST(RecoveryDiskette, SectorIsTheFormatsTableByteForByte) {
    const Bytes expected = ExpectedDisketteSector();
    ASSERT_EQ(BootCodeFromHex(DisketteCodeHex).size(), 121u);
    const auto built = BuildRecoveryDisketteSector();
    EXPECT_EQ(Bytes(built.begin(), built.end()), expected);
    EXPECT_EQ(built[170], 0);  // each text ends in a zero byte
    EXPECT_EQ(built[215], 0);
}

// A one-drive machine with a diskette drive whose image is floppy.img in the test's folder.
class DisketteDrive : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppPath(folder.Path());
        ResetDriveModel();
        WriteDosDisk(folder.File("dos.img"), 20, {6, 10, 0x12345678}, {});
    }
    void TearDown() override { chmod(Floppy().c_str(), 0644); }
    std::string Floppy() const { return folder.File("floppy.img"); }
    void LoadMachine(bool withDisketteDrive) {
        std::string machine = "[PhysicalDrive0]\nPath=dos.img\n";
        if (withDisketteDrive) machine += "[A:]\nPath=floppy.img\n";
        WriteTextFile(folder.File("machine.ini"), machine);
        std::string error;
        ASSERT_TRUE(platform::LoadMachine(folder.File("machine.ini"), error)) << error;
    }
    // A formatted 1.44 MB diskette as it comes out of its box.
    void InsertFormattedDiskette() {
        const ToolResult made = RunTool({"mkfs.fat", "-C", "-i", "5A454C56", Floppy(), "1440"});
        ASSERT_TRUE(made.ok) << made.output;
    }
    TestFolder folder;
};

TEST_F(DisketteDrive, OnlyAWritableDisketteTakesTheSectorAndStopsTheReminder) {
    struct Case {
        const char* what;
        bool disketteDrive;
        bool diskette;
        bool writeProtected;
        bool written;
    } cases[] = {
        {"no diskette drive in the machine", false, false, false, false},
        {"no diskette in the drive", true, false, false, false},
        {"a write-protected diskette", true, true, true, false},
        {"a writable diskette", true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(Floppy().c_str());
        std::remove(SettingsPath.c_str());
        Options = OptionsRecord{};
        if (c.diskette) InsertFormattedDiskette();
        const std::string before = ReadTextFile(Floppy());
        if (c.writeProtected) {
            ASSERT_EQ(chmod(Floppy().c_str(), 0444), 0);
        }
        LoadMachine(c.disketteDrive);

        // The start-up reminder asks for the diskette while restores are possible.
        platform::SetControlEnabled(platform::Command2, true);
        const std::vector<std::string> reminders = BackupDriveMessages();
        EXPECT_EQ(std::count(reminders.begin(), reminders.end(), std::string(BootDiskReminderText)), 1);

        EXPECT_EQ(CreateRecoveryDiskette(), c.written);
        const std::string after = ReadTextFile(Floppy());
        if (!c.written) {
            EXPECT_EQ(after, before);
            EXPECT_FALSE(Options.Flags & BootDiskMade);
            continue;
        }
        const Bytes sector0(after.begin(), after.begin() + 512);
        EXPECT_EQ(sector0, ExpectedDisketteSector());
        EXPECT_EQ(after.substr(512), before.substr(512)) << "only the boot sector is written";
        // The settings file keeps the flag: a restart no longer shows the reminder.
        Options = OptionsRecord{};
        LoadSettings();
        EXPECT_TRUE(Options.Flags & BootDiskMade);
        const std::vector<std::string> messages = BackupDriveMessages();
        EXPECT_EQ(std::count(messages.begin(), messages.end(), std::string(BootDiskReminderText)), 0);
    }
}

TEST_F(DisketteDrive, RetryAfterTheDisketteIsInsertedSucceeds) {
    LoadMachine(true);
    EXPECT_FALSE(CreateRecoveryDiskette());
    InsertFormattedDiskette();
    EXPECT_TRUE(CreateRecoveryDiskette());
    EXPECT_EQ(ReadImageSector(Floppy(), 0), ExpectedDisketteSector());
    EXPECT_TRUE(Options.Flags & BootDiskMade);
}

// ---------------------------------------------------------------------------------------------
// Starting an emulated PC from the diskette the program wrote.

const char* const SmallDosDisk = R"({"cylinders": 12, "disk_signature": "5A454C56",
  "partitions": [{"fs": "fat16", "cylinders": 12, "serial": "1E5C-0A01", "label": "DRIVE C",
                  "items": [{"path": "README.TXT", "content": "kept\r\n", "date": "1998-02-01 09:00:10"}]}]})";

TEST_F(DisketteDrive, BootedDisketteRestoresOnlyABackupDrive) {
    if (FindInPath("qemu-system-i386").empty())
        ZELVORIN_MISSING_TOOL() << "qemu-system-i386 is not installed (Debian package qemu-system-x86)";
    TestFolder disks;
    ASSERT_TRUE(BuildDisk(SmallDosDisk, disks / "dos.img").ok);
    ASSERT_TRUE(BuildBackupDisk(disks / "backup.img", disks / "dos.img", 16).ok);
    // The DOS drive as FDISK leaves it carries boot code in front of its partition table (the
    // builder leaves that area empty): here the usual first instructions of one.
    {
        std::fstream dos(disks / "dos.img", std::ios::in | std::ios::out | std::ios::binary);
        const char code[] = {'\xfa', '\x33', '\xc0', '\x8e', '\xd0', '\xbc', '\x00', '\x7c'};
        dos.write(code, sizeof code);
    }
    // The BACKUP drive has been backed up once: its identity sector carries a time stamp and
    // status, which the restore must clear.
    Bytes identity = ReadImageSector((disks / "backup.img").string(), 1);
    const std::uint8_t stamp[8] = {3, 5, 17, 0xD0, 0x07, 14, 30, 0x12};
    std::copy(std::begin(stamp), std::end(stamp), identity.begin() + 498);
    WriteImageSector((disks / "backup.img").string(), 1, identity);

    InsertFormattedDiskette();
    LoadMachine(true);
    ASSERT_TRUE(CreateRecoveryDiskette());

    struct Case {
        const char* what;
        std::string disk;
        std::string text;
        bool restored;
    } cases[] = {
        {"a BACKUP drive as the first hard disk", (disks / "backup.img").string(),
         "Backup drive restored - restart your system.", true},
        {"an ordinary first hard disk", (disks / "dos.img").string(),
         "Cannot find a Backup drive - restart your system.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = ReadWholeFile(c.disk);
        std::string output;
        ASSERT_EQ(BootUntilScreenText(c.disk, c.text, std::chrono::seconds(20), output, Floppy()),
                  BootResult::TextShown)
            << output;
        const std::string after = ReadWholeFile(c.disk);
        ASSERT_EQ(after.size(), before.size());
        if (!c.restored) {
            EXPECT_TRUE(after == before) << "an ordinary disk must not be written";
            continue;
        }
        std::string expected0 = before.substr(512, 512);
        std::fill(expected0.begin() + 498, expected0.begin() + 510, '\0');
        EXPECT_TRUE(after.substr(0, 512) == expected0) << "sector 0 is the identity sector, bytes 498..509 zeroed";
        EXPECT_TRUE(after.substr(512) == before.substr(512)) << "nothing but sector 0 changes";
    }
}

}  // namespace
