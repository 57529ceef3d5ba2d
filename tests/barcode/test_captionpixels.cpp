// Captions drawn on pictures, where texts are drawn from the shapings of their
// earlier drawings (also those on other pictures), against the same symbols
// with every text drawn by QPainter::drawText itself: the same pixels (not
// one differs), for every code type, many different codes, several resolutions, magnifications
// and colours, on fresh pictures one after another.
#include "barhelpers.h"
#include "platform/draw/qtcanvas.h"
#include "platform/base/qtext.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cstdint>

using namespace quillo;

namespace {

// A target that draws everything as the image target does, except level
// texts without a background, which it draws with a plain drawText from the
// text's top-left corner, the baseline where the image target puts it.
class TPlainTextTarget : public TCanvasTarget {
 public:
  explicit TPlainTextTarget(QImage& image) : image_(image), inner_(image) {}
  void Line(const TPen& pen, int x1, int y1, int x2, int y2) override { inner_.Line(pen, x1, y1, x2, y2); }
  void Rectangle(const TPen& pen, const TBrush& brush, const TRect& r) override { inner_.Rectangle(pen, brush, r); }
  void Ellipse(const TPen& pen, const TBrush& brush, const TRect& r) override { inner_.Ellipse(pen, brush, r); }
  void RoundRect(const TPen& pen, const TBrush& brush, const TRect& r, int rx, int ry) override {
    inner_.RoundRect(pen, brush, r, rx, ry);
  }
  void FillRect(const TBrush& brush, const TRect& r) override { inner_.FillRect(brush, r); }
  void FillRects(const TBrush& brush, const std::vector<TRect>& rs) override { inner_.FillRects(brush, rs); }
  void Polygon(const TPen& pen, const TBrush& brush, const std::vector<TPoint>& pts) override {
    inner_.Polygon(pen, brush, pts);
  }
  void Polyline(const TPen& pen, const std::vector<TPoint>& pts) override { inner_.Polyline(pen, pts); }
  void TextOut(const TFont& font, const TBrush& brush, int x, int y, const std::string& gbk,
               const TRect* clip) override {
    if (clip || font.Escapement || brush.Style != TBrushStyle::bsClear) {
      ++others;
      inner_.TextOut(font, brush, x, y, gbk, clip);
      return;
    }
    const int ascent = inner_.Metrics(font).Ascent;
    inner_.Release();
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setFont(ToQFont(font));
    p.setPen(ToQColor(font.Color));
    p.translate(x, y);
    p.drawText(QPointF(0, ascent), ToQ(gbk));
    ++plain;
  }
  int TextWidth(const TFont& font, const std::string& gbk) override { return inner_.TextWidth(font, gbk); }
  TTextMetric Metrics(const TFont& font) override { return inner_.Metrics(font); }
  void StretchDraw(const TRect& dest, const TBitmap& bitmap) override { inner_.StretchDraw(dest, bitmap); }
  TColor Pixel(int x, int y) override { return inner_.Pixel(x, y); }
  void SetPixel(int x, int y, TColor c) override { inner_.SetPixel(x, y, c); }
  void SetClip(const TRect* clip) override { inner_.SetClip(clip); }
  int Width() const override { return inner_.Width(); }
  int Height() const override { return inner_.Height(); }
  void End() override { inner_.End(); }
  int plain = 0, others = 0;  // texts drawn by drawText here, and passed on

