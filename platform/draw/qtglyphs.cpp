// Texts on the Qt canvas target: shaping for a device and glyph runs.
#include <QFontDatabase>
#include <QFontInfo>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "platform/draw/qtcanvasfonts.h"
#include "platform/draw/qtcanvasshared.h"
#include "platform/base/qtext.h"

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
  size_t len = 1;
  for (size_t i = 0; i < s.size(); i += len) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    Char* k;
    if (c >= 0x20 && c <= 0x7E) {
      k = &ascii_[c - 0x20];
      len = 1;
    } else {
      // No pages for double-byte characters not to be learned yet or ever.
      k = Slot(s, i, &len, missed_ >= kWideAfter && known_.size() < kMaxKnown);
      if (!k) return false;
    }
    if (k->State == 0) {
      if (len == 2 && missed_ < kWideAfter) return false;
      Learn(*k, std::string_view(s).substr(i, len), font, device);
    }
    if (k->State < 0) return false;
  }
  return !s.empty();
}

void TCharRuns::Learn(Char& learnt, std::string_view bytes, const QFont& font, const QPaintDevice* device) {
  learnt.State = -1;
  const QString own = bytes.size() == 1 ? QString(QChar(static_cast<unsigned char>(bytes[0]))) : ToQ(bytes);
  if (known_.size() >= kMaxKnown || own.size() != 1 || own[0].isSurrogate() || own[0].unicode() < 0x20 ||
      own[0] == QChar::ReplacementCharacter)
    return;
  const QChar c = own[0];
  // c beside itself, then after and before each character known: every pair
  // with c, so a pair the font shapes together shows as a glyph or a place
  // other than those of its characters alone.
  QString pairs(2, c);
  for (const auto& [k, slot] : known_) pairs += k, pairs += c;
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
    // Places 0, 1 and the odd ones hold c, the even ones from 2 on the known.
    const Char* k = i < 2 || i % 2 == 1 ? nullptr : known_[static_cast<size_t>(i / 2 - 1)].second;
    if (glyphs[i] != (k ? k->Glyph : glyph) || at[i].y() != y) return;
    if (i + 1 < pairs.size() && at[i + 1].x() - at[i].x() != (k ? k->Advance : advance)) return;
  }
  if (known_.empty()) font_ = raw, y_ = y;
  learnt = {1, glyph, advance};
  known_.emplace_back(c, &learnt);
}

void TCharRuns::Place(const std::string& s, std::vector<quint32>& glyphs, std::vector<QPointF>& at) const {
  glyphs.clear();
  at.clear();
  glyphs.reserve(s.size());
  at.reserve(s.size());
  Append(s, 0, glyphs, at);
}

void TCharRuns::Append(const std::string& s, double dx, std::vector<quint32>& glyphs, std::vector<QPointF>& at) const {
  // The advances are 64ths of a pixel: summed exactly, as the layout sums
  // them, and moved by dx after.
  double x = 0;
  size_t len = 1;
  for (size_t i = 0; i < s.size(); i += len) {
    const Char& k = Known(s, i, &len);
    glyphs.push_back(k.Glyph);
    at.emplace_back(x + dx, y_);
    x += k.Advance;
  }
}

int TCharRuns::Width(const std::string& s) const {
  double w = 0;
  size_t len = 1;
  for (size_t i = 0; i < s.size(); i += len) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      w += ascii_[c - 0x20].Advance;
      len = 1;
    } else {
      w += Known(s, i, &len).Advance;
    }
  }
  return Whole(w);
}

}  // namespace qtcanvas

