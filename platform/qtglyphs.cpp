// Texts on the Qt canvas target: shaping for a device, glyph runs, and on
// images the texts and glyphs kept as drawn (their ink) and copied again.
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/qtcanvasfonts.h"
#include "platform/qtcanvasshared.h"
#include "platform/qtext.h"

namespace quillo {

namespace qtcanvas {

bool SynthesizesBold(const QFont& f) {
  if (f.weight() < QFont::DemiBold) return false;
  const QString family = QFontInfo(f).family();
  for (const QString& style : QFontDatabase::styles(family))
    if (QFontDatabase::weight(family, style) >= QFont::DemiBold) return false;
  return true;
}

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

QGlyphRun GlyphRunOf(const QRawFont& font, const std::vector<quint32>& glyphs, const std::vector<QPointF>& at) {
  QGlyphRun run;
  run.setRawFont(font);
  run.setGlyphIndexes(QList<quint32>(glyphs.begin(), glyphs.end()));
  run.setPositions(QList<QPointF>(at.begin(), at.end()));
  return run;
}

QList<QGlyphRun> LayOutLine(const QString& s, const QFont& font, const QPaintDevice* device,
                            Qt::LayoutDirection direction) {
  QTextLayout layout(s, font, device);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setTextDirection(direction);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  if (!line.isValid()) return {};
  line.setPosition(QPointF(0, -line.ascent()));  // glyphs placed from the baseline
  return layout.glyphRuns();
}

bool TCharRuns::Compose(const std::string& s, const QFont& font, const QPaintDevice* device) {
  for (const char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c > 0x7E) return false;
    if (chars_[c - 0x20].State == 0) Learn(c, font, device);
    if (chars_[c - 0x20].State < 0) return false;
  }
  return !s.empty();
}

void TCharRuns::Learn(unsigned char c, const QFont& font, const QPaintDevice* device) {
  Char& learnt = chars_[c - 0x20];
  learnt.State = -1;
  // c beside itself, then after and before each character known: every pair
  // with c, so a pair the font shapes together shows as a glyph or a place
  // other than those of its characters alone.
  QString pairs(2, QChar(c));
  for (const char k : known_) pairs += QChar(k), pairs += QChar(c);
  const QList<QGlyphRun> runs = LayOutLine(pairs, font, device, Qt::LeftToRight);
  if (runs.size() != 1 || runs[0].flags()) return;
  const QRawFont raw = runs[0].rawFont();
  if (!known_.empty() && raw != font_) return;
  const QList<quint32> glyphs = runs[0].glyphIndexes();
  const QList<QPointF> at = runs[0].positions();
  if (glyphs.size() != pairs.size() || at.size() != pairs.size()) return;
  const quint32 glyph = glyphs[0];
  const double advance = at[1].x() - at[0].x(), y = at[0].y();
  if (at[0].x() != 0 || !(advance >= 0 && advance < (1 << 20)) || (!known_.empty() && y != y_)) return;
  for (qsizetype i = 0; i < pairs.size(); ++i) {
    const unsigned char k = static_cast<unsigned char>(pairs[i].unicode());
    const Char& own = chars_[k - 0x20];
    if (glyphs[i] != (k == c ? glyph : own.Glyph) || at[i].y() != y) return;
    if (i + 1 < pairs.size() && at[i + 1].x() - at[i].x() != (k == c ? advance : own.Advance)) return;
  }
  if (known_.empty()) font_ = raw, y_ = y;
  learnt = {1, glyph, advance};
  known_ += static_cast<char>(c);
}

void TCharRuns::Place(const std::string& s, std::vector<quint32>& glyphs, std::vector<QPointF>& at) const {
  glyphs.clear();
  at.clear();
  glyphs.reserve(s.size());
  at.reserve(s.size());
  // The advances are 64ths of a pixel: summed exactly, as the layout sums them.
  double x = 0;
  for (const char ch : s) {
    const Char& k = chars_[static_cast<unsigned char>(ch) - 0x20];
    glyphs.push_back(k.Glyph);
    at.emplace_back(x, y_);
    x += k.Advance;
  }
}

int TCharRuns::Width(const std::string& s) const {
  double w = 0;
  for (const char ch : s) w += chars_[static_cast<unsigned char>(ch) - 0x20].Advance;
  // Rounded as the metrics round the 64ths: half a pixel up.
  const int64_t sixtyFourths = std::llround(w * 64);
  return static_cast<int>((sixtyFourths + 32) >> 6);
}

}  // namespace qtcanvas

