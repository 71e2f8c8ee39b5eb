// Moves the clusters of a FAT16 copy that could not be placed at their own cluster number to
// the lowest free clusters of the destination, and patches the chains and directory entries
// so that every file and folder finds its data at the new place.
#pragma once
#include <cstdint>
#include <vector>

namespace zelvorin {

constexpr std::uint8_t RelocationMarkFirstCluster = 1;

struct DirRecord {
    std::uint32_t Folder = 0;  // first cluster of the folder holding the entry, 0 = root
    std::uint32_t Holder = 0;  // cluster of that folder in which the entry lies, 0 = root
    std::uint32_t Start = 0;   // first cluster of the entry
    std::uint32_t Offset = 0;  // byte offset of the entry in its holder cluster or the root
    std::uint16_t Attributes = 0;
    std::uint8_t Patched = 0;
    bool HasEntry = false;  // false: a record standing for a folder buffer without entries
};

extern std::vector<DirRecord> DirRecords;

// Works on LogicalDrives[CurDrive] with SourceFat, TargetFat and both handles open. False when
// a folder entry, "." or ".." naming a moved cluster could not be patched (the error log says
// where): the copy's folders still name the bad cluster, so the copy is not whole.
[[nodiscard]] bool RelocateFatClusters();
// Builds DirRecords from the source's directory tree.
void CollectFatDirectory();

}  // namespace zelvorin
