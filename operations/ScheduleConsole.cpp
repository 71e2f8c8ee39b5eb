/*
 * Turns zelvan-cli's schedule, auto and tick arguments into changes of the stored schedule choice
 * or into one timer tick. Each change reads CurrentScheduleChoice, alters fields, stores the
 * result with StoreScheduleChoice and prints the schedule again. Frequency changes also work out a
 * new pending due time from the parsed fields and one clock reading. The tick drives ScheduleTick
 * through a window object that does nothing, then records an unattended outcome and prints what
 * the tick did. Bad arguments print the usage text on standard error.
 */
#include "operations/ScheduleConsole.h"

#include <cctype>
#include <iostream>

#include "checks/IntegrityCheck.h"
#include "disk/LogicalDrives.h"
#include "platform/Clock.h"
#include "platform/Controls.h"
#include "schedule/AutoFields.h"
#include "schedule/Schedule.h"
#include "schedule/ScheduleChoice.h"
#include "operations/ScheduledRun.h"
#include "schedule/UnattendedNews.h"
#include "state/Settings.h"

namespace zelvorin {

const char* const ScheduleUsage =
    "  schedule                                print the automatic backup schedule\n"
    "  schedule monthly DAY HH:MM | weekly WEEKDAY HH:MM | daily HH:MM | hourly MM\n"
    "  schedule full|files|enable|disable      change the schedule as the Automatic backup window does\n"
    "  auto X: on|off                          mark a drive for automatic backup\n"
    "  tick                                    one tick of the schedule: runs a backup that is due now, or\n"
    "                                          one whose time passed while nothing ran (once, then moves on)\n";

namespace {

// Failed is answered only by a tick whose due backup could not be started; every other outcome of
// a tick answers Done.
constexpr int Done = 0;
constexpr int Failed = 1;
constexpr int BadUsage = 2;
constexpr int Refused = 3;

// The console has no window: it is never minimised, and its user counts as idle.
class ConsoleScheduleWindows : public ScheduleWindows {
public:
    // Answering Normal keeps ScheduleTick out of its minimised branches, the only ones that set
    // the pending caption and PendingState.
    MainWindowState MainState() override { return MainWindowState::Normal; }
    void SetMainState(MainWindowState) override {}
    void SetMainCaption(const std::string&) override {}
    void ShowPendingWindow() override {}
    // True makes a due time more than MinuteOfDay past run at once inside ScheduleTick, ahead of
    // the pending-window path that the console cannot show.
    bool RunsLateBackupsAtOnce() const override { return true; }
    void ShowCurrentDrive() override {}
    void RedrawBrowserAndDriveList() override {}
};

// Answers BadUsage so that each caller can return the result directly as the exit status.
int Usage(const std::string& message) {
    std::cerr << "zelvan-cli: " << message << "\n" << ScheduleUsage;
    return BadUsage;
}

// Only one or two decimal digits pass, so "7" and "07" give 7 while "", "007" and "+7" fail. Value
// keeps the parsed number even when the range check fails: "99" against 0 to 59 leaves 99 and
// answers false.
bool ParseNumber(const std::string& text, int low, int high, int& value) {
    if (text.empty() || text.size() > 2) return false;
    value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + (c - '0');
    }
    return value >= low && value <= high;
}

// Splits at the first colon: "9:05" gives hour 9 and minute 5; "24:00" and "9" fail, and so does
// "9:5:0", because "5:0" is three characters.
bool ParseClock(const std::string& text, int& hour, int& minute) {
    const auto colon = text.find(':');
    return colon != std::string::npos && ParseNumber(text.substr(0, colon), 0, 23, hour) &&
           ParseNumber(text.substr(colon + 1), 0, 59, minute);
}

// "sun" ... "sat" (any case, any length from three letters of the name) or 1 = Sunday ... 7.
bool ParseWeekday(const std::string& text, int& weekday) {
    // A number is tried first, so "3" is Tuesday. Otherwise the lowered text must start a full
    // name: "Wed" and "WEDNES" give 4, while "we" (too short) and "wedx" fail.
    if (ParseNumber(text, 1, 7, weekday)) return true;
    static const char* const names[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
    std::string lower;
    for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.size() < 3) return false;
    for (int i = 0; i < 7; ++i)
        if (std::string(names[i]).rfind(lower, 0) == 0) {
            weekday = i + 1;
            return true;
        }
    return false;
}

// Called after every successful change, so the user sees the schedule as it was stored.
void PrintSchedule() {
    for (const std::string& line : ScheduleDescription()) std::cout << line << "\n";
}

// args[0] is the command word and args[1] the frequency, so monthly and weekly need four arguments
// and daily and hourly three. Any frequency other than the three tested is handled as hourly.
int SetFrequency(const std::vector<std::string>& args, int frequency) {
    int day = 0, hour = 0, minute = 0;
    // Read once, so the month length check and the pending time below come from the same instant.
    const double now = platform::Now();
    if (frequency == AutoMonthly) {
        // The day is checked against the length that ScheduleMonthLength answers for now; the
        // message quotes that length as this month's.
        const int length = ScheduleMonthLength(now);
        if (args.size() != 4 || !ParseNumber(args[2], 1, length, day) || !ParseClock(args[3], hour, minute))
            return Usage("schedule monthly needs a day of the month (1 to " + std::to_string(length) +
                         " this month) and HH:MM");
    } else if (frequency == AutoWeekly) {
        if (args.size() != 4 || !ParseWeekday(args[2], day) || !ParseClock(args[3], hour, minute))
            return Usage("schedule weekly needs a weekday (Sun ... Sat or 1 ... 7) and HH:MM");
    } else if (frequency == AutoDaily) {
        if (args.size() != 3 || !ParseClock(args[2], hour, minute)) return Usage("schedule daily needs HH:MM");
    } else {
        if (args.size() != 3 || !ParseNumber(args[2], 0, 59, minute)) return Usage("schedule hourly needs a minute");
    }
    // Starting from the stored choice keeps Files, Enabled and the drive marks as they were; only
    // the frequency and the pending time change.
    ScheduleChoice choice = CurrentScheduleChoice();
    choice.Frequency = frequency;
    // The new due time is whatever PendingFromFields answers for the parsed day, hour and minute,
    // with the single clock reading passed for both of its time arguments.
    choice.Pending = PendingFromFields(AutoField::Minute, frequency, day, hour, minute, now, now);
    StoreScheduleChoice(choice);
    PrintSchedule();
    return Done;
}

}  // namespace

