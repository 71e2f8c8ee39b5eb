/*
 * Formats date serials and numbers through patterns, and parses and rounds numbers. Each format
 * call first parses its pattern into a flat list of pieces, each either literal text or one token
 * or placeholder, and then walks that list once, appending each piece's text. In both pattern
 * languages, quoted text and backslash escapes become literals. Dates are split into calendar
 * parts by SplitDateSerial before formatting. Numbers are rounded to the pattern's decimal count
 * as 15-significant-digit text by RoundToDecimals, so the shown digits are read from a string. The
 * anonymous namespace holds only constant tables, so every function here can be called on its own
 * in any order.
 */
#include "platform/FormatText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/DateSerial.h"

namespace zelvorin::platform {
namespace {

// Indexed by DateTimeParts::weekday, so weekday 0 is Sunday; an abbreviation is the first three
// letters of a name.
constexpr const char* kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
// Indexed by month - 1, so month must be 1 to 12.
constexpr const char* kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Only text is lowered, so word must already be lowercase; at must not exceed text.size(), or the
// unsigned subtraction wraps.
bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
    if (text.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (Lower(text[at + i]) != word[i]) return false;
    return true;
}

// Pads to at least two digits: 7 gives "07", 42 stays "42" and 123 stays "123".
std::string TwoDigits(int value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

// ---- dates ----------------------------------------------------------------------------

enum class DateToken {
    Literal,
    Day,
    Day2,
    DayAbbreviation,
    DayName,
    MonthOrMinute,   // m: month unless it stands next to an hour or second token
    MonthOrMinute2,  // mm
    MonthAbbreviation,
    MonthName,
    DayOfYear,
    Year2,
    Year4,
    Hour,
    Hour2,
    Minute,
    Minute2,
    Second,
    Second2,
    AmPm,
};

struct DatePiece {
    DateToken token = DateToken::Literal;
    std::string text;    // the literal, or the morning designator of am/pm
    std::string pmText;  // the afternoon designator of am/pm
};

bool IsHourToken(DateToken t) { return t == DateToken::Hour || t == DateToken::Hour2; }
bool IsSecondToken(DateToken t) { return t == DateToken::Second || t == DateToken::Second2; }

std::vector<DatePiece> ParseDatePattern(std::string_view pattern) {
    std::vector<DatePiece> pieces;
    // Adjacent literal characters merge into one Literal piece, so "dd/mm" yields three pieces:
    // Day2, "/" and MonthOrMinute2.
    auto addLiteral = [&pieces](std::string_view text) {
        if (!pieces.empty() && pieces.back().token == DateToken::Literal)
            pieces.back().text += text;
        else
            pieces.push_back({DateToken::Literal, std::string(text), {}});
    };
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        const char lc = Lower(c);
        // An unterminated quote runs to the end of the pattern; i then lands past the end and the
        // loop stops.
        if (c == '"') {
            const std::size_t close = pattern.find('"', i + 1);
            const std::size_t end = close == std::string_view::npos ? pattern.size() : close;
            addLiteral(pattern.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == '\\') {
            // A backslash makes the next character literal; a trailing backslash is dropped.
            if (i + 1 < pattern.size()) addLiteral(pattern.substr(i + 1, 1));
            i += 2;
        } else if (StartsWithNoCase(pattern, i, "am/pm")) {
            pieces.push_back(
                {DateToken::AmPm, std::string(pattern.substr(i, 2)), std::string(pattern.substr(i + 3, 2))});
            i += 5;
        } else if (StartsWithNoCase(pattern, i, "a/p")) {
            pieces.push_back(
                {DateToken::AmPm, std::string(pattern.substr(i, 1)), std::string(pattern.substr(i + 2, 1))});
            i += 3;
        } else if (lc == 'd' || lc == 'm' || lc == 'y' || lc == 'h' || lc == 'n' || lc == 's') {
            // The whole run of one letter is counted, but each branch takes at most a fixed count
            // and the rest starts a new run, so "ddddd" gives DayName then Day.
            std::size_t run = 1;
            while (i + run < pattern.size() && Lower(pattern[i + run]) == lc) ++run;
            std::size_t take = 0;
            DateToken token = DateToken::Literal;
            switch (lc) {
                case 'd': {
                    static constexpr DateToken kinds[] = {DateToken::Day, DateToken::Day2, DateToken::DayAbbreviation,
                                                          DateToken::DayName};
                    take = run < 4 ? run : 4;
                    token = kinds[take - 1];
                    break;
                }
                case 'm': {
                    static constexpr DateToken kinds[] = {DateToken::MonthOrMinute, DateToken::MonthOrMinute2,
                                                          DateToken::MonthAbbreviation, DateToken::MonthName};
                    take = run < 4 ? run : 4;
                    token = kinds[take - 1];
                    break;
                }
                case 'y':
                    // y is the day of the year, yy is a two-digit year and four or more y is a
                    // four-digit year; "yyy" takes two and leaves one, giving Year2 then
                    // DayOfYear.
                    take = run >= 4 ? 4 : run >= 2 ? 2 : 1;
                    token = take == 4 ? DateToken::Year4 : take == 2 ? DateToken::Year2 : DateToken::DayOfYear;
                    break;
                case 'h':
                    take = run < 2 ? run : 2;
                    token = take == 2 ? DateToken::Hour2 : DateToken::Hour;
                    break;
                case 'n':
                    take = run < 2 ? run : 2;
                    token = take == 2 ? DateToken::Minute2 : DateToken::Minute;
                    break;
                default:  // 's'
                    take = run < 2 ? run : 2;
                    token = take == 2 ? DateToken::Second2 : DateToken::Second;
                    break;
            }
            pieces.push_back({token, {}, {}});
            i += take;
        } else {
            addLiteral(pattern.substr(i, 1));
            ++i;
        }
    }
    // m and mm are minutes right after an hour token or right before a seconds token,
    // literals between them not counting.
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        DatePiece& piece = pieces[k];
        if (piece.token != DateToken::MonthOrMinute && piece.token != DateToken::MonthOrMinute2) continue;
        bool minute = false;
        // Counts b down from k - 1 to 0 without wrapping the unsigned index.
        for (std::size_t b = k; b-- > 0;) {
            if (pieces[b].token == DateToken::Literal) continue;
            minute = IsHourToken(pieces[b].token);
            break;
        }
        if (!minute) {
            for (std::size_t a = k + 1; a < pieces.size(); ++a) {
                if (pieces[a].token == DateToken::Literal) continue;
                minute = IsSecondToken(pieces[a].token);
                break;
            }
        }
        const bool two = piece.token == DateToken::MonthOrMinute2;
        if (minute) piece.token = two ? DateToken::Minute2 : DateToken::Minute;
    }
    return pieces;
}

// kDaysBefore holds the days before each month in a common year, and a Gregorian leap year adds
// one from March on: 1 March 2024 gives 59 + 1 + 1 = 61.
int DayOfYear(const DateTimeParts& moment) {
    static constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const int y = moment.year;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return kDaysBefore[moment.month - 1] + moment.day + (leap && moment.month > 2 ? 1 : 0);
}

// ---- numbers --------------------------------------------------------------------------

enum class NumberElement { Literal, RequiredDigit, OptionalDigit, Grouping, Point };

// text holds the pattern character, or a quoted literal's whole text.
struct NumberPiece {
    NumberElement element = NumberElement::Literal;
    std::string text;
};

bool IsDigitPlaceholder(NumberElement e) {
    return e == NumberElement::RequiredDigit || e == NumberElement::OptionalDigit;
}

// Unlike dates, every unquoted character becomes its own piece. Only 0, #, comma and point are
// special; any other character is a one-character literal.
std::vector<NumberPiece> ParseNumberPattern(std::string_view pattern) {
    std::vector<NumberPiece> pieces;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '"') {
            const std::size_t close = pattern.find('"', i + 1);
            const std::size_t end = close == std::string_view::npos ? pattern.size() : close;
            pieces.push_back({NumberElement::Literal, std::string(pattern.substr(i + 1, end - i - 1))});
            i = end + 1;
            continue;
        }
        if (c == '\\') {
            if (i + 1 < pattern.size()) pieces.push_back({NumberElement::Literal, std::string(1, pattern[i + 1])});
            i += 2;
            continue;
        }
        NumberElement element = NumberElement::Literal;
        if (c == '0') element = NumberElement::RequiredDigit;
        if (c == '#') element = NumberElement::OptionalDigit;
        if (c == ',') element = NumberElement::Grouping;
        if (c == '.') element = NumberElement::Point;
        pieces.push_back({element, std::string(1, c)});
        ++i;
    }
    return pieces;
}

