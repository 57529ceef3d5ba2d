// Figures on the Qt canvas target: lines, rectangles, ellipses, round
// rectangles, filled rectangles, polygons and polylines.
//
// Drawing follows the Windows conventions listed in canvas.h. Qt paints
// aliased shapes with its own edge rules, so the target places every figure
// itself: filled rectangles are pixel rectangles, outlines are drawn through
// pixel centres, and one-pixel lines use a flat cap (which leaves out the end
// pixel).
// Pen modes other than copy are done on image targets by rendering the figure
// alone and combining it with the image pixel by pixel, which is exact
// (not-xor twice restores the image).
#include "platform/draw/qtcanvas.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/draw/qtcanvasshared.h"

namespace quillo {

namespace {

int PenWidth(const TPen& pen) { return std::max(1, pen.Width); }

// Styled pens exist only one pixel wide (Windows cosmetic pens); wider ones draw solid.
bool IsDashed(const TPen& pen) {
  return PenWidth(pen) == 1 && pen.Style != TPenStyle::psSolid &&
         pen.Style != TPenStyle::psClear && pen.Style != TPenStyle::psInsideFrame;
}

QPen QtPen(const TPen& pen) {
  if (pen.Style == TPenStyle::psClear) return QPen(Qt::NoPen);
  const int w = PenWidth(pen);
  QPen q(ToQColor(pen.Color));
  q.setWidth(w);
  if (w == 1) {
    q.setCapStyle(Qt::FlatCap);  // leaves out the end pixel of a line, as LineTo
    q.setJoinStyle(Qt::MiterJoin);
    if (IsDashed(pen)) {
      // The dash patterns of Windows cosmetic pens, in pixels.
      switch (pen.Style) {
        case TPenStyle::psDash: q.setDashPattern({18, 6}); break;
        case TPenStyle::psDot: q.setDashPattern({3, 3}); break;
        case TPenStyle::psDashDot: q.setDashPattern({9, 6, 3, 6}); break;
        case TPenStyle::psDashDotDot: q.setDashPattern({9, 3, 3, 3, 3, 3}); break;
        default: break;
      }
    }
  } else {
    q.setCapStyle(Qt::RoundCap);
    q.setJoinStyle(Qt::RoundJoin);
  }
  return q;
}

QBrush QtBrush(const TBrush& b) {
  const QColor c = ToQColor(b.Color);
  switch (b.Style) {
    case TBrushStyle::bsSolid: return QBrush(c);
    case TBrushStyle::bsClear: return QBrush(Qt::NoBrush);
    case TBrushStyle::bsHorizontal: return QBrush(c, Qt::HorPattern);
    case TBrushStyle::bsVertical: return QBrush(c, Qt::VerPattern);
    case TBrushStyle::bsFDiagonal: return QBrush(c, Qt::FDiagPattern);
    case TBrushStyle::bsBDiagonal: return QBrush(c, Qt::BDiagPattern);
    case TBrushStyle::bsCross: return QBrush(c, Qt::CrossPattern);
    case TBrushStyle::bsDiagCross: return QBrush(c, Qt::DiagCrossPattern);
  }
  return QBrush(c);
}

// One-pixel lines are rasterised here, as Windows cosmetic pens draw them:
// from the start point, one pixel per step along the major axis, the end
// point left out; a dash pattern runs on over the pixels of all segments.
// Only the steps inside limit are visited, so far-off coordinates cost nothing.
// Rectangles of one brush, each filled on its own (PDF rasterisers, poppler
// as Acrobat, fit a filled rectangle to whole pixels only when it is a path
// by itself). On a PDF page the first goes through the painter, with its pen
// and brush set only where they differ, which brings the page's state up to
// date; the others go straight to the engine: the page sets its state once
// for all of them, not before and after each as fillRect does. The brush
// stays set (the target resets it before anything else is drawn: EndBars).
// Elsewhere each through fillRect.
class TFills {
 public:
  TFills(QPainter& p, const QBrush& b)
      : p_(p), b_(b), page_(p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Pdf ? p.paintEngine() : nullptr) {}
  template <class Rect>
  void Fill(const Rect& r) {
    if (!page_) {
      p_.fillRect(r, b_);
    } else if (!set_) {
      p_.setPen(Qt::NoPen);
      // Set only when it differs (the painter tells a brush changed by its
      // data, not its value): the bars of symbols one after the other share it.
      if (!(p_.brush() == b_)) p_.setBrush(b_);
      set_ = true;
      p_.drawRect(r);
    } else {
      const QRectF f(r);
      page_->drawRects(&f, 1);
    }
  }
  bool BrushSet() const { return set_; }  // the painter's brush is the fills'

