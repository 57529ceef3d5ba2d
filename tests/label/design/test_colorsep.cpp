// Colour separation: one page per chosen plate, the ink of known colours on
// each plate (also negative and mirrored), registration and corner marks,
// the colour bar, placement, resolution limits, the serial number shared by
// the plates of one job, the plate preview and a real PDF job.
#include <QImage>
#include <map>
#include <set>

#include "platform/print/printer.h"
#include "platform/base/stream.h"
#include "printtest.h"

namespace quillo {
namespace {

using namespace printtest;

constexpr int kCyan = 0, kMagenta = 1, kYellow = 2, kBlack = 3;

// A page of 5 x 4 inches at dpi.
TBitmapPrinter PagePrinter(int dpi) { return TBitmapPrinter(dpi, dpi * 5, dpi * 4); }

TColor Grey(int v) { return RGBColor(v, v, v); }

// Where a pixel of the label (96-dpi label pixels) lands on a plate page: the
// label stands at (L, T) mm, stretched to its size at the page's resolution.
struct TPlacement {
  int left, top, width, dpi;
  bool mirror;
  int X(int labelX) const {
    const int x = labelX * dpi / 96;
    return mirror ? left + width - 1 - x : left + x;
  }
  int Y(int labelY) const { return top + labelY * dpi / 96; }
};

// Known colours in 40 x 40 patches; the ink of each plate as grey (255 none).
TEST(ColourPlates, InkOfKnownColoursOnEveryPlate) {
  struct Patch {
    TColor color;
    int ink[4];  // cyan, magenta, yellow, black
  } patches[] = {
      {RGBColor(255, 0, 0), {255, 0, 0, 255}},        // red: magenta and yellow
      {RGBColor(128, 128, 128), {255, 255, 255, 128}},  // grey: black plate only
      {clBlack, {255, 255, 255, 0}},
      {RGBColor(200, 100, 50), {200, 100, 50, 255}},
      {RGBColor(0, 255, 255), {0, 255, 255, 255}},      // cyan
      {RGBColor(250, 250, 251), {250, 250, 251, 255}},  // nearly white is still a colour
  };
  struct Case {
    int printerDpi, renderDpi;
  } cases[] = {{150, 150}, {300, 100}};
  for (const Case& c : cases)
    for (const bool negative : {false, true})
      for (const bool mirror : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.printerDpi << "/" << c.renderDpi << " negative " << negative
                                        << " mirror " << mirror);
        TSurface s({90, 54, 15, 15});
        for (int i = 0; i < 6; ++i) s.Block(10 + 50 * i, 10, 50 + 50 * i, 50, patches[i].color);
        TBitmapPrinter printer = PagePrinter(c.printerDpi);
        TPrinterOverride use(printer);
        s.d.PrintB(true, true, true, true, false, negative, false, mirror, c.renderDpi);
        ASSERT_EQ(printer.Pages.size(), 4u);
        const TPlacement at{Dev(15, c.printerDpi), Dev(15, c.printerDpi), Dev(90, c.printerDpi), c.printerDpi,
                            mirror};
        for (int plate = 0; plate < 4; ++plate) {
          const TBitmap& page = printer.Pages[plate];
          for (int i = 0; i < 6; ++i) {
            const int v = patches[i].ink[plate];
            EXPECT_EQ(page.Pixel(at.X(30 + 50 * i), at.Y(30)), Grey(negative ? 255 - v : v))
                << "plate " << plate << " patch " << i;
          }
          // The label's white background; the page beyond the label stays white.
          EXPECT_EQ(page.Pixel(at.X(170), at.Y(150)), Grey(negative ? 0 : 255)) << plate;
          EXPECT_EQ(page.Pixel(at.left - 3, at.Y(150)), clWhite) << plate;
        }
      }
}

// The same separation drawn straight on a canvas, also for a plate number
// outside 0..3 (which is the black plate).
TEST(ColourPlates, SplitColorInPlace) {
  TSurface s({20, 10, 15, 15});
  const TColor colours[] = {RGBColor(255, 0, 0), Grey(77), RGBColor(10, 20, 30), clWhite};
  for (const int plate : {0, 1, 2, 3, 7, -1})
    for (const bool mirror : {false, true}) {
      TBitmap bmp(4, 2);
      for (int x = 0; x < 4; ++x) bmp.SetPixel(x, 0, colours[x]);
      bmp.SetPixel(0, 1, RGBColor(1, 2, 3));
      s.d.SplitColor(&bmp.Canvas(), plate, false, mirror, 4, 1);
      const int p = plate >= 0 && plate <= 2 ? plate : 3;
      const int want[4][4] = {{255, 255, 10, 255}, {0, 255, 20, 255}, {0, 255, 30, 255}, {255, 77, 255, 255}};
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(bmp.Pixel(mirror ? 3 - x : x, 0), Grey(want[p][x])) << plate << " " << x;
      EXPECT_EQ(bmp.Pixel(0, 1), RGBColor(1, 2, 3));  // outside w x h
    }
}

TEST(ColourPlates, OnePagePerChosenPlateInOrder) {
  TSurface s({90, 54, 15, 15});
  // The colour bar tells the plates apart: the first 7 mm field carries cyan
  // only, the last disc black only.
  const double R = 15 + 90, y = 15 + 54 + 7;
  struct Case {
    bool plates[4];
    std::vector<int> pages;
  } cases[] = {
      {{true, false, false, true}, {kCyan, kBlack}},
      {{false, true, true, false}, {kMagenta, kYellow}},
      {{false, false, false, true}, {kBlack}},
      {{true, true, true, true}, {kCyan, kMagenta, kYellow, kBlack}},
  };
  constexpr int kDpi = 100;
  for (const Case& c : cases) {
    TBitmapPrinter printer = PagePrinter(kDpi);
    TPrinterOverride use(printer);
    s.d.PrintB(c.plates[0], c.plates[1], c.plates[2], c.plates[3], false, false, true, false, 96);
    ASSERT_EQ(printer.Pages.size(), c.pages.size());
    for (size_t i = 0; i < c.pages.size(); ++i) {
      const TBitmap& page = printer.Pages[i];
      EXPECT_EQ(IsDark(page.Pixel(Dev(R - 54.5, kDpi), Dev(y, kDpi))), c.pages[i] == kCyan) << i;
      EXPECT_EQ(IsDark(page.Pixel(Dev(R - 63.5, kDpi), Dev(y, kDpi))), c.pages[i] == kBlack) << i;
    }
  }
  // Nothing chosen: an empty job, and no label is used up.
  TRecordingPrinter printer;
  TPrinterOverride use(printer);
  const int count = s.d.PrintCount;
  s.d.PrintB(false, false, false, false, true, true, true, true, 175);
  EXPECT_EQ(printer.JobsFinished, 1);
  ASSERT_EQ(printer.Pages.size(), 1u);
  EXPECT_TRUE(printer.Pages[0].empty());
  EXPECT_EQ(s.d.PrintCount, count);
}

// Overprinted, the plates' bars give seven fields (C, C+Y, Y, M+Y, M, C+M,
// C+M+Y) from R - 58 to R - 9, and four discs (C, M, Y, K) from R - 88.
TEST(ColourPlates, ColourBar) {
  TSurface s({90, 54, 12, 20});
  constexpr int kDpi = 150;
  TBitmapPrinter printer = PagePrinter(kDpi);
  TPrinterOverride use(printer);
  s.d.PrintB(true, true, true, true, false, false, true, false, 96);
  ASSERT_EQ(printer.Pages.size(), 4u);
  const double R = 12 + 90, y = 20 + 54 + 7;
  const std::set<int> fields[7] = {{kCyan},         {kCyan, kYellow}, {kYellow},
                                   {kMagenta, kYellow}, {kMagenta}, {kCyan, kMagenta},
                                   {kCyan, kMagenta, kYellow}};
  for (int plate = 0; plate < 4; ++plate) {
    const TBitmap& page = printer.Pages[plate];
    for (int f = 0; f < 7; ++f)
      EXPECT_EQ(IsDark(page.Pixel(Dev(R - 58 + 3.5 + 7 * f, kDpi), Dev(y, kDpi))), fields[f].count(plate) > 0)
          << "plate " << plate << " field " << f;
    for (int disc = 0; disc < 4; ++disc)
      EXPECT_EQ(IsDark(page.Pixel(Dev(R - 88 + 3.5 + 7 * disc, kDpi), Dev(y, kDpi))), disc == plate)
          << "plate " << plate << " disc " << disc;
    // The bar is 8 mm high, 3 mm below the label.
    EXPECT_FALSE(IsDark(page.Pixel(Dev(R - 12, kDpi), Dev(20 + 54 + 2.5, kDpi))));
    EXPECT_FALSE(IsDark(page.Pixel(Dev(R - 12, kDpi), Dev(20 + 54 + 11.5, kDpi))));
  }
}

// Corner and registration marks: outside the label, 8 mm long (10 mm for the
// two at the top right, 16 mm for the crosses of the register marks), a
// 0.1 mm pen, four rings, then the resolution and the plate's name, all drawn
// before the label image.
TEST(ColourPlates, MarksAroundThePlate) {
  struct Case {
    int plate;
    const char* name;
    double nameX;
  } cases[] = {{kCyan, "青C", 4}, {kMagenta, "品M", 12}, {kYellow, "黄Y", 20}, {kBlack, "黑K", 28}, {9, "黑K", 28}};
  constexpr int kDpi = 600;
  const double L = 15, T = 15, W = 90, H = 54;
  const TRect label{Dev(L, kDpi), Dev(T, kDpi), Dev(L, kDpi) + Dev(W, kDpi), Dev(T, kDpi) + Dev(H, kDpi)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plate);
    TSurface s({W, H, L, T});
    TRecordingTarget target(5000, 5000);
    TCanvas canvas(kDpi);
    TCanvasBinding bind(canvas, target);
    s.d.OutputDpiX = s.d.OutputDpiY = kDpi;
    s.d.SplitPrintTag(&canvas, kDpi, kDpi, c.plate, true, false, false, false, 175);
    ASSERT_FALSE(target.Ops.empty());
    EXPECT_EQ(target.Ops.back().Kind, "StretchDraw");
    EXPECT_EQ(target.Ops.back().Rect, label);
    std::map<int, int> lengths;  // millimetres -> lines
    int rings = 0;
    std::vector<std::string> texts;
    for (const auto& op : target.Ops) {
      const TRect& r = op.Rect;
      if (op.Kind == "Line") {
        EXPECT_EQ(op.Pen.Width, Dev(0.1, kDpi));
        EXPECT_TRUE(r.Left == r.Right || r.Top == r.Bottom);
        const int minX = std::min(r.Left, r.Right), maxX = std::max(r.Left, r.Right);
        const int minY = std::min(r.Top, r.Bottom), maxY = std::max(r.Top, r.Bottom);
        EXPECT_FALSE(maxX > label.Left && minX < label.Right && maxY > label.Top && minY < label.Bottom);
        ++lengths[static_cast<int>((maxX - minX + maxY - minY) * 25.4 / kDpi + 0.5)];
      } else if (op.Kind == "Ellipse") {
        ++rings;
        EXPECT_EQ(op.Brush.Style, TBrushStyle::bsClear);
        EXPECT_NEAR(r.Width() * 25.4 / kDpi, 3.6, 0.05);
        EXPECT_NEAR(r.Height() * 25.4 / kDpi, 3.6, 0.05);
      } else if (op.Kind == "TextOut") {
        texts.push_back(op.Text);
        EXPECT_EQ(op.Font.Height, -MulDiv(10, kDpi, 72));
        EXPECT_EQ(op.Font.Color, clBlack);
        const TPoint at{r.Left, r.Top};
        if (op.Text == "175dpi") {
          EXPECT_EQ(at, (TPoint{Dev(L + 4, kDpi), Dev(T + H + 2, kDpi)}));
        } else {
          EXPECT_EQ(at, (TPoint{Dev(L + c.nameX, kDpi), Dev(T - 6, kDpi)}));
        }
      }
    }
    EXPECT_EQ(lengths, (std::map<int, int>{{8, 18}, {10, 2}, {16, 4}}));
    EXPECT_EQ(rings, 4);
    EXPECT_EQ(texts, (std::vector<std::string>{"175dpi", G(c.name)}));
  }
}

