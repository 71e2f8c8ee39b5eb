// A FAT16 volume's file allocation table as every FAT procedure reads and writes it: the
// reserved entry values, the read of both FATs (the second stands in for a first that cannot be
// read, a disagreement between the two is reported, and a table that could not be read is an
// error, never a table of zeros), the write of both, the volume's geometry taken from its own
// boot sector, and the one bounded walk along a cluster chain.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "disk/SectorAccess.h"

namespace zelvorin {

constexpr std::uint16_t FatFree = 0x0000;
constexpr std::uint16_t FatBad = 0xFFF7;
constexpr std::uint16_t FatMediaEntry = 0xFFF8;
constexpr std::uint16_t FatEndOfChain = 0xFFFF;
// Entry 1 keeps the volume's state marks in its two high bits: set means the volume was
// unmounted cleanly, and no disk error was met while it was mounted. A cleared bit asks the
// next mount for a check, so a copy and a restore carry them unchanged.
constexpr std::uint16_t FatCleanShutdownBit = 0x8000;
constexpr std::uint16_t FatNoHardErrorBit = 0x4000;
constexpr std::uint16_t FatStateBits = FatCleanShutdownBit | FatNoHardErrorBit;

constexpr bool IsFatFree(std::uint16_t value) { return value == FatFree; }
constexpr bool IsFatBad(std::uint16_t value) { return value == FatBad; }
constexpr bool IsFatEndMark(std::uint16_t value) { return value >= FatMediaEntry; }
// A cluster in use: neither free nor marked bad.
constexpr bool IsFatUsed(std::uint16_t value) { return value != FatFree && value != FatBad; }
// A FAT value that links its cluster to a next one: not free (0), not the reserved value 1,
// not a bad-cluster mark (0xFFF7) and not an end-of-chain mark (0xFFF8 and up).
constexpr bool IsFatChainLink(std::uint16_t value) { return value > 1 && value < FatBad; }
// Entry 1 of a FAT rebuilt for a destination: an end mark carrying the source's state bits.
constexpr std::uint16_t FatEntryOneFrom(std::uint16_t sourceEntryOne) {
    return static_cast<std::uint16_t>((FatEndOfChain & ~FatStateBits) | (sourceEntryOne & FatStateBits));
}

// The successor of a cluster; an end-of-chain mark for a cluster the table does not hold.
inline std::uint16_t NextCluster(const std::vector<std::uint16_t>& fat, std::uint32_t cluster) {
    return cluster < fat.size() ? fat[cluster] : FatEndOfChain;
}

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

// How a chain walk ended.
enum class FatChainEnd {
    EndMark,     // a value that links nowhere: an end or bad mark, free, or the reserved value 1
    OutOfRange,  // a link to a cluster outside 2 .. limit - 1
    StepLimit,   // as many clusters as the range holds were walked: the chain loops
    Stopped,     // the visitor stopped the walk
};

// Walks the chain that starts at `first` through `fat`, handing each cluster met to `visit`
// (which returns false to stop). Clusters 2 .. limit - 1 may be walked (limit never past the
// table). The one stopping rule: a value that is not a chain link ends the chain, a link out of
// that range ends it, and no chain takes more steps than the range holds clusters, so a loop
// always ends. A first cluster below 2 walks nothing.
template <typename Visit>
FatChainEnd WalkFatChain(const std::vector<std::uint16_t>& fat, std::uint32_t first, std::size_t limit, Visit&& visit) {
    if (limit > fat.size()) limit = fat.size();
    if (first < 2) return FatChainEnd::EndMark;
    std::uint32_t cluster = first;
    for (std::size_t step = 0;; ++step) {
        if (cluster >= limit) return FatChainEnd::OutOfRange;
        if (step >= limit - 2) return FatChainEnd::StepLimit;
        if (!visit(cluster)) return FatChainEnd::Stopped;
        const std::uint16_t next = NextCluster(fat, cluster);
        if (!IsFatChainLink(next)) return FatChainEnd::EndMark;
        cluster = next;
    }
}

}  // namespace zelvorin
