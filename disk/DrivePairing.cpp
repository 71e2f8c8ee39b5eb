#include "disk/DrivePairing.h"

#include "disk/BootRecords.h"
#include "disk/PhysicalDrives.h"
#include "disk/SectorAccess.h"
#include "disk/WriteFence.h"
#include "platform/Controls.h"

namespace zelvorin {

std::vector<DosDriveRow> DosDriveList;
std::vector<BackupDriveRow> BackupDriveList;

namespace {

// The alias of history record `a` belongs to the disk that now has that number.
bool AliasBelongsTo(const std::vector<DriveAlias>& aliases, int a) {
    if (a < 0 || a >= int(PhysicalDrives.size()) || a >= int(aliases.size())) return false;
    const PhysicalDrive& d = PhysicalDrives[a];
    // An alias pairs only a BACKUP drive: one that equals a DOS drive's serial on that DOS drive
    // itself (or another DOS drive) would make it a BACKUP drive whose sectors the backup writes.
    if (d.Kind == KindDos || d.Kind == KindRemovable) return false;
    return d.PairedSerial != 0 && d.PairedSerial == aliases[a].AliasDisk;
}

std::string DriveText(std::uint16_t number) { return "drive " + std::to_string(number); }

}  // namespace

void PairByAlias(const std::vector<DriveAlias>& aliases) {
    for (PhysicalDrive& dos : PhysicalDrives) {
        if (dos.Kind != KindDos || dos.PairedDrive != 0) continue;
        for (int a = 0; a < PhysicalDriveCount; ++a) {
            if (!AliasBelongsTo(aliases, a)) continue;
            const std::uint32_t alias = aliases[a].Alias;
            if (alias != 0 && alias == dos.Serial) dos.PairedDrive = static_cast<std::uint16_t>(a + 1);
        }
    }
}

void BuildDriveLists(const std::vector<DriveAlias>& aliases) {
    DosDriveList.clear();
    BackupDriveList.clear();
    for (const PhysicalDrive& d : PhysicalDrives) {
        const std::uint32_t size = d.Cylinders * d.Heads;
        if (d.Kind == KindDos) DosDriveList.push_back({d.DriveNumber, d.PairedDrive, d.Serial, size});
    }
    for (const PhysicalDrive& d : PhysicalDrives) {
        if (d.Kind == KindDos) continue;
        const int a = d.DriveNumber - 1;
        BackupDriveRow row{0,
                           d.DriveNumber,
                           d.PairedSerial,
                           d.Cylinders * d.Heads,
                           AliasBelongsTo(aliases, a) ? aliases[a].Alias : 0u,
                           d.Kind == KindRemovable,
                           d.Sector0Unreadable};
        for (const DosDriveRow& dos : DosDriveList)
            if (dos.PairedDrive == d.DriveNumber) row.DosDrive = dos.DriveNumber;
        BackupDriveList.push_back(row);
    }
    if (BackupDriveList.empty()) {
        platform::SetControlEnabled(platform::CONFIGURE_DRIVES, false);
        platform::SetControlEnabled(platform::CONFIGURE_ALIAS, false);
    }
}

std::vector<PairingChange> PairingChanges() {
    // The DOS drive of each drive number, on the disks and in the working list (the last
    // DOS drive naming it wins, as in the pairing by serial).
    std::vector<std::uint16_t> before(PhysicalDrives.size() + 1, 0);
    std::vector<std::uint16_t> after(PhysicalDrives.size() + 1, 0);
    for (const PhysicalDrive& dos : PhysicalDrives)
        if (dos.Kind == KindDos && dos.PairedDrive >= 1 && dos.PairedDrive <= PhysicalDrives.size())
            before[dos.PairedDrive] = dos.DriveNumber;
    for (const DosDriveRow& dos : DosDriveList)
        if (dos.PairedDrive >= 1 && dos.PairedDrive <= PhysicalDrives.size()) after[dos.PairedDrive] = dos.DriveNumber;
    std::vector<PairingChange> changes;
    for (const PhysicalDrive& d : PhysicalDrives) {
        if (d.Kind == KindDos || before[d.DriveNumber] == after[d.DriveNumber]) continue;
        PairingChange c;
        c.BackupDrive = d.DriveNumber;
        c.OldDos = before[d.DriveNumber];
        c.NewDos = after[d.DriveNumber];
        c.Removable = d.Kind == KindRemovable;
        c.Contents = ProbeDriveContents(d.DriveNumber);
        changes.push_back(c);
    }
    return changes;
}

std::vector<std::string> WriteIdentitySectors(const std::vector<PairingChange>& changes) {
    std::vector<std::string> failures;
    const auto writable = [](const PairingChange& c) {
        if (c.Removable || c.BackupDrive < 1 || c.BackupDrive > PhysicalDrives.size()) return false;
        if (PhysicalDrives[c.BackupDrive - 1].Kind == KindDos) return false;
        // A drive that loses its DOS drive is cleared only where the pairing wrote.
        return c.NewDos != 0 || c.Contents.IdentitySerial != 0;
    };
    WriteFence fence("identity sectors");
    for (const PairingChange& c : changes)
        if (writable(c)) fence.Allow(c.BackupDrive, 1, 1);
    for (const PairingChange& c : changes) {
        if (!writable(c)) {
            if (c.Removable && c.NewDos != 0) failures.push_back(RemovableRefusalText(c.BackupDrive));
            // A removable drive paired through its identity sector stays so: it is never written.
            if (c.Removable && c.NewDos == 0)
                failures.push_back("Drive " + std::to_string(c.BackupDrive) +
                                   " is a removable drive: it is not written and keeps its identity sector");
            continue;
        }
        std::vector<std::uint8_t> sector(SectorSize, 0);
        if (c.NewDos != 0) {
            const PhysicalDrive& dos = PhysicalDrives[c.NewDos - 1];
            DriveHandle h = OpenDrive(PhysicalDriveName(dos.DriveNumber - 1), DriveAccess::Read);
            const bool read = ReadSectorsAt(h, 0, sector, 1);
            CloseDrive(h);
            // Without the DOS drive's boot record there is nothing sound to write.
            if (!read) {
                failures.push_back("The boot record (sector 0) of DOS " + DriveText(dos.DriveNumber) +
                                   " could not be read: BACKUP " + DriveText(c.BackupDrive) +
                                   " keeps its identity sector as it was");
                continue;
            }
            BackupStampFields& stamp = RecordAt<BackupStampFields>(sector.data(), BackupStampOffset);
            stamp.Status = 0;
            stamp.Serial.set(dos.Serial);
        }
        DriveHandle b = OpenDrive(PhysicalDriveName(c.BackupDrive - 1), DriveAccess::ReadWrite, true);
        const bool written = WriteSectorsAt(b, 1, sector, 1);
        CloseDrive(b);
        if (!written)
            failures.push_back("The identity sector (sector 1) of BACKUP " + DriveText(c.BackupDrive) +
                               " could not be written");
    }
    return failures;
}

}  // namespace zelvorin
