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
bool NamedBackupDrivesOnly = false;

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

bool Removable(const SetupDrive& d) { return d.MediaType == platform::MediaRemovable; }

// A disk found without a DOS partition table that holds something of the user's.
bool ForeignNonDos(const SetupDrive& d) { return d.FoundStatus == SetupBackup && d.NonDos; }

// May the summary make this drive a BACKUP drive?
bool OfferedAsBackup(const SetupDrive& d) {
    if (d.Status != SetupBackup || Removable(d)) return false;
    if (d.Named) return true;
    return !NamedBackupDrivesOnly && d.Contents.OnlyOurs();
}

// The BACKUP drive already carries this DOS drive's serial in its identity sector: the pair is
// on the disks and is not written again.
bool AlreadyPaired(const SetupDrive& dos, const SetupDrive& backup) {
    return dos.Serial != 0 && backup.FoundStatus == SetupBackup && backup.Contents.IdentitySerial == dos.Serial;
}

const SetupDrive* DriveNumbered(std::uint16_t number) {
    return number >= 1 && number <= SetupDrives.size() ? &SetupDrives[number - 1] : nullptr;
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
        if (d.MediaType != platform::MediaRemovable) d.Contents = ProbeDriveContents(d.DriveNumber);
        if (d.Status == SetupBackup && !d.Contents.OnlyOurs()) {
            d.Status = SetupDos;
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
    d.Named = d.Status == SetupBackup;
    return true;
}

std::string NameBackupDrive(int row) {
    if (row < 0 || row >= static_cast<int>(SetupDrives.size()))
        return "There is no drive number " + std::to_string(row + 1);
    SetupDrive& d = SetupDrives[row];
    if (Removable(d)) return RemovableRefusalText(d.DriveNumber);
    if (row == 0) return "Drive number 1 cannot be made a BACKUP drive";
    if (d.Status != SetupBackup && !SwitchDriveStatus(row))
        return "Drive number " + std::to_string(row + 1) + " cannot be made a BACKUP drive";
    d.Named = true;
    return {};
}

std::vector<std::string> ShowSummaryRows() {
    for (SetupDrive& d : SetupDrives) d.Assigned = 0;
    AnyBackupAssigned = false;
    const auto pair = [](SetupDrive& dos, SetupDrive& backup) {
        dos.Assigned = backup.DriveNumber;
        backup.Assigned = 1;
        AnyBackupAssigned = true;
    };
    // Pairs already on the disks first, so that a BACKUP drive with copies stays with its DOS
    // drive whatever the drive numbers; then the rest in drive-number order.
    for (SetupDrive& dos : SetupDrives) {
        if (dos.Status != SetupDos || dos.NonDos) continue;
        for (SetupDrive& backup : SetupDrives) {
            if (!OfferedAsBackup(backup) || backup.Assigned != 0 || !AlreadyPaired(dos, backup)) continue;
            pair(dos, backup);
            break;
        }
    }
    for (SetupDrive& dos : SetupDrives) {
        if (dos.Status != SetupDos || dos.NonDos || dos.Assigned != 0) continue;
        for (SetupDrive& backup : SetupDrives) {
            if (!OfferedAsBackup(backup) || backup.Assigned != 0) continue;
            pair(dos, backup);
            break;
        }
    }
    std::vector<std::string> rows;
    for (const SetupDrive& d : SetupDrives) {
        if (d.Status != SetupDos || ForeignNonDos(d)) continue;
        const std::string start = "  DOS drive number " + std::to_string(d.DriveNumber);
        rows.push_back(d.Assigned ? start + " is assigned to BACKUP drive number " + std::to_string(d.Assigned)
                                  : start + " does not have a BACKUP drive assigned");
    }
    for (const SetupDrive& dos : SetupDrives) {
        const SetupDrive* backup = dos.Status == SetupDos ? DriveNumbered(dos.Assigned) : nullptr;
        if (!backup) continue;
        if (AlreadyPaired(dos, *backup))
            rows.push_back("  BACKUP drive number " + std::to_string(backup->DriveNumber) +
                           " already belongs to DOS drive number " + std::to_string(dos.DriveNumber) +
                           ": it is not written again");
        else if (!backup->Contents.OnlyOurs())
            rows.push_back("  " + ErasureText(backup->DriveNumber, backup->Contents));
    }
    for (const SetupDrive& d : SetupDrives) {
        if (Removable(d))
            rows.push_back("  " + RemovableRefusalText(d.DriveNumber));
        else if (ForeignNonDos(d) && d.Status == SetupDos)
            rows.push_back("  Drive " + std::to_string(d.DriveNumber) + " holds " + d.Contents.What +
                           " — it is left as it is");
        else if (d.Status == SetupBackup && d.Assigned == 0 && !OfferedAsBackup(d))
            rows.push_back("  Drive " + std::to_string(d.DriveNumber) +
                           " was not named as a BACKUP drive — it is left as it is");
    }
    return rows;
}

std::vector<std::string> CopiesLostBySummary() {
    std::vector<std::string> questions;
    for (const SetupDrive& dos : SetupDrives) {
        const SetupDrive* backup = dos.Status == SetupDos ? DriveNumbered(dos.Assigned) : nullptr;
        if (!backup || AlreadyPaired(dos, *backup) || !backup->Contents.HoldsCopies) continue;
        questions.push_back("BACKUP drive number " + std::to_string(backup->DriveNumber) +
                            " holds copies of the DOS drive with serial " + HexSerial(backup->Contents.IdentitySerial) +
                            ". Assigned to DOS drive number " + std::to_string(dos.DriveNumber) +
                            ", those copies can no longer be restored from this pairing.");
    }
    return questions;
}

int PairedDosDriveCount() {
    return static_cast<int>(std::count_if(SetupDrives.begin(), SetupDrives.end(),
                                          [](const SetupDrive& d) { return d.Status == SetupDos && !d.NonDos; }));
}

std::vector<std::string> WriteSetupAssignment() {
    std::vector<std::string> failures;
    // The assignment owns sectors 0 and 1 of each BACKUP drive it pairs, and nothing else.
    // A pair already on the disks is left as it is: its BACKUP drive's identity sector carries
    // the copies' partition table and status, which the DOS drive's boot record would replace.
    const auto toWrite = [](const SetupDrive& dos) {
        const SetupDrive* backup = dos.Status == SetupDos ? DriveNumbered(dos.Assigned) : nullptr;
        return backup && backup != &dos && OfferedAsBackup(*backup) && !AlreadyPaired(dos, *backup);
    };
    WriteFence fence("setup assignment");
    for (const SetupDrive& dos : SetupDrives)
        if (toWrite(dos)) fence.Allow(dos.Assigned, 0, 2);
    for (const SetupDrive& dos : SetupDrives) {
        if (!toWrite(dos)) continue;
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
