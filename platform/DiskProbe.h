// What a disk holds, as the host's probing library (libblkid) sees it: partition tables, file
// systems with their labels, volume-manager and RAID members, encrypted volumes. The pairing
// asks before it makes a disk a BACKUP drive, so that nothing of the user's is written over
// unseen.
#pragma once
#include <string>
#include <vector>

namespace zelvorin::platform {

// One signature found on the disk.
struct DiskSignature {
    bool PartitionTable = false;  // a partition table (Type "dos", "gpt", ...)
    std::string Usage;            // of anything else: "filesystem", "raid", "crypto", "other"
    std::string Type;             // "ext4", "vfat", "LVM2_member", "linux_raid_member", "swap", ...
    std::string Label;            // the volume label, empty when none
    int Partitions = 0;           // entries of a partition table
};

struct DiskProbeResult {
    bool Probed = false;  // false: the disk could not be opened or read (Error says why)
    std::string Error;
    std::vector<DiskSignature> Signatures;
};

// Probes physical drive `device` of the machine (its image file or block device). The probing
// library reads the areas where signatures live, the first and the last MiB of the disk; a read
// that the machine's fault map makes fail there fails the probe, as on a real disk.
DiskProbeResult ProbePhysicalDrive(int device);

}  // namespace zelvorin::platform
