/*
 * Spells an amount by walking its two-decimal text from the right, so the loop index is the
 * position DigitToCapitalWithUnit expects, and putting each spelled digit in front of the result
 * so far. Flags remember whether 元, 万 and 亿 are already placed and whether zeros were passed over,
 * so the digits must be visited in this order. The texts come from one shared table.
 */
#include "common/capitals.h"

#include "platform/base/numtext.h"
#include "platform/base/text.h"

#include <cmath>

namespace quillo {
namespace {

// Twelve integer digits, the point and two decimals make fifteen places, 0 to 14.
constexpr unsigned kMaxPosition = 14;
// The two-decimal text of an amount holds at most this many integer digits.
constexpr size_t kMaxIntegerDigits = 12;

struct Capitals {
  std::string digit[10];
  std::string unit[kMaxPosition + 1];
  std::string fu, wan, yi, yuan, ling, zheng;

  Capitals() {
    const char* digits[10] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
    for (int i = 0; i < 10; ++i) digit[i] = G(digits[i]);
    const char* units[kMaxPosition + 1] = {"分", "角", "",   "元", "拾", "佰", "仟", "万",
                                           "拾", "佰", "仟", "亿", "拾", "佰", "仟"};
    for (unsigned i = 0; i <= kMaxPosition; ++i) unit[i] = G(units[i]);
    fu = G("负");
    wan = G("万");
    yi = G("亿");
    yuan = G("元");
    ling = G("零");
    zheng = G("整");
  }
};

// Filled at the first call and shared afterwards, so the texts are converted once.
const Capitals& Cap() {
  static const Capitals c;
  return c;
}

}  // namespace

std::string DigitToCapital(const std::string& ch) {
  if (ch.size() == 1) {
    if (ch[0] >= '1' && ch[0] <= '9') return Cap().digit[ch[0] - '0'];
    if (ch[0] == '-') return Cap().fu;
  }
  return Cap().digit[0];
}

std::string DigitToCapitalWithUnit(const std::string& ch, unsigned position) {
  std::string c = DigitToCapital(ch);
  // Tested before the position, so a sign gives 负 even at position 2 or past the last unit.
  if (c == Cap().fu) return c;
  if (position == 2 || position > kMaxPosition) return {};
  return c + Cap().unit[position];
}

std::string AmountToCapitals(double amount) {
  if (amount == 0 || std::isnan(amount)) return {};
  std::string t = FormatFixed(amount, 2);
  const bool negative = !t.empty() && t[0] == '-';
  if (negative) t.erase(0, 1);
  // Two decimals and the point follow the integer digits.
  if (t.size() < 4 || t.size() - 3 > kMaxIntegerDigits) return {};

  const Capitals& cap = Cap();
  std::string result;
  bool cents = false;     // the hundredths digit is not 0
  bool yuan = false;      // a nonzero integer digit (and with it 元) is written
  bool zeros = false;     // zero integer digits since the last written digit
  bool wan = false, yi = false;
  for (unsigned p = 0; p < t.size(); ++p) {
    const std::string c(1, t[t.size() - 1 - p]);
    const bool nonzero = c != "0";
    if (p == 0) {
      if (nonzero) {
        result = DigitToCapitalWithUnit(c, 0);
        cents = true;
      }
    } else if (p == 1) {
      if (nonzero)
        result = DigitToCapitalWithUnit(c, 1) + result;
      else if (cents)
        result = cap.ling + result;
    } else if (p == 3) {
      if (nonzero) {
        result = DigitToCapitalWithUnit(c, 3) + result;
        yuan = true;
      } else {
        zeros = true;
      }
    } else if (p >= 4) {
      if (!nonzero) {
        zeros = true;
        continue;
      }
      // The tail holds what must follow this digit's own unit. When position 7 held 0, the first
      // nonzero digit at 8 to 10 carries 万 instead: 200000.00 gives 贰拾万元整. A run of integer zeros
      // becomes a single 零, and only once 元 is written: 10050.00 gives 壹万零伍拾元整.
      std::string tail;
      if (p >= 8 && p <= 10 && !wan) {
        tail = cap.wan;
        wan = true;
      }
      if (p >= 12 && p <= 14 && !yi) {
        tail = cap.yi;
        yi = true;
      }
      if (p == 7) wan = true;
      if (p == 11) yi = true;
      if (!yuan) {
        tail += cap.yuan;
        yuan = true;
      } else if (zeros) {
        tail += cap.ling;
      }
      result = DigitToCapitalWithUnit(c, p) + tail + result;
      zeros = false;
    }
  }
  // The sign stands in front of everything, also for twelve integer digits.
  if (negative) result = cap.fu + result;
  // Tenths alone still take 整: 0.50 gives 伍角整, but 0.05 gives 零伍分.
  if (!cents) result += cap.zheng;
  return result;
}

}  // namespace quillo
