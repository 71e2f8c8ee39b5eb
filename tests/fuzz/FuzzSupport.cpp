/*
 * Gives each fuzz program a private scratch folder and turns fuzz input into disk images inside
 * it. ParseSparseDisk reads the input as a sector count plus sector records, WriteSparseImage lays
 * those records into an image file of that size, and BuildMachine installs one or more such images
 * as physical drives and builds the drive model from them, so the programs call them in that
 * order. ReadWholeFile lets a program compare an image before and after an operation. The scratch
 * folder and the fake clock are created once per process and shared by every run; each
 * BuildMachine call replaces the installed machine.
 */
#include "tests/fuzz/FuzzSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

#include "operations/FileSystemTables.h"
#include "platform/Clock.h"
#include "platform/MachineFile.h"
#include "platform/AppPaths.h"
#include "shell/DriveModel.h"

namespace zelvorin::fuzzing {

// The fuzz programs have no main of their own: the file systems' tables are connected while the
// program is initialised.
namespace {
[[maybe_unused]] const bool fileSystemsConnected = (ConnectFileSystemTables(), true);
}  // namespace


const std::string& ScratchFolder() {
    // The lambda runs only once, so every file of the process lands in the same folder.
    static const std::string folder = [] {
        std::string base = "/tmp";
        if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp)
            base = tmp;
        else if (access("/dev/shm", W_OK) == 0)
            base = "/dev/shm";
        std::string path = base + "/zelvorin-fuzz-XXXXXX";
        // mkdtemp fills in the XXXXXX in place and creates the folder. When that fails there is
        // nowhere to write, so the run throws.
        if (mkdtemp(path.data()) == nullptr) throw std::runtime_error("no scratch folder");
        return path;
    }();
    return folder;
}

std::string WriteScratchFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::string path = ScratchFolder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

namespace {
std::uint32_t Le32At(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
}  // namespace

SparseDisk ParseSparseDisk(const std::uint8_t* data, std::size_t size) {
    SparseDisk disk;
    disk.Sectors = 1;
    if (size < 4) return disk;
    const std::uint32_t sectors = Le32At(data);
    // A count of 0 becomes 1, so the modulo below never divides by zero. Counts above
    // MaxSparseSectors are capped.
    disk.Sectors = sectors == 0 ? 1 : (sectors > MaxSparseSectors ? MaxSparseSectors : sectors);
    // at starts at 4 and size is at least 4, so size - at cannot wrap. A 1036-byte input gives two
    // records, at 4 and at 520, and leftover bytes shorter than a record are ignored.
    for (std::size_t at = 4; size - at >= 4 + 512; at += 4 + 512)
        disk.Records.emplace_back(Le32At(data + at) % disk.Sectors,
                                  std::vector<std::uint8_t>(data + at + 4, data + at + 4 + 512));
    return disk;
}

std::string WriteSparseImage(const std::string& name, const SparseDisk& disk) {
    const std::string path = ScratchFolder() + "/" + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write " + path);
    // Sizing the file first makes every sector that no record names read as zeros.
    if (ftruncate(fd, off_t(disk.Sectors) * 512) != 0) throw std::runtime_error("cannot size " + path);
    // Records are written in order, so a later record for the same sector overwrites an earlier
    // one.
    for (const auto& [sector, bytes] : disk.Records)
        if (pwrite(fd, bytes.data(), bytes.size(), off_t(sector) * 512) != ssize_t(bytes.size()))
            throw std::runtime_error("cannot write " + path);
    close(fd);
    return path;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool BuildMachine(const std::vector<std::string>& images) {
    // The clock is static, so every run sees the same starting time.
    static platform::FakeClock clock(36525.5, 1000);
    platform::SetClockSource(&clock);
    SetAppPath(ScratchFolder());
    // Removes the settings and logs an earlier run left, so each build starts as a first start-up.
    for (const char* name : {"Zelvorin.ini", "ERRORNT.LOG", "ZELVAN.LOG"})
        unlink((ScratchFolder() + "/" + name).c_str());
    platform::Machine machine;
    machine.FilePath = ScratchFolder() + "/machine.ini";
    for (const std::string& image : images) {
        platform::MachineDisk disk;
        disk.Path = image;
        struct stat st {};
        // An image that cannot be stat'ed stops the build.
        if (stat(image.c_str(), &st) != 0) return false;
        disk.SizeBytes = static_cast<std::uint64_t>(st.st_size);
        // With 16 heads of 63 sectors a cylinder is 516,096 bytes. A 32 MiB image gives 65
        // cylinders, and the last 8,192 bytes are left out of the geometry.
        disk.Cylinders = disk.SizeBytes / (512ull * disk.Heads * disk.SectorsPerTrack);
        machine.PhysicalDrives.push_back(disk);
    }
    platform::SetMachine(machine);
    ResetDriveModel();
    // Any result other than Built, including a model with no drive, counts as failure.
    return BuildDriveModel() == DriveModelResult::Built;
}

}  // namespace zelvorin::fuzzing