// The label stands at least 10 mm from the page's corner; one label only.
TEST(ColourPlates, PlacementAndResolutionLimits) {
  struct Case {
    double tagLeft, tagTop;
    int dpi;
    double L, T;
    const char* resolution;
  } cases[] = {
      {5, 12, 175, 10, 12, "175dpi"},     {15, 3, 50, 15, 10, "70dpi"},
      {9.99, 10.01, 5000, 10, 10.01, "2000dpi"}, {10, 10, 70, 10, 10, "70dpi"},
  };
  constexpr int kDpi = 600;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resolution);
    TSurface s({20, 12, c.tagLeft, c.tagTop, 3, 3, 3, 4});
    TRecordingPrinter printer(kDpi, kDpi);
    TPrinterOverride use(printer);
    s.d.PrintB(false, false, false, true, true, false, false, false, c.dpi);
    EXPECT_EQ(s.d.OutputDpiX, kDpi);
    ASSERT_EQ(printer.Pages.size(), 1u);
    int images = 0;
    bool resolution = false;
    for (const auto& op : printer.Pages[0]) {
      if (op.Kind == "StretchDraw") {
        ++images;
        const int l = Dev(c.L, kDpi), t = Dev(c.T, kDpi);
        EXPECT_EQ(op.Rect, (TRect{l, t, l + Dev(20, kDpi), t + Dev(12, kDpi)}));
      }
      if (op.Kind == "TextOut" && op.Text == c.resolution) resolution = true;
    }
    EXPECT_EQ(images, 1);
    EXPECT_TRUE(resolution);
  }
}

