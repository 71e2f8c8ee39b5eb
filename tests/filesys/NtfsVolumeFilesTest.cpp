// The volume's cluster bitmap and bad-cluster list as the start-up counts and the NTFS copy
// read them, judged by ntfs-3g's ntfscluster and ntfsinfo.
#include "fs/NtfsVolumeFiles.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "disk/WriteFence.h"
#include "disk/BackupTables.h"
#include "fs/NtfsRecords.h"
#include "imaging/ClusterCounts.h"
#include "platform/Controls.h"
#include "tests/filesys/FsTestDisks.h"
#include "tests/filesys/NtfsTestRecords.h"
#include "tests/support/MissingTools.h"

namespace zelvorin {
namespace {

using namespace testsupport;
using fstest::Bytes;

const char* const kSmallClusters = R"({"cylinders": 20, "partitions": [
  {"fs": "ntfs", "cylinders": 18, "cluster_size": 1024, "items": [
    {"path": "Data/Big file.bin", "size": 1500000},
    {"path": "Data/Small {n}.txt", "count": 30, "size": 3000}]}]})";
const char* const kLargeClusters = R"({"cylinders": 20, "partitions": [
  {"fs": "ntfs", "cylinders": 18, "cluster_size": 4096, "items": [
    {"path": "Data/Big file.bin", "size": 700000},
    {"path": "Data/Small {n}.txt", "count": 10, "size": 5000}]}]})";

// Used clusters by ntfscluster: the volume's clusters less its free ones.
std::uint64_t NtfsclusterUsed(const std::string& partition) {
    const ToolResult r = RunTool({"ntfscluster", "-i", partition});
    EXPECT_TRUE(r.ok) << r.output;
    std::uint64_t volumeBytes = 0, freeBytes = 0, clusterBytes = 0;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        // The pattern is compiled once, on the first call. Only the three named fields are kept,
        // and a field that appears twice keeps its last value.
        static const std::regex field(R"(^(bytes per volume|bytes of free space|bytes per cluster)\s*:\s*(\d+))");
        if (!std::regex_search(line, m, field)) continue;
        const std::uint64_t v = std::stoull(m[2]);
        if (m[1] == "bytes per volume")
            volumeBytes = v;
        else if (m[1] == "bytes of free space")
            freeBytes = v;
        else
            clusterBytes = v;
    }
    // A zero cluster size means the tool's output was not parsed, so the function returns 0
    // instead of dividing by zero.
    EXPECT_NE(clusterBytes, 0u) << r.output;
    // Integer division, for example (9,000,000 - 4,000,000) / 1024 = 4882, with the remainder
    // dropped.
    return clusterBytes == 0 ? 0 : (volumeBytes - freeBytes) / clusterBytes;
}

class NtfsVolumeFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = fstest::MissingTools({"ntfscluster", "ntfsinfo", "mkntfs"});
        // Every test in this fixture needs the ntfs-3g tools to give its expected values and the
        // fill program to build its disks, so both are checked before any disk is built.
        if (!missing.empty()) ZELVORIN_MISSING_TOOL() << "missing: " << missing;
        if (!CanBuildNtfs()) ZELVORIN_MISSING_TOOL() << "ntfs-fill is not built: " << NtfsFillProgram();
    }
    // The tests assign the global LogicalDrives, so it is emptied to keep one test's drive out of
    // the next.
    void TearDown() override { LogicalDrives.clear(); }
};

