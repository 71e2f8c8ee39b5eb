/*
 * Fills the start-up figures of the drive model through the procedures for each drive's partition
 * type. Used clusters come from each supported drive's DOS side and are totalled into the capacity
 * summary; bad clusters come from each drive's copy.
 */
#include "imaging/ClusterCounts.h"

#include "disk/BackupTables.h"
#include "disk/LogicalDrives.h"
#include "disk/SectorAccess.h"
#include "imaging/FileSystems.h"
#include "platform/Controls.h"

namespace zelvorin {

void ComputeCapacitySummary() {
    long long capacity = 0, used = 0;
    for (LogicalDrive& d : LogicalDrives) {
        const FileSystemProcedures* fs = ProceduresFor(d.PartitionType);
        if (fs == nullptr) continue;
        DriveHandle h = OpenDrive(PhysicalDriveName(d.DosDrive - 1), DriveAccess::Read);
        if (h == InvalidDrive) return;  // a DOS drive that cannot be opened: no summary
        // The count's result is not checked, so the totals use whatever d.UsedClusters holds
        // afterward.
        fs->CountUsedClusters(d, h, false, d.UsedClusters);
        CloseDrive(h);
        capacity += ClusterMegabytes(d.TotalClusters, d.SectorsPerCluster);
        used += ClusterMegabytes(d.UsedClusters, d.SectorsPerCluster);
    }
    platform::SetControlText(platform::Legend1, CapacitySummaryText(capacity, used));
}

void CountBadClusters() {
    for (LogicalDrive& d : LogicalDrives) {
        const FileSystemProcedures* fs = ProceduresFor(d.PartitionType);
        if (!(d.Flags & FlagBackedUp) || fs == nullptr || d.BackupDrive == 0) continue;
        DriveHandle h = OpenDrive(PhysicalDriveName(d.BackupDrive - 1), DriveAccess::Read);
        // A copy drive that cannot be opened ends the pass, so the drives after it keep their
        // earlier counts.
        if (h == InvalidDrive) break;
        fs->CountBadClusters(d, h, true, d.BadClusters);
        CloseDrive(h);
    }
}

}  // namespace zelvorin
