// UPC-A (Kind 0) and UPC-E (Kind 1, code type "UPC-C码"), number system 0.
// A UPC-E code is kept in its eight-digit form; its check digit is that of
// the UPC-A number the six digits stand for.
#pragma once

#include "barcode/CodeEanUpc.h"

namespace quillo {

// ParityTable: the UPC-E number sets of the six digits, by the check digit.
class TCodeUPC : public TCodeEanUpc {
 public:
  TCodeUPC(double originX, double originY);

  bool ValidateCode(const std::string& text) override;
  double GetCodeWidth() override;

  // The ten digits of the UPC-A number between its number system digit and
  // its check digit; empty, with "UPC-E码制错误" in ErrText, when there is none.
  std::string ExpandUPCE(const std::string& six);
  // The same expansion without touching the object (empty when there is none).
  static std::string ExpandUpcEDigits(const std::string& six);

 protected:
  // Guards and the digits' patterns, a digit under each inner one; the
  // number system and the check digit, one point smaller, outside the bars.
  void EncodeSymbol(const std::string& code, TSymbol& s) const override;
  std::string SteppedCode() const override;

 private:
  void EncodeUpcA(TSymbol& s, const std::string& code) const;
  void EncodeUpcE(TSymbol& s, const std::string& code) const;
};

}  // namespace quillo
