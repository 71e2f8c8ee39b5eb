// The machine of this host: its whole disks as the kernel lists them, and what holds a disk
// that the kernel will not open exclusively.
#pragma once
#include <string>

#include "platform/MachineFile.h"

namespace zelvorin::platform {

// The disks of this host from /sys/block, in a stable order: the kernel's disks by name
// (sdb after sda, sdaa after sdz, nvme0n2 after nvme0n1), then loop devices that have a backing
// file. Ram, zram, optical, device-mapper and empty devices are left out. Geometry comes from
// the kernel's geometry query, else 255 heads by 63 sectors. A disk this process cannot open at
// all is not a drive; it is named in Machine::UnopenedDisks with the reason.
Machine DiscoverHostMachine();

// Why the kernel refuses an exclusive open of a block device: "" when it grants one (or the
// device is not a block device), else "in use: " and what holds it ("/dev/sda1 is mounted on
// /home", "/dev/sda2 is held by /dev/md0", "/dev/sda3 is swap space", or "/dev/sda is open in
// another program").
std::string ProbeDiskInUse(const std::string& devicePath);

// The machine file that describes `machine`, as LoadMachine reads it back.
std::string MachineFileText(const Machine& machine);

}  // namespace zelvorin::platform
