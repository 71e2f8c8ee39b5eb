/*
 * Fills the per-family geometry table for FAT and NTFS. Each row checks a boot sector through its
 * record's validate(), copies the cluster size and the system-area places into a LogicalDrive,
 * lays out the copy in its BACKUP region and sizes the copy's partition entry. VolumeGeometryOf
 * maps a partition type through ImagedFormatOf to its family's row. TakeGeometry runs before
 * LayoutCopy, which reads the fields it sets. The static_asserts tie the row order to the
 * VolumeFamily values and the format table's serial offsets to the boot-sector records.
 */
#include "disk/VolumeGeometry.h"

#include <algorithm>
#include <cstddef>

#include "disk/BootRecords.h"
#include "formats/PartitionTypes.h"

namespace zelvorin {
namespace {

// Rounds up for positive values and gives 0 for a zero divisor, e.g. CeilDiv(513, 256) = 3.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return b == 0 ? 0 : (a + b - 1) / b; }

// A negative region size counts as no sectors.
std::int64_t RegionSectors(const LogicalDrive& d) { return std::max<std::int64_t>(d.BackupTotalSectors, 0); }

std::string CheckFatBootSector(const std::uint8_t* boot, std::uint64_t totalSectors) {
    return RecordAt<FatBootSector>(boot).validate(totalSectors);
}

void TakeFatGeometry(LogicalDrive& d, const std::uint8_t* boot) {
    const auto& fat = RecordAt<FatBootSector>(boot);
    d.SectorsPerCluster = fat.SectorsPerCluster;
    d.FatCount = fat.FatCount;
    d.ReservedSectors = fat.ReservedSectors.get();
    d.SectorsPerFat = fat.SectorsPerFat.get();
    // The FAT areas follow one another: reserved sectors, first FAT, second FAT, root folder, then
    // the data clusters.
    d.Fat1Sector = d.BootSector + d.ReservedSectors;
    d.Fat2Sector = d.Fat1Sector + d.SectorsPerFat;  // two FATs (validate() holds FatCount to 2)
    d.RootSector = d.Fat2Sector + d.SectorsPerFat;
    d.RootDirSectors = fat.RootFolderSectors();
    d.DataSector = d.RootSector + d.RootDirSectors;
    if (d.SectorsPerCluster != 0) {
        // Takes away the two FATs, the root folder and one sector, but not the reserved sectors;
        // e.g. 100000 sectors, 100 per FAT and 32 root sectors leave 99767, which is 24941
        // clusters of 4 sectors. A result of 0 or less gives no clusters.
        const std::int64_t dataSectors =
            std::int64_t(d.TotalSectors) - 2 * std::int64_t(d.SectorsPerFat) - d.RootDirSectors - 1;
        d.TotalClusters = dataSectors > 0 ? static_cast<std::uint32_t>(dataSectors / d.SectorsPerCluster) : 0;
    }
}

// The copy keeps the partition's reserved sectors and root folder; its FATs grow to cover every
// cluster the region holds.
void LayoutFatCopy(LogicalDrive& d, std::int64_t regionSectors, std::int64_t bootOffset) {
    if (d.SectorsPerCluster == 0) return;
    // The whole clusters left in the region after the reserved sectors, two FATs of the given
    // size, the boot offset and the root folder.
    auto clusters = [&](std::int64_t sectorsPerFat) {
        return (regionSectors - std::int64_t(d.ReservedSectors) - 2 * sectorsPerFat - bootOffset -
                std::int64_t(d.RootDirSectors)) /
               d.SectorsPerCluster;
    };
    // Two more entries than clusters, at 256 entries a sector, and never fewer sectors than the
    // partition's own FAT; e.g. 70000 clusters give 70002 entries, or 274 sectors, which replaces
    // a 250-sector FAT.
    const std::int64_t entries = clusters(d.SectorsPerFat) + 2;
    d.BackupSectorsPerFat = static_cast<std::uint32_t>(
        std::max<std::int64_t>(std::max<std::int64_t>(CeilDiv(entries, 256), 0), d.SectorsPerFat));
    // Counted again with the grown FATs, since every sector they gain comes out of the data area.
    d.BackupTotalClusters = clusters(d.BackupSectorsPerFat);
    d.BackupFat1Sector = d.BackupBootSector + d.ReservedSectors;
    d.BackupFat2Sector = d.BackupFat1Sector + d.BackupSectorsPerFat;
    d.BackupRootSector = d.BackupFat2Sector + d.BackupSectorsPerFat;
    d.BackupDataSector = d.BackupRootSector + d.RootDirSectors;
}

std::uint32_t FatTableSectors(const LogicalDrive& d, bool copy) { return copy ? d.BackupSectorsPerFat : d.SectorsPerFat; }

std::string CheckNtfsBootSector(const std::uint8_t* boot, std::uint64_t totalSectors) {
    return RecordAt<NtfsBootSector>(boot).validate(totalSectors);
}

void TakeNtfsGeometry(LogicalDrive& d, const std::uint8_t* boot) {
    const auto& ntfs = RecordAt<NtfsBootSector>(boot);
    d.SectorsPerCluster = static_cast<std::uint16_t>(ntfs.ClusterSectors());
    // One sector is left out of the count when there are any; it is what LayoutNtfsCopy keeps for
    // the alternate boot sector.
    d.TotalClusters = (d.TotalSectors - (d.TotalSectors ? 1 : 0)) / d.SectorsPerCluster;
    // validate() has held both record sizes to 1 to 128 sectors.
    d.SectorsPerMftRecord = static_cast<std::uint32_t>(ntfs.FileRecordBytes() / 512);
    d.SectorsPerIndexRecord = static_cast<std::uint32_t>(ntfs.IndexRecordBytes() / 512);
    // The boot sector gives the MFT and its mirror in clusters; the drive keeps them in sectors.
    d.MftSector = ntfs.MftCluster.get() * d.SectorsPerCluster;
    d.MftMirrorSector = ntfs.MftMirrorCluster.get() * d.SectorsPerCluster;
}

// The copy keeps the partition's clusters; the region's last sector is left for the alternate
// boot sector.
void LayoutNtfsCopy(LogicalDrive& d, std::int64_t, std::int64_t) {
    // The same one-sector reserve, taken from the copy's region; no cluster size gives no
    // clusters.
    d.BackupTotalClusters = d.SectorsPerCluster ? (d.BackupTotalSectors - 1) / d.SectorsPerCluster : 0;
}

std::int64_t NtfsCopyEntrySectors(const LogicalDrive& d) {
    // The partition's size, but never more than the region holds.
    return std::min<std::int64_t>(d.TotalSectors, RegionSectors(d));
}

// One MFT record has the same size on both sides, so the copy flag is ignored.
std::uint32_t NtfsTableSectors(const LogicalDrive& d, bool) { return d.SectorsPerMftRecord; }

constexpr VolumeGeometry Geometries[VolumeFamilyCount] = {
    /* Fat */ {CheckFatBootSector, TakeFatGeometry, LayoutFatCopy, RegionSectors, false, FatTableSectors},
    /* Ntfs */ {CheckNtfsBootSector, TakeNtfsGeometry, LayoutNtfsCopy, NtfsCopyEntrySectors, true, NtfsTableSectors},
};
// The serial offsets of the facts table are the boot-sector records' own.
static_assert(VolumeFormatOf(TypeFat16)->SerialOffset == offsetof(FatBootSector, VolumeSerial));
static_assert(VolumeFormatOf(TypeFat12)->SerialOffset == offsetof(FatBootSector, VolumeSerial));
static_assert(VolumeFormatOf(TypeNtfs)->SerialOffset == offsetof(NtfsBootSector, VolumeSerial));
static_assert(VolumeFormatOf(TypeFat32)->SerialOffset == offsetof(Fat32SerialField, VolumeSerial));
static_assert(static_cast<std::size_t>(VolumeFamily::Fat) == 0 && static_cast<std::size_t>(VolumeFamily::Ntfs) == 1);

}  // namespace

// A type that ImagedFormatOf does not know gives nullptr.
const VolumeGeometry* VolumeGeometryOf(int type) {
    const VolumeFormat* f = ImagedFormatOf(type);
    return f == nullptr ? nullptr : &Geometries[static_cast<std::size_t>(f->Family)];
}

}  // namespace zelvorin
