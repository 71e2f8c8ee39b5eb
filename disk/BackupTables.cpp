#include "disk/BackupTables.h"

#include "disk/BootRecords.h"
#include "disk/LogicalDrives.h"
#include "disk/PhysicalDrives.h"
#include "disk/SectorAccess.h"
#include "filesys/NtfsVolumeFiles.h"
#include "platform/Controls.h"
#include "shell/Settings.h"

namespace zelvorin {
namespace {

constexpr std::uint16_t FatBadCluster = 0xFFF7;

// Reads a FAT of sectorsPerFat sectors at the given sector into `fat` as 16-bit entries.
bool ReadFatImage(DriveHandle handle, std::uint64_t sector, std::uint32_t sectorsPerFat,
                  std::vector<std::uint8_t>& fat) {
    fat.assign(std::size_t(sectorsPerFat) * 512, 0);
    return sectorsPerFat != 0 && ReadSectorsAt(handle, sector, fat, sectorsPerFat);
}

std::uint16_t FatEntry(const std::vector<std::uint8_t>& fat, std::size_t index) {
    return RecordAt<Le16>(fat.data(), index * 2).get();
}

}  // namespace

long long ClusterMegabytes(long long clusters, long long sectorsPerCluster) {
    return clusters * sectorsPerCluster * 512 / 1000000;
}

std::string CapacitySummaryText(long long capacityMB, long long usedMB) {
    // With no supported drive there is no capacity to divide by; nothing is in use either.
    const long long percent = capacityMB == 0 ? 0 : usedMB * 100 / capacityMB;
    return "The System capacity equals " + std::to_string(capacityMB) + " megaBytes of which " +
           std::to_string(usedMB) + " megaBytes are occupied. System storage is " +
           std::to_string(percent) + "% utililzed";
}

void ComputeCapacitySummary() {
    long long capacity = 0, used = 0;
    std::vector<std::uint8_t> fat;
    for (LogicalDrive& d : LogicalDrives) {
        if (!IsSupportedType(d.PartitionType)) continue;
        DriveHandle h = OpenDrive(PhysicalDriveName(d.DosDrive - 1), DriveAccess::Read);
        if (h == InvalidDrive) return;  // a DOS drive that cannot be opened: no summary
        if (IsFat16Type(d.PartitionType)) {
            if (ReadFatImage(h, d.Fat1Sector, d.SectorsPerFat, fat)) {
                std::uint32_t count = 0;
                for (std::size_t i = 2; i < std::size_t(d.SectorsPerFat) * 256; ++i) {
                    const std::uint16_t e = FatEntry(fat, i);
                    if (e != 0 && e != FatBadCluster) ++count;
                }
                d.UsedClusters = count;
            }
        }
        if (d.PartitionType == 7) {
            // The MFT map locates $Bitmap's extension records, should it have any.
            MftMap map;
            LoadMftMap(NtfsVolumeAt(d, h, d.BootSector, nullptr), map);
            std::vector<std::uint8_t> bitmap;
            if (ReadVolumeBitmap(NtfsVolumeAt(d, h, d.BootSector, &map), bitmap))
                d.UsedClusters = static_cast<std::uint32_t>(CountUsedClusters(bitmap, d.TotalClusters));
        }
        CloseDrive(h);
        capacity += ClusterMegabytes(d.TotalClusters, d.SectorsPerCluster);
        used += ClusterMegabytes(d.UsedClusters, d.SectorsPerCluster);
    }
    platform::SetControlText(platform::Legend1, CapacitySummaryText(capacity, used));
}

void CountBadClusters() {
    std::vector<std::uint8_t> fat;
    for (LogicalDrive& d : LogicalDrives) {
        if (!(d.Flags & FlagBackedUp) || !IsSupportedType(d.PartitionType) || d.BackupDrive == 0) continue;
        DriveHandle h = OpenDrive(PhysicalDriveName(d.BackupDrive - 1), DriveAccess::Read);
        if (h == InvalidDrive) break;
        if (IsFat16Type(d.PartitionType) && ReadFatImage(h, d.BackupFat1Sector, d.SectorsPerFat, fat)) {
            std::uint32_t count = 0;
            for (std::size_t i = 2; i < std::size_t(d.SectorsPerFat) * 256; ++i)
                if (FatEntry(fat, i) == FatBadCluster) ++count;
            d.BadClusters = count;
        }
        if (d.PartitionType == 7) {
            MftMap map;
            LoadMftMap(NtfsVolumeAt(d, h, d.BackupBootSector, nullptr), map);
            std::vector<BadClusterRun> runs;
            if (ReadBadClusterRuns(NtfsVolumeAt(d, h, d.BackupBootSector, &map), runs))
                d.BadClusters = static_cast<std::uint32_t>(runs.size());
        }
        CloseDrive(h);
    }
}

void CheckBackupTables() {
    if (!platform::ControlEnabled(platform::Command1)) return;
    bool anyFlagged = false;
    bool needed = false;
    // A drive whose boot sector is damaged is never copied: it neither asks for a backup nor
    // keeps Restore and Verify from the drives that have copies.
    for (const LogicalDrive& d : LogicalDrives) {
        if (d.Flags == 0 || !d.BootFault.empty()) continue;
        anyFlagged = true;
        if (!(d.Flags & FlagVerified)) needed = true;
    }
    if (!anyFlagged) needed = true;

    std::vector<std::uint8_t> sector(512, 0);
    for (PhysicalDrive& backup : PhysicalDrives) {
        if (!backup.IsBackup()) continue;
        for (LogicalDrive& d : LogicalDrives) {
            if (d.BackupDrive != backup.DriveNumber || !IsSupportedType(d.PartitionType) || !d.BootFault.empty())
                continue;
            DriveHandle h = OpenDrive(PhysicalDriveName(backup.DriveNumber - 1), DriveAccess::Read);
            std::fill(sector.begin(), sector.end(), 0);
            ReadSectorsAt(h, d.BackupRegionStart == 0 ? 1 : d.BackupRegionStart, sector, 1);
            CloseDrive(h);
            const PartitionEntry& e = RecordAt<PartitionTableSector>(sector.data()).Entries[0];
            const bool good = e.PartitionType == d.PartitionType &&
                              std::int64_t(e.SectorCount.get()) == d.BackupTotalSectors &&
                              (Options.Flags & NoticeShown);
            if (!good) {
                needed = true;
                backup.Kind = KindBackup;
                d.Flags &= FlagPaired | FlagBootValid;
            }
        }
    }
    for (platform::ControlId id : {platform::Command2, platform::Command4, platform::SELECT_MENU,
                                   platform::AUTOMATIC_MENU, platform::INTEGRITY_MENU})
        platform::SetControlEnabled(id, !needed);
}

}  // namespace zelvorin
