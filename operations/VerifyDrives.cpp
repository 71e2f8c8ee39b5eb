#include "operations/VerifyDrives.h"

#include "imaging/ImagingState.h"
#include "imaging/Operations.h"
#include "shell/MainWindow.h"
#include "shell/ProgramState.h"
#include "shell/Settings.h"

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
