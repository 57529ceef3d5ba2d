// Our canvas: the drawing surface every model object paints on. It keeps its
// pen, brush, font and font resolution between calls, and follows the Windows drawing conventions the model relies on:
//   - Rectangle/Ellipse/FillRect cover [Left, Right) x [Top, Bottom): the right
//     and bottom edges are outside;
//   - LineTo leaves out its end pixel;
//   - TextOut takes the top-left corner of the text cell;
//   - font pixel height = points * PixelsPerInch / 72;
//   - no antialiasing; a clear brush draws text without background;
//   - styled pens wider than one pixel draw solid;
//   - pmNotXor pen mode for rubber bands (image targets).
// A target (image, printer page, recording fake) is bound only while drawing.
// This header includes no Qt header: model code draws through it only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillo {

// 0x00BBGGRR
using TColor = uint32_t;
constexpr TColor clBlack = 0x000000, clWhite = 0xFFFFFF, clRed = 0x0000FF, clGreen = 0x008000,
                 clBlue = 0xFF0000, clGray = 0x808080, clSilver = 0xC0C0C0, clYellow = 0x00FFFF,
                 clNavy = 0x800000, clMaroon = 0x000080, clAqua = 0xFFFF00, clFuchsia = 0xFF00FF,
                 clLime = 0x00FF00, clTeal = 0x808000, clOlive = 0x008080, clPurple = 0x800080,
                 clCyan = 0xFFFF00, clMagenta = 0xFF00FF;
inline TColor RGBColor(int r, int g, int b) {
  return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline int ColorR(TColor c) { return c & 0xFF; }
inline int ColorG(TColor c) { return (c >> 8) & 0xFF; }
inline int ColorB(TColor c) { return (c >> 16) & 0xFF; }

// number * numerator / denominator rounded half away from zero (as Windows
// MulDiv); -1 when denominator is 0.
int MulDiv(int number, int numerator, int denominator);
// The default font face "宋体" as GBK bytes.
const std::string& DefaultFontName();

enum class TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum class TPenMode { pmCopy, pmNotXor, pmXor, pmNot, pmMerge, pmMask, pmWhite, pmBlack };
enum class TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

struct TPoint {
  int X = 0, Y = 0;
  bool operator==(const TPoint&) const = default;
};
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const TRect&) const = default;
};

struct TPen {
  TColor Color = clBlack;
  int Width = 1;
  TPenStyle Style = TPenStyle::psSolid;
  TPenMode Mode = TPenMode::pmCopy;
  bool operator==(const TPen&) const = default;
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = TBrushStyle::bsSolid;
  bool operator==(const TBrush&) const = default;
};

// A font as the objects hold it: the face (GBK bytes, stored as given; the
// target substitutes an installed face by family), the pixel Height (negative:
// character height without internal leading, as Windows), styles, colour and the
// escapement in tenths of a degree (-900 turns text to run downwards).
struct TFont {
  std::string Name;  // GBK; "宋体" by default (set by the canvas constructor)
  int Height = -12;  // pixels at the canvas's PixelsPerInch
  TColor Color = clBlack;
  TFontStyles Style = 0;
  int Escapement = 0;
  bool operator==(const TFont&) const = default;
};

// Text metrics for one font on one target.
struct TTextMetric {
  int Height = 0;   // ascent + descent
  int Ascent = 0;
  int Descent = 0;
  int AveCharWidth = 0;
};

class TBitmap;

// A piece of a text whose characters are placed one by one on one line: its
// characters start at X, the left edge of its cell.
struct TTextPiece {
  int X = 0;
  std::string Text;  // GBK
};

// Drawing flags for DrawText, values as Windows uses them.
enum : unsigned {
  DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
  DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_NOCLIP = 0x100, DT_CALCRECT = 0x400,
  DT_NOPREFIX = 0x800,  // accepted; '&' is never treated as a prefix character
};

