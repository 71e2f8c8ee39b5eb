#include "state/InstanceLock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

namespace {

// Takes the lock; `holder` names another holder, `failure` says why no lock could be had.
WriterLockState LockWriters(const std::string& program, std::string& holder, std::string& failure) {
    const std::string path = WriterLockPath();
    if (writerLockFd >= 0 && writerLockPath == path) return WriterLockState::Taken;
    ReleaseWriterLock();
    // The descriptor is not handed to programs started from here (the setup starts Zelvan).
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    bool writable = fd >= 0;
    // A lock file another user made, or a folder the user may only read: the lock works on a
    // descriptor open for reading as well.
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        failure = "Cannot lock " + path + ": " + std::strerror(errno) + "; nothing was written.";
        return WriterLockState::CannotLock;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        if (e != EWOULDBLOCK) {
            failure = "Cannot lock " + path + ": " + std::strerror(e) + "; nothing was written.";
            ::close(fd);
            return WriterLockState::CannotLock;
        }
        holder = ReadHolder(fd);
        ::close(fd);
        return WriterLockState::HeldByAnother;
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
    return WriterLockState::Taken;
}

}  // namespace

WriterLockState TryWriterLock(const std::string& program, std::string& refusal) {
    std::string holder;
    std::string failure;
    const WriterLockState state = LockWriters(program, holder, failure);
    if (state == WriterLockState::HeldByAnother) refusal = WriterLockRefusalText(holder);
    if (state == WriterLockState::CannotLock) refusal = failure;
    return state;
}

bool TakeWriterLock(const std::string& program, std::string& holder) {
    std::string failure;
    const WriterLockState state = LockWriters(program, holder, failure);
    if (state == WriterLockState::CannotLock) holder = failure;
    return state == WriterLockState::Taken;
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
