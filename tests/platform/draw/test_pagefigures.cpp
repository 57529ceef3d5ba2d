// Thin figures on a PDF page against the same figures on a picture: lines
// (level, upright, slanted; solid, dashed, dotted), frames of rectangles
// (one pixel, dashed, inside-frame and wide pens), polygon outlines and
// polylines, one after the other in several colours, go through the canvas
// target onto a QPdfWriter page and onto a picture of the page's pixels.
// poppler's pdftoppm rasterises the page, aliased, at the page's resolution:
// every pixel must be the picture's. The page fills each straight run of a
// thin figure's pixels on its own, with the figure's colour set once.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/draw/canvas.h"
#include "platform/draw/qtcanvas.h"

using namespace quillo;

namespace {

constexpr int kFigures = 20 * 11;  // what DrawFigures draws

// How many of each operator the page's content holds, read back by qpdf with
// the streams uncompressed and left as written.
std::map<std::string, int> Operators(const std::string& pdf) {
  std::map<std::string, int> count;
  const std::string qdf = pdf + ".qdf";
  if (std::system(("qpdf --qdf --normalize-content=n --object-streams=disable '" + pdf + "' '" + qdf + "'").c_str()) != 0)
    return count;
  std::ifstream in(qdf, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t at = text.find("%% Contents for page 1");
  const size_t begin = at == std::string::npos ? at : text.find("stream\n", at);
  const size_t end = begin == std::string::npos ? begin : text.find("\nendstream", begin);
  if (end == std::string::npos) return count;
  std::istringstream tokens(text.substr(begin + 7, end - begin - 7));
  for (std::string t; tokens >> t;) ++count[t];
  return count;
}

void DrawFigures(TCanvasTarget& t) {
  const TColor colours[] = {clBlack, clRed, RGBColor(0, 0, 160), RGBColor(30, 120, 40)};
  const TPenStyle styles[] = {TPenStyle::psSolid, TPenStyle::psDash, TPenStyle::psDot, TPenStyle::psDashDot,
                              TPenStyle::psDashDotDot};
  TBrush clear;
  clear.Style = TBrushStyle::bsClear;
  int k = 0;
  for (const TPenStyle style : styles) {
    for (const TColor colour : colours) {
      TPen pen;
      pen.Style = style;
      pen.Color = colour;
      const int x = 20 + (k % 10) * 110, y = 20 + (k / 10) * 330;
      ++k;
      // Lines one after the other in one colour, then figures.
      t.Line(pen, x, y, x + 90, y);
      t.Line(pen, x, y + 4, x, y + 60);
      t.Line(pen, x + 5, y + 10, x + 90, y + 55);
      t.Line(pen, x + 90, y + 60, x + 10, y + 15);
      t.Line(pen, x + 20, y + 5, x + 35, y + 80);
      t.Rectangle(pen, clear, {x, y + 90, x + 80, y + 140});
      t.Polygon(pen, clear, {{x, y + 150}, {x + 80, y + 160}, {x + 40, y + 210}});
      t.Polyline(pen, {{x, y + 220}, {x + 30, y + 260}, {x + 60, y + 225}, {x + 90, y + 250}});
      TPen inside = pen;
      inside.Style = TPenStyle::psInsideFrame;
      inside.Width = 3;
      t.Rectangle(inside, clear, {x, y + 265, x + 40, y + 300});
      TPen wide = pen;
      wide.Width = 4;
      t.Rectangle(wide, clear, {x + 50, y + 268, x + 90, y + 300});
      t.Line(pen, x + 45, y + 305, x + 90, y + 305);
    }
  }
  t.End();
}

TEST(PageFigures, ThinFiguresOnAPdfPageCoverThePixelsTheyCoverOnAPicture) {
  const std::string dir = std::string(std::getenv("HOME")) + "/pagefigures";
  std::filesystem::create_directories(dir);
  for (const int dpi : {300, 600}) {
    SCOPED_TRACE(std::to_string(dpi) + " dpi");
    const std::string pdf = dir + "/figures" + std::to_string(dpi) + ".pdf";
    int w = 0, h = 0;
    {
      QPdfWriter writer(QString::fromStdString(pdf));
      writer.setResolution(dpi);
      writer.setPageSize(QPageSize(QSizeF(100, 70), QPageSize::Millimeter));
      writer.setPageMargins(QMarginsF(0, 0, 0, 0));
      QPainter p(&writer);
      w = writer.width();
      h = writer.height();
      TQtTarget page(p, w, h);
      DrawFigures(page);
    }
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
      TQtTarget onPicture(picture);
      DrawFigures(onPicture);
    }
    const std::string stem = pdf + ".raster";
    ASSERT_EQ(std::system(("pdftoppm -aa no -aaVector no -r " + std::to_string(dpi) + " -singlefile '" + pdf + "' '" +
                           stem + "'")
                              .c_str()),
              0);
    QImageReader::setAllocationLimit(1024);
    const QImage raster = QImage(QString::fromStdString(stem + ".ppm")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(raster.isNull());
    const int cw = std::min(w, raster.width()), ch = std::min(h, raster.height());
    ASSERT_GE(cw, w - 1);
    ASSERT_GE(ch, h - 1);
    long differing = 0, inked = 0;
    QPoint first;
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x) {
        const QRgb a = picture.pixel(x, y), b = raster.pixel(x, y);
        inked += a != qRgb(255, 255, 255);
        if (a != b && differing++ == 0) first = QPoint(x, y);
      }
    EXPECT_GT(inked, 10000);
    EXPECT_EQ(differing, 0) << "first at " << first.x() << "," << first.y();
    // A fill colour for each figure at most (the wide frames' strokes set
    // none), not one before and after every run of pixels.
    std::map<std::string, int> ops = Operators(pdf);
    EXPECT_GT(ops["re"], 10 * kFigures);
    EXPECT_EQ(ops["f"], ops["re"]);
    EXPECT_LE(ops["scn"], kFigures + 2) << ops["scn"];
  }
}

}  // namespace
