/*
 * Saves Busy, holds it at 1 while the windows close and the entry is restored, then restores the
 * saved value rather than clearing it.
 */
#include "operations/RestoreFiles.h"

#include <cstdint>

#include "filesys/SelectedFileRestore.h"
#include "state/MainWindow.h"
#include "state/ProgramState.h"

namespace zelvorin {

bool RestoreSelectedFiles() {
    const std::uint8_t busy = Busy;
    Busy = 1;
    CloseSecondaryWindows();
    const bool restored = RestoreSelection();
    Busy = busy;
    return restored;
}

}  // namespace zelvorin
