/*
 * Covers the number and date texts that cells display: rounding first, then decimal, thousands,
 * money, percent and discount texts, then the numbered date styles. Texts with Chinese characters
 * come back in GBK and are converted to UTF-8 for comparison.
 */
#include "common/numformat.h"
#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace quillo;

// 1.005 and 2.675 are stored slightly below the half in binary, yet must round up, so plain
// scaling and rounding is not enough. A negative number of decimals does not round to tens: 7 with
// -1 stays 7.
TEST(NumFormat, RoundDecimalRoundsHalvesAwayFromZero) {
  const struct {
    double x;
    int n;
    double want;
  } cases[] = {
      {2.675, 2, 2.68},   {-2.675, 2, -2.68}, {1234.5, 0, 1235},  {0.000000004, 2, 0},
      {0.5, 0, 1},        {-0.5, 0, -1},      {1.005, 2, 1.01},   {123.456789, 4, 123.4568},
      {7, -1, 7},         {1e300, 2, 1e300},  {2.5, 0, 3},        {0.125, 2, 0.13},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundDecimal(c.x, c.n), c.want) << c.x << ", " << c.n;
  // NaN is unequal even to itself, so an equality check could not pass here.
  EXPECT_TRUE(std::isnan(RoundDecimal(NAN, 2)));
  EXPECT_EQ(RoundDecimal(INFINITY, 2), INFINITY);
}

