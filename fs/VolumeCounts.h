// The used and the bad clusters of one volume, read from its own allocation records: the first
// FAT of a FAT16 volume, the $Bitmap and $BadClus of an NTFS one. Each works through an open
// drive on the DOS side of a logical drive or, with backupSide, on its copy; false, with the
// count untouched, when the records cannot be read.
#pragma once
#include <cstdint>

#include "disk/LogicalDrives.h"
#include "disk/SectorAccess.h"

namespace zelvorin {

[[nodiscard]] bool CountFatUsedClusters(const LogicalDrive& d, DriveHandle h, bool backupSide, std::uint32_t& count);
[[nodiscard]] bool CountFatBadClusters(const LogicalDrive& d, DriveHandle h, bool backupSide, std::uint32_t& count);
bool CountNtfsUsedClusters(const LogicalDrive& d, DriveHandle h, bool backupSide, std::uint32_t& count);
// NTFS counts its bad-cluster runs, as the information tables show them.
bool CountNtfsBadClusters(const LogicalDrive& d, DriveHandle h, bool backupSide, std::uint32_t& count);

}  // namespace zelvorin
