// Large transfers against the one-cluster way. The same disks, under the same fault map, are
// backed up (fresh BACKUP drive: region scan, copy, read-back verify, relocation) and restored
// once with run transfers and once cluster by cluster; both disk images must come out equal
// byte for byte, the error and relocation logs row for row, and the grid cell for cell.
// The gathering of steps into spans is checked on its own first.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "disk/LogicalDrives.h"
#include "disk/SectorRuns.h"
#include "imaging/ClusterSpans.h"
#include "imaging/ImagingState.h"
#include "operations/Operations.h"
#include "logs/LogFiles.h"
#include "logs/LogRows.h"
#include "platform/Clock.h"
#include "platform/DeviceIo.h"
#include "platform/SystemRestart.h"
#include "platform/AppPaths.h"
#include "state/ProgramState.h"
#include "state/Settings.h"
#include "tests/support/ImagingMachine.h"
#include "tests/support/RecordingView.h"
#include "tests/support/ScratchMachine.h"
#include "tests/support/TestDisks.h"
#include "tests/support/TestFolder.h"
#include "tests/support/MissingTools.h"
#include "operations/BackUpDrives.h"
#include "operations/RestoreDrives.h"

using namespace zelvorin;
using namespace zelvorin::testsupport;
namespace fs = std::filesystem;

namespace {

// ---- gathering ----

struct SpanLog {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> transfers;  // first, count
    std::vector<std::string> steps;                                  // "moved 5", "single 5"
};

SpanLog Gather(const std::vector<ClusterStep>& steps, std::uint32_t clusterSectors, std::uint32_t runSectors,
               std::uint64_t failingCluster = ~0ull, bool ahead = false) {
    const std::uint32_t saved = RunTransferSectors;
    RunTransferSectors = runSectors;
    SpanLog log;
    {
        ClusterSpans spans(
            clusterSectors,
            [&](std::uint64_t first, std::uint64_t count) {
                log.transfers.emplace_back(first, count);
                return failingCluster < first || failingCluster >= first + count;
            },
            [&](const ClusterStep& s) { log.steps.push_back("moved " + std::to_string(s.First)); },
            [&](const ClusterStep& s) { log.steps.push_back("single " + std::to_string(s.First)); });
        if (ahead) spans.ReadAheadWith([](std::uint64_t, std::uint64_t) {});
        for (const ClusterStep& s : steps) spans.Add(s);
        spans.Flush();
    }
    RunTransferSectors = saved;
    return log;
}

std::vector<ClusterStep> Singles(std::uint64_t first, std::uint64_t count, bool transfers = true) {
    std::vector<ClusterStep> steps;
    for (std::uint64_t c = first; c < first + count; ++c) steps.push_back({c, 1, transfers});
    return steps;
}

TEST(ClusterSpans, GathersFollowingStepsUpToTheRunSizeAndKeepsTheirOrder) {
    // 10 clusters of 2 sectors in runs of 8 sectors: spans of 4, 4 and a last one of 2.
    SpanLog log = Gather(Singles(10, 10), 2, 8);
    using Span = std::pair<std::uint64_t, std::uint64_t>;
    EXPECT_EQ(log.transfers, (std::vector<Span>{{10, 4}, {14, 4}, {18, 2}}));
    ASSERT_EQ(log.steps.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(log.steps[i], "moved " + std::to_string(10 + i));

    // A gap, a step that transfers nothing, and a lone step each end a span; a lone step is
    // done its own way without a span.
    std::vector<ClusterStep> steps = Singles(0, 3);
    steps.push_back({5, 1, true});
    steps.push_back({6, 1, false});
    for (const ClusterStep& s : Singles(7, 2)) steps.push_back(s);
    log = Gather(steps, 1, 2048);
    EXPECT_EQ(log.transfers, (std::vector<Span>{{0, 3}, {7, 2}}));
    EXPECT_EQ(log.steps, (std::vector<std::string>{"moved 0", "moved 1", "moved 2", "single 5", "single 6", "moved 7",
                                                   "moved 8"}));

    // Eight-cluster steps and single ones join when they follow on.
    log = Gather({{8, 8, true}, {16, 1, true}, {17, 1, true}}, 8, 2048);
    EXPECT_EQ(log.transfers, (std::vector<Span>{{8, 10}}));
}

TEST(ClusterSpans, EachSpanIsNamedBeforeTheSpanInFrontOfItMovesAndStepsKeepTheirOrder) {
    std::vector<std::string> events;
    const std::uint32_t saved = RunTransferSectors;
    RunTransferSectors = 4;
    {
        ClusterSpans spans(
            1,
            [&](std::uint64_t first, std::uint64_t count) {
                events.push_back("move " + std::to_string(first) + "+" + std::to_string(count));
                return true;
            },
            [](const ClusterStep&) {},
            [&](const ClusterStep& s) { events.push_back("single " + std::to_string(s.First)); });
        spans.ReadAheadWith([&](std::uint64_t first, std::uint64_t count) {
            events.push_back("ahead " + std::to_string(first) + "+" + std::to_string(count));
        });
        // 0-5 follow on (cut at 4 clusters by the run size), a gap before 9-10, a step that
        // transfers nothing at 11, then 12-13.
        std::vector<ClusterStep> steps = Singles(0, 6);
        for (const ClusterStep& step : Singles(9, 2)) steps.push_back(step);
        steps.push_back({11, 1, false});
        for (const ClusterStep& step : Singles(12, 2)) steps.push_back(step);
        for (const ClusterStep& step : steps) spans.Add(step);
        spans.Flush();
    }
    RunTransferSectors = saved;
    EXPECT_EQ(events, (std::vector<std::string>{"ahead 0+4", "ahead 4+2", "move 0+4", "ahead 9+2", "move 4+2",
                                                "move 9+2", "single 11", "ahead 12+2", "move 12+2"}));
}

TEST(ClusterSpans, AFailedSpanIsDoneAgainStepByStepAndTheNextSpanGoesOn) {
    for (bool ahead : {false, true}) {
        SCOPED_TRACE(ahead);
        std::vector<ClusterStep> steps = Singles(0, 8);
        steps.push_back({8, 1, false});
        for (const ClusterStep& s : Singles(10, 3)) steps.push_back(s);
        const SpanLog log = Gather(steps, 1, 4, 5, ahead);
        EXPECT_EQ(log.steps,
                  (std::vector<std::string>{"moved 0", "moved 1", "moved 2", "moved 3", "single 4", "single 5",
                                            "single 6", "single 7", "single 8", "moved 10", "moved 11", "moved 12"}));
    }
}

TEST(ClusterSpans, WithoutRunTransfersEveryStepIsDoneItsOwnWay) {
    const SpanLog log = Gather(Singles(0, 5), 1, 0);
    EXPECT_TRUE(log.transfers.empty());
    EXPECT_EQ(log.steps.size(), 5u);
    for (const std::string& s : log.steps) EXPECT_EQ(s.rfind("single ", 0), 0u) << s;
}

// ---- equivalence on real disks ----

const char* const FatDisk = R"({
  "cylinders": 22, "heads": 16, "sectors_per_track": 63,
  "partitions": [
    {"fs": "fat16", "cylinders": 10, "serial": "1234-5678", "label": "DRIVE C", "sectors_per_cluster": 2,
     "items": [
       {"path": "Program Files", "folder": true},
       {"path": "Program Files/Big Setup Archive.cab", "size": 2400000},
       {"path": "Letters", "folder": true},
       {"path": "Letters/Letter {n} to the bank.txt", "count": 40, "size": 3000}
     ]}
  ]})";

