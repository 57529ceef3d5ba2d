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
  double BarUnit() const override { return NarrowWidth; }
  double WideRatio() const override { return 2.5; }
  void DrawSymbol(TCanvas* canvas, int dpiX, int dpiY, const std::string& code) override;

 private:
  int Find(char c) const { return FindEntry(Chars, CharCount, c); }
  void DrawChar(TCanvas* canvas, int dpiX, int dpiY, char c);
  void PaintCodeText(TCanvas* canvas, int dpiX, int dpiY, const std::string& text);
};

}  // namespace quillo
