/*
 * Moves the schedule choice between the settings and its users. CurrentScheduleChoice reads
 * AutoOptions, AutoTime and each logical drive's history flags. StoreScheduleChoice writes them
 * back, then rebuilds the minimised caption and the Automatic menu's checks, and saves the
 * settings. ScheduleDescription turns the current choice into text lines. Reading and storing both
 * call EnsureDriveHistory before they index DriveHistory by logical drive number.
 */
#include "schedule/ScheduleChoice.h"

#include "disk/LogicalDrives.h"
#include "schedule/Schedule.h"
#include "state/MainWindow.h"
#include "state/Settings.h"

namespace zelvorin {

ScheduleChoice CurrentScheduleChoice() {
    EnsureDriveHistory();
    ScheduleChoice c;
    c.Enabled = !(Options.AutoOptions & AutoDisabled);
    c.Files = !(Options.AutoOptions & AutoFullBackup);
    c.Frequency = ScheduleFrequency(Options.AutoOptions);
    c.Pending = Options.AutoTime;
    // Marks gets one entry per logical drive in drive order, which lets ScheduleDescription index
    // it up to LogicalDriveCount.
    for (int i = 0; i < LogicalDriveCount; ++i) c.Marks.push_back(DriveHistory[i].Flags & SelectedForAutomatic);
    return c;
}

bool CanMarkForAutomatic(int drive) {
    return drive >= 0 && drive < LogicalDriveCount && (LogicalDrives[drive].Flags & FlagPaired) &&
           (LogicalDrives[drive].Flags & FlagBootValid);
}

void StoreScheduleChoice(const ScheduleChoice& c) {
    // Clears the disabled bit, the full-backup bit and the low four frequency bits, and keeps
    // every other bit of AutoOptions.
    std::uint16_t options = Options.AutoOptions & ~(AutoDisabled | AutoFullBackup | 0x0F);
    if (!c.Enabled) options |= AutoDisabled;
    if (!c.Files) options |= AutoFullBackup;
    // Only the low four bits of Frequency are stored.
    options |= static_cast<std::uint16_t>(c.Frequency & 0x0F);
    Options.AutoOptions = options;
    EnsureDriveHistory();
    // Drives beyond the end of Marks keep their flags as they were.
    for (int i = 0; i < LogicalDriveCount && i < static_cast<int>(c.Marks.size()); ++i) {
        std::uint16_t& flags = DriveHistory[i].Flags;
        // A true mark is set only where the drive can be marked, and a false mark always clears
        // the flag. A true mark on a drive that cannot be marked leaves its flag unchanged.
        if (c.Marks[i] && CanMarkForAutomatic(i))
            flags |= SelectedForAutomatic;
        else if (!c.Marks[i])
            flags &= static_cast<std::uint16_t>(~SelectedForAutomatic);
    }
    // AutoTime is stored as given, without moving it on; the caption is rebuilt from it next.
    Options.AutoTime = c.Pending;
    BuildScheduleTitle();
    SetAutomaticChecks();
    SaveSettings();
}

std::string FrequencyName(int frequency) {
    switch (frequency) {
        case AutoMonthly:
            return "Monthly";
        case AutoWeekly:
            return "Weekly";
        case AutoHourly:
            return "Hourly";
        // Any value other than the three named frequencies reads as Daily.
        default:
            return "Daily";
    }
}

std::vector<std::string> ScheduleDescription() {
    const ScheduleChoice c = CurrentScheduleChoice();
    std::vector<std::string> lines;
    lines.push_back(std::string("Automatic backups: ") + (c.Enabled ? "enabled" : "disabled"));
    std::string kind = c.Files ? "Files (changed files)" : "Full (whole partitions)";
    lines.push_back("Backup: " + kind);
    lines.push_back("Frequency: " + FrequencyName(c.Frequency));
    lines.push_back("Scheduled for :" + PendingTimeText(c.Pending));
    std::string marked;
    for (int i = 0; i < LogicalDriveCount; ++i)
        if (c.Marks[i]) marked += std::string(marked.empty() ? "" : " ") + DriveLetter(i) + ":";
    lines.push_back("Marked drives: " + (marked.empty() ? std::string("none") : marked));
    return lines;
}

}  // namespace zelvorin
