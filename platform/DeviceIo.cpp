#include "platform/DeviceIo.h"
#include "platform/DeviceReader.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>

#include "formats/PartitionTable.h"
#include "formats/PartitionTypes.h"
#include "platform/HostDisks.h"
#include "platform/MachineFile.h"
#include "platform/View.h"
#include "platform/VolumeFiles.h"

namespace zelvorin::platform {
namespace {

constexpr std::uint64_t SectorBytes = 512;

struct OpenDevice {
    std::string Name;
    int Fd = -1;
    bool Read = false;
    bool Write = false;
    std::uint64_t BaseSector = 0;  // where the device starts on its disk (volumes)
    std::uint64_t SizeBytes = 0;
    std::uint64_t Position = 0;
    const MachineDisk* Disk = nullptr;  // for the geometry and the fault map
    int PhysicalDrive = -1;             // device number of Disk; -1 for the diskette
    bool IsVolume = false;
    bool IsDiskette = false;
};

std::map<Handle, OpenDevice> openDevices;
Handle nextHandle = 100;
std::uint32_t lastError = 0;
WriteGate writeGate = nullptr;

bool Fail(std::uint32_t code) {
    lastError = code;
    return false;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool IsMountable(std::uint8_t type) { return IsMountableType(type); }
bool IsExtended(std::uint8_t type) { return IsExtendedType(type); }

bool ReadRawSector(const MachineDisk& disk, std::uint64_t sector, PartitionTableSector& out) {
    if ((sector + 1) * SectorBytes > disk.SizeBytes) return false;
    const int fd = open(disk.Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = pread(fd, &out, SectorBytes, static_cast<off_t>(sector * SectorBytes));
    close(fd);
    return n == static_cast<ssize_t>(SectorBytes) && out.HasSignature();
}

// Letters as NT gives them: the first mountable primary partition of each fixed disk, disk
// by disk; then the logical drives of each fixed disk's extended partition; then removable
// disks' first partitions.
void AddPrimaries(const Machine& m, bool removable, std::vector<VolumeMapping>& out) {
    for (std::size_t d = 0; d < m.PhysicalDrives.size(); ++d) {
        const MachineDisk& disk = m.PhysicalDrives[d];
        if ((disk.MediaType == MediaRemovable) != removable) continue;
        PartitionTableSector mbr;
        if (!ReadRawSector(disk, 0, mbr)) continue;
        for (const PartitionEntry& entry : mbr.Entries) {
            if (IsMountable(entry.PartitionType) && entry.SectorCount.get() != 0) {
                out.push_back({0, int(d), entry.RelativeSector.get(), entry.SectorCount.get(), entry.PartitionType});
                break;
            }
        }
    }
}

void AddLogicalDrives(const Machine& m, std::vector<VolumeMapping>& out) {
    for (std::size_t d = 0; d < m.PhysicalDrives.size(); ++d) {
        const MachineDisk& disk = m.PhysicalDrives[d];
        if (disk.MediaType == MediaRemovable) continue;
        PartitionTableSector sector;
        if (!ReadRawSector(disk, 0, sector)) continue;
        std::uint64_t extendedStart = 0;
        for (int e = 0; e < 4 && !extendedStart; ++e)
            if (IsExtended(sector.Entries[e].PartitionType)) extendedStart = sector.Entries[e].RelativeSector.get();
        if (!extendedStart) continue;
        std::uint64_t ebr = extendedStart;
        // The chain is followed through its link entries; a bounded walk guards against loops.
        for (int step = 0; step < 128 && ReadRawSector(disk, ebr, sector); ++step) {
            const PartitionEntry& entry = sector.Entries[0];
            if (IsMountable(entry.PartitionType) && entry.SectorCount.get() != 0)
                out.push_back(
                    {0, int(d), ebr + entry.RelativeSector.get(), entry.SectorCount.get(), entry.PartitionType});
            const PartitionEntry& link = sector.Entries[1];
            if (!IsExtended(link.PartitionType) || link.RelativeSector.get() == 0) break;
            const std::uint64_t next = extendedStart + link.RelativeSector.get();
            if (next <= ebr) break;
            ebr = next;
        }
    }
}

// Whether the disk under a device about to be opened for writing is held by anything but this
// program: marked in use when the machine was loaded, or refused exclusively by the kernel now
// (a volume is opened without exclusion, so its disk is asked first, unless this program holds
// the disk itself).
bool DiskHeldElsewhere(const OpenDevice& dev) {
    if (dev.IsDiskette) return false;
    if (!dev.Disk->InUse.empty()) return true;
    if (!dev.IsVolume || !dev.Disk->BlockDevice) return false;
    for (const auto& [h, open] : openDevices)
        if (open.Disk == dev.Disk) return false;
    return !ProbeDiskInUse(dev.Disk->Path).empty();
}

}  // namespace

std::vector<VolumeMapping> AssignVolumeLetters() {
    const Machine& m = CurrentMachine();
    std::vector<VolumeMapping> volumes;
    AddPrimaries(m, false, volumes);
    AddLogicalDrives(m, volumes);
    AddPrimaries(m, true, volumes);
    char letter = 'C';
    std::vector<VolumeMapping> lettered;
    for (VolumeMapping& v : volumes) {
        if (letter > 'Z') break;
        v.Letter = letter++;
        lettered.push_back(v);
    }
    return lettered;
}

Handle CreateFileA(const std::string& name, std::uint32_t access, std::uint32_t shareMode, std::uint32_t flags) {
    if (shareMode != 0 || (access & (GENERIC_READ | GENERIC_WRITE)) == 0) {
        lastError = ERROR_INVALID_PARAMETER;
        return INVALID_HANDLE_VALUE;
    }
    const Machine& m = CurrentMachine();
    const std::string upper = Upper(name);
    OpenDevice dev;
    dev.Name = upper;
    dev.Read = access & GENERIC_READ;
    dev.Write = access & GENERIC_WRITE;
    const std::string physical = "\\\\.\\PHYSICALDRIVE";
    if (upper.rfind(physical, 0) == 0) {
        const std::string digits = upper.substr(physical.size());
        // Decimal without leading zeros, as the device names are formed.
        if (digits.empty() || digits.size() > 2 || (digits.size() > 1 && digits[0] == '0') ||
            digits.find_first_not_of("0123456789") != std::string::npos) {
            lastError = ERROR_FILE_NOT_FOUND;
            return INVALID_HANDLE_VALUE;
        }
        const std::size_t n = std::stoul(digits);
        if (n >= m.PhysicalDrives.size()) {
            lastError = ERROR_FILE_NOT_FOUND;
            return INVALID_HANDLE_VALUE;
        }
        dev.Disk = &m.PhysicalDrives[n];
        dev.PhysicalDrive = static_cast<int>(n);
        dev.SizeBytes = dev.Disk->SizeBytes;
    } else if (upper == "\\\\.\\A:") {
        if (!m.Diskette) {
            lastError = ERROR_FILE_NOT_FOUND;
            return INVALID_HANDLE_VALUE;
        }
        dev.Disk = &*m.Diskette;
        // The diskette can be changed while the program runs: its medium and size are looked
        // at on every open.
        struct stat st {};
        if (stat(dev.Disk->Path.c_str(), &st) != 0) {
            lastError = ERROR_NOT_READY;
            return INVALID_HANDLE_VALUE;
        }
        // A diskette image nobody may write is a write-protected diskette, for every user
        // (root included, whom the file permissions alone would not stop).
        if (dev.Write && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) {
            lastError = ERROR_WRITE_PROTECT;
            return INVALID_HANDLE_VALUE;
        }
        dev.SizeBytes = dev.Disk->BlockDevice ? dev.Disk->SizeBytes : static_cast<std::uint64_t>(st.st_size);
        dev.IsDiskette = true;
    } else if (upper.size() == 6 && upper.rfind("\\\\.\\", 0) == 0 && upper[5] == ':') {
        bool found = false;
        for (const VolumeMapping& v : AssignVolumeLetters()) {
            if (v.Letter != upper[4]) continue;
            dev.Disk = &m.PhysicalDrives[v.PhysicalDrive];
            dev.PhysicalDrive = v.PhysicalDrive;
            dev.BaseSector = v.FirstSector;
            dev.SizeBytes = v.SectorCount * SectorBytes;
            dev.IsVolume = true;
            found = true;
        }
        if (!found) {
            lastError = ERROR_FILE_NOT_FOUND;
            return INVALID_HANDLE_VALUE;
        }
    } else {
        lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    for (const auto& [h, open] : openDevices) {
        if (open.Name == upper) {
            lastError = ERROR_SHARING_VIOLATION;
            return INVALID_HANDLE_VALUE;
        }
    }
    // A disk something else holds (a mounted partition, a RAID or LVM member, another program)
    // is never written, whatever name it is opened by.
    if (dev.Write && DiskHeldElsewhere(dev)) {
        lastError = ERROR_SHARING_VIOLATION;
        return INVALID_HANDLE_VALUE;
    }
    int oflags = O_CLOEXEC | (dev.Write ? (dev.Read ? O_RDWR : O_WRONLY) : O_RDONLY);
    if (flags & FILE_FLAG_WRITE_THROUGH) oflags |= O_DSYNC;
    if (dev.Disk->BlockDevice && !dev.IsVolume) oflags |= O_EXCL;
    dev.Fd = open(dev.Disk->Path.c_str(), oflags);
    // A disk in use can still be read where the kernel shares it: a backup from a disk with a
    // mounted partition reads what is on the medium.
    if (dev.Fd < 0 && errno == EBUSY && !dev.Write && dev.Disk->BlockDevice)
        dev.Fd = open(dev.Disk->Path.c_str(), oflags & ~O_EXCL);
    if (dev.Fd < 0) {
        lastError = errno == EBUSY                                                         ? ERROR_SHARING_VIOLATION
                    : (dev.IsDiskette && dev.Write && (errno == EACCES || errno == EROFS)) ? ERROR_WRITE_PROTECT
                    : (errno == EACCES || errno == EROFS)                                  ? ERROR_ACCESS_DENIED
                    : dev.IsDiskette                                                       ? ERROR_NOT_READY
                                                                                           : ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    // Whole drives are locked against other programs too; a volume shares its disk's file.
    if (!dev.IsVolume && !dev.Disk->BlockDevice && flock(dev.Fd, LOCK_EX | LOCK_NB) != 0) {
        close(dev.Fd);
        lastError = ERROR_SHARING_VIOLATION;
        return INVALID_HANDLE_VALUE;
    }
    // Imaging reads whole partitions in ascending order: ask for a large read-ahead.
    if (dev.Read) ::posix_fadvise(dev.Fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const Handle h = nextHandle++;
    openDevices[h] = dev;
    lastError = 0;
    return h;
}

bool GetDriveGeometry(Handle handle, DISK_GEOMETRY& geometry) {
    auto it = openDevices.find(handle);
    if (it == openDevices.end()) return Fail(ERROR_INVALID_HANDLE);
    if (it->second.IsVolume) return Fail(ERROR_INVALID_PARAMETER);
    const MachineDisk& d = *it->second.Disk;
    geometry.Cylinders = static_cast<std::int64_t>(d.Cylinders);
    geometry.MediaType = d.MediaType;
    geometry.TracksPerCylinder = d.Heads;
    geometry.SectorsPerTrack = d.SectorsPerTrack;
    geometry.BytesPerSector = 512;
    return true;
}

void SetFilePointer(Handle handle, std::int32_t low, std::int32_t high) {
    auto it = openDevices.find(handle);
    if (it == openDevices.end()) {
        lastError = ERROR_INVALID_HANDLE;
        return;
    }
    it->second.Position = (std::uint64_t(std::uint32_t(high)) << 32) | std::uint32_t(low);
}

namespace {

// Checks a transfer's bounds and faults; returns the host byte offset or fails.
bool PrepareTransfer(OpenDevice& dev, std::uint32_t bytes, bool write, std::uint64_t& hostOffset) {
    if (write ? !dev.Write : !dev.Read) return Fail(ERROR_ACCESS_DENIED);
    if (bytes % SectorBytes != 0 || dev.Position % SectorBytes != 0) return Fail(ERROR_INVALID_PARAMETER);
    // The gate judges the write before anything else about it, so that a write the running
    // operation does not own is refused as such even where the device would also fail it.
    if (write && writeGate) {
        const WriteSpot spot{dev.PhysicalDrive, dev.PhysicalDrive < 0, dev.BaseSector + dev.Position / SectorBytes,
                             bytes / SectorBytes};
        if (!writeGate(spot)) return Fail(ERROR_ACCESS_DENIED);
    }
    if (dev.Position > dev.SizeBytes || bytes > dev.SizeBytes - dev.Position) return Fail(ERROR_SECTOR_NOT_FOUND);
    const std::uint64_t first = dev.BaseSector + dev.Position / SectorBytes;
    const std::uint64_t count = bytes / SectorBytes;
    if (write ? dev.Disk->Faults.WriteFails(first, count) : dev.Disk->Faults.ReadFails(first, count))
        return Fail(write ? ERROR_WRITE_FAULT : ERROR_CRC);
    hostOffset = dev.BaseSector * SectorBytes + dev.Position;
    return true;
}

}  // namespace

bool ReadFile(Handle handle, void* buffer, std::uint32_t bytes, std::uint32_t* bytesDone) {
    CurrentView().KeepAlive();
    if (bytesDone) *bytesDone = 0;
    auto it = openDevices.find(handle);
    if (it == openDevices.end()) return Fail(ERROR_INVALID_HANDLE);
    OpenDevice& dev = it->second;
    std::uint64_t offset = 0;
    if (!PrepareTransfer(dev, bytes, false, offset)) return false;
    std::uint32_t done = 0;
    while (done < bytes) {
        const ssize_t n =
            pread(dev.Fd, static_cast<char*>(buffer) + done, bytes - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Fail(n == 0 ? ERROR_SECTOR_NOT_FOUND : ERROR_READ_FAULT);
        done += static_cast<std::uint32_t>(n);
    }
    dev.Position += bytes;
    if (bytesDone) *bytesDone = done;
    lastError = 0;
    return true;
}

namespace {

std::uint64_t deviceWritesDone = 0;

#ifdef ZELVORIN_TEST_HOOKS
// Test hook for the runs that are killed part-way: ZELVORIN_SIGNAL_AFTER_WRITES=N:KILL (or
// N:STOP) sends this process that signal right after its Nth device write, so a test can stop a
// real backup at a chosen moment of its real code path. Unset, it costs one test per write. Only
// test builds have it: a released program never reads the variable.
void SignalAfterWrites() {
    static long left = [] {
        const char* text = std::getenv("ZELVORIN_SIGNAL_AFTER_WRITES");
        return text ? std::strtol(text, nullptr, 10) : -1L;
    }();
    if (left < 0 || --left != 0) return;
    const char* text = std::getenv("ZELVORIN_SIGNAL_AFTER_WRITES");
    const bool stop = text && std::strstr(text, ":STOP");
    ::raise(stop ? SIGSTOP : SIGKILL);
}
#else
void SignalAfterWrites() {}
#endif

}  // namespace

bool WriteFile(Handle handle, const void* buffer, std::uint32_t bytes, std::uint32_t* bytesDone) {
    CurrentView().KeepAlive();
    if (IsVolumeFileHandle(handle)) return WriteVolumeFile(handle, buffer, bytes, bytesDone);
    if (bytesDone) *bytesDone = 0;
    auto it = openDevices.find(handle);
    if (it == openDevices.end()) return Fail(ERROR_INVALID_HANDLE);
    OpenDevice& dev = it->second;
    std::uint64_t offset = 0;
    if (!PrepareTransfer(dev, bytes, true, offset)) return false;
    std::uint32_t done = 0;
    while (done < bytes) {
        const ssize_t n =
            pwrite(dev.Fd, static_cast<const char*>(buffer) + done, bytes - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Fail(ERROR_WRITE_FAULT);
        done += static_cast<std::uint32_t>(n);
    }
    dev.Position += bytes;
    if (bytesDone) *bytesDone = done;
    lastError = 0;
    ++deviceWritesDone;
    SignalAfterWrites();
    return true;
}

std::uint64_t DeviceWritesDone() { return deviceWritesDone; }

bool DropCachedData(Handle handle) {
    auto it = openDevices.find(handle);
    if (it == openDevices.end()) return Fail(ERROR_INVALID_HANDLE);
    const OpenDevice& dev = it->second;
    return ::posix_fadvise(dev.Fd, static_cast<off_t>(dev.BaseSector * SectorBytes), static_cast<off_t>(dev.SizeBytes),
                           POSIX_FADV_DONTNEED) == 0 ||
           Fail(ERROR_INVALID_PARAMETER);
}

bool FlushFileBuffers(Handle handle) {
    if (IsVolumeFileHandle(handle)) return FlushVolumeFile(handle);
    auto it = openDevices.find(handle);
    if (it == openDevices.end()) return Fail(ERROR_INVALID_HANDLE);
    return fsync(it->second.Fd) == 0 || Fail(ERROR_WRITE_FAULT);
}

bool CloseHandle(Handle handle) {
    if (IsVolumeFileHandle(handle)) return CloseVolumeFile(handle);
    auto it = openDevices.find(handle);
    if (it == openDevices.end()) return Fail(ERROR_INVALID_HANDLE);
    close(it->second.Fd);
    openDevices.erase(it);
    return true;
}

std::uint32_t GetLastError() { return lastError; }
void SetLastError(std::uint32_t code) { lastError = code; }
void SetWriteGate(WriteGate gate) { writeGate = gate; }
std::uint32_t HostPageSectors() {
    static const std::uint32_t sectors = [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        return page >= long(SectorBytes) ? static_cast<std::uint32_t>(page / long(SectorBytes)) : 1u;
    }();
    return sectors;
}

std::uint32_t SectorsIntoHostPage(Handle handle, std::uint64_t sector) {
    auto it = openDevices.find(handle);
    if (it == openDevices.end()) return 0;
    return static_cast<std::uint32_t>((it->second.BaseSector + sector) % HostPageSectors());
}

void ReadAhead(Handle handle, std::uint64_t sector, std::uint32_t count) {
    auto it = openDevices.find(handle);
    if (it == openDevices.end()) return;
    const std::uint64_t sectors = it->second.SizeBytes / SectorBytes;
    if (sector >= sectors || count == 0) return;
    const std::uint64_t first = it->second.BaseSector + sector;
    const std::uint64_t end = first + std::min<std::uint64_t>(count, sectors - sector);
    const std::uint64_t pageStart = first - first % HostPageSectors();
    ::posix_fadvise(it->second.Fd, static_cast<off_t>(pageStart * SectorBytes),
                    static_cast<off_t>((end - pageStart) * SectorBytes), POSIX_FADV_WILLNEED);
}

void WriteBehind(Handle handle, std::uint64_t sector, std::uint32_t count) {
    auto it = openDevices.find(handle);
    if (it == openDevices.end() || count == 0) return;
    const std::uint64_t sectors = it->second.SizeBytes / SectorBytes;
    if (sector >= sectors) return;
    const std::uint64_t first = it->second.BaseSector + sector;
    const std::uint64_t bytes = std::min<std::uint64_t>(count, sectors - sector) * SectorBytes;
    ::sync_file_range(it->second.Fd, static_cast<off64_t>(first * SectorBytes), static_cast<off64_t>(bytes),
                      SYNC_FILE_RANGE_WRITE);
}

DeviceReader ReaderFor(Handle handle) {
    auto it = openDevices.find(handle);
    if (it == openDevices.end() || !it->second.Read) return {};
    const OpenDevice& dev = it->second;
    return {dev.Fd, dev.BaseSector, dev.SizeBytes / SectorBytes, dev.Disk};
}

bool ReadDeviceAt(const DeviceReader& reader, std::uint64_t sector, void* buffer, std::uint32_t sectors) {
    if (reader.Fd < 0 || reader.Disk == nullptr) return false;
    if (sector > reader.Sectors || sectors > reader.Sectors - sector) return false;
    if (reader.Disk->Faults.ReadFails(reader.BaseSector + sector, sectors)) return false;
    const std::uint64_t offset = (reader.BaseSector + sector) * SectorBytes;
    const std::uint64_t bytes = std::uint64_t(sectors) * SectorBytes;
    for (std::uint64_t done = 0; done < bytes;) {
        const ssize_t n =
            pread(reader.Fd, static_cast<char*>(buffer) + done, bytes - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::uint64_t>(n);
    }
    return true;
}

int OpenHandleCount() { return static_cast<int>(openDevices.size()); }

}  // namespace zelvorin::platform
