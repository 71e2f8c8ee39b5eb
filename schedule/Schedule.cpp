#include "schedule/Schedule.h"

#include <cmath>

#include "checks/IntegritySchedule.h"
#include "platform/Clock.h"
#include "platform/DateSerial.h"
#include "platform/FormatText.h"
#include "state/Settings.h"

namespace zelvorin {

int PendingState = 0;
std::string ScheduleTitle;
bool BackupNowRun = false;

const char* const PendingCaption = "Zelvorin - Pending";

int ScheduleFrequency(unsigned autoOptions) {
    for (int bit : {AutoMonthly, AutoWeekly, AutoDaily, AutoHourly})
        if (autoOptions & bit) return bit;
    return AutoDaily;
}

int ScheduleMonthLength(double serial) { return ScheduleMonthLength(platform::SplitDateSerial(serial).month); }

void Reschedule() {
    const double now = platform::Now();
    if (!(BackupNowRun && Options.AutoTime > now)) {
        double t = Options.AutoTime;
        // A time outside the platform's dates (a damaged settings file) starts from its first day.
        if (!(t >= platform::kFirstDateSerial)) t = platform::kFirstDateSerial;
        const int frequency = ScheduleFrequency(Options.AutoOptions);
        // The due time that ran or was put off lies behind in any case: it moves on by at least
        // one period. A run that ends in the hour a daylight-saving change repeats ends at a
        // local time before the one it started at, and must not leave its own due time ahead.
        if (frequency == AutoMonthly) {
            // At most twelve steps a year back to the platform's first date.
            do t += ScheduleMonthLength(t);
            while (t < now);
        } else {
            const double period = frequency == AutoWeekly ? 7.0 : frequency == AutoDaily ? 1.0 : HourOfDay;
            // Whole periods far in the past are skipped in one step, the last ones one by one as
            // the program adds them.
            const double behind = std::floor((now - t) / period) - 2;
            if (behind > 0) t += behind * period;
            do t += period;
            while (t < now);
        }
        Options.AutoTime = t;
    }
    BuildScheduleTitle();
}

void BuildScheduleTitle() {
    const bool use24 = Options.Flags & Use24Hour;
    const double t = Options.AutoTime;
    if (ScheduleFrequency(Options.AutoOptions) == AutoHourly)
        ScheduleTitle = "Zelvorin - " + (use24 ? platform::FormatDateTime(t, "hh:mm") + " hrs"
                                               : platform::FormatDateTime(t, "h:mm am/pm"));
    else
        ScheduleTitle = "Zelvorin - " + platform::FormatDateTime(t, use24 ? "dd/mm/yy" : "mm/dd/yy");
}

std::string PendingTimeText(double pending) {
    if (Options.Flags & Use24Hour)
        return " " + platform::FormatDateTime(pending, " dddd - d mmmm, yyyy") + " at " +
               platform::FormatDateTime(pending, " hh:mm") + " hrs";
    return " " + platform::FormatDateTime(pending, " dddd - mmmm d, yyyy") + " at " +
           platform::FormatDateTime(pending, " h:mm am/pm");
}

}  // namespace zelvorin
