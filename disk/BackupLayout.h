// Where each paired logical drive's copy lives on its BACKUP drive: one region per logical drive,
// in drive-letter order, each with its partition-table sector in front of the copy. A region
// whose table sector shows a copy of the drive keeps the place and size that sector gives it
// (a backup wrote it there, and no change on the DOS side moves it or the regions behind it);
// a region without a copy gets a whole number of the BACKUP drive's cylinders after the one
// before it.
#pragma once
#include <cstdint>

#include "disk/LogicalDrives.h"

namespace zelvorin {

void LayoutBackupDrives();

// The sector count of the copy's partition entry on the BACKUP drive, as its format sizes it
// (VolumeGeometry); the region's size for a type that is not imaged. Never negative.
std::int64_t CopyEntrySectors(const LogicalDrive& d);

}  // namespace zelvorin
