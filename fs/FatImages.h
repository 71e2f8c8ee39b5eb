// The FAT images of the two sides, held in memory as 16-bit entries (entry k is the successor
// of cluster k): shared by the partition copy, the relocation, the verify and the readers. The
// table's values, reads and writes are FatTable's.
#pragma once
#include <cstdint>
#include <vector>

#include "fs/FatTable.h"

namespace zelvorin {

// DOS side during listing; the source side during a copy.
extern std::vector<std::uint16_t> SourceFat;
// BACKUP side during listing; the destination side during a copy.
extern std::vector<std::uint16_t> TargetFat;

}  // namespace zelvorin
