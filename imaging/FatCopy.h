// Images one FAT16 logical drive between its DOS drive and its region on the BACKUP drive, in
// the direction of Restoring: only used clusters, each to the same cluster number; the
// destination's FAT rebuilt from the source's while keeping its own bad marks.
#pragma once
#include <cstdint>

#include "disk/LogicalDrives.h"

namespace zelvorin {

// Where a side keeps its FAT16 file system.
struct FatSide {
    int Drive = 0;  // DriveNumber
    std::uint64_t Fat1Sector = 0;
    std::uint64_t Fat2Sector = 0;
    std::uint64_t RootSector = 0;
    std::uint64_t DataSector = 0;
    std::uint32_t SectorsPerFat = 0;
};

FatSide DosFatSide();
FatSide BackupFatSide();
// Source and destination of the running copy (by Restoring).
FatSide SourceFatSide();
FatSide DestinationFatSide();

// The clusters a FAT16 file system of these dimensions really holds (its reserved area counted
// whole, unlike the drive model's TotalClusters, which counts it as one sector).
std::int64_t FatClusterCount(std::int64_t totalSectors, std::uint32_t reservedSectors, std::uint32_t sectorsPerFat,
                             std::uint32_t rootDirSectors, std::uint32_t sectorsPerCluster);
// The last cluster number of the running copy's destination file system.
std::uint32_t DestinationLastCluster();

// Sector of cluster c of a side.
std::uint64_t ClusterSector(const FatSide& side, std::uint32_t cluster);

// The region on the BACKUP drive holds the partition's clusters and its FAT.
bool FatRegionHoldsPartition(const LogicalDrive& d);
// The FAT16 half of a copy of LogicalDrives[CurDrive] (see CopyPartition, which opens nothing
// for it: this half opens both drives into SourceHandle and TargetHandle, and CopyPartition
// closes them): the chain check when backing up, the used clusters, the table and boot
// sectors and the root folder. False when the chain check found file errors.
bool CopyFatPartition();
// Writes the destination's FAT, built by the copy and the relocation, into both of its FATs.
void FinishFatCopy();

}  // namespace zelvorin
