// Raw device access with the semantics of the Windows NT calls the disk logic relies on:
// devices are opened by name ("\\.\PhysicalDrive0", "\\.\C:", "\\.\A:"), never shared,
// positioned by a signed 32-bit low and high half, and moved in whole sectors. The devices
// are the machine file's image files and block devices; a name the machine file does not
// give a device for cannot be opened.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zelvorin::platform {

using Handle = std::int64_t;
constexpr Handle INVALID_HANDLE_VALUE = -1;

constexpr std::uint32_t GENERIC_READ = 0x80000000u;
constexpr std::uint32_t GENERIC_WRITE = 0x40000000u;
constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x80u;
constexpr std::uint32_t FILE_FLAG_WRITE_THROUGH = 0x80000000u;

// Windows error codes the stand-in reports.
constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
constexpr std::uint32_t ERROR_INVALID_HANDLE = 6;
constexpr std::uint32_t ERROR_WRITE_PROTECT = 19;
constexpr std::uint32_t ERROR_NOT_READY = 21;  // no diskette in the drive
constexpr std::uint32_t ERROR_CRC = 23;
constexpr std::uint32_t ERROR_SECTOR_NOT_FOUND = 27;
constexpr std::uint32_t ERROR_WRITE_FAULT = 29;
constexpr std::uint32_t ERROR_READ_FAULT = 30;
constexpr std::uint32_t ERROR_SHARING_VIOLATION = 32;
constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr std::uint32_t ERROR_DRIVE_LOCKED = 108;
constexpr std::uint32_t ERROR_DISK_RECALIBRATE_FAILED = 1126;
constexpr std::uint32_t ERROR_DISK_OPERATION_FAILED = 1127;

// The 24-byte answer of the drive-geometry query.
struct DISK_GEOMETRY {
    std::int64_t Cylinders = 0;
    std::uint32_t MediaType = 0;  // 11 removable, 12 fixed
    std::uint32_t TracksPerCylinder = 0;
    std::uint32_t SectorsPerTrack = 0;
    std::uint32_t BytesPerSector = 0;
};

// Opens a device by name. shareMode must be 0 (exclusive); a second open of a device that is
// open fails with ERROR_SHARING_VIOLATION. Returns INVALID_HANDLE_VALUE on failure.
[[nodiscard]] Handle CreateFileA(const std::string& name, std::uint32_t access, std::uint32_t shareMode, std::uint32_t flags);
// IOCTL_DISK_GET_DRIVE_GEOMETRY: false on failure (for example on a volume handle).
bool GetDriveGeometry(Handle handle, DISK_GEOMETRY& geometry);
// Positions at (high << 32) + low as an unsigned byte offset from the start of the device.
void SetFilePointer(Handle handle, std::int32_t low, std::int32_t high);
// Transfers at the current position; the position moves on by the bytes moved. A transfer that
// touches a sector of the fault map, or runs past the end of the device, fails as a whole.
[[nodiscard]] bool ReadFile(Handle handle, void* buffer, std::uint32_t bytes, std::uint32_t* bytesDone);
[[nodiscard]] bool WriteFile(Handle handle, const void* buffer, std::uint32_t bytes, std::uint32_t* bytesDone);
// How many device writes have completed since the program started: a run compares it before and
// after a step to know whether the step wrote anything at all.
std::uint64_t DeviceWritesDone();
bool FlushFileBuffers(Handle handle);
// Has the host forget the pages of the device it holds that are already on the medium (after
// FlushFileBuffers: all of them), so that the next reads come from the device itself.
bool DropCachedData(Handle handle);
bool CloseHandle(Handle handle);
std::uint32_t GetLastError();
void SetLastError(std::uint32_t code);

// The volume letters NT assigns on this machine, in order ("C", "D", ...), each with the
// physical drive and partition sectors it reads. Exposed for information and tests.
struct VolumeMapping {
    char Letter = 0;
    int PhysicalDrive = 0;
    std::uint64_t FirstSector = 0;
    std::uint64_t SectorCount = 0;
    std::uint8_t PartitionType = 0;
};
std::vector<VolumeMapping> AssignVolumeLetters();

// Where a write is about to land: the machine's disk it reaches (a physical drive's device
// number, or the diskette) and the absolute sectors of that disk, whichever name the device was
// opened by. The gate, when one is set, sees every write before the device does and may refuse
// it; a refused write fails with ERROR_ACCESS_DENIED and moves nothing.
struct WriteSpot {
    int PhysicalDrive = -1;  // device number; -1 for the diskette
    bool Diskette = false;
    std::uint64_t FirstSector = 0;
    std::uint64_t SectorCount = 0;
};
using WriteGate = bool (*)(const WriteSpot& spot);
void SetWriteGate(WriteGate gate);

// The host caches a device in pages. A write that covers only part of a page the host does not
// hold makes it read that page from the device first, and wait for it; large transfers end on
// page boundaries so that a piece never leaves a page half written for the next piece.
std::uint32_t HostPageSectors();
// How many sectors into its host page `sector` of the device lies (0 when it starts a page).
std::uint32_t SectorsIntoHostPage(Handle handle, std::uint64_t sector);
// Asks the host to start reading `count` sectors from `sector` (whole pages) and returns at
// once: a hint that moves nothing to the caller and never fails.
void ReadAhead(Handle handle, std::uint64_t sector, std::uint32_t count);

// Has the host start writing the pages of `count` sectors from `sector` that the program wrote,
// and returns at once: the flush that ends the operation then finds them on their way. A hint;
// a write that fails is still reported by that flush.
void WriteBehind(Handle handle, std::uint64_t sector, std::uint32_t count);

// Number of devices currently open (tests check that operations close what they open).
int OpenHandleCount();

}  // namespace zelvorin::platform
