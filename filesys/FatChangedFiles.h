// The FAT16 halves of the changed-files backup: the search, which compares the DOS side's
// directories and FAT with the copy's at the same places, and the update, which writes what
// changed back at the same cluster numbers.
#pragma once

namespace zelvorin {

// Reads SourceFat and TargetFat afresh and walks the DOS tree in changed-files mode, which fills
// FilesLog, FolderCount, FileCount, ChangedCount and BytesTransferred. Works on
// LogicalDrives[CurDrive] with SourceHandle and TargetHandle open.
void FindFatChangedFiles();
// Brings the copy up to date from FilesLog: the FATs merged (each side's bad marks kept), the
// changed entries' clusters, their directory clusters once, the root region, the relocation of
// clusters the copy could not take, and both of the copy's FATs.
void UpdateFatBackup();

}  // namespace zelvorin
