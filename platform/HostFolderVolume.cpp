// A volume mounted on this host (Mount= in the machine file): its files are the host folder's,
// reached with the host's own calls. Names are matched without regard to case, as on the volume,
// so "C:\DOS\EDIT.COM" finds a host file "dos/Edit.com". Attributes other than read-only have no
// place in a host folder and are accepted without effect.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/VolumeFileSystem.h"
#include "platform/VolumeFiles.h"

namespace zelvorin::platform {
namespace {

timespec TimespecOf(std::uint64_t fileTime) {
    const std::int64_t ticks = std::int64_t(fileTime) - 116444736000000000LL;
    timespec t{};
    t.tv_sec = static_cast<time_t>(ticks / 10000000);
    t.tv_nsec = static_cast<long>(ticks % 10000000 * 100);
    if (t.tv_nsec < 0) {
        t.tv_nsec += 1000000000;
        --t.tv_sec;
    }
    return t;
}

// The host name of `name` inside the host folder `dir`: the exact name when it exists, else the
// first entry that matches it without regard to case, else the name as given.
std::string HostName(const std::string& dir, const std::string& name) {
    struct stat st {};
    if (lstat((dir + "/" + name).c_str(), &st) == 0) return name;
    std::string found = name;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (strcasecmp(e->d_name, name.c_str()) == 0) {
                found = e->d_name;
                break;
            }
        }
        closedir(d);
    }
    return found;
}

class HostFile : public VolumeFile {
public:
    HostFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~HostFile() override {
        if (fd_ >= 0) close(fd_);
    }
    bool Write(const void* buffer, std::uint32_t bytes, std::uint32_t& error) override {
        std::uint32_t done = 0;
        while (done < bytes) {
            const ssize_t n = write(fd_, static_cast<const char*>(buffer) + done, bytes - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = n < 0 ? ErrorOfErrno(errno) : ERROR_WRITE_FAULT;
                return false;
            }
            done += static_cast<std::uint32_t>(n);
        }
        return true;
    }
    bool SetTimes(const std::uint64_t*, const std::uint64_t* lastAccess, const std::uint64_t* lastWrite,
                  std::uint32_t& error) override {
        // A host folder keeps no creation time; the other two go at once.
        timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
        if (lastAccess) times[0] = TimespecOf(*lastAccess);
        if (lastWrite) times[1] = TimespecOf(*lastWrite);
        if (futimens(fd_, times) != 0) {
            error = ErrorOfErrno(errno);
            return false;
        }
        return true;
    }
    bool Flush(std::uint32_t& error) override {
        if (fsync(fd_) != 0) {
            error = ErrorOfErrno(errno);
            return false;
        }
        return true;
    }
    bool Close(std::uint32_t& error) override {
        const int fd = fd_;
        fd_ = -1;
        if (close(fd) != 0) {
            error = ErrorOfErrno(errno);
            return false;
        }
        return true;
    }

private:
    int fd_;
    std::string path_;
};

class HostFolderVolume : public VolumeFileSystem {
public:
    explicit HostFolderVolume(std::string root) : root_(std::move(root)) {}

    std::unique_ptr<VolumeFile> Open(const VolumePath& path, bool folder, std::uint32_t& error) override {
        const std::string host = HostPath(path);
        struct stat st {};
        int fd = -1;
        if (folder) {
            if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                error = ERROR_PATH_NOT_FOUND;
                return nullptr;
            }
            fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } else {
            if (lstat(host.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR))) {
                error = ERROR_ACCESS_DENIED;  // a folder, or a read-only file, is not replaced
                return nullptr;
            }
            fd = open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        }
        if (fd < 0) {
            error = ErrorOfErrno(errno);
            return nullptr;
        }
        return std::make_unique<HostFile>(fd, host);
    }

    bool SetAttributes(const VolumePath& path, std::uint32_t attributes, std::uint32_t& error) override {
        const std::string host = HostPath(path);
        struct stat st {};
        if (lstat(host.c_str(), &st) != 0) {
            error = ErrorOfErrno(errno);
            return false;
        }
        if (S_ISDIR(st.st_mode)) return true;
        const mode_t mode =
            (attributes & FILE_ATTRIBUTE_READONLY) ? (st.st_mode & ~mode_t(0222)) : (st.st_mode | S_IWUSR);
        if (chmod(host.c_str(), mode & 07777) != 0) {
            error = ErrorOfErrno(errno);
            return false;
        }
        return true;
    }

    std::uint32_t GetAttributes(const VolumePath& path, std::uint32_t& error) override {
        struct stat st {};
        if (lstat(HostPath(path).c_str(), &st) != 0) {
            error = ErrorOfErrno(errno);
            return INVALID_FILE_ATTRIBUTES;
        }
        if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
        return (st.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_ARCHIVE : FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY;
    }

    // The new name is given exactly as asked, case included. A file already under that name
    // (in any case) is replaced only when asked, by rename(2), which swaps it in one step; the
    // same file renamed to another case of its name is allowed.
    bool Rename(const VolumePath& from, const std::string& to, bool replace, std::uint32_t& error) override {
        const std::string source = HostPath(from);
        VolumePath exact = from;
        exact.pop_back();
        const std::string parent = HostPath(exact);
        const std::string existing = HostName(parent, to);
        const std::string dest = parent + "/" + to;
        struct stat st {};
        struct stat self {};
        if (lstat(source.c_str(), &self) != 0) {
            error = ErrorOfErrno(errno);
            return false;
        }
        const bool taken = lstat((parent + "/" + existing).c_str(), &st) == 0;
        const bool other = taken && self.st_ino != st.st_ino;
        if (other && !replace) {
            error = ERROR_ALREADY_EXISTS;
            return false;
        }
        if (other && (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR))) {
            error = ERROR_ACCESS_DENIED;  // a folder, or a read-only file, is not replaced
            return false;
        }
        if (rename(source.c_str(), dest.c_str()) != 0) {
            error = ErrorOfErrno(errno);
            return false;
        }
        // The file replaced was under another case of the name: on a host folder that tells
        // case apart it is still there, and goes now.
        if (other && existing != to && unlink((parent + "/" + existing).c_str()) != 0) {
            error = ErrorOfErrno(errno);
            return false;
        }
        return true;
    }

    bool Delete(const VolumePath& path, std::uint32_t& error) override {
        const std::string host = HostPath(path);
        struct stat st {};
        if (lstat(host.c_str(), &st) != 0) {
            error = ErrorOfErrno(errno);
            return false;
        }
        if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) {
            error = ERROR_ACCESS_DENIED;
            return false;
        }
        if (unlink(host.c_str()) != 0) {
            error = ErrorOfErrno(errno);
            return false;
        }
        return true;
    }

    bool CreateFolder(const VolumePath& path, std::uint32_t& error) override {
        if (mkdir(HostPath(path).c_str(), 0755) != 0) {
            error = ErrorOfErrno(errno);
            return false;
        }
        return true;
    }

private:
    std::string HostPath(const VolumePath& path) const {
        std::string host = root_;
        for (const std::string& name : path) host += "/" + HostName(host, name);
        return host;
    }

    std::string root_;
};

}  // namespace

std::unique_ptr<VolumeFileSystem> OpenHostFolderVolume(const std::string& folder, std::uint32_t& error) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = ERROR_PATH_NOT_FOUND;
        return nullptr;
    }
    std::string root = folder;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return std::make_unique<HostFolderVolume>(root);
}

}  // namespace zelvorin::platform
