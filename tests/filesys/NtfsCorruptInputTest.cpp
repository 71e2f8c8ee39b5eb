// Corrupt NTFS input: named damages (truncated records, wrong signatures, torn sectors, zero
// lengths, looping attribute lists, run lists past the volume) and a bounded random mutation
// of MFT records, index blocks, attribute lists and run lists. Every reader must end with an
// error or a partial result: never a crash, a hang or a read outside a buffer (the suite runs
// under AddressSanitizer). ZELVORIN_FUZZ_ITERATIONS sets a longer mutation budget.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>

#include "disk/WriteFence.h"
#include "fs/FatNames.h"
#include "fs/FatReader.h"
#include "fs/NtfsReader.h"
#include "fs/NtfsRecords.h"
#include "fs/NtfsVolumeFiles.h"
#include "tests/filesys/FsTestDisks.h"
#include "tests/filesys/NtfsTestRecords.h"
#include "tests/support/MissingTools.h"

namespace zelvorin {
namespace {

using namespace testsupport;
using fstest::Bytes;

// The builder's description: one NTFS partition taking 10 of the disk's 12 cylinders, with
// 1024-byte clusters. The root gets the Users and Journal folders, Users holds one folder and
// Journal holds 60 files, matching the counts SetUp asserts.
const char* const kDisk = R"({
  "cylinders": 12,
  "partitions": [
    {"fs": "ntfs", "cylinders": 10, "cluster_size": 1024,
     "items": [
       {"path": "Users/Administrator/Annual Report 1998.doc", "size": 30000, "date": "1998-03-14 10:22:36"},
       {"path": "Users/Administrator/notes.txt", "content": "Call the bank.\r\n"},
       {"path": "Users/Administrator/Long name only.txt", "content": "no 8.3 name", "dos": false},
       {"path": "Journal/Entry {n} of the journal.log", "count": 60, "content": "entry {n}\r\n"}
     ]}
  ]
})";

// What the readers made of the DOS side.
struct Outcome {
    bool mapLoaded = false;
    // Counted on the DOS side only, so entries found only on the BACKUP side never raise them.
    std::size_t root = 0, journal = 0, users = 0;  // entries on the DOS side
    std::size_t journalNames = 0;                  // index entries of the journal, both names of a file
    // Whether ReadVolumeBitmap succeeded. usedClusters is counted from whatever bitmap it left
    // behind.
    bool bitmapRead = false;
    std::uint64_t usedClusters = 0;
    // Whether ReadBadClusterRuns succeeded, and how many runs it returned.
    bool badRead = false;
    std::size_t badRuns = 0;
};

std::size_t DosEntries(const Listing& l) {
    std::size_t n = 0;
    for (const ListEntry& e : l.Entries) n += (e.Flags & OnDos) ? 1 : 0;
    return n;
}

