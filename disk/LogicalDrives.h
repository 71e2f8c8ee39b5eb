// The logical drives: one record per partition of a DOS drive, with its file-system geometry on
// the DOS side and the place and geometry of its copy on the BACKUP drive.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "formats/PartitionTypes.h"

namespace zelvorin {

// Values of LogicalDrive::Flags.
constexpr std::uint16_t FlagPaired = 0x01;
constexpr std::uint16_t FlagBackedUp = 0x02;
constexpr std::uint16_t FlagVerified = 0x10;
constexpr std::uint16_t FlagBootValid = 0x20;

constexpr int MaxLogicalDrivesPerChain = 24;

struct LogicalDrive {
    std::uint16_t Flags = 0;
    std::uint16_t PartitionType = 0;
    std::uint32_t Cylinders = 0;
    std::uint16_t Heads = 0;
    std::uint16_t SectorsPerTrack = 0;
    std::uint16_t DosDrive = 0;
    std::uint16_t BackupDrive = 0;
    std::uint32_t Serial = 0;
    std::uint32_t TotalSectors = 0;
    std::uint32_t TotalClusters = 0;
    std::uint32_t ReservedSectors = 0;
    std::uint32_t RootDirSectors = 0;
    std::uint16_t SectorsPerCluster = 0;
    std::uint32_t BadClusters = 0;
    std::uint32_t UsedClusters = 0;
    std::uint32_t UsedClustersAtBackup = 0;
    std::uint16_t FatCount = 0;
    std::uint16_t SectorsPerFat = 0;
    std::uint64_t TableSector = 0;
    std::uint64_t BootSector = 0;
    std::uint64_t Fat1Sector = 0;
    std::uint64_t Fat2Sector = 0;
    std::uint64_t RootSector = 0;
    std::uint64_t DataSector = 0;
    // The copy on the BACKUP drive. Sizes are signed: a BACKUP drive too small for its
    // partitions gives the last regions no room, and their sizes go negative.
    std::int64_t BackupCylinders = 0;
    std::uint16_t BackupHeads = 0;
    std::uint16_t BackupSectorsPerTrack = 0;
    std::int64_t BackupTotalSectors = 0;
    std::int64_t BackupTotalClusters = 0;
    std::uint32_t BackupSectorsPerFat = 0;
    std::uint64_t BackupRegionStart = 0;
    std::uint64_t BackupBootSector = 0;
    std::uint64_t BackupFat1Sector = 0;
    std::uint64_t BackupFat2Sector = 0;
    std::uint64_t BackupRootSector = 0;
    std::uint64_t BackupDataSector = 0;
    std::uint32_t BackupStartCylinder = 0;
    std::uint32_t BackupEndCylinder = 0;
    std::int64_t BackupRegionEnd = 0;
    std::int64_t BackupSectorsLeft = 0;
    std::uint32_t SectorsPerMftRecord = 0;
    std::uint32_t SectorsPerIndexRecord = 0;
    std::uint64_t MftSector = 0;        // relative to BootSector
    std::uint64_t MftMirrorSector = 0;  // relative to BootSector
    std::uint8_t Taken = 0;
    // Why the boot sector is not usable although it carries the signature: the field that is
    // wrong, as the error log and the drive lists show it; "" for a usable one.
    std::string BootFault;
};

// Discovery order.
extern std::vector<LogicalDrive> FoundDrives;
// Drive-letter order: entry i is the drive with letter 'C' + i.
extern std::vector<LogicalDrive> LogicalDrives;
extern int LogicalDriveCount;
// The logical drive an operation works on.
extern int CurDrive;

inline char DriveLetter(int index) { return static_cast<char>('C' + index); }

}  // namespace zelvorin
