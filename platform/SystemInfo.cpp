/*
 * Reports version 4.0 on the NT platform when the machine's Platform matches "WindowsNT" in any
 * letter case, and 4.10 on the other platform otherwise; the call always succeeds.
 */
#include "platform/SystemInfo.h"

#include <strings.h>

#include "platform/MachineFile.h"

namespace zelvorin::platform {

bool GetVersionExA(OSVERSIONINFO& info) {
    const std::string& platform = CurrentMachine().Platform;
    if (strcasecmp(platform.c_str(), "WindowsNT") == 0) {
        info = {4, 0, VER_PLATFORM_WIN32_NT};
    } else {
        info = {4, 10, VER_PLATFORM_WIN32_WINDOWS};
    }
    return true;
}

}  // namespace zelvorin::platform
