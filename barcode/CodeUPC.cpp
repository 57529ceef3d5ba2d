#include "barcode/CodeUPC.h"

#include "barcode/EanTables.h"
#include "common/serial.h"
#include "platform/text.h"

#include <algorithm>

namespace quillo {

TCodeUPC::TCodeUPC(double originX, double originY) : TCodeBase(originX, originY) {
  for (int d = 0; d < 10; ++d) {
    SetA[d] = ean::kSetA[d];
    SetB[d] = ean::kSetB[d];
    SetC[d] = ean::kSetC[d];
    ParityTable[d] = ean::kUpcEParity[d];
  }
  CodeHeight = 22.85;
  CodeFontSize = 9;
  MaxLength = 12;
}

void TCodeUPC::Paint() { PaintFrame(); }
void TCodeUPC::Print() { PrintFrame(); }
void TCodeUPC::PaintAt(double x, double y) {
  MoveOrigin(x, y);
  PaintFrame();
}
void TCodeUPC::PrintAt(double x, double y) {
  MoveOrigin(x, y);
  PrintFrame();
}
void TCodeUPC::DrawTo(TCanvas* canvas, int dpiX, int dpiY, double x, double y) {
  MoveOrigin(x, y);
  DrawFrame(canvas, dpiX, dpiY);
}

void TCodeUPC::CodeResize(bool larger) {
  if (larger) {
    if (CodeXi < 2.0) SetCodeXi(CodeXi + 0.1);
  } else {
    if (CodeXi > 0.4) SetCodeXi(CodeXi - 0.1);
  }
}

void TCodeUPC::SetKind(int kind) {
  Kind = kind;
  if (kind == 1) {
    MaxLength = 8;
    CodeHeight = 18.23 * CodeXi;
  } else {
    MaxLength = 12;
    CodeHeight = 22.85 * CodeXi;
  }
}

std::string TCodeUPC::GetCheckCode(const std::string& digits) {
  return ean::Mod10CheckDigit(digits);
}

bool TCodeUPC::SetCode(const std::string& code) {
  CodeString = UpperAscii(code);
  const bool ok = ValidateCode(CodeString);
  if (ok) {
    GetCodeWidth();
    CalcPosition();
  }
  return ok;
}

std::string TCodeUPC::ExpandUpcEDigits(const std::string& six) {
  if (six.size() != 6 || !ean::AllDigits(six)) return {};
  const std::string d = six;
  switch (d[5]) {
    case '0': case '1': case '2':
      return d.substr(0, 2) + d[5] + "0000" + d.substr(2, 3);
    case '3':
      if (d[2] <= '2') return {};
      return d.substr(0, 3) + "00000" + d.substr(3, 2);
    case '4':
      if (d[3] == '0') return {};
      return d.substr(0, 4) + "00000" + d[4];
    default:
      if (d[4] == '0') return {};
      return d.substr(0, 5) + "0000" + d[5];
  }
}

std::string TCodeUPC::ExpandUPCE(const std::string& six) {
  std::string e = ExpandUpcEDigits(six);
  if (e.empty()) ErrText = G("UPC-E码制错误");
  return e;
}

bool TCodeUPC::ValidateCode(const std::string& text) {
  if (text.empty()) return true;
  ErrText.clear();
  if (!ean::AllDigits(text)) {
    ErrText = G("条码中含有非数字字符");
    return false;
  }
  const size_t n = text.size();
  if (Kind == 1) {
    if (n > 8) {
      ErrText = G("条码超过规定的长度");
      return false;
    }
    if (n < 7) {
      ErrText = G("条码不够长");
      return false;
    }
    if (text[0] != '0') {
      ErrText = G("此条码首位应为0");
      return false;
    }
    const std::string e = ExpandUPCE(text.substr(1, 6));
    if (!ErrText.empty()) return false;
    const std::string check = GetCheckCode("0" + e);
    if (n == 8) {
      if (text.substr(7, 1) != check) {
        ErrText = G("条码的校验码不准");
        return false;
      }
      CodeString = text;
      return true;
    }
    CodeString = text + check;
    return true;
  }
  if (n > 12) {
    ErrText = G("条码超过规定的长度");
    return false;
  }
  if (n < 11) {
    ErrText = G("条码不够长");
    return false;
  }
  if (n == 12) {
    if (GetCheckCode(text.substr(0, 11)) != text.substr(11, 1)) {
      ErrText = G("条码的校验码不准");
      return false;
    }
    CodeString = text;
    return true;
  }
  CodeString = text + GetCheckCode(text);
  return true;
}

double TCodeUPC::GetCodeWidth() {
  CodeWidth = (Kind == 1 ? 51 : 95) * ModuleWidth;
  return CodeWidth;
}

void TCodeUPC::SetCodeXi(double x) {
  CodeXi = x;
  ModuleWidth = 0.33 * x;
  TextGap = 0.33 * x;
  GuardExtension = 1.65 * x;
  LeadOffset = 2.3 * x;
  CodeHeight = (Kind == 1 ? 18.23 : 22.85) * x;
  CodeFontSize = 8 + static_cast<int>(std::max(0.0, (x - 0.8) * 8 * 5 / 6));
}

std::string TCodeUPC::SteppedCode() const {
  if (Kind != 1) {
    const std::string stepped = IncSerialText(CodeString.substr(0, 11), IncStep, 11);
    return stepped + ean::Mod10CheckDigit(stepped);
  }
  const std::string stepped = IncSerialText(CodeString.substr(0, 7), IncStep, 7);
  // A stepped number that is no UPC-E of number system 0 would draw a symbol
  // reading as another number: nothing is drawn for it.
  if (stepped.size() != 7 || stepped[0] != '0') return {};
  const std::string e = ExpandUpcEDigits(stepped.substr(1, 6));
  if (e.empty()) return {};
  return stepped + ean::Mod10CheckDigit("0" + e);
}

void TCodeUPC::DrawPattern(TCanvas* canvas, int dpiX, int dpiY, const std::string& pattern,
                           double length, const std::string& caption) {
  const int x = MmToDevX(DrawX + DrawOffset, dpiX);
  const int y = MmToDevY(DrawY + CodeHeight + TextGap, dpiY);
  for (char module : pattern) {
    if (module == '1') DrawBar(canvas, dpiX, dpiY, ModuleWidth, length);
    DrawOffset += ModuleWidth;
  }
  WriteText(canvas, x, y, caption, CodeFontSize);
}

// Bottom line of the normal captions; *smallHeight gets the height of the
// one-point-smaller outer digits.
int TCodeUPC::OuterTextBottom(TCanvas* canvas, int dpiY, const std::string& lead,
                              int* smallHeight) {
  SetTextFont(canvas, CodeFontSize);
  const int bottom = MmToDevY(DrawY + CodeHeight + TextGap, dpiY) + canvas->TextHeight(lead);
  SetTextFont(canvas, CodeFontSize - 1);
  *smallHeight = canvas->TextHeight(lead);
  return bottom;
}

void TCodeUPC::WriteCheckDigit(TCanvas* canvas, int dpiX, int y, const std::string& digit) {
  SetTextFont(canvas, CodeFontSize - 1);
  const int x =
      MmToDevX(DrawX + DrawOffset, dpiX) + MmToDevX(LeadOffset, dpiX) - canvas->TextWidth(digit);
  WriteText(canvas, x, y, digit, CodeFontSize - 1);
}

void TCodeUPC::DrawSymbol(TCanvas* canvas, int dpiX, int dpiY, const std::string& code) {
  if (Kind == 1)
    DrawUpcE(canvas, dpiX, dpiY, code);
  else
    DrawUpcA(canvas, dpiX, dpiY, code);
}

void TCodeUPC::DrawUpcA(TCanvas* canvas, int dpiX, int dpiY, const std::string& code) {
  PaintTitle(canvas, dpiX, dpiY);
  if (code.empty()) return;
  const double guard = CodeHeight + GuardExtension;
  const std::string lead = ean::CharAt(code, 0);
  int small = 0;
  const int bottom = OuterTextBottom(canvas, dpiY, lead, &small);
  WriteText(canvas, MmToDevX(DrawX - LeadOffset, dpiX), bottom - small, lead, CodeFontSize - 1);
  DrawPattern(canvas, dpiX, dpiY, "101", guard, "");
  DrawPattern(canvas, dpiX, dpiY, SetA[ean::DigitAt(code, 0)], guard, "");
  for (size_t i = 1; i <= 5; ++i)
    DrawPattern(canvas, dpiX, dpiY, SetA[ean::DigitAt(code, i)], CodeHeight, ean::CharAt(code, i));
  DrawPattern(canvas, dpiX, dpiY, "01010", guard, "");
  for (size_t i = 6; i <= 10; ++i)
    DrawPattern(canvas, dpiX, dpiY, SetC[ean::DigitAt(code, i)], CodeHeight, ean::CharAt(code, i));
  DrawPattern(canvas, dpiX, dpiY, SetC[ean::DigitAt(code, 11)], guard, "");
  DrawPattern(canvas, dpiX, dpiY, "101", guard, "");
  WriteCheckDigit(canvas, dpiX, bottom - small, ean::CharAt(code, 11));
}

void TCodeUPC::DrawUpcE(TCanvas* canvas, int dpiX, int dpiY, const std::string& code) {
  PaintTitle(canvas, dpiX, dpiY);
  if (code.empty()) return;
  const double guard = CodeHeight + GuardExtension;
  const std::string lead = ean::CharAt(code, 0);
  int small = 0;
  const int bottom = OuterTextBottom(canvas, dpiY, lead, &small);
  WriteText(canvas, MmToDevX(DrawX - LeadOffset, dpiX), bottom - small, lead, CodeFontSize - 1);
  DrawPattern(canvas, dpiX, dpiY, "101", guard, "");
  const std::string& parity = ParityTable[ean::DigitAt(code, 7)];
  for (size_t i = 1; i <= 6; ++i) {
    const int d = ean::DigitAt(code, i);
    DrawPattern(canvas, dpiX, dpiY, parity[i - 1] == 'A' ? SetA[d] : SetB[d], CodeHeight,
                ean::CharAt(code, i));
  }
  DrawPattern(canvas, dpiX, dpiY, "010101", guard, "");
  WriteCheckDigit(canvas, dpiX, bottom - small, ean::CharAt(code, 7));
}

}  // namespace quillo
