// Canvas target over QPainter: conversions between our colours and fonts and
// Qt's, the target's painter, fonts per target, text (placed by its top-left
// corner; Qt draws at the baseline), pixels and clipping. Figures are drawn in
// qtshapes.cpp, texts are shaped in qtglyphs.cpp,
// TBitmap is in qtbitmap.cpp.
#include "platform/draw/qtcanvas.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QThread>
#include <algorithm>
#include <cmath>

#include "platform/draw/qtcanvasfonts.h"
#include "platform/draw/qtcanvasshared.h"
#include "platform/base/qtext.h"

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

bool TQtTarget::PlacedExactly(const FontEntry& fe, const Shaping& shaped, QPointF origin) {
  // A PDF page writes a text's first glyph at its place from the matrix's
  // origin, in nine significant digits: its 64ths of a pixel must fit in them.
  // Bold and italic faces the font lacks are drawn twice, shifted, or
  // slanted about that origin: those texts keep a matrix of their own.
  if (fe.Font.bold() || fe.Font.italic()) return false;
  auto exact = [](double v) {
    const double sixtyFourths = std::abs(v) * 64;
    if (!(sixtyFourths < 1e15) || sixtyFourths != std::floor(sixtyFourths)) return false;
    const auto k = static_cast<int64_t>(sixtyFourths);
    int digits = 0;
    for (int64_t whole = k / 64; whole > 0; whole /= 10) ++digits;
    int decimals = 0;
    for (int64_t part = k % 64; part != 0 && part % 64 != 0; part *= 2) ++decimals;  // 1/64 needs six
    return digits + decimals <= 9;
  };
  for (const Shaping::Run& r : shaped.Runs)
    if (!r.Positions.empty() && (!exact(origin.x() + r.Positions[0].x()) || !exact(origin.y() + r.Positions[0].y())))
      return false;
  return true;
}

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
  auto is = [&](const FontEntry* e) {
    return e && e->Height == font.Height && e->Style == font.Style && e->Name == font.Name;
  };
  if (is(cache_->Last)) return *cache_->Last;
  if (is(cache_->Before)) {
    std::swap(cache_->Last, cache_->Before);
    return *cache_->Last;
  }
  auto it = cache_->Entries.find(std::forward_as_tuple(font.Name, font.Height, static_cast<unsigned>(font.Style)));
  if (it != cache_->Entries.end()) {
    cache_->Before = cache_->Last;
    return *(cache_->Last = it->second.get());
  }
  if (cache_->Entries.size() >= 64) {
    cache_->Entries.clear();
    cache_->Last = cache_->Before = nullptr;
    cache_->Outlines = 0;
  }
  QPaintDevice* dev = image_ ? nullptr : device_;
  auto entry = std::make_unique<FontEntry>(font, ToQFont(font), dev);
  entry->Name = font.Name;
  entry->Height = font.Height;
  entry->Style = font.Style;
  FontEntry& ref = *entry;
  cache_->Entries.emplace(std::make_tuple(font.Name, font.Height, static_cast<unsigned>(font.Style)), std::move(entry));
  cache_->Before = cache_->Last;
  return *(cache_->Last = &ref);
}

// ---------------------------------------------------------------- TQtTarget

TQtTarget::TQtTarget(QImage& image) : image_(&image), device_(&image) { ChooseCache(); }

TQtTarget::TQtTarget(QImage& image, std::optional<QRgb>* unfilled) : TQtTarget(image) { unfilled_ = unfilled; }

void WriteUnfilled(QImage& image, std::optional<QRgb>& unfilled) {
  if (!unfilled) return;
  image.fill(*unfilled);
  unfilled.reset();
}

void TQtTarget::FillUnfilled() {
  if (unfilled_) WriteUnfilled(*image_, *unfilled_);
}

void TQtTarget::ApplyClip(QPainter& p) const {
  if (clip_ && (image_ || clipSet_))
    p.setClipRect(*clip_);
  else if (p.hasClipping())
    p.setClipping(false);
}

void TQtTarget::Reach(QPainter& p, const QRect& ink) {
  if (image_ || !clip_ || clipSet_ || clip_->contains(ink)) return;
  PutHeld();  // drawn unclipped, as they were given
  clipSet_ = true;
  p.setClipRect(*clip_);
}

bool TQtTarget::Holds(QPainter& p, bool onPage) {
  const bool holds = onPage && pdfPage_ && !p.hasClipping();
  if (!holds || held_.size() >= kMaxHeld) PutHeld();
  return holds;
}

