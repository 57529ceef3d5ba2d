#include "barcode/CodeENA.h"

#include "barcode/EanTables.h"
#include "common/serial.h"
#include "platform/text.h"

#include <algorithm>

namespace quillo {

TCodeENA::TCodeENA(double originX, double originY) : TCodeBase(originX, originY) {
  for (int d = 0; d < 10; ++d) {
    SetA[d] = ean::kSetA[d];
    SetB[d] = ean::kSetB[d];
    SetC[d] = ean::kSetC[d];
    ParityTable[d] = ean::kEan13Parity[d];
  }
  CodeHeight = 22.85;
  CodeFontSize = 9;
  MaxLength = 13;
}

void TCodeENA::Paint() { PaintFrame(); }
void TCodeENA::Print() { PrintFrame(); }
void TCodeENA::PaintAt(double x, double y) {
  MoveOrigin(x, y);
  PaintFrame();
}
void TCodeENA::PrintAt(double x, double y) {
  MoveOrigin(x, y);
  PrintFrame();
}
void TCodeENA::DrawTo(TCanvas* canvas, int dpiX, int dpiY, double x, double y) {
  MoveOrigin(x, y);
  DrawFrame(canvas, dpiX, dpiY);
}

void TCodeENA::CodeResize(bool larger) {
  if (larger) {
    if (CodeXi < 2.0) SetCodeXi(CodeXi + 0.1);
  } else {
    if (CodeXi > 0.4) SetCodeXi(CodeXi - 0.1);
  }
}

void TCodeENA::SetKind(int kind) {
  Kind = kind;
  if (kind == 1) {
    MaxLength = 8;
    CodeHeight = 18.23 * CodeXi;
  } else {
    MaxLength = 13;
    CodeHeight = 22.85 * CodeXi;
  }
}

std::string TCodeENA::GetCheckCode(const std::string& digits) {
  return ean::Mod10CheckDigit(digits);
}

bool TCodeENA::SetCode(const std::string& code) {
  CodeString = UpperAscii(code);
  const bool ok = ValidateCode(CodeString);
  if (ok) {
    GetCodeWidth();
    CalcPosition();
  }
  return ok;
}

bool TCodeENA::ValidateCode(const std::string& text) {
  if (text.empty()) return true;
  ErrText.clear();
  if (!ean::AllDigits(text)) {
    ErrText = G("条码中含有非数字字符");
    return false;
  }
  const size_t full = Kind == 1 ? 8 : 13;
  const size_t n = text.size();
  if (n > full) {
    ErrText = G("条码超过规定的长度");
    return false;
  }
  if (n < full - 1) {
    ErrText = G("条码不够长");
    return false;
  }
  if (n == full) {
    if (GetCheckCode(text.substr(0, full - 1)) != text.substr(full - 1, 1)) {
      ErrText = G("条码的校验码不准");
      return false;
    }
    CodeString = text;
    return true;
  }
  CodeString = text + GetCheckCode(text);
  return true;
}

double TCodeENA::GetCodeWidth() {
  CodeWidth = (Kind == 1 ? 67 : 95) * ModuleWidth;
  return CodeWidth;
}

void TCodeENA::SetCodeXi(double x) {
  CodeXi = x;
  ModuleWidth = 0.33 * x;
  TextGap = 0.33 * x;
  GuardExtension = 1.65 * x;
  LeadOffset = 2.3 * x;
  CodeHeight = (Kind == 1 ? 18.23 : 22.85) * x;
  CodeFontSize = 8 + static_cast<int>(std::max(0.0, (x - 0.8) * 8 * 5 / 6));
}

std::string TCodeENA::SteppedCode() const {
  const size_t data = Kind == 1 ? 7 : 12;
  const std::string stepped =
      IncSerialText(CodeString.substr(0, data), IncStep, static_cast<int>(data));
  return stepped + ean::Mod10CheckDigit(stepped);
}

void TCodeENA::DrawPattern(TCanvas* canvas, int dpiX, int dpiY, const std::string& pattern,
                           double length, const std::string& caption) {
  const int x = MmToDevX(DrawX + DrawOffset, dpiX);
  const int y = MmToDevY(DrawY + CodeHeight + TextGap, dpiY);
  for (char module : pattern) {
    if (module == '1') DrawBar(canvas, dpiX, dpiY, ModuleWidth, length);
    DrawOffset += ModuleWidth;
  }
  WriteText(canvas, x, y, caption, CodeFontSize);
}

void TCodeENA::DrawSymbol(TCanvas* canvas, int dpiX, int dpiY, const std::string& code) {
  if (Kind == 1)
    DrawEan8(canvas, dpiX, dpiY, code);
  else
    DrawEan13(canvas, dpiX, dpiY, code);
}

void TCodeENA::DrawEan13(TCanvas* canvas, int dpiX, int dpiY, const std::string& code) {
  PaintTitle(canvas, dpiX, dpiY);
  if (code.empty()) return;
  const double guard = CodeHeight + GuardExtension;
  WriteText(canvas, MmToDevX(DrawX - LeadOffset, dpiX),
            MmToDevY(DrawY + CodeHeight + TextGap, dpiY), ean::CharAt(code, 0), CodeFontSize);
  DrawPattern(canvas, dpiX, dpiY, "101", guard, "");
  const std::string& parity = ParityTable[ean::DigitAt(code, 0)];
  for (size_t i = 1; i <= 6; ++i) {
    const int d = ean::DigitAt(code, i);
    DrawPattern(canvas, dpiX, dpiY, parity[i - 1] == 'A' ? SetA[d] : SetB[d], CodeHeight,
                ean::CharAt(code, i));
  }
  DrawPattern(canvas, dpiX, dpiY, "01010", guard, "");
  for (size_t i = 7; i <= 12; ++i)
    DrawPattern(canvas, dpiX, dpiY, SetC[ean::DigitAt(code, i)], CodeHeight, ean::CharAt(code, i));
  DrawPattern(canvas, dpiX, dpiY, "101", guard, "");
}

void TCodeENA::DrawEan8(TCanvas* canvas, int dpiX, int dpiY, const std::string& code) {
  PaintTitle(canvas, dpiX, dpiY);
  if (code.empty()) return;
  const double guard = CodeHeight + GuardExtension;
  DrawPattern(canvas, dpiX, dpiY, "101", guard, "");
  for (size_t i = 0; i < 4; ++i)
    DrawPattern(canvas, dpiX, dpiY, SetA[ean::DigitAt(code, i)], CodeHeight, ean::CharAt(code, i));
  DrawPattern(canvas, dpiX, dpiY, "01010", guard, "");
  for (size_t i = 4; i < 8; ++i)
    DrawPattern(canvas, dpiX, dpiY, SetC[ean::DigitAt(code, i)], CodeHeight, ean::CharAt(code, i));
  DrawPattern(canvas, dpiX, dpiY, "101", guard, "");
}

}  // namespace quillo