// Backend of a canvas: one bound target. Implemented over QPainter (images and
// printer pages) and by the recording fake. Coordinates are device pixels.
class TCanvasTarget {
 public:
  virtual ~TCanvasTarget() = default;
  virtual void Begin() {}
  virtual void End() {}
  virtual void Line(const TPen& pen, int x1, int y1, int x2, int y2) = 0;  // end pixel excluded
  virtual void Rectangle(const TPen& pen, const TBrush& brush, const TRect& r) = 0;
  virtual void Ellipse(const TPen& pen, const TBrush& brush, const TRect& r) = 0;
  virtual void RoundRect(const TPen& pen, const TBrush& brush, const TRect& r, int rx, int ry) = 0;
  virtual void FillRect(const TBrush& brush, const TRect& r) = 0;
  // Several rectangles with one brush, as FillRect one after the other.
  virtual void FillRects(const TBrush& brush, const std::vector<TRect>& rs) {
    for (const TRect& r : rs) FillRect(brush, r);
  }
  virtual void Polygon(const TPen& pen, const TBrush& brush, const std::vector<TPoint>& pts) = 0;
  virtual void Polyline(const TPen& pen, const std::vector<TPoint>& pts) = 0;
  // Text with its top-left at (x, y) before rotation by the font's escapement;
  // the brush fills the text cell unless its style is bsClear.
  virtual void TextOut(const TFont& font, const TBrush& brush, int x, int y, const std::string& gbk,
                       const TRect* clip) = 0;
  // One text made of pieces placed on their own, all with their top at y,
  // drawn as TextOut draws each piece in turn (pieces of printable text in
  // the order of their characters, which is how a page's text layer reads them).
  virtual void TextPieces(const TFont& font, const TBrush& brush, int y, const std::vector<TTextPiece>& pieces,
                          const TRect* clip) {
    for (const TTextPiece& piece : pieces) TextOut(font, brush, piece.X, y, piece.Text, clip);
  }
  virtual int TextWidth(const TFont& font, const std::string& gbk) = 0;
  virtual TTextMetric Metrics(const TFont& font) = 0;
  virtual void StretchDraw(const TRect& dest, const TBitmap& bitmap) = 0;
  virtual TColor Pixel(int x, int y) = 0;
  virtual void SetPixel(int x, int y, TColor c) = 0;
  virtual void SetClip(const TRect* clip) = 0;  // nullptr removes the clip
  virtual int Width() const = 0;
  virtual int Height() const = 0;
};

class TCanvas {
 public:
  // fontPpi: the resolution fonts are sized for (96 on screen, the printer's
  // LOGPIXELSY on a printer page).
  explicit TCanvas(int fontPpi = 96);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TPen Pen;
  TBrush Brush;
  TFont Font;
  TPoint PenPos;

  int PixelsPerInch() const { return ppi_; }
  void SetPixelsPerInch(int ppi) { ppi_ = ppi; }
  // Font size in points <-> Font.Height, using this canvas's resolution:
  // Height = -MulDiv(points, ppi, 72); FontSize() = -MulDiv(Height, 72, ppi)
  // (negative for a positive Height, which counts the whole cell).
  void SetFontSize(int points);
  int FontSize() const;

  // Target binding. Bind keeps the target until Unbind; drawing without a bound
  // target is ignored. TCanvasBinding binds for one scope.
  void Bind(TCanvasTarget* target);
  void Unbind();
  TCanvasTarget* Target() const { return target_; }
  bool HasTarget() const { return target_ != nullptr; }

  void MoveTo(int x, int y) { PenPos = {x, y}; }
  void LineTo(int x, int y);
  void Rectangle(int left, int top, int right, int bottom);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  void Ellipse(int left, int top, int right, int bottom);
  void RoundRect(int left, int top, int right, int bottom, int rx, int ry);
  void FillRect(const TRect& r);
  void FillRects(const std::vector<TRect>& rs);
  void FrameRect(const TRect& r);  // one-pixel frame in the brush colour
  void Polygon(const std::vector<TPoint>& pts);
  void Polyline(const std::vector<TPoint>& pts);
  // Texts longer than a few hundred characters are drawn only as far as they
  // can reach the target, and measured up to kMaxTextExtent pixels.
  void TextOut(int x, int y, const std::string& gbk);
  // One text of pieces each at its own place, all with their top at y: as a
  // TextOut of each piece, given to the target at once, so that a page holds
  // it as one text. The pen ends after the last piece.
  void TextOut(int y, const std::vector<TTextPiece>& pieces);
  // Text clipped to clip; a solid brush fills all of clip first.
  void TextRect(const TRect& clip, int x, int y, const std::string& gbk);
  int TextWidth(const std::string& gbk);
  // The width where it is below limit; otherwise some width of at least limit
  // (a long text is measured only that far).
  int TextWidth(const std::string& gbk, int64_t limit);
  // True when (x, y) lies past the target's right or bottom edge: a layout
  // going right or down draws nothing more from there.
  bool PastTarget(int x, int y) const;
  int TextHeight(const std::string& gbk);
  TTextMetric TextMetrics();
  // Windows DrawText subset: alignment, vertical centring, word break at blanks
  // and between double-byte characters, DT_CALCRECT (rect is updated, nothing drawn).
  int DrawText(const std::string& gbk, TRect& rect, unsigned flags);
  void StretchDraw(const TRect& dest, const TBitmap& bitmap);
  void Draw(int x, int y, const TBitmap& bitmap);
  TColor Pixel(int x, int y);  // clWhite outside an image or without a target
  void SetPixel(int x, int y, TColor c);
  void SetClipRect(const TRect& r);
  void ClearClip();
  // False when a clip is set and r does not lie wholly inside it: what is
  // drawn there would come out cut.
  bool InsideClip(const TRect& r) const;

