/*
 * Holds the tables, millimetre sizes and check-digit steps that its derived classes combine into
 * their own symbols. A derived ValidateCode calls CheckDigitsAndLength, computes the check digit
 * and ends with AcceptCheckDigit, which stores the complete code. SetKind and SetCodeXi both
 * recompute CodeHeight, so a height set earlier through SetCodeHeight is lost.
 */
#include "barcode/CodeEanUpc.h"

#include "barcode/EanTables.h"

#include <algorithm>

namespace quillo {

TCodeEanUpc::TCodeEanUpc(double originX, double originY,
                         const std::array<const char*, 10>& parity, int fullLength)
    : TCodeBase(originX, originY), FullLength(fullLength) {
  std::copy(ean::kSetA.begin(), ean::kSetA.end(), SetA.begin());
  std::copy(ean::kSetB.begin(), ean::kSetB.end(), SetB.begin());
  std::copy(ean::kSetC.begin(), ean::kSetC.end(), SetC.begin());
  std::copy(parity.begin(), parity.end(), ParityTable.begin());
  CodeHeight = 22.85;
  MaxLength = fullLength;
  XiSteps = {0.1, 0.4, 2.0};
  UpperCaseCode = true;
}

// A code already stored is neither checked again nor measured again here, so SetCode has to follow
// a change of kind.
void TCodeEanUpc::SetKind(int kind) {
  Kind = kind;
  if (kind == 1) {
    MaxLength = 8;
    CodeHeight = 18.23 * CodeXi;
  } else {
    MaxLength = FullLength;
    CodeHeight = 22.85 * CodeXi;
  }
}

std::string TCodeEanUpc::GetCheckCode(const std::string& digits) {
  return ean::Mod10CheckDigit(digits);
}

void TCodeEanUpc::SetCodeXi(double x) {
  CodeXi = x;
  ModuleWidth = 0.33 * x;
  TextGap = 0.33 * x;
  GuardExtension = 1.65 * x;
  LeadOffset = 2.3 * x;
  CodeHeight = (Kind == 1 ? 18.23 : 22.85) * x;
  CodeFontSize = CaptionPoints(x);
}

bool TCodeEanUpc::CheckDigitsAndLength(const std::string& text, size_t full) {
  ErrText.clear();
  if (!ean::AllDigits(text)) return Reject("条码中含有非数字字符");
  if (text.size() > full) return Reject("条码超过规定的长度");
  // With full = 13, 12 and 13 digits pass; 11 are too few.
  if (text.size() < full - 1) return Reject("条码不够长");
  return true;
}

bool TCodeEanUpc::AcceptCheckDigit(const std::string& text, size_t full, const std::string& check) {
  if (text.size() < full) {
    // SetCode passes CodeString itself as `text`, so `text` changes with this assignment. The sum
    // is built first, which keeps the append correct.
    CodeString = text + check;
    return true;
  }
  if (text.substr(full - 1, 1) != check) return Reject("条码的校验码不准");
  CodeString = text;
  return true;
}

TSymbolGeometry TCodeEanUpc::Geometry() const {
  return {ModuleWidth, 0, 0.33, GuardExtension, TextGap, LeadOffset};
}

void TCodeEanUpc::AddPattern(TSymbol& s, std::string_view pattern, bool guard, std::string_view caption) {
  if (!caption.empty()) s.AddCaption(std::string(caption), TCaptionPlace::Under);
  s.AddModules(pattern, guard);
}

void TCodeEanUpc::SetCheck(TSymbol& s, const std::string& digit) {
  s.CheckText = digit;
  // An empty digit leaves CheckValues untouched, since there is no number to read from it.
  if (!digit.empty()) s.CheckValues = {ean::DigitAt(digit, 0)};
}

}  // namespace quillo
