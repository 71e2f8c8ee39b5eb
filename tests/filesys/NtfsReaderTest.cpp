// The NTFS reader over builder-made volumes, judged by ntfs-3g's ntfsls: folders whose names
// live in the index root and in many index blocks, long names with and without short names,
// and volumes edited into the layouts NT leaves and mkntfs does not make: records with the
// update sequence at 42, a folder whose index allocation lives in an extension record named
// by an attribute list, and index blocks split over runs.
#include "fs/NtfsReader.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "disk/WriteFence.h"
#include "fs/ListingText.h"
#include "fs/NtfsRecords.h"
#include "fs/NtfsTime.h"
#include "fs/NtfsVolumeFiles.h"
#include "tests/filesys/FsTestDisks.h"
#include "tests/filesys/NtfsTestRecords.h"
#include "tests/support/MissingTools.h"

namespace zelvorin {
namespace {

using namespace testsupport;
using fstest::Bytes;

const char* const kNtfsDisk = R"({
  "cylinders": 20,
  "partitions": [
    {"fs": "ntfs", "cylinders": 18, "label": "NTDATA", "serial": "6A1F20C81F2A3B4C", "cluster_size": 1024,
     "items": [
       {"path": "BOOT.INI", "content": "[boot loader]\r\n", "attributes": "RHSA", "date": "1998-05-05 08:00:00"},
       {"path": "Users/Administrator/Annual Report 1998.doc", "size": 300000, "date": "1998-03-14 10:22:36"},
       {"path": "Users/Administrator/notes.txt", "content": "Call the bank.\r\n", "date": "1998-06-02 11:00:00"},
       {"path": "Users/Administrator/Long name only.txt", "content": "no 8.3 name", "dos": false},
       {"path": "Users/Administrator/posix name.txt", "content": "posix", "dos": false, "namespace": "posix"},
       {"path": "Users/Administrator/Budget Plan.xls", "content": "budget", "dos": "BUDGET.XLS"},
       {"path": "Users/Administrator/Y2K.TXT", "content": "y2k", "date": "2000-01-01 00:05:00"},
       {"path": "Journal/Entry {n} of the journal.log", "count": 150, "content": "entry {n}\r\n", "date": "1999-12-31 23:59:00"}
     ]}
  ]
})";

struct NtfsLsLine {
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    std::string name;
};

// `ntfsls -a -l -i [-x] -p PATH`, by record number ("." and ".." left out).
std::map<std::uint64_t, NtfsLsLine> Ntfsls(const std::string& volumeImage, const std::string& path, bool dosNames) {
    std::vector<std::string> argv = {"ntfsls", "-a", "-l", "-i", "-p", path, volumeImage};
    if (dosNames) argv.insert(argv.begin() + 1, "-x");
    const ToolResult r = RunTool(argv, {"TZ=UTC0"});
    EXPECT_TRUE(r.ok) << r.output;
    static const std::regex line(R"(^\s*(\d+)\s+(\d+)\s+(\w{3})\s+(\d+)\s+(\d\d):(\d\d)\s+(\d{4})\s(.+)$)");
    static const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    std::map<std::uint64_t, NtfsLsLine> lines;
    std::istringstream in(r.output);
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        if (!std::regex_match(text, m, line)) continue;
        NtfsLsLine l;
        l.inode = std::stoull(m[1]);
        l.size = std::stoull(m[2]);
        l.month = int(months.find(m[3].str()) / 3 + 1);
        l.day = std::stoi(m[4]);
        l.hour = std::stoi(m[5]);
        l.minute = std::stoi(m[6]);
        l.year = std::stoi(m[7]);
        l.name = m[8];
        if (l.name == "." || l.name == "..") continue;
        lines[l.inode] = l;
    }
    return lines;
}

// An 8.3 name: up to 8 characters, optionally a point and up to 3 more, no blanks.
bool IsShortName(const std::string& name) {
    static const std::regex shortName(R"(^[^ .]{1,8}(\.[^ .]{1,3})?$)");
    return std::regex_match(name, shortName);
}

