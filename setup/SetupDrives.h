// The drive table of the assignment wizard: the physical drives as found on the disks, the
// status the user gives each (DOS or BACKUP), the pairing of DOS drives with BACKUP drives in
// drive-number order, and the one write that puts the pairing onto the disks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "disk/DriveContents.h"

namespace zelvorin {

// Values of SetupDrive::Status.
constexpr std::uint8_t SetupDos = 0;
constexpr std::uint8_t SetupBackup = 1;
constexpr std::uint8_t SetupRemovable = 2;

struct SetupDrive {
    std::uint8_t Status = SetupDos;       // what the user made of it
    std::uint8_t FoundStatus = SetupDos;  // what the disk said
    std::uint8_t NonDos = 0;              // a DOS partition table whose first partition has no boot signature
    std::uint16_t MediaType = 0;
    std::uint32_t Cylinders = 0;
    std::uint16_t Heads = 0;
    std::uint16_t SectorsPerTrack = 0;
    std::uint32_t CapacityMB = 0;
    std::uint16_t DriveNumber = 0;  // device number + 1
    std::uint32_t Serial = 0;
    std::uint32_t PairedSerial = 0;  // read from sector 1 of a BACKUP drive (not used)
    // DOS drive: DriveNumber of its BACKUP drive (0 none); BACKUP drive: 1 when taken.
    std::uint16_t Assigned = 0;
    // What a fixed disk holds (removable drives are not probed: they are never written).
    DriveContents Contents;
    // The user made this drive a BACKUP drive: a double click, or --backup N.
    bool Named = false;
};

extern std::vector<SetupDrive> SetupDrives;
extern int WizardRow;           // the list row to select after a refill
extern bool AnyBackupAssigned;  // some DOS drive got a BACKUP drive on the summary page
extern bool RestartNeeded;      // a drive found as DOS drive is now a BACKUP drive
// Only drives the user named become BACKUP drives (the unattended mode with --backup N); else
// also the drives found as BACKUP drives that hold nothing of the user's.
extern bool NamedBackupDrivesOnly;

// Reads every physical drive into SetupDrives with both statuses as found; no pairing is made.
// A fixed disk found without a DOS partition table that holds something of the user's (a file
// system, a GPT or LVM signature, unreadable sectors) is offered as "Non-DOS": it becomes a
// BACKUP drive only when the user switches it.
void BuildSetupDrives();

// The rows of the wizard's drive list, one per drive; also computes RestartNeeded. The answer
// tells whether "Next" is available (some drive has the BACKUP status).
struct DriveListRows {
    std::vector<std::string> Rows;
    bool NextEnabled = false;
};
DriveListRows FillDriveList();

// A double click on the list row: the first drive and removable drives keep their status; any
// other drive switches between DOS and BACKUP. Answers whether the status changed.
bool SwitchDriveStatus(int row);
// Makes the drive of `row` a BACKUP drive named by the user. Answers why it cannot be one
// (there is no such drive, it is the first drive, it is removable), empty when it is.
std::string NameBackupDrive(int row);

// Pairs each DOS drive with a BACKUP drive and answers the summary rows. A DOS drive keeps the
// BACKUP drive whose identity sector already carries its serial; the others get the first free
// BACKUP drive in drive-number order. Removable drives are never BACKUP drives, and a disk that
// holds something of the user's only when the user named it. After the pairing rows come the
// notes: what each BACKUP drive to be written holds and that it will be erased, pairs already
// on the disks (not written again), disks left alone.
std::vector<std::string> ShowSummaryRows();
// For each BACKUP drive of the summary that holds copies of another DOS drive: the question
// that must be answered Yes before its identity sector is replaced. Empty when none.
std::vector<std::string> CopiesLostBySummary();
// The number of DOS drives paired by the summary (sizes the summary list).
int PairedDosDriveCount();

// Writes the pairing: for each DOS drive with a BACKUP drive, its sector 0 with status 0 and
// its serial (big-endian) becomes the BACKUP drive's sector 1, and the BACKUP drive's sector 0
// is zeroed. A pair already on the disks is not written again (its copies keep their table).
// Answers the drives that could not be written, empty when all were.
std::vector<std::string> WriteSetupAssignment();

}  // namespace zelvorin
