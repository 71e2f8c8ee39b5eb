// The automatic backup schedule, from either front end: the schedule window's Apply, a drive
// marked for automatic backup, and one tick of the schedule's timer with what a run the tick
// started leaves for the user.
#pragma once
#include <string>

#include "schedule/ScheduleChoice.h"
#include "operations/ScheduledRun.h"

namespace zelvorin {

// Apply: the choice becomes the schedule and is saved.
void ApplyScheduleChoice(const ScheduleChoice& choice);

// Marks or unmarks logical drive `drive` for automatic backup and saves the schedule. Marking is
// refused (false, nothing stored) for a drive without a BACKUP drive or a valid boot sector.
bool MarkDriveForAutomatic(int drive, bool on);

struct TickResult {
    TickOutcome Outcome = TickOutcome::Busy;
    // A backup the tick started ran while nobody was at the program: the line naming when it
    // ran and how it ended, already saved in the settings for the next start. Empty otherwise.
    std::string Unattended;
};

// One tick at the platform clock. A run the tick started leaves its outcome in the settings. A
// due time whose run cannot happen (no backup in place yet) moves the schedule on all the same,
// saved, so that the timer does not fail on the same due time every minute.
TickResult TickSchedule(ScheduleWindows& windows);

}  // namespace zelvorin
