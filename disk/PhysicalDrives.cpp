#include "disk/PhysicalDrives.h"

#include <algorithm>

#include "disk/BootRecords.h"
#include "disk/LogicalDrives.h"
#include "disk/RecoveryLoader.h"
#include "disk/SectorAccess.h"
#include "disk/WriteFence.h"
#include "disk/DiskErrors.h"
#include "platform/Controls.h"
#include "platform/MachineFile.h"

namespace zelvorin {

std::vector<PhysicalDrive> PhysicalDrives;
int PhysicalDriveCount = 0;

std::uint32_t CapacityInMegabytes(std::uint64_t bytes) {
    const std::uint64_t whole = bytes / 1000000;
    const std::uint64_t rest = bytes % 1000000;
    if (rest > 500000 || (rest == 500000 && (whole & 1))) return static_cast<std::uint32_t>(whole + 1);
    return static_cast<std::uint32_t>(whole);
}

namespace {

const PartitionTableSector& TableIn(const std::vector<std::uint8_t>& buffer) {
    return RecordAt<PartitionTableSector>(buffer.data());
}

// The serial that identifies a DOS drive, from its first partition's boot sector (where entry 1
// says the partition starts).
std::uint32_t ReadDosDriveSerial(DriveHandle handle, const PartitionTableSector& mbr) {
    const std::uint8_t type = mbr.Entries[0].PartitionType;
    const std::uint32_t firstCount = mbr.Entries[0].SectorCount.get();
    const VolumeFormat* format = ImagedFormatOf(type);
    if (format == nullptr) return firstCount;
    const std::uint32_t start = mbr.Entries[0].RelativeSector.get();
    std::vector<std::uint8_t> boot(512, 0);
    if (start == 0 || !ReadSectorsAt(handle, start, boot, 1)) return 0;
    return RecordAt<Le32>(boot.data(), format->SerialOffset).get();
}

}  // namespace

void DiscoverPhysicalDrives() {
    SectorBuffer.assign(512, 0);
    PhysicalDriveCount = 0;
    PhysicalDrives.clear();
    for (int n = 0; n < MaxPhysicalDrives; ++n) {
        DriveHandle h = OpenDrive(PhysicalDriveName(n), DriveAccess::Read);
        if (h == InvalidDrive) break;
        platform::DISK_GEOMETRY geo;
        const bool known = platform::GetDriveGeometry(h, geo);
        CloseDrive(h);
        // A drive that does not answer the geometry query ends the enumeration like a gap:
        // the records are indexed by device number, so none may be skipped.
        if (!known) break;
        PhysicalDrive d;
        d.Cylinders = static_cast<std::uint32_t>(geo.Cylinders);
        d.Heads = static_cast<std::uint16_t>(geo.TracksPerCylinder);
        d.SectorsPerTrack = static_cast<std::uint16_t>(geo.SectorsPerTrack);
        d.CapacityMB =
            CapacityInMegabytes(std::uint64_t(geo.Cylinders) * geo.TracksPerCylinder * geo.SectorsPerTrack * 512);
        d.DriveNumber = static_cast<std::uint16_t>(n + 1);
        d.MediaType = static_cast<std::uint16_t>(geo.MediaType);
        const auto& disks = platform::CurrentMachine().PhysicalDrives;
        if (std::size_t(n) < disks.size()) d.Sectors = disks[n].SizeBytes / 512;
        PhysicalDrives.push_back(d);
        ++PhysicalDriveCount;
    }
    if (PhysicalDriveCount == 0) return;
    platform::SetControlEnabled(platform::SYSTEM_MENU, true);

    for (PhysicalDrive& d : PhysicalDrives) {
        DriveHandle h = OpenDrive(PhysicalDriveName(d.DriveNumber - 1), DriveAccess::Read);
        // A failed read must not classify a drive from another drive's sector.
        std::fill(SectorBuffer.begin(), SectorBuffer.end(), 0);
        d.Sector0Unreadable = !ReadSectorsAt(h, 0, SectorBuffer, 1);
        if (d.Sector0Unreadable) {
            // A drive whose sector 0 cannot be read is no DOS drive; nor is it paired with one,
            // whatever its sector 1 holds, so nothing is ever written to it as a BACKUP drive.
            d.Kind = d.MediaType == platform::MediaRemovable ? KindRemovable : KindBackup;
            d.PairedSerial = 0;
            CloseDrive(h);
            continue;
        }
        const PartitionTableSector& mbr = TableIn(SectorBuffer);
        if (mbr.HasSignature() && d.MediaType != platform::MediaRemovable && mbr.Entries[0].SectorCount.get() != 0) {
            d.Kind = KindDos;
            d.Serial = ReadDosDriveSerial(h, mbr);
        } else {
            d.Kind = d.MediaType == platform::MediaRemovable ? KindRemovable : KindBackup;
            std::fill(SectorBuffer.begin(), SectorBuffer.end(), 0);
            // An identity sector that cannot be read names no DOS drive.
            d.PairedSerial = ReadSectorsAt(h, 1, SectorBuffer, 1)
                                 ? RecordAt<BackupStampFields>(SectorBuffer.data(), BackupStampOffset).Serial.get()
                                 : 0;
        }
        CloseDrive(h);
    }

    for (PhysicalDrive& dos : PhysicalDrives) {
        if (dos.Kind != KindDos || dos.Serial == 0) continue;
        // Only a drive of another kind pairs: a DOS drive is never its own BACKUP drive.
        for (const PhysicalDrive& other : PhysicalDrives)
            if (other.Kind != KindDos && other.PairedSerial == dos.Serial) dos.PairedDrive = other.DriveNumber;
    }
}

std::uint64_t DriveEndSector(const PhysicalDrive& d) {
    if (d.Sectors != 0) return d.Sectors;
    return std::uint64_t(d.Cylinders) * d.Heads * d.SectorsPerTrack;
}

bool HoldsBackupDriveSector0(const std::vector<std::uint8_t>& sector) {
    if (sector.size() < 512) return false;
    if (std::all_of(sector.begin(), sector.begin() + 512, [](std::uint8_t b) { return b == 0; })) return true;
    const auto loader = BuildRecoveryLoaderSector();
    return std::equal(loader.begin(), loader.end(), sector.begin());
}

bool PairedWithDosDrive(const PhysicalDrive& backup) {
    for (const PhysicalDrive& dos : PhysicalDrives)
        if (dos.Kind == KindDos && dos.PairedDrive == backup.DriveNumber && dos.DriveNumber != backup.DriveNumber)
            return true;
    return false;
}

void WriteRecoveryLoader() {
    const auto loader = BuildRecoveryLoaderSector();
    const std::vector<std::uint8_t> sector(loader.begin(), loader.end());
    // A disk is classified as BACKUP whenever its sector 0 has no signature: a blank, damaged
    // or foreign disk is one too. Only the BACKUP drives a DOS drive is paired with get the
    // loader; every other disk keeps its sector 0.
    WriteFence fence("recovery loader");
    for (const PhysicalDrive& d : PhysicalDrives)
        if (d.IsBackup() && PairedWithDosDrive(d)) fence.Allow(d.DriveNumber, 0, 1);
    bool failed = false;
    for (const PhysicalDrive& d : PhysicalDrives) {
        if (!d.IsBackup() || !PairedWithDosDrive(d)) continue;
        DriveHandle h = OpenDrive(PhysicalDriveName(d.DriveNumber - 1), DriveAccess::Write);
        const bool written = WriteSectorsAt(h, 0, sector, 1);
        CloseDrive(h);
        if (written) continue;
        // Without the loader the drive cannot be started to restore itself: that is an error of
        // the run, named in the error log (saved again, since the run saved it before).
        int logical = 0;
        while (logical < LogicalDriveCount && LogicalDrives[logical].BackupDrive != d.DriveNumber) ++logical;
        ReportDiskError(logical < LogicalDriveCount ? logical : 0, d.DriveNumber, "Write error", 0, 0,
                        "Recovery loader not written");
        failed = true;
    }
    if (failed) SaveDiskErrors();
}

void ReadBackupStatus() {
    SectorBuffer.assign(512, 0);
    for (const PhysicalDrive& dos : PhysicalDrives) {
        if (dos.Kind != KindDos || dos.PairedDrive == 0) continue;
        if (dos.PairedDrive > PhysicalDrives.size()) continue;
        PhysicalDrive& backup = PhysicalDrives[dos.PairedDrive - 1];
        DriveHandle h = OpenDrive(PhysicalDriveName(backup.DriveNumber - 1), DriveAccess::Read);
        // An identity sector that cannot be read says of no copy that it exists.
        const bool read = ReadSectorsAt(h, 1, SectorBuffer, 1);
        CloseDrive(h);
        if (read && (SectorBuffer[BackupStatusOffset] & StatusBackedUp) && !(backup.Kind & KindHoldsBackups))
            backup.Kind += KindHoldsBackups;
    }
    for (LogicalDrive& ld : LogicalDrives) {
        if (ld.Flags == 0 || ld.BackupDrive == 0 || ld.BackupDrive > PhysicalDrives.size()) continue;
        const PhysicalDrive& backup = PhysicalDrives[ld.BackupDrive - 1];
        if (!(backup.Kind & KindHoldsBackups)) continue;
        SectorBuffer.assign(512, 0);
        DriveHandle h = OpenDrive(PhysicalDriveName(backup.DriveNumber - 1), DriveAccess::Read);
        const bool read = ReadSectorsAt(h, ld.BackupRegionStart == 0 ? 1 : ld.BackupRegionStart, SectorBuffer, 1);
        CloseDrive(h);
        // A copy a run left unfinished is no copy: neither backed up nor verified.
        const std::uint8_t status = SectorBuffer[BackupStatusOffset];
        const std::uint8_t unfinished = StatusIncomplete | StatusBackedUp | StatusVerified;
        if (read && TableIn(SectorBuffer).Entries[0].PartitionType == ld.PartitionType)
            ld.Flags |= (status & StatusIncomplete) ? status & ~unfinished : status;
    }
}

}  // namespace zelvorin
