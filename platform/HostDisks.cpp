/*
 * Finds the host's whole disks under /sys/block and describes them as a Machine, then writes that
 * Machine out as settings-file text. DiscoverHostMachine filters the sysfs names, sorts them with
 * KernelNameBefore with loop devices last, and reads each disk's size and removable flag. It opens
 * the node for its geometry and asks ProbeDiskInUse what holds it. ProbeDiskInUse first tries an
 * exclusive open. Only when that fails with EBUSY does it read /proc/self/mountinfo, /proc/swaps
 * and the sysfs holders folders to name the mounts, swap areas or mapped devices behind the disk
 * and its partitions. MachineFileText turns the result into sections of key=value lines.
 */
#include "platform/HostDisks.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zelvorin::platform {
namespace fs = std::filesystem;

namespace {

const fs::path SysBlock = "/sys/block";

// A missing or unreadable file gives "", because getline on a failed stream leaves the line empty.
std::string ReadLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// rfind starting at position 0 can only match there, so this is a prefix test.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The error_code overload turns a permission error into false instead of an exception.
bool Exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// "cciss!c0d0" names the node /dev/cciss/c0d0.
std::string DeviceNode(std::string name) {
    std::replace(name.begin(), name.end(), '!', '/');
    return "/dev/" + name;
}

// Whole disks Zelvorin may treat as drives: not memory, optical or mapped devices, and loop
// devices only while a file backs them.
bool IsCandidateDisk(const std::string& name) {
    if (StartsWith(name, "ram") || StartsWith(name, "zram") || StartsWith(name, "dm-") || StartsWith(name, "sr"))
        return false;
    // SCSI peripheral type 5: a CD or DVD drive.
    if (ReadLine(SysBlock / name / "device" / "type") == "5") return false;
    if (StartsWith(name, "loop")) return Exists(SysBlock / name / "loop" / "backing_file");
    return true;
}

// The partitions the kernel lists for a disk ("sda1", "nvme0n1p2"), from its sysfs folder.
std::vector<std::string> PartitionsOf(const fs::path& disk) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(disk, error))
        if (Exists(entry.path() / "partition")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end(), KernelNameBefore);
    return names;
}

// The sysfs folder of a device node, through its device number (/sys/dev/block/MAJ:MIN): a
// disk's, or a partition's inside its disk's.
fs::path SysfsFolderOf(dev_t device) {
    std::error_code error;
    const fs::path link = "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    const fs::path real = fs::canonical(link, error);
    return error ? fs::path() : real;
}

std::string UnescapeMountPath(const std::string& text) {
    // The kernel writes blanks, tabs, newlines and backslashes in mount points as \ooo.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // All three octal digits must follow the backslash; "\040" gives 0*64 + 4*8 + 0 = 32, a
        // blank. A shorter or non-octal tail is copied as it stands.
        if (text[i] == '\\' && i + 3 < text.size() && IsOctal(text[i + 1]) && IsOctal(text[i + 2]) &&
            IsOctal(text[i + 3])) {
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

struct Mount {
    std::string Device;  // "maj:min"
    std::string Source;  // device path as mounted
    std::string Folder;
};

// mountinfo lines give the mount ID, parent ID, "maj:min", root and mount point, then optional
// tags up to "-", then the filesystem type and source. Lines with fewer than five fields are
// skipped.
std::vector<Mount> ReadMounts() {
    std::vector<Mount> mounts;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, folder, word;
        if (!(fields >> id >> parent >> device >> root >> folder)) continue;
        // Skips the optional tags so that type and source are read after the "-" separator.
        while (fields >> word && word != "-") {
        }
        std::string type, source;
        fields >> type >> source;
        mounts.push_back({device, source, UnescapeMountPath(folder)});
    }
    return mounts;
}

std::vector<std::string> ReadSwaps() {
    std::vector<std::string> swaps;
    std::ifstream in("/proc/swaps");
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string path;
        // Only the first column, the swap file or device path, is kept; it uses the same octal
        // escapes as mount points.
        if (fields >> path) swaps.push_back(UnescapeMountPath(path));
    }
    return swaps;
}

// Besides an exact text match, only absolute paths are compared by file identity. A path that no
// longer exists gives false through the error_code.
bool SameNode(const std::string& path, const std::string& node) {
    if (path == node) return true;
    std::error_code error;
    return !path.empty() && path[0] == '/' && fs::equivalent(path, node, error);
}

