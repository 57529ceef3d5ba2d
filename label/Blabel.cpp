#include "label/Blabel.h"

#include <algorithm>
#include <cstdint>

#include "common/serial.h"
#include "platform/draw/fonts.h"
#include "platform/base/text.h"

namespace quillo {

void SetRotatedFont(TCanvas* canvas, int escapement) {
  // A face name holds at most 31 bytes; a double-byte character is not split.
  if (canvas->Font.Name.size() > kMaxFaceNameBytes) canvas->Font.Name = BoundedFaceName(canvas->Font.Name);
  canvas->Font.Style &= ~static_cast<TFontStyles>(fsStrikeOut);
  canvas->Font.Escapement = escapement;
}

TBLabel::TBLabel(const std::string& kindName, TCanvas* canvas, int left, int top, int right, int bottom)
    : TBaseUnit(canvas, left, top, right, bottom) {
  UnitName = kindName;
  Caption = G("文字");
}

void TBLabel::LayoutHorizontal(TCanvas* c, int l, int t, int r, int b, const std::string& text) {
  if (text.empty()) return;
  const int y = t + std::max(0, (b - t - c->TextHeight(text)) / 2);
  // A text wider than the box starts at its left edge whatever its width.
  const int w = c->TextWidth(text, static_cast<int>(std::clamp<int64_t>(int64_t{r} - l, 0, INT32_MAX - 1) + 1));
  if (!Stretch) {
    int x;
    if (Align == 0)
      x = l;
    else if (Align == 2)
      x = l + std::max(0, r - l - w);
    else
      x = l + std::max(0, (r - l - w) / 2);
    c->TextOut(x, y, text);
    return;
  }
  const int n = static_cast<int>(std::min<size_t>(GbkCharCount(text), INT32_MAX));
  const int gap = n < 2 ? 0 : std::max(0, (r - l - w) / (n - 1));
  int x = l;
  // Characters from the target's right edge on are not seen.
  for (size_t i = 0; i < text.size() && !c->PastTarget(x, y);) {
    const size_t len = GbkCharLen(text, i);
    const std::string ch = text.substr(i, len);
    c->TextOut(x, y, ch);
    x += c->TextWidth(ch) + gap;
    i += len;
  }
}

void TBLabel::LayoutVertical(TCanvas* c, int l, int t, int w, int h, const std::string& text) {
  if (text.empty()) return;
  const int column = c->TextWidth(G("宽"));
  const int xOff = std::max(0, (w - column) / 2);
  // Height of the column: double-byte characters stand upright (their text
  // height), single-byte ones lie turned (their width in the turned font).
  // Once the column is taller than the box, gaps and offsets are 0 whatever
  // follows: the rest is not measured.
  int v = 0, n = 0;
  for (size_t i = 0; i < text.size() && v <= h;) {
    const size_t len = GbkCharLen(text, i);
    const std::string ch = text.substr(i, len);
    ++n;
    if (len == 2) {
      v += c->TextHeight(ch);
    } else {
      SetRotatedFont(c, -900);
      v += c->TextWidth(ch);
      SetRotatedFont(c, 0);
    }
    i += len;
  }
  int yOff = 0, gap = 0;
  if (Stretch) {
    gap = n >= 2 ? std::max(0, (h - v) / (n - 1)) : 0;
  } else if (Align == 1) {
    yOff = std::max(0, (h - v) / 2);
  } else if (Align == 2) {
    yOff = std::max(0, h - v);
  }
  const int x = l + xOff;
  int y = t + yOff;
  // Characters from the target's bottom edge on are not seen.
  for (size_t i = 0; i < text.size() && !c->PastTarget(x, y);) {
    const size_t len = GbkCharLen(text, i);
    const std::string ch = text.substr(i, len);
    i += len;
    if (len == 2) {
      c->TextOut(x, y, ch);
      y += c->TextHeight(ch) + gap;
    } else {
      SetRotatedFont(c, -900);
      c->TextOut(x + c->TextHeight(ch), y, ch);
      y += c->TextWidth(ch) + gap;
      SetRotatedFont(c, 0);
    }
  }
}

void TBLabel::Paint() {
  if (Deleted || !Canvas) return;
  PaintBackground();
  ApplyFont(Canvas);
  if (OrientDown)
    LayoutVertical(Canvas, Left, Top, Right - Left, Bottom - Top, Caption);
  else
    LayoutHorizontal(Canvas, Left, Top, Right, Bottom, Caption);
  PaintSelection();
  PaintLines();
}

void TBLabel::PrintTo(TCanvas* canvas, int dpiX, int dpiY, double leftMM, double topMM) {
  if (Deleted || !canvas) return;
  DpiX = dpiX;
  DpiY = dpiY;
  SetPrintOrigin(leftMM, topMM);
  PrintBackground(canvas);
  const std::string text = (blSeries && SeriesOffset > 0) ? IncSerialText(Caption, SeriesOffset, 0) : Caption;
  ApplyFont(canvas);
  const int l = ScaleX(Left) + OriginX, t = ScaleY(Top) + OriginY;
  if (OrientDown)
    LayoutVertical(canvas, l, t, ScaleX(Width), ScaleY(Height), text);
  else
    LayoutHorizontal(canvas, l, t, ScaleX(Right) + OriginX, ScaleY(Bottom) + OriginY, text);
  PrintLines(canvas);
}

bool TBLabel::SetOrientDown(bool down) {
  if (!Selected()) return false;
  OrientDown = down;
  return true;
}

bool TBLabel::SetCaption(const std::string& text) {
  if (Deleted || !Selected()) return false;
  const bool taken = TBaseUnit::SetCaption(text);
  // The box follows an accepted text only; a bound object keeps its box.
  if (taken && !Stretch && !OrientDown && !text.empty() && Canvas) {
    ApplyFont(Canvas);
    SetBounds(Left, Top, Left + Canvas->TextWidth(text), Bottom);
  }
  return taken;
}

bool TBLabel::FontSizeUpDown(bool up) {
  if (Deleted || !Selected()) return false;
  const bool taken = TBaseUnit::FontSizeUpDown(up);
  if (!Stretch && !OrientDown && !Caption.empty() && Canvas) {
    ApplyFont(Canvas);
    SetBounds(Left, Top, Left + Canvas->TextWidth(Caption), Top + Canvas->TextHeight(Caption));
  }
  return taken;
}

std::string TBLabel::GetCaption() { return Field.empty() ? Caption : Field; }

}  // namespace quillo
