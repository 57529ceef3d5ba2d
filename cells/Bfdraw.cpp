// Drawing pieces every cell kind is built from: scaling to a device, the
// background, the six lines, the selection handles, text in a box (indents,
// alignment, shrinking to fit, word wrap) and the amount-column grid with its
// digits. Design drawing goes to Canvas; printing to a device canvas, scaled
// from 96-dpi design pixels by dpi / 96 and moved up by PrintOffsetY.
#include "cells/Base_frame.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "platform/base/numtext.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

// Paints a cell on its design canvas or prints it on a device canvas, with paired methods that end
// in shared routines for text, grid lines and digits. The design methods pass coordinates as they
// are; the print methods scale them first through ScaleX and ScaleY, so the shared routines work
// in the pixels of the canvas they get. Print stores the resolutions and the colour switch that
// the other print methods read, so it has to run before them. The text methods do not set the
// font; ApplyFont does that beforehand.
constexpr TColor kGroupHandleColor = 0x808080;

// v * dpi / 96 truncated toward zero; a nonzero v never becomes 0.
int ScaleBy(int v, int dpi) {
  // Zero has to leave here, because the rule below that keeps small values alive would turn it
  // into -1.
  if (v == 0) return 0;
  long long r = static_cast<long long>(v) * dpi / 96;
  r = std::clamp<long long>(r, INT_MIN, INT_MAX);
  // A pen of width 1 at 72 dpi gives 72 / 96 = 0 and is raised to 1, so thin lines and indents do
  // not vanish on a coarse device.
  if (r == 0) return v > 0 ? 1 : -1;
  return static_cast<int>(r);
}

const std::string& CircleCross() {
  static const std::string s = G("<○×>");
  return s;
}
const std::string& Circle() {
  static const std::string s = G("○");
  return s;
}
const std::string& Cross() {
  static const std::string s = G("×");
  return s;
}

}  // namespace

int TBase_Frame::ScaleX(int v) { return ScaleBy(v, PrintDpiX); }
int TBase_Frame::ScaleY(int v) { return ScaleBy(v, PrintDpiY); }

// Text drawing can leave the canvas with a smaller size (ShrinkToFit) or a red font (DrawDigits),
// so this is called again before the next text that needs the cell's own font. With withColor
// false the canvas keeps its current font colour.
void TBase_Frame::ApplyFont(TCanvas* canvas, bool withColor) const {
  canvas->Font.Name = FontName;
  if (withColor) canvas->Font.Color = FontColor;
  canvas->Font.Style = FontStyles;
  canvas->Font.Escapement = 0;
  canvas->SetFontSize(FontSize);
}

// ---------------------------------------------------------------- design paint

void TBase_Frame::Paint() {
  if (!Canvas) return;
  PaintBackground();
  // The handles come before the lines, so a border that crosses a handle is drawn over it.
  PaintHandles();
  PaintLines();
}

void TBase_Frame::PaintPlain() {
  if (!Canvas) return;
  PaintBackground();
  PaintLines();
}

void TBase_Frame::PaintBackground() {
  if (!Canvas) return;
  // The pen takes the background colour too, so the rectangle shows no outline of its own.
  Canvas->Pen.Color = BackgroundColor;
  Canvas->Brush.Color = BackgroundColor;
  Canvas->Brush.Style = BackgroundStyle;
  if (BackgroundStyle != TBrushStyle::bsClear) {
    Canvas->Pen.Mode = TPenMode::pmCopy;
    Canvas->Rectangle(Left, Top, Right, Bottom);
  }
}

void TBase_Frame::PaintLines() {
  if (!Canvas) return;
  TCanvas* c = Canvas;
  c->Pen.Mode = TPenMode::pmCopy;
  const auto line = [&](int width, TColor color, TPenStyle style, int x1, int y1, int x2, int y2) {
    // A width of zero or less means the cell does not have this line.
    if (width <= 0) return;
    c->Pen.Width = width;
    c->Pen.Color = color;
    c->Pen.Style = style;
    c->MoveTo(x1, y1);
    c->LineTo(x2, y2);
  };
  line(LeftLineWidth, LeftLineColor, LeftLineStyle, Left, Top, Left, Bottom);
  line(RightLineWidth, RightLineColor, RightLineStyle, Right, Top, Right, Bottom);
  line(TopLineWidth, TopLineColor, TopLineStyle, Left, Top, Right, Top);
  line(BottomLineWidth, BottomLineColor, BottomLineStyle, Left, Bottom, Right, Bottom);
  // The two diagonals come last and lie over the borders where they meet at the corners.
  line(Incline1LineWidth, Incline1LineColor, Incline1LineStyle, Left, Top, Right, Bottom);
  line(Incline2LineWidth, Incline2LineColor, Incline2LineStyle, Left, Bottom, Right, Top);
}

