// What the schedule window's "Apply" stores, shared by the window and the console's schedule
// commands: enabled or disabled, "Full" or "Files", the frequency, the pending time and the
// drives marked for automatic backup.
#pragma once
#include <string>
#include <vector>

namespace zelvorin {

struct ScheduleChoice {
    bool Enabled = true;
    bool Files = true;        // changed-files backups; false = whole-partition ("Full")
    int Frequency = 4;        // AutoMonthly, AutoWeekly, AutoDaily or AutoHourly
    double Pending = 0;       // the next automatic backup
    std::vector<bool> Marks;  // per logical drive: marked for automatic backup
};

// The choice the settings hold now.
ScheduleChoice CurrentScheduleChoice();

// Stores the choice into AutoOptions, AutoTime and the drives' automatic-backup marks, rebuilds
// the minimised caption and the Automatic menu's check marks, and saves the settings. A mark on
// a drive that cannot be marked is not stored.
void StoreScheduleChoice(const ScheduleChoice& choice);

// Only a drive with a BACKUP drive and a valid boot sector can be marked for automatic backup.
bool CanMarkForAutomatic(int drive);

// "Monthly", "Weekly", "Daily" or "Hourly".
std::string FrequencyName(int frequency);

// The schedule in words, one line each: enabled or disabled, Full or Files, the frequency, the
// next backup as the schedule window shows it, the marked drives.
std::vector<std::string> ScheduleDescription();

}  // namespace zelvorin
