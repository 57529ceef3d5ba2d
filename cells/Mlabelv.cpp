/*
 * Sets text as a vertical column, one character after another. DrawInBox does the placing for
 * screen and print alike: it measures with ColumnHeight, then draws with DrawColumn. Both walk the
 * text through ForEachChar and must advance by the same amounts, or the middle and bottom
 * alignments would drift. The canvas must already hold the cell font, since measuring and turning
 * start from it.
 */
#include "cells/Mlabelv.h"

#include <algorithm>

#include "platform/base/text.h"

namespace quillo {

namespace {

// Tenths of a degree, negative for clockwise: a quarter turn.
constexpr int kTurned = -900;

// Walks the characters while fn returns true: a byte of 0xA0 or more starts a
// two-byte character (a lone one at the end stands alone).
template <class Fn>
void ForEachChar(const std::string& text, Fn&& fn) {
  for (size_t i = 0; i < text.size();) {
    // The cast matters where char is signed: a byte such as 0xD6 would otherwise be negative and
    // never count as wide.
    const bool wide = static_cast<unsigned char>(text[i]) >= 0xA0 && i + 1 < text.size();
    const size_t n = wide ? 2 : 1;
    if (!fn(text.substr(i, n), wide)) return;
    i += n;
  }
}

}  // namespace

TMLabelV::TMLabelV(const std::string& kindName, TCanvas* canvas, int left, int top, int right, int bottom)
    : TBase_Frame(canvas, left, top, right, bottom) {
  UnitName = kindName;
  Caption = G("竖标签(示例)");
}

void TMLabelV::SetEscapement(TCanvas* canvas, int escapement) {
  TFont f = canvas->Font;
  f.Style &= fsBold | fsItalic | fsUnderline;  // no strike-out
  f.Escapement = escapement;
  canvas->Font = f;
}

// A turned character takes up its width, not its height, along the column. Once the limit is
// passed the result only says "too tall": with characters 20 high and a limit of 50, it returns 60
// after the third, however many follow.
int TMLabelV::ColumnHeight(TCanvas* canvas, const std::string& text, int limit) {
  int h = 0;
  ForEachChar(text, [&](const std::string& ch, bool wide) {
    if (wide) {
      h += canvas->TextHeight(ch);
    } else {
      SetEscapement(canvas, kTurned);
      h += canvas->TextWidth(ch);
      SetEscapement(canvas, 0);
    }
    return h <= limit;
  });
  return h;
}

void TMLabelV::DrawColumn(TCanvas* canvas, int x, int y, const std::string& text) {
  // Characters from the target's bottom edge on are not seen.
  ForEachChar(text, [&](const std::string& ch, bool wide) {
    if (canvas->PastTarget(x, y)) return false;
    if (wide) {
      canvas->TextOut(x, y, ch);
      y += canvas->TextHeight(ch);
    } else {
      SetEscapement(canvas, kTurned);
      const int h = canvas->TextHeight(ch);
      // Turned clockwise, a character extends to the left of its origin, so the origin moves right
      // by its height: with x 10 and h 16 it is drawn at 26 and fills 10 to 26.
      canvas->TextOut(x + h, y, ch);
      y += canvas->TextWidth(ch);
      SetEscapement(canvas, 0);
    }
    return true;
  });
}

void TMLabelV::DrawInBox(TCanvas* canvas, int l, int t, int w, int h, const std::string& text) {
  static const std::string kWide = G("宽");
  const int cw = canvas->TextWidth(kWide);
  const int x = l + std::max(0, (w - cw) / 2);
  // A column taller than the box starts at its top: it is measured no further.
  const int ch = ColumnHeight(canvas, text, h);
  int offset = 0;
  // With h 100 and a column of 60, the middle starts at 20 and the bottom at 40. The lower bound
  // of 0 keeps a column that is too tall from starting above the box.
  if (Align == 1) offset = std::max(0, (h - ch) / 2);
  else if (Align == 2) offset = std::max(0, h - ch);
  DrawColumn(canvas, x, t + offset, text);
}

void TMLabelV::Paint() {
  if (Inactive || !Canvas) return;
  PaintBackground();
  ApplyFont(Canvas);
  DrawInBox(Canvas, Left, Top, Width, Height, Alias.empty() ? Caption : "[" + Alias + "]");
  PaintHandles();
  PaintLines();
}

void TMLabelV::PaintPlain() {
  if (!Canvas) return;
  PaintBackground();
  ApplyFont(Canvas);
  DrawInBox(Canvas, Left, Top, Width, Height, Alias.empty() ? Caption : DisplayText);
  PaintLines();
}

void TMLabelV::Print(TCanvas* canvas, int dpiX, int dpiY, bool colors) {
  if (NoPrint || !canvas) return;
  PrintColors = colors;
  PrintDpiX = dpiX;
  PrintDpiY = dpiY;
  PrintBackground(canvas);
  ApplyFont(canvas, PrintColors);
  // The box is scaled before the call because DrawInBox compares it with text measured in the
  // printer canvas's own pixels.
  DrawInBox(canvas, ScaleX(Left), ScaleY(Top - PrintOffsetY), ScaleX(Width), ScaleY(Height),
            Alias.empty() ? Caption : DisplayText);
  PrintLines(canvas);
}

}  // namespace quillo
