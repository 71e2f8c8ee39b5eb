// What the disk layer does differently for each volume format: check a boot sector's fields,
// take from it the geometry the engines work by, lay out the copy in its region on the BACKUP
// drive and size the copy's partition entry. One table per VolumeFamily, looked up by partition
// type; the layers above extend it with the engines (imaging/FileSystems.h).
#pragma once
#include <cstdint>
#include <string>

#include "disk/LogicalDrives.h"

namespace zelvorin {

struct VolumeGeometry {
    // The first field of the boot sector the engines cannot work with (the validate() of its
    // record), "" when it is sound.
    std::string (*CheckBootSector)(const std::uint8_t* boot, std::uint64_t totalSectors);
    // Takes the cluster size, the places of the system areas and the cluster count from a boot
    // sector that passed the check.
    void (*TakeGeometry)(LogicalDrive& d, const std::uint8_t* boot);
    // Lays out the copy of a drive with a sound boot sector in its region of regionSectors
    // sectors, whose boot sector is bootOffset sectors in (BackupBootSector is set).
    void (*LayoutCopy)(LogicalDrive& d, std::int64_t regionSectors, std::int64_t bootOffset);
    // The sector count of the copy's partition entry on the BACKUP drive: an NTFS copy's entry
    // has the size of the partition it copies, so that the volume's alternate boot sector is the
    // entry's last sector, where file-system tools look for it; a FAT copy's entry spans its
    // region. Never negative.
    std::int64_t (*CopyEntrySectors)(const LogicalDrive& d);
    // An entry that spans the whole region still describes a whole copy: NTFS copies written
    // before their entry took the partition's size (the next backup gives it the size).
    bool RegionSizedEntryIsWhole;
    // The sectors of one FAT (of the copy, with copy) or of one MFT record: what the technical
    // information shows in its "Sec/FAT-REC" column.
    std::uint32_t (*TableSectors)(const LogicalDrive& d, bool copy);
};

// The table of an imaged partition type; nullptr for every other type.
const VolumeGeometry* VolumeGeometryOf(int type);

}  // namespace zelvorin
