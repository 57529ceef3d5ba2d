// EAN-128: Code 128 symbol characters with FNC1 after the start character.
// Kind 0 encodes every character in code set B, Kind 1 digit pairs in code
// set C; the symbol never changes code set.
#pragma once

#include "barcode/Codebase.h"

#include <vector>

namespace quillo {

class TCode128 : public TCodeBase {
 public:
  TCode128(double originX, double originY);

  std::vector<std::string> Chars;     // code set B characters of values 0 to 94
  std::vector<std::string> Patterns;  // element widths of values 0 to 102 (bar first)
  std::string StartB = "211214";
  std::string StartC = "211232";
  std::string StopPattern = "2331112";
  std::string FNC1Pattern = "411131";
  double ModuleWidth = 0.45;
  double TextGap = 0.45;
  double CharCount = 95;  // Chars entries searched

  bool ValidateCode(const std::string& text) override;
  double GetCodeWidth() override;
  void SetCodeXi(double factor) override;

  // Value of a code set B character: its first position in Chars, -1 if none.
  int CharValue(char c) const;
  // The modulo-103 check value of a text as the current Kind draws it.
  int CheckValue(const std::string& text) const;

 protected:
  // Start, FNC1, the data, the check character and stop; a character outside
  // code set B (only possible for a stepped code) draws as the space.
  void EncodeSymbol(const std::string& code, TSymbol& s) const override;
  TSymbolGeometry Geometry() const override;
};

}  // namespace quillo
