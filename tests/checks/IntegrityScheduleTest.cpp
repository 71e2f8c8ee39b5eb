// When the integrity check runs and which day it moves on to, on a fake clock: the schedule
// options, a check that found bad clusters, month ends, and the day the window's options propose.
#include <gtest/gtest.h>

#include "checks/IntegrityCheck.h"
#include "checks/IntegritySchedule.h"
#include "disk/LogicalDrives.h"
#include "platform/Clock.h"
#include "platform/DateSerial.h"
#include "state/Settings.h"

using namespace zelvorin;
namespace pl = zelvorin::platform;

namespace {

double Day(int y, int m, int d) { return pl::MakeDateSerial(y, m, d); }
double At(int y, int m, int d, int h, int min) { return pl::MakeDateTimeSerial(y, m, d, h, min, 0); }

// Each case checks IntegrityCheckDue first and NextIntegrityDay only when due, since the day moves
// only when a check runs. The cases show the due rule: a day is due only once now is past its
// midnight, and Always, a zero day or Check Now is due at once.
TEST(IntegritySchedule, DueRuleAndNextDay) {
    struct Case {
        const char* what;
        std::int16_t option;
        double nextDay;
        double now;
        bool checkNow;
        // Count of bad clusters the check found; with Monthly a nonzero count keeps nextDay so the
        // next backup checks again, while Weekly moves on regardless.
        int bad;
        bool due;
        // Weekly counts seven days from today whatever nextDay was; Monthly adds the current
        // month's length with February always 28, so Jan 31 plus 31 is Mar 3 and Feb 10 2028 plus
        // 28 is Mar 9.
        double after;
    } cases[] = {
        {"daily, due today at midnight", IntDaily, Day(2026, 3, 10), At(2026, 3, 10, 14, 30), false, 0, true,
         Day(2026, 3, 11)},
        {"daily, due tomorrow", IntDaily, Day(2026, 3, 11), At(2026, 3, 10, 23, 59), false, 0, false, Day(2026, 3, 11)},
        {"exactly at the due midnight", IntDaily, Day(2026, 3, 10), Day(2026, 3, 10), false, 0, false,
         Day(2026, 3, 10)},
        {"always runs and keeps its day", IntAlways, Day(2026, 4, 1), At(2026, 3, 10, 9, 0), false, 0, true,
         Day(2026, 4, 1)},
        {"no day yet", IntWeekly, 0, At(2026, 3, 10, 9, 0), false, 0, true, Day(2026, 3, 17)},
        {"check now before the day", IntWeekly, Day(2026, 3, 20), At(2026, 3, 10, 9, 0), true, 0, true,
         Day(2026, 3, 17)},
        {"monthly in February, 28 days also in a leap year", IntMonthly, 0, At(2028, 2, 10, 8, 0), false, 0, true,
         Day(2028, 3, 9)},
        {"monthly in April", IntMonthly, 0, At(2026, 4, 30, 8, 0), false, 0, true, Day(2026, 5, 30)},
        {"monthly from the 31st of January", IntMonthly, 0, At(2026, 1, 31, 8, 0), false, 0, true, Day(2026, 3, 3)},
        {"monthly at the end of December", IntMonthly, Day(2026, 12, 1), At(2026, 12, 31, 23, 0), false, 0, true,
         Day(2027, 1, 31)},
        {"monthly with bad clusters stays due", IntMonthly, Day(2026, 3, 1), At(2026, 3, 10, 9, 0), false, 1, true,
         Day(2026, 3, 1)},
        {"weekly with bad clusters moves on", IntWeekly, Day(2026, 3, 1), At(2026, 3, 10, 9, 0), false, 2, true,
         Day(2026, 3, 17)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IntegrityCheckDue(c.now, c.option, c.nextDay, c.checkNow), c.due);
        if (c.due) {
            EXPECT_EQ(NextIntegrityDay(c.now, c.option, c.nextDay, c.bad), c.after);
        }
    }
}

// From Saturday Feb 14 the proposed day is Mar 14 for Monthly (February's 28 days), Feb 21 for
// Weekly and Feb 15 for Daily; Always proposes 0, which the day text shows as " Next Backup". A
// true flag puts the day before the month.
TEST(IntegritySchedule, TheWindowsOptionsProposeADay) {
    const double now = At(2026, 2, 14, 16, 45);
    EXPECT_EQ(IntegrityOptionDay(IntMonthly, now), Day(2026, 3, 14));
    EXPECT_EQ(IntegrityOptionDay(IntWeekly, now), Day(2026, 2, 21));
    EXPECT_EQ(IntegrityOptionDay(IntDaily, now), Day(2026, 2, 15));
    EXPECT_EQ(IntegrityOptionDay(IntAlways, now), 0);
    EXPECT_EQ(IntegrityDayText(Day(2026, 2, 21), true), " Saturday - 21 February, 2026");
    EXPECT_EQ(IntegrityDayText(Day(2026, 2, 21), false), " Saturday - February 21, 2026");
    EXPECT_EQ(IntegrityDayText(0, false), " Next Backup");
}

// IntegrityCheck itself on the fake clock, with no copies to read: whether it ran shows in the
// window it prepares and in the day it leaves.
TEST(IntegritySchedule, IntegrityCheckFollowsTheRuleAndKeepsItsDuration) {
    pl::FakeClock clock(At(2026, 3, 10, 14, 30), 5000);
    pl::SetClockSource(&clock);
    // With no logical drives there are no copies to read, so only the ShowRunLayout hook reveals
    // whether the check ran.
    LogicalDriveCount = 0;
    int runs = 0;
    std::string estimate;
    IntegrityWindowHooks hooks;
    hooks.ShowRunLayout = [&](const std::string&, const std::string& e) {
        ++runs;
        estimate = e;
    };
    SetIntegrityWindowHooks(hooks);

    Options.IntOption = IntDaily;
    Options.IntTime = Day(2026, 3, 10);
    // The stored duration, 249 seconds, is shown as the estimate 00:04:09; after the run it holds
    // the new run's duration, expected to be 0 here.
    Options.IntCheckTime = 249;
    CheckNow = false;
    IntegrityCheck();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(estimate, "00:04:09");
    EXPECT_EQ(Options.IntTime, Day(2026, 3, 11));
    EXPECT_EQ(Options.IntCheckTime, 0);
    EXPECT_EQ(ErrorText, NoErrorsFoundText);

    // IntTime is now Mar 11 and the clock still says Mar 10 14:30, so the rule says not due.
    IntegrityCheck();  // not due again today
    EXPECT_EQ(runs, 1);

    Options.IntOption = IntAlways;
    // Always runs regardless of the day and leaves IntTime at Mar 11.
    IntegrityCheck();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(Options.IntTime, Day(2026, 3, 11));

    // Hooks, clock and Options are global, so they are reset for the tests that follow.
    SetIntegrityWindowHooks({});
    pl::SetClockSource(nullptr);
    Options = OptionsRecord{};
}

}  // namespace
