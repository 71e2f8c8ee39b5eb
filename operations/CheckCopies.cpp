/*
 * Thin wrappers for the integrity window: each puts what the check or comparison reads into
 * Options, runs it, and, for the schedule and Check Now, saves the settings.
 */
#include "operations/CheckCopies.h"

#include "checks/IntegrityCheck.h"
#include "checks/PartitionCompare.h"
#include "disk/LogicalDrives.h"
#include "platform/Clock.h"
#include "platform/DateSerial.h"
#include "state/Settings.h"

namespace zelvorin {

int CheckCopiesNow() {
    RunCheckNow();
    SaveSettings();
    return BadBackupCount;
}

void ScheduleIntegrityCheck(std::int16_t option, double nextDay) {
    Options.IntOption = option;
    // A nextDay of 0 stays 0, so no next check is scheduled.
    Options.IntTime = nextDay != 0 ? platform::WholeDays(nextDay) : 0;
    SaveSettings();
}

bool CompareDriveWithCopy(int drive) {
    if (drive < 0 || drive >= LogicalDriveCount) return false;
    Options.LogIndex = static_cast<std::int16_t>(drive);
    return ComparePartition();
}

}  // namespace zelvorin
