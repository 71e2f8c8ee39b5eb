/*
 * Connects the schedule window and timer to the stored schedule: every choice is stored through
 * one path, and a tick that ran a backup saves an outcome line for the user.
 */
#include "operations/ChangeSchedule.h"

#include "checks/IntegrityCheck.h"
#include "disk/LogicalDrives.h"
#include "platform/Clock.h"
#include "schedule/Schedule.h"
#include "schedule/UnattendedNews.h"
#include "state/Settings.h"

namespace zelvorin {

void ApplyScheduleChoice(const ScheduleChoice& choice) { StoreScheduleChoice(choice); }

bool MarkDriveForAutomatic(int drive, bool on) {
    if (drive < 0 || drive >= LogicalDriveCount || (on && !CanMarkForAutomatic(drive))) return false;
    ScheduleChoice choice = CurrentScheduleChoice();
    // For drive 3 with two marks stored, the list grows to four and the new third mark is false.
    if (choice.Marks.size() <= std::size_t(drive)) choice.Marks.resize(std::size_t(drive) + 1, false);
    choice.Marks[std::size_t(drive)] = on;
    ApplyScheduleChoice(choice);
    return true;
}

TickResult TickSchedule(ScheduleWindows& windows) {
    TickResult result;
    const double start = platform::Now();
    // The count is read before the tick, so a rise afterwards shows that an integrity check ran
    // with the backup.
    const int checks = IntegrityChecksRun;
    result.Outcome = ScheduleTick(windows);
    if (result.Outcome == TickOutcome::Ran || result.Outcome == TickOutcome::RanLate) {
        // The integrity check that runs with a backup is part of what the user is told.
        result.Unattended = UnattendedOutcomeText(start, IntegrityChecksRun != checks);
        SaveUnattendedOutcome(result.Unattended);
    } else if (result.Outcome == TickOutcome::NotOffered) {
        Reschedule();
        SaveSettings();
    }
    return result;
}

}  // namespace zelvorin
