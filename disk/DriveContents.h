// What a disk holds before the pairing may make it a BACKUP drive. A disk that holds only what
// the pairing itself puts there (zeros, an identity sector, the recovery loader) may be paired
// without more ado; anything else (a partition table, a file system, an LVM or RAID member,
// sectors nobody could read) is written only when the user named that very disk, after being
// told what it holds.
#pragma once
#include <cstdint>
#include <string>

namespace zelvorin {

enum class DriveHolds {
    Nothing,     // sectors 0 and 1 are zeros and no signature is found
    OurSectors,  // our identity sector and/or recovery loader, nothing else
    Foreign,     // something of the user's
    Unreadable,  // the disk could not be read or probed: what it holds is unknown
};

struct DriveContents {
    DriveHolds Holds = DriveHolds::Unreadable;
    // What it holds, for the messages: "an ext4 file system "data"", "a GPT partition table",
    // "an LVM physical volume and a swap area"; for an unreadable disk why it could not be read.
    std::string What;
    // Sector 1 is an identity sector (boot-record signature, serial not 0): the DOS serial it
    // carries, and whether it records a complete copy (status 0x02).
    std::uint32_t IdentitySerial = 0;
    bool HoldsCopies = false;

    bool OnlyOurs() const { return Holds == DriveHolds::Nothing || Holds == DriveHolds::OurSectors; }
};

// Reads sectors 0 and 1 of physical drive `driveNumber` (1-based) and probes the whole disk.
DriveContents ProbeDriveContents(std::uint16_t driveNumber);

// The message that names the disk and what it holds:
// "Drive 3 holds an ext4 file system "data" — it will be erased".
std::string ErasureText(std::uint16_t driveNumber, const DriveContents& contents);
// "Drive 4 is a removable drive: it is never made a BACKUP drive".
std::string RemovableRefusalText(std::uint16_t driveNumber);
// "Drive 3 cannot be read (its master boot record is unreadable): it is not made a BACKUP drive".
std::string UnreadableRefusalText(std::uint16_t driveNumber);

}  // namespace zelvorin
