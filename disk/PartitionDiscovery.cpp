#include "disk/PartitionDiscovery.h"

#include <algorithm>

#include "disk/BootRecords.h"
#include "formats/PartitionTypes.h"
#include "disk/PhysicalDrives.h"
#include "disk/SectorAccess.h"
#include "disk/VolumeGeometry.h"
#include "disk/DiskErrors.h"
#include "platform/Controls.h"
#include "platform/MachineFile.h"

namespace zelvorin {

std::vector<LogicalDrive> FoundDrives;
std::vector<PartitionTableFault> PartitionTableFaults;
std::vector<LogicalDrive> LogicalDrives;
int LogicalDriveCount = 0;
int CurDrive = 0;

namespace {

// sectors / trackSectors to the nearest whole number, halves to the even neighbour, worked in
// whole numbers (a table entry of one head and one sector per track gives more cylinders than
// 32 bits hold: such a count is held at the largest value). 0 without a track size.
std::uint32_t RoundedCylinders(std::uint64_t sectors, std::uint64_t trackSectors) {
    if (trackSectors == 0) return 0;
    std::uint64_t whole = sectors / trackSectors;
    const std::uint64_t twice = 2 * (sectors % trackSectors);
    if (twice > trackSectors || (twice == trackSectors && (whole & 1))) ++whole;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(whole, 0xFFFFFFFFu));
}

void SetGeometry(LogicalDrive& d, std::uint32_t heads, std::uint32_t sectorsPerTrack) {
    d.Heads = static_cast<std::uint16_t>(heads);
    d.SectorsPerTrack = static_cast<std::uint16_t>(sectorsPerTrack);
    d.Cylinders =
        RoundedCylinders(std::uint64_t(d.TotalSectors) + d.SectorsPerTrack, std::uint64_t(d.Heads) * d.SectorsPerTrack);
}

// The end fields of an entry give the disk's geometry only when the partition ends on the last
// sector of a cylinder of that geometry; partitions placed by sector number (on 1 MiB
// boundaries, or at sector 128) end anywhere, and their end fields name a sector, not a track.
bool EntryShowsGeometry(const PartitionEntry& e, std::uint64_t tableSector) {
    const std::uint64_t cylinder = std::uint64_t(e.EndHead + 1) * e.EndSector();
    const std::uint64_t end = tableSector + e.RelativeSector.get() + e.SectorCount.get();
    return cylinder != 0 && end % cylinder == 0;
}

// Beside FoundDrives while discovery runs: whether each drive's entry gave its geometry.
std::vector<bool> GeometryFromEntry;

// Adds the drive of entry 1 of a partition-table sector to FoundDrives. The partition starts
// where the entry's start sector says, counted from its table sector; the cylinder-head-sector
// fields only describe its geometry, and an entry that does not show one takes the disk's
// (until its boot sector gives a better one).
void AddFoundDrive(const PartitionTableSector& table, const PhysicalDrive& dos, std::uint64_t tableSector) {
    const PartitionEntry& e = table.Entries[0];
    LogicalDrive d;
    d.PartitionType = e.PartitionType;
    d.TotalSectors = e.SectorCount.get();
    const bool shown = EntryShowsGeometry(e, tableSector);
    if (shown)
        SetGeometry(d, e.EndHead + 1u, e.EndSector());
    else
        SetGeometry(d, dos.Heads, dos.SectorsPerTrack);
    d.DosDrive = dos.DriveNumber;
    d.TableSector = tableSector;
    d.BootSector = tableSector + e.RelativeSector.get();
    FoundDrives.push_back(d);
    GeometryFromEntry.push_back(shown);
}

// A drive whose entry gives no geometry takes the one its volume was formatted for, as its
// boot sector records it (the fields every restore writes back), when that is a possible one.
void TakeBootSectorGeometry(LogicalDrive& d, const std::uint8_t* boot) {
    const auto& fat = RecordAt<FatBootSector>(boot);
    const std::uint32_t heads = fat.Heads.get(), sectors = fat.SectorsPerTrack.get();
    if (heads >= 1 && heads <= 256 && sectors >= 1 && sectors <= 63) SetGeometry(d, heads, sectors);
}

constexpr const char* MasterBootRecordUnreadable = "Master boot record unreadable";

void RecordTableFault(const PhysicalDrive& dos, std::uint64_t sector, const char* description) {
    PartitionTableFaults.push_back({dos.DriveNumber, sector, description});
}

// The logical drives of a DOS drive's extended partition, which starts at extendedStart: each
// extended boot record gives its logical drive relative to itself and the next record
// relative to the extended partition's start. The walk ends at the last record, at one that
// cannot be read or carries no signature (both named in PartitionTableFaults: the drives
// behind it are lost to this run), at a link that does not lead further on, or after
// MaxLogicalDrivesPerChain drives.
void FollowExtendedChain(const PhysicalDrive& dos, std::uint64_t extendedStart) {
    std::vector<std::uint8_t> sector(512, 0);
    DriveHandle h = OpenDrive(PhysicalDriveName(dos.DriveNumber - 1), DriveAccess::Read);
    std::uint64_t table = extendedStart;
    for (int n = 0; n < MaxLogicalDrivesPerChain; ++n) {
        if (!ReadSectorsAt(h, table, sector, 1)) {
            RecordTableFault(dos, table, "Extended boot record unreadable");
            break;
        }
        const auto& ebr = RecordAt<PartitionTableSector>(sector.data());
        if (!ebr.HasSignature()) {
            RecordTableFault(dos, table, "Extended boot record without signature");
            break;
        }
        AddFoundDrive(ebr, dos, table);
        const PartitionEntry& link = ebr.Entries[1];
        if (!IsExtendedType(link.PartitionType) || link.RelativeSector.get() == 0) break;
        const std::uint64_t next = extendedStart + link.RelativeSector.get();
        if (next <= table) break;  // a link back would walk the chain again
        table = next;
    }
    CloseDrive(h);
}

}  // namespace

