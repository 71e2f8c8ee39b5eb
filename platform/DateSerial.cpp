/*
 * Converts between date serials and calendar fields through two intermediate forms. One is a
 * continuous time line, on which negative serials are remapped so that their fractions run
 * forward. The other is whole days or seconds counted from 1 January 1970, where Gregorian
 * arithmetic works. The builders go from fields to a day count, then to the time line, then to a
 * serial. SplitDateSerial goes from serial to time line, then to clamped and rounded seconds, then
 * to fields. Day arithmetic is done on the time line and converted back.
 */
#include "platform/DateSerial.h"

#include <cmath>
#include <cstdint>

namespace zelvorin::platform {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// Serial 0 (30 December 1899) counted in days from 1 January 1970.
constexpr std::int64_t kSerialZeroFromUnixDays = -25569;

// Rounds toward negative infinity, where C++ division truncates toward zero: FloorDiv(-1, 86400)
// is -1, not 0, so a second before serial 0 lands on the previous day.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::int64_t FloorMod(std::int64_t a, std::int64_t b) { return a - FloorDiv(a, b) * b; }

// Days from 1 January 1970 of a Gregorian date (month 1..12, any day number).
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
    // Counts from March so that the leap day falls at the end of the year, then groups years into
    // 400-year eras of 146097 days.
    year -= month <= 2;
    const std::int64_t era = FloorDiv(year, 400);
    const std::int64_t yoe = year - era * 400;
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t days, DateTimeParts& fields) {
    // Inverse of DaysFromCivil: shifts to the same March-based count, then recovers the year of
    // the era, the day of the year and the month.
    days += 719468;
    const std::int64_t era = FloorDiv(days, 146097);
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    fields.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    fields.month = static_cast<int>(month);
    // In the March-based count, January and February belong to the following civil year, hence the
    // added one.
    fields.year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// A serial as a point on the ordinary time line (days since 30 December 1899, negative before
// it, the fraction always forward in time): serial -1.25 is -0.75 on the line.
double ToTimeLine(double serial) {
    if (serial >= 0) return serial;
    const double day = std::trunc(serial);
    return day + (day - serial);
}

double FromTimeLine(double line) {
    // Inverse of ToTimeLine: line -0.75 floors to day -1 with fraction 0.25, which gives serial
    // -1.25.
    if (line >= 0) return line;
    const double day = std::floor(line);
    const double fraction = line - day;
    return day - fraction;
}

// Whole seconds on the time line, rounded to the nearest, inside the platform's date range.
std::int64_t SecondsOnTimeLine(double serial) {
    if (std::isnan(serial)) return 0;
    double line = ToTimeLine(serial);
    const double first = kFirstDateSerial;
    const double last = kLastDateSerial + double(kSecondsPerDay - 1) / kSecondsPerDay;
    if (line < first) line = first;
    if (line > last) line = last;
    // Adding 0.5 before the floor rounds to the nearest second, so 36526.9999999 becomes the first
    // second of day 36527. The result is clamped again because rounding can step past the last
    // second of the range.
    std::int64_t seconds = static_cast<std::int64_t>(std::floor(line * kSecondsPerDay + 0.5));
    const std::int64_t lastSecond = static_cast<std::int64_t>(kLastDateSerial) * kSecondsPerDay + kSecondsPerDay - 1;
    return seconds > lastSecond ? lastSecond : seconds;
}

double DaysFromDate(std::int64_t year, std::int64_t month, std::int64_t day) {
    // Carry months outside 1..12 into the year first, then let the day count run on.
    year += FloorDiv(month - 1, 12);
    month = FloorMod(month - 1, 12) + 1;
    // Subtracting the negative offset adds 25569 days, so 1 January 1970 comes out as serial
    // 25569.
    return double(DaysFromCivil(year, month, 1) + (day - 1) - kSerialZeroFromUnixDays);
}

}  // namespace

double MakeDateSerial(int year, int month, int day) { return FromTimeLine(DaysFromDate(year, month, day)); }

double MakeDateTimeSerial(int year, int month, int day, int hour, int minute, int second) {
    const std::int64_t seconds = std::int64_t(hour) * 3600 + std::int64_t(minute) * 60 + second;
    // Seconds beyond a day, or negative ones, roll into the day count: 25:00 gives extraDays 1 and
    // secondOfDay 3600.
    const std::int64_t extraDays = FloorDiv(seconds, kSecondsPerDay);
    const std::int64_t secondOfDay = seconds - extraDays * kSecondsPerDay;
    const double line = DaysFromDate(year, month, std::int64_t(day) + extraDays) + double(secondOfDay) / kSecondsPerDay;
    return FromTimeLine(line);
}

DateTimeParts SplitDateSerial(double serial) {
    const std::int64_t seconds = SecondsOnTimeLine(serial);
    const std::int64_t days = FloorDiv(seconds, kSecondsPerDay);
    const std::int64_t secondOfDay = seconds - days * kSecondsPerDay;
    DateTimeParts fields;
    CivilFromDays(days + kSerialZeroFromUnixDays, fields);
    // Serial 0 was a Saturday.
    fields.weekday = static_cast<int>(FloorMod(days + 6, 7));
    fields.hour = static_cast<int>(secondOfDay / 3600);
    fields.minute = static_cast<int>(secondOfDay / 60 % 60);
    fields.second = static_cast<int>(secondOfDay % 60);
    return fields;
}

// Works from the rounded and clamped seconds, so a serial a fraction of a second before midnight
// yields the next day.
double WholeDays(double serial) { return FromTimeLine(double(FloorDiv(SecondsOnTimeLine(serial), kSecondsPerDay))); }

// Adding on the time line steps correctly across zero: AddDays(0.25, -0.5) is line -0.25, which is
// serial -1.75.
double AddDays(double serial, double days) { return FromTimeLine(ToTimeLine(serial) + days); }

double AddHours(double serial, double hours) { return AddDays(serial, hours / 24.0); }

double AddMinutes(double serial, double minutes) { return AddDays(serial, minutes / 1440.0); }

}  // namespace zelvorin::platform