// The magnitude of a value to 15 significant digits, rounded half away from zero to a number
// of decimals: the integer digits without leading zeros and exactly `decimals` fraction digits.
void RoundToDecimals(double magnitude, int decimals, std::string& integerDigits, std::string& fractionDigits) {
    std::string digits;
    int pointAt = 0;  // digits before the decimal point
    if (magnitude != 0) {
        char buffer[40];
        // %.14e prints one digit, a point, 14 digits and an exponent, so digits gets 15
        // significant digits and pointAt is the exponent + 1: 1234.5 gives "123450000000000" with
        // pointAt 4.
        std::snprintf(buffer, sizeof buffer, "%.14e", magnitude);
        const std::string_view text(buffer);
        const std::size_t e = text.find('e');
        digits = std::string(1, text[0]) + std::string(text.substr(2, e - 2));
        pointAt = std::atoi(buffer + e + 1) + 1;
        // Values below 0.1 get leading zeros instead: 0.00123 has exponent -3, so two zeros go in
        // front and the point sits before "00123".
        if (pointAt < 0) {
            digits.insert(0, std::size_t(-pointAt), '0');
            pointAt = 0;
        }
    }
    // From 1e15 up there are more integer places than digits, so zeros fill them. Zero itself
    // leaves digits empty and only gets fraction zeros below.
    if (std::size_t(pointAt) > digits.size()) digits.append(pointAt - digits.size(), '0');
    const std::size_t keep = std::size_t(pointAt) + std::size_t(decimals);
    bool roundUp = false;
    // The first dropped digit decides the rounding, half away from zero since only the magnitude
    // is rounded. When more digits are kept than exist, zeros pad the fraction instead.
    if (keep < digits.size()) {
        roundUp = digits[keep] >= '5';
        digits.resize(keep);
    } else {
        digits.append(keep - digits.size(), '0');
    }
    // The carry turns trailing 9s into 0s, and if every digit was 9 a 1 goes in front and the
    // point moves right: 9.96 to one decimal cuts "996" to "99", then gives "100" with pointAt 2,
    // so "10" and "0".
    if (roundUp) {
        std::size_t k = digits.size();
        while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
        if (k == 0) {
            digits.insert(0, 1, '1');
            ++pointAt;
        } else {
            ++digits[k - 1];
        }
    }
    integerDigits = digits.substr(0, pointAt);
    fractionDigits = digits.substr(pointAt);
    // A zero integer part becomes empty: 0.5 yields "" and "5", and FormatNumber pads it back only
    // as far as its required digits.
    const std::size_t firstNonZero = integerDigits.find_first_not_of('0');
    integerDigits.erase(0, firstNonZero == std::string::npos ? integerDigits.size() : firstNonZero);
}

