// The barcode card: its views and sizes, the symbology it owns, the stepping
// operations, the page view with its grid, and printing one label, a sheet and
// a sequence. Painted and printed symbols are read back with ZXing-C++.
#include "barcode/card/Barcodecard.h"
#include "barcode/Code128.h"
#include "barcode/Code25.h"
#include "barcode/Code39.h"
#include "barcode/Code93.h"
#include "barcode/CodeBarCode.h"
#include "barcode/CodeENA.h"
#include "barcode/CodeUPC.h"
#include "barcode/CodeX25.h"
#include "platform/print/printer.h"
#include "platform/draw/qtcanvas.h"
#include "platform/base/text.h"
#include "platform/ui/ui.h"

#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <set>
#include <typeindex>

using namespace quillo;
using Op = TRecordingTarget::Op;

namespace {

int Px96(double mm) { return TCodeBase::MmToDevX(mm, 96); }

// What ZXing reads on a picture surrounded by a white quiet zone; empty when
// it reads nothing.
std::string Decode(const QImage& picture) {
  constexpr int kMargin = 40;
  QImage padded(picture.width() + 2 * kMargin, picture.height() + 2 * kMargin, QImage::Format_RGB32);
  padded.fill(Qt::white);
  {
    QPainter p(&padded);
    p.drawImage(kMargin, kMargin, picture);
  }
  const QImage gray = padded.convertToFormat(QImage::Format_Grayscale8);
  ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                        static_cast<int>(gray.bytesPerLine()));
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::LinearCodes);
  hints.setTryDownscale(false);  // the Debian 1.4 build aborts in its downscaled retry
  const ZXing::Result r = ZXing::ReadBarcode(view, hints);
  return r.isValid() ? r.text() : std::string();
}
std::string Decode(const TBitmap& b) { return Decode(ImageOf(b)); }

// The part of a printed page covering x, y, w, h millimetres.
QImage Crop(const TBitmap& page, int dpi, double x, double y, double w, double h) {
  const int left = TCodeBase::MmToDevX(x, dpi), top = TCodeBase::MmToDevY(y, dpi);
  return ImageOf(page).copy(left, top, TCodeBase::MmToDevX(x + w, dpi) - left,
                            TCodeBase::MmToDevY(y + h, dpi) - top);
}

bool Dark(TColor c) { return ColorR(c) < 128 && ColorG(c) < 128 && ColorB(c) < 128; }

// Dark pixels inside the card's border.
int DarkInside(const TBitmap& b) {
  int n = 0;
  for (int y = 1; y < b.Height() - 1; ++y)
    for (int x = 1; x < b.Width() - 1; ++x) n += Dark(b.Pixel(x, y));
  return n;
}

// First row (inside the border) with a dark pixel, and the last dark column of
// that row; -1 when there is none.
int FirstDarkRow(const TBitmap& b) {
  for (int y = 1; y < b.Height() - 1; ++y)
    for (int x = 1; x < b.Width() - 1; ++x)
      if (Dark(b.Pixel(x, y))) return y;
  return -1;
}
int LastDarkColumn(const TBitmap& b, int y) {
  for (int x = b.Width() - 2; x > 0; --x)
    if (Dark(b.Pixel(x, y))) return x;
  return -1;
}
// Last row whose pixel in column x is dark, scanning down from y.
int BarBottom(const TBitmap& b, int x, int y) {
  while (y + 1 < b.Height() - 1 && Dark(b.Pixel(x, y + 1))) ++y;
  return y;
}

// Last row of the bars: down the right edge of the last bar from the bars' top.
int BarsBottom(const TBitmap& b) {
  const int top = FirstDarkRow(b);
  return BarBottom(b, LastDarkColumn(b, top), top);
}

int FirstDarkX(const TBitmap& page, int y) {
  for (int x = 0; x < page.Width(); ++x)
    if (Dark(page.Pixel(x, y))) return x;
  return -1;
}

// A black one-pixel border along the edges and a white pixel just inside.
void ExpectBorder(const TBitmap& b) {
  ASSERT_GE(b.Width(), 3);
  ASSERT_GE(b.Height(), 3);
  const int w = b.Width(), h = b.Height();
  for (const TPoint p : {TPoint{0, 0}, TPoint{w - 1, 0}, TPoint{0, h - 1}, TPoint{w - 1, h - 1},
                         TPoint{w / 2, 0}, TPoint{w / 2, h - 1}, TPoint{0, h / 2}, TPoint{w - 1, h / 2}})
    EXPECT_EQ(b.Pixel(p.X, p.Y), clBlack) << p.X << "," << p.Y;
  EXPECT_EQ(b.Pixel(1, 1), clWhite);
  EXPECT_EQ(b.Pixel(w - 2, h - 2), clWhite);
}

