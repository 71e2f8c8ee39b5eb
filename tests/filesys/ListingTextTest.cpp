/*
 * Checks the listing's date and time texts under the 24-hour bit of the global Options.Flags,
 * which the fixture saves before each test and restores after it. The twelve-hour clock puts the
 * month first and the 24-hour clock the day first. Each day or month below 10 adds two leading
 * blanks, so "    5/3/98" has two such numbers, "  3/15/5" one and "12/31/99" none. Times show
 * hour 0 as 12 am and hour 12 as 12 pm, and pad a one-digit hour with two blanks.
 */
#include "fs/ListingText.h"

#include <gtest/gtest.h>

#include "state/Settings.h"

namespace zelvorin {
namespace {

class ListingTextTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = Options.Flags; }
    void TearDown() override { Options.Flags = saved_; }
    void Clock(bool twentyFour) {
        // Only the 24-hour bit is set or cleared; the other flags stay as saved.
        Options.Flags = twentyFour ? (Options.Flags | Use24Hour) : (Options.Flags & ~Use24Hour);
    }
    std::uint32_t saved_ = 0;
};

struct DateCase {
    bool twentyFour;
    int day, month, year;
    const char* expected;
};

TEST_F(ListingTextTest, DatesPutMonthOrDayFirstWithBlanksForSmallNumbers) {
    const DateCase cases[] = {
        {false, 3, 5, 1998, "    5/3/98"},  {true, 25, 12, 1999, "25/12/99"},
        {false, 1, 1, 2000, "    1/1/0"},   {true, 31, 12, 1999, "31/12/99"},
        {false, 31, 12, 1999, "12/31/99"},  {false, 15, 3, 2005, "  3/15/5"},  // exactly one number below 10
        {true, 15, 3, 2005, "  15/3/5"},    {false, 5, 11, 1980, "  11/5/80"},
        {false, 10, 10, 2107, "10/10/107"},  // the last FAT year
        {true, 9, 9, 2099, "    9/9/99"},
    };
    for (const DateCase& c : cases) {
        Clock(c.twentyFour);
        EXPECT_EQ(FormatDateText(c.day, c.month, c.year), c.expected)
            << c.day << "." << c.month << "." << c.year << " 24h=" << c.twentyFour;
    }
}

TEST_F(ListingTextTest, DatesWithAYearPartGivenKeepItWhole) {
    Clock(false);
    // The whole year is printed as given, whether 2150 or 0.
    EXPECT_EQ(FormatDateTextWithYearPart(4, 7, 2150), "    7/4/2150");
    EXPECT_EQ(FormatDateTextWithYearPart(4, 7, 0), "    7/4/0");
}

struct TimeCase {
    bool twentyFour;
    int hour, minute;
    const char* expected;
};

TEST_F(ListingTextTest, TimesUseTheChosenClock) {
    const TimeCase cases[] = {
        {true, 9, 5, "09:05"},      {true, 23, 59, "23:59"},     {true, 0, 0, "00:00"},
        {false, 9, 5, "  9:05 am"}, {false, 12, 0, "12:00 pm"},  {false, 23, 59, "11:59 pm"},
        {false, 0, 5, "12:05 am"},  {false, 13, 7, "  1:07 pm"}, {false, 11, 30, "11:30 am"},
        {false, 10, 0, "10:00 am"}, {false, 22, 10, "10:10 pm"},
    };
    for (const TimeCase& c : cases) {
        Clock(c.twentyFour);
        EXPECT_EQ(FormatTimeText(c.hour, c.minute), c.expected) << c.hour << ":" << c.minute << " 24h=" << c.twentyFour;
    }
}

}  // namespace
}  // namespace zelvorin
