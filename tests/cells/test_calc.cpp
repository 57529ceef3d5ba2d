// The expression evaluator: precedence, parentheses, functions, the error
// texts and the values computed around errors, and random token streams.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "cells/Mycalc.h"
#include "platform/base/text.h"

namespace quillo {
namespace {

// Feeds the evaluator one token at a time and compares the number it returns, its error flag and
// its error text with expected ones. Split cuts a table row at its blanks, and Eval runs Clear,
// AddToken and Calc in that order. The two table tests go through Eval, while the others call the
// evaluator directly to watch its token count, its limit and its function codes.
std::vector<std::string> Split(const std::string& tokens) {
  std::istringstream in(tokens);
  std::vector<std::string> out;
  for (std::string t; in >> t;) out.push_back(t);
  return out;
}

struct Result {
  double value;
  bool error;
  std::string text;
};

Result Eval(const std::string& tokens) {
  TMyCalcString c;
  c.Clear();
  for (const std::string& t : Split(tokens)) c.AddToken(t);
  const double v = c.Calc();
  // Both are read after Calc, so an error raised while adding tokens or while calculating is in
  // the result.
  return {v, c.Error, c.ErrorText};
}

TEST(Evaluator, Values) {
  // ABS drops the fraction as well as the sign, so -2.7 gives 2. Incomplete input can pass without
  // an error: "2 +" and "2 3" give 2, and "1 + ( 2" gives 1.
  struct Case {
    const char* tokens;
    double value;
  } cases[] = {
      {"( 1 + 2 ) * 3", 9},
      {"SQRT ( 16 ) + 1", 5},
      {"sqrt ( 16 ) + 1", 5},
      {"ABS ( -2.7 )", 2},
      {"FLOOR ( -2.5 )", -3},
      {"CEIL ( 2.1 )", 3},
      {"SIN ( 0 )", 0},
      {"COS ( 0 )", 1},
      {"- 5 + 2", -3},
      {"8 / 2 / 2", 2},
      {"2 + 3 * 4", 14},
      {"10 - 2 - 3", 5},
      {"2 +", 2},
      {"2 3", 2},
      {"1 + ( 2", 1},
      {"ABC", 0},
      {"ABC + 4", 4},
      {"EXP ( 0 ) + LOG ( 1 ) + LOG10 ( 100 )", 3},
      {"ATAN ( 0 ) + TAN ( 0 )", 0},
      {"( ( 1 + 2 ) * ( 3 + 4 ) ) / 7", 3},
      {"2 * ( 3 + SQRT ( 9 ) ) - 1", 11},
      {"1.5e1 * 2", 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tokens);
    const Result r = Eval(c.tokens);
    EXPECT_FALSE(r.error) << GbkToUtf8(r.text);
    EXPECT_NEAR(r.value, c.value, 1e-12);
  }
}

TEST(Evaluator, Errors) {
  // The returned value is fixed even when there is an error: in "1 + 10 / 0" the failed division
  // leaves 10, and 1 + 10 = 11.
  struct Case {
    const char* tokens;
    double value;
    const char* text;
  } cases[] = {
      {"2 * - 3", 2, "表达式错误"},
      {"( 1 + 2", 0, "表达式错误"},
      {") 1 + 2", 0, "表达式无左括号"},
      {")", 0, "表达式无左括号"},
      {"1 + 10 / 0", 11, "被零除"},
      {"( 4 / 0 ) + 5", 0, "被零除"},  // every later Push does nothing
      {"SIN 5", 0, "表达式错误"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tokens);
    const Result r = Eval(c.tokens);
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.text, G(c.text));
    EXPECT_EQ(r.value, c.value);
  }
}

TEST(Evaluator, TooManyTokens) {
  TMyCalcString c;
  c.Clear();
  // Tokens alternate 1 and +, and the hundredth is a +, so the next 1 would fit the expression and
  // is refused only for the count.
  for (int i = 0; i < 100; ++i) c.AddToken(i % 2 ? "+" : "1");
  EXPECT_FALSE(c.Error);
  EXPECT_EQ(c.TokenCount, 100);
  c.AddToken("1");  // the 101st
  EXPECT_TRUE(c.Error);
  EXPECT_EQ(c.ErrorText, G("表达式太长"));
  EXPECT_EQ(c.TokenCount, 100);
  EXPECT_EQ(c.Calc(), 0);
  // Clear starts afresh.
  c.Clear();
  EXPECT_FALSE(c.Error);
  EXPECT_EQ(c.ErrorText, "");
  c.AddToken("7");
  EXPECT_EQ(c.Calc(), 7);
}

TEST(Evaluator, NestedGroupsFillTheStack) {
  // 98 "(" and a number fill 99 places; each ")" folds its group into one.
  TMyCalcString c;
  c.Clear();
  for (int i = 0; i < 98; ++i) c.AddToken("(");
  c.AddToken("3");
  // Each ) leaves the list one token shorter: 99 - 98 = 1.
  for (int i = 0; i < 98; ++i) c.AddToken(")");
  EXPECT_FALSE(c.Error);
  EXPECT_EQ(c.TokenCount, 1);
  EXPECT_EQ(c.Calc(), 3);
  // With 100 tokens held even a ")" is dropped.
  c.Clear();
  for (int i = 0; i < 99; ++i) c.AddToken("(");
  c.AddToken("3");
  c.AddToken(")");
  EXPECT_TRUE(c.Error);
  EXPECT_EQ(c.ErrorText, G("表达式太长"));
}

TEST(Evaluator, FunctionCodes) {
  const char* names[] = {"SIN", "COS", "ABS", "TAN", "ATAN", "EXP", "LOG", "LOG10", "FLOOR", "CEIL", "SQRT"};
  // Codes run from -1 to -11 by place in the table, so the order of the names matters; -3, -7 and
  // -11 below are ABS, LOG and SQRT.
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(TMyCalcString::FunctionCode(names[i]), -(i + 1));
    EXPECT_EQ(TMyCalcString::FunctionCode(LowerAscii(names[i])), -(i + 1));
  }
  EXPECT_EQ(TMyCalcString::FunctionCode("SINE"), 0);
  EXPECT_EQ(TMyCalcString::FunctionCode(""), 0);
  // Outside their domain the functions give the floating-point library's results.
  EXPECT_TRUE(std::isnan(TMyCalcString::ApplyFunction(-11, -1)));
  EXPECT_TRUE(std::isinf(TMyCalcString::ApplyFunction(-7, 0)));
  // 1e300 is far beyond the integer types, so ABS has to drop the fraction in floating point.
  EXPECT_EQ(TMyCalcString::ApplyFunction(-3, 1e300), 1e300);
}

