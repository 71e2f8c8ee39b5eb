// The file calls on drive-letter paths ("C:\DOS\EDIT.COM") that the selected-file restore makes
// on the DOS side: create and write a file, give it times and attributes, rename it, create a
// folder and open one to set its times. They reach the volume's file system:
//  - a volume with Mount= in the machine file: that host folder, through the host's own calls;
//  - otherwise the volume's FAT16 or NTFS file system inside its image or device, written by our
//    own FAT16 writer or by the NTFS library, through the volume's physical drive opened
//    exclusively (so no other operation can use the disk meanwhile) and through the write fence.
// Names are taken as names only: a path with a name that is "." or "..", or that holds ":" or a
// control character, is refused, so no path can leave the folder it names.
#pragma once
#include <cstdint>
#include <string>

#include "platform/DeviceIo.h"

namespace zelvorin::platform {

constexpr std::uint32_t CREATE_ALWAYS = 2;
constexpr std::uint32_t OPEN_EXISTING = 3;
constexpr std::uint32_t FILE_FLAG_BACKUP_SEMANTICS = 0x02000000u;
constexpr std::uint32_t ERROR_PATH_NOT_FOUND = 3;
constexpr std::uint32_t ERROR_ALREADY_EXISTS = 183;
constexpr std::uint32_t ERROR_INVALID_NAME = 123;
constexpr std::uint32_t ERROR_DISK_FULL = 112;
constexpr std::uint32_t ERROR_NOT_SUPPORTED = 50;
constexpr std::uint32_t ERROR_FILE_CORRUPT = 1392;  // a name whose file cannot be read
constexpr std::uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// File attributes as the calls take them.
constexpr std::uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
constexpr std::uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr std::uint32_t FILE_ATTRIBUTE_SYSTEM = 0x04;
constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr std::uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;

// Opens a file or folder of a volume. A file: GENERIC_WRITE with CREATE_ALWAYS creates it, or
// empties an existing one (refused for a read-only file); writes then append. A folder: only with
// FILE_FLAG_BACKUP_SEMANTICS and OPEN_EXISTING, for SetFileTime. shareMode must be 0. The handle
// is used with WriteFile, FlushFileBuffers and CloseHandle of DeviceIo.h.
Handle CreateFileA(const std::string& path, std::uint32_t access, std::uint32_t shareMode,
                   std::uint32_t creationDisposition, std::uint32_t flags);
// Sets the times of an open file or folder; each time (100-ns units since 1601, UTC) may be null
// to leave that time alone.
bool SetFileTime(Handle handle, const std::uint64_t* creation, const std::uint64_t* lastAccess,
                 const std::uint64_t* lastWrite);
bool SetFileAttributesA(const std::string& path, std::uint32_t attributes);
std::uint32_t GetFileAttributesA(const std::string& path);
// Renames a file or folder within its folder; false with ERROR_ALREADY_EXISTS when the name is
// taken.
bool MoveFileA(const std::string& from, const std::string& to);
// The same, and with MOVEFILE_REPLACE_EXISTING a file named `to` is replaced by the renamed file
// in one step (refused with ERROR_ACCESS_DENIED when that file is read-only or a folder). The
// file replaced is the one whose name `to` is: a file that holds `to` only as its short alias is
// left alone, and the renamed file gets a short name of its own where the volume makes them.
constexpr std::uint32_t MOVEFILE_REPLACE_EXISTING = 0x1;
bool MoveFileExA(const std::string& from, const std::string& to, std::uint32_t flags);
// The path of a file that the last MoveFileExA left behind under a spare name beside `to` (a
// replaced file that could not be taken away, or put back under its name when the rename
// failed); empty when it left none.
std::string LastMoveLeftover();
// Removes a file; false for a folder, a read-only file or a name that is not there.
bool DeleteFileA(const std::string& path);
// Creates a folder; false with ERROR_ALREADY_EXISTS when the name is taken.
bool CreateDirectoryA(const std::string& path);

// Whether a handle is one of these files (DeviceIo passes its calls on).
bool IsVolumeFileHandle(Handle handle);
[[nodiscard]] bool WriteVolumeFile(Handle handle, const void* buffer, std::uint32_t bytes, std::uint32_t* bytesDone);
[[nodiscard]] bool FlushVolumeFile(Handle handle);
bool CloseVolumeFile(Handle handle);

// Whether a single name may be used inside a folder: not empty, not "." or "..", and free of
// "\", "/", ":" and control characters.
bool IsPlainFileName(const std::string& name);

}  // namespace zelvorin::platform