 private:
  QPainter& p_;
  const QBrush b_;
  QPaintEngine* page_;
  bool set_ = false;
};

class TPixelPath {
 public:
  TPixelPath(const TPen& pen, const QRect& limit) : limit_(limit) {
    switch (IsDashed(pen) ? pen.Style : TPenStyle::psSolid) {
      case TPenStyle::psDash: dashes_ = {18, 6}; break;
      case TPenStyle::psDot: dashes_ = {3, 3}; break;
      case TPenStyle::psDashDot: dashes_ = {9, 6, 3, 6}; break;
      case TPenStyle::psDashDotDot: dashes_ = {9, 3, 3, 3, 3, 3}; break;
      default: break;
    }
    for (int d : dashes_) cycle_ += d;
  }
  void Segment(int x1, int y1, int x2, int y2) {
    const bool xMajor = std::abs(static_cast<int64_t>(x2) - x1) >= std::abs(static_cast<int64_t>(y2) - y1);
    const int64_t m1 = xMajor ? x1 : y1, m2 = xMajor ? x2 : y2;
    const int64_t n1 = xMajor ? y1 : x1, n2 = xMajor ? y2 : x2;
    const int64_t n = std::abs(m2 - m1), dminor = std::abs(n2 - n1);
    const int64_t sm = m1 < m2 ? 1 : -1, sn = n1 < n2 ? 1 : -1;
    const int64_t lo = xMajor ? limit_.left() : limit_.top(), hi = xMajor ? limit_.right() : limit_.bottom();
    const int64_t lo2 = xMajor ? limit_.top() : limit_.left(), hi2 = xMajor ? limit_.bottom() : limit_.right();
    // Step i is at major m1 + i*sm; keep the steps whose major lies in [lo, hi].
    int64_t first = sm > 0 ? lo - m1 : m1 - hi, last = sm > 0 ? hi - m1 : m1 - lo;
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, n - 1);
    if (first > last) {
      phase_ += n;
      return;
    }
    phase_ += first;
    // Bresenham with the error starting at n/2: after i steps the minor
    // coordinate has moved k = ceil((i*dminor - n/2) / n) times (0 if negative).
    const int64_t e0 = n / 2;
    for (int64_t i = first; i <= last; ++i) {
      const int64_t t = i * dminor - e0;
      const int64_t k = t <= 0 ? 0 : (t + n - 1) / n;
      const int64_t minor = n1 + k * sn;
      if (minor >= lo2 && minor <= hi2) {
        const int64_t major = m1 + i * sm;
        Put(static_cast<int>(xMajor ? major : minor), static_cast<int>(xMajor ? minor : major));
      } else {
        ++phase_;
      }
    }
    phase_ += n - 1 - last;
  }
  // True when it leaves the painter's brush set (TFills).
  bool Draw(QPainter& p, const QColor& c) const {
    if (points_.isEmpty()) return false;
    if (p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster) {
      p.setPen(QPen(c, 1));
      p.setBrush(Qt::NoBrush);
      p.drawPoints(points_);
      return false;
    }
    // Other devices (printer and PDF pages) stroke a point about the pixel's
    // corner: the pixels are filled as rectangles instead, on the grid of
    // the other figures, each straight row or column of them as one.
    TFills fills(p, c);
    QRect run(points_[0], QSize(1, 1));
    for (qsizetype i = 1; i < points_.size(); ++i) {
      const QPoint q = points_[i];
      const bool row = run.height() == 1 && q.y() == run.y() && (q.x() == run.right() + 1 || q.x() == run.left() - 1);
      const bool column = run.width() == 1 && q.x() == run.x() && (q.y() == run.bottom() + 1 || q.y() == run.top() - 1);
      if (row || column) {
        run = run.united(QRect(q, QSize(1, 1)));
      } else {
        fills.Fill(run);
        run = QRect(q, QSize(1, 1));
      }
    }
    fills.Fill(run);
    return fills.BrushSet();
  }

