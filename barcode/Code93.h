// Code 93, basic character set: start/stop at both ends, the two modulo-47
// check characters C and K, and a one-module termination bar.
#pragma once

#include "barcode/Codebase.h"

#include <array>
#include <vector>

namespace quillo {

class TCode93 : public TCodeBase {
 public:
  TCode93(double originX, double originY);

  std::array<std::string, 50> Patterns;  // nine modules per value, "1" bar
  std::array<std::string, 50> Chars;     // data character of each value (shifts: none)
  std::string StartStopPattern = "101011110";
  int CharCount = 47;
  double ModuleWidth = 0.33;
  double TextGap = 0.33;

  bool ValidateCode(const std::string& text) override;
  double GetCodeWidth() override;
  void SetCodeXi(double factor) override;
  // Entry number of a character in Chars; 0 for a character in no entry.
  int CharValue(char c) const;
  // Sum of value x weight, weights 1 to limit from the right and again, modulo 47.
  static int CheckChar(const std::vector<int>& values, int limit);

 protected:
  // Start, the characters (those in no entry left out, counted as value 0 in
  // the checks), C, K, stop and the termination bar.
  void EncodeSymbol(const std::string& code, TSymbol& s) const override;
  TSymbolGeometry Geometry() const override;

 private:
  int Find(char c) const { return FindEntry(Chars, CharCount, c); }
};

}  // namespace quillo
