/*
 * Evaluates an expression fed in token by token. AddToken stores tokens and, at each ")", replaces
 * the finished group by its value, so CalcRange sees flat runs without nesting. CalcRange pushes
 * such a run onto the work stack, where Push settles * and / at once and SumStack then adds up
 * what remains. Clear must come before a new expression, because Error otherwise stays set and
 * blocks Push.
 */
#include "cells/Mycalc.h"

#include <cmath>

#include "platform/base/numtext.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

constexpr int kPlus = '+', kMinus = '-', kTimes = '*', kDivide = '/', kOpen = '(';

// The order is tied to ApplyFunction: index i becomes code -(i + 1), so SIN is -1 and SQRT is -11.
// A new name needs a matching case there and a larger count in the array and in FunctionCode.
const char* const kFunctions[11] = {"SIN", "COS", "ABS", "TAN", "ATAN", "EXP",
                                    "LOG", "LOG10", "FLOOR", "CEIL", "SQRT"};

}  // namespace

TMyCalcString::TMyCalcString() { Clear(); }

void TMyCalcString::Fail(const char* utf8Text) {
  Error = true;
  ErrorText = G(utf8Text);
}

void TMyCalcString::Clear() {
  TokenCount = 0;
  Error = false;
  ErrorText.clear();
  TokenKinds[0] = 0;
  TokenValues[0] = 0;
}

// Resetting slot 0 to the number 0 makes SumStack return 0 for an empty stack.
void TMyCalcString::ClearStacks() {
  StackCount = 0;
  StackKinds[0] = 0;
  StackValues[0] = 0;
}

int TMyCalcString::FunctionCode(const std::string& text) {
  const std::string up = UpperAscii(text);
  for (int i = 0; i < 11; ++i)
    if (up == kFunctions[i]) return -(i + 1);
  return 0;
}

double TMyCalcString::ApplyFunction(int code, double x) {
  switch (code) {
    case -1: return std::sin(x);
    case -2: return std::cos(x);
    // Drops the fraction along with the sign: -2.7 gives 2.
    case -3: return std::trunc(std::fabs(x));
    case -4: return std::tan(x);
    case -5: return std::atan(x);
    case -6: return std::exp(x);
    case -7: return std::log(x);
    case -8: return std::log10(x);
    case -9: return std::floor(x);
    case -10: return std::ceil(x);
    case -11: return std::sqrt(x);
    default: return x;
  }
}

void TMyCalcString::AddToken(const std::string& text) {
  if (TokenCount >= MaxTokens) {
    Fail("表达式太长");
    return;
  }
  if (text == "+" || text == "-" || text == "*" || text == "/" || text == "(") {
    TokenKinds[TokenCount] = static_cast<unsigned char>(text[0]);
    TokenValues[TokenCount] = 0;
    ++TokenCount;
    return;
  }
  if (text == ")") {
    // The group shrinks into one number. For 2 * ( 3 + 4 ) p is 2, slot 2 becomes 7 and three
    // tokens remain. For SQRT ( 9 ) the function's slot 0 takes the result 3 and one token
    // remains.
    const int p = FindLeftParen();
    const double v = CalcRange(p + 1, TokenCount);
    if (p > 0 && TokenKinds[p - 1] < 0) {
      TokenValues[p - 1] = ApplyFunction(TokenKinds[p - 1], v);
      TokenKinds[p - 1] = 0;
      TokenCount = p;
    } else {
      TokenKinds[p] = 0;
      TokenValues[p] = v;
      TokenCount = p + 1;
    }
    return;
  }
  const int code = FunctionCode(text);
  if (code < 0) {
    TokenKinds[TokenCount] = code;
    TokenValues[TokenCount] = 0;
  } else {
    TokenKinds[TokenCount] = 0;
    TokenValues[TokenCount] = ReadLeadingNumber(text);
  }
  ++TokenCount;
}

int TMyCalcString::FindLeftParen() {
  for (int i = TokenCount - 1; i >= 0; --i)
    if (TokenKinds[i] == kOpen) return i;
  Fail("表达式无左括号");
  // Index 0 keeps the caller within the array; with Error set, Push adds nothing and the group
  // counts as 0.
  return 0;
}

void TMyCalcString::Push(int kind, double value) {
  if (Error) return;
  if (StackCount >= MaxTokens) {
    Fail("表达式太长");
    return;
  }
  if (kind != 0) {
    StackKinds[StackCount] = kind;
    StackValues[StackCount] = 0;
    ++StackCount;
    return;
  }
  // Folding the factor into the number below gives * and / their precedence: for 1 + 2 * 3 the
  // stack holds 1 + 2 *, and pushing 3 turns it into 1 + 6.
  if (StackCount > 1 && StackKinds[StackCount - 1] == kTimes) {
    StackValues[StackCount - 2] *= value;
    --StackCount;
    return;
  }
  if (StackCount > 1 && StackKinds[StackCount - 1] == kDivide) {
    if (value == 0) {
      Fail("被零除");
      return;
    }
    StackValues[StackCount - 2] /= value;
    --StackCount;
    return;
  }
  StackKinds[StackCount] = 0;
  StackValues[StackCount] = value;
  ++StackCount;
}

double TMyCalcString::SumStack() {
  double r = 0;
  int i = 0;
  // If the stack starts with an operator, the sum begins at 0 and takes that operator first, so -
  // 5 gives -5.
  if (StackKinds[0] == 0) {
    r = StackValues[0];
    i = 1;
  }
  while (i + 1 < StackCount) {
    const int op = StackKinds[i];
    if (op == kPlus)
      r += StackValues[i + 1];
    else if (op == kMinus)
      r -= StackValues[i + 1];
    else {
      Fail("表达式错误");
      return r;
    }
    i += 2;
  }
  return r;
}

double TMyCalcString::CalcRange(int from, int to) {
  ClearStacks();
  if (from < 0) from = 0;
  if (to > TokenCount) to = TokenCount;
  for (int i = from; i < to; ++i) Push(TokenKinds[i], TokenValues[i]);
  return SumStack();
}

// The tokens stay in place, so more can be added after asking for a value.
double TMyCalcString::Calc() { return CalcRange(0, TokenCount); }

}  // namespace quillo