namespace {

// Draws on an image of which the part `window` is clear, and keeps the inked
// part of the window (a null image when nothing is inked) and its top-left
// corner; false when the window (or the image) would be too large. Text is
// drawn aliased, so every pixel is the text's colour or clear, and copying the
// ink over a picture gives the pixels drawing there would. Only the inked
// bounds are kept: copying the clear margin would cost more than drawing.
template <class Draw>
bool InkOf(QSize size, QRect window, Draw&& draw, QImage& ink, QPoint& corner) {
  window = window.intersected(QRect(QPoint(), size));
  if (window.isEmpty() || static_cast<int64_t>(window.width()) * window.height() > (1 << 20) ||
      static_cast<int64_t>(size.width()) * size.height() > (1 << 25))
    return false;
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  if (img.isNull()) return false;
  for (int yy = window.top(); yy <= window.bottom(); ++yy)
    std::fill_n(reinterpret_cast<QRgb*>(img.scanLine(yy)) + window.left(), window.width(), QRgb(0));
  {
    QPainter ip(&img);
    SetupPainter(ip);
    draw(ip);
  }
  int l = window.right() + 1, t = window.bottom() + 1, r = -1, b = -1;
  for (int yy = window.top(); yy <= window.bottom(); ++yy) {
    const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(yy));
    for (int xx = window.left(); xx <= window.right(); ++xx)
      if (qAlpha(row[xx])) {
        l = std::min(l, xx), r = std::max(r, xx);
        t = std::min(t, yy), b = std::max(b, yy);
      }
  }
  ink = r >= 0 ? img.copy(l, t, r - l + 1, b - t + 1) : QImage();
  corner = QPoint(l, t);
  return true;
}

}  // namespace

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
  // The text is drawn an em in from the corner of the image, room for glyphs
  // that reach outside their cell.
  const int em = std::max(1, fe.Font.pixelSize());
  const QString s = ToQ(gbk);
  const int64_t w = static_cast<int64_t>(fe.Metrics.horizontalAdvance(s)) + 2 * em;
  const int64_t h = static_cast<int64_t>(fe.Ascent) + fe.Descent + 2 * em;
  if (w > (1 << 20) || h > (1 << 20)) return nullptr;
  TextInk drawn;
  auto draw = [&](QPainter& ip) {
    DrawGlyphs(ip, fe.Font, fe.BoldStroke, QPointF(em, em + fe.Ascent), ToQColor(font.Color), s);
  };
  if (!InkOf(QSize(w, h), QRect(0, 0, w, h), draw, drawn.Ink, drawn.Offset)) return nullptr;
  drawn.Flatten();
  drawn.Kept = true;
  drawn.Offset -= QPoint(em, em);
  if (cache_->InkBytes > FontCache::kMaxInkBytes) ForgetAllInk();
  cache_->InkBytes += static_cast<size_t>(drawn.Ink.sizeInBytes());
  return &(fe.Drawn[key] = std::move(drawn));
}

