// Canvas target over QPainter: conversions between our colours and fonts and
// Qt's, the target's painter, fonts per target, text (placed by its top-left
// corner; Qt draws at the baseline), pixels and clipping. Figures are drawn in
// qtshapes.cpp, TBitmap is in qtbitmap.cpp.
#include "platform/qtcanvas.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <QThread>
#include <cmath>
#include <algorithm>
#include <climits>
#include <map>
#include <unordered_map>
#include <tuple>

#include "platform/fonts.h"
#include "platform/qtcanvasshared.h"
#include "platform/qtext.h"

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

// A text shaped for a device: its glyphs by font (an index into the target's
// fonts), placed from the baseline origin.
struct TQtTarget::Shaping {
  struct Run {
    size_t Font;
    std::vector<quint32> Glyphs;
    std::vector<QPointF> Positions;
  };
  std::vector<Run> Runs;
};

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
  std::string Name;  // the TFont's face, height and styles
  int Height = 0;
  unsigned Style = 0;
  // On other devices (printer and PDF pages) the texts shaped once: the glyph
  // runs drawText would draw, placed from the baseline origin, for the font as
  // the painter resolves it for the device (set the first time it is needed).
  std::unordered_map<std::string, Shaping> Shaped;
  std::optional<QFont> DeviceFont;
  static constexpr size_t kMaxTexts = 512;
};

struct TQtTarget::FontCache {
  std::map<std::tuple<std::string, int, unsigned>, std::unique_ptr<FontEntry>> Entries;
  FontEntry* Last = nullptr;  // texts come in runs of one font
  // The fonts of the shaped texts (a face and its fallbacks at one size).
  std::vector<QRawFont> RawFonts;
  static constexpr size_t kMaxRawFonts = 256;
  // On images, single glyphs as drawn: by raw font, glyph, the 64ths of a
  // pixel the glyph is placed past whole pixels, and colour; glyphs drawn as
  // outlines also by their place on the picture, since the outline fill does
  // not give the same pixels at every place.
  struct GlyphKey {
    uint64_t Place;  // glyph, raw font and fractions
    TColor Colour;
    QPoint At, Whole;  // outlines: the text's origin, the whole pixels of the glyph's place from it
    QSize Picture;     // outlines: the size of the picture, whose edges clip the fill
    bool operator==(const GlyphKey&) const = default;
  };
  struct GlyphHash {
    size_t operator()(const GlyphKey& k) const {
      auto u = [](int v) { return static_cast<uint64_t>(static_cast<uint32_t>(v)); };  // no signed overflow
      const uint64_t at = ((u(k.At.x()) + 31 * u(k.Whole.x()) + 8191 * u(k.Picture.width())) & 0xFFFFFFFFu) |
                          (u(k.At.y()) + 31 * u(k.Whole.y()) + 8191 * u(k.Picture.height())) << 32;
      return static_cast<size_t>((k.Place * 0x9E3779B97F4A7C15ull) ^ (k.Colour * 0xC2B2AE3D27D4EB4Full) ^
                                 (at * 0x165667B19E3779F9ull));
    }
  };
  std::unordered_map<GlyphKey, TextInk, GlyphHash> Glyphs;
  static constexpr size_t kMaxGlyphs = 8192;
  size_t InkBytes = 0;  // of the kept texts of all entries and the kept glyphs
  static constexpr size_t kMaxInkBytes = 32u << 20;
};

namespace {

// The caches shared by image targets of the main thread, per image
// resolution; emptied when the fonts installed change. Never destroyed: they
// hold fonts, which must not outlive the application's font database.
std::map<std::pair<int, int>, TQtTarget::FontCache*>& SharedCaches() {
  static auto* caches = [] {
    auto* m = new std::map<std::pair<int, int>, TQtTarget::FontCache*>;
    if (qGuiApp)
      QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, [m] {
        for (auto& [dpm, cache] : *m) *cache = TQtTarget::FontCache();
      });
    return m;
  }();
  return *caches;
}

}  // namespace

void TQtTarget::ChooseCache() {
  const QCoreApplication* app = QCoreApplication::instance();
  if (!image_ || !app || QThread::currentThread() != app->thread()) {
    if (!fonts_) fonts_ = std::make_unique<FontCache>();
    cache_ = fonts_.get();
    return;
  }
  cacheDpm_ = {image_->dotsPerMeterX(), image_->dotsPerMeterY()};
  FontCache*& shared = SharedCaches()[cacheDpm_];
  if (!shared) shared = new FontCache;
  cache_ = shared;
}