// Everything the card paints, drawn on the recording target.
std::vector<Op> RecordPaint(TBarCodeCard& card) {
  TRecordingTarget target;
  TCanvasBinding bind(*card.Canvas(), target);
  card.Paint();
  return target.Ops;
}

std::vector<Op> Only(const std::vector<Op>& ops, const std::string& kind) {
  std::vector<Op> out;
  for (const Op& op : ops)
    if (op.Kind == kind) out.push_back(op);
  return out;
}

}  // namespace

// ---------------------------------------------------------------- construction and the symbology

TEST(BarCodeCard, NewCardShowsAnEmptyLabelFrame) {
  TBarCodeCard card;
  EXPECT_EQ(card.Width(), 100);
  EXPECT_EQ(card.Height(), 70);
  EXPECT_FALSE(card.Status);
  EXPECT_FALSE(card.TagMode);
  EXPECT_EQ(card.PaperWidth, 203);
  EXPECT_EQ(card.PaperHeight, 286);
  EXPECT_EQ(card.Xi, 0.5);
  for (double m : {card.BJLeft, card.BJRight, card.BJTop, card.BJBottom}) EXPECT_EQ(m, 15);
  EXPECT_EQ(card.Cols, 0);
  EXPECT_EQ(card.CurCol, 0);
  EXPECT_EQ(card.CurRow, 0);

  ASSERT_NE(dynamic_cast<TCode39*>(card.CodeObject.get()), nullptr);
  const TCodeBase& code = *card.CodeObject;
  EXPECT_EQ(code.Canvas, card.Canvas());
  EXPECT_TRUE(code.CodeString.empty());
  EXPECT_TRUE(code.ErrText.empty());
  EXPECT_EQ(code.FrameWidth, 60.0);
  EXPECT_EQ(code.FrameHeight, 35.0);
  EXPECT_EQ(code.OriginX, 0.0);
  EXPECT_EQ(code.OriginY, 0.0);
  EXPECT_EQ(code.NoopHeight, 8.0);

  // The window image: a white card with a black border, nothing inside.
  ExpectBorder(card.WindowImage());
  EXPECT_EQ(DarkInside(card.WindowImage()), 0);
}

// Each code-type name brings a fresh object of its class and variant, attached
// to the card's canvas; other names keep the current object and its code.
TEST(BarCodeCard, SetCodeTypeReplacesTheSymbology) {
  struct Row {
    const char* name;
    std::type_index cls;
    int kind;
  };
  const Row rows[] = {
      {"EAN-13码", typeid(TCodeENA), 0},        {"EAN-8码", typeid(TCodeENA), 1},
      {"UPC-A码", typeid(TCodeUPC), 0},         {"UPC-C码", typeid(TCodeUPC), 1},
      {"工业二五码", typeid(TCode25), 0},       {"交叉二五码", typeid(TCodeX25), 0},
      {"EAN-128码", typeid(TCode128), 0},       {"EAN-128码(纯数字)", typeid(TCode128), 1},
      {"三九码", typeid(TCode39), 0},           {"九三码", typeid(TCode93), 0},
      {"库德巴码", typeid(TCodeBarCode), 0},
  };
  TScopedUiHooks ui;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TBarCodeCard card;
    card.SetCode("12345670");  // accepted by Code 39: the card takes the frame size
    ASSERT_EQ(card.CodeObject->CodeString, "12345670");
    card.CodeObject->FrameWidth = 80;
    const TCodeBase* old = card.CodeObject.get();
    card.SetCodeType(G(r.name));
    const TCodeBase& now = *card.CodeObject;
    EXPECT_NE(&now, old);
    EXPECT_EQ(std::type_index(typeid(now)), r.cls);
    EXPECT_EQ(now.Kind, r.kind);
    EXPECT_EQ(now.Canvas, card.Canvas());
    // Nothing carries over; the card keeps its size until the next code.
    EXPECT_TRUE(now.CodeString.empty());
    EXPECT_EQ(now.FrameWidth, 60.0);
    EXPECT_EQ(card.Width(), Px96(60));
  }
  for (const char* other : {"EAN-13", "三九", "三九码 ", "QR码", ""}) {
    SCOPED_TRACE(other);
    TBarCodeCard card;
    card.SetCode("LOT7");
    const TCodeBase* old = card.CodeObject.get();
    card.SetCodeType(G(other));
    EXPECT_EQ(card.CodeObject.get(), old);
    EXPECT_EQ(card.CodeObject->CodeString, "LOT7");
  }
  EXPECT_TRUE(ui.Messages.empty());
}

