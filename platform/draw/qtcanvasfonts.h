// Inside the Qt canvas target (qtcanvas.cpp and qtglyphs.cpp): the fonts a
// target keeps and the texts shaped and drawn with them.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <array>
#include <cmath>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/draw/fonts.h"
#include "platform/draw/qtcanvas.h"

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

// The glyph runs of s laid out on one line in `direction`, as drawText lays
// it out, placed from the baseline origin; empty when no line is laid out.
QList<QGlyphRun> LayOutLine(const QString& s, const QFont& font, const QPaintDevice* device,
                            Qt::LayoutDirection direction);

// Texts of printable ASCII and double-byte GBK characters laid out as their
// characters one after the other, so that a text made of characters seen
// before needs no layout of its own: each character's glyph and advance are
// learned from one layout of it beside itself and beside every character
// learned before it. A character that the font shapes differently next to one
// of them (a ligature, a contextual form, a kerning pair) or takes from
// another face is left out, and texts with it are laid out whole; so are
// texts with characters past the first kMaxKnown learned (the pairs checked
// grow with the characters known). Double-byte characters are learned only
// once the font has laid out kWideAfter texts with them whole (Missed): a
// label's fixed texts are laid out once and kept, only texts that change
// with the records are worth the pairs.
class TCharRuns {
 public:
  TCharRuns() = default;
  TCharRuns(const TCharRuns&) = delete;  // known_ points into it
  TCharRuns& operator=(const TCharRuns&) = delete;
  // True when every character of s (not empty) composes; those not tried yet
  // are learned from a layout of `font` for `device` (nullptr: as given).
  bool Compose(const std::string& s, const QFont& font, const QPaintDevice* device);
  // For a text Compose accepted: its glyphs and their places from its
  // baseline origin, and its width as the font's metrics round it.
  void Place(const std::string& s, std::vector<quint32>& glyphs, std::vector<QPointF>& at) const;
  // The same appended to glyphs and at, its places dx further right.
  void Append(const std::string& s, double dx, std::vector<quint32>& glyphs, std::vector<QPointF>& at) const;
  int Width(const std::string& s) const;
  // The width of a printable ASCII character learned to compose; -1 for
  // one not (yet) learned or that does not compose.
  int WidthOfChar(unsigned char c) const {
    if (c < 0x20 || c > 0x7E || ascii_[c - 0x20].State <= 0) return -1;
    return Whole(ascii_[c - 0x20].Advance);
  }
  const QRawFont& Font() const { return font_; }
  // A text with double-byte characters was laid out whole.
  void Missed() { ++missed_; }
  static constexpr size_t kMaxKnown = 256;
  static constexpr size_t kWideAfter = 64;

 private:
  struct Char {
    signed char State = 0;  // 0 not tried, 1 composes, -1 does not
    quint32 Glyph = 0;
    double Advance = 0;  // pixels, in the 64ths the layout keeps
  };
  using Page = std::array<Char, 256>;
  // The character of s at i: its slot (created for a double-byte one when
  // `make`) and its bytes; nullptr when it is not one that can compose.
  Char* Slot(const std::string& s, size_t i, size_t* len, bool make);
  const Char& Known(const std::string& s, size_t i, size_t* len) const;
  void Learn(Char& learnt, std::string_view bytes, const QFont& font, const QPaintDevice* device);
  // Pixels as the metrics round the 64ths of an advance: half a pixel up.
  static int Whole(double advance) {
    const int64_t sixtyFourths = std::llround(advance * 64);
    return static_cast<int>((sixtyFourths + 32) >> 6);
  }
  std::array<Char, 95> ascii_{};
  std::array<std::unique_ptr<Page>, 127> wide_;  // by lead byte 0x81..0xFE, then trail byte
  std::vector<std::pair<QChar, const Char*>> known_;  // the characters that compose, in the order learned
  size_t missed_ = 0;  // texts with double-byte characters laid out whole
  QRawFont font_;      // the face and size all of them come from
  double y_ = 0;       // their glyphs' offset from the baseline
};

// Inline: called for every character of every text measured or drawn.
inline TCharRuns::Char* TCharRuns::Slot(const std::string& s, size_t i, size_t* len, bool make) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    *len = 1;
    return c < 0x20 || c > 0x7E ? nullptr : &ascii_[c - 0x20];
  }
  // A double-byte character: a lead byte 0x81..0xFE and a trail byte
  // 0x40..0xFE other than 0x7F.
  if (c == 0x80 || c == 0xFF || i + 1 >= s.size()) return nullptr;
  const unsigned char t = static_cast<unsigned char>(s[i + 1]);
  if (t < 0x40 || t == 0x7F || t == 0xFF) return nullptr;
  *len = 2;
  std::unique_ptr<Page>& page = wide_[c - 0x81];
  if (!page) {
    if (!make) return nullptr;
    page = std::make_unique<Page>();
  }
  return &(*page)[t];
}