bool TQtTarget::DrawGlyphInks(FontEntry& fe, const TFont& font, const std::string& gbk, int x, int y,
                              const std::optional<QRect>& area) {
  const bool clipped = area.has_value();
  const Shaping* shaped = ShapedText(fe, gbk);
  if (!shaped) return false;
  // Glyphs this large are drawn as outlines, whose pixels depend on the very
  // place they are filled at: each is kept by its place on the picture and
  // drawn there as the text of its one character, from the text's corner as
  // drawing the text does, so its outline is the one drawing the text gives. That takes a plain text, one glyph a character,
  // each the glyph of its character alone.
  const bool outlines = fe.Font.pixelSize() >= kLargestCachedGlyph;
  if (outlines) {
    if (clipped) return false;
    if (shaped->Runs.size() != 1 || shaped->Runs[0].Glyphs.size() != gbk.size()) return false;
    for (size_t i = 0; i < gbk.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(gbk[i]);
      if (c >= 0x80) return false;
      const Shaping* alone = ShapedText(fe, std::string(1, static_cast<char>(c)));
      if (!alone || alone->Runs.size() != 1 || alone->Runs[0].Glyphs.size() != 1 ||
          alone->Runs[0].Glyphs[0] != shaped->Runs[0].Glyphs[i] || alone->Runs[0].Font != shaped->Runs[0].Font ||
          alone->Runs[0].Positions[0] != QPointF())
        return false;
      shaped = ShapedText(fe, gbk);  // still kept: each shaping stays until the list is full
      if (!shaped) return false;
    }
  }
  if (cache_->InkBytes > FontCache::kMaxInkBytes || cache_->Glyphs.size() >= FontCache::kMaxGlyphs)
    ForgetAllInk();
  // The keys of the text's fonts, all taken before any glyph is looked up:
  // making room for a new font forgets the glyphs kept.
  std::vector<size_t> fontKeys;
  for (const Shaping::Run& r : shaped->Runs) fontKeys.push_back(RawFontIndex(r.Font, shaped->Runs.size()));
  for (size_t k = 0; k < fontKeys.size(); ++k)
    if (cache_->RawFonts.size() <= fontKeys[k] || cache_->RawFonts[fontKeys[k]] != shaped->Runs[k].Font) return false;
  struct Piece {
    TextInk* Ink;
    const QRawFont* Font;
    quint32 Glyph;
    QPointF At;   // from the text's origin
    QPoint Base;  // the whole pixels of the glyph's place on the picture
    char Char;    // outlines: the glyph's character
  };
  std::vector<Piece> pieces;
  bool unseen = false;
  const QPoint origin(x, y + fe.Ascent);  // of the text: its baseline's left end
  for (size_t k = 0; k < shaped->Runs.size(); ++k) {
    const Shaping::Run& r = shaped->Runs[k];
    const size_t fontKey = fontKeys[k];
    for (size_t i = 0; i < r.Glyphs.size(); ++i) {
      const QPointF at = r.Positions[i];
      const double wx = std::floor(at.x()), wy = std::floor(at.y());
      const double fx = (at.x() - wx) * 64, fy = (at.y() - wy) * 64;
      // Glyphs are placed in 64ths of a pixel; any other place is drawn directly.
      if (fx != std::floor(fx) || fy != std::floor(fy) || fontKey > 0xFFFF || std::abs(wx) > (1 << 20) ||
          std::abs(wy) > (1 << 20))
        return false;
      const uint64_t place = static_cast<uint64_t>(r.Glyphs[i]) | static_cast<uint64_t>(fontKey) << 32 |
                             static_cast<uint64_t>(fx) << 48 | static_cast<uint64_t>(fy) << 56;
      const QPoint base = origin + QPoint(static_cast<int>(wx), static_cast<int>(wy));
      auto [it, added] = cache_->Glyphs.try_emplace(
          FontCache::GlyphKey{place, font.Color, outlines ? QPoint(x, y) : QPoint(INT_MIN, 0),
                              outlines ? base - origin : QPoint(), outlines ? image_->size() : QSize()});
      unseen |= added;
      pieces.push_back({&it->second, &r.Font, r.Glyphs[i], at, base, outlines ? gbk[i] : '\0'});
    }
  }
  // A text with a glyph seen for the first time is drawn directly; glyphs
  // that come again are kept.
  if (unseen) return false;
  const int em = std::max(1, fe.Font.pixelSize());
  const QColor colour = ToQColor(font.Color);
  for (Piece& piece : pieces) {
    if (piece.Ink->Kept) continue;
    // The glyph in a window reaching an em past its cell: outlines at their
    // very place on the picture, the others an em in from the window's
    // corner, at their fraction of a pixel.
    const QRawFont& raw = *piece.Font;
    const double advance = raw.advancesForGlyphIndexes({piece.Glyph}).value(0).x();
    if (!(advance >= 0 && advance < (1 << 20))) return false;
    const int w = static_cast<int>(std::ceil(advance)) + 2 * em + 1;
    const int h = fe.Ascent + fe.Descent + 2 * em + 1;
    const QPointF fraction = piece.At - QPointF(std::floor(piece.At.x()), std::floor(piece.At.y()));
    const QPoint base = outlines ? piece.Base : QPoint(em, em + fe.Ascent);
    // Outlines are drawn at their place on a picture of the picture's size,
    // whose edges cut the window (InkOf) as they cut the text drawn there.
    const QRect window(base - QPoint(em, em + fe.Ascent), QSize(w, h));
    auto draw = [&](QPainter& ip) {
      if (outlines) {
        // As TextOut draws a text itself: from its top-left corner.
        ip.translate(x, y);
        DrawGlyphs(ip, fe.Font, 0, QPointF(0, fe.Ascent) + piece.At, colour, QString(QChar(piece.Char)));
      } else {
        ip.setPen(colour);
        ip.drawGlyphRun(QPointF(), GlyphRunOf(raw, {piece.Glyph}, {QPointF(base) + fraction}));
      }
    };
    if (!InkOf(outlines ? image_->size() : window.size(), window, draw, piece.Ink->Ink, piece.Ink->Offset))
      return false;
    piece.Ink->Offset -= base;
    piece.Ink->Flatten();
    piece.Ink->Kept = true;
    cache_->InkBytes += static_cast<size_t>(piece.Ink->Ink.sizeInBytes());
  }
  if (outlines) {
    // The text's outlines are filled together: where two glyphs touch, the
    // fill of both is not the two fills laid over each other.
    QRect before;
    for (const Piece& piece : pieces) {
      if (piece.Ink->Ink.isNull()) continue;
      const QRect at(piece.Base + piece.Ink->Offset, piece.Ink->Ink.size());
      if (!before.isNull() && before.adjusted(-1, -1, 1, 1).intersects(at)) return false;
      before = before.isNull() ? at : before.united(at);
    }
  }
  std::vector<std::pair<const TextInk*, QPoint>> inks;
  inks.reserve(pieces.size());
  for (const Piece& piece : pieces)
    if (!piece.Ink->Ink.isNull()) inks.emplace_back(piece.Ink, piece.Base + piece.Ink->Offset);
  PutInks(inks, area);
  return true;
}

