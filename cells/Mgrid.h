// TMGrid, kind "栅格": the data-entry grid of a table or report page. One
// rectangle divided into up to 50 columns of fixed definitions (font, width,
// value kind, decimals, display format, alias, field, formula items) and 500
// rows of values. The views edit it one cell at a time (the current cell,
// CurCol / TopRow + CurRow, and the cell remembered when an editor opened),
// read and set values by field or alias, and page and print its rows.
//
// Rows are addressed either absolutely (0..RowCount-1) or as screen rows
// counted from TopRow (CurRow, SavedRow, the rows of the hit tests). Every
// operation bounds its column and row: nothing outside the arrays is read or
// written whatever the public fields hold.
//
// The cell-level line settings are used as: Left/Top/Right/Bottom the outer
// frame round the rows and fitting columns, Incline1 the lines between rows,
// Incline2 the lines between columns.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cells/Base_frame.h"
#include "cells/Mycalc.h"
#include "platform/data/dataset.h"

namespace quillo {

// One column definition.
struct GridItemContent {
  bool AllowEdit = true;
  std::string FontName;  // "宋体"
  std::string Format;
  std::string Formula;
  std::string Alias;  // as written (not upper-cased)
  std::string Field;  // as written
  int FontSize = 10;
  int Align = 1;
  TFontStyles FontStyles = 0;
  int Width = 80;
  int Att = 0;
  int Dot = 0;
  int EditWidth = 0;
  TColor FontColor = 0;
  TColor BkColor = 16777215;
  bool NoPrint = false;
  double Total = 0;  // sum of the Number of the column's cells

  GridItemContent();
};

// One cell value.
struct GridCellContent {
  std::string InputText;
  std::string DisplayText;
  double Number = 0;
  TDateTime Date = 0;
};

class TMGrid : public TBase_Frame {
 public:
  static constexpr int MaxCols = 50;
  static constexpr int MaxRows = 500;
  // SetDotByAlias visits at most this many columns.
  static constexpr int DotAliasCols = 40;
  // At most this many row lines are drawn.
  static constexpr int MaxRowLines = 1001;

  TMGrid(const std::string& kindName, TCanvas* canvas, int left, int top, int right, int bottom);
  ~TMGrid() override;

  // ---- fields, in their declared order
  std::unique_ptr<TMyCalcString> Calc;
  bool Resizing = false;
  int GuideX1 = 0, GuideY1 = 0, GuideX2 = 0, GuideY2 = 0;
  std::vector<GridItemContent> Columns;  // ColCount entries
  std::vector<GridCellContent> Cells;    // ColCount * RowCount; CellIndex(c, r)
  bool AutoEnd = false;
  int CurCol = 0;
  int CurRow = 0;  // screen row
  int RowHeight = 25;
  int TopRow = 0;
  int PageFirstRow = 0;
  int SavedCol = -1, SavedRow = -1;  // SavedRow: screen row
  const int ColCount = MaxCols;
  const int RowCount = MaxRows;
  int VisibleRows = -1;
  int VisibleCols = -1;
  int UsedRows = 0;
  int SelCol = 0;
  int DragKind = -1;  // 0 column width, 1 row height, -1 none
  std::string FormulaText;
  int FormulaLength = 0;
  int FormulaPos = 1;

  // ---- overrides of TBase_Frame
  void Paint() override;
  void PaintPlain() override;
  void PaintBackground() override;
  void PaintLines() override;
  bool MouseUp(int x = 0, int y = 0) override;
  bool MouseDown(int x, int y) override;
  bool MouseMove(int x, int y) override;
  bool HitEditCell(int x, int y) override;
  bool HitReportCell(int x, int y) override;
  bool SetFontName(const std::string& name) override;
  bool SetFontSize(const std::string& size) override;
  bool SetFontStyles(TFontStyles styles) override;
  bool SetAlign(int align) override;
  bool SetFontColor(TColor color) override;
  bool SetBackgroundColor(TColor color) override;
  bool StepDot(int direction) override;
  void SetDotByAlias(const std::string& alias, int dot) override;
  int GetDot() override;
  bool SetNoPrint(bool noPrint) override;
  bool SetFormat(const std::string& format) override;
  bool SetAllowEdit(bool allow) override;
  bool SetAlias(const std::string& alias) override;
  bool SetAtt(int att) override;
  bool SetEditWidth(int width) override;
  bool SetFormula(const std::string& formula) override;
  bool SetField(const std::string& field) override;
  bool WriteTo(TStream* stream) override;
  void ReadFrom(TStream* stream) override;
  bool ReadProperty(TStream* stream, const std::string& name, const std::string& value) override;
  bool WidenByOne() override;
  bool NarrowByOne() override;
  bool HeightenByOne() override;
  bool ShortenByOne() override;
  bool GetAllowEdit() override;
  bool IsReadOnly() override;
  TRect GetEditRect() override;
  int GetAtt() override;
  bool GetNoPrint() override;
  std::string GetFormat() override;
  std::string GetAlias() override;
  void SaveCurrentCell() override;
  std::string GetInputText() override;
  double GetNumber() override;
  TDateTime GetDate() override;
  bool SetInputText(const std::string& text) override;
  bool SetFieldInputText(const std::string& field, const std::string& text) override;
  bool SetRowFieldInputText(int row, const std::string& field, const std::string& text) override;
  bool SetNumber(double value) override;
  bool SetDate(TDateTime date) override;
  int GetEditWidth() override;
  std::string GetFormulaItem(const std::string& name) override;
  bool HasFormulaItem(const std::string& name) override;
  void Print(TCanvas* canvas, int dpiX, int dpiY, bool colors) override;
  void PrintBackground(TCanvas* canvas) override;
  void PrintLines(TCanvas* canvas) override;
  std::string GetField(int column) override;

