// The schedule from the console (zelvan-cli): print it, change it as the schedule window's
// "Apply" does, mark drives for automatic backup, and run one timer tick, the console counting
// as the user being idle. Each answers the program's exit status: 0 done, 1 a scheduled run that
// could not run, 2 bad usage, 3 refused.
#pragma once
#include <string>
#include <vector>

namespace zelvorin {

extern const char* const ScheduleUsage;

// "schedule", "schedule monthly DAY HH:MM", "schedule weekly WEEKDAY HH:MM",
// "schedule daily HH:MM", "schedule hourly MM", "schedule full|files", "schedule enable|disable".
int RunScheduleCommand(const std::vector<std::string>& args);
// "auto X: on|off".
int RunAutoCommand(const std::vector<std::string>& args);
// "tick": one tick of the schedule at the platform clock. A due time that passed while nothing
// ran (the machine was off, the clock moved on) runs now, once, and the schedule moves on from now.
int RunTickCommand();

}  // namespace zelvorin
