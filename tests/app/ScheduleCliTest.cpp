// The schedule from the console on the demo machine, with the machine's clock set by the
// machine file: a tick before the time does nothing, a tick in the due minute backs up exactly
// the drives marked for automatic backup (judged by fsck.fat -n and ntfsfix -n) and moves the
// time on in Zelvorin.ini; a tick after a missed due time runs it once. Also the schedule
// commands' own rules.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"

using namespace zelvorin::testsupport;
namespace fs = std::filesystem;

namespace {

const fs::path Cli = fs::path(ZELVORIN_BINARY_DIR) / "zelvan-cli";

std::uint64_t Le(const std::vector<std::uint8_t>& s, int offset, int bytes) {
    std::uint64_t v = 0;
    for (int k = bytes - 1; k >= 0; --k) v = v << 8 | s[offset + k];
    return v;
}

std::size_t Count(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

class ScheduleCli : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string description = NamedDisk("demo");
        ASSERT_TRUE(BuildDisk(description, folder / "dos.img", folder / "dos.layout").ok);
        ASSERT_TRUE(BuildBackupDisk(folder / "backup.img", folder / "dos.img", 64).ok);
        layout = *ReadLayout(folder / "dos.layout");
        Machine("");
    }
    // The demo machine, its clock at `now` when given.
    void Machine(const std::string& now) {
        std::ofstream(folder / "machine.ini") << "[PhysicalDrive0]\nPath=dos.img\n[PhysicalDrive1]\nPath=backup.img\n"
                                              << (now.empty() ? "" : "[System]\nNow=" + now + "\n");
    }
    ToolResult Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        std::vector<std::string> argv = {Cli.string(), "--machine", (folder / "machine.ini").string(), "--appdir",
                                         folder.Path().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + folder.Path().string()};
        environment.insert(environment.end(), env.begin(), env.end());
        return RunTool(argv, environment);
    }
    std::string Settings() { return ReadWholeFile(folder / "Zelvorin.ini"); }
    // The keys of a drive's section of the settings file.
    std::string Section(const std::string& drive) {
        const std::string text = Settings();
        const auto at = text.find("[Drive " + drive + "]");
        if (at == std::string::npos) return "";
        return text.substr(at, text.find('[', at + 1) - at);
    }
    // The copy of partition i on the BACKUP disk: regions follow one another from sector 0, each the
    // partition's sectors and one track rounded up to whole cylinders; the copy starts one track in.
    std::uint64_t CopyBootSector(std::size_t i) {
        std::uint64_t start = 0;
        for (std::size_t k = 0; k < i; ++k) start += (layout.partitions[k].totalSectors + 63 + 1007) / 1008 * 1008;
        return start + 63;
    }
    // The copy as a volume of its own, as long as its boot sector says.
    fs::path ExtractCopy(std::size_t i, const std::string& name) {
        const std::uint64_t boot = CopyBootSector(i);
        const auto sector = ReadSectors(folder / "backup.img", boot, 1);
        std::uint64_t count = 0;
        if (layout.partitions[i].fs == "ntfs")
            count = Le(sector, 40, 8) + 1;  // with the backup boot sector
        else
            count = Le(sector, 19, 2) ? Le(sector, 19, 2) : Le(sector, 32, 4);
        const fs::path out = folder / name;
        EXPECT_TRUE(ExtractSectors(folder / "backup.img", boot, count, out));
        return out;
    }
    TestFolder folder;
    DiskLayout layout;
};

