// The run lists the NTFS copy and relocation write: the $Bad stream's gap and bad runs, runs
// split around a moved cluster (read back by the reader's own decoder), and the rewrite of an
// attribute inside its record, refused when the record would overflow.
#include <gtest/gtest.h>

#include "fs/NtfsRecord.h"
#include "fs/NtfsRecords.h"
#include "fs/NtfsRunList.h"
#include "imaging/NtfsCopy.h"
#include "imaging/NtfsRunWriter.h"
#include "tests/filesys/NtfsTestRecords.h"

namespace zelvorin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Cluster of every VCN of the runs (sparse VCNs as -1).
std::vector<std::int64_t> Mapping(const std::vector<ClusterRun>& runs) {
    std::vector<std::int64_t> m;
    for (const ClusterRun& r : runs)
        for (std::uint64_t k = 0; k < r.Length; ++k) m.push_back(r.Sparse ? -1 : std::int64_t(r.Lcn + k));
    return m;
}

std::vector<ClusterRun> Decode(const Bytes& list, std::uint64_t total = 1u << 30) {
    std::vector<ClusterRun> runs;
    EXPECT_TRUE(DecodeRunList(list, 0, total, runs));
    return runs;
}

TEST(NtfsBadClusRunList, TwoBadClustersGiveAlternatingGapAndBadRuns) {
    // Clusters 100 and 105 of a 1000-cluster volume: gap 100, bad 1 at offset 100, gap 4,
    // bad 1 at offset 5 from the previous bad run, gap of 894 to the end, end byte.
    const Bytes expected = {0x01, 100, 0x11, 1, 100, 0x01, 4, 0x11, 1, 5, 0x02, 0x7E, 0x03, 0x00};
    EXPECT_EQ(BadClusRunList({{100, 1}, {105, 1}}, 1000), expected);
    // The same runs given out of order and with a repeat.
    EXPECT_EQ(BadClusRunList({{105, 1}, {100, 1}, {105, 1}}, 1000), expected);
}

TEST(NtfsBadClusRunList, CasesDecodeToTheBadClustersAndCoverTheVolume) {
    struct Case {
        std::vector<BadClusterRun> runs;
        std::uint64_t total;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> bad;  // (first, count) read back
    };
    const std::vector<Case> cases = {
        {{}, 1000, {}},                                             // no bad clusters: one gap over the volume
        {{{0, 2}}, 50, {{0, 2}}},                                   // a bad run at cluster 0: no gap before it
        {{{10, 3}, {12, 4}, {16, 1}}, 100, {{10, 7}}},              // overlapping and touching runs join
        {{{90, 20}, {200, 1}}, 100, {{90, 10}}},                    // clusters past the volume are left out
        {{{40000, 1}, {200, 1}}, 9000000, {{200, 1}, {40000, 1}}},  // offsets needing 2 and 3 bytes
        {{{99, 1}}, 100, {{99, 1}}},                                // the last cluster: no gap after it
    };
    for (const Case& c : cases) {
        const std::vector<ClusterRun> runs = Decode(BadClusRunList(c.runs, c.total), c.total);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> bad;
        std::uint64_t covered = 0;
        for (const ClusterRun& r : runs) {
            EXPECT_GT(r.Length, 0u);
            if (!r.Sparse) {
                EXPECT_EQ(r.Lcn, r.Vcn) << "a bad run lies at its own cluster number";
                bad.emplace_back(r.Lcn, r.Length);
            }
            covered += r.Length;
        }
        EXPECT_EQ(covered, c.total);
        EXPECT_EQ(bad, c.bad);
    }
}

TEST(NtfsRunWriter, FieldSizesLeaveRoomForTheSign) {
    const std::vector<std::pair<std::int64_t, unsigned>> sizes = {
        {0, 1},       {127, 1}, {128, 2},  {32767, 2}, {32768, 3},  {8388607, 3},
        {8388608, 4}, {-1, 1},  {-128, 1}, {-129, 2},  {-32769, 3}, {std::int64_t(1) << 40, 6}};
    for (const auto& [v, size] : sizes) EXPECT_EQ(RunFieldSize(v), size) << v;
}

TEST(NtfsRunWriter, SplitRunsReadBackWithTheMovedClusterInPlace) {
    // (runs, old cluster, new cluster); the expected mapping is the old one with that cluster
    // replaced by the new one.
    struct Case {
        std::vector<ClusterRun> runs;
        std::uint64_t x, n;
        std::size_t runCount;
    };
    const std::vector<Case> cases = {
        {{{0, 10, 1000, false}}, 1000, 5000, 2},                                   // first cluster of a run
        {{{0, 10, 1000, false}}, 1004, 5000, 3},                                   // in the middle
        {{{0, 10, 1000, false}}, 1009, 5000, 2},                                   // last cluster
        {{{0, 1, 1000, false}}, 1000, 5000, 1},                                    // a run of length 1
        {{{0, 5, 70000, false}, {5, 200, 300, false}}, 400, 10, 4},                // a backward offset
        {{{0, 5, 800, false}, {5, 4, 0, true}, {9, 6, 900, false}}, 903, 100, 5},  // sparse between
        {{{0, 300, 2000, false}}, 2150, 2000000000, 3},                            // a far cluster: 4-byte offset
    };
    for (const Case& c : cases) {
        const std::vector<ClusterRun> split = SplitRun(c.runs, c.x, c.n);
        EXPECT_EQ(split.size(), c.runCount);
        std::vector<std::int64_t> expected = Mapping(c.runs);
        for (std::int64_t& lcn : expected)
            if (lcn == std::int64_t(c.x)) lcn = std::int64_t(c.n);
        EXPECT_EQ(Mapping(Decode(EncodeRunList(split), 1ull << 40)), expected) << "moving " << c.x;
    }
}

