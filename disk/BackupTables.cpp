#include "disk/BackupTables.h"

#include "disk/BackupLayout.h"
#include "disk/BootRecords.h"
#include "disk/LogicalDrives.h"
#include "disk/PhysicalDrives.h"
#include "disk/SectorAccess.h"
#include "disk/VolumeGeometry.h"
#include "platform/Controls.h"

namespace zelvorin {

long long ClusterMegabytes(long long clusters, long long sectorsPerCluster) {
    return clusters * sectorsPerCluster * 512 / 1000000;
}

std::string CapacitySummaryText(long long capacityMB, long long usedMB) {
    // With no supported drive there is no capacity to divide by; nothing is in use either.
    const long long percent = capacityMB == 0 ? 0 : usedMB * 100 / capacityMB;
    return "The System capacity equals " + std::to_string(capacityMB) + " megaBytes of which " +
           std::to_string(usedMB) + " megaBytes are occupied. System storage is " + std::to_string(percent) +
           "% utililzed";
}

void CheckBackupTables(bool noticeShown) {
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
            // A table sector that cannot be read describes no copy: the drive's tables are then
            // written again, as for a changed layout.
            const bool read = ReadSectorsAt(h, d.BackupRegionStart == 0 ? 1 : d.BackupRegionStart, sector, 1);
            CloseDrive(h);
            const PartitionEntry& e = RecordAt<PartitionTableSector>(sector.data()).Entries[0];
            // An NTFS copy written before its entry took the partition's size still spans its
            // region; it is a whole copy all the same, and the next backup gives it the size.
            const std::int64_t count = e.SectorCount.get();
            const VolumeGeometry* geometry = VolumeGeometryOf(d.PartitionType);
            const bool sized = count == CopyEntrySectors(d) ||
                               (geometry != nullptr && geometry->RegionSizedEntryIsWhole && count == d.BackupTotalSectors);
            const bool good = read && e.PartitionType == d.PartitionType && sized && noticeShown;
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
