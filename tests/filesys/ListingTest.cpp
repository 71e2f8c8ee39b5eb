// The two-sided listing built from pairs of FAT folder buffers, and its post-processing.
#include "fs/Listing.h"

#include <gtest/gtest.h>

#include "fs/FatNames.h"
#include "fs/FatReader.h"
#include "state/Settings.h"
#include "tests/filesys/FatTestSlots.h"

namespace zelvorin {
namespace {

using fstest::Bytes;
using fstest::Slot;
using fstest::WithLongName;
using Slots = std::vector<FatDirectorySlot>;

// Both buffers are padded to the longer side's length, so the parser always sees two folders of
// equal size. The result is then merged by name.
Listing Parse(const Slots& dos, const Slots& backup, bool hasCopy = true) {
    Listing listing;
    // For example, three DOS slots and one BACKUP slot give 96 bytes each, with the BACKUP buffer
    // ending in zeros.
    const std::size_t size = std::max(dos.size(), backup.size()) * 32;
    const auto d = Bytes(dos, size);
    const auto b = Bytes(backup, size);
    ParseFatSlotsOf(listing, d, b, hasCopy);
    MergeByName(listing);
    return listing;
}

// Each entry becomes its trimmed short name, then d and/or b for the sides it is on, then a blank,
// as in "README.TXTdb ".
std::string Names(const Listing& l) {
    std::string s;
    for (const ListEntry& e : l.Entries) {
        s += TrimTrailingBlanks(e.ShortName);
        s += (e.Flags & OnDos) ? "d" : "";
        s += (e.Flags & OnBackup) ? "b" : "";
        s += " ";
    }
    return s;
}

TEST(ListingTest, SameNamesAtTheSamePositionsPairWithoutMerging) {
    const Slots slots = {Slot("README  TXT", AttributeArchive, 5, 10), Slot("DOS        ", AttributeFolder, 6, 0)};
    // Identical folders pair every name at its own position, so merging adds nothing.
    const Listing l = Parse(slots, slots);
    EXPECT_EQ(Names(l), "README.TXTdb DOSdb ");
    EXPECT_EQ(l.MergeState, MergeNothingAdded);
    // Each entry found on both sides has one detail per side, so two entries give four, reached
    // through DosDetail and BackupDetail.
    ASSERT_EQ(l.Details.size(), 4u);
    EXPECT_EQ(l.Details[l.Entries[0].DosDetail].Location, 5u);
    EXPECT_EQ(l.Details[l.Entries[0].BackupDetail].Size, 10.0);
    EXPECT_EQ(l.Details[l.Entries[1].DosDetail].Attributes, AttributeFolder);
}

TEST(ListingTest, ARenamedFileGivesTwoOneSidedEntries) {
    // Different names at the same position do not pair. Each becomes a one-sided entry.
    const Listing l = Parse({Slot("NEWNAME TXT")}, {Slot("OLDNAME TXT")});
    EXPECT_EQ(Names(l), "NEWNAME.TXTd OLDNAME.TXTb ");
    EXPECT_EQ(l.MergeState, MergeBackupOnly);
}

TEST(ListingTest, NamesAtDifferentPositionsAreMergedInOrder) {
    const Listing l = Parse(
        {Slot("FIRST   TXT", AttributeArchive, 2), Slot("SECOND  TXT", AttributeArchive, 3), Slot("ONLYDOS TXT")},
        {Slot("SECOND  TXT", AttributeArchive, 7), Slot("ONLYBAK TXT"), Slot("FIRST   TXT", AttributeArchive, 9)});
    EXPECT_EQ(Names(l), "FIRST.TXTdb SECOND.TXTdb ONLYBAK.TXTb ONLYDOS.TXTd ");
    EXPECT_EQ(l.MergeState, MergePaired);
    // BACKUP locations 9 and 7 show that each name took the BACKUP slot of its own name, not the
    // slot at its position.
    EXPECT_EQ(l.Details[l.Entries[0].BackupDetail].Location, 9u);
    EXPECT_EQ(l.Details[l.Entries[1].BackupDetail].Location, 7u);
}

TEST(ListingTest, ANameFoundTwiceOnTheDosSideKeepsBothEntries) {
    // A damaged folder with the same name twice: merging pairs only with BACKUP-only entries.
    const Listing l = Parse({Slot("TWICE   TXT", AttributeArchive, 2), Slot("TWICE   TXT", AttributeArchive, 3)},
                            {Slot("OTHER   TXT"), Slot("THIRD   TXT")});
    // Nothing pairs, so each TWICE stays DOS-only and the entries keep their position order.
    EXPECT_EQ(Names(l), "TWICE.TXTd OTHER.TXTb TWICE.TXTd THIRD.TXTb ");
}

TEST(ListingTest, UnlistableSlotsNeitherAppearNorStopTheScan) {
    FatDirectorySlot deleted = Slot("XGONE   TXT");
    deleted.BaseName[0] = SlotDeleted;
    // None of these is listed: an empty file with no cluster, a volume label, an empty slot, a
    // deleted slot and the two dot folders.
    Slots slots = {Slot("EMPTY   TXT", AttributeArchive, 0, 0),
                   Slot("MY DISK    ", AttributeVolumeLabel, 0),
                   FatDirectorySlot{},
                   deleted,
                   Slot(".          ", AttributeFolder),
                   Slot("..         ", AttributeFolder)};
    const Slots named = WithLongName("A long file name.txt", Slot("ALONGF~1TXT"));
    slots.insert(slots.end(), named.begin(), named.end());
    // A second empty slot before LAST shows that the scan goes on past it.
    slots.push_back(FatDirectorySlot{});
    slots.push_back(Slot("LAST    TXT"));
    const Listing l = Parse(slots, {}, false);
    EXPECT_EQ(Names(l), "ALONGF~1.TXTd LAST.TXTd ");
    // The flags are exactly DOS side only plus a long name.
    EXPECT_EQ(l.Entries[0].Flags, OnDos | DosHasLongName);
    EXPECT_EQ(TrimTrailingBlanks(l.Entries[0].DosLongName), "A long file name.txt");
    // The long name belongs only to the slot right after its parts and does not carry on to LAST.
    EXPECT_TRUE(l.Entries[1].DosLongName.empty());
}

TEST(ListingTest, WithoutACopyTheBackupSideIsEmpty) {
    // With hasCopy false, the BACKUP buffer is ignored even though it holds entries.
    const Listing l = Parse({Slot("ONE     TXT")}, {Slot("ONE     TXT"), Slot("TWO     TXT")}, false);
    EXPECT_EQ(Names(l), "ONE.TXTd ");
}

TEST(ListingTest, FoldersSortFirstThenNamesByCharacterCode) {
    const Listing parsed =
        Parse({Slot("beta    TXT"), Slot("ZETA       ", AttributeFolder), Slot("ALPHA   TXT"),
               Slot("ABC        ", AttributeFolder), Slot("_UNDER  TXT")},
              {Slot("beta    TXT"), Slot("ZETA       ", AttributeFolder), Slot("BACKUP     ", AttributeFolder)});
    Listing l = parsed;
    SortListing(l);
    // Folders come first, then files by character code: 'A' (0x41) before '_' (0x5F) before 'b'
    // (0x62), so lowercase names sort last.
    EXPECT_EQ(Names(l), "ABCd BACKUPb ZETAdb ALPHA.TXTd _UNDER.TXTd beta.TXTdb ");
    Listing empty;
    SortListing(empty);
    EXPECT_TRUE(empty.Entries.empty());
}

TEST(ListingTest, DifferencesAreDateTimeSizeAndLongNameButNotAttributesOrCluster) {
    const FatDirectorySlot base = Slot("SAME    TXT", AttributeArchive, 5, 100);
    FatDirectorySlot date = base, time = base, size = base, attributes = base, cluster = base;
    date.Date.set(std::uint16_t(date.Date.get() + 1));
    // Minutes sit from bit 5 of a FAT time, so this adds one minute.
    time.Time.set(std::uint16_t(time.Time.get() + (1 << 5)));
    size.Size.set(101);
    attributes.Attribute = AttributeReadOnly;
    cluster.FirstCluster.set(9);
    struct Case {
        Slots dos, backup;
        bool differs;
    } cases[] = {
        {{base}, {base}, false},
        {{base}, {date}, true},
        {{base}, {time}, true},
        {{base}, {size}, true},
        {{base}, {attributes}, false},
        {{base}, {cluster}, false},
        {WithLongName("Long name one", base), WithLongName("Long name two", base), true},
        {WithLongName("Same long name", base), WithLongName("Same long name", base), false},
        {WithLongName("Only on DOS", base), {FatDirectorySlot{}, FatDirectorySlot{}, base}, true},
    };
    for (const Case& c : cases) {
        Listing l = Parse(c.dos, c.backup);
        ASSERT_EQ(l.Entries.size(), 1u);
        MarkDifferences(l);
        // On failure, the BACKUP side's size is printed.
        EXPECT_EQ((l.Entries[0].Flags & Differs) != 0, c.differs) << l.Details[l.Entries[0].BackupDetail].Size;
    }
}

TEST(ListingTest, ClearingEmptiesEverything) {
    Listing l = Parse({Slot("ONE     TXT")}, {Slot("TWO     TXT")});
    l.MergeStart = 3;
    l.DosFolder = 7;
    // Clearing also resets the merge bookkeeping and the folder, not only the entries and details.
    ClearListing(l);
    EXPECT_TRUE(l.Entries.empty());
    EXPECT_TRUE(l.Details.empty());
    EXPECT_EQ(l.MergeStart, 0u);
    EXPECT_EQ(l.DosFolder, 0u);
    EXPECT_EQ(l.MergeState, MergeNothingAdded);
}

}  // namespace
}  // namespace zelvorin
