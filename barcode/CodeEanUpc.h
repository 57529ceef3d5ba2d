// The EAN/UPC family shared by TCodeENA and TCodeUPC: the number sets, the
// geometry that scales with the magnification, the modulo-10 check digit and
// the module patterns with a digit under each.
#pragma once

#include "barcode/Codebase.h"

#include <array>

namespace quillo {

class TCodeEanUpc : public TCodeBase {
 public:
  std::array<std::string, 10> SetA, SetB, SetC;  // number sets, by digit
  std::array<std::string, 10> ParityTable;       // number sets of a half, by a digit (per class)
  double ModuleWidth = 0.33;
  double GuardExtension = 1.65;  // guard bars are this much longer than data bars
  double TextGap = 0.33;
  double LeadOffset = 2.3;  // outer digits stand this far outside the bars

  // Kind 1 is the eight-digit form (MaxLength 8, bars 18.23 mm at CodeXi 1),
  // Kind 0 the long one (22.85 mm).
  void SetKind(int kind) override;
  std::string GetCheckCode(const std::string& digits) override;
  void SetCodeXi(double factor) override;

 protected:
  // GS1's X-dimension at magnification 1 is the nominal module: a symbol
  // drawn within 80 to 200 % of it keeps its module there in whole dots.
  TSymbolGeometry Geometry() const override;
  // `fullLength`: the digits of a Kind 0 code with its check digit.
  TCodeEanUpc(double originX, double originY, const std::array<const char*, 10>& parity,
              int fullLength);

  // ValidateCode's common start for a non-empty text: clears ErrText and
  // rejects non-digits and a length other than `full` or one short of it.
  bool CheckDigitsAndLength(const std::string& text, size_t full);
  // ValidateCode's end: a full-length text must end in `check` and is stored
  // as it is; a text one digit short is stored with `check` appended.
  bool AcceptCheckDigit(const std::string& text, size_t full, const std::string& check);

  // Adds a module pattern, its bars guard bars where `guard`, with a digit under it.
  static void AddPattern(TSymbol& s, std::string_view pattern, bool guard, std::string_view caption);
  // Adds the check digit as the symbol's check character.
  static void SetCheck(TSymbol& s, const std::string& digit);

 private:
  int FullLength;
};

}  // namespace quillo
