#include "imaging/FatRelocation.h"

#include <algorithm>

#include "disk/LogicalDrives.h"
#include "disk/SectorAccess.h"
#include "formats/FatDirectorySlot.h"
#include "fs/FatFolderWalk.h"
#include "fs/FatImages.h"
#include "imaging/FatCopy.h"
#include "imaging/PassSteps.h"
#include "logs/LogFiles.h"
#include "state/ProgramState.h"

namespace zelvorin {

std::vector<DirRecord> DirRecords;

namespace {

const LogicalDrive& Drive() { return LogicalDrives[CurDrive]; }

std::vector<std::uint8_t> ClusterBuffer() {
    return std::vector<std::uint8_t>(std::size_t(Drive().SectorsPerCluster) * 512, 0);
}

bool ReadDestinationCluster(std::uint32_t cluster, std::vector<std::uint8_t>& buffer) {
    return ReadSectorsAt(TargetHandle, ClusterSector(DestinationFatSide(), cluster), buffer, Drive().SectorsPerCluster);
}

// A cluster named by the copy's own directories or chains is written only when it is one of the
// destination's clusters and lies in what the pass owns; otherwise the error log says so and
// nothing is written.
bool ClusterOwned(std::uint32_t cluster) {
    if (cluster >= 2 && cluster <= DestinationLastCluster())
        return DestinationPlaceOwned(ClusterSector(DestinationFatSide(), cluster), Drive().SectorsPerCluster, "Cluster",
                                     cluster);
    const LogicalDrive& d = Drive();
    AppendErrorEntry(CurDrive, Restoring ? d.DosDrive : d.BackupDrive, "Size error", cluster, 0,
                     "Cluster past the last cluster");
    return false;
}

bool WriteDestinationCluster(std::uint32_t cluster, const std::vector<std::uint8_t>& buffer) {
    if (!ClusterOwned(cluster)) return false;
    return WriteSectorsAt(TargetHandle, ClusterSector(DestinationFatSide(), cluster), buffer,
                          Drive().SectorsPerCluster);
}

void SetFirstCluster(std::vector<std::uint8_t>& buffer, std::size_t slotOffset, std::uint32_t cluster) {
    if (slotOffset + 32 > buffer.size()) return;
    RecordAt<FatDirectorySlot>(buffer.data(), slotOffset).FirstCluster.set(static_cast<std::uint16_t>(cluster));
}

// Names the first cluster of the slot at `slotOffset` of folder cluster `holder` of the
// destination. False when the cluster could not be read or written (the error log says which):
// the slot then still names the old cluster, and the copy is not whole.
bool PatchFolderSlot(std::uint32_t holder, std::size_t slotOffset, std::uint32_t cluster,
                     std::vector<std::uint8_t>& buffer) {
    const FatSide destination = DestinationFatSide();
    if (!ClusterOwned(holder)) return false;
    if (!ReadDestinationCluster(holder, buffer)) {
        AppendErrorEntry(CurDrive, destination.Drive, "Read error", holder,
                         static_cast<std::int64_t>(ClusterSector(destination, holder)), "Folder to patch unreadable");
        return false;
    }
    SetFirstCluster(buffer, slotOffset, cluster);
    if (WriteDestinationCluster(holder, buffer)) return true;
    RecordWriteError(destination.Drive, holder, ClusterSector(destination, holder));
    return false;
}

// The same for a slot of the destination's root folder.
bool PatchRootSlot(std::size_t slotOffset, std::uint32_t cluster) {
    const LogicalDrive& d = Drive();
    const FatSide destination = DestinationFatSide();
    std::vector<std::uint8_t> root(std::size_t(d.RootDirSectors) * 512, 0);
    if (!ReadSectorsAt(TargetHandle, destination.RootSector, root, d.RootDirSectors)) {
        AppendErrorEntry(CurDrive, destination.Drive, "Read error", 0, static_cast<std::int64_t>(destination.RootSector),
                         "Root folder to patch unreadable");
        return false;
    }
    SetFirstCluster(root, slotOffset, cluster);
    if (WriteSectorsAt(TargetHandle, destination.RootSector, root, d.RootDirSectors)) return true;
    RecordWriteError(destination.Drive, 0, destination.RootSector);
    return false;
}

bool IsCurrentDriveEntry(const RelocationEntry& e) { return e.LogicalDrive == CurDrive; }

// Where cluster b of the current drive now lies: its new cluster, or b when it did not move.
std::uint32_t NewPlaceOf(std::uint32_t b) {
    for (int i = 0; i < RelocationLog.Count; ++i) {
        const RelocationEntry& e = RelocationLog.Entries[i];
        if (IsCurrentDriveEntry(e) && std::uint32_t(e.BadCluster) == b && e.NewCluster != 0)
            return static_cast<std::uint32_t>(e.NewCluster);
    }
    return b;
}

// The entries of the walk's current buffer as records, or one record standing for the buffer
// when it holds no entry; the sub-folders found are added to foldersFound.
void RecordBuffer(const FatFolderWalk& walk, std::uint32_t folder, std::vector<std::uint32_t>& foldersFound) {
    bool any = false;
    walk.VisitBuffer([&](const FatSlotVisit& v) {
        DirRecord r;
        r.Folder = folder;
        r.Holder = v.Cluster;
        r.Start = v.Slot.FirstCluster.get();
        r.Offset = v.Offset;
        r.Attributes = static_cast<std::uint16_t>(v.Slot.Attribute + 256 * (v.Slot.ExtraAttribute & 1));
        r.HasEntry = true;
        DirRecords.push_back(r);
        any = true;
        if (v.Slot.Attribute & AttributeFolder) foldersFound.push_back(r.Start);
        return true;
    });
    if (!any) {
        DirRecord r;
        r.Folder = folder;
        r.Holder = walk.Cluster();
        DirRecords.push_back(r);
    }
}

}  // namespace

void CollectFatDirectory() {
    DirRecords.clear();
    const LogicalDrive& d = Drive();
    const FatSide source = SourceFatSide();
    // Every slot of every buffer is examined (a free slot ends nothing), through every cluster
    // number the FAT image holds.
    const FatFolderVolume volume =
        FolderVolumeAt(d, SourceHandle, source.RootSector, source.DataSector, SourceFat, SourceFat.size());
    std::vector<std::uint32_t> level;
    FatFolderWalk root = FatFolderWalk::OfRoot(volume);
    root.NextBuffer();
    RecordBuffer(root, 0, level);
    // Level by level; every folder cluster is entered once over the whole tree, so a damaged
    // tree cannot loop and a cluster two folders share is read for the first of them only.
    std::vector<bool> entered(SourceFat.size(), false);
    FatWalkOptions options;
    options.Entered = &entered;
    while (!level.empty()) {
        std::vector<std::uint32_t> next;
        for (std::uint32_t folder : level) {
            FatFolderWalk walk = FatFolderWalk::OfChain(volume, folder, options);
            while (walk.NextBuffer()) RecordBuffer(walk, folder, next);
        }
        level.swap(next);
    }
}

bool RelocateFatClusters() {
    const LogicalDrive& d = Drive();
    const FatSide source = SourceFatSide();
    // Free clusters are looked for only inside the destination's own file system, so that a
    // moved cluster never lands past the end of its region.
    const std::uint32_t lastCluster = std::min<std::uint32_t>(
        DestinationLastCluster(), static_cast<std::uint32_t>(std::max<std::size_t>(TargetFat.size(), 1) - 1));
    std::vector<std::uint8_t> buffer = ClusterBuffer();

    // Every cluster still waiting for a place is marked bad first, so that one moved cluster
    // never lands on another that is waiting to move.
    for (int i = 0; i < RelocationLog.Count; ++i) {
        const RelocationEntry& e = RelocationLog.Entries[i];
        if (IsCurrentDriveEntry(e) && e.NewCluster == 0 && std::uint32_t(e.BadCluster) < TargetFat.size())
            TargetFat[e.BadCluster] = FatBad;
    }

    // 1. Move each waiting cluster to the lowest free cluster that takes the write.
    bool full = false;
    for (int i = 0; i < RelocationLog.Count && !full; ++i) {
        RelocationEntry& e = RelocationLog.Entries[i];
        if (!IsCurrentDriveEntry(e) || e.NewCluster != 0) continue;
        const std::uint32_t b = static_cast<std::uint32_t>(e.BadCluster);
        if (b < 2 || b >= SourceFat.size()) continue;
        std::uint32_t n = 2;
        while (true) {
            while (n <= lastCluster && TargetFat[n] != FatFree) ++n;
            if (n > lastCluster) {
                full = true;
                break;
            }
            // A cluster the source cannot give is never written from a stale buffer: it stays
            // waiting, and the error log names it.
            if (!ReadSectorsAt(SourceHandle, ClusterSector(source, b), buffer, d.SectorsPerCluster)) {
                AppendErrorEntry(CurDrive, source.Drive, "Read error", b,
                                 static_cast<std::int64_t>(ClusterSector(source, b)), "Cluster to relocate unreadable");
                break;
            }
            e.NewCluster = static_cast<std::int32_t>(n);
            if (WriteDestinationCluster(n, buffer)) {
                TargetFat[n] = SourceFat[b];
                break;
            }
            TargetFat[n] = FatBad;
            e.NewCluster = 0;
        }
    }

    // 2. Re-link: the predecessor in the chain (at its own new place if it moved too) points
    //    to the new cluster; a cluster without predecessor starts its chain.
    bool anyFirst = false;
    for (int i = 0; i < RelocationLog.Count; ++i) {
        RelocationEntry& e = RelocationLog.Entries[i];
        if (!IsCurrentDriveEntry(e) || e.NewCluster == 0) continue;
        const std::uint32_t b = static_cast<std::uint32_t>(e.BadCluster);
        std::uint32_t p = 0;
        for (std::uint32_t c = 2; c <= lastCluster && c < SourceFat.size(); ++c) {
            if (SourceFat[c] == b) {
                p = c;
                break;
            }
        }
        if (p == 0) {
            e.Mark = RelocationMarkFirstCluster;
            anyFirst = true;
            continue;
        }
        const std::uint32_t at = NewPlaceOf(p);
        if (at < TargetFat.size()) TargetFat[at] = static_cast<std::uint16_t>(e.NewCluster);
    }
    if (!anyFirst) return true;
    CollectFatDirectory();
    bool patched = true;

    // 3. Folders whose clusters moved: their records follow, and a moved first cluster is
    //    named by the folder's own "." entry.
    std::vector<std::uint32_t> movedFolders;
    for (int i = 0; i < RelocationLog.Count; ++i) {
        const RelocationEntry& e = RelocationLog.Entries[i];
        if (!IsCurrentDriveEntry(e) || e.NewCluster == 0) continue;
        const std::uint32_t b = static_cast<std::uint32_t>(e.BadCluster);
        const std::uint32_t n = static_cast<std::uint32_t>(e.NewCluster);
        bool isFolder = false;
        for (DirRecord& r : DirRecords) {
            if (r.Holder == b) r.Holder = n;
            if (r.Folder == b) {
                r.Folder = n;
                r.Patched = 1;
                isFolder = true;
            }
        }
        if (!isFolder) continue;
        patched = PatchFolderSlot(n, 0, n, buffer) && patched;
        movedFolders.push_back(n);
    }

    // 4. Directory entries naming a moved first cluster.
    for (int i = 0; i < RelocationLog.Count; ++i) {
        const RelocationEntry& e = RelocationLog.Entries[i];
        if (!IsCurrentDriveEntry(e) || e.Mark != RelocationMarkFirstCluster) continue;
        const auto record = std::find_if(DirRecords.begin(), DirRecords.end(), [&](const DirRecord& r) {
            return r.HasEntry && r.Start == std::uint32_t(e.BadCluster);
        });
        if (record == DirRecords.end()) continue;
        const auto n = static_cast<std::uint32_t>(e.NewCluster);
        patched = (record->Holder == 0 ? PatchRootSlot(record->Offset, n)
                                       : PatchFolderSlot(record->Holder, record->Offset, n, buffer)) &&
                  patched;
    }

    // 5. The ".." entries of the sub-folders of moved folders.
    for (std::uint32_t n : movedFolders) {
        for (const DirRecord& r : DirRecords) {
            if (!r.HasEntry || r.Folder != n || !(r.Attributes & AttributeFolder)) continue;
            patched = PatchFolderSlot(NewPlaceOf(r.Start), 32, n, buffer) && patched;
        }
    }
    return patched;
}

}  // namespace zelvorin
