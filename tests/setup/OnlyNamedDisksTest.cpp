// Only the disks the user named are ever written. One machine of six disks, each made by the
// tool that makes it on a real machine: a DOS disk, a removable stick with a FAT file system, a
// blank disk, a GPT disk, a whole-disk LVM physical volume and a disk with an ext4 file system.
// Each row runs one way of pairing (the unattended Morrack, the wizard, the Drives dialog's
// Apply, assign twice after a backup, an alias after the machine was renumbered) and asserts
// by hash which disks changed: the named disk, or none.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "disk/DrivePairing.h"
#include "disk/PhysicalDrives.h"
#include "platform/MachineFile.h"
#include "platform/View.h"
#include "setup/SetupDrives.h"
#include "setup/SetupPages.h"
#include "platform/AppPaths.h"
#include "operations/PairDrives.h"
#include "shell/DriveModel.h"
#include "tests/support/ForeignDisks.h"
#include "tests/support/RecordingView.h"
#include "tests/support/ScratchMachine.h"
#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"
#include "tests/support/MissingTools.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;
namespace fs = std::filesystem;

namespace {

const fs::path Morrack = fs::path(ZELVORIN_BINARY_DIR) / "Morrack";
const fs::path CliProgram = fs::path(ZELVORIN_BINARY_DIR) / "zelvan-cli";
constexpr std::uint64_t DiskSectors = 40 * CylinderSectors;

const char* const DosDescription = R"({"cylinders": 32, "disk_signature": "5A454C56",
  "partitions": [{"fs": "fat16", "cylinders": 20, "serial": "1E5C-0A01", "label": "DRIVE C",
                  "items": [{"path": "README.TXT", "content": "kept\r\n", "date": "1998-02-01 09:00:10"}]}]})";

// Drive numbers of the machine.
constexpr int Dos = 1, Stick = 2, Blank = 3, Gpt = 4, Lvm = 5, Ext4 = 6;
const char* const Names[] = {"", "dos.img", "stick.img", "blank.img", "gpt.img", "lvm.img", "ext4.img"};

class OnlyNamedDisks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(BuildDisk(DosDescription, folder / Names[Dos], folder / "dos.layout").ok);
        ASSERT_TRUE(MakeFatDisk(Image(Stick), 8 * 2048, "C0FFEE00").ok);
        CreateImage(Image(Blank), DiskSectors);
        ASSERT_TRUE(MakeGptDisk(Image(Gpt), DiskSectors).ok);
        MakeLvmLabelledDisk(Image(Lvm), DiskSectors);
        ASSERT_TRUE(MakeExt4Disk(Image(Ext4), DiskSectors, "data").ok);
        WriteMachine({Dos, Stick, Blank, Gpt, Lvm, Ext4});
        before = Hashes();
    }
    void TearDown() override {
        platform::SetView(nullptr);
        platform::SetMachine({});
    }
    std::string Image(int drive) const { return (folder / Names[drive]).string(); }
    // The machine file: slot N holds the disk drives[N]; the stick is removable.
    void WriteMachine(const std::vector<int>& drives, const std::string& extraForDos = "") {
        std::ofstream ini(folder / "machine.ini");
        for (std::size_t i = 0; i < drives.size(); ++i) {
            ini << "[PhysicalDrive" << i << "]\nPath=" << Names[drives[i]] << "\n";
            if (drives[i] == Stick) ini << "Media=Removable\n";
            if (drives[i] == Dos) ini << extraForDos;
        }
        ini << "[System]\nStartedPrograms=started.txt\n";
    }
    std::map<int, std::size_t> Hashes() const {
        std::map<int, std::size_t> h;
        for (int d = Dos; d <= Ext4; ++d) h[d] = std::hash<std::string>{}(ReadWholeFile(Image(d)));
        return h;
    }
    // The disks whose bytes differ from `since`.
    std::vector<int> Changed(const std::map<int, std::size_t>& since) const {
        std::vector<int> changed;
        for (const auto& [drive, hash] : Hashes())
            if (since.at(drive) != hash) changed.push_back(drive);
        return changed;
    }
    std::vector<int> Changed() const { return Changed(before); }
    ToolResult Run(const fs::path& program, const std::vector<std::string>& args) {
        std::vector<std::string> argv = {program.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunTool(argv, {"ZELVORIN_MACHINE=" + (folder / "machine.ini").string()});
    }
    ToolResult Cli(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"--machine", (folder / "machine.ini").string(), "--appdir",
                                         folder.Path().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return Run(CliProgram, argv);
    }
    // The Backup drive column of C:'s row in the logical drives table.
    std::string BackupDriveOfC() {
        const ToolResult logical = Cli({"logical"});
        EXPECT_TRUE(logical.ok) << logical.output;
        const std::string row = logical.output.substr(0, logical.output.find('\n'));
        return row.substr(row.find_last_of('\t') + 1);
    }
    void LoadModel() {
        SetAppPath(folder.Path().string());
        ResetDriveModel();
        platform::SetView(&view);
        std::string error;
        ASSERT_TRUE(platform::LoadMachine((folder / "machine.ini").string(), error)) << error;
        ASSERT_EQ(BuildDriveModel(), DriveModelResult::Built);
    }

    TestFolder folder;
    std::map<int, std::size_t> before;
    RecordingView view;
};