TEST(NtfsRunWriter, ARunAtClusterZeroKeepsAnOffsetField) {
    // Without an offset field a run would read as sparse.
    const Bytes list = EncodeRunList({{0, 2, 0, false}});
    EXPECT_EQ(list, (Bytes{0x11, 2, 0, 0}));
    EXPECT_FALSE(Decode(list).front().Sparse);
}

// A fixed-up record of 1024 bytes holding a folder's standard information, a non-resident
// index allocation and its resident bitmap.
Bytes FolderRecord(const Bytes& runList) {
    Bytes record(1024, 0);
    std::memcpy(record.data(), "FILE", 4);
    RecordAt<Le16>(record.data(), 4).set(48);  // update sequence at 48, 3 entries
    RecordAt<Le16>(record.data(), 6).set(3);
    RecordAt<Le16>(record.data(), 20).set(56);
    RecordAt<Le32>(record.data(), 28).set(1024);
    Bytes allocation(72, 0);
    RecordAt<Le32>(allocation.data(), 0).set(AttrIndexAllocation);
    allocation[8] = 1;
    allocation[9] = 4;  // "$I30"
    RecordAt<Le16>(allocation.data(), 10).set(64);
    RecordAt<Le16>(allocation.data(), 14).set(5);
    RecordAt<Le16>(allocation.data(), 32).set(72);  // runs after the name
    for (int i = 0; i < 4; ++i) RecordAt<Le16>(allocation.data(), 64 + 2 * i).set(std::uint8_t("$I30"[i]));
    return fstest::RebuildRecord(record, {fstest::ResidentAttribute(AttrStandardInformation, Bytes(48, 7), 0),
                                          fstest::WithRunList(allocation, runList),
                                          fstest::ResidentAttribute(AttrBitmap, Bytes{0x0F, 0, 0, 0, 0, 0, 0, 0}, 4)});
}

TEST(NtfsRunWriter, ARewrittenRunListMovesTheFollowingAttributesAlong) {
    const Bytes record = FolderRecord(EncodeRunList({{0, 8, 3000, false}}));
    std::vector<AttributeRef> before;
    ASSERT_TRUE(WalkAttributes(record, before));
    ASSERT_EQ(before.size(), 3u);

    Bytes edited = record;
    const std::vector<ClusterRun> split = SplitRun({{0, 8, 3000, false}}, 3003, 70000);
    ASSERT_TRUE(ReplaceRunList(edited, before[1].Offset, EncodeRunList(split)));
    std::vector<AttributeRef> after;
    ASSERT_TRUE(WalkAttributes(edited, after));
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1].Length % 8, 0u);
    EXPECT_GT(after[1].Length, before[1].Length);
    EXPECT_EQ(after[1].Name, "$I30");
    std::vector<ClusterRun> runs;
    ASSERT_TRUE(DecodeRunList(AttributeRunList(edited, after[1]), 0, 1u << 20, runs));
    EXPECT_EQ(Mapping(runs), (std::vector<std::int64_t>{3000, 3001, 3002, 70000, 3004, 3005, 3006, 3007}));
    // The bitmap behind it is whole, and the record's bytes in use end with the end marker.
    EXPECT_EQ(after[2].Type, AttrBitmap);
    const auto bitmap = AttributeValue(edited, after[2]);
    EXPECT_EQ(Bytes(bitmap.begin(), bitmap.end()), (Bytes{0x0F, 0, 0, 0, 0, 0, 0, 0}));
    const std::size_t end = after[2].Offset + after[2].Length;
    EXPECT_EQ(RecordAt<Le32>(edited.data(), end).get(), AttrEnd);
    EXPECT_EQ(RecordAt<Le32>(edited.data(), 24).get(), end + 8);
    // The record survives its update sequence being put on and taken off again.
    ASSERT_TRUE(ProtectFixups(edited));
    ASSERT_TRUE(ApplyFixups(edited));
    ASSERT_TRUE(WalkAttributes(edited, after));
}

TEST(NtfsRunWriter, ARunListThatDoesNotFitLeavesTheRecordUnchanged) {
    const Bytes record = FolderRecord(EncodeRunList({{0, 8, 3000, false}}));
    std::vector<AttributeRef> attributes;
    ASSERT_TRUE(WalkAttributes(record, attributes));
    // Many one-cluster runs far apart: far more bytes than the record has left.
    std::vector<ClusterRun> runs;
    for (std::uint64_t i = 0; i < 200; ++i) runs.push_back({i, 1, 100000 + i * 70000, false});
    Bytes edited = record;
    EXPECT_FALSE(ReplaceRunList(edited, attributes[1].Offset, EncodeRunList(runs)));
    EXPECT_EQ(edited, record);
    // A list that just fits is taken.
    runs.resize(20);
    EXPECT_TRUE(ReplaceRunList(edited, attributes[1].Offset, EncodeRunList(runs)));
}

}  // namespace
}  // namespace zelvorin
