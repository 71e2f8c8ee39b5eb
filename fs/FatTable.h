// A FAT16 volume's file allocation table as every FAT procedure reads and writes it (its entry
// values and the one chain walk are in formats/FatEntries.h): the read of both FATs (the second stands in for a first
// that cannot be read, a disagreement between the two is reported, and a table that could not be read is an error,
// never a table of zeros), the write of both, the volume's geometry taken from its own boot sector, and the one bounded
// walk along a cluster chain.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "disk/SectorAccess.h"
#include "formats/FatEntries.h"

namespace zelvorin {

// Entries from a buffer of FAT sectors.
void FatFromBytes(const std::vector<std::uint8_t>& bytes, std::vector<std::uint16_t>& fat);
// The FAT as bytes to write.
std::vector<std::uint8_t> FatToBytes(const std::vector<std::uint16_t>& fat);

// Where a FAT16 volume keeps its structures. All sectors are absolute on the drive.
struct FatGeometry {
    std::uint64_t BootSector = 0;
    std::uint64_t Fat1Sector = 0;
    std::uint64_t Fat2Sector = 0;
    std::uint64_t RootSector = 0;
    std::uint64_t DataSector = 0;
    std::uint32_t ReservedSectors = 0;
    std::uint32_t SectorsPerFat = 0;
    std::uint32_t RootDirSectors = 0;
    std::uint32_t SectorsPerCluster = 0;
    std::uint32_t TotalSectors = 0;  // the volume's own size, never past the place it lies in
    // Clusters 2 .. Clusters + 1 lie inside the volume.
    std::int64_t Clusters = 0;
};

// Reads the boot sector at bootSector and takes the volume's geometry from it, within a volume
// of volumeSectors sectors. Returns "" when it is usable; otherwise the fault, naming the
// field ("Sectors per cluster zero") or the unreadable boot sector.
[[nodiscard]] std::string ReadFatGeometry(DriveHandle handle, std::uint64_t bootSector, std::uint32_t volumeSectors,
                                          FatGeometry& geometry);

// Where a volume keeps its two FATs, and how many entries the caller wants of each.
struct FatTablePlace {
    DriveHandle Handle = InvalidDrive;
    std::uint64_t Fat1Sector = 0;
    std::uint64_t Fat2Sector = 0;
    std::uint32_t SectorsPerFat = 0;
    // The table is sized to this many entries (0: all that SectorsPerFat holds); entries past
    // the FAT's end stand for clusters the volume does not have and are free.
    std::size_t Entries = 0;
};

// How a FAT read ended.
struct FatTableRead {
    bool FirstRead = false;     // the first FAT was read
    bool SecondRead = false;    // the second FAT was read
    bool CopiesDiffer = false;  // both were read and disagree; the first was used
    std::size_t FirstDifference = 0;

    // The table holds a FAT read from the disk.
    bool Ok() const { return FirstRead || SecondRead; }
    // What went wrong, for an error-log description: "" when both were read and agree.
    std::string Fault() const;
    // The first sector of the structure Fault() names.
    std::uint64_t FaultSector(const FatTablePlace& place) const;
};

// Reads both FATs: where both are readable the first is used and compared with the second;
// where the first fails the second is used; where both fail the table is left empty and the
// result is not Ok.
[[nodiscard]] FatTableRead ReadFatTable(const FatTablePlace& place, std::vector<std::uint16_t>& fat);
// Writes the table, padded with zeros to SectorsPerFat sectors, into the first and then the
// second FAT. False when either write failed.
[[nodiscard]] bool WriteFatTable(const FatTablePlace& place, const std::vector<std::uint16_t>& fat);

}  // namespace zelvorin
