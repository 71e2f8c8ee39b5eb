// The check made before a FAT16 partition is backed up: the source's whole directory tree is
// walked and every cluster chain followed; a partition whose files share clusters (or whose
// chains loop or leave the FAT) is not backed up, and the entries are listed as file errors.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zelvorin {

constexpr std::uint8_t WalkCrossLinked = 1;

struct WalkEntry {
    std::string Path;        // "C:\FOLDER\" of the folder that holds the entry
    std::string Name;        // 12 characters: base name, point and extension, blank-filled
    std::uint8_t Attribute = 0;
    std::string DateText;
    std::string TimeText;
    double Size = 0;
    std::uint32_t FirstCluster = 0;
    std::uint32_t Folder = 0;         // first cluster of the holding folder, 0 = root
    std::uint32_t SharedCluster = 0;  // first cluster found claimed twice, 0 = none
    std::uint8_t Mark = 0;
};

extern std::vector<WalkEntry> WalkEntries;
// Cross-linked entries of every partition of one backup run.
extern std::vector<WalkEntry> FileErrorList;
// One byte per FAT entry: the cluster belongs to an entry already walked.
extern std::vector<std::uint8_t> ClusterClaimed;

// Walks the source tree of LogicalDrives[CurDrive] through SourceHandle with SourceFat,
// appending the entries in error to FileErrorList. ClusterClaimed must be sized and zero.
void CheckFatChains();

// The 12-character name text of a directory slot.
std::string WalkNameText(const std::uint8_t* slot);

}  // namespace zelvorin