std::string NonFiniteText(double value) {
    if (std::isnan(value)) return "NaN";
    return value < 0 ? "-Infinity" : "Infinity";
}

}  // namespace

// Parses the pattern, splits the serial once, then appends each piece's text; m and mm left as
// MonthOrMinute print the month.
std::string FormatDateTime(double serial, std::string_view pattern) {
    const std::vector<DatePiece> pieces = ParseDatePattern(pattern);
    // A single am/pm or a/p anywhere switches every hour token to the 12-hour clock: hour 0 shows
    // 12, 13 shows 1 and 12 stays 12.
    bool twelveHour = false;
    for (const DatePiece& piece : pieces) twelveHour |= piece.token == DateToken::AmPm;

    const DateTimeParts moment = SplitDateSerial(serial);
    const int clockHour = !twelveHour ? moment.hour : moment.hour % 12 == 0 ? 12 : moment.hour % 12;
    std::string out;
    for (const DatePiece& piece : pieces) {
        switch (piece.token) {
            case DateToken::Literal:
                out += piece.text;
                break;
            case DateToken::Day:
                out += std::to_string(moment.day);
                break;
            case DateToken::Day2:
                out += TwoDigits(moment.day);
                break;
            case DateToken::DayAbbreviation:
                out += std::string(kDayNames[moment.weekday], 3);
                break;
            case DateToken::DayName:
                out += kDayNames[moment.weekday];
                break;
            case DateToken::MonthOrMinute:
                out += std::to_string(moment.month);
                break;
            case DateToken::MonthOrMinute2:
                out += TwoDigits(moment.month);
                break;
            case DateToken::MonthAbbreviation:
                out += std::string(kMonthNames[moment.month - 1], 3);
                break;
            case DateToken::MonthName:
                out += kMonthNames[moment.month - 1];
                break;
            case DateToken::DayOfYear:
                out += std::to_string(DayOfYear(moment));
                break;
            case DateToken::Year2:
                // Only the last two digits show: 2024 gives "24", 2005 gives "05".
                out += TwoDigits(moment.year % 100);
                break;
            case DateToken::Year4: {
                std::string year = std::to_string(moment.year);
                // Pads to four digits but never cuts: year 987 gives "0987".
                out += std::string(year.size() < 4 ? 4 - year.size() : 0, '0') + year;
                break;
            }
            case DateToken::Hour:
                out += std::to_string(clockHour);
                break;
            case DateToken::Hour2:
                out += TwoDigits(clockHour);
                break;
            case DateToken::Minute:
                out += std::to_string(moment.minute);
                break;
            case DateToken::Minute2:
                out += TwoDigits(moment.minute);
                break;
            case DateToken::Second:
                out += std::to_string(moment.second);
                break;
            case DateToken::Second2:
                out += TwoDigits(moment.second);
                break;
            case DateToken::AmPm:
                // The designator follows the 24-hour value, so hour 12 is afternoon and hour 0 is
                // morning.
                out += moment.hour < 12 ? piece.text : piece.pmText;
                break;
        }
    }
    return out;
}