void TQtTarget::PutHeldNow() {
  EndBars();
  if (held_.empty()) return;
  // The painter is as it was when they were held: anything that would clip
  // or turn it draws them first.
  if (painter_ && painter_->isActive()) {
    size_t run = 0;
    for (size_t i = 0; i < held_.size(); ++i) {
      const HeldText& t = held_[i];
      if (i == 0 || t.Colour != held_[i - 1].Colour) painter_->setPen(t.Colour);
      for (const size_t end = run + t.Runs; run < end; ++run) painter_->drawGlyphRun(t.Origin, heldRuns_[run]);
    }
  }
  held_.clear();
  heldRuns_.clear();
}

void TQtTarget::Hold(QPointF origin, TColor colour, const QRect& ink, const Shaping& shaped) {
  held_.push_back({origin, ToQColor(colour), ink, shaped.Runs.size()});
  for (const Shaping::Run& r : shaped.Runs) heldRuns_.push_back(GlyphRunOf(r.Font, r.Glyphs, r.Positions));
}

void TQtTarget::ClearOfHeld(const QRect& ink) {
  // A pixel or two around both: anti-aliased edges of either.
  const QRect near = ink.adjusted(-2, -2, 2, 2);
  for (const HeldText& t : held_)
    if (t.Ink.adjusted(-2, -2, 2, 2).intersects(near)) {
      PutHeld();
      return;
    }
}

QRect TQtTarget::TextInk(const FontEntry& fe, const QTransform& turn, int width) const {
  // The text's cell and half an em around it: glyphs reach past their cell
  // (overhangs, accents, slants) by far less.
  const int m = fe.Font.pixelSize() / 2 + 2 + static_cast<int>(std::ceil(fe.BoldStroke));
  return turn.mapRect(QRect(-m, -m, width + 2 * m, fe.Ascent + fe.Descent + 2 * m));
}

TQtTarget::TQtTarget(QPaintDevice& device) : device_(&device) { ChooseCache(); }

TQtTarget::TQtTarget(QPainter& painter, int width, int height)
    : device_(painter.device()), painter_(&painter), width_(width), height_(height) {
  ChooseCache();
}

TQtTarget::~TQtTarget() { Release(); }

void TQtTarget::Release() {
  PutHeld();
  if (owned_) {
    if (owned_->isActive()) owned_->end();
    owned_.reset();
    painter_ = nullptr;
    stateSet_ = false;
  }
}

QPainter& TQtTarget::P(bool keepHeld) {
  if (!keepHeld) PutHeld();
  if (!painter_) {
    owned_ = std::make_unique<QPainter>();
    painter_ = owned_.get();
    FillUnfilled();
    const bool usable = image_ ? !image_->isNull() : device_ != nullptr;
    if (usable) owned_->begin(device_);
  }
  // Every operation leaves the painter as P() set it up, so the state is set
  // once, and again only after the clip changed or the painter was reopened.
  if (painter_->isActive() && !stateSet_) {
    stateSet_ = true;
    pdfPage_ = !image_ && painter_->paintEngine() && painter_->paintEngine()->type() == QPaintEngine::Pdf;
    SetupPainter(*painter_);
    // Only what differs: a page writes its state again after every change.
    if (!painter_->worldTransform().isIdentity()) painter_->setWorldTransform(QTransform());
    if (painter_->compositionMode() != QPainter::CompositionMode_SourceOver)
      painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    ApplyClip(*painter_);
  }
  return *painter_;
}

