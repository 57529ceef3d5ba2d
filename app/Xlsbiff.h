// The parts of an .xls workbook that freexl does not give: which worksheet is
// active, and the cells whose text depends on the workbook's number formats,
// booleans and formula results. Read from the workbook stream (BIFF8) of the
// compound file through libgsf.
#pragma once

#include <map>
#include <string>
#include <utility>

namespace quillo {

struct TBiffCells {
  std::string activeSheet;  // the active worksheet's name (UTF-8)
  // (row, column), both from 1, of every number, boolean and formula cell of
  // the active worksheet: its text (GBK), "" for errors.
  std::map<std::pair<int, int>, std::string> cells;
};

// False when the file is no BIFF8 workbook in a compound file or its
// workbook globals cannot be read; cells read before damage are kept.
bool ReadBiffCells(const std::string& utf8Path, TBiffCells& out);

}  // namespace quillo
