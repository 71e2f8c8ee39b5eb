// The check a side's folder tree must pass before an operation trusts it enough to write from
// it: every folder buffer (the root region and each folder cluster) readable, and every
// entry's chain inside the volume, entered by no other entry and never looping back on itself.
// A whole-partition restore makes it on the copy before it writes the DOS drive.
#pragma once
#include <cstdint>
#include <string>

#include "fs/FatFolderWalk.h"

namespace zelvorin {

struct FatTreeFault {
    // "" when the tree is sound; else what is wrong, for an error-log description:
    // "Root folder unreadable", "Folder cluster unreadable", "Chain shares a cluster",
    // "Chain past the last cluster".
    std::string Fault;
    std::string Path;  // the entry whose chain is at fault ("" for a read)
    std::uint32_t Cluster = 0;
    std::uint64_t Sector = 0;  // the sector of an unreadable folder buffer

    bool Sound() const { return Fault.empty(); }
};

// Walks the tree of the volume (its FAT image and ClusterLimit bound every chain) and returns
// the first fault met.
[[nodiscard]] FatTreeFault CheckFatTree(const FatFolderVolume& volume);

}  // namespace zelvorin
