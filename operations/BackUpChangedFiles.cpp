/*
 * Handles the Files Backup press for one logical drive, wrapping the changed-files backup in the
 * busy state and writing the recovery loader afterwards.
 */
#include "operations/BackUpChangedFiles.h"

#include <cstdint>

#include "disk/LogicalDrives.h"
#include "disk/PhysicalDrives.h"
#include "operations/ChangedFilesBackup.h"
#include "state/MainWindow.h"
#include "state/ProgramState.h"
#include "state/Settings.h"

namespace zelvorin {

FilesBackupOutcome BackUpChangedFilesOf(int drive) {
    // As every command button does, the press closes the other windows first.
    CloseSecondaryWindows();
    if (drive < 0 || drive >= LogicalDriveCount || !(LogicalDrives[drive].Flags & FlagBackedUp))
        return FilesBackupOutcome::NoCopy;
    // Busy goes back to this saved value, not to 0, when the run ends.
    const std::uint8_t busy = Busy;
    Busy = 1;
    Restoring = 0;
    Options.LogIndex = static_cast<std::int16_t>(drive);
    DrawPartitionBar();
    const bool ran = StartFilesBackup();
    WriteRecoveryLoader();
    Busy = busy;
    return ran ? FilesBackupOutcome::Ran : FilesBackupOutcome::NotRun;
}

}  // namespace zelvorin
