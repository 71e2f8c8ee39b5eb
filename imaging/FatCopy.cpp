#include "imaging/FatCopy.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "disk/BootRecords.h"
#include "disk/LogicalDrives.h"
#include "disk/OperationFences.h"
#include "disk/SectorAccess.h"
#include "disk/SectorRuns.h"
#include "formats/PartitionTypes.h"
#include "fs/FatImages.h"
#include "fs/FatTreeCheck.h"
#include "imaging/ClusterSpans.h"
#include "imaging/FatChainCheck.h"
#include "imaging/FatRelocation.h"
#include "imaging/FatVerify.h"
#include "imaging/ImagingState.h"
#include "imaging/PartitionSectors.h"
#include "imaging/PassSteps.h"
#include "imaging/Progress.h"
#include "logs/LogFiles.h"
#include "platform/Clock.h"
#include "platform/View.h"
#include "state/ProgramState.h"
#include "state/Settings.h"

namespace zelvorin {

namespace {

// The copy's own geometry while an operation works on it, and the drive it belongs to.
FatSide copySide;
int copySideDrive = -1;

}  // namespace

FatSide DosFatSide() {
    const LogicalDrive& d = LogicalDrives[CurDrive];
    return {d.DosDrive,
            d.Fat1Sector,
            d.Fat2Sector,
            d.RootSector,
            d.DataSector,
            d.SectorsPerFat,
            FatClusterCount(d.TotalSectors, d.ReservedSectors, d.SectorsPerFat, d.RootDirSectors, d.SectorsPerCluster),
            d.TotalSectors};
}

FatSide BackupFatSide() {
    if (copySideDrive == CurDrive) return copySide;
    const LogicalDrive& d = LogicalDrives[CurDrive];
    return {d.BackupDrive,      d.BackupFat1Sector,    d.BackupFat2Sector,    d.BackupRootSector,
            d.BackupDataSector, d.BackupSectorsPerFat, d.BackupTotalClusters, d.BackupTotalSectors};
}

FatSide SourceFatSide() { return Restoring ? BackupFatSide() : DosFatSide(); }
FatSide DestinationFatSide() { return Restoring ? DosFatSide() : BackupFatSide(); }

void SizeFatBootSector(std::uint8_t* sector) {
    auto& boot = RecordAt<FatBootSector>(sector);
    const FatSide destination = DestinationFatSide();
    const auto total = static_cast<std::uint32_t>(std::max<std::int64_t>(destination.TotalSectors, 0));
    boot.SectorsPerFat.set(static_cast<std::uint16_t>(destination.SectorsPerFat));
    const VolumeFormat* format = VolumeFormatOf(LogicalDrives[CurDrive].PartitionType);
    if (format == nullptr) return;
    if (format->SectorCount == SectorCountField::Large32)
        boot.TotalSectors32.set(total);
    else if (format->SectorCount == SectorCountField::Small16)
        boot.TotalSectors16.set(static_cast<std::uint16_t>(total));
}

FatTablePlace FatPlaceOf(const FatSide& side, DriveHandle handle, std::size_t entries) {
    return {handle, side.Fat1Sector, side.Fat2Sector, side.SectorsPerFat, entries};
}

bool TakeCopyFatSide(DriveHandle backup, bool sameReserved) {
    DropCopyFatSide();
    const LogicalDrive& d = LogicalDrives[CurDrive];
    if (!(d.Flags & FlagBackedUp)) return true;
    FatGeometry g;
    const auto regionSectors =
        static_cast<std::uint32_t>(std::clamp<std::int64_t>(d.BackupTotalSectors, 0, UINT32_MAX));
    std::string fault = ReadFatGeometry(backup, d.BackupBootSector, regionSectors, g);
    if (fault.empty() && g.SectorsPerCluster != d.SectorsPerCluster) fault = "Sectors per cluster not the DOS drive's";
    if (fault.empty() && g.RootDirSectors != d.RootDirSectors) fault = "Root entries differ from the DOS drive";
    if (fault.empty() && sameReserved && g.ReservedSectors != d.ReservedSectors)
        fault = "Reserved sectors not the DOS drive's";
    if (!fault.empty()) {
        AppendErrorEntry(CurDrive, d.BackupDrive, "Boot sector", 0, static_cast<std::int64_t>(d.BackupBootSector),
                         fault);
        return false;
    }
    copySide = {d.BackupDrive, g.Fat1Sector,    g.Fat2Sector, g.RootSector,
                g.DataSector,  g.SectorsPerFat, g.Clusters,   g.TotalSectors};
    copySideDrive = CurDrive;
    return true;
}

void DropCopyFatSide() { copySideDrive = -1; }

bool ReadSideFat(const FatTablePlace& place, int physicalDrive, std::vector<std::uint16_t>& fat, bool compareCopies) {
    const FatTableRead read = ReadFatTable(place, fat);
    const bool logged = !read.FirstRead || !read.SecondRead || (compareCopies && read.CopiesDiffer);
    if (logged)
        AppendErrorEntry(CurDrive, physicalDrive, read.FirstRead && read.SecondRead ? "FAT error" : "Read error", 0,
                         static_cast<std::int64_t>(read.FaultSector(place)), read.Fault());
    return read.Ok();
}

std::int64_t FatClusterCount(std::int64_t totalSectors, std::uint32_t reservedSectors, std::uint32_t sectorsPerFat,
                             std::uint32_t rootDirSectors, std::uint32_t sectorsPerCluster) {
    if (sectorsPerCluster == 0) return 0;
    const std::int64_t data = totalSectors - reservedSectors - 2 * std::int64_t(sectorsPerFat) - rootDirSectors;
    return data > 0 ? data / sectorsPerCluster : 0;
}

std::uint32_t DestinationLastCluster() {
    const LogicalDrive& d = LogicalDrives[CurDrive];
    const std::int64_t clusters = DestinationFatSide().Clusters;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(clusters + 1, 1, std::int64_t(d.TotalClusters) + 1));
}

