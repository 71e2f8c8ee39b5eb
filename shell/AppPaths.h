// The program folder and the files that live in it.
#pragma once
#include <string>

namespace zelvorin {

// Folder that holds the program file (the settings file, help file and log files live here).
extern std::string AppPath;
// AppPath followed by "/Zelvorin.ini".
extern std::string SettingsPath;
// AppPath followed by "/Zelvan.hlp".
extern std::string HelpPath;

// The folder of the running program file ("." when the system cannot say).
std::string RunningProgramFolder();

// Sets AppPath and the paths derived from it.
void SetAppPath(const std::string& folder);

}  // namespace zelvorin
