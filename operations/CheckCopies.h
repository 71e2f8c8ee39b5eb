// The integrity window's actions, from either front end: Check Now, the check's schedule, and
// the comparison of a drive with its copy.
#pragma once
#include <cstdint>

namespace zelvorin {

// Check Now: every copy checked at once, the error log shown and saved; the check's duration
// and next day are saved with the settings. Answers the count of copies with bad clusters.
int CheckCopiesNow();

// Apply with an option chosen: IntMonthly, IntWeekly, IntDaily or IntAlways and the day of the
// next check (a date serial, 0 for none; its time of day is dropped), saved at once.
void ScheduleIntegrityCheck(std::int16_t option, double nextDay);

// The comparison of logical drive `drive` with its copy, which becomes the current drive; the
// error log holds an entry for each region. False when the drive has no BACKUP drive.
bool CompareDriveWithCopy(int drive);

}  // namespace zelvorin
