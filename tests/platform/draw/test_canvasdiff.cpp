// The canvas against plain QPainter: seeded random sequences of texts (Latin,
// Chinese, mixed, ligature pairs, many faces, bold, italic, underline,
// escapements, clips, backgrounds), bars, rectangles, lines and pictures are
// drawn through the canvas target and again straight through QPainter (one
// drawText per text, one fillRect per rectangle). Pictures must come out
// pixel for pixel the same; PDF pages, rasterised by poppler's pdftoppm at 300
// and 600 dpi, too, and pdftotext must read the same text from both. All
// sequences run in this one process, so the font caches, shared by pictures
// of one resolution, carry over from one sequence to the next.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/draw/canvas.h"
#include "platform/draw/qtcanvas.h"
#include "platform/base/qtext.h"
#include "platform/base/text.h"

using namespace quillo;

namespace {

// One drawing operation, as given to the canvas and as the reference draws it.
struct Op {
  enum Kind { Text, Fill, Bars, Line, Picture, Clip, NoClip } K = Fill;
  TFont Font;
  TBrush Brush;
  std::string Gbk;
  int X = 0, Y = 0;
  TRect R{};  // fill, line ends, picture destination, the text's or the target's clip
  bool Clipped = false;
  std::vector<TRect> Rs;  // bars
  int Seed = 0;           // picture contents
};

// The faces drawn: those installed (in a fixed order) and the default face by
// its Chinese name, which is substituted.
const std::vector<std::string>& Faces() {
  static const std::vector<std::string> faces = [] {
    std::vector<std::string> f{G("宋体"), G("黑体")};
    QStringList families = QFontDatabase::families();
    families.sort();
    for (const QString& q : families)
      if (f.size() < 22) f.push_back(FromQ(q));
    return f;
  }();
  return faces;
}

const std::vector<std::string>& Texts() {
  static const std::vector<std::string> texts = {
      "6901234567892", "ABC-123", "Quillo", "fi fl ffi", "office", "AVATAR WAVE", "To.", "12.50", "x",
      G("条码打印"), G("中文标签"), G("价格：¥12.80"), G("VENV℃（30"), G("品名 Apple 苹果"), G("一二三"),
      G("生产日期 2026-12-17"), G("重量 (kg)"), "Wij fj ff", G("〒（株）"), G("规格：500ml/瓶")};
  return texts;
}

TBitmap PictureOf(int seed) {
  std::mt19937 r(seed);
  const int w = 3 + r() % 24, h = 3 + r() % 24;
  TBitmap b(w, h, clWhite);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, RGBColor(r() % 256, r() % 256, r() % 256));
  return b;
}

// What the sequence is made of.
struct Mix {
  int Ops;
  int MinPx, MaxPx;  // text heights in pixels
  bool Turned;       // escapements
  bool ManyFonts;    // texts of a new face, size and style each, each drawn twice
};