TEST_F(ScheduleCli, ATickInTheDueMinuteBacksUpExactlyTheMarkedDrives) {
    ASSERT_EQ(layout.partitions.size(), 3u);
    // A first backup puts copies in place; then keep the selections (no automatic select-all at
    // start) and schedule daily full backups at 02:00 of C: and E:, not D:.
    const ToolResult first = Run({"backup"});
    ASSERT_EQ(first.exitStatus, 0) << first.output;
    std::string settings = Settings();
    const auto flag = settings.find("[Options]\nFlag=");
    ASSERT_NE(flag, std::string::npos);
    const auto end = settings.find('\n', flag + 15);
    const int flags = std::stoi(settings.substr(flag + 15, end - flag - 15));
    settings.replace(flag + 15, end - flag - 15, std::to_string(flags | 8));
    std::ofstream(folder / "Zelvorin.ini") << settings;

    Machine("2000-01-01 01:59:00");
    ASSERT_EQ(Run({"schedule", "daily", "02:00"}).exitStatus, 0);
    ASSERT_EQ(Run({"schedule", "full"}).exitStatus, 0);
    // The first backup of a fresh BACKUP drive selected its drives for interactive backups only.
    for (const char* drive : {"C:", "E:"}) ASSERT_EQ(Run({"auto", drive, "on"}).exitStatus, 0);
    ASSERT_EQ(Run({"auto", "D:", "off"}).exitStatus, 0);
    const ToolResult shown = Run({"schedule"});
    EXPECT_EQ(shown.output,
              "Automatic backups: enabled\nBackup: Full (whole partitions)\nFrequency: Daily\n"
              "Scheduled for :  Saturday - January 1, 2000 at  2:00 am\nMarked drives: C: E:\n");
    EXPECT_NE(Settings().find("AutoTime=36526.0833333334\n"), std::string::npos) << Settings();

    // A minute before: nothing is written.
    const std::string backupBefore = ReadWholeFile(folder / "backup.img");
    const ToolResult early = Run({"tick"});
    EXPECT_EQ(early.exitStatus, 0) << early.output;
    EXPECT_EQ(early.output, "The next automatic backup is due  Saturday - January 1, 2000 at  2:00 am.\n");
    EXPECT_EQ(ReadWholeFile(folder / "backup.img"), backupBefore);

    // A copy of D: would carry the run's date in its table sector: D: is not marked.
    const std::uint64_t dRegion = CopyBootSector(1) - 63;
    const std::uint64_t dRegionSectors = (layout.partitions[1].totalSectors + 63 + 1007) / 1008 * 1008;
    const auto dBefore = ReadSectors(folder / "backup.img", dRegion, dRegionSectors);

    Machine("2000-01-01 02:00:00");
    const ToolResult due = Run({"tick"});
    EXPECT_EQ(due.exitStatus, 0) << due.output;
    EXPECT_EQ(Count(due.output, "Backing up Logical drive C: on physical drive number 2: 100%"), 1u) << due.output;
    EXPECT_EQ(Count(due.output, "Backing up Logical drive E: on physical drive number 2: 100%"), 1u) << due.output;
    EXPECT_EQ(due.output.find("Logical drive D:"), std::string::npos) << due.output;
    EXPECT_NE(due.output.find("the next one is due  Sunday - January 2, 2000 at  2:00 am"), std::string::npos)
        << due.output;
    EXPECT_NE(Settings().find("AutoTime=36527.0833333334\n"), std::string::npos) << Settings();
    EXPECT_EQ(ReadSectors(folder / "backup.img", dRegion, dRegionSectors), dBefore);
    // The history carries the run's date for C: and E: only.
    for (const char* drive : {"C:", "E:"})
        EXPECT_NE(Section(drive).find("LastBackup=36526.083"), std::string::npos) << drive << Settings();
    EXPECT_EQ(Section("D:").find("LastBackup=36526.083"), std::string::npos) << Settings();

    const ToolResult fat = RunTool({"fsck.fat", "-n", ExtractCopy(0, "c.copy").string()});
    EXPECT_TRUE(fat.ok) << fat.output;
    const ToolResult ntfs = RunTool({"ntfsfix", "-n", ExtractCopy(2, "e.copy").string()});
    EXPECT_TRUE(ntfs.ok) << ntfs.output;

    // The run nobody watched is left for the next start of Zelvan to show.
    EXPECT_NE(Settings().find("LastUnattended=Scheduled backup of Saturday 1 January 2000 02:00"), std::string::npos)
        << Settings();

    // A second tick in the same minute: the time has moved on, nothing runs again.
    const ToolResult again = Run({"tick"});
    EXPECT_EQ(again.output, "The next automatic backup is due  Sunday - January 2, 2000 at  2:00 am.\n");
}

// A due time that passed while nothing ran: the next tick runs it, once, and the schedule moves
// on to the first time ahead of now.
TEST_F(ScheduleCli, ATickAfterAMissedDueTimeRunsItOnceAndMovesOn) {
    ASSERT_EQ(Run({"backup"}).exitStatus, 0);
    Machine("2000-01-01 01:00:00");
    ASSERT_EQ(Run({"schedule", "hourly", "30"}).exitStatus, 0);
    ASSERT_EQ(Run({"schedule", "full"}).exitStatus, 0);
    Machine("2000-01-01 01:45:00");
    EXPECT_EQ(Settings().find("LastUnattended="), std::string::npos) << Settings();
    const ToolResult late = Run({"tick"});
    EXPECT_EQ(late.exitStatus, 0) << late.output;
    EXPECT_NE(Settings().find("LastUnattended=Scheduled backup of Saturday 1 January 2000 01:45"), std::string::npos)
        << Settings();
    EXPECT_NE(late.output.find("did not run then; it ran now, once, and the next one is due  Saturday - January 1, "
                               "2000 at  2:30 am"),
              std::string::npos)
        << late.output;
    EXPECT_EQ(Count(late.output, "Backing up Logical drive C:"), 1u) << late.output;
    const ToolResult again = Run({"tick"});
    EXPECT_EQ(again.output, "The next automatic backup is due  Saturday - January 1, 2000 at  2:30 am.\n");
}