// All plates of a job show the same serial number, the next job the next one.
// A barcode's colour decides on which plates it can be read.
TEST(ColourPlates, PlatesOfOneJobShareTheNumber) {
  struct Case {
    TColor color;
    std::set<int> plates;
  } cases[] = {
      {clBlack, {kBlack}},
      {RGBColor(0, 0, 1), {kCyan, kMagenta, kYellow}},
      {RGBColor(0, 0, 255), {kCyan, kMagenta}},
  };
  constexpr int kDpi = 200;
  for (const Case& c : cases) {
    TSurface s({90, 54, 15, 15});
    s.Barcode(20, 20, Lot(0), c.color);
    TBitmapPrinter printer = PagePrinter(kDpi);
    TPrinterOverride use(printer);
    const TRect label{Dev(15, kDpi), Dev(15, kDpi), Dev(105, kDpi), Dev(69, kDpi)};
    for (int job = 0; job < 2; ++job) {
      s.d.PrintB(true, true, true, true, true, false, true, false, kDpi);
      ASSERT_EQ(printer.Pages.size(), 4u);
      for (int plate = 0; plate < 4; ++plate)
        EXPECT_EQ(Decode(printer.Pages[plate], label), c.plates.count(plate) ? Lot(job) : "")
            << c.color << " job " << job << " plate " << plate;
    }
    EXPECT_EQ(s.d.PrintCount, 2);
  }
}

