/*
 * Records a reboot request in a process-wide flag that only ClearRestartRequest resets; flags
 * without EWX_REBOOT just report the flag.
 */
#include "platform/SystemRestart.h"

namespace zelvorin::platform {
namespace {
bool requested = false;
}

bool ExitWindowsEx(unsigned flags, unsigned) {
    if (flags & EWX_REBOOT) requested = true;
    return requested;
}
bool RestartRequested() { return requested; }
void ClearRestartRequest() { requested = false; }

}  // namespace zelvorin::platform