const char* const NtfsDisk = R"({
  "cylinders": 26, "heads": 16, "sectors_per_track": 63,
  "partitions": [
    {"fs": "ntfs", "cylinders": 14, "serial": "5A1B2C3D4E5F6071", "cluster_size": 4096,
     "items": [
       {"path": "Program Files/Big Setup Archive.cab", "size": 2400000},
       {"path": "Journal/Entry {n} of the journal.log", "count": 120, "content": "entry {n}\r\n"},
       {"path": "Letters/Letter {n} to the bank.txt", "count": 20, "size": 9000}
     ]}
  ]})";

struct Pristine {
    std::string dos, backup, layout, error;
};
const Pristine& Disks(bool ntfs) {
    static TestFolder cache;
    static std::map<bool, Pristine> built;
    auto it = built.find(ntfs);
    if (it != built.end()) return it->second;
    Pristine p;
    const std::string tag = ntfs ? "ntfs" : "fat";
    p.dos = cache.File(tag + "-dos.img");
    p.backup = cache.File(tag + "-backup.img");
    p.layout = cache.File(tag + ".layout");
    for (const ToolResult& r :
         {BuildDisk(ntfs ? NtfsDisk : FatDisk, p.dos, p.layout), BuildBackupDisk(p.backup, p.dos, ntfs ? 28 : 24)})
        if (!r.ok) p.error += r.output;
    return built[ntfs] = p;
}

