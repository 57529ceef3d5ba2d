// TMGrid: the design drawing (column layout, captions, the selected column),
// the page drawing of the rows from TopRow, printing the rows of one page
// from PageFirstRow or one row per dataset record, and the page positions the
// views lay out and print pages with. Columns are walked from Left, each
// starting where the previous one ended; exactly the fitting columns are drawn.
#include "cells/Mgrid.h"

#include <algorithm>
#include <climits>

#include "common/numformat.h"
#include "platform/draw/fonts.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

// Rows of a dataset beyond this y (in design pixels) are not printed.
constexpr long long kMaxRowY = 1LL << 30;

// Walks the cells of the fitting columns in up to VisibleRows used rows from
// firstRow, each row RowHeight below the last from Top and each column
// starting where the previous one ended: fn(col, cell, row, x0, y, x1), the
// cell as CellAt gives it.
template <class Fn>
void ForPageCells(TMGrid* grid, int firstRow, Fn&& fn) {
  // The row loop is bounded by VisibleRows, so the initial -1 would draw nothing; the range is
  // worked out here on first use.
  if (grid->VisibleCols == -1 || grid->VisibleRows == -1) grid->UpdateVisibleRange();
  const int n = grid->GetFitColumnCount();
  for (int i = 0; firstRow + i < grid->UsedRows && i < grid->VisibleRows; ++i) {
    const int row = firstRow + i;
    // A negative firstRow skips slots without closing the gap: with firstRow -2, row 0 comes at i
    // = 2, two row heights below Top. Together with the RowCount check and n staying within
    // ColCount, this keeps the pair inside what CellAt accepts, so the callbacks can dereference
    // the cell pointer without a test.
    if (row < 0) continue;
    if (row >= grid->RowCount) break;
    const int y = grid->Top + i * grid->RowHeight;
    int x = grid->Left;
    for (int c = 0; c < n; ++c) {
      const GridItemContent& col = grid->Columns[static_cast<size_t>(c)];
      const int x0 = x;
      x += col.Width;
      fn(col, grid->CellAt(c, row), row, x0, y, x);
    }
  }
}

}  // namespace

// Loads the canvas font from a column before one of its values or captions is drawn. Without
// withColor the font colour already on the canvas stays in use. Escapement is reset so that an
// angle left by earlier drawing cannot tilt the text.
void TMGrid::ApplyColumnFont(TCanvas* canvas, const GridItemContent& col, bool withColor) const {
  canvas->Font.Name = col.FontName;
  if (withColor) canvas->Font.Color = col.FontColor;
  canvas->Font.Style = col.FontStyles;
  canvas->Font.Escapement = 0;
  // The column keys are read without a range check: the size is bounded here.
  canvas->SetFontSize(std::clamp(col.FontSize, 1, kMaxFontPoints));
}

// Gives the text of a cell that is not an amount, and may change the font colour as a side effect.
// It must therefore run after ApplyColumnFont, which sets the column's colour again for the next
// cell, and before the text is drawn.
std::string TMGrid::CellText(const GridItemContent& col, const GridCellContent& cell, int row, bool colors,
                             TCanvas* canvas) const {
  // The column index is recovered from the address, so col has to be an element of Columns; a copy
  // would give a meaningless index.
  const int column = static_cast<int>(&col - Columns.data());
  if (col.Att == attRowNumber) return IntToStr(row + 1);
  if (col.Att == attNumber) {
    // In colour, red replaces the minus sign: -12.5 is formatted as 12.5 in red. Without colour
    // the sign is kept, since it is then the sole mark of a negative value.
    if (cell.Number < 0 && colors) {
      canvas->Font.Color = clRed;
      return FormatColumnNumber(-cell.Number, column);
    }
    return FormatColumnNumber(cell.Number, column);
  }
  return cell.DisplayText;
}

// ---------------------------------------------------------------- design and page drawing

void TMGrid::PaintBackground() { PaintColumnBackgrounds(GetShownHeight()); }

