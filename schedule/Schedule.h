// The automatic backup schedule: when the next automatic backup falls due (AutoTime and
// AutoOptions of the options record), how that time moves on after a run, the minimised main
// window's caption that shows it, and the state of a due backup that waits for the user.
#pragma once
#include <string>

namespace zelvorin {

// 0 nothing shown; 1 the minimised main window's caption shows the next scheduled time; 2 a due
// backup waits for the user (caption "Zelvorin - Pending").
extern int PendingState;
// The caption of the minimised main window in state 1, rebuilt whenever AutoTime changes.
extern std::string ScheduleTitle;
// The current scheduled run was started by the schedule window's "Backup Now" button.
extern bool BackupNowRun;

extern const char* const PendingCaption;

// The program's own lengths of an hour and a minute in days (not the exact 1/24 and 1/1440).
constexpr double HourOfDay = 0.0416666667;
constexpr double MinuteOfDay = 0.000694444;

// The frequency AutoOptions names: its first frequency bit in the order Monthly, Weekly, Daily,
// Hourly. A value without a frequency bit (a hand-edited settings file can hold one) is taken as
// Daily, the frequency the settings fall back to when they hold no schedule at all.
int ScheduleFrequency(unsigned autoOptions);

// Days of the month in which `serial` falls as the schedule counts them: February 28 in every
// year; April, June, September and November 30; all others 31.
int ScheduleMonthLength(double serial);

// Moves AutoTime on by whole periods of the frequency, at least one, until it is not earlier than
// now, however many periods were missed; a "Backup Now" run leaves a future AutoTime where it
// is. Then rebuilds ScheduleTitle.
void Reschedule();

// "Zelvorin - " and AutoTime as a date ("dd/mm/yy" with the 24-hour option, else "mm/dd/yy"),
// or for an hourly schedule as a time ("hh:mm hrs" or "h:mm am/pm").
void BuildScheduleTitle();

// The schedule window's top text box for a pending time, e.g.
// "  Saturday - 1 January, 2000 at  02:00 hrs".
std::string PendingTimeText(double pending);

}  // namespace zelvorin