// The damages below reach the fixture through a reference, so its helpers are public.
class NtfsCorruptInput : public ::testing::Test {
public:
    void SetUp() override {
        // A missing mkntfs, or an unbuilt ntfs-fill program, goes through ZELVORIN_MISSING_TOOL
        // before any disk is built.
        const std::string missing = fstest::MissingTools({"mkntfs"});
        if (!missing.empty()) ZELVORIN_MISSING_TOOL() << "missing: " << missing;
        if (!CanBuildNtfs()) ZELVORIN_MISSING_TOOL() << "ntfs-fill is not built: " << NtfsFillProgram();
        // Only one description is given, so the BACKUP disk is built from the same one.
        ASSERT_TRUE(disks_.Build(kDisk)) << disks_.Error();
        drive_ = disks_.Drive(0);
        // The partition's first sector turns the partition-relative sectors used below into
        // sectors of the image file.
        volumeStart_ = drive_.BootSector;

        // Find the folders, then move the journal's index allocation into an extension record so
        // that the folder has an attribute list to damage.
        {
            // The guard closes both handles when this block ends, before the volume is opened
            // read-write.
            fstest::HandleGuard handles;
            ASSERT_TRUE(disks_.Open());
            Listing root;
            ListNtfsRoot(root, drive_, {SourceHandle, TargetHandle});
            for (const ListEntry& e : root.Entries) {
                // The Location of a root entry holds the folder's MFT record number, which the
                // later readers are given.
                if (e.ShortName == "JOURNAL") journal_ = root.Details[e.DosDetail].Location;
                if (e.ShortName == "USERS") users_ = root.Details[e.DosDetail].Location;
            }
        }
        ASSERT_NE(journal_, 0u);
        ASSERT_NE(users_, 0u);
        // Moving the index allocation leaves the journal folder with an attribute list that points
        // into record 20; the attribute-list damages below rely on it.
        WithDosVolume([&](const NtfsVolume& v) {
            EXPECT_EQ(fstest::MoveIndexAllocationToExtension(v, journal_, extension_), "");
        });
        // The move changed only the DOS image, so it is copied over the BACKUP image to make both
        // sides alike again.
        std::filesystem::copy_file(disks_.DosImage(), disks_.BackupImage(),
                                   std::filesystem::copy_options::overwrite_existing);
        pristine_ = disks_.Folder().File("pristine.img");
        // pristine_ keeps the prepared DOS image, and Restore copies it back after each damage.
        std::filesystem::copy_file(disks_.DosImage(), pristine_, std::filesystem::copy_options::overwrite_existing);
        baseline_ = Exercise();
        // Every later check compares against this undamaged run, so it must have read every
        // structure.
        ASSERT_TRUE(baseline_.mapLoaded && baseline_.bitmapRead && baseline_.badRead);
        ASSERT_EQ(baseline_.root, 2u);
        ASSERT_EQ(baseline_.journal, 60u);
        ASSERT_EQ(baseline_.journalNames, 120u);  // a long and a short name per file
        ASSERT_EQ(baseline_.users, 1u);
    }

    // Runs fn on a read-write view of the DOS volume with its MFT map.
    void WithDosVolume(const std::function<void(const NtfsVolume&)>& fn) {
        // The fence lasts only for this call and allows writes to the whole of drive 1.
        WriteFence fixture("test fixture");
        fixture.AllowWholeDrive(1);
        DriveHandle h = OpenDrive(PhysicalDriveName(0), DriveAccess::ReadWrite);
        ASSERT_NE(h, InvalidDrive);
        MftMap map;
        NtfsVolume v = NtfsVolumeAt(drive_, h, drive_.BootSector, nullptr);
        LoadMftMap(v, map);
        // The map lives on this stack frame, so fn must not keep the volume past its return.
        v.Map = &map;
        fn(v);
        CloseDrive(h);
    }

    // Edits a record of the DOS volume in its fixed-up form and writes it back.
    void EditRecord(std::uint64_t record, const std::function<void(Bytes&)>& edit) {
        WithDosVolume([&](const NtfsVolume& v) {
            Bytes b;
            // ReadMftRecord hands over the record with its fixups applied, so edit works on the
            // real field bytes.
            ASSERT_TRUE(ReadMftRecord(v, record, b)) << record;
            edit(b);
            ASSERT_TRUE(WriteMftRecord(v, record, b)) << record;
        });
    }

    // Sector (relative to the partition) of a record, and of the journal's index blocks.
    std::uint64_t RecordSector(std::uint64_t record) {
        std::uint64_t sector = 0;
        // On failure, the sector stays 0 and the test goes on with a failure recorded.
        WithDosVolume([&](const NtfsVolume& v) { EXPECT_TRUE(RecordToSector(v, record, sector)); });
        return sector;
    }
    // An index block is read as 8 sectors, four 1024-byte clusters, so one start is taken every 4
    // clusters of each run. Cluster c becomes sector c times SectorsPerCluster, relative to the
    // partition.
    std::vector<std::uint64_t> JournalBlockSectors() {
        std::vector<std::uint64_t> sectors;
        WithDosVolume([&](const NtfsVolume& v) {
            NtfsFileRecords file;
            ASSERT_TRUE(LoadFileRecords(v, journal_, file));
            std::vector<ClusterRun> runs;
            ASSERT_TRUE(AttributeRuns(v, FindAttribute(file, AttrIndexAllocation, "$I30"), runs));
            for (const ClusterRun& r : runs)
                for (std::uint64_t c = 0; c < r.Length; c += 4) sectors.push_back((r.Lcn + c) * v.SectorsPerCluster);
        });
        return sectors;
    }