void TQtTarget::TextInk::Flatten() {
  Spans.clear();
  Colour.reset();
  if (Ink.isNull() || Ink.format() != QImage::Format_ARGB32_Premultiplied) return;
  QRgb colour = 0;
  for (int y = 0; y < Ink.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(Ink.constScanLine(y));
    for (int x = 0; x < Ink.width();) {
      if (!qAlpha(row[x])) {
        ++x;
        continue;
      }
      const int from = x;
      for (; x < Ink.width() && qAlpha(row[x]); ++x) {
        if (!colour) colour = row[x];
        if (row[x] != colour || qAlpha(row[x]) != 255) {
          Spans.clear();  // blended or of several colours: drawn by the painter
          return;
        }
      }
      Spans.push_back({y, from, x - from});
    }
  }
  Colour = colour;
}

void TQtTarget::PutInks(const std::vector<std::pair<const TextInk*, QPoint>>& inks,
                        const std::optional<QRect>& area) {
  const QImage::Format f = image_->format();
  const bool direct = f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 ||
                      f == QImage::Format_ARGB32_Premultiplied;
  if (direct && std::all_of(inks.begin(), inks.end(), [](const auto& i) { return i.first->Colour.has_value(); })) {
    // An opaque pixel drawn over any other is itself: the runs are written
    // as they are, inside the picture and the area.
    FillUnfilled();
    QRect limit = image_->rect();
    if (area) limit = limit.intersected(*area);
    if (limit.isEmpty()) return;
    uchar* bits = image_->bits();
    const qsizetype stride = image_->bytesPerLine();
    for (const auto& [ink, at] : inks) {
      const QRgb colour = *ink->Colour;
      if (limit.contains(QRect(at, ink->Ink.size()))) {
        // The whole ink inside (the usual case): its runs need no cutting.
        uchar* corner = bits + at.y() * stride + at.x() * static_cast<qsizetype>(sizeof(QRgb));
        for (const TextInk::Span& s : ink->Spans)
          FillPixels(reinterpret_cast<QRgb*>(corner + s.Y * stride) + s.X, s.N, colour);
        continue;
      }
      for (const TextInk::Span& s : ink->Spans) {
        const int y = at.y() + s.Y;
        if (y < limit.top() || y > limit.bottom()) continue;
        const int from = std::max(at.x() + s.X, limit.left()), to = std::min(at.x() + s.X + s.N, limit.right() + 1);
        if (from < to) FillPixels(reinterpret_cast<QRgb*>(bits + y * stride) + from, to - from, colour);
      }
    }
    return;
  }
  QPainter& p = P();
  if (!p.isActive()) return;
  if (area) p.setClipRect(*area);
  for (const auto& [ink, at] : inks) p.drawImage(at, ink->Ink);
  if (area) ApplyClip(p);
}

void TQtTarget::ForgetAllInk() {
  for (auto& entry : cache_->Entries) entry.second->Drawn.clear();
  cache_->Glyphs.clear();
  cache_->InkBytes = 0;
}

