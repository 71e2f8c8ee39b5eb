// The FAT folder walker on a builder-made FAT16 partition with 512-byte clusters: a folder whose
// slots run over ten scattered clusters (as mtools reports its chain), long names across cluster
// boundaries, files deleted by mtools; damaged chains made by patching the FAT image (loops, links
// past the volume or the FAT, free and bad links, a chain running into one an earlier walk
// entered); the free-slot and failed-read rules; and the restore list, which keeps long names
// whose slots begin in the cluster before.
#include "fs/FatFolderWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "fs/FatNames.h"
#include "filesys/SelectedFileRestore.h"
#include "platform/MachineFile.h"
#include "tests/filesys/FsTestDisks.h"
#include "tests/support/MissingTools.h"

namespace zelvorin {
namespace {

using namespace testsupport;

constexpr int ManyFiles = 30;
constexpr int DeletedFiles[] = {3, 17};
const char* const kWalkDisk = R"({"cylinders": 6, "partitions": [
  {"fs": "fat16", "cylinders": 5, "sectors_per_cluster": 1, "serial": "0F0F-1234",
   "items": [
     {"path": "ROOT.TXT", "content": "root"},
     {"path": "Root file with a long name.txt", "content": "long"},
     {"path": "Many/Walker test file number {n} of the folder.txt", "count": 30, "content": "file {n}"},
     {"path": "Other", "folder": true}]}]})";

std::string ManyName(int n) { return "Walker test file number " + std::to_string(n) + " of the folder.txt"; }

// What one walk met: the cluster of every buffer it read, and the slots it handed on.
struct Walked {
    std::vector<std::uint32_t> Clusters;
    std::vector<bool> ReadOk;
    struct Slot {
        std::uint32_t Cluster;
        std::uint64_t Sector;
        std::uint32_t Offset;
        std::vector<std::uint8_t> Bytes;
        bool Listable;
        std::string LongName;  // trimmed; empty without one
    };
    std::vector<Slot> Slots;
};

Walked WalkAll(FatFolderWalk walk, std::size_t stopAfter = SIZE_MAX) {
    Walked w;
    while (walk.NextBuffer()) {
        w.Clusters.push_back(walk.Cluster());
        w.ReadOk.push_back(walk.ReadOk());
        const bool goOn = walk.VisitBuffer([&](const FatSlotVisit& v) {
            w.Slots.push_back({v.Cluster, v.Sector, v.Offset, std::vector<std::uint8_t>(v.Bytes, v.Bytes + 32),
                               v.Listable, v.HasLongName ? TrimTrailingBlanks(v.LongName) : std::string()});
            return w.Slots.size() < stopAfter;
        });
        if (!goOn) break;
    }
    return w;
}

class FatFolderWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = fstest::MissingTools({"mkfs.fat", "mcopy", "mdel", "mshowfat"});
        if (!missing.empty()) ZELVORIN_MISSING_TOOL() << "missing: " << missing;
        ASSERT_TRUE(disks_.Build(kWalkDisk)) << disks_.Error();
        drive_ = disks_.Drive(0);
        // The clusters the partition's file system holds, on both sides.
        drive_.TotalClusters =
            (drive_.TotalSectors - std::uint32_t(drive_.DataSector - drive_.BootSector)) / drive_.SectorsPerCluster;
        drive_.BackupTotalClusters = drive_.TotalClusters;
        for (int n : DeletedFiles) Mtools({"mdel", "::/Many/" + ManyName(n)});
        many_ = Chain("::/Many");
        other_ = Chain("::/Other");
        ASSERT_GE(many_.size(), 6u);
        ASSERT_EQ(other_.size(), 1u);
        OpenAndLoadFat();
    }

    void OpenAndLoadFat() {
        CloseDrive(SourceHandle);
        CloseDrive(TargetHandle);
        ASSERT_TRUE(disks_.Open());
        std::vector<std::uint8_t> bytes(std::size_t(drive_.SectorsPerFat) * 512, 0);
        ASSERT_TRUE(ReadSectorsAt(SourceHandle, drive_.Fat1Sector, bytes, drive_.SectorsPerFat));
        FatFromBytes(bytes, fat_);
    }

    std::string Mtools(std::vector<std::string> argv) {
        const std::string image = disks_.DosImage() + "@@" + std::to_string(disks_.Partition(0).bootSector * 512);
        argv.insert(argv.begin() + 1, {"-i", image});
        const ToolResult r = RunTool(argv, {"MTOOLS_SKIP_CHECK=1"});
        EXPECT_TRUE(r.ok) << r.output;
        return r.output;
    }
    // The clusters of a folder as mtools reports them, in chain order.
    std::vector<std::uint32_t> Chain(const std::string& path) {
        const std::string out = Mtools({"mshowfat", path});
        std::vector<std::uint32_t> clusters;
        static const std::regex range("<(\\d+)(-(\\d+))?>");
        for (auto it = std::sregex_iterator(out.begin(), out.end(), range); it != std::sregex_iterator(); ++it) {
            const std::uint32_t a = std::stoul((*it)[1]);
            const std::uint32_t b = (*it)[3].matched ? std::stoul((*it)[3]) : a;
            for (std::uint32_t c = a; c <= b; ++c) clusters.push_back(c);
        }
        return clusters;
    }
    FatFolderVolume Volume(const std::vector<std::uint16_t>& fat) const {
        return DosFolderVolume(drive_, SourceHandle, fat);
    }
    std::vector<std::uint32_t> ManyUpTo(std::size_t last) const {
        return std::vector<std::uint32_t>(many_.begin(), many_.begin() + std::ptrdiff_t(last) + 1);
    }

    fstest::DiskPair disks_;
    fstest::HandleGuard handles_;
    LogicalDrive drive_;
    std::vector<std::uint16_t> fat_;
    std::vector<std::uint32_t> many_, other_;
};

TEST_F(FatFolderWalkTest, AFolderOverScatteredClustersIsWalkedWholeWithItsLongNamesAndPlaces) {
    FatWalkOptions options;
    options.LongNames = true;
    const Walked w = WalkAll(FatFolderWalk::OfChain(Volume(fat_), many_.front(), options));
    EXPECT_EQ(w.Clusters, many_);

    std::set<std::string> expected, found;
    for (int n = 1; n <= ManyFiles; ++n)
        if (std::find(std::begin(DeletedFiles), std::end(DeletedFiles), n) == std::end(DeletedFiles))
            expected.insert(ManyName(n));
    int split = 0;
    for (const Walked::Slot& s : w.Slots) {
        found.insert(s.LongName);
        // A long name of 44 characters takes four slots: one nearer a cluster's start began in
        // the cluster before.
        if (s.Offset / 32 < 4) ++split;
        // The slot lies where the walk says: its cluster's sector, and those bytes on the disk.
        EXPECT_EQ(s.Sector, drive_.DataSector + (s.Cluster - 2) + s.Offset / 512);
        const std::vector<std::uint8_t> sector = ReadSectors(disks_.DosImage(), s.Sector, 1);
        EXPECT_TRUE(std::equal(s.Bytes.begin(), s.Bytes.end(), sector.begin() + s.Offset % 512)) << s.LongName;
    }
    EXPECT_EQ(found, expected);
    EXPECT_GT(split, 0);

    // All slots, deleted ones included: mtools marked the five slots of each deleted file.
    options.ListableOnly = false;
    const Walked all = WalkAll(FatFolderWalk::OfChain(Volume(fat_), many_.front(), options));
    EXPECT_EQ(all.Slots.size(), many_.size() * 16);
    const auto deleted = std::count_if(all.Slots.begin(), all.Slots.end(),
                                       [](const Walked::Slot& s) { return s.Bytes[0] == SlotDeleted; });
    EXPECT_EQ(deleted, 2 * 5);

    // The root region is one buffer at cluster 0.
    const Walked root = WalkAll(FatFolderWalk::OfRoot(Volume(fat_), options));
    ASSERT_EQ(root.Clusters, std::vector<std::uint32_t>{0});
    EXPECT_EQ(root.Slots.size(), std::size_t(drive_.RootDirSectors) * 16);
    std::set<std::string> rootNames;
    for (const Walked::Slot& s : root.Slots)
        if (s.Listable) rootNames.insert(FatShortName(RecordAt<FatDirectorySlot>(s.Bytes.data())) + "|" + s.LongName);
    EXPECT_EQ(rootNames, (std::set<std::string>{"MANY        |Many", "OTHER       |Other", "ROOT.TXT    |",
                                                "ROOTFI~1.TXT|Root file with a long name.txt"}));
    EXPECT_EQ(root.Slots[1].Sector, drive_.RootSector);
}

