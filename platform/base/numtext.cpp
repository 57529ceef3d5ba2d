#include "platform/base/numtext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace quillo {
namespace {

// Beyond 1074 decimals every digit of a double's exact value is 0; a larger
// count (say, from a damaged file) is capped rather than allocated.
constexpr int kMaxDecimals = 1074;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string FormatFixed(double value, int decimals) {
  decimals = std::clamp(decimals, 0, kMaxDecimals);
  // Sign, 309 integer digits, point and the decimals always fit.
  std::string out(static_cast<size_t>(decimals) + 320, '\0');
  const auto r = std::to_chars(out.data(), out.data() + out.size(), value,
                               std::chars_format::fixed, decimals);
  out.resize(r.ec == std::errc() ? static_cast<size_t>(r.ptr - out.data()) : 0);
  return out;
}

std::string FormatGeneral(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";
  // Rounded to 15 digits, the largest doubles (from 1.797693134862315E308 up to
  // the largest double) would give 1.79769313486232E308, which is beyond the
  // range and reads back infinite: they are written as the largest 15-digit
  // text that reads back finite.
  constexpr double kLargestWritable = 1.79769313486231e308;
  if (std::fabs(value) >= 1.797693134862315e308)
    value = std::copysign(kLargestWritable, value);

  // Round to 15 significant digits: "d.dddddddddddddde[+-]x".
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  const std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));

  const bool negative = sci.front() == '-';
  const size_t ePos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0)))
    if (IsDigit(c)) digits.push_back(c);
  int exponent = 0;
  std::from_chars(sci.data() + ePos + (sci[ePos + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                  exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  if (exponent >= -5 && exponent < 15) {
    if (exponent >= 0) {
      const size_t intLen = static_cast<size_t>(exponent) + 1;
      if (digits.size() <= intLen) {
        out += digits;
        out.append(intLen - digits.size(), '0');
      } else {
        out.append(digits, 0, intLen).append(1, '.').append(digits, intLen);
      }
    } else {
      out.append("0.").append(static_cast<size_t>(-exponent - 1), '0').append(digits);
    }
  } else {
    out.push_back(digits[0]);
    if (digits.size() > 1) out.append(1, '.').append(digits, 1);
    out.append(1, 'E').append(IntToStr(exponent));
  }
  return out;
}

int32_t ReadLeadingInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulate as a negative number so that INT32_MIN is reachable; stop growing
  // once outside the 32-bit range but keep consuming digits.
  constexpr int64_t kLimit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
  int64_t acc = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i)
    if (acc > -kLimit) acc = acc * 10 - (text[i] - '0');
  if (!negative) acc = -acc;
  return static_cast<int32_t>(std::clamp<int64_t>(acc, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

int32_t ReadStoredCoord(std::string_view text) {
  return std::clamp(ReadLeadingInt(text), -kMaxStoredCoord, kMaxStoredCoord);
}

int32_t ReadStoredLineWidth(std::string_view text) {
  return std::clamp(ReadLeadingInt(text), -kMaxStoredLineWidth, kMaxStoredLineWidth);
}

double ReadLeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  const size_t start = i;
  size_t mantissaDigits = 0;
  // Decimal magnitude of the mantissa, used only to tell overflow from underflow.
  int64_t magnitude = 0;
  bool seenNonZero = false, seenPoint = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      ++mantissaDigits;
      if (!seenNonZero && c != '0') {
        seenNonZero = true;
        if (seenPoint) --magnitude;
      } else if (!seenNonZero && seenPoint) {
        --magnitude;
      } else if (seenNonZero && !seenPoint) {
        ++magnitude;
      }
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }
  if (mantissaDigits == 0) return 0;

  int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    bool expNegative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) expNegative = text[j++] == '-';
    if (j < text.size() && IsDigit(text[j])) {
      for (; j < text.size() && IsDigit(text[j]); ++j)
        if (exponent < 100000) exponent = exponent * 10 + (text[j] - '0');
      if (expNegative) exponent = -exponent;
      i = j;
    }
  }

  const std::string_view number = text.substr(start, i - start);
  double value = 0;
  const auto r = std::from_chars(number.data(), number.data() + number.size(), value,
                                 std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range)
    value = magnitude + exponent > 0 ? HUGE_VAL : 0.0;
  else if (r.ec != std::errc())
    value = 0;
  return negative ? -value : value;
}

std::optional<double> ReadFiniteNumber(std::string_view text) {
  const double v = ReadLeadingNumber(text);
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

std::string IntToStr(int64_t value) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

}  // namespace quillo
