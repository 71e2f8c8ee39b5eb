// Verify of NTFS copies: the read-back pass after a copy, and the track-by-track scan of a
// whole region on the BACKUP drive that records unreadable clusters in the copy's own $BadClus.
#pragma once

namespace zelvorin {

// Reads back, from the destination, every cluster the source bitmap marks used; unreadable
// ones join the relocation list. Runs inside CopyPartition with the NTFS copy's handles and
// bitmaps.
void VerifyNtfsCopy();
// Scans the region of LogicalDrives[CurDrive]: system area, then every track.
void VerifyNtfsRegion();

}  // namespace zelvorin