TEST(Evaluator, RandomTokenStreamsNeverCrash) {
  std::mt19937 rng(7);
  const std::vector<std::string> pool = {"+", "-", "*", "/", "(", ")", "0", "1", "-2.5", "1e308", "1e-320",
                                         "SQRT", "abs", "LOG", "x", "", "((", "9999999999999999999999", "nan"};
  for (int round = 0; round < 3000; ++round) {
    TMyCalcString c;
    c.Clear();
    // Up to 159 tokens, so a stream can run past the limit of 100.
    const int n = static_cast<int>(rng() % 160);
    for (int i = 0; i < n; ++i) {
      if (rng() % 10 == 0) {
        std::string junk;
        for (int k = static_cast<int>(rng() % 6); k > 0; --k) junk.push_back(static_cast<char>(rng() % 256));
        c.AddToken(junk);
      } else {
        c.AddToken(pool[rng() % pool.size()]);
      }
      // Checked after each token, because a ) can lower the count while other tokens raise it.
      ASSERT_GE(c.TokenCount, 0);
      ASSERT_LE(c.TokenCount, TMyCalcString::MaxTokens);
    }
    c.Calc();
    ASSERT_LE(c.StackCount, TMyCalcString::MaxTokens);
    if (!c.Error) {
      EXPECT_TRUE(c.ErrorText.empty());
    }
  }
}

}  // namespace
}  // namespace quillo