 private:
  void Put(int x, int y) {
    bool on = true;
    if (cycle_ > 0) {
      int64_t at = phase_ % cycle_;
      size_t k = 0;
      while (at >= dashes_[k]) at -= dashes_[k++];
      on = k % 2 == 0;
    }
    ++phase_;
    if (on) points_ << QPoint(x, y);
  }
  QRect limit_;
  std::vector<int> dashes_;
  int64_t cycle_ = 0;
  int64_t phase_ = 0;
  QPolygon points_;
};

// The device area in the painter's coordinates.
QRect LimitOf(const QPainter& p) {
  const QPaintDevice* d = p.device();
  const QRect r(0, 0, d ? d->width() : 0, d ? d->height() : 0);
  return p.worldTransform().inverted().mapRect(r);
}

// Outline of the pixel rectangle r (non-empty) as Windows draws it: a one-pixel
// pen covers the border pixels of r; a wider one is centred on them
// (psInsideFrame: lies inside r).
// True when it leaves the painter's brush set (TFills).
bool DrawFrame(QPainter& p, const TPen& pen, const QRect& r) {
  if (pen.Style == TPenStyle::psClear) return false;
  if (IsDashed(pen)) {
    TPixelPath path(pen, LimitOf(p));
    const int l = r.x(), t = r.y(), rr = r.right(), b = r.bottom();
    if (rr == l) {
      path.Segment(l, t, l, b + 1);  // one pixel wide: a line
    } else if (b == t) {
      path.Segment(l, t, rr + 1, t);
    } else {
      path.Segment(l, t, rr, t);
      path.Segment(rr, t, rr, b);
      path.Segment(rr, b, l, b);
      path.Segment(l, b, l, t);
    }
    return path.Draw(p, ToQColor(pen.Color));
  }
  const int w = PenWidth(pen);
  QRect o = r;
  if (pen.Style != TPenStyle::psInsideFrame)
    o = QRect(r.x() - w / 2, r.y() - w / 2, r.width() - 1 + w, r.height() - 1 + w);
  TFills fills(p, ToQColor(pen.Color));
  if (2 * w >= o.width() || 2 * w >= o.height()) {
    fills.Fill(o);
  } else {
    fills.Fill(QRect(o.x(), o.y(), o.width(), w));
    fills.Fill(QRect(o.x(), o.bottom() - w + 1, o.width(), w));
    fills.Fill(QRect(o.x(), o.y() + w, w, o.height() - 2 * w));
    fills.Fill(QRect(o.right() - w + 1, o.y() + w, w, o.height() - 2 * w));
  }
  return fills.BrushSet();
}

// The path through the border pixel centres of r, shrunk for inside-frame pens.
QRectF CentreRect(const TPen& pen, const QRect& r) {
  QRectF f(r.x() + 0.5, r.y() + 0.5, r.width() - 1, r.height() - 1);
  if (pen.Style == TPenStyle::psInsideFrame && PenWidth(pen) > 1) {
    const double h = (PenWidth(pen) - 1) / 2.0;
    f.adjust(h, h, -h, -h);
  }
  return f;
}

QRect Grow(const QRect& r, const TPen& pen) {
  const int g = PenWidth(pen) + 2;
  return r.adjusted(-g, -g, g, g);
}

QRect BoundsOf(const std::vector<TPoint>& pts) {
  int l = pts[0].X, t = pts[0].Y, r = l, b = t;
  for (const TPoint& p : pts) {
    l = std::min(l, p.X);
    t = std::min(t, p.Y);
    r = std::max(r, p.X);
    b = std::max(b, p.Y);
  }
  return QRect(QPoint(l, t), QPoint(r, b));
}

QRgb Combine(TPenMode mode, QRgb src, QRgb dst) {
  const unsigned s = src & 0xFFFFFF, d = dst & 0xFFFFFF;
  unsigned v = s;
  switch (mode) {
    case TPenMode::pmCopy: v = s; break;
    case TPenMode::pmNotXor: v = ~(s ^ d); break;
    case TPenMode::pmXor: v = s ^ d; break;
    case TPenMode::pmNot: v = ~d; break;
    case TPenMode::pmMerge: v = s | d; break;
    case TPenMode::pmMask: v = s & d; break;
    case TPenMode::pmWhite: v = 0xFFFFFF; break;
    case TPenMode::pmBlack: v = 0; break;
  }
  return 0xFF000000u | (v & 0xFFFFFF);
}

}  // namespace

