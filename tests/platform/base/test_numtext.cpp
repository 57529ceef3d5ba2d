/*
 * Checks the conversions between numbers and text, which have to give the same result in any
 * process locale. Fixed-point text and the reading of leading numbers are compared with the C
 * library, run in the "C" locale as reference. General text is checked against a table and then
 * read back to show that it stays finite and stable. The last test switches the process to a
 * decimal comma and expects unchanged results.
 */
#include "platform/base/numtext.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using namespace quillo;

namespace {

// Sets one locale category for the scope of a test and restores the old one.
class LocaleScope {
 public:
  // Passing nullptr only asks for the current name. The answer is copied at once, because the next
  // setlocale call may overwrite the buffer it points to. If the named locale is not installed,
  // the old one stays in force and ok() is false.
  LocaleScope(int category, const char* name) : category_(category) {
    const char* old = std::setlocale(category, nullptr);
    old_ = old ? old : "C";
    ok_ = std::setlocale(category, name) != nullptr;
  }
  // Runs on an early return from a failed ASSERT or a skip too. The locale belongs to the whole
  // process, so without this it would leak into later tests.
  ~LocaleScope() { std::setlocale(category_, old_.c_str()); }
  bool ok() const { return ok_; }

 private:
  int category_;
  std::string old_;
  bool ok_ = false;
};

// The reference text, with the decimal point of the current locale. The buffer has ample room: the
// largest double has 309 integer digits, and with 40 decimals, a sign and a point that makes 351
// characters.
std::string Printf(double v, int decimals) {
  char buf[2048];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

}  // namespace

// The C library in the "C" locale is the reference for the fixed-point text.
TEST(NumText, FixedTextMatchesTheCLibrary) {
  LocaleScope c(LC_NUMERIC, "C");
  // Includes ties and near ties. With no decimals 0.5, 1.5 and 2.5 give 0, 2 and 2, while 2.675 is
  // stored slightly below its decimal value and so gives 2.67 with two. Negative values that round
  // to zero keep their sign: -0.004 becomes "-0.00".
  const double values[] = {0.0,     -0.0,     0.5,      1.5,       2.5,     -0.5,   2.675,
                           -2.675,  0.125,    0.375,    1234.5,    -0.004,  1e-8,   1e22,
                           1e23,    1e300,    -1.7976931348623157e308, 5e-324, 123456789.987654321,
                           0.1,     1.0 / 3,  999.9999, 4503599627370495.5};
  for (double v : values)
    for (int n : {0, 1, 2, 3, 6, 10, 20, 40})
      EXPECT_EQ(FormatFixed(v, n), Printf(v, n)) << v << " with " << n << " decimals";

  // The fixed seed repeats the same sequence on every run. Random bit patterns, unlike random
  // numbers from a range, reach all exponents.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2000; ++i) {
    double v;
    const uint64_t bits = rng();
    std::memcpy(&v, &bits, sizeof v);
    // Patterns that are infinite or NaN are left out.
    if (!std::isfinite(v)) continue;
    const int n = static_cast<int>(rng() % 12);
    ASSERT_EQ(FormatFixed(v, n), Printf(v, n)) << "bits " << bits;
  }
  // Negative decimals count as none; an absurd count is capped, not allocated.
  EXPECT_EQ(FormatFixed(7.25, -3), "7");
  // The size is "0." plus 1074 decimals. The smallest double is 2 to the power -1074, so no double
  // has a nonzero digit beyond that place.
  EXPECT_EQ(FormatFixed(0.5, 1 << 30).size(), 2u + 1074u);
}

