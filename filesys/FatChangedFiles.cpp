#include "filesys/FatChangedFiles.h"

#include <algorithm>
#include <string>
#include <vector>

#include "disk/LogicalDrives.h"
#include "disk/SectorAccess.h"
#include "filesys/FatFolderWalk.h"
#include "filesys/FatImages.h"
#include "filesys/FilesLog.h"
#include "imaging/FatChainCheck.h"
#include "imaging/FatCopy.h"
#include "imaging/FatRelocation.h"
#include "imaging/PassSteps.h"
#include "logs/LogFiles.h"
#include "platform/View.h"
#include "shell/ProgramState.h"

namespace zelvorin {
namespace {

constexpr int ChainStepLimit = 65535;

const LogicalDrive& Drive() { return LogicalDrives[CurDrive]; }

void ReadFatImage(DriveHandle handle, std::uint64_t sector, std::uint32_t sectors, std::vector<std::uint16_t>& fat) {
    std::vector<std::uint8_t> bytes(std::size_t(sectors) * 512, 0);
    ReadSectorsAt(handle, sector, bytes, sectors);
    FatFromBytes(bytes, fat);
    fat.resize(std::size_t(sectors) * 256, 0);
}

void WriteFatImage(std::uint64_t sector, std::uint32_t sectors) {
    if (!DestinationPlaceOwned(sector, sectors, "FAT")) return;
    std::vector<std::uint8_t> bytes = FatToBytes(TargetFat);
    bytes.resize(std::size_t(sectors) * 512, 0);
    WriteSectorsAt(TargetHandle, sector, bytes, sectors);
}

// Copies DOS cluster c to the same cluster of the copy. A cluster the copy marks bad, or whose
// write fails, is listed for the relocation; a failed read is an error-log entry and nothing
// is written. A cluster past the copy's last cluster or outside its region is never written.
void CopyCluster(std::uint32_t c, std::vector<std::uint8_t>& buffer) {
    const LogicalDrive& d = Drive();
    const std::uint64_t dosSector = d.DataSector + std::uint64_t(c - 2) * d.SectorsPerCluster;
    const std::uint64_t copySector = d.BackupDataSector + std::uint64_t(c - 2) * d.SectorsPerCluster;
    if (!ReadSectorsAt(SourceHandle, dosSector, buffer, d.SectorsPerCluster)) {
        RecordReadError(c, dosSector);
        return;
    }
    if (c > DestinationLastCluster()) {
        AppendErrorEntry(CurDrive, d.BackupDrive, "Size error", c, 0, "Cluster past the last cluster");
        return;
    }
    if (c < TargetFat.size() && TargetFat[c] == FatBad) {
        AppendRelocationEntry(CurDrive, d.BackupDrive, c);
        return;
    }
    if (!DestinationPlaceOwned(copySector, d.SectorsPerCluster, "Cluster", c)) return;
    if (!WriteSectorsAt(TargetHandle, copySector, buffer, d.SectorsPerCluster))
        AppendRelocationEntry(CurDrive, d.BackupDrive, c);
}

void CopyChain(std::uint32_t first, std::vector<std::uint8_t>& buffer) {
    std::uint32_t c = first;
    for (int step = 0; step < ChainStepLimit && c >= 2 && c < SourceFat.size(); ++step) {
        CopyCluster(c, buffer);
        const std::uint16_t next = SourceFat[c];
        if (!IsFatChainLink(next)) return;
        c = next;
    }
}

}  // namespace

void FindFatChangedFiles() {
    const LogicalDrive& d = Drive();
    ReadFatImage(SourceHandle, d.Fat1Sector, d.SectorsPerFat, SourceFat);
    ReadFatImage(TargetHandle, d.BackupFat1Sector, d.BackupSectorsPerFat, TargetFat);
    ClusterClaimed.assign(std::size_t(d.SectorsPerFat) * 256, 0);
    CheckFatChains();
}

void UpdateFatBackup() {
    const LogicalDrive& d = Drive();
    // 1. The copy's FAT takes the DOS side's links; a cluster bad on the DOS side is free in the
    //    copy unless the copy has marked it bad itself.
    const std::size_t last =
        std::min<std::size_t>({std::size_t(d.TotalClusters) + 1, SourceFat.size() - 1, TargetFat.size() - 1});
    for (std::size_t c = 2; c <= last && SourceFat.size() > 2 && TargetFat.size() > 2; ++c) {
        if (TargetFat[c] == FatBad) continue;
        TargetFat[c] = SourceFat[c] == FatBad ? FatFree : SourceFat[c];
    }

    // 2. The clusters of every changed entry.
    std::vector<std::uint8_t> buffer(std::size_t(d.SectorsPerCluster) * 512, 0);
    for (std::size_t i = 0; i < FilesLog.size(); ++i) {
        const FilesLogEntry& item = FilesLog[i];
        if (item.DriveIndex != CurDrive || !(item.Flags & DataChanged)) continue;
        ShowFilesLogItem(i);
        platform::CurrentView().Repaint();
        if (item.Location == 0) continue;
        CopyChain(item.Location, buffer);
    }

    // 3, 4. The directory clusters that hold changed slots, and the root region.
    const std::string letter = std::string(1, DriveLetter(CurDrive)) + ":";
    platform::CurrentView().ShowSelectLine({{4, "Updating system files on partition " + letter}});
    platform::CurrentView().Repaint();
    for (const FilesLogEntry& item : FilesLog) {
        if (item.DriveIndex != CurDrive || !(item.Flags & NewDirCluster)) continue;
        if (item.DirCluster != 0) {
            if (item.DirCluster >= 2) CopyCluster(item.DirCluster, buffer);
            continue;
        }
        std::vector<std::uint8_t> root(std::size_t(d.RootDirSectors) * 512, 0);
        if (!ReadSectorsAt(SourceHandle, d.RootSector, root, d.RootDirSectors)) {
            RecordReadError(0, d.RootSector);
            continue;
        }
        if (DestinationPlaceOwned(d.BackupRootSector, d.RootDirSectors, "Root directory"))
            WriteSectorsAt(TargetHandle, d.BackupRootSector, root, d.RootDirSectors);
    }

    // 5. Clusters the copy could not take move to free ones, their chains and entries patched.
    bool waiting = false;
    for (int i = 0; i < RelocationLog.Count; ++i) {
        const RelocationEntry& e = RelocationLog.Entries[i];
        if (e.LogicalDrive == CurDrive && e.NewCluster == 0) waiting = true;
    }
    if (waiting) RelocateFatClusters();

    // 6. Both FATs of the copy.
    WriteFatImage(d.BackupFat1Sector, d.BackupSectorsPerFat);
    WriteFatImage(d.BackupFat2Sector, d.BackupSectorsPerFat);
}

}  // namespace zelvorin
