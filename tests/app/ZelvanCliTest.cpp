// zelvan-cli on the demo machine: the information tables hold what the drive-model rules give
// for the disks the builder laid out (worked out here from the layout and the boot sectors),
// and bad machine files end with a one-line error and status 2.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"

using namespace zelvorin::testsupport;
namespace fs = std::filesystem;

namespace {

const fs::path Cli = fs::path(ZELVORIN_BINARY_DIR) / "zelvan-cli";

std::string Digits(std::uint64_t v) { return std::to_string(v); }
// A number placed in a field of width w: blanks up to position w - 2n, then the digits.
std::string Placed(std::uint64_t v, int w) {
    const int n = static_cast<int>(Digits(v).size());
    return std::string(std::max(w - 2 * n - 1, 0), ' ') + Digits(v);
}
std::string SystemPlaced(std::uint64_t v) {
    std::string s = std::string(std::max(2 * (6 - static_cast<int>(Digits(v).size())), 0), ' ') + Digits(v);
    s.resize(std::max<std::size_t>(s.size(), 12), ' ');
    return s;
}
std::uint32_t Le16(const std::vector<std::uint8_t>& s, int o) { return s[o] | s[o + 1] << 8; }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class ZelvanCli : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string description = NamedDisk("demo");
        ASSERT_TRUE(BuildDisk(description, folder / "dos.img", folder / "dos.layout").ok);
        ASSERT_TRUE(BuildBackupDisk(folder / "backup.img", folder / "dos.img", 64).ok);
        layout = *ReadLayout(folder / "dos.layout");
        std::ofstream(folder / "machine.ini") << "[PhysicalDrive0]\nPath=dos.img\n[PhysicalDrive1]\nPath=backup.img\n";
    }
    ToolResult Cli(const std::vector<std::string>& args, const std::string& machine = "machine.ini") {
        std::vector<std::string> argv = {::Cli.string(), "--machine", (folder / machine).string(), "--appdir",
                                         folder.Path().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunTool(argv);
    }
    TestFolder folder;
    DiskLayout layout;
};

TEST_F(ZelvanCli, TablesFollowTheLayoutOfTheDemoMachine) {
    ASSERT_EQ(layout.partitions.size(), 3u);
    const ToolResult drives = Cli({"drives"});
    ASSERT_TRUE(drives.ok) << drives.output;
    EXPECT_EQ(Lines(drives.output),
              (std::vector<std::string>{"  1\t" + SystemPlaced(60) + "\t" + SystemPlaced(16) + "\t" + SystemPlaced(63) +
                                            "\t" + SystemPlaced(31) + "\t   Fixed  \t  DOS ",  // 30,965,760 bytes
                                        "  2\t" + SystemPlaced(64) + "\t" + SystemPlaced(16) + "\t" + SystemPlaced(63) +
                                            "\t" + SystemPlaced(33) + "\t   Fixed  \tBACKUP"}));

    // The demo's BACKUP disk has the same geometry: every region is the partition's own
    // cylinders, one after the other from sector 0.
    std::vector<std::string> technical;
    std::vector<std::string> logical;
    std::uint64_t regionStart = 0;
    const char letters[] = {'C', 'D', 'E'};
    for (std::size_t i = 0; i < 3; ++i) {
        const PartitionLayout& p = layout.partitions[i];
        const auto boot = ReadSectors(folder / "dos.img", p.bootSector, 1);
        const std::uint64_t region = (p.totalSectors + 63 + 1007) / 1008 * 1008;
        const std::uint64_t backupBoot = regionStart + 63;
        std::uint64_t fat1 = 0, fat2 = 0, root = 0, data = 0, bfat1 = 0, bfat2 = 0, broot = 0, bdata = 0;
        std::uint64_t totalClusters = 0;
        const std::uint32_t spc = boot[13];
        if (p.fs == "fat16") {
            const std::uint64_t reserved = Le16(boot, 14), spf = Le16(boot, 22),
                                rootSectors = Le16(boot, 17) * 32 / 512;
            fat1 = p.bootSector + reserved;
            fat2 = fat1 + spf;
            root = fat2 + spf;
            data = root + rootSectors;
            totalClusters = (p.totalSectors - 2 * spf - rootSectors - 1) / spc;
            auto clusters = [&](std::uint64_t f) { return (region - reserved - 2 * f - 63 - rootSectors) / spc; };
            const std::uint64_t backupSpf = std::max<std::uint64_t>((clusters(spf) + 2 + 255) / 256, spf);
            bfat1 = backupBoot + reserved;
            bfat2 = bfat1 + backupSpf;
            broot = bfat2 + backupSpf;
            bdata = broot + rootSectors;
        } else {
            totalClusters = (p.totalSectors - 1) / spc;
        }
        technical.push_back("  " + std::string(1, letters[i]) + ":\t" + Placed(p.tableSector, 18) + "\t" +
                            Placed(p.bootSector, 18) + "\t" + Placed(fat1, 18) + "\t" + Placed(fat2, 18) + "\t" +
                            Placed(root, 18) + "\t" + Placed(data, 18));
        technical.push_back("\t" + Placed(regionStart, 18) + "\t" + Placed(backupBoot, 18) + "\t" + Placed(bfat1, 18) +
                            "\t" + Placed(bfat2, 18) + "\t" + Placed(broot, 18) + "\t" + Placed(bdata, 18));
        logical.push_back("  " + std::string(1, letters[i]) + ":\t" + (p.fs == "fat16" ? "Fat 16" : "NTFS") + "\t" +
                          Placed(totalClusters, 20) + "\t" + Placed(totalClusters * spc * 512 / 1000000, 12) + " mB");
        regionStart += region;
    }
    const ToolResult table1 = Cli({"technical", "1"});
    ASSERT_TRUE(table1.ok) << table1.output;
    EXPECT_EQ(Lines(table1.output), technical);

    // Logical drives: the columns up to the total capacity, then used capacity, DOS drive 1,
    // BACKUP drive 2.
    const auto rows = Lines(Cli({"logical"}).output);
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].substr(0, logical[i].size()), logical[i]);
        EXPECT_EQ(rows[i].substr(rows[i].size() - 4), "\t1\t2");
    }
}

