// The FAT reader over disks: cluster chains walked in lock step on hand-made images (uneven,
// looping and broken chains), and a builder-made FAT16 partition listed exactly as mtools
// lists it.
#include "fs/FatReader.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "disk/BootRecords.h"
#include "fs/FatImages.h"
#include "fs/FatNames.h"
#include "fs/ListingText.h"
#include "tests/filesys/FatTestSlots.h"
#include "tests/filesys/FsTestDisks.h"
#include "tests/support/TestFolder.h"
#include "tests/support/MissingTools.h"

namespace zelvorin {
namespace {

using namespace testsupport;
using fstest::Bytes;
using fstest::Slot;
using fstest::WithLongName;
using Slots = std::vector<FatDirectorySlot>;

// A tiny FAT16 layout with 512-byte clusters: FAT at sector 1 (one sector, 256 entries), root
// at sector 3, cluster c at sector 2 + c, fifty clusters. The DOS and BACKUP disks have the
// same layout; the copy's boot sector (which its reader goes by) says so.
class HandMadeFat : public ::testing::Test {
protected:
    // Both images are 64 sectors and are loaded as physical drives 0 and 1; the drive fields are
    // set by hand, and only the BACKUP image receives a boot sector.
    void SetUp() override {
        dos_ = folder_.File("dos.img");
        backup_ = folder_.File("backup.img");
        CreateImage(dos_, 64);
        CreateImage(backup_, 64);
        std::string error;
        ASSERT_TRUE(platform::LoadMachine(WriteMachineFile(folder_, {dos_, backup_}), error)) << error;
        drive_.PartitionType = 6;
        // FlagBackedUp is what makes the BACKUP side be read; the root test drops it to show that
        // TargetFat then stays empty.
        drive_.Flags = FlagPaired | FlagBackedUp;
        drive_.SectorsPerCluster = 1;
        drive_.SectorsPerFat = 1;
        drive_.BackupSectorsPerFat = 1;
        drive_.Fat1Sector = drive_.BackupFat1Sector = 1;
        drive_.RootSector = drive_.BackupRootSector = 3;
        drive_.RootDirSectors = 1;
        drive_.DataSector = drive_.BackupDataSector = 4;
        drive_.TotalClusters = 50;
        drive_.BackupTotalClusters = 50;
        drive_.BackupBootSector = 0;
        drive_.BackupTotalSectors = 64;
        // The boot sector describes the same layout: 1 reserved sector, two one-sector FATs and 16
        // root entries (one sector) put data at sector 4, and 54 - 4 leaves 50 clusters, matching
        // TotalClusters.
        Sector boot(512, 0);
        auto& b = RecordAt<FatBootSector>(boot.data());
        b.BytesPerSector.set(512);
        b.SectorsPerCluster = 1;
        b.ReservedSectors.set(1);
        b.FatCount = 2;
        b.RootEntries.set(16);
        b.TotalSectors16.set(54);
        b.SectorsPerFat.set(1);
        b.Signature.set(BootSignature);
        WriteImageSector(backup_, 0, boot);
    }

    // Entry k is a little-endian 16-bit value at byte 2k of sector 1, so one sector holds 256
    // entries. The first two entries are filled, and any entry not given stays 0.
    void WriteFat(const std::string& image, const std::map<int, std::uint16_t>& entries) {
        Sector fat(512, 0);
        fat[0] = 0xF8;
        fat[1] = fat[2] = fat[3] = 0xFF;
        for (const auto& [k, v] : entries) RecordAt<Le16>(fat.data(), 2 * std::size_t(k)).set(v);
        WriteImageSector(image, 1, fat);
    }
    // Cluster c is written to image sector 2 + c, so cluster 2 lands on DataSector 4; the slots
    // are padded to a full 512-byte sector.
    void WriteCluster(const std::string& image, int cluster, const Slots& slots) {
        WriteImageSector(image, 2 + std::uint64_t(cluster), Bytes(slots, 512));
    }

    // Lists the root (which loads the FATs), then the folder at the given first clusters.
    Listing ListFolder(std::uint32_t dosCluster, std::uint32_t backupCluster) {
        fstest::HandleGuard handles;
        SourceHandle = OpenDrive(PhysicalDriveName(0), DriveAccess::Read);
        TargetHandle = OpenDrive(PhysicalDriveName(1), DriveAccess::Read);
        Listing listing;
        // The root must be listed first because that loads SourceFat and TargetFat; ClearListing
        // then drops the root entries, so only the folder's entries remain.
        ListFatRoot(listing, drive_, {SourceHandle, TargetHandle});
        ClearListing(listing);
        ListFatFolder(listing, drive_, {SourceHandle, TargetHandle}, dosCluster, backupCluster);
        return listing;
    }

