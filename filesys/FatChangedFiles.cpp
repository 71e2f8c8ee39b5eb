#include "filesys/FatChangedFiles.h"

#include <algorithm>
#include <string>
#include <vector>

#include "disk/LogicalDrives.h"
#include "disk/SectorAccess.h"
#include "disk/SectorRuns.h"
#include "disk/WriteFence.h"
#include "fs/FatFolderWalk.h"
#include "fs/FatImages.h"
#include "logs/FilesLog.h"
#include "imaging/ClusterSpans.h"
#include "imaging/FatChainCheck.h"
#include "imaging/FatCopy.h"
#include "imaging/FatRelocation.h"
#include "imaging/PassSteps.h"
#include "logs/LogFiles.h"
#include "platform/View.h"
#include "state/ProgramState.h"

namespace zelvorin {
namespace {

const LogicalDrive& Drive() { return LogicalDrives[CurDrive]; }

// DOS clusters or root sectors the update could not read: the copy then holds a changed file's
// new chain and slot over its old bytes, so the run must not call the copy whole.
int updateReadFailures = 0;
// Writes of the copy's system area that failed, and changed clusters the copy has no place for:
// the copy stays unfinished.
int updateWriteFailures = 0;

// Copies DOS cluster c to the same cluster of the copy. A cluster the copy marks bad, or whose
// write fails, is listed for the relocation; a failed read is an error-log entry and nothing
// is written. A cluster past the copy's last cluster or outside its region is never written.
void CopyCluster(std::uint32_t c, std::vector<std::uint8_t>& buffer) {
    const LogicalDrive& d = Drive();
    const std::uint64_t dosSector = d.DataSector + std::uint64_t(c - 2) * d.SectorsPerCluster;
    const std::uint64_t copySector = BackupFatSide().DataSector + std::uint64_t(c - 2) * d.SectorsPerCluster;
    if (!ReadSectorsAt(SourceHandle, dosSector, buffer, d.SectorsPerCluster)) {
        RecordReadError(c, dosSector);
        ++updateReadFailures;
        return;
    }
    if (c > DestinationLastCluster()) {
        AppendErrorEntry(CurDrive, d.BackupDrive, "Size error", c, 0, "Cluster past the last cluster");
        ++updateWriteFailures;
        return;
    }
    if (c < TargetFat.size() && TargetFat[c] == FatBad) {
        AppendRelocationEntry(CurDrive, d.BackupDrive, c);
        return;
    }
    if (!DestinationPlaceOwned(copySector, d.SectorsPerCluster, "Cluster", c)) {
        ++updateWriteFailures;
        return;
    }
    // What was written goes on its way to the disk while the update copies on, so that the
    // flush at the end of the run finds little left to write.
    if (!WriteSectorsAt(TargetHandle, copySector, buffer, d.SectorsPerCluster))
        AppendRelocationEntry(CurDrive, d.BackupDrive, c);
    else
        WriteSectorsBehind(TargetHandle, copySector, d.SectorsPerCluster);
}

// The host is asked for the DOS clusters the update copies next (the changed chains, then the
// changed folders' clusters), about a run transfer's worth ahead of the copying, and for the
// copy's partial pages at the ends of each stretch, so that the reads of one chain go on
// while the chain before it is written. Only hints: every byte is still read where it is
// copied, and a read that fails there is met as before.
class ClustersAhead {
public:
    // Asks for what lies ahead of the sectors copied so far, until a run transfer's worth lies
    // asked beyond them.
    void Before(std::uint64_t doneSectors) {
        const std::uint64_t limit = doneSectors + DefaultRunTransferSectors;
        while (asked_ < limit && Next(limit)) {
        }
    }

private:
    // Asks for the next item's clusters (of a long chain, as far as the limit); false when
    // every item has been asked for.
    bool Next(std::uint64_t limit) {
        if (item_ >= FilesLog.size()) {
            if (dataPass_ == false) return false;
            dataPass_ = false;
            item_ = 0;
            return true;
        }
        const FilesLogEntry& e = FilesLog[item_++];
        if (e.DriveIndex != CurDrive) return true;
        if (dataPass_ && (e.Flags & DataChanged) && e.Location >= 2) {
            std::uint64_t first = 0, count = 0;
            (void)WalkFatChain(SourceFat, e.Location, SourceFat.size(), [&](std::uint32_t c) {
                if (count != 0 && c == first + count) {
                    ++count;
                } else {
                    Ask(first, count);
                    first = c;
                    count = 1;
                }
                return asked_ + count * Drive().SectorsPerCluster < limit;
            });
            Ask(first, count);
        } else if (!dataPass_ && (e.Flags & NewDirCluster) && e.DirCluster >= 2) {
            Ask(e.DirCluster, 1);
        }
        return true;
    }
    void Ask(std::uint64_t first, std::uint64_t count) {
        const LogicalDrive& d = Drive();
        const std::uint64_t end = std::uint64_t(d.TotalClusters) + 2;  // past the last cluster
        if (first < 2 || first >= end || count == 0) return;
        count = std::min(count, end - first);
        const std::uint64_t sectors = count * d.SectorsPerCluster;
        const std::uint64_t copy = BackupFatSide().DataSector + (first - 2) * d.SectorsPerCluster;
        ReadSectorsAhead(SourceHandle, d.DataSector + (first - 2) * d.SectorsPerCluster,
                         static_cast<std::uint32_t>(std::min<std::uint64_t>(sectors, UINT32_MAX)));
        ReadSectorsAhead(TargetHandle, copy, 1);
        ReadSectorsAhead(TargetHandle, copy + sectors - 1, 1);
        asked_ += sectors;
    }

