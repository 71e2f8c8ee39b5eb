/*
 * Computes what the schedule window's day, hour and minute fields show for a pending time, wraps a
 * field stepped past either end of its range, and turns the field values back into a pending time.
 * FillAutoFields splits the pending serial into date parts and formats each field.
 * PendingFromFields takes the wrapped values and the clock and rebuilds the time from the start of
 * today. It then moves the result on by one period of the frequency when it does not lie ahead.
 * The frequency decides which fields are visible and how far the time moves.
 */
#include "schedule/AutoFields.h"

#include "platform/DateSerial.h"
#include "schedule/Schedule.h"
#include "state/Settings.h"

namespace zelvorin {
namespace {

// The day part of the serial `now`, taken by platform::WholeDays; each computed time adds a time
// of day to it.
double Today(double now) { return platform::WholeDays(now); }

// Uses the program's own HourOfDay and MinuteOfDay, so 14:05 gives 14 * 0.0416666667 + 5 *
// 0.000694444 days rather than exactly 14/24 + 5/1440.
double TimeOfDay(int hour, int minute) { return hour * HourOfDay + minute * MinuteOfDay; }

}  // namespace

std::string HourFieldText(int hour) {
    if (Options.Flags & Use24Hour) return " " + std::to_string(hour);
    // Hours 0 and 12 both show as 12: hour 0 gives " 12 am", 12 gives " 12 pm" and 14 gives " 2
    // pm".
    const int twelve = hour % 12 == 0 ? 12 : hour % 12;
    return " " + std::to_string(twelve) + (hour < 12 ? " am" : " pm");
}

std::string WeekdayFieldText(int weekday) {
    static const char* const names[] = {" Sun.", " Mon.", " Tue.", " Wed.", " Thur.", " Fri.", " Sat."};
    // Index 1 is Sunday; a value outside 1..7 gives an empty text instead of reading outside the
    // table.
    return weekday >= 1 && weekday <= 7 ? names[weekday - 1] : "";
}

AutoFieldsShown FillAutoFields(double pending, int frequency) {
    const platform::DateTimeParts when = platform::SplitDateSerial(pending);
    AutoFieldsShown f;
    f.Hour = when.hour;
    f.Minute = when.minute;
    if (frequency == AutoMonthly) {
        f.DayVisible = f.HourVisible = true;
        f.DayLabel = " Day";
        f.Day = when.day;
        f.DayText = " " + std::to_string(when.day);
    } else if (frequency == AutoWeekly) {
        f.DayVisible = f.HourVisible = true;
        f.DayLabel = " Weekday";
        // SplitDateSerial's weekday counts from 0, so adding 1 gives the field's scale of 1 =
        // Sunday to 7 = Saturday.
        f.Day = when.weekday + 1;
        f.DayText = WeekdayFieldText(f.Day);
    } else if (frequency == AutoDaily) {
        f.HourVisible = true;
    }
    // The hour and minute texts are filled for every frequency, even when the hour field stays
    // hidden.
    f.HourText = HourFieldText(f.Hour);
    f.MinuteText = " " + std::to_string(f.Minute);
    f.PendingText = PendingTimeText(pending);
    return f;
}

int WrapAutoField(AutoField field, int frequency, int value, int monthLength) {
    switch (field) {
        case AutoField::Day:
            // Weekdays wrap 0 -> 7 and 8 -> 1 whatever the month. Other frequencies wrap at the
            // month length, so for a 31-day month 0 gives 31 and 32 gives 1.
            if (frequency == AutoWeekly) return value < 1 ? 7 : value > 7 ? 1 : value;
            return value < 1 ? monthLength : value > monthLength ? 1 : value;
        case AutoField::Hour:
            return value < 0 ? 23 : value > 23 ? 0 : value;
        case AutoField::Minute:
            return value < 0 ? 59 : value > 59 ? 0 : value;
    }
    return value;
}

double PendingFromFields(AutoField field, int frequency, int day, int hour, int minute, double now, double pending) {
    const double today = Today(now);
    const int monthLength = ScheduleMonthLength(now);
    const platform::DateTimeParts when = platform::SplitDateSerial(now);
    double t = pending;
    switch (frequency) {
        case AutoMonthly:
            // Today minus the day of the month is day 0 of this month, and adding `day` lands on
            // that date. With now on the 20th and day 5, t falls before now, so one month length
            // is added.
            t = today - when.day + day + TimeOfDay(hour, minute);
            // A changed day moves on only when it lies before now; a changed time also when it is now.
            if (field == AutoField::Day ? t < now : t <= now) t += monthLength;
            break;
        case AutoWeekly:
            // Today minus (weekday + 1) is the day before this week's Sunday, so day 1..7 lands on
            // Sunday..Saturday of the current week; a day that is already past moves on by 7.
            t = today - (when.weekday + 1) + day + TimeOfDay(hour, minute);
            if (t <= now) t += 7;
            break;
        case AutoDaily:
            t = today + TimeOfDay(hour, minute);
            // A time equal to now also moves on a day, so the result always lies after now.
            if (t <= now) t += 1;
            break;
        case AutoHourly:
            // For Hourly only a minute change moves the time; a day or hour change returns
            // `pending` unchanged.
            if (field != AutoField::Minute) break;
            // Keeps the current hour and takes the new minute. At 10:40 with minute 15, 10:15 lies
            // behind, so it moves on to 11:15.
            t = today + TimeOfDay(when.hour, minute);
            if (t <= now) t += HourOfDay;
            break;
    }
    return t;
}

}  // namespace zelvorin
