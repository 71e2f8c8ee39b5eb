#include "disk/PartitionDiscovery.h"

#include <algorithm>

#include "disk/BootRecords.h"
#include "disk/PartitionTypes.h"
#include "disk/PhysicalDrives.h"
#include "disk/SectorAccess.h"
#include "platform/Controls.h"

namespace zelvorin {

std::vector<LogicalDrive> FoundDrives;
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

// The fields every entry takes from entry 1 of its partition-table sector.
LogicalDrive EntryFromTable(const PartitionTableSector& table, const PhysicalDrive& dos, std::uint64_t tableSector) {
    const PartitionEntry& e = table.Entries[0];
    LogicalDrive d;
    d.PartitionType = e.PartitionType;
    d.Heads = static_cast<std::uint16_t>(e.EndHead + 1);
    d.SectorsPerTrack = e.EndSector();
    d.TotalSectors = e.SectorCount.get();
    d.Cylinders =
        RoundedCylinders(std::uint64_t(d.TotalSectors) + d.SectorsPerTrack, std::uint64_t(d.Heads) * d.SectorsPerTrack);
    d.DosDrive = dos.DriveNumber;
    d.TableSector = tableSector;
    return d;
}

}  // namespace

void ReadBootSectorGeometry(LogicalDrive& d, const std::uint8_t* boot) {
    const auto& fat = RecordAt<FatBootSector>(boot);
    if (fat.Signature.get() != BootSignature) return;
    const auto& ntfs = RecordAt<NtfsBootSector>(boot);
    // The serial is read whatever the other fields say: drive letters are matched by it.
    if (IsFat16Type(d.PartitionType))
        d.Serial = fat.VolumeSerial.get();
    else if (IsNtfsType(d.PartitionType))
        d.Serial = static_cast<std::uint32_t>(ntfs.VolumeSerial.get());
    else if (d.PartitionType == TypeFat32 || d.PartitionType == TypeFat32Lba)
        d.Serial = RecordAt<Fat32SerialField>(boot).VolumeSerial.get();

    // A boot sector with a field the engines cannot work with leaves the drive listed but
    // without a usable boot sector: it is never imaged, and no geometry is taken from it.
    if (IsFat16Type(d.PartitionType))
        d.BootFault = fat.validate(d.TotalSectors);
    else if (IsNtfsType(d.PartitionType))
        d.BootFault = ntfs.validate(d.TotalSectors);
    if (!d.BootFault.empty()) return;

    d.Flags |= FlagBootValid;
    d.SectorsPerCluster = fat.SectorsPerCluster;
    if (IsFat16Type(d.PartitionType)) {
        d.FatCount = fat.FatCount;
        d.ReservedSectors = fat.ReservedSectors.get();
        d.SectorsPerFat = fat.SectorsPerFat.get();
        d.Fat1Sector = d.BootSector + d.ReservedSectors;
        d.Fat2Sector = d.Fat1Sector + d.SectorsPerFat;  // two FATs (validate() holds FatCount to 2)
        d.RootSector = d.Fat2Sector + d.SectorsPerFat;
        d.RootDirSectors = fat.RootFolderSectors();
        d.DataSector = d.RootSector + d.RootDirSectors;
    } else if (IsNtfsType(d.PartitionType)) {
        d.TotalClusters = (d.TotalSectors - (d.TotalSectors ? 1 : 0)) / d.SectorsPerCluster;
        // validate() has held both record sizes to 1 to 128 sectors.
        d.SectorsPerMftRecord = static_cast<std::uint32_t>(ntfs.FileRecordBytes() / 512);
        d.SectorsPerIndexRecord = static_cast<std::uint32_t>(ntfs.IndexRecordBytes() / 512);
        d.MftSector = ntfs.MftCluster.get() * d.SectorsPerCluster;
        d.MftMirrorSector = ntfs.MftMirrorCluster.get() * d.SectorsPerCluster;
    }
}

