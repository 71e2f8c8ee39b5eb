// From the partition tables and boot sectors of the DOS drives to the table of logical drives
// in drive-letter order, paired with the BACKUP drives.
#pragma once
#include <cstdint>

#include "disk/LogicalDrives.h"

namespace zelvorin {

// Builds FoundDrives from the DOS drives' partition tables and boot sectors; enables the
// Configure and Logical menus when a logical drive exists.
void DiscoverPartitions();
// Builds LogicalDrives from FoundDrives by matching volume serial numbers to drive letters.
void MatchDriveLetters();
// Gives every logical drive of a paired DOS drive its BACKUP drive and the Paired flag;
// enables the Backup button when any logical drive lies on a paired DOS drive.
void PairLogicalDrives();

// Fills the file-system geometry of a logical drive from its boot sector.
void ReadBootSectorGeometry(LogicalDrive& drive, const std::uint8_t* bootSector);

}  // namespace zelvorin
