#include "common/serial.h"
#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <string>

using namespace quillo;

TEST(SerialText, AdvancesTheTrailingNumber) {
  const std::string tiao = G("条码");
  const struct {
    std::string text;
    int step, maxLen;
    std::string want;
  } cases[] = {
      {"NO.0009", 1, 0, "NO.0010"},
      {"NO.0009", 991, 0, "NO.1000"},
      {"NO.0009", 9991, 0, "NO.10000"},  // a carry lengthens the number
      {"0099", 1, 0, "0100"},            // all digits: empty prefix
      {"99", 1, 0, "100"},
      {"ABC", 2, 0, "ABC2"},
      {"", 5, 0, "5"},
      {"A12B", 3, 0, "A12B3"},
      {"12" + tiao, 1, 0, "12" + tiao + "1"},   // ends in a Chinese character
      {tiao + "007", 1, 0, tiao + "008"},
      {"12345678901234567", 1, 0, "12345678901234568"},  // only the last 15 digits count
      {"1999999999999999", 1, 0, "11000000000000000"},   // the carry stays out of the first digit
      {"999999999999999", 1, 0, "1000000000000000"},     // 16 digits, no exponent form
      {"X000000000000000", 2147483647, 0, "X000002147483647"},
      {"999999999999", 1, 12, "100000000000"},           // the 13-digit sum cut to 12
      {"690123456789", 1, 12, "690123456790"},
      {"ABCDEFGHIJKLMN", 1, 0, "ABCDEFGHIJKLMN1"},        // no limit: never cut
      {"ABCDEFGHIJKLMN", 1, 5, "ABCDE"},
      // A step of 0 or less leaves the text (cut to the limit).
      {"NO.0009", 0, 0, "NO.0009"},
      {"NO.0009", -5, 4, "NO.0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IncSerialText(c.text, c.step, c.maxLen), c.want)
        << c.text << " + " << c.step << " limit " << c.maxLen;
}
