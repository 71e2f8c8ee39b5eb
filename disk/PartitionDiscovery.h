// From the partition tables and boot sectors of the DOS drives to the table of logical drives
// in drive-letter order, paired with the BACKUP drives.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "disk/LogicalDrives.h"

namespace zelvorin {

// A partition-table sector of a DOS drive that discovery could not use: the logical drives
// behind it are missing from the tables, and every backup names the sector in the error log.
struct PartitionTableFault {
    std::uint16_t DosDrive = 0;  // DriveNumber of the DOS drive
    std::uint64_t Sector = 0;
    std::string Description;
};
extern std::vector<PartitionTableFault> PartitionTableFaults;

// Builds FoundDrives from the DOS drives' partition tables and boot sectors; enables the
// Configure and Logical menus when a logical drive exists.
void DiscoverPartitions();
// Builds LogicalDrives from FoundDrives by matching volume serial numbers to drive letters.
void MatchDriveLetters();
// Gives every logical drive of a paired DOS drive its BACKUP drive and the Paired flag;
// enables the Backup button when any logical drive lies on a paired DOS drive.
void PairLogicalDrives();

// Names every PartitionTableFault of a paired DOS drive, and every unreadable master boot record
// of any drive, in the error log (a backup run's start).
void RecordPartitionTableFaults();

// Fills the file-system geometry of a logical drive from its boot sector.
void ReadBootSectorGeometry(LogicalDrive& drive, const std::uint8_t* bootSector);

}  // namespace zelvorin
