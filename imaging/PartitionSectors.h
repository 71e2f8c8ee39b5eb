// The two sectors every partition copy carries over with patches: the partition-table sector
// (backup direction, onto the region's table sector on the BACKUP drive) and the boot sector
// (both directions).
#pragma once
#include <cstdint>

namespace zelvorin {

// Both work through the open SourceHandle and TargetHandle of the running copy.
// Copies the DOS drive's table sector of LogicalDrives[CurDrive] to its region on the BACKUP
// drive (sector 1 for the master boot record, with the DOS drive's serial), stamped with
// RunTimeStamp and status 0x06 (the run marks the copy whole at its end), its entries patched to
// the region (entry 1 to where the copy lies, with CopyEntrySectors sectors). Nothing when
// restoring. False only when the write failed (an error-log entry says so).
bool CopyTableSector();
// Copies the source's boot sector to the destination, patched to the destination geometry.
// False only when the write failed (an error-log entry says so).
bool CopyBootSector();

// Cylinder-head-sector bytes of a cylinder: (sector byte, cylinder byte), the cylinder limited
// to 1023 with its bits 8-9 in bits 6-7 of the sector byte.
struct ChsBytes {
    std::uint8_t SectorByte;
    std::uint8_t CylinderByte;
};
ChsBytes EncodeCylinder(std::uint32_t sector, std::int64_t cylinder);

// The cylinder-head-sector bytes of an absolute sector in the given geometry; sectors past
// cylinder 1023 get the largest values the fields hold.
struct ChsAddress {
    std::uint8_t Head;
    std::uint8_t SectorByte;
    std::uint8_t CylinderByte;
};
ChsAddress ChsOf(std::uint64_t sector, std::uint32_t heads, std::uint32_t sectorsPerTrack);

}  // namespace zelvorin
