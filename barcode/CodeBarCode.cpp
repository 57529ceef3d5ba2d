#include "barcode/CodeBarCode.h"

#include "common/serial.h"
#include "platform/text.h"

#include <algorithm>

namespace quillo {

namespace {

const char kChars[] = "0123456789$-:/.+ABCD";
const char* const kPatterns[20] = {
    "0001001", "0010001", "0001010", "1000100", "0100001", "1000001", "0001100",
    "0010100", "0100100", "1000010", "0100010", "0010010", "1011000", "1101000",
    "1110000", "0111000", "0100011", "0001110", "0001011", "0010011"};

}  // namespace

TCodeBarCode::TCodeBarCode(double originX, double originY) : TCodeBase(originX, originY) {
  for (int i = 0; i < 20; ++i) {
    Chars[i] = std::string(1, kChars[i]);
    Patterns[i] = kPatterns[i];
  }
  CodeHeight = 15;
  SetCodeXi(2);
}

void TCodeBarCode::Paint() { PaintFrame(); }
void TCodeBarCode::Print() { PrintFrame(); }
void TCodeBarCode::PaintAt(double x, double y) {
  MoveOrigin(x, y);
  PaintFrame();
}
void TCodeBarCode::PrintAt(double x, double y) {
  MoveOrigin(x, y);
  PrintFrame();
}
void TCodeBarCode::DrawTo(TCanvas* canvas, int dpiX, int dpiY, double x, double y) {
  MoveOrigin(x, y);
  DrawFrame(canvas, dpiX, dpiY);
}

void TCodeBarCode::CodeResize(bool larger) {
  if (larger) {
    if (CodeXi < 24) SetCodeXi(CodeXi + 1);
  } else {
    if (CodeXi > 1) SetCodeXi(CodeXi - 1);
  }
}

bool TCodeBarCode::SetCode(const std::string& code) {
  CodeString = UpperAscii(code);
  const bool ok = ValidateCode(CodeString);
  if (ok) {
    GetCodeWidth();
    CalcPosition();
  }
  return ok;
}

int TCodeBarCode::Find(char c) const {
  for (int i = 0; i < CharCount; ++i)
    if (Chars[i].size() == 1 && Chars[i][0] == c) return i;
  return -1;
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
  if (n > 32) {
    ErrText = G("条码字符太多");
    return false;
  }
  if (!IsStartStopChar(text.front())) {
    ErrText = G("没有前缀字符");
    return false;
  }
  // A lone letter is a start character without a stop character.
  if (n < 2 || !IsStartStopChar(text.back())) {
    ErrText = G("没有后缀字符");
    return false;
  }
  for (size_t i = 1; i + 1 < n; ++i)
    if (!IsDataChar(text[i])) {
      ErrText = G("条码数据不符合要求");
      return false;
    }
  return true;
}

double TCodeBarCode::CharWidth(char c) const {
  const int i = Find(c);
  if (i < 0) return 0;
  double w = 0;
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
  WideWidth = 2.5 * NarrowWidth;
  TextGap = 0.2 + 0.1 * (v - 1);
  CodeFontSize = 8 + static_cast<int>(std::max(0.0, (v - 1) * 8 / 12));
}

std::string TCodeBarCode::SteppedCode() const {
  const size_t n = CodeString.size();
  if (n < 2) return IncSerialText(CodeString, IncStep, 0);
  return CodeString.substr(0, 1) + IncSerialText(CodeString.substr(1, n - 2), IncStep, 0) +
         CodeString.substr(n - 1);
}

void TCodeBarCode::DrawChar(TCanvas* canvas, int dpiX, int dpiY, char c) {
  const int i = Find(c);
  if (i < 0) return;
  const std::string& p = Patterns[i];
  for (int k = 0; k < 4; ++k) {
    const double bar = p[k] == '1' ? WideWidth : NarrowWidth;
    DrawBar(canvas, dpiX, dpiY, bar, CodeHeight);
    DrawOffset += bar;
    // The fourth space is the narrow gap between characters.
    DrawOffset += (k < 3 && p[4 + k] == '1') ? WideWidth : NarrowWidth;
  }
}

void TCodeBarCode::DrawSymbol(TCanvas* canvas, int dpiX, int dpiY, const std::string& code) {
  PaintTitle(canvas, dpiX, dpiY);
  if (code.empty()) return;
  for (char c : code) DrawChar(canvas, dpiX, dpiY, c);
  WriteCentredText(canvas, dpiX, dpiY, code, TextGap);
}

}  // namespace quillo