// Fills the fitting columns over height h. White columns are skipped but still advance x. The pen
// takes the fill colour so that the rectangle shows no outline of its own.
void TMGrid::PaintColumnBackgrounds(int h) {
  if (!Canvas) return;
  Canvas->Brush.Style = TBrushStyle::bsSolid;
  Canvas->Pen.Mode = TPenMode::pmCopy;
  const int n = GetFitColumnCount();
  int x = Left;
  for (int c = 0; c < n; ++c) {
    const GridItemContent& col = Columns[static_cast<size_t>(c)];
    if (col.BkColor != clWhite) {
      Canvas->Pen.Color = col.BkColor;
      Canvas->Brush.Color = col.BkColor;
      Canvas->Rectangle(x, Top, x + col.Width, Top + h);
    }
    x += col.Width;
  }
  // The brush is left clear so that shapes and text drawn next do not fill over the column
  // colours.
  Canvas->Brush.Style = TBrushStyle::bsClear;
}

// Uses Canvas without a test, so callers check it first, as Paint and PaintPlain do. The amount
// grid is drawn first, which puts the row and column lines on top of it.
void TMGrid::PaintInnerLines() {
  const int shownH = GetShownHeight(), shownW = GetShownWidth();
  const int n = GetFitColumnCount();
  // Amount-column lines.
  int x = Left;
  for (int c = 0; c < n; ++c) {
    const GridItemContent& col = Columns[static_cast<size_t>(c)];
    if (col.Att == attAmount) DrawAmountGrid(x, Top, x + col.Width, Top + shownH);
    x += col.Width;
  }
  // Lines between rows.
  if (Incline1LineWidth > 0 && RowHeight > 0) {
    Canvas->Pen.Width = Incline1LineWidth;
    Canvas->Pen.Color = Incline1LineColor;
    Canvas->Pen.Style = Incline1LineStyle;
    for (int k = 1; k <= MaxRowLines; ++k) {
      // The product is taken in 64 bits because k can reach MaxRowLines with a large RowHeight. A
      // line that would land on Bottom is left out: with Top 0, Bottom 100 and RowHeight 25, lines
      // are drawn at 25, 50 and 75.
      const long long y = Top + static_cast<long long>(k) * RowHeight;
      if (y >= Bottom) break;
      Canvas->MoveTo(Left, static_cast<int>(y));
      Canvas->LineTo(Left + shownW, static_cast<int>(y));
    }
  }
  // Lines between columns.
  if (Incline2LineWidth > 0) {
    Canvas->Pen.Width = Incline2LineWidth;
    Canvas->Pen.Color = Incline2LineColor;
    Canvas->Pen.Style = Incline2LineStyle;
    x = Left;
    // The walk covers the whole column table and ends at Right rather than at the fitting count,
    // so the edge after the last fitting column also gets a line when it falls short of Right.
    for (int c = 0; c < ColCount; ++c) {
      x += Columns[static_cast<size_t>(c)].Width;
      if (x >= Right) break;
      Canvas->MoveTo(x, Top);
      Canvas->LineTo(x, Top + shownH);
    }
  }
}

// Draws the outer frame for both screen and print. Coordinates and h are in design pixels in
// either case and are scaled here when print is set, so callers must not scale them first. The
// right side is placed at the end of the fitting columns, which can be left of Right.
void TMGrid::PaintFrame(TCanvas* canvas, int h, bool print) {
  if (!canvas) return;
  const int w = GetShownWidth();
  canvas->Pen.Mode = TPenMode::pmCopy;
  // This black holds for the four sides when PrintColors is off, because the helper below then
  // leaves the pen colour alone.
  if (print) canvas->Pen.Color = clBlack;
  const auto line = [&](int width, TColor color, TPenStyle style, int x1, int y1, int x2, int y2) {
    // A side with width 0 is switched off; the other sides are unaffected.
    if (width <= 0) return;
    canvas->Pen.Width = print ? ScaleX(width) : width;
    if (!print || PrintColors) canvas->Pen.Color = color;
    canvas->Pen.Style = style;
    if (print) {
      canvas->MoveTo(ScaleX(x1), ScaleY(y1));
      canvas->LineTo(ScaleX(x2), ScaleY(y2));
    } else {
      canvas->MoveTo(x1, y1);
      canvas->LineTo(x2, y2);
    }
  };
  line(LeftLineWidth, LeftLineColor, LeftLineStyle, Left, Top, Left, Top + h);
  line(RightLineWidth, RightLineColor, RightLineStyle, Left + w, Top, Left + w, Top + h);
  line(TopLineWidth, TopLineColor, TopLineStyle, Left, Top, Left + w, Top);
  line(BottomLineWidth, BottomLineColor, BottomLineStyle, Left, Top + h, Left + w, Top + h);
}