void ReadBootSectorGeometry(LogicalDrive& d, const std::uint8_t* boot) {
    const auto& fat = RecordAt<FatBootSector>(boot);
    if (fat.Signature.get() != BootSignature) return;
    const VolumeFormat* format = VolumeFormatOf(d.PartitionType);
    // The serial is read whatever the other fields say: drive letters are matched by it.
    if (format != nullptr) d.Serial = RecordAt<Le32>(boot, format->SerialOffset).get();

    // A boot sector with a field the engines cannot work with leaves the drive listed but
    // without a usable boot sector: it is never imaged, and no geometry is taken from it.
    const VolumeGeometry* geometry = VolumeGeometryOf(d.PartitionType);
    if (geometry != nullptr) d.BootFault = geometry->CheckBootSector(boot, d.TotalSectors);
    if (!d.BootFault.empty()) return;

    d.Flags |= FlagBootValid;
    // A volume that is not imaged is listed with the cluster size its boot sector gives.
    if (geometry != nullptr)
        geometry->TakeGeometry(d, boot);
    else
        d.SectorsPerCluster = fat.SectorsPerCluster;
}

void DiscoverPartitions() {
    FoundDrives.clear();
    GeometryFromEntry.clear();
    PartitionTableFaults.clear();
    std::vector<std::uint8_t> sector(512, 0);
    struct Primary {
        const PhysicalDrive* Dos;
        std::uint64_t ExtendedStart;  // 0: no extended partition in entry 2
    };
    std::vector<Primary> primaries;
    for (const PhysicalDrive& dos : PhysicalDrives) {
        // A disk whose master boot record cannot be read may be a DOS drive whose partitions
        // this run cannot see (it was taken for a blank disk): it is named, never passed over.
        // A BACKUP drive that its DOS drive pairs with through the identity sector is known.
        if (dos.Kind != KindDos) {
            if (dos.Sector0Unreadable && dos.MediaType != platform::MediaRemovable && !PairedWithDosDrive(dos))
                RecordTableFault(dos, 0, MasterBootRecordUnreadable);
            continue;
        }
        DriveHandle h = OpenDrive(PhysicalDriveName(dos.DriveNumber - 1), DriveAccess::Read);
        std::fill(sector.begin(), sector.end(), 0);
        const bool read = ReadSectorsAt(h, 0, sector, 1);
        CloseDrive(h);
        if (!read) {
            RecordTableFault(dos, 0, MasterBootRecordUnreadable);
            continue;
        }
        const auto& mbr = RecordAt<PartitionTableSector>(sector.data());
        const PartitionEntry& second = mbr.Entries[1];
        primaries.push_back({&dos, IsExtendedType(second.PartitionType) ? second.RelativeSector.get() : 0u});
        AddFoundDrive(mbr, dos, 0);
    }
    for (const Primary& p : primaries)
        if (p.ExtendedStart != 0) FollowExtendedChain(*p.Dos, p.ExtendedStart);
    for (LogicalDrive& d : FoundDrives) {
        const std::size_t index = static_cast<std::size_t>(&d - FoundDrives.data());
        // A partition that would start at its own table sector describes nothing to read.
        if (d.BootSector == d.TableSector) {
            if (IsSupportedType(d.PartitionType)) d.BootFault = "Partition start not after its table";
            continue;
        }
        DriveHandle h = OpenDrive(PhysicalDriveName(d.DosDrive - 1), DriveAccess::Read);
        std::fill(sector.begin(), sector.end(), 0);
        const bool read = ReadSectorsAt(h, d.BootSector, sector, 1);
        CloseDrive(h);
        // A boot sector that cannot be read leaves the drive listed, in its place and with its
        // region on the BACKUP drive, but never imaged: its fault is named like a damaged field.
        if (!read) {
            if (IsSupportedType(d.PartitionType)) d.BootFault = "Boot sector unreadable";
            continue;
        }
        ReadBootSectorGeometry(d, sector.data());
        if (!GeometryFromEntry[index] && (d.Flags & FlagBootValid)) TakeBootSectorGeometry(d, sector.data());
    }
    LogicalDriveCount = static_cast<int>(FoundDrives.size());
    if (LogicalDriveCount > 0) {
        platform::SetControlEnabled(platform::CONFIGURE_MENU, true);
        platform::SetControlEnabled(platform::LOGICAL_MENU, true);
    }
}

