// Runs nobody watches, on the demo machine: one writer at a time whoever starts it (the writer
// lock beside the settings file, held by Zelvan's start-up procedure or by a console run), runs
// killed part-way that leave no copy marked good that is not (judged by fsck.fat -n and
// ntfsfix -n), late and daylight-saving ticks of the schedule in a zone that has the changes,
// and the systemd units that run the ticks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/AppPaths.h"
#include "state/InstanceLock.h"
#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"
#include "tests/support/MissingTools.h"

using namespace zelvorin::testsupport;
namespace fs = std::filesystem;

namespace {

const fs::path CliProgram = fs::path(ZELVORIN_BINARY_DIR) / "zelvan-cli";

std::uint64_t Le(const std::vector<std::uint8_t>& s, int offset, int bytes) {
    std::uint64_t v = 0;
    for (int k = bytes - 1; k >= 0; --k) v = v << 8 | s[offset + k];
    return v;
}

// A console run started in the background that stops itself (SIGSTOP) after a number of device
// writes, so that it holds the writer lock and its drives while the test looks on.
class StoppedRun {
public:
    StoppedRun(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& output) {
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        int status = 0;
        stopped_ = pid_ > 0 && ::waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
    }
    ~StoppedRun() {
        if (pid_ > 0 && !finished_) {
            ::kill(pid_, SIGKILL);
            ::kill(pid_, SIGCONT);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool Stopped() const { return stopped_; }
    pid_t Pid() const { return pid_; }
    // Lets it run on to its end; its exit status.
    int Finish() {
        ::kill(pid_, SIGCONT);
        int status = 0;
        while (::waitpid(pid_, &status, 0) == pid_ && !WIFEXITED(status) && !WIFSIGNALED(status)) {
        }
        finished_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    bool stopped_ = false;
    bool finished_ = false;
};

class UnattendedRuns : public ::testing::Test {
protected:
    // The demo disks with every drive backed up once, built once and copied for each test.
    static void SetUpTestSuite() {
        baseline = new TestFolder;
        const fs::path dir = baseline->Path();
        const std::string description = NamedDisk("demo");
        ASSERT_TRUE(BuildDisk(description, dir / "dos.img", dir / "dos.layout").ok);
        ASSERT_TRUE(BuildBackupDisk(dir / "backup.img", dir / "dos.img", 64).ok);
        layout = *ReadLayout(dir / "dos.layout");
        ASSERT_EQ(layout.partitions.size(), 3u);
        std::ofstream(dir / "machine.ini") << "[PhysicalDrive0]\nPath=dos.img\n[PhysicalDrive1]\nPath=backup.img\n";
        const ToolResult backup = RunTool(
            {CliProgram.string(), "--machine", (dir / "machine.ini").string(), "--appdir", dir.string(), "backup"});
        ASSERT_EQ(backup.exitStatus, 0) << backup.output;
    }
    static void TearDownTestSuite() {
        delete baseline;
        baseline = nullptr;
    }
    void SetUp() override {
        for (const char* name : {"dos.img", "backup.img", "machine.ini", "Zelvorin.ini", "ERRORNT.LOG"})
            fs::copy_file(baseline->Path() / name, folder / name, fs::copy_options::overwrite_existing);
    }
    std::vector<std::string> Argv(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {CliProgram.string(), "--machine", (folder / "machine.ini").string(),
                                         "--appdir", folder.Path().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    ToolResult Cli(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        return RunTool(Argv(args), env);
    }
    // The disks and the settings, as one hash: a difference is reported without printing both.
    std::size_t Disks() {
        return std::hash<std::string>{}(ReadWholeFile(folder / "dos.img") + ReadWholeFile(folder / "backup.img"));
    }
    std::string Settings() { return ReadWholeFile(folder / "Zelvorin.ini"); }

    // Regions follow one another from sector 0, each the partition's sectors and one track rounded
    // up to whole cylinders; the copy starts one track in, its table sector is the region's first
    // (sector 1, the identity sector, for the first region).
    std::uint64_t RegionStart(std::size_t i) {
        std::uint64_t start = 0;
        for (std::size_t k = 0; k < i; ++k) start += (layout.partitions[k].totalSectors + 63 + 1007) / 1008 * 1008;
        return start;
    }
    std::uint8_t Mark(std::size_t i) {
        const std::uint64_t table = i == 0 ? 1 : RegionStart(i);
        return ReadSectors(folder / "backup.img", table, 1)[505];
    }
    // Backed up and verified (0x12), not left unfinished (0x04).
    bool Good(std::size_t i) { return (Mark(i) & 0x16) == 0x12; }
    // The copy as a volume of its own, as long as its boot sector says.
    fs::path ExtractCopy(std::size_t i) {
        const std::uint64_t boot = RegionStart(i) + 63;
        const auto sector = ReadSectors(folder / "backup.img", boot, 1);
        const std::uint64_t count = layout.partitions[i].fs == "ntfs"
                                        ? Le(sector, 40, 8) + 1
                                        : (Le(sector, 19, 2) ? Le(sector, 19, 2) : Le(sector, 32, 4));
        const fs::path out = folder / ("copy" + std::to_string(i) + ".img");
        EXPECT_TRUE(ExtractSectors(folder / "backup.img", boot, count, out));
        return out;
    }
    // Every copy that its mark calls good passes its file system's checker; a copy without the
    // mark is offered by no command: no BACKUP side in its listing, no files backup onto it.
    void ExpectNoFalseClaims(const std::string& when) {
        SCOPED_TRACE(when);
        for (std::size_t i = 0; i < 3; ++i) {
            const std::string drive = std::string(1, char('C' + i)) + ":";
            if (Good(i)) {
                const fs::path copy = ExtractCopy(i);
                const ToolResult judged = layout.partitions[i].fs == "ntfs"
                                              ? RunTool({"ntfsfix", "-n", copy.string()})
                                              : RunTool({"fsck.fat", "-n", copy.string()});
                EXPECT_TRUE(judged.ok) << drive << " is marked good but fails its checker:\n" << judged.output;
                continue;
            }
            const ToolResult ls = Cli({"ls", drive + "\\"});
            std::istringstream lines(ls.output);
            for (std::string line; std::getline(lines, line);) {
                std::vector<std::string> fields;
                std::istringstream in(line);
                for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
                for (std::size_t k = 6; k < fields.size(); ++k)
                    EXPECT_TRUE(fields[k].empty()) << drive << " lists a copy it does not have: " << line;
            }
            EXPECT_EQ(Cli({"files-backup", drive}).exitStatus, 3) << drive;
        }
    }

    static TestFolder* baseline;
    static DiskLayout layout;
    TestFolder folder;
};

TestFolder* UnattendedRuns::baseline = nullptr;
DiskLayout UnattendedRuns::layout;

// Two writers, whoever starts them: exactly one writes, the other refuses at once with status 3
// and names the holder. The lock does not depend on the session's runtime folder.
TEST_F(UnattendedRuns, OneWriterAtATime) {
    const std::vector<std::string> otherSession = {"XDG_RUNTIME_DIR=" + (folder / "another-session").string()};
    fs::create_directories(folder / "another-session");

    // Zelvan's start-up takes the lock beside the settings file: every writing command of a
    // console in another session refuses and writes nothing; reading commands work.
    zelvorin::SetAppPath(folder.Path().string());
    std::string holder;
    ASSERT_TRUE(zelvorin::TakeWriterLock("Zelvan", holder));
    const std::string named = "Zelvan (process " + std::to_string(::getpid()) + ")";
    const std::size_t before = Disks();
    const std::string settingsBefore = Settings();
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"select", "C:", "off"},
                                                                                      {"backup"},
                                                                                      {"verify"},
                                                                                      {"restore", "--yes"},
                                                                                      {"files-backup", "C:"},
                                                                                      {"check-now"},
                                                                                      {"schedule", "full"},
                                                                                      {"auto", "C:", "off"},
                                                                                      {"tick"}}) {
        const ToolResult r = Cli(args, otherSession);
        EXPECT_EQ(r.exitStatus, 3) << args[0] << ": " << r.output;
        EXPECT_EQ(r.output, named + " is writing to these disks; try again when it has finished.\n") << args[0];
    }
    EXPECT_EQ(Disks(), before);
    EXPECT_EQ(Settings(), settingsBefore);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"drives"}, {"schedule"}, {"log", "errors"}, {"ls", "C:\\"}})
        EXPECT_EQ(Cli(args, otherSession).exitStatus, 0) << args[0];
    zelvorin::ReleaseWriterLock();