// The plate preview draws at 96 dpi with what the next job will print and
// leaves the serial offset as it was.
TEST(ColourPlates, PlatePreview) {
  TSurface s({90, 54, 15, 15});
  s.Barcode(20, 20, Lot(0));
  s.d.PrintCount = 3;
  const TRect label{Dev(15, 96), Dev(15, 96), Dev(105, 96), Dev(69, 96)};
  for (const int plate : {kBlack, kCyan}) {
    TBitmap page(600, 400);
    s.d.PreviewPageB(&page.Canvas(), plate, true, false, false, false);
    EXPECT_EQ(s.d.OutputDpiX, 96);
    EXPECT_EQ(s.d.PrintCount, 3);
    EXPECT_EQ(Decode(page, label), plate == kBlack ? Lot(3) : "");
    EXPECT_TRUE(IsDark(page.Pixel(Dev(15 - 4, 96), Dev(15, 96))));  // a corner mark
  }
  TBitmapPrinter printer = PagePrinter(200);
  TPrinterOverride use(printer);
  s.d.PrintB(false, false, false, true, false, false, false, false, 200);
  EXPECT_EQ(Decode(printer.Pages[0]), Lot(3));
  EXPECT_EQ(s.d.PrintCount, 4);
}

// A separation job uses up one record and one number, the plate preview
// neither. A bound black barcode shows the record on the black plate, a
// numbered one in a colour the number on the other three.
TEST(ColourPlates, BoundTableMovesOneRecordPerJob) {
  TSurface s({90, 54, 15, 15});
  s.BoundBarcode(20, 10);
  s.Barcode(20, 110, Lot(0), RGBColor(0, 0, 1));
  TRowsTable table(3);
  table.Bind(s.d);
  table.First();
  constexpr int kDpi = 150;
  TBitmapPrinter printer = PagePrinter(kDpi);
  TPrinterOverride use(printer);
  const int want[] = {1, 2, 3, 3};  // before each job; the last record stays
  for (int job = 0; job < 4; ++job) {
    SCOPED_TRACE(job);
    const int recNo = want[job];
    EXPECT_EQ(table.RecNo(), recNo);
    for (const int plate : {kCyan, kBlack}) {
      TBitmap page(600, 400);
      s.d.PreviewPageB(&page.Canvas(), plate, false, false, false, false);
      EXPECT_EQ(Decode(page), plate == kBlack ? Rec(recNo) : Lot(job));
      EXPECT_EQ(table.RecNo(), recNo);
    }
    s.d.PrintB(true, true, true, true, false, false, false, false, kDpi);
    ASSERT_EQ(printer.Pages.size(), 4u);
    for (int plate = 0; plate < 4; ++plate)
      EXPECT_EQ(Decode(printer.Pages[plate]), plate == kBlack ? Rec(recNo) : Lot(job)) << plate;
  }
  EXPECT_TRUE(table.Eof());
}