// Keeps every cell of every pass (the recording view keeps only the last pass).
class GridView : public RecordingView {
public:
    std::vector<platform::CellPicture> AllCells;
    void PaintCell(int column, int row, platform::CellPicture picture) override {
        AllCells.push_back(picture);
        RecordingView::PaintCell(column, row, picture);
    }
};

struct Outcome {
    std::vector<std::uint8_t> dos, backup;
    std::vector<std::string> backupErrors, backupRelocations, restoreErrors, restoreRelocations;
    std::vector<platform::CellPicture> cells;
};

// Where two images first differ, as "sector N" (empty when equal).
std::string FirstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return "sector " + std::to_string(i / 512);
    return "";
}

std::vector<std::uint8_t> WholeImage(const fs::path& image) {
    const std::string bytes = ReadWholeFile(image);
    return {bytes.begin(), bytes.end()};
}

// A fault case: fault-map lines for the DOS drive and the BACKUP drive, and the run size of the
// large way (short runs make many runs, each read ahead while the one before it is written).
struct FaultCase {
    std::string name, dosFaults, backupFaults;
    std::uint32_t runSectors = DefaultRunTransferSectors;
};
// Runs of 3000 sectors: a 2048-sector piece and a shorter one each.
constexpr std::uint32_t ShortRunSectors = 3000;

class RunTransferEquivalence : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetClockSource(&clock);
        optionFlags = Options.Flags;
    }
    void TearDown() override {
        platform::SetView(nullptr);
        platform::SetClockSource(nullptr);
        EXPECT_EQ(platform::OpenHandleCount(), 0);
        RunTransferSectors = DefaultRunTransferSectors;
        Options.Flags = optionFlags;
        Busy = 0;
        Restoring = 0;
    }

    // Copies of the pristine disks in a folder of their own, loaded as the machine.
    ::testing::AssertionResult LoadCopies(const fs::path& where, bool ntfs, const FaultCase& c) {
        fs::create_directories(where);
        fs::copy_file(Disks(ntfs).dos, where / "dos.img");
        fs::copy_file(Disks(ntfs).backup, where / "backup.img");
        return LoadDosAndBackupMachine(where, c.dosFaults, c.backupFaults);
    }

    // Backs up to a fresh BACKUP drive and restores, in a folder of its own, one way.
    Outcome Run(bool ntfs, const FaultCase& c, bool large) {
        const fs::path where = folder / (c.name + (large ? "-large" : "-single"));
        RunTransferSectors = large ? c.runSectors : 0;
        SetAppPath(where.string());
        GridView view;
        view.Answer = 0;
        platform::SetView(&view);
        clock.SetNow(46000.5);
        Outcome out;
        EXPECT_TRUE(LoadCopies(where, ntfs, c));
        Options.Flags = optionFlags | VerifyAfterBackup;
        EXPECT_TRUE(BackUpSelectedDrives());
        out.backupErrors = FillErrorLog();
        out.backupRelocations = FillRelocationLog();
        EXPECT_TRUE(RestoreSelectedDrives());
        platform::ClearRestartRequest();
        out.restoreErrors = FillErrorLog();
        out.restoreRelocations = FillRelocationLog();
        platform::SetView(nullptr);
        out.cells = view.AllCells;
        out.dos = WholeImage(where / "dos.img");
        out.backup = WholeImage(where / "backup.img");
        return out;
    }

    void ExpectSameOutcome(bool ntfs, const FaultCase& c, bool faultsShow) {
        SCOPED_TRACE(c.name);
        const Outcome single = Run(ntfs, c, false);
        const Outcome large = Run(ntfs, c, true);
        EXPECT_EQ(FirstDifference(single.dos, large.dos), "") << "DOS drive";
        EXPECT_EQ(FirstDifference(single.backup, large.backup), "") << "BACKUP drive";
        EXPECT_EQ(single.backupErrors, large.backupErrors);
        EXPECT_EQ(single.backupRelocations, large.backupRelocations);
        EXPECT_EQ(single.restoreErrors, large.restoreErrors);
        EXPECT_EQ(single.restoreRelocations, large.restoreRelocations);
        EXPECT_EQ(single.cells, large.cells);
        // The faults were met: the case is not passing on a path that never failed.
        const bool clean = single.backupErrors == std::vector<std::string>{" No errors"} &&
                           single.backupRelocations == std::vector<std::string>{" No relocations"} &&
                           single.restoreErrors == std::vector<std::string>{" No errors"} &&
                           single.restoreRelocations == std::vector<std::string>{" No relocations"};
        EXPECT_EQ(!clean, faultsShow);
    }

    platform::FakeClock clock;
    TestFolder folder;
    std::uint32_t optionFlags = 0;
};