TEST_F(OnlyNamedDisks, UnattendedConfigurationWritesOnlyTheDiskItIsTold) {
    if (!fs::exists(Morrack)) ZELVORIN_MISSING_TOOL() << "the Qt programs are not built";
    struct Row {
        std::vector<std::string> args;
        int status;
        std::vector<int> changed;
        std::vector<std::string> said;
    } rows[] = {
        // Told nothing: what it would pair is printed, nothing is written, status 1.
        {{"--quiet"},
         1,
         {},
         {"  DOS drive number 1 is assigned to BACKUP drive number 3", "No --backup N was given: nothing was written",
          "  Drive 2 is a removable drive: it is never made a BACKUP drive",
          "  Drive 5 holds an LVM physical volume — it is left as it is",
          "  Drive 6 holds an ext4 file system \"data\" — it is left as it is"}},
        {{"--quiet", "--no-start"}, 1, {}, {"nothing was written"}},
        // The stick as drive 2 named for a BACKUP drive: the whole run writes nothing.
        {{"--quiet", "--backup", "2"}, 1, {}, {"Drive 2 is a removable drive: it is never made a BACKUP drive"}},
        {{"--quiet", "--backup", "3", "--backup", "2"}, 1, {}, {"nothing was written"}},
        {{"--quiet", "--backup", "9"}, 1, {}, {"There is no drive number 9"}},
        {{"--quiet", "--backup", "1"}, 1, {}, {"Drive number 1 cannot be made a BACKUP drive"}},
    };
    for (const Row& row : rows) {
        const ToolResult r = Run(Morrack, row.args);
        EXPECT_EQ(r.exitStatus, row.status) << r.output;
        EXPECT_EQ(Changed(), row.changed) << r.output;
        for (const std::string& text : row.said)
            EXPECT_NE(r.output.find(text), std::string::npos) << text << "\n" << r.output;
        EXPECT_FALSE(fs::exists(folder / "started.txt")) << r.output;
    }

    // Named, the blank disk is the only one written, whatever stands before it.
    const ToolResult blank = Run(Morrack, {"--quiet", "--backup", "3"});
    ASSERT_EQ(blank.exitStatus, 0) << blank.output;
    EXPECT_EQ(Changed(), std::vector<int>{Blank});
    EXPECT_EQ(ReadImageSector(Image(Blank), 0), Sector(512, 0));
    EXPECT_EQ(ReadImageSector(Image(Blank), 1)[509], 0x01);  // the DOS serial 1E5C0A01, last byte
    EXPECT_TRUE(fs::exists(folder / "started.txt"));
    fs::remove(folder / "started.txt");

    // Named, the ext4 disk is said to be erased and is written; --no-start writes what it was
    // told and starts nothing. The blank disk, not named this time, is left as it is.
    const auto afterBlank = Hashes();
    const ToolResult ext4 = Run(Morrack, {"--quiet", "--backup", "6", "--no-start"});
    ASSERT_EQ(ext4.exitStatus, 0) << ext4.output;
    EXPECT_NE(ext4.output.find("  Drive 6 holds an ext4 file system \"data\" — it will be erased"), std::string::npos)
        << ext4.output;
    EXPECT_EQ(Changed(afterBlank), std::vector<int>{Ext4});
    EXPECT_FALSE(fs::exists(folder / "started.txt"));
}

