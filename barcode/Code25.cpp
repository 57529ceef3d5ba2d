#include "barcode/Code25.h"

#include "common/serial.h"
#include "platform/text.h"

#include <algorithm>

namespace quillo {

namespace {

const char* const kPatterns[10] = {"00110", "10001", "01001", "11000", "00101",
                                   "10100", "01100", "00011", "10010", "01010"};
const char kStart[] = "110";
const char kStop[] = "101";

}  // namespace

TCode25::TCode25(double originX, double originY) : TCodeBase(originX, originY) {
  for (int i = 0; i < 10; ++i) {
    Chars[i] = std::string(1, static_cast<char>('0' + i));
    Patterns[i] = kPatterns[i];
  }
  CodeHeight = 15;
  SetCodeXi(2);
}

void TCode25::Paint() { PaintFrame(); }
void TCode25::Print() { PrintFrame(); }
void TCode25::PaintAt(double x, double y) {
  MoveOrigin(x, y);
  PaintFrame();
}
void TCode25::PrintAt(double x, double y) {
  MoveOrigin(x, y);
  PrintFrame();
}
void TCode25::DrawTo(TCanvas* canvas, int dpiX, int dpiY, double x, double y) {
  MoveOrigin(x, y);
  DrawFrame(canvas, dpiX, dpiY);
}

void TCode25::CodeResize(bool larger) {
  if (larger) {
    if (CodeXi < 4) SetCodeXi(CodeXi + 0.1);
  } else {
    if (CodeXi > 0.4) SetCodeXi(CodeXi - 0.1);
  }
}

bool TCode25::SetCode(const std::string& code) {
  CodeString = code;
  const bool ok = ValidateCode(CodeString);
  if (ok) {
    GetCodeWidth();
    CalcPosition();
  }
  return ok;
}

bool TCode25::ValidateCode(const std::string& text) {
  if (text.empty()) return true;
  ErrText.clear();
  if (text.size() > 32) {
    ErrText = G("条码字符太多");
    return false;
  }
  for (char c : text)
    if (c < '0' || c > '9') {
      ErrText = G("条码中含有非法字符");
      return false;
    }
  return true;
}

double TCode25::GetCodeWidth() {
  CodeWidth = 15 * NarrowWidth + 14 * NarrowWidth * static_cast<double>(CodeString.size());
  return CodeWidth;
}

void TCode25::SetCodeXi(double v) {
  CodeXi = v;
  NarrowWidth = 0.33 * v;
  TextGap = 0.33 * v;
  CodeFontSize = 8 + static_cast<int>(std::max(0.0, (v - 0.8) * 8 * 5 / 6));
}

std::string TCode25::SteppedCode() const { return IncSerialText(CodeString, IncStep, 0); }

void TCode25::DrawFlags(TCanvas* canvas, int dpiX, int dpiY, const std::string& flags) {
  for (char flag : flags) {
    const double bar = flag == '1' ? 3 * NarrowWidth : NarrowWidth;
    DrawBar(canvas, dpiX, dpiY, bar, CodeHeight);
    DrawOffset += bar;
    DrawOffset += NarrowWidth;  // the narrow space after every bar
  }
}

void TCode25::DrawChar(TCanvas* canvas, int dpiX, int dpiY, char c) {
  for (int i = 0; i < CharCount; ++i)
    if (Chars[i].size() == 1 && Chars[i][0] == c) {
      DrawFlags(canvas, dpiX, dpiY, Patterns[i]);
      return;
    }
}

void TCode25::DrawSymbol(TCanvas* canvas, int dpiX, int dpiY, const std::string& code) {
  PaintTitle(canvas, dpiX, dpiY);
  if (code.empty()) return;
  DrawFlags(canvas, dpiX, dpiY, kStart);
  for (char c : code) DrawChar(canvas, dpiX, dpiY, c);
  DrawFlags(canvas, dpiX, dpiY, kStop);
  WriteCentredText(canvas, dpiX, dpiY, code, TextGap);
}

}  // namespace quillo
