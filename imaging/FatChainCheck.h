// The check made before a FAT16 partition is backed up: the source's whole directory tree is
// walked and every cluster chain followed; a partition whose files share clusters (or whose
// chains loop or leave the FAT) is not backed up, and the entries are listed as file errors.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "logs/FileErrors.h"

namespace zelvorin {

extern std::vector<WalkEntry> WalkEntries;
// One byte per FAT entry: the cluster belongs to an entry already walked.
extern std::vector<std::uint8_t> ClusterClaimed;

// Walks the source tree of LogicalDrives[CurDrive] through SourceHandle with SourceFat,
// appending the entries in error to FileErrorList. ClusterClaimed must be sized and zero.
// Under ChangedFilesMode the walk also compares every directory slot and every chain with the
// copy (through TargetHandle and TargetFat) and fills the files log with what changed, its
// folder and file counts and the bytes to transfer. False, with an error-log entry naming it,
// when a folder buffer (the root region or a folder cluster) of either side cannot be read: the
// walk then knows nothing of what lies below it, and nothing may be copied or freed by it.
[[nodiscard]] bool CheckFatChains();

// The 12-character name text of a directory slot.
std::string WalkNameText(const std::uint8_t* slot);

}  // namespace zelvorin
