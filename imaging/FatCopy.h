// Images one FAT16 logical drive between its DOS drive and its region on the BACKUP drive, in
// the direction of Restoring: only used clusters, each to the same cluster number; the
// destination's FAT rebuilt from the source's while keeping its own bad marks.
#pragma once
#include <cstdint>

#include "disk/LogicalDrives.h"
#include "fs/FatTable.h"

namespace zelvorin {

// Where a side keeps its FAT16 file system. The cluster size and the root folder's size are
// the DOS partition's on both sides (a copy whose own differ is never worked on).
struct FatSide {
    int Drive = 0;  // DriveNumber
    std::uint64_t Fat1Sector = 0;
    std::uint64_t Fat2Sector = 0;
    std::uint64_t RootSector = 0;
    std::uint64_t DataSector = 0;
    std::uint32_t SectorsPerFat = 0;
    // Clusters 2 .. Clusters + 1 lie in the side's file system.
    std::int64_t Clusters = 0;
    std::int64_t TotalSectors = 0;  // the size its boot sector gives (or will give)
};

FatSide DosFatSide();
// The BACKUP side: the copy's own geometry while one is taken for the current drive
// (TakeCopyFatSide), else the BACKUP layout's.
FatSide BackupFatSide();
// Source and destination of the running copy (by Restoring).
FatSide SourceFatSide();
FatSide DestinationFatSide();
// Gives a boot sector on its way to the running copy's destination that side's FAT length and
// sector count (in the count field its partition type uses).
void SizeFatBootSector(std::uint8_t* bootSector);
// Both FATs of a side, read through the given handle, sized to `entries` (0: the side's own).
FatTablePlace FatPlaceOf(const FatSide& side, DriveHandle handle, std::size_t entries = 0);

// The copy of LogicalDrives[CurDrive] is read by its own boot sector, through the given handle
// on its BACKUP drive, until DropCopyFatSide: BackupFatSide then gives its places and size. A
// drive without a copy (not backed up) keeps the BACKUP layout. False, with an error-log entry
// naming the field, when the copy's boot sector cannot be read or is damaged, or its cluster
// size, root folder or (with sameReserved) reserved area differ from the DOS partition's.
[[nodiscard]] bool TakeCopyFatSide(DriveHandle backup, bool sameReserved);
void DropCopyFatSide();
// Takes the copy's geometry for a scope and drops it when the scope ends.
class CopyFatSideScope {
public:
    CopyFatSideScope() = default;
    CopyFatSideScope(const CopyFatSideScope&) = delete;
    CopyFatSideScope& operator=(const CopyFatSideScope&) = delete;
    ~CopyFatSideScope() { DropCopyFatSide(); }
};

// Reads both FATs of a side into `fat` and logs what went wrong against the given physical
// drive: an unreadable FAT, or a second FAT that differs from the first, is an entry and the
// read goes on with the FAT used; both unreadable is an entry naming the first FAT's sector,
// and false. Differences are only logged with `compareCopies` (a destination's FATs are
// rewritten whole, and only their bad marks are taken).
[[nodiscard]] bool ReadSideFat(const FatTablePlace& place, int physicalDrive, std::vector<std::uint16_t>& fat,
                               bool compareCopies = true);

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
// sectors and the root folder. False when nothing was written: the chain check found file
// errors, or a structure of either side (FAT, root folder, a folder cluster, the copy's boot
// sector) could not be read or is damaged; the error log then names it.
[[nodiscard]] bool CopyFatPartition();
// Writes the destination's FAT, built by the copy and the relocation, into both of its FATs.
[[nodiscard]] bool FinishFatCopy();

}  // namespace zelvorin