// How a holder device is known to people: a device-mapper device by its mapped name.
std::string HolderName(const std::string& holder) {
    const std::string mapped = ReadLine(SysBlock / holder / "dm" / "name");
    return mapped.empty() ? DeviceNode(holder) : "/dev/mapper/" + mapped;
}

// What holds one block device (the disk or one of its partitions), or "".
std::string DescribeHolder(const fs::path& sysfs, const std::string& name, const std::vector<Mount>& mounts,
                           const std::vector<std::string>& swaps) {
    const std::string node = DeviceNode(name);
    // The sysfs "dev" file holds "maj:min", the same form as the mountinfo device field, so a
    // mount is matched even when its source path differs from the node name.
    const std::string device = ReadLine(sysfs / "dev");
    for (const Mount& m : mounts)
        if ((!device.empty() && m.Device == device) || SameNode(m.Source, node))
            return node + " is mounted on " + m.Folder;
    for (const std::string& swap : swaps)
        if (SameNode(swap, node)) return node + " is swap space";
    std::error_code error;
    // The loop returns on its first entry, so only the first holder is reported.
    for (const auto& holder : fs::directory_iterator(sysfs / "holders", error)) {
        const std::string held = holder.path().filename().string();
        std::string text = node + " is held by " + HolderName(held);
        const std::string heldDevice = ReadLine(SysBlock / held / "dev");
        // A holder that is itself mounted, such as a mapped device, is reported with its mount
        // folder.
        for (const Mount& m : mounts)
            if (!heldDevice.empty() && m.Device == heldDevice) return text + ", mounted on " + m.Folder;
        return text;
    }
    return {};
}

}  // namespace

// Splits both names into runs of digits and non-digits and compares them run by run. "sda2" vs
// "sda10": "sda" ties, then "2" is shorter than "10", so true.
bool KernelNameBefore(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = std::isdigit(static_cast<unsigned char>(a[i]));
        const bool digitB = std::isdigit(static_cast<unsigned char>(b[j]));
        // Where one name has a digit and the other a letter, the digit sorts first.
        if (digitA != digitB) return digitA;
        // digitA equals digitB at this point, so one run end rule serves both names.
        auto end = [&](const std::string& s, std::size_t k) {
            while (k < s.size() && bool(std::isdigit(static_cast<unsigned char>(s[k]))) == (digitA)) ++k;
            return k;
        };
        const std::size_t endA = end(a, i), endB = end(b, j);
        std::string runA = a.substr(i, endA - i), runB = b.substr(j, endB - j);
        if (digitA) {
            // Strips leading zeros but keeps at least one digit: "000" becomes "0" and "007"
            // becomes "7".
            runA.erase(0, std::min(runA.find_first_not_of('0'), runA.size() - 1));
            runB.erase(0, std::min(runB.find_first_not_of('0'), runB.size() - 1));
        }
        // Numbers by value; the letters that count disks of one driver (sd, vd, xvd ...) by
        // length first, so that sdz comes before sdaa; different drivers in alphabetical order.
        const bool counted = digitA || runA.compare(0, 2, runB, 0, 2) == 0;
        // "sdz" vs "sdaa": both runs begin with "sd", so the length decides, 3 < 4, and true is
        // returned.
        if (counted && runA.size() != runB.size()) return runA.size() < runB.size();
        if (runA != runB) return runA < runB;
        i = endA;
        j = endB;
    }
    // When all runs so far are equal, the name with less left over comes first; identical names
    // give false, as a strict ordering needs.
    return a.size() - i < b.size() - j;
}

