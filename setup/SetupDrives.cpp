#include "setup/SetupDrives.h"

#include <algorithm>
#include <cstdio>

#include "disk/BootRecords.h"
#include "disk/PhysicalDrives.h"
#include "disk/SectorAccess.h"
#include "disk/WriteFence.h"
#include "logs/InformationTables.h"
#include "platform/MachineFile.h"

namespace zelvorin {

std::vector<SetupDrive> SetupDrives;
int WizardRow = 0;
bool AnyBackupAssigned = false;
bool RestartNeeded = false;

namespace {

// Does the first partition's boot sector (where entry 1 of the master boot record says the
// partition starts) end with 0x55AA?
bool FirstBootSectorSigned(const SetupDrive& d) {
    DriveHandle h = OpenDrive(PhysicalDriveName(d.DriveNumber - 1), DriveAccess::Read);
    std::vector<std::uint8_t> boot(SectorSize, 0);
    bool read = ReadSectorsAt(h, 0, boot, 1);
    const std::uint32_t start = RecordAt<PartitionTableSector>(boot.data()).Entries[0].RelativeSector.get();
    read = read && start != 0 && ReadSectorsAt(h, start, boot, 1);
    CloseDrive(h);
    return read && RecordAt<PartitionTableSector>(boot.data()).HasSignature();
}

// n digits written from position w - 2n of a field of w blanks; the trailing blanks stay.
std::string FieldNumber(std::uint64_t value, int width) {
    std::string text = PlaceNumber(static_cast<std::int64_t>(value), width);
    if (text.size() < static_cast<std::size_t>(width)) text.append(width - text.size(), ' ');
    return text;
}

std::string MediaText(std::uint16_t media) {
    if (media == platform::MediaRemovable) return "Removable";
    if (media == platform::MediaFixed) return "    Fixed";
    return " Unknown";
}

std::string HexSerial(std::uint32_t serial) {
    char text[9];
    std::snprintf(text, sizeof text, "%X", serial);
    return text;
}

}  // namespace

void BuildSetupDrives() {
    // The drive discovery of the backup program classifies the drives and reads the serials;
    // the wizard keeps its own table and makes no pairing.
    DiscoverPhysicalDrives();
    SetupDrives.clear();
    for (const PhysicalDrive& p : PhysicalDrives) {
        SetupDrive d;
        d.Status = p.Kind == KindDos ? SetupDos : p.Kind == KindRemovable ? SetupRemovable : SetupBackup;
        d.FoundStatus = d.Status;
        d.MediaType = p.MediaType;
        d.Cylinders = p.Cylinders;
        d.Heads = p.Heads;
        d.SectorsPerTrack = p.SectorsPerTrack;
        d.CapacityMB = p.CapacityMB;
        d.DriveNumber = p.DriveNumber;
        d.PairedSerial = p.PairedSerial;
        if (d.Status == SetupDos) {
            if (FirstBootSectorSigned(d))
                d.Serial = p.Serial;
            else
                d.NonDos = 1;
        }
        SetupDrives.push_back(d);
    }
}

DriveListRows FillDriveList() {
    RestartNeeded = false;
    DriveListRows list;
    for (const SetupDrive& d : SetupDrives) {
        std::string row = "    " + std::to_string(d.DriveNumber) + "\t";
        if (d.Status == SetupDos && !d.NonDos) row += HexSerial(d.Serial);
        row += "\t" + FieldNumber(d.Cylinders, 14) + "\t" + FieldNumber(d.Heads, 8) + "\t" +
               FieldNumber(d.SectorsPerTrack, 6) + "\t" + PlaceNumber(d.CapacityMB, 14) + " mB\t" +
               MediaText(d.MediaType) + "\t";
        row += d.Status != SetupDos ? "BACKUP" : d.NonDos ? "Non-DOS" : "   DOS";
        list.Rows.push_back(row);
        if (d.Status == SetupBackup) list.NextEnabled = true;
        if (d.FoundStatus == SetupDos && d.Status == SetupBackup) RestartNeeded = true;
    }
    return list;
}

bool SwitchDriveStatus(int row) {
    if (row <= 0 || row >= static_cast<int>(SetupDrives.size())) return false;
    SetupDrive& d = SetupDrives[row];
    if (d.MediaType == platform::MediaRemovable) return false;
    WizardRow = row;
    d.Status = d.Status == SetupDos ? SetupBackup : SetupDos;
    return true;
}

std::vector<std::string> ShowSummaryRows() {
    for (SetupDrive& d : SetupDrives) d.Assigned = 0;
    AnyBackupAssigned = false;
    for (SetupDrive& dos : SetupDrives) {
        if (dos.Status != SetupDos || dos.NonDos) continue;
        for (SetupDrive& backup : SetupDrives) {
            if (backup.Status == SetupDos || backup.Assigned != 0) continue;
            dos.Assigned = backup.DriveNumber;
            backup.Assigned = 1;
            AnyBackupAssigned = true;
            break;
        }
    }
    std::vector<std::string> rows;
    for (const SetupDrive& d : SetupDrives) {
        if (d.Status != SetupDos) continue;
        const std::string start = "  DOS drive number " + std::to_string(d.DriveNumber);
        rows.push_back(d.Assigned ? start + " is assigned to BACKUP drive number " + std::to_string(d.Assigned)
                                  : start + " does not have a BACKUP drive assigned");
    }
    return rows;
}

int PairedDosDriveCount() {
    return static_cast<int>(std::count_if(SetupDrives.begin(), SetupDrives.end(),
                                          [](const SetupDrive& d) { return d.Status == SetupDos && !d.NonDos; }));
}

std::vector<std::string> WriteSetupAssignment() {
    std::vector<std::string> failures;
    // The assignment owns sectors 0 and 1 of each BACKUP drive it pairs, and nothing else.
    WriteFence fence("setup assignment");
    for (const SetupDrive& dos : SetupDrives)
        if (dos.Status == SetupDos && dos.Assigned != 0 && dos.Assigned != dos.DriveNumber)
            fence.Allow(dos.Assigned, 0, 2);
    for (const SetupDrive& dos : SetupDrives) {
        if (dos.Status != SetupDos || dos.Assigned == 0) continue;
        std::vector<std::uint8_t> sector(SectorSize, 0);
        DriveHandle h = OpenDrive(PhysicalDriveName(dos.DriveNumber - 1), DriveAccess::Read);
        const bool read = ReadSectorsAt(h, 0, sector, 1);
        CloseDrive(h);
        const std::string pair = "DOS drive number " + std::to_string(dos.DriveNumber) + " and BACKUP drive number " +
                                 std::to_string(dos.Assigned);
        // Without the DOS drive's boot record the BACKUP drive would receive another drive's
        // sector as its identity: that BACKUP drive is left as it is.
        if (!read) {
            failures.push_back(pair + ": the DOS drive's sector 0 could not be read");
            continue;
        }
        BackupStampFields& stamp = RecordAt<BackupStampFields>(sector.data(), BackupStampOffset);
        stamp.Status = 0;
        stamp.Serial.set(dos.Serial);
        DriveHandle b = OpenDrive(PhysicalDriveName(dos.Assigned - 1), DriveAccess::ReadWrite, true);
        // Sector 0 is cleared only once the identity sector is in place, so a drive whose
        // identity could not be written keeps its own sector 0.
        bool written = WriteSectorsAt(b, 1, sector, 1);
        if (written) {
            const std::vector<std::uint8_t> zeros(SectorSize, 0);
            written = WriteSectorsAt(b, 0, zeros, 1);
        }
        CloseDrive(b);
        if (!written) failures.push_back(pair + ": the BACKUP drive could not be written");
    }
    return failures;
}

}  // namespace zelvorin
