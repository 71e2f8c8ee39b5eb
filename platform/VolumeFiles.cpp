/*
 * Carries out the system's file calls on drive-letter paths. Each call splits the path into a
 * letter and names, opens that letter's file system through OpenVolumeFileSystem (a host folder
 * mounted on the letter, or an assigned FAT or NTFS partition), does its one step, and lets the
 * volume go on return. CreateFileA instead keeps the opened VolumeFile in a handle table, and the
 * write, flush, time and close calls reach it by handle until CloseVolumeFile. Failures leave
 * their code through SetLastError. The file also holds the 8.3 name, errno and local-time helpers
 * that the volume writers share.
 */
#include "platform/VolumeFiles.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>

#include "formats/PartitionTypes.h"
#include "platform/MachineFile.h"
#include "platform/VolumeFileSystem.h"

namespace zelvorin::platform {
namespace {

// Volume file handles live in a range of their own, far from the device handles.
constexpr Handle FirstVolumeFileHandle = Handle(1) << 40;

// Open files by handle. Each entry owns its file until CloseVolumeFile erases it.
std::map<Handle, std::unique_ptr<VolumeFile>> openFiles;
Handle nextFileHandle = FirstVolumeFileHandle;

// Lets a call end with `return ok || Fail(error);`, which sets the last error only when ok is
// false.
bool Fail(std::uint32_t code) {
    SetLastError(code);
    return false;
}

// "C:\DOS\EDIT.COM" into its letter and names; false for a path without a drive letter or with
// a name that could leave its folder.
bool ParseVolumePath(const std::string& path, char& letter, VolumePath& names) {
    // Cleared first, so names from an earlier path never carry over.
    names.clear();
    if (path.size() < 3 || path[1] != ':' || (path[2] != '\\' && path[2] != '/') ||
        !std::isalpha(static_cast<unsigned char>(path[0])))
        return false;
    // Folded to a capital, so "c:\x" and "C:\x" reach the same volume.
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    std::string name;
    // Runs one past the end so the last name is also taken. Empty names from doubled or trailing
    // separators are skipped: "C:\DOS\\EDIT.COM\" gives {"DOS", "EDIT.COM"}, and "C:\" gives no
    // names, the root.
    for (std::size_t i = 3; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\' || path[i] == '/') {
            if (!name.empty()) {
                if (!IsPlainFileName(name)) return false;
                names.push_back(name);
            }
            name.clear();
        } else {
            name += path[i];
        }
    }
    return true;
}

// Opens the volume of a path; false with the last error set.
std::unique_ptr<VolumeFileSystem> VolumeOfPath(const std::string& path, VolumePath& names) {
    char letter = 0;
    // A bad path reports ERROR_INVALID_NAME; a volume that fails to open reports the opener's own
    // code.
    if (!ParseVolumePath(path, letter, names)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    std::uint32_t error = 0;
    std::unique_ptr<VolumeFileSystem> fs = OpenVolumeFileSystem(letter, error);
    if (!fs) SetLastError(error);
    return fs;
}

}  // namespace

bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '\\' || c == '/' || c == ':') return false;
    }
    return true;
}

std::unique_ptr<VolumeFileSystem> OpenVolumeFileSystem(char letter, std::uint32_t& error) {
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    const Machine& m = CurrentMachine();
    const auto mount = m.Mounts.find(letter);
    // A host folder mounted on the letter comes before any partition given that letter; an empty
    // mount entry is passed over.
    if (mount != m.Mounts.end() && !mount->second.empty()) return OpenHostFolderVolume(mount->second, error);
    for (const VolumeMapping& v : AssignVolumeLetters()) {
        if (v.Letter != letter) continue;
        // The volume files of the formats that are imaged, one opener per format.
        using Opener = std::unique_ptr<VolumeFileSystem> (*)(int, std::uint64_t, std::uint64_t, std::uint32_t&);
        // Indexed by the format family, with entries in the order the labels show, so each family
        // needs its opener at its own index.
        static constexpr Opener Openers[VolumeFamilyCount] = {/* Fat */ OpenFatVolume, /* Ntfs */ OpenNtfsVolume};
        const VolumeFormat* format = ImagedFormatOf(v.PartitionType);
        // The letter names a partition, but its type is not an imaged format.
        if (format == nullptr) {
            error = ERROR_NOT_SUPPORTED;
            return nullptr;
        }
        return Openers[static_cast<std::size_t>(format->Family)](v.PhysicalDrive, v.FirstSector, v.SectorCount, error);
    }
    // Neither a mount nor an assigned partition carries the letter.
    error = ERROR_PATH_NOT_FOUND;
    return nullptr;
}