const TQtTarget::Shaping* TQtTarget::ShapedText(QPainter& p, FontEntry& fe, const std::string& gbk) {
  auto it = fe.Shaped.find(gbk);
  if (it != fe.Shaped.end()) return &it->second;
  // Left to drawText: lines under or through the text (drawn over the text's
  // extent, not per glyph run), glyphs the engine emboldens with strokes,
  // right-to-left painters (whose texts a layout would align to the right),
  // and control characters, which a layout treats differently from drawText.
  const Qt::LayoutDirection direction = p.layoutDirection();
  if (fe.Font.underline() || fe.Font.strikeOut() || fe.BoldStroke > 0 || direction == Qt::RightToLeft)
    return nullptr;
  // Control characters are single bytes in GBK (no trail byte is below 0x40).
  bool wide = false;  // double-byte characters
  for (const char b : gbk) {
    const auto c = static_cast<unsigned char>(b);
    if (c < 0x20 || c == 0x7F) return nullptr;
    wide |= c >= 0x80;
  }
  if (!fe.DeviceFont) {
    // The font as the painter resolves it for the device, once per font.
    p.setFont(fe.Font);
    fe.DeviceFont = p.font();
  }
  Shaping shaped;
  if (fe.ShapeChars.Compose(gbk, *fe.DeviceFont, nullptr)) {
    // Characters seen before: their glyphs one after the other. With
    // double-byte ones (the names of a merge print, new with every record)
    // placed again rather than kept.
    Shaping& to = wide ? fe.Composed : shaped;
    to.Runs.resize(1);
    Shaping::Run& run = to.Runs[0];
    run.Font = fe.ShapeChars.Font();
    fe.ShapeChars.Place(gbk, run.Glyphs, run.Positions);
    if (wide) return &fe.Composed;
  } else {
    if (wide) fe.ShapeChars.Missed();
    // The device font is resolved already: laid out as it is.
    const QList<QGlyphRun> runs = LayOutLine(ToQ(gbk), *fe.DeviceFont, nullptr, direction);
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

bool TQtTarget::PutOutlines(FontEntry& fe, const Shaping& shaped, int x, int y, TColor colour) {
  const QImage::Format f = image_->format();
  if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied)
    return false;
  const QSize picture = image_->size();
  if (static_cast<int64_t>(picture.width()) * picture.height() > (1 << 25)) return false;
  if (cache_->Outlines >= FontCache::kMaxOutlines) {
    for (auto& entry : cache_->Entries) entry.second->Outlines.clear();
    cache_->Outlines = 0;
  }
  struct Piece {
    FontEntry::Outline* Ink;
    const QRawFont* Font;
    quint32 Glyph;
    QPointF At;    // from the baseline origin
    QPoint Whole;  // the whole pixels of its place on the picture
  };
  std::vector<Piece> pieces;
  bool unseen = false;
  const QPoint origin(x, y + fe.Ascent);  // of the text: its baseline's left end
  for (const Shaping::Run& r : shaped.Runs) {
    auto font = std::find_if(fe.Outlines.begin(), fe.Outlines.end(), [&](const auto& o) { return o.first == r.Font; });
    if (font == fe.Outlines.end()) font = fe.Outlines.insert(fe.Outlines.end(), {r.Font, {}});
    for (size_t i = 0; i < r.Glyphs.size(); ++i) {
      const QPointF at = r.Positions[i];
      const double wx = std::floor(at.x()), wy = std::floor(at.y());
      const double fx = (at.x() - wx) * 64, fy = (at.y() - wy) * 64;
      // Glyphs are placed in 64ths of a pixel; any other place is drawn by Qt.
      if (fx != std::floor(fx) || fy != std::floor(fy) || std::abs(wx) > (1 << 20) || std::abs(wy) > (1 << 20))
        return false;
      const uint64_t glyph =
          static_cast<uint64_t>(r.Glyphs[i]) | static_cast<uint64_t>(fx) << 32 | static_cast<uint64_t>(fy) << 40;
      const QPoint whole = origin + QPoint(static_cast<int>(wx), static_cast<int>(wy));
      auto [it, added] = font->second.try_emplace(FontEntry::OutlineKey{glyph, whole, picture});
      if (added) ++cache_->Outlines;
      unseen |= added;
      if (!it->second.Usable) return false;
      pieces.push_back({&it->second, &r.Font, r.Glyphs[i], at, whole});
    }
  }
  // A text with a glyph seen there for the first time is drawn by Qt; glyphs
  // that come again are kept.
  if (unseen) return false;
  const int em = std::max(1, fe.Font.pixelSize());
  QImage scratch;  // of the picture's size, whose edges cut the fill as they cut the picture's
  for (Piece& piece : pieces) {
    FontEntry::Outline& ink = *piece.Ink;
    if (ink.Kept) continue;
    ink.Usable = false;
    // The glyph alone, drawn as TextOut draws the text, in a window of the
    // scratch picture reaching an em past its cell; only the window is cleared.
    const double advance = piece.Font->advancesForGlyphIndexes({piece.Glyph}).value(0).x();
    if (!(advance >= 0 && advance < (1 << 16))) return false;
    const QRect window = QRect(piece.Whole - QPoint(em, em + fe.Ascent),
                               QSize(static_cast<int>(std::ceil(advance)) + 2 * em + 1, fe.Ascent + fe.Descent + 2 * em + 1))
                             .intersected(QRect(QPoint(), picture));
    if (window.isEmpty() || static_cast<int64_t>(window.width()) * window.height() > (1 << 20)) return false;
    if (scratch.isNull()) scratch = QImage(picture, QImage::Format_ARGB32_Premultiplied);
    if (scratch.isNull()) return false;
    for (int yy = window.top(); yy <= window.bottom(); ++yy)
      std::fill_n(reinterpret_cast<QRgb*>(scratch.scanLine(yy)) + window.left(), window.width(), QRgb(0));
    {
      QPainter ip(&scratch);
      SetupPainter(ip);
      ip.setPen(Qt::black);
      ip.translate(x, y);
      ip.drawGlyphRun(QPointF(0, fe.Ascent), GlyphRunOf(*piece.Font, {piece.Glyph}, {piece.At}));
    }
    ink.Spans.clear();
    int l = window.right() + 1, t = window.bottom() + 1, rr = -1, b = -1;
    bool opaque = true;
    for (int yy = window.top(); yy <= window.bottom() && opaque; ++yy) {
      const QRgb* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(yy));
      for (int xx = window.left(); xx <= window.right();) {
        if (!qAlpha(row[xx])) {
          ++xx;
          continue;
        }
        const int from = xx;
        for (; xx <= window.right() && qAlpha(row[xx]); ++xx)
          if (qAlpha(row[xx]) != 255) opaque = false;  // blended: drawn by Qt
        ink.Spans.push_back({yy, from, xx - from});
        l = std::min(l, from), rr = std::max(rr, xx - 1), t = std::min(t, yy), b = yy;
      }
    }
    // Ink on an edge of the window inside the picture may reach past it.
    const QRect inside(QPoint(), picture);
    auto cut = [&](int edge, int pictureEdge, int inkEdge) { return edge == inkEdge && edge != pictureEdge; };
    if (rr >= 0 && (cut(window.left(), inside.left(), l) || cut(window.top(), inside.top(), t) ||
                    cut(window.right(), inside.right(), rr) || cut(window.bottom(), inside.bottom(), b)))
      opaque = false;
    if (!opaque) {
      ink.Spans.clear();
      return false;
    }
    for (FontEntry::Outline::Span& sp : ink.Spans) sp.X -= l, sp.Y -= t;
    ink.Corner = QPoint(l, t);
    ink.Size = rr >= 0 ? QSize(rr - l + 1, b - t + 1) : QSize();
    ink.Kept = ink.Usable = true;
  }
  // The text's outlines are filled together: where two glyphs touch, the fill
  // of both is not the two fills laid over each other.
  QRect before;
  for (const Piece& piece : pieces) {
    if (piece.Ink->Spans.empty()) continue;
    const QRect bounds(piece.Ink->Corner, piece.Ink->Size);
    if (!before.isNull() && before.adjusted(-1, -1, 1, 1).intersects(bounds)) return false;
    before = before.isNull() ? bounds : before.united(bounds);
  }
  // An opaque pixel drawn over any other is itself: the runs are written as
  // they are (inside the picture: they were cut by its edges). The picture's
  // colour is in it already: TextOut opened the painter, which writes it first.
  const QRgb rgb = ToQColor(colour).rgb();
  uchar* bits = image_->bits();
  const qsizetype stride = image_->bytesPerLine();
  for (const Piece& piece : pieces) {
    if (piece.Ink->Spans.empty()) continue;  // no ink (a blank): its corner is past the picture
    uchar* corner = bits + piece.Ink->Corner.y() * stride + piece.Ink->Corner.x() * static_cast<qsizetype>(sizeof(QRgb));
    for (const FontEntry::Outline::Span& sp : piece.Ink->Spans)
      FillPixels(reinterpret_cast<QRgb*>(corner + sp.Y * stride) + sp.X, sp.N, rgb);
  }
  return true;
}

}  // namespace quillo