TEST(NumText, GeneralTextIsShortestWithFifteenDigits) {
  // Values are rounded to 15 significant digits and trailing zeros dropped. The plain form serves
  // from 0.00001 up to below 1E15, the exponent form outside that. Negative zero loses its sign
  // here, unlike in FormatFixed.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {20, "20"},
      {8.5, "8.5"},
      {123456.7, "123456.7"},
      {0.07 * 100, "7"},  // the product is 7.000000000000001
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {-1234.5, "-1234.5"},
      {-0.0, "0"},
      {100, "100"},
      {999999999999999, "999999999999999"},
      {999999999999999.9, "1E15"},  // rounds up to 16 integer digits
      {1e15, "1E15"},
      {1.5e15, "1.5E15"},
      {-2e20, "-2E20"},
      {123456789012345678.0, "1.23456789012346E17"},
      {1e-5, "0.00001"},
      {0.0001234, "0.0001234"},
      {9.5e-6, "9.5E-6"},
      {1.5e-6, "1.5E-6"},
      {1e-6, "1E-6"},
      {1.5e300, "1.5E300"},
      {5e-324, "4.94065645841247E-324"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatGeneral(c.value), c.text) << c.value;
}

TEST(NumText, GeneralTextReadsBackToAFiniteValueWithTheSameText) {
  // This is 1.7976931348623157e308. Rounded to 15 digits it would be 1.79769313486232E308, which
  // reads back as infinity, so the text has to end in 31 instead.
  const double big = std::numeric_limits<double>::max();
  const struct {
    double value;
    const char* why;
  } cases[] = {
      {big, "the largest double: 15 digits rounded up would overflow"},
      {-big, "the same, negative"},
      {std::nextafter(big, 0), "just below the largest double"},
      {1.797693134862315e308, "the first value whose 15-digit rounding overflows"},
      {1.79769313486231e308, "the largest 15-digit text that is finite"},
      {1.7976931348623e308, "well below the top"},
      {std::numeric_limits<double>::denorm_min(), "the smallest subnormal"},
      {3 * std::numeric_limits<double>::denorm_min(), "a subnormal with few bits"},
      {std::numeric_limits<double>::min(), "the smallest normal"},
      {0.1 + 0.2, "15 digits drop the last bits"},
      {1.0 / 3, "a repeating fraction"},
      {999999999999999.9, "rounds up to the exponent form"},
      {-123456789012345678.0, "exponent form with 15 digits"},
  };
  for (const auto& c : cases) {
    const std::string text = FormatGeneral(c.value);
    const double back = ReadLeadingNumber(text);
    EXPECT_TRUE(std::isfinite(back)) << text << ": " << c.why;
    EXPECT_EQ(FormatGeneral(back), text) << c.why;
    // The bound is relative. For the two subnormals it underflows to 0, so those must read back
    // exactly.
    EXPECT_LE(std::fabs(back - c.value), std::fabs(c.value) * 1e-14) << text << ": " << c.why;
  }
  EXPECT_EQ(FormatGeneral(1.7976931348623157e308), "1.79769313486231E308");
}

TEST(NumText, FiniteReadTreatsValuesBeyondTheRangeAsAbsent) {
  // Only overflow gives nullopt. Text without a number gives 0, so a caller cannot tell it from a
  // written zero.
  const struct {
    const char* text;
    std::optional<double> value;
    const char* why;
  } cases[] = {
      {"1e400", std::nullopt, "overflows to infinity"},
      {"-1e400", std::nullopt, "overflows to minus infinity"},
      {"1.79769313486232E308", std::nullopt, "just beyond the largest double"},
      {"1.79769313486231E308", 1.79769313486231e308, "just within"},
      {"1e-400", 0.0, "underflow is an ordinary zero"},
      {"abc", 0.0, "not a number reads 0, as before"},
      {"INF", 0.0, "not a number for this reader"},
      {"2.5mm", 2.5, "the leading number"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadFiniteNumber(c.text), c.value) << c.text << ": " << c.why;
}

TEST(NumText, LeadingIntegerReadsLikeAtoiAndSaturates) {
  // A sign must be followed directly by a digit, and reading stops at the first other character,
  // so "0x1A" gives the 0 before the x. Out-of-range values stop at the nearest limit. Leading
  // zeros do not count towards overflow, however many there are.
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"42", 42},
      {"  -17abc", -17},
      {"+5", 5},
      {"\t\n 7", 7},
      {"12.9", 12},
      {"0x1A", 0},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"- 5", 0},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"2147483648", 2147483647},
      {"99999999999999999999999", 2147483647},
      {"-99999999999999999999999", std::numeric_limits<int32_t>::min()},
      {"000000000000000000000012", 12},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadLeadingInt(c.text), c.value) << c.text;
}