void TQtTarget::TextOut(const TFont& font, const TBrush& brush, int x, int y,
                        const std::string& gbk, const TRect* clip) {
  if (gbk.empty()) return;
  FontEntry& fe = FontOf(font);
  // The text's clip: the one given, within the target's.
  std::optional<QRect> area = clip_;
  if (clip) area = clip_ ? Normalized(*clip).intersected(*clip_) : Normalized(*clip);
  QPainter& p = P(true);
  if (!p.isActive()) return;
  QTransform turn;
  turn.translate(x, y);
  // Escapement: tenths of a degree counter-clockwise, about the top-left corner.
  if (font.Escapement) turn.rotate(-font.Escapement / 10.0);
  // What the text may cover: for a page's clip and texts held back.
  std::optional<QRect> ink;
  if (!image_ && !clip && clip_ && !clipSet_) ink = TextInk(fe, turn, WidthOf(fe, gbk));
  if (clip || brush.Style == TBrushStyle::bsSolid) PutHeld();
  if (clip)
    p.setClipRect(*area);  // within the target's clip
  else if (!image_ && clip_ && !clipSet_)
    Reach(p, *ink);
  if (brush.Style == TBrushStyle::bsSolid) {
    const QRect cell(0, 0, WidthOf(fe, gbk), fe.Ascent + fe.Descent);
    if (font.Escapement % 900 == 0) {
      p.fillRect(turn.mapRect(QRectF(cell)).toRect(), ToQColor(brush.Color));  // exact pixels
    } else {
      p.setWorldTransform(turn);
      p.fillRect(cell, ToQColor(brush.Color));
    }
  }
  // The glyphs of the text's first shaping, where drawText puts them, in the
  // order of the text's characters and from the text's corner, as drawText
  // writes them (a PDF page's text layer reads them as one text). Turned
  // texts on pictures are drawn by drawText itself. An unturned text on a
  // page has its glyphs placed on the page itself: a matrix of its own would
  // make the page write its graphics state again before and after it.
  const Shaping* shaped = image_ && font.Escapement ? nullptr : ShapedText(p, fe, gbk);
  const bool onPage = shaped && !image_ && !font.Escapement &&
                      PlacedExactly(fe, *shaped, QPointF(x, static_cast<double>(y) + fe.Ascent));
  if (!clip && brush.Style != TBrushStyle::bsSolid && Holds(p, onPage)) {
    if (!ink) ink = TextInk(fe, turn, WidthOf(fe, gbk));
    Hold(QPointF(x, static_cast<double>(y) + fe.Ascent), font.Color, *ink, *shaped);
    return;
  }
  PutHeld();
  if (!onPage) p.setWorldTransform(turn);
  p.setPen(ToQColor(font.Color));
  if (shaped) {
    const bool outlines = image_ && !area && fe.Font.pixelSize() >= kLargestCachedGlyph;
    const QPointF origin = onPage ? QPointF(x, static_cast<double>(y) + fe.Ascent) : QPointF(0, fe.Ascent);
    if (!outlines || !PutOutlines(fe, *shaped, x, y, font.Color))
      for (const Shaping::Run& r : shaped->Runs) p.drawGlyphRun(origin, GlyphRunOf(r.Font, r.Glyphs, r.Positions));
  } else {
    DrawGlyphs(p, fe.Font, fe.BoldStroke, QPointF(0, fe.Ascent), ToQColor(font.Color), ToQ(gbk));
  }
  if (!onPage) p.setWorldTransform(QTransform());
  if (clip) ApplyClip(p);
}

void TQtTarget::TextPieces(const TFont& font, const TBrush& brush, int y, const std::vector<TTextPiece>& pieces,
                            const TRect* clip) {
  // A background or a turn is drawn piece by piece; so are outline-size
  // glyphs on pictures, whose fill depends on the origin it is placed from
  // (and which TextOut writes from their kept pixels).
  FontEntry& fe = FontOf(font);
  if (pieces.size() < 2 || brush.Style != TBrushStyle::bsClear || font.Escapement ||
      (image_ && fe.Font.pixelSize() >= kLargestCachedGlyph)) {
    TCanvasTarget::TextPieces(font, brush, y, pieces, clip);
    return;
  }
  QPainter& p = P(true);
  if (!p.isActive()) return;
  // The pieces' glyphs placed from the first piece's corner: a run for each
  // stretch of one font, so that a page writes the text as one text object
  // whose glyphs keep their places relative to each other exactly.
  Shaping joined;
  const int x0 = pieces.front().X;
  size_t bytes = 0;  // room for as many glyphs as bytes, taken once for each run
  for (const TTextPiece& piece : pieces) bytes += piece.Text.size();
  auto runOf = [&](const QRawFont& f) -> Shaping::Run& {
    if (joined.Runs.empty() || joined.Runs.back().Font != f) {
      joined.Runs.push_back({f, {}, {}});
      joined.Runs.back().Glyphs.reserve(bytes);
      joined.Runs.back().Positions.reserve(bytes);
    }
    return joined.Runs.back();
  };
  // Pieces of printable ASCII characters composed before (a barcode's digits)
  // are placed from their characters straight away, as ShapedText would
  // shape them (it too composes such a text whenever its characters compose).
  const bool plain = fe.DeviceFont && !fe.Font.underline() && !fe.Font.strikeOut() && fe.BoldStroke <= 0 &&
                     p.layoutDirection() != Qt::RightToLeft;
  for (const TTextPiece& piece : pieces) {
    if (piece.Text.empty()) continue;
    const double dx = static_cast<double>(static_cast<int64_t>(piece.X) - x0);
    if (plain && std::all_of(piece.Text.begin(), piece.Text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; }) &&
        fe.ShapeChars.Compose(piece.Text, *fe.DeviceFont, nullptr)) {
      Shaping::Run& to = runOf(fe.ShapeChars.Font());
      fe.ShapeChars.Append(piece.Text, dx, to.Glyphs, to.Positions);
      continue;
    }
    const Shaping* shaped = ShapedText(p, fe, piece.Text);
    if (!shaped) {
      TCanvasTarget::TextPieces(font, brush, y, pieces, clip);
      return;
    }
    const QPointF offset(dx, 0);
    for (const Shaping::Run& r : shaped->Runs) {
      Shaping::Run& to = runOf(r.Font);
      to.Glyphs.insert(to.Glyphs.end(), r.Glyphs.begin(), r.Glyphs.end());
      for (const QPointF& at : r.Positions) to.Positions.push_back(at + offset);
    }
  }
  if (joined.Runs.empty()) return;
  if (!clip && !image_ && clip_ && !clipSet_) {
    const TTextPiece& last = pieces.back();
    const int64_t width = static_cast<int64_t>(last.X) - x0 + WidthOf(fe, last.Text);
    Reach(p, TextInk(fe, QTransform::fromTranslate(x0, y), static_cast<int>(std::clamp<int64_t>(width, 0, 1 << 28))));
  }
  if (clip) {
    PutHeld();
    p.setClipRect(clip_ ? Normalized(*clip).intersected(*clip_) : Normalized(*clip));
  }
  // On a page placed from the first piece's corner on the page, as TextOut places a text.
  const QPointF corner(x0, static_cast<double>(y) + fe.Ascent);
  const bool onPage = !image_ && PlacedExactly(fe, joined, corner);
  if (!clip && Holds(p, onPage)) {
    // What the pieces may cover: from the leftmost glyph to the furthest
    // one's place and the widest advance of its font past it.
    double lo = 0, hi = 0;
    for (const Shaping::Run& r : joined.Runs) {
      double last = 0;
      for (const QPointF& at : r.Positions) lo = std::min(lo, at.x()), last = std::max(last, at.x());
      hi = std::max(hi, last + r.Font.maxCharWidth());
    }
    Hold(corner, font.Color,
         TextInk(fe, QTransform::fromTranslate(std::floor(x0 + lo), y),
                 static_cast<int>(std::clamp(std::ceil(hi - lo) + 1, 0.0, double(1 << 28)))),
         joined);
    return;
  }
  if (!onPage) p.setWorldTransform(QTransform::fromTranslate(x0, y));
  p.setPen(ToQColor(font.Color));
  const QPointF origin = onPage ? corner : QPointF(0, fe.Ascent);
  for (const Shaping::Run& r : joined.Runs) p.drawGlyphRun(origin, GlyphRunOf(r.Font, r.Glyphs, r.Positions));
  if (!onPage) p.setWorldTransform(QTransform());
  if (clip) ApplyClip(p);
}

