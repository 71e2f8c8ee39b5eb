// Restarting the system. The stand-in never restarts the host: it records the request, and
// the front end tells the user and ends the program.
#pragma once

namespace zelvorin::platform {

constexpr unsigned EWX_REBOOT = 2;

// Enables the shutdown privilege and asks for a restart (the privilege steps always succeed
// here). Returns true when the request was recorded.
bool ExitWindowsEx(unsigned flags, unsigned reserved);
bool RestartRequested();
void ClearRestartRequest();

}  // namespace zelvorin::platform