// Mirrors a label-sized rectangle in place, as greys of the red component.
TEST(ColourPlates, MirrorARectangleInPlace) {
  TSurface s({4, 2, 15, 15});
  s.d.OutputDpiX = s.d.OutputDpiY = 96;
  const int x0 = Dev(1, 96), y0 = Dev(1, 96), w = Dev(4, 96), h = Dev(2, 96);
  TBitmap bmp(40, 20);
  auto colour = [](int x, int y) { return RGBColor(x * 10, y * 10, 200); };
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) bmp.SetPixel(x, y, colour(x, y));
  s.d.SplitJX(&bmp.Canvas(), 1, 1);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
      const TColor want = inside ? Grey(ColorR(colour(x0 + w - 1 - (x - x0), y))) : colour(x, y);
      ASSERT_EQ(bmp.Pixel(x, y), want) << x << "," << y;
    }
}

// A real separation job through Qt into a PDF file: one page per plate.
TEST(ColourPlates, PlatesPrintedToPdf) {
  TSurface s({90, 54, 15, 15});
  s.Block(10, 10, 100, 60, RGBColor(200, 30, 90));
  s.Barcode(120, 20, Lot(0));
  const std::string path = HomeFile("plates.pdf");
  TQtPrinter printer;
  printer.SetOutputFileName(path);
  TPrinterOverride use(printer);
  s.d.PrintB(true, true, true, true, true, true, true, true, 150);
  EXPECT_EQ(PdfPageCount(LoadFile(path)), 4);
  EXPECT_EQ(s.d.OutputDpiX, printer.DpiX());
}

}  // namespace
}  // namespace quillo
