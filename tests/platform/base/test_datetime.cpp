/*
 * Checks the conversion between calendar parts and a day number whose whole part is the date and
 * whose fraction is the time of day. Fixed tables pin known dates, and round trips send parts
 * through TryEncodeDateTime and back through DecodeDateTime. Further tables cover rounding and
 * input that is no date. The clock test brackets Now() between two readings taken through the C
 * library. The operators on TDateParts let the test macros compare and print whole values.
 */
#include "platform/base/datetime.h"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>
#include <ostream>

using namespace quillo;

namespace quillo {
// Declared in quillo, the namespace of TDateParts, because the test macros find it by
// argument-dependent lookup. The match is exact down to the millisecond.
bool operator==(const TDateParts& a, const TDateParts& b) {
  return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day && a.Hour == b.Hour &&
         a.Minute == b.Minute && a.Second == b.Second && a.MilliSecond == b.MilliSecond;
}
std::ostream& operator<<(std::ostream& os, const TDateParts& p) {
  return os << p.Year << "-" << p.Month << "-" << p.Day << " " << p.Hour << ":" << p.Minute << ":"
            << p.Second << "." << p.MilliSecond;
}
}  // namespace quillo

namespace {

// Omitted time fields are 0, so a bare date means midnight. Nothing is checked here, which lets
// the tests pass on parts such as hour 24.
TDateParts Parts(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  TDateParts p;
  p.Year = y;
  p.Month = mo;
  p.Day = d;
  p.Hour = h;
  p.Minute = mi;
  p.Second = s;
  p.MilliSecond = ms;
  return p;
}

constexpr double kMsPerDay = 86400000.0;

}  // namespace

// Day numbers counted from 30 December 1899, as stored files hold them.
TEST(DateTime, EncodeDateMatchesKnownDayNumbers) {
  // 0 is both the day number of 30 December 1899 and the answer for an invalid date, so the number
  // alone cannot tell them apart.
  const struct {
    int y, m, d;
    double days;
  } cases[] = {
      {1899, 12, 30, 0},     {1899, 12, 31, 1},      {1899, 12, 29, -1},
      {1900, 1, 1, 2},       {2000, 1, 1, 36526},    {2003, 5, 7, 37748},
      {1, 1, 1, -693593},    {9999, 12, 31, 2958465}, {2000, 2, 29, 36585},
      // invalid dates give 0
      {2001, 2, 29, 0},      {1900, 2, 29, 0},       {2000, 13, 1, 0},
      {2000, 4, 31, 0},      {0, 1, 1, 0},           {10000, 1, 1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;

  // Starts at a value other than 0, so that a failed call that cleared the result would show.
  TDateTime t = 1;
  EXPECT_FALSE(TryEncodeDateTime(Parts(2003, 5, 7, 24), t));
  EXPECT_FALSE(TryEncodeDateTime(Parts(2003, 5, 7, 0, 60), t));
  EXPECT_FALSE(TryEncodeDateTime(Parts(2003, 5, 7, 0, 0, 0, 1000), t));
  EXPECT_EQ(t, 1);  // untouched on failure
}

TEST(DateTime, EncodeAndDecodeRoundTrip) {
  const TDateParts cases[] = {
      Parts(2003, 5, 7, 14, 3, 9, 250),  // 7 May 2003 14:03:09.250
      Parts(2003, 5, 7),                 // midnight
      Parts(1899, 12, 30, 23, 59, 59, 999),
      Parts(1899, 12, 29, 6),            // before the epoch
      Parts(1800, 1, 1, 12, 30),
      Parts(1582, 10, 4, 1, 2, 3, 4),    // the calendar is proleptic Gregorian
      Parts(99, 12, 31, 18),             // year below 100
      Parts(5, 3, 1),
      Parts(1, 1, 1),
      Parts(2000, 2, 29, 8),
      Parts(9999, 12, 31, 23, 59, 59, 999),
  };
  for (const TDateParts& p : cases) {
    TDateTime t = 0;
    ASSERT_TRUE(TryEncodeDateTime(p, t)) << p;
    EXPECT_EQ(DecodeDateTime(t), p) << t;
  }
  // Before the epoch the fraction counts forward from midnight of the day.
  EXPECT_EQ(DecodeDateTime(-1.25), Parts(1899, 12, 29, 6));
  // The day is the value cut towards zero, not rounded down: -0.5 has day 0 and fraction 0.5,
  // hence noon on the 30th, the same as +0.5.
  EXPECT_EQ(DecodeDateTime(-0.5), Parts(1899, 12, 30, 12));
  EXPECT_EQ(DecodeDateTime(36526.75), Parts(2000, 1, 1, 18));
}

TEST(DateTime, DecodeRoundsToTheNearestMillisecond) {
  const double day = EncodeDate(2003, 5, 7);
  // For negative days the time is subtracted: one hour past midnight of this day is before -
  // 3600000 / kMsPerDay.
  const double before = EncodeDate(1800, 1, 1);  // a negative day number
  // 50589250 ms is 14:03:09.250: 50400000 + 180000 + 9000 + 250.
  const struct {
    TDateTime t;
    TDateParts parts;
  } cases[] = {
      {day + (50589250 + 0.4) / kMsPerDay, Parts(2003, 5, 7, 14, 3, 9, 250)},
      {day + (50589250 + 0.6) / kMsPerDay, Parts(2003, 5, 7, 14, 3, 9, 251)},
      {day + (50589999 + 0.7) / kMsPerDay, Parts(2003, 5, 7, 14, 3, 10, 0)},   // next second
      {day + (kMsPerDay - 0.3) / kMsPerDay, Parts(2003, 5, 8)},                 // next day
      {EncodeDate(1999, 12, 31) + (kMsPerDay - 0.3) / kMsPerDay, Parts(2000, 1, 1)},
      {before - (kMsPerDay - 0.3) / kMsPerDay, Parts(1800, 1, 2)},              // next day
      {before - (3600000 + 0.2) / kMsPerDay, Parts(1800, 1, 1, 1)},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeDateTime(c.t), c.parts) << c.t;
}

TEST(DateTime, ValuesThatAreNoDatesDecodeAsTheEpoch) {
  for (double t : {std::numeric_limits<double>::quiet_NaN(),
                   std::numeric_limits<double>::infinity(), -1e300, 1e300})
    EXPECT_EQ(DecodeDateTime(t), TDateParts{}) << t;
}

TEST(DateTime, NowIsTheLocalTime) {
  // Reads the clock in whole seconds; tm_year counts from 1900 and tm_mon from 0, hence the
  // additions.
  auto local = [] {
    const std::time_t s = std::time(nullptr);
    std::tm tm{};
    localtime_r(&s, &tm);
    TDateTime t = 0;
    TryEncodeDateTime(Parts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                            tm.tm_sec),
                      t);
    return t;
  };
  const TDateTime before = local();
  const TDateTime now = Now();
  const TDateTime after = local() + 1000 / kMsPerDay;  // whole seconds: allow the one running
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}