// The field between the first and last placeholder or point holds the number, text before and
// after it is copied, and the value is rounded to as many decimals as there are placeholders after
// the point.
std::string FormatNumber(double value, std::string_view pattern) {
    // Infinities and NaN ignore the pattern.
    if (!std::isfinite(value)) return NonFiniteText(value);
    if (pattern.empty()) return PlainNumberText(value);
    const std::vector<NumberPiece> pieces = ParseNumberPattern(pattern);

    // The number field runs from the first to the last digit placeholder or decimal point;
    // what lies outside it is written before and after the number.
    std::size_t first = pieces.size(), last = pieces.size();
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const NumberElement e = pieces[k].element;
        if (IsDigitPlaceholder(e) || e == NumberElement::Point) {
            if (first == pieces.size()) first = k;
            last = k;
        }
    }
    // A pattern without placeholders or a point prints only its own text, not the value: "abc"
    // gives "abc".
    if (first == pieces.size()) {
        std::string out;
        for (const NumberPiece& piece : pieces) out += piece.text;
        return out;
    }
    // With no point, point is last + 1, which makes the decimal loops below run zero times.
    std::size_t point = last + 1;
    for (std::size_t k = first; k <= last; ++k)
        if (pieces[k].element == NumberElement::Point) {
            point = k;
            break;
        }

    // Integer part: how many digits are always shown, grouping, literals among the digits.
    // A "0" makes every placeholder to its right show a digit too ("0#" shows 5 as "05").
    int placeholders = 0, firstRequired = -1;
    bool grouping = false, innerLiterals = false;
    // A comma counts as grouping only inside the field; commas outside it are copied as text.
    for (std::size_t k = first; k < point && k <= last; ++k) {
        const NumberElement e = pieces[k].element;
        if (IsDigitPlaceholder(e)) {
            if (e == NumberElement::RequiredDigit && firstRequired < 0) firstRequired = placeholders;
            ++placeholders;
        }
        grouping |= e == NumberElement::Grouping;
        innerLiterals |= e == NumberElement::Literal;
    }
    // "#0#" has three placeholders and its first 0 is the second, so at least two integer digits
    // always show.
    const int requiredDigits = firstRequired < 0 ? 0 : placeholders - firstRequired;
    // Decimal part: placeholders, and how many of them are shown even when zero (up to the
    // last "0").
    int decimals = 0, requiredDecimals = 0;
    for (std::size_t k = point + 1; k <= last; ++k) {
        const NumberElement e = pieces[k].element;
        if (!IsDigitPlaceholder(e)) continue;
        ++decimals;
        // ".0#0#" gives decimals 4 and requiredDecimals 3: at most four fraction digits and at
        // least three.
        if (e == NumberElement::RequiredDigit) requiredDecimals = decimals;
    }

    std::string integerDigits, fractionDigits;
    // Only the magnitude is rounded, so the sign is decided afterwards from the rounded digits.
    RoundToDecimals(std::fabs(value), decimals, integerDigits, fractionDigits);
    // A negative value that rounds to all zeros loses its sign: -0.004 with "0.00" gives "0.00",
    // not "-0.00".
    const bool negative = value < 0 && (integerDigits.find_first_not_of('0') != std::string::npos ||
                                        fractionDigits.find_first_not_of('0') != std::string::npos);
    // This padding also restores the 0 of 0.5 under "0.0", giving "0.5".
    if (integerDigits.size() < std::size_t(requiredDigits))
        integerDigits.insert(0, std::size_t(requiredDigits) - integerDigits.size(), '0');
    // Trailing zeros drop only past requiredDecimals: 1.5 rounds to "50", which shows as "5" under
    // "0.##" or "0.0#" and as "50" under "0.00".
    std::size_t shownDecimals = fractionDigits.size();
    while (shownDecimals > std::size_t(requiredDecimals) && fractionDigits[shownDecimals - 1] == '0') --shownDecimals;

    // The sign goes before any prefix literals: -5 with "$0" gives "-$5".
    std::string out = negative ? "-" : "";
    for (std::size_t k = 0; k < first; ++k) out += pieces[k].text;

    if (!innerLiterals) {
        if (grouping) {
            for (std::size_t k = 0; k < integerDigits.size(); ++k) {
                // A comma goes before each digit that starts a group of three counted from the
                // right: 1234567 gives "1,234,567".
                if (k > 0 && (integerDigits.size() - k) % 3 == 0) out += ',';
                out += integerDigits[k];
            }
        } else {
            out += integerDigits;
        }
    } else {
        // Literals among the integer placeholders: fill the placeholders from the right, the
        // leftmost one taking every digit that is left.
        std::string reversed;
        // The text is built backwards from the right end of the integer part. Each placeholder
        // takes one digit from the right and the leftmost takes all that remain; Grouping pieces
        // are dropped. Literals go in reversed so the final reversal restores them: 12345 with
        // "##-##" gives "123-45".
        std::size_t remaining = integerDigits.size();
        int placeholdersLeft = placeholders;
        // Starts at the point, or just past the last placeholder when there is none, and counts
        // down to first without wrapping.
        for (std::size_t k = std::min(point, last + 1); k-- > first;) {
            const NumberPiece& piece = pieces[k];
            if (IsDigitPlaceholder(piece.element)) {
                --placeholdersLeft;
                if (placeholdersLeft == 0) {
                    for (std::size_t d = 0; d < remaining; ++d) reversed += integerDigits[remaining - 1 - d];
                    remaining = 0;
                } else if (remaining > 0) {
                    reversed += integerDigits[--remaining];
                }
            } else if (piece.element != NumberElement::Grouping) {
                reversed.append(piece.text.rbegin(), piece.text.rend());
            }
        }
        out.append(reversed.rbegin(), reversed.rend());
    }

    // The point is written whenever the field has one, even if no decimals show: 3 with "0.##"
    // gives "3.".
    if (point <= last) {
        out += '.';
        std::size_t next = 0;
        for (std::size_t k = point + 1; k <= last; ++k) {
            const NumberPiece& piece = pieces[k];
            if (IsDigitPlaceholder(piece.element)) {
                // Placeholders past the shown decimals print nothing, while literals among them
                // still print.
                if (next < shownDecimals) out += fractionDigits[next];
                ++next;
            } else {
                out += piece.text;
            }
        }
    }
    // Everything after the field, commas included, is copied as text.
    for (std::size_t k = last + 1; k < pieces.size(); ++k) out += pieces[k].text;
    return out;
}