void TMGrid::PaintLines() { PaintFrame(Canvas, GetShownHeight(), false); }

// Draws the designer's view, which shows captions in the first row instead of cell values.
// Backgrounds come first because they are solid rectangles, and the selection comes last because
// it inverts what is already on the canvas.
void TMGrid::Paint() {
  if (Inactive || !Canvas) return;
  PaintBackground();
  PaintInnerLines();
  // Column captions in the first row.
  static const std::string kDi = G("第"), kLie = G("列");
  const int n = GetFitColumnCount();
  int x = Left;
  for (int c = 0; c < n; ++c) {
    const GridItemContent& col = Columns[static_cast<size_t>(c)];
    ApplyColumnFont(Canvas, col, true);
    // A column without an alias is captioned by its position counted from 1, so column 0 reads
    // "第1列"; an alias "qty" reads "[qty]".
    const std::string caption = col.Alias.empty() ? kDi + IntToStr(c + 1) + kLie : "[" + col.Alias + "]";
    DrawText(x, Top, x + col.Width, Top + RowHeight, caption, Stretch, col.Align);
    x += col.Width;
  }
  PaintHandles();
  PaintLines();
  // The selected column: its two resize handles, and the column inverted.
  if (Selected == 1 && ColumnAt(SelCol)) {
    // ColumnAt has confirmed that SelCol is inside the table, which makes the direct indexing of
    // Columns below valid. SelCol is a public field and can also hold -1 or ColCount during
    // reading.
    TCanvas* cv = Canvas;
    cv->Brush.Style = TBrushStyle::bsSolid;
    cv->Brush.Color = clBlack;
    cv->Pen = {clBlack, 1, TPenStyle::psSolid, TPenMode::pmCopy};
    // One handle sits on the column's right edge halfway down the first row, the other on the
    // first row's lower edge at the column's middle. With Left and Top 0, widths of 80, RowHeight
    // 25 and SelCol 1, their centres are (160, 12) and (120, 25).
    const int wx = ColRight(SelCol), wy = Top + RowHeight / 2;
    const int colLeft = ColLeft(SelCol), colWidth = Columns[static_cast<size_t>(SelCol)].Width;
    const int hx = colLeft + colWidth / 2, hy = Top + RowHeight;
    cv->Rectangle(wx - 3, wy - 3, wx + 3, wy + 3);
    cv->Rectangle(hx - 3, hy - 3, hx + 3, hy + 3);
    // pmNot flips the pixels below instead of painting over them, and the brush is still solid, so
    // the whole column area is inverted and not just its outline. The mode must go back to pmCopy
    // afterwards or later drawing would invert too.
    cv->Pen.Mode = TPenMode::pmNot;
    cv->Rectangle(colLeft, Top, colLeft + colWidth, Bottom);
    cv->Pen.Mode = TPenMode::pmCopy;
  }
}

void TMGrid::PaintRows() {
  ForPageCells(this, TopRow, [&](const GridItemContent& col, const GridCellContent* at, int row, int x0, int y,
                                 int x1) {
    const GridCellContent& cell = *at;
    // The font is set anew for each cell because CellText may have turned the previous one red.
    ApplyColumnFont(Canvas, col, true);
    if (col.Att == attAmount)
      DrawAmountDigits(x0, y, x1, y + RowHeight, cell.Number);
    else
      DrawText(x0, y, x1, y + RowHeight, CellText(col, cell, row, true, Canvas), Stretch, col.Align);
  });
}

// Draws the grid with its values but without captions, handles or selection. The order matters:
// solid backgrounds would hide anything drawn before them, and the frame goes over the ends of the
// inner lines.
void TMGrid::PaintPlain() {
  if (!Canvas) return;
  PaintBackground();
  PaintInnerLines();
  PaintRows();
  PaintLines();
}

// ---------------------------------------------------------------- printing