std::string ProbeDiskInUse(const std::string& devicePath) {
    struct stat st {};
    if (stat(devicePath.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return {};
    // On Linux, O_EXCL on a block device fails with EBUSY while it is mounted or claimed by the
    // kernel. A successful open means nothing holds it.
    const int fd = open(devicePath.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return {};
    }
    // Other failures, such as lacking permission, return "", so the disk is not marked in use.
    if (errno != EBUSY) return {};
    const fs::path disk = SysfsFolderOf(st.st_rdev);
    const std::vector<Mount> mounts = ReadMounts();
    const std::vector<std::string> swaps = ReadSwaps();
    std::vector<std::string> holders;
    if (!disk.empty()) {
        const std::string name = disk.filename().string();
        if (std::string h = DescribeHolder(disk, name, mounts, swaps); !h.empty()) holders.push_back(h);
        for (const std::string& partition : PartitionsOf(disk))
            if (std::string h = DescribeHolder(disk / partition, partition, mounts, swaps); !h.empty())
                holders.push_back(h);
    }
    // Busy, yet no mount, swap area or holder names it.
    if (holders.empty()) return "in use: " + devicePath + " is open in another program";
    std::string text = "in use: " + holders[0];
    for (std::size_t i = 1; i < holders.size(); ++i) text += "; " + holders[i];
    return text;
}

Machine DiscoverHostMachine() {
    std::vector<std::string> disks, loops;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(SysBlock, error)) {
        const std::string name = entry.path().filename().string();
        if (!IsCandidateDisk(name)) continue;
        (StartsWith(name, "loop") ? loops : disks).push_back(name);
    }
    std::sort(disks.begin(), disks.end(), KernelNameBefore);
    std::sort(loops.begin(), loops.end(), KernelNameBefore);
    disks.insert(disks.end(), loops.begin(), loops.end());

    Machine machine;
    for (const std::string& name : disks) {
        std::uint64_t sectors = 0;
        try {
            // sysfs gives the size in 512-byte units; an empty or non-numeric text makes stoull
            // throw, and the disk is skipped.
            sectors = std::stoull(ReadLine(SysBlock / name / "size"));
        } catch (const std::exception&) {
            continue;
        }
        if (sectors == 0) continue;  // a reader without a medium, an unconfigured device
        MachineDisk disk;
        disk.Path = DeviceNode(name);
        disk.BlockDevice = true;
        disk.SizeBytes = sectors * 512;
        disk.MediaType = ReadLine(SysBlock / name / "removable") == "1" ? MediaRemovable : MediaFixed;
        // 255 heads and 63 sectors per track apply unless the kernel reports a usable geometry.
        disk.Heads = 255;
        disk.SectorsPerTrack = 63;
        const int fd = open(disk.Path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            // A disk that cannot be opened is left out of PhysicalDrives and recorded with the
            // system error text.
            machine.UnopenedDisks.push_back(disk.Path + ": " + std::strerror(errno));
            continue;
        }
        hd_geometry geo{};
        // The kernel geometry is taken only with nonzero heads and sectors, and at most 63 sectors
        // per track.
        if (ioctl(fd, HDIO_GETGEO, &geo) == 0 && geo.heads && geo.sectors && geo.sectors <= 63) {
            disk.Heads = geo.heads;
            disk.SectorsPerTrack = geo.sectors;
        }
        close(fd);
        // Integer division drops a partial cylinder: 500107862016 bytes / (512 * 255 * 63 =
        // 8225280) gives 60801.
        disk.Cylinders = disk.SizeBytes / (512ull * disk.Heads * disk.SectorsPerTrack);
        disk.InUse = ProbeDiskInUse(disk.Path);
        // Disks past the 48th are still probed but not kept.
        if (machine.PhysicalDrives.size() < 48) machine.PhysicalDrives.push_back(disk);
    }
    machine.FromHost = true;
    return machine;
}

// PhysicalDrive sections are numbered from 0 in list order, followed by an optional [A:] diskette,
// folder mounts by letter, and the unopened disks as comment lines only.
std::string MachineFileText(const Machine& machine) {
    std::ostringstream out;
    out << "; The disks of this host as the kernel lists them. Saved as machine.ini in the settings\n"
           "; folder (or named by --machine or ZELVORIN_MACHINE) it fixes which disks Zelvorin sees.\n";
    auto writeDisk = [&](const MachineDisk& disk) {
        out << "Path=" << disk.Path << "\nHeads=" << disk.Heads << "\nSectorsPerTrack=" << disk.SectorsPerTrack
            << "\nCylinders=" << disk.Cylinders
            << "\nMedia=" << (disk.MediaType == MediaRemovable ? "Removable" : "Fixed") << "\n";
        // The in-use explanation is written as a comment line under its disk's keys.
        if (!disk.InUse.empty()) out << "; " << disk.InUse << "\n";
    };
    for (std::size_t n = 0; n < machine.PhysicalDrives.size(); ++n) {
        out << "\n[PhysicalDrive" << n << "]\n";
        writeDisk(machine.PhysicalDrives[n]);
    }
    if (machine.Diskette) {
        out << "\n[A:]\n";
        writeDisk(*machine.Diskette);
    }
    for (const auto& [letter, folder] : machine.Mounts) out << "\n[" << letter << ":]\nMount=" << folder << "\n";
    for (const std::string& unopened : machine.UnopenedDisks)
        out << "\n; not listed, cannot be opened: " << unopened << "\n";
    return out.str();
}

}  // namespace zelvorin::platform