Handle CreateFileA(const std::string& path, std::uint32_t access, std::uint32_t shareMode,
                   std::uint32_t creationDisposition, std::uint32_t flags) {
    // Two shapes are accepted: a file opened for writing with no sharing and CREATE_ALWAYS, or,
    // with FILE_FLAG_BACKUP_SEMANTICS, an existing folder with OPEN_EXISTING, for its times.
    // Anything else fails before a volume is opened.
    const bool folder = (flags & FILE_FLAG_BACKUP_SEMANTICS) != 0;
    if (shareMode != 0 || (access & GENERIC_WRITE) == 0 ||
        creationDisposition != (folder ? OPEN_EXISTING : CREATE_ALWAYS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    VolumePath names;
    std::unique_ptr<VolumeFileSystem> fs = VolumeOfPath(path, names);
    if (!fs) return INVALID_HANDLE_VALUE;
    // The root itself cannot be opened.
    if (names.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    std::uint32_t error = 0;
    // For a VolumeCalls file system, Open moves the volume into the returned file, so destroying
    // fs on return does not close it.
    std::unique_ptr<VolumeFile> file = fs->Open(names, folder, error);
    if (!file) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    const Handle h = nextFileHandle++;
    openFiles[h] = std::move(file);
    // Clears any earlier error on success.
    SetLastError(0);
    return h;
}

// Any value from 2^40 up counts, open or not. The calls below answer ERROR_INVALID_HANDLE for one
// missing from the table.
bool IsVolumeFileHandle(Handle handle) { return handle >= FirstVolumeFileHandle; }

bool WriteVolumeFile(Handle handle, const void* buffer, std::uint32_t bytes, std::uint32_t* bytesDone) {
    // Zeroed first, so a failure reports nothing written; a successful Write is counted as the
    // whole buffer.
    if (bytesDone) *bytesDone = 0;
    const auto it = openFiles.find(handle);
    if (it == openFiles.end()) return Fail(ERROR_INVALID_HANDLE);
    std::uint32_t error = 0;
    if (!it->second->Write(buffer, bytes, error)) return Fail(error);
    if (bytesDone) *bytesDone = bytes;
    return true;
}

bool FlushVolumeFile(Handle handle) {
    const auto it = openFiles.find(handle);
    if (it == openFiles.end()) return Fail(ERROR_INVALID_HANDLE);
    std::uint32_t error = 0;
    return it->second->Flush(error) || Fail(error);
}

bool CloseVolumeFile(Handle handle) {
    const auto it = openFiles.find(handle);
    if (it == openFiles.end()) return Fail(ERROR_INVALID_HANDLE);
    std::uint32_t error = 0;
    const bool closed = it->second->Close(error);
    // Erased even when Close fails, so the handle is finished either way and a second close
    // answers ERROR_INVALID_HANDLE.
    openFiles.erase(it);
    return closed || Fail(error);
}

bool SetFileTime(Handle handle, const std::uint64_t* creation, const std::uint64_t* lastAccess,
                 const std::uint64_t* lastWrite) {
    const auto it = openFiles.find(handle);
    if (it == openFiles.end()) return Fail(ERROR_INVALID_HANDLE);
    std::uint32_t error = 0;
    return it->second->SetTimes(creation, lastAccess, lastWrite, error) || Fail(error);
}

bool SetFileAttributesA(const std::string& path, std::uint32_t attributes) {
    VolumePath names;
    std::unique_ptr<VolumeFileSystem> fs = VolumeOfPath(path, names);
    if (!fs) return false;
    if (names.empty()) return Fail(ERROR_ACCESS_DENIED);
    std::uint32_t error = 0;
    return fs->SetAttributes(names, attributes, error) || Fail(error);
}

std::uint32_t GetFileAttributesA(const std::string& path) {
    VolumePath names;
    std::unique_ptr<VolumeFileSystem> fs = VolumeOfPath(path, names);
    if (!fs) return INVALID_FILE_ATTRIBUTES;
    // The root answers as a folder without asking the file system.
    if (names.empty()) return FILE_ATTRIBUTE_DIRECTORY;
    std::uint32_t error = 0;
    const std::uint32_t attributes = fs->GetAttributes(names, error);
    // The error is set only on failure; success leaves the last error as it was.
    if (attributes == INVALID_FILE_ATTRIBUTES) SetLastError(error);
    return attributes;
}

namespace {

// The full path of the file the last MoveFileExA left under a spare name; empty when none.
std::string moveLeftover;

}  // namespace

std::string LastMoveLeftover() { return moveLeftover; }

bool MoveFileExA(const std::string& from, const std::string& to, std::uint32_t flags) {
    moveLeftover.clear();
    VolumePath fromNames;
    VolumePath toNames;
    char fromLetter = 0;
    char toLetter = 0;
    // A path that does not parse, or a root on either side, gives ERROR_INVALID_NAME. Then only a
    // rename inside one folder passes, with every name but the last equal: "C:\A\X" to "C:\A\Y"
    // goes on, while "C:\A\X" to "C:\B\X" gives ERROR_NOT_SUPPORTED.
    if (!ParseVolumePath(from, fromLetter, fromNames) || !ParseVolumePath(to, toLetter, toNames) || fromNames.empty() ||
        toNames.empty())
        return Fail(ERROR_INVALID_NAME);
    // Only a rename inside the same folder is carried out.
    if (fromLetter != toLetter || fromNames.size() != toNames.size() ||
        !std::equal(fromNames.begin(), fromNames.end() - 1, toNames.begin()))
        return Fail(ERROR_NOT_SUPPORTED);
    std::uint32_t error = 0;
    std::unique_ptr<VolumeFileSystem> fs = OpenVolumeFileSystem(fromLetter, error);
    if (!fs) return Fail(error);
    const bool renamed = fs->Rename(fromNames, toNames.back(), (flags & MOVEFILE_REPLACE_EXISTING) != 0, error);
    // Read even when the rename failed. The name is put in the destination's folder: to
    // "C:\DOS\EDIT.COM" with leftover "SPARE" gives "C:\DOS\SPARE".
    if (const std::string left = fs->RenameLeftover(); !left.empty())
        moveLeftover = to.substr(0, to.find_last_of("\\/") + 1) + left;
    return renamed || Fail(error);
}

// Without MOVEFILE_REPLACE_EXISTING, so the rename is asked not to replace an existing file.
bool MoveFileA(const std::string& from, const std::string& to) { return MoveFileExA(from, to, 0); }

bool DeleteFileA(const std::string& path) {
    VolumePath names;
    std::unique_ptr<VolumeFileSystem> fs = VolumeOfPath(path, names);
    if (!fs) return false;
    if (names.empty()) return Fail(ERROR_ACCESS_DENIED);
    std::uint32_t error = 0;
    return fs->Delete(names, error) || Fail(error);
}

bool CreateDirectoryA(const std::string& path) {
    VolumePath names;
    std::unique_ptr<VolumeFileSystem> fs = VolumeOfPath(path, names);
    if (!fs) return false;
    // The root always exists.
    if (names.empty()) return Fail(ERROR_ALREADY_EXISTS);
    std::uint32_t error = 0;
    return fs->CreateFolder(names, error) || Fail(error);
}

bool ShortNameCharacter(unsigned char c) {
    // Bytes above 0x7F pass unchecked, whatever character of the code page they are.
    if (c >= 0x80) return true;
    // The c != 0 test is needed because strchr also finds the terminating NUL.
    return std::isalnum(c) != 0 || (c != 0 && std::strchr("$%'-_@~`!(){}^#&", c) != nullptr);
}

bool IsUpperShortName(const std::string& name) {
    const std::size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos) return false;
    // "README" passes with no extension. "A." fails on the empty extension, ".TXT" on the empty
    // base, and "A.B.C" on the point inside the extension.
    if (dot != std::string::npos && ext.empty()) return false;
    for (const char c : base + ext) {
        const auto u = static_cast<unsigned char>(c);
        if (!ShortNameCharacter(u) || std::islower(u)) return false;
    }
    return true;
}

std::string UpperCase(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::string MakeShortAlias(const std::string& longName, bool asciiOnly,
                           const std::function<bool(const std::string&)>& taken) {
    // With asciiOnly, bytes above 0x7F become "_" too.
    auto shortCharacter = [asciiOnly](unsigned char c) { return c >= 0x80 ? !asciiOnly : ShortNameCharacter(c); };
    std::string base;
    std::string ext;
    // The last point divides base from extension, and spaces and points are dropped. With no
    // point, or a point only at the start, everything goes to the base. "My Letter.text" gives
    // base MYLETTER and extension TEX, and "a.b.c" gives AB and C.
    const std::size_t dot = longName.rfind('.');
    for (std::size_t i = 0; i < longName.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(longName[i])));
        if (c == ' ' || c == '.') continue;
        const char kept = shortCharacter(c) ? static_cast<char>(c) : '_';
        if (dot != std::string::npos && dot != 0 && i > dot) {
            if (ext.size() < 3) ext += kept;
        } else if (dot == std::string::npos || dot == 0 || i < dot) {
            base += kept;
        }
    }
    // A name of only spaces and points.
    if (base.empty()) base = "FILE";
    for (int n = 1; n < 1000000; ++n) {
        const std::string tail = "~" + std::to_string(n);
        // The base is cut to leave room for the tail: MYLETTER with n = 1 gives "MYLETT~1.TEX",
        // and n = 10 gives "MYLET~10.TEX".
        const std::string candidate = base.substr(0, 8 - tail.size()) + tail + (ext.empty() ? "" : "." + ext);
        if (!taken(candidate)) return candidate;
    }
    // Every n from 1 to 999999 was taken.
    return std::string();
}

std::uint32_t ErrorOfErrno(int e) {
    switch (e) {
        case ENOENT:
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case ENOSPC:
            return ERROR_DISK_FULL;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        case EINVAL:
        case ENAMETOOLONG:
            return ERROR_INVALID_NAME;
        default:
            // Any other errno is reported as ERROR_WRITE_FAULT.
            return ERROR_WRITE_FAULT;
    }
}

LocalFields LocalFieldsOf(std::uint64_t fileTime) {
    LocalFields f;
    // 11644473600 is the number of seconds from 1601 to 1970, the start of time_t.
    const std::int64_t seconds = std::int64_t(fileTime / 10000000) - 11644473600LL;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    // When the time cannot be converted, the defaults stand: 1980-01-01 00:00:00.
    if (localtime_r(&t, &local) == nullptr) return f;
    f.Year = local.tm_year + 1900;
    f.Month = local.tm_mon + 1;
    f.Day = local.tm_mday;
    f.Hour = local.tm_hour;
    f.Minute = local.tm_min;
    f.Second = local.tm_sec;
    // 100000 units of 100 ns make one hundredth: a fraction of 0.4567 s is 4567000 units, giving
    // 45.
    f.Hundredths = int(fileTime / 100000 % 100);
    return f;
}

}  // namespace zelvorin::platform
