#include "shell/AppPaths.h"

namespace zelvorin {

std::string AppPath;
std::string SettingsPath;
std::string HelpPath;

void SetAppPath(const std::string& folder) {
    AppPath = folder;
    while (AppPath.size() > 1 && AppPath.back() == '/') AppPath.pop_back();
    SettingsPath = AppPath + "/Zelvorin.ini";
    HelpPath = AppPath + "/Zelvan.hlp";
}

}  // namespace zelvorin