// What the listing should hold for a folder, from ntfsls's two views of it.
struct Expected {
    std::string shortName, longName;
    NtfsLsLine line;
};
std::vector<Expected> ExpectedItems(const std::string& volumeImage, const std::string& path) {
    const auto shortNames = Ntfsls(volumeImage, path, true);
    const auto longNames = Ntfsls(volumeImage, path, false);
    std::vector<Expected> items;
    for (const auto& [inode, longLine] : longNames) {
        Expected e;
        e.line = longLine;
        auto s = shortNames.find(inode);
        // ntfsls shows a name of the POSIX space in both views, like one of the space of
        // names valid in both (which the builder gives to 8.3 names only).
        const bool posix = s != shortNames.end() && s->second.name == longLine.name && !IsShortName(longLine.name);
        if (s == shortNames.end() || posix) {
            e.shortName = longLine.name;  // no short name: listed under the long name
        } else {
            e.shortName = ShortNameCapitals(s->second.name);
            if (s->second.name != longLine.name) e.longName = longLine.name;
        }
        items.push_back(e);
    }
    return items;
}

// Lists the folder reached through the given short names (root when empty) on both sides.
Listing ListPath(const LogicalDrive& drive, const std::vector<std::string>& path) {
    Listing listing;
    ListNtfsRoot(listing, drive, {SourceHandle, TargetHandle});
    for (const std::string& name : path) {
        std::uint32_t dos = 0, backup = 0;
        for (const ListEntry& e : listing.Entries) {
            if (e.ShortName != name) continue;
            if (e.Flags & OnDos) dos = listing.Details[e.DosDetail].Location;
            if (e.Flags & OnBackup) backup = listing.Details[e.BackupDetail].Location;
        }
        EXPECT_TRUE(dos != 0 || backup != 0) << name;
        ClearListing(listing);
        ListNtfsFolder(listing, drive, {SourceHandle, TargetHandle}, dos, backup);
    }
    SortListing(listing);
    MarkDifferences(listing);
    return listing;
}

// Every expected item once, on both sides and equal; nothing else.
void ExpectListingMatches(const Listing& listing, const std::vector<Expected>& expected, const std::string& where) {
    SCOPED_TRACE(where);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(listing.Entries.size(), expected.size());
    for (const Expected& want : expected) {
        SCOPED_TRACE(want.shortName);
        const ListEntry* found = nullptr;
        for (const ListEntry& e : listing.Entries)
            if (e.ShortName == want.shortName) found = &e;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->Flags & (OnDos | OnBackup | Differs), OnDos | OnBackup);
        EXPECT_EQ(found->DosLongName, want.longName);
        EXPECT_EQ(found->BackupLongName, want.longName);
        EXPECT_EQ((found->Flags & DosHasLongName) != 0, !want.longName.empty());
        const FileDetail& d = listing.Details[found->DosDetail];
        EXPECT_EQ(d.Location, want.line.inode);
        EXPECT_EQ(d.Size, double(want.line.size));
        EXPECT_EQ(d.DateText,
                  FormatDateTextWithYearPart(want.line.day, want.line.month, ListingYearPart(want.line.year)));
        EXPECT_EQ(d.TimeText, FormatTimeText(want.line.hour, want.line.minute));
    }
}

