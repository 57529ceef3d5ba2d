// TMGrid: the current cell and its hit tests, the values of the remembered
// cell and of any row by field or alias, the moves between cells, and the
// designer's column selection and resizing with the mouse.
#include "cells/Mgrid.h"

#include <algorithm>

#include "common/numformat.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"
#include "platform/ui/ui.h"

namespace quillo {

namespace {

constexpr TColor kGuideColor = 8421504;

// The first of the first n columns whose name (key) is name: the stored name
// is upper-cased first when upperStored (name is then upper-case already);
// -1 for none.
int FirstColumnNamed(const std::vector<GridItemContent>& columns, int n, std::string GridItemContent::*key,
                     const std::string& name, bool upperStored) {
  // Keeps the index inside the vector when the caller's count is larger than the number of columns
  // held.
  n = std::min(n, static_cast<int>(columns.size()));
  for (int c = 0; c < n; ++c) {
    const std::string& stored = columns[static_cast<size_t>(c)].*key;
    if ((upperStored ? UpperAscii(stored) : stored) == name) return c;
  }
  return -1;
}

// The screen column of the grid under x (it becomes the current column);
// false for none.
bool HitColumn(TMGrid* grid, int x) {
  // Both comparisons are strict, so a point on a border belongs to no column: edges 10 and 60
  // accept 11 to 59. CurCol changes only on a hit.
  const int cols = grid->GetFitColumnCount();
  for (int c = 0; c < cols; ++c)
    if (grid->ColLeft(c) < x && x < grid->ColRight(c)) {
      grid->CurCol = c;
      return true;
    }
  return false;
}

// The screen row under y among the first rows ones that exist (it becomes
// the current row); false for none.
bool HitRow(TMGrid* grid, int y, int rows) {
  // r is a row on the screen and TopRow + r the row of data; screen rows past the last data row
  // cannot be hit.
  for (int r = 0; r < rows && grid->TopRow + r < grid->RowCount; ++r)
    if (grid->RowTop(r) < y && y < grid->RowBottom(r)) {
      grid->CurRow = r;
      return true;
    }
  return false;
}

}  // namespace

GridItemContent* TMGrid::CurrentColumn() { return ColumnAt(CurCol); }

// CurRow counts from the top of the screen part, so TopRow is added to reach the data: TopRow 10
// and CurRow 2 name row 12.
GridCellContent* TMGrid::CurrentCell() { return CellAt(CurCol, TopRow + CurRow); }

GridCellContent* TMGrid::SavedCell() {
  // SavedRow is a screen row too, so the cell it names depends on TopRow at the time of the call.
  if (SavedCol < 0 || SavedRow < 0) return nullptr;
  return CellAt(SavedCol, TopRow + SavedRow);
}

// ---------------------------------------------------------------- the current cell

bool TMGrid::HitEditCell(int x, int y) {
  if (!HitInside(x, y)) return false;
  bool found = HitColumn(this, x);
  // A hit on either the column or the row is enough. HitRow must come before ExtendUsedRows, which
  // works from the CurRow it has just set.
  if (HitRow(this, y, GetFitRowCount())) {
    ExtendUsedRows();
    found = true;
  }
  return found;
}

bool TMGrid::HitReportCell(int x, int y) {
  if (!HitInside(x, y)) return false;
  // Both tests run before they are combined; calling them inside the || would leave CurRow unset
  // whenever the column was hit. Unlike HitEditCell, this limits the rows by UsedRows and does not
  // extend them.
  const bool column = HitColumn(this, x);
  const bool row = HitRow(this, y, std::min(GetFitRowCount(), UsedRows));
  return column || row;
}

bool TMGrid::GetAllowEdit() { return true; }

bool TMGrid::IsReadOnly() {
  const GridItemContent* c = CurrentColumn();
  // With no current column the grid counts as read-only.
  return !c || !c->AllowEdit;
}

int TMGrid::GetAtt() {
  const GridItemContent* c = CurrentColumn();
  return c ? c->Att : 0;
}

int TMGrid::GetDot() {
  const GridItemContent* c = CurrentColumn();
  return c ? c->Dot : 0;
}

int TMGrid::GetEditWidth() {
  const GridItemContent* c = CurrentColumn();
  return c ? c->EditWidth : 0;
}

TRect TMGrid::GetEditRect() { return {ColLeft(CurCol), RowTop(CurRow), ColRight(CurCol), RowBottom(CurRow)}; }

std::string TMGrid::GetFormulaItem(const std::string& name) { return GetColumnFormulaItem(CurCol, name); }

bool TMGrid::HasFormulaItem(const std::string& name) { return HasColumnFormulaItem(CurCol, name); }

std::string TMGrid::GetColumnFormulaItem(int column, const std::string& name) {
  const GridItemContent* c = ColumnAt(column);
  return c ? GetListItem(name, c->Formula) : std::string();
}

bool TMGrid::HasColumnFormulaItem(int column, const std::string& name) {
  const GridItemContent* c = ColumnAt(column);
  return c && HasListItem(name, c->Formula);
}

std::string TMGrid::GetInputText() {
  const GridCellContent* c = CurrentCell();
  return c ? c->InputText : std::string();
}

double TMGrid::GetNumber() {
  const GridCellContent* c = CurrentCell();
  return c ? c->Number : 0;
}

TDateTime TMGrid::GetDate() {
  const GridCellContent* c = CurrentCell();
  return c ? c->Date : 0;
}

// SetInputText, SetNumber and SetDate write to the remembered cell, not the current one, and then
// remember the current cell. The current cell may thus move on before the value of the previous
// one is stored. This has to be called once before the first such store.
void TMGrid::SaveCurrentCell() {
  SavedCol = CurCol;
  SavedRow = CurRow;
}

// ---------------------------------------------------------------- values of the remembered cell

void TMGrid::StoreNumber(int column, int row, double stored, const std::string& text) {
  GridItemContent* col = ColumnAt(column);
  GridCellContent* cell = CellAt(column, row);
  if (!col || !cell) return;
  // The total is corrected by the difference, so the old number must be taken off before it is
  // overwritten: total 100 with a cell going from 30 to 45 becomes 115. Modified and CalcRow are
  // left to the callers.
  col->Total -= cell->Number;
  cell->Number = stored;
  col->Total += cell->Number;
  cell->InputText = text;
  cell->DisplayText = text;
}

bool TMGrid::SetCellInputText(int column, int row, const std::string& text) {
  GridItemContent* col = ColumnAt(column);
  GridCellContent* cell = CellAt(column, row);
  // Unchanged text returns before Modified is set, so leaving a cell without an edit does not mark
  // the grid as changed.
  if (!col || !cell || text == cell->InputText) return false;
  Modified = true;
  if (col->Att == attNumber) {
    col->Total -= cell->Number;
    cell->Number = RoundDecimal(ReadLeadingNumber(text), col->Dot);
    col->Total += cell->Number;
    // InputText keeps what was typed while DisplayText shows the rounded number: "2.456" with Dot
    // 2 stores 2.46 and stays "2.456" as input.
    cell->InputText = text;
    cell->DisplayText = FormatColumnNumber(cell->Number, column);
    // Runs after the number is stored, because the formulas read it from the cell.
    CalcRow(row);
  } else {
    cell->InputText = text;
    cell->DisplayText = text;
  }
  return true;
}

bool TMGrid::SetInputText(const std::string& text) {
  if (SavedCol == -1 || SavedRow == -1) return false;
  const bool changed = SetCellInputText(SavedCol, TopRow + SavedRow, text);
  // The current cell is remembered even if the text did not change, so that the next value goes to
  // the right cell.
  SaveCurrentCell();
  return changed;
}

bool TMGrid::SetNumber(double value) {
  // A cell found here also proves that the column index is valid, which the direct use of Columns
  // below relies on.
  if (!SavedCell()) return false;
  const int column = SavedCol, row = TopRow + SavedRow;
  GridCellContent* cell = CellAt(column, row);
  const double w = RoundDecimal(value, Columns[static_cast<size_t>(column)].Dot);
  bool changed = false;
  // Compared after rounding: with Dot 2, entering 2.501 over 2.5 is no change. The row is
  // calculated again in either case.
  if (cell->Number != w) {
    Modified = true;
    StoreNumber(column, row, w, FormatDecimal(w, Columns[static_cast<size_t>(column)].Dot));
    changed = true;
  }
  CalcRow(row);
  SaveCurrentCell();
  return changed;
}

bool TMGrid::SetDate(TDateTime date) {
  GridCellContent* cell = SavedCell();
  if (!cell) return false;
  bool changed = false;
  if (cell->Date != date) {
    Modified = true;
    cell->Date = date;
    cell->DisplayText = FormatDateStyle(date, 0);
    // Both texts are made from the date, so InputText and DisplayText agree after a change.
    cell->InputText = cell->DisplayText;
    changed = true;
  }
  SaveCurrentCell();
  return changed;
}

// ---------------------------------------------------------------- values by field

bool TMGrid::SetFieldInputText(const std::string& field, const std::string& text) {
  // Without a remembered cell there is no current row to set.
  if (SavedRow < 0) return false;
  return SetRowFieldInputText(TopRow + SavedRow, field, text);
}

bool TMGrid::SetRowFieldInputText(int row, const std::string& field, const std::string& text) {
  if (row < 0 || row >= RowCount) return false;
  // Searches up to ColCount columns without regard to case, whereas GetRowFieldText looks only
  // among the first GetFitColumnCount columns.
  const int c = FirstColumnNamed(Columns, ColCount, &GridItemContent::Field, UpperAscii(field), true);
  return c >= 0 && SetCellInputText(c, row, text);
}

std::string TMGrid::GetCurrentRowFieldText(const std::string& field) {
  if (TopRow < 0 || SavedRow < 0) return {};
  const int row = TopRow + SavedRow;
  // The field name is compared exactly as stored, unlike in GetRowFieldText, which ignores case.
  const int c = FirstColumnNamed(Columns, GetFitColumnCount(), &GridItemContent::Field, field, false);
  if (c < 0) return {};
  const GridCellContent* cell = CellAt(c, row);
  return cell ? cell->InputText : std::string();
}

std::string TMGrid::GetRowFieldText(int row, const std::string& field) {
  if (row < 0 || row >= RowCount) return {};
  const int c = FirstColumnNamed(Columns, GetFitColumnCount(), &GridItemContent::Field, UpperAscii(field), true);
  // The cell is used without a null check because row and column have both been checked by now.
  return c >= 0 ? CellAt(c, row)->InputText : std::string();
}

std::string TMGrid::GetRowAliasText(int row, const std::string& alias) {
  if (row < 0 || row >= RowCount) return {};
  const int c = FirstColumnNamed(Columns, GetFitColumnCount(), &GridItemContent::Alias, UpperAscii(alias), true);
  return c >= 0 ? CellAt(c, row)->InputText : std::string();
}

void TMGrid::SetCurrentRowFieldNumber(const std::string& field, double v) {
  if (TopRow < 0 || SavedRow < 0) return;
  const int row = TopRow + SavedRow;
  if (row >= RowCount) return;
  const int n = GetFitColumnCount();
  bool any = false;
  for (int c = 0; c < n; ++c) {
    const GridItemContent& col = Columns[static_cast<size_t>(c)];
    // Every fitting column with exactly this field name is set, not just the first.
    if (col.Field != field) continue;
    Modified = true;
    StoreNumber(c, row, RoundDecimal(v, col.Dot), FormatDecimal(v, col.Dot));
    any = true;
  }
  // Called once after all matching columns are stored, so the formulas see the complete set of new
  // values.
  if (any) CalcRow(row);
}

// ---------------------------------------------------------------- values by alias

void TMGrid::SetColText(const std::string& alias, int row, const std::string& text) {
  if (row < 0 || row >= RowCount) return;
  const std::string up = UpperAscii(alias);
  const int n = VisibleColumnCount();
  for (int c = 0; c < n; ++c) {
    GridItemContent& col = Columns[static_cast<size_t>(c)];
    // Every visible column with the alias gets the text. The stored alias is compared as it is, so
    // it must be in capitals.
    if (col.Alias != up) continue;
    GridCellContent* cell = CellAt(c, row);
    cell->InputText = text;
    cell->DisplayText = text;
    if (col.Att == attNumber || col.Att == attAmount) {
      // Same order as in StoreNumber: the old number leaves the total before the new one enters.
      // CalcRow is not called here, so formula columns keep their values until something else
      // calculates the row.
      col.Total -= cell->Number;
      cell->Number = RoundDecimal(ReadLeadingNumber(text), col.Dot);
      col.Total += cell->Number;
      Modified = true;
    }
  }
  // The row counts as used even if no column has the alias.
  ExtendUsedRowsTo(row);
}

void TMGrid::SetColTextDate(const std::string& alias, int row, const std::string& text, TDateTime d) {
  if (row < 0 || row >= RowCount) return;
  const std::string up = UpperAscii(alias);
  const int n = VisibleColumnCount();
  for (int c = 0; c < n; ++c) {
    const GridItemContent& col = Columns[static_cast<size_t>(c)];
    if (col.Alias != up) continue;
    GridCellContent* cell = CellAt(c, row);
    cell->InputText = text;
    cell->DisplayText = text;
    // The text goes into any column with the alias, but the date only into a date column; the
    // caller sees to it that the two agree.
    if (col.Att == attDate) cell->Date = d;
  }
  ExtendUsedRowsTo(row);
}

void TMGrid::SetColNumberIfZero(const std::string& alias, int row, double v) {
  if (row < 0 || row >= RowCount) return;
  const std::string up = UpperAscii(alias);
  const int n = VisibleColumnCount();
  for (int c = 0; c < n; ++c) {
    const GridItemContent& col = Columns[static_cast<size_t>(c)];
    // Zero means not yet filled. The test is made for each matching column, after any calculation
    // caused by the one before it.
    if (col.Alias != up || CellAt(c, row)->Number != 0) continue;
    StoreNumber(c, row, RoundDecimal(v, col.Dot), FormatDecimal(v, col.Dot));
    CalcRow(row);
    Modified = true;
  }
  ExtendUsedRowsTo(row);
}

void TMGrid::SetColNumber(const std::string& alias, int row, double v) {
  if (row < 0 || row >= RowCount) return;
  const std::string up = UpperAscii(alias);
  const int n = VisibleColumnCount();
  for (int c = 0; c < n; ++c) {
    const GridItemContent& col = Columns[static_cast<size_t>(c)];
    if (col.Alias != up) continue;
    // v is rounded to each column's own Dot, so two columns with the same alias can hold different
    // numbers.
    StoreNumber(c, row, RoundDecimal(v, col.Dot), FormatDecimal(v, col.Dot));
    CalcRow(row);
    Modified = true;
  }
  ExtendUsedRowsTo(row);
}

double TMGrid::GetColNumber(const std::string& alias, int row) {
  if (row < 0 || row >= RowCount) return 0;
  const int c = FirstColumnNamed(Columns, VisibleColumnCount(), &GridItemContent::Alias, UpperAscii(alias), false);
  // 0 is returned for a bad row or unknown alias as well as for a stored zero.
  return c >= 0 ? CellAt(c, row)->Number : 0;
}

std::string TMGrid::GetColText(const std::string& alias, int row) {
  if (row < 0 || row >= RowCount) return {};
  const int c = FirstColumnNamed(Columns, VisibleColumnCount(), &GridItemContent::Alias, UpperAscii(alias), false);
  // Gives the text as displayed; GetRowAliasText gives the text as entered.
  return c >= 0 ? CellAt(c, row)->DisplayText : std::string();
}

// ---------------------------------------------------------------- moves

void TMGrid::KeepCurrentInside() {
  const int cols = VisibleColumnCount();
  // -1 is allowed as the place before the first column, from which NextEditableCell steps to
  // column 0. The inner max keeps the bounds in order when there are no columns.
  CurCol = std::clamp(CurCol, -1, std::max(cols - 1, -1));
  // RowCount must be at least 1, as std::clamp needs a low bound that is not above the high one.
  // TopRow is settled first because the limit of CurRow depends on it.
  TopRow = std::clamp(TopRow, 0, RowCount - 1);
  CurRow = std::clamp(CurRow, 0, RowCount - 1 - TopRow);
}

bool TMGrid::NextEditableCell() {
  const int cols = VisibleColumnCount();
  if (cols <= 0) return false;
  KeepCurrentInside();
  // Ends even if no column can be edited: each pass over the columns moves one data row down,
  // until the rows run out. CurCol is then 0 on the last row.
  for (;;) {
    ++CurCol;
    if (CurCol >= cols) {
      CurCol = 0;
      ++CurRow;
      if (TopRow + CurRow >= RowCount) {
        // The last row: stay on it.
        --CurRow;
        return false;
      }
      // Below the last screen row the grid scrolls instead: with 10 visible rows, CurRow 9 and
      // TopRow 0 become CurRow 9 and TopRow 1.
      if (CurRow >= VisibleRows) {
        --CurRow;
        ++TopRow;
      }
    }
    if (Columns[static_cast<size_t>(CurCol)].AllowEdit) return true;
  }
}

bool TMGrid::NextCellOnPage() {
  KeepCurrentInside();
  ++CurCol;
  if (CurCol < VisibleCols) return true;
  CurCol = 0;
  ++CurRow;
  // The page is never scrolled and AllowEdit is not looked at. At the end CurCol is 0 and CurRow
  // stays on the last row.
  if (TopRow + CurRow >= RowCount || CurRow >= VisibleRows) {
    --CurRow;
    return false;
  }
  return true;
}

void TMGrid::MoveLeft() {
  if (CurCol > 0) --CurCol;
}

void TMGrid::MoveRight() {
  if (CurCol < VisibleCols - 1) ++CurCol;
}

void TMGrid::MoveUp() {
  // Moves within the screen first and scrolls only from the top screen row.
  if (CurRow > 0)
    --CurRow;
  else if (TopRow > 0)
    --TopRow;
}

void TMGrid::MoveDown() {
  // Tested against the data rows before the step, so neither the move nor the scroll can pass the
  // last row.
  if (TopRow + CurRow >= RowCount - 1) return;
  ++CurRow;
  if (CurRow >= VisibleRows) {
    --CurRow;
    ++TopRow;
  }
}

void TMGrid::MoveDownUsed() {
  // Stops at the last used row and leaves TopRow alone: with UsedRows 4 it goes no further than
  // data row 3.
  if (TopRow + CurRow < UsedRows - 1 && TopRow + CurRow < RowCount - 1) ++CurRow;
}

void TMGrid::ExtendUsedRows() { ExtendUsedRowsTo(TopRow + CurRow); }

void TMGrid::ExtendUsedRowsTo(int row) {
  if (row < 0 || row >= RowCount) return;
  // UsedRows is a count, hence row + 1, and it only grows here.
  UsedRows = std::max(UsedRows, row + 1);
}

// ---------------------------------------------------------------- designer mouse

void TMGrid::DrawGuide() {
  // The pen combines with the pixels below, so drawing the same line a second time removes it.
  // Each call therefore switches between shown and hidden, and the guide's coordinates must not
  // change between the two calls.
  guideShown_ = !guideShown_;
  if (!BandCanvas) return;
  const TPen pen = BandCanvas->Pen;
  const TBrush brush = BandCanvas->Brush;
  BandCanvas->Pen = {kGuideColor, 1, TPenStyle::psDot, TPenMode::pmNotXor};
  BandCanvas->Brush.Style = TBrushStyle::bsClear;
  BandCanvas->MoveTo(GuideX1, GuideY1);
  BandCanvas->LineTo(GuideX2, GuideY2);
  BandCanvas->Pen = pen;
  BandCanvas->Brush = brush;
}

bool TMGrid::MouseMove(int x, int y) {
  if (Inactive) return TBase_Frame::MouseMove(x, y);
  if (Resizing) {
    // The old line is erased while its coordinates are still known; only then are they moved.
    if (guideShown_) DrawGuide();
    if (DragKind == 0)
      GuideX1 = GuideX2 = x;
    else
      GuideY1 = GuideY2 = y;
    DrawGuide();
    return true;
  }
  if (Selected == 1 && ColumnAt(SelCol)) {
    // There are two grips of 3 pixels each way: one on the right edge of the selected column,
    // halfway down the first row's height, for the width, and one below the column's middle for
    // the row height. With Top 100, RowHeight 20 and a right edge at 80, the first covers x 77 to
    // 83 and y 107 to 113.
    const int wx = ColRight(SelCol), wy = Top + RowHeight / 2;
    const int hx = ColLeft(SelCol) + Columns[static_cast<size_t>(SelCol)].Width / 2, hy = Top + RowHeight;
    if (wx - 3 <= x && x <= wx + 3 && wy - 3 <= y && y <= wy + 3) {
      DragKind = 0;
      SetScreenCursor(crSizeWE);
      return true;
    }
    if (hx - 3 <= x && x <= hx + 3 && hy - 3 <= y && y <= hy + 3) {
      DragKind = 1;
      SetScreenCursor(crSizeNS);
      return true;
    }
  }
  // Clears the grip found earlier, so that a press away from the grips selects a column instead of
  // resizing.
  DragKind = -1;
  return TBase_Frame::MouseMove(x, y);
}

bool TMGrid::MouseDown(int x, int y) {
  if (Inactive) return false;
  if (Selected != 1) return TBase_Frame::MouseDown(x, y);
  // DragKind comes from the last MouseMove: 0 is the column width, 1 the row height, -1 no grip.
  if (DragKind >= 0 && ColumnAt(SelCol)) {
    Resizing = true;
    if (DragKind == 0) {
      GuideX1 = GuideX2 = x;
      GuideY1 = Top;
      GuideY2 = Bottom;
    } else {
      GuideX1 = Left;
      GuideX2 = Right;
      GuideY1 = GuideY2 = y;
    }
    // No line is on the screen yet, so the flag is cleared and DrawGuide turns it on.
    guideShown_ = false;
    DrawGuide();
    return true;
  }
  SelCol = ColumnAtPoint(x, y);
  // The grid takes over the selected column's font and alignment, so its own fields then describe
  // that column; a point outside the columns leaves them as they were.
  if (const GridItemContent* c = ColumnAt(SelCol)) {
    FontName = c->FontName;
    FontColor = c->FontColor;
    FontSize = c->FontSize;
    FontStyles = c->FontStyles;
    Align = c->Align;
  }
  TBase_Frame::MouseDown(x, y);
  return true;
}

bool TMGrid::MouseUp(int x, int y) {
  if (Inactive) return false;
  if (!Resizing) return TBase_Frame::MouseUp(x, y);
  Resizing = false;
  Dragging = false;
  // The guide is removed before the new size is applied, which happens only now and not during the
  // drag.
  if (guideShown_) DrawGuide();
  if (DragKind == 1) {
    // The size is the distance from the upper or left edge, but at least 4: with Top 100,
    // releasing at 130 gives 30 and at 102 gives 4. The height applies to the whole grid, the
    // width to the selected column.
    RowHeight = y > Top + 4 ? y - Top : 4;
  } else if (GridItemContent* c = ColumnAt(SelCol)) {
    const int left = ColLeft(SelCol);
    c->Width = x > left + 4 ? x - left : 4;
  }
  return true;
}

}  // namespace quillo
