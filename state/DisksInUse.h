// Disks that something else holds (a mounted partition, a RAID or LVM member, another program)
// are read where the kernel shares them and never written: the operations that would write one
// refuse before they start, naming what holds it.
#pragma once
#include <string>
#include <vector>

namespace zelvorin {

// The refusal for the first of these physical drives (DriveNumber, 1-based) that is in use:
// "Drive 1 (/dev/sda) in use: /dev/sda1 is mounted on /home. Zelvorin does not write a disk in
// use."; "" when all are free.
std::string InUseRefusal(const std::vector<int>& driveNumbers);

// The drives a restore of the selected logical drives writes (their DOS drives).
std::vector<int> RestoreTargets();
// The drives a backup of the selected logical drives writes (their BACKUP drives).
std::vector<int> BackupTargets();
// The drive that holds logical drive `index` (its DOS drive), and the drive of its copy.
std::vector<int> DosDriveOf(int index);
std::vector<int> BackupDriveOf(int index);

}  // namespace zelvorin
