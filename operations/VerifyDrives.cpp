/*
 * Clears Initialising and VerifyAllPaired before the scan, holds Busy at 1 only around it, and
 * saves the settings once Busy is back to 0.
 */
#include "operations/VerifyDrives.h"

#include "imaging/ImagingState.h"
#include "operations/Operations.h"
#include "state/MainWindow.h"
#include "state/ProgramState.h"
#include "state/Settings.h"

namespace zelvorin {

bool VerifySelectedDrives() {
    CloseSecondaryWindows();
    Initialising = false;
    VerifyAllPaired = false;
    Busy = 1;
    const bool ran = RunVerifyOperation();
    Busy = 0;
    SaveSettings();
    return ran;
}

}  // namespace zelvorin