// An accepted code sizes the card to the label frame and paints the symbol; a
// rejected one shows the symbology's message in "错误提示" and leaves the card.
TEST(BarCodeCard, SetCodeSizesOrShowsTheMessage) {
  struct Row {
    const char* type;
    std::string code;
    const char* message;  // nullptr: accepted
  };
  const Row rows[] = {
      {"三九码", "abc-1", nullptr},
      {"三九码", "A#1", "条码中含有非法字符"},
      {"三九码", std::string(33, 'A'), "条码字符太多"},
      {"EAN-13码", "400638133393", nullptr},
      {"EAN-13码", "12345678901234", "条码超过规定的长度"},
      {"EAN-13码", "12A", "条码中含有非数字字符"},
      {"EAN-13码", "4006381333932", "条码的校验码不准"},
      {"UPC-C码", "1123456", "此条码首位应为0"},
      {"EAN-128码(纯数字)", "12x4", "条码中含有非数字字符"},
      {"库德巴码", "123", "没有前缀字符"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.type) + " " + r.code);
    TScopedUiHooks ui;
    TBarCodeCard card;
    card.SetCodeType(G(r.type));
    card.SetCode(r.code);
    if (!r.message) {
      EXPECT_TRUE(ui.Messages.empty());
      EXPECT_EQ(card.Width(), Px96(60));
      EXPECT_EQ(card.Height(), Px96(35));
      ExpectBorder(card.WindowImage());
      EXPECT_GT(DarkInside(card.WindowImage()), 0);
      continue;
    }
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Text, G(r.message));
    EXPECT_EQ(ui.Messages[0].Caption, G("错误提示"));
    EXPECT_EQ(ui.Messages[0].Buttons, TMsgButtons::OK);
    EXPECT_EQ(card.Width(), 100);
    EXPECT_EQ(card.Height(), 70);
  }

  // A rejected code after an accepted one: the card stays as it was, and the
  // next painting shows no symbol until a code is accepted again.
  TScopedUiHooks ui;
  TBarCodeCard card;
  card.SetCode("GOOD1");
  card.SetCode("BAD#");
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(card.Width(), Px96(60));
  card.SetTitle(G("标题"));  // repaints
  EXPECT_EQ(card.CodeObject->Title, G("标题"));
  EXPECT_EQ(DarkInside(card.WindowImage()), 0);
  card.SetCode("GOOD2");
  EXPECT_GT(DarkInside(card.WindowImage()), 0);
}

// The symbol painted on the card reads back as its code.
TEST(BarCodeCard, PaintedSymbolReads) {
  struct Row {
    const char* type;
    const char* code;
    int resizeSteps;  // card.CodeResize(true) before the code
    const char* expected;
  };
  const Row rows[] = {
      {"三九码", "a1", 3, "A1"},
      {"EAN-13码", "400638133393", 0, "4006381333931"},
      {"EAN-128码", "Ab1", 5, "Ab1"},
      {"交叉二五码", "123456", 5, "123456"},
  };
  TScopedUiHooks ui;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    TBarCodeCard card;
    card.SetCodeType(G(r.type));
    for (int i = 0; i < r.resizeSteps; ++i) card.CodeResize(true);
    card.SetCode(r.code);
    ASSERT_TRUE(ui.Messages.empty());
    // The symbol lies inside the frame, so the card shows all of it.
    ASSERT_LT(card.CodeObject->CodeWidth, card.CodeObject->FrameWidth);
    EXPECT_EQ(Decode(card.WindowImage()), r.expected);
    // The bars start NoopHeight below the card's top.
    EXPECT_EQ(FirstDarkRow(card.WindowImage()), Px96(8));
  }
}

// ---------------------------------------------------------------- stepping operations

TEST(BarCodeCard, FontSizesStepByOneNeverBelowFour) {
  struct Row {
    int TCodeBase::*member;
    void (TBarCodeCard::*step)(bool);
    int start;
    bool larger;
    int expected;
  };
  const Row rows[] = {
      {&TCodeBase::CodeFontSize, &TBarCodeCard::SetFont, 9, true, 10},
      {&TCodeBase::CodeFontSize, &TBarCodeCard::SetFont, 9, false, 8},
      {&TCodeBase::CodeFontSize, &TBarCodeCard::SetFont, 5, false, 4},
      {&TCodeBase::CodeFontSize, &TBarCodeCard::SetFont, 4, false, 4},
      {&TCodeBase::CodeFontSize, &TBarCodeCard::SetFont, 3, false, 3},
      {&TCodeBase::CodeFontSize, &TBarCodeCard::SetFont, 4, true, 5},
      {&TCodeBase::TitleFontSize, &TBarCodeCard::SetTitleFont, 10, true, 11},
      {&TCodeBase::TitleFontSize, &TBarCodeCard::SetTitleFont, 5, false, 4},
      {&TCodeBase::TitleFontSize, &TBarCodeCard::SetTitleFont, 4, false, 4},
      {&TCodeBase::TitleFontSize, &TBarCodeCard::SetTitleFont, 4, true, 5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.start) + (r.larger ? " up" : " down"));
    TBarCodeCard card;
    TCodeBase& code = *card.CodeObject;
    code.*r.member = r.start;
    const int other = r.member == &TCodeBase::CodeFontSize ? code.TitleFontSize : code.CodeFontSize;
    (card.*r.step)(r.larger);
    EXPECT_EQ(code.*r.member, r.expected);
    EXPECT_EQ(r.member == &TCodeBase::CodeFontSize ? code.TitleFontSize : code.CodeFontSize, other);
  }
  // Stepping down many times stops at 4.
  TBarCodeCard card;
  for (int i = 0; i < 20; ++i) card.SetFont(false), card.SetTitleFont(false);
  EXPECT_EQ(card.CodeObject->CodeFontSize, 4);
  EXPECT_EQ(card.CodeObject->TitleFontSize, 4);
}

