// The changed-files backup: brings the copy of one logical drive up to date by finding what
// changed on the DOS side since the last backup and copying only that, at the same cluster or
// record numbers, then reports the run in a summary. Started by the Files Backup button for the
// current logical drive and by the scheduler for each drive marked for automatic backup.
#pragma once
#include <string>

namespace zelvorin {

extern const char* const FilesBackupFileErrorsText;

// The changed-files backup of LogicalDrives[Options.LogIndex]. False when nothing was done: the
// drive has no copy to update. In a scheduled run (Busy 2) it ends after the drives are closed; the
// scheduler saves the logs and reports.
bool BackupChangedFiles();
// What the Files Backup button starts once the main window has taken its drive: the files log,
// the relocation log and the file error list emptied, then the changed-files backup.
bool StartFilesBackup();

// The summary of a run from the files log's counters, the error and relocation logs, and the
// seconds it took.
std::string ChangedFilesSummary(double seconds);

}  // namespace zelvorin