    // A console backup (the tick's or a manual one) holds the lock while it runs: stopped after
    // some of its writes, a second backup, a tick and a schedule change refuse and name it; a
    // Zelvan started meanwhile refuses too. Let go on, the first one finishes with a good copy.
#ifndef ZELVORIN_TEST_HOOKS
    GTEST_SKIP() << "built without the hook that stops a run after some writes";
#endif
    StoppedRun first(Argv({"backup"}), {"ZELVORIN_SIGNAL_AFTER_WRITES=10:STOP"}, folder / "first.out");
    ASSERT_TRUE(first.Stopped());
    const std::string runNamed = "zelvan-cli backup (process " + std::to_string(first.Pid()) + ")";
    const std::size_t during = Disks();
    const std::string settingsDuring = Settings();
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"backup"}, {"tick"}, {"schedule", "daily", "03:00"}}) {
        const ToolResult r = Cli(args, otherSession);
        EXPECT_EQ(r.exitStatus, 3) << args[0] << ": " << r.output;
        EXPECT_NE(r.output.find(runNamed + " is writing to these disks"), std::string::npos) << r.output;
    }
    EXPECT_FALSE(zelvorin::TakeWriterLock("Zelvan", holder));
    EXPECT_EQ(holder, runNamed);
    EXPECT_EQ(Disks(), during);
    EXPECT_EQ(Settings(), settingsDuring);
    EXPECT_EQ(first.Finish(), 0) << ReadWholeFile(folder / "first.out");
    ExpectNoFalseClaims("after the backup that held the lock");
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(Good(i)) << i;
    // The lock went with its holder: the next writer goes ahead.
    EXPECT_EQ(Cli({"schedule", "daily", "03:00"}).exitStatus, 0);

    // A drive another program holds open (here the BACKUP disk's image, locked as an exclusive
    // open locks it): the operation refuses before it writes anything.
    const int image = ::open((folder / "backup.img").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(image, 0);
    ASSERT_EQ(::flock(image, LOCK_EX | LOCK_NB), 0);
    const std::size_t held = Disks();
    const ToolResult inUse = Cli({"backup"});
    EXPECT_EQ(inUse.exitStatus, 3) << inUse.output;
    EXPECT_NE(inUse.output.find("Physical drive 2 is in use by another program"), std::string::npos) << inUse.output;
    EXPECT_EQ(Disks(), held);
    ::close(image);
}

