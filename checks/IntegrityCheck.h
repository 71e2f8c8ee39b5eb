// The integrity check of the copies: for every logical drive with a copy on a BACKUP drive it
// reads the copy's partition-table sectors, its system areas and every cluster that the copy's
// own allocation data marks as in use, and reports the copies in which a read failed. It runs
// after backups when its schedule says it is due, and at once from the integrity window's
// Check Now button. It only reads; the BACKUP drives are opened for reading.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "disk/SectorAccess.h"  // ErrorText

namespace zelvorin {

// Logical drives whose copy failed a read in the last check.
extern int BadBackupCount;
// How many times the check has actually run (not only been asked for) since the program started:
// a caller compares it before and after a run to know whether the check ran with it.
extern int IntegrityChecksRun;
// The check was started by Check Now: failures also go to the error log, cleared first.
extern bool CheckNow;
// ErrorText holds the stage text of the read in progress and, when the check ends, its result.

constexpr const char* NoErrorsFoundText = " No Errors found";
constexpr const char* DegradationAdvice =
    ". Perform a Verify on the logical drives noted to check for futher drive degradation. Backup the logical "
    "drive(s) again to relocate around newly found bad clusters.";

// Runs the check when it is due (or under CheckNow), moves the day of the next check on and
// records how long it took; the settings are saved by the caller.
void IntegrityCheck();
// Check one copy; a failed read counts the drive in BadBackupCount and names it in the result.
void CheckFatBackup(int drive);
void CheckNtfsBackup(int drive);
// Reads the copy's cluster bitmap into TargetBitmap, through the open TargetHandle. False when
// a read fails; failedSector is then the first sector of the read that failed.
[[nodiscard]] bool ReadBackupBitmap(int drive, std::uint64_t& failedSector);

// The end of every backup: the check when it is due, and the message naming the copies in which
// it found bad clusters.
void IntegrityCheckAfterBackup();
// The Check Now button: the check at once, the integrity window closed, the error log shown.
void RunCheckNow();

// What the check shows in the integrity window while it runs. A front end without that window
// leaves the hooks empty.
struct IntegrityWindowHooks {
    // The run layout: the schedule controls hidden, the result label showing its text, the
    // estimate and the elapsed time shown (the window is loaded if it is not).
    std::function<void(const std::string& result, const std::string& estimate)> ShowRunLayout;
    // Shows the window, not modal, with the Close item of its system menu greyed.
    std::function<void()> Show;
    std::function<void(const std::string&)> SetDriveText;
    std::function<void(const std::string&)> SetResultText;
    std::function<void(const std::string&)> SetElapsedText;
    std::function<void()> Close;
};
void SetIntegrityWindowHooks(IntegrityWindowHooks hooks);

}  // namespace zelvorin