std::string Sectors(const std::vector<std::uint64_t>& sectors) {
    std::string list;
    for (std::uint64_t s : sectors) list += (list.empty() ? "" : ",") + std::to_string(s);
    return list;
}

// The clusters of a file or folder of a FAT16 partition image, as mtools reports them.
std::vector<std::uint64_t> FatClusters(const fs::path& partition, const std::string& path) {
    const ToolResult r = RunTool({"mshowfat", "-i", partition.string(), "::/" + path});
    EXPECT_TRUE(r.ok) << r.output;
    std::vector<std::uint64_t> clusters;
    static const std::regex range("<(\\d+)(-(\\d+))?>");
    for (auto it = std::sregex_iterator(r.output.begin(), r.output.end(), range); it != std::sregex_iterator(); ++it) {
        const std::uint64_t a = std::stoull((*it)[1]);
        const std::uint64_t b = (*it)[3].matched ? std::stoull((*it)[3]) : a;
        for (std::uint64_t c = a; c <= b; ++c) clusters.push_back(c);
    }
    return clusters;
}

// The clusters of one attribute ("$DATA", "$INDEX_ALLOCATION") of an NTFS file, as ntfsinfo
// lists its runs.
std::vector<std::uint64_t> NtfsClusters(const fs::path& volume, const std::string& file, const std::string& attribute) {
    const ToolResult r = RunTool({"ntfsinfo", "-v", "-F", file, volume.string()});
    EXPECT_TRUE(r.ok) << r.output;
    std::istringstream in(r.output);
    std::vector<std::uint64_t> clusters;
    bool inAttribute = false;
    static const std::regex runLine(R"(^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s*$)");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Dumping attribute ", 0) == 0) {
            inAttribute = line.rfind("Dumping attribute " + attribute + " ", 0) == 0 && clusters.empty();
            continue;
        }
        std::smatch m;
        if (inAttribute && std::regex_match(line, m, runLine))
            for (std::uint64_t k = 0; k < std::stoull(m[3], nullptr, 16); ++k)
                clusters.push_back(std::stoull(m[2], nullptr, 16) + k);
    }
    return clusters;
}

TEST_F(RunTransferEquivalence, FatBackupAndRestoreUnderFaultMaps) {
    ASSERT_TRUE(Disks(false).error.empty()) << Disks(false).error;
    const DiskLayout layout = *ReadLayout(Disks(false).layout);
    const PartitionLayout& p = layout.partitions[0];
    const fs::path volume = folder / "c.img";
    ASSERT_TRUE(ExtractSectors(Disks(false).dos, p.bootSector, p.totalSectors, volume));
    const auto big = FatClusters(volume, "Program Files/Big Setup Archive.cab");
    const auto letters = FatClusters(volume, "Letters");
    const auto letter = FatClusters(volume, "Letters/Letter 9 to the bank.txt");
    ASSERT_GT(big.size(), 2100u);  // more than two pieces of 1024 clusters
    ASSERT_GE(letter.size(), 2u);
    // Sector k of cluster c on either drive (the copy lies at the same place of its region as
    // the partition on its disk, as the drive model reports).
    ASSERT_TRUE(LoadCopies(folder / "probe", false, {}));
    const LogicalDrive d = LogicalDrives[0];
    auto dosSector = [&](std::uint64_t c, std::uint64_t k = 0) { return d.DataSector + (c - 2) * 2 + k; };
    auto backupSector = [&](std::uint64_t c, std::uint64_t k = 0) { return d.BackupDataSector + (c - 2) * 2 + k; };
    // 1024 clusters of 1 KB make a piece of a run: the big file's clusters fill several, so that
    // faults at its start, in its middle and at its end fall into different pieces, some after
    // pieces of the same run were already written.
    const std::vector<FaultCase> cases = {
        {"no-faults", "", ""},
        {"dos-read-at-start-middle-end",
         "BadReadSectors=" + Sectors({dosSector(big[0]), dosSector(big[300], 1), dosSector(big.back(), 1)}), ""},
        {"backup-write-at-start-middle-end", "",
         "BadWriteSectors=" + Sectors({backupSector(big[0]), backupSector(big[1100], 1), backupSector(big.back())})},
        {"backup-two-consecutive-bad", "", "BadSectors=" + Sectors({backupSector(big[700]), backupSector(big[701])})},
        {"backup-bad-directory-cluster", "", "BadSectors=" + Sectors({backupSector(letters[0])})},
        {"backup-read-only-fault", "", "BadReadSectors=" + Sectors({backupSector(letter[1])})},
        {"dos-write-fault-on-restore", "BadWriteSectors=" + Sectors({dosSector(big[1000])}), ""},
        {"no-faults-short-runs", "", "", ShortRunSectors},
        {"dos-read-in-runs-read-ahead",
         "BadReadSectors=" + Sectors({dosSector(big[10]), dosSector(big[1600], 1), dosSector(letter[0])}), "",
         ShortRunSectors},
        {"backup-write-in-runs-read-ahead", "",
         "BadWriteSectors=" + Sectors({backupSector(big[1499]), backupSector(big[1500]), backupSector(letter[1])}),
         ShortRunSectors},
    };
    for (const FaultCase& c : cases) ExpectSameOutcome(false, c, c.name.rfind("no-faults", 0) != 0);
}