std::uint64_t ClusterSector(const FatSide& side, std::uint32_t cluster) {
    return side.DataSector + std::uint64_t(cluster - 2) * LogicalDrives[CurDrive].SectorsPerCluster;
}

namespace {

platform::View& View() { return platform::CurrentView(); }

std::string LetterText() { return std::string(1, DriveLetter(CurDrive)) + ":"; }

// Every place of the destination that the pass writes (boot sector, both FATs, root folder and
// the data area up to its last cluster) must lie in what the pass owns; one outside (a damaged
// boot-sector field on either side) ends the pass before anything is written.
bool DestinationPlacesOwned(const LogicalDrive& d, const FatSide& destination) {
    const std::uint32_t last = DestinationLastCluster();
    return DestinationPlaceOwned(Restoring ? d.BootSector : d.BackupBootSector, 1, "Boot sector") &&
           DestinationPlaceOwned(destination.Fat1Sector, destination.SectorsPerFat, "First FAT") &&
           DestinationPlaceOwned(destination.Fat2Sector, destination.SectorsPerFat, "Second FAT") &&
           DestinationPlaceOwned(destination.RootSector, d.RootDirSectors, "Root directory") &&
           (last < 2 || DestinationPlaceOwned(destination.DataSector, std::uint64_t(last - 1) * d.SectorsPerCluster,
                                              "Data area", last));
}

}  // namespace

// A region that cannot hold the partition is never written: its copy would be cut short and
// its FAT would name clusters past the region's end.
bool FatRegionHoldsPartition(const LogicalDrive& d) {
    const std::int64_t dosClusters =
        FatClusterCount(d.TotalSectors, d.ReservedSectors, d.SectorsPerFat, d.RootDirSectors, d.SectorsPerCluster);
    return d.BackupDrive != 0 && d.BackupCylinders > 0 && d.BackupTotalClusters >= dosClusters &&
           d.BackupSectorsPerFat >= d.SectorsPerFat;
}

