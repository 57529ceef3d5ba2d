/*
 * Converts between a day count held in a double and civil date parts, and reads the local clock.
 * Both directions pass through whole days since 1970-01-01, shifted by kEpoch, while the time of
 * day travels separately as whole milliseconds. Encoding checks the parts before it computes;
 * decoding takes any double. EncodeDate and Now fill a TDateParts and go through the same checked
 * encoder.
 */
#include "platform/base/datetime.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>

namespace quillo {
namespace {

constexpr int64_t kMsPerDay = 86400000;
// Beyond this many days (about 2.7 million years) a value is not a date; it
// decodes as the epoch rather than overflowing the civil arithmetic.
constexpr double kMaxAbsDays = 1e9;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // The year runs from March, so a leap day comes last: February 1900 counts in 1899, and 1 May is
  // day (153 * 2 + 2) / 5 = 61.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The corrections keep a leap day in its own year: for day 1460, (1460 - 1) / 365 gives 3, not
  // 4.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// This is -25569: added to a TDateTime day it gives days since 1970.
constexpr int64_t kEpoch = DaysFromCivil(1899, 12, 30);

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

}  // namespace

TDateParts DecodeDateTime(TDateTime t) {
  TDateParts p;
  if (!std::isfinite(t) || std::fabs(t) > kMaxAbsDays) return p;
  const double whole = std::trunc(t);
  int64_t day = static_cast<int64_t>(whole);
  int64_t ms = std::llround(std::fabs(t - whole) * kMsPerDay);
  // 1.9999999999 rounds to a full 86400000 ms, which becomes day 2 at 00:00 instead of hour 24.
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    ++day;
  }
  CivilFromDays(day + kEpoch, p.Year, p.Month, p.Day);
  p.Hour = static_cast<int>(ms / 3600000);
  p.Minute = static_cast<int>(ms / 60000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.MilliSecond = static_cast<int>(ms % 1000);
  return p;
}

bool TryEncodeDateTime(const TDateParts& p, TDateTime& out) {
  // The month is tested before DaysInMonth uses it as a table index.
  if (p.Year < 1 || p.Year > 9999 || p.Month < 1 || p.Month > 12 || p.Day < 1 ||
      p.Day > DaysInMonth(p.Year, p.Month))
    return false;
  if (p.Hour < 0 || p.Hour > 23 || p.Minute < 0 || p.Minute > 59 || p.Second < 0 ||
      p.Second > 59 || p.MilliSecond < 0 || p.MilliSecond > 999)
    return false;
  const double days = static_cast<double>(DaysFromCivil(p.Year, p.Month, p.Day) - kEpoch);
  const double time =
      static_cast<double>(((p.Hour * 60 + p.Minute) * 60 + p.Second) * 1000 + p.MilliSecond) /
      kMsPerDay;
  // Before the epoch the fraction still counts forward from midnight.
  out = days < 0 ? days - time : days + time;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateParts p;
  p.Year = year;
  p.Month = month;
  p.Day = day;
  TDateTime t = 0;
  // 0 is also the valid result for 1899-12-30, so it alone does not prove failure.
  return TryEncodeDateTime(p, t) ? t : 0;
}

TDateTime Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&secs, &local);
  TDateParts p;
  p.Year = local.tm_year + 1900;
  p.Month = local.tm_mon + 1;
  p.Day = local.tm_mday;
  p.Hour = local.tm_hour;
  p.Minute = local.tm_min;
  p.Second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second
  p.MilliSecond = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
      1000);
  // The remainder keeps its sign, so a clock before 1970 can give a negative value, which the
  // encoder would reject.
  if (p.MilliSecond < 0) p.MilliSecond += 1000;
  TDateTime t = 0;
  TryEncodeDateTime(p, t);
  return t;
}

}  // namespace quillo