void MatchDriveLetters() {
    LogicalDrives.assign(LogicalDriveCount, LogicalDrive{});
    SectorBuffer.assign(512, 0);
    for (LogicalDrive& d : FoundDrives) d.Taken = 0;
    for (int n = 0; n < LogicalDriveCount; ++n) {
        const std::uint32_t wanted = FoundDrives[n].Serial;
        for (int a = 0; a < LogicalDriveCount; ++a) {
            if (FoundDrives[a].Taken) continue;
            DriveHandle h = OpenDrive(VolumeName(DriveLetter(a)), DriveAccess::Read);
            if (h == InvalidDrive) {
                // No volume under this letter: the slot keeps the drive found in its position.
                LogicalDrives[a] = FoundDrives[a];
                FoundDrives[a].Taken = 1;
                break;
            }
            const VolumeFormat* format = VolumeFormatOf(FoundDrives[a].PartitionType);
            std::fill(SectorBuffer.begin(), SectorBuffer.end(), 0);
            const bool read = ReadSectorsAt(h, 0, SectorBuffer, 1);
            CloseDrive(h);
            // A slot of a type that carries no serial is never matched by serial.
            if (read && format == nullptr) continue;
            // A volume that cannot be read is treated as one that cannot be opened: the slot keeps
            // the drive found in its position, so that no later drive takes its letter and its
            // region on the BACKUP drive.
            if (!read) {
                LogicalDrives[a] = FoundDrives[a];
                FoundDrives[a].Taken = 1;
                break;
            }
            const std::uint32_t serial = RecordAt<Le32>(SectorBuffer.data(), format->SerialOffset).get();
            if (serial == wanted) {
                LogicalDrives[a] = FoundDrives[n];
                FoundDrives[a].Taken = 1;
                break;
            }
        }
    }
    for (LogicalDrive& d : LogicalDrives) d.Taken = 0;
}

void RecordPartitionTableFaults() {
    for (const PartitionTableFault& f : PartitionTableFaults) {
        if (f.DosDrive == 0 || f.DosDrive > PhysicalDrives.size()) continue;
        // An unreadable master boot record is named whatever the drive's pairing: the drive's
        // pairing is itself unknown.
        if (PhysicalDrives[f.DosDrive - 1].PairedDrive == 0 && f.Sector != 0) continue;
        // The drive behind the record would have had the next letter after those found.
        ReportDiskError(LogicalDriveCount, f.DosDrive, "Read error", 0, static_cast<std::int64_t>(f.Sector),
                        f.Description);
    }
}

void PairLogicalDrives() {
    bool any = false;
    for (const PhysicalDrive& dos : PhysicalDrives) {
        if (dos.Kind != KindDos || dos.PairedDrive == 0) continue;
        for (LogicalDrive& d : LogicalDrives) {
            if (d.DosDrive != dos.DriveNumber) continue;
            d.BackupDrive = dos.PairedDrive;
            if (IsSupportedType(d.PartitionType))
                d.Flags |= FlagPaired;
            else
                d.Flags = 0;
            any = true;
        }
    }
    platform::SetControlEnabled(platform::Command1, any);
}

}  // namespace zelvorin