TQtTarget::FontEntry& TQtTarget::FontOf(const TFont& font) {
  if (!fonts_ && (image_->dotsPerMeterX() != cacheDpm_.first || image_->dotsPerMeterY() != cacheDpm_.second))
    ChooseCache();  // the picture's resolution changed
  FontEntry* last = cache_->Last;
  if (last && last->Height == font.Height && last->Style == font.Style && last->Name == font.Name) return *last;
  auto key = std::make_tuple(font.Name, font.Height, font.Style);
  auto it = cache_->Entries.find(key);
  if (it != cache_->Entries.end()) return *(cache_->Last = it->second.get());
  if (cache_->Entries.size() >= 64) {
    cache_->Entries.clear();
    cache_->Last = nullptr;
    cache_->Glyphs.clear();
    cache_->InkBytes = 0;
  }
  QPaintDevice* dev = image_ ? nullptr : device_;
  auto entry = std::make_unique<FontEntry>(font, ToQFont(font), dev);
  entry->Name = font.Name;
  entry->Height = font.Height;
  entry->Style = font.Style;
  FontEntry& ref = *entry;
  cache_->Entries.emplace(std::move(key), std::move(entry));
  return *(cache_->Last = &ref);
}

// Texts held back: their glyphs by font, at their places on the page, all in
// one colour (runs keep their room from one drawing to the next).
struct TQtTarget::HeldText {
  QColor Colour;
  std::vector<Shaping::Run> Runs;
  bool Any = false;
  void Add(const Shaping& text, QPointF at) {
    for (const Shaping::Run& r : text.Runs) {
      auto it = std::find_if(Runs.begin(), Runs.end(), [&](const Shaping::Run& h) { return h.Font == r.Font; });
      if (it == Runs.end()) it = Runs.insert(Runs.end(), Shaping::Run{r.Font, {}, {}});
      it->Glyphs.insert(it->Glyphs.end(), r.Glyphs.begin(), r.Glyphs.end());
      for (const QPointF& pos : r.Positions) it->Positions.push_back(at + pos);
    }
    Any = true;
  }
};

namespace {

QGlyphRun GlyphRunOf(const QRawFont& font, const std::vector<quint32>& glyphs, const std::vector<QPointF>& at) {
  QGlyphRun run;
  run.setRawFont(font);
  run.setGlyphIndexes(QList<quint32>(glyphs.begin(), glyphs.end()));
  run.setPositions(QList<QPointF>(at.begin(), at.end()));
  return run;
}

}  // namespace

// ---------------------------------------------------------------- TQtTarget

TQtTarget::TQtTarget(QImage& image) : image_(&image), device_(&image) { ChooseCache(); }

TQtTarget::TQtTarget(QPaintDevice& device) : device_(&device) { ChooseCache(); }

TQtTarget::TQtTarget(QPainter& painter, int width, int height)
    : device_(painter.device()), painter_(&painter), width_(width), height_(height) {
  ChooseCache();
}

TQtTarget::~TQtTarget() { Release(); }

void TQtTarget::Release() {
  DrawHeldText();
  if (owned_) {
    if (owned_->isActive()) owned_->end();
    owned_.reset();
    painter_ = nullptr;
    stateSet_ = false;
  }
}

QPainter& TQtTarget::P() {
  QPainter& p = Painter();
  DrawHeldText();
  return p;
}

void TQtTarget::DrawHeldText() {
  if (!held_ || !held_->Any) return;
  held_->Any = false;
  const bool active = painter_ && painter_->isActive();
  if (active) painter_->setPen(held_->Colour);
  for (Shaping::Run& r : held_->Runs) {
    if (active && !r.Glyphs.empty())
      painter_->drawGlyphRun(QPointF(), GlyphRunOf(cache_->RawFonts[r.Font], r.Glyphs, r.Positions));
    r.Glyphs.clear();
    r.Positions.clear();
  }
}

