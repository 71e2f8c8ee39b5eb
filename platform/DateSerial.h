// Date serial numbers: the platform's one representation of a date and time. A serial counts
// days since 30 December 1899 (serial 0), with the time of day as the fraction: 36526.5 is
// 1 January 2000 at 12:00. The calendar is the Gregorian one throughout, so 1900 is not a leap
// year (serial 60 is 28 February 1900, serial 61 is 1 March 1900).
//
// Serials before 30 December 1899 are negative and keep the platform's rule: the integer part
// counts the day backwards, the fraction still runs forwards from midnight of that day, so
// -1.25 is 29 December 1899 at 06:00. Arithmetic on such serials must therefore not be plain
// addition; AddDays and AddHours step along the real time line.
//
// Serials outside 1 January 100 .. 31 December 9999 23:59:59 (and NaN) are taken as the
// nearest end of that range (NaN as serial 0) wherever a serial is split, so a value read
// from a damaged settings file can be shown but never crashes a caller.
#pragma once

namespace zelvorin::platform {

// 1 January 100 and 31 December 9999, the range of dates the platform knows.
inline constexpr double kFirstDateSerial = -657434.0;
inline constexpr double kLastDateSerial = 2958465.0;

struct DateTimeParts {
    int year = 1899;
    int month = 12;   // 1 = January
    int day = 30;     // day of month, from 1
    int weekday = 6;  // 0 = Sunday ... 6 = Saturday
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The serial of midnight of a date. Months and days outside their range carry over as the
// platform's date builder does: month 13 is January of the next year, day 0 the last day of
// the month before.
double MakeDateSerial(int year, int month, int day);

// The serial of a date and time; hours, minutes and seconds outside their range carry over
// into the neighbouring units and days.
double MakeDateTimeSerial(int year, int month, int day, int hour, int minute, int second);

// Splits a serial into its calendar fields, rounded to the nearest second: 36526.9999999 is
// 2 January 2000 00:00:00.
DateTimeParts SplitDateSerial(double serial);

// Midnight of the day the serial shows (after the rounding of SplitDateSerial).
double WholeDays(double serial);

// Moves a serial along the time line by a number of days or hours (fractions allowed, negative
// to go back), correct across 30 December 1899.
double AddDays(double serial, double days);
double AddHours(double serial, double hours);
double AddMinutes(double serial, double minutes);

}  // namespace zelvorin::platform