void TMGrid::PrintColumnBackgrounds(TCanvas* canvas, int h) {
  // Added in 64 bits because PrintDataSet can pass an h of up to half the int range.
  const long long yEnd = static_cast<long long>(Top) + h;
  const int n = GetFitColumnCount();
  canvas->Brush.Style = TBrushStyle::bsSolid;
  canvas->Pen.Mode = TPenMode::pmCopy;
  int x = Left;
  for (int c = 0; c < n; ++c) {
    const GridItemContent& col = Columns[static_cast<size_t>(c)];
    if (col.BkColor != clWhite) {
      if (PrintColors) {
        canvas->Pen.Color = col.BkColor;
        canvas->Brush.Color = col.BkColor;
      }
      canvas->Rectangle(ScaleX(x), ScaleY(Top), ScaleX(x + col.Width), ScaleY(static_cast<int>(yEnd)));
    }
    x += col.Width;
  }
  canvas->Brush.Style = TBrushStyle::bsClear;
}

// The print form of PaintInnerLines, measured by the height passed in instead of by Bottom, so a
// short last page or a dataset gets lines just as far as its rows.
void TMGrid::PrintInnerLines(TCanvas* canvas, int h) {
  const long long yEnd = static_cast<long long>(Top) + h;
  const int n = GetFitColumnCount();
  int x = Left;
  // Amount-column lines, only in colour.
  if (PrintColors) {
    for (int c = 0; c < n; ++c) {
      const GridItemContent& col = Columns[static_cast<size_t>(c)];
      if (col.Att == attAmount) PrintAmountGrid(canvas, x, Top, x + col.Width, static_cast<int>(yEnd));
      x += col.Width;
    }
  }
  // Lines between rows.
  if (Incline1LineWidth > 0 && RowHeight > 0) {
    canvas->Pen.Width = ScaleX(Incline1LineWidth);
    if (PrintColors) canvas->Pen.Color = Incline1LineColor;
    canvas->Pen.Style = Incline1LineStyle;
    const int shownW = GetShownWidth();
    for (int k = 1; k <= MaxRowLines; ++k) {
      const long long y = Top + static_cast<long long>(k) * RowHeight;
      // A line on the end itself is still drawn, unlike on screen: with Top 0, h 75 and RowHeight
      // 25, lines fall at 25, 50 and 75.
      if (y > yEnd) break;
      canvas->MoveTo(ScaleX(Left), ScaleY(static_cast<int>(y)));
      canvas->LineTo(ScaleX(Left + shownW), ScaleY(static_cast<int>(y)));
    }
  }
  // Lines between columns.
  if (Incline2LineWidth > 0) {
    canvas->Pen.Width = ScaleX(Incline2LineWidth);
    if (PrintColors) canvas->Pen.Color = Incline2LineColor;
    canvas->Pen.Style = Incline2LineStyle;
    x = Left;
    for (int c = 0; c < ColCount; ++c) {
      x += Columns[static_cast<size_t>(c)].Width;
      if (x >= Right) break;
      canvas->MoveTo(ScaleX(x), ScaleY(Top));
      canvas->LineTo(ScaleX(x), ScaleY(static_cast<int>(yEnd)));
    }
  }
}

// Takes no colour argument: this and PrintLines use the PrintColors value left by the latest Print
// or PrintDataSet, so that setting has to be in place before they are called.
void TMGrid::PrintBackground(TCanvas* canvas) {
  if (!canvas) return;
  PrintColumnBackgrounds(canvas, GetPrintedHeight());
}

void TMGrid::PrintLines(TCanvas* canvas) { PaintFrame(canvas, GetPrintedHeight(), true); }