void DiscoverPartitions() {
    FoundDrives.clear();
    std::vector<std::uint8_t> sector(512, 0);
    struct Primary {
        std::size_t Index;
        bool HasSecond;
    };
    std::vector<Primary> primaries;
    for (const PhysicalDrive& dos : PhysicalDrives) {
        if (dos.Kind != KindDos) continue;
        DriveHandle h = OpenDrive(PhysicalDriveName(dos.DriveNumber - 1), DriveAccess::Read);
        std::fill(sector.begin(), sector.end(), 0);
        ReadSectorsAt(h, 0, sector, 1);
        CloseDrive(h);
        const auto& mbr = RecordAt<PartitionTableSector>(sector.data());
        primaries.push_back({FoundDrives.size(), mbr.Entries[1].PartitionType != 0});
        FoundDrives.push_back(EntryFromTable(mbr, dos, 0));
    }
    for (const Primary& p : primaries) {
        if (!p.HasSecond) continue;
        const LogicalDrive primary = FoundDrives[p.Index];
        const PhysicalDrive& dos = PhysicalDrives[primary.DosDrive - 1];
        DriveHandle h = OpenDrive(PhysicalDriveName(dos.DriveNumber - 1), DriveAccess::Read);
        // The chain is taken to be contiguous: each extended boot record follows the logical
        // drive before it, one track of the primary's geometry in front of its partition.
        std::uint64_t table = std::uint64_t(primary.TotalSectors) + primary.SectorsPerTrack;
        for (int n = 0; n < MaxLogicalDrivesPerChain; ++n) {
            // A record that cannot be read ends the chain rather than repeating the last one.
            if (!ReadSectorsAt(h, table, sector, 1)) break;
            const auto& ebr = RecordAt<PartitionTableSector>(sector.data());
            LogicalDrive d = EntryFromTable(ebr, dos, table);
            FoundDrives.push_back(d);
            table += std::uint64_t(d.TotalSectors) + primary.SectorsPerTrack;
            if (ebr.Entries[1].PartitionType == 0) break;
        }
        CloseDrive(h);
    }
    for (LogicalDrive& d : FoundDrives) {
        d.BootSector = d.TableSector + d.SectorsPerTrack;
        DriveHandle h = OpenDrive(PhysicalDriveName(d.DosDrive - 1), DriveAccess::Read);
        // A boot sector that cannot be read counts as one without a signature.
        std::fill(sector.begin(), sector.end(), 0);
        ReadSectorsAt(h, d.BootSector, sector, 1);
        CloseDrive(h);
        ReadBootSectorGeometry(d, sector.data());
        if (IsFat16Type(d.PartitionType) && d.SectorsPerCluster != 0) {
            const std::int64_t dataSectors =
                std::int64_t(d.TotalSectors) - 2 * std::int64_t(d.SectorsPerFat) - d.RootDirSectors - 1;
            d.TotalClusters = dataSectors > 0 ? static_cast<std::uint32_t>(dataSectors / d.SectorsPerCluster) : 0;
        }
    }
    LogicalDriveCount = static_cast<int>(FoundDrives.size());
    if (LogicalDriveCount > 0) {
        platform::SetControlEnabled(platform::CONFIGURE_MENU, true);
        platform::SetControlEnabled(platform::LOGICAL_MENU, true);
    }
}

namespace {

// Where a volume's boot sector keeps its serial, by the partition type of the slot.
int SerialOffsetForType(int type) {
    switch (type) {
        case TypeFat12:
        case TypeFat16Small:
        case TypeFat16:
            return 39;
        case TypeNtfs:
            return 72;
        case TypeFat32:
        case TypeFat32Lba:
            return 67;
        default:
            return -1;
    }
}

}  // namespace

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
            const int offset = SerialOffsetForType(FoundDrives[a].PartitionType);
            std::fill(SectorBuffer.begin(), SectorBuffer.end(), 0);
            const bool read = ReadSectorsAt(h, 0, SectorBuffer, 1);
            CloseDrive(h);
            // A slot of a type that carries no serial is never matched by serial.
            if (!read || offset < 0) continue;
            const std::uint32_t serial = RecordAt<Le32>(SectorBuffer.data(), offset).get();
            if (serial == wanted) {
                LogicalDrives[a] = FoundDrives[n];
                FoundDrives[a].Taken = 1;
                break;
            }
        }
    }
    for (LogicalDrive& d : LogicalDrives) d.Taken = 0;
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
