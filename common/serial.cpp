/*
 * Splits the text into a fixed front and a trailing number, adds the step in 64-bit arithmetic and
 * joins the two again. The length cut comes last and applies on every path.
 */
#include "common/serial.h"

#include "platform/base/numtext.h"

#include <cstdint>

namespace quillo {
namespace {

// Up to 15 digits plus any int step stay exact in 64-bit arithmetic.
constexpr size_t kMaxDigits = 15;

}  // namespace

std::string IncSerialText(const std::string& text, int step, int maxLen) {
  std::string result;
  if (step <= 0) {
    result = text;
  } else {
    size_t start = text.size();
    while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
    if (start == text.size()) {
      result = text + IntToStr(step);
    } else {
      if (text.size() - start > kMaxDigits) start = text.size() - kMaxDigits;
      const size_t keep = text.size() - start;
      int64_t value = 0;
      for (size_t i = start; i < text.size(); ++i) value = value * 10 + (text[i] - '0');
      std::string digits = IntToStr(value + step);
      // Pads back to the old width: "007" plus 5 is 12 and becomes "012".
      if (digits.size() < keep) digits.insert(0, keep - digits.size(), '0');
      result = text.substr(0, start) + digits;
    }
  }
  // The cut takes bytes from the end, so the lowest digits go first.
  if (maxLen > 0 && result.size() > static_cast<size_t>(maxLen)) result.resize(maxLen);
  return result;
}

}  // namespace quillo
