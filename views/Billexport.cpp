// The bill on screen as text: the bill list (main values between two marker
// lines, then one ITEM block per valid detail row), the tab-separated detail
// table and the identity lines. Every line ends with CR LF; nothing is cached.
#include <string>

#include "cells/Mgrid.h"
#include "common/numformat.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"
#include "views/Customtable.h"
#include "views/Datatext.h"

namespace quillo {

using viewdata::FittingColumns;

namespace {

// Works only to the right of a std::string; two char pointers cannot be added, hence the
// std::string wrappers around the marker literals below.
const char* const kEol = "\r\n";

// The alias up to its first "[" (whole characters: a GBK trail byte may be
// 0x5B too).
std::string TitleOf(const std::string& alias) {
  // "Qty[2]" returns at i = 3 with "Qty". An alias that starts with "[" gives an empty title, and
  // one without a bracket comes back whole.
  size_t i = 0;
  while (i < alias.size()) {
    if (alias[i] == '[') return alias.substr(0, i);
    i += GbkCharLen(alias, i);
  }
  return alias;
}

}  // namespace

// Cells without a field are left out, but a cell with an empty value still gets its "field=" line,
// unlike the detail rows, where empty values are dropped.
std::string TCustomTable::GetMainList() {
  std::string out = std::string("MAINBEGIN=1") + kEol;
  for (int i = 0; i < UnitCount; ++i) {
    TBase_Frame* cell = Units[static_cast<size_t>(i)];
    if (!cell->Field.empty()) out += cell->Field + "=" + cell->GetValueText() + kEol;
  }
  out += std::string("MAINEND=1") + kEol;
  return out;
}

// The field only decides whether a column takes part; the line itself is keyed by the full alias,
// bracket part included. A null grid or a row outside the grid gives an empty string, without even
// the ITEM line.
std::string TCustomTable::GetDetailList1(TMGrid* grid, int row, int number) {
  if (!grid || row < 0 || row >= grid->RowCount) return {};
  std::string out = "ITEM=" + IntToStr(number) + kEol;
  const int n = FittingColumns(*grid);
  for (int c = 0; c < n; ++c) {
    const GridItemContent& col = grid->Columns[static_cast<size_t>(c)];
    if (col.Field.empty()) continue;
    const GridCellContent& cell = *grid->CellAt(c, row);
    switch (col.Att) {
      case TBase_Frame::attNumber:
      case TBase_Frame::attAmount:
        // The stored number is tested, not its formatted text, so a tiny non-zero value still gets
        // a line even if it rounds to zero at Dot decimals.
        if (cell.Number != 0) out += col.Alias + "=" + FormatDecimal(cell.Number, col.Dot) + kEol;
        break;
      case TBase_Frame::attDate:
        if (cell.Date != 0) out += col.Alias + "=" + FormatDateStyle(cell.Date, 0) + kEol;
        break;
      case TBase_Frame::attText:
      case TBase_Frame::attCheck:
        if (!cell.InputText.empty()) out += col.Alias + "=" + cell.InputText + kEol;
        break;
      default: break;
    }
  }
  return out;
}

// ITEM numbers count valid rows from 0 and leave no gaps: with rows 0 to 2 used and row 1 invalid,
// row 0 becomes ITEM=0 and row 2 becomes ITEM=1.
std::string TCustomTable::GetDetailList() {
  TMGrid* grid = MainGrid();
  if (!grid) return {};
  std::string out;
  int number = 0;
  for (int row = 0; row < grid->UsedRows && row < grid->RowCount; ++row)
    if (!InvalidRowCheck(grid, row)) out += GetDetailList1(grid, row, number++);
  // Side effect of building the text: the count is refreshed here, also through GetList, but keeps
  // its former value when there is no main grid.
  DetailItemCount = number;
  return out;
}

std::string TCustomTable::GetList() { return GetMainList() + GetDetailList(); }

std::string TCustomTable::GetDetailTitle(TMGrid* grid) {
  if (!grid) return {};
  std::string out = G("序号") + "\t";
  const int n = FittingColumns(*grid);
  for (int c = 0; c < n; ++c) {
    const GridItemContent& col = grid->Columns[static_cast<size_t>(c)];
    if (!col.Field.empty()) out += TitleOf(col.Alias) + "\t";
  }
  return out + kEol;
}

// The number comes in counted from 0 and is shown from 1, so 0 prints "1". Widening before the
// addition keeps the largest int from overflowing.
std::string TCustomTable::GetDetailText1(TMGrid* grid, int row, int number) {
  if (!grid || row < 0 || row >= grid->RowCount) return {};
  std::string out = IntToStr(static_cast<int64_t>(number) + 1) + "\t";
  const int n = FittingColumns(*grid);
  for (int c = 0; c < n; ++c) {
    const GridItemContent& col = grid->Columns[static_cast<size_t>(c)];
    if (col.Field.empty()) continue;
    const GridCellContent& cell = *grid->CellAt(c, row);
    switch (col.Att) {
      case TBase_Frame::attNumber:
      // Zeros are written here, unlike in the ITEM blocks, because a skipped value would shift the
      // later ones one tab to the left.
      case TBase_Frame::attAmount: out += FormatDecimal(cell.Number, col.Dot) + "\t"; break;
      case TBase_Frame::attDate: out += FormatDateStyle(cell.Date, 0) + "\t"; break;
      // "007" goes out as "'007", while "12" stays as it is. The empty test comes first so that
      // character 0 is read only when there is one.
      case TBase_Frame::attText:
      case TBase_Frame::attCheck:
        // A leading "0" is kept as text by the spreadsheet that reads the table.
        out += (cell.InputText.empty() || cell.InputText[0] != '0' ? "" : "'") + cell.InputText + "\t";
        break;
      default: break;
    }
  }
  return out + kEol;
}

// With a main grid the title line is written even when no row is valid; DetailItemCount is not
// touched.
std::string TCustomTable::GetDetailText() {
  TMGrid* grid = MainGrid();
  if (!grid) return {};
  std::string out = GetDetailTitle(grid);
  int number = 0;
  for (int row = 0; row < grid->UsedRows && row < grid->RowCount; ++row)
    if (!InvalidRowCheck(grid, row)) out += GetDetailText1(grid, row, number++);
  return out;
}

// Rows are not checked for validity here, so line k belongs to grid row k, which does not hold for
// the two detail texts.
std::string TCustomTable::GetGridNoString() {
  TMGrid* grid = MainGrid();
  if (!grid) return {};
  static const char* const kAliases[] = {"编号", "名称", "规格", "名称规格", "计量单位"};
  std::string out;
  for (int row = 0; row < grid->UsedRows && row < grid->RowCount; ++row) {
    for (size_t k = 0; k < std::size(kAliases); ++k) {
      // Written before each part except the first, which puts four separators in a line and none
      // at its end.
      if (k > 0) out += "<%?>";
      out += grid->GetRowAliasText(row, G(kAliases[k]));
    }
    out += kEol;
  }
  return out;
}

}  // namespace quillo
