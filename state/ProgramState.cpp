/*
 * Defines the shared state declared in the header, all starting at zero or false.
 */
#include "state/ProgramState.h"

namespace zelvorin {

std::uint8_t Busy = 0;
std::uint8_t Restoring = 0;
bool StartupDone = false;
bool UiReady = false;
bool AutoRunning = false;
std::uint8_t MessageMode = 0;
int MessageAnswer = 0;
std::int64_t MainWindowHandle = 0;
std::uint32_t WinMajorVersion = 0;

}  // namespace zelvorin