// Prints the page that starts at PageFirstRow, which GotoPage sets. The colour choice and
// resolution are stored in members first because the helpers read their settings from there. The
// grid's own NoPrint leaves out backgrounds, lines and frame, while the cell values are still
// printed.
void TMGrid::Print(TCanvas* canvas, int dpiX, int dpiY, bool colors) {
  if (!canvas) return;
  PrintColors = colors;
  PrintDpiX = dpiX;
  PrintDpiY = dpiY;
  const int h = GetPrintedHeight();
  if (!NoPrint) {
    PrintColumnBackgrounds(canvas, h);
    PrintInnerLines(canvas, h);
  }
  ForPageCells(this, PageFirstRow, [&](const GridItemContent& col, const GridCellContent* at, int row, int x0,
                                       int y, int x) {
    // A column's NoPrint hides its values only. ForPageCells has already counted its width, so the
    // columns to its right keep their places.
    if (col.NoPrint) return;
    const GridCellContent& cell = *at;
    ApplyColumnFont(canvas, col, PrintColors);
    if (col.Att == attAmount) {
      // The ruled amount grid is printed only in colour, so separate digits would have no boxes to
      // stand in otherwise. The amount then becomes plain text with two decimals, using alignment
      // 2 in place of the column's own.
      if (PrintColors)
        PrintAmountDigits(canvas, x0, y, x, y + RowHeight, cell.Number);
      else
        PrintText(canvas, x0, y, x, y + RowHeight, FormatDecimal(cell.Number, 2), Stretch, 2);
    } else {
      PrintText(canvas, x0, y, x, y + RowHeight, CellText(col, cell, row, PrintColors, canvas), Stretch,
                col.Align);
    }
  });
  if (!NoPrint) PaintFrame(canvas, h, true);
}

// Prints one row per record straight from the dataset, without touching Cells or PageFirstRow and
// without splitting into pages. A null dataset still gives the backgrounds, lines and frame.
void TMGrid::PrintDataSet(TDataSet* dataset, TCanvas* canvas, int dpiX, int dpiY, bool colors) {
  if (!canvas) return;
  PrintColors = colors;
  PrintDpiX = dpiX;
  PrintDpiY = dpiY;
  // The height follows UsedRows, not the number of records, so the caller's UsedRows decides how
  // far backgrounds and frame reach. Clamping to half the int range leaves room for adding Top
  // later.
  const int h = static_cast<int>(std::clamp<long long>(static_cast<long long>(UsedRows) * RowHeight, INT_MIN / 2,
                                                       INT_MAX / 2));
  if (!NoPrint) {
    PrintColumnBackgrounds(canvas, h);
    PrintInnerLines(canvas, h);
  }
  if (dataset) {
    // A number from an integer or float field, a text from a string or memo
    // field; 0 and "" for a missing field or another type.
    const auto number = [&](const std::string& field) {
      const TField* f = dataset->FindField(field);
      if (!f) return 0.0;
      switch (f->DataType) {
        case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
        case ftFloat: case ftCurrency: case ftBCD:
          return f->AsFloat();
        default:
          return 0.0;
      }
    };
    const auto text = [&](const std::string& field) {
      const TField* f = dataset->FindField(field);
      if (!f) return std::string();
      switch (f->DataType) {
        case ftString: case ftFixedChar: case ftWideString: case ftMemo: case ftFmtMemo:
          return f->AsString();
        default:
          return std::string();
      }
    };
    static const std::string kItemNo = G("商品号 ");
    const int n = GetFitColumnCount();
    const int half = RowHeight / 2;
    // Rewinds the dataset, so printing does not depend on where its cursor stood; the cursor is
    // moved by this method and not put back.
    dataset->First();
    for (long long i = 0; !dataset->Eof(); ++i, dataset->Next()) {
      // The limit keeps y and the row's lower edge within int. With Top 0 and RowHeight 25, the
      // last row printed is i = 42949672, at y = 1073741800.
      const long long y64 = Top + i * RowHeight;
      if (y64 > kMaxRowY) break;
      const int y = static_cast<int>(y64);
      // Reset for each record and set by the first printed two-line column. Text and number
      // columns to the right of it then use the lower half of the row, level with its second line;
      // columns to its left keep the full height.
      bool twoLine = false;
      int x = Left;
      for (int c = 0; c < n; ++c) {
        const GridItemContent& col = Columns[static_cast<size_t>(c)];
        const int x0 = x;
        x += col.Width;
        if (col.NoPrint) continue;
        ApplyColumnFont(canvas, col, PrintColors);
        switch (col.Att) {
          case attBarcodeName:
          case attNumberName:
          case attNameBarcode:
          case attNameNumber: {
            // These kinds read fixed dataset fields and ignore col.Field. With RowHeight 25, half
            // is 12, so the upper line gets 12 pixels and the lower one 13.
            twoLine = true;
            std::string upper, lower;
            if (col.Att == attBarcodeName) {
              upper = kItemNo + text("i_barcode");
              lower = text("i_name");
            } else if (col.Att == attNumberName) {
              upper = kItemNo + text("i_no");
              lower = text("i_name");
            } else {
              upper = text("i_name");
              lower = text(col.Att == attNameBarcode ? "i_barcode" : "i_no");
            }
            PrintText(canvas, x0, y, x, y + half, upper, true, col.Align);
            PrintText(canvas, x0, y + half, x, y + RowHeight, lower, Stretch, col.Align);
            break;
          }
          case attAmount: {
            const double v = number(col.Field);
            if (PrintColors)
              PrintAmountDigits(canvas, x0, y, x, y + RowHeight, v);
            else
              PrintText(canvas, x0, y, x, y + RowHeight, FormatDecimal(v, 2), Stretch, 2);
            break;
          }
          case attRowNumber:
            // Counts records from the start of the dataset, beginning at 1.
            PrintText(canvas, x0, y, x, y + RowHeight, IntToStr(i + 1), Stretch, col.Align);
            break;
          default: {
            std::string t;
            if (col.Att == attNumber) {
              const double v = number(col.Field);
              if (v < 0 && PrintColors) {
                canvas->Font.Color = clRed;
                t = FormatColumnNumber(-v, c);
              } else {
                t = FormatColumnNumber(v, c);
              }
            } else {
              t = text(col.Field);
            }
            PrintText(canvas, x0, twoLine ? y + half : y, x, y + RowHeight, t, Stretch, col.Align);
            break;
          }
        }
      }
    }
  }
  if (!NoPrint) PaintFrame(canvas, h, true);
}

