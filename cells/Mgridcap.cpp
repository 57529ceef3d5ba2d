/*
 * Paints either the heading of an amount column or the amount cell itself, chosen by Mode. Paint
 * and PaintPlain share PaintContent, which works in cell coordinates, and Print lays out the same
 * parts again at printer scale. DrawPlaceNames serves both, because it takes the canvas and all
 * its measures as arguments. Print stores the colour choice and the resolution before it draws,
 * and the later steps read them.
 */
#include "cells/Mgridcap.h"

#include "common/numformat.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

// Entry i is worth 10^i 分: 元 at index 2 is 100 分 and 万 at index 6 is 1,000,000 分. DrawPlaceNames
// relies on this order when it fills columns from the right.
const char* const kPlaces[14] = {"分", "角", "元", "十", "百", "千", "万",
                                 "十", "百", "千", "亿", "十", "百", "千"};

}  // namespace

// A mode other than 1 becomes 0, so the drawing code has just two cases to tell apart.
TMGridCap::TMGridCap(const std::string& kindName, int mode, TCanvas* canvas, int left, int top, int right,
                     int bottom)
    : TBase_Frame(canvas, left, top, right, bottom), Mode(mode == 1 ? 1 : 0) {
  UnitName = kindName;
  Caption = G("金额");
  for (int i = 0; i < 14; ++i) PlaceNames[i] = G(kPlaces[i]);
}

// Shrinks the canvas font one size at a time until the first name fits a column, stopping at size
// 5 even if it still does not fit. The first name's width and height then centre all the others.
// The smaller font stays on the canvas afterwards.
void TMGridCap::DrawPlaceNames(TCanvas* canvas, int left, int width, int s, int stripHeight, int column) {
  const std::string& first = PlaceNames[0];
  while (canvas->TextWidth(first) > column) {
    const int size = canvas->FontSize();
    if (size <= 5) break;
    canvas->SetFontSize(size - 1);
  }
  int dx = (column - canvas->TextWidth(first)) / 2;
  if (dx < 0) dx = 0;
  const int gap = stripHeight - canvas->TextHeight(first);
  const int dy = gap > 0 ? gap / 2 : 0;
  for (int i = 0; i < 14; ++i) {
    const long long used = static_cast<long long>(i + 1) * column;
    // Only whole columns get a name: with width 100 and column 30, used runs 30, 60, 90 and stops
    // at 120, so three names are drawn.
    if (used > width) break;
    canvas->TextOut(static_cast<int>(left + width + dx - used), s + dy, PlaceNames[i]);
  }
}

void TMGridCap::PaintContent() {
  if (Mode == 1) {
    const int s = Bottom - GridTitleHeight;
    DrawAmountGrid(Left, s, Right, Bottom);
    ApplyFont(Canvas);
    DrawText(Left, Top, Right, s, Caption, Stretch, Align);
    // The font is applied afresh because DrawPlaceNames shrinks from whatever size the canvas
    // holds.
    ApplyFont(Canvas);
    DrawPlaceNames(Canvas, Left, Width, s, Bottom - s, GridSpace);
    Canvas->Pen.Color = BottomLineColor;
    Canvas->Pen.Width = GridLineWidth;
    Canvas->Pen.Style = TPenStyle::psSolid;
    Canvas->MoveTo(Left, s);
    Canvas->LineTo(Left + Width, s);
  } else {
    DrawAmountGrid(Left, Top, Right, Bottom);
    ApplyFont(Canvas);
    DrawAmountDigits(Left, Top, Right, Bottom, Number);
  }
}

void TMGridCap::Paint() {
  if (Inactive || !Canvas) return;
  PaintBackground();
  PaintContent();
  if (Mode == 0 && !Alias.empty()) {
    Caption = "[" + Alias + "]";
    DrawText(Left, Top, Right, Bottom, Caption, Stretch, Align);
  }
  PaintHandles();
  PaintLines();
}

void TMGridCap::PaintPlain() {
  if (!Canvas) return;
  PaintBackground();
  PaintContent();
  PaintLines();
}

void TMGridCap::Print(TCanvas* canvas, int dpiX, int dpiY, bool colors) {
  if (NoPrint || !canvas) return;
  PrintColors = colors;
  PrintDpiX = dpiX;
  PrintDpiY = dpiY;
  PrintBackground(canvas);
  // Before the last page a LASTPAGE cell skips only its content; background and lines are still
  // printed.
  if (!(HasFormulaItem("LASTPAGE") && PageNumber != PageCount)) {
    const int t = Top - PrintOffsetY, b = Bottom - PrintOffsetY, s = b - GridTitleHeight;
    if (Mode == 1) {
      // Without colours the strip of place names is not printed, so the caption gets the full
      // height.
      int captionBottom = b;
      if (PrintColors) {
        PrintAmountGrid(canvas, Left, s, Right, b);
        ApplyFont(canvas, true);
        DrawPlaceNames(canvas, ScaleX(Left), ScaleX(Width), ScaleY(s), ScaleY(GridTitleHeight), ScaleX(GridSpace));
        canvas->Pen.Color = BottomLineColor;
        canvas->MoveTo(ScaleX(Left), ScaleY(s));
        canvas->LineTo(ScaleX(Left + Width), ScaleY(s));
        captionBottom = s;
      }
      ApplyFont(canvas, PrintColors);
      PrintText(canvas, Left, t, Right, captionBottom, Caption, Stretch, Align);
    } else {
      ApplyFont(canvas, true);
      if (PrintColors) {
        PrintAmountGrid(canvas, Left, t, Right, b);
        PrintAmountDigits(canvas, Left, t, Right, b, Number);
      } else {
        // Without colours the number is printed as ordinary text with two decimals instead of
        // digits in a grid, and Align is not consulted.
        PrintText(canvas, Left, t, Right, b, FormatDecimal(Number, 2), Stretch, 2);
      }
    }
  }
  PrintLines(canvas);
}

}  // namespace quillo
