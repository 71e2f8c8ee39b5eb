// NTFS times (100-nanosecond intervals since 1 January 1601, UTC) as the listing's date and
// time texts: converted to local time, split into calendar fields, the year cut to two digits
// by its century (1600 to 2099), a later year kept whole.
#pragma once
#include <cstdint>
#include <string>

namespace zelvorin {

struct CalendarTime {
    int Year = 1601;
    int Month = 1;
    int Day = 1;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
};

// The calendar fields of an NTFS time in UTC.
CalendarTime FileTimeToCalendar(std::uint64_t fileTime);
// The same in the host's local time (the offset in force at that moment; UTC when the moment
// lies outside what the host's clock can convert).
CalendarTime FileTimeToLocalCalendar(std::uint64_t fileTime);

// The year as the listing shows it: less 1600, 1700, 1800, 1900 or 2000 for years up to 1699,
// 1799, 1899, 1999 and 2099; a later year stays whole.
int ListingYearPart(int year);

std::string NtfsDateText(std::uint64_t fileTime);
std::string NtfsTimeText(std::uint64_t fileTime);

}  // namespace zelvorin