// Prints 15 significant digits with an uppercase exponent: 1e20 gives "1E+20".
std::string PlainNumberText(double value) {
    if (!std::isfinite(value)) return NonFiniteText(value);
    // Zero returns early, so negative zero prints "0" rather than "-0".
    if (value == 0) return "0";
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    std::string text(buffer);
    for (char& c : text)
        if (c == 'e') c = 'E';
    return text;
}

// Accepts only digits with an optional point and exponent, after one optional sign and within
// spaces or tabs. On failure it returns false and leaves value unchanged.
bool ParseLocaleNumber(std::string_view text, double& value) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    // The sign is stripped before from_chars, which takes a minus but not a plus, and then applied
    // to the result.
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Check the shape first: from_chars alone would also take "inf", "nan" and hex forms.
    std::size_t i = 0, mantissaDigits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++mantissaDigits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++mantissaDigits;
    }
    // At least one digit must stand on either side of the point: "5." and ".5" pass, while "." and
    // "" fail.
    if (mantissaDigits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponentDigits = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++exponentDigits;
        // An exponent marker needs digits, so "1e" and "1e+" fail.
        if (exponentDigits == 0) return false;
    }
    if (i != text.size()) return false;
    double parsed = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // Text that parses out of range, such as "1e999", fails here because from_chars reports an
    // error.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
    value = negative ? -parsed : parsed;
    if (value == 0) value = 0;  // no negative zero
    return true;
}

