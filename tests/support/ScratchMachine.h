// Small hand-made disks and machine files for tests that need exact bytes in exact sectors:
// a folder per test, image files written sector by sector, a machine file naming them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/TestFolder.h"

namespace zelvorin::testsupport {

using Sector = std::vector<std::uint8_t>;

// A sparse image file of the given number of sectors.
void CreateImage(const std::string& path, std::uint64_t sectors);
void WriteImageSector(const std::string& path, std::uint64_t sector, const Sector& bytes);
Sector ReadImageSector(const std::string& path, std::uint64_t sector);
void WriteTextFile(const std::string& path, const std::string& text);
std::string ReadTextFile(const std::string& path);

// A partition-table sector with 0x55AA and the given entries (type, start, count); end head
// and end sector carry the geometry the discovery reads.
struct TableEntry {
    std::uint8_t Type = 0;
    std::uint32_t Start = 0;
    std::uint32_t Count = 0;
};
Sector PartitionTable(const std::vector<TableEntry>& entries, int heads = 16, int sectorsPerTrack = 63);
// A FAT16 boot sector with the fields discovery reads.
Sector Fat16BootSector(std::uint32_t serial, int sectorsPerCluster = 4, int reserved = 1, int rootEntries = 512,
                       int sectorsPerFat = 32);
// An NTFS boot sector with the fields discovery reads.
Sector NtfsBootSector(std::uint64_t serial, int sectorsPerCluster = 8, std::uint32_t clustersPerRecord = 0xF6,
                      std::uint32_t clustersPerIndex = 1, std::uint64_t mftCluster = 4,
                      std::uint64_t mirrorCluster = 2);

// The test geometry's sectors per cylinder: 16 heads of 63 sectors.
constexpr std::uint32_t CylinderSectors = 16 * 63;

// A DOS disk as discovery assumes it: the primary at the second track, then the logical drives
// in a contiguous chain of extended boot records, each one track before its partition. Sizes
// are the partitions' regions in cylinders; serials go into the boot sectors (FAT16, or NTFS
// for type 7).
struct ScratchPartition {
    std::uint8_t Type = 6;
    std::uint32_t Cylinders = 0;
    std::uint32_t Serial = 0;
};
void WriteDosDisk(const std::string& path, std::uint32_t cylinders, ScratchPartition primary,
                  const std::vector<ScratchPartition>& logicals);
// A BACKUP drive's identity sector for a one-partition DOS disk of 10 cylinders (also the table
// sector of that partition's copy), with the status byte and the serial, big-endian.
Sector IdentitySector(std::uint32_t serial, std::uint8_t status = 0);

// Writes machine.ini in the folder naming the given image files as physical drives 0, 1, ...
// with 16 heads and 63 sectors per track; `extra` is appended to each drive's section by index.
std::string WriteMachineFile(const TestFolder& folder, const std::vector<std::string>& images,
                             const std::vector<std::string>& extra = {});

}  // namespace zelvorin::testsupport
