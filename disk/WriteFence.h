// The write fence: every operation that writes to a disk first declares the sectors it owns,
// drive by drive (a backup: its copy's region on the BACKUP drive; a restore: the DOS partition;
// the loader: sector 0 of the paired BACKUP drives). The sector layer refuses any write outside
// the innermost declared fence before it reaches the device, and records the refusal in the
// error log, so that a damaged boot sector, FAT or geometry ends as an error-log entry and never
// as a write into a neighbouring partition, region or partition table. With no fence declared
// nothing may be written at all.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zelvorin {

// Drives are named by DriveNumber (device number + 1), as everywhere in the drive model.
constexpr int DisketteDriveNumber = 0;

struct FenceRange {
    int DriveNumber = 0;
    std::uint64_t FirstSector = 0;
    std::uint64_t SectorCount = 0;
};

class WriteFence {
public:
    // Declares an empty fence for the named operation ("C: backup", "loader"); it is the one in
    // force until it is destroyed, when the fence declared before it is in force again.
    explicit WriteFence(std::string operation);
    ~WriteFence();
    WriteFence(const WriteFence&) = delete;
    WriteFence& operator=(const WriteFence&) = delete;

    // Adds sectors [first, first + count) of a drive; a count of 0 adds nothing.
    WriteFence& Allow(int driveNumber, std::uint64_t first, std::uint64_t count);
    // Adds every sector of a drive.
    WriteFence& AllowWholeDrive(int driveNumber);

    bool Covers(int driveNumber, std::uint64_t first, std::uint64_t count) const;
    const std::string& Operation() const { return operation_; }

private:
    std::string operation_;
    std::vector<FenceRange> ranges_;
    WriteFence* previous_ = nullptr;
};

// A write the fence refused.
struct FenceRefusal {
    std::string Operation;  // the fence in force, or "no operation"
    int DriveNumber = 0;
    std::uint64_t FirstSector = 0;
    std::uint64_t SectorCount = 0;
};

// Puts the fence in front of every device write of this process (done by OpenDrive; repeating
// it is harmless).
void InstallWriteFence();

// Whether a write of those sectors would pass the fence in force now.
bool WriteAllowed(int driveNumber, std::uint64_t first, std::uint64_t count);

// The refusals since the last call, and forgets them. When the environment names a refusal
// report file (ZELVORIN_FENCE_REPORT), every process appends its refusals to it, and this call
// also returns and clears those of other processes (the console program run by a test).
std::vector<FenceRefusal> TakeFenceRefusals();

}  // namespace zelvorin