TEST(NumText, LeadingNumberReadsLikeStrtodWithoutHexInfNan) {
  const double inf = std::numeric_limits<double>::infinity();
  // An exponent without digits is ignored, so "1e+" reads as 1. Hex, inf and nan are the cases
  // where strtod differs, and they are left out of the comparison with it.
  const struct {
    const char* text;
    double value;
    bool likeStrtod;  // the C library reads the text the same way
  } cases[] = {
      {"1.5", 1.5, true},
      {" -2.5e3x", -2500, true},
      {"+.5", 0.5, true},
      {"5.", 5, true},
      {"1e", 1, true},
      {"1e+", 1, true},
      {"1E+2", 100, true},
      {"2.5e-3", 0.0025, true},
      {"1,5", 1, true},
      {"12abc", 12, true},
      {".", 0, true},
      {"+.e5", 0, true},
      {"", 0, true},
      {"1e400", inf, true},
      {"-1e400", -inf, true},
      {"1e-400", 0, true},
      {"4e-320", 4e-320, true},
      {"0.000000000000000000000000000000000000001e39", 1, true},
      {"1e99999999999999999999999", inf, true},
      {"0x10", 0, false},
      {"inf", 0, false},
      {"-infinity", 0, false},
      {"nan", 0, false},
  };
  // Needed for strtod, which in a decimal-comma locale would stop at the point in "1.5". The guard
  // lasts to the end of the test, although the loop variable hides its name.
  LocaleScope c(LC_NUMERIC, "C");
  for (const auto& c : cases) {
    EXPECT_EQ(ReadLeadingNumber(c.text), c.value) << c.text;
    if (c.likeStrtod) {
      EXPECT_EQ(ReadLeadingNumber(c.text), std::strtod(c.text, nullptr)) << c.text;
    }
  }
  // Mantissas too long for any exponent estimate from their length alone.
  const std::string huge = "1" + std::string(400, '0'), tiny = "0." + std::string(400, '0') + "1";
  // huge is 1e400 and tiny is 1e-401. Alone they overflow and underflow, but with e-400 and e401
  // each is exactly 1, so the range may be judged only after digits and exponent are combined.
  EXPECT_EQ(ReadLeadingNumber(huge), inf);
  EXPECT_EQ(ReadLeadingNumber(tiny), 0);
  EXPECT_EQ(ReadLeadingNumber(huge + "e-400"), 1);
  EXPECT_EQ(ReadLeadingNumber(tiny + "e401"), 1);
  // Every fixed text reads back as the value it was written from.
  for (double v : {0.1, 2.68, -1234.56, 1e300, 123456789.125})
    EXPECT_EQ(ReadLeadingNumber(FormatFixed(v, 17)), ReadLeadingNumber(Printf(v, 17)));
}

TEST(NumText, IntegerText) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-25), "-25");
  // The minimum has no positive counterpart in int64_t, so code that negates first would overflow.
  EXPECT_EQ(IntToStr(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
}

// A decimal-comma process locale changes the C library, not these texts.
TEST(NumText, DecimalCommaLocaleIsIgnored) {
  LocaleScope de(LC_ALL, "de_DE.UTF-8");
  if (!de.ok()) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (make deps)";
  // Without this check the test could pass with no decimal comma in effect.
  ASSERT_EQ(Printf(1.5, 1), "1,5");  // the locale really is in effect
  EXPECT_EQ(FormatFixed(1234.5, 2), "1234.50");
  EXPECT_EQ(FormatGeneral(1.5), "1.5");
  EXPECT_EQ(FormatGeneral(1.5e-6), "1.5E-6");
  EXPECT_EQ(ReadLeadingNumber("1.5"), 1.5);
  EXPECT_EQ(ReadLeadingNumber("1,5"), 1);
  // In German text the point groups thousands, yet it still ends the integer here.
  EXPECT_EQ(ReadLeadingInt("1.500"), 1);
}
