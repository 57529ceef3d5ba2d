// TDateTime: days since 30 December 1899 as a double, the time of day as the
// fraction (for dates before the epoch the fraction still counts forward from
// midnight: -1.25 is 29 December 1899, 06:00).
#pragma once

namespace quillo {

using TDateTime = double;

struct TDateParts {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

// Civil date and time of t (proleptic Gregorian calendar), the time rounded to
// the nearest millisecond (a rounding that reaches midnight moves to the next
// day). NaN, infinities and magnitudes above 1e9 days give the epoch parts.
TDateParts DecodeDateTime(TDateTime t);
// The TDateTime of a civil date and time (years 1 to 9999); returns false and
// leaves out alone for an invalid date or time.
bool TryEncodeDateTime(const TDateParts& parts, TDateTime& out);
TDateTime EncodeDate(int year, int month, int day);  // invalid dates give 0
// The current local date and time.
TDateTime Now();

}  // namespace quillo