TEST_F(OnlyNamedDisks, TheWizardOffersOnlyBlankFixedDisksUntilTheUserSwitchesOne) {
    std::string error;
    ASSERT_TRUE(platform::LoadMachine((folder / "machine.ini").string(), error)) << error;
    NamedBackupDrivesOnly = false;
    BuildSetupDrives();
    WizardRow = 0;
    const DriveListRows list = FillDriveList();
    ASSERT_EQ(list.Rows.size(), 6u);
    // The LVM and ext4 disks have no DOS partition table but hold the user's data: "Non-DOS".
    for (int d : {Lvm, Ext4}) EXPECT_EQ(list.Rows[d - 1].substr(list.Rows[d - 1].rfind('\t') + 1), "Non-DOS") << d;
    EXPECT_EQ(list.Rows[Blank - 1].substr(list.Rows[Blank - 1].rfind('\t') + 1), "BACKUP");
    EXPECT_FALSE(SwitchDriveStatus(Stick - 1));

    // Accepted as offered: drive 1 gets the blank disk, not the stick before it.
    const std::vector<std::string> summary = ShowSummaryRows();
    EXPECT_EQ(summary[0], "  DOS drive number 1 is assigned to BACKUP drive number 3");
    EXPECT_TRUE(WriteSetupAssignment().empty());
    EXPECT_EQ(Changed(), std::vector<int>{Blank});

    // Switched by a double click, the LVM disk is named: the summary says what it erases.
    const auto afterBlank = Hashes();
    BuildSetupDrives();
    ASSERT_TRUE(SwitchDriveStatus(Lvm - 1));
    SwitchDriveStatus(Blank - 1);  // the blank disk back to DOS: the LVM disk is the one left
    const std::vector<std::string> rows = ShowSummaryRows();
    EXPECT_EQ(rows[0], "  DOS drive number 1 is assigned to BACKUP drive number 5");
    EXPECT_NE(std::find(rows.begin(), rows.end(), "  Drive 5 holds an LVM physical volume — it will be erased"),
              rows.end());
    EXPECT_TRUE(WriteSetupAssignment().empty());
    EXPECT_EQ(Changed(afterBlank), std::vector<int>{Lvm});
}

TEST_F(OnlyNamedDisks, ApplyWritesOnlyTheChangedPairAndKeepsTheCopiesOfAPairAssignedTwice) {
    // A removable drive is refused; an LVM member is erased only on --yes.
    const ToolResult stick = Cli({"assign", "1", "2"});
    EXPECT_EQ(stick.exitStatus, 3) << stick.output;
    EXPECT_NE(stick.output.find("Drive 2 is a removable drive"), std::string::npos) << stick.output;
    const ToolResult lvm = Cli({"assign", "1", "5"});
    EXPECT_EQ(lvm.exitStatus, 3) << lvm.output;
    EXPECT_NE(lvm.output.find("Drive 5 holds an LVM physical volume — it will be erased"), std::string::npos)
        << lvm.output;
    EXPECT_EQ(Changed(), std::vector<int>{});

    // The blank disk: only it is written, and no other non-DOS disk is zeroed.
    const ToolResult assign = Cli({"assign", "1", "3"});
    ASSERT_EQ(assign.exitStatus, 0) << assign.output;
    EXPECT_EQ(Changed(), std::vector<int>{Blank});
    ASSERT_EQ(BackupDriveOfC(), "3");

    // After a backup, assigning the same pair again writes nothing: the copy's table and
    // status in sector 1 stay, and so does the pairing.
    const ToolResult backup = Cli({"backup"});
    ASSERT_EQ(backup.exitStatus, 0) << backup.output;
    const auto backedUp = Hashes();
    const Sector identity = ReadImageSector(Image(Blank), 1);
    ASSERT_EQ(identity[505] & 0x02, 0x02);
    const ToolResult again = Cli({"assign", "1", "3"});
    EXPECT_EQ(again.exitStatus, 0) << again.output;
    EXPECT_EQ(Changed(backedUp), std::vector<int>{});
    EXPECT_EQ(BackupDriveOfC(), "3");

    // Unassigning a drive with copies asks; without --yes the answer is No and nothing moves.
    const ToolResult refused = Cli({"unassign", "3"});
    EXPECT_EQ(refused.exitStatus, 3) << refused.output;
    EXPECT_NE(refused.output.find("holds copies of DOS drive 1"), std::string::npos) << refused.output;
    EXPECT_EQ(Changed(backedUp), std::vector<int>{});
    const ToolResult unassign = Cli({"--yes", "unassign", "3"});
    ASSERT_EQ(unassign.exitStatus, 0) << unassign.output;
    EXPECT_EQ(Changed(backedUp), std::vector<int>{Blank});
    EXPECT_EQ(ReadImageSector(Image(Blank), 1), Sector(512, 0));
    // The LVM label in sector 1 of the never-paired disk survived every Apply.
    EXPECT_EQ(RunTool({"blkid", "-p", "-o", "value", "-s", "TYPE", Image(Lvm)}).output, "LVM2_member\n");
}

