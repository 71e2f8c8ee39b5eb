/*
 * Supplies the check tests with disks: each kind of disk (FAT or NTFS) is built once per process
 * into a shared folder, then each test copies it into its own folder, loads the two-disk machine
 * and backs up every selected drive. BackUp must run first, since it sets `dos` and `backup` and
 * loads the `LogicalDrives` that DosPartition and CopyPartition read. The cluster helpers ask
 * mtools or ntfsinfo where a file lies, so a test can aim faults at those clusters. TearDown puts
 * back the global state a test changes.
 */
#include "tests/support/CheckMachine.h"

#include <fstream>
#include <regex>
#include <sstream>

#include "checks/IntegrityCheck.h"
#include "disk/LogicalDrives.h"
#include "operations/Operations.h"
#include "platform/Clock.h"
#include "platform/DeviceIo.h"
#include "platform/AppPaths.h"
#include "state/ProgramState.h"
#include "state/Settings.h"
#include "tests/support/ImagingMachine.h"
#include "tests/support/TestFolder.h"
#include "tests/support/MissingTools.h"
#include "operations/BackUpDrives.h"

namespace zelvorin::testsupport {
namespace fs = std::filesystem;

namespace {

const char* const FatDisk = R"({
  "cylinders": 24, "heads": 16, "sectors_per_track": 63,
  "partitions": [
    {"fs": "fat16", "cylinders": 10, "serial": "1234-5678", "label": "DRIVE C", "sectors_per_cluster": 1,
     "items": [
       {"path": "Program Files", "folder": true, "date": "1998-01-02 03:04:06"},
       {"path": "Program Files/Spelling Dictionary.dic", "size": 70000, "date": "1997-12-31 23:58:58"},
       {"path": "README.TXT", "content": "read me\r\n", "date": "1998-06-01 12:00:00"},
       {"path": "Letters/Letter {n} to the bank.txt", "count": 4, "size": 1500, "date": "1998-03-02 09:00:00"}
     ]},
    {"fs": "fat16", "cylinders": 10, "serial": "2222-3333", "label": "DATA", "sectors_per_cluster": 2,
     "items": [
       {"path": "Measurements.csv", "size": 30000, "date": "1998-04-30 18:00:00"}
     ]}
  ]})";

const char* const NtfsDisk = R"({"cylinders": 16, "heads": 16, "sectors_per_track": 63,
 "partitions": [
  {"fs": "ntfs", "cylinders": 14, "label": "SYSTEM", "serial": "5A1B2C3D4E5F6071", "cluster_size": 4096,
   "items": [
     {"path": "Program Files/Big Setup Archive.cab", "size": 600000, "date": "1998-05-06 07:08:10"},
     {"path": "README.TXT", "content": "read me\r\n", "attributes": "RA"},
     {"path": "Letters/Letter {n} to the bank.txt", "count": 12, "size": 3000, "date": "1998-03-02 09:00:00"}
   ]}
 ]})";

struct BuiltDisk {
    std::string dos, backup, error;
};

// Builds each kind at most once: `done` is set before building, so a failed build is not retried.
// Its tool output stays in `error` and fails every later BackUp of that kind. The static cache
// folder lives until the process ends.
const BuiltDisk& Built(CheckDisk disk) {
    static TestFolder cache;
    static BuiltDisk built[2];
    static bool done[2] = {false, false};
    const int k = disk == CheckDisk::Fat ? 0 : 1;
    if (!done[k]) {
        done[k] = true;
        const std::string name = k == 0 ? "fat" : "ntfs";
        built[k].dos = cache.File(name + "-dos.img");
        built[k].backup = cache.File(name + "-backup.img");
        // Both tools run even when the first one fails, and the output of each failing tool is
        // appended to the error.
        for (const ToolResult& r : {BuildDisk(k == 0 ? FatDisk : NtfsDisk, built[k].dos),
                                    BuildBackupDisk(built[k].backup, built[k].dos, k == 0 ? 26 : 18)})
            if (!r.ok) built[k].error += r.output;
    }
    return built[k];
}

}  // namespace

// Clears the view and clock source a test may have installed, checks that every device handle was
// closed, and resets `Busy` and `CheckNow`, so the next test starts from the defaults.
void CheckMachine::TearDown() {
    platform::SetView(nullptr);
    platform::SetClockSource(nullptr);
    EXPECT_EQ(platform::OpenHandleCount(), 0);
    Busy = 0;
    CheckNow = false;
}

