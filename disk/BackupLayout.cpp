#include "disk/BackupLayout.h"

#include <algorithm>

#include "disk/LogicalDrives.h"
#include "disk/PhysicalDrives.h"

namespace zelvorin {
namespace {

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return b == 0 ? 0 : (a + b - 1) / b; }

void LayoutFatCopy(LogicalDrive& d, std::int64_t regionSectors) {
    if (d.SectorsPerCluster == 0) return;
    auto clusters = [&](std::int64_t sectorsPerFat) {
        return (regionSectors - std::int64_t(d.ReservedSectors) - 2 * sectorsPerFat - d.BackupSectorsPerTrack -
                std::int64_t(d.RootDirSectors)) /
               d.SectorsPerCluster;
    };
    const std::int64_t entries = clusters(d.SectorsPerFat) + 2;
    d.BackupSectorsPerFat = static_cast<std::uint32_t>(
        std::max<std::int64_t>(std::max<std::int64_t>(CeilDiv(entries, 256), 0), d.SectorsPerFat));
    d.BackupTotalClusters = clusters(d.BackupSectorsPerFat);
    d.BackupFat1Sector = d.BackupBootSector + d.ReservedSectors;
    d.BackupFat2Sector = d.BackupFat1Sector + d.BackupSectorsPerFat;
    d.BackupRootSector = d.BackupFat2Sector + d.BackupSectorsPerFat;
    d.BackupDataSector = d.BackupRootSector + d.RootDirSectors;
}

}  // namespace

void LayoutBackupDrives() {
    for (const PhysicalDrive& backup : PhysicalDrives) {
        if (!backup.IsBackup()) continue;
        const std::int64_t spc = std::int64_t(backup.Heads) * backup.SectorsPerTrack;
        std::int64_t cylindersLeft = backup.Cylinders;
        std::int64_t sectorsLeft = spc * backup.Cylinders;
        std::int64_t sum = 0, later = 0, cyl = 0;
        for (LogicalDrive& d : LogicalDrives) {
            if (d.BackupDrive != backup.DriveNumber) continue;
            std::int64_t o = CeilDiv(std::int64_t(d.TotalSectors) + d.SectorsPerTrack, spc);
            o = std::min(o, cylindersLeft);
            d.BackupCylinders = o;
            d.BackupHeads = backup.Heads;
            d.BackupSectorsPerTrack = backup.SectorsPerTrack;
            const std::int64_t region = spc * o;
            d.BackupTotalSectors = region - backup.SectorsPerTrack;
            d.BackupRegionStart = static_cast<std::uint64_t>(sum);
            d.BackupBootSector = static_cast<std::uint64_t>(sum + backup.SectorsPerTrack);
            d.BackupRegionEnd = sum == 0 ? region : later + region;
            sectorsLeft -= region;
            if (d.Flags & FlagBootValid) {
                if (IsNtfsType(d.PartitionType)) {
                    d.BackupTotalClusters = d.SectorsPerCluster ? (d.BackupTotalSectors - 1) / d.SectorsPerCluster : 0;
                } else if (IsFat16Type(d.PartitionType)) {
                    LayoutFatCopy(d, region);
                }
            }
            d.BackupSectorsLeft = sectorsLeft;
            d.BackupStartCylinder = static_cast<std::uint32_t>(std::min<std::int64_t>(cyl, 1023));
            cyl += o;
            d.BackupEndCylinder = static_cast<std::uint32_t>(std::clamp<std::int64_t>(cyl - 1, 0, 1023));
            cylindersLeft -= o;
            if (sum != 0) later += region;
            sum += region;
        }
    }
}

}  // namespace zelvorin
