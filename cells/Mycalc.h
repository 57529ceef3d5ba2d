// TMyCalcString: the value of an arithmetic expression handed over one token
// at a time: numbers, + - * /, parentheses and eleven one-argument functions
// (SIN COS ABS TAN ATAN EXP LOG LOG10 FLOOR CEIL SQRT, any case). A
// parenthesised group is computed as soon as its ")" arrives; the rest when
// Calc is asked, multiplication and division before addition and subtraction.
// Errors never interrupt: they set Error and ErrorText, every later step
// that pushes onto the work stack then does nothing, and the value is what
// the stack holds (1 + 10 / 0 gives 11). A value or an operator where the
// other is expected is an error; a trailing operator or value is ignored.
// At most 100 tokens and 100 stack entries are held.
#pragma once

#include <string>

namespace quillo {

class TMyCalcString {
 public:
  static constexpr int MaxTokens = 100;

  TMyCalcString();

  // Token kinds: 0 a number, an operator or "(" by its character code, a
  // function by a negative code.
  double TokenValues[MaxTokens] = {};
  double StackValues[MaxTokens] = {};
  int TokenKinds[MaxTokens] = {};
  int StackKinds[MaxTokens] = {};
  int TokenCount = 0;
  int StackCount = 0;
  bool Error = false;
  std::string ErrorText;  // GBK: "表达式太长", "被零除", "表达式错误", "表达式无左括号"

  // Starts a new expression.
  void Clear();
  // One token: "+", "-", "*", "/", "(", ")", a function name or a number
  // (a text that is no number reads as 0).
  void AddToken(const std::string& text);
  // The value of the tokens held.
  double Calc();

  // The steps, named for reference.
  void ClearStacks();
  void Push(int kind, double value);
  double SumStack();
  int FindLeftParen();
  double CalcRange(int from, int to);
  static double ApplyFunction(int code, double x);
  static int FunctionCode(const std::string& text);

 private:
  void Fail(const char* utf8Text);
};

}  // namespace quillo