TEST(NumFormat, DecimalThousandsAndMoneyTexts) {
  const struct {
    double x;
    int n;
    const char *decimal, *thousands;
  } cases[] = {
      {1234.5, 2, "1234.50", "1,234.50"},
      {0.001, 2, "0.00", "0.00"},  // only an exact zero is empty
      {-0.004, 2, "-0.00", "-0.00"},
      {7, 0, "7", "7"},
      {0, 2, "", ""},
      {-0.0, 2, "", ""},
      {1234567.891, 2, "1234567.89", "1,234,567.89"},
      {123, 2, "123.00", "123.00"},
      {-123456, 0, "-123456", "-123,456"},
      {999.999, 2, "1000.00", "1,000.00"},
      {1234567, 0, "1234567", "1,234,567"},
      {-1234.5, 2, "-1234.50", "-1,234.50"},
      {-123.4, 1, "-123.4", "-123.4"},
      {-123, 2, "-123.00", "-123.00"},
      {2.675, 2, "2.68", "2.68"},
      {1e22, 6, "10000000000000000000000.000000", "10,000,000,000,000,000,000,000.000000"},
      // Longer than any fixed buffer would hold: still the whole text.
      {-1e25, 6, "-10000000000000000905969664.000000", "-10,000,000,000,000,000,905,969,664.000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDecimal(c.x, c.n), c.decimal) << c.x << ", " << c.n;
    // Grouping works on the rounded text, so 999.999 carries to 1000.00 and then gains its comma.
    // The sign is not counted as a digit: -123456 becomes -123,456, and -123.00 gets no comma.
    EXPECT_EQ(FormatThousands(c.x, c.n), c.thousands) << c.x << ", " << c.n;
    // The comparison with 0 is also true for -0.0, which must give an empty text too, while 0.001
    // still shows as ￥0.00.
    EXPECT_EQ(GbkToUtf8(FormatMoney(c.x, c.n)), c.x == 0 ? "" : std::string("￥") + c.thousands)
        << c.x << ", " << c.n;
  }
  EXPECT_EQ(GbkToUtf8(FormatMoney(-5, 2)), "￥-5.00");
  // 1e300 has 301 integer digits; the point and two decimals add 3.
  EXPECT_EQ(FormatDecimal(1e300, 2).size(), 301u + 3u);
}

// The percent is x * 100 and the discount (1 - x) * 10, so 0.125 gives 12.5% and 8.75折, and a
// negative rate goes above ten: -0.5 gives 15折. Very small results switch to exponent form, as
// 1E-7% does.
TEST(NumFormat, PercentAndDiscountTexts) {
  const struct {
    double x;
    const char *percent, *discount;
  } cases[] = {
      {0.2, "20%", "8折"},
      {0.125, "12.5%", "8.75折"},
      {1, "100%", "0折"},
      {0.07, "7%", "9.3折"},  // 15 significant digits hide the error of 0.07 * 100
      {0.15, "15%", "8.5折"},
      {0.85, "85%", "1.5折"},
      {0, "", ""},  // not 10折
      {-0.5, "-50%", "15折"},
      {1e-9, "1E-7%", "9.99999999折"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatPercent(c.x), c.percent) << c.x;
    EXPECT_EQ(GbkToUtf8(FormatDiscount(c.x)), c.discount) << c.x;
  }
}

TEST(NumFormat, DateStyles) {
  TDateTime may7 = 0, midnight = 0, early = 0, year99 = 0, year5 = 0, year123 = 0;
  // ASSERT stops the test when a date cannot be encoded, since the rows below would otherwise
  // format the zero date.
  ASSERT_TRUE(TryEncodeDateTime({2003, 5, 7, 14, 3, 9, 250}, may7));
  ASSERT_TRUE(TryEncodeDateTime({2003, 5, 7, 0, 0, 0, 0}, midnight));
  ASSERT_TRUE(TryEncodeDateTime({1850, 11, 22, 8, 30, 5, 7}, early));  // before 1899
  ASSERT_TRUE(TryEncodeDateTime({99, 12, 31, 0, 0, 0, 0}, year99));
  ASSERT_TRUE(TryEncodeDateTime({5, 1, 2, 0, 0, 0, 0}, year5));
  ASSERT_TRUE(TryEncodeDateTime({123, 4, 5, 0, 0, 0, 0}, year123));
  // 23:59:59.9996 and 14:03:09.9997 round up to the next day and second.
  const TDateTime almostNextDay = midnight + (86400000 - 0.4) / 86400000.0;
  // may7 already carries 250 ms, so adding 749.7 ms puts the seconds at 9.9997; a day is 86400000
  // ms.
  const TDateTime almostNextSecond = may7 + (999.7 - 250) / 86400000.0;

  // Fields are written without leading zeros, so 14:03 shows as 14:3. Style 3 takes the year's
  // digits from the third on: 2003 gives 03, 123 gives 3 and 99 gives nothing. Styles without a
  // format of their own, such as 0, 10 and -1, fall back to year-month-day.
  const struct {
    TDateTime t;
    int style;
    const char* text;
  } cases[] = {
      {may7, 1, "2003年5月7日"},
      {may7, 2, "5/7/2003"},
      {may7, 3, "5/7/03"},
      {may7, 4, "5月7日"},
      {may7, 5, "5月7日 14:3"},
      {may7, 100, "2003-5-7 14:3:9"},
      {may7, 101, "2003"},
      {may7, 102, "5"},
      {may7, 103, "7"},
      {may7, 200, "2003-5-7-14-3-9-250"},
      {may7, 0, "2003-5-7"},
      {may7, 10, "2003-5-7"},
      {may7, -1, "2003-5-7"},
      {midnight, 5, "5月7日 0:0"},
      {midnight, 100, "2003-5-7 0:0:0"},
      {midnight, 200, "2003-5-7-0-0-0-0"},
      {0, 1, "1899年12月30日"},  // the zero date
      {early, 200, "1850-11-22-8-30-5-7"},
      {year99, 3, "12/31/"},  // a year below 100 has no YY
      {year5, 2, "1/2/5"},
      {year123, 3, "4/5/3"},
      {almostNextDay, 100, "2003-5-8 0:0:0"},
      {almostNextSecond, 200, "2003-5-7-14-3-10-0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GbkToUtf8(FormatDateStyle(c.t, c.style)), c.text) << c.t << " style " << c.style;
}
