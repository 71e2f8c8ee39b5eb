// The platform's text forms of numbers and dates: the Format patterns the program shows dates,
// times, durations and byte counts with (English names, "/" and ":" written as they stand),
// the plain decimal form numbers are written to the settings file in, and the two ways the
// settings file's texts are read back as numbers.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zelvorin::platform {

// Formats a date serial with a date/time pattern. Tokens (letters in either case):
//   d dd ddd dddd     day of month, two-digit day, "Fri", "Friday"
//   m mm mmm mmmm     month, two-digit month, "Dec", "December"; m and mm mean the minute
//                     when the date token before them is h or hh, or the one after is s or ss
//   y yy yyyy         day of the year, two-digit year, four-digit year
//   h hh n nn s ss    hour, minute, second, without or with a leading zero
//   am/pm a/p         "am"/"pm" or "a"/"p" in the letter case of the pattern; either one
//                     turns the hours to the 12-hour clock (0 and 12 show as 12)
// Text in double quotes and a character after "\" are written as they stand, as is every
// other character. The serial is rounded to the nearest second first.
std::string FormatDateTime(double serial, std::string_view pattern);

// Formats a number with a numeric pattern: "0" a digit always shown, "#" a digit shown only
// when the number has it, "," anywhere among the integer placeholders groups the integer
// digits in threes, "." the decimal point. The number is taken to 15 significant digits and
// rounded half away from zero to the pattern's decimals; an integer part longer than the
// placeholders shows all its digits. Characters outside the placeholders are written as they
// stand; a negative value that does not round to zero gets a leading "-".
//   "#,###,###,###": 1234567 -> "1,234,567", 0 -> ""
//   "########0.0":   12.345 -> "12.3", 0 -> "0.0"
//   "00":            5 -> "05", 123 -> "123"
std::string FormatNumber(double value, std::string_view pattern);

// The plain decimal form of a number, as the settings file holds it: up to 15 significant
// digits, no trailing zeros, a leading "-" when negative; exponent form ("1E+15", "1E-05")
// only for magnitudes from 10^15 up or below 10^-4. 36526 + 1 + 1/12 gives "36527.0833333333".
std::string PlainNumberText(double value);

// The locale number conversion (English locale: "." is the decimal point): the whole text,
// blanks around it allowed, must be one number: optional sign, digits with at most one ".",
// optional exponent ("E+15"). Returns false and leaves value alone when it is not a number,
// empty and blank texts included, or when it is beyond the range of a double.
bool ParseLocaleNumber(std::string_view text, double& value);

// The plain leading-number parse: leading blanks are skipped, then an optional sign, digits
// and at most one "." are taken; reading stops at the first other character. A text with no
// digit there gives 0.
double ParseLeadingNumber(std::string_view text);

// Nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
double RoundHalfEven(double value);

// RoundHalfEven into a 16- or 32-bit field. A value beyond the field is held at the field's
// nearest limit and NaN gives 0, where the platform would stop the program with an overflow.
std::int16_t RoundToInt16(double value);
std::int32_t RoundToInt32(double value);

}  // namespace zelvorin::platform