inline const TCharRuns::Char& TCharRuns::Known(const std::string& s, size_t i, size_t* len) const {
  // Only for texts Compose accepted: every slot is there.
  return *const_cast<TCharRuns*>(this)->Slot(s, i, len, false);
}

}  // namespace qtcanvas

using namespace qtcanvas;

// A text shaped for a device: its glyphs by font, placed from the baseline
// origin.
struct TQtTarget::Shaping {
  struct Run {
    QRawFont Font;
    std::vector<quint32> Glyphs;
    std::vector<QPointF> Positions;
  };
  std::vector<Run> Runs;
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
      : Font(f), Metrics(device ? QFontMetrics(f, device) : QFontMetrics(f)), MetricsDevice(device) {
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
  // Text widths: a lookup costs far less than measuring a text again.
  std::unordered_map<std::string, int> Widths;
  // Widths and shapings of texts composed from their characters (printable
  // ASCII and double-byte): the code texts of barcodes and the names of a
  // merge print change with every record, their characters do not.
  QPaintDevice* MetricsDevice = nullptr;  // the device Metrics is for
  TCharRuns WidthChars, ShapeChars;
  // The last long composed text measured and its width: a text is measured
  // several times over as it is laid out and drawn (a name of a merge print:
  // three times running).
  std::string LastComposed;
  int LastComposedWidth = 0;
  std::string Name;  // the TFont's face, height and styles
  int Height = 0;
  unsigned Style = 0;
  // The texts shaped once: the glyph runs drawText would draw, placed from
  // the baseline origin, for the font as the painter resolves it for the
  // device (set the first time it is needed).
  std::unordered_map<std::string, Shaping> Shaped;
  Shaping Composed;  // the last composed text with double-byte characters (valid until the next)
  std::optional<QFont> DeviceFont;
  static constexpr size_t kMaxTexts = 512;
  // On pictures, glyphs of this font as large as the raster engine fills as
  // outlines, which costs a hundred times writing their pixels: each glyph's
  // pixels as Qt fills it at one place on a picture of one size, kept (by
  // font, glyph, place and picture size) when it comes there again. The fill
  // of an outline is not the same at every place (a pixel or two differ), so
  // the place is part of the key.
  struct OutlineKey {
    uint64_t Glyph;  // glyph and the 64ths of a pixel it is placed past whole pixels
    QPoint At;       // the whole pixels of its place on the picture
    QSize Picture;
    bool operator==(const OutlineKey&) const = default;
  };
  struct OutlineHash {
    size_t operator()(const OutlineKey& k) const {
      auto u = [](int v) { return static_cast<uint64_t>(static_cast<uint32_t>(v)); };  // no signed overflow
      return static_cast<size_t>(k.Glyph * 0x9E3779B97F4A7C15ull ^ (u(k.At.x()) | u(k.At.y()) << 32) * 0xC2B2AE3D27D4EB4Full ^
                                 (u(k.Picture.width()) | u(k.Picture.height()) << 32) * 0x165667B19E3779F9ull);
    }
  };
  struct Outline {
    bool Kept = false;   // its spans are kept; false: seen once so far (drawn by Qt)
    bool Usable = true;  // false: found not to keep (blended ink, ink cut by its window): drawn by Qt
    QPoint Corner;      // of the spans on the picture
    QSize Size;         // of the spans' bounds
    struct Span {
      int Y, X, N;
    };
    std::vector<Span> Spans;
  };
  std::list<std::pair<QRawFont, std::unordered_map<OutlineKey, Outline, OutlineHash>>> Outlines;  // kept in place
};

struct TQtTarget::FontCache {
  // Found by the face's name, height and styles as the TFont holds them
  // (compared in place, not copied into a key).
  std::map<std::tuple<std::string, int, unsigned>, std::unique_ptr<FontEntry>, std::less<>> Entries;
  // Texts come in runs of one font, or of two one after the other (the
  // name and the digits of a card): the last two used.
  FontEntry* Last = nullptr;
  FontEntry* Before = nullptr;
  size_t Outlines = 0;  // glyphs of all entries' Outlines, seen or kept
  static constexpr size_t kMaxOutlines = 16384;
};

}  // namespace quillo
