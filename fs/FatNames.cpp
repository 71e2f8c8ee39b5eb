/*
 * Decodes FAT directory slots into the texts the listings use: the 12-character short name,
 * whether a slot is listable or an empty file, a long name gathered backwards from the long-name
 * slots in front of a slot, and date and time texts unpacked from the slot's date and time words.
 */
#include "fs/FatNames.h"

#include "fs/ListingText.h"

namespace zelvorin {

std::string FatShortName(const FatDirectorySlot& slot) {
    std::string name;
    std::size_t baseLength = 8;
    while (baseLength > 0 && slot.BaseName[baseLength - 1] == ' ') --baseLength;
    name.append(reinterpret_cast<const char*>(slot.BaseName), baseLength);
    if (slot.Extension[0] != ' ') {
        name += '.';
        name.append(reinterpret_cast<const char*>(slot.Extension), 3);
    }
    // Eight base bytes, a dot and three extension bytes make at most 12, so the resize only pads
    // with blanks and never cuts.
    name.resize(FatShortNameLength, ' ');
    return name;
}

bool IsListableSlot(const FatDirectorySlot& slot) {
    const std::uint8_t first = slot.BaseName[0];
    if (first == SlotFree || first == SlotDeleted) return false;
    // A slot without a first cluster is never listed, so files of zero bytes drop out here and are
    // found by IsEmptyFileSlot.
    if (slot.FirstCluster.get() == 0) return false;
    if (slot.Attribute & AttributeVolumeLabel) return false;  // also every long-name slot
    // Only "." and ".." are dropped; a name such as ".X" that starts with a dot but goes on is
    // still listable.
    if (first == '.' && (slot.BaseName[1] == ' ' || slot.BaseName[1] == '.')) return false;
    return true;
}

bool IsEmptyFileSlot(const FatDirectorySlot& slot) {
    const std::uint8_t first = slot.BaseName[0];
    // Unlike IsListableSlot, any name starting with a dot is refused here, not only "." and "..".
    if (first == SlotFree || first == SlotDeleted || first == '.') return false;
    if (slot.Attribute & (AttributeVolumeLabel | AttributeFolder)) return false;
    return slot.FirstCluster.get() == 0 && slot.Size.get() == 0;
}

void LongNameSlotUnits(const FatLongNameSlot& slot, std::uint16_t (&units)[13]) {
    std::size_t k = 0;
    for (const Le16& unit : slot.Chars1) units[k++] = unit.get();
    for (const Le16& unit : slot.Chars2) units[k++] = unit.get();
    for (const Le16& unit : slot.Chars3) units[k++] = unit.get();
}

bool AssembleFatLongName(std::span<const std::uint8_t> slots, std::size_t n, std::string& longName) {
    longName.clear();
    const std::size_t slotCount = slots.size() / FatSlotSize;
    auto isLongNameSlot = [&](std::size_t index) {
        return RecordAt<FatDirectorySlot>(slots.data(), index * FatSlotSize).IsLongNameSlot();
    };
    // Slot n needs a slot in front of it inside this buffer, so n 0 or past the last whole slot
    // gives no long name.
    if (n == 0 || n > slotCount || !isLongNameSlot(n - 1)) return false;

    longName.assign(FatLongNameLength, ' ');
    std::size_t position = 0;
    // Slots n-1, n-2, ... carry characters 1-13, 14-26, ...; the text holds at most 256.
    for (std::size_t k = 1; k <= n && isLongNameSlot(n - k); ++k) {
        std::uint16_t units[13];
        LongNameSlotUnits(RecordAt<FatLongNameSlot>(slots.data(), (n - k) * FatSlotSize), units);
        for (std::uint16_t unit : units) {
            // Twenty slots could carry 260 units, so the cap at 256 ends the name even without a
            // terminating 0.
            if (unit == 0 || position == FatLongNameLength) return true;
            longName[position++] = NameCharacter(unit);
        }
    }
    return true;
}

std::string FatSlotDateText(const FatDirectorySlot& slot) {
    const unsigned date = slot.Date.get();
    return FormatDateText(int(date & 0x1F), int((date >> 5) & 0x0F), 1980 + int(date >> 9));
}

std::string FatSlotTimeText(const FatDirectorySlot& slot) {
    const unsigned time = slot.Time.get();
    // The time word's low five bits (two-second units) are not shown in the text.
    return FormatTimeText(int(time >> 11), int((time >> 5) & 0x3F));
}

std::string TrimTrailingBlanks(const std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    return text.substr(0, end);
}

}  // namespace zelvorin
