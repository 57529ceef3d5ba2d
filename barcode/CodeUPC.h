// UPC-A (Kind 0) and UPC-E (Kind 1, code type "UPC-C码"), number system 0.
// A UPC-E code is kept in its eight-digit form; its check digit is that of
// the UPC-A number the six digits stand for.
#pragma once

#include "barcode/Codebase.h"

#include <array>

namespace quillo {

class TCodeUPC : public TCodeBase {
 public:
  TCodeUPC(double originX, double originY);

  std::array<std::string, 10> SetA, SetB, SetC;  // number sets, by digit
  std::array<std::string, 10> ParityTable;       // UPC-E number sets, by check digit
  double ModuleWidth = 0.33;
  double GuardExtension = 1.65;
  double TextGap = 0.33;
  double LeadOffset = 2.3;  // outer digits stand this far left and right of the bars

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
  // The ten digits of the UPC-A number between its number system digit and
  // its check digit; empty, with "UPC-E码制错误" in ErrText, when there is none.
  std::string ExpandUPCE(const std::string& six);
  // The same expansion without touching the object (empty when there is none).
  static std::string ExpandUpcEDigits(const std::string& six);

 protected:
  void DrawSymbol(TCanvas* canvas, int dpiX, int dpiY, const std::string& code) override;
  std::string SteppedCode() const override;

 private:
  void DrawPattern(TCanvas* canvas, int dpiX, int dpiY, const std::string& pattern, double length,
                   const std::string& caption);
  int OuterTextBottom(TCanvas* canvas, int dpiY, const std::string& lead, int* smallHeight);
  void DrawUpcA(TCanvas* canvas, int dpiX, int dpiY, const std::string& code);
  void DrawUpcE(TCanvas* canvas, int dpiX, int dpiY, const std::string& code);
  void WriteCheckDigit(TCanvas* canvas, int dpiX, int y, const std::string& digit);
};

}  // namespace quillo