QPainter& TQtTarget::Painter() {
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

void TQtTarget::TextOut(const TFont& font, const TBrush& brush, int x, int y,
                        const std::string& gbk, const TRect* clip) {
  if (gbk.empty()) return;
  FontEntry& fe = FontOf(font);
  if (!image_ && !clip && !font.Escapement && brush.Style != TBrushStyle::bsSolid) {
    // Level text without a background on a printer or PDF page: held back
    // with the texts before it, so that the digits of a symbol (or a line of
    // texts) are one glyph run, each glyph where drawText would put it.
    QPainter& p = Painter();
    if (!p.isActive()) return;
    if (const Shaping* shaped = ShapedText(fe, p, gbk)) {
      const QColor colour = ToQColor(font.Color);
      if (!held_) held_ = std::make_unique<HeldText>();
      if (held_->Colour != colour) DrawHeldText();
      held_->Colour = colour;
      held_->Add(*shaped, QPointF(x, y + fe.Ascent));
      return;
    }
  }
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
  if (image_ && !font.Escapement && DrawGlyphInks(fe, p, font, gbk, x, y, clip || clip_)) {
    // Unrotated text on an image: the same pixels, its glyphs copied from
    // their first drawings.
  } else if (const auto* drawn = image_ && !font.Escapement && fe.Font.pixelSize() < kLargestCachedGlyph
                                     ? DrawnText(fe, font, gbk)
                                     : nullptr) {
    // Or, for a text not drawn as glyphs, the whole text copied (not
    // outlines, whose pixels depend on their place).
    if (!drawn->Ink.isNull()) p.drawImage(QPoint(x, y) + drawn->Offset, drawn->Ink);
  } else if (const Shaping* shaped = image_ ? nullptr : ShapedText(fe, p, gbk)) {
    // Other devices: the glyphs of the first shaping, where drawText puts them.
    p.setWorldTransform(turn);
    p.setPen(ToQColor(font.Color));
    for (const Shaping::Run& r : shaped->Runs)
      p.drawGlyphRun(QPointF(0, fe.Ascent), GlyphRunOf(cache_->RawFonts[r.Font], r.Glyphs, r.Positions));
    p.setWorldTransform(QTransform());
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
  drawn.Kept = true;
  drawn.Offset -= QPoint(em, em);
  if (cache_->InkBytes > FontCache::kMaxInkBytes) ForgetAllInk();
  cache_->InkBytes += static_cast<size_t>(drawn.Ink.sizeInBytes());
  return &(fe.Drawn[key] = std::move(drawn));
}

bool TQtTarget::DrawGlyphInks(FontEntry& fe, QPainter& p, const TFont& font, const std::string& gbk, int x, int y,
                              bool clipped) {
  const Shaping* shaped = ShapedText(fe, p, gbk);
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
      const Shaping* alone = ShapedText(fe, p, std::string(1, static_cast<char>(c)));
      if (!alone || alone->Runs.size() != 1 || alone->Runs[0].Glyphs.size() != 1 ||
          alone->Runs[0].Glyphs[0] != shaped->Runs[0].Glyphs[i] || alone->Runs[0].Font != shaped->Runs[0].Font ||
          alone->Runs[0].Positions[0] != QPointF())
        return false;
      shaped = ShapedText(fe, p, gbk);  // still kept: each shaping stays until the list is full
      if (!shaped) return false;
    }
  }
  if (cache_->InkBytes > FontCache::kMaxInkBytes || cache_->Glyphs.size() >= FontCache::kMaxGlyphs)
    ForgetAllInk();
  struct Piece {
    TextInk* Ink;
    size_t Font;
    quint32 Glyph;
    QPointF At;   // from the text's origin
    QPoint Base;  // the whole pixels of the glyph's place on the picture
    char Char;    // outlines: the glyph's character
  };
  std::vector<Piece> pieces;
  bool unseen = false;
  const QPoint origin(x, y + fe.Ascent);  // of the text: its baseline's left end
  for (const Shaping::Run& r : shaped->Runs) {
    for (size_t i = 0; i < r.Glyphs.size(); ++i) {
      const QPointF at = r.Positions[i];
      const double wx = std::floor(at.x()), wy = std::floor(at.y());
      const double fx = (at.x() - wx) * 64, fy = (at.y() - wy) * 64;
      // Glyphs are placed in 64ths of a pixel; any other place is drawn directly.
      if (fx != std::floor(fx) || fy != std::floor(fy) || r.Font > 0xFFFF || std::abs(wx) > (1 << 20) ||
          std::abs(wy) > (1 << 20))
        return false;
      const uint64_t place = static_cast<uint64_t>(r.Glyphs[i]) | static_cast<uint64_t>(r.Font) << 32 |
                             static_cast<uint64_t>(fx) << 48 | static_cast<uint64_t>(fy) << 56;
      const QPoint base = origin + QPoint(static_cast<int>(wx), static_cast<int>(wy));
      auto [it, added] = cache_->Glyphs.try_emplace(
          FontCache::GlyphKey{place, font.Color, outlines ? QPoint(x, y) : QPoint(INT_MIN, 0),
                              outlines ? base - origin : QPoint(), outlines ? image_->size() : QSize()});
      unseen |= added;
      pieces.push_back({&it->second, r.Font, r.Glyphs[i], at, base, outlines ? gbk[i] : '\0'});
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
    const QRawFont& raw = cache_->RawFonts[piece.Font];
    const double advance = raw.advancesForGlyphIndexes({piece.Glyph}).value(0).x();
    if (!(advance >= 0 && advance < (1 << 20))) return false;
    const int w = static_cast<int>(std::ceil(advance)) + 2 * em + 1;
    const int h = fe.Ascent + fe.Descent + 2 * em + 1;
    const QPointF fraction = piece.At - QPointF(std::floor(piece.At.x()), std::floor(piece.At.y()));
    const QPoint base = outlines ? piece.Base : QPoint(em, em + fe.Ascent);
    const QRect window(base - QPoint(em, em + fe.Ascent), QSize(w, h));
    if (window.left() < 0 || window.top() < 0) return false;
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
  for (const Piece& piece : pieces)
    if (!piece.Ink->Ink.isNull()) p.drawImage(piece.Base + piece.Ink->Offset, piece.Ink->Ink);
  return true;
}

void TQtTarget::ForgetAllInk() {
  for (auto& entry : cache_->Entries) entry.second->Drawn.clear();
  cache_->Glyphs.clear();
  cache_->InkBytes = 0;
}

const TQtTarget::Shaping* TQtTarget::ShapedText(FontEntry& fe, QPainter& p, const std::string& gbk) {
  auto it = fe.Shaped.find(gbk);
  if (it != fe.Shaped.end()) return &it->second;
  // Left to drawText: lines under or through the text (drawn over the text's
  // extent, not per glyph run), glyphs the engine emboldens with strokes,
  // right-to-left painters (whose texts a layout would align to the right),
  // and control characters, which a layout treats differently from drawText.
  if (fe.Font.underline() || fe.Font.strikeOut() || fe.BoldStroke > 0 || p.layoutDirection() == Qt::RightToLeft)
    return nullptr;
  const QString s = ToQ(gbk);
  for (const QChar c : s)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return nullptr;
  if (!fe.DeviceFont) {
    p.setFont(fe.Font);
    fe.DeviceFont = p.font();
  }
  QTextLayout layout(s, *fe.DeviceFont);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setTextDirection(p.layoutDirection());  // as drawText lays the text out
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  if (!line.isValid()) return nullptr;
  line.setPosition(QPointF(0, -line.ascent()));  // glyphs placed from the baseline
  const QList<QGlyphRun> runs = layout.glyphRuns();
  for (const QGlyphRun& run : runs)
    if (run.flags()) return nullptr;  // right to left, or lines drawn with it
  std::vector<QRawFont>& fonts = cache_->RawFonts;
  if (fonts.size() + runs.size() > FontCache::kMaxRawFonts) {
    // Many faces and sizes: start the list anew (the texts shaped with it too).
    DrawHeldText();
    if (held_) held_->Runs.clear();
    fonts.clear();
    for (auto& entry : cache_->Entries) entry.second->Shaped.clear();
    for (const auto& [key, ink] : cache_->Glyphs)
      cache_->InkBytes -= std::min(cache_->InkBytes, static_cast<size_t>(ink.Ink.sizeInBytes()));
    cache_->Glyphs.clear();
  }
  Shaping shaped;
  for (const QGlyphRun& run : runs) {
    const QRawFont font = run.rawFont();
    size_t index = std::find(fonts.begin(), fonts.end(), font) - fonts.begin();
    if (index == fonts.size()) fonts.push_back(font);
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> at = run.positions();
    shaped.Runs.push_back({index, {glyphs.begin(), glyphs.end()}, {at.begin(), at.end()}});
  }
  if (fe.Shaped.size() >= FontEntry::kMaxTexts) fe.Shaped.clear();
  return &fe.Shaped.emplace(gbk, std::move(shaped)).first->second;
}

void TQtTarget::ForgetInk(FontEntry& fe) {
  for (const auto& [text, ink] : fe.Drawn)
    cache_->InkBytes -= std::min(cache_->InkBytes, static_cast<size_t>(ink.Ink.sizeInBytes()));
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
  DrawHeldText();  // inside the clip they were drawn in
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

}  // namespace quillo
