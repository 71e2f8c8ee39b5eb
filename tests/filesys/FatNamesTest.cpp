/*
 * Checks the FAT slot helpers on slots built in memory with the shared test helpers: short names
 * padded to twelve characters, which slots count as listable, long names assembled backwards from
 * the slots in front of a short slot, and the date and time texts. Bytes packs the slots into one
 * buffer, and AssembleFatLongName is given that buffer and the index of the short slot. The date
 * test changes the global Options flags and puts them back before it ends.
 */
#include "fs/FatNames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "state/Settings.h"
#include "tests/filesys/FatTestSlots.h"

namespace zelvorin {
namespace {

using fstest::Bytes;
using fstest::LongNameSlots;
using fstest::Slot;

// The base loses its trailing blanks, and a dot and the extension follow only when the extension
// is not blank; the result is then padded to twelve, so "README  TXT" gives README.TXT (10
// characters) plus two blanks.
TEST(FatNamesTest, ShortNamesArePaddedToTwelveCharacters) {
    EXPECT_EQ(FatShortName(Slot("README  TXT")), "README.TXT  ");
    EXPECT_EQ(FatShortName(Slot("DOS        ")), "DOS         ");
    EXPECT_EQ(FatShortName(Slot("COMMAND COM")), "COMMAND.COM ");
    EXPECT_EQ(FatShortName(Slot("LONGNAMEEXT")), "LONGNAME.EXT");
    EXPECT_EQ(FatShortName(Slot("A B     C  ")), "A B.C       ");  // inner blank kept, extension as it is
    EXPECT_EQ(FatShortName(Slot("PROGRA~1   ")), "PROGRA~1    ");
}

// A slot is listable only with a real name and a nonzero first cluster: a zero cluster, the
// volume-label or long-name attribute, the "." and ".." entries, and deleted or free marks all
// exclude it, while another name that starts with a dot stays listable.
TEST(FatNamesTest, OnlyNamedSlotsWithAClusterAreListable) {
    EXPECT_TRUE(IsListableSlot(Slot("README  TXT")));
    EXPECT_TRUE(IsListableSlot(Slot("DOS        ", AttributeFolder)));
    EXPECT_TRUE(IsListableSlot(Slot(".HIDDEN    ")));
    EXPECT_FALSE(IsListableSlot(Slot("EMPTY   TXT", AttributeArchive, 0)));
    EXPECT_FALSE(IsListableSlot(Slot("LABEL      ", AttributeVolumeLabel)));
    EXPECT_FALSE(IsListableSlot(Slot("LONG       ", AttributeLongName)));
    EXPECT_FALSE(IsListableSlot(Slot(".          ", AttributeFolder)));
    EXPECT_FALSE(IsListableSlot(Slot("..         ", AttributeFolder)));
    // The deleted and free marks live in the first name byte alone, so overwriting that byte hides
    // an otherwise valid slot.
    FatDirectorySlot deleted = Slot("XREADME TXT");
    deleted.BaseName[0] = SlotDeleted;
    EXPECT_FALSE(IsListableSlot(deleted));
    FatDirectorySlot free = Slot("XREADME TXT");
    free.BaseName[0] = SlotFree;
    EXPECT_FALSE(IsListableSlot(free));
}

// At 13 characters per slot, 28 characters need three long-name slots, which puts the short slot
// at index 3.
TEST(FatNamesTest, LongNamesAreAssembledNearestSlotFirst) {
    const std::string name = "A rather long file name.text";  // 28 characters: three slots
    std::vector<FatDirectorySlot> slots = LongNameSlots(name);
    slots.push_back(Slot("ARATHE~1TEX"));
    const std::vector<std::uint8_t> bytes = Bytes(slots);
    std::string longName;
    ASSERT_TRUE(AssembleFatLongName(bytes, 3, longName));
    // The name comes back as a fixed 256-character field, with blanks after the name's last
    // character.
    ASSERT_EQ(longName.size(), 256u);
    EXPECT_EQ(longName.substr(0, name.size()), name);
    EXPECT_EQ(longName.find_first_not_of(' ', name.size()), std::string::npos);
    EXPECT_EQ(TrimTrailingBlanks(longName), name);

    // Exactly 13 characters: one slot, no terminator inside it.
    std::vector<FatDirectorySlot> thirteen = LongNameSlots("Thirteen char");
    // The short slot in front stops the backward scan, so only the one long-name slot between it
    // and index 2 is read.
    thirteen.insert(thirteen.begin(), Slot("OTHER   TXT"));
    thirteen.push_back(Slot("THIRTE~1   "));
    ASSERT_TRUE(AssembleFatLongName(Bytes(thirteen), 2, longName));
    EXPECT_EQ(TrimTrailingBlanks(longName), "Thirteen char");
}

// Index 0 has nothing in front of it and index 1 has only a short slot; both return false, and the
// output is emptied rather than left stale.
TEST(FatNamesTest, NoLongNameWithoutALongNameSlotInFront) {
    std::vector<FatDirectorySlot> slots = {Slot("FIRST   TXT"), Slot("SECOND  TXT")};
    std::string longName = "stale";
    EXPECT_FALSE(AssembleFatLongName(Bytes(slots), 0, longName));
    EXPECT_TRUE(longName.empty());
    EXPECT_FALSE(AssembleFatLongName(Bytes(slots), 1, longName));
    EXPECT_FALSE(AssembleFatLongName(Bytes(slots), 5, longName));  // beyond the buffer
}

TEST(FatNamesTest, ALongNameStartingBeforeTheBufferIsCutAtItsStart) {
    // The buffer starts with the second slot of a two-slot name (characters 1-13 only).
    std::vector<FatDirectorySlot> slots = LongNameSlots("Characters 1 to 13 then more");
    // LongNameSlots lists the farthest slot first, so dropping the first two leaves only the slot
    // with characters 1-13, "Characters 1 ".
    slots.erase(slots.begin(), slots.begin() + 2);  // keep only the nearest slot
    slots.push_back(Slot("CHARAC~1   "));
    std::string longName;
    ASSERT_TRUE(AssembleFatLongName(Bytes(slots), 1, longName));
    EXPECT_EQ(longName.substr(0, 14), "Characters 1  ");  // character 14 never arrives
}

// 25 full slots would give 325 characters; the cap is 256, and 247 = 19 × 13, so only nine letters
// of the twentieth slot survive and slots 21-25 are dropped.
TEST(FatNamesTest, AnOverlongRunOfLongNameSlotsStopsAt256Characters) {
    std::vector<FatDirectorySlot> slots;
    for (int i = 0; i < 25; ++i) {
        std::vector<FatDirectorySlot> piece = LongNameSlots("abcdefghijklm");  // full slot, no end
        slots.push_back(piece[0]);
    }
    slots.push_back(Slot("X       TXT"));
    std::string longName;
    ASSERT_TRUE(AssembleFatLongName(Bytes(slots), 25, longName));
    EXPECT_EQ(longName.size(), 256u);
    EXPECT_EQ(longName.substr(247, 9), "abcdefghi");
}

// Dates pack year-1980, month and day into bits 9, 5 and 0, and times pack hour, minute and
// two-second units into bits 11, 5 and 0. Hour 0 prints as 12 am, and the year shows modulo 100,
// so 2000 prints as 0.
TEST(FatNamesTest, SlotDateAndTimeTexts) {
    // Options is global state, so the flags are restored at the end to keep later tests
    // unaffected.
    const std::uint32_t saved = Options.Flags;
    Options.Flags &= ~Use24Hour;
    FatDirectorySlot slot = Slot("README  TXT");
    slot.Date.set(std::uint16_t(((2000 - 1980) << 9) | (1 << 5) | 1));
    slot.Time.set(std::uint16_t((0 << 11) | (5 << 5) | 17));
    EXPECT_EQ(FatSlotDateText(slot), "    1/1/0");
    EXPECT_EQ(FatSlotTimeText(slot), "12:05 am");
    Options.Flags |= Use24Hour;
    slot.Date.set(std::uint16_t(((1999 - 1980) << 9) | (12 << 5) | 31));
    slot.Time.set(std::uint16_t((23 << 11) | (59 << 5)));
    EXPECT_EQ(FatSlotDateText(slot), "31/12/99");
    EXPECT_EQ(FatSlotTimeText(slot), "23:59");
    Options.Flags = saved;
}

}  // namespace
}  // namespace zelvorin