std::vector<Op> Sequence(unsigned seed, int w, int h, const Mix& mix) {
  std::mt19937 r(seed);
  auto in = [&](int lo, int hi) { return lo + static_cast<int>(r() % static_cast<unsigned>(hi - lo + 1)); };
  auto colour = [&] {
    static const TColor colours[] = {clBlack, clRed, RGBColor(0, 0, 160), RGBColor(30, 120, 40)};
    return colours[r() % 4];
  };
  std::vector<Op> ops;
  int manySize = mix.MinPx;
  for (int i = 0; i < mix.Ops; ++i) {
    Op op;
    const int kind = mix.ManyFonts ? 0 : in(0, 19);
    if (kind < 11) {
      op.K = Op::Text;
      op.Font.Name = Faces()[r() % Faces().size()];
      op.Font.Height = -in(mix.MinPx, mix.MaxPx);
      op.Font.Style = r() % 4 == 0 ? 0 : r() % 8;
      op.Gbk = Texts()[r() % Texts().size()];
      if (mix.ManyFonts) {
        // Every face at one size after another, in four styles: mostly a
        // Latin face with Chinese text, whose fallback face is a font too.
        op.Font.Name = Faces()[2 + (i / 8) % (Faces().size() - 2)];
        op.Font.Height = -(manySize + (i / 8) / static_cast<int>(Faces().size() - 2));
        op.Font.Style = (i / 2) % 4;
        op.Gbk = G(i % 16 < 14 ? "VENV℃（30 标签" : "Label 2026");
      }
      if (op.Font.Height <= -64) op.Font.Style &= ~fsBold;  // outlines are emboldened by a stroke
      op.Font.Color = colour();
      if (mix.Turned && r() % 6 == 0) op.Font.Escapement = (r() % 2) ? -900 : 900;
      op.Brush.Style = r() % 7 == 0 ? TBrushStyle::bsSolid : TBrushStyle::bsClear;
      op.Brush.Color = RGBColor(255, 255, 160);
      op.X = in(-20, w - 40);
      op.Y = in(-10, h - 20);
      if (r() % 8 == 0) {
        op.Clipped = true;
        const int cx = in(0, w / 2), cy = in(0, h / 2);
        op.R = {cx, cy, cx + in(10, w / 2), cy + in(10, h / 2)};
      }
      ops.push_back(op);
      if (mix.ManyFonts || r() % 3 == 0) ops.push_back(op);  // the same text again
      continue;
    }
    if (kind < 13) {
      op.K = Op::Fill;
      const int l = in(-10, w), t = in(-10, h);
      op.R = {l, t, l + in(1, w / 3), t + in(1, h / 4)};
      op.Brush.Color = colour();
    } else if (kind < 15) {
      op.K = Op::Bars;
      int x = in(0, w / 2);
      const int t = in(0, h - 10), b = t + in(5, h / 2);
      for (int n = in(5, 40); n > 0 && x < w; --n) {
        const int bw = in(1, 6);
        op.Rs.push_back({x, t, x + bw, b});
        x += bw + in(1, 6);
      }
      op.Brush.Color = clBlack;
    } else if (kind < 17) {
      op.K = Op::Line;
      const int x = in(-5, w), y = in(-5, h), len = in(-w / 2, w / 2);
      op.R = r() % 2 ? TRect{x, y, x + len, y} : TRect{x, y, x, y + len};
      op.Brush.Color = colour();
    } else if (kind < 18) {
      op.K = Op::Picture;
      const int l = in(-5, w - 10), t = in(-5, h - 10);
      op.R = {l, t, l + in(4, 200), t + in(4, 120)};
      op.Seed = static_cast<int>(r());
    } else if (kind < 19) {
      op.K = Op::Clip;
      const int l = in(0, w / 2), t = in(0, h / 2);
      op.R = {l, t, l + in(20, w), t + in(20, h)};
    } else {
      op.K = Op::NoClip;
    }
    ops.push_back(op);
  }
  return ops;
}

QRect Pixels(const TRect& r) {
  return QRect(QPoint(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom)),
               QPoint(std::max(r.Left, r.Right) - 1, std::max(r.Top, r.Bottom) - 1));
}

// The pixels a one-pixel line covers: from its start, its end left out.
QRect LinePixels(const TRect& r) {
  if (r.Top == r.Bottom)
    return r.Right >= r.Left ? QRect(r.Left, r.Top, r.Right - r.Left, 1) : QRect(r.Right + 1, r.Top, r.Left - r.Right, 1);
  return r.Bottom >= r.Top ? QRect(r.Left, r.Top, 1, r.Bottom - r.Top) : QRect(r.Left, r.Bottom + 1, 1, r.Top - r.Bottom);
}

// Through the canvas; the ascents and widths it gives are kept for the reference.
struct Measured {
  std::vector<int> Ascent, Width, Height;
};
Measured DrawCanvas(TCanvasTarget& t, const std::vector<Op>& ops) {
  Measured m;
  TPen pen;
  for (const Op& op : ops) {
    switch (op.K) {
      case Op::Text: {
        const TTextMetric tm = t.Metrics(op.Font);
        m.Ascent.push_back(tm.Ascent);
        m.Height.push_back(tm.Height);
        m.Width.push_back(t.TextWidth(op.Font, op.Gbk));
        t.TextOut(op.Font, op.Brush, op.X, op.Y, op.Gbk, op.Clipped ? &op.R : nullptr);
        break;
      }
      case Op::Fill: t.FillRect(op.Brush, op.R); break;
      case Op::Bars: t.FillRects(op.Brush, op.Rs); break;
      case Op::Line:
        pen.Color = op.Brush.Color;
        t.Line(pen, op.R.Left, op.R.Top, op.R.Right, op.R.Bottom);
        break;
      case Op::Picture: t.StretchDraw(op.R, PictureOf(op.Seed)); break;
      case Op::Clip: t.SetClip(&op.R); break;
      case Op::NoClip: t.SetClip(nullptr); break;
    }
  }
  t.End();
  return m;
}