// The larger caption font shows in the painted text below the bars.
TEST(BarCodeCard, CaptionFontStepShowsOnTheCard) {
  TScopedUiHooks ui;
  TBarCodeCard card;
  card.SetCode("CARD");
  auto textRows = [&] {
    const TBitmap& b = card.WindowImage();
    const int barsEnd = BarsBottom(b);
    int first = -1, last = -1;
    for (int y = barsEnd + 2; y < b.Height() - 1; ++y)
      for (int x = 1; x < b.Width() - 1; ++x)
        if (Dark(b.Pixel(x, y))) {
          if (first < 0) first = y;
          last = y;
        }
    return last - first;
  };
  const int before = textRows();
  for (int i = 0; i < 6; ++i) card.SetFont(true);
  EXPECT_GT(textRows(), before);
}

// The frame adjusters step the symbology's frame and resize the card; the
// distances inside the frame move the painted symbol.
TEST(BarCodeCard, FrameAdjustersResizeAndMove) {
  TScopedUiHooks ui;
  struct Row {
    const char* what;
    std::function<void(TBarCodeCard&)> act;
    double frameWidth, frameHeight;
  };
  const Row rows[] = {
      {"width up", [](TBarCodeCard& c) { c.SetFrameWidth(true); }, 60.2, 35},
      {"width down", [](TBarCodeCard& c) { c.SetFrameWidth(false); }, 59.8, 35},
      {"height up", [](TBarCodeCard& c) { c.SetFrameHeight(true); }, 60, 35.2},
      {"width down to the floor",
       [](TBarCodeCard& c) {
         c.CodeObject->FrameWidth = 0.3;
         c.SetFrameWidth(false);
       },
       0.2, 35},
      {"height stays at the floor",
       [](TBarCodeCard& c) {
         c.CodeObject->FrameHeight = 0.2;
         c.SetFrameHeight(false);
       },
       60, 0.2},
      {"width given", [](TBarCodeCard& c) { c.SetFrameWidth(90.5); }, 90.5, 35},
      {"height given", [](TBarCodeCard& c) { c.SetFrameHeight(50.0); }, 60, 50},
      {"width given without a check", [](TBarCodeCard& c) { c.SetFrameWidth(-5.0); }, -5, 35},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TBarCodeCard card;
    card.SetCode("F1");
    r.act(card);
    EXPECT_NEAR(card.CodeObject->FrameWidth, r.frameWidth, 1e-9);
    EXPECT_NEAR(card.CodeObject->FrameHeight, r.frameHeight, 1e-9);
    EXPECT_EQ(card.Width(), std::max(0, Px96(card.CodeObject->FrameWidth)));
    EXPECT_EQ(card.Height(), std::max(0, Px96(card.CodeObject->FrameHeight)));
    if (card.Width() >= 3 && card.Height() >= 3) ExpectBorder(card.WindowImage());
  }

  // NoopHeight moves the bars down on the card; the title height is stepped
  // inside the frame. Five 0.2 mm steps are one millimetre.
  TBarCodeCard card;
  card.SetCode("F1");
  EXPECT_EQ(FirstDarkRow(card.WindowImage()), Px96(8));
  for (int i = 0; i < 5; ++i) card.SetNoopHeight(true);
  EXPECT_NEAR(card.CodeObject->NoopHeight, 9.0, 1e-9);
  EXPECT_EQ(FirstDarkRow(card.WindowImage()), Px96(9));
  for (int i = 0; i < 5; ++i) card.SetTitleHeight(true);
  EXPECT_NEAR(card.CodeObject->TitleHeight, 3.0, 1e-9);
  for (int i = 0; i < 30; ++i) card.SetTitleHeight(false);
  EXPECT_LE(card.CodeObject->TitleHeight, 1e-9);
  EXPECT_GT(card.CodeObject->TitleHeight, -0.2);
}

