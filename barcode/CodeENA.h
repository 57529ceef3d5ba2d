// EAN-13 (Kind 0) and EAN-8 (Kind 1): digits with a modulo-10 check digit that
// is appended when left out and verified when given.
#pragma once

#include "barcode/CodeEanUpc.h"

namespace quillo {

// ParityTable: the EAN-13 number sets of the left half, by the leading digit.
class TCodeENA : public TCodeEanUpc {
 public:
  TCodeENA(double originX, double originY);

  bool ValidateCode(const std::string& text) override;
  double GetCodeWidth() override;

 protected:
  void DrawSymbol(TCanvas* canvas, int dpiX, int dpiY, const std::string& code) override;
  std::string SteppedCode() const override;

 private:
  void DrawEan13(TCanvas* canvas, int dpiX, int dpiY, const std::string& code);
  void DrawEan8(TCanvas* canvas, int dpiX, int dpiY, const std::string& code);
};

}  // namespace quillo
