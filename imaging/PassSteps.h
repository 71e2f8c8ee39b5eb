// Steps that the FAT and the NTFS engines take alike: the words of a verify pass, the start of
// a read-back pass, the history a backup leaves, and the verified mark of a scanned region.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zelvorin {

// The status texts of a copy of LogicalDrives[CurDrive]: "Backing up Logical drive C: on
// physical drive number 2" and "Backing up a MSDOS partition", or when restoring "Restoring
// Logical drive C: from physical drive number 2" and "Restoring a NTFS partition".
void ShowCopyStatus(const std::string& partitionText);
// "Verifying Logical drive C: on physical drive number 2" for LogicalDrives[CurDrive].
std::string VerifyingText();
// Status texts and counters of a read-back pass over ClustersToDo clusters; `partitionText`
// is "Verifying a MSDOS partition" or "Verifying a NTFS partition".
void StartReadBackPass(const std::string& partitionText);
// Whole seconds since a tick count, rounded.
std::int32_t SecondsSince(std::uint32_t startTicks);
// After a backup of LogicalDrives[CurDrive]: its duration, the run's time stamp, the used
// clusters at backup, and the flags BackedUp and Verified. Nothing when restoring.
void RecordBackupHistory(std::uint32_t startTicks);
// After a region scan: bit 0x10 in the region's table sector (sector 1 for the first region)
// through TargetHandle, and the scan's duration.
void MarkRegionVerified(std::uint32_t startTicks);
// A logical drive whose copy would land on a drive that is not a BACKUP drive of its own (no
// BACKUP drive, the DOS drive itself, a drive classified otherwise): one error-log entry, and
// the pass ends before it opens a drive.
struct LogicalDrive;
void RecordUnsoundPairing(const LogicalDrive& d);
// Whether the pass may write sectors [sector, sector + count) of its destination (the copy's
// region when backing up or verifying, the DOS partition when restoring), as its write fence
// declares them. A place outside is one error-log entry naming what was to be written there
// ("FAT outside the region"), and false: the caller writes nothing there.
bool DestinationPlaceOwned(std::uint64_t sector, std::uint64_t count, const char* what, std::int64_t cluster = 0);
// Reads a piece of the region's system area through TargetHandle (into `bytes` when given); a
// failure is recorded in the error log with the stage's words.
bool ReadSystemArea(std::uint64_t sector, std::uint32_t count, const char* failureText,
                    std::vector<std::uint8_t>* bytes = nullptr);

}  // namespace zelvorin