// A lock file that cannot be opened at all (here a link into a folder that is not there) tells
// a writer nothing about other writers: it refuses with an error, status 1, and writes nothing,
// where it once took itself for the holder and went on unlocked.
TEST_F(UnattendedRuns, AWriterThatCannotOpenTheLockFileWritesNothing) {
    fs::create_symlink(folder / "missing" / "Zelvorin.lock", folder / "Zelvorin.lock");
    zelvorin::SetAppPath(folder.Path().string());
    std::string refusal;
    EXPECT_EQ(zelvorin::TryWriterLock("Zelvan", refusal), zelvorin::WriterLockState::CannotLock);
    EXPECT_EQ(refusal.rfind("Cannot lock " + (folder / "Zelvorin.lock").string() + ": ", 0), 0u) << refusal;
    std::string holder;
    EXPECT_FALSE(zelvorin::TakeWriterLock("Zelvan", holder));
    const std::size_t before = Disks();
    const std::string settingsBefore = Settings();
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"select", "C:", "off"}, {"backup"}, {"tick"}}) {
        const ToolResult r = Cli(args);
        EXPECT_EQ(r.exitStatus, 1) << args[0] << ": " << r.output;
        EXPECT_NE(r.output.find("Cannot lock " + (folder / "Zelvorin.lock").string()), std::string::npos)
            << r.output;
    }
    EXPECT_EQ(Disks(), before);
    EXPECT_EQ(Settings(), settingsBefore);
    // Reading commands need no lock.
    EXPECT_EQ(Cli({"drives"}).exitStatus, 0);
}

