// Small text helpers shared by the views' data files (bill tables, bill
// export, report data and report export).
#pragma once

#include <algorithm>
#include <string>

#include "cells/Mgrid.h"
#include "common/numformat.h"
#include "platform/base/text.h"

namespace quillo::viewdata {

// Leading and trailing bytes up to the blank (control characters too) removed.
inline std::string TrimBlanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// A number shown by a display format code: "%" percent, "&" discount, "￥"
// money and "," thousands with dot decimals; any other code the plain
// decimals (keeping the digits of exact, see ExactDecimal). Every form is ""
// for 0.
inline std::string NumberByFormat(double x, const std::string& format, int dot, const std::string& exact = "") {
  static const std::string kMoney = G("￥");
  if (format == "%") return FormatPercent(x);
  if (format == "&") return FormatDiscount(x);
  if (format == kMoney) return FormatMoney(x, dot);
  if (format == ",") return FormatThousands(x, dot);
  return ExactDecimal(x, dot, exact);
}

// The columns 0 .. VisibleCols - 1 of a grid, bounded by its column table.
inline int FittingColumns(const TMGrid& grid) {
  return std::clamp(grid.VisibleCols, 0, std::min<int>(grid.ColCount, static_cast<int>(grid.Columns.size())));
}

// Whether a text starts with the ASCII prefix.
inline bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace quillo::viewdata