    // Each entry becomes its trimmed short name, then "d" when it is on DOS and "b" when it is on
    // BACKUP, then a space, for example "ALPHA.TXTdb ".
    static std::string Names(const Listing& l) {
        std::string s;
        for (const ListEntry& e : l.Entries) {
            s += TrimTrailingBlanks(e.ShortName);
            s += (e.Flags & OnDos) ? "d" : "";
            s += (e.Flags & OnBackup) ? "b" : "";
            s += " ";
        }
        return s;
    }

    TestFolder folder_;
    std::string dos_, backup_;
    LogicalDrive drive_;
};

// ALPHA and BETA sit in different slots on the two sides but merge into one entry by name. The
// volume label is not listed, and each FAT holds 512 / 2 = 256 entries.
TEST_F(HandMadeFat, RootListsBothSidesAndMergesMovedNames) {
    WriteFat(dos_, {});
    WriteFat(backup_, {});
    WriteImageSector(
        dos_, 3, Bytes({Slot("VOLUME     ", AttributeVolumeLabel, 0), Slot("ALPHA   TXT"), Slot("BETA    TXT")}, 512));
    WriteImageSector(backup_, 3, Bytes({Slot("BETA    TXT"), Slot("ALPHA   TXT"), Slot("GAMMA   TXT")}, 512));
    fstest::HandleGuard handles;
    SourceHandle = OpenDrive(PhysicalDriveName(0), DriveAccess::Read);
    TargetHandle = OpenDrive(PhysicalDriveName(1), DriveAccess::Read);
    Listing listing;
    ListFatRoot(listing, drive_, {SourceHandle, TargetHandle});
    EXPECT_EQ(Names(listing), "ALPHA.TXTdb BETA.TXTdb GAMMA.TXTb ");
    EXPECT_EQ(SourceFat.size(), 256u);
    EXPECT_EQ(TargetFat.size(), 256u);

    drive_.Flags = FlagPaired;  // no copy: the BACKUP disk is not read
    ClearListing(listing);
    ListFatRoot(listing, drive_, {SourceHandle, TargetHandle});
    EXPECT_EQ(Names(listing), "ALPHA.TXTd BETA.TXTd ");
    EXPECT_TRUE(TargetFat.empty());
}

// The DOS chain is 2→3 and the BACKUP chain is only 2, so THREE shows on DOS alone and STALE in
// the BACKUP's cluster 3 is never read. The "." slot is not listed.
TEST_F(HandMadeFat, ALongerDosChainKeepsListingAfterTheBackupChainEnds) {
    WriteFat(dos_, {{2, 3}, {3, 0xFFFF}});
    WriteFat(backup_, {{2, 0xFFFF}});
    WriteCluster(dos_, 2, {Slot(".          ", AttributeFolder), Slot("ONE     TXT"), Slot("TWO     TXT")});
    WriteCluster(dos_, 3, {Slot("THREE   TXT")});
    WriteCluster(backup_, 2, {Slot(".          ", AttributeFolder), Slot("ONE     TXT"), Slot("TWO     TXT")});
    WriteCluster(backup_, 3, {Slot("STALE   TXT")});  // not in the BACKUP chain
    const Listing l = ListFolder(2, 2);
    EXPECT_EQ(Names(l), "ONE.TXTdb TWO.TXTdb THREE.TXTd ");
    // The listing records each side's starting cluster.
    EXPECT_EQ(l.DosFolder, 2u);
    EXPECT_EQ(l.BackupFolder, 2u);
}

// A DOS cluster of 0 means the folder exists on the BACKUP side only, so its single cluster 5 is
// listed as BACKUP-only.
TEST_F(HandMadeFat, AFolderOnOneSideOnlyListsThatSide) {
    WriteFat(dos_, {});
    WriteFat(backup_, {{5, 0xFFF8}});
    WriteCluster(backup_, 5, {Slot("OLD     TXT")});
    EXPECT_EQ(Names(ListFolder(0, 5)), "OLD.TXTb ");
}

// With 50 clusters the valid numbers run 2-51, so 60 is past the partition and 0x2000 is past the
// 256-entry FAT. Every case rewrites only the DOS FAT and lists the DOS side alone, so a loop
// lists A and B once each, and a bad start lists nothing.
TEST_F(HandMadeFat, DamagedChainsEndWithoutRepeatingOrLeavingTheFat) {
    struct Case {
        const char* what;
        std::map<int, std::uint16_t> fat;
        std::uint32_t start;
        const char* expected;
    } cases[] = {
        {"loop back to the start", {{2, 3}, {3, 2}}, 2, "A.TXTd B.TXTd "},
        {"cluster pointing to itself", {{2, 2}}, 2, "A.TXTd "},
        {"successor beyond the FAT", {{2, 0x2000}}, 2, "A.TXTd "},
        {"successor beyond the partition", {{2, 60}}, 2, "A.TXTd "},
        {"successor 1", {{2, 1}}, 2, "A.TXTd "},
        {"bad-cluster mark ends the chain", {{2, 0xFFF7}}, 2, "A.TXTd "},
        {"successor 0 ends the chain", {{2, 0}}, 2, "A.TXTd "},
        {"start beyond the FAT", {}, 0x9000, ""},
        {"start at cluster 1", {}, 1, ""},
    };
    WriteCluster(dos_, 2, {Slot("A       TXT")});
    WriteCluster(dos_, 3, {Slot("B       TXT")});
    for (const Case& c : cases) {
        WriteFat(dos_, c.fat);
        EXPECT_EQ(Names(ListFolder(c.start, 0)), c.expected) << c.what;
    }
}

// Fourteen zeroed slots plus two long-name slots fill the 16 slots of a 512-byte cluster exactly,
// so the short slot must open cluster 3. Slots 1-13 stay zeroed, yet the listing still reaches
// cluster 3.
TEST_F(HandMadeFat, ALongNameStartingInThePreviousClusterIsAssembledWhole) {
    // Cluster 2 ends with the two long-name slots of a file whose short slot opens cluster 3.
    Slots first(14, FatDirectorySlot{});
    first[0] = Slot("FIRST   TXT");
    const Slots named = WithLongName("A name split over clusters", Slot("ANAMES~1TXT"));
    // The 26-character name needs two long-name slots, and the short slot comes after them.
    ASSERT_EQ(named.size(), 3u);
    first.push_back(named[0]);
    first.push_back(named[1]);
    WriteFat(dos_, {{2, 3}, {3, 0xFFFF}});
    WriteFat(backup_, {});
    WriteCluster(dos_, 2, first);
    WriteCluster(dos_, 3, {named[2]});
    const Listing l = ListFolder(2, 0);
    ASSERT_EQ(Names(l), "FIRST.TXTd ANAMES~1.TXTd ");
    EXPECT_EQ(TrimTrailingBlanks(l.Entries[1].DosLongName), "A name split over clusters");
    EXPECT_TRUE(l.Entries[1].Flags & DosHasLongName);
}

// One line of `mdir -a`: name, extension, size (or a folder), date, time, long name.
struct MdirLine {
    std::string shortName;  // as the listing keeps it: 12 characters, in capitals
    bool folder = false;
    double size = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    std::string longName;
};

// Lines that do not match the pattern, such as headers and totals, are skipped. The 8+3 name is
// uppercased and put through FatShortName, so it compares directly with the listing's ShortName.
// "." and "..", and files of size 0, are dropped because the listing never shows them.
std::vector<MdirLine> ParseMdir(const std::string& output) {
    // The groups are base, extension, size or <DIR>, year, month, day, hour (one or more digits),
    // minute and an optional long name.
    static const std::regex line(R"(^(.{8}) (.{3}) +(<DIR>|\d+) +(\d{4})-(\d\d)-(\d\d) +(\d+):(\d\d) ?(?: (.*))?$)");
    std::vector<MdirLine> lines;
    std::istringstream in(output);
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        if (!std::regex_match(text, m, line)) continue;
        FatDirectorySlot slot{};
        std::string name = m[1].str() + m[2].str();
        // Uppercasing lets a lower-case 8.3 name such as readme.txt match the capitals the listing
        // keeps.
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::memcpy(slot.BaseName, name.data(), 8);
        std::memcpy(slot.Extension, name.data() + 8, 3);
        MdirLine l;
        l.shortName = FatShortName(slot);
        l.folder = m[3] == "<DIR>";
        l.size = l.folder ? 0 : std::stod(m[3]);
        l.year = std::stoi(m[4]);
        l.month = std::stoi(m[5]);
        l.day = std::stoi(m[6]);
        l.hour = std::stoi(m[7]);
        l.minute = std::stoi(m[8]);
        l.longName = m[9];
        // The check matches "." or ".." followed by a blank, so a name such as .HIDDEN is not
        // skipped.
        if (l.shortName.starts_with(". ") || l.shortName.starts_with(".. ")) continue;
        if (!l.folder && l.size == 0) continue;  // no cluster: never listed
        lines.push_back(l);
    }
    return lines;
}

// The 45 names in Many are 42 or 43 characters long, four long-name slots plus one short slot
// each, so 45 × 5 × 32 = 7200 bytes of slots, more than fourteen 512-byte sectors.
const char* const kFatDisk = R"({
  "cylinders": 14,
  "partitions": [
    {"fs": "fat16", "cylinders": 12, "label": "DRIVE C", "serial": "1E5C-0A01",
     "items": [
       {"path": "CONFIG.SYS", "content": "FILES=40\r\n", "date": "1997-11-20 09:15:37", "attributes": "RHSA"},
       {"path": "readme.txt", "content": "lower case 8.3", "date": "1998-01-02 03:04:06"},
       {"path": "LATE.TXT", "content": "afternoon", "date": "1999-12-31 23:59:58"},
       {"path": "Y2K.TXT", "content": "new year", "date": "2000-01-01 00:05:00"},
       {"path": "empty.txt"},
       {"path": "My Documents", "folder": true, "date": "1998-01-05 10:00:00"},
       {"path": "My Documents/Annual Report 1998.doc", "size": 20000, "date": "1998-03-14 10:22:36", "attributes": "RA"},
       {"path": "My Documents/A name of exactly 26 chars.txt", "content": "26"},
       {"path": "Many/File number {n} with a rather long name.text", "count": 45, "content": "file {n}"}
     ]}
  ]
})";

