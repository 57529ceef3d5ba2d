/*
 * Completes or verifies the check digit of a 13- or 8-digit number and lays the digits out as
 * module patterns between guards. Kind selects the length, the width and the encoder, so it has to
 * be set before SetCode. The stored code includes its check digit, which the encoders expect at
 * index 12 or 7.
 */
#include "barcode/CodeENA.h"

#include "barcode/EanTables.h"
#include "common/serial.h"

namespace quillo {

TCodeENA::TCodeENA(double originX, double originY)
    : TCodeEanUpc(originX, originY, ean::kEan13Parity, 13) {}

bool TCodeENA::ValidateCode(const std::string& text) {
  if (text.empty()) return true;
  const size_t full = Kind == 1 ? 8 : 13;
  // The length test runs first, so the check digit is computed from exactly full - 1 digits.
  return CheckDigitsAndLength(text, full) &&
         AcceptCheckDigit(text, full, GetCheckCode(text.substr(0, full - 1)));
}

double TCodeENA::GetCodeWidth() {
  // 95 modules are 3 + 6 * 7 + 5 + 6 * 7 + 3; 67 are 3 + 4 * 7 + 5 + 4 * 7 + 3.
  CodeWidth = (Kind == 1 ? 67 : 95) * ModuleWidth;
  return CodeWidth;
}

std::string TCodeENA::SteppedCode() const {
  const size_t data = Kind == 1 ? 7 : 12;
  // The old check digit is cut off before stepping, as it must be recomputed for the new number.
  const std::string stepped =
      IncSerialText(CodeString.substr(0, data), IncStep, static_cast<int>(data));
  return stepped + ean::Mod10CheckDigit(stepped);
}

void TCodeENA::EncodeSymbol(const std::string& code, TSymbol& s) const {
  if (Kind == 1)
    EncodeEan8(s, code);
  else
    EncodeEan13(s, code);
  SetCheck(s, ean::CharAt(code, Kind == 1 ? 7 : 12));
}

void TCodeENA::EncodeEan13(TSymbol& s, const std::string& code) const {
  s.AddCaption(ean::CharAt(code, 0), TCaptionPlace::Lead);
  AddPattern(s, "101", true, "");
  // The leading digit has no bars of its own; it shows in the choice between SetA and SetB for the
  // next six. In 6901234567892 the 6 selects the row for 901234.
  const std::string& parity = ParityTable[ean::DigitAt(code, 0)];
  for (size_t i = 1; i <= 6; ++i) {
    const int d = ean::DigitAt(code, i);
    AddPattern(s, parity[i - 1] == 'A' ? SetA[d] : SetB[d], false, ean::CharAt(code, i));
  }
  AddPattern(s, "01010", true, "");
  for (size_t i = 7; i <= 12; ++i) AddPattern(s, SetC[ean::DigitAt(code, i)], false, ean::CharAt(code, i));
  AddPattern(s, "101", true, "");
}

void TCodeENA::EncodeEan8(TSymbol& s, const std::string& code) const {
  AddPattern(s, "101", true, "");
  for (size_t i = 0; i < 4; ++i) AddPattern(s, SetA[ean::DigitAt(code, i)], false, ean::CharAt(code, i));
  AddPattern(s, "01010", true, "");
  for (size_t i = 4; i < 8; ++i) AddPattern(s, SetC[ean::DigitAt(code, i)], false, ean::CharAt(code, i));
  AddPattern(s, "101", true, "");
}

}  // namespace quillo
