// When the integrity check of the copies runs: its schedule option, the day of the next check,
// the day an option button of the integrity window proposes, and the texts the window shows.
#pragma once
#include <cstdint>
#include <string>

namespace zelvorin {

// Values of Options::IntOption.
constexpr std::int16_t IntMonthly = 1;
constexpr std::int16_t IntWeekly = 2;
constexpr std::int16_t IntDaily = 4;
constexpr std::int16_t IntAlways = 8;

// Days of a month as the schedule counts them: February always has 28.
int ScheduleMonthLength(int month);

// The check runs after a backup when `now` is past the day of the next check (which is a
// midnight, so a day's first backup after it runs the check), when the option is Always, or
// when the user asked for it at once.
bool IntegrityCheckDue(double now, std::int16_t option, double nextDay, bool checkNow);

// The day of the next check after a check that ended at `now`, counted from today's midnight:
// a month on for Monthly (unless the check found bad clusters, which leaves it due), a week on
// for Weekly, a day on for Daily; any other option keeps `nextDay`.
double NextIntegrityDay(double now, std::int16_t option, double nextDay, int badBackupCount);

// The day an option button proposes on the day `now`: a month, a week or a day on; 0 (the next
// backup) for Always.
double IntegrityOptionDay(std::int16_t option, double now);

// The text box of the integrity window: the day in the date style of the options, or
// " Next Backup" for day 0.
std::string IntegrityDayText(double day, bool use24Hour);

}  // namespace zelvorin
