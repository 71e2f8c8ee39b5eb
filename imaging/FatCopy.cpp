#include "imaging/FatCopy.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "disk/LogicalDrives.h"
#include "disk/OperationFences.h"
#include "disk/SectorAccess.h"
#include "disk/SectorRuns.h"
#include "filesys/FatImages.h"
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
#include "shell/ProgramState.h"
#include "shell/Settings.h"

namespace zelvorin {

FatSide DosFatSide() {
    const LogicalDrive& d = LogicalDrives[CurDrive];
    return {d.DosDrive, d.Fat1Sector, d.Fat2Sector, d.RootSector, d.DataSector, d.SectorsPerFat};
}

FatSide BackupFatSide() {
    const LogicalDrive& d = LogicalDrives[CurDrive];
    return {d.BackupDrive,      d.BackupFat1Sector, d.BackupFat2Sector,
            d.BackupRootSector, d.BackupDataSector, d.BackupSectorsPerFat};
}

FatSide SourceFatSide() { return Restoring ? BackupFatSide() : DosFatSide(); }
FatSide DestinationFatSide() { return Restoring ? DosFatSide() : BackupFatSide(); }

std::int64_t FatClusterCount(std::int64_t totalSectors, std::uint32_t reservedSectors, std::uint32_t sectorsPerFat,
                             std::uint32_t rootDirSectors, std::uint32_t sectorsPerCluster) {
    if (sectorsPerCluster == 0) return 0;
    const std::int64_t data = totalSectors - reservedSectors - 2 * std::int64_t(sectorsPerFat) - rootDirSectors;
    return data > 0 ? data / sectorsPerCluster : 0;
}

std::uint32_t DestinationLastCluster() {
    const LogicalDrive& d = LogicalDrives[CurDrive];
    const std::int64_t clusters = Restoring ? FatClusterCount(d.TotalSectors, d.ReservedSectors, d.SectorsPerFat,
                                                              d.RootDirSectors, d.SectorsPerCluster)
                                            : d.BackupTotalClusters;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(clusters + 1, 1, std::int64_t(d.TotalClusters) + 1));
}

std::uint64_t ClusterSector(const FatSide& side, std::uint32_t cluster) {
    return side.DataSector + std::uint64_t(cluster - 2) * LogicalDrives[CurDrive].SectorsPerCluster;
}

namespace {

platform::View& View() { return platform::CurrentView(); }

std::string LetterText() { return std::string(1, DriveLetter(CurDrive)) + ":"; }

bool ReadFat(DriveHandle handle, std::uint64_t sector, std::uint32_t sectors, std::size_t entries,
             std::vector<std::uint16_t>& fat) {
    std::vector<std::uint8_t> bytes(std::size_t(sectors) * 512, 0);
    const bool ok = ReadSectorsAt(handle, sector, bytes, sectors);
    FatFromBytes(bytes, fat);
    fat.resize(entries, 0);
    return ok;
}

void WriteFat(DriveHandle handle, std::uint64_t sector, std::uint32_t sectors) {
    std::vector<std::uint8_t> bytes = FatToBytes(TargetFat);
    bytes.resize(std::size_t(sectors) * 512, 0);
    WriteSectorsAt(handle, sector, bytes, sectors);
}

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

bool CopyFatPartition() {
    LogicalDrive& d = LogicalDrives[CurDrive];
    const FatSide source = SourceFatSide();
    const FatSide destination = DestinationFatSide();
    const std::size_t entries = std::size_t(d.SectorsPerFat) * 256;  // FatEntries
    if (!DestinationPlacesOwned(d, destination)) return false;
    // FAT entries past the partition's last cluster (the unused tail of the last FAT sector)
    // name no cluster of the volume: they are never transferred, whatever they hold.
    const std::uint32_t lastCluster = DestinationLastCluster();

    TargetHandle = OpenDrive(PhysicalDriveName(destination.Drive - 1), DriveAccess::ReadWrite);
    ReadFat(TargetHandle, destination.Fat1Sector, destination.SectorsPerFat,
            std::size_t(destination.SectorsPerFat) * 256, TargetFat);
    SourceHandle = OpenDrive(PhysicalDriveName(source.Drive - 1), DriveAccess::Read);
    ReadFat(SourceHandle, source.Fat1Sector, d.SectorsPerFat, entries, SourceFat);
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
        CheckFatChains();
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
    if (TargetFat.size() >= 2) {
        TargetFat[0] = FatMediaEntry;
        TargetFat[1] = FatEndOfChain;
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
        auto transfer = [&](std::uint64_t first, std::uint64_t count) {
            const auto c = static_cast<std::uint32_t>(first);
            return MoveSectorRun(SourceHandle, TargetHandle,
                                 {ClusterSector(source, c), ClusterSector(destination, c),
                                  static_cast<std::uint32_t>(count * clusterSectors)});
        };
        ClusterSpans spans(clusterSectors, transfer, moved, single);
        spans.ReadAheadWith([&](std::uint64_t first) {
            platform::ReadAhead(SourceHandle, ClusterSector(source, static_cast<std::uint32_t>(first)),
                                ReadAheadSectors);
        });
        for (std::uint32_t c = 2; c < entries && c <= lastCluster; ++c) {
            const std::uint16_t link = SourceFat[c];
            if (link == FatFree || link == FatBad) continue;
            spans.Add({c, 1, !(c < TargetFat.size() && TargetFat[c] == FatBad)});
        }
        spans.Flush();
        FinishImagingPass();
    }

    CopyTableSector();
    CopyBootSector();
    std::vector<std::uint8_t> root(std::size_t(d.RootDirSectors) * 512, 0);
    if (ReadSectorsAt(SourceHandle, source.RootSector, root, d.RootDirSectors))
        WriteSectorsAt(TargetHandle, destination.RootSector, root, d.RootDirSectors);

    ClustersToDo = used;  // what the read-back goes over
    return true;
}

void FinishFatCopy() {
    const FatSide destination = DestinationFatSide();
    WriteFat(TargetHandle, destination.Fat1Sector, destination.SectorsPerFat);
    WriteFat(TargetHandle, destination.Fat2Sector, destination.SectorsPerFat);
}

}  // namespace zelvorin
