// Canvas target over QPainter: conversions between our colours and fonts and
// Qt's, the target's painter, fonts per target, text (placed by its top-left
// corner; Qt draws at the baseline), pixels and clipping. Figures are drawn in
// qtshapes.cpp, TBitmap is in qtbitmap.cpp.
#include "platform/qtcanvas.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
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
  size_t InkBytes = 0;  // of the kept texts of all entries
  static constexpr size_t kMaxInkBytes = 32u << 20;
};

TQtTarget::FontEntry& TQtTarget::FontOf(const TFont& font) {
  FontEntry* last = fonts_->Last;
  if (last && last->Height == font.Height && last->Style == font.Style && last->Name == font.Name) return *last;
  auto key = std::make_tuple(font.Name, font.Height, font.Style);
  auto it = fonts_->Entries.find(key);
  if (it != fonts_->Entries.end()) return *(fonts_->Last = it->second.get());
  if (fonts_->Entries.size() >= 64) {
    fonts_->Entries.clear();
    fonts_->Last = nullptr;
    fonts_->InkBytes = 0;
  }
  QPaintDevice* dev = image_ ? nullptr : device_;
  auto entry = std::make_unique<FontEntry>(font, ToQFont(font), dev);
  entry->Name = font.Name;
  entry->Height = font.Height;
  entry->Style = font.Style;
  FontEntry& ref = *entry;
  fonts_->Entries.emplace(std::move(key), std::move(entry));
  return *(fonts_->Last = &ref);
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

TQtTarget::TQtTarget(QImage& image)
    : image_(&image), device_(&image), fonts_(std::make_unique<FontCache>()) {}

TQtTarget::TQtTarget(QPaintDevice& device) : device_(&device), fonts_(std::make_unique<FontCache>()) {}

TQtTarget::TQtTarget(QPainter& painter, int width, int height)
    : device_(painter.device()), painter_(&painter), width_(width), height_(height),
      fonts_(std::make_unique<FontCache>()) {}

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
      painter_->drawGlyphRun(QPointF(), GlyphRunOf(fonts_->RawFonts[r.Font], r.Glyphs, r.Positions));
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
  if (const auto* drawn = image_ && !font.Escapement ? DrawnText(fe, font, gbk) : nullptr) {
    // Unrotated text on an image: the same pixels, copied from the first drawing.
    if (!drawn->Ink.isNull()) p.drawImage(QPoint(x, y) + drawn->Offset, drawn->Ink);
  } else if (const Shaping* shaped = image_ ? nullptr : ShapedText(fe, p, gbk)) {
    // Other devices: the glyphs of the first shaping, where drawText puts them.
    p.setWorldTransform(turn);
    p.setPen(ToQColor(font.Color));
    for (const Shaping::Run& r : shaped->Runs)
      p.drawGlyphRun(QPointF(0, fe.Ascent), GlyphRunOf(fonts_->RawFonts[r.Font], r.Glyphs, r.Positions));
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
  std::vector<QRawFont>& fonts = fonts_->RawFonts;
  if (fonts.size() + runs.size() > FontCache::kMaxRawFonts) {
    // Many faces and sizes: start the list anew (the texts shaped with it too).
    DrawHeldText();
    if (held_) held_->Runs.clear();
    fonts.clear();
    for (auto& entry : fonts_->Entries) entry.second->Shaped.clear();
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