TEST_F(ScheduleCli, ScheduleCommandsKeepTheWindowsRules) {
    Machine("2000-01-12 10:30:20");  // a Wednesday
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string scheduled;  // the "Scheduled for" line afterwards; empty: not checked
    } cases[] = {
        {{"schedule", "weekly", "fri", "02:00"}, 0, "Scheduled for :  Friday - January 14, 2000 at  2:00 am"},
        {{"schedule", "weekly", "2", "02:00"}, 0, "Scheduled for :  Monday - January 17, 2000 at  2:00 am"},
        {{"schedule", "monthly", "3", "14:15"}, 0, "Scheduled for :  Thursday - February 3, 2000 at  2:15 pm"},
        {{"schedule", "hourly", "15"}, 0, "Scheduled for :  Wednesday - January 12, 2000 at  11:15 am"},
        {{"schedule", "monthly", "32", "02:00"}, 2, ""},
        {{"schedule", "daily", "24:00"}, 2, ""},
        {{"schedule", "weekly", "someday", "02:00"}, 2, ""},
        {{"schedule", "sometimes"}, 2, ""},
        {{"auto", "Q:", "on"}, 2, ""},
        {{"auto", "C:"}, 2, ""},
        {{"schedule", "disable"}, 0, ""},
    };
    for (const Case& c : cases) {
        const ToolResult r = Run(c.args);
        EXPECT_EQ(r.exitStatus, c.status) << c.args[1] << ": " << r.output;
        if (!c.scheduled.empty()) {
            EXPECT_NE(r.output.find(c.scheduled + "\n"), std::string::npos) << r.output;
        }
    }
    EXPECT_NE(Settings().find("AutoOptions=264\n"), std::string::npos) << Settings();  // hourly, disabled
    EXPECT_EQ(Run({"tick"}).output, "Automatic backups are disabled.\n");
}

TEST_F(ScheduleCli, AFilesScheduleBringsTheMarkedCopiesUpToDate) {
    ASSERT_EQ(Run({"backup"}).exitStatus, 0);
    // Keep the selections: no automatic select-all at start.
    std::string settings = Settings();
    const auto flag = settings.find("[Options]\nFlag=");
    ASSERT_NE(flag, std::string::npos);
    const auto end = settings.find('\n', flag + 15);
    settings.replace(flag + 15, end - flag - 15,
                     std::to_string(std::stoi(settings.substr(flag + 15, end - flag - 15)) | 8));
    std::ofstream(folder / "Zelvorin.ini") << settings;
    Machine("2000-01-01 01:59:00");
    ASSERT_EQ(Run({"schedule", "daily", "02:00"}).exitStatus, 0);
    const ToolResult files = Run({"schedule", "files"});
    ASSERT_EQ(files.exitStatus, 0) << files.output;
    ASSERT_EQ(Run({"auto", "C:", "on"}).exitStatus, 0);
    ASSERT_EQ(Run({"auto", "D:", "off"}).exitStatus, 0);
    ASSERT_EQ(Run({"auto", "E:", "off"}).exitStatus, 0);
    EXPECT_NE(Run({"schedule"}).output.find("Backup: Files (changed files)\n"), std::string::npos);

    // A file added to C: and one to D: after the backup, with mtools.
    for (std::size_t i : {0u, 1u}) {
        const PartitionLayout& p = layout.partitions[i];
        const fs::path volume = folder / "volume.img", host = folder / "late.txt";
        ASSERT_TRUE(ExtractSectors(folder / "dos.img", p.bootSector, p.totalSectors, volume));
        std::ofstream(host, std::ios::binary) << "added at " << i;
        ASSERT_TRUE(RunTool({"mcopy", "-i", volume.string(), host.string(), "::/LATE.TXT"}).ok);
        std::fstream image(folder / "dos.img", std::ios::binary | std::ios::in | std::ios::out);
        image.seekp(static_cast<std::streamoff>(p.bootSector * 512));
        const std::string bytes = ReadWholeFile(volume);
        image.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    Machine("2000-01-01 02:00:00");
    const ToolResult due = Run({"tick"});
    EXPECT_EQ(due.exitStatus, 0) << due.output;
    EXPECT_NE(Section("C:").find("LastBackup=36526.083"), std::string::npos) << Settings();
    EXPECT_EQ(Section("D:").find("LastBackup=36526.083"), std::string::npos) << Settings();
    // C:'s copy holds the new file; D:'s, not marked, does not.
    const fs::path c = ExtractCopy(0, "c.copy"), d = ExtractCopy(1, "d.copy");
    const ToolResult fat = RunTool({"fsck.fat", "-n", c.string()});
    EXPECT_TRUE(fat.ok) << fat.output;
    EXPECT_EQ(RunTool({"mtype", "-i", c.string(), "::/LATE.TXT"}).output, "added at 0");
    EXPECT_FALSE(RunTool({"mtype", "-i", d.string(), "::/LATE.TXT"}).ok);
    EXPECT_EQ(Count(Run({"log", "errors"}).output, "Read error"), 0u);
}

}  // namespace