template <class Draw>
void TQtTarget::Shape(const TPen& pen, const TBrush& brush, const QRect& bounds, Draw&& draw) {
  if (pen.Mode == TPenMode::pmCopy) {
    QPainter& p = P();
    if (!p.isActive()) return;
    Reach(p, bounds);
    draw(p, pen, brush);
    return;
  }
  if (!image_) {
    // Other devices: the engine's raster operations where it has them.
    QPainter& p = P();
    if (!p.isActive()) return;
    Reach(p, bounds);
    TPen pn = pen;
    TBrush br = brush;
    const bool raster = p.paintEngine() && p.paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    switch (pen.Mode) {
      case TPenMode::pmWhite: pn.Color = br.Color = clWhite; break;
      case TPenMode::pmBlack: pn.Color = br.Color = clBlack; break;
      case TPenMode::pmNotXor:
        if (raster) p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        break;
      case TPenMode::pmXor:
        if (raster) p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        break;
      case TPenMode::pmNot:
        if (raster) p.setCompositionMode(QPainter::RasterOp_NotDestination);
        break;
      case TPenMode::pmMerge:
        if (raster) p.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        break;
      case TPenMode::pmMask:
        if (raster) p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        break;
      case TPenMode::pmCopy: break;
    }
    draw(p, pn, br);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    return;
  }
  // Image: render the figure alone, then combine every covered pixel once.
  QRect area = bounds.intersected(image_->rect());
  if (clip_) area = area.intersected(*clip_);
  if (area.isEmpty()) return;
  QImage figure(area.size(), QImage::Format_ARGB32);
  figure.fill(0);
  {
    QPainter fp(&figure);
    SetupPainter(fp);
    fp.translate(-area.x(), -area.y());
    draw(fp, pen, brush);
  }
  Release();
  FillUnfilled();
  const bool direct =
      image_->format() == QImage::Format_RGB32 || image_->format() == QImage::Format_ARGB32;
  for (int y = 0; y < area.height(); ++y) {
    const QRgb* src = reinterpret_cast<const QRgb*>(figure.constScanLine(y));
    QRgb* dst = direct ? reinterpret_cast<QRgb*>(image_->scanLine(area.y() + y)) + area.x() : nullptr;
    for (int x = 0; x < area.width(); ++x) {
      if (qAlpha(src[x]) == 0) continue;
      if (direct) {
        dst[x] = Combine(pen.Mode, src[x], dst[x]);
      } else {
        const QPoint at(area.x() + x, area.y() + y);
        image_->setPixel(at, Combine(pen.Mode, src[x], image_->pixel(at)));
      }
    }
  }
}