TEST_F(OnlyNamedDisks, AFailedReadOfTheDosBootRecordLeavesTheOldIdentitySector) {
    // The blank disk once belonged to a DOS drive that is gone; the user gives it to drive 1.
    WriteImageSector(Image(Blank), 1, IdentitySector(0x0BADF00D));
    const Sector old = ReadImageSector(Image(Blank), 1);
    LoadModel();
    int backupRow = -1;
    for (std::size_t i = 0; i < BackupDriveList.size(); ++i)
        if (BackupDriveList[i].DriveNumber == Blank) backupRow = static_cast<int>(i);
    ASSERT_TRUE(AddBackupAssignment(0, backupRow).Assigned);
    // From here on the DOS drive's sector 0 cannot be read.
    WriteMachine({Dos, Stick, Blank, Gpt, Lvm, Ext4}, "BadReadSectors=0\n");
    std::string error;
    ASSERT_TRUE(platform::LoadMachine((folder / "machine.ini").string(), error)) << error;
    const auto beforeApply = Hashes();
    EXPECT_FALSE(ApplyDriveAssignments());
    EXPECT_EQ(Changed(beforeApply), std::vector<int>{});
    EXPECT_EQ(ReadImageSector(Image(Blank), 1), old);
    EXPECT_TRUE(view.SawMessageContaining("could not be read: BACKUP drive 3 keeps its identity sector as it was"));
}

TEST_F(OnlyNamedDisks, AnAliasStaysWithItsDiskWhenTheMachineIsRenumbered) {
    ASSERT_EQ(Cli({"assign", "1", "3"}).exitStatus, 0);
    // The DOS drive's partition is formatted anew: its serial changes, the pairing is lost.
    const auto layout = ReadLayout(folder / "dos.layout");
    ASSERT_TRUE(layout);
    const PartitionLayout& c = layout->partitions.at(0);
    const ToolResult format = RunTool({"mkfs.fat", "-F", "16", "-i", "80000000", "--offset",
                                       std::to_string(c.bootSector), Image(Dos), std::to_string(c.totalSectors / 2)});
    ASSERT_TRUE(format.ok) << format.output;
    ASSERT_EQ(BackupDriveOfC(), "");
    // The alias of an LVM member (no identity sector) is refused; the blank disk's is taken.
    const ToolResult onLvm = Cli({"alias", "5", "80000000"});
    EXPECT_EQ(onLvm.exitStatus, 3) << onLvm.output;
    ASSERT_EQ(Cli({"alias", "3", "80000000"}).exitStatus, 0);
    ASSERT_EQ(BackupDriveOfC(), "3");
    const auto aliased = Hashes();

    // The machine file renumbered: the ext4 disk now has number 3. The alias does not follow
    // the number, so a backup writes no disk at all.
    WriteMachine({Dos, Stick, Ext4, Gpt, Lvm, Blank});
    EXPECT_EQ(BackupDriveOfC(), "");
    Cli({"backup"});
    EXPECT_EQ(Changed(aliased), std::vector<int>{});

    // Back in place, the alias pairs again.
    WriteMachine({Dos, Stick, Blank, Gpt, Lvm, Ext4});
    EXPECT_EQ(BackupDriveOfC(), "3");
}

}  // namespace
