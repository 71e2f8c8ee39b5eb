// The structures of an NTFS side that a copy, a restore or a changed-files update must be able
// to read before it writes a byte: the boot sector (or its backup at the volume's end), the
// MFT's first records (or their second copy in $MFTMirr), and the structures that have no
// second copy: the MFT's bitmap, every MFT record in use, and the index blocks and attribute
// lists those records name. A read failure among them is never taken as data: it is named,
// with the first sector of the failed read, and the caller writes nothing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "disk/LogicalDrives.h"
#include "fs/NtfsVolume.h"

namespace zelvorin {

// What could not be used, as an error-log entry gives it: the kind ("Read error", "Boot sector"),
// the description naming the structure ("MFT record 37 unreadable", "MFT bitmap unreadable",
// "Index block of record 40 unreadable", "Sectors per cluster differ") and where.
struct NtfsStructureFault {
    std::string ErrorType = "Read error";
    std::string Description;
    std::uint64_t Lba = 0;  // absolute sector on the side's drive
    std::int64_t Cluster = 0;
};

// The records $MFTMirr mirrors, each taken from the MFT or, where the MFT's sectors cannot be
// read, from the mirror, as they lie on the disk (update sequence not applied).
struct MirroredRecords {
    std::uint64_t Count = 0;
    std::uint64_t RecordSectors = 0;
    std::uint64_t MftSector = 0;      // relative to the partition start
    std::uint64_t MirrorSector = 0;   // relative to the partition start; 0 when unknown
    std::vector<std::uint8_t> Bytes;  // Count records
    // One of the two places could not be read: a destination gets both places from Bytes, so
    // that its records and its mirror agree.
    bool Substituted = false;
    std::uint64_t ClusterSectors = 0;
    // Sector s (relative to the partition start) lies in the MFT's mirrored records or in the
    // mirror's clusters (past its records a mirror cluster holds nothing).
    bool Covers(std::uint64_t sector, std::uint64_t count) const;
};

// Reads the mirrored records of a side. False, with the fault, when a record can be read from
// neither place.
[[nodiscard]] bool ReadMirroredRecords(const NtfsVolume& volume, MirroredRecords& records, NtfsStructureFault& fault);

// The side's boot sector describes the geometry the drive model has for it (sectors per cluster,
// the MFT's and the mirror's places, the record and index block sizes) and a volume that fits
// in the partition. When the boot sector cannot be read, the backup boot sector in the
// partition's last sector stands in; `boot` receives the one used. False, with the fault (the
// field that differs, or the unreadable sector), otherwise.
[[nodiscard]] bool ReadOwnBootSector(const NtfsVolume& volume, const LogicalDrive& drive, std::vector<std::uint8_t>& boot,
                       bool& fromBackup, NtfsStructureFault& fault);

// Reads the MFT's bitmap through the side's map into `bitmap`. False, with the fault, when a
// read fails or the map has no bitmap.
[[nodiscard]] bool ReadMftBitmapWhole(const NtfsVolume& volume, std::vector<std::uint8_t>& bitmap, NtfsStructureFault& fault);

// Reads every MFT record that the MFT bitmap marks in use, and the index blocks and non-resident
// attribute lists those records name. The records $MFTMirr holds are taken from `mirrored` (read
// already, from the mirror where the MFT failed); what they name is read like any other record's
// (the root folder's index among them, on volumes whose clusters hold more than four records).
// False, with the first fault.
[[nodiscard]] bool ReadRecordsWhole(const NtfsVolume& volume, const std::vector<std::uint8_t>& mftBitmap,
                      const MirroredRecords& mirrored, NtfsStructureFault& fault);

}  // namespace zelvorin
