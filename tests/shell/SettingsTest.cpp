/*
 * Tests how the settings file is read, checked and written. Each fixture test points the program's
 * paths at a fresh temporary folder, so SettingsPath lies inside it. Each test also resets the
 * drive model and installs a fake clock. The Drives helper fills the global logical-drive table
 * that the settings code consults, and that table decides which drive sections are read and which
 * values are kept. Values are loaded with LoadSettings into the global Options and DriveHistory,
 * and written back with SaveSettings or SaveWindowHandle.
 */
#include <gtest/gtest.h>

#include <limits>

#include "disk/LogicalDrives.h"
#include "disk/PhysicalDrives.h"
#include "platform/Clock.h"
#include "platform/AppPaths.h"
#include "state/DefaultSelection.h"
#include "shell/DriveModel.h"
#include "state/ProgramState.h"
#include "state/Settings.h"
#include "tests/support/ScratchMachine.h"
#include "tests/support/TestFolder.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;

namespace {

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppPath(folder.Path());
        ResetDriveModel();
        // Loading reads the time from this clock. With 36526.5 here, a missing file gives an
        // AutoTime of 36526.5 + 1 = 36527.5.
        platform::SetClockSource(&clock);
    }
    // Removes the fake clock so that no later test reads this fixture's clock after the fixture is
    // gone.
    void TearDown() override { platform::SetClockSource(nullptr); }
    // Logical drives of the given types, each with a valid boot sector unless said otherwise.
    void Drives(std::vector<int> types, std::vector<bool> bootValid = {}) {
        LogicalDriveCount = static_cast<int>(types.size());
        LogicalDrives.assign(types.size(), LogicalDrive{});
        for (std::size_t i = 0; i < types.size(); ++i) {
            LogicalDrives[i].PartitionType = static_cast<std::uint16_t>(types[i]);
            LogicalDrives[i].Flags = (i < bootValid.size() && !bootValid[i]) ? 0 : FlagBootValid;
        }
    }
    TestFolder folder;
    platform::FakeClock clock{36526.5, 1000};
};

const char* const ExampleFile =
    "[Options]\nFlag=16389\nSelectIndex=0\nSelectStart=0\nLogIndex=0\nAutoIndex=0\nAutoStart=0\n"
    "AutoOptions=132\nAutoTime=36527.0833333333\nWinState=0\nLoadState=1234\nIntOption=4\n"
    "IntTime=36527\nIntCheckTime=95\n"
    "[Drive C:]\nFlag=12\nLastBackup=36526.9375\nNTVerifyTime=0\nNTBackupTime=610\nNTAlias=0\n"
    "[Drive D:]\nFlag=0\nLastBackup=0\nNTVerifyTime=0\nNTBackupTime=0\nNTAlias=0\n";

// Drive types 6 and 7 give two logical drives, so both [Drive C:] and [Drive D:] are read and
// saved.
TEST_F(SettingsFile, ExampleFileRoundTripsKeyForKey) {
    Drives({6, 7});
    WriteTextFile(SettingsPath, ExampleFile);
    LoadSettings();
    EXPECT_EQ(Options.Flags, 16389u);
    EXPECT_EQ(Options.AutoOptions, 132);
    EXPECT_DOUBLE_EQ(Options.AutoTime, 36527.0833333333);
    EXPECT_EQ(Options.IntOption, 4);
    EXPECT_DOUBLE_EQ(Options.IntTime, 36527);
    EXPECT_EQ(Options.IntCheckTime, 95);
    EXPECT_EQ(DriveHistory[0].Flags, 12);
    EXPECT_DOUBLE_EQ(DriveHistory[0].LastBackup, 36526.9375);
    EXPECT_EQ(DriveHistory[0].BackupTime, 610);
    // The LoadState key comes back through ReadWindowHandle, not through Options.
    EXPECT_EQ(ReadWindowHandle(), 1234);

    // Saved into an empty folder, the same values give the same file, byte for byte.
    TestFolder other;
    SetAppPath(other.Path());
    // Saving writes LoadState from MainWindowHandle, so it must hold 1234 for the bytes to match.
    // It is set back to 0 afterwards because it is global.
    MainWindowHandle = 1234;
    SaveSettings();
    EXPECT_EQ(ReadTextFile(SettingsPath), ExampleFile);
    MainWindowHandle = 0;
}

