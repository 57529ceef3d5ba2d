// EAN-13 (Kind 0) and EAN-8 (Kind 1): digits with a modulo-10 check digit that
// is appended when left out and verified when given.
#pragma once

#include "barcode/Codebase.h"

#include <array>

namespace quillo {

class TCodeENA : public TCodeBase {
 public:
  TCodeENA(double originX, double originY);

  std::array<std::string, 10> SetA, SetB, SetC;  // number sets, by digit
  std::array<std::string, 10> ParityTable;       // EAN-13 sets of the left half, by leading digit
  double ModuleWidth = 0.33;
  double GuardExtension = 1.65;  // guard bars are this much longer than data bars
  double TextGap = 0.33;
  double LeadOffset = 2.3;  // the EAN-13 leading digit stands this far left of the bars

  void Paint() override;
  void Print() override;
  void PaintAt(double x, double y) override;
  void PrintAt(double x, double y) override;
  void DrawTo(TCanvas* canvas, int dpiX, int dpiY, double x, double y) override;
  void CodeResize(bool larger) override;
  void SetKind(int kind) override;
  std::string GetCheckCode(const std::string& digits) override;
  bool SetCode(const std::string& code) override;
  double GetCodeWidth() override;
  void SetCodeXi(double factor) override;

  bool ValidateCode(const std::string& text);

 protected:
  void DrawSymbol(TCanvas* canvas, int dpiX, int dpiY, const std::string& code) override;
  std::string SteppedCode() const override;

 private:
  void DrawPattern(TCanvas* canvas, int dpiX, int dpiY, const std::string& pattern, double length,
                   const std::string& caption);
  void DrawEan13(TCanvas* canvas, int dpiX, int dpiY, const std::string& code);
  void DrawEan8(TCanvas* canvas, int dpiX, int dpiY, const std::string& code);
};

}  // namespace quillo