// A lone "schedule" only prints. The frequency words are dispatched before the count check below
// because they take arguments of their own.
int RunScheduleCommand(const std::vector<std::string>& args) {
    if (args.size() == 1) {
        PrintSchedule();
        return Done;
    }
    const std::string& what = args[1];
    if (what == "monthly") return SetFrequency(args, AutoMonthly);
    if (what == "weekly") return SetFrequency(args, AutoWeekly);
    if (what == "daily") return SetFrequency(args, AutoDaily);
    if (what == "hourly") return SetFrequency(args, AutoHourly);
    // Every other setting is a single word, so an extra argument fails here first: "schedule foo
    // bar" reports "takes no arguments", not an unknown setting.
    if (args.size() != 2) return Usage("schedule " + what + " takes no arguments");
    ScheduleChoice choice = CurrentScheduleChoice();
    if (what == "full") {
        choice.Files = false;
    } else if (what == "files") {
        choice.Files = true;
    } else if (what == "enable" || what == "disable") {
        // Enable and disable touch only Enabled; the pending time is left as stored.
        choice.Enabled = what == "enable";
    } else {
        return Usage("unknown schedule setting '" + what + "'");
    }
    StoreScheduleChoice(choice);
    PrintSchedule();
    return Done;
}

int RunAutoCommand(const std::vector<std::string>& args) {
    if (args.size() != 3 || (args[2] != "on" && args[2] != "off"))
        return Usage("auto needs a drive and on or off, e.g. auto C: on");
    const std::string& text = args[1];
    // Only a letter followed by a colon names a drive, counted from C:. "c:" gives 0 and "D:"
    // gives 1. "A:" gives -2, and "C" or "C:\" give -1; all of these are refused below.
    const int drive = text.size() == 2 && text[1] == ':' ? std::toupper(static_cast<unsigned char>(text[0])) - 'C' : -1;
    // A letter beyond the last logical drive is bad usage, not a refusal.
    if (drive < 0 || drive >= LogicalDriveCount) return Usage("no logical drive " + text);
    const bool on = args[2] == "on";
    // Only marking is checked: "off" clears the mark even on a drive that could not be marked. A
    // refusal returns before anything is stored.
    if (on && !CanMarkForAutomatic(drive)) {
        std::cout << "Drive " << DriveLetter(drive)
                  << ": cannot be marked for automatic backup: it needs a BACKUP drive and a valid boot sector.\n";
        return Refused;
    }
    ScheduleChoice choice = CurrentScheduleChoice();
    choice.Marks[drive] = on;
    StoreScheduleChoice(choice);
    std::cout << DriveLetter(drive) << ": " << (on ? "marked" : "not marked") << " for automatic backup\n";
    return Done;
}

