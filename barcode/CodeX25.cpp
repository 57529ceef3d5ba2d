#include "barcode/CodeX25.h"

#include "common/serial.h"
#include "platform/text.h"

#include <algorithm>

namespace quillo {

namespace {

const char* const kPatterns[10] = {"00110", "10001", "01001", "11000", "00101",
                                   "10100", "01100", "00011", "10010", "01010"};

}  // namespace

TCodeX25::TCodeX25(double originX, double originY) : TCodeBase(originX, originY) {
  for (int i = 0; i < 10; ++i) {
    Chars[i] = std::string(1, static_cast<char>('0' + i));
    Patterns[i] = kPatterns[i];
  }
  CodeHeight = 15;
  SetCodeXi(2);
}

void TCodeX25::Paint() { PaintFrame(); }
void TCodeX25::Print() { PrintFrame(); }
void TCodeX25::PaintAt(double x, double y) {
  MoveOrigin(x, y);
  PaintFrame();
}
void TCodeX25::PrintAt(double x, double y) {
  MoveOrigin(x, y);
  PrintFrame();
}
void TCodeX25::DrawTo(TCanvas* canvas, int dpiX, int dpiY, double x, double y) {
  MoveOrigin(x, y);
  DrawFrame(canvas, dpiX, dpiY);
}

void TCodeX25::CodeResize(bool larger) {
  if (larger) {
    if (CodeXi < 4) SetCodeXi(CodeXi + 0.1);
  } else {
    if (CodeXi > 0.4) SetCodeXi(CodeXi - 0.1);
  }
}

bool TCodeX25::SetCode(const std::string& code) {
  CodeString = code.size() % 2 ? "0" + code : code;
  const bool ok = ValidateCode(CodeString);
  if (ok) {
    GetCodeWidth();
    CalcPosition();
  }
  return ok;
}

bool TCodeX25::ValidateCode(const std::string& text) {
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

const std::string& TCodeX25::PatternOf(char c) const {
  for (int i = 0; i < CharCount; ++i)
    if (Chars[i].size() == 1 && Chars[i][0] == c) return Patterns[i];
  return Patterns[0];
}

double TCodeX25::GetCodeWidth() {
  CodeWidth = 8 * NarrowWidth + 16 * NarrowWidth * static_cast<double>(CodeString.size() / 2);
  return CodeWidth;
}

void TCodeX25::SetCodeXi(double v) {
  CodeXi = v;
  NarrowWidth = 0.33 * v;
  TextGap = 0.33 * v;
  CodeFontSize = 8 + static_cast<int>(std::max(0.0, (v - 0.8) * 8 * 5 / 6));
}

std::string TCodeX25::SteppedCode() const { return IncSerialText(CodeString, IncStep, 0); }

void TCodeX25::DrawPair(TCanvas* canvas, int dpiX, int dpiY, const std::string& bars,
                        const std::string& spaces) {
  const double wide = 2.5 * NarrowWidth;
  for (size_t i = 0; i < bars.size(); ++i) {
    const double bar = bars[i] == '1' ? wide : NarrowWidth;
    DrawBar(canvas, dpiX, dpiY, bar, CodeHeight);
    DrawOffset += bar;
    DrawOffset += (i < spaces.size() && spaces[i] == '1') ? wide : NarrowWidth;
  }
}

void TCodeX25::DrawSymbol(TCanvas* canvas, int dpiX, int dpiY, const std::string& code) {
  PaintTitle(canvas, dpiX, dpiY);
  if (code.empty()) return;
  const std::string text = code.size() % 2 ? "0" + code : code;
  DrawPair(canvas, dpiX, dpiY, "00", "00");
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    DrawPair(canvas, dpiX, dpiY, PatternOf(text[i]), PatternOf(text[i + 1]));
  DrawPair(canvas, dpiX, dpiY, "10", "00");
  WriteCentredText(canvas, dpiX, dpiY, text, TextGap);
}

}  // namespace quillo
