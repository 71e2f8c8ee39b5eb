// The log and information windows as the rest of the program reaches them: the main window's
// menu items and hidden keys, and the log windows the operations show when they end.
#pragma once
#include "platform/View.h"

namespace zelvorin {

// Registers the menu actions: System > System drives, Error log, Relocation log, File error log
// and Files log; Logical > Logical drives and Backup drives; the two technical tables of the
// Time box's hidden keys.
void InstallLogWindowActions();

// The end of an operation: the list in memory, as the operation filled it, in its window shown
// modally (the log file is not read).
void ShowLogWindowModal(platform::LogWindow window);

}  // namespace zelvorin
