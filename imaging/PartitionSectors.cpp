#include "imaging/PartitionSectors.h"

#include <algorithm>
#include <vector>

#include "disk/BackupLayout.h"
#include "disk/BootRecords.h"
#include "disk/LogicalDrives.h"
#include "disk/PhysicalDrives.h"
#include "disk/SectorAccess.h"
#include "imaging/FileSystems.h"
#include "imaging/ImagingState.h"
#include "platform/DateSerial.h"
#include "state/ProgramState.h"

namespace zelvorin {

ChsBytes EncodeCylinder(std::uint32_t sector, std::int64_t cylinder) {
    const std::uint32_t c = static_cast<std::uint32_t>(std::clamp<std::int64_t>(cylinder, 0, 1023));
    return {static_cast<std::uint8_t>(sector + ((c >> 8) << 6)), static_cast<std::uint8_t>(c & 0xFF)};
}

ChsAddress ChsOf(std::uint64_t sector, std::uint32_t heads, std::uint32_t sectorsPerTrack) {
    if (heads == 0 || sectorsPerTrack == 0) return {0, 0, 0};
    const std::uint64_t cylinder = sector / (std::uint64_t(heads) * sectorsPerTrack);
    // Past cylinder 1023 the fields cannot say where the sector is: they hold their largest values.
    if (cylinder > 1023) {
        const ChsBytes last = EncodeCylinder(sectorsPerTrack, 1023);
        return {static_cast<std::uint8_t>(heads - 1), last.SectorByte, last.CylinderByte};
    }
    const ChsBytes bytes =
        EncodeCylinder(static_cast<std::uint32_t>(sector % sectorsPerTrack + 1), static_cast<std::int64_t>(cylinder));
    return {static_cast<std::uint8_t>((sector / sectorsPerTrack) % heads), bytes.SectorByte, bytes.CylinderByte};
}

bool CopyTableSector() {
    if (Restoring) return true;
    const LogicalDrive& d = LogicalDrives[CurDrive];
    std::vector<std::uint8_t> sector(512, 0);
    const bool read = ReadSectorsAt(SourceHandle, d.TableSector, sector, 1);
    // A table sector that cannot be read is not replaced by an empty one on the copy.
    if (!read) return true;

    auto& stamp = RecordAt<BackupStampFields>(sector.data(), BackupStampOffset);
    std::uint64_t destination = d.BackupRegionStart;
    if (d.TableSector == 0) {
        destination = 1;
        stamp.Serial.set(PhysicalDrives[d.DosDrive - 1].Serial);
    }
    const platform::DateTimeParts when = platform::SplitDateSerial(RunTimeStamp);
    stamp.DayOfWeek = static_cast<std::uint8_t>(when.weekday);
    stamp.Month = static_cast<std::uint8_t>(when.month);
    stamp.Day = static_cast<std::uint8_t>(when.day);
    stamp.Year.set(static_cast<std::uint16_t>(when.year));
    stamp.Hour = static_cast<std::uint8_t>(when.hour);
    stamp.Minute = static_cast<std::uint8_t>(when.minute);
    // The region is the copy's, the copy not whole yet: the run marks it once it is whole and
    // read back.
    stamp.Status = StatusBackedUp | StatusIncomplete;

    // Entry 1 describes the copy where it lies in the region, in the BACKUP drive's geometry.
    auto& table = RecordAt<PartitionTableSector>(sector.data());
    PartitionEntry& first = table.Entries[0];
    const std::int64_t entrySectors = CopyEntrySectors(d);
    const ChsAddress start = ChsOf(d.BackupBootSector, d.BackupHeads, d.BackupSectorsPerTrack);
    first.StartHead = start.Head;
    first.StartSectorCylinder = start.SectorByte;
    first.StartCylinderLow = start.CylinderByte;
    const ChsAddress end =
        ChsOf(d.BackupBootSector + static_cast<std::uint64_t>(std::max<std::int64_t>(entrySectors, 1)) - 1,
              d.BackupHeads, d.BackupSectorsPerTrack);
    first.EndHead = end.Head;
    first.EndSectorCylinder = end.SectorByte;
    first.EndCylinderLow = end.CylinderByte;
    first.RelativeSector.set(static_cast<std::uint32_t>(d.BackupBootSector - d.BackupRegionStart));
    first.SectorCount.set(static_cast<std::uint32_t>(entrySectors));

    PartitionEntry& link = table.Entries[1];
    if (IsExtendedType(link.PartitionType)) {
        const PhysicalDrive& backup = PhysicalDrives[d.BackupDrive - 1];
        const ChsBytes linkStart = EncodeCylinder(1, std::int64_t(d.BackupEndCylinder) + 1);
        link.StartHead = 0;
        link.StartSectorCylinder = linkStart.SectorByte;
        link.StartCylinderLow = linkStart.CylinderByte;
        link.EndHead = static_cast<std::uint8_t>(d.BackupHeads - 1);
        const ChsBytes linkEnd = EncodeCylinder(d.BackupSectorsPerTrack, std::int64_t(backup.Cylinders) - 1);
        link.EndSectorCylinder = linkEnd.SectorByte;
        link.EndCylinderLow = linkEnd.CylinderByte;
        link.RelativeSector.set(static_cast<std::uint32_t>(std::max<std::int64_t>(d.BackupRegionEnd, 0)));
        // The rest of a drive larger than 2 TiB is described up to where 32-bit entries reach,
        // never by a count that wraps around.
        const std::int64_t nextRegion = std::int64_t(d.BackupBootSector) + std::max<std::int64_t>(d.BackupTotalSectors, 0);
        const std::int64_t reach = std::max<std::int64_t>((std::int64_t(1) << 32) - 1 - nextRegion, 0);
        link.SectorCount.set(
            static_cast<std::uint32_t>(std::clamp<std::int64_t>(d.BackupSectorsLeft, 0, reach)));
    }
    if (WriteSectorsAt(TargetHandle, destination, sector, 1)) return true;
    RecordWriteError(d.BackupDrive, 0, destination);
    return false;
}

bool CopyBootSector() {
    const LogicalDrive& d = LogicalDrives[CurDrive];
    const bool restoring = Restoring != 0;
    std::vector<std::uint8_t> sector(512, 0);
    const bool read = ReadSectorsAt(SourceHandle, restoring ? d.BackupBootSector : d.BootSector, sector, 1);
    if (!read) return true;
    // The destination keeps the size fields it is laid out by (a FAT copy read by its own boot
    // sector keeps its own); the geometry is the destination drive's.
    const FileSystemProcedures* fs = ProceduresFor(d.PartitionType);
    if (fs != nullptr && fs->SizeBootSector != nullptr) fs->SizeBootSector(sector.data());
    auto& boot = RecordAt<FatBootSector>(sector.data());
    boot.SectorsPerTrack.set(restoring ? d.SectorsPerTrack : d.BackupSectorsPerTrack);
    boot.Heads.set(restoring ? d.Heads : d.BackupHeads);
    if (WriteSectorsAt(TargetHandle, restoring ? d.BootSector : d.BackupBootSector, sector, 1)) return true;
    RecordWriteError(restoring ? d.DosDrive : d.BackupDrive, 0, restoring ? d.BootSector : d.BackupBootSector);
    return false;
}

}  // namespace zelvorin