TEST_F(SettingsFile, MissingFileGivesTheCorrectedDefaults) {
    Drives({6});
    LoadSettings();
    EXPECT_EQ(Options.Flags, 0u);
    EXPECT_EQ(Options.LogIndex, 0);
    EXPECT_EQ(Options.AutoOptions, AutoDaily);
    // 36526.5 from the fake clock plus one gives 36527.5.
    EXPECT_DOUBLE_EQ(Options.AutoTime, 36527.5);  // one day after loading
    EXPECT_EQ(Options.IntOption, AutoDaily);
    EXPECT_EQ(ReadWindowHandle(), 0);
}

TEST_F(SettingsFile, ChecksAfterReading) {
    struct Case {
        const char* text;
        std::vector<int> types;
        std::vector<bool> bootValid;
        int logIndex;
    } cases[] = {
        {"[Options]\nLogIndex=5\n", {6, 6, 7}, {}, 0},
        {"[Options]\nLogIndex=2\n", {6, 6, 7}, {}, 2},
        {"[Options]\nLogIndex=1\n", {6, 6, 7}, {true, false, true}, 0},  // no valid boot sector
        {"[Options]\nLogIndex=-3\n", {6, 6}, {}, 0},
        {"[Options]\nLogIndex=  1.5xyz\n", {6, 6, 6}, {}, 2},  // leading number, halves to even
    };
    for (const Case& c : cases) {
        ResetDriveModel();
        Drives(c.types, c.bootValid);
        WriteTextFile(SettingsPath, c.text);
        LoadSettings();
        EXPECT_EQ(Options.LogIndex, c.logIndex) << c.text;
    }
}

TEST_F(SettingsFile, OddValuesReadAsTheirLeadingNumberOrZero) {
    Drives({6, 11});
    // Section and key names are matched without regard to case: flag=4 under [drive c:] reaches
    // DriveHistory[0]. "  8 hourly" is read as its leading 8. An empty LastBackup reads as 0.
    WriteTextFile(SettingsPath,
                  "[options]\nFLAG=abc\nAutoOptions=  8 hourly\nAutoTime=soon\nWinState=2\n"
                  "[drive c:]\nflag=4\nLastBackup=\nNTBackupTime=-12\nNTAlias=4123456789\n"
                  "[Drive D:]\nFlag=12\n");
    LoadSettings();
    EXPECT_EQ(Options.Flags, 0u);
    EXPECT_EQ(Options.AutoOptions, AutoHourly);
    EXPECT_DOUBLE_EQ(Options.AutoTime, 0);  // present but not a number
    EXPECT_EQ(Options.WinState, 2);
    EXPECT_EQ(DriveHistory[0].Flags, 4);
    EXPECT_DOUBLE_EQ(DriveHistory[0].LastBackup, 0);
    EXPECT_EQ(DriveHistory[0].BackupTime, -12);
    // 4123456789 still fits the alias's unsigned 32 bits, so it is kept whole.
    EXPECT_EQ(DriveHistory[0].Alias, 4123456789u);
    EXPECT_EQ(DriveHistory[1].Flags, 0);  // a FAT32 drive's selection is ignored
}

