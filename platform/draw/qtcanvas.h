// The Qt side of our canvas: a canvas target over QPainter (on a QImage, on
// any QPaintDevice such as a printer page, or on a painter owned elsewhere),
// conversions between our colours/fonts and Qt's, and access to the QImage
// inside a TBitmap for widgets. Only platform/ and widget code include this.
#pragma once

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPointF>
#include <memory>
#include <optional>

#include "platform/draw/canvas.h"

class QPainter;
class QPaintDevice;

namespace quillo {

// 0x00BBGGRR <-> QColor (opaque).
QColor ToQColor(TColor c);
TColor FromQColor(const QColor& c);
TColor FromQRgb(unsigned rgb);

// The Qt font for a TFont: face substituted by family (see fonts.h), pixel
// size from Height (negative: em height; positive: cell height), styles, and
// no antialiasing. Escapement is applied when drawing, not here.
QFont ToQFont(const TFont& font);

// Writes the colour of a picture whose pixels are not yet set into them, and
// resets it; nothing when it is not set.
void WriteUnfilled(QImage& image, std::optional<QRgb>& unfilled);

// The image inside a bitmap (any drawing in progress on it is flushed first).
QImage& ImageOf(TBitmap& bitmap);
const QImage& ImageOf(const TBitmap& bitmap);
// A bitmap holding a copy of image (converted to 32-bit RGB, alpha over white).
TBitmap BitmapFromImage(const QImage& image);

// Canvas target over QPainter with the Windows conventions of canvas.h.
// Image targets do all pen modes exactly by pixel arithmetic; other devices
// map them to raster operations where the paint engine has them.
class TQtTarget : public TCanvasTarget {
 public:
  // Draws on image (kept by reference; must outlive the target). The painter is
  // opened on first use and closed by End(), Release() and pixel access.
  explicit TQtTarget(QImage& image);
  // The same for a new picture whose pixels are all *unfilled until that is
  // reset: the target writes the colour in with its first drawing (and
  // resets it), a fill of bars as it fills them.
  TQtTarget(QImage& image, std::optional<QRgb>* unfilled);
  // Draws on any paint device; the painter is opened on first use, closed by End().
  explicit TQtTarget(QPaintDevice& device);
  // Draws through a painter that the caller has begun and will end (a print job).
  TQtTarget(QPainter& painter, int width, int height);
  ~TQtTarget() override;
  TQtTarget(const TQtTarget&) = delete;
  TQtTarget& operator=(const TQtTarget&) = delete;

  void End() override { Release(); }
  // Draws what the target holds back (see HeldText), then closes a painter this
  // target opened (the next drawing opens it again).
  void Release();
  // Draws what the target holds back: before a page ends.
  void Flush() { PutHeld(); }

  void Line(const TPen& pen, int x1, int y1, int x2, int y2) override;
  void Rectangle(const TPen& pen, const TBrush& brush, const TRect& r) override;
  void Ellipse(const TPen& pen, const TBrush& brush, const TRect& r) override;
  void RoundRect(const TPen& pen, const TBrush& brush, const TRect& r, int rx, int ry) override;
  void FillRect(const TBrush& brush, const TRect& r) override;
  void FillRects(const TBrush& brush, const std::vector<TRect>& rs) override;
  void Polygon(const TPen& pen, const TBrush& brush, const std::vector<TPoint>& pts) override;
  void Polyline(const TPen& pen, const std::vector<TPoint>& pts) override;
  void TextOut(const TFont& font, const TBrush& brush, int x, int y, const std::string& gbk,
               const TRect* clip) override;
  void TextPieces(const TFont& font, const TBrush& brush, int y, const std::vector<TTextPiece>& pieces,
                  const TRect* clip) override;
  int TextWidth(const TFont& font, const std::string& gbk) override;
  TTextMetric Metrics(const TFont& font) override;
  void StretchDraw(const TRect& dest, const TBitmap& bitmap) override;
  TColor Pixel(int x, int y) override;
  void SetPixel(int x, int y, TColor c) override;
  void SetClip(const TRect* clip) override;
  int Width() const override;
  int Height() const override;

  struct FontEntry;
  struct FontCache;