void TBase_Frame::PaintHandles() {
  // Selected 1 shows all eight handles in black; 2 shows only handles 4 to 7, in the group colour.
  // Any other value shows none.
  if (!Canvas || (Selected != 1 && Selected != 2)) return;
  TCanvas* c = Canvas;
  c->Pen.Width = 1;
  c->Pen.Style = TPenStyle::psSolid;
  c->Pen.Color = clBlack;
  c->Pen.Mode = TPenMode::pmCopy;
  c->Brush.Style = TBrushStyle::bsSolid;
  c->Brush.Color = Selected == 1 ? clBlack : kGroupHandleColor;
  for (int i = Selected == 1 ? 0 : 4; i < 8; ++i) {
    const TPoint& p = HandlePoints[i];
    c->Rectangle(p.X - 3, p.Y - 3, p.X + 3, p.Y + 3);
  }
}

// ---------------------------------------------------------------- print

void TBase_Frame::Print(TCanvas* canvas, int dpiX, int dpiY, bool colors) {
  // These three fields stay set after the call, and PrintText and the amount methods depend on
  // them. PrintOffsetY is not touched here and must already hold its value.
  PrintColors = colors;
  PrintDpiX = dpiX;
  PrintDpiY = dpiY;
  PrintBackground(canvas);
  PrintLines(canvas);
}

void TBase_Frame::PrintAlt(TCanvas* canvas, int dpiX, int dpiY, bool colors) {
  // The qualified name binds the call to this class's Print, even where a derived class overrides
  // it.
  TBase_Frame::Print(canvas, dpiX, dpiY, colors);
}

void TBase_Frame::PrintAt(TCanvas*, int, int, int, int, bool) {}

void TBase_Frame::PrintBackground(TCanvas* canvas) {
  if (!canvas) return;
  // Without PrintColors the pen and brush keep the colours the canvas already has; the brush style
  // below still applies.
  if (PrintColors) {
    canvas->Pen.Color = BackgroundColor;
    canvas->Brush.Color = BackgroundColor;
  }
  canvas->Brush.Style = BackgroundStyle;
  if (BackgroundStyle != TBrushStyle::bsClear) {
    canvas->Pen.Mode = TPenMode::pmCopy;
    // The offset is in design pixels, so it is subtracted before scaling: Top 200 with offset 150
    // at 300 dpi gives 50 * 300 / 96 = 156. Each edge is scaled by itself, not as a position plus
    // a size, so cells sharing a design edge also share the device edge.
    canvas->Rectangle(ScaleX(Left), ScaleY(Top - PrintOffsetY), ScaleX(Right), ScaleY(Bottom - PrintOffsetY));
  }
}

void TBase_Frame::PrintSegment(TCanvas* canvas, int x1, int y1, int x2, int y2) {
  canvas->MoveTo(ScaleX(x1), ScaleY(y1 - PrintOffsetY));
  canvas->LineTo(ScaleX(x2), ScaleY(y2 - PrintOffsetY));
}

void TBase_Frame::PrintLines(TCanvas* canvas) {
  if (!canvas) return;
  canvas->Pen.Mode = TPenMode::pmCopy;
  const auto line = [&](int width, TColor color, TPenStyle style, int x1, int y1, int x2, int y2) {
    if (width <= 0) return;
    // The pen width follows the horizontal resolution for all six lines, the horizontal ones
    // included.
    canvas->Pen.Width = ScaleX(width);
    if (PrintColors) canvas->Pen.Color = color;
    canvas->Pen.Style = style;
    PrintSegment(canvas, x1, y1, x2, y2);
  };
  line(LeftLineWidth, LeftLineColor, LeftLineStyle, Left, Top, Left, Bottom);
  line(RightLineWidth, RightLineColor, RightLineStyle, Right, Top, Right, Bottom);
  line(TopLineWidth, TopLineColor, TopLineStyle, Left, Top, Right, Top);
  line(BottomLineWidth, BottomLineColor, BottomLineStyle, Left, Bottom, Right, Bottom);
  line(Incline1LineWidth, Incline1LineColor, Incline1LineStyle, Left, Top, Right, Bottom);
  line(Incline2LineWidth, Incline2LineColor, Incline2LineStyle, Left, Bottom, Right, Top);
}

// ---------------------------------------------------------------- text in a box

