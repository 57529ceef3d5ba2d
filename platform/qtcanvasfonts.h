// Inside the Qt canvas target (qtcanvas.cpp and qtglyphs.cpp): the fonts a
// target keeps, the texts shaped and drawn with them, and the texts held back
// on printer pages.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/fonts.h"
#include "platform/qtcanvas.h"

namespace quillo {

namespace qtcanvas {

// True when a bold font is drawn from a face that has no bold style (the
// Chinese fallback faces have none): the glyphs are then emboldened by the
// font engine.
bool SynthesizesBold(const QFont& f);

// The raster engine draws glyphs of this many pixels and more as outlines,
// which it does not embolden.
constexpr int kLargestCachedGlyph = 64;

// Draws s with its baseline origin at `at`. Large glyphs come as plain
// outlines, which the font engine does not embolden: a stroke of boldStroke
// pixels around them makes them bold.
void DrawGlyphs(QPainter& p, const QFont& font, double boldStroke, QPointF at, const QColor& color,
                const QString& s);

QGlyphRun GlyphRunOf(const QRawFont& font, const std::vector<quint32>& glyphs, const std::vector<QPointF>& at);

}  // namespace qtcanvas

using namespace qtcanvas;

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

}  // namespace quillo