 private:
  // The painter, opened if needed, with the clip applied; held texts are
  // drawn first unless a text or bars come (which see to them).
  QPainter& P(bool keepHeld = false);
  FontEntry& FontOf(const TFont& font);
  // The text shaped for the target's device (cached per font); nullptr for
  // texts drawText draws itself.
  struct Shaping;
  const Shaping* ShapedText(QPainter& p, FontEntry& fe, const std::string& gbk);
  static int WidthOf(FontEntry& fe, const std::string& gbk);  // cached per font
  // On a picture of 32-bit pixels, without a clip: a shaped text of
  // outline-size glyphs drawn at (x, y) as TextOut draws it, written from its
  // glyphs' kept pixels; false when it is to be drawn by Qt (a glyph seen
  // there for the first time, glyphs that touch, ink not of one colour).
  bool PutOutlines(FontEntry& fe, const Shaping& shaped, int x, int y, TColor colour);
  template <class Draw>
  void Shape(const TPen& pen, const TBrush& brush, const QRect& bounds, Draw&& draw);

  void FillUnfilled();  // writes a new picture's colour into its pixels
  void ApplyClip(QPainter& p) const;  // sets the target's clip (or none) on p
  // Printer and PDF pages take the clip only once something drawn reaches
  // past it (ink: what the drawing may cover): a page writes a clip, and the
  // whole graphics state again after it, for every clip it is given.
  void Reach(QPainter& p, const QRect& ink);
  QRect TextInk(const FontEntry& fe, const QTransform& turn, int width) const;
  // Whether a page writes the shaped text's places from origin as they are
  // (an unturned text on a page is placed there without a matrix of its own).
  static bool PlacedExactly(const FontEntry& fe, const Shaping& shaped, QPointF origin);
  // Bars on a new picture: every row written once, its colour with the bars.
  void FillRectsUnfilled(QRgb colour, const std::vector<QRect>& parts);
  // Bars on a printer or PDF page, each a fill of its own, with the brush set
  // once. The brush stays set for the next bars or figure fills until
  // anything else is drawn (EndBars).
  void FillBars(QPainter& p, const TBrush& brush, const std::vector<TRect>& bars);
  void EndBars();
  bool barBrush_ = false;  // the painter's brush is the last fills'

  // On a PDF page, texts placed on the unclipped page are held back while
  // only bars that reach none of them are drawn, and drawn before anything
  // else: the page then sets the state of bars and of texts once for a run
  // of symbols instead of twice for each. Order only matters where drawings
  // overlap. The painter is not clipped or turned while texts are held.
  struct HeldText {
    QPointF Origin;
    QColor Colour;
    QRect Ink;    // what the text may cover
    size_t Runs;  // its glyph runs, the next of heldRuns_
  };
  std::vector<HeldText> held_;
  bool pdfPage_ = false;  // the painter draws on a PDF page (set with its state in P())
  std::vector<QGlyphRun> heldRuns_;
  static constexpr size_t kMaxHeld = 64;
  void PutHeld() {  // inline: called before nearly every drawing
    if (!held_.empty() || barBrush_) PutHeldNow();
  }
  void PutHeldNow();
  void Hold(QPointF origin, TColor colour, const QRect& ink, const Shaping& shaped);
  // Whether a text drawn now on p with nothing else (no clip, background or
  // matrix of its own) is held; else the held texts are drawn first.
  bool Holds(QPainter& p, bool onPage);
  // Draws the held texts first when ink (what bars cover) comes near one.
  void ClearOfHeld(const QRect& ink);

  QImage* image_ = nullptr;
  std::optional<QRgb>* unfilled_ = nullptr;
  QPaintDevice* device_ = nullptr;
  QPainter* painter_ = nullptr;  // active painter (owned_ or external)
  std::unique_ptr<QPainter> owned_;
  int width_ = 0, height_ = 0;
  std::optional<QRect> clip_;
  bool clipSet_ = false;  // a page's painter has clip_ (pictures always do)
  bool stateSet_ = false;  // the painter has the hints, transform and clip P() sets
  // Fonts, widths and shapings: on images drawn in the main thread one cache
  // for all of them (per resolution), so that a new picture draws its texts
  // with the shapings of the ones before it; otherwise the target's own.
  std::unique_ptr<FontCache> fonts_;  // the target's own (null when shared)
  FontCache* cache_ = nullptr;
  std::pair<int, int> cacheDpm_{0, 0};  // the image resolution the shared cache is for
  void ChooseCache();
};

}  // namespace quillo
