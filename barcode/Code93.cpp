/*
 * Draws Code 93 symbols from nine-module patterns and appends two check characters computed from
 * the data. EncodeSymbol collects the value of each character as it draws, then runs CheckChar
 * twice, the second time with the first result included. A value is an index into both Chars and
 * Patterns, and the modulo 47 keeps check values inside the 47 patterns.
 */
#include "barcode/Code93.h"

#include <algorithm>

namespace quillo {

namespace {

// Values 0 to 42 are data characters; 43 to 46 the shifts ($), (%), (/), (+).
const char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
// Each pattern starts with a bar and ends with a space, so characters can follow one another
// without a separate gap.
const char* const kPatterns[47] = {
    "100010100", "101001000", "101000100", "101000010", "100101000", "100100100", "100100010",
    "101010000", "100010010", "100001010", "110101000", "110100100", "110100010", "110010100",
    "110010010", "110001010", "101101000", "101100100", "101100010", "100110100", "100011010",
    "101011000", "101001100", "101000110", "100101100", "100010110", "110110100", "110110010",
    "110101100", "110100110", "110010110", "110011010", "101101100", "101100110", "100110110",
    "100111010", "100101110", "111010100", "111010010", "111001010", "101101110", "101110110",
    "110101110", "100100110", "111011010", "111010110", "100110010"};
constexpr int kDataChars = 43;

}  // namespace

TCode93::TCode93(double originX, double originY) : TCodeBase(originX, originY) {
  FillChars(Chars, kChars);
  std::copy(std::begin(kPatterns), std::end(kPatterns), Patterns.begin());
  CodeHeight = 15;
  XiSteps = {0.1, 0.4, 2.5};
  UpperCaseCode = true;
  SetCodeXi(CodeXi);
}

int TCode93::CharValue(char c) const { return std::max(0, Find(c)); }

bool TCode93::ValidateCode(const std::string& text) {
  return ValidateChars(text, [this](char c) {
    const int i = Find(c);
    // Keeps out the shift entries, which have patterns but are not data characters.
    return i >= 0 && i < kDataChars;
  }, "条码中含有非法字符");
}

double TCode93::GetCodeWidth() {
  // The 4 stands for start, C, K and stop, and the single module for the termination bar: "AB"
  // takes 1 + 9 * 6 = 55 modules.
  CodeWidth = ModuleWidth + 9 * ModuleWidth * static_cast<double>(CodeString.size() + 4);
  return CodeWidth;
}

void TCode93::SetCodeXi(double v) {
  CodeXi = v;
  ModuleWidth = 0.33 * v;
  TextGap = 0.33 * v;
  CodeFontSize = CaptionPoints(v);
}

int TCode93::CheckChar(const std::vector<int>& values, int limit) {
  long sum = 0;
  const size_t n = values.size();
  for (size_t j = 0; j < n; ++j)  // j counts from the right, from 0
    sum += static_cast<long>(values[n - 1 - j]) * static_cast<long>(j % limit + 1);
  return static_cast<int>(sum % 47);
}

void TCode93::EncodeSymbol(const std::string& code, TSymbol& s) const {
  s.AddModules(StartStopPattern);
  std::vector<int> values;
  for (char c : code) {
    const int i = Find(c);
    if (i >= 0) s.AddModules(Patterns[i]);
    values.push_back(std::max(0, i));
  }
  // For "AB" the values are 10 and 11, so C is 11 * 1 + 10 * 2 = 31.
  const int c = CheckChar(values, 20);
  s.AddModules(Patterns[c]);
  // K covers C as well, so C must be appended first: 31 * 1 + 11 * 2 + 10 * 3 = 83, which gives K
  // = 36.
  values.push_back(c);
  const int k = CheckChar(values, 15);
  s.AddModules(Patterns[k]);
  s.CheckValues = {c, k};
  // Values 43 to 46 have no character in Chars, so this text can be shorter than two characters.
  s.CheckText = Chars[c] + Chars[k];
  s.AddModules(StartStopPattern);
  // The stop pattern ends in a space, and this bar closes it.
  s.Elements.push_back({1, true, false, false});  // termination bar, not counted
  s.AddCaption(code, TCaptionPlace::Centred);
}

TSymbolGeometry TCode93::Geometry() const { return {ModuleWidth, 0, 0, 0, TextGap, 0}; }

}  // namespace quillo