// ---------------------------------------------------------------- pages of rows

int TMGrid::GetPageCount() const {
  // Covers both a grid with no fitting row and the -1 of a range not yet computed, and avoids
  // dividing by zero.
  if (VisibleRows <= 0) return 1;
  if (UsedRows <= 0) return 0;
  // Rounds up so that a part-filled page counts: 45 used rows at 20 per page give (45 + 19) / 20 =
  // 3.
  return (UsedRows + VisibleRows - 1) / VisibleRows;
}

// Follows TopRow, the scroll position, and not the PageFirstRow that GotoPage moves. With 20
// visible rows, TopRow 40 is page 3.
int TMGrid::GetCurPage() const { return VisibleRows > 0 ? TopRow / VisibleRows + 1 : 1; }

// Chooses the page that Print starts from, counted from 1: with 20 visible rows, page 3 sets
// PageFirstRow to 40. Pages below 1 go to the first row, while a page starting past the row table
// leaves the position unchanged. The limit is RowCount, not UsedRows, so a page without used rows
// can be chosen.
void TMGrid::GotoPage(int page) {
  if (page < 1) {
    PageFirstRow = 0;
    return;
  }
  const long long first = static_cast<long long>(page - 1) * VisibleRows;
  if (first >= 0 && first < RowCount) PageFirstRow = static_cast<int>(first);
}

// With AutoEnd the page ends at the last used row: 45 used rows, PageFirstRow 40 and RowHeight 25
// give 5 * 25 = 125. Otherwise a page has its full height however few rows it holds.
int TMGrid::GetPrintedHeight() const {
  const int rest = UsedRows - PageFirstRow;
  if (AutoEnd && rest < VisibleRows) return rest * RowHeight;
  return GetShownHeight();
}

// The blank space below the rows of the current print page, whether or not AutoEnd is set. In a
// grid of 20 rows of 25 with 5 rows left, that is 500 - 125 = 375.
int TMGrid::GetUnusedPageHeight() const {
  const int rest = UsedRows - PageFirstRow;
  if (rest >= VisibleRows) return 0;
  return GetShownHeight() - rest * RowHeight;
}

// Counts from row 0 without regard to pages, so the result is negative once the used rows exceed
// one page.
int TMGrid::GetUnusedHeight() const { return GetShownHeight() - UsedRows * RowHeight; }

}  // namespace quillo