    Bytes ReadRaw(std::uint64_t sector, std::size_t count) {
        // Reads the image file itself, past the drive layer, so the damaged bytes are seen exactly
        // as they were written.
        return ReadSectors(disks_.DosImage(), volumeStart_ + sector, count);
    }
    void WriteRaw(std::uint64_t sector, const Bytes& bytes) {
        // Opening for both reading and writing changes bytes in place instead of truncating the
        // image.
        std::fstream f(disks_.DosImage(), std::ios::in | std::ios::out | std::ios::binary);
        // The partition-relative sector plus the partition start, times 512 bytes per sector,
        // gives the file offset.
        f.seekp(std::streamoff((volumeStart_ + sector) * 512));
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void Restore() {
        // Only the DOS image is restored, because the damages never touch the BACKUP image.
        std::filesystem::copy_file(pristine_, disks_.DosImage(), std::filesystem::copy_options::overwrite_existing);
    }

    // Every reader over both sides; the DOS side's results.
    Outcome Exercise() {
        Outcome o;
        // Handles are opened afresh on each run, so every run reads the image as it is now.
        fstest::HandleGuard handles;
        EXPECT_TRUE(disks_.Open());
        Listing l;
        ListNtfsRoot(l, drive_, {SourceHandle, TargetHandle});
        // The MFT map's state is read after the root listing and before the folder listings.
        o.mapLoaded = MftMaps[DosSide].Loaded;
        SortListing(l);
        MarkDifferences(l);
        o.root = DosEntries(l);
        // A listing of 10000 entries or more would mean a runaway parse of this small volume.
        EXPECT_LT(l.Entries.size(), 10000u);
        const struct {
            std::uint32_t record;
            std::size_t* count;
        } folders[] = {{journal_, &o.journal}, {users_, &o.users}, {extension_, nullptr}, {0xFFFFFFFF, nullptr}};
        for (const auto& f : folders) {
            ClearListing(l);
            // The same record number serves both sides, which hold the same layout.
            ListNtfsFolder(l, drive_, {SourceHandle, TargetHandle}, f.record, f.record);
            SortListing(l);
            MarkDifferences(l);
            if (f.count) *f.count = DosEntries(l);
            EXPECT_LT(l.Entries.size(), 10000u);
        }
        const NtfsVolume v = NtfsVolumeOf(drive_, DosSide, SourceHandle);
        std::vector<NtfsIndexName> names;
        ReadNtfsFolderNames(v, journal_, names);
        o.journalNames = names.size();
        std::vector<std::uint8_t> bitmap;
        o.bitmapRead = ReadVolumeBitmap(v, bitmap);
        // A failed read that leaves the bitmap empty counts 0, as the bitmap case expects.
        o.usedClusters = CountUsedClusters(bitmap, drive_.TotalClusters);
        std::vector<BadClusterRun> bad;
        o.badRead = ReadBadClusterRuns(v, bad);
        o.badRuns = bad.size();
        return o;
    }

    // Declared first, the clock guard is built before the disks and undone after them.
    fstest::ClockGuard clock_{true};
    fstest::DiskPair disks_;
    LogicalDrive drive_;
    std::uint64_t volumeStart_ = 0;
    std::uint32_t journal_ = 0, users_ = 0;
    // The record number that receives the journal's index allocation in SetUp.
    const std::uint32_t extension_ = 20;
    std::string pristine_;
    Outcome baseline_;
};

// Both setters write a little-endian value at a byte offset of the buffer.
void Set16(Bytes& b, std::size_t at, std::uint16_t v) { RecordAt<Le16>(b.data(), at).set(v); }
void Set32(Bytes& b, std::size_t at, std::uint32_t v) { RecordAt<Le32>(b.data(), at).set(v); }

// The offset of the first attribute of a type (and name) in a fixed-up record.
std::size_t AttributeOffset(const Bytes& record, std::uint32_t type, const std::string& name = {}) {
    std::vector<AttributeRef> attributes;
    WalkAttributes(record, attributes);
    for (const AttributeRef& a : attributes)
        if (a.Type == type && a.Name == name) return a.Offset;
    // With no such attribute, the offset is 0 and a failure is recorded, so the caller's edit
    // lands at the start of the record.
    ADD_FAILURE() << "no attribute " << type;
    return 0;
}

// Gives a non-resident attribute another run list (the attribute grows to hold it).
void ReplaceRunList(Bytes& record, std::uint32_t type, const std::string& name, const Bytes& runList) {
    std::vector<AttributeRef> attributes;
    ASSERT_TRUE(WalkAttributes(record, attributes));
    // Every attribute is copied out and the record is rebuilt from the copies, so a run list of
    // another length shifts the attributes after it.
    std::vector<Bytes> raw;
    for (const AttributeRef& a : attributes) {
        raw.push_back(fstest::RawAttribute(record, a));
        if (a.Type == type && a.Name == name) raw.back() = fstest::WithRunList(raw.back(), runList);
    }
    record = fstest::RebuildRecord(record, raw);
}

// Points a non-resident attribute's run list at clusters past the volume's end.
void RunListPastTheVolume(Bytes& record, std::uint32_t type, const std::string& name) {
    ReplaceRunList(record, type, name, {0x31, 0x01, 0x00, 0x00, 0x10, 0x00});  // one cluster at 1 Mi clusters
}

TEST_F(NtfsCorruptInput, NamedDamagesGiveErrorsOrPartialResults) {
    struct Case {
        const char* what;
        std::function<void(NtfsCorruptInput&)> damage;
        std::function<void(const Outcome&, const Outcome&)> check;  // (damaged, baseline)
    };
    // Both positions are taken from the undamaged volume, before any case runs.
    const std::uint64_t rootSector = RecordSector(MftRecordRoot);
    const std::vector<std::uint64_t> blocks = JournalBlockSectors();
    ASSERT_GE(blocks.size(), 3u);
    auto rootUnreadable = [](const Outcome& o, const Outcome& b) {
        EXPECT_EQ(o.root, 0u);
        EXPECT_EQ(o.journal, b.journal);  // other folders are found through the MFT map
    };
    // Names of the journal are lost; a file that keeps one of its two names is still listed.
    auto journalFromRootOnly = [](const Outcome& o, const Outcome& b) {
        EXPECT_LT(o.journalNames, b.journalNames);
        EXPECT_LE(o.journal, b.journal);
        EXPECT_EQ(o.root, b.root);
    };
    const Case cases[] = {
        {"root record with a wrong signature",
         [&](NtfsCorruptInput& t) {
             Bytes b = t.ReadRaw(rootSector, 2);
             // Byte 3 is the last letter of the record's FILE signature.
             b[3] = 'X';
             t.WriteRaw(rootSector, b);
         },
         rootUnreadable},
        {"root record with a torn second sector",
         [&](NtfsCorruptInput& t) {
             Bytes b = t.ReadRaw(rootSector, 2);
             // Bytes 1022 and 1023 end the record's second sector and hold its update sequence
             // number. Flipping one of them tears that sector.
             b[1022] ^= 0xFF;
             t.WriteRaw(rootSector, b);
         },
         rootUnreadable},
        {"root record truncated: bytes in use end inside its attributes",
         [](NtfsCorruptInput& t) { t.EditRecord(MftRecordRoot, [](Bytes& b) { Set32(b, 24, 120); }); }, rootUnreadable},
        {"root record with an attribute of length 0",
         [](NtfsCorruptInput& t) {
             // Offset 20 holds the first attribute's offset, and that attribute's length field
             // sits 4 bytes into it.
             t.EditRecord(MftRecordRoot, [](Bytes& b) { Set32(b, RecordAt<Le16>(b.data(), 20).get() + 4, 0); });
         },
         rootUnreadable},
        {"root record with an update sequence count past the record",
         [&](NtfsCorruptInput& t) {
             Bytes b = t.ReadRaw(rootSector, 2);
             // The update sequence count at offset 6 becomes 200, more entries than a two-sector
             // record can hold.
             Set16(b, 6, 200);
             t.WriteRaw(rootSector, b);
         },
         rootUnreadable},
        {"index block with a wrong signature",
         [&](NtfsCorruptInput& t) {
             Bytes b = t.ReadRaw(blocks[1], 8);
             // Byte 0 starts the block's INDX signature.
             b[0] = 'X';
             t.WriteRaw(blocks[1], b);
         },
         journalFromRootOnly},
        {"index block with an entry of length 0",
         [&](NtfsCorruptInput& t) {
             Bytes b = t.ReadRaw(blocks[0], 8);
             // The fixups are undone so the edit touches the real bytes. Protecting again
             // afterwards lets the block pass the update sequence check and reach the entry
             // parser.
             ASSERT_TRUE(ApplyFixups(b));
             // The entries' offset at 24 is counted from the header at 24. The first entry's
             // length field lies 8 bytes into it.
             Set16(b, 24 + RecordAt<Le32>(b.data(), 24).get() + 8, 0);
             ASSERT_TRUE(ProtectFixups(b));
             t.WriteRaw(blocks[0], b);
         },
         journalFromRootOnly},
        {"index block whose entries claim to run past it",
         [&](NtfsCorruptInput& t) {
             Bytes b = t.ReadRaw(blocks[0], 8);
             ASSERT_TRUE(ApplyFixups(b));
             Set32(b, 28, 0x7FFFFFF0);
             // Offset 24 holds the entries' offset and offset 28 the bytes in use; both now point
             // far past the block.
             Set32(b, 24, 0x7FFFFF00);
             ASSERT_TRUE(ProtectFixups(b));
             t.WriteRaw(blocks[0], b);
         },
         journalFromRootOnly},
        {"attribute list naming the folder's own record for every attribute",
         [](NtfsCorruptInput& t) {
             t.EditRecord(t.journal_, [&](Bytes& b) {
                 const std::size_t at = AttributeOffset(b, AttrAttributeList);
                 // A resident attribute holds its value offset at 20 and its value length at 16.
                 const std::size_t value = at + RecordAt<Le16>(b.data(), at + 20).get();
                 const std::size_t length = RecordAt<Le32>(b.data(), at + 16).get();
                 // The loop steps by each entry's own length, read at 4, and points each entry's
                 // record reference, at 16, at the folder itself.
                 for (std::size_t e = value; e < value + length; e += RecordAt<Le16>(b.data(), e + 4).get())
                     RecordAt<Le64>(b.data(), e + 16).set(t.journal_);
             });
         },
         journalFromRootOnly},
        {"attribute list whose entries loop: every entry of length 0",
         [](NtfsCorruptInput& t) {
             t.EditRecord(t.journal_, [&](Bytes& b) {
                 const std::size_t at = AttributeOffset(b, AttrAttributeList);
                 const std::size_t value = at + RecordAt<Le16>(b.data(), at + 20).get();
                 // Only the first entry's length is zeroed, so a reader that steps by it never
                 // advances.
                 Set16(b, value + 4, 0);
             });
         },
         journalFromRootOnly},
        {"attribute list naming the extension record over and over",
         [](NtfsCorruptInput& t) {
             // Each entry now points at the extension record, where the index allocation really
             // lies, and the journal is still listed in full.
             t.EditRecord(t.journal_, [&](Bytes& b) {
                 const std::size_t at = AttributeOffset(b, AttrAttributeList);
                 const std::size_t value = at + RecordAt<Le16>(b.data(), at + 20).get();
                 const std::size_t length = RecordAt<Le32>(b.data(), at + 16).get();
                 for (std::size_t e = value; e < value + length; e += RecordAt<Le16>(b.data(), e + 4).get())
                     RecordAt<Le64>(b.data(), e + 16).set(t.extension_);
             });
         },
         [](const Outcome& o, const Outcome& b) { EXPECT_EQ(o.journal, b.journal); }},
        {"extension record claiming another base record",
         [](NtfsCorruptInput& t) { t.EditRecord(t.extension_, [](Bytes& b) { Set32(b, 32, 7); }); },
         journalFromRootOnly},
        {"index allocation run list past the volume",
         [](NtfsCorruptInput& t) {
             t.EditRecord(t.extension_, [](Bytes& b) { RunListPastTheVolume(b, AttrIndexAllocation, "$I30"); });
         },
         journalFromRootOnly},
        {"index allocation with a hole of 2^50 clusters and a data size to match",
         [](NtfsCorruptInput& t) {
             t.EditRecord(t.extension_, [](Bytes& b) {
                 ReplaceRunList(b, AttrIndexAllocation, "$I30", {0x07, 0, 0, 0, 0, 0, 0, 0x04, 0x00});
                 const std::size_t at = AttributeOffset(b, AttrIndexAllocation, "$I30");
                 // The data size, at 48 in a non-resident attribute, is set to 2^62 to match the
                 // hole.
                 RecordAt<Le64>(b.data(), at + 48).set(std::uint64_t(1) << 62);
             });
         },
         journalFromRootOnly},
        {"index allocation whose data size claims 2^28 index blocks: only the blocks its runs hold are read",
         [](NtfsCorruptInput& t) {
             t.EditRecord(t.extension_, [](Bytes& b) {
                 const std::size_t at = AttributeOffset(b, AttrIndexAllocation, "$I30");
                 // 4096 << 28 is a data size of 2^28 blocks of 4096 bytes.
                 RecordAt<Le64>(b.data(), at + 48).set(std::uint64_t(4096) << 28);
             });
         },
         [](const Outcome& o, const Outcome& b) { EXPECT_EQ(o.journal, b.journal); }},
        {"bitmap run list past the volume",
         [](NtfsCorruptInput& t) {
             t.EditRecord(MftRecordBitmap, [](Bytes& b) { RunListPastTheVolume(b, AttrData, ""); });
         },
         [](const Outcome& o, const Outcome&) {
             EXPECT_FALSE(o.bitmapRead);
             EXPECT_EQ(o.usedClusters, 0u);
         }},
        {"bad-cluster stream with a run of length 0",
         [](NtfsCorruptInput& t) {
             t.EditRecord(MftRecordBadClus, [](Bytes& b) {
                 const std::size_t at = AttributeOffset(b, AttrData, "$Bad");
                 // The run list starts at the offset held at 32. Its first run is overwritten with
                 // one of length 0.
                 const std::size_t runs = at + RecordAt<Le16>(b.data(), at + 32).get();
                 b[runs] = 0x11;
                 b[runs + 1] = 0;
                 b[runs + 2] = 5;
                 b[runs + 3] = 0;
             });
         },
         [](const Outcome& o, const Outcome&) {
             EXPECT_FALSE(o.badRead);
             EXPECT_EQ(o.badRuns, 0u);
         }},
        {"MFT data run list past the volume: records are found where the boot sector puts the MFT",
         [](NtfsCorruptInput& t) {
             // The MFT's own record loses its data runs, so the MFT map cannot load, yet the
             // folders are still found.
             t.EditRecord(MftRecordMft, [](Bytes& b) { RunListPastTheVolume(b, AttrData, ""); });
         },
         [](const Outcome& o, const Outcome& b) {
             EXPECT_FALSE(o.mapLoaded);
             EXPECT_EQ(o.root, b.root);
             EXPECT_EQ(o.journal, b.journal);
         }},
    };
    // Each case damages, runs and restores before the next one, so damages never add up.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage(*this);
        c.check(Exercise(), baseline_);
        Restore();
    }
}

