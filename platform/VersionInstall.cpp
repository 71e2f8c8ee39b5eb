/*
 * Installs a file into a folder in two steps. VerFindFileA reports whether the file is already
 * there and whether a process uses it. VerInstallFileA writes the source beside the destination
 * under a temporary name and then renames it over. Use is found by scanning /proc: a process holds
 * the file when one of its descriptors resolves to the same device and inode, or when its memory
 * map lists the file's canonical path. The source is expanded as SZDD with libmspack, or copied as
 * it is when it lacks that signature; each failure becomes a VIF_ bit, and the temporary file is
 * removed.
 */
#include "platform/VersionInstall.h"

#include <dirent.h>
#include <fcntl.h>
#include <mspack.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <vector>

namespace zelvorin::platform {
namespace {

// An empty folder leaves the name relative, and a trailing slash is not doubled.
std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Does any descriptor of the process under /proc/PID refer to the file?
bool HeldOpenBy(const std::string& procFolder, const struct stat& file) {
    const std::string fdFolder = procFolder + "/fd";
    DIR* fds = opendir(fdFolder.c_str());
    if (!fds) return false;
    bool held = false;
    // Entries starting with '.' are skipped. stat follows each descriptor link to its target, and
    // a descriptor that cannot be stat'ed is passed over.
    while (dirent* e = readdir(fds)) {
        if (e->d_name[0] == '.') continue;
        struct stat target;
        if (stat((fdFolder + "/" + e->d_name).c_str(), &target) == 0 && SameFile(target, file)) {
            held = true;
            break;
        }
    }
    closedir(fds);
    return held;
}

// Is the file mapped into the process (a running program or a loaded library)?
bool MappedBy(const std::string& procFolder, const std::string& canonical) {
    std::ifstream maps(procFolder + "/maps");
    for (std::string line; std::getline(maps, line);) {
        // The path field starts at the line's first '/', and the rest of the line must equal the
        // canonical path exactly, so a suffix such as " (deleted)" prevents a match.
        const auto slash = line.find('/');
        if (slash != std::string::npos && line.compare(slash, std::string::npos, canonical) == 0) return true;
    }
    return false;
}

// The VIF_ bit for an errno of creating or writing the temporary file.
std::uint32_t CreateError(int error) {
    switch (error) {
        case EROFS:
            return VIF_WRITEPROT;
        case EACCES:
        case EPERM:
            return VIF_ACCESSVIOLATION;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return VIF_OUTOFSPACE;
        case ENOMEM:
            return VIF_OUTOFMEMORY;
        // Any errno not listed above, 0 included, becomes VIF_CANNOTCREATE.
        default:
            return VIF_CANNOTCREATE;
    }
}

// Copies an uncompressed source into the open temporary file.
std::uint32_t CopyPlain(const std::string& source, int out) {
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return VIF_CANNOTREADSRC;
    std::vector<char> buffer(1 << 16);
    std::uint32_t result = 0;
    for (;;) {
        const ssize_t got = read(in, buffer.data(), buffer.size());
        if (got < 0) {
            result = VIF_CANNOTREADSRC;
            break;
        }
        if (got == 0) break;
        // The inner loop handles partial writes. A write error stops both loops and is mapped
        // through CreateError, while a read error gives VIF_CANNOTREADSRC.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                result = CreateError(errno);
                break;
            }
            done += put;
        }
        if (result) break;
    }
    close(in);
    return result;
}

// Expands an SZDD source into the temporary file with libmspack. Answers 0, a VIF_ bit, or
// `notCompressed` = true when the source is not in that format.
std::uint32_t ExpandSzdd(const std::string& source, const std::string& temp, bool& notCompressed) {
    notCompressed = false;
    // A null argument makes libmspack use its default file I/O.
    msszdd_decompressor* lz = mspack_create_szdd_decompressor(nullptr);
    if (!lz) return VIF_OUTOFMEMORY;
    std::uint32_t result = 0;
    msszddd_header* header = lz->open(lz, source.c_str());
    if (!header) {
        const int error = lz->last_error(lz);
        // A wrong signature is no error here: it tells the caller to copy the source as it is.
        if (error == MSPACK_ERR_SIGNATURE)
            notCompressed = true;
        else
            result = error == MSPACK_ERR_NOMEMORY ? VIF_OUTOFMEMORY : VIF_CANNOTREADSRC;
    } else {
        // errno is cleared so that an open or write failure inside extract maps to its own cause,
        // and to VIF_CANNOTCREATE when errno stays 0.
        errno = 0;
        switch (lz->extract(lz, header, temp.c_str())) {
            case MSPACK_ERR_OK:
                break;
            case MSPACK_ERR_NOMEMORY:
                result = VIF_OUTOFMEMORY;
                break;
            case MSPACK_ERR_OPEN:
            case MSPACK_ERR_WRITE:
                result = CreateError(errno);
                break;
            default:
                result = VIF_CANNOTREADSRC;
                break;  // a damaged or truncated source
        }
        lz->close(lz, header);
    }
    mspack_destroy_szdd_decompressor(lz);
    return result;
}

// Programs keep their execute permission: the compressed format carries no permissions, so an
// installed file that starts like a program (an ELF image or a script) is made executable.
mode_t InstalledMode(const std::string& path) {
    char head[4] = {};
    std::ifstream in(path, std::ios::binary);
    // Fewer than 4 bytes read leave gcount below 4, so only the two-byte script check can succeed.
    in.read(head, 4);
    const bool program = (in.gcount() == 4 && std::memcmp(head,
                                                          "\x7f"
                                                          "ELF",
                                                          4) == 0) ||
                         (in.gcount() >= 2 && head[0] == '#' && head[1] == '!');
    return program ? 0755 : 0644;
}

}  // namespace