// Plain QPainter: one call per rectangle, one drawText per text.
void DrawReference(QPainter& p, const std::vector<Op>& ops, const Measured& m) {
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  std::optional<QRect> clip;
  auto applyClip = [&] {
    if (clip)
      p.setClipRect(*clip);
    else
      p.setClipping(false);
  };
  size_t text = 0;
  for (const Op& op : ops) {
    switch (op.K) {
      case Op::Text: {
        const int ascent = m.Ascent[text], width = m.Width[text], height = m.Height[text];
        ++text;
        if (op.Clipped) p.setClipRect(clip ? Pixels(op.R).intersected(*clip) : Pixels(op.R));
        QTransform turn;
        turn.translate(op.X, op.Y);
        turn.rotate(-op.Font.Escapement / 10.0);
        if (op.Brush.Style == TBrushStyle::bsSolid)
          p.fillRect(turn.mapRect(QRectF(0, 0, width, height)).toRect(), ToQColor(op.Brush.Color));
        p.setWorldTransform(turn);
        p.setFont(ToQFont(op.Font));
        p.setPen(ToQColor(op.Font.Color));
        p.drawText(QPointF(0, ascent), ToQ(op.Gbk));
        p.setWorldTransform(QTransform());
        if (op.Clipped) applyClip();
        break;
      }
      case Op::Fill: p.fillRect(Pixels(op.R), ToQColor(op.Brush.Color)); break;
      case Op::Bars:
        for (const TRect& r : op.Rs) p.fillRect(Pixels(r), ToQColor(op.Brush.Color));
        break;
      case Op::Line:
        if (op.R.Left != op.R.Right || op.R.Top != op.R.Bottom)
          p.fillRect(LinePixels(op.R), ToQColor(op.Brush.Color));
        break;
      case Op::Picture: {
        const TBitmap b = PictureOf(op.Seed);
        p.drawImage(Pixels(op.R), ImageOf(b));
        break;
      }
      case Op::Clip:
        clip = Pixels(op.R);
        applyClip();
        break;
      case Op::NoClip:
        clip.reset();
        applyClip();
        break;
    }
  }
}

long DifferingPixels(const QImage& a, const QImage& b, QPoint* first) {
  if (a.size() != b.size()) return -1;
  long n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y) && n++ == 0) *first = QPoint(x, y);
  return n;
}

struct Case {
  const char* Why;
  unsigned Seed;
  int Dpi;
  Mix M;
};

// The sequence a case draws: all of its operations in the optimised build; in
// the sanitizer build (unoptimised) the first eighth of them, every case in
// its order, so the caches still carry over from case to case and the list of
// fonts still overflows.
#ifdef QUILLO_SANITIZED
constexpr int kShare = 8;
#else
constexpr int kShare = 1;
#endif
std::vector<Op> SequenceOf(const Case& c, int w, int h) {
  Mix m = c.M;
  m.Ops /= kShare;
  return Sequence(c.Seed, w, h, m);
}

// Pictures at one resolution share their fonts: the later cases draw on the
// caches the earlier ones left.
const Case kPictures[] = {
    {"small texts at screen resolution, all kinds of operations", 1, 96, {3000, 6, 30, true, false}},
    {"the same resolution again: every text and glyph seen before", 2, 96, {3000, 6, 30, true, false}},
    {"printer resolution: large and outline-sized glyphs", 3, 300, {1500, 20, 120, true, false}},
    {"72 dpi, tiny texts", 4, 72, {2000, 5, 16, false, false}},
    {"600 dpi, outline glyphs only", 5, 600, {800, 64, 200, false, false}},
    {"300 new fonts: a face, size and style per text, Latin faces with Chinese", 6, 96, {1200, 8, 8, false, true}},
    {"after the font list was full: texts of the first cases again", 1, 96, {3000, 6, 30, true, false}},
};

