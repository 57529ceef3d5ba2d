/*
 * Keeps a page image and a control sized to show it at a zoom. A new size or scale passes through
 * FitControl, which derives the control's bounds from the bitmap; Paint then stretches the bitmap
 * into whatever bounds resulted, so the area limit needs no special case there.
 */
#include "app/Custompreview.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quillo {

TCustomPreview::TCustomPreview(TCustomControl* parent) : TCustomControl(parent) {
  SetCanFocus(false);
  SetBounds(0, 0, 120, 80);
  Bitmap.SetSize(Width(), Height());
}

int TCustomPreview::ZoomedExtent(int bitmapExtent) const {
  // The product is taken in 64 bits, as it can pass the int range before the division. 100 pixels
  // at 3/2 give 150 + 2 = 152.
  const int64_t v = static_cast<int64_t>(bitmapExtent) * ScaleNum / ScaleDen + 2;
  return static_cast<int>(std::min<int64_t>(v, INT32_MAX));
}

void TCustomPreview::FitControl() {
  int w = ZoomedExtent(Bitmap.Width()), h = ZoomedExtent(Bitmap.Height());
  const long long area = static_cast<long long>(w) * h;
  if (area > MaxControlArea) {
    // Both sides shrink by the same factor, so the page keeps its shape.
    const double f = std::sqrt(static_cast<double>(MaxControlArea) / static_cast<double>(area));
    w = std::max(2, static_cast<int>(w * f));
    h = std::max(2, static_cast<int>(h * f));
  }
  SetBounds(Left(), Top(), w, h);
}

void TCustomPreview::SetSize(int width, int height) {
  Bitmap.SetSize(std::clamp(width, 0, MaxPageSide), std::clamp(height, 0, MaxPageSide));
  FitControl();
}

void TCustomPreview::SetScale(int numerator, int denominator) {
  ScaleNum = std::max(1, numerator);
  ScaleDen = std::max(1, denominator);
  FitControl();
  Paint();
  Invalidate();
}

void TCustomPreview::PrePaint() {
  if (Bitmap.Empty()) return;
  TCanvas& c = Bitmap.Canvas();
  c.Brush = {clWhite, TBrushStyle::bsSolid};
  c.FillRect({0, 0, Bitmap.Width(), Bitmap.Height()});
  c.Brush.Style = TBrushStyle::bsClear;
}

void TCustomPreview::Paint() {
  TCanvas* c = Canvas();
  if (!c->HasTarget()) return;
  const int w = Width(), h = Height();
  c->Pen = {clBlack, 1, TPenStyle::psSolid, TPenMode::pmCopy};
  c->Brush.Style = TBrushStyle::bsClear;
  c->Rectangle(0, 0, w, h);
  // The target leaves out the frame's pixel on each side; at a width or height of 2 or less
  // nothing is left inside.
  if (!Bitmap.Empty() && w > 2 && h > 2) c->StretchDraw({1, 1, w - 1, h - 1}, Bitmap);
}

}  // namespace quillo
