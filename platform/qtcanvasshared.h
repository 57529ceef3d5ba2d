// Inside the Qt canvas target (qtcanvas.cpp and qtshapes.cpp): the pixel
// rectangle of a canvas rectangle and the painter set-up every operation uses.
#pragma once

#include <QPainter>
#include <QRect>
#include <algorithm>

#include "platform/canvas.h"

namespace quillo {

// Names of their own (no clash with other files' helpers), used unqualified
// by the files that include this header.
namespace qtcanvas {

inline QRect Normalized(const TRect& r) {
  const int l = std::min(r.Left, r.Right), rr = std::max(r.Left, r.Right);
  const int t = std::min(r.Top, r.Bottom), b = std::max(r.Top, r.Bottom);
  return QRect(l, t, rr - l, b - t);
}

inline void SetupPainter(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

}  // namespace qtcanvas

using namespace qtcanvas;

}  // namespace quillo