// A backup and a files backup killed after a spread of device writes: whatever moment the kill
// hits, no copy that its mark calls good fails its checker, and a copy left without the mark is
// taken for none; the next backup marks every copy good again.
TEST_F(UnattendedRuns, RunsKilledAtAnyMomentLeaveNoCopyMarkedGoodThatIsNot) {
#ifndef ZELVORIN_TEST_HOOKS
    GTEST_SKIP() << "built without the hook that kills a run after some writes";
#endif
    const fs::path clean = folder / "clean";
    fs::create_directories(clean);
    for (const char* name : {"dos.img", "backup.img", "Zelvorin.ini"}) fs::copy_file(folder / name, clean / name);
    // A file added to C: after the backup, for the files backup to copy.
    {
        const PartitionLayout& p = layout.partitions[0];
        const fs::path volume = folder / "volume.img", host = folder / "late.txt";
        ASSERT_TRUE(ExtractSectors(clean / "dos.img", p.bootSector, p.totalSectors, volume));
        std::ofstream(host, std::ios::binary) << std::string(20000, 'z');
        ASSERT_TRUE(RunTool({"mcopy", "-i", volume.string(), host.string(), "::/LATE.TXT"}).ok);
        std::fstream image(clean / "dos.img", std::ios::binary | std::ios::in | std::ios::out);
        image.seekp(static_cast<std::streamoff>(p.bootSector * 512));
        const std::string bytes = ReadWholeFile(volume);
        image.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Every write of a whole backup of the three drives; a spread over the files backup's.
    std::vector<int> everyWrite;
    for (int n = 1; n <= 60; ++n) everyWrite.push_back(n);
    struct Run {
        std::vector<std::string> args;
        std::vector<int> killAfter;
    } runs[] = {
        {{"backup"}, everyWrite},
        {{"files-backup", "C:"}, {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987, 1597}},
    };
    for (const Run& run : runs) {
        bool finished = false;
        for (int n : run.killAfter) {
            const std::string when = run.args[0] + " killed after " + std::to_string(n) + " writes";
            for (const char* name : {"dos.img", "backup.img", "Zelvorin.ini"})
                fs::copy_file(clean / name, folder / name, fs::copy_options::overwrite_existing);
            const ToolResult killed = Cli(run.args, {"ZELVORIN_SIGNAL_AFTER_WRITES=" + std::to_string(n) + ":KILL"});
            if (killed.exitStatus == 0) {
                finished = true;  // fewer writes than that: the run ended by itself
            } else {
                EXPECT_EQ(killed.exitStatus, -1) << when << ":\n" << killed.output;
            }
            ExpectNoFalseClaims(when);
            // A verify scans the regions (and marks them verified) but never makes a copy of one
            // that is not.
            Cli({"verify"});
            ExpectNoFalseClaims(when + ", then a verify");
            if (finished) break;
        }
        // The next whole backup puts every copy right and marks it.
        const ToolResult backup = Cli({"backup"});
        EXPECT_EQ(backup.exitStatus, 0) << backup.output;
        for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(Good(i)) << run.args[0] << " " << i;
        ExpectNoFalseClaims(run.args[0] + ", then a whole backup");
    }
}

// The new read of a backup, the copy's table sector before the mark is cleared, fails: that drive
// is left out with an error entry and its region keeps every byte; the others are copied and
// marked, and the run ends with status 1.
TEST_F(UnattendedRuns, AnUnreadableTableSectorLeavesThatCopyAloneWithAnError) {
    const std::uint64_t region = RegionStart(1);
    const std::uint64_t regionSectors = RegionStart(2) - region;
    std::ofstream(folder / "machine.ini") << "[PhysicalDrive0]\nPath=dos.img\n[PhysicalDrive1]\nPath=backup.img\n"
                                          << "BadReadSectors=" << region << "\n";
    const auto before = ReadSectors(folder / "backup.img", region, regionSectors);
    // (Compared as a whole: a difference is not printed byte by byte.)
    const ToolResult backup = Cli({"backup"});
    EXPECT_EQ(backup.exitStatus, 1) << backup.output;
    // Where D:'s region ends is unknown, and so is where E:'s begins: both copies are left alone.
    EXPECT_NE(backup.output.find("Backup finished with errors on D: and E: \u2014 see the Error Log"),
              std::string::npos)
        << backup.output;
    EXPECT_TRUE(ReadSectors(folder / "backup.img", region, regionSectors) == before);
    EXPECT_NE(Cli({"log", "errors"}).output.find("BACKUP table sector unreadable"), std::string::npos);
    for (std::size_t i : {0u, 2u}) EXPECT_TRUE(Good(i)) << i;
}

// Two sectors of D:'s copy that cannot be read, its root folder's first and the data of cluster 3
// (a file): each command that meets them ends with status 1, and every error row it printed is
// in the error log file afterwards.
TEST_F(UnattendedRuns, EveryErrorRowACommandShowsIsSaved) {
    const std::uint64_t boot = RegionStart(1) + 63;
    const auto sector = ReadSectors(folder / "backup.img", boot, 1);
    const std::uint64_t spf = Le(sector, 22, 2), spc = sector[13];
    const std::uint64_t root = boot + Le(sector, 14, 2) + 2 * spf;
    const std::uint64_t cluster3 = root + Le(sector, 17, 2) * 32 / 512 + spc;
    const auto fat = ReadSectors(folder / "backup.img", boot + Le(sector, 14, 2), 1);
    ASSERT_NE(Le(fat, 6, 2), 0u);  // cluster 3 holds a file on the demo disk
    ASSERT_NE(Le(fat, 6, 2), 0xFFF7u);
    struct Case {
        std::vector<std::string> args;
        std::uint64_t unreadable;
    } cases[] = {{{"verify"}, root}, {{"check-now"}, root}, {{"restore", "--yes"}, cluster3}};
    for (const Case& c : cases) {
        const std::vector<std::string>& args = c.args;
        SCOPED_TRACE(args[0]);
        std::ofstream(folder / "machine.ini") << "[PhysicalDrive0]\nPath=dos.img\n[PhysicalDrive1]\nPath=backup.img\n"
                                              << "BadReadSectors=" << c.unreadable << "\n";
        const ToolResult r = Cli(args);
        EXPECT_EQ(r.exitStatus, 1) << r.output;
        const auto shown = r.output.find("Error Log\n");
        ASSERT_NE(shown, std::string::npos) << r.output;
        std::vector<std::string> rows;
        std::istringstream in(r.output.substr(shown + 10));
        for (std::string line; std::getline(in, line) && line.rfind("     ", 0) == 0;) rows.push_back(line);
        ASSERT_FALSE(rows.empty()) << r.output;
        const std::string saved = Cli({"log", "errors"}).output;
        for (const std::string& row : rows)
            EXPECT_NE(saved.find(row + "\n"), std::string::npos) << row << "\n" << saved;
    }
}

// The schedule across both daylight-saving changes of a zone that has them, and after a machine
// that was off, tick by tick with the clock the machine file sets: each due time runs once, late
// when its minute never came or passed unseen, and the schedule moves on.
TEST_F(UnattendedRuns, LateAndDaylightSavingTicksRunEachDueTimeOnce) {
    ASSERT_TRUE(fs::exists("/usr/share/zoneinfo/Europe/Berlin")) << "tzdata is needed";
    const std::vector<std::string> berlin = {"TZ=Europe/Berlin"};
    auto tick = [&](const std::string& now) {
        std::ofstream(folder / "machine.ini") << "[PhysicalDrive0]\nPath=dos.img\n[PhysicalDrive1]\nPath=backup.img\n"
                                              << "[System]\nNow=" << now << "\n";
        return Cli({"tick"}, berlin);
    };
    // A quick schedule: no drive marked, so a run is the schedule's own work and the integrity
    // check; daily at 02:30, the hour the spring change skips and the autumn change repeats.
    for (const char* drive : {"C:", "D:", "E:"}) ASSERT_EQ(Cli({"auto", drive, "off"}).exitStatus, 0);
    ASSERT_EQ(Cli({"schedule", "full"}).exitStatus, 0);
    std::ofstream(folder / "machine.ini") << "[PhysicalDrive0]\nPath=dos.img\n[PhysicalDrive1]\nPath=backup.img\n"
                                          << "[System]\nNow=2024-03-30 12:00:00\n";
    ASSERT_EQ(Cli({"schedule", "daily", "02:30"}, berlin).exitStatus, 0);

    struct Tick {
        const char* now;
        const char* says;  // a piece of the tick's line
        const char* next;  // the next due time the schedule then names
    } ticks[] = {
        // Spring: on 31 March 2024 the clocks go from 02:00 to 03:00; 02:30 never comes.
        {"2024-03-31 01:59:00", "The next automatic backup is due", "Sunday - March 31, 2024 at  2:30 am"},
        {"2024-03-31 03:00:00", "did not run then; it ran now, once", "Monday - April 1, 2024 at  2:30 am"},
        {"2024-03-31 03:01:00", "The next automatic backup is due", "Monday - April 1, 2024 at  2:30 am"},
        {"2024-04-01 02:30:10", " ran; the next one is due", "Tuesday - April 2, 2024 at  2:30 am"},
        // The machine is off for a week: one run at the next tick.
        {"2024-04-09 18:00:00", "did not run then; it ran now, once", "Wednesday - April 10, 2024 at  2:30 am"},
        {"2024-04-09 18:01:00", "The next automatic backup is due", "Wednesday - April 10, 2024 at  2:30 am"},
    };
    for (const Tick& t : ticks) {
        SCOPED_TRACE(t.now);
        const ToolResult r = tick(t.now);
        EXPECT_EQ(r.exitStatus, 0) << r.output;
        EXPECT_NE(r.output.find(t.says), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(t.next), std::string::npos) << r.output;
    }

    // Autumn: on 27 October 2024 the clocks go from 03:00 back to 02:00; 02:30 comes twice.
    std::ofstream(folder / "machine.ini") << "[PhysicalDrive0]\nPath=dos.img\n[PhysicalDrive1]\nPath=backup.img\n"
                                          << "[System]\nNow=2024-10-26 12:00:00\n";
    ASSERT_EQ(Cli({"schedule", "daily", "02:30"}, berlin).exitStatus, 0);
    const Tick autumn[] = {
        {"2024-10-27 02:29:00", "The next automatic backup is due", "Sunday - October 27, 2024 at  2:30 am"},
        {"2024-10-27 02:30:05", " ran; the next one is due", "Monday - October 28, 2024 at  2:30 am"},
        {"2024-10-27 02:59:00", "The next automatic backup is due", "Monday - October 28, 2024 at  2:30 am"},
        // The hour again: 02:30 does not start the same due time a second time.
        {"2024-10-27 02:30:05", "The next automatic backup is due", "Monday - October 28, 2024 at  2:30 am"},
        {"2024-10-27 03:10:00", "The next automatic backup is due", "Monday - October 28, 2024 at  2:30 am"},
        {"2024-10-28 02:30:00", " ran; the next one is due", "Tuesday - October 29, 2024 at  2:30 am"},
    };
    for (const Tick& t : autumn) {
        SCOPED_TRACE(t.now);
        const ToolResult r = tick(t.now);
        EXPECT_EQ(r.exitStatus, 0) << r.output;
        EXPECT_NE(r.output.find(t.says), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(t.next), std::string::npos) << r.output;
    }
}

// The units in contrib/ pass systemd's own check, without a warning, with the program where the
// service expects it.
TEST(ContribUnits, PassSystemdAnalyzeVerify) {
    if (FindTool("systemd-analyze").empty()) ZELVORIN_MISSING_TOOL() << "systemd-analyze is not installed";
    TestFolder home;
    fs::create_directories(home / "zelvorin");
    fs::create_symlink(CliProgram, home / "zelvorin" / "zelvan-cli");
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
    const fs::path contrib = fs::path(ZELVORIN_SOURCE_DIR) / "contrib";
    const std::vector<std::string> env = {"HOME=" + home.Path().string(),
                                          "XDG_RUNTIME_DIR=" + (home / "runtime").string()};
    const ToolResult verified =
        RunTool({"systemd-analyze", "verify", "--user", (contrib / "zelvan-tick.service").string(),
                 (contrib / "zelvan-tick.timer").string()},
                env);
    EXPECT_EQ(verified.exitStatus, 0) << verified.output;
    EXPECT_EQ(verified.output, "");
    const std::string service = ReadWholeFile(contrib / "zelvan-tick.service");
    const std::string timer = ReadWholeFile(contrib / "zelvan-tick.timer");
    EXPECT_NE(timer.find("\nPersistent=true\n"), std::string::npos);
    // Refusal (another writer holds the disks) is the only non-zero status that is no failure.
    EXPECT_NE(service.find("\nSuccessExitStatus=3\n"), std::string::npos);
}

}  // namespace
