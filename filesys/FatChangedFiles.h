// The FAT16 halves of the changed-files backup: the search, which compares the DOS side's
// directories and FAT with the copy's at the same places, and the update, which writes what
// changed back at the same cluster numbers.
#pragma once

namespace zelvorin {

// Reads SourceFat and TargetFat afresh and walks the DOS tree in changed-files mode, which fills
// FilesLog, FolderCount, FileCount, ChangedCount and BytesTransferred. Works on
// LogicalDrives[CurDrive] with SourceHandle and TargetHandle open. The copy is read by its own
// boot sector, which stays taken until the run releases its work areas. False, with the error log naming
// it, when a FAT (both of a side), a folder buffer or the copy's boot sector cannot be read or
// does not fit the DOS partition: nothing may then be written to the copy. The search itself
// writes nothing: what the copy takes comes after it is marked unfinished.
[[nodiscard]] bool FindFatChangedFiles();
// When no file changed but the DOS volume's state marks did (it was not unmounted cleanly since
// the last run, or was repaired): the copy's first FAT sector takes them in both FATs, as the
// update would have done. True when there was nothing to write or it was written.
[[nodiscard]] bool UpdateFatStateMarks();
// Brings the copy up to date from FilesLog: the FATs merged (each side's bad marks kept, entry 1
// with the DOS volume's state marks), the changed entries' clusters, their directory clusters
// once, the root region, the relocation of clusters the copy could not take, and both of the
// copy's FATs. False when the FATs could not be written.
[[nodiscard]] bool UpdateFatBackup();

}  // namespace zelvorin
