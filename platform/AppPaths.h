// The program folder and the folders that hold the program's own files.
//
// A portable install (a build folder, the demo, a folder the setup program filled, or any
// folder named with --appdir) keeps everything beside the program: settings, log files, the
// help file and the machine file. An installed package never writes where its programs live:
// its settings and logs go to /var/lib/zelvorin when it runs as root, else to the user's
// $XDG_CONFIG_HOME/zelvorin (settings) and $XDG_STATE_HOME/zelvorin (logs), and its help file
// is read from the package's data folder.
#pragma once
#include <string>

namespace zelvorin {

// Folder that holds the program file.
extern std::string AppPath;
// The settings folder followed by "/Zelvorin.ini".
extern std::string SettingsPath;
// The help file "Zelvan.hlp": beside the program, or in the installed package's data folder.
extern std::string HelpPath;

// The folder of the running program file ("." when the system cannot say).
std::string RunningProgramFolder();

// Sets AppPath and everything derived from it. A folder where the package installs its
// programs makes an installed program; any other folder is a portable install.
void SetAppPath(const std::string& folder);

// Where the settings file, the writer lock and the machine file live.
std::string SettingsFolder();
// Where the error and relocation log files live.
std::string LogsFolder();

}  // namespace zelvorin
