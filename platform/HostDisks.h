// The machine of this host: its whole disks as the kernel lists them, and what holds a disk
// that the kernel will not open exclusively.
#pragma once
#include <string>

#include "platform/MachineFile.h"

namespace zelvorin::platform {

// The disks of this host from /sys/block, in a stable order: the kernel's disks by name (see
// KernelNameBefore), then loop devices that have a backing file. Ram, zram, optical, device-mapper and empty devices
// are left out. Geometry comes from the kernel's geometry query, else 255 heads by 63 sectors. A disk this process
// cannot open at all is not a drive; it is named in Machine::UnopenedDisks with the reason.
Machine DiscoverHostMachine();

// Why the kernel refuses an exclusive open of a block device: "" when it grants one (or the
// device is not a block device), else "in use: " and what holds it ("/dev/sda1 is mounted on
// /home", "/dev/sda2 is held by /dev/md0", "/dev/sda3 is swap space", or "/dev/sda is open in
// another program").
std::string ProbeDiskInUse(const std::string& devicePath);

// The order of kernel disk names in the list: drivers in alphabetical order, a driver's disks as
// it counts them (sdz before sdaa, nvme0n2 before nvme0n10, loop2 before loop10).
bool KernelNameBefore(const std::string& a, const std::string& b);

// The machine file that describes `machine`, as LoadMachine reads it back.
std::string MachineFileText(const Machine& machine);

}  // namespace zelvorin::platform