// Bar height and magnification: the card repaints the changed symbol.
TEST(BarCodeCard, CodeHeightAndMagnification) {
  TScopedUiHooks ui;
  struct Row {
    double start;
    bool larger;
    double expected;
  };
  for (const Row& r : {Row{15, true, 15.1}, Row{15, false, 14.9}, Row{6.45, false, 6.4},
                       Row{6.4, false, 6.4}}) {
    SCOPED_TRACE(r.start);
    TBarCodeCard card;
    card.CodeObject->CodeHeight = r.start;
    card.SetCodeHeight(r.larger);
    EXPECT_NEAR(card.CodeObject->CodeHeight, r.expected, 1e-9);
  }

  TBarCodeCard card;
  card.SetCode("M1");
  const TBitmap& b = card.WindowImage();
  const int top = Px96(8);
  const int bottom = BarsBottom(b);
  for (int i = 0; i < 10; ++i) card.SetCodeHeight(true);  // one millimetre more
  EXPECT_NEAR(card.CodeObject->CodeHeight, 16.0, 1e-9);
  EXPECT_NEAR(BarsBottom(b) - bottom, 96 / 25.4, 1.01);

  const double width = card.CodeObject->CodeWidth;
  const int right = LastDarkColumn(b, top);
  card.CodeResize(true);
  EXPECT_GT(card.CodeObject->CodeWidth, width);  // recomputed by the card
  EXPECT_GT(LastDarkColumn(b, top), right);
  card.CodeResize(false);
  EXPECT_DOUBLE_EQ(card.CodeObject->CodeWidth, width);
  EXPECT_EQ(LastDarkColumn(b, top), right);
}

// ---------------------------------------------------------------- page view

TEST(BarCodeCard, GridCounts) {
  struct Row {
    double paperW, paperH, left, right, top, bottom, frameW, frameH;
    bool tag;
    int across, down, count;
  };
  const Row rows[] = {
      {203, 286, 15, 15, 15, 15, 60, 35, true, 2, 7, 14},
      {203, 286, 15, 15, 15, 15, 60, 35, false, 1, 1, 1},
      {210, 297, 10, 10, 10, 10, 38, 21.2, true, 5, 13, 65},
      {203, 286, 15, 15, 15, 15, 173, 256, true, 1, 1, 1},
      {203, 286, 15, 15, 15, 15, 174, 257, true, 0, 0, 0},
      // Margins wider than the paper leave no room, not a negative count.
      {203, 286, 150, 150, 15, 15, 60, 35, true, 0, 7, 0},
      // A frame stored without a check: no cell of no size.
      {203, 286, 15, 15, 15, 15, 0, -35, true, 0, 0, 0},
      {203, 286, 15, 15, 15, 15, 0, -35, false, 1, 1, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.frameW) + " x " + std::to_string(r.frameH) + (r.tag ? " grid" : ""));
    TBarCodeCard card;
    card.PaperWidth = r.paperW, card.PaperHeight = r.paperH;
    card.BJLeft = r.left, card.BJRight = r.right, card.BJTop = r.top, card.BJBottom = r.bottom;
    card.CodeObject->FrameWidth = r.frameW, card.CodeObject->FrameHeight = r.frameH;
    card.SetTag(r.tag);
    EXPECT_EQ(card.GetSplitWidthCount(), r.across);
    EXPECT_EQ(card.GetSplitHeightCount(), r.down);
    EXPECT_EQ(card.GetTagCount(), r.count);
    card.Status = true;  // the page view of this paper (SetStatus would take the printer's)
    const auto ops = RecordPaint(card);
    EXPECT_EQ(Only(ops, "TextOut").size(), r.count > 1 ? static_cast<size_t>(r.count) : 0u);
  }
}

