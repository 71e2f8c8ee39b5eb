// The partition-table sector (master and extended boot records) and its four entries. Depends
// only on the little-endian field types, so that the platform's volume letters read the same
// records as the drive model.
#pragma once
#include <cstdint>

#include "formats/Le.h"

namespace zelvorin {

constexpr std::uint32_t SectorSize = 512;
constexpr std::uint16_t BootSignature = 0xAA55;  // bytes 0x55, 0xAA at offsets 510 and 511

struct PartitionEntry {
    std::uint8_t BootIndicator;
    std::uint8_t StartHead;
    std::uint8_t StartSectorCylinder;  // sector in the low 6 bits, cylinder bits 8-9 above
    std::uint8_t StartCylinderLow;
    std::uint8_t PartitionType;
    std::uint8_t EndHead;
    std::uint8_t EndSectorCylinder;
    std::uint8_t EndCylinderLow;
    Le32 RelativeSector;
    Le32 SectorCount;

    std::uint8_t EndSector() const { return EndSectorCylinder & 0x3F; }
};
static_assert(sizeof(zelvorin::PartitionEntry) == 16);

// A master boot record or extended boot record. On a BACKUP drive the same layout carries,
// over the last twelve bytes of entry 4, the time stamp and status of the region's copy and,
// in the identity sector (sector 1), the serial of the paired DOS drive.
struct PartitionTableSector {
    std::uint8_t BootCode[446];
    PartitionEntry Entries[4];
    Le16 Signature;

    bool HasSignature() const { return Signature.get() == BootSignature; }
};
static_assert(sizeof(zelvorin::PartitionTableSector) == 512);

}  // namespace zelvorin
