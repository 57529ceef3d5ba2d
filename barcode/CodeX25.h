// Interleaved 2 of 5: digit pairs, the first digit in the bars and the second
// in the spaces; a "0" is put in front of an odd number of digits.
#pragma once

#include "barcode/Codebase.h"

#include <array>

namespace quillo {

class TCodeX25 : public TCodeBase {
 public:
  TCodeX25(double originX, double originY);

  std::array<std::string, 45> Patterns;  // five flags per digit, "1" wide
  std::array<std::string, 45> Chars;
  int CharCount = 10;
  double NarrowWidth = 0.66;  // a wide element is 2.5 times as wide
  double TextGap = 0.66;

  bool ValidateCode(const std::string& text) override;
  double GetCodeWidth() override;
  void SetCodeXi(double factor) override;

  // The pattern of a digit; that of "0" for any other character.
  const std::string& PatternOf(char c) const;

 protected:
  // Start, the digit pairs (an odd count with a "0" in front), stop.
  void EncodeSymbol(const std::string& code, TSymbol& s) const override;
  double WideRatio() const override { return 2.5; }
  TSymbolGeometry Geometry() const override;
  // An odd number of digits is stored with a "0" in front.
  std::string NormalizeCode(const std::string& code) const override;
};

}  // namespace quillo
