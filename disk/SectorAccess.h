// The sector primitives every disk operation goes through: open a drive by device name,
// position at a sector, move whole 512-byte sectors, close; plus the recorders that turn a
// failed read into an error-log entry.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/DeviceIo.h"

namespace zelvorin {

using DriveHandle = platform::Handle;
constexpr DriveHandle InvalidDrive = platform::INVALID_HANDLE_VALUE;

enum class DriveAccess { Read, ReadWrite, Write };

// The working handles: DOS side and BACKUP side.
extern DriveHandle SourceHandle;
extern DriveHandle TargetHandle;
// The byte buffers of the DOS and BACKUP side.
extern std::vector<std::uint8_t> SectorBuffer;
extern std::vector<std::uint8_t> TargetBuffer;
// Result of the last platform call (success flag, or the error code after an error query).
extern std::int32_t LastResult;
// Bytes moved by the last read or write.
extern std::uint32_t BytesDone;
// The region a verify step was checking when it failed ("Boot sector verify error", ...).
extern std::string ErrorText;

std::string PhysicalDriveName(int number);  // "\\.\PhysicalDrive" N
std::string VolumeName(char letter);        // "\\.\C:"
std::string DisketteName();                 // "\\.\A:"

[[nodiscard]] DriveHandle OpenDrive(const std::string& deviceName, DriveAccess access, bool writeThrough = false);

// Sector s becomes the byte offset s x 512, passed as a high half and a low half that is the
// same 32 bits read as a signed number.
struct SeekHalves {
    std::int32_t Low;
    std::int32_t High;
};
SeekHalves SplitSectorOffset(std::uint64_t sector);

void SeekSector(DriveHandle handle, std::uint64_t sector);
// Moves count x 512 bytes at the current position to or from buffer[position]. A transfer
// that would not fit in the buffer fails without touching the device.
[[nodiscard]] bool ReadSectors(DriveHandle handle, std::vector<std::uint8_t>& buffer, std::uint32_t count, std::size_t position = 0);
[[nodiscard]] bool WriteSectors(DriveHandle handle, const std::vector<std::uint8_t>& buffer, std::uint32_t count,
                  std::size_t position = 0);
// Seek and transfer in one step.
[[nodiscard]] bool ReadSectorsAt(DriveHandle handle, std::uint64_t sector, std::vector<std::uint8_t>& buffer, std::uint32_t count,
                   std::size_t position = 0);
[[nodiscard]] bool WriteSectorsAt(DriveHandle handle, std::uint64_t sector, const std::vector<std::uint8_t>& buffer,
                    std::uint32_t count, std::size_t position = 0);
// Asks the host to start reading count sectors at sector into its cache, so that the read of
// them that follows finds them there; nothing is read into the program, and a failure of it is
// met by that read.
void ReadSectorsAhead(DriveHandle handle, std::uint64_t sector, std::uint32_t count);
// Has the host start putting count sectors at sector, as written, on the medium; returns at
// once. The flush of SettleDrive still waits for them and reports a write that failed.
void WriteSectorsBehind(DriveHandle handle, std::uint64_t sector, std::uint32_t count);
void CloseDrive(DriveHandle& handle);
// Puts everything written to the drive on the medium and has the host forget its cached copy,
// so that the reads that follow come from the disk and not from memory. False when the device
// reports a write that failed.
[[nodiscard]] bool SettleDrive(DriveHandle handle);

// The words describing a disk error code.
std::string ErrorWord(std::uint32_t code);

// A read of the DOS drive failed during backup, copy or browsing.
void RecordReadError(std::int64_t cluster, std::uint64_t sector);
// A read of the BACKUP drive failed during verify; the description is ErrorText.
void RecordVerifyError(std::uint64_t sector);
// A write to physical drive `physicalDrive` failed during an operation: an error-log entry
// "Write error" with the words of the error code, so that the run ends with errors.
void RecordWriteError(int physicalDrive, std::int64_t cluster, std::uint64_t sector);

}  // namespace zelvorin