class NtfsReaderOnBuiltDisk : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = fstest::MissingTools({"ntfsls", "mkntfs"});
        if (!missing.empty()) ZELVORIN_MISSING_TOOL() << "missing: " << missing;
        if (!CanBuildNtfs()) ZELVORIN_MISSING_TOOL() << "ntfs-fill is not built: " << NtfsFillProgram();
        ASSERT_TRUE(disks_.Build(kNtfsDisk)) << disks_.Error();
        drive_ = disks_.Drive(0);
    }

    // Compares every folder of the volume with ntfsls (on the DOS disk, or the edited one).
    void ExpectAllFoldersMatch(bool backupEdited = false) {
        const std::string volumeImage = disks_.Extract(0, backupEdited);
        fstest::HandleGuard handles;
        ASSERT_TRUE(disks_.Open());
        const struct {
            std::vector<std::string> path;
            const char* ntfsPath;
        } folders[] = {{{}, "/"}, {{"USERS", "ADMINI~1"}, "/Users/Administrator"}, {{"JOURNAL"}, "/Journal"}};
        for (const auto& f : folders)
            ExpectListingMatches(ListPath(drive_, f.path), ExpectedItems(volumeImage, f.ntfsPath), f.ntfsPath);
    }

    // The record number of a folder, by its ntfsls path.
    std::uint64_t RecordOf(const std::string& parent, const std::string& name) {
        for (const auto& [inode, line] : Ntfsls(disks_.Extract(0), parent, false))
            if (line.name == name) return inode;
        ADD_FAILURE() << "no " << name << " in " << parent;
        return 0;
    }

    // A read-write view of the BACKUP disk's volume, with its MFT map loaded.
    NtfsVolume EditBackup(DriveHandle& handle, MftMap& map) {
        handle = OpenDrive(PhysicalDriveName(1), DriveAccess::ReadWrite);
        EXPECT_NE(handle, InvalidDrive);
        NtfsVolume v = NtfsVolumeOf(drive_, BackupSide, handle);
        v.Map = nullptr;
        EXPECT_TRUE(LoadMftMap(v, map));
        v.Map = &map;
        return v;
    }

    fstest::ClockGuard clock_{true};
    fstest::DiskPair disks_;
    LogicalDrive drive_;
};

TEST_F(NtfsReaderOnBuiltDisk, ListsWhatNtfslsListsInEveryFolder) {
    // The journal needs index blocks: check that its index allocation holds several in use.
    {
        fstest::HandleGuard handles;
        ASSERT_TRUE(disks_.Open());
        const NtfsVolume v = NtfsVolumeOf(drive_, DosSide, SourceHandle);
        ASSERT_TRUE(LoadMftMap(drive_, DosSide, SourceHandle));
        NtfsFileRecords journal;
        ASSERT_TRUE(LoadFileRecords(v, RecordOf("/", "Journal"), journal));
        const auto allocation = FindAttribute(journal, AttrIndexAllocation, "$I30");
        ASSERT_EQ(allocation.size(), 1u);
        EXPECT_GE(allocation[0].Attribute->DataSize, 8u * 4096);
    }
    ExpectAllFoldersMatch();
}

TEST_F(NtfsReaderOnBuiltDisk, ChangesOnOneSideShowAsOneSidedOrDifferingEntries) {
    const char* changed = R"({
      "cylinders": 20,
      "partitions": [
        {"fs": "ntfs", "cylinders": 18, "label": "NTDATA", "serial": "6A1F20C81F2A3B4C", "cluster_size": 1024,
         "items": [
           {"path": "BOOT.INI", "content": "[boot loader]\r\n", "attributes": "RHSA", "date": "1998-05-05 08:00:00"},
           {"path": "Users/Administrator/Annual Report 1998.doc", "size": 300001, "date": "1998-03-15 10:22:36"},
           {"path": "Users/Administrator/notes.txt", "content": "Call the bank.\r\n", "date": "1998-06-02 11:00:00"},
           {"path": "Users/Administrator/Long name only.txt", "content": "no 8.3 name", "dos": false},
           {"path": "Users/Administrator/Budget Plan 1999.xls", "content": "budget", "dos": "BUDGET.XLS"},
           {"path": "Users/Administrator/New file.txt", "content": "new"}
         ]}
      ]
    })";
    fstest::DiskPair disks;
    ASSERT_TRUE(disks.Build(changed, kNtfsDisk)) << disks.Error();  // DOS changed since the backup
    fstest::HandleGuard handles;
    ASSERT_TRUE(disks.Open());
    const Listing l = ListPath(disks.Drive(0), {"USERS", "ADMINI~1"});
    std::map<std::string, const ListEntry*> byName;
    for (const ListEntry& e : l.Entries) byName[e.ShortName] = &e;
    ASSERT_TRUE(byName.count("ANNUAL~1.DOC") && byName.count("NOTES.TXT") && byName.count("BUDGET.XLS") &&
                byName.count("NEWFIL~1.TXT") && byName.count("Y2K.TXT") && byName.count("posix name.txt") &&
                byName.count("Long name only.txt"));
    EXPECT_EQ(byName["ANNUAL~1.DOC"]->Flags, OnDos | OnBackup | DosHasLongName | BackupHasLongName | Differs);
    EXPECT_EQ(byName["NOTES.TXT"]->Flags, OnDos | OnBackup);
    EXPECT_EQ(byName["Long name only.txt"]->Flags, OnDos | OnBackup);
    // Same short name, long name changed.
    EXPECT_EQ(byName["BUDGET.XLS"]->Flags, OnDos | OnBackup | DosHasLongName | BackupHasLongName | Differs);
    EXPECT_EQ(byName["BUDGET.XLS"]->DosLongName, "Budget Plan 1999.xls");
    EXPECT_EQ(byName["BUDGET.XLS"]->BackupLongName, "Budget Plan.xls");
    EXPECT_EQ(byName["NEWFIL~1.TXT"]->Flags, OnDos | DosHasLongName);
    EXPECT_EQ(byName["Y2K.TXT"]->Flags, OnBackup);
    EXPECT_EQ(byName["posix name.txt"]->Flags, OnBackup);
    EXPECT_EQ(l.Entries.size(), 7u);
}

