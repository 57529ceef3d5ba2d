/*
 * Encodes digits in the widths of bars alone, framed by fixed start and stop marks. The
 * constructor fills the digit tables and calls SetCodeXi, which sets the narrow width that
 * GetCodeWidth and Geometry build on. EncodeSymbol looks each digit up in Chars and draws the
 * pattern at the same index.
 */
#include "barcode/Code25.h"

#include <algorithm>

namespace quillo {

namespace {

const char* const kPatterns[10] = {"00110", "10001", "01001", "11000", "00101",
                                   "10100", "01100", "00011", "10010", "01010"};

}  // namespace

TCode25::TCode25(double originX, double originY) : TCodeBase(originX, originY) {
  FillChars(Chars, "0123456789");
  std::copy(std::begin(kPatterns), std::end(kPatterns), Patterns.begin());
  CodeHeight = 15;
  XiSteps = {0.1, 0.4, 4};
  SetCodeXi(2);
}

bool TCode25::ValidateCode(const std::string& text) {
  return ValidateChars(text, IsDigit, "条码中含有非法字符");
}

double TCode25::GetCodeWidth() {
  // A digit takes 14 narrow widths: two wide bars (6), three narrow bars (3) and five spaces (5).
  CodeWidth = 15 * NarrowWidth + 14 * NarrowWidth * static_cast<double>(CodeString.size());
  return CodeWidth;
}

void TCode25::SetCodeXi(double v) {
  CodeXi = v;
  NarrowWidth = 0.33 * v;
  TextGap = 0.33 * v;
  CodeFontSize = CaptionPoints(v);
}

void TCode25::EncodeSymbol(const std::string& code, TSymbol& s) const {
  s.WideRatio = WideRatio();
  s.AddWideNarrow("110", {});  // start
  for (char c : code) {
    // CharCount limits the search to the ten filled entries of the 45.
    const int i = FindEntry(Chars, CharCount, c);
    if (i >= 0) s.AddWideNarrow(Patterns[i], {});
  }
  s.AddWideNarrow("101", {});  // stop
  s.AddCaption(code, TCaptionPlace::Centred);
}

// Every space is narrow; a wide bar is three narrow ones.
TSymbolGeometry TCode25::Geometry() const {
  return {NarrowWidth, WideRatio() * NarrowWidth, 0, 0, TextGap, 0};
}

}  // namespace quillo
