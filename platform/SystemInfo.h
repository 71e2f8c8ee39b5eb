// What the operating system says about itself: the stand-in reports Windows NT 4.0 unless the
// machine file's [System] Platform= names another platform, which exercises the refusal path.
#pragma once
#include <cstdint>

namespace zelvorin::platform {

constexpr std::uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr std::uint32_t VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFO {
    std::uint32_t MajorVersion = 0;
    std::uint32_t MinorVersion = 0;
    std::uint32_t PlatformId = 0;
};

bool GetVersionExA(OSVERSIONINFO& info);

}  // namespace zelvorin::platform
