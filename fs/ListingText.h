// The one text form of dates and times in folder listings, shared by the FAT and NTFS readers,
// the restore list and the changed-files lists. The 24-hour option (Use24Hour in the options'
// flags) chooses day/month order and the 24-hour clock; the readers know nothing of the options
// and ask the clock the settings connect (the 12-hour clock while none is connected).
#pragma once
#include <cstdint>
#include <string>

namespace zelvorin {

// Connects the question "does the listing use the 24-hour clock?"; the settings call it with a
// question that reads the options as they are at each listing. Returns true, so that a module
// can connect itself in the initialiser of a constant.
bool SetListingClock(bool (*uses24Hours)());

// "m/d/yy" (or "d/m/yy" with the 24-hour option), numbers without leading zeros, preceded by
// four blanks when day and month are both below 10 and by two when one of them is. The year
// part is year - 1900 when that is below 100, else year - 2000 (1998 -> 98, 2000 -> 0).
std::string FormatDateText(int day, int month, int year);

// A local date and time as a moment (100-ns units since 1601, UTC), by the host's time zone;
// 0 for a moment before 1601 or one the zone cannot place.
std::uint64_t LocalFileTime(int year, int month, int day, int hour, int minute, int second);

// The moment with the seconds and their fractions left out, as the listing shows it.
std::uint64_t ListedMinute(std::uint64_t fileTime);

// The same text with the year part already given (the NTFS reader cuts its years itself).
std::string FormatDateTextWithYearPart(int day, int month, int yearPart);

// "hh:mm" with the 24-hour option; otherwise the 12-hour clock, an hour below 10 preceded by
// two blanks, and " am" or " pm" ("  9:05 am", "12:00 pm"). Seconds are never shown.
std::string FormatTimeText(int hour, int minute);

// One 16-bit character of a name on disk as a character of the system's ANSI code page: units
// up to 0xFF are that byte; units beyond have no single-byte form and become "_", rather than
// their low byte, which would be a different, plausible-looking letter.
char NameCharacter(std::uint16_t unit);

}  // namespace zelvorin