TEST_F(NtfsReaderOnBuiltDisk, WithoutACopyOnlyTheDosSideIsListed) {
    fstest::HandleGuard handles;
    ASSERT_TRUE(disks_.Open());
    drive_.Flags &= ~FlagBackedUp;
    const Listing l = ListPath(drive_, {"USERS", "ADMINI~1"});
    ASSERT_EQ(l.Entries.size(), 6u);
    for (const ListEntry& e : l.Entries) EXPECT_EQ(e.Flags & (OnDos | OnBackup), OnDos) << e.ShortName;
}

TEST_F(NtfsReaderOnBuiltDisk, RecordsWithTheNtEraUpdateSequenceReadTheSame) {
    // Rewrite the root, a folder and the MFT's own record with the update sequence at 42, as
    // NT 4.0 writes it, on the BACKUP disk; ntfs-3g reads both layouts too.
    DriveHandle handle;
    MftMap map;
    {
        WriteFence fixture("test fixture");
        fixture.AllowWholeDrive(2);
        const NtfsVolume v = EditBackup(handle, map);
        for (std::uint64_t record :
             {MftRecordMft, MftRecordRoot, RecordOf("/Users", "Administrator"), RecordOf("/", "Journal")}) {
            Bytes b;
            ASSERT_TRUE(ReadMftRecord(v, record, b)) << record;
            auto& header = RecordAt<MftRecordHeader>(b.data());
            ASSERT_EQ(header.Multi.UpdateSequenceOffset.get(), 48);
            ASSERT_GE(header.FirstAttributeOffset.get(), 48);
            header.Multi.UpdateSequenceOffset.set(42);
            RecordAt<Le16>(b.data(), 42).set(0x0101);
            ASSERT_TRUE(WriteMftRecord(v, record, b)) << record;
        }
        // The MFT's mirror keeps record 0 as it is in the MFT.
        Bytes first(1024);
        ASSERT_TRUE(ReadSectorsAt(handle, v.Base + v.MftSector, first, 2));
        ASSERT_TRUE(WriteSectorsAt(handle, v.Base + drive_.MftMirrorSector, first, 2));
        CloseDrive(handle);
    }
    const Bytes root = ReadSectors(disks_.BackupImage(), drive_.BackupBootSector + drive_.MftSector + 5 * 2, 1);
    ASSERT_EQ(RecordAt<Le16>(root.data(), 4).get(), 42);
    ASSERT_EQ(RecordAt<Le16>(root.data(), 510).get(), 0x0101);
    ExpectAllFoldersMatch(true);
}

