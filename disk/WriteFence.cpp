/*
 * Keeps the fences as a stack linked through current and each fence's previous_, with the newest
 * in force. InstallWriteFence puts Gate in front of the platform's writes: Gate turns the write's
 * spot into a drive number and passes the write only when the fence in force covers it. Each
 * refusal goes into a process-wide list, into the report file named by ZELVORIN_FENCE_REPORT and
 * into the disk error log. TakeFenceRefusals returns that list together with other processes'
 * lines from the file, then empties both.
 */
#include "disk/WriteFence.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "disk/LogicalDrives.h"
#include "disk/DiskErrors.h"
#include "platform/DeviceIo.h"

namespace zelvorin {
namespace {

// Null when no fence is declared, which makes WriteAllowed refuse every write.
WriteFence* current = nullptr;
std::vector<FenceRefusal> refusals;

const char* ReportPath() {
    // An unset or empty variable means no report file is kept.
    const char* path = std::getenv("ZELVORIN_FENCE_REPORT");
    return path && *path ? path : nullptr;
}

void Report(const FenceRefusal& r) {
    const char* path = ReportPath();
    if (!path) return;
    if (std::FILE* f = std::fopen(path, "a")) {
        // One tab-separated line per refusal: process id, drive number, first sector, count,
        // operation; TakeFenceRefusals reads them back in that order.
        std::fprintf(f, "%ld\t%d\t%llu\t%llu\t%s\n", static_cast<long>(getpid()), r.DriveNumber,
                     static_cast<unsigned long long>(r.FirstSector), static_cast<unsigned long long>(r.SectorCount),
                     r.Operation.c_str());
        std::fclose(f);
    }
}

void Refuse(int driveNumber, std::uint64_t first, std::uint64_t count) {
    FenceRefusal r{current ? current->Operation() : "no operation", driveNumber, first, count};
    refusals.push_back(r);
    Report(r);
    ReportDiskError(CurDrive, driveNumber, "Write fence", 0, static_cast<std::int64_t>(first),
                    "Refused outside " + r.Operation);
}

bool Gate(const platform::WriteSpot& spot) {
    // The diskette is drive 0; physical drive n is drive n + 1.
    const int driveNumber = spot.Diskette ? DisketteDriveNumber : spot.PhysicalDrive + 1;
    if (WriteAllowed(driveNumber, spot.FirstSector, spot.SectorCount)) return true;
    Refuse(driveNumber, spot.FirstSector, spot.SectorCount);
    return false;
}

}  // namespace

WriteFence::WriteFence(std::string operation) : operation_(std::move(operation)), previous_(current) {
    InstallWriteFence();
    current = this;
}

WriteFence::~WriteFence() {
    // Fences are scoped objects and end in the reverse order of their declaration.
    if (current == this) current = previous_;
}

WriteFence& WriteFence::Allow(int driveNumber, std::uint64_t first, std::uint64_t count) {
    if (count != 0) ranges_.push_back({driveNumber, first, count});
    return *this;
}

// The count of UINT64_MAX stays in range because Covers clamps each range's end.
WriteFence& WriteFence::AllowWholeDrive(int driveNumber) { return Allow(driveNumber, 0, UINT64_MAX); }

bool WriteFence::Covers(int driveNumber, std::uint64_t first, std::uint64_t count) const {
    if (count == 0) return true;
    // A transfer that would run past the last sector number is refused.
    if (first > UINT64_MAX - count) return false;
    // Ranges may touch or overlap; the transfer passes when their union covers it.
    std::uint64_t next = first;
    const std::uint64_t end = first + count;
    bool grew = true;
    // Each pass moves next to the end of any range holding it, so the order of the ranges does not
    // matter; e.g. ranges [0,10) and [10,20) take a write of [5,15) to 10 and then to 20, and it
    // passes. A pass that extends nothing ends the loop.
    while (next < end && grew) {
        grew = false;
        for (const FenceRange& r : ranges_) {
            if (r.DriveNumber != driveNumber) continue;
            // A range end that would overflow is clamped to UINT64_MAX.
            const std::uint64_t rangeEnd = r.FirstSector + std::min(r.SectorCount, UINT64_MAX - r.FirstSector);
            if (r.FirstSector <= next && next < rangeEnd) {
                next = rangeEnd;
                grew = true;
            }
        }
    }
    return next >= end;
}

void InstallWriteFence() { platform::SetWriteGate(&Gate); }

bool WriteAllowed(int driveNumber, std::uint64_t first, std::uint64_t count) {
    return current && current->Covers(driveNumber, first, count);
}

std::vector<FenceRefusal> TakeFenceRefusals() {
    std::vector<FenceRefusal> taken;
    taken.swap(refusals);
    if (const char* path = ReportPath()) {
        std::ifstream in(path);
        std::string line;
        const long self = static_cast<long>(getpid());
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            long pid = 0;
            FenceRefusal r;
            if (!(fields >> pid >> r.DriveNumber >> r.FirstSector >> r.SectorCount)) continue;
            // This process's refusals are already in taken from the in-memory list.
            if (pid == self) continue;  // already in the list above
            // Skips the tab before the operation name.
            fields.get();
            std::getline(fields, r.Operation);
            taken.push_back(r);
        }
        in.close();
        // Truncating clears the refusals of every process, this one's included.
        std::ofstream(path, std::ios::trunc);
    }
    return taken;
}

}  // namespace zelvorin
