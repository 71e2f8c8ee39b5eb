/*
 * Checks the text helpers. FormatDateTime is run with the date patterns shown on screen and with
 * the platform's single date tokens. FormatNumber is run with digit-placeholder patterns, and
 * PlainNumberText with the form settings are written in. ParseLocaleNumber and ParseLeadingNumber
 * are the two number readers. Dates are built with MakeDateSerial and MakeDateTimeSerial, so these
 * cases also rest on the serial conversions. The settings round-trip test joins PlainNumberText,
 * ParseLocaleNumber and FormatDateTime, and the last test covers rounding doubles into 16- and
 * 32-bit integers.
 */
#include "platform/FormatText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/DateSerial.h"

namespace zelvorin::platform {
namespace {

struct DateCase {
    double serial;
    const char* pattern;
    const char* expected;
};

// 31 December 1999 at 23:15 is a Friday, which covers a pm hour, a two-digit hour and a year's
// last day.
const double kNewYearsEve = MakeDateTimeSerial(1999, 12, 31, 23, 15, 0);

TEST(FormatTextTest, FormatsTheDatePatternsInUse) {
    const DateCase cases[] = {
        // Date and time boxes, 24-hour and 12-hour forms.
        {kNewYearsEve, " dddd - d mmmm, yyyy", " Friday - 31 December, 1999"},
        {kNewYearsEve, " dddd - mmmm d, yyyy", " Friday - December 31, 1999"},
        {kNewYearsEve, " hh:mm", " 23:15"},
        {kNewYearsEve, " h:mm am/pm", " 11:15 pm"},
        {MakeDateTimeSerial(2000, 1, 5, 0, 5, 0), " h:mm am/pm", " 12:05 am"},
        {MakeDateTimeSerial(2000, 1, 5, 12, 0, 0), " h:mm am/pm", " 12:00 pm"},
        {MakeDateTimeSerial(2000, 1, 5, 11, 59, 0), " h:mm am/pm", " 11:59 am"},
        {MakeDateTimeSerial(2000, 1, 5, 9, 5, 0), " hh:mm", " 09:05"},
        {MakeDateTimeSerial(2000, 1, 5, 0, 0, 0), " hh:mm", " 00:00"},
        {MakeDateSerial(2000, 3, 5), " dddd - d mmmm, yyyy", " Sunday - 5 March, 2000"},
        // Progress display.
        {MakeDateSerial(2000, 1, 5), " dddd, mmmm dd, yyyy", " Wednesday, January 05, 2000"},
        {kNewYearsEve, " dddd, mmmm dd, yyyy", " Friday, December 31, 1999"},
        // Drive lists and schedule titles, without the leading blank.
        {kNewYearsEve, "dddd - d mmmm, yyyy", "Friday - 31 December, 1999"},
        {kNewYearsEve, "hh:mm", "23:15"},
        {kNewYearsEve, "h:mm am/pm", "11:15 pm"},
        {kNewYearsEve, "dd/mm/yy", "31/12/99"},
        {kNewYearsEve, "mm/dd/yy", "12/31/99"},
        {MakeDateTimeSerial(2001, 3, 5, 14, 7, 0), "dd/mm/yy", "05/03/01"},
        {MakeDateTimeSerial(2001, 3, 5, 14, 7, 0), "mm/dd/yy", "03/05/01"},
        {MakeDateTimeSerial(2001, 3, 5, 14, 7, 0), "h:mm am/pm", "2:07 pm"},
        {MakeDateTimeSerial(2001, 3, 5, 14, 7, 0), "hh:mm", "14:07"},
    };
    // The pattern goes into the failure message, since the same serial is used with many patterns.
    for (const DateCase& c : cases) EXPECT_EQ(FormatDateTime(c.serial, c.pattern), c.expected) << c.pattern;

    // The drive-list row of a backup on 31 December 1999 at 23:15 with the 24-hour option.
    EXPECT_EQ("Last Backup - " + FormatDateTime(kNewYearsEve, "dddd - d mmmm, yyyy") + " at " +
                  FormatDateTime(kNewYearsEve, "hh:mm") + " hrs",
              "Last Backup - Friday - 31 December, 1999 at 23:15 hrs");
}

TEST(FormatTextTest, DateTokensFollowThePlatformRules) {
    // 29 February 2004 is day 31 + 29 = 60 of its year, which the single y token prints;
    // single-letter tokens print without leading zeros.
    const double t = MakeDateTimeSerial(2004, 2, 29, 8, 4, 9);  // a Sunday
    const DateCase cases[] = {
        {t, "d dd ddd dddd", "29 29 Sun Sunday"},
        {t, "m mm mmm mmmm", "2 02 Feb February"},
        {t, "y yy yyyy", "60 04 2004"},
        {t, "h hh n nn s ss", "8 08 4 04 9 09"},
        // m after an hour token, or before a seconds token, is the minute.
        {t, "h:m", "8:4"},
        {t, "hh:mm:ss", "08:04:09"},
        {t, "mm:ss", "04:09"},
        {t, "mm/dd hh", "02/29 08"},
        {t, "hh mmmm", "08 February"},
        // Designators keep the pattern's letter case.
        {t, "h AM/PM", "8 AM"},
        {t + 0.5, "h AM/PM", "8 PM"},
        {t + 0.5, "h a/p", "8 p"},
        {t + 0.5, "h Am/pM", "8 pM"},
        {t, "DD/MM/YY", "29/02/04"},
        // Quoted text and escaped characters stand as they are.
        {t, "\"day\" d \\d", "day 29 d"},
        {MakeDateTimeSerial(2000, 1, 1, 23, 59, 59) + 0.6 / 86400, "hh:mm:ss dd", "00:00:00 02"},
    };
    for (const DateCase& c : cases) EXPECT_EQ(FormatDateTime(c.serial, c.pattern), c.expected) << c.pattern;
}

struct NumberCase {
    double value;
    const char* pattern;
    const char* expected;
};

// Under # placeholders a zero prints nothing, while 0 placeholders force a digit. Rounding is half
// away from zero, so 2.5 under "00" is "03", and a value that rounds to zero drops its minus sign.
TEST(FormatTextTest, FormatsNumberPatterns) {
    // Digits fill placeholders from the right: the seven digits of 5551234 leave the parentheses
    // empty, and digits beyond the placeholders all print at the leftmost one.
    const NumberCase cases[] = {
        {1234567, "#,###,###,###", "1,234,567"},
        {0, "#,###,###,###", ""},
        {999, "#,###,###,###", "999"},
        {1000, "#,###,###,###", "1,000"},
        {123456789012.0, "#,###,###,###", "123,456,789,012"},
        {1234567890123.0, "#,###,###,###", "1,234,567,890,123"},  // more digits than placeholders
        {4294967296.0, "#,###,###,###", "4,294,967,296"},
        {12.345, "########0.0", "12.3"},
        {0, "########0.0", "0.0"},
        {0.05, "########0.0", "0.1"},  // half away from zero
        {0.04999, "########0.0", "0.0"},
        {2.25, "########0.0", "2.3"},
        {9.96, "########0.0", "10.0"},
        {1234567890.5, "########0.0", "1234567890.5"},
        {-3.25, "########0.0", "-3.3"},
        {-0.01, "########0.0", "0.0"},  // rounds to zero: no sign
        {5, "00", "05"},
        {0, "00", "00"},
        {59, "00", "59"},
        {123, "00", "123"},
        {2.5, "00", "03"},
        {2.675, "0.00", "2.68"},  // taken at 15 digits first, like the platform
        {5, "0#", "05"},
        {5, "#.##", "5."},
        {0.5, "#.##", ".5"},
        {0.125, "0.0#", "0.13"},
        {0.1, "0.0#", "0.1"},
        {1234.5, "$#,##0.00 \"total\"", "$1,234.50 total"},
        {5551234, "(###) ###-####", "() 555-1234"},
        {123456789, "000-00-0000", "123-45-6789"},
        {1e20, "#,###", "100,000,000,000,000,000,000"},
        {1.5e-7, "0.00", "0.00"},
    };
    for (const NumberCase& c : cases)
        EXPECT_EQ(FormatNumber(c.value, c.pattern), c.expected) << c.value << " " << c.pattern;
    // NaN prints as NaN whatever the pattern.
    EXPECT_EQ(FormatNumber(std::numeric_limits<double>::quiet_NaN(), "00"), "NaN");
}

TEST(FormatTextTest, PlainNumberTextIsTheSettingsForm) {
    const NumberCase cases[] = {
        {36526 + 1 + 1.0 / 12, "", "36527.0833333333"},
        {36526.9375, "", "36526.9375"},
        {36526.5, "", "36526.5"},
        {0, "", "0"},
        {-0.0, "", "0"},
        {16389, "", "16389"},
        {-5, "", "-5"},
        {-1.25, "", "-1.25"},
        {4294967295.0, "", "4294967295"},
        {0.1 + 0.2, "", "0.3"},
        {123456789012345.0, "", "123456789012345"},
        {1e15, "", "1E+15"},
        {0.0001, "", "0.0001"},
        {0.00001, "", "1E-05"},
    };
    for (const NumberCase& c : cases) EXPECT_EQ(PlainNumberText(c.value), c.expected);
    // An empty pattern writes the plain form too.
    EXPECT_EQ(FormatNumber(36526.5, ""), "36526.5");
}

TEST(FormatTextTest, SettingsDatesSurviveTheTextForm) {
    // Every minute of one day written and read back shows the same date and time.
    for (int minute = 0; minute < 24 * 60; minute += 7) {
        // A seven-minute step reaches every hour and many different minute values.
        const double written = AddMinutes(MakeDateSerial(2000, 1, 1), minute);
        double read = -1;
        // Fifteen digits drop the tail of the fraction, so the value read back is only within 1e-9
        // days of the written one, yet it must show the same second.
        ASSERT_TRUE(ParseLocaleNumber(PlainNumberText(written), read)) << written;
        EXPECT_EQ(FormatDateTime(read, "yyyy-mm-dd hh:nn:ss"), FormatDateTime(written, "yyyy-mm-dd hh:nn:ss"));
        EXPECT_NEAR(read, written, 1e-9);
    }
}

// The whole text must be one decimal number, with blanks or tabs allowed around it. Signs, a bare
// leading or trailing point and E exponents pass; hex, commas, inner blanks, inf, nan and
// overflowing values fail.
TEST(FormatTextTest, LocaleNumberConversionTakesOnlyWholeNumbers) {
    struct Accepted {
        const char* text;
        double value;
    };
    const Accepted accepted[] = {
        {"36526.5", 36526.5},
        {"36527.0833333333", 36527.0833333333},
        {"0", 0},
        {"  12  ", 12},
        {"-1.25", -1.25},
        {"+7", 7},
        {".5", 0.5},
        {"5.", 5},
        {"1E+15", 1e15},
        {"1e-05", 1e-05},
        {"\t42", 42},
        {"-0", 0},
    };
    for (const Accepted& a : accepted) {
        double value = -99;
        EXPECT_TRUE(ParseLocaleNumber(a.text, value)) << a.text;
        EXPECT_EQ(value, a.value) << a.text;
        // -0 must come back as +0.
        EXPECT_FALSE(std::signbit(value) && value == 0) << a.text;
    }
    const char* rejected[] = {"",   "   ", "abc", "12abc", "1.2.3", ".",   "-",   "+-1",
                              "1e", "1e+", "inf", "nan",   "0x10",  "1,5", "1 2", "1e999"};
    for (const char* text : rejected) {
        double value = -99;
        EXPECT_FALSE(ParseLocaleNumber(text, value)) << text;
        // A rejected text must leave the output unchanged.
        EXPECT_EQ(value, -99) << text;
    }
}

// ParseLeadingNumber reads a sign, digits and one point, and stops at anything else, exponents
// included, so 1e5 gives 1. A blank between the sign and the digits, or no digits at all, gives 0.
TEST(FormatTextTest, LeadingNumberParseStopsAtTheFirstOtherCharacter) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"16389", 16389},
        {"  132", 132},
        {"-5", -5},
        {"+5", 5},
        {"12abc", 12},
        {"1.5.7", 1.5},
        {"1e5", 1},
        {"abc", 0},
        {"", 0},
        {"   ", 0},
        {".", 0},
        {"-", 0},
        {"-.5x", -0.5},
        {"3.", 3},
        {"1 2", 1},
        {"0x1A", 0},
        {"4294967295", 4294967295.0},
        {"-0", 0},
        {"- 5", 0},
    };
    for (const Case& c : cases) {
        const double value = ParseLeadingNumber(c.text);
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_FALSE(std::signbit(value) && value == 0) << c.text;
    }
    // Far more digits than a double holds: held at the largest double, not infinity.
    EXPECT_EQ(ParseLeadingNumber(std::string(400, '9')), std::numeric_limits<double>::max());
    // Digits past a double's precision underflow to zero instead of failing.
    EXPECT_EQ(ParseLeadingNumber("0." + std::string(400, '0') + "1"), 0.0);
}

