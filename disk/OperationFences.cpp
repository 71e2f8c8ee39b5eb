#include "disk/OperationFences.h"

#include <algorithm>

#include "disk/PhysicalDrives.h"

namespace zelvorin {

bool CopyPairingSound(const LogicalDrive& d) {
    if (d.BackupDrive == 0 || d.BackupDrive > PhysicalDrives.size()) return false;
    if (d.BackupDrive == d.DosDrive) return false;
    return PhysicalDrives[d.BackupDrive - 1].IsBackup();
}

void AllowCopyRegion(WriteFence& fence, const LogicalDrive& d) {
    if (!CopyPairingSound(d) || d.BackupTotalSectors <= 0) return;
    fence.Allow(d.BackupDrive, d.BackupRegionStart == 0 ? 1 : d.BackupRegionStart, 1);
    fence.Allow(d.BackupDrive, d.BackupBootSector, static_cast<std::uint64_t>(d.BackupTotalSectors));
}

void AllowDosPartition(WriteFence& fence, const LogicalDrive& d) {
    if (d.DosDrive == 0 || d.DosDrive > PhysicalDrives.size()) return;
    const PhysicalDrive& dos = PhysicalDrives[d.DosDrive - 1];
    if (dos.Kind != KindDos) return;
    // An entry that reaches past the disk's end, or over the table or boot sector of another
    // logical drive of the disk, describes no partition of its own: nothing of it is owned.
    // The end is the disk's last sector, not its last whole cylinder: partitioning tools fill
    // a disk to its end, into the partial cylinder behind the last whole one.
    const std::uint64_t end = d.BootSector + d.TotalSectors;
    if (end > DriveEndSector(dos)) return;
    for (const LogicalDrive& other : LogicalDrives) {
        if (&other == &d || other.DosDrive != d.DosDrive) continue;
        for (std::uint64_t s : {other.TableSector, other.BootSector})
            if (s >= d.BootSector && s < end) return;
    }
    fence.Allow(d.DosDrive, d.BootSector, d.TotalSectors);
}

std::string CopyFenceName(int logicalDrive) { return std::string(1, DriveLetter(logicalDrive)) + ": copy"; }
std::string DosVolumeFenceName(int logicalDrive) { return std::string(1, DriveLetter(logicalDrive)) + ": partition"; }

}  // namespace zelvorin