void TQtTarget::Line(const TPen& pen, int x1, int y1, int x2, int y2) {
  if (pen.Style == TPenStyle::psClear) return;
  if (x1 == x2 && y1 == y2 && PenWidth(pen) == 1) return;  // nothing: the only pixel is the end
  const QRect bounds = Grow(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)),
                                  QPoint(std::max(x1, x2), std::max(y1, y2))),
                            pen);
  Shape(pen, TBrush{}, bounds, [&](QPainter& p, const TPen& pn, const TBrush&) {
    if (PenWidth(pn) == 1 && !IsDashed(pn) && (x1 == x2 || y1 == y2) && p.paintEngine() &&
        p.paintEngine()->type() != QPaintEngine::Raster) {
      // Level or upright on a printer or PDF page: the pixels from the start
      // up to the end as one rectangle, the page's edges cutting it as they
      // cut the other figures.
      const int64_t l = std::min(x1, x2) + (x2 < x1), t = std::min(y1, y2) + (y2 < y1);
      const int64_t w = x1 == x2 ? 1 : std::abs(int64_t{x2} - x1), h = y1 == y2 ? 1 : std::abs(int64_t{y2} - y1);
      TFills fills(p, ToQColor(pn.Color));
      fills.Fill(QRectF(l, t, w, h));
      barBrush_ |= fills.BrushSet();
    } else if (PenWidth(pn) == 1) {
      TPixelPath path(pn, LimitOf(p));
      path.Segment(x1, y1, x2, y2);
      barBrush_ |= path.Draw(p, ToQColor(pn.Color));
    } else {
      p.setPen(QtPen(pn));
      p.drawLine(QPointF(x1 + 0.5, y1 + 0.5), QPointF(x2 + 0.5, y2 + 0.5));
    }
  });
}

void TQtTarget::Rectangle(const TPen& pen, const TBrush& brush, const TRect& rect) {
  const QRect r = Normalized(rect);
  if (r.isEmpty()) return;
  Shape(pen, brush, Grow(r, pen), [&](QPainter& p, const TPen& pn, const TBrush& br) {
    if (br.Style != TBrushStyle::bsClear) p.fillRect(r, QtBrush(br));
    barBrush_ |= DrawFrame(p, pn, r);
  });
}

void TQtTarget::Ellipse(const TPen& pen, const TBrush& brush, const TRect& rect) {
  const QRect r = Normalized(rect);
  if (r.isEmpty()) return;
  Shape(pen, brush, Grow(r, pen), [&](QPainter& p, const TPen& pn, const TBrush& br) {
    const QRectF c = CentreRect(pn, r);
    if (br.Style != TBrushStyle::bsClear) {
      // Without a pen the fill reaches the border pixels an outline would cover.
      p.setPen(pn.Style == TPenStyle::psClear ? QPen(QtBrush(br), 1) : QPen(Qt::NoPen));
      p.setBrush(QtBrush(br));
      p.drawEllipse(pn.Style == TPenStyle::psClear ? CentreRect(TPen{}, r) : c);
    }
    if (pn.Style != TPenStyle::psClear) {
      p.setPen(QtPen(pn));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(c);
    }
  });
}

void TQtTarget::RoundRect(const TPen& pen, const TBrush& brush, const TRect& rect, int rx, int ry) {
  const QRect r = Normalized(rect);
  if (r.isEmpty()) return;
  Shape(pen, brush, Grow(r, pen), [&](QPainter& p, const TPen& pn, const TBrush& br) {
    const QRectF c = CentreRect(pn, r);
    const double ax = std::abs(rx) / 2.0, ay = std::abs(ry) / 2.0;
    if (br.Style != TBrushStyle::bsClear) {
      p.setPen(pn.Style == TPenStyle::psClear ? QPen(QtBrush(br), 1) : QPen(Qt::NoPen));
      p.setBrush(QtBrush(br));
      p.drawRoundedRect(pn.Style == TPenStyle::psClear ? CentreRect(TPen{}, r) : c, ax, ay);
    }
    if (pn.Style != TPenStyle::psClear) {
      p.setPen(QtPen(pn));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(c, ax, ay);
    }
  });
}

