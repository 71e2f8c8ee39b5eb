// The physical drives: DOS drives, the hidden BACKUP drives and removable drives, how they are
// told apart, and the BACKUP drive's own sectors (identity sector, status bytes, loader).
#pragma once
#include <cstdint>
#include <vector>

namespace zelvorin {

constexpr int MaxPhysicalDrives = 48;

// Values of PhysicalDrive::Kind.
constexpr std::uint16_t KindDos = 0;
constexpr std::uint16_t KindBackup = 1;
constexpr std::uint16_t KindRemovable = 2;
constexpr std::uint16_t KindHoldsBackups = 4;  // added to a BACKUP drive that holds backups

struct PhysicalDrive {
    std::uint16_t Kind = 0;
    std::uint16_t MediaType = 0;
    std::uint32_t Cylinders = 0;
    std::uint16_t Heads = 0;
    std::uint16_t SectorsPerTrack = 0;
    std::uint32_t CapacityMB = 0;
    std::uint16_t DriveNumber = 0;   // device number + 1
    std::uint16_t PairedDrive = 0;   // DOS drive: DriveNumber of its BACKUP drive
    std::uint32_t Serial = 0;        // DOS drive: its identifying serial
    std::uint32_t PairedSerial = 0;  // BACKUP/removable: serial from its identity sector
    // The device's own size in sectors. A disk is seldom a whole number of cylinders: partitions
    // placed by sector number run on into the last, partial cylinder up to this end.
    std::uint64_t Sectors = 0;
    // Its sector 0 could not be read: what the disk holds is unknown to this run.
    bool Sector0Unreadable = false;

    bool IsBackup() const { return (Kind & KindBackup) != 0; }
};

// The first sector past the drive's end: its own size, or for a record that was given no size,
// the end of its last whole cylinder.
std::uint64_t DriveEndSector(const PhysicalDrive& d);

// Indexed by device number N.
extern std::vector<PhysicalDrive> PhysicalDrives;
extern int PhysicalDriveCount;

// Finds the drives, classifies them, reads their serials and pairs them by serial; enables the
// System menu when a drive exists.
void DiscoverPhysicalDrives();
// True when a drive's sector 0 is what a BACKUP drive carries there: all zeros, or the recovery
// loader.
bool HoldsBackupDriveSector0(const std::vector<std::uint8_t>& sector);
// Whether a DOS drive (another drive) is paired with this BACKUP drive.
bool PairedWithDosDrive(const PhysicalDrive& backup);
// Writes the recovery loader to sector 0 of every BACKUP drive a DOS drive is paired with.
void WriteRecoveryLoader();
// Reads the status bytes of the BACKUP drives into the drive kinds and logical-drive flags.
void ReadBackupStatus();

// Whole megabytes of a size in bytes, halves to the even neighbour.
std::uint32_t CapacityInMegabytes(std::uint64_t bytes);

}  // namespace zelvorin