TEST(CanvasAgainstQPainter, PicturesArePixelIdentical) {
  for (const Case& c : kPictures) {
    SCOPED_TRACE(c.Why);
    const int w = 640, h = 400;
    const std::vector<Op> ops = SequenceOf(c, w, h);
    const int dpm = static_cast<int>(c.Dpi / 0.0254 + 0.5);
    QImage ours(w, h, QImage::Format_RGB32), reference(w, h, QImage::Format_RGB32);
    for (QImage* img : {&ours, &reference}) {
      img->fill(Qt::white);
      img->setDotsPerMeterX(dpm);
      img->setDotsPerMeterY(dpm);
    }
    Measured m;
    {
      TQtTarget t(ours);
      m = DrawCanvas(t, ops);
    }
    {
      QPainter p(&reference);
      DrawReference(p, ops, m);
    }
    QPoint first;
    EXPECT_EQ(DifferingPixels(ours, reference, &first), 0) << "first at " << first.x() << "," << first.y();
  }
}

std::string Output(const std::string& cmd) {
  std::string out;
  if (FILE* f = popen(cmd.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    if (pclose(f) != 0) out = "(failed: " + cmd + ")";
  }
  return out;
}

QImage Raster(const std::string& pdf, int dpi) {
  const std::string stem = pdf + "." + std::to_string(dpi);
  const std::string cmd = "pdftoppm -r " + std::to_string(dpi) + " -singlefile '" + pdf + "' '" + stem + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  QImageReader::setAllocationLimit(1024);
  return QImage(QString::fromStdString(stem + ".ppm"));
}

// A page of 100 x 70 mm at the writer's resolution, drawn by `draw`.
template <class Draw>
void WritePdf(const std::string& file, int dpi, Draw&& draw) {
  QPdfWriter writer(QString::fromStdString(file));
  writer.setResolution(dpi);
  writer.setPageSize(QPageSize(QSizeF(100, 70), QPageSize::Millimeter));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter p(&writer);
  draw(p, writer.width(), writer.height());
}

const Case kPages[] = {
    {"texts, bars, lines and pictures at 300 dpi", 11, 300, {600, 25, 60, true, false}},
    {"the same at 600 dpi, larger texts", 12, 600, {600, 50, 160, true, false}},
    {"300 new fonts on one page", 13, 600, {1200, 30, 30, false, true}},
};

TEST(CanvasAgainstQPainter, PdfPagesRasteriseAndReadTheSame) {
  const std::string dir = std::string(std::getenv("HOME")) + "/canvasdiff";
  std::filesystem::create_directories(dir);
  int n = 0;
  for (const Case& c : kPages) {
    SCOPED_TRACE(c.Why);
    const std::string ours = dir + "/ours" + std::to_string(n) + ".pdf";
    const std::string reference = dir + "/reference" + std::to_string(n) + ".pdf";
    ++n;
    std::vector<Op> ops;
    Measured m;
    WritePdf(ours, c.Dpi, [&](QPainter& p, int w, int h) {
      ops = SequenceOf(c, w, h);
      TQtTarget t(p, w, h);
      m = DrawCanvas(t, ops);
    });
    WritePdf(reference, c.Dpi, [&](QPainter& p, int, int) { DrawReference(p, ops, m); });
    for (int dpi : {300, 600}) {
      SCOPED_TRACE(std::to_string(dpi) + " dpi");
      const QImage a = Raster(ours, dpi), b = Raster(reference, dpi);
      ASSERT_FALSE(a.isNull());
      ASSERT_FALSE(b.isNull());
      QPoint first;
      EXPECT_EQ(DifferingPixels(a, b, &first), 0) << "first at " << first.x() << "," << first.y();
    }
    const std::string textOurs = Output("pdftotext -raw '" + ours + "' -");
    const std::string textReference = Output("pdftotext -raw '" + reference + "' -");
    EXPECT_FALSE(textReference.empty());
    EXPECT_EQ(textOurs, textReference);
  }
}

}  // namespace
