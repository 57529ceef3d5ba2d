/*
 * Checks the Chinese capital numerals used for amounts, from single digits through digits with a
 * place unit to whole amounts. The functions return GBK, so results are converted to UTF-8 before
 * they are compared with the literals here.
 */
#include "common/capitals.h"
#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace quillo;

TEST(Capitals, DigitsAndUnits) {
  const char* digits[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(GbkToUtf8(DigitToCapital(std::string(1, static_cast<char>('0' + i)))), digits[i]);
  EXPECT_EQ(GbkToUtf8(DigitToCapital("-")), "负");
  // Anything but one digit or a minus reads as zero, including the empty text and "12".
  for (const char* other : {"", "a", "12", ".", " "}) EXPECT_EQ(GbkToUtf8(DigitToCapital(other)), "零");

  // Places count from the right of a two-decimal text: 0 and 1 are the decimals, 2 is the point
  // and has no text, 3 is 元. Twelve integer digits, the point and two decimals fill places 0 to
  // 14.
  const char* units[] = {"分", "角", "", "元", "拾", "佰", "仟", "万",
                         "拾", "佰", "仟", "亿", "拾", "佰", "仟"};
  for (unsigned p = 0; p < 15; ++p)
    EXPECT_EQ(GbkToUtf8(DigitToCapitalWithUnit("7", p)), p == 2 ? "" : std::string("柒") + units[p])
        << p;
  // A zero keeps its unit here; merging zeros is left to AmountToCapitals, which writes 101 with a
  // single 零.
  EXPECT_EQ(GbkToUtf8(DigitToCapitalWithUnit("0", 4)), "零拾");
  EXPECT_EQ(DigitToCapitalWithUnit("7", 15), "");
  EXPECT_EQ(GbkToUtf8(DigitToCapitalWithUnit("-", 6)), "负");
}

// A run of zeros gives one 零 and none before 元 at the end of the integer part, as in 120. 万 is
// dropped when its four digits are all zero, as in 100000000. 整 closes a text that has no 分.
TEST(Capitals, Amounts) {
  const struct {
    double amount;
    const char* text;
  } cases[] = {
      {0, ""},
      {120, "壹佰贰拾元整"},
      {10, "壹拾元整"},
      {101, "壹佰零壹元整"},
      {10.01, "壹拾元零壹分"},
      {1005.05, "壹仟零伍元零伍分"},
      {1234.56, "壹仟贰佰叁拾肆元伍角陆分"},
      {100000, "壹拾万元整"},
      {105000, "壹拾万零伍仟元整"},
      {1000000, "壹佰万元整"},
      {2345678.9, "贰佰叁拾肆万伍仟陆佰柒拾捌元玖角整"},
      {3000600, "叁佰万零陆佰元整"},
      {100000000, "壹亿元整"},
      {100010000, "壹亿零壹万元整"},
      {200000000.2, "贰亿元贰角整"},
      {1000000000, "壹拾亿元整"},
      {1100000000, "壹拾壹亿元整"},
      {999999999999.99, "玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
      {0.5, "伍角整"},
      {0.05, "零伍分"},
      {0.001, "整"},  // the two-decimal text has no nonzero digit
      {-5, "负伍元整"},
      {-0.5, "负伍角整"},
      {-100000000, "负壹亿元整"},
      // Twelve integer digits keep their sign.
      {-123456789012.0, "负壹仟贰佰叁拾肆亿伍仟陆佰柒拾捌万玖仟零壹拾贰元整"},
      // 10^12 and more do not fit the twelve integer places: no text rather
      // than a text with its leading digits dropped.
      {1000000000000, ""},
      {-1000000000000, ""},
      {999999999999.996, ""},  // rounds to 10^12
      {1e300, ""},
      {INFINITY, ""},
      {-INFINITY, ""},
      {NAN, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GbkToUtf8(AmountToCapitals(c.amount)), c.text) << c.amount;
}
