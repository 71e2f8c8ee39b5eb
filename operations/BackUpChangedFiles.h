// The Files Backup button, from either front end: the copy of one logical drive brought up to
// date with what changed on the DOS side since its last backup.
#pragma once

namespace zelvorin {

enum class FilesBackupOutcome {
    NoCopy,  // the drive has no copy to bring up to date: nothing was done
    NotRun,  // the changed-files backup did nothing (no file-system procedures, a damaged boot
             // sector, a pairing that does not hold); the recovery loader was still written
    Ran,     // the copy was searched and brought up to date; its summary was shown
};

// The other windows close; only a drive whose copy a backup made (the Files Backup button is
// enabled for no other) goes on. Then, as for the Backup button: the program is busy with a
// copy, the drive becomes the current one (LogIndex, the partition bar redrawn), the files log,
// the relocation log and the file-error list are emptied, the changed-files backup runs, and the
// recovery loader is written to every BACKUP drive a DOS drive is paired with, whether or not
// the run updated anything: the whole-partition backup writes it after every run for the same
// drives, and a files backup is a backup of the same copies. Busy goes back to what it was.
FilesBackupOutcome BackUpChangedFilesOf(int drive);

}  // namespace zelvorin