 private:
  TCanvasTarget* target_ = nullptr;
  int ppi_;
  std::optional<TRect> clip_;
};

// The widest a text is measured: beyond any page, screen or label.
constexpr int kMaxTextExtent = 4000000;

class TCanvasBinding {
 public:
  TCanvasBinding(TCanvas& c, TCanvasTarget& t) : c_(c), prev_(c.Target()) { c_.Bind(&t); }
  ~TCanvasBinding() { c_.Bind(prev_); }
  TCanvasBinding(const TCanvasBinding&) = delete;
  TCanvasBinding& operator=(const TCanvasBinding&) = delete;

 private:
  TCanvas& c_;
  TCanvasTarget* prev_;
};

// A 32-bit device-independent picture (QImage inside). Loads and saves BMP
// bytes and other formats Qt reads; a fresh bitmap is empty (0 x 0).
class TBitmap {
 public:
  TBitmap();
  TBitmap(int width, int height, TColor fill = clWhite);
  ~TBitmap();
  TBitmap(const TBitmap&);
  TBitmap& operator=(const TBitmap&);
  TBitmap(TBitmap&&) noexcept;
  TBitmap& operator=(TBitmap&&) noexcept;

  int Width() const;
  int Height() const;
  bool Empty() const { return Width() == 0 || Height() == 0; }
  // New size; the overlapping part of the picture is kept, the rest is fill.
  void SetSize(int width, int height, TColor fill = clWhite);
  // Decodes image bytes (BMP, PNG, JPEG ... by content); false leaves the bitmap unchanged.
  bool LoadFromBytes(const std::string& bytes);
  // The resolution the picture is meant for, written into its BMP header
  // (96 dpi until set). Drawing is not affected.
  void SetResolution(int dpi);
  // Encodes as a Windows BMP file (24-bit); an empty bitmap gives a 0 x 0 BMP.
  std::string SaveToBmpBytes() const;
  bool SaveToFile(const std::string& utf8Path) const;  // format from the extension
  TColor Pixel(int x, int y) const;
  void SetPixel(int x, int y, TColor c);

  // Target that draws on this bitmap (valid while the bitmap lives).
  TCanvasTarget& Target();
  // The bitmap's own canvas (96 ppi until changed), bound to Target(); it
  // lives as long as the bitmap. A copy gets a fresh canvas.
  TCanvas& Canvas();

  struct Impl;
  Impl* impl() const { return impl_.get(); }

 private:
  std::unique_ptr<Impl> impl_;
};

// Recording fake with fixed metrics, for layout tests: a single-byte character is
// |Height|/2 pixels wide, a double-byte character |Height| pixels; ascent is
// |Height| * 4 / 5 (rounded down), descent the rest; every call is recorded.
class TRecordingTarget : public TCanvasTarget {
 public:
  struct Op {
    std::string Kind;  // "Line", "Rectangle", "Ellipse", "RoundRect", "FillRect", "Polygon",
                       // "Polyline", "TextOut", "StretchDraw", "SetPixel"
    TRect Rect;        // bounds (Line: x1,y1,x2,y2; TextOut: x,y and the text extent)
    std::string Text;  // TextOut: the GBK text
    TPen Pen;
    TBrush Brush;
    TFont Font;
  };
  TRecordingTarget(int width = 10000, int height = 10000) : w_(width), h_(height) {}
  std::vector<Op> Ops;

  void Line(const TPen& pen, int x1, int y1, int x2, int y2) override;
  void Rectangle(const TPen& pen, const TBrush& brush, const TRect& r) override;
  void Ellipse(const TPen& pen, const TBrush& brush, const TRect& r) override;
  void RoundRect(const TPen& pen, const TBrush& brush, const TRect& r, int rx, int ry) override;
  void FillRect(const TBrush& brush, const TRect& r) override;
  void Polygon(const TPen& pen, const TBrush& brush, const std::vector<TPoint>& pts) override;
  void Polyline(const TPen& pen, const std::vector<TPoint>& pts) override;
  void TextOut(const TFont& font, const TBrush& brush, int x, int y, const std::string& gbk,
               const TRect* clip) override;
  int TextWidth(const TFont& font, const std::string& gbk) override;
  TTextMetric Metrics(const TFont& font) override;
  void StretchDraw(const TRect& dest, const TBitmap& bitmap) override;
  TColor Pixel(int, int) override { return clWhite; }
  void SetPixel(int x, int y, TColor c) override;
  void SetClip(const TRect*) override {}
  int Width() const override { return w_; }
  int Height() const override { return h_; }

 private:
  int w_, h_;
};

}  // namespace quillo
