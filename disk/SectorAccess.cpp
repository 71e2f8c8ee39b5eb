/*
 * Wraps the platform's device calls in 512-byte sector terms. Each transfer seeks first and then
 * moves bytes, and leaves its outcome in the shared LastResult and BytesDone. Write access goes
 * through the write fence, which is installed on every open. The Record functions take the
 * platform's last error code, or ErrorText for a verify, and report it against the current logical
 * drive CurDrive.
 */
#include "disk/SectorAccess.h"

#include "disk/LogicalDrives.h"
#include "disk/WriteFence.h"
#include "disk/DiskErrors.h"

namespace zelvorin {

DriveHandle SourceHandle = InvalidDrive;
DriveHandle TargetHandle = InvalidDrive;
std::vector<std::uint8_t> SectorBuffer;
std::vector<std::uint8_t> TargetBuffer;
std::int32_t LastResult = 0;
std::uint32_t BytesDone = 0;
std::string ErrorText;

std::string PhysicalDriveName(int number) { return "\\\\.\\PhysicalDrive" + std::to_string(number); }
std::string VolumeName(char letter) { return std::string("\\\\.\\") + letter + ":"; }
std::string DisketteName() { return "\\\\.\\A:"; }

DriveHandle OpenDrive(const std::string& deviceName, DriveAccess access, bool writeThrough) {
    // Every write of the program passes the fence of the operation that makes it.
    InstallWriteFence();
    std::uint32_t rights = 0;
    switch (access) {
        case DriveAccess::Read:
            rights = platform::GENERIC_READ;
            break;
        case DriveAccess::ReadWrite:
            rights = platform::GENERIC_READ | platform::GENERIC_WRITE;
            break;
        case DriveAccess::Write:
            rights = platform::GENERIC_WRITE;
            break;
    }
    // Without writeThrough, the flags argument is just the normal file attribute.
    const std::uint32_t flags = writeThrough ? platform::FILE_FLAG_WRITE_THROUGH : platform::FILE_ATTRIBUTE_NORMAL;
    return platform::CreateFileA(deviceName, rights, 0, flags);
}

SeekHalves SplitSectorOffset(std::uint64_t sector) {
    // The high half is the byte offset above 32 bits, and the low half is its lower 32 bits taken
    // as signed. Sector 4194304 is 2147483648 bytes, which gives high 0 and low -2147483648;
    // sector 8388608 gives high 1 and low 0.
    const std::uint64_t bytes = sector * 512;
    const std::uint64_t high = bytes >> 32;
    const std::uint64_t rest = bytes & 0xFFFFFFFFull;
    const std::int64_t low = rest <= 2147483647ull ? std::int64_t(rest) : std::int64_t(rest) - 4294967296ll;
    return {static_cast<std::int32_t>(low), static_cast<std::int32_t>(high)};
}

void SeekSector(DriveHandle handle, std::uint64_t sector) {
    const SeekHalves halves = SplitSectorOffset(sector);
    platform::SetFilePointer(handle, halves.Low, halves.High);
}

namespace {

bool Fits(std::size_t bufferSize, std::uint32_t count, std::size_t position) {
    const std::uint64_t bytes = std::uint64_t(count) * 512;
    // The position is tested first so that bufferSize - position cannot wrap. A 512-byte buffer at
    // position 0 with a count of 2 fails. The 32-bit cap keeps count * 512 exact in the 32-bit
    // byte count passed to the platform.
    return position <= bufferSize && bytes <= bufferSize - position && bytes <= 0xFFFFFFFFull;
}

}  // namespace

bool ReadSectors(DriveHandle handle, std::vector<std::uint8_t>& buffer, std::uint32_t count, std::size_t position) {
    // Reset before the checks, so a transfer rejected by Fits reports zero bytes moved.
    BytesDone = 0;
    if (!Fits(buffer.size(), count, position)) {
        LastResult = 0;
        return false;
    }
    const bool ok = platform::ReadFile(handle, buffer.data() + position, count * 512, &BytesDone);
    LastResult = ok ? 1 : 0;
    return ok;
}

bool WriteSectors(DriveHandle handle, const std::vector<std::uint8_t>& buffer, std::uint32_t count,
                  std::size_t position) {
    BytesDone = 0;
    if (!Fits(buffer.size(), count, position)) {
        LastResult = 0;
        return false;
    }
    const bool ok = platform::WriteFile(handle, buffer.data() + position, count * 512, &BytesDone);
    LastResult = ok ? 1 : 0;
    return ok;
}

bool ReadSectorsAt(DriveHandle handle, std::uint64_t sector, std::vector<std::uint8_t>& buffer, std::uint32_t count,
                   std::size_t position) {
    SeekSector(handle, sector);
    return ReadSectors(handle, buffer, count, position);
}

bool WriteSectorsAt(DriveHandle handle, std::uint64_t sector, const std::vector<std::uint8_t>& buffer,
                    std::uint32_t count, std::size_t position) {
    SeekSector(handle, sector);
    return WriteSectors(handle, buffer, count, position);
}

void ReadSectorsAhead(DriveHandle handle, std::uint64_t sector, std::uint32_t count) {
    platform::ReadAhead(handle, sector, count);
}

void WriteSectorsBehind(DriveHandle handle, std::uint64_t sector, std::uint32_t count) {
    platform::WriteBehind(handle, sector, count);
}

void CloseDrive(DriveHandle& handle) {
    if (handle != InvalidDrive) platform::CloseHandle(handle);
    // The caller's handle is cleared, so closing it again does nothing.
    handle = InvalidDrive;
}

bool SettleDrive(DriveHandle handle) {
    const bool flushed = platform::FlushFileBuffers(handle);
    // Forgotten even after a failed flush: what the host still holds is then not what the disk
    // holds, and the reads that follow are to find out what the disk holds.
    const bool dropped = platform::DropCachedData(handle);
    // Both the flush and the cache drop must succeed for the drive to count as settled.
    return flushed && dropped;
}

std::string ErrorWord(std::uint32_t code) {
    switch (code) {
        case 19:
            return "Write protect error";
        case 23:
            return "CRC error";
        case 29:
            return "Write fault";
        case 108:
            return "Drive locked";
        case 1126:
            return "Recalibrate failed";
        case 1127:
            return "Disk operation failed";
        // Codes not listed are reported by number, for example "Disk error 5".
        default:
            return "Disk error " + std::to_string(code);
    }
}

void RecordReadError(std::int64_t cluster, std::uint64_t sector) {
    // The error code is taken first, before any other platform call can replace it.
    const std::uint32_t code = platform::GetLastError();
    LastResult = static_cast<std::int32_t>(code);
    // With CurDrive outside LogicalDrives, the entry names DOS drive 0.
    const int dosDrive = CurDrive >= 0 && CurDrive < int(LogicalDrives.size()) ? LogicalDrives[CurDrive].DosDrive : 0;
    ReportDiskError(CurDrive, dosDrive, "Read error", cluster, static_cast<std::int64_t>(sector), ErrorWord(code));
}

void RecordWriteError(int physicalDrive, std::int64_t cluster, std::uint64_t sector) {
    const std::uint32_t code = platform::GetLastError();
    LastResult = static_cast<std::int32_t>(code);
    ReportDiskError(CurDrive, physicalDrive, "Write error", cluster, static_cast<std::int64_t>(sector), ErrorWord(code));
}

void RecordVerifyError(std::uint64_t sector) {
    const int backupDrive =
        CurDrive >= 0 && CurDrive < int(LogicalDrives.size()) ? LogicalDrives[CurDrive].BackupDrive : 0;
    // The description comes from ErrorText, set by the verify step. The cluster is logged as 0,
    // and LastResult is left unchanged.
    ReportDiskError(CurDrive, backupDrive, "Read error", 0, static_cast<std::int64_t>(sector), ErrorText);
}

}  // namespace zelvorin