int TQtTarget::TextWidth(const TFont& font, const std::string& gbk) {
  if (gbk.empty()) return 0;
  return WidthOf(FontOf(font), gbk);
}

int TQtTarget::WidthOf(FontEntry& fe, const std::string& gbk) {
  // Composed widths are not kept: adding them up costs less than keeping
  // them, except the last long one's.
  constexpr size_t kLong = 8;
  if (gbk.size() == 1) {  // a barcode's digits are measured one by one
    const int w = fe.WidthChars.WidthOfChar(static_cast<unsigned char>(gbk[0]));
    if (w >= 0) return w;
  }
  if (gbk.size() > kLong && gbk == fe.LastComposed) return fe.LastComposedWidth;
  if (fe.WidthChars.Compose(gbk, fe.Font, fe.MetricsDevice)) {
    const int w = fe.WidthChars.Width(gbk);
    if (gbk.size() > kLong) fe.LastComposed = gbk, fe.LastComposedWidth = w;
    return w;
  }
  auto it = fe.Widths.find(gbk);
  if (it != fe.Widths.end()) return it->second;
  if (fe.Widths.size() >= FontEntry::kMaxTexts) fe.Widths.clear();
  const QString s = ToQ(gbk);
  if (s.size() < static_cast<qsizetype>(gbk.size())) fe.WidthChars.Missed();
  return fe.Widths.emplace(gbk, fe.Metrics.horizontalAdvance(s)).first->second;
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
  if (!p.isActive()) return;
  Reach(p, r);
  p.drawImage(r, copy ? picture : src);
}

TColor TQtTarget::Pixel(int x, int y) {
  if (!image_ || !image_->valid(x, y)) return clWhite;
  Release();
  FillUnfilled();
  return FromQRgb(image_->pixel(x, y));
}

void TQtTarget::SetPixel(int x, int y, TColor c) {
  if (clip_ && !clip_->contains(x, y)) return;
  if (image_) {
    if (!image_->valid(x, y)) return;
    Release();
    FillUnfilled();
    image_->setPixel(x, y, ToQColor(c).rgb());
    return;
  }
  QPainter& p = P();
  if (!p.isActive()) return;
  Reach(p, QRect(x, y, 1, 1));
  p.fillRect(QRect(x, y, 1, 1), ToQColor(c));
}

void TQtTarget::SetClip(const TRect* clip) {
  stateSet_ = false;
  clipSet_ = false;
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