TEST_F(ZelvanCli, SelectionIsSavedAndRefusedForUnknownDrives) {
    ASSERT_TRUE(Cli({"select", "d:", "off"}).ok);
    EXPECT_NE(ReadWholeFile(folder / "Zelvorin.ini").find("[Drive D:]\nFlag=8\n"), std::string::npos);
    EXPECT_EQ(Cli({"select", "Q:", "on"}).exitStatus, 2);
    EXPECT_EQ(Cli({"select", "C:"}).exitStatus, 2);
}

TEST_F(ZelvanCli, BadMachineFilesAndUsageEndWithStatusTwo) {
    std::ofstream(folder / "broken.ini") << "[PhysicalDrive0\nPath=dos.img\n";
    std::ofstream(folder / "missing-image.ini") << "[PhysicalDrive0]\nPath=nowhere.img\n";
    struct Case {
        std::vector<std::string> args;
        std::string machine;
    } cases[] = {
        {{"drives"}, "no-such-machine.ini"}, {{"drives"}, "broken.ini"},
        {{"drives"}, "missing-image.ini"},   {{"fly"}, "machine.ini"},
        {{"technical", "3"}, "machine.ini"}, {{}, "machine.ini"},
    };
    for (const Case& c : cases) {
        const ToolResult r = Cli(c.args, c.machine);
        EXPECT_EQ(r.exitStatus, 2) << c.machine << ": " << r.output;
        EXPECT_FALSE(r.output.empty());
    }
    // A machine file's own errors are one line.
    const ToolResult r = Cli({"drives"}, "missing-image.ini");
    EXPECT_EQ(Lines(r.output).size(), 1u) << r.output;
}

TEST_F(ZelvanCli, BackupFromTheConsole) {
    const ToolResult backup = Cli({"backup"});
    ASSERT_EQ(backup.exitStatus, 0) << backup.output;
    // Not a terminal: only the closing lines of the passes, the copies of C: and D: among them.
    EXPECT_NE(backup.output.find("Backing up Logical drive C: on physical drive number 2: 100%"), std::string::npos)
        << backup.output;
    EXPECT_NE(backup.output.find("Backing up Logical drive D: on physical drive number 2: 100%"), std::string::npos);
    EXPECT_EQ(backup.output.find('\r'), std::string::npos);
    const ToolResult logs = Cli({"log", "errors"});
    EXPECT_EQ(Lines(logs.output), (std::vector<std::string>{"Error Log", " No errors"}));
    // Restore without --yes is answered No: nothing happens, status 3.
    const std::string before = ReadWholeFile(folder / "dos.img");
    const ToolResult restore = Cli({"restore"});
    EXPECT_EQ(restore.exitStatus, 3) << restore.output;
    EXPECT_EQ(ReadWholeFile(folder / "dos.img"), before);
}

