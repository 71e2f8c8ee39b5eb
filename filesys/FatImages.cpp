/*
 * Converts between raw FAT sector bytes and the shared arrays of 16-bit entries, taking and
 * writing each entry low byte first.
 */
#include "filesys/FatImages.h"

namespace zelvorin {

std::vector<std::uint16_t> SourceFat;
std::vector<std::uint16_t> TargetFat;

void FatFromBytes(const std::vector<std::uint8_t>& bytes, std::vector<std::uint16_t>& fat) {
    // An odd trailing byte is dropped, so 5 bytes give 2 entries.
    fat.resize(bytes.size() / 2);
    for (std::size_t i = 0; i < fat.size(); ++i)
        fat[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
}

std::vector<std::uint8_t> FatToBytes(const std::vector<std::uint16_t>& fat) {
    std::vector<std::uint8_t> bytes(fat.size() * 2);
    for (std::size_t i = 0; i < fat.size(); ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(fat[i]);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(fat[i] >> 8);
    }
    return bytes;
}

}  // namespace zelvorin