int TBase_Frame::ShrinkToFit(TCanvas* canvas, const std::string& text, int full, int64_t limit) const {
  // The largest size below the current one at which the text fits the whole
  // box, never below MinFontSize nor below one point (that floor when it does
  // not fit even there). Widths grow with the size, so the size is found by
  // halving the interval: a few measurements whatever the size.
  const int start = canvas->FontSize(), floor = std::max(MinFontSize, 1);
  // There is no smaller size to try, so the text is only measured and the font size stays as it
  // was.
  if (start <= floor) return canvas->TextWidth(text, limit);
  const auto widthAt = [&](int size) {
    canvas->SetFontSize(size);
    return canvas->TextWidth(text, limit);
  };
  // The search starts one point down because the caller has already measured the current size. The
  // caller tests against the box less both indents, but here the whole box counts: in a box of 100
  // with indent 8, a width of 90 passes 84 and is shrunk, though 90 is below 100.
  int hi = start - 1;
  int w = widthAt(hi);
  if (w <= full || hi == floor) return w;
  // From here the text passes the box at hi.
  int lo = floor;
  int wlo = widthAt(lo);
  // The canvas stays at the floor size, and the width above full sends the caller on to word wrap.
  if (wlo > full) return wlo;
  // It fits at lo and passes at hi.
  while (hi - lo > 1) {
    // With floor 6, start 12 and 8 as the largest fitting size, hi is 11 and lo 6: 8 is tried and
    // fits, then 9 is tried and passes the box, and the loop ends with lo 8.
    const int mid = lo + (hi - lo) / 2;
    w = widthAt(mid);
    if (w <= full) {
      lo = mid;
      wlo = w;
    } else {
      hi = mid;
    }
  }
  // The last size tried may be one that did not fit, so the canvas is set back to lo, the size wlo
  // was measured at.
  canvas->SetFontSize(lo);
  return wlo;
}

void TBase_Frame::DrawText(int left, int top, int right, int bottom, const std::string& text, bool stretch,
                           int align) {
  if (!Canvas) return;
  // The combined mark is drawn as two single characters laid over each other in the same box. Only
  // a text equal to the whole mark is treated so.
  if (text == CircleCross()) {
    DrawTextIn(Canvas, left, top, right, bottom, Circle(), stretch, align, IndentW, IndentH);
    DrawTextIn(Canvas, left, top, right, bottom, Cross(), stretch, align, IndentW, IndentH);
    return;
  }
  DrawTextIn(Canvas, left, top, right, bottom, text, stretch, align, IndentW, IndentH);
}

void TBase_Frame::PrintText(TCanvas* canvas, int left, int top, int right, int bottom, const std::string& text,
                            bool stretch, int align) {
  if (!canvas) return;
  // The box is scaled as given, without PrintOffsetY, unlike in PrintBackground and PrintSegment.
  const int l = ScaleX(left), t = ScaleY(top), r = ScaleX(right), b = ScaleY(bottom);
  const int iw = ScaleX(IndentW), ih = ScaleY(IndentH);
  if (text == CircleCross()) {
    DrawTextIn(canvas, l, t, r, b, Circle(), stretch, align, iw, ih);
    DrawTextIn(canvas, l, t, r, b, Cross(), stretch, align, iw, ih);
    return;
  }
  DrawTextIn(canvas, l, t, r, b, text, stretch, align, iw, ih);
}

void TBase_Frame::DrawTextIn(TCanvas* canvas, int l, int t, int r, int b, const std::string& text, bool stretch,
                             int align, int iw, int ih) {
  if (!canvas || text.empty()) return;
  const int th = canvas->TextHeight(text);
  // Text is centred vertically: height 14 in a box of 20 starts 3 below the top. Text taller than
  // the box starts at its top edge.
  const int y = t + std::max(0, (b - t - th) / 2);
  // A memo wraps inside the indents and ignores both align and stretch; its font is not shrunk.
  if (Att == attMemo) {
    TRect box{l + iw, t + ih, r - iw, b - ih};
    canvas->DrawText(text, box, DT_WORDBREAK);
    return;
  }
  const int full = r - l;
  // Widths past the box's all lead to the same layout: a long text is measured
  // no further.
  const int64_t limit = int64_t{r} - l + 1;
  int w = canvas->TextWidth(text, limit);
  if (!stretch && w > full - 2 * iw) w = ShrinkToFit(canvas, text, full, limit);
  // With stretch the text stays on one line at its full size, even when it is wider than the box.
  if (w <= full || stretch) {
    int x;
    if (align == 0)
      x = l + iw;
    else if (align == 2)
      x = l + std::max(0, full - w) - iw;
    else
      x = l + std::max(0, (full - w) / 2);
    canvas->TextOut(x, y, text);
    return;
  }
  // Even the smallest size is too wide, so the text wraps over the whole box, without indents.
  TRect box{l, t, r, b};
  canvas->DrawText(text, box, DT_WORDBREAK);
}

