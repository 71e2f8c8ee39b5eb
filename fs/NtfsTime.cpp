/*
 * Turns NTFS times into the listing's date and time texts. A time in ticks is first cut to whole
 * Unix seconds. For local display, the host's offset at that moment is added to those seconds. The
 * result is split into calendar fields by pure integer arithmetic, so any 64-bit tick value gets a
 * date. The year is then shortened by its century for the date text.
 */
#include "fs/NtfsTime.h"

#include <ctime>
#include <limits>

#include "fs/ListingText.h"

namespace zelvorin {
namespace {

constexpr std::int64_t TicksPerSecond = 10000000;
constexpr std::int64_t SecondsFrom1601To1970 = 11644473600;

// The civil date of a day count from 1 January 1970 (proleptic Gregorian calendar).
void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
    // The shift starts the count on 1 March of year 0, so each leap day falls at the end of a
    // counted year; 146097 is the number of days in 400 Gregorian years.
    days += 719468;
    // The era is found by floor division, so negative day counts (times before 1970) land in the
    // era before instead of rounding toward zero.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

CalendarTime CalendarFromUnixSeconds(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // The % of a negative count is negative; this folds it back. For example, -1 second gives days
    // 0 and rest -1, which becomes day -1 and rest 86399, that is 31 December 1969, 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    CalendarTime t;
    CivilFromDays(days, t.Year, t.Month, t.Day);
    t.Hour = int(rest / 3600);
    t.Minute = int(rest / 60 % 60);
    t.Second = int(rest % 60);
    return t;
}

std::int64_t UnixSeconds(std::uint64_t fileTime) {
    // Sub-second ticks are dropped by the division. A file time of 0 gives -11644473600, which
    // maps to 1 January 1601.
    return std::int64_t(fileTime / TicksPerSecond) - SecondsFrom1601To1970;
}

}  // namespace

CalendarTime FileTimeToCalendar(std::uint64_t fileTime) { return CalendarFromUnixSeconds(UnixSeconds(fileTime)); }

CalendarTime FileTimeToLocalCalendar(std::uint64_t fileTime) {
    const std::int64_t seconds = UnixSeconds(fileTime);
    long offset = 0;
    // localtime_r takes a time_t, so seconds outside its range keep offset 0. If the conversion
    // fails, the offset also stays 0 and the result is UTC; tm_gmtoff includes daylight saving in
    // force at that moment.
    if (seconds >= std::numeric_limits<std::time_t>::min() && seconds <= std::numeric_limits<std::time_t>::max()) {
        const std::time_t t = static_cast<std::time_t>(seconds);
        std::tm local{};
        if (localtime_r(&t, &local) != nullptr) offset = local.tm_gmtoff;
    }
    return CalendarFromUnixSeconds(seconds + offset);
}

// For example, 1750 becomes 50 and 2005 becomes 5. Any year from 2100 on is returned unchanged.
int ListingYearPart(int year) {
    if (year <= 1699) return year - 1600;
    if (year <= 1799) return year - 1700;
    if (year <= 1899) return year - 1800;
    if (year <= 1999) return year - 1900;
    if (year <= 2099) return year - 2000;
    return year;
}

std::string NtfsDateText(std::uint64_t fileTime) {
    const CalendarTime t = FileTimeToLocalCalendar(fileTime);
    return FormatDateTextWithYearPart(t.Day, t.Month, ListingYearPart(t.Year));
}

std::string NtfsTimeText(std::uint64_t fileTime) {
    const CalendarTime t = FileTimeToLocalCalendar(fileTime);
    return FormatTimeText(t.Hour, t.Minute);
}

}  // namespace zelvorin
