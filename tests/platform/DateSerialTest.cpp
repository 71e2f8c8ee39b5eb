/*
 * Checks the date-serial functions against fixed dates and against std::chrono. A serial counts
 * days from serial 0 on 30 December 1899, and its fraction is the time of day. On negative serials
 * the day is the whole part while the fraction still runs forward, so -1.25 is 29 December 06:00.
 * SplitDateSerial is compared field by field through ExpectParts, and MakeDateSerial and
 * MakeDateTimeSerial must build the same serials back. AddDays, AddHours, AddMinutes and WholeDays
 * move along real time rather than adding to the raw number. Serials past either end of the range
 * split to that end, and NaN splits as serial 0.
 */
#include "platform/DateSerial.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace zelvorin::platform {
namespace {

// One expected split; weekday uses 0 for Sunday, matching std::chrono's c_encoding in the
// whole-range test.
struct KnownDate {
    double serial;
    int year, month, day, weekday, hour, minute, second;
};

// Every failing field prints its serial, so a failed row in a table can be found.
void ExpectParts(const KnownDate& c) {
    const DateTimeParts p = SplitDateSerial(c.serial);
    EXPECT_EQ(p.year, c.year) << c.serial;
    EXPECT_EQ(p.month, c.month) << c.serial;
    EXPECT_EQ(p.day, c.day) << c.serial;
    EXPECT_EQ(p.weekday, c.weekday) << c.serial;
    EXPECT_EQ(p.hour, c.hour) << c.serial;
    EXPECT_EQ(p.minute, c.minute) << c.serial;
    EXPECT_EQ(p.second, c.second) << c.serial;
}

TEST(DateSerialTest, SplitsKnownDates) {
    const KnownDate cases[] = {
        {0, 1899, 12, 30, 6, 0, 0, 0},
        {1, 1899, 12, 31, 0, 0, 0, 0},
        {2, 1900, 1, 1, 1, 0, 0, 0},
        {60, 1900, 2, 28, 3, 0, 0, 0},  // 1900 is no leap year
        {61, 1900, 3, 1, 4, 0, 0, 0},
        {36525 + 23.25 / 24, 1999, 12, 31, 5, 23, 15, 0},
        {36526, 2000, 1, 1, 6, 0, 0, 0},
        {36526.5, 2000, 1, 1, 6, 12, 0, 0},
        {36526.9375, 2000, 1, 1, 6, 22, 30, 0},
        {36526.9999999, 2000, 1, 2, 0, 0, 0, 0},  // 23:59:59.99 rounds to the next day
        {36526.99998, 2000, 1, 1, 6, 23, 59, 58},
        {36585, 2000, 2, 29, 2, 0, 0, 0},  // 2000 is a leap year
        {36586, 2000, 3, 1, 3, 0, 0, 0},
        {36527.0833333333, 2000, 1, 2, 0, 2, 0, 0},  // as the settings file holds it
        {-1, 1899, 12, 29, 5, 0, 0, 0},
        {-1.25, 1899, 12, 29, 5, 6, 0, 0},  // the fraction runs forward on negative days
        {-1.9999999, 1899, 12, 30, 6, 0, 0, 0},
        {-2, 1899, 12, 28, 4, 0, 0, 0},
        {2958465, 9999, 12, 31, 5, 0, 0, 0},
        {-657434, 100, 1, 1, 5, 0, 0, 0},
    };
    for (const KnownDate& c : cases) ExpectParts(c);
}

TEST(DateSerialTest, AgreesWithTheCalendarOverTheWholeRange) {
    using namespace std::chrono;
    // Serial 0 as a calendar day, so serial n is this day plus n days in std::chrono's proleptic
    // Gregorian calendar.
    const sys_days serialZero = sys_days{year{1899} / December / 30};
    // Samples the supported range with a fixed step instead of every day.
    for (int serial = int(kFirstDateSerial); serial <= int(kLastDateSerial); serial += 7919) {
        const year_month_day ymd{serialZero + days{serial}};
        const weekday wd{serialZero + days{serial}};
        // Eighteen hours in, so the day must come out of a serial with a fraction; on the first
        // day this is -657434.75, not -657433.25, because the fraction runs forward.
        const DateTimeParts p = SplitDateSerial(AddHours(serial, 18));
        ASSERT_EQ(p.year, int(ymd.year())) << serial;
        ASSERT_EQ(p.month, int(unsigned(ymd.month()))) << serial;
        ASSERT_EQ(p.day, int(unsigned(ymd.day()))) << serial;
        ASSERT_EQ(p.weekday, int(wd.c_encoding())) << serial;
        ASSERT_EQ(p.hour, 18) << serial;
        // On whole days MakeDateSerial must invert the split exactly.
        ASSERT_EQ(MakeDateSerial(p.year, p.month, p.day), double(serial)) << serial;
    }
}

TEST(DateSerialTest, MakesSerials) {
    EXPECT_EQ(MakeDateSerial(2000, 1, 1), 36526.0);
    EXPECT_EQ(MakeDateSerial(1899, 12, 30), 0.0);
    EXPECT_EQ(MakeDateSerial(1900, 3, 1), 61.0);
    EXPECT_EQ(MakeDateTimeSerial(2000, 1, 1, 12, 0, 0), 36526.5);
    EXPECT_EQ(MakeDateTimeSerial(2000, 1, 1, 22, 30, 0), 36526.9375);
    EXPECT_EQ(MakeDateTimeSerial(1899, 12, 29, 6, 0, 0), -1.25);
    EXPECT_DOUBLE_EQ(MakeDateTimeSerial(1999, 12, 31, 23, 15, 0), 36525 + 23.25 / 24);
    // Units beyond their range carry over.
    EXPECT_EQ(MakeDateSerial(2000, 13, 1), MakeDateSerial(2001, 1, 1));
    // Month 0 is December of the year before, and day 0 is the last day of the month before.
    EXPECT_EQ(MakeDateSerial(2000, 0, 1), MakeDateSerial(1999, 12, 1));
    EXPECT_EQ(MakeDateSerial(2000, 3, 0), MakeDateSerial(2000, 2, 29));
    EXPECT_EQ(MakeDateSerial(2000, 1, 32), MakeDateSerial(2000, 2, 1));
    // Hour 24 and minute -1 carry into the next and the previous day.
    EXPECT_EQ(MakeDateTimeSerial(2000, 1, 1, 24, 0, 0), 36527.0);
    EXPECT_EQ(MakeDateTimeSerial(2000, 1, 1, 0, -1, 0), MakeDateTimeSerial(1999, 12, 31, 23, 59, 0));
}

TEST(DateSerialTest, WholeDaysIsMidnightOfTheShownDay) {
    // WholeDays drops the forward fraction, so -1.25 goes to -1 and -2.75 to -2; a fraction that
    // rounds up to a whole day, as .9999999 does, gives the next day.
    EXPECT_EQ(WholeDays(36526.75), 36526.0);
    EXPECT_EQ(WholeDays(36526.0), 36526.0);
    EXPECT_EQ(WholeDays(36526.9999999), 36527.0);
    EXPECT_EQ(WholeDays(-1.25), -1.0);
    EXPECT_EQ(WholeDays(-2.75), -2.0);
    EXPECT_EQ(WholeDays(0.5), 0.0);
}

TEST(DateSerialTest, AddsAlongTheTimeLine) {
    EXPECT_EQ(AddDays(36526.5, 1), 36527.5);
    EXPECT_EQ(AddDays(36526.5, -0.25), 36526.25);
    EXPECT_DOUBLE_EQ(AddHours(36526, 26), 36527 + 1.0 / 12);
    EXPECT_DOUBLE_EQ(AddMinutes(36526, 90), 36526.0625);
    // Across 30 December 1899: 29 Dec 06:00 + 18 hours is 30 Dec 00:00, + 6 more is 06:00.
    EXPECT_DOUBLE_EQ(AddHours(-1.25, 18), 0.0);
    EXPECT_DOUBLE_EQ(AddHours(-1.25, 24), 0.25);
    // 30 Dec 06:00 less 12 hours is 29 Dec 18:00: day -1 with fraction .75.
    EXPECT_DOUBLE_EQ(AddHours(0.25, -12), -1.75);
    // 30 Dec 00:00 less 36 hours is 28 Dec 12:00: day -2 with fraction .5.
    EXPECT_DOUBLE_EQ(AddDays(0, -1.5), -2.5);
    // -1.25 plus 12 hours is 29 Dec 18:00, serial -1.75.
    const DateTimeParts p = SplitDateSerial(AddHours(-1.25, 12));
    EXPECT_EQ(p.day, 29);
    EXPECT_EQ(p.hour, 18);
}

TEST(DateSerialTest, OutOfRangeSerialsAreHeldAtTheRangeEnds) {
    // NaN splits as serial 0; values past either end, infinity included, take the first or last
    // second of the range.
    ExpectParts({std::numeric_limits<double>::quiet_NaN(), 1899, 12, 30, 6, 0, 0, 0});
    ExpectParts({1e300, 9999, 12, 31, 5, 23, 59, 59});
    ExpectParts({std::numeric_limits<double>::infinity(), 9999, 12, 31, 5, 23, 59, 59});
    ExpectParts({-1e300, 100, 1, 1, 5, 0, 0, 0});
    // This lies inside the last day, but its time would round into the day after the range, so it
    // is held at 23:59:59.
    ExpectParts({2958465.9999999, 9999, 12, 31, 5, 23, 59, 59});
}

}  // namespace
}  // namespace zelvorin::platform
