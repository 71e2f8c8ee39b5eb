/*
 * Defines the two shared FAT images, which start empty until loaded.
 */
#include "fs/FatImages.h"

namespace zelvorin {

std::vector<std::uint16_t> SourceFat;
std::vector<std::uint16_t> TargetFat;

}  // namespace zelvorin