const TQtTarget::Shaping* TQtTarget::ShapedText(FontEntry& fe, const std::string& gbk) {
  auto it = fe.Shaped.find(gbk);
  if (it != fe.Shaped.end()) return &it->second;
  // Left to drawText: lines under or through the text (drawn over the text's
  // extent, not per glyph run), glyphs the engine emboldens with strokes,
  // right-to-left painters (whose texts a layout would align to the right),
  // and control characters, which a layout treats differently from drawText.
  // A painter not open (a picture between drawings) lays out as one opened
  // would.
  const Qt::LayoutDirection direction =
      painter_ && painter_->isActive() ? painter_->layoutDirection() : QGuiApplication::layoutDirection();
  if (fe.Font.underline() || fe.Font.strikeOut() || fe.BoldStroke > 0 || direction == Qt::RightToLeft)
    return nullptr;
  const QString s = ToQ(gbk);
  for (const QChar c : s)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return nullptr;
  if (!fe.DeviceFont) {
    // The font as the painter resolves it for the device, once per font.
    QPainter& p = P();
    if (!p.isActive()) return nullptr;
    p.setFont(fe.Font);
    fe.DeviceFont = p.font();
  }
  Shaping shaped;
  if (fe.ShapeChars.Compose(gbk, *fe.DeviceFont, nullptr)) {
    // Characters seen before: their glyphs one after the other.
    Shaping::Run run{fe.ShapeChars.Font(), {}, {}};
    fe.ShapeChars.Place(gbk, run.Glyphs, run.Positions);
    shaped.Runs.push_back(std::move(run));
  } else {
    // The device font is resolved already: laid out as it is.
    const QList<QGlyphRun> runs = LayOutLine(s, *fe.DeviceFont, nullptr, direction);
    if (runs.isEmpty()) return nullptr;
    for (const QGlyphRun& run : runs)
      if (run.flags()) return nullptr;  // right to left, or lines drawn with it
    // The layout gives one run per font; drawText writes a text's pieces in
    // the order of its characters, which on a level left-to-right line is the
    // order of their places: the glyphs are put back in that order, a run for
    // each stretch of one font, so a PDF's text layer reads the text as drawn.
    struct Glyph {
      qsizetype Run;
      quint32 Index;
      QPointF At;
    };
    std::vector<Glyph> all;
    for (qsizetype k = 0; k < runs.size(); ++k) {
      const QList<quint32> glyphs = runs[k].glyphIndexes();
      const QList<QPointF> at = runs[k].positions();
      if (glyphs.size() != at.size()) return nullptr;
      for (qsizetype i = 0; i < glyphs.size(); ++i) all.push_back({k, glyphs[i], at[i]});
    }
    if (runs.size() > 1)
      std::stable_sort(all.begin(), all.end(), [](const Glyph& a, const Glyph& b) { return a.At.x() < b.At.x(); });
    for (size_t i = 0; i < all.size(); ++i) {
      if (i == 0 || all[i].Run != all[i - 1].Run) shaped.Runs.push_back({runs[all[i].Run].rawFont(), {}, {}});
      shaped.Runs.back().Glyphs.push_back(all[i].Index);
      shaped.Runs.back().Positions.push_back(all[i].At);
    }
  }
  if (fe.Shaped.size() >= FontEntry::kMaxTexts) fe.Shaped.clear();
  return &fe.Shaped.emplace(gbk, std::move(shaped)).first->second;
}

size_t TQtTarget::RawFontIndex(const QRawFont& font, size_t more) {
  std::vector<QRawFont>& fonts = cache_->RawFonts;
  size_t index = std::find(fonts.begin(), fonts.end(), font) - fonts.begin();
  if (index < fonts.size()) return index;
  if (fonts.size() + more > FontCache::kMaxRawFonts) {
    // Many faces and sizes: start the list anew, and the glyphs keyed by it.
    fonts.clear();
    for (const auto& [key, ink] : cache_->Glyphs)
      cache_->InkBytes -= std::min(cache_->InkBytes, static_cast<size_t>(ink.Ink.sizeInBytes()));
    cache_->Glyphs.clear();
  }
  fonts.push_back(font);
  return fonts.size() - 1;
}

void TQtTarget::ForgetInk(FontEntry& fe) {
  for (const auto& [text, ink] : fe.Drawn)
    cache_->InkBytes -= std::min(cache_->InkBytes, static_cast<size_t>(ink.Ink.sizeInBytes()));
  fe.Drawn.clear();
}

}  // namespace quillo
