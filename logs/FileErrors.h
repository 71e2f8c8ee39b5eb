// The file error list: the files and folders of a partition that a backup refused because their
// cluster chains are shared, loop or leave the FAT. The chain check fills it; the Files error log
// window and its file show it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zelvorin {

constexpr std::uint8_t WalkCrossLinked = 1;
// Marks of the changed-files backup: the entry changed (its data and directory cluster are
// copied); only its creation time, access date or high cluster word changed (its directory
// cluster is copied).
constexpr std::uint8_t WalkChanged = 2;
constexpr std::uint8_t WalkAccessed = 4;

struct WalkEntry {
    std::string Path;  // "C:\FOLDER\" of the folder that holds the entry
    std::string Name;  // 12 characters: base name, point and extension, blank-filled
    std::uint8_t Attribute = 0;
    std::string DateText;
    std::string TimeText;
    double Size = 0;
    std::uint32_t FirstCluster = 0;
    std::uint32_t Folder = 0;         // first cluster of the holding folder, 0 = root
    std::uint32_t SharedCluster = 0;  // first cluster found claimed twice, 0 = none
    std::uint32_t SlotCluster = 0;    // cluster of the folder holding the entry's slot, 0 = root
    std::uint8_t Mark = 0;
};

// Cross-linked entries of every partition of one backup run.
extern std::vector<WalkEntry> FileErrorList;

}  // namespace zelvorin
