// Verify of NTFS copies: the read-back pass after a copy, and the track-by-track scan of a
// whole region on the BACKUP drive that records unreadable clusters in the copy's own $BadClus.
#pragma once

namespace zelvorin {

// Reads back, from the destination, every cluster the source bitmap marks used; unreadable
// ones join the relocation list. Runs inside CopyPartition with the NTFS copy's handles and
// bitmaps.
void VerifyNtfsCopy();
// Scans the region of LogicalDrives[CurDrive]: system area, then every track, and records the
// bad clusters in the region's own $BadClus and $Bitmap. False, with an error-log entry and the
// region left as it was and not marked verified, when the BACKUP drive cannot be opened or the
// copy's own $BadClus record, MFT or $Bitmap cannot be read.
bool VerifyNtfsRegion();

}  // namespace zelvorin