// Numbers beyond what their fields hold (the build's UBSan stops the test on an overflowing
// conversion): the window handle names no window, the others are held at their field's limit.
TEST_F(SettingsFile, NumbersBeyondTheirFieldsAreHeldInRange) {
    Drives({6});
    const std::string huge(400, '9');
    WriteTextFile(SettingsPath, "[Options]\nLoadState=" + huge + "\nWinState=-" + huge + "\nFlag=" + huge +
                                    "\nLogIndex=" + huge + "\n[Drive C:]\nNTBackupTime=" + huge + "\nNTAlias=-" + huge +
                                    "\nFlag=99999999\n");
    LoadSettings();
    EXPECT_EQ(ReadWindowHandle(), 0);
    // A negative value far below the limit is held at the int32 minimum. The huge LogIndex is held
    // too, but it then fails the range check and becomes 0.
    EXPECT_EQ(Options.WinState, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(Options.LogIndex, 0);
    EXPECT_EQ(DriveHistory[0].BackupTime, std::numeric_limits<std::int32_t>::max());
    // A negative alias cannot be held by an unsigned field, so it becomes 0.
    EXPECT_EQ(DriveHistory[0].Alias, 0u);
    // These values lie above the int64 maximum, below the int64 minimum, and above the int64
    // maximum while fitting uint64. Each one gives no window, rather than a clamped value.
    for (const char* handle : {"9223372036854775807999", "-9300000000000000000", "10000000000000000000"}) {
        WriteTextFile(SettingsPath, std::string("[Options]\nLoadState=") + handle + "\n");
        EXPECT_EQ(ReadWindowHandle(), 0) << handle;
    }
    WriteTextFile(SettingsPath, "[Options]\nLoadState=-4096\n");
    // Negative handles within range are read as written.
    EXPECT_EQ(ReadWindowHandle(), -4096);
}

TEST_F(SettingsFile, AnAliasBeyondTheLogicalDrivesIsKeptInASectionOfItsOwn) {
    Drives({6, 6});
    // Four physical drives against two logical ones: history records 2 and 3 have no logical drive
    // behind them.
    PhysicalDriveCount = 4;
    EnsureDriveHistory();
    DriveHistory[1].Alias = 77;
    DriveHistory[1].AliasDisk = 55;
    DriveHistory[3].Alias = 99;
    DriveHistory[3].AliasDisk = 88;
    SaveSettings();
    const std::string text = ReadTextFile(SettingsPath);
    EXPECT_NE(
        text.find("[Drive D:]\nFlag=0\nLastBackup=0\nNTVerifyTime=0\nNTBackupTime=0\nNTAlias=77\nNTAliasDisk=55\n"),
        std::string::npos)
        << text;
    // Physical drive 3 has no logical drive's record: only its alias keys, and none for drive 2.
    EXPECT_NE(text.find("[Drive F:]\nNTAlias=99\nNTAliasDisk=88\n"), std::string::npos) << text;
    // Record 2 has no alias, so it gets no section at all.
    EXPECT_EQ(text.find("[Drive E:]"), std::string::npos);

    // Every record is wiped, so the values checked below can only come from the file just saved.
    DriveHistory.assign(DriveHistory.size(), DriveHistoryRecord{});
    LoadSettings();
    EXPECT_EQ(DriveHistory[1].Alias, 77u);
    EXPECT_EQ(DriveHistory[3].Alias, 99u);
    EXPECT_EQ(DriveHistory[3].AliasDisk, 88u);
}

TEST_F(SettingsFile, WindowHandleIsWrittenAlone) {
    Drives({6});
    MainWindowHandle = 4242;
    SaveWindowHandle();
    // The window handle is saved into a folder with no settings file, so the file holds only this
    // key.
    EXPECT_EQ(ReadTextFile(SettingsPath), "[Options]\nLoadState=4242\n");
    EXPECT_EQ(ReadWindowHandle(), 4242);
    MainWindowHandle = 0;
    SaveWindowHandle();
    EXPECT_EQ(ReadWindowHandle(), 0);
}

TEST_F(SettingsFile, DefaultSelection) {
    // Drives 0 to 2 are paired with valid boot sectors. Drive 3 is paired, but its flags lose the
    // boot-valid bit. Drive 4 is of type 1 and is not paired.
    Drives({6, 7, 11, 6, 1});
    LogicalDrives[0].Flags |= FlagPaired;
    LogicalDrives[1].Flags |= FlagPaired;
    LogicalDrives[2].Flags |= FlagPaired;
    LogicalDrives[3].Flags = FlagPaired;  // no valid boot sector
    EnsureDriveHistory();
    DriveHistory[3].Flags = 4;
    DriveHistory[2].Flags = 12;
    Options.LogIndex = 4;  // FAT12: the first supported drive becomes current
    ApplyDefaultSelection();
    // Drives 0 and 1 are selected with 12. The type-11 drive's 12 is cleared. Drive 3's 4 is
    // cleared because it lacks a boot sector, and drive 4 is unpaired.
    const std::uint16_t expected[] = {12, 12, 0, 0, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(DriveHistory[i].Flags, expected[i]) << i;
    EXPECT_EQ(Options.LogIndex, 0);

    // With "Do not select all partitions" the selections stay, except FAT32 drives'.
    Options.Flags = NoSelectAll;
    DriveHistory[0].Flags = 0;
    DriveHistory[3].Flags = 4;
    DriveHistory[2].Flags = 12;
    ApplyDefaultSelection();
    EXPECT_EQ(DriveHistory[0].Flags, 0);
    EXPECT_EQ(DriveHistory[3].Flags, 4);
    // Under NoSelectAll, drive 0's 0 and drive 3's 4 are left as they were. Only the type-11 drive
    // is still cleared.
    EXPECT_EQ(DriveHistory[2].Flags, 0);
}

}  // namespace
