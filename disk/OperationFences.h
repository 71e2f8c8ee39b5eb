// What each disk operation owns, as the write fence sees it.
#pragma once
#include <string>

#include "disk/LogicalDrives.h"
#include "disk/WriteFence.h"

namespace zelvorin {

// Whether the logical drive's copy may be written at all: its BACKUP drive exists, is
// classified as a BACKUP drive and is not the drive the partition lives on.
bool CopyPairingSound(const LogicalDrive& d);

// The sectors of a logical drive's copy on its BACKUP drive: the region's table sector (sector 1,
// the identity sector, for the first region) and the region from the copy's boot sector to the
// region's end. Nothing when the pairing is not sound.
void AllowCopyRegion(WriteFence& fence, const LogicalDrive& d);
// The sectors of a logical drive's partition on its DOS drive, as its partition entry gives them.
void AllowDosPartition(WriteFence& fence, const LogicalDrive& d);

// The name of a pass's fence in refusals and the error log ("C: copy", "C: partition").
std::string CopyFenceName(int logicalDrive);
std::string DosVolumeFenceName(int logicalDrive);

}  // namespace zelvorin
