/*
 * Works out which folder the program runs from and where its settings, logs and help file go.
 * SetAppPath trims the folder and lets ChooseProgramFolders compare it with the package's install
 * folders. For an installed program it creates the settings and log folders. It then derives the
 * settings and help paths. SettingsFolder and LogsFolder answer from the folders SetAppPath
 * stored, so they rely on it having run first.
 */
#include "platform/AppPaths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/InstallFolders.h"

namespace zelvorin {

std::string AppPath;
std::string SettingsPath;
std::string HelpPath;

namespace {

// Set only by SetAppPath; SettingsFolder and LogsFolder read it.
ProgramFolders folders;

// $NAME when it is set to an absolute path, else $HOME followed by `fallback`.
std::string UserFolder(const char* name, const char* fallback) {
    // A relative value counts as unset: XDG_CONFIG_HOME=conf gives $HOME/.config. With HOME also
    // unset or empty, the fallback is used alone, e.g. /.config at the file system root.
    if (const char* value = std::getenv(name); value && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "") + fallback;
}

std::string Normal(const std::string& folder) {
    std::error_code error;
    // weakly_canonical resolves symbolic links and dot segments in the part of the path that
    // exists, so a link to the installed bin folder still counts as installed. On error the text
    // is compared as given.
    const auto canonical = std::filesystem::weakly_canonical(folder, error);
    return error ? folder : canonical.string();
}

}  // namespace

const char* const InstalledBinFolder = ZELVORIN_INSTALLED_BIN;
const char* const InstalledHelperFolder = ZELVORIN_INSTALLED_HELPERS;
const char* const InstalledDataFolder = ZELVORIN_INSTALLED_DATA;
const char* const InstalledStateFolder = ZELVORIN_INSTALLED_STATE;

std::string RunningProgramFolder() {
    std::error_code error;
    // The parent of the /proc/self/exe link target is the folder that holds the running program
    // file.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : self.parent_path().string();
}

bool IsInstalledProgramFolder(const std::string& folder) {
    const std::string normal = Normal(folder);
    return normal == Normal(InstalledBinFolder) || normal == Normal(InstalledHelperFolder);
}

ProgramFolders ChooseProgramFolders(const std::string& programFolder, bool root) {
    // Root shares one state folder for settings and logs; other users split them between the XDG
    // config and state folders.
    if (!IsInstalledProgramFolder(programFolder)) return {programFolder, programFolder, programFolder};
    if (root) return {InstalledStateFolder, InstalledStateFolder, InstalledDataFolder};
    return {UserFolder("XDG_CONFIG_HOME", "/.config") + "/zelvorin",
            UserFolder("XDG_STATE_HOME", "/.local/state") + "/zelvorin", InstalledDataFolder};
}

void SetAppPath(const std::string& folder) {
    AppPath = folder;
    while (AppPath.size() > 1 && AppPath.back() == '/') AppPath.pop_back();
    folders = ChooseProgramFolders(AppPath, geteuid() == 0);
    // Settings differs from AppPath only for an installed program; a portable install writes into
    // its own folder, which already exists.
    if (folders.Settings != AppPath) {
        // An installed program's folders may not exist yet; the settings file and the logs
        // are created by their first writes, which need them.
        std::error_code ignored;
        std::filesystem::create_directories(folders.Settings, ignored);
        std::filesystem::create_directories(folders.Logs, ignored);
    }
    // With a portable install in "/opt/z", SettingsPath is "/opt/z/Zelvorin.ini".
    SettingsPath = folders.Settings + "/Zelvorin.ini";
    HelpPath = folders.Help + "/Zelvan.hlp";
}

std::string SettingsFolder() { return folders.Settings; }
std::string LogsFolder() { return folders.Logs; }

}  // namespace zelvorin
