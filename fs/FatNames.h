// Names and texts of FAT directory slots, shared by the folder listing, the selected-file
// restore and the changed-files backup: the 12-character short name, whether a slot holds a
// listable name, the long name assembled from the long-name slots in front of a slot, and the
// date and time texts of a slot.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "formats/FatDirectorySlot.h"

namespace zelvorin {

constexpr std::size_t FatShortNameLength = 12;
constexpr std::size_t FatLongNameLength = 256;
constexpr std::size_t FatSlotSize = 32;

// The 8.3 name padded with blanks to 12 characters: the base name without its trailing
// blanks, then "." and the three extension bytes when the first extension byte is not blank
// ("README  TXT" -> "README.TXT  "). Inner blanks of the base name are kept. Each byte is one
// character of the system's ANSI code page.
std::string FatShortName(const FatDirectorySlot& slot);

// A slot holds a listable name: not free, not deleted, a first cluster, not a volume label or
// long-name slot, and not "." or "..".
bool IsListableSlot(const FatDirectorySlot& slot);
// A slot of a file of no bytes: in use, no cluster, size 0, neither a folder, a volume label, a
// long-name slot nor "." or "..". The listing leaves such files out; a folder restore brings
// them back.
bool IsEmptyFileSlot(const FatDirectorySlot& slot);

// The long name of the slot at position n of a buffer of slots (32 bytes each; a partial slot
// at the buffer's end is ignored). When slot n - 1 is a long-name slot, `longName` becomes a
// text of 256 blanks carrying the characters (low byte of each unit) of the long-name slots
// n - 1, n - 2, ... in that order, 13 to a slot, up to the first character 0 (the name's end),
// and the result is true. Otherwise `longName` is empty and the result false. Only slots of
// this buffer are consulted.
bool AssembleFatLongName(std::span<const std::uint8_t> slots, std::size_t n, std::string& longName);

// The 13 16-bit characters of one long-name slot, in name order.
void LongNameSlotUnits(const FatLongNameSlot& slot, std::uint16_t (&units)[13]);

// Date and time of a slot's last write as listing texts: day, month and 1980 + years from the
// date word; hours and minutes from the time word.
std::string FatSlotDateText(const FatDirectorySlot& slot);
std::string FatSlotTimeText(const FatDirectorySlot& slot);

// A name with its trailing blanks removed, as used for a path component.
std::string TrimTrailingBlanks(const std::string& text);

}  // namespace zelvorin
