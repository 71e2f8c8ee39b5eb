/*
 * Checks a FAT folder tree level by level: the root buffer is scanned first, then the cluster
 * buffers of each queued folder, and the folders found there form the next level. One claim bit
 * per cluster is shared by every chain walk, so a cluster reached twice, whether by two entries or
 * by a chain looping back, is a fault. The first fault ends the check and is returned; otherwise
 * the default, sound result comes back.
 */
#include "fs/FatTreeCheck.h"

#include <vector>

#include "fs/FatNames.h"

namespace zelvorin {
namespace {

// A folder queued for the next level; its path ends in a backslash so that entry names can be
// appended directly.
struct Folder {
    std::uint32_t FirstCluster;
    std::string Path;
};

class TreeCheck {
public:
    // The claim bits are bounded by both ClusterLimit and the FAT image's length; CheckFatTree
    // turns away a null FAT before this runs.
    explicit TreeCheck(const FatFolderVolume& volume)
        : volume_(volume), claimed_(std::min(volume.ClusterLimit, volume.Fat ? volume.Fat->size() : 0), false) {}

    FatTreeFault Run() {
        FatWalkOptions options;
        options.FreeSlotEndsBuffer = true;
        FatFolderWalk root = FatFolderWalk::OfRoot(volume_, options);
        // Only the root's first buffer is read and scanned.
        root.NextBuffer();
        if (!root.ReadOk()) return ReadFault("Root folder unreadable", root);
        std::vector<Folder> level;
        if (!Scan(root, "\\", level)) return fault_;
        while (!level.empty()) {
            std::vector<Folder> next;
            for (const Folder& folder : level) {
                // The folder's chain was claimed when its entry was scanned: each cluster is
                // read once over the whole tree.
                FatFolderWalk walk = FatFolderWalk::OfChain(volume_, folder.FirstCluster, options);
                while (walk.NextBuffer()) {
                    if (!walk.ReadOk()) return ReadFault("Folder cluster unreadable", walk);
                    if (!Scan(walk, folder.Path, next)) return fault_;
                }
            }
            level.swap(next);
        }
        return fault_;
    }

private:
    FatTreeFault ReadFault(const char* what, const FatFolderWalk& walk) {
        fault_.Fault = what;
        fault_.Cluster = walk.Cluster();
        fault_.Sector = walk.Sector();
        return fault_;
    }

    // Claims the chains of the buffer's entries; false at the first fault.
    bool Scan(const FatFolderWalk& walk, const std::string& path, std::vector<Folder>& folders) {
        return walk.VisitBuffer([&](const FatSlotVisit& v) {
            const std::string name = path + TrimTrailingBlanks(FatShortName(v.Slot));
            const std::uint32_t first = v.Slot.FirstCluster.get();
            std::uint32_t shared = 0;
            // The bit count is the bound given to the walk; a cluster that is already claimed
            // stops it.
            const FatChainEnd end = WalkFatChain(*volume_.Fat, first, claimed_.size(), [&](std::uint32_t c) {
                if (claimed_[c]) {
                    shared = c;
                    return false;
                }
                claimed_[c] = true;
                return true;
            });
            // StepLimit leaves the cluster at 0 when no claimed cluster was met; OutOfRange names
            // the entry's first cluster.
            if (end == FatChainEnd::Stopped || end == FatChainEnd::StepLimit) {
                fault_.Fault = "Chain shares a cluster";
                fault_.Cluster = shared;
            } else if (end == FatChainEnd::OutOfRange) {
                fault_.Fault = "Chain past the last cluster";
                fault_.Cluster = first;
            }
            if (!fault_.Fault.empty()) {
                fault_.Path = name;
                return false;
            }
            if (v.Slot.Attribute & AttributeFolder) folders.push_back({first, name + "\\"});
            return true;
        });
    }

    FatFolderVolume volume_;
    std::vector<bool> claimed_;
    FatTreeFault fault_;
};

}  // namespace

FatTreeFault CheckFatTree(const FatFolderVolume& volume) {
    // Rejected before any read; the fault carries no path, cluster or sector.
    if (volume.Fat == nullptr || volume.SectorsPerCluster == 0) return {"Folder volume without geometry", "", 0, 0};
    return TreeCheck(volume).Run();
}

}  // namespace zelvorin
