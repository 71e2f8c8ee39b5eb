// The value fields of the schedule window: what the day, hour and minute fields show for a
// pending time, how each wraps around at the end of its range, and the pending time a changed
// field gives, moved on to the next period when it does not lie ahead.
#pragma once
#include <string>

namespace zelvorin {

struct AutoFieldsShown {
    bool DayVisible = false;   // Monthly and Weekly
    bool HourVisible = false;  // Monthly, Weekly and Daily; the minute field always shows
    std::string DayLabel;      // " Day" or " Weekday"
    int Day = 0;               // day of month, or weekday 1 = Sunday ... 7 = Saturday
    int Hour = 0;
    int Minute = 0;
    std::string DayText;      // " 31" or " Fri."
    std::string HourText;     // " 14" with the 24-hour option, else " 2 pm"
    std::string MinuteText;   // " 5"
    std::string PendingText;  // the top text box
};

enum class AutoField { Day, Hour, Minute };

// Bar ranges of the three fields: the one step beyond each end is where they wrap.
constexpr int DayBarMin = 0, DayBarMax = 32;
constexpr int HourBarMin = -1, HourBarMax = 24;
constexpr int MinuteBarMin = -1, MinuteBarMax = 60;

AutoFieldsShown FillAutoFields(double pending, int frequency);

// A bar value after its wrap-around: Monthly days 0 -> month length, month length + 1 -> 1;
// weekdays 0 -> 7, 8 -> 1; hours -1 -> 23, 24 -> 0; minutes -1 -> 59, 60 -> 0.
int WrapAutoField(AutoField field, int frequency, int value, int monthLength);

// The pending time after `field` changed, from the (wrapped) field values and the clock.
double PendingFromFields(AutoField field, int frequency, int day, int hour, int minute, double now, double pending);

std::string HourFieldText(int hour);
std::string WeekdayFieldText(int weekday);

}  // namespace zelvorin