TEST_F(FatFolderWalkTest, DamagedChainsEndWhereTheChainRulesSay) {
    const std::uint32_t pastVolume = drive_.TotalClusters + 2;
    ASSERT_LT(pastVolume + 1, fat_.size());
    struct Case {
        const char* what;
        std::size_t patched;  // index into the folder's chain whose link is rewritten
        std::uint16_t link;
        std::vector<std::uint32_t> expected;
    } cases[] = {
        {"loop back to the start", 3, std::uint16_t(many_[0]), ManyUpTo(3)},
        {"cluster linking to itself", 1, std::uint16_t(many_[1]), ManyUpTo(1)},
        {"loop into the middle", 5, std::uint16_t(many_[2]), ManyUpTo(5)},
        {"link past the volume's last cluster", 2, std::uint16_t(pastVolume), ManyUpTo(2)},
        {"link past the FAT image", 2, 0xFFF6, ManyUpTo(2)},
        {"free link", 2, FatFree, ManyUpTo(2)},
        {"reserved value 1", 2, 1, ManyUpTo(2)},
        {"bad-cluster mark", 2, FatBad, ManyUpTo(2)},
        {"lowest end-of-chain mark", 2, 0xFFF8, ManyUpTo(2)},
    };
    for (const Case& c : cases) {
        std::vector<std::uint16_t> fat = fat_;
        fat[many_[c.patched]] = c.link;
        EXPECT_EQ(WalkAll(FatFolderWalk::OfChain(Volume(fat), many_.front())).Clusters, c.expected) << c.what;
    }

    // A first cluster outside the volume walks nothing; with the FAT image as the range (the
    // chain check's and the relocation's bound) a cluster past the volume is walked.
    EXPECT_TRUE(WalkAll(FatFolderWalk::OfChain(Volume(fat_), pastVolume)).Clusters.empty());
    EXPECT_TRUE(WalkAll(FatFolderWalk::OfChain(Volume(fat_), 1)).Clusters.empty());
    std::vector<std::uint16_t> fat = fat_;
    fat[many_[2]] = std::uint16_t(pastVolume);
    fat[pastVolume] = std::uint16_t(many_[0]);  // and from there back to the start
    FatFolderVolume wholeFat = Volume(fat);
    wholeFat.ClusterLimit = fat.size();
    std::vector<std::uint32_t> expected = ManyUpTo(2);
    expected.push_back(pastVolume);
    EXPECT_EQ(WalkAll(FatFolderWalk::OfChain(wholeFat, many_.front())).Clusters, expected);

    // Walks sharing a set of entered clusters: a folder whose chain runs into one an earlier
    // walk entered ends there; walked on its own it would go on through the other's clusters.
    fat = fat_;
    fat[other_[0]] = std::uint16_t(many_[2]);
    std::vector<bool> entered(fat.size(), false);
    FatWalkOptions shared;
    shared.Entered = &entered;
    EXPECT_EQ(WalkAll(FatFolderWalk::OfChain(Volume(fat), many_.front(), shared)).Clusters, many_);
    EXPECT_EQ(WalkAll(FatFolderWalk::OfChain(Volume(fat), other_[0], shared)).Clusters, other_);
    EXPECT_EQ(WalkAll(FatFolderWalk::OfChain(Volume(fat), many_.front(), shared)).Clusters.size(), 0u);
    expected = other_;
    expected.insert(expected.end(), many_.begin() + 2, many_.end());
    EXPECT_EQ(WalkAll(FatFolderWalk::OfChain(Volume(fat), other_[0])).Clusters, expected);
}

