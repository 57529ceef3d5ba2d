// Canvas target over QPainter, and TBitmap (a QImage inside).
//
// Drawing follows the Windows conventions listed in canvas.h. Qt paints
// aliased shapes with its own edge rules, so the target places every figure
// itself: filled rectangles are pixel rectangles, outlines are drawn through
// pixel centres, one-pixel lines use a flat cap (which leaves out the end
// pixel), and text is placed by its top-left corner (Qt draws at the baseline).
// Pen modes other than copy are done on image targets by rendering the figure
// alone and combining it with the image pixel by pixel, which is exact
// (not-xor twice restores the image).
#include "platform/qtcanvas.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>
#include <tuple>

#include "platform/fonts.h"
#include "platform/picturebounds.h"
#include "platform/qtext.h"
#include "platform/stream.h"
#include "platform/text.h"

namespace quillo {

QColor ToQColor(TColor c) { return QColor(ColorR(c), ColorG(c), ColorB(c)); }
TColor FromQColor(const QColor& c) { return RGBColor(c.red(), c.green(), c.blue()); }
TColor FromQRgb(unsigned rgb) { return RGBColor(qRed(rgb), qGreen(rgb), qBlue(rgb)); }

namespace {

constexpr int kMaxFontPixels = 20000;

QFont BaseFont(const TFont& f) {
  InstallFontSubstitutions();
  QFont q(ToQ(f.Name.empty() ? DefaultFontName() : f.Name));
  q.setStyleStrategy(QFont::NoAntialias);
  // Without antialiasing, hinting snaps thin strokes of CJK glyphs away at small
  // sizes (一 vanishes, 中 loses its box): draw the outlines unhinted.
  q.setHintingPreference(QFont::PreferNoHinting);
  q.setKerning(false);  // GDI text has no pair kerning: a text is as wide as its characters
  q.setWeight((f.Style & fsBold) ? QFont::Bold : QFont::Normal);
  q.setItalic(f.Style & fsItalic);
  q.setUnderline(f.Style & fsUnderline);
  q.setStrikeOut(f.Style & fsStrikeOut);
  return q;
}

QRect Normalized(const TRect& r) {
  const int l = std::min(r.Left, r.Right), rr = std::max(r.Left, r.Right);
  const int t = std::min(r.Top, r.Bottom), b = std::max(r.Top, r.Bottom);
  return QRect(l, t, rr - l, b - t);
}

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
  void Draw(QPainter& p, const QColor& c) const {
    if (points_.isEmpty()) return;
    p.setPen(QPen(c, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPoints(points_);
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

void SetupPainter(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

// Outline of the pixel rectangle r (non-empty) as Windows draws it: a one-pixel
// pen covers the border pixels of r; a wider one is centred on them
// (psInsideFrame: lies inside r).
void DrawFrame(QPainter& p, const TPen& pen, const QRect& r) {
  if (pen.Style == TPenStyle::psClear) return;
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
    path.Draw(p, ToQColor(pen.Color));
    return;
  }
  const int w = PenWidth(pen);
  QRect o = r;
  if (pen.Style != TPenStyle::psInsideFrame)
    o = QRect(r.x() - w / 2, r.y() - w / 2, r.width() - 1 + w, r.height() - 1 + w);
  const QColor c = ToQColor(pen.Color);
  if (2 * w >= o.width() || 2 * w >= o.height()) {
    p.fillRect(o, c);
    return;
  }
  p.fillRect(QRect(o.x(), o.y(), o.width(), w), c);
  p.fillRect(QRect(o.x(), o.bottom() - w + 1, o.width(), w), c);
  p.fillRect(QRect(o.x(), o.y() + w, w, o.height() - 2 * w), c);
  p.fillRect(QRect(o.right() - w + 1, o.y() + w, w, o.height() - 2 * w), c);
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

QFont ToQFont(const TFont& f) {
  QFont q = BaseFont(f);
  int px = 13;
  if (f.Height < 0) {
    px = -f.Height;
  } else if (f.Height > 0) {
    // Positive: the cell height (ascent + descent); scale the em size to it.
    const int h = std::min(f.Height, kMaxFontPixels);
    px = h;
    if (!HasClassicChineseMetrics(f.Name.empty() ? DefaultFontName() : f.Name)) {
      q.setPixelSize(h);
      const int cell = QFontMetrics(q).height();
      if (cell > 0) px = static_cast<int>((static_cast<long long>(h) * h + cell / 2) / cell);
    }
  }
  q.setPixelSize(std::clamp(px, 1, kMaxFontPixels));
  return q;
}

// ---------------------------------------------------------------- fonts per target

namespace {

// True when a bold font is drawn from a face that has no bold style (the
// Chinese fallback faces have none): the glyphs are then emboldened by the
// font engine.
bool SynthesizesBold(const QFont& f) {
  if (f.weight() < QFont::DemiBold) return false;
  const QString family = QFontInfo(f).family();
  for (const QString& style : QFontDatabase::styles(family))
    if (QFontDatabase::weight(family, style) >= QFont::DemiBold) return false;
  return true;
}

// The raster engine draws glyphs of this many pixels and more as outlines,
// which it does not embolden.
constexpr int kLargestCachedGlyph = 64;

// Draws s with its baseline origin at `at`. Large glyphs come as plain
// outlines, which the font engine does not embolden: a stroke of boldStroke
// pixels around them makes them bold.
void DrawGlyphs(QPainter& p, const QFont& font, double boldStroke, QPointF at, const QColor& color,
                const QString& s) {
  p.setFont(font);
  p.setPen(color);
  p.drawText(at, s);
  if (boldStroke > 0) {
    QPainterPath outline;
    outline.addText(at, font, s);
    p.strokePath(outline, QPen(color, boldStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  }
}

}  // namespace

struct TQtTarget::TextInk {
  bool Kept = false;  // false: seen once, drawn directly
  QImage Ink;         // the text's pixels inside their bounds (null: no ink)
  QPoint Offset;      // of the bounds from the text's top-left corner
};

struct TQtTarget::FontEntry {
  QFont Font;
  QFontMetrics Metrics;
  int Ascent, Descent, AveCharWidth;
  // The stroke (pixels) that gives outline-drawn glyphs of a synthesized bold
  // the weight the font engine gives its emboldened glyphs (an em / 24); 0 when
  // no stroke is needed.
  double BoldStroke = 0;
  FontEntry(const TFont& t, const QFont& f, QPaintDevice* device)
      : Font(f), Metrics(device ? QFontMetrics(f, device) : QFontMetrics(f)) {
    if (!device && f.pixelSize() >= kLargestCachedGlyph && SynthesizesBold(f)) BoldStroke = f.pixelSize() / 24.0;
    Ascent = Metrics.ascent();
    Descent = Metrics.descent();
    AveCharWidth = Metrics.averageCharWidth();
    if (HasClassicChineseMetrics(t.Name.empty() ? DefaultFontName() : t.Name)) {
      // The cell of the GB2312 faces: as high as the em, glyphs placed in it.
      const int em = f.pixelSize();
      Ascent = (em * 4 + 2) / 5;
      Descent = em - Ascent;
      AveCharWidth = (em + 1) / 2;
    }
  }
  // Text widths, and on images the texts drawn again (by colour): shaping a
  // text, and drawing it as outlines at the sizes the glyph cache leaves out,
  // cost far more than a lookup and a copy. Each stays small.
  std::unordered_map<std::string, int> Widths;
  std::unordered_map<std::string, TextInk> Drawn;
  static constexpr size_t kMaxTexts = 512;
};

struct TQtTarget::FontCache {
  std::map<std::tuple<std::string, int, unsigned>, std::unique_ptr<FontEntry>> Entries;
  size_t InkBytes = 0;  // of the kept texts of all entries
  static constexpr size_t kMaxInkBytes = 32u << 20;
};

TQtTarget::FontEntry& TQtTarget::FontOf(const TFont& font) {
  auto key = std::make_tuple(font.Name, font.Height, font.Style);
  auto it = fonts_->Entries.find(key);
  if (it != fonts_->Entries.end()) return *it->second;
  if (fonts_->Entries.size() >= 64) {
    fonts_->Entries.clear();
    fonts_->InkBytes = 0;
  }
  QPaintDevice* dev = image_ ? nullptr : device_;
  auto entry = std::make_unique<FontEntry>(font, ToQFont(font), dev);
  FontEntry& ref = *entry;
  fonts_->Entries.emplace(std::move(key), std::move(entry));
  return ref;
}

// ---------------------------------------------------------------- TQtTarget

TQtTarget::TQtTarget(QImage& image)
    : image_(&image), device_(&image), fonts_(std::make_unique<FontCache>()) {}

TQtTarget::TQtTarget(QPaintDevice& device) : device_(&device), fonts_(std::make_unique<FontCache>()) {}

TQtTarget::TQtTarget(QPainter& painter, int width, int height)
    : device_(painter.device()), painter_(&painter), width_(width), height_(height),
      fonts_(std::make_unique<FontCache>()) {}

TQtTarget::~TQtTarget() { Release(); }

void TQtTarget::Release() {
  if (owned_) {
    if (owned_->isActive()) owned_->end();
    owned_.reset();
    painter_ = nullptr;
    stateSet_ = false;
  }
}

QPainter& TQtTarget::P() {
  if (!painter_) {
    owned_ = std::make_unique<QPainter>();
    painter_ = owned_.get();
    const bool usable = image_ ? !image_->isNull() : device_ != nullptr;
    if (usable) owned_->begin(device_);
  }
  // Every operation leaves the painter as P() set it up, so the state is set
  // once, and again only after the clip changed or the painter was reopened.
  if (painter_->isActive() && !stateSet_) {
    stateSet_ = true;
    SetupPainter(*painter_);
    painter_->setWorldTransform(QTransform());
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (clip_)
      painter_->setClipRect(*clip_);
    else
      painter_->setClipping(false);
  }
  return *painter_;
}

template <class Draw>
void TQtTarget::Shape(const TPen& pen, const TBrush& brush, const QRect& bounds, Draw&& draw) {
  if (pen.Mode == TPenMode::pmCopy) {
    QPainter& p = P();
    if (p.isActive()) draw(p, pen, brush);
    return;
  }
  if (!image_) {
    // Other devices: the engine's raster operations where it has them.
    QPainter& p = P();
    if (!p.isActive()) return;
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
    if (PenWidth(pn) == 1) {
      TPixelPath path(pn, LimitOf(p));
      path.Segment(x1, y1, x2, y2);
      path.Draw(p, ToQColor(pn.Color));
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
    DrawFrame(p, pn, r);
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
  if (p.isActive()) p.fillRect(r, QtBrush(brush));
}

namespace {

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

}  // namespace

void TQtTarget::FillRects(const TBrush& brush, const std::vector<TRect>& rs) {
  const bool direct = image_ && brush.Style == TBrushStyle::bsSolid &&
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
      path.Draw(p, ToQColor(pn.Color));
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
      path.Draw(p, ToQColor(pn.Color));
    } else {
      p.setPen(QtPen(pn));
      p.setBrush(Qt::NoBrush);
      QPolygonF f;
      for (const QPoint& q : poly) f << QPointF(q.x() + 0.5, q.y() + 0.5);
      p.drawPolyline(f);
    }
  });
}

void TQtTarget::TextOut(const TFont& font, const TBrush& brush, int x, int y,
                        const std::string& gbk, const TRect* clip) {
  if (gbk.empty()) return;
  FontEntry& fe = FontOf(font);
  QPainter& p = P();
  if (!p.isActive()) return;
  if (clip) {
    QRect c = Normalized(*clip);
    if (clip_) c = c.intersected(*clip_);
    p.setClipRect(c);
  }
  QTransform turn;
  turn.translate(x, y);
  // Escapement: tenths of a degree counter-clockwise, about the top-left corner.
  if (font.Escapement) turn.rotate(-font.Escapement / 10.0);
  if (brush.Style == TBrushStyle::bsSolid) {
    const QRect cell(0, 0, WidthOf(fe, gbk), fe.Ascent + fe.Descent);
    if (font.Escapement % 900 == 0) {
      p.fillRect(turn.mapRect(QRectF(cell)).toRect(), ToQColor(brush.Color));  // exact pixels
    } else {
      p.setWorldTransform(turn);
      p.fillRect(cell, ToQColor(brush.Color));
    }
  }
  if (const auto* drawn = image_ && !font.Escapement ? DrawnText(fe, font, gbk) : nullptr) {
    // Unrotated text on an image: the same pixels, copied from the first drawing.
    if (!drawn->Ink.isNull()) p.drawImage(QPoint(x, y) + drawn->Offset, drawn->Ink);
  } else {
    p.setWorldTransform(turn);
    DrawGlyphs(p, fe.Font, fe.BoldStroke, QPointF(0, fe.Ascent), ToQColor(font.Color), ToQ(gbk));
    p.setWorldTransform(QTransform());
  }
  if (clip) {
    if (clip_)
      p.setClipRect(*clip_);
    else
      p.setClipping(false);
  }
}

const TQtTarget::TextInk* TQtTarget::DrawnText(FontEntry& fe, const TFont& font, const std::string& gbk) {
  std::string key = gbk;
  key.append(reinterpret_cast<const char*>(&font.Color), sizeof font.Color);
  auto it = fe.Drawn.find(key);
  if (it == fe.Drawn.end()) {
    // A text seen once (a record's own text) is drawn directly; only one that
    // comes again is kept.
    if (fe.Drawn.size() >= FontEntry::kMaxTexts) ForgetInk(fe);
    fe.Drawn.emplace(std::move(key), TextInk{});
    return nullptr;
  }
  if (it->second.Kept) return &it->second;
  // The text is drawn an em in from the corner of a clear image, room for
  // glyphs that reach outside their cell; aliased, so every pixel is the
  // text's colour or clear, and copying it over a picture gives the pixels
  // drawing it there would.
  const int em = std::max(1, fe.Font.pixelSize());
  const QString s = ToQ(gbk);
  const int64_t w = static_cast<int64_t>(fe.Metrics.horizontalAdvance(s)) + 2 * em;
  const int64_t h = static_cast<int64_t>(fe.Ascent) + fe.Descent + 2 * em;
  if (w <= 0 || h <= 0 || w * h > (1 << 20)) return nullptr;
  QImage img(static_cast<int>(w), static_cast<int>(h), QImage::Format_ARGB32_Premultiplied);
  if (img.isNull()) return nullptr;
  img.fill(Qt::transparent);
  {
    QPainter ip(&img);
    SetupPainter(ip);
    DrawGlyphs(ip, fe.Font, fe.BoldStroke, QPointF(em, em + fe.Ascent), ToQColor(font.Color), s);
  }
  // Only the inked bounds are kept: copying the clear margin would cost more
  // than drawing.
  int l = img.width(), t = img.height(), r = -1, b = -1;
  for (int yy = 0; yy < img.height(); ++yy) {
    const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(yy));
    for (int xx = 0; xx < img.width(); ++xx)
      if (qAlpha(row[xx])) {
        l = std::min(l, xx), r = std::max(r, xx);
        t = std::min(t, yy), b = std::max(b, yy);
      }
  }
  TextInk& drawn = it->second;
  drawn.Kept = true;
  if (r >= 0) {
    drawn.Ink = img.copy(l, t, r - l + 1, b - t + 1);
    drawn.Offset = QPoint(l - em, t - em);
    fonts_->InkBytes += static_cast<size_t>(drawn.Ink.sizeInBytes());
  }
  if (fonts_->InkBytes > FontCache::kMaxInkBytes) {
    const TextInk copy = drawn;
    for (auto& entry : fonts_->Entries) ForgetInk(*entry.second);
    fonts_->InkBytes = static_cast<size_t>(copy.Ink.sizeInBytes());
    return &fe.Drawn.emplace(key, copy).first->second;
  }
  return &drawn;
}

void TQtTarget::ForgetInk(FontEntry& fe) {
  for (const auto& [text, ink] : fe.Drawn)
    fonts_->InkBytes -= std::min(fonts_->InkBytes, static_cast<size_t>(ink.Ink.sizeInBytes()));
  fe.Drawn.clear();
}

int TQtTarget::TextWidth(const TFont& font, const std::string& gbk) {
  if (gbk.empty()) return 0;
  return WidthOf(FontOf(font), gbk);
}

int TQtTarget::WidthOf(FontEntry& fe, const std::string& gbk) {
  auto it = fe.Widths.find(gbk);
  if (it != fe.Widths.end()) return it->second;
  if (fe.Widths.size() >= FontEntry::kMaxTexts) fe.Widths.clear();
  return fe.Widths.emplace(gbk, fe.Metrics.horizontalAdvance(ToQ(gbk))).first->second;
}

TTextMetric TQtTarget::Metrics(const TFont& font) {
  const FontEntry& fe = FontOf(font);
  TTextMetric m;
  m.Ascent = fe.Ascent;
  m.Descent = fe.Descent;
  m.Height = fe.Ascent + fe.Descent;
  m.AveCharWidth = fe.AveCharWidth;
  return m;
}

void TQtTarget::StretchDraw(const TRect& dest, const TBitmap& bitmap) {
  const QImage& src = ImageOf(bitmap);
  if (src.isNull()) return;
  const QRect r = Normalized(dest);
  if (r.isEmpty()) return;
  const bool flipH = dest.Right < dest.Left, flipV = dest.Bottom < dest.Top;
  // A copy when drawing a picture onto itself or mirrored.
  const bool copy = flipH || flipV || &src == image_;
  const QImage picture = copy ? src.mirrored(flipH, flipV) : QImage();
  QPainter& p = P();
  if (p.isActive()) p.drawImage(r, copy ? picture : src);
}

TColor TQtTarget::Pixel(int x, int y) {
  if (!image_ || !image_->valid(x, y)) return clWhite;
  Release();
  return FromQRgb(image_->pixel(x, y));
}

void TQtTarget::SetPixel(int x, int y, TColor c) {
  if (clip_ && !clip_->contains(x, y)) return;
  if (image_) {
    if (!image_->valid(x, y)) return;
    Release();
    image_->setPixel(x, y, ToQColor(c).rgb());
    return;
  }
  QPainter& p = P();
  if (p.isActive()) p.fillRect(QRect(x, y, 1, 1), ToQColor(c));
}

void TQtTarget::SetClip(const TRect* clip) {
  stateSet_ = false;
  if (clip)
    clip_ = Normalized(*clip);
  else
    clip_.reset();
}

int TQtTarget::Width() const {
  if (image_) return image_->width();
  if (owned_ || !painter_) return device_ ? device_->width() : 0;
  return width_;
}

int TQtTarget::Height() const {
  if (image_) return image_->height();
  if (owned_ || !painter_) return device_ ? device_->height() : 0;
  return height_;
}

// ---------------------------------------------------------------- TBitmap

struct TBitmap::Impl {
  QImage Image;
  std::unique_ptr<TQtTarget> Target;
  std::unique_ptr<TCanvas> Canvas;  // after Target: destroyed first
  void Release() {
    if (Target) Target->Release();
  }
};

namespace {

QImage Blank(int w, int h, TColor fill) {
  if (w <= 0 || h <= 0) return QImage();
  QImage img(w, h, QImage::Format_RGB32);
  if (!img.isNull()) img.fill(ToQColor(fill));
  return img;
}

QImage ToRgb32(const QImage& img) {
  if (img.isNull()) return QImage();
  if (img.format() == QImage::Format_RGB32) return img;
  if (!img.hasAlphaChannel()) return img.convertToFormat(QImage::Format_RGB32);
  QImage out(img.size(), QImage::Format_RGB32);
  if (out.isNull()) return out;
  out.fill(Qt::white);
  QPainter p(&out);
  p.drawImage(0, 0, img);
  return out;
}

uint32_t GetLE(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

// Qt decodes what it can of a cut-off BMP; a Windows bitmap refuses it. For
// uncompressed BMPs, true when the pixel data the header promises is all there.
bool BmpComplete(const std::string& s) {
  if (s.size() < 26) return false;
  const uint32_t offBits = GetLE(s, 10, 4), infoSize = GetLE(s, 14, 4);
  int64_t w = 0, h = 0;
  uint32_t bpp = 0, compression = 0;
  if (infoSize == 12) {
    w = GetLE(s, 18, 2);
    h = GetLE(s, 20, 2);
    bpp = GetLE(s, 24, 2);
  } else {
    if (s.size() < 34) return false;
    w = static_cast<int32_t>(GetLE(s, 18, 4));
    h = static_cast<int32_t>(GetLE(s, 22, 4));
    bpp = GetLE(s, 28, 2);
    compression = GetLE(s, 30, 4);
  }
  if (w <= 0 || h == 0) return false;
  if (compression != 0 && compression != 3) return true;  // run-length data: Qt checks it
  const int64_t stride = (w * bpp + 31) / 32 * 4;
  const int64_t size = static_cast<int64_t>(s.size()), rows = h < 0 ? -h : h;
  if (static_cast<int64_t>(offBits) > size) return false;
  // By division: the product of two header values need not fit in 64 bits.
  return stride == 0 || rows <= (size - static_cast<int64_t>(offBits)) / stride;
}

void PutLE(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

TBitmap::TBitmap() : impl_(std::make_unique<Impl>()) {}

TBitmap::TBitmap(int width, int height, TColor fill) : impl_(std::make_unique<Impl>()) {
  impl_->Image = Blank(width, height, fill);
}

TBitmap::~TBitmap() = default;

TBitmap::TBitmap(const TBitmap& other) : impl_(std::make_unique<Impl>()) {
  if (other.impl_) {
    other.impl_->Release();
    impl_->Image = other.impl_->Image;
  }
}

TBitmap& TBitmap::operator=(const TBitmap& other) {
  if (this == &other) return *this;
  if (!impl_) impl_ = std::make_unique<Impl>();
  impl_->Release();
  if (other.impl_) {
    other.impl_->Release();
    impl_->Image = other.impl_->Image;
  } else {
    impl_->Image = QImage();
  }
  return *this;
}

TBitmap::TBitmap(TBitmap&&) noexcept = default;
TBitmap& TBitmap::operator=(TBitmap&&) noexcept = default;

int TBitmap::Width() const { return impl_ ? impl_->Image.width() : 0; }
int TBitmap::Height() const { return impl_ ? impl_->Image.height() : 0; }

void TBitmap::SetSize(int width, int height, TColor fill) {
  if (!impl_) impl_ = std::make_unique<Impl>();
  impl_->Release();
  QImage next = Blank(width, height, fill);
  if (!next.isNull() && !impl_->Image.isNull()) {
    QPainter p(&next);
    p.drawImage(0, 0, impl_->Image);
  }
  impl_->Image = std::move(next);
}

bool TBitmap::LoadFromBytes(const std::string& bytes) {
  if (bytes.empty()) return false;
  if (bytes.compare(0, 2, "BM") == 0 && !BmpComplete(bytes)) return false;
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return false;
  QImageReader reader(&buffer);
  // The size a header declares is admitted before any pixel memory is taken;
  // a format that declares none is admitted on the decoded picture.
  const QSize declared = reader.size();
  if (declared.isValid() && !AdmitPicture(declared.width(), declared.height(), bytes.size())) return false;
  QImage img = reader.read();
  if (img.isNull()) return false;
  if (declared.isValid() ? img.width() > declared.width() || img.height() > declared.height()
                         : !AdmitPicture(img.width(), img.height(), bytes.size()))
    return false;
  img = ToRgb32(img);
  if (img.isNull()) return false;
  if (!impl_) impl_ = std::make_unique<Impl>();
  impl_->Release();
  impl_->Image = std::move(img);
  return true;
}

void TBitmap::SetResolution(int dpi) {
  QImage& img = ImageOf(*this);
  if (img.isNull() || dpi <= 0) return;
  const int perMetre = static_cast<int>(std::lround(dpi / 0.0254));
  img.setDotsPerMeterX(perMetre);
  img.setDotsPerMeterY(perMetre);
}

std::string TBitmap::SaveToBmpBytes() const {
  const QImage& img = ImageOf(*this);
  const int w = img.width(), h = img.height();
  const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  const uint32_t dataSize = stride * static_cast<uint32_t>(h);
  std::string s;
  s.reserve(54 + dataSize);
  s += "BM";
  PutLE(s, 54 + dataSize, 4);
  PutLE(s, 0, 4);
  PutLE(s, 54, 4);
  PutLE(s, 40, 4);  // BITMAPINFOHEADER
  PutLE(s, static_cast<uint32_t>(w), 4);
  PutLE(s, static_cast<uint32_t>(h), 4);  // positive: rows bottom-up
  PutLE(s, 1, 2);
  PutLE(s, 24, 2);
  PutLE(s, 0, 4);  // BI_RGB
  PutLE(s, dataSize, 4);
  PutLE(s, static_cast<uint32_t>(img.isNull() ? 3780 : img.dotsPerMeterX()), 4);
  PutLE(s, static_cast<uint32_t>(img.isNull() ? 3780 : img.dotsPerMeterY()), 4);
  PutLE(s, 0, 4);
  PutLE(s, 0, 4);
  for (int y = h - 1; y >= 0; --y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      s.push_back(static_cast<char>(qBlue(row[x])));
      s.push_back(static_cast<char>(qGreen(row[x])));
      s.push_back(static_cast<char>(qRed(row[x])));
    }
    for (uint32_t pad = static_cast<uint32_t>(w) * 3; pad < stride; ++pad) s.push_back('\0');
  }
  return s;
}

bool TBitmap::SaveToFile(const std::string& utf8Path) const {
  const QString path = QString::fromUtf8(utf8Path.data(), static_cast<qsizetype>(utf8Path.size()));
  const int dot = path.lastIndexOf('.');
  const QString ext = dot >= 0 && path.lastIndexOf('/') < dot ? path.mid(dot + 1).toLower() : "";
  std::string bytes;
  if (ext.isEmpty() || ext == "bmp") {
    bytes = SaveToBmpBytes();
  } else {
    const QImage& img = ImageOf(*this);
    if (img.isNull()) return false;
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    if (!img.save(&buf, ext.toLatin1().constData())) return false;
    bytes.assign(data.constData(), static_cast<size_t>(data.size()));
  }
  try {
    SaveFileAtomically(utf8Path, bytes);
  } catch (const TStreamError&) {
    return false;
  }
  return true;
}

TColor TBitmap::Pixel(int x, int y) const {
  const QImage& img = ImageOf(*this);
  return img.valid(x, y) ? FromQRgb(img.pixel(x, y)) : clWhite;
}

void TBitmap::SetPixel(int x, int y, TColor c) {
  QImage& img = ImageOf(*this);
  if (img.valid(x, y)) img.setPixel(x, y, ToQColor(c).rgb());
}

TCanvasTarget& TBitmap::Target() {
  if (!impl_) impl_ = std::make_unique<Impl>();
  if (!impl_->Target) impl_->Target = std::make_unique<TQtTarget>(impl_->Image);
  return *impl_->Target;
}

TCanvas& TBitmap::Canvas() {
  TCanvasTarget& t = Target();
  if (!impl_->Canvas) {
    impl_->Canvas = std::make_unique<TCanvas>(96);
    impl_->Canvas->Bind(&t);
  }
  return *impl_->Canvas;
}

QImage& ImageOf(TBitmap& bitmap) {
  if (!bitmap.impl()) bitmap = TBitmap();
  bitmap.impl()->Release();
  return bitmap.impl()->Image;
}

const QImage& ImageOf(const TBitmap& bitmap) {
  static const QImage empty;
  if (!bitmap.impl()) return empty;
  bitmap.impl()->Release();
  return bitmap.impl()->Image;
}

TBitmap BitmapFromImage(const QImage& image) {
  TBitmap b;
  b.impl()->Image = ToRgb32(image);
  return b;
}

}  // namespace quillo
