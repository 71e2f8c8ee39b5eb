#include "operations/BackUpDrives.h"

#include "disk/PhysicalDrives.h"
#include "imaging/ImagingState.h"
#include "imaging/Operations.h"
#include "logs/FileErrors.h"
#include "shell/MainWindow.h"
#include "shell/ProgramState.h"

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