void TQtTarget::FillRect(const TBrush& brush, const TRect& rect) {
  if (brush.Style == TBrushStyle::bsClear) return;
  const QRect r = Normalized(rect);
  if (r.isEmpty()) return;
  QPainter& p = P();
  if (!p.isActive()) return;
  Reach(p, r);
  p.fillRect(r, QtBrush(brush));
}

void TQtTarget::FillRects(const TBrush& brush, const std::vector<TRect>& rs) {
  if (brush.Style == TBrushStyle::bsClear) return;
  if (!image_) {
    // Other devices (printer and PDF pages): the rectangles FillRect fills,
    // with the brush set once, so that a PDF page gets one colour and state
    // set-up for all of them instead of one per rectangle.
    QPainter& p = P(true);
    if (!p.isActive()) return;
    if ((clip_ && !clipSet_) || !held_.empty()) {
      // The union of the rectangles that cover anything.
      int l = INT_MAX, t = INT_MAX, rr = INT_MIN, b = INT_MIN;
      for (const TRect& r : rs) {
        if (r.Left == r.Right || r.Top == r.Bottom) continue;
        l = std::min({l, r.Left, r.Right}), rr = std::max({rr, r.Left, r.Right});
        t = std::min({t, r.Top, r.Bottom}), b = std::max({b, r.Top, r.Bottom});
      }
      const QRect area = l <= rr ? QRect(QPoint(l, t), QPoint(rr - 1, b - 1)) : QRect();
      if (!area.isEmpty()) ClearOfHeld(area);  // texts held back that the bars would cover come first
      if (clip_ && !clipSet_) Reach(p, area);
    }
    FillBars(p, brush, rs);
    return;
  }
  const bool direct = brush.Style == TBrushStyle::bsSolid &&
                      (image_->format() == QImage::Format_RGB32 || image_->format() == QImage::Format_ARGB32);
  if (!direct || rs.size() < 2) {
    TCanvasTarget::FillRects(brush, rs);
    return;
  }
  // Many narrow rectangles (the bars of a symbol): written row by row straight
  // into the image, the opaque colour the painter would write.
  QRect area = image_->rect();
  if (clip_) area = area.intersected(*clip_);
  std::vector<QRect> parts;
  parts.reserve(rs.size());
  for (const TRect& r : rs) {
    const QRect q = Normalized(r).intersected(area);
    if (!q.isEmpty()) parts.push_back(q);
  }
  if (parts.empty()) return;
  Release();
  const QRgb colour = ToQColor(brush.Color).rgb();
  if (unfilled_ && *unfilled_) {
    FillRectsUnfilled(colour, parts);
    return;
  }
  uchar* bits = image_->bits();
  const qsizetype stride = image_->bytesPerLine();
  // Rectangles of the same height (most bars) share the row test.
  std::stable_sort(parts.begin(), parts.end(), [](const QRect& a, const QRect& b) {
    return a.top() != b.top() ? a.top() < b.top() : a.bottom() < b.bottom();
  });
  for (size_t i = 0; i < parts.size();) {
    size_t j = i + 1;
    while (j < parts.size() && parts[j].top() == parts[i].top() && parts[j].bottom() == parts[i].bottom())
      ++j;
    for (int y = parts[i].top(); y <= parts[i].bottom(); ++y) {
      QRgb* row = reinterpret_cast<QRgb*>(bits + y * stride);
      for (size_t k = i; k < j; ++k) FillPixels(row + parts[k].left(), parts[k].width(), colour);
    }
    i = j;
  }
}

