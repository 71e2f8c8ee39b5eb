/*
 * Finds the per-user folder of the lock file and tests, without waiting, whether another process
 * holds an exclusive flock on it.
 */
#include "shell/InstanceLock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace zelvorin {

std::string InstanceFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return runtime;
    const char* tmp = std::getenv("TMPDIR");
    // With no runtime folder and TMPDIR unset, a uid without a passwd entry, say 1000, gives
    // "/tmp/runtime-1000".
    std::string base = tmp && *tmp ? tmp : "/tmp";
    std::string user;
    if (const passwd* pw = getpwuid(getuid()))
        user = pw->pw_name;
    else
        user = std::to_string(getuid());
    return base + "/runtime-" + user;
}

std::string InstanceLockPath(const std::string& folder) { return folder + "/zelvan.lock"; }

bool ZelvanRunning(const std::string& folder) {
    const std::string path = InstanceLockPath(folder.empty() ? InstanceFolder() : folder);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;  // no lock file: no Zelvan has run here
    // A shared lock fails with EWOULDBLOCK only while an exclusive lock is held elsewhere; any
    // other failure counts as not running.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // also releases the shared lock taken when nobody held it
    return held;
}

}  // namespace zelvorin