TEST_F(FatFolderWalkTest, FreeSlotsUnreadableClustersAndAVisitorThatStops) {
    // Slot 3 of the folder's second cluster becomes free; its fifth cluster cannot be read.
    const std::uint64_t second = drive_.DataSector + many_[1] - 2;
    Sector bytes = ReadImageSector(disks_.DosImage(), second);
    bytes[3 * 32] = SlotFree;
    WriteImageSector(disks_.DosImage(), second, bytes);
    const std::uint64_t fifth = drive_.DataSector + many_[4] - 2;
    CloseDrive(SourceHandle);
    CloseDrive(TargetHandle);
    std::string error;
    ASSERT_TRUE(platform::LoadMachine(WriteMachineFile(disks_.Folder(), {disks_.DosImage(), disks_.BackupImage()},
                                                       {"BadReadSectors=" + std::to_string(fifth)}),
                                      error))
        << error;
    OpenAndLoadFat();

    auto slotsIn = [](const Walked& w, std::uint32_t cluster) {
        return std::count_if(w.Slots.begin(), w.Slots.end(),
                             [&](const Walked::Slot& s) { return s.Cluster == cluster; });
    };
    struct Case {
        const char* what;
        bool freeSlotEndsBuffer;
        bool failedReadEndsWalk;
        std::vector<std::uint32_t> clusters;
        long secondSlots, fifthSlots;
    } cases[] = {
        {"every slot; an unreadable cluster reads as zeros", false, false, many_, 16, 16},
        {"a free slot ends its cluster's scan, not the folder", true, false, many_, 3, 0},
        {"an unreadable cluster ends the walk", false, true, ManyUpTo(3), 16, 0},
    };
    for (const Case& c : cases) {
        FatWalkOptions options;
        options.ListableOnly = false;
        options.FreeSlotEndsBuffer = c.freeSlotEndsBuffer;
        options.FailedReadEndsWalk = c.failedReadEndsWalk;
        const Walked w = WalkAll(FatFolderWalk::OfChain(Volume(fat_), many_.front(), options));
        EXPECT_EQ(w.Clusters, c.clusters) << c.what;
        EXPECT_EQ(slotsIn(w, many_[1]), c.secondSlots) << c.what;
        EXPECT_EQ(slotsIn(w, many_[4]), c.fifthSlots) << c.what;
        if (w.Clusters.size() > 4) {
            EXPECT_FALSE(w.ReadOk[4]) << c.what;
            EXPECT_TRUE(std::all_of(w.Slots.begin(), w.Slots.end(), [&](const Walked::Slot& s) {
                return s.Cluster != many_[4] || s.Bytes == std::vector<std::uint8_t>(32, 0);
            })) << c.what;
        }
    }

    // A visitor that says stop ends the walk at once.
    FatFolderWalk walk = FatFolderWalk::OfChain(Volume(fat_), many_.front());
    int seen = 0;
    EXPECT_FALSE(walk.Walk([&](const FatSlotVisit&) { return ++seen < 5; }));
    EXPECT_EQ(seen, 5);
}

TEST_F(FatFolderWalkTest, TheRestoreListKeepsLongNamesThatBeginInTheClusterBefore) {
    // The BACKUP disk is an untouched copy of the same description: all thirty files.
    std::vector<std::uint8_t> bytes(std::size_t(drive_.BackupSectorsPerFat) * 512, 0);
    ASSERT_TRUE(ReadSectorsAt(TargetHandle, drive_.BackupFat1Sector, bytes, drive_.BackupSectorsPerFat));
    FatFromBytes(bytes, TargetFat);
    RestoreList.clear();
    BuildFatRestoreList(drive_, many_.front());
    std::set<std::string> names;
    for (const RestoreItem& item : RestoreList) {
        EXPECT_EQ(item.Flags, ItemHasLongName) << item.ShortName;
        names.insert(TrimTrailingBlanks(item.LongName));
    }
    std::set<std::string> expected;
    for (int n = 1; n <= ManyFiles; ++n) expected.insert(ManyName(n));
    EXPECT_EQ(names, expected);
    RestoreList.clear();
    TargetFat.clear();
}

}  // namespace
}  // namespace zelvorin
