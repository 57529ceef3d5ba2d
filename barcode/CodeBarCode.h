// Codabar: the user writes the start and stop letters (A to D) as the first
// and last characters; wide-to-narrow ratio 2.5, no check character.
#pragma once

#include "barcode/Codebase.h"

#include <array>

namespace quillo {

class TCodeBarCode : public TCodeBase {
 public:
  TCodeBarCode(double originX, double originY);

  // Seven flags per character, "1" wide: the four bars, then the three spaces between them.
  std::array<std::string, 22> Patterns;
  std::array<std::string, 22> Chars;
  int CharCount = 20;
  double WideWidth = 0.55;
  double NarrowWidth = 0.22;
  double TextGap = 0.3;

  bool ValidateCode(const std::string& text) override;
  double GetCodeWidth() override;
  void SetCodeXi(double factor) override;
  bool IsStartStopChar(char c) const;  // entries 16 to 19
  bool IsDataChar(char c) const;       // entries 0 to 15
  // Width of a character with its trailing gap; 0 for a character in no entry.
  double CharWidth(char c) const;

 protected:
  // The characters as written, start and stop letters included (those in no entry left out).
  void EncodeSymbol(const std::string& code, TSymbol& s) const override;
  double WideRatio() const override { return 2.5; }
  TSymbolGeometry Geometry() const override;
  std::string SteppedCode() const override;

 private:
  int Find(char c) const { return FindEntry(Chars, CharCount, c); }
};

}  // namespace quillo