TEST_F(NtfsVolumeFilesTest, UsedClustersAreTheSetBitsNtfsclusterCounts) {
    // The same check runs at 1024-byte and 4096-byte clusters, so a cluster-size mistake in the
    // bitmap reading shows in one of the two passes.
    for (const char* description : {kSmallClusters, kLargeClusters}) {
        fstest::DiskPair disks;
        ASSERT_TRUE(disks.Build(description)) << disks.Error();
        const LogicalDrive drive = disks.Drive(0);
        const std::uint64_t expected = NtfsclusterUsed(disks.Extract(0));
        // A parse failure gives 0, so a count this low means the reference is useless rather than
        // a match.
        ASSERT_GT(expected, 100u);

        {
            fstest::HandleGuard handles;
            ASSERT_TRUE(disks.Open());
            const NtfsVolume v = NtfsVolumeAt(drive, SourceHandle, drive.BootSector, nullptr);
            std::vector<std::uint8_t> bitmap;
            std::vector<NtfsSectorRun> runs;
            ASSERT_TRUE(ReadVolumeBitmap(v, bitmap, &runs));
            EXPECT_FALSE(runs.empty());
            // Each byte holds 8 clusters, so the bitmap must have at least TotalClusters bits.
            EXPECT_GE(bitmap.size() * 8, drive.TotalClusters);
            EXPECT_EQ(CountUsedClusters(bitmap, drive.TotalClusters), expected) << description;
        }
        // The start-up summary counts the same.
        LogicalDrives = {drive};
        // Reads LogicalDrives, which holds just this one drive, and must arrive at the same used
        // count as the bitmap count above.
        ComputeCapacitySummary();
        EXPECT_EQ(LogicalDrives[0].UsedClusters, expected);
        const long long capacity = ClusterMegabytes(drive.TotalClusters, drive.SectorsPerCluster);
        const long long used = ClusterMegabytes(expected, drive.SectorsPerCluster);
        // The legend shows the two values converted to megabytes, so it is compared with the text
        // CapacitySummaryText makes from the same numbers.
        EXPECT_EQ(platform::ControlText(platform::Legend1), CapacitySummaryText(capacity, used));
    }
}

TEST(NtfsVolumeFilesCounting, OnlyBitsBelowTheClusterCountAreCounted) {
    // The expected counts show that the count limit is applied bit by bit rather than by whole
    // bytes. With 24 the count is all 20 set bits. With 12 or 11 only that many leading bits are
    // looked at, and every one of them is set.
    const std::vector<std::uint8_t> bitmap = {0xFF, 0x0F, 0xFF};
    EXPECT_EQ(CountUsedClusters(bitmap, 24), 20u);
    EXPECT_EQ(CountUsedClusters(bitmap, 12), 12u);
    EXPECT_EQ(CountUsedClusters(bitmap, 11), 11u);
    EXPECT_EQ(CountUsedClusters(bitmap, 3), 3u);
    EXPECT_EQ(CountUsedClusters(bitmap, 1000), 20u);  // a short bitmap counts what it has
    EXPECT_EQ(CountUsedClusters({}, 1000), 0u);
}

// The runs of $BadClus's "$Bad" stream as ntfsinfo decodes them: (first cluster, count).
std::vector<BadClusterRun> NtfsinfoBadRuns(const std::string& partition) {
    // MFT record 8 is $BadClus, and -v makes ntfsinfo print each attribute's run list.
    const ToolResult r = RunTool({"ntfsinfo", "-v", "-i", "8", partition});
    EXPECT_TRUE(r.ok) << r.output;
    std::vector<BadClusterRun> runs;
    // Each matched line gives the starting position, the cluster (or <HOLE>) and the length, all
    // in hex. Holes map to no cluster, so they are skipped. For example "0x64 0x64 0x1" becomes
    // {100, 1}.
    static const std::regex run(R"(^\s*0x([0-9a-f]+)\s+(<HOLE>|0x[0-9a-f]+)\s+0x([0-9a-f]+)\s*$)");
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, run) && m[2] != "<HOLE>")
            runs.push_back({std::stoull(m[2].str().substr(2), nullptr, 16), std::stoull(m[3], nullptr, 16)});
    }
    return runs;
}

