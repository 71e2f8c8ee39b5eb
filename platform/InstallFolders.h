// Where an installed package keeps its programs, its data and its state, and the rule that
// tells an installed program from a portable one.
#pragma once
#include <string>

namespace zelvorin {

// The folders of the package's own install, fixed when the programs are built.
extern const char* const InstalledBinFolder;     // the programs ("/usr/bin")
extern const char* const InstalledHelperFolder;  // helper programs ("/usr/libexec/zelvorin")
extern const char* const InstalledDataFolder;    // the help file ("/usr/share/zelvorin")
extern const char* const InstalledStateFolder;   // root's settings and logs ("/var/lib/zelvorin")

// True when a program in `folder` is the installed package's (its folder is where the package
// puts programs); any other folder holds a portable install.
bool IsInstalledProgramFolder(const std::string& folder);

struct ProgramFolders {
    std::string Settings;  // settings file, writer lock, machine file
    std::string Logs;      // error and relocation logs
    std::string Help;      // folder of the help file
};

// The folders of a program that lives in `programFolder`, run by root or by another user:
// all of them the program folder for a portable install; for an installed one the state folder
// (root), or $XDG_CONFIG_HOME/zelvorin and $XDG_STATE_HOME/zelvorin (defaults ~/.config and
// ~/.local/state), with the help file in the data folder.
ProgramFolders ChooseProgramFolders(const std::string& programFolder, bool root);

}  // namespace zelvorin
