/*
 * Turns numbers and dates into display text. The formats with a decimal count rest on NudgedFixed,
 * which FormatThousands and FormatMoney reach through FormatDecimal, while percent and discount
 * use the general text without the nudge. An exact zero leaves the number formats early as an
 * empty text.
 */
#include "common/numformat.h"

#include "platform/base/numtext.h"
#include "platform/base/text.h"

#include <algorithm>
#include <cmath>

namespace quillo {
namespace {

// The nudge that makes a decimal half stored a hair below it round away from zero.
constexpr double kNudge = 1e-8;

// The nudge follows the sign, so at two decimals 1.005 gives 1.01 and -1.005 gives -1.01.
std::string NudgedFixed(double x, int n) {
  return FormatFixed(x >= 0 ? x + kNudge : x - kNudge, std::max(n, 0));
}

}  // namespace

double RoundDecimal(double x, int n) {
  if (!std::isfinite(x)) return x;
  return ReadLeadingNumber(NudgedFixed(x, n));
}

std::string FormatDecimal(double x, int n) {
  // Only an exact zero is blank: 0.001 with two decimals gives "0.00".
  if (x == 0) return {};
  return NudgedFixed(x, n);
}

// The digits are used only if they read back as x: "9007199254740993" may stand for the double
// 9007199254740992, whose own text would end in 2.
std::string ExactDecimal(double x, int n, const std::string& digits) {
  if (x == 0) return {};
  const size_t start = !digits.empty() && digits[0] == '-' ? 1 : 0;
  const bool whole = digits.size() > start &&
                     std::all_of(digits.begin() + static_cast<std::ptrdiff_t>(start), digits.end(),
                                 [](char c) { return c >= '0' && c <= '9'; });
  // From 2^53 on a double no longer holds every whole number.
  if (!whole || std::fabs(x) < 9007199254740992.0 || ReadLeadingNumber(digits) != x) return FormatDecimal(x, n);
  return digits;
}

std::string FormatThousands(double x, int n) {
  const std::string fixed = FormatDecimal(x, n);
  if (fixed.empty()) return fixed;
  const size_t point = fixed.find('.');
  std::string_view integer = std::string_view(fixed).substr(0, point);
  std::string out;
  // The sign is taken off before counting; otherwise -123456 would become "-,123,456".
  if (!integer.empty() && integer.front() == '-') {
    out.push_back('-');
    integer.remove_prefix(1);
  }
  for (size_t i = 0; i < integer.size(); ++i) {
    out.push_back(integer[i]);
    // Digits still to come: 1234567 gets a comma where 6 and 3 remain, and none after the last
    // digit.
    const size_t right = integer.size() - 1 - i;
    if (right > 0 && right % 3 == 0) out.push_back(',');
  }
  if (point != std::string::npos && point + 1 < fixed.size()) out.append(fixed, point);
  return out;
}

std::string FormatMoney(double x, int n) {
  if (x == 0) return {};
  static const std::string kYuan = G("￥");
  // The sign stays behind the symbol: -5 with two decimals gives "￥-5.00".
  return kYuan + FormatThousands(x, n);
}

std::string FormatPercent(double x) {
  if (x == 0) return {};
  return FormatGeneral(x * 100) + "%";
}

std::string FormatDiscount(double x) {
  if (x == 0) return {};
  static const std::string kZhe = G("折");
  return FormatGeneral((1 - x) * 10) + kZhe;
}

std::string FormatDateStyle(TDateTime t, int style) {
  static const std::string kNian = G("年"), kYue = G("月"), kRi = G("日");
  const TDateParts p = DecodeDateTime(t);
  const std::string y = IntToStr(p.Year), m = IntToStr(p.Month), d = IntToStr(p.Day);
  const std::string h = IntToStr(p.Hour), n = IntToStr(p.Minute), s = IntToStr(p.Second);
  switch (style) {
    case 1: return y + kNian + m + kYue + d + kRi;
    case 2: return m + "/" + d + "/" + y;
    // The length test keeps substr from throwing on a one-digit year; 2003 gives "03".
    case 3: return m + "/" + d + "/" + (y.size() > 2 ? y.substr(2, 2) : std::string());
    case 4: return m + kYue + d + kRi;
    case 5: return m + kYue + d + kRi + " " + h + ":" + n;
    case 100: return y + "-" + m + "-" + d + " " + h + ":" + n + ":" + s;
    case 101: return y;
    case 102: return m;
    case 103: return d;
    case 200:
      return y + "-" + m + "-" + d + "-" + h + "-" + n + "-" + s + "-" + IntToStr(p.MilliSecond);
    default: return y + "-" + m + "-" + d;
  }
}

}  // namespace quillo
