/*
 * Validates, steps and encodes 12-digit codes and their 8-digit short form. The short form takes
 * its check digit from the long number, so validation and stepping both expand the six inner
 * digits before calling the modulo-10 routine. In the symbol the short form has bars for those six
 * digits alone; the check digit is expressed through their number sets.
 */
#include "barcode/CodeUPC.h"

#include "barcode/EanTables.h"
#include "common/serial.h"
#include "platform/base/text.h"

namespace quillo {

TCodeUPC::TCodeUPC(double originX, double originY)
    : TCodeEanUpc(originX, originY, ean::kUpcEParity, 12) {}

// The last digit tells where the zeros go, and every branch yields ten digits: "123450" gives
// 1200000345, "123453" gives 1230000045 and "123456" gives 1234500006.
std::string TCodeUPC::ExpandUpcEDigits(const std::string& six) {
  if (six.size() != 6 || !ean::AllDigits(six)) return {};
  const std::string d = six;
  switch (d[5]) {
    case '0': case '1': case '2':
      return d.substr(0, 2) + d[5] + "0000" + d.substr(2, 3);
    case '3':
      // Refuses a second spelling of a number that another ending already covers: "122453" would
      // give 1220000045, the same as "120452". The tests for the endings 4 and 5 to 9 do likewise.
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
  const size_t full = Kind == 1 ? 8 : 12;
  if (!CheckDigitsAndLength(text, full)) return false;
  if (Kind != 1) return AcceptCheckDigit(text, full, GetCheckCode(text.substr(0, full - 1)));
  if (text[0] != '0') return Reject("此条码首位应为0");
  const std::string e = ExpandUPCE(text.substr(1, 6));
  // An error is recognised by ErrText alone, which works because CheckDigitsAndLength has just
  // cleared it.
  if (!ErrText.empty()) return false;
  // For "0123456" the expansion is 1234500006, the check digit of 01234500006 is 5, and "01234565"
  // is stored.
  return AcceptCheckDigit(text, full, GetCheckCode("0" + e));
}

double TCodeUPC::GetCodeWidth() {
  // 51 modules are 3 + 6 * 7 + 6, as the short form has no middle guard.
  CodeWidth = (Kind == 1 ? 51 : 95) * ModuleWidth;
  return CodeWidth;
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
  // The static expansion is used because this method is const and must leave ErrText alone; a
  // message there would block drawing.
  const std::string e = ExpandUpcEDigits(stepped.substr(1, 6));
  if (e.empty()) return {};
  return stepped + ean::Mod10CheckDigit("0" + e);
}

void TCodeUPC::EncodeSymbol(const std::string& code, TSymbol& s) const {
  s.AddCaption(ean::CharAt(code, 0), TCaptionPlace::Lead, true);
  if (Kind == 1)
    EncodeUpcE(s, code);
  else
    EncodeUpcA(s, code);
  const std::string check = ean::CharAt(code, Kind == 1 ? 7 : 11);
  s.AddCaption(check, TCaptionPlace::Trail, true);
  SetCheck(s, check);
}

void TCodeUPC::EncodeUpcA(TSymbol& s, const std::string& code) const {
  AddPattern(s, "101", true, "");
  // The first and last digits are drawn as guard bars without a caption beneath, since
  // EncodeSymbol places their text outside the bars.
  AddPattern(s, SetA[ean::DigitAt(code, 0)], true, "");
  for (size_t i = 1; i <= 5; ++i) AddPattern(s, SetA[ean::DigitAt(code, i)], false, ean::CharAt(code, i));
  AddPattern(s, "01010", true, "");
  for (size_t i = 6; i <= 10; ++i) AddPattern(s, SetC[ean::DigitAt(code, i)], false, ean::CharAt(code, i));
  AddPattern(s, SetC[ean::DigitAt(code, 11)], true, "");
  AddPattern(s, "101", true, "");
}

void TCodeUPC::EncodeUpcE(TSymbol& s, const std::string& code) const {
  AddPattern(s, "101", true, "");
  const std::string& parity = ParityTable[ean::DigitAt(code, 7)];
  for (size_t i = 1; i <= 6; ++i) {
    const int d = ean::DigitAt(code, i);
    AddPattern(s, parity[i - 1] == 'A' ? SetA[d] : SetB[d], false, ean::CharAt(code, i));
  }
  AddPattern(s, "010101", true, "");
}

}  // namespace quillo
