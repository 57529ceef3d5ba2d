/*
 * Looks each character up in a table of 20 wide/narrow patterns and builds from it the text check,
 * the symbol width in millimetres and the bars and spaces. Find gives one index for both the
 * character and its pattern, so kChars and kPatterns must keep the same order. SetCodeXi derives
 * the element widths from the magnification, and CharWidth and Geometry read them afterwards.
 */
#include "barcode/CodeBarCode.h"

#include "common/serial.h"

#include <algorithm>

namespace quillo {

namespace {

// Position carries meaning: 0 to 15 are data, 16 to 19 the letters A to D. An entry inserted in
// between would shift the limits tested by IsStartStopChar and IsDataChar.
const char kChars[] = "0123456789$-:/.+ABCD";
const char* const kPatterns[20] = {
    "0001001", "0010001", "0001010", "1000100", "0100001", "1000001", "0001100",
    "0010100", "0100100", "1000010", "0100010", "0010010", "1011000", "1101000",
    "1110000", "0111000", "0100011", "0001110", "0001011", "0010011"};

}  // namespace

TCodeBarCode::TCodeBarCode(double originX, double originY) : TCodeBase(originX, originY) {
  FillChars(Chars, kChars);
  std::copy(std::begin(kPatterns), std::end(kPatterns), Patterns.begin());
  CodeHeight = 15;
  XiSteps = {1, 1, 24};
  UpperCaseCode = true;
  SetCodeXi(2);
}

bool TCodeBarCode::IsStartStopChar(char c) const {
  const int i = Find(c);
  return i >= 16 && i <= 19;
}

bool TCodeBarCode::IsDataChar(char c) const {
  const int i = Find(c);
  return i >= 0 && i <= 15;
}

bool TCodeBarCode::ValidateCode(const std::string& text) {
  if (text.empty()) return true;
  ErrText.clear();
  const size_t n = text.size();
  if (n > 32) return Reject("条码字符太多");
  if (!IsStartStopChar(text.front())) return Reject("没有前缀字符");
  // A lone letter is a start character without a stop character.
  if (n < 2 || !IsStartStopChar(text.back())) return Reject("没有后缀字符");
  // The first and last characters are skipped, so "AB" passes without data while "A1B2C" fails at
  // the inner B.
  for (size_t i = 1; i + 1 < n; ++i)
    if (!IsDataChar(text[i])) return Reject("条码数据不符合要求");
  return true;
}

double TCodeBarCode::CharWidth(char c) const {
  const int i = Find(c);
  if (i < 0) return 0;
  double w = 0;
  // At magnification 2, "0" has two wide and five narrow elements: 2 * 0.55 + 5 * 0.22, plus the
  // 0.22 gap, is 2.42 mm.
  for (char flag : Patterns[i]) w += flag == '1' ? WideWidth : NarrowWidth;
  return w + NarrowWidth;  // the gap after the character
}

double TCodeBarCode::GetCodeWidth() {
  CodeWidth = 0;
  for (char c : CodeString) CodeWidth += CharWidth(c);
  return CodeWidth;
}

void TCodeBarCode::SetCodeXi(double v) {
  CodeXi = v;
  NarrowWidth = 0.12 + 0.1 * (v - 1);
  WideWidth = WideRatio() * NarrowWidth;
  TextGap = 0.2 + 0.1 * (v - 1);
  CodeFontSize = CaptionPoints(v, 1, 1, 12);
}

std::string TCodeBarCode::SteppedCode() const {
  const size_t n = CodeString.size();
  // Below two characters there is no inner part, and n - 2 would wrap around as an unsigned
  // number.
  if (n < 2) return IncSerialText(CodeString, IncStep, 0);
  return CodeString.substr(0, 1) + IncSerialText(CodeString.substr(1, n - 2), IncStep, 0) +
         CodeString.substr(n - 1);
}

void TCodeBarCode::EncodeSymbol(const std::string& code, TSymbol& s) const {
  s.WideRatio = WideRatio();
  // Four bars, then the three spaces between them; the gap after the character is narrow.
  for (char c : code) {
    const int i = Find(c);
    if (i < 0) continue;
    const std::string_view p = Patterns[i];
    s.AddWideNarrow(p.substr(0, 4), p.substr(std::min<size_t>(4, p.size()), 3));
  }
  s.AddCaption(code, TCaptionPlace::Centred);
}

TSymbolGeometry TCodeBarCode::Geometry() const {
  return {NarrowWidth, WideWidth, 0, 0, TextGap, 0};
}

}  // namespace quillo