// For each folder, mdir's output is the expected list. The folder's first cluster is taken from
// the root listing by short name, and that folder is then listed. The disk is built from one
// description, so both sides must agree on every entry.
TEST(FatReaderOnBuiltDisk, ListsWhatMtoolsListsInEveryFolder) {
    const std::string missing = fstest::MissingTools({"mdir", "mkfs.fat", "mcopy"});
    if (!missing.empty()) ZELVORIN_MISSING_TOOL() << "missing: " << missing;
    fstest::DiskPair disks;
    ASSERT_TRUE(disks.Build(kFatDisk)) << disks.Error();
    fstest::ClockGuard clock(true);
    const LogicalDrive drive = disks.Drive(0);
    const std::string partition = disks.Extract(0);

    struct Folder {
        const char* mtoolsPath;
        const char* longPath;
    } folders[] = {{"::/", ""}, {"::/My Documents", "MYDOCU~1"}, {"::/Many", "MANY"}};
    Listing root;
    for (const Folder& f : folders) {
        const ToolResult mdir =
            RunTool({"mdir", "-a", "-i", partition, f.mtoolsPath}, {"TZ=UTC0", "MTOOLS_SKIP_CHECK=1"});
        ASSERT_TRUE(mdir.ok) << mdir.output;
        const std::vector<MdirLine> expected = ParseMdir(mdir.output);
        ASSERT_FALSE(expected.empty()) << mdir.output;

        fstest::HandleGuard handles;
        ASSERT_TRUE(disks.Open());
        Listing listing;
        ListFatRoot(listing, drive, {SourceHandle, TargetHandle});
        // The root has an empty path and uses the root listing as it is; a cluster still 0
        // afterwards means the short name was not found.
        if (f.longPath[0] != '\0') {
            std::uint32_t cluster = 0;
            for (const ListEntry& e : listing.Entries)
                if (TrimTrailingBlanks(e.ShortName) == f.longPath) cluster = listing.Details[e.DosDetail].Location;
            ASSERT_NE(cluster, 0u) << f.longPath;
            ClearListing(listing);
            ListFatFolder(listing, drive, {SourceHandle, TargetHandle}, cluster, cluster);
        }
        // The ordering check at the end relies on SortListing, and the Differs flag checked per
        // entry relies on MarkDifferences.
        SortListing(listing);
        MarkDifferences(listing);

        ASSERT_EQ(listing.Entries.size(), expected.size()) << f.mtoolsPath << "\n" << mdir.output;
        for (const MdirLine& want : expected) {
            const ListEntry* found = nullptr;
            for (const ListEntry& e : listing.Entries)
                if (e.ShortName == want.shortName) found = &e;
            ASSERT_NE(found, nullptr) << "[" << want.shortName << "] in " << f.mtoolsPath;
            SCOPED_TRACE(want.shortName);
            // A byte copy: every name on both sides, equal.
            EXPECT_EQ(found->Flags & (OnDos | OnBackup | Differs), OnDos | OnBackup);
            // Attributes, size, date, time and long name are all read from the DOS side's detail;
            // the long names of the two sides are then checked for equality.
            const FileDetail& d = listing.Details[found->DosDetail];
            EXPECT_EQ((d.Attributes & 0x10) != 0, want.folder);
            EXPECT_EQ(d.Size, want.size);
            // The expected texts go through FormatDateText and FormatTimeText, so they follow the
            // same date and time settings as the listing.
            EXPECT_EQ(d.DateText, FormatDateText(want.day, want.month, want.year));
            EXPECT_EQ(d.TimeText, FormatTimeText(want.hour, want.minute));
            EXPECT_EQ(TrimTrailingBlanks(found->DosLongName), want.longName);
            EXPECT_EQ((found->Flags & DosHasLongName) != 0, !want.longName.empty());
            EXPECT_EQ(found->DosLongName, found->BackupLongName);
        }
        // Folders first, then files, each in character order.
        for (std::size_t i = 1; i < listing.Entries.size(); ++i) {
            // A folder followed by a file gives true > false; otherwise both entries must be of
            // the same kind and strictly ascending by short name.
            const bool prevFolder = IsFolderEntry(listing, listing.Entries[i - 1]);
            const bool folder = IsFolderEntry(listing, listing.Entries[i]);
            EXPECT_TRUE(prevFolder > folder ||
                        (prevFolder == folder && listing.Entries[i - 1].ShortName < listing.Entries[i].ShortName));
        }
    }
}

