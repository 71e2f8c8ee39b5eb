// The program group and the Startup shortcut on a freedesktop desktop: the group is a menu
// folder (a .directory file and a merged .menu file) holding one .desktop entry per item; the
// Startup shortcut is an autostart entry. Entries go under the user's data and configuration
// folders ($XDG_DATA_HOME, default ~/.local/share; $XDG_CONFIG_HOME, default ~/.config).
#pragma once
#include <string>
#include <vector>

namespace zelvorin {

struct GroupItem {
    std::string Target;  // host path of the file the item opens
    std::string Title;
};

// The host folders the entries go to.
std::string UserDataFolder();
std::string UserConfigFolder();
std::string ApplicationsFolder();  // UserDataFolder()/applications
std::string AutostartFolder();     // UserConfigFolder()/autostart

// The Exec= value that runs `program` with `arguments`: each one quoted and escaped as the
// desktop-entry format requires, so a folder name is never read as a command.
std::string DesktopExecLine(const std::string& program, const std::vector<std::string>& arguments);

// The autostart entry `title` that runs target with its argument. Answers "" or what failed.
std::string CreateStartupShortcut(const std::string& title, const std::string& target, const std::string& arguments);
// The menu folder `group` with one entry per item; programs are run, other files opened with
// the desktop's handler for them. Answers "" or what failed.
std::string CreateProgramGroup(const std::string& group, const std::vector<GroupItem>& items);

// File names of the entries (for tests and removal).
std::string GroupFileStem(const std::string& group);
std::string ItemEntryName(const std::string& group, const std::string& title);
std::string StartupEntryName(const std::string& title);

}  // namespace zelvorin
