// TMGrid: construction, geometry, the column setters of the designer and the
// grid's block (the base keys, RowHeight and one group of keys per fitting
// column, each group opened by "ItemCol=<n>"). Editing and values are in
// Mgedit.cpp, formulas in Mgcalc.cpp, painting and printing in Mgpaint.cpp.
#include "cells/Mgrid.h"

#include <algorithm>

#include "common/namevalue.h"
#include "common/numformat.h"
#include "platform/draw/fonts.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"

namespace quillo {

// The font default comes from a call, so it is set here and not beside the other defaults. WriteTo
// leaves out a name equal to it.
GridItemContent::GridItemContent() : FontName(DefaultFontName()) {}

// Both tables get their full size here, and ColCount and RowCount are constants that match it.
// CellIndex and the bounds checks rely on that, so nothing may resize the vectors afterwards.
TMGrid::TMGrid(const std::string& kindName, TCanvas* canvas, int left, int top, int right, int bottom)
    : TBase_Frame(canvas, left, top, right, bottom),
      Calc(std::make_unique<TMyCalcString>()),
      Columns(MaxCols),
      Cells(static_cast<size_t>(MaxCols) * MaxRows) {
  UnitName = kindName;
  Caption = G("表");
  // A new grid shows an outer frame but no lines between rows or columns.
  LeftLineWidth = TopLineWidth = RightLineWidth = BottomLineWidth = 1;
  Incline1LineWidth = Incline2LineWidth = 0;
}

TMGrid::~TMGrid() = default;

// ---------------------------------------------------------------- model

GridCellContent* TMGrid::CellAt(int column, int row) {
  // Callers can pass unchecked positions and test for null. Cells are stored row by row, so column
  // 3 of row 2 is entry 3 + 2 * 50 = 103.
  if (column < 0 || column >= ColCount || row < 0 || row >= RowCount) return nullptr;
  return &Cells[static_cast<size_t>(CellIndex(column, row))];
}

GridItemContent* TMGrid::ColumnAt(int column) {
  if (column < 0 || column >= ColCount) return nullptr;
  return &Columns[static_cast<size_t>(column)];
}

void TMGrid::ClearCells() {
  // Cells are overwritten in place, so the table keeps its size and pointers from CellAt stay
  // valid. Column definitions survive; their totals go to 0 because they are sums of the numbers
  // being cleared.
  for (GridCellContent& c : Cells) c = GridCellContent();
  for (GridItemContent& c : Columns) c.Total = 0;
  UsedRows = TopRow = CurCol = CurRow = 0;
}

// Stores the fitting counts. The paging methods read the stored VisibleRows, so after a change of
// size, row height or widths they show the old layout until this runs again.
void TMGrid::UpdateVisibleRange() {
  VisibleRows = GetFitRowCount();
  VisibleCols = GetFitColumnCount();
}

// Turns the -1 of a range not yet computed into 0, so that a loop over the columns does nothing.
int TMGrid::VisibleColumnCount() const { return std::clamp(VisibleCols, 0, ColCount); }

// ---------------------------------------------------------------- geometry

int TMGrid::GetFitColumnCount() const {
  // Summed in 64 bits, since stored widths can be large. The first column that overflows ends the
  // count, even if a narrower one follows. With Width 200 and columns of 80, two fit: 160 is
  // within the limit and 240 is not; a sum equal to Width still fits.
  long long sum = 0;
  int n = 0;
  for (; n < ColCount; ++n) {
    sum += Columns[static_cast<size_t>(n)].Width;
    if (sum > Width) break;
  }
  return n;
}

int TMGrid::GetShownWidth() const {
  long long sum = 0;
  const int n = GetFitColumnCount();
  for (int c = 0; c < n; ++c) sum += Columns[static_cast<size_t>(c)].Width;
  return static_cast<int>(sum);
}

int TMGrid::GetFitRowCount() const {
  // Keeps a zero row height out of the division.
  if (RowHeight < 1 || Height < 1) return 0;
  return Height / RowHeight;
}

// Covers whole rows only: a Height of 110 with RowHeight 25 fits 4 rows and gives 100.
int TMGrid::GetShownHeight() const { return GetFitRowCount() * RowHeight; }

int TMGrid::ColLeft(int column) const {
  // Positions past the table give the last column's left edge; a negative column skips the loop
  // and gives Left.
  column = std::min(column, ColCount - 1);
  long long x = Left;
  for (int c = 0; c < column; ++c) x += Columns[static_cast<size_t>(c)].Width;
  return static_cast<int>(std::clamp<long long>(x, INT32_MIN, INT32_MAX));
}

int TMGrid::ColRight(int column) const {
  // Limited at both ends because the width is read by this index; ColLeft could take a negative
  // column, but the table cannot.
  column = std::clamp(column, 0, ColCount - 1);
  const long long x = static_cast<long long>(ColLeft(column)) + Columns[static_cast<size_t>(column)].Width;
  return static_cast<int>(std::clamp<long long>(x, INT32_MIN, INT32_MAX));
}

std::string TMGrid::FormatColumnNumber(double v, int column) const {
  // An unknown column has no format to use, so the number is shown without decimals.
  if (column < 0 || column >= ColCount) return FormatDecimal(v, 0);
  const GridItemContent& c = Columns[static_cast<size_t>(column)];
  return FormatByCode(v, c.Format, c.Dot);
}

int TMGrid::ColumnAtPoint(int x, int y) const {
  // Tests the first row only, both its edges included.
  if (y < Top || y > Top + RowHeight) return -1;
  const int n = GetFitColumnCount();
  long long right = Left;
  for (int c = 0; c < n; ++c) {
    right += Columns[static_cast<size_t>(c)].Width;
    // Left is outside, but an inner border belongs to the column on its right: with Left 0 and
    // widths of 80, x = 80 fails for column 0 and is found in column 1.
    if (Left < x && x < right) return c;
  }
  return -1;
}

std::string TMGrid::GetField(int column) {
  const GridItemContent* c = ColumnAt(column);
  return c ? c->Field : std::string();
}

// ---------------------------------------------------------------- column setters

GridItemContent* TMGrid::SelectedColumn() { return Selected > 0 ? ColumnAt(SelCol) : nullptr; }

// The font and alignment setters store the value in the selected column and in the grid's own
// field of that name, keeping the two in step. With no column selected, neither changes and the
// result is false.
bool TMGrid::SetFontName(const std::string& name) {
  GridItemContent* c = SelectedColumn();
  if (!c) return false;
  c->FontName = FontName = name;
  return true;
}

bool TMGrid::SetFontSize(const std::string& size) {
  GridItemContent* c = SelectedColumn();
  if (!c) return false;
  c->FontSize = FontSize = FontSizeByName(size);
  return true;
}

bool TMGrid::SetFontStyles(TFontStyles styles) {
  GridItemContent* c = SelectedColumn();
  if (!c) return false;
  c->FontStyles = FontStyles = styles;
  return true;
}

bool TMGrid::SetAlign(int align) {
  GridItemContent* c = SelectedColumn();
  if (!c) return false;
  c->Align = Align = align;
  return true;
}

bool TMGrid::SetFontColor(TColor color) {
  GridItemContent* c = SelectedColumn();
  if (!c) return false;
  c->FontColor = FontColor = color;
  return true;
}

bool TMGrid::SetBackgroundColor(TColor color) {
  GridItemContent* c = SelectedColumn();
  if (!c) return false;
  c->BkColor = color;
  return true;
}

bool TMGrid::StepDot(int direction) {
  GridItemContent* c = SelectedColumn();
  if (!c) return false;
  // Moves Dot by one within 0 to 6. A direction of 0 counts as down, and a step refused at either
  // limit still returns true.
  if (direction < 1) {
    if (c->Dot >= 1) --c->Dot;
  } else if (c->Dot <= 5) {
    ++c->Dot;
  }
  return true;
}

bool TMGrid::SetNoPrint(bool noPrint) {
  GridItemContent* c = SelectedColumn();
  // Without a selected column the request concerns the grid as a whole, so the base class handles
  // it. GetNoPrint and the four one-pixel size steps divide the work the same way.
  if (!c) return TBase_Frame::SetNoPrint(noPrint);
  c->NoPrint = noPrint;
  return true;
}

bool TMGrid::GetNoPrint() {
  GridItemContent* c = SelectedColumn();
  return c ? c->NoPrint : TBase_Frame::GetNoPrint();
}

bool TMGrid::SetFormat(const std::string& format) {
  GridItemContent* c = SelectedColumn();
  if (!c) return false;
  c->Format = format;
  return true;
}

std::string TMGrid::GetFormat() {
  GridItemContent* c = SelectedColumn();
  return c ? c->Format : std::string();
}

bool TMGrid::SetAllowEdit(bool allow) {
  // The result is false even when the value was stored, as in SetFormula and SetField, so it does
  // not tell a caller whether a column changed.
  if (GridItemContent* c = SelectedColumn()) c->AllowEdit = allow;
  return false;
}

bool TMGrid::SetAlias(const std::string& alias) {
  GridItemContent* c = SelectedColumn();
  if (!c) return false;
  c->Alias = alias;
  return true;
}

std::string TMGrid::GetAlias() {
  GridItemContent* c = SelectedColumn();
  return c ? c->Alias : std::string();
}

bool TMGrid::SetAtt(int att) {
  GridItemContent* c = SelectedColumn();
  if (!c) return false;
  c->Att = att;
  return true;
}

bool TMGrid::SetEditWidth(int width) {
  GridItemContent* c = SelectedColumn();
  if (!c) return false;
  c->EditWidth = width;
  return true;
}

bool TMGrid::SetFormula(const std::string& formula) {
  if (GridItemContent* c = SelectedColumn()) c->Formula = formula;
  return false;
}

bool TMGrid::SetField(const std::string& field) {
  GridItemContent* c = SelectedColumn();
  if (!c) return false;
  c->Field = field;
  if (!field.empty()) {
    // A field is bound to one column: other fitting columns bound to it are unbound.
    const int n = GetFitColumnCount();
    // Only fitting columns are searched, and names must match exactly, case included. A column
    // that loses its field also loses the settings tied to it, but keeps its font, width and
    // colours.
    for (int i = 0; i < n; ++i) {
      GridItemContent& o = Columns[static_cast<size_t>(i)];
      if (&o == c || o.Field != field) continue;
      o.Field.clear();
      o.Alias.clear();
      o.Formula.clear();
      o.Att = 0;
      o.AllowEdit = false;
      o.EditWidth = 0;
    }
  }
  return false;
}

bool TMGrid::WidenByOne() {
  GridItemContent* c = SelectedColumn();
  if (!c) return TBase_Frame::WidenByOne();
  ++c->Width;
  return true;
}

bool TMGrid::NarrowByOne() {
  GridItemContent* c = SelectedColumn();
  if (!c) return TBase_Frame::NarrowByOne();
  // The step stops at a width of 4; ShortenByOne keeps the row height to the same minimum.
  if (c->Width >= 5) --c->Width;
  return true;
}

bool TMGrid::HeightenByOne() {
  if (!SelectedColumn()) return TBase_Frame::HeightenByOne();
  // The rows share one height, so this changes the whole grid and not just the selected column.
  ++RowHeight;
  return true;
}

bool TMGrid::ShortenByOne() {
  if (!SelectedColumn()) return TBase_Frame::ShortenByOne();
  if (RowHeight > 4) --RowHeight;
  return true;
}

void TMGrid::SetDotByAlias(const std::string& alias, int dot) {
  const std::string up = UpperAscii(alias);
  long long sum = 0;
  // Each matching column within the limits gets the new value, not just the first.
  for (int c = 0; c < DotAliasCols; ++c) {
    GridItemContent& col = Columns[static_cast<size_t>(c)];
    sum += col.Width;
    if (sum > Width) break;
    if (col.Alias == up) col.Dot = dot;
  }
}

// ---------------------------------------------------------------- block

bool TMGrid::WriteTo(TStream* s) {
  // An inactive grid writes nothing at all, and false tells the caller so.
  if (Inactive) return false;
  // Base keys and RowHeight go before the column groups. Once an ItemCol has been read,
  // ReadProperty claims the keys after it for that column, so a base key written later would not
  // reach the base class.
  WriteBaseLines(s);
  WriteNameValue(s, "RowHeight", IntToStr(RowHeight));
  const int n = GetFitColumnCount();
  for (int i = 0; i < n; ++i) {
    const GridItemContent& c = Columns[static_cast<size_t>(i)];
    // Written even for a column with default settings, because it opens the group that the
    // following keys belong to. The keys below appear only when they differ from the
    // GridItemContent defaults, so a changed default must be changed here as well.
    WriteNameValue(s, "ItemCol", IntToStr(i));
    if (c.EditWidth != 0) WriteNameValue(s, "EditWidth", IntToStr(c.EditWidth));
    // Written for one state only. The reader does not look at the value: the presence of the key
    // sets AllowEdit to false, and NoPrint likewise to true.
    if (!c.AllowEdit) WriteNameValue(s, "AllowEdit", "False");
    if (c.NoPrint) WriteNameValue(s, "NoPrint", "True");
    if (c.FontName != DefaultFontName()) WriteNameValue(s, "FontName", OneLine(c.FontName));
    if (!c.Format.empty()) WriteNameValue(s, "Format", OneLine(c.Format));
    if (!c.Formula.empty()) WriteNameValue(s, "Formula", OneLine(c.Formula));
    if (!c.Alias.empty()) WriteNameValue(s, "Alias", OneLine(c.Alias));
    if (!c.Field.empty()) WriteNameValue(s, "Field", OneLine(c.Field));
    if (c.FontSize != 10) WriteNameValue(s, "FontSize", IntToStr(c.FontSize));
    if (c.Align != 1) WriteNameValue(s, "Align", IntToStr(c.Align));
    // Each style gets its own line, so bold italic text gives two FontStyles lines, which the
    // reader combines.
    if (c.FontStyles & fsBold) WriteNameValue(s, "FontStyles", "fsBold");
    if (c.FontStyles & fsItalic) WriteNameValue(s, "FontStyles", "fsItalic");
    if (c.FontStyles & fsUnderline) WriteNameValue(s, "FontStyles", "fsUnderline");
    if (c.Width != 80) WriteNameValue(s, "Width", IntToStr(c.Width));
    if (c.Att != 0) WriteNameValue(s, "Att", IntToStr(c.Att));
    if (c.Dot != 0) WriteNameValue(s, "Dot", IntToStr(c.Dot));
    if (c.FontColor != 0) WriteNameValue(s, "FontColor", ColorToText(c.FontColor));
    if (c.BkColor != 16777215) WriteNameValue(s, "BkColor", ColorToText(c.BkColor));
  }
  return true;
}

void TMGrid::ReadFrom(TStream* stream) {
  // While reading, SelCol serves as the column that keys apply to, and -1 means that no ItemCol
  // has come yet. Missing keys leave a column as it was, so the defaults omitted by WriteTo hold
  // when the grid is newly built.
  SelCol = -1;
  for (;;) {
    const std::string name = ReadName(stream);
    // The value is read before the name is tested, so the one belonging to UnitEnd is consumed
    // too.
    const std::string value = ReadValue(stream);
    if (name.empty() || name == "UnitEnd") break;
    if (!ReadProperty(stream, name, value)) TBase_Frame::ReadProperty(stream, name, value);
  }
  // Returns SelCol from its reading role to the first column. The bounds are applied last, when
  // the edges have their final values.
  SelCol = 0;
  SetBounds(Left, Top, Right, Bottom);
}

bool TMGrid::ReadProperty(TStream*, const std::string& name, const std::string& value) {
  if (name == "ItemCol") {
    // A column outside the table takes the keys that follow it, and drops them.
    const int v = ReadLeadingInt(value);
    // A number of 50 or more becomes ColCount, for which ColumnAt gives null, so the keys of that
    // group are dropped instead of landing in the previous column. A negative number leaves the
    // current group open.
    if (v >= 0) SelCol = std::min(v, ColCount);
    return true;
  }
  if (name == "RowHeight") {
    // A row height of 0 would leave no row and divide by zero: refused.
    const int v = ReadStoredCoord(value);
    if (v > 0) RowHeight = v;
    return true;
  }
  // Before the first ItemCol, false passes the key on to the base class. After it, true is
  // returned even for an unknown key, so that key is ignored.
  if (SelCol < 0) return false;
  ReadColumnProperty(name, value);
  return true;
}

bool TMGrid::ReadColumnProperty(const std::string& name, const std::string& value) {
  GridItemContent* c = ColumnAt(SelCol);
  if (!c) return false;
  const auto n = [&] { return static_cast<int>(ReadLeadingInt(value)); };
  if (name == "AllowEdit") return c->AllowEdit = false, true;
  if (name == "NoPrint") return c->NoPrint = true, true;
  if (name == "FontName") return c->FontName = BoundedFaceName(value), true;
  if (name == "Format") return c->Format = value, true;
  if (name == "Formula") return c->Formula = value, true;
  if (name == "Alias") return c->Alias = value, true;
  if (name == "Field") return c->Field = value, true;
  // Only the upper limit is applied here; ApplyColumnFont raises sizes below 1 when the font is
  // used.
  if (name == "FontSize") return c->FontSize = std::min(n(), kMaxFontPoints), true;
  if (name == "EditWidth") return c->EditWidth = ReadStoredCoord(value), true;
  if (name == "Align") return c->Align = n(), true;
  if (name == "Width") return c->Width = ReadStoredCoord(value), true;
  if (name == "Att") return c->Att = n(), true;
  if (name == "Dot") return c->Dot = n(), true;
  if (name == "FontColor") return c->FontColor = ColorOfText(value), true;
  if (name == "BkColor") return c->BkColor = ColorOfText(value), true;
  if (name == "FontStyles") {
    // Styles are added to those already set, which lets repeated lines build up a combination; an
    // unknown style name is skipped.
    if (value == "fsBold") c->FontStyles |= fsBold;
    else if (value == "fsItalic") c->FontStyles |= fsItalic;
    else if (value == "fsUnderline") c->FontStyles |= fsUnderline;
    return true;
  }
  return false;
}

}  // namespace quillo
