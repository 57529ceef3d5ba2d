#include "barcode/Code39.h"

#include "common/serial.h"
#include "platform/text.h"

#include <algorithm>

namespace quillo {

namespace {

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
  for (int i = 0; i < 44; ++i) {
    Chars[i] = std::string(1, kChars[i]);
    Patterns[i] = kPatterns[i];
  }
  CodeHeight = 15;
  SetCodeXi(2);
}

void TCode39::Paint() { PaintFrame(); }
void TCode39::Print() { PrintFrame(); }
void TCode39::PaintAt(double x, double y) {
  MoveOrigin(x, y);
  PaintFrame();
}
void TCode39::PrintAt(double x, double y) {
  MoveOrigin(x, y);
  PrintFrame();
}
void TCode39::DrawTo(TCanvas* canvas, int dpiX, int dpiY, double x, double y) {
  MoveOrigin(x, y);
  DrawFrame(canvas, dpiX, dpiY);
}

void TCode39::CodeResize(bool larger) {
  if (larger) {
    if (CodeXi < 24) SetCodeXi(CodeXi + 1);
  } else {
    if (CodeXi > 1) SetCodeXi(CodeXi - 1);
  }
}

bool TCode39::SetCode(const std::string& code) {
  CodeString = UpperAscii(code);
  const bool ok = ValidateCode(CodeString);
  if (ok) {
    GetCodeWidth();
    CalcPosition();
  }
  return ok;
}

int TCode39::Find(char c) const {
  for (int i = 0; i < CharCount; ++i)
    if (Chars[i].size() == 1 && Chars[i][0] == c) return i;
  return -1;
}

bool TCode39::ValidateCode(const std::string& text) {
  if (text.empty()) return true;
  ErrText.clear();
  if (text.size() > 32) {
    ErrText = G("条码字符太多");
    return false;
  }
  for (char c : text) {
    const int i = Find(c);
    if (i < 0 || i == kStartStop) {
      ErrText = G("条码中含有非法字符");
      return false;
    }
  }
  return true;
}

double TCode39::GetCodeWidth() {
  CodeWidth = (3 * WideWidth + 7 * NarrowWidth) * static_cast<double>(CodeString.size() + 2);
  return CodeWidth;
}

void TCode39::SetCodeXi(double v) {
  CodeXi = v;
  NarrowWidth = 0.12 + 0.1 * (v - 1);
  WideWidth = 2.5 * NarrowWidth;
  TextGap = 0.2 + 0.1 * (v - 1);
  CodeFontSize = 8 + static_cast<int>(std::max(0.0, (v - 1) * 8 / 12));
}

std::string TCode39::SteppedCode() const { return IncSerialText(CodeString, IncStep, 0); }

void TCode39::DrawChar(TCanvas* canvas, int dpiX, int dpiY, char c) {
  const int i = Find(c);
  if (i < 0) return;
  const std::string& p = Patterns[i];
  for (int k = 0; k < 5; ++k) {
    const double bar = p[k] == '1' ? WideWidth : NarrowWidth;
    DrawBar(canvas, dpiX, dpiY, bar, CodeHeight);
    DrawOffset += bar;
    // The fifth space is the narrow gap between characters.
    DrawOffset += (k < 4 && p[5 + k] == '1') ? WideWidth : NarrowWidth;
  }
}

void TCode39::PaintCodeText(TCanvas* canvas, int dpiX, int dpiY, const std::string& text) {
  WriteCentredText(canvas, dpiX, dpiY, Kind == 1 ? "*" + text + "*" : text, TextGap);
}

void TCode39::DrawSymbol(TCanvas* canvas, int dpiX, int dpiY, const std::string& code) {
  PaintTitle(canvas, dpiX, dpiY);
  if (code.empty()) return;
  DrawChar(canvas, dpiX, dpiY, '*');
  for (char c : code) DrawChar(canvas, dpiX, dpiY, c);
  DrawChar(canvas, dpiX, dpiY, '*');
  PaintCodeText(canvas, dpiX, dpiY, code);
}

}  // namespace quillo