bool FileInUse(const std::string& path) {
    struct stat file;
    // A file that cannot be stat'ed, or a /proc that cannot be opened, counts as not in use.
    if (stat(path.c_str(), &file) != 0) return false;
    char canonical[PATH_MAX];
    const bool haveName = realpath(path.c_str(), canonical) != nullptr;
    DIR* proc = opendir("/proc");
    if (!proc) return false;
    bool inUse = false;
    while (dirent* e = readdir(proc)) {
        // Only numeric entries are processes, and the scan stops at the first user found.
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        const std::string folder = std::string("/proc/") + e->d_name;
        // The map check needs the canonical name; without it, only open descriptors are checked.
        if (HeldOpenBy(folder, file) || (haveName && MappedBy(folder, canonical))) {
            inUse = true;
            break;
        }
    }
    closedir(proc);
    return inUse;
}

std::uint32_t VerFindFileA(std::uint32_t, const std::string& fileName, const std::string&, const std::string& appFolder,
                           std::string& currentFolder, std::string& destFolder) {
    std::uint32_t answer = 0;
    // The destination is always appFolder. currentFolder is set only when something exists there
    // under fileName, a dangling link included, because lstat does not follow it.
    destFolder = appFolder;
    currentFolder.clear();
    const std::string installed = Join(appFolder, fileName);
    struct stat st;
    if (lstat(installed.c_str(), &st) == 0) {
        currentFolder = appFolder;
        if (FileInUse(installed)) answer |= VFF_FILEINUSE;
    }
    // VFF_BUFFTOOSMALL is set when appFolder and its terminating zero would not fit in
    // VerBufferSize characters; the folders are still filled in.
    if (appFolder.size() >= VerBufferSize) answer |= VFF_BUFFTOOSMALL;
    return answer;
}

std::uint32_t VerInstallFileA(std::uint32_t flags, const std::string& sourceName, const std::string& destName,
                              const std::string& sourceFolder, const std::string& destFolder, const std::string&,
                              std::string& tempFile) {
    tempFile.clear();
    const std::string source = Join(sourceFolder, sourceName);
    const std::string dest = Join(destFolder, destName);
    // The temporary file's name is returned in a buffer of the caller's size.
    const std::string temp = Join(destFolder, "~" + destName + ".zvt");
    // The check comes before anything is touched, so this refusal leaves the disk unchanged.
    if (temp.size() >= VerBufferSize) return VIF_BUFFTOOSMALL;

    // All refusals up to the creation of the temporary file leave the destination as it was.
    if (access(source.c_str(), R_OK) != 0) return VIF_CANNOTREADSRC;
    struct stat existing;
    const bool destExists = lstat(dest.c_str(), &existing) == 0;
    if (destExists) {
        // A folder at the destination cannot be replaced by a file. A destination that cannot be
        // opened for reading is refused too.
        if (S_ISDIR(existing.st_mode)) return VIF_CANNOTDELETE;
        const int probe = open(dest.c_str(), O_RDONLY | O_CLOEXEC);
        if (probe < 0) return VIF_CANNOTREADDST;
        close(probe);
        if (FileInUse(dest)) return VIF_FILEINUSE;
        if (!(flags & VIFF_FORCEINSTALL)) {
            // Without force an installed file is kept: versions are not carried by our files, so
            // the installed one counts as the same version.
            return 0;
        }
    }

    try {
        // A leftover file of the temporary name is removed first because O_EXCL would refuse it.
        // Mode 0600 keeps the partly written file private until chmod sets its final mode.
        unlink(temp.c_str());
        const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0) return CreateError(errno);
        bool notCompressed = false;
        // The descriptor is closed at once: ExpandSzdd writes the temporary file by its name, and
        // a plain copy reopens it truncated.
        close(out);
        std::uint32_t result = ExpandSzdd(source, temp, notCompressed);
        if (notCompressed) {
            const int plain = open(temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (plain < 0) {
                result = CreateError(errno);
            } else {
                result = CopyPlain(source, plain);
                if (!result && fsync(plain) != 0) result = CreateError(errno);
                close(plain);
            }
        } else if (!result) {
            // The expanded file is reopened only to flush it; a failed flush here is not reported.
            const int written = open(temp.c_str(), O_RDONLY | O_CLOEXEC);
            if (written >= 0) {
                fsync(written);
                close(written);
            }
        }
        // The mode comes from the written bytes: 0755 for a program, 0644 otherwise.
        if (!result && chmod(temp.c_str(), InstalledMode(temp)) != 0) result = VIF_ACCESSVIOLATION;
        // rename swaps dest in one step. EBUSY and ETXTBSY become VIF_FILEINUSE, a folder in the
        // way becomes VIF_CANNOTDELETE, and any other error becomes VIF_CANNOTRENAME.
        if (!result && rename(temp.c_str(), dest.c_str()) != 0) {
            switch (errno) {
                case EROFS:
                    result = VIF_WRITEPROT;
                    break;
                case EBUSY:
                case ETXTBSY:
                    result = VIF_FILEINUSE;
                    break;
                case EISDIR:
                case ENOTEMPTY:
                    result = VIF_CANNOTDELETE;
                    break;
                default:
                    result = VIF_CANNOTRENAME;
                    break;
            }
        }
        // Every failure after the temporary file exists removes it before the bit is returned.
        if (result) {
            unlink(temp.c_str());
            return result;
        }
    } catch (const std::bad_alloc&) {
        unlink(temp.c_str());
        return VIF_OUTOFMEMORY;
    }
    return 0;
}

}  // namespace zelvorin::platform