// Exact halves go to the even neighbour, so 2.5 gives 2 and -1.5 gives -2; every other value goes
// to the nearest integer.
TEST(FormatTextTest, RoundsHalvesToEven) {
    const double cases[][2] = {{0.5, 0},   {1.5, 2},    {2.5, 2},    {3.5, 4}, {-0.5, 0},  {-1.5, -2},
                               {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {7, 7},   {-7.6, -8}, {1e17, 1e17}};
    for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c[0]), c[1]) << c[0];
    // RoundToInt16 and RoundToInt32 round the same way, then clamp to their type's range; NaN
    // gives 0 and infinity gives the largest value.
    EXPECT_EQ(RoundToInt16(132.5), 132);
    EXPECT_EQ(RoundToInt16(-3.5), -4);
    EXPECT_EQ(RoundToInt16(32767.4), 32767);
    EXPECT_EQ(RoundToInt16(40000), 32767);
    EXPECT_EQ(RoundToInt16(-40000), -32768);
    EXPECT_EQ(RoundToInt16(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(RoundToInt32(16389), 16389);
    EXPECT_EQ(RoundToInt32(610.5), 610);
    EXPECT_EQ(RoundToInt32(611.5), 612);
    EXPECT_EQ(RoundToInt32(1e12), 2147483647);
    EXPECT_EQ(RoundToInt32(-1e12), -2147483647 - 1);
    EXPECT_EQ(RoundToInt32(std::numeric_limits<double>::infinity()), 2147483647);
}

}  // namespace
}  // namespace zelvorin::platform
