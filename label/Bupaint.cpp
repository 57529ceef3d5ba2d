// Painting and printing of an object's frame: the background fill, the eight
// border lines, the text drawn into a box (shrunk to fit unless told not to),
// and the amount grid with its digits, on the screen at 96 dpi or on a
// device canvas scaled to its resolution.
#include "label/Baseunit.h"

#include <algorithm>

#include "platform/base/numtext.h"

namespace quillo {

namespace {

void Line(TCanvas* c, int x1, int y1, int x2, int y2) {
  c->MoveTo(x1, y1);
  c->LineTo(x2, y2);
}

}  // namespace

// ---------------------------------------------------------------- painting and printing

void TBaseUnit::ApplyFont(TCanvas* canvas) const {
  canvas->Font.Name = FontName;
  canvas->Font.Color = FontColor;
  canvas->Font.Style = FontStyles;
  canvas->Font.Escapement = 0;
  canvas->SetFontSize(FontSize);
}

// The background goes first because its fill would cover the selection marks and lines drawn after
// it.
void TBaseUnit::Paint() {
  PaintBackground();
  PaintSelection();
  PaintLines();
}

void TBaseUnit::PaintPlain() {
  PaintBackground();
  PaintLines();
}

namespace {

// The box filled with the background. Only the box is filled: the pen the
// canvas holds from earlier drawing is not involved, so a wide pen can never
// spread the fill beyond the box.
void FillBackground(TCanvas* c, TColor color, int style, const TRect& box) {
  // Pen colour and brush are set before the bgClear exit, so even an unfilled object leaves its
  // own colours on the canvas for what is drawn next.
  c->Pen.Color = color;
  c->Brush = {color, BrushStyleValue(style)};
  if (style == bgClear) return;
  c->Pen.Mode = TPenMode::pmCopy;
  c->FillRect(box);
}

// One border or diagonal line with its pen, so that a single loop can draw all six; the end points
// are already in the units of the target canvas.
struct TLineDef {
  int Width;
  TColor Color;
  int Style;
  TPoint From, To;
};

}  // namespace

void TBaseUnit::PaintBackground() {
  if (!Canvas) return;
  FillBackground(Canvas, BackgroundColor, BackgroundStyle, {Left, Top, Right, Bottom});
}

void TBaseUnit::PrintBackground(TCanvas* canvas) {
  if (!canvas) return;
  FillBackground(canvas, BackgroundColor, BackgroundStyle,
                 {ScaleX(Left) + OriginX, ScaleY(Top) + OriginY, ScaleX(Right) + OriginX, ScaleY(Bottom) + OriginY});
}

void TBaseUnit::PaintLines() {
  if (!Canvas) return;
  const TLineDef lines[6] = {
      {LeftLineWidth, LeftLineColor, LeftLineStyle, {Left, Top}, {Left, Bottom}},
      {RightLineWidth, RightLineColor, RightLineStyle, {Right, Top}, {Right, Bottom}},
      {TopLineWidth, TopLineColor, TopLineStyle, {Left, Top}, {Right, Top}},
      {BottomLineWidth, BottomLineColor, BottomLineStyle, {Left, Bottom}, {Right, Bottom}},
      {Incline1LineWidth, Incline1LineColor, Incline1LineStyle, {Left, Top}, {Right, Bottom}},
      {Incline2LineWidth, Incline2LineColor, Incline2LineStyle, {Left, Bottom}, {Right, Top}},
  };
  Canvas->Pen.Mode = TPenMode::pmCopy;
  for (const TLineDef& l : lines) {
    // Width 0 means no line. It must be skipped here, because a pen of width 0 could still draw a
    // thin line.
    if (l.Width <= 0) continue;
    Canvas->Pen.Width = l.Width;
    Canvas->Pen.Color = l.Color;
    Canvas->Pen.Style = PenStyleValue(l.Style);
    Line(Canvas, l.From.X, l.From.Y, l.To.X, l.To.Y);
  }
}

void TBaseUnit::PrintLines(TCanvas* canvas) {
  if (!canvas) return;
  // Most objects have none: nothing to place.
  if (LeftLineWidth < 1 && RightLineWidth < 1 && TopLineWidth < 1 && BottomLineWidth < 1 && Incline1LineWidth < 1 &&
      Incline2LineWidth < 1)
    return;
  // Each edge is scaled on its own, with the same expressions as in PrintBackground, so the lines
  // run exactly along the edges of the printed fill.
  const int l = ScaleX(Left) + OriginX, t = ScaleY(Top) + OriginY;
  const int r = ScaleX(Right) + OriginX, b = ScaleY(Bottom) + OriginY;
  const TLineDef lines[6] = {
      {LeftLineWidth, LeftLineColor, LeftLineStyle, {l, t}, {l, b}},
      {RightLineWidth, RightLineColor, RightLineStyle, {r, t}, {r, b}},
      {TopLineWidth, TopLineColor, TopLineStyle, {l, t}, {r, t}},
      {BottomLineWidth, BottomLineColor, BottomLineStyle, {l, b}, {r, b}},
      {Incline1LineWidth, Incline1LineColor, Incline1LineStyle, {l, t}, {r, b}},
      {Incline2LineWidth, Incline2LineColor, Incline2LineStyle, {l, b}, {r, t}},
  };
  canvas->Pen.Mode = TPenMode::pmCopy;
  for (const TLineDef& ln : lines) {
    if (ln.Width < 1) continue;
    // ScaleX is used for horizontal lines too, so equal line widths give equal pens on all sides.
    canvas->Pen.Width = ScaleX(ln.Width);
    canvas->Pen.Color = ln.Color;
    canvas->Pen.Style = PenStyleValue(ln.Style);
    Line(canvas, ln.From.X, ln.From.Y, ln.To.X, ln.To.Y);
  }
}

// Resolution and origin are stored before anything is drawn, since the scaling and placing in the
// two print steps depend on them. They stay set after the call.
void TBaseUnit::PrintTo(TCanvas* canvas, int dpiX, int dpiY, double leftMM, double topMM) {
  DpiX = dpiX;
  DpiY = dpiY;
  SetPrintOrigin(leftMM, topMM);
  PrintBackground(canvas);
  PrintLines(canvas);
}

void TBaseUnit::DrawTextIn(TCanvas* canvas, int l, int t, int r, int b, const std::string& text, bool noShrink,
                           int align, int indentW, int indentH) {
  if (!canvas) return;
  // Centres the text vertically: a text 16 high in a box 30 high starts at t + 7. A text taller
  // than the box starts at its top edge.
  const int y = t + std::max(0, (b - t - canvas->TextHeight(text)) / 2);
  const int avail = r - l - 2 * indentW;
  // Widths past the box's all lead to the same layout: a long text is measured
  // no further.
  const int64_t limit = std::max<int64_t>(int64_t{r} - l, avail) + 1;
  // The limit is one more than the larger of the two widths, so a measurement cut off there still
  // counts as too wide in the comparisons below.
  int w = canvas->TextWidth(text, limit);
  if (!noShrink) {
    // Shrinks one point at a time until the text fits or size 8 is reached; a font that starts at
    // 8 or less is not reduced. The smaller size stays on the canvas, so the font has to be
    // applied again before the next text.
    while (avail < w && canvas->FontSize() > 8) {
      canvas->SetFontSize(canvas->FontSize() - 1);
      w = canvas->TextWidth(text, limit);
    }
    // Still too wide at the smallest size: the text is wrapped inside the indented box, and
    // neither align nor the centred y is used.
    if (avail < w) {
      TRect rc{l + indentW, t + indentH, r - indentW, b - indentH};
      canvas->DrawText(text, rc, DT_WORDBREAK);
      return;
    }
  }
  int x;
  // For a box 100 wide, a text 40 wide and an indent of 2, x is l + 2 for align 0, l + 58 for
  // align 2 and l + 30 for other values.
  if (align == 0)
    x = l + indentW;
  else if (align == 2)
    x = l + std::max(0, r - l - w) - indentW;
  else
    x = l + std::max(0, (r - l - w) / 2);
  canvas->TextOut(x, y, text);
}

void TBaseUnit::DrawText(int l, int t, int r, int b, const std::string& text, bool noShrink, int align) {
  DrawTextIn(Canvas, l, t, r, b, text, noShrink, align, IndentW, IndentH);
}

void TBaseUnit::PrintText(TCanvas* canvas, int l, int t, int r, int b, const std::string& text, bool noShrink,
                          int align) {
  DrawTextIn(canvas, ScaleX(l), ScaleY(t), ScaleX(r), ScaleY(b), text, noShrink, align, ScaleX(IndentW),
             ScaleY(IndentH));
}

// ---------------------------------------------------------------- amount grid and digits

void TBaseUnit::DrawAmountLines(TCanvas* canvas, int l, int t, int r, int b, int s) {
  if (!canvas) return;
  const int w = r - l;
  auto at = [&](int d, TColor color) {
    // Distances count from the right edge, where the last digit stands. A line that would fall on
    // or beyond the left edge is left out, so narrow boxes get fewer columns.
    if (d >= w) return;
    canvas->Pen.Color = color;
    Line(canvas, r - d, t, r - d, b);
  };
  if (s < w) {
    at(0, GridColor1);
    at(s, GridColor1);
  }
  // AmountDigits drops the decimal point and writes two decimals, so this line, two columns from
  // the right, stands in its place.
  at(2 * s, GridColor2);
  for (int k : {3, 4, 6, 7, 9, 10, 12, 13}) at(k * s, GridColor1);
  // After the two decimals, these lines close each group of three whole digits: 5 is the thousands
  // mark, 8 the millions mark.
  for (int k : {5, 8, 11, 14}) at(k * s, GridColor3);
}

void TBaseUnit::DrawAmountGrid(int l, int t, int r, int b) {
  if (!Canvas) return;
  // DrawAmountLines sets only the pen colour, so width and style must be set before it is called.
  Canvas->Pen.Width = GridLineWidth;
  Canvas->Pen.Style = TPenStyle::psSolid;
  DrawAmountLines(Canvas, l, t, r, b, GridSpace);
}

void TBaseUnit::PrintAmountGrid(TCanvas* canvas, int l, int t, int r, int b) {
  if (!canvas) return;
  canvas->Pen.Width = ScaleX(GridLineWidth);
  canvas->Pen.Style = TPenStyle::psSolid;
  DrawAmountLines(canvas, ScaleX(l), ScaleY(t), ScaleX(r), ScaleY(b), ScaleX(GridSpace));
}

namespace {

void AmountDigits(TCanvas* c, int l, int t, int r, int b, double v, int s) {
  // Zero leaves the grid empty instead of showing 000.
  if (!c || v == 0) return;
  int dy = b - t - c->TextHeight("8");
  dy = dy <= 0 ? 0 : dy / 2;
  int dx = s - c->TextWidth("8");
  dx = dx <= 0 ? 0 : dx / 2;
  // The column's left grid line lies at r - k * s; the extra pixel moves the digit off it.
  dx += 1;
  std::string text;
  if (v > 0) {
    // The small addition lifts values that binary storage puts just below a half: 1.005 is held as
    // slightly less, yet comes out as 1.01.
    text = FormatFixed(v + 1e-8, 2);
  } else {
    text = FormatFixed(-v - 1e-8, 2);
    // A negative amount is shown in red without a minus sign. The colour stays in the canvas font
    // afterwards.
    c->Font.Color = 255;
  }
  std::string digits;
  for (char ch : text)
    if (ch != '.') digits += ch;
  // Each digit in its own grid column, from the right; written as one text,
  // its digits from left to right.
  const int width = r - l;
  std::vector<TTextPiece> pieces;
  for (int k = 1; k <= static_cast<int>(digits.size()); ++k) {
    // Stops at the first column that does not fit whole into the box. The product is taken in 64
    // bits so that a large spacing cannot overflow it.
    if (static_cast<long long>(k) * s > width) break;
    // For 123.45 the digits are 12345: k = 1 puts the 5 at r - s + dx, and k = 5 puts the 1 at r -
    // 5 * s + dx.
    pieces.push_back({r - k * s + dx, std::string(1, digits[digits.size() - k])});
  }
  std::reverse(pieces.begin(), pieces.end());
  c->TextOut(t + dy, pieces);
}

}  // namespace

void TBaseUnit::DrawAmountDigits(int l, int t, int r, int b, double value) {
  AmountDigits(Canvas, l, t, r, b, value, GridSpace);
}

// The box is already in device units here and only the column spacing is scaled; PrintAmountDigits
// scales the box first and then comes through here.
void TBaseUnit::DrawAmountDigitsOn(TCanvas* canvas, int l, int t, int r, int b, double value) {
  AmountDigits(canvas, l, t, r, b, value, ScaleX(GridSpace));
}

void TBaseUnit::PrintAmountDigits(TCanvas* canvas, int l, int t, int r, int b, double value) {
  DrawAmountDigitsOn(canvas, ScaleX(l), ScaleY(t), ScaleX(r), ScaleY(b), value);
}

}  // namespace quillo
