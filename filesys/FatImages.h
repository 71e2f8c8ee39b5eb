// The FAT images of the two sides, held in memory as 16-bit entries (entry k is the successor
// of cluster k): shared by the partition copy, the relocation, the verify and the readers.
#pragma once
#include <cstdint>
#include <vector>

namespace zelvorin {

constexpr std::uint16_t FatFree = 0x0000;
constexpr std::uint16_t FatBad = 0xFFF7;
constexpr std::uint16_t FatMediaEntry = 0xFFF8;
constexpr std::uint16_t FatEndOfChain = 0xFFFF;

// DOS side during listing; the source side during a copy.
extern std::vector<std::uint16_t> SourceFat;
// BACKUP side during listing; the destination side during a copy.
extern std::vector<std::uint16_t> TargetFat;

// Entries from a buffer of FAT sectors.
void FatFromBytes(const std::vector<std::uint8_t>& bytes, std::vector<std::uint16_t>& fat);
// The FAT as bytes to write.
std::vector<std::uint8_t> FatToBytes(const std::vector<std::uint16_t>& fat);

}  // namespace zelvorin
