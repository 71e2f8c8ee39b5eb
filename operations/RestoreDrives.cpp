#include "operations/RestoreDrives.h"

#include "imaging/Operations.h"
#include "shell/MainWindow.h"
#include "shell/ProgramState.h"

namespace zelvorin {

bool RestoreSelectedDrives() {
    Busy = 1;
    CloseSecondaryWindows();
    Restoring = 1;
    const bool ran = RunRestoreOperation();
    Busy = 0;
    Restoring = 0;
    return ran;
}

}  // namespace zelvorin