namespace {

// Opens both drives and reads what the copy works from before anything is written: the
// destination's FAT (for its bad marks), the source's FAT, and when restoring the copy's own
// geometry, root folder and folder tree. False, with the error log naming the structure, when
// one of them cannot be read or is damaged: the destination is then left as it was.
bool ReadCopyStructures(const LogicalDrive& d, std::size_t entries, std::vector<std::uint8_t>& root) {
    // A backup lays the copy out afresh; a restore reads it by its own boot sector.
    DropCopyFatSide();
    const FatSide layoutSource = SourceFatSide();
    const FatSide layoutDestination = DestinationFatSide();
    TargetHandle = OpenDrive(PhysicalDriveName(layoutDestination.Drive - 1), DriveAccess::ReadWrite);
    SourceHandle = OpenDrive(PhysicalDriveName(layoutSource.Drive - 1), DriveAccess::Read);
    if (Restoring && !TakeCopyFatSide(SourceHandle, true)) return false;
    const FatSide source = SourceFatSide();
    const FatSide destination = DestinationFatSide();
    bool withoutBadMarks = false;
    // The destination's FATs are rewritten whole: only their bad marks are taken, and a
    // disagreement between them is not the copy's concern.
    if (!ReadSideFat(FatPlaceOf(destination, TargetHandle), destination.Drive, TargetFat, false)) {
        if (!Restoring) return false;
        // A restore writes the DOS partition whole from the copy, and a DOS drive whose FATs
        // cannot be read is what it is for: it goes on without the old bad marks. Every used
        // cluster is written at its own number; one that takes no write goes to the relocation,
        // and the read-back (when the options ask for it) finds one that does not read.
        // The log says so once the copy's own structures have been read whole.
        TargetFat.assign(std::size_t(destination.SectorsPerFat) * 256, FatFree);
        withoutBadMarks = true;
    }
    if (!ReadSideFat(FatPlaceOf(source, SourceHandle, entries), source.Drive, SourceFat)) return false;
    root.assign(std::size_t(d.RootDirSectors) * 512, 0);
    if (!ReadSectorsAt(SourceHandle, source.RootSector, root, d.RootDirSectors)) {
        AppendErrorEntry(CurDrive, source.Drive, "Read error", 0, static_cast<std::int64_t>(source.RootSector),
                         "Root folder unreadable");
        return false;
    }
    if (!Restoring) return true;  // the chain check walks the DOS tree
    // The copy's tree is read whole before the DOS drive is touched: a folder cluster that
    // cannot be read, or chains that share clusters or leave the partition, would be restored
    // as a damaged volume.
    const std::size_t limit = std::min<std::size_t>(std::size_t(DestinationLastCluster()) + 1,
                                                    std::size_t(std::max<std::int64_t>(source.Clusters, 0)) + 2);
    const FatTreeFault fault =
        CheckFatTree(FolderVolumeAt(d, SourceHandle, source.RootSector, source.DataSector, SourceFat, limit));
    if (fault.Sound()) {
        if (withoutBadMarks)
            AppendErrorEntry(CurDrive, destination.Drive, "FAT error", 0,
                             static_cast<std::int64_t>(destination.Fat1Sector), "Restored without its bad-cluster marks");
        return true;
    }
    AppendErrorEntry(CurDrive, source.Drive, fault.Sector != 0 ? "Read error" : "FAT error", fault.Cluster,
                     static_cast<std::int64_t>(fault.Sector != 0 ? fault.Sector : source.Fat1Sector),
                     fault.Path.empty() ? fault.Fault : fault.Fault + ": " + fault.Path);
    return false;
}

bool CopyFatClusters(LogicalDrive& d);

}  // namespace

bool CopyFatPartition() {
    const bool copied = CopyFatClusters(LogicalDrives[CurDrive]);
    // The copy's geometry stays taken through the read-back, relocation and finish.
    if (!copied) DropCopyFatSide();
    return copied;
}

