#include "state/InstanceLock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/AppPaths.h"

namespace zelvorin {
namespace {

int writerLockFd = -1;
std::string writerLockPath;

// What the holder wrote into the lock file, as one line.
std::string ReadHolder(int fd) {
    char text[200];
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    std::string holder = n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) holder.pop_back();
    for (char& c : holder)
        if (c == '\n' || c == '\r') c = ' ';
    return holder.empty() ? "another program" : holder;
}

}  // namespace

std::string InstanceFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return runtime;
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    std::string user;
    if (const passwd* pw = getpwuid(getuid()))
        user = pw->pw_name;
    else
        user = std::to_string(getuid());
    return base + "/runtime-" + user;
}

std::string InstanceLockPath(const std::string& folder) { return folder + "/zelvan.lock"; }

std::string WriterLockPath() { return SettingsFolder() + "/Zelvorin.lock"; }

bool TakeWriterLock(const std::string& program, std::string& holder) {
    const std::string path = WriterLockPath();
    if (writerLockFd >= 0 && writerLockPath == path) return true;
    ReleaseWriterLock();
    // The descriptor is not handed to programs started from here (the setup starts Zelvan).
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    bool writable = fd >= 0;
    // A lock file another user made, or a folder the user may only read: the lock works on a
    // descriptor open for reading as well.
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        holder = errno == EWOULDBLOCK ? ReadHolder(fd) : "another program";
        ::close(fd);
        return false;
    }
    if (writable) {
        const std::string text = program + " (process " + std::to_string(::getpid()) + ")\n";
        if (::ftruncate(fd, 0) == 0) {
            const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
            (void)written;  // the name only helps a refused writer say who holds the lock
        }
    }
    writerLockFd = fd;
    writerLockPath = path;
    return true;
}

void ReleaseWriterLock() {
    if (writerLockFd < 0) return;
    ::close(writerLockFd);  // closing the descriptor releases the lock
    writerLockFd = -1;
    writerLockPath.clear();
}

std::string WriterLockRefusalText(const std::string& holder) {
    return holder + " is writing to these disks; try again when it has finished.";
}

}  // namespace zelvorin