void CheckMachine::BackUp(CheckDisk disk) {
    // Without the NTFS tools the test is reported as missing a tool instead of failing.
    if (disk == CheckDisk::Ntfs && !CanBuildNtfs()) ZELVORIN_MISSING_TOOL() << "mkntfs or ntfs-fill missing";
    const BuiltDisk& built = Built(disk);
    ASSERT_TRUE(built.error.empty()) << built.error;
    // Each test works on its own copies, so the cached images stay as built. With default options
    // `copy_file` throws when the target already exists, so BackUp runs once per test.
    dos = folder / "dos.img";
    backup = folder / "backup.img";
    fs::copy_file(built.dos, dos);
    fs::copy_file(built.backup, backup);
    SetAppPath(folder.Path().string());
    platform::SetView(&view);
    view.Answer = 0;
    // The first load has no fault lines on either drive.
    Reload("");
    ASSERT_TRUE(BackUpSelectedDrives());
    ASSERT_FALSE(view.SawMessageContaining("Bad clusters")) << "the copies of a clean backup fail the check";
    // Dropped so that the test's own assertions see only messages that come after the backup.
    view.Messages.clear();
    view.LogsShown.clear();
}

void CheckMachine::Reload(const std::string& backupFaults, const std::string& dosFaults) {
    ASSERT_TRUE(LoadDosAndBackupMachine(folder.Path(), dosFaults, backupFaults));
}

// Copies `TotalSectors` sectors, starting at the drive's boot sector in dos.img, into a file named
// after the drive's letter. It uses the geometry of the most recent load.
fs::path CheckMachine::DosPartition(int drive) {
    const LogicalDrive& d = LogicalDrives[drive];
    const fs::path out = folder / ("dos-" + std::string(1, DriveLetter(drive)) + ".img");
    EXPECT_TRUE(ExtractSectors(dos, d.BootSector, d.TotalSectors, out));
    return out;
}

// The copy has the same length as the partition but starts at `BackupBootSector` in backup.img.
fs::path CheckMachine::CopyPartition(int drive) {
    const LogicalDrive& d = LogicalDrives[drive];
    const fs::path out = folder / ("copy-" + std::string(1, DriveLetter(drive)) + ".img");
    EXPECT_TRUE(ExtractSectors(backup, d.BackupBootSector, d.TotalSectors, out));
    return out;
}

std::vector<std::uint32_t> CheckMachine::FatClusters(const fs::path& partition, const std::string& path) {
    const ToolResult r = RunTool({"mshowfat", "-i", partition.string(), "::/" + path});
    EXPECT_TRUE(r.ok) << r.output;
    std::vector<std::uint32_t> clusters;
    // mshowfat lists runs as "<a-b>" or single clusters as "<a>". For example "<5-7> <12>" gives
    // 5, 6, 7, 12.
    static const std::regex range("<(\\d+)(-(\\d+))?>");
    for (auto it = std::sregex_iterator(r.output.begin(), r.output.end(), range); it != std::sregex_iterator(); ++it) {
        const std::uint32_t a = std::stoul((*it)[1]);
        const std::uint32_t b = (*it)[3].matched ? std::stoul((*it)[3]) : a;
        for (std::uint32_t c = a; c <= b; ++c) clusters.push_back(c);
    }
    return clusters;
}

// Only lines after "Runlist:" that hold exactly three hex columns count; the second is the first
// cluster (LCN) and the third the length. For example "0x0 0x10 0x3" gives 16, 17, 18. Without a
// run list the result is empty.
std::vector<std::uint64_t> CheckMachine::NtfsClusters(const fs::path& partition, const std::string& path) {
    const ToolResult r = RunTool({"ntfsinfo", "-F", path, "-v", partition.string()});
    EXPECT_TRUE(r.ok) << r.output;
    std::vector<std::uint64_t> clusters;
    const std::size_t list = r.output.find("Runlist:");
    if (list == std::string::npos) return clusters;
    static const std::regex run(R"(^\s*0x([0-9a-fA-F]+)\s+0x([0-9a-fA-F]+)\s+0x([0-9a-fA-F]+)\s*$)");
    std::istringstream in(r.output.substr(list));
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, run)) continue;
        const std::uint64_t lcn = std::stoull(m[2], nullptr, 16), length = std::stoull(m[3], nullptr, 16);
        for (std::uint64_t c = lcn; c < lcn + length; ++c) clusters.push_back(c);
    }
    return clusters;
}

// `std::hash` values only need to agree within one run of the program, so these fingerprints are
// good for comparing before and after within a test, not across runs.
std::string CheckMachine::DiskHashes() {
    return std::to_string(std::hash<std::string>{}(ReadWholeFile(dos))) + "/" +
           std::to_string(std::hash<std::string>{}(ReadWholeFile(backup)));
}

}  // namespace zelvorin::testsupport
