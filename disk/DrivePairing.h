// Pairing of DOS drives with BACKUP drives beyond the serial in the identity sector: aliases,
// the working lists of the Drives and Alias dialogs, and the writing of the identity sectors of
// the pairs that the Drives dialog changed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "disk/DriveContents.h"

namespace zelvorin {

struct DosDriveRow {
    std::uint16_t DriveNumber = 0;
    std::uint16_t PairedDrive = 0;
    std::uint32_t Serial = 0;
    std::uint32_t Size = 0;  // cylinders x heads
};

struct BackupDriveRow {
    std::uint16_t DosDrive = 0;
    std::uint16_t DriveNumber = 0;
    std::uint32_t PairedSerial = 0;
    std::uint32_t Size = 0;
    std::uint32_t Alias = 0;
    bool Removable = false;  // listed, but never made a BACKUP drive
    // Sector 0 could not be read: what the disk holds is unknown and it may be a failing DOS
    // drive, so it is listed as unusable and never made a BACKUP drive from the Drives dialog
    // (the setup program takes such a disk only when it is named there).
    bool Unreadable = false;
};

// The alias kept for a physical drive number (index 0 for drive 1) and the serial of the disk
// it was given to: the settings file's drive history.
struct DriveAlias {
    std::uint32_t Alias = 0;
    std::uint32_t AliasDisk = 0;
};

extern std::vector<DosDriveRow> DosDriveList;
extern std::vector<BackupDriveRow> BackupDriveList;

// Pairs every still unpaired DOS drive whose serial is the alias of a physical drive. An alias
// names a disk, not a drive number: it pairs only with a fixed BACKUP drive whose identity
// sector carries the serial kept with the alias (a renumbered machine never hands the alias to
// another disk).
void PairByAlias(const std::vector<DriveAlias>& aliases);
// Fills both lists from the physical drives; disables Configure > Drives and Alias when there
// is no BACKUP or removable drive. A row shows only an alias that belongs to its disk.
void BuildDriveLists(const std::vector<DriveAlias>& aliases);

// A BACKUP drive whose DOS drive differs between the pairing on the disks (PhysicalDrives)
// and the Drives dialog's working list (DosDriveList).
struct PairingChange {
    std::uint16_t BackupDrive = 0;
    std::uint16_t OldDos = 0;  // 0: it had no DOS drive
    std::uint16_t NewDos = 0;  // 0: it loses its DOS drive
    bool Removable = false;
    DriveContents Contents;  // what the drive holds now
};
std::vector<PairingChange> PairingChanges();

// Writes sector 1 of the BACKUP drives of the changes, and of no other drive: a drive given a
// DOS drive receives that drive's sector 0 with status 0 and its serial, in one write after a
// read that succeeded (a failed read leaves the old sector as it was); a fixed drive that lost
// its DOS drive has its identity sector zeroed. A removable drive is never written. Answers a
// message for each drive that was not written as asked, empty when all were.
std::vector<std::string> WriteIdentitySectors(const std::vector<PairingChange>& changes);

}  // namespace zelvorin
