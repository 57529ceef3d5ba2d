/*
 * Pads a digit string to an even length and interleaves each pair into five bars and five spaces.
 * Padding happens before validation, so the length limit and the width apply to the padded text.
 * SetCodeXi sets the narrow width, from which Geometry and GetCodeWidth derive the rest.
 */
#include "barcode/CodeX25.h"

#include <algorithm>

namespace quillo {

namespace {

const char* const kPatterns[10] = {"00110", "10001", "01001", "11000", "00101",
                                   "10100", "01100", "00011", "10010", "01010"};

// "123" becomes "0123"; an empty text counts as even and stays empty.
std::string EvenDigits(const std::string& code) { return code.size() % 2 ? "0" + code : code; }

}  // namespace

TCodeX25::TCodeX25(double originX, double originY) : TCodeBase(originX, originY) {
  FillChars(Chars, "0123456789");
  std::copy(std::begin(kPatterns), std::end(kPatterns), Patterns.begin());
  CodeHeight = 15;
  XiSteps = {0.1, 0.4, 4};
  SetCodeXi(2);
}

std::string TCodeX25::NormalizeCode(const std::string& code) const { return EvenDigits(code); }

bool TCodeX25::ValidateCode(const std::string& text) {
  return ValidateChars(text, IsDigit, "条码中含有非法字符");
}

const std::string& TCodeX25::PatternOf(char c) const {
  const int i = FindEntry(Chars, CharCount, c);
  return Patterns[i < 0 ? 0 : i];
}

double TCodeX25::GetCodeWidth() {
  // A pair has four wide and six narrow elements: 4 * 2.5 + 6 = 16 narrow widths.
  CodeWidth = 8 * NarrowWidth + 16 * NarrowWidth * static_cast<double>(CodeString.size() / 2);
  return CodeWidth;
}

void TCodeX25::SetCodeXi(double v) {
  CodeXi = v;
  NarrowWidth = 0.33 * v;
  TextGap = 0.33 * v;
  CodeFontSize = CaptionPoints(v);
}

void TCodeX25::EncodeSymbol(const std::string& code, TSymbol& s) const {
  // Padded again because Encode can receive a code that never went through NormalizeCode, and the
  // loop would drop an unpaired last digit.
  const std::string text = EvenDigits(code);
  s.WideRatio = WideRatio();
  s.AddWideNarrow("00", "00");  // start
  for (size_t i = 0; i + 1 < text.size(); i += 2) s.AddWideNarrow(PatternOf(text[i]), PatternOf(text[i + 1]));
  s.AddWideNarrow("10", "00");  // stop
  s.AddCaption(text, TCaptionPlace::Centred);
}

TSymbolGeometry TCodeX25::Geometry() const {
  return {NarrowWidth, WideRatio() * NarrowWidth, 0, 0, TextGap, 0};
}

}  // namespace quillo
