#include "barcode/CodeENA.h"

#include "barcode/EanTables.h"
#include "common/serial.h"

namespace quillo {

TCodeENA::TCodeENA(double originX, double originY)
    : TCodeEanUpc(originX, originY, ean::kEan13Parity, 13) {}

bool TCodeENA::ValidateCode(const std::string& text) {
  if (text.empty()) return true;
  const size_t full = Kind == 1 ? 8 : 13;
  return CheckDigitsAndLength(text, full) &&
         AcceptCheckDigit(text, full, GetCheckCode(text.substr(0, full - 1)));
}

double TCodeENA::GetCodeWidth() {
  CodeWidth = (Kind == 1 ? 67 : 95) * ModuleWidth;
  return CodeWidth;
}

std::string TCodeENA::SteppedCode() const {
  const size_t data = Kind == 1 ? 7 : 12;
  const std::string stepped =
      IncSerialText(CodeString.substr(0, data), IncStep, static_cast<int>(data));
  return stepped + ean::Mod10CheckDigit(stepped);
}

void TCodeENA::DrawSymbol(TCanvas* canvas, int dpiX, int dpiY, const std::string& code) {
  if (Kind == 1)
    DrawEan8(canvas, dpiX, dpiY, code);
  else
    DrawEan13(canvas, dpiX, dpiY, code);
}

void TCodeENA::DrawEan13(TCanvas* canvas, int dpiX, int dpiY, const std::string& code) {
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
