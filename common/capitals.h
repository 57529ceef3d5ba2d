// Amounts of money in Chinese capital numerals, as on cheques and invoices
// (大写人民币): 120 gives 壹佰贰拾元整. All texts are GBK.
#pragma once

#include <string>

namespace quillo {

// "1".."9" give 壹..玖, "-" gives 负, any other text (also "0") gives 零.
std::string DigitToCapital(const std::string& ch);
// DigitToCapital of ch followed by the unit of position (counted from the right
// of an amount with two decimals): 0 分, 1 角, 3 元, 4 拾, 5 佰, 6 仟, 7 万,
// 8 拾, 9 佰, 10 仟, 11 亿, 12 拾, 13 佰, 14 仟. "-" gives 负 alone; position 2
// (the point) and positions above 14 give "".
std::string DigitToCapitalWithUnit(const std::string& ch, unsigned position);
// The amount, rounded to two decimals, in capitals; "" for 0, for a magnitude of
// 10^12 or more (which the twelve integer places cannot hold) and for NaN.
std::string AmountToCapitals(double amount);

}  // namespace quillo
