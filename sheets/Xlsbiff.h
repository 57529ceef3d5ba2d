// The cells of an .xls workbook's active worksheet, read from the workbook
// stream of the compound file through libgsf: BIFF8 (Excel 97-2003) and
// BIFF5 (Excel 5.0/95).
#pragma once

#include <string>

#include "sheets/Xlsconvert.h"

namespace quillo {

enum class TBiffResult {
  Ok,
  NotWorkbook,  // no compound file, no BIFF8 or BIFF5 workbook stream, or damaged globals
  Protected,    // encrypted with a password of its own (Excel's default one is read)
  NoWorksheet,  // no worksheet, or the active one cannot be found
};

// Reads the worksheet the workbook records as active (its first worksheet
// when the recorded one is none) into cells, and its name (UTF-8).
TBiffResult ReadBiffSheet(const std::string& utf8Path, TCellGrid& cells, std::string& sheetName);

}  // namespace quillo