  // ---- added virtual operations, in their slot order
  virtual void UpdateVisibleRange();
  virtual bool ReadColumnProperty(const std::string& name, const std::string& value);
  virtual std::string GetCurrentRowFieldText(const std::string& field);
  virtual std::string GetRowFieldText(int row, const std::string& field);
  virtual std::string GetRowAliasText(int row, const std::string& alias);
  virtual std::string GetColumnFormulaItem(int column, const std::string& name);
  virtual bool HasColumnFormulaItem(int column, const std::string& name);
  virtual void PrintDataSet(TDataSet* dataset, TCanvas* canvas, int dpiX, int dpiY, bool colors);

  // ---- model and geometry
  // Every cell "", "", 0, 0, every Total 0; UsedRows, TopRow, CurCol, CurRow 0.
  void ClearCells();
  int CellIndex(int column, int row) const { return column + row * ColCount; }
  // The cell of a column and an absolute row; nullptr outside the grid.
  GridCellContent* CellAt(int column, int row);
  // The column definition; nullptr outside 0..ColCount-1.
  GridItemContent* ColumnAt(int column);
  // Leading columns whose widths add up to at most Width, and their width.
  int GetFitColumnCount() const;
  int GetShownWidth() const;
  // Height div RowHeight (0 for a height or row height below 1), and its height.
  int GetFitRowCount() const;
  int GetShownHeight() const;
  int ColLeft(int column) const;
  int ColRight(int column) const;
  int RowTop(int screenRow) const { return Top + screenRow * RowHeight; }
  int RowBottom(int screenRow) const { return Top + (screenRow + 1) * RowHeight; }
  // The text of a number by the column's display format code.
  std::string FormatColumnNumber(double v, int column) const;
  // The column whose first-row area holds the point, or -1.
  int ColumnAtPoint(int x, int y) const;

  // ---- values by field or alias, for the hosts (rows are absolute)
  void SetCurrentRowFieldNumber(const std::string& field, double v);
  void SetColText(const std::string& alias, int row, const std::string& text);
  void SetColTextDate(const std::string& alias, int row, const std::string& text, TDateTime d);
  void SetColNumberIfZero(const std::string& alias, int row, double v);
  void SetColNumber(const std::string& alias, int row, double v);
  double GetColNumber(const std::string& alias, int row);
  std::string GetColText(const std::string& alias, int row);

  // ---- moves of the current cell
  bool NextEditableCell();
  bool NextCellOnPage();
  void MoveLeft();
  void MoveRight();
  void MoveUp();
  void MoveDown();
  void MoveDownUsed();
  void ExtendUsedRows();
  void ExtendUsedRowsTo(int row);

  // ---- column formulas, totals and row checks
  void CalcRow(int row);
  double CalcFormula(int row, const std::string& expression);
  void SetCellNumber(int column, int row, double v);
  double GetFieldTotal(const std::string& field);
  int GetFieldDot(const std::string& field);
  bool IsRowInvalid(int row);
  bool IsRowNumZero(int row);

  // ---- pages of rows
  int GetPageCount() const;
  int GetCurPage() const;
  void GotoPage(int page);
  int GetPrintedHeight() const;
  int GetUnusedPageHeight() const;
  int GetUnusedHeight() const;

 private:
  // Brings a current cell set from outside back into the grid before a move.
  void KeepCurrentInside();
  // Columns 0..VisibleCols-1, bounded by the column table.
  int VisibleColumnCount() const;
  // The selected column while the cell is selected, else nullptr.
  GridItemContent* SelectedColumn();
  GridItemContent* CurrentColumn();
  GridCellContent* CurrentCell();
  GridCellContent* SavedCell();
  // Sets the text of a cell as the editor's SetInputText does; recomputes the
  // row of a number column.
  bool SetCellInputText(int column, int row, const std::string& text);
  // Stores a number with its texts and keeps the column total.
  void StoreNumber(int column, int row, double stored, const std::string& text);
  std::string NextToken();
  std::string ItemValue(int row, const std::string& name);
  void ApplyColumnFont(TCanvas* canvas, const GridItemContent& col, bool withColor) const;
  void DrawGuide();
  // The drawing steps: background, amount lines, row and column lines, outer
  // frame, in design pixels from Top over height h; print forms scale.
  void PaintColumnBackgrounds(int h);
  void PaintInnerLines();
  void PaintFrame(TCanvas* canvas, int h, bool print);
  void PrintColumnBackgrounds(TCanvas* canvas, int h);
  void PrintInnerLines(TCanvas* canvas, int h);
  void PaintRows();
  std::string CellText(const GridItemContent& col, const GridCellContent& cell, int row, bool colors,
                       TCanvas* canvas) const;
  bool guideShown_ = false;
};

}  // namespace quillo
