/*
 * Holds the program folder and the settings and help paths built from it; SetAppPath sets all
 * three together.
 */
#include "shell/AppPaths.h"

#include <filesystem>

namespace zelvorin {

std::string AppPath;
std::string SettingsPath;
std::string HelpPath;

std::string RunningProgramFolder() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : self.parent_path().string();
}

void SetAppPath(const std::string& folder) {
    AppPath = folder;
    while (AppPath.size() > 1 && AppPath.back() == '/') AppPath.pop_back();
    // Trailing slashes are trimmed first, so "/opt/z/" gives "/opt/z/Zelvorin.ini"; a lone "/" is
    // kept.
    SettingsPath = AppPath + "/Zelvorin.ini";
    HelpPath = AppPath + "/Zelvan.hlp";
}

}  // namespace zelvorin