    std::size_t item_ = 0;
    bool dataPass_ = true;
    std::uint64_t asked_ = 0;
};

// Copies the clusters of a changed file's chain and returns how many it walked. Clusters that
// follow on are gathered into large transfers (read ahead of their writes); a cluster the one-cluster way would not simply
// copy (past the copy's last cluster, marked bad in the copy, outside the region) and every
// cluster of a transfer that failed go through CopyCluster, which records why, so the copy and
// the logs end as the one-cluster way leaves them.
std::uint64_t CopyChain(std::uint32_t first, std::vector<std::uint8_t>& buffer) {
    const LogicalDrive& d = Drive();
    const std::uint32_t clusterSectors = d.SectorsPerCluster;
    const std::uint64_t copyData = BackupFatSide().DataSector;
    auto dosSector = [&](std::uint64_t c) { return d.DataSector + (c - 2) * clusterSectors; };
    auto copySector = [&](std::uint64_t c) { return copyData + (c - 2) * clusterSectors; };
    auto runOf = [&](std::uint64_t c, std::uint64_t count) {
        return SectorRun{dosSector(c), copySector(c), static_cast<std::uint32_t>(count * clusterSectors)};
    };
    auto single = [&](const ClusterStep& step) { CopyCluster(static_cast<std::uint32_t>(step.First), buffer); };
    auto moved = [](const ClusterStep&) {};
    auto transfer = [&](std::uint64_t c, std::uint64_t count) {
        const SectorRun run = runOf(c, count);
        if (!MoveSectorRun(SourceHandle, TargetHandle, run)) return false;
        WriteSectorsBehind(TargetHandle, run.To, run.Sectors);
        return true;
    };
    ClusterSpans spans(clusterSectors, transfer, moved, single);
    spans.ReadAheadWith(
        [&](std::uint64_t c, std::uint64_t count) { MoveRunAhead(SourceHandle, TargetHandle, runOf(c, count)); });
    const std::uint32_t lastCluster = DestinationLastCluster();
    std::uint64_t clusters = 0;
    // The walk's bound is the DOS FAT: a link past it is no cluster of the partition.
    (void)WalkFatChain(SourceFat, first, SourceFat.size(), [&](std::uint32_t c) {
        const bool plain = c <= lastCluster && !(c < TargetFat.size() && TargetFat[c] == FatBad) &&
                           WriteAllowed(d.BackupDrive, copySector(c), clusterSectors);
        spans.Add({c, 1, plain});
        ++clusters;
        return true;
    });
    spans.Flush();
    return clusters;
}

}  // namespace

bool FindFatChangedFiles() {
    const LogicalDrive& d = Drive();
    // The copy is read by its own boot sector and FATs; the boot sector the run writes back
    // keeps the DOS partition's reserved area, so the copy's must be the same.
    if (!TakeCopyFatSide(TargetHandle, true)) return false;
    const FatSide dos = DosFatSide();
    const FatSide copy = BackupFatSide();
    if (!ReadSideFat(FatPlaceOf(dos, SourceHandle), dos.Drive, SourceFat) ||
        !ReadSideFat(FatPlaceOf(copy, TargetHandle), copy.Drive, TargetFat)) {
        DropCopyFatSide();
        return false;
    }
    ClusterClaimed.assign(std::size_t(d.SectorsPerFat) * 256, 0);
    if (!CheckFatChains()) {
        DropCopyFatSide();
        return false;
    }
    return true;
}

bool UpdateFatStateMarks() {
    const LogicalDrive& d = Drive();
    const FatSide copy = BackupFatSide();
    const bool marksDiffer = SourceFat.size() >= 2 && TargetFat.size() >= 2 &&
                             (SourceFat[1] & FatStateBits) != (TargetFat[1] & FatStateBits);
    if (!FilesLog.empty() || !marksDiffer) return true;
    TargetFat[1] = FatEntryOneFrom(SourceFat[1]);
    const std::vector<std::uint16_t> first(TargetFat.begin(),
                                           TargetFat.begin() + std::min<std::size_t>(256, TargetFat.size()));
    const FatTablePlace place{TargetHandle, copy.Fat1Sector, copy.Fat2Sector, 1, 0};
    if (!DestinationPlaceOwned(copy.Fat1Sector, 1, "First FAT") ||
        !DestinationPlaceOwned(copy.Fat2Sector, 1, "Second FAT"))
        return false;
    if (!WriteFatTable(place, first)) {
        AppendErrorEntry(CurDrive, d.BackupDrive, "Write error", 0, static_cast<std::int64_t>(copy.Fat1Sector),
                         "FAT not written");
        return false;
    }
    return true;
}

bool UpdateFatBackup() {
    const LogicalDrive& d = Drive();
    updateReadFailures = 0;
    updateWriteFailures = 0;
    const FatSide copy = BackupFatSide();
    // 1. The copy's FAT takes the DOS side's links; a cluster bad on the DOS side is free in the
    //    copy unless the copy has marked it bad itself.
    const std::size_t last =
        std::min<std::size_t>({std::size_t(d.TotalClusters) + 1, SourceFat.size() - 1, TargetFat.size() - 1});
    for (std::size_t c = 2; c <= last && SourceFat.size() > 2 && TargetFat.size() > 2; ++c) {
        if (TargetFat[c] == FatBad) continue;
        TargetFat[c] = SourceFat[c] == FatBad ? FatFree : SourceFat[c];
    }
    if (SourceFat.size() >= 2 && TargetFat.size() >= 2) TargetFat[1] = FatEntryOneFrom(SourceFat[1]);

    // 2. The clusters of every changed entry.
    std::vector<std::uint8_t> buffer(std::size_t(d.SectorsPerCluster) * 512, 0);
    ClustersAhead ahead;
    std::uint64_t doneSectors = 0;
    for (std::size_t i = 0; i < FilesLog.size(); ++i) {
        const FilesLogEntry& item = FilesLog[i];
        if (item.DriveIndex != CurDrive || !(item.Flags & DataChanged)) continue;
        ShowFilesLogItem(i);
        platform::CurrentView().Repaint();
        if (item.Location == 0) continue;
        ahead.Before(doneSectors);
        doneSectors += CopyChain(item.Location, buffer) * d.SectorsPerCluster;
    }

    // 3, 4. The directory clusters that hold changed slots, and the root region.
    const std::string letter = std::string(1, DriveLetter(CurDrive)) + ":";
    platform::CurrentView().ShowSelectLine({{4, "Updating system files on partition " + letter}});
    platform::CurrentView().Repaint();
    for (const FilesLogEntry& item : FilesLog) {
        if (item.DriveIndex != CurDrive || !(item.Flags & NewDirCluster)) continue;
        if (item.DirCluster != 0) {
            ahead.Before(doneSectors);
            if (item.DirCluster >= 2) CopyCluster(item.DirCluster, buffer);
            doneSectors += d.SectorsPerCluster;
            continue;
        }
        std::vector<std::uint8_t> root(std::size_t(d.RootDirSectors) * 512, 0);
        if (!ReadSectorsAt(SourceHandle, d.RootSector, root, d.RootDirSectors)) {
            RecordReadError(0, d.RootSector);
            ++updateReadFailures;
            continue;
        }
        if (DestinationPlaceOwned(copy.RootSector, d.RootDirSectors, "Root directory") &&
            !WriteSectorsAt(TargetHandle, copy.RootSector, root, d.RootDirSectors)) {
            RecordWriteError(d.BackupDrive, 0, copy.RootSector);
            ++updateWriteFailures;
        }
    }

    // 5. Clusters the copy could not take move to free ones, their chains and entries patched.
    bool waiting = false;
    for (int i = 0; i < RelocationLog.Count; ++i) {
        const RelocationEntry& e = RelocationLog.Entries[i];
        if (e.LogicalDrive == CurDrive && e.NewCluster == 0) waiting = true;
    }
    // A moved cluster whose folder entry could not be patched leaves the copy unfinished.
    if (waiting && !RelocateFatClusters()) ++updateWriteFailures;

    // 6. Both FATs of the copy.
    const FatTablePlace place = FatPlaceOf(copy, TargetHandle);
    bool written = false;
    if (DestinationPlaceOwned(place.Fat1Sector, place.SectorsPerFat, "First FAT") &&
        DestinationPlaceOwned(place.Fat2Sector, place.SectorsPerFat, "Second FAT")) {
        written = WriteFatTable(place, TargetFat);
        if (!written)
            AppendErrorEntry(CurDrive, d.BackupDrive, "Write error", 0, static_cast<std::int64_t>(place.Fat1Sector),
                             "FAT not written");
    }
    // The copy's geometry stays taken for the boot sector the run writes last; the end of the
    // run drops it (ReleaseImagingWorkAreas). A DOS read that failed leaves the copy unfinished.
    return written && updateReadFailures == 0 && updateWriteFailures == 0;
}

}  // namespace zelvorin
