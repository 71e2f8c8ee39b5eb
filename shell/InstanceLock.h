// Where a running Zelvan leaves its single-instance lock, and whether one holds it now. The
// console front end asks before it writes a disk or the settings: a running Zelvan keeps its drive
// model and settings in memory and would overwrite what the console wrote.
#pragma once
#include <string>

namespace zelvorin {

// The user's runtime folder ($XDG_RUNTIME_DIR), or a folder of the user's own under the
// temporary folder when the session has none.
std::string InstanceFolder();
// The lock file in that folder.
std::string InstanceLockPath(const std::string& folder);

// True while a Zelvan of this user holds the lock in `folder` (default: InstanceFolder()).
bool ZelvanRunning(const std::string& folder = "");

}  // namespace zelvorin