TEST_F(NtfsVolumeFilesTest, BadClusterRunsAreReadAsNtfsinfoReadsThem) {
    fstest::DiskPair disks;
    ASSERT_TRUE(disks.Build(kLargeClusters)) << disks.Error();
    const LogicalDrive drive = disks.Drive(0);
    const std::uint64_t total = drive.TotalClusters;

    // A fresh volume has none.
    {
        fstest::HandleGuard handles;
        ASSERT_TRUE(disks.Open());
        // The list starts non-empty, so the check shows that ReadBadClusterRuns replaces what the
        // list held instead of appending to it.
        std::vector<BadClusterRun> runs = {{1, 1}};
        ASSERT_TRUE(ReadBadClusterRuns(NtfsVolumeAt(drive, TargetHandle, drive.BackupBootSector, nullptr), runs));
        EXPECT_TRUE(runs.empty());
    }
    // Clusters 100 and 105, then a run of three at 300 and a single one at the very end, in
    // the copy on the BACKUP disk.
    {
        WriteFence fixture("test fixture");
        fixture.AllowWholeDrive(2);
        DriveHandle h = OpenDrive(PhysicalDriveName(1), DriveAccess::ReadWrite);
        ASSERT_NE(h, InvalidDrive);
        const NtfsVolume v = NtfsVolumeAt(drive, h, drive.BackupBootSector, nullptr);
        Bytes record;
        std::vector<AttributeRef> attributes;
        // Reads $BadClus on the BACKUP disk through the backup boot sector and splits the record
        // into its attributes, so that only $Bad's run list is swapped.
        ASSERT_TRUE(ReadMftRecord(v, MftRecordBadClus, record) && WalkAttributes(record, attributes));
        std::vector<Bytes> raw;
        for (const AttributeRef& a : attributes) {
            raw.push_back(fstest::RawAttribute(record, a));
            // The list covers the whole volume, as the $Bad stream does. 100+1+4+1+194+3 = 303
            // clusters, then total-304 more up to total-1, then the last one, which makes total.
            // Only the four non-hole entries name bad clusters.
            if (a.Type == AttrData && a.Name == "$Bad")
                raw.back() = fstest::WithRunList(raw.back(), fstest::EncodeRunList({{0, 100, 0, true},
                                                                                    {100, 1, 100, false},
                                                                                    {101, 4, 0, true},
                                                                                    {105, 1, 105, false},
                                                                                    {106, 194, 0, true},
                                                                                    {300, 3, 300, false},
                                                                                    {303, total - 304, 0, true},
                                                                                    {total - 1, 1, total - 1, false}}));
        }
        // The record is rebuilt from every attribute, each unchanged except $Bad, and written back
        // in place.
        ASSERT_TRUE(WriteMftRecord(v, MftRecordBadClus, fstest::RebuildRecord(record, raw)));
        CloseDrive(h);
    }
    // The expected runs come from ntfsinfo and not from the list above, so the program's decoding
    // is held to the reference tool's.
    const std::vector<BadClusterRun> expected = NtfsinfoBadRuns(disks.Extract(0, true));
    // The four runs are 100, 105, 300 (three clusters) and total-1.
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(expected[2].FirstCluster, 300u);
    EXPECT_EQ(expected[2].Count, 3u);
    {
        fstest::HandleGuard handles;
        ASSERT_TRUE(disks.Open());
        std::vector<BadClusterRun> runs;
        ASSERT_TRUE(ReadBadClusterRuns(NtfsVolumeAt(drive, TargetHandle, drive.BackupBootSector, nullptr), runs));
        ASSERT_EQ(runs.size(), expected.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].FirstCluster, expected[i].FirstCluster) << i;
            EXPECT_EQ(runs[i].Count, expected[i].Count) << i;
        }
        // The DOS disk was not touched.
        ASSERT_TRUE(ReadBadClusterRuns(NtfsVolumeAt(drive, SourceHandle, drive.BootSector, nullptr), runs));
        // The same vector still held the four runs, so this also shows that the read on the DOS
        // side replaced them.
        EXPECT_TRUE(runs.empty());
    }
    // The start-up count of the copy's bad clusters is the number of runs.
    LogicalDrives = {drive};
    CountBadClusters();
    // Four runs count as 4, even though they cover 1+1+3+1 = 6 clusters.
    EXPECT_EQ(LogicalDrives[0].BadClusters, 4u);
}

}  // namespace
}  // namespace zelvorin