// Reads the number at the start of text: blanks, a sign, digits and at most one point, but no
// exponent. Anything after it is ignored, so "12.5kg" gives 12.5 and "1.2.3" gives 1.2; with no
// digits, as in "abc", the result is 0.
double ParseLeadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t start = i;
    bool point = false, digits = false, nonZeroBeforePoint = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            digits = true;
            if (!point && c != '0') nonZeroBeforePoint = true;
        } else {
            break;
        }
    }
    if (!digits) return 0;
    double parsed = 0;
    const auto result = std::from_chars(text.data() + start, text.data() + i, parsed);
    // from_chars leaves parsed unchanged on a range error, so it is set here. Overflow needs a
    // nonzero integer part and gives the largest double; underflow from a long run of zeros gives
    // 0.
    if (result.ec == std::errc::result_out_of_range)
        parsed = nonZeroBeforePoint ? std::numeric_limits<double>::max() : 0.0;
    // Returning 0 here keeps "-0" and "-0.0" from giving negative zero.
    if (parsed == 0) return 0;
    return negative ? -parsed : parsed;
}

// Rounds to the nearest integer, with ties going to the even one: 2.5 gives 2, 3.5 gives 4 and
// -2.5 gives -2. Infinities and NaN come back unchanged.
double RoundHalfEven(double value) {
    if (!std::isfinite(value)) return value;
    const double below = std::floor(value);
    const double rest = value - below;
    if (rest > 0.5) return below + 1;
    // Comparing below with 0 maps a floor of -0.0 to +0.0, so negative zero input returns +0.0.
    if (rest < 0.5) return below == 0 ? 0.0 : below;
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

// Rounds half to even, then clamps to the int16 range: 40000 gives 32767, infinities clamp too,
// and NaN gives 0.
std::int16_t RoundToInt16(double value) {
    if (std::isnan(value)) return 0;
    const double r = RoundHalfEven(value);
    if (r <= -32768.0) return -32768;
    if (r >= 32767.0) return 32767;
    return static_cast<std::int16_t>(r);
}

// Clamps like RoundToInt16 but to the int32 range, so the cast only sees values inside it.
std::int32_t RoundToInt32(double value) {
    if (std::isnan(value)) return 0;
    const double r = RoundHalfEven(value);
    if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

}  // namespace zelvorin::platform