TEST_F(ZelvanCli, IntegrityCheckAndComparisonFromTheConsole) {
    const ToolResult schedule = Cli({"integrity", "weekly"});
    ASSERT_EQ(schedule.exitStatus, 0) << schedule.output;
    EXPECT_NE(ReadWholeFile(folder / "Zelvorin.ini").find("IntOption=2\n"), std::string::npos);
    ASSERT_EQ(Cli({"backup"}).exitStatus, 0);
    const std::string before = ReadWholeFile(folder / "dos.img") + ReadWholeFile(folder / "backup.img");

    const ToolResult check = Cli({"check-now"});
    ASSERT_EQ(check.exitStatus, 0) << check.output;
    EXPECT_EQ(Lines(check.output), (std::vector<std::string>{"Error Log", " No errors"}));

    const ToolResult compare = Cli({"compare", "d:"});
    ASSERT_EQ(compare.exitStatus, 0) << compare.output;
    const std::vector<std::string> rows = Lines(compare.output);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows.front(), "Error Log");
    EXPECT_NE(rows.back().find("Summary"), std::string::npos) << compare.output;
    EXPECT_NE(rows.back().find("0 Total Errors"), std::string::npos) << compare.output;
    EXPECT_EQ(ReadWholeFile(folder / "dos.img") + ReadWholeFile(folder / "backup.img"), before);

    // A drive without a copy is refused; bad arguments are usage errors.
    std::ofstream(folder / "alone.ini") << "[PhysicalDrive0]\nPath=dos.img\n";
    EXPECT_EQ(Cli({"compare", "C:"}, "alone.ini").exitStatus, 3);
    EXPECT_EQ(Cli({"integrity", "sometimes"}).exitStatus, 2);
    EXPECT_EQ(Cli({"compare"}).exitStatus, 2);
    EXPECT_EQ(Cli({"check-now", "C:"}).exitStatus, 2);
}

// Adds a file to FAT16 partition i of a DOS disk with mtools.
void AddFileWithMtools(const fs::path& disk, const PartitionLayout& p, const fs::path& folder, const std::string& name,
                       const std::string& content) {
    const fs::path volume = folder / "volume.img", host = folder / "added.txt";
    ASSERT_TRUE(ExtractSectors(disk, p.bootSector, p.totalSectors, volume));
    std::ofstream(host, std::ios::binary) << content;
    ASSERT_TRUE(RunTool({"mcopy", "-i", volume.string(), host.string(), "::/" + name}).ok);
    std::fstream image(disk, std::ios::binary | std::ios::in | std::ios::out);
    image.seekp(static_cast<std::streamoff>(p.bootSector * 512));
    const std::string bytes = ReadWholeFile(volume);
    image.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(ZelvanCli, FilesBackupFromTheConsole) {
    // No copy yet: refused.
    const ToolResult early = Cli({"files-backup", "D:"});
    EXPECT_EQ(early.exitStatus, 3) << early.output;
    EXPECT_NE(early.output.find("has no copy"), std::string::npos) << early.output;
    ASSERT_EQ(Cli({"backup"}).exitStatus, 0);
    AddFileWithMtools(folder / "dos.img", layout.partitions[1], folder.Path(), "LATE.TXT", "written after the backup");

    const ToolResult run = Cli({"files-backup", "d:"});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("There was 1 folder or file that changed since your last backup. Total data transfered "
                              "equals 24 bytes. "),
              std::string::npos)
        << run.output;
    // The files log the run left, printed at its end.
    EXPECT_NE(run.output.find("Files log\nD:\tLATE.TXT    \t"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\t24\n"), std::string::npos) << run.output;

    // The file is in the copy, read out of the BACKUP disk by mtools.
    const ToolResult copied = [&] {
        const fs::path copy = folder / "copy-d.img";
        // D:'s region follows C:'s: C:'s sectors and one track, rounded up to whole cylinders.
        const std::uint64_t start = (layout.partitions[0].totalSectors + 63 + 1007) / 1008 * 1008 + 63;
        EXPECT_TRUE(ExtractSectors(folder / "backup.img", start, layout.partitions[1].totalSectors, copy));
        return RunTool({"mtype", "-i", copy.string(), "::/LATE.TXT"});
    }();
    EXPECT_EQ(copied.output, "written after the backup");

    // The files log lives in memory: another run of the program has none to show.
    EXPECT_EQ(Lines(Cli({"log", "files"}).output), (std::vector<std::string>{"Files log", "Files log is empty"}));
    // The NTFS drive E: is unchanged since the backup.
    const ToolResult ntfs = Cli({"files-backup", "E:"});
    EXPECT_EQ(ntfs.exitStatus, 0) << ntfs.output;
    EXPECT_NE(ntfs.output.find("There were no changes since your last backup. "), std::string::npos) << ntfs.output;
    EXPECT_EQ(Cli({"files-backup"}).exitStatus, 2);
}

}  // namespace