namespace {

bool CopyFatClusters(LogicalDrive& d) {
    const std::size_t entries = std::size_t(d.SectorsPerFat) * 256;  // FatEntries
    std::vector<std::uint8_t> root;
    const bool structuresRead = ReadCopyStructures(d, entries, root);
    const FatSide source = SourceFatSide();
    const FatSide destination = DestinationFatSide();
    if (!structuresRead || !DestinationPlacesOwned(d, destination)) return false;
    // FAT entries past the partition's last cluster (the unused tail of the last FAT sector)
    // name no cluster of the volume: they are never transferred, whatever they hold.
    const std::uint32_t lastCluster = DestinationLastCluster();
    ClusterClaimed.assign(entries, 0);

    View().SetStatusText(2, "");
    if (Restoring) {
        ShowCopyStatus("MSDOS");
    } else {
        View().SetStatusText(
            1, "Checking Logical drive " + LetterText() + " on physical drive number " + std::to_string(d.DosDrive));
        View().SetStatusText(12, "Checking a MSDOS partition");
        View().Repaint();
        const std::size_t errorsBefore = FileErrorList.size();
        if (!CheckFatChains()) return false;
        if (FileErrorList.size() != errorsBefore) return false;
        ShowCopyStatus("MSDOS");
    }

    for (std::size_t c = 2; c < entries && c < TargetFat.size(); ++c)
        if (TargetFat[c] != FatBad) TargetFat[c] = FatFree;
    std::int64_t used = 0;
    bool pastLast = false;
    for (std::size_t c = 2; c < entries; ++c) {
        if (SourceFat[c] == FatFree || SourceFat[c] == FatBad) continue;
        if (c > lastCluster)
            pastLast = true;
        else
            ++used;
    }
    if (pastLast)
        AppendErrorEntry(CurDrive, source.Drive, "Size error", lastCluster + 1,
                         static_cast<std::int64_t>(source.Fat1Sector), "FAT entries past the last cluster");
    d.UsedClusters = static_cast<std::uint32_t>(used);
    // Entry 1 carries the source volume's state marks: a volume that was not unmounted
    // cleanly stays marked so, and gets its check after a restore.
    if (TargetFat.size() >= 2) {
        TargetFat[0] = FatMediaEntry;
        TargetFat[1] = FatEntryOneFrom(SourceFat.size() >= 2 ? SourceFat[1] : FatEndOfChain);
    }

    const std::uint32_t clusterSectors = d.SectorsPerCluster;
    SectorBuffer.assign(std::size_t(clusterSectors) * 512, 0);
    ResetPassCounters(used, true);
    View().SetStatusText(2, BlockSizeText(BlockClusters, "cluster"));
    View().SetStatusText(5, std::to_string(used));
    View().SetStatusVisible(4, true);
    View().SetStatusVisible(5, true);
    if (used > 0) {
        ComputeBlocks(d.PartitionType);
        View().SetStatusText(2, BlockSizeText(BlockClusters, "cluster"));
        StartImagingPass();
        // One cluster the one-cluster way: a cluster the destination has marked bad goes to
        // the relocation, a failed read is an error-log entry, a failed write a relocation.
        auto single = [&](const ClusterStep& step) {
            const auto c = static_cast<std::uint32_t>(step.First);
            const std::uint16_t link = SourceFat[c];
            if (c < TargetFat.size() && TargetFat[c] == FatBad) {
                AppendRelocationEntry(CurDrive, d.BackupDrive, c);
                CellRelocated = true;
            } else if (!ReadSectorsAt(SourceHandle, ClusterSector(source, c), SectorBuffer, clusterSectors)) {
                RecordReadError(c, ClusterSector(source, c));
                CellReadError = true;
            } else if (WriteSectorsAt(TargetHandle, ClusterSector(destination, c), SectorBuffer, clusterSectors)) {
                TargetFat[c] = link;
            } else {
                AppendRelocationEntry(CurDrive, d.BackupDrive, c);
                CellRelocated = true;
            }
            ProgressStep();
        };
        auto moved = [&](const ClusterStep& step) {
            const auto c = static_cast<std::uint32_t>(step.First);
            TargetFat[c] = SourceFat[c];
            ProgressStep();
        };
        auto runOf = [&](std::uint64_t first, std::uint64_t count) {
            const auto c = static_cast<std::uint32_t>(first);
            return SectorRun{ClusterSector(source, c), ClusterSector(destination, c),
                             static_cast<std::uint32_t>(count * clusterSectors)};
        };
        auto transfer = [&](std::uint64_t first, std::uint64_t count) {
            return MoveSectorRun(SourceHandle, TargetHandle, runOf(first, count));
        };
        ClusterSpans spans(clusterSectors, transfer, moved, single);
        spans.ReadAheadWith([&](std::uint64_t first, std::uint64_t count) {
            MoveRunAhead(SourceHandle, TargetHandle, runOf(first, count));
        });
        for (std::uint32_t c = 2; c < entries && c <= lastCluster; ++c) {
            const std::uint16_t link = SourceFat[c];
            if (link == FatFree || link == FatBad) continue;
            spans.Add({c, 1, !(c < TargetFat.size() && TargetFat[c] == FatBad)});
        }
        spans.Flush();
        FinishImagingPass();
    }

    // A copy without its table sector, boot sector or root folder is no copy: the drive stops
    // here, its copy unfinished.
    const bool tableWritten = CopyTableSector();
    if (!CopyBootSector() || !tableWritten) return false;
    if (!WriteSectorsAt(TargetHandle, destination.RootSector, root, d.RootDirSectors)) {
        RecordWriteError(destination.Drive, 0, destination.RootSector);
        return false;
    }

    ClustersToDo = used;  // what the read-back goes over
    return true;
}

}  // namespace

bool FinishFatCopy() {
    const FatSide destination = DestinationFatSide();
    const bool written = WriteFatTable(FatPlaceOf(destination, TargetHandle), TargetFat);
    if (!written)
        AppendErrorEntry(CurDrive, destination.Drive, "Write error", 0,
                         static_cast<std::int64_t>(destination.Fat1Sector), "FAT not written");
    DropCopyFatSide();
    return written;
}

}  // namespace zelvorin
