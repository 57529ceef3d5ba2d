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
  // Guards, the two halves in their number sets, a digit under each; EAN-13's
  // leading digit left of the bars.
  void EncodeSymbol(const std::string& code, TSymbol& s) const override;
  std::string SteppedCode() const override;

 private:
  void EncodeEan13(TSymbol& s, const std::string& code) const;
  void EncodeEan8(TSymbol& s, const std::string& code) const;
};

}  // namespace quillo
