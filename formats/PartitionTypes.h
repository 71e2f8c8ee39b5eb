// The partition-type bytes of a partition-table entry that the system knows by name, and what
// each one means to it. Depends on nothing, so that every layer (the platform's volume letters
// included) asks the same questions of the same table.
#pragma once
#include <cstdint>

namespace zelvorin {

enum PartitionType : std::uint8_t {
    TypeEmpty = 0,
    TypeFat12 = 1,
    TypeFat16Small = 4,  // FAT16 under 32 MB (16-bit sector count)
    TypeExtended = 5,
    TypeFat16 = 6,  // FAT16 of 32 MB and more (32-bit sector count)
    TypeNtfs = 7,
    TypeFat32 = 11,
    TypeFat32Lba = 12,
    TypeExtendedLba = 15,
};

// Links to the next extended boot record of a chain.
constexpr bool IsExtendedType(int type) { return type == TypeExtended || type == TypeExtendedLba; }
// A volume the operating system mounts and gives a drive letter.
constexpr bool IsMountableType(int type) {
    return type == TypeFat12 || type == TypeFat16Small || type == TypeFat16 || type == TypeNtfs || type == TypeFat32 ||
           type == TypeFat32Lba;
}
constexpr bool IsFat16Type(int type) { return type == TypeFat16Small || type == TypeFat16; }
constexpr bool IsNtfsType(int type) { return type == TypeNtfs; }
// The file systems that are imaged; FAT12 and FAT32 volumes get letters but no copy.
constexpr bool IsSupportedType(int type) { return IsFat16Type(type) || IsNtfsType(type); }
// The boot sector keeps the sector count in its 32-bit field (the 16-bit one only for small FAT16).
constexpr bool HasLargeSectorCount(int type) { return type == TypeFat16 || type == TypeFat32 || type == TypeFat32Lba; }

}  // namespace zelvorin
