/*
 * Reports what signatures a machine's physical drive holds, using libblkid. ProbePhysicalDrive
 * checks that the drive exists and that the machine's fault map lets its first and last 2048
 * sectors be read, then hands the drive's host path to ProbePath. ProbePath runs the superblock
 * and partition chains over the whole file and keeps one entry per kind and type found. Any
 * failure is returned as text in Error, with Probed left false.
 */
#include "platform/DiskProbe.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/MachineFile.h"

namespace zelvorin::platform {
namespace {

// The areas the probing library reads on every disk: signatures sit near the start (partition
// tables, most superblocks, LVM labels) or near the end (GPT backup header, RAID superblocks).
constexpr std::uint64_t ProbedAreaSectors = 2048;  // 1 MiB

// Empty when the probe has no value of that name, so a missing TYPE or LABEL reads as "".
std::string Value(blkid_probe probe, const char* name) {
    const char* data = nullptr;
    if (blkid_probe_lookup_value(probe, name, &data, nullptr) != 0 || data == nullptr) return {};
    return data;
}

// Frees the probe on every return path of ProbePath; it cannot be copied, so the probe is freed
// only once.
class ProbeHandle {
public:
    explicit ProbeHandle(blkid_probe p) : p_(p) {}
    ~ProbeHandle() {
        if (p_) blkid_free_probe(p_);
    }
    ProbeHandle(const ProbeHandle&) = delete;
    ProbeHandle& operator=(const ProbeHandle&) = delete;
    blkid_probe get() const { return p_; }

private:
    blkid_probe p_;
};

DiskProbeResult ProbePath(const std::string& path) {
    DiskProbeResult result;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.Error = "cannot open " + path + ": " + std::strerror(errno);
        return result;
    }
    ProbeHandle probe(blkid_new_probe());
    // Offset 0 and size 0 make the probe cover the whole device or file.
    if (!probe.get() || blkid_probe_set_device(probe.get(), fd, 0, 0) != 0) {
        close(fd);
        result.Error = "the probing library cannot read " + path;
        return result;
    }
    blkid_probe_enable_superblocks(probe.get(), 1);
    blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_TYPE | BLKID_SUBLKS_LABEL | BLKID_SUBLKS_USAGE);
    blkid_probe_enable_partitions(probe.get(), 1);
    blkid_probe_set_partitions_flags(probe.get(), BLKID_PARTS_ENTRY_DETAILS);
    // Every signature the chains find, one step each; a disk can hold more than one (a
    // partition table beside a whole-disk file system, stale signatures of an earlier use).
    int step = 0;
    int rc = 0;
    // rc is tested before the step count, so stopping at 64 steps leaves rc at 0 and the probe
    // still counts as done; 1 means no more signatures.
    while ((rc = blkid_do_probe(probe.get())) == 0 && step++ < 64) {
        DiskSignature s;
        const std::string pt = Value(probe.get(), "PTTYPE");
        if (!pt.empty()) {
            s.PartitionTable = true;
            s.Type = pt;
            // The library's count can be negative on error, so it is clamped to 0.
            if (blkid_partlist list = blkid_probe_get_partitions(probe.get()))
                s.Partitions = std::max(0, blkid_partlist_numof_partitions(list));
        } else {
            s.Type = Value(probe.get(), "TYPE");
            s.Usage = Value(probe.get(), "USAGE");
            s.Label = Value(probe.get(), "LABEL");
        }
        // A find with no type is of no use to the caller and is skipped.
        if (s.Type.empty()) continue;
        // Duplicates are matched on kind and type only, so the first find wins: a second ext4
        // signature with another label is dropped.
        const bool seen = std::any_of(result.Signatures.begin(), result.Signatures.end(), [&](const DiskSignature& o) {
            return o.PartitionTable == s.PartitionTable && o.Type == s.Type;
        });
        if (!seen) result.Signatures.push_back(s);
    }
    close(fd);
    // A read error mid-probe discards whatever was gathered.
    if (rc < 0) {
        result.Signatures.clear();
        result.Error = "the probing library could not read " + path;
        return result;
    }
    result.Probed = true;
    return result;
}

}  // namespace

DiskProbeResult ProbePhysicalDrive(int device) {
    const Machine& machine = CurrentMachine();
    if (device < 0 || device >= static_cast<int>(machine.PhysicalDrives.size())) {
        DiskProbeResult result;
        result.Error = "the machine has no physical drive " + std::to_string(device);
        return result;
    }
    const MachineDisk& disk = machine.PhysicalDrives[device];
    const std::uint64_t sectors = disk.SizeBytes / 512;
    // For 10000 sectors, head is 2048 and the tail starts at 7952; for 1000 sectors, both areas
    // cover sectors 0 to 999.
    const std::uint64_t head = std::min(sectors, ProbedAreaSectors);
    const std::uint64_t tailStart = sectors > ProbedAreaSectors ? sectors - ProbedAreaSectors : 0;
    if ((head > 0 && disk.Faults.ReadFails(0, head)) ||
        (sectors > tailStart && disk.Faults.ReadFails(tailStart, sectors - tailStart))) {
        DiskProbeResult result;
        result.Error = "a read of its first or last MiB fails";
        return result;
    }
    return ProbePath(disk.Path);
}

}  // namespace zelvorin::platform