// The page view: the printable area in red, the grid in grey, the cells
// numbered row by row, each number centred in its cell; no symbol.
TEST(BarCodeCard, PageViewPaintsAreaGridAndNumbers) {
  TScopedUiHooks ui;
  TRecordingPrinter printer(254, 254, 2030, 2860);  // 203 x 286 mm
  TPrinterOverride use(printer);
  TBarCodeCard card;
  card.SetCode("PAGE1");
  card.SetTag(true);
  card.SetStatus(true);
  ASSERT_NEAR(card.PaperWidth, 203, 1e-9);
  ASSERT_NEAR(card.PaperHeight, 286, 1e-9);
  EXPECT_EQ(card.Width(), 406);
  EXPECT_EQ(card.Height(), 572);

  const TBitmap& b = card.WindowImage();
  ExpectBorder(b);
  const int left = card.XiSz(15), top = card.XiSz(15), right = card.XiSz(188), bottom = card.XiSz(271);
  ASSERT_EQ(left, 30);
  ASSERT_EQ(right, 376);
  // Printable area: red dashes along its four edges (right and bottom edges
  // one pixel inside), nothing between the border and the area.
  auto colours = [&](int x0, int y0, int x1, int y1) {
    std::set<TColor> seen;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) seen.insert(b.Pixel(x, y));
    return seen;
  };
  for (const auto& edge : {std::array{left, top, right - 1, top}, std::array{left, bottom - 1, right - 1, bottom - 1},
                           std::array{left, top + 1, left, bottom - 2},
                           std::array{right - 1, top + 1, right - 1, bottom - 2}}) {
    const auto seen = colours(edge[0], edge[1], edge[2], edge[3]);
    EXPECT_TRUE(seen.count(clRed)) << edge[0] << "," << edge[1];
  }
  EXPECT_EQ(colours(1, 1, card.Width() - 2, top - 1), std::set<TColor>{clWhite});
  EXPECT_EQ(colours(1, top, left - 1, card.Height() - 2), std::set<TColor>{clWhite});
  // Grid lines in grey at the right edge of every column and the bottom of every row.
  for (int i = 1; i <= 2; ++i) {
    const int x = card.XiSz(i * 60 + 15);
    EXPECT_TRUE(colours(x, top + 1, x, bottom - 2).count(clGray)) << "column " << i;
  }
  for (int i = 1; i <= 7; ++i) {
    const int y = card.XiSz(i * 35 + 15);
    EXPECT_TRUE(colours(left + 1, y, right - 2, y).count(clGray)) << "row " << i;
  }

  // The numbers, recorded: 1 to 14 row by row, centred in their cells.
  const auto ops = RecordPaint(card);
  const auto texts = Only(ops, "TextOut");
  ASSERT_EQ(texts.size(), 14u);
  for (int n = 0; n < 14; ++n) {
    SCOPED_TRACE(n + 1);
    const Op& t = texts[n];
    EXPECT_EQ(t.Text, std::to_string(n + 1));
    EXPECT_EQ(t.Font.Height, -MulDiv(10, 96, 72));
    const int row = n / 2, col = n % 2;
    const int cl = card.XiSz(15 + col * 60), cr = card.XiSz(15 + (col + 1) * 60);
    const int ct = card.XiSz(15 + row * 35), cb = card.XiSz(15 + (row + 1) * 35);
    EXPECT_LE(std::abs((t.Rect.Left - cl) - (cr - t.Rect.Right)), 1);
    EXPECT_LE(std::abs((t.Rect.Top - ct) - (cb - t.Rect.Bottom)), 1);
    // And on the screen: the number's dark pixels gather round the cell's centre.
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = ct + 2; y < cb - 2; ++y)
      for (int x = cl + 2; x < cr - 2; ++x)
        if (Dark(b.Pixel(x, y))) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    ASSERT_GE(x1, 0);
    EXPECT_LE(x1 - x0, 20);
    EXPECT_NEAR((x0 + x1) / 2.0, (cl + cr) / 2.0, 3);
    EXPECT_NEAR((y0 + y1) / 2.0, (ct + cb) / 2.0, 4);
  }
  // Pens: the area red dash-dot-dot, the grid grey dash-dot-dot; no bars.
  const auto rects = Only(ops, "Rectangle");
  ASSERT_EQ(rects.size(), 2u);  // the border and the printable area
  EXPECT_EQ(rects[1].Rect, (TRect{left, top, right, bottom}));
  EXPECT_EQ(rects[1].Pen.Color, clRed);
  EXPECT_EQ(rects[1].Pen.Style, TPenStyle::psDashDotDot);
  EXPECT_EQ(rects[1].Brush.Style, TBrushStyle::bsClear);
  const auto lines = Only(ops, "Line");
  ASSERT_EQ(lines.size(), 9u);
  for (const Op& l : lines) {
    EXPECT_EQ(l.Pen.Color, clGray);
    EXPECT_EQ(l.Pen.Style, TPenStyle::psDashDotDot);
  }

  // Without grid mode: the area only. Back in the label frame: the symbol.
  card.SetTag(false);
  EXPECT_TRUE(Only(RecordPaint(card), "TextOut").empty());
  EXPECT_TRUE(Only(RecordPaint(card), "Line").empty());
  card.SetStatus(false);
  EXPECT_EQ(card.Width(), Px96(60));
  EXPECT_EQ(card.Height(), Px96(35));
  card.SetTag(true);
  EXPECT_GT(Only(RecordPaint(card), "FillRect").size(), 20u);
  EXPECT_TRUE(Only(RecordPaint(card), "Line").empty());
}

