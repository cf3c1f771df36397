// The calendar arithmetic that the engine's date text, the field codec and the table
// component's date fields share: day numbers, their inverse, and which days exist.
#include <gtest/gtest.h>

#include "CivilDate.h"

namespace {

// Day 0 is 1970-01-01, and earlier days are negative. Each case is checked both ways. For example,
// 2000-02-29 is 11016 and 2000-03-01 is 11017.
TEST(CivilDate, DayNumbersOfKnownDays) {
  struct Case {
    int64_t year;
    unsigned month, day;
    int64_t days;
  } cases[] = {
      {1970, 1, 1, 0},    {1969, 12, 31, -1},      {2000, 3, 1, 11017},  {2000, 2, 29, 11016},
      {1, 1, 1, -719162}, {9999, 12, 31, 2932896}, {1900, 3, 1, -25508}, {2024, 12, 31, 20088},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xbcodec::DaysFromCivil(c.year, c.month, c.day), c.days)
        << c.year << "-" << c.month << "-" << c.day;
    int64_t y = 0;
    unsigned m = 0, d = 0;
    xbcodec::CivilFromDays(c.days, y, m, d);
    EXPECT_EQ(y, c.year) << c.days;
    EXPECT_EQ(m, c.month) << c.days;
    EXPECT_EQ(d, c.day) << c.days;
  }
}

TEST(CivilDate, EveryValidDayHasTheNextNumber) {
  int64_t expected = 0;
  for (int year : {1, 4, 100, 1582, 1600, 1899, 1900, 1999, 2000, 2023, 2024, 9999}) {
    // The count restarts at each listed year's January 1, so the years are checked apart from each
    // other.
    expected = xbcodec::DaysFromCivil(year, 1, 1);
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= 31; ++day) {
        // Days that do not exist, such as February 30, are skipped without taking a number.
        if (!xbcodec::IsValidDate(year, month, day)) continue;
        ASSERT_EQ(
            xbcodec::DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)),
            expected)
            << year << "-" << month << "-" << day;
        int64_t y = 0;
        unsigned m = 0, d = 0;
        xbcodec::CivilFromDays(expected, y, m, d);
        // Compares packed dates, for example 2024-02-29 as 20240229.
        ASSERT_EQ(y * 10000 + m * 100 + d, year * 10000 + month * 100 + day) << expected;
        ++expected;
      }
    }
    // After the loop, expected is the next year's January 1, so the difference is the year's
    // length.
    EXPECT_EQ(expected - xbcodec::DaysFromCivil(year, 1, 1), xbcodec::IsLeapYear(year) ? 366 : 365)
        << year;
  }
}

TEST(CivilDate, WhichDaysExist) {
  struct Case {
    int year, month, day;
    bool valid;
  } cases[] = {
      {2000, 2, 29, true},  {2024, 2, 29, true},  {1900, 2, 29, false}, {2023, 2, 29, false},
      {2024, 4, 30, true},  {2024, 4, 31, false}, {2024, 12, 31, true}, {2024, 13, 1, false},
      {2024, 0, 1, false},  {2024, 1, 0, false},  {1, 1, 1, true},      {0, 12, 31, false},
      {9999, 12, 31, true}, {10000, 1, 1, false},
  };
  // Year 0 and year 10000 are refused, while 1-01-01 and 9999-12-31 are accepted.
  for (const Case& c : cases)
    EXPECT_EQ(xbcodec::IsValidDate(c.year, c.month, c.day), c.valid)
        << c.year << "-" << c.month << "-" << c.day;
}

}  // namespace