TEST_F(NtfsReaderOnBuiltDisk, AFolderWhoseIndexAllocationLivesInAnExtensionRecordIsListedWhole) {
    // Move the journal's index allocation into record 20, a free record of the first MFT run.
    const std::uint64_t folder = RecordOf("/", "Journal");
    const std::uint64_t extensionNumber = 20;
    DriveHandle handle;
    MftMap map;
    {
        WriteFence fixture("test fixture");
        fixture.AllowWholeDrive(2);
        const NtfsVolume v = EditBackup(handle, map);
        EXPECT_EQ(fstest::MoveIndexAllocationToExtension(v, folder, extensionNumber), "");
        CloseDrive(handle);
    }
    // The folder's record no longer holds the allocation itself.
    {
        fstest::HandleGuard handles;
        ASSERT_TRUE(disks_.Open());
        const NtfsVolume v = NtfsVolumeOf(drive_, BackupSide, TargetHandle);
        Bytes b;
        std::vector<AttributeRef> attributes;
        ASSERT_TRUE(ReadMftRecord(v, folder, b) && WalkAttributes(b, attributes));
        for (const AttributeRef& a : attributes) EXPECT_NE(a.Type, AttrIndexAllocation);
    }
    ExpectAllFoldersMatch(true);
}

TEST_F(NtfsReaderOnBuiltDisk, IndexBlocksSplitOverRunsAreReadWhole) {
    // With 1 KiB clusters a 4 KiB index block is four clusters. Move the journal's index
    // allocation to free clusters as runs of 1, 3, 2, 6, 1, 3, 2, 6, ... clusters, one free
    // cluster apart: blocks now start and end inside runs and span up to three of them.
    const std::uint64_t folder = RecordOf("/", "Journal");
    DriveHandle handle;
    MftMap map;
    {
        WriteFence fixture("test fixture");
        fixture.AllowWholeDrive(2);
        const NtfsVolume v = EditBackup(handle, map);
        ASSERT_EQ(v.SectorsPerCluster, 2u);
        Bytes record;
        std::vector<AttributeRef> attributes;
        ASSERT_TRUE(ReadMftRecord(v, folder, record) && WalkAttributes(record, attributes));
        std::vector<Bytes> raw;
        std::size_t allocationIndex = attributes.size();
        std::vector<ClusterRun> runs;
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            raw.push_back(fstest::RawAttribute(record, attributes[i]));
            if (attributes[i].Type == AttrIndexAllocation) {
                allocationIndex = i;
                ASSERT_TRUE(DecodeRunList(AttributeRunList(record, attributes[i]), 0, v.TotalClusters, runs));
            }
        }
        ASSERT_LT(allocationIndex, attributes.size());
        const std::uint64_t clusters = runs.back().Vcn + runs.back().Length;
        ASSERT_GE(clusters, 16u);
        Bytes data;
        ASSERT_TRUE(ReadRunData(v, runs, clusters * 1024, data));

        // Free clusters from the end of the volume's bitmap downwards.
        std::vector<std::uint8_t> bitmap;
        ASSERT_TRUE(ReadVolumeBitmap(v, bitmap));
        std::vector<std::uint64_t> free;
        for (std::uint64_t c = v.TotalClusters; c-- > 0 && free.size() < 4 * clusters;)
            if (!(bitmap[c / 8] & (1u << (c % 8)))) free.push_back(c);
        std::sort(free.begin(), free.end());
        ASSERT_GE(free.size(), 4 * clusters);
        const std::uint64_t start = free.front();
        for (std::size_t i = 1; i < free.size(); ++i) ASSERT_EQ(free[i], start + i);  // one free stretch

        std::vector<ClusterRun> moved;
        const std::uint64_t pattern[] = {1, 3, 2, 6};
        std::uint64_t vcn = 0, lcn = start;
        for (std::size_t k = 0; vcn < clusters; ++k) {
            const std::uint64_t n = std::min(pattern[k % 4], clusters - vcn);
            moved.push_back({vcn, n, lcn, false});
            ASSERT_TRUE(WriteSectorsAt(
                handle, v.Base + lcn * 2,
                Bytes(data.begin() + std::ptrdiff_t(vcn * 1024), data.begin() + std::ptrdiff_t((vcn + n) * 1024)),
                std::uint32_t(n * 2)));
            vcn += n;
            lcn += n + 1;
        }
        ASSERT_GT(moved.size(), 6u);
        raw[allocationIndex] = fstest::WithRunList(raw[allocationIndex], fstest::EncodeRunList(moved));
        ASSERT_TRUE(WriteMftRecord(v, folder, fstest::RebuildRecord(record, raw)));
        CloseDrive(handle);
    }
    ExpectAllFoldersMatch(true);
}

}  // namespace
}  // namespace zelvorin
