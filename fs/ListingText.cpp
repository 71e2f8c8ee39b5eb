/*
 * Formats listing dates and times and turns local times into moments. One function pointer, empty
 * until SetListingClock connects it, chooses both the day/month order and the clock; with none
 * connected, month-first order and the 12-hour clock are used.
 */
#include "fs/ListingText.h"

#include <cstdio>
#include <ctime>

namespace zelvorin {
namespace {

using ClockQuestion = bool (*)();
constinit ClockQuestion askTheClock = nullptr;

bool Use24HourClock() { return askTheClock != nullptr && askTheClock(); }

}  // namespace

bool SetListingClock(bool (*uses24Hours)()) {
    askTheClock = uses24Hours;
    return true;
}

std::string FormatDateTextWithYearPart(int day, int month, int yearPart) {
    const int first = Use24HourClock() ? day : month;
    const int second = Use24HourClock() ? month : day;
    // Each one-digit day or month adds two blanks: day 5, month 3 on the 12-hour clock gives four
    // blanks, then "3/5/98".
    const int small = (day < 10 ? 1 : 0) + (month < 10 ? 1 : 0);
    std::string text(static_cast<std::size_t>(2 * small), ' ');
    text += std::to_string(first) + "/" + std::to_string(second) + "/" + std::to_string(yearPart);
    return text;
}

std::string FormatDateText(int day, int month, int year) {
    const int yearPart = year - 1900 < 100 ? year - 1900 : year - 2000;
    return FormatDateTextWithYearPart(day, month, yearPart);
}

std::uint64_t LocalFileTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // -1 lets mktime decide daylight saving from the zone.
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    // mktime's -1 also stands for the valid second before 1970, so a date of 31 December 1969 is
    // let through.
    if (t == static_cast<std::time_t>(-1) && !(year == 1969 && month == 12 && day == 31)) return 0;
    // This is the number of seconds from 1601 to 1970; the sum is scaled to 100-ns units, and
    // negatives become 0.
    const std::int64_t seconds = std::int64_t(t) + 11644473600LL;
    return seconds < 0 ? 0 : std::uint64_t(seconds) * 10000000ULL;
}

// Time zones lie whole minutes from UTC, so the local minute begins where the UTC one does.
std::uint64_t ListedMinute(std::uint64_t fileTime) { return fileTime - fileTime % 600000000ULL; }

char NameCharacter(std::uint16_t unit) { return unit <= 0xFF ? static_cast<char>(unit) : '_'; }

std::string FormatTimeText(int hour, int minute) {
    char text[32];
    if (Use24HourClock()) {
        std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
        return text;
    }
    const char* suffix = hour < 12 ? " am" : " pm";
    // 0 is midnight (12 am), 12 noon (12 pm); later hours count from noon.
    const int shown = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
    // Hour 13, minute 5 gives "  1:05 pm"; hour 0, minute 5 gives "12:05 am".
    std::snprintf(text, sizeof text, "%s%d:%02d%s", shown < 10 ? "  " : "", shown, minute, suffix);
    return text;
}

}  // namespace zelvorin