// ---------------------------------------------------------------- amount columns

void TBase_Frame::DrawAmountGrid(int left, int top, int right, int bottom) {
  if (!Canvas) return;
  Canvas->Pen.Width = GridLineWidth;
  Canvas->Pen.Style = TPenStyle::psSolid;
  DrawAmountLines(Canvas, left, top, right, bottom, GridSpace);
}

void TBase_Frame::PrintAmountGrid(TCanvas* canvas, int left, int top, int right, int bottom) {
  if (!canvas) return;
  canvas->Pen.Width = ScaleX(GridLineWidth);
  canvas->Pen.Style = TPenStyle::psSolid;
  DrawAmountLines(canvas, ScaleX(left), ScaleY(top), ScaleX(right), ScaleY(bottom), ScaleX(GridSpace));
}

// Lines run from the right edge leftwards, one for each multiple of space, at most 15. With width
// 100 and space 8 the last is k = 12, at 96, since 104 would pass the left edge.
void TBase_Frame::DrawAmountLines(TCanvas* canvas, int left, int top, int right, int bottom, int space) {
  if (!canvas) return;
  const long long w = static_cast<long long>(right) - left;
  const long long s = space;
  if (!(s < w)) return;  // not even the right edge and the cents line
  for (int k = 0; k <= 14; ++k) {
    const long long d = k * s;
    if (k >= 2 && !(d < w)) break;
    TColor color = GridColor1;
    if (k == 2) color = GridColor2;
    else if (k == 5 || k == 8 || k == 11 || k == 14) color = GridColor3;
    canvas->Pen.Color = color;
    const int x = static_cast<int>(right - d);
    canvas->MoveTo(x, top);
    canvas->LineTo(x, bottom);
    if (s <= 0) break;  // a zero column width has one line only
  }
}

void TBase_Frame::DrawDigits(TCanvas* canvas, int left, int top, int right, int bottom, double amount,
                             int space) {
  if (!canvas || amount == 0 || !std::isfinite(amount) || space <= 0) return;
  const int w = right - left, h = bottom - top;
  const int th = canvas->TextHeight("8"), tw = canvas->TextWidth("8");
  const int dy = h - th > 0 ? (h - th) / 2 : 0;
  int dx = space - tw > 0 ? (space - tw) / 2 : 0;
  // The extra pixel moves the digit off the grid line at the column's left edge: with space 8 and
  // digit width 6, dx is 1 + 1 = 2.
  dx += 1;
  // The small addend lifts values stored just under their decimal form, such as 1.005, before they
  // are formatted to two decimals.
  std::string digits = FormatFixed(std::fabs(amount) + 1e-8, 2);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  // The digits come from the absolute value, so the red font alone shows the minus sign. It stays
  // on the canvas afterwards.
  if (amount < 0) canvas->Font.Color = clRed;
  const long long n = static_cast<long long>(digits.size());
  // Digits are placed from the last one leftwards: 1234.5 becomes "123450", with 0 in the
  // rightmost column and 5 in the next.
  for (long long k = 0; k < n && (k + 1) * space <= w; ++k) {
    const int x = static_cast<int>(left + w + dx - (k + 1) * space);
    canvas->TextOut(x, top + dy, std::string(1, digits[static_cast<size_t>(n - 1 - k)]));
  }
}

void TBase_Frame::DrawAmountDigits(int left, int top, int right, int bottom, double amount) {
  DrawDigits(Canvas, left, top, right, bottom, amount, GridSpace);
}

void TBase_Frame::DrawAmountDigitsOn(TCanvas* canvas, int left, int top, int right, int bottom, double amount) {
  // The box is already in device pixels here, but the column width is still scaled.
  // PrintAmountGrid scales it the same way, which keeps the digits in their columns.
  DrawDigits(canvas, left, top, right, bottom, amount, ScaleX(GridSpace));
}

void TBase_Frame::PrintAmountDigits(TCanvas* canvas, int left, int top, int right, int bottom, double amount) {
  DrawAmountDigitsOn(canvas, ScaleX(left), ScaleY(top), ScaleX(right), ScaleY(bottom), amount);
}

}  // namespace quillo
