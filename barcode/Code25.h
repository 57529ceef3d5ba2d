// Industrial 2 of 5: every digit five bars, two of them wide (three times
// narrow), all spaces narrow; no check digit.
#pragma once

#include "barcode/Codebase.h"

#include <array>

namespace quillo {

class TCode25 : public TCodeBase {
 public:
  TCode25(double originX, double originY);

  std::array<std::string, 45> Patterns;  // five bar flags per digit, "1" wide
  std::array<std::string, 45> Chars;
  int CharCount = 10;
  double NarrowWidth = 0.66;  // narrow bar and every space; a wide bar is three times as wide
  double TextGap = 0.66;

  bool ValidateCode(const std::string& text) override;
  double GetCodeWidth() override;
  void SetCodeXi(double factor) override;

 protected:
  // Start, the digits (other characters left out) and stop, every bar followed by a narrow space.
  void EncodeSymbol(const std::string& code, TSymbol& s) const override;
  double WideRatio() const override { return 3; }
  TSymbolGeometry Geometry() const override;
};

}  // namespace quillo
