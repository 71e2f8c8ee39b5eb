/*
 * Handles the Backup press: resets the state the backup expects, runs it, writes the recovery
 * loader and clears Busy.
 */
#include "operations/BackUpDrives.h"

#include "disk/PhysicalDrives.h"
#include "imaging/ImagingState.h"
#include "operations/Operations.h"
#include "logs/FileErrors.h"
#include "state/MainWindow.h"
#include "state/ProgramState.h"

namespace zelvorin {

bool BackUpSelectedDrives() {
    CloseSecondaryWindows();
    Initialising = false;
    Busy = 1;
    Restoring = 0;
    FileErrorList.clear();
    const bool ran = RunBackupOperation();
    WriteRecoveryLoader();
    Busy = 0;
    return ran;
}

}  // namespace zelvorin
