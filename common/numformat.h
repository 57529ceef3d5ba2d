// Display texts of numbers and dates: rounding to decimals, fixed decimals,
// thousands grouping, money, percent, discount and numbered date styles.
// Locale-free; the only non-ASCII characters written are GBK "￥", "折", "年",
// "月" and "日".
#pragma once

#include "platform/base/datetime.h"

#include <string>

namespace quillo {

// x moved 1e-8 away from zero, written with n decimals (rounded as the C
// library's "%.nlf" rounds) and read back. A negative n counts as 0.
double RoundDecimal(double x, int n);
// Fixed-point text of x moved 1e-8 away from zero, with n decimals ("." point,
// "-" sign, no grouping); "" for 0.
std::string FormatDecimal(double x, int n);
// FormatDecimal, except for whole numbers from 2^53 in magnitude, which a
// double no longer holds exactly: when digits is a whole decimal text ("-"
// and digits) that reads as x, the text is digits as they stand (no
// decimals). "" for 0.
std::string ExactDecimal(double x, int n, const std::string& digits);
// FormatDecimal with the integer digits grouped by ","; "" for 0.
std::string FormatThousands(double x, int n);
// "￥" followed by FormatThousands; "" for 0.
std::string FormatMoney(double x, int n);
// General text of x * 100 followed by "%"; "" for 0.
std::string FormatPercent(double x);
// General text of (1 - x) * 10 followed by "折" (x is the fraction taken off); "" for 0.
std::string FormatDiscount(double x);
// The date (and time) of t in a numbered style:
//   1 Y年M月D日   2 M/D/Y   3 M/D/YY   4 M月D日   5 M月D日 H:N
//   100 Y-M-D H:N:S   101 Y   102 M   103 D   200 Y-M-D-H-N-S-MS   other Y-M-D
// Parts without leading zeros; YY is the third and fourth character of the year.
std::string FormatDateStyle(TDateTime t, int style);

}  // namespace quillo