TEST_F(RunTransferEquivalence, NtfsBackupAndRestoreUnderFaultMaps) {
    for (const char* tool : {"mkntfs", "ntfsinfo"})
        if (FindTool(tool).empty()) ZELVORIN_MISSING_TOOL() << tool << " is not installed";
    if (!CanBuildNtfs()) ZELVORIN_MISSING_TOOL() << "ntfs-fill is not built: " << NtfsFillProgram();
    ASSERT_TRUE(Disks(true).error.empty()) << Disks(true).error;
    const DiskLayout layout = *ReadLayout(Disks(true).layout);
    const PartitionLayout& p = layout.partitions[0];
    const fs::path volume = folder / "c.img";
    ASSERT_TRUE(ExtractSectors(Disks(true).dos, p.bootSector, p.totalSectors, volume));
    const auto big = NtfsClusters(volume, "/Program Files/Big Setup Archive.cab", "$DATA");
    const auto index = NtfsClusters(volume, "/Journal", "$INDEX_ALLOCATION");
    const auto mft = NtfsClusters(volume, "/$MFT", "$DATA");
    const auto letter = NtfsClusters(volume, "/Letters/Letter 4 to the bank.txt", "$DATA");
    ASSERT_GT(big.size(), 520u);  // more than two pieces of 256 clusters
    ASSERT_GE(index.size(), 2u);
    ASSERT_GT(mft.size(), 20u);
    ASSERT_GE(letter.size(), 2u);
    ASSERT_TRUE(LoadCopies(folder / "probe", true, {}));
    const LogicalDrive d = LogicalDrives[0];
    auto dosSector = [&](std::uint64_t c, std::uint64_t k = 0) { return d.BootSector + c * 8 + k; };
    auto backupSector = [&](std::uint64_t c, std::uint64_t k = 0) { return d.BackupBootSector + c * 8 + k; };
    const std::vector<FaultCase> cases = {
        {"no-faults", "", ""},
        {"dos-read-at-start-middle-end",
         "BadReadSectors=" + Sectors({dosSector(big[0]), dosSector(big[300], 5), dosSector(big.back(), 7)}), ""},
        {"backup-write-at-start-middle-end", "",
         "BadWriteSectors=" + Sectors({backupSector(big[0]), backupSector(big[257], 3), backupSector(big.back())})},
        {"backup-two-consecutive-bad", "", "BadSectors=" + Sectors({backupSector(big[400]), backupSector(big[401])})},
        {"backup-bad-index-cluster", "", "BadSectors=" + Sectors({backupSector(index[1])})},
        {"backup-bad-mft-cluster", "", "BadSectors=" + Sectors({backupSector(mft[20])})},
        {"backup-read-only-fault", "", "BadReadSectors=" + Sectors({backupSector(letter[1], 4)})},
        {"dos-write-fault-on-restore", "BadWriteSectors=" + Sectors({dosSector(big[100])}), ""},
        {"no-faults-short-runs", "", "", ShortRunSectors},
        {"dos-read-in-runs-read-ahead",
         "BadReadSectors=" + Sectors({dosSector(big[100]), dosSector(big[380], 2), dosSector(letter[0])}), "",
         ShortRunSectors},
        {"backup-write-in-runs-read-ahead", "",
         "BadWriteSectors=" + Sectors({backupSector(big[374]), backupSector(big[376]), backupSector(index[0])}),
         ShortRunSectors},
    };
    for (const FaultCase& c : cases) ExpectSameOutcome(true, c, c.name.rfind("no-faults", 0) != 0);
}

}  // namespace