// The bounded random mutation. Each round damages one structure of the DOS volume, runs every
// reader over both sides and puts the structure back.
TEST_F(NtfsCorruptInput, RandomMutationsNeverCrashHangOrReadOutsideBuffers) {
    std::size_t iterations = 300;
    // strtoul gives 0 for text without digits, which runs no rounds.
    if (const char* e = std::getenv("ZELVORIN_FUZZ_ITERATIONS")) iterations = std::strtoul(e, nullptr, 10);
    // A fixed seed makes every run draw the same rounds, so the round named on failure can be
    // replayed.
    std::mt19937_64 random(0x5A454C56);

    struct Target {
        std::uint64_t sector;
        std::size_t sectors;
        bool indexBlock;
    };
    std::vector<Target> targets;
    // Each MFT record spans two sectors, and each of the journal's index blocks spans eight.
    for (std::uint64_t r : {MftRecordMft, MftRecordRoot, MftRecordBitmap, MftRecordBadClus, std::uint64_t(journal_),
                            std::uint64_t(users_), std::uint64_t(extension_)})
        targets.push_back({RecordSector(r), 2, false});
    for (std::uint64_t s : JournalBlockSectors()) targets.push_back({s, 8, true});

    // Boundary values for lengths, offsets and counts, written as whole 16-bit or 32-bit fields.
    const std::uint32_t interesting[] = {0,       1,          2,          7,          8,         0x10,   0x18,
                                         0x20,    0x30,       0x40,       0x48,       0x7F,      0x80,   0xFF,
                                         0x100,   0x3F8,      0x400,      0x1000,     0x7FFF,    0x8000, 0xFFFF,
                                         0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFF};
    auto pick = [&](std::size_t n) { return std::size_t(random() % n); };

    const auto started = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < iterations; ++i) {
        const Target& t = targets[pick(targets.size())];
        // The untouched bytes, written back after the round.
        const Bytes original = ReadRaw(t.sector, t.sectors);
        Bytes b = original;
        // Mostly damage the repaired structure and protect it again, so that the damage gets
        // past the update sequence check into the parsers behind it.
        const bool repair = pick(4) != 0 && ApplyFixups(b);
        // Aim at the parts in use: the attributes of a record, the entries of a block.
        std::size_t used = b.size();
        // For a record, the bytes in use at 24, capped at the buffer's size.
        if (repair && !t.indexBlock) used = std::min<std::size_t>(RecordAt<Le32>(b.data(), 24).get(), b.size());
        // For an index block, the header start at 24 plus the bytes in use held at 28, capped
        // likewise.
        if (repair && t.indexBlock) used = std::min<std::size_t>(24 + RecordAt<Le32>(b.data(), 28).get(), b.size());
        // A floor of 64 keeps pick's range above zero even when the used size reads as 0.
        used = std::max<std::size_t>(used, 64);
        std::vector<std::size_t> fields;  // starts of attributes or entries
        if (repair && !t.indexBlock) {
            std::vector<AttributeRef> attributes;
            // Its result is not checked; a record it cannot walk yields fewer fields or none.
            WalkAttributes(b, attributes);
            for (const AttributeRef& a : attributes) {
                fields.push_back(a.Offset);
                if (a.NonResident)
                    fields.push_back(a.RunListOffset);
                else
                    fields.push_back(a.ValueOffset);
            }
        }
        const std::size_t mutations = 1 + pick(4);
        for (std::size_t m = 0; m < mutations; ++m) {
            std::size_t at = pick(used);
            // Half the time, the mutation lands within 72 bytes after an attribute's start or its
            // value or run list, capped at the last used byte.
            if (!fields.empty() && pick(2) == 0) at = std::min(used - 1, fields[pick(fields.size())] + pick(72));
            switch (pick(5)) {
                case 0:
                    b[at] = static_cast<std::uint8_t>(random());
                    break;
                case 1:
                    b[at] ^= static_cast<std::uint8_t>(1u << pick(8));
                    break;
                case 2:
                    // Rounding down to an even offset stays inside the buffer once at + 2 fits.
                    if (at + 2 <= b.size())
                        Set16(b, at & ~std::size_t(1),
                              static_cast<std::uint16_t>(interesting[pick(std::size(interesting))]));
                    break;
                case 3:
                    // The 32-bit field is rounded down to a multiple of 4 in the same way.
                    if (at + 4 <= b.size()) Set32(b, at & ~std::size_t(3), interesting[pick(std::size(interesting))]);
                    break;
                default: {  // a stretch copied from elsewhere: repeated attributes, entries, runs
                    const std::size_t from = pick(used), length = 1 + pick(48);
                    // Both stretches must fit in the buffer, or nothing is copied.
                    if (from + length <= b.size() && at + length <= b.size())
                        std::copy(b.begin() + std::ptrdiff_t(from), b.begin() + std::ptrdiff_t(from + length),
                                  b.begin() + std::ptrdiff_t(at));
                }
            }
        }
        // Only a repaired buffer is protected again. An unrepaired one is written with its damage
        // as it stands.
        if (repair) ProtectFixups(b);
        WriteRaw(t.sector, b);
        Exercise();
        // The original bytes go back even after a failing round.
        WriteRaw(t.sector, original);
        if (HasFailure()) {
            ADD_FAILURE() << "round " << i << " at sector " << t.sector;
            // The first failing round stops the loop and names its round and sector.
            break;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The time the rounds took goes into the test's report.
    RecordProperty("seconds", std::to_string(seconds));
    // After the rounds every structure is back, so these counts must match the baseline.
    const Outcome after = Exercise();  // every structure is back
    EXPECT_EQ(after.journal, baseline_.journal);
    EXPECT_EQ(after.usedClusters, baseline_.usedClusters);
}

// The parsers alone over random and mutated bytes, many times faster than through the disk.
TEST(NtfsCorruptBytes, ParsersOverRandomBytesStayInsideTheirBuffers) {
    std::size_t iterations = 3000;
    // The environment's budget is multiplied by 20 here, since a round over bytes alone costs far
    // less than a round through the disk.
    if (const char* e = std::getenv("ZELVORIN_FUZZ_ITERATIONS")) iterations = 20 * std::strtoul(e, nullptr, 10);
    std::mt19937_64 random(0x4E544653);
    fstest::ClockGuard clock(true);
    for (std::size_t i = 0; i < iterations; ++i) {
        // Buffers of 1 to 1100 bytes, about two records' worth at most.
        const std::size_t size = 1 + random() % 1100;
        Bytes b(size);
        // Three bytes in four are below 16, small enough to read as plausible lengths, offsets and
        // counts.
        for (auto& c : b) c = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : random() % 16);
        // Half the buffers of at least 64 bytes start with a record or block signature, so they
        // get past the signature check.
        if (size >= 64 && random() % 2) std::memcpy(b.data(), random() % 2 ? "FILE" : "INDX", 4);

        Bytes fixed = b;
        // The result is ignored; the parsers run over whatever bytes it leaves.
        ApplyFixups(fixed);
        std::vector<AttributeRef> attributes;
        WalkAttributes(fixed, attributes);
        for (const AttributeRef& a : attributes) {
            std::vector<ClusterRun> runs;
            // The run list is decoded with a random limit between 1 and 100000.
            DecodeRunList(AttributeRunList(fixed, a), a.StartingVcn, 1 + random() % 100000, runs);
            ASSERT_LE(AttributeValue(fixed, a).size(), fixed.size());
        }
        std::vector<ClusterRun> runs;
        // The whole raw buffer is decoded as a run list, with either no limit or a limit of 1000.
        DecodeRunList(b, 0, random() % 2 ? ~0ull : 1000, runs);
        std::vector<NtfsIndexName> names;
        ParseIndexNode(b, names);
        PairFolderNames(names);

        Listing listing;
        // The buffer reversed stands in as the BACKUP side, and the last argument ranges over 0 to
        // 3.
        ParseFatSlotsOf(listing, b, Bytes(b.rbegin(), b.rend()), true, random() % 4);
        MergeByName(listing);
        SortListing(listing);
        MarkDifferences(listing);
        std::string longName;
        // The slot index can lie past the buffer's last whole slot.
        AssembleFatLongName(b, random() % (size / 32 + 2), longName);
        // Whatever the bytes, an assembled long name stays within 256 characters.
        ASSERT_LE(longName.size(), 256u);
    }
}

}  // namespace
}  // namespace zelvorin