 private:
  QImage& image_;
  TQtTarget inner_;
};

// Code patterns: '#' a digit, '%' a digit 0 to 2 (a UPC-E code that always
// has its UPC-A expansion).
struct Type {
  const char* name;
  const char* pattern;
};
const Type kTypes[] = {
    {"EAN-13码", "############"}, {"EAN-8码", "#######"},       {"UPC-A码", "###########"},
    {"UPC-C码", "0#####%"},       {"工业二五码", "##########"},  {"交叉二五码", "##########"},
    {"EAN-128码", "Lot ####-A##"}, {"EAN-128码(纯数字)", "##########"}, {"三九码", "QL-######"},
    {"九三码", "QL93#####"},      {"库德巴码", "A#####B"},
};

std::string CodeFrom(const char* pattern, uint32_t& seed) {
  std::string s;
  for (const char* c = pattern; *c; ++c) {
    seed = seed * 1664525u + 1013904223u;
    const int d = static_cast<int>((seed >> 24) % 10);
    s += *c == '#' ? static_cast<char>('0' + d) : *c == '%' ? static_cast<char>('0' + d % 3) : *c;
  }
  return s;
}

// Codes drawn per code type and setting: all of them in the optimised build;
// in the sanitizer build (unoptimised, where a picture at 600 dpi takes long)
// the first few, each still drawn twice.
#ifdef QUILLO_SANITIZED
constexpr int kCodes = 3;
#else
constexpr int kCodes = 24;
#endif

int DifferingPixels(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  if (x.size() != y.size()) return -1;
  int n = 0;
  for (int row = 0; row < x.height(); ++row) {
    const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) n += (p[col] & 0xFFFFFF) != (q[col] & 0xFFFFFF);
  }
  return n;
}

}  // namespace

TEST(CaptionPixels, CopiedCaptionsHaveThePixelsOfPlainDrawing) {
  struct Setting {
    int dpi;
    double xi;     // magnification
    TColor color;  // of bars and caption
    double atX;    // mm from the picture's left edge
    const char* why;
  } settings[] = {
      {600, 1.0, clBlack, 3, "the default step at 600 dpi: captions of 75 px and more, drawn as outlines"},
      {203, 1.0, clBlack, 3, "a label printer: captions within the glyph cache"},
      {300, 0.6, RGBColor(200, 30, 60), 3, "a smaller step in colour: other glyphs, inks per colour"},
      {600, 1.6, clBlue, 3, "a larger step: large outline glyphs"},
      {600, 1.0, clBlack, 0.2, "at the left edge: outline glyphs within an em of it"},
      {600, 1.0, clBlack, -1.2, "past the left edge: the first glyphs cut by it"},
  };
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.why);
    for (const Type& t : kTypes) {
      SCOPED_TRACE(t.name);
      auto code = bartest::Make(t.name);
      ASSERT_TRUE(code);
      code->SetCodeXi(s.xi);
      code->SetCodeColor(s.color);
      uint32_t seed = 12345;
      int drawnTexts = 0;
      // Each code twice, so that both the first drawings and the copies of
      // the texts and glyphs come out; every symbol on a picture of its own.
      for (int i = 0; i < kCodes; ++i) {
        const std::string text = CodeFrom(t.pattern, seed);
        if (!code->SetCode(text)) continue;
        for (int pass = 0; pass < 2; ++pass) {
          const int w = TCodeBase::MmToDevX(code->CodeWidth + 8, s.dpi);
          const int h = TCodeBase::MmToDevY(code->CodeHeight + 8, s.dpi);
          TBitmap copied(w, h, clWhite);
          {
            TCanvas c(s.dpi);
            c.Bind(&copied.Target());
            code->DrawTo(&c, s.dpi, s.dpi, s.atX, 1);
            c.Unbind();
          }
          QImage plain(w, h, QImage::Format_RGB32);
          plain.fill(Qt::white);
          {
            TPlainTextTarget target(plain);
            TCanvas c(s.dpi);
            c.Bind(&target);
            code->DrawTo(&c, s.dpi, s.dpi, s.atX, 1);
            c.Unbind();
            target.End();
            EXPECT_EQ(target.others, 0);
            drawnTexts += target.plain;
          }
          EXPECT_EQ(DifferingPixels(ImageOf(copied), plain), 0) << text << " pass " << pass;
        }
      }
      EXPECT_GT(drawnTexts, kCodes * 20 / 24);  // the codes were accepted and their captions drawn
    }
  }
}