// The scale steps by 0.1 inside (0.1, 4.0) and the card follows the page size.
TEST(BarCodeCard, ScaleStepsStayInsideTheirBounds) {
  for (const bool finer : {true, false}) {
    SCOPED_TRACE(finer ? "finer" : "coarser");
    TBarCodeCard card;
    int taken = 0;
    for (int i = 0; i < 60; ++i) {
      const double before = card.Xi;
      card.SetXi(finer);
      if (card.Xi == before) continue;
      ++taken;
      EXPECT_NEAR(std::abs(card.Xi - before), 0.1, 1e-9);
      EXPECT_EQ(card.Width(), static_cast<int>(std::floor(card.PaperWidth / card.Xi)));
      EXPECT_EQ(card.Height(), static_cast<int>(std::floor(card.PaperHeight / card.Xi)));
    }
    EXPECT_GT(card.Xi, 0.1 + 0.05);
    EXPECT_LT(card.Xi, 4.0 - 0.05);
    EXPECT_EQ(taken, finer ? 3 : 34);  // down to 0.2, up to 3.9
  }
}

TEST(BarCodeCard, MarginsInsideThePaperOnly) {
  struct Row {
    void (TBarCodeCard::*set)(double);
    double TBarCodeCard::*member;
    double value;
    bool taken;
  };
  const double nan = std::nan("");
  const Row rows[] = {
      {&TBarCodeCard::SetBJLeft, &TBarCodeCard::BJLeft, 0, false},
      {&TBarCodeCard::SetBJLeft, &TBarCodeCard::BJLeft, 203, false},
      {&TBarCodeCard::SetBJLeft, &TBarCodeCard::BJLeft, 202.9, true},
      {&TBarCodeCard::SetBJLeft, &TBarCodeCard::BJLeft, -1, false},
      {&TBarCodeCard::SetBJLeft, &TBarCodeCard::BJLeft, nan, false},
      {&TBarCodeCard::SetBJRight, &TBarCodeCard::BJRight, 20, true},
      {&TBarCodeCard::SetBJRight, &TBarCodeCard::BJRight, 250, false},
      {&TBarCodeCard::SetBJTop, &TBarCodeCard::BJTop, 250, true},
      {&TBarCodeCard::SetBJTop, &TBarCodeCard::BJTop, 286, false},
      {&TBarCodeCard::SetBJBottom, &TBarCodeCard::BJBottom, 0.1, true},
      {&TBarCodeCard::SetBJBottom, &TBarCodeCard::BJBottom, 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    TBarCodeCard card;
    (card.*r.set)(r.value);
    if (r.taken)
      EXPECT_EQ(card.*r.member, r.value);
    else
      EXPECT_EQ(card.*r.member, 15);
  }
}

// ---------------------------------------------------------------- printing

namespace {

constexpr int kDpi = 300;
// An A4 page at 300 dpi.
TBitmapPrinter A4() { return TBitmapPrinter(kDpi, 2480, 3508); }

// What ZXing reads in cell (col, row) of the default sheet (60 x 35 mm cells at 15, 15).
std::string CellCode(const TBitmap& page, int col, int row) {
  return Decode(Crop(page, kDpi, 15 + col * 60.0, 15 + row * 35.0, 60, 35));
}

}  // namespace

// One label at the margins; Print () puts the symbol back at the card's
// corner, Print (code) leaves it where it printed.
TEST(BarCodeCardPrint, OneLabelAtTheMargins) {
  TScopedUiHooks ui;
  TBitmapPrinter printer = A4();
  TPrinterOverride use(printer);
  TBarCodeCard card;
  card.SetCode("LABEL-7");
  card.SetBJLeft(20);
  card.SetBJTop(30);

  printer.BeginDoc();
  card.Print();
  printer.EndDoc();
  ASSERT_EQ(printer.Pages.size(), 1u);
  const TBitmap& page = printer.Pages[0];
  EXPECT_EQ(Decode(page), "LABEL-7");
  const int barsTop = TCodeBase::MmToDevY(30 + 8, kDpi);
  EXPECT_EQ(FirstDarkX(page, barsTop + 5), TCodeBase::MmToDevX(20, kDpi));
  EXPECT_EQ(FirstDarkX(page, barsTop - 2), -1);
  EXPECT_EQ(card.CodeObject->OriginX, 0);
  EXPECT_EQ(card.CodeObject->OriginY, 0);
  EXPECT_EQ(card.CodeObject->PosY, 8);

  printer.BeginDoc();
  card.Print("NEXT-8");
  printer.EndDoc();
  EXPECT_EQ(Decode(printer.Pages[0]), "NEXT-8");
  EXPECT_EQ(card.CodeObject->OriginX, 20);
  EXPECT_EQ(card.CodeObject->OriginY, 30);

  // A rejected code prints nothing and shows nothing.
  printer.BeginDoc();
  card.Print("BAD#");
  printer.EndDoc();
  EXPECT_EQ(FirstDarkX(printer.Pages[0], barsTop + 5), -1);
  EXPECT_TRUE(ui.Messages.empty());
}

// Grid mode: Print () fills every cell of the sheet with the code.
TEST(BarCodeCardPrint, SheetFillsEveryCell) {
  TScopedUiHooks ui;
  TBitmapPrinter printer = A4();
  TPrinterOverride use(printer);
  TBarCodeCard card;
  card.SetCode("SHEET1");
  card.SetTag(true);
  ASSERT_EQ(card.GetTagCount(), 14);
  printer.BeginDoc();
  card.Print();
  printer.EndDoc();
  ASSERT_EQ(printer.Pages.size(), 1u);
  for (int row = 0; row < 7; ++row)
    for (int col = 0; col < 2; ++col) EXPECT_EQ(CellCode(printer.Pages[0], col, row), "SHEET1") << col << "," << row;
  // Nothing beyond the grid: the third column and the eighth row stay white.
  EXPECT_EQ(FirstDarkX(printer.Pages[0], TCodeBase::MmToDevY(15 + 7 * 35 + 12, kDpi)), -1);
  EXPECT_EQ(Decode(Crop(printer.Pages[0], kDpi, 135, 15, 60, 245)), "");
  EXPECT_EQ(card.CodeObject->OriginX, 0);
  EXPECT_EQ(card.CodeObject->OriginY, 0);
}

// Sequential labels: after PtReset each Print (code) takes the next cell row
// by row; the fifteenth of a 2 x 7 sheet lies below the grid. A rejected code
// leaves its cell blank.
TEST(BarCodeCardPrint, SequenceFillsCellsInOrder) {
  TScopedUiHooks ui;
  TBitmapPrinter printer = A4();
  TPrinterOverride use(printer);
  TBarCodeCard card;
  card.SetTag(true);
  card.PtReset();
  EXPECT_EQ(card.Cols, 2);
  EXPECT_EQ(card.Rows, 7);
  printer.BeginDoc();
  for (int k = 1; k <= 15; ++k) card.Print(k == 5 ? "BAD#" : "N" + std::to_string(100 + k));
  printer.EndDoc();
  EXPECT_EQ(card.CurCol, 1);
  EXPECT_EQ(card.CurRow, 7);
  EXPECT_TRUE(ui.Messages.empty());
  const TBitmap& page = printer.Pages[0];
  for (int k = 1; k <= 15; ++k) {
    const int cell = k - 1;
    EXPECT_EQ(CellCode(page, cell % 2, cell / 2), k == 5 ? "" : "N" + std::to_string(100 + k)) << k;
  }
  EXPECT_EQ(CellCode(page, 1, 7), "");

  // A new sheet starts at the first cell again, with the symbol at the card's corner.
  card.PtReset();
  EXPECT_EQ(card.CurCol, 0);
  EXPECT_EQ(card.CurRow, 0);
  EXPECT_EQ(card.CodeObject->PosX, 0);
  EXPECT_EQ(card.CodeObject->PosY, 8);
}

// Before the first PtReset there are no columns: every label goes to the
// first column of the next row.
TEST(BarCodeCardPrint, SequenceBeforePtResetGoesDownTheFirstColumn) {
  TScopedUiHooks ui;
  TBitmapPrinter printer = A4();
  TPrinterOverride use(printer);
  TBarCodeCard card;
  card.SetTag(true);
  printer.BeginDoc();
  for (const char* code : {"R0", "R1", "R2"}) card.PrintTag1(code);
  printer.EndDoc();
  EXPECT_EQ(card.CurCol, 0);
  EXPECT_EQ(card.CurRow, 3);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(CellCode(printer.Pages[0], 0, row), "R" + std::to_string(row));
    EXPECT_EQ(CellCode(printer.Pages[0], 1, row), "");
  }
}

// The paper of the page view comes from the current printer's printable area.
TEST(BarCodeCardPrint, PaperAreaFromThePrinter) {
  TRecordingPrinter printer(600, 600, 4960, 7016);
  TPrinterOverride use(printer);
  TBarCodeCard card;
  card.GetPaperArea();
  EXPECT_DOUBLE_EQ(card.PaperWidth, printer.PageWidthMM());
  EXPECT_DOUBLE_EQ(card.PaperHeight, printer.PageHeightMM());
  EXPECT_EQ(card.Width(), static_cast<int>(std::floor(printer.PageWidthMM() / 0.5)));
  EXPECT_EQ(card.Height(), static_cast<int>(std::floor(printer.PageHeightMM() / 0.5)));
  EXPECT_FALSE(card.Status);  // the view is only switched by SetStatus
}
