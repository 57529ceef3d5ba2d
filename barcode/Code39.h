// Code 39: start/stop "*" at both ends, wide-to-narrow ratio 2.5, narrow
// inter-character gap, no check character.
#pragma once

#include "barcode/Codebase.h"

#include <array>

namespace quillo {

class TCode39 : public TCodeBase {
 public:
  TCode39(double originX, double originY);

  // Nine flags per character, "1" wide: the five bars, then the four spaces between them.
  std::array<std::string, 45> Patterns;
  std::array<std::string, 45> Chars;
  int CharCount = 44;
  double NarrowWidth = 0.22;
  double WideWidth = 0.55;
  double TextGap = 0.3;

  bool ValidateCode(const std::string& text) override;
  double GetCodeWidth() override;
  void SetCodeXi(double factor) override;

 protected:
  // "*", the characters (those in no entry left out), "*"; the text with the
  // asterisks in Kind 1.
  void EncodeSymbol(const std::string& code, TSymbol& s) const override;
  double WideRatio() const override { return 2.5; }
  TSymbolGeometry Geometry() const override;

 private:
  int Find(char c) const { return FindEntry(Chars, CharCount, c); }
  void AddChar(TSymbol& s, char c) const;
};

}  // namespace quillo
