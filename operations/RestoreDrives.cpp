/*
 * Busy is set before the other windows close and Restoring only after; both go back to 0 whatever
 * the run answers.
 */
#include "operations/RestoreDrives.h"

#include "operations/Operations.h"
#include "state/MainWindow.h"
#include "state/ProgramState.h"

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
