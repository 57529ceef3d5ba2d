/*
 * Draws text as Code 39 characters of five bars and four spaces, with an asterisk added at each
 * end. Chars and Patterns run in parallel, so the index Find returns for a character also selects
 * its pattern. Validation, drawing and the asterisks all go through that lookup, while SetCodeXi
 * sets the widths that GetCodeWidth and Geometry use.
 */
#include "barcode/Code39.h"

#include <algorithm>

namespace quillo {

namespace {

// The order must match kPatterns, and kStartStop is the position of "*" in it.
const char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-.$* /+%";
const char* const kPatterns[44] = {
    "001100100", "100010100", "010010100", "110000100", "001010100", "101000100", "011000100",
    "000110100", "100100100", "010100100", "100010010", "010010010", "110000010", "001010010",
    "101000010", "011000010", "000110010", "100100010", "010100010", "001100010", "100010001",
    "010010001", "110000001", "001010001", "101000001", "011000001", "000110001", "100100001",
    "010100001", "001100001", "100011000", "010011000", "110001000", "001011000", "101001000",
    "011001000", "000111000", "100101000", "000001110", "001101000", "010101000", "000001101",
    "000001011", "000000111"};
constexpr int kStartStop = 39;  // "*"

}  // namespace

TCode39::TCode39(double originX, double originY) : TCodeBase(originX, originY) {
  FillChars(Chars, kChars);
  std::copy(std::begin(kPatterns), std::end(kPatterns), Patterns.begin());
  CodeHeight = 15;
  XiSteps = {1, 1, 24};
  UpperCaseCode = true;
  SetCodeXi(2);
}

bool TCode39::ValidateCode(const std::string& text) {
  return ValidateChars(text, [this](char c) {
    const int i = Find(c);
    // An asterisk inside the data would read as the end of the symbol.
    return i >= 0 && i != kStartStop;
  }, "条码中含有非法字符");
}

double TCode39::GetCodeWidth() {
  // Each character has three wide and six narrow elements plus a narrow gap; the 2 counts the
  // asterisks. At CodeXi 2 a character is 3 * 0.55 + 7 * 0.22 = 3.19 wide, so "AB" takes 12.76.
  CodeWidth = (3 * WideWidth + 7 * NarrowWidth) * static_cast<double>(CodeString.size() + 2);
  return CodeWidth;
}

void TCode39::SetCodeXi(double v) {
  CodeXi = v;
  // Linear but not proportional: 1 gives 0.12 and 2 gives 0.22. WideWidth is derived from it, so
  // it must be set first.
  NarrowWidth = 0.12 + 0.1 * (v - 1);
  WideWidth = WideRatio() * NarrowWidth;
  TextGap = 0.2 + 0.1 * (v - 1);
  CodeFontSize = CaptionPoints(v, 1, 1, 12);
}

// Five bars, then the four spaces between them; the gap after the character is narrow.
void TCode39::AddChar(TSymbol& s, char c) const {
  const int i = Find(c);
  if (i < 0) return;
  const std::string_view p = Patterns[i];
  // The min keeps substr from throwing when a pattern has fewer than five flags.
  s.AddWideNarrow(p.substr(0, 5), p.substr(std::min<size_t>(5, p.size()), 4));
}

void TCode39::EncodeSymbol(const std::string& code, TSymbol& s) const {
  s.WideRatio = WideRatio();
  AddChar(s, '*');
  for (char c : code) AddChar(s, c);
  AddChar(s, '*');
  s.AddCaption(Kind == 1 ? "*" + code + "*" : code, TCaptionPlace::Centred);
}

TSymbolGeometry TCode39::Geometry() const { return {NarrowWidth, WideWidth, 0, 0, TextGap, 0}; }

}  // namespace quillo
