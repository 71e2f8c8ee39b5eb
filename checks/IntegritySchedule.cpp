/*
 * Works out the schedule of the integrity check as date serials: whether a check is due, the
 * midnight of the next one, the day an option proposes and the text shown for it. A monthly step
 * adds the length of the current month, not a calendar month.
 */
#include "checks/IntegritySchedule.h"

#include "platform/DateSerial.h"
#include "platform/FormatText.h"

namespace zelvorin {

int ScheduleMonthLength(int month) {
    switch (month) {
        case 2:
            return 28;
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        default:
            return 31;
    }
}

bool IntegrityCheckDue(double now, std::int16_t option, double nextDay, bool checkNow) {
    // The comparison is strict, so a run at exactly the stored midnight is due only under Always
    // or CheckNow.
    return now > nextDay || option == IntAlways || checkNow;
}

double NextIntegrityDay(double now, std::int16_t option, double nextDay, int badBackupCount) {
    const double today = platform::WholeDays(now);
    // Monthly after a run that found bad copies falls through and keeps nextDay, so the check
    // stays due. For example, a clean run on 15 March gives today plus 31 days.
    if (option == IntMonthly && badBackupCount == 0)
        return platform::AddDays(today, ScheduleMonthLength(platform::SplitDateSerial(now).month));
    if (option == IntWeekly) return platform::AddDays(today, 7);
    if (option == IntDaily) return platform::AddDays(today, 1);
    return nextDay;
}

double IntegrityOptionDay(std::int16_t option, double now) {
    const double today = platform::WholeDays(now);
    switch (option) {
        case IntMonthly:
            return platform::AddDays(today, ScheduleMonthLength(platform::SplitDateSerial(now).month));
        case IntWeekly:
            return platform::AddDays(today, 7);
        case IntDaily:
            return platform::AddDays(today, 1);
        default:
            return 0;
    }
}

std::string IntegrityDayText(double day, bool use24Hour) {
    // IntegrityOptionDay gives 0 for any option other than Monthly, Weekly and Daily.
    if (day == 0) return " Next Backup";
    return platform::FormatDateTime(day, use24Hour ? " dddd - d mmmm, yyyy" : " dddd - mmmm d, yyyy");
}

}  // namespace zelvorin
