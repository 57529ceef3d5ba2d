// Inside the Qt canvas target (qtcanvas.cpp, qtshapes.cpp, qtglyphs.cpp): the pixel
// rectangle of a canvas rectangle, the painter set-up every operation uses,
// and runs of pixels written straight into a picture.
#pragma once

#include <QPainter>
#include <QRect>
#include <algorithm>
#include <cstring>

#include "platform/draw/canvas.h"

namespace quillo {

// Names of their own (no clash with other files' helpers), used unqualified
// by the files that include this header.
namespace qtcanvas {

inline QRect Normalized(const TRect& r) {
  const int l = std::min(r.Left, r.Right), rr = std::max(r.Left, r.Right);
  const int t = std::min(r.Top, r.Bottom), b = std::max(r.Top, r.Bottom);
  return QRect(l, t, rr - l, b - t);
}

// n pixels of one colour: blocks of four, the last one overlapping the one
// before it, so that even a bar a few pixels wide is a couple of wide stores
// rather than a store per pixel.
inline void FillPixels(QRgb* p, int n, QRgb colour) {
  using Four = QRgb __attribute__((vector_size(4 * sizeof(QRgb))));
  const Four four = {colour, colour, colour, colour};
  if (n >= 4) {
    for (int i = 0; i + 4 <= n; i += 4) std::memcpy(p + i, &four, sizeof four);
    std::memcpy(p + n - 4, &four, sizeof four);
  } else {
    for (int i = 0; i < n; ++i) p[i] = colour;
  }
}

inline void SetupPainter(QPainter& p) {
  // Only when set: every call marks the painter's state changed, and a page
  // brings its whole state up to date again before the next drawing.
  constexpr QPainter::RenderHints kOff =
      QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform;
  if (p.renderHints() & kOff) p.setRenderHints(kOff, false);
}

}  // namespace qtcanvas

using namespace qtcanvas;

}  // namespace quillo
