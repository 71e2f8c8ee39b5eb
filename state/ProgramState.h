// Module-level state shared by the shell and the operations.
#pragma once
#include <cstdint>

namespace zelvorin {

// 0 idle; 1 user operation or a window that must not be disturbed; 2 scheduled run;
// 3 scheduled whole-partition backup.
extern std::uint8_t Busy;
// Copy direction of the partition engines: 0 backup (DOS drive to BACKUP drive), 1 restore.
extern std::uint8_t Restoring;
extern bool StartupDone;
extern bool UiReady;
extern bool AutoRunning;
// Button set of the message window, and the button the user pressed.
extern std::uint8_t MessageMode;
extern int MessageAnswer;
// Window handle of the main window, kept in the settings file as "LoadState".
extern std::int64_t MainWindowHandle;
extern std::uint32_t WinMajorVersion;

}  // namespace zelvorin