int RunTickCommand() {
    ConsoleScheduleWindows windows;
    // AutoTime is read before the tick because a run moves it on. The messages below quote this
    // old due time first and the new Options.AutoTime after it.
    const double due = Options.AutoTime;
    const double start = platform::Now();
    // If the counter differs after the tick, an integrity check ran during it, and the outcome
    // text is told so.
    const int checks = IntegrityChecksRun;
    const TickOutcome outcome = ScheduleTick(windows);
    // A run the timer started while nobody watched leaves its outcome in the settings file, so
    // that the next start of Zelvan shows it on the status line.
    if (outcome == TickOutcome::Ran || outcome == TickOutcome::RanLate)
        SaveUnattendedOutcome(UnattendedOutcomeText(start, IntegrityChecksRun != checks));
    switch (outcome) {
        case TickOutcome::Disabled:
            std::cout << "Automatic backups are disabled.\n";
            break;
        case TickOutcome::NotDue:
            // After NotDue the tick has not moved AutoTime, so the saved due time is still the
            // current one.
            std::cout << "The next automatic backup is due" << PendingTimeText(due) << ".\n";
            break;
        case TickOutcome::Ran:
            std::cout << "The automatic backup due" << PendingTimeText(due) << " ran; the next one is due"
                      << PendingTimeText(Options.AutoTime) << ".\n";
            break;
        case TickOutcome::RanLate:
            std::cout << "The automatic backup due" << PendingTimeText(due)
                      << " did not run then; it ran now, once, and the next one is due"
                      << PendingTimeText(Options.AutoTime) << ".\n";
            break;
        case TickOutcome::NotOffered:
            // The run cannot happen: the schedule moves on all the same, so that the timer does
            // not fail on the same due time every minute, and the failure is the tick's status.
            Reschedule();
            // Saves the moved due time, because no run took place to save it through
            // RunScheduledBackup.
            SaveSettings();
            std::cout << "The automatic backup due" << PendingTimeText(due)
                      << " did not run: no backup of the drives is in place yet; run a backup first. The next one "
                         "is due"
                      << PendingTimeText(Options.AutoTime) << ".\n";
            return Failed;
        // These outcomes print nothing and still answer Done.
        case TickOutcome::Busy:
        case TickOutcome::PendingShown:
        case TickOutcome::Pending:
        case TickOutcome::Waiting:
            break;
    }
    return Done;
}

}  // namespace zelvorin
