#include "disk/BackupLayout.h"

#include <algorithm>
#include <vector>

#include "disk/BootRecords.h"
#include "disk/PhysicalDrives.h"
#include "disk/SectorAccess.h"
#include "disk/VolumeGeometry.h"

namespace zelvorin {
namespace {

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return b == 0 ? 0 : (a + b - 1) / b; }

// A region that the BACKUP drive's table sector shows holding a copy.
struct ExistingRegion {
    std::int64_t BootOffset = 0;  // the copy's boot sector, from the region's start
    std::int64_t Sectors = 0;     // the region's size
};

// Reads the table sector of the region at regionStart (sector 1 for the first region) and,
// when a backup wrote it for a drive of this type, returns where that backup put the copy and
// how far the region reaches: to the next region's table when the sector links to one, else as
// far as its own entry or the cylinders the partition now needs, whichever is more. A sector
// that holds no copy gives nothing: the region is laid out afresh. A sector that cannot be read
// sets `unreadable`: where that region ends, and so where every later one starts, is unknown.
// firstRegionSectors: the size of the first region, where the links of later regions count
// from; driveSectors bounds every region.
bool ReadExistingRegion(DriveHandle h, std::int64_t regionStart, std::int64_t firstRegionSectors,
                        std::int64_t driveSectors, const LogicalDrive& d, std::int64_t freshSectors,
                        ExistingRegion& out, bool& unreadable) {
    std::vector<std::uint8_t> sector(512, 0);
    const std::int64_t tableSector = regionStart == 0 ? 1 : regionStart;
    if (tableSector >= driveSectors) return false;
    if (!ReadSectorsAt(h, static_cast<std::uint64_t>(tableSector), sector, 1)) {
        unreadable = true;
        return false;
    }
    const auto& table = RecordAt<PartitionTableSector>(sector.data());
    const PartitionEntry& copy = table.Entries[0];
    if (!table.HasSignature() || !(sector[BackupStatusOffset] & StatusBackedUp) ||
        copy.PartitionType != d.PartitionType)
        return false;
    const std::int64_t offset = copy.RelativeSector.get();
    const std::int64_t count = copy.SectorCount.get();
    // The copy lies behind the table sector (behind the identity sector in the first region)
    // and inside the drive.
    if (offset <= tableSector - regionStart || regionStart + offset + count > driveSectors) return false;
    out.BootOffset = offset;
    out.Sectors = std::max(offset + count, freshSectors);
    const PartitionEntry& link = table.Entries[1];
    if (IsExtendedType(link.PartitionType) && link.RelativeSector.get() != 0) {
        const std::int64_t next = (regionStart == 0 ? 0 : firstRegionSectors) + link.RelativeSector.get();
        if (next >= regionStart + offset + count) out.Sectors = next - regionStart;
    }
    out.Sectors = std::min(out.Sectors, driveSectors - regionStart);
    return true;
}

}  // namespace

std::int64_t CopyEntrySectors(const LogicalDrive& d) {
    if (const VolumeGeometry* g = VolumeGeometryOf(d.PartitionType)) return g->CopyEntrySectors(d);
    return std::max<std::int64_t>(d.BackupTotalSectors, 0);
}

// The sectors that 32-bit partition entries can address: 2 TiB.
constexpr std::int64_t MaxEntrySectors = std::int64_t(1) << 32;

void LayoutBackupDrives() {
    for (const PhysicalDrive& backup : PhysicalDrives) {
        if (!backup.IsBackup()) continue;
        const std::int64_t spc = std::int64_t(backup.Heads) * backup.SectorsPerTrack;
        const std::int64_t driveSectors = spc * backup.Cylinders;
        // Every region's table sector is read, not only when sector 1 shows a backup: a copy of a
        // later drive may exist while the first drive was never backed up.
        DriveHandle h = OpenDrive(PhysicalDriveName(backup.DriveNumber - 1), DriveAccess::Read);
        std::int64_t sum = 0, later = 0, first = 0;
        // Once a region's table sector cannot be read, that copy and every copy behind it are left
        // alone: laying them out afresh could put a copy over its neighbour.
        bool placesUnknown = false;
        for (LogicalDrive& d : LogicalDrives) {
            if (d.BackupDrive != backup.DriveNumber) continue;
            // A fresh region: whole cylinders for the partition and the track in front of it
            // (the longer of the two drives' tracks, so that the copy always fits behind it).
            const std::int64_t track = std::max<std::int64_t>(d.SectorsPerTrack, backup.SectorsPerTrack);
            const std::int64_t cylindersLeft = spc == 0 ? 0 : std::max<std::int64_t>(driveSectors - sum, 0) / spc;
            std::int64_t region = spc * std::min(CeilDiv(std::int64_t(d.TotalSectors) + track, spc), cylindersLeft);
            std::int64_t bootOffset = backup.SectorsPerTrack;
            ExistingRegion existing;
            if (h != InvalidDrive && !placesUnknown &&
                ReadExistingRegion(h, sum, first, driveSectors, d, region, existing, placesUnknown)) {
                bootOffset = existing.BootOffset;
                region = existing.Sectors;
            }
            if (placesUnknown && (d.Flags & FlagBootValid)) {
                d.Flags &= static_cast<std::uint16_t>(~FlagBootValid);
                d.BootFault = "BACKUP table sector unreadable";
            }
            // Partition entries hold 32-bit sector numbers: a region that reaches past the first
            // 2 TiB of the drive could only be described by an entry that wraps around, which
            // would point at another region. Such a region gets no copy.
            if (sum + region > MaxEntrySectors && (d.Flags & FlagBootValid)) {
                d.Flags &= static_cast<std::uint16_t>(~FlagBootValid);
                d.BootFault = "BACKUP region beyond 2 TiB";
            }
            d.BackupCylinders = CeilDiv(region, spc);
            d.BackupHeads = backup.Heads;
            d.BackupSectorsPerTrack = backup.SectorsPerTrack;
            d.BackupTotalSectors = region - bootOffset;
            d.BackupRegionStart = static_cast<std::uint64_t>(sum);
            d.BackupBootSector = static_cast<std::uint64_t>(sum + bootOffset);
            d.BackupRegionEnd = sum == 0 ? region : later + region;
            const VolumeGeometry* geometry = VolumeGeometryOf(d.PartitionType);
            if ((d.Flags & FlagBootValid) && geometry != nullptr) geometry->LayoutCopy(d, region, bootOffset);
            d.BackupSectorsLeft = driveSectors - (sum + region);
            d.BackupStartCylinder = static_cast<std::uint32_t>(std::min<std::int64_t>(spc == 0 ? 0 : sum / spc, 1023));
            d.BackupEndCylinder =
                static_cast<std::uint32_t>(std::clamp<std::int64_t>(CeilDiv(sum + region, spc) - 1, 0, 1023));
            if (sum == 0) first = region;
            if (sum != 0) later += region;
            sum += region;
        }
        CloseDrive(h);
    }
}

}  // namespace zelvorin