void TQtTarget::FillBars(QPainter& p, const TBrush& brush, const std::vector<TRect>& bars) {
  const QBrush fill = QtBrush(brush);
  if (pdfPage_) {
    TFills fills(p, fill);
    for (const TRect& r : bars) {
      const QRect q = Normalized(r);
      if (!q.isEmpty()) fills.Fill(q);
    }
    barBrush_ |= fills.BrushSet();
    return;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  barBrush_ = true;
  for (const TRect& r : bars) {
    const QRect q = Normalized(r);
    if (!q.isEmpty()) p.drawRect(q);
  }
}

void TQtTarget::EndBars() {
  // As FillRect leaves it: a page's state for texts after the bars sets no brush.
  if (!barBrush_) return;
  barBrush_ = false;
  if (painter_ && painter_->isActive()) painter_->setBrush(Qt::NoBrush);
}

void TQtTarget::Polygon(const TPen& pen, const TBrush& brush, const std::vector<TPoint>& pts) {
  if (pts.size() < 2) return;
  QPolygon poly;
  for (const TPoint& pt : pts) poly << QPoint(pt.X, pt.Y);
  Shape(pen, brush, Grow(BoundsOf(pts), pen), [&](QPainter& p, const TPen& pn, const TBrush& br) {
    if (PenWidth(pn) == 1 && pn.Style != TPenStyle::psClear) {
      // Fill inside the outline, then the outline through every vertex.
      p.setPen(QPen(QtBrush(br), 1));
      p.setBrush(QtBrush(br));
      if (br.Style != TBrushStyle::bsClear) p.drawPolygon(poly, Qt::OddEvenFill);
      TPixelPath path(pn, LimitOf(p));
      for (size_t i = 0; i < pts.size(); ++i) {
        const TPoint& a = pts[i];
        const TPoint& b = pts[(i + 1) % pts.size()];
        path.Segment(a.X, a.Y, b.X, b.Y);
      }
      barBrush_ |= path.Draw(p, ToQColor(pn.Color));
    } else {
      p.setPen(QtPen(pn));
      p.setBrush(QtBrush(br));
      p.drawPolygon(poly, Qt::OddEvenFill);
    }
  });
}

void TQtTarget::Polyline(const TPen& pen, const std::vector<TPoint>& pts) {
  if (pts.size() < 2 || pen.Style == TPenStyle::psClear) return;
  QPolygon poly;
  for (const TPoint& pt : pts) poly << QPoint(pt.X, pt.Y);
  Shape(pen, TBrush{}, Grow(BoundsOf(pts), pen), [&](QPainter& p, const TPen& pn, const TBrush&) {
    if (PenWidth(pn) == 1) {
      TPixelPath path(pn, LimitOf(p));
      for (size_t i = 0; i + 1 < pts.size(); ++i)
        path.Segment(pts[i].X, pts[i].Y, pts[i + 1].X, pts[i + 1].Y);
      barBrush_ |= path.Draw(p, ToQColor(pn.Color));
    } else {
      p.setPen(QtPen(pn));
      p.setBrush(Qt::NoBrush);
      QPolygonF f;
      for (const QPoint& q : poly) f << QPointF(q.x() + 0.5, q.y() + 0.5);
      p.drawPolyline(f);
    }
  });
}

void TQtTarget::FillRectsUnfilled(QRgb colour, const std::vector<QRect>& parts) {
  // The picture is all one colour: the rows between two edges of the bars
  // (a band) are alike, so each band's row is made once, the colour with its
  // bars, and copied into every row of the band.
  const QRgb background = **unfilled_;
  unfilled_->reset();
  const int w = image_->width(), h = image_->height();
  std::vector<int> edges = {0, h};
  for (const QRect& r : parts) edges.insert(edges.end(), {r.top(), r.bottom() + 1});
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::vector<QRgb> row(static_cast<size_t>(w));
  uchar* bits = image_->bits();
  const qsizetype stride = image_->bytesPerLine();
  for (size_t e = 0; e + 1 < edges.size(); ++e) {
    const int top = edges[e], end = edges[e + 1];
    std::fill(row.begin(), row.end(), background);
    for (const QRect& r : parts)
      if (r.top() <= top && r.bottom() >= end - 1) FillPixels(row.data() + r.left(), r.width(), colour);
    for (int y = top; y < end; ++y) std::memcpy(bits + y * stride, row.data(), row.size() * sizeof(QRgb));
  }
}

}  // namespace quillo
