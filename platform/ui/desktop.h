// The seam that hands a written file to the desktop's own program for it.
#pragma once

#include <functional>
#include <string>

namespace quillo {

// Opens a workbook file (GBK path) in the desktop's spreadsheet program; true
// when the desktop took it. Tests replace it; without a replacement, while
// UiHooks().RefuseRealDialogs is on, it raises TUnhookedDialog.
std::function<bool(const std::string& path)>& SpreadsheetOpener();

}  // namespace quillo
