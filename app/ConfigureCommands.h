// The Configure commands of zelvan-cli: the Drives, Alias and Boot disk windows as one-line
// commands over the drive model that start-up built.
#pragma once
#include <string>
#include <vector>

namespace zelvorin {

// args[0] is the command: "assign DOS BACKUP", "unassign BACKUP", "alias BACKUP SERIAL|clear"
// or "bootdisk". Returns the exit status: 0 done, 2 bad usage, 3 refused or failed (nothing written).
int RunConfigureCommand(const std::vector<std::string>& args);
bool IsConfigureCommand(const std::string& command);
// The usage lines of these commands.
extern const char* const ConfigureUsage;

}  // namespace zelvorin