// The two sides come from two descriptions, so a rename shows as one DOS-only and one BACKUP-only
// entry, and an edit keeps a single entry marked Differs.
TEST(FatReaderOnBuiltDisk, ChangesSinceTheBackupShowAsOneSidedOrDifferingEntries) {
    const std::string missing = fstest::MissingTools({"mkfs.fat", "mcopy"});
    if (!missing.empty()) ZELVORIN_MISSING_TOOL() << "missing: " << missing;
    // The BACKUP disk holds the state of the last backup; the DOS disk was changed since.
    const char* backup = R"({"cylinders": 14, "partitions": [{"fs": "fat16", "cylinders": 12, "items": [
        {"path": "KEPT.TXT", "content": "same", "date": "1998-02-02 10:00:00"},
        {"path": "EDITED.TXT", "content": "old", "date": "1998-02-02 10:00:00"},
        {"path": "OLDNAME.TXT", "content": "renamed", "date": "1998-02-02 10:00:00"},
        {"path": "Report for the board.doc", "content": "board", "date": "1998-02-02 10:00:00"}]}]})";
    const char* dos = R"({"cylinders": 14, "partitions": [{"fs": "fat16", "cylinders": 12, "items": [
        {"path": "KEPT.TXT", "content": "same", "date": "1998-02-02 10:00:00"},
        {"path": "EDITED.TXT", "content": "newer", "date": "1998-03-03 11:30:00"},
        {"path": "NEWNAME.TXT", "content": "renamed", "date": "1998-02-02 10:00:00"},
        {"path": "Report for the board.doc", "content": "board", "date": "1998-02-02 10:00:00"}]}]})";
    fstest::DiskPair disks;
    // The first description builds the DOS disk and the second builds the BACKUP disk.
    ASSERT_TRUE(disks.Build(dos, backup)) << disks.Error();
    fstest::ClockGuard clock(false);
    fstest::HandleGuard handles;
    ASSERT_TRUE(disks.Open());
    Listing listing;
    ListFatRoot(listing, disks.Drive(0), {SourceHandle, TargetHandle});
    SortListing(listing);
    MarkDifferences(listing);
    std::map<std::string, std::uint8_t> flags;
    for (const ListEntry& e : listing.Entries) flags[TrimTrailingBlanks(e.ShortName)] = e.Flags;
    EXPECT_EQ(flags["KEPT.TXT"], OnDos | OnBackup);
    EXPECT_EQ(flags["EDITED.TXT"], OnDos | OnBackup | Differs);
    EXPECT_EQ(flags["NEWNAME.TXT"], OnDos);
    EXPECT_EQ(flags["OLDNAME.TXT"], OnBackup);
    // The long-named file gets a generated short alias and carries a long name on both sides; five
    // names in all means no entry is duplicated or lost.
    EXPECT_EQ(flags["REPORT~1.DOC"], OnDos | OnBackup | DosHasLongName | BackupHasLongName);
    EXPECT_EQ(flags.size(), 5u);
}

}  // namespace
}  // namespace zelvorin
