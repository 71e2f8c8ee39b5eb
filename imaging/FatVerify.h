// Verify of FAT16 copies: the read-back pass after a copy, and the scan of a whole region on
// the BACKUP drive that records unreadable clusters as bad in the copy's own FAT.
#pragma once

namespace zelvorin {

// Reads back every cluster the rebuilt TargetFat marks used; unreadable ones join the
// relocation list. Runs inside CopyPartition with the FAT copy's handles and images.
void VerifyFatCopy();
// Scans the region of LogicalDrives[CurDrive]: system area, then every cluster. A region that
// holds a copy is read by the copy's own boot sector and FATs. False, with an error-log entry,
// when the copy's boot sector is damaged or both its FATs are unreadable: nothing is written.
[[nodiscard]] bool VerifyFatRegion();

}  // namespace zelvorin
