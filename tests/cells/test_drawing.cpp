// The drawing pieces of the cell base on the fixed-metric recording target:
// scaling to a device, background, lines, selection handles, text in a box
// (indents, alignment, shrinking, wrapping, the overlapping mark), the
// amount-column lines and digits, and PrintOffsetY.
#include "cellhelpers.h"
#include "cells/Mlabel.h"

namespace quillo::testing_cells {
namespace {

// A plain base cell for the drawing pieces (the label kind adds nothing to them).
struct Cell : TMLabel {
  explicit Cell(TCanvas* c, int l = 10, int t = 20, int r = 110, int b = 50) : TMLabel(G("标签"), c, l, t, r, b) {}
};

TEST(CellDrawing, ScalingTruncatesButNeverVanishes) {
  struct Case {
    int v, dpi, expected;
  } cases[] = {{1, 300, 3}, {1, 72, 1}, {0, 300, 0}, {0, 72, 0}, {100, 300, 312}, {97, 96, 97},
               {5, 72, 3},  {-1, 72, -1}, {-100, 300, -312}, {2000000000, 600, 2147483647}};
  for (const Case& k : cases) {
    Cell c(nullptr);
    c.PrintDpiX = k.dpi;
    c.PrintDpiY = k.dpi;
    EXPECT_EQ(c.ScaleX(k.v), k.expected) << k.v << " at " << k.dpi;
    EXPECT_EQ(c.ScaleY(k.v), k.expected) << k.v << " at " << k.dpi;
  }
  Cell c(nullptr);
  c.PrintDpiX = 600;
  c.PrintDpiY = 300;
  EXPECT_EQ(c.ScaleX(10), 62);
  EXPECT_EQ(c.ScaleY(10), 31);
}

TEST(CellDrawing, Background) {
  Recorded rec;
  Cell c(&rec.canvas);
  c.PaintBackground();  // clear: nothing
  EXPECT_TRUE(rec.Take().empty());
  c.BackgroundStyle = TBrushStyle::bsCross;
  c.BackgroundColor = 0x00FF00;
  c.PaintBackground();
  auto ops = rec.Take();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].Kind, "Rectangle");
  EXPECT_EQ(ops[0].Rect, (TRect{10, 20, 110, 50}));
  EXPECT_EQ(ops[0].Brush.Style, TBrushStyle::bsCross);
  EXPECT_EQ(ops[0].Brush.Color, 0x00FF00u);
  EXPECT_EQ(ops[0].Pen.Color, 0x00FF00u);

  // Printed at 300 dpi, moved up by PrintOffsetY before scaling.
  c.PrintOffsetY = 10;
  c.PrintColors = true;
  c.PrintDpiX = c.PrintDpiY = 300;
  c.PrintBackground(&rec.canvas);
  ops = rec.Take();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].Rect, (TRect{31, 31, 343, 125}));
  // Without colours the canvas keeps its own.
  rec.canvas.Brush.Color = 0x123456;
  rec.canvas.Pen.Color = 0x654321;
  c.PrintColors = false;
  c.PrintBackground(&rec.canvas);
  ops = rec.Take();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].Brush.Color, 0x123456u);
  EXPECT_EQ(ops[0].Pen.Color, 0x654321u);
  // A clear background prints nothing, colours or not.
  c.BackgroundStyle = TBrushStyle::bsClear;
  c.PrintColors = true;
  c.PrintBackground(&rec.canvas);
  EXPECT_TRUE(rec.Take().empty());
}

TEST(CellDrawing, LinesInTheirOrder) {
  Recorded rec;
  Cell c(&rec.canvas);
  c.LeftLineWidth = 1;
  c.RightLineWidth = 2;
  c.TopLineWidth = 3;
  c.BottomLineWidth = 4;
  c.Incline1LineWidth = 5;
  c.Incline2LineWidth = 6;
  c.LeftLineColor = 1;
  c.Incline2LineColor = 6;
  c.TopLineStyle = TPenStyle::psDot;
  c.PaintLines();
  auto ops = rec.Take("Line");
  ASSERT_EQ(ops.size(), 6u);
  const TRect seg[6] = {{10, 20, 10, 50}, {110, 20, 110, 50}, {10, 20, 110, 20},
                        {10, 50, 110, 50}, {10, 20, 110, 50}, {10, 50, 110, 20}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(ops[i].Rect, seg[i]) << i;
    EXPECT_EQ(ops[i].Pen.Width, i + 1);
    EXPECT_EQ(ops[i].Pen.Mode, TPenMode::pmCopy);
  }
  EXPECT_EQ(ops[0].Pen.Color, 1u);
  EXPECT_EQ(ops[5].Pen.Color, 6u);
  EXPECT_EQ(ops[2].Pen.Style, TPenStyle::psDot);

  // Printed: scaled, widths with ScaleX, y moved by PrintOffsetY.
  c.PrintDpiX = 300;
  c.PrintDpiY = 150;
  c.PrintOffsetY = 20;
  c.PrintColors = true;
  c.PrintLines(&rec.canvas);
  ops = rec.Take("Line");
  ASSERT_EQ(ops.size(), 6u);
  EXPECT_EQ(ops[0].Rect, (TRect{31, 0, 31, 46}));
  EXPECT_EQ(ops[3].Rect, (TRect{31, 46, 343, 46}));
  EXPECT_EQ(ops[0].Pen.Width, 3);
  EXPECT_EQ(ops[5].Pen.Width, 18);
  // Without colours the lines keep the canvas's pen colour.
  rec.canvas.Pen.Color = 0xABCDEF;
  c.PrintColors = false;
  c.PrintLines(&rec.canvas);
  for (const Op& op : rec.Take("Line")) EXPECT_EQ(op.Pen.Color, 0xABCDEFu);
  // An absent line draws nothing.
  c.ClearLines();  // refused: not selected
  c.LeftLineWidth = c.RightLineWidth = c.TopLineWidth = c.BottomLineWidth = c.Incline1LineWidth = 0;
  c.Incline2LineWidth = -1;
  c.PaintLines();
  EXPECT_TRUE(rec.Take().empty());
}

TEST(CellDrawing, SelectionHandles) {
  Recorded rec;
  Cell c(&rec.canvas, 0, 0, 40, 20);
  c.Paint();
  EXPECT_TRUE(rec.Take("Rectangle").empty());
  c.Selected = 1;
  c.Paint();
  auto r = rec.Take("Rectangle");
  ASSERT_EQ(r.size(), 8u);
  EXPECT_EQ(r[0].Rect, (TRect{37, 7, 43, 13}));  // middle of the right edge
  EXPECT_EQ(r[7].Rect, (TRect{37, -3, 43, 3}));  // top-right corner
  for (const Op& op : r) {
    EXPECT_EQ(op.Brush.Color, clBlack);
    EXPECT_EQ(op.Brush.Style, TBrushStyle::bsSolid);
    EXPECT_EQ(op.Pen.Width, 1);
  }
  c.Selected = 2;
  c.Paint();
  r = rec.Take("Rectangle");
  ASSERT_EQ(r.size(), 4u);  // the corners 4-7
  EXPECT_EQ(r[0].Rect, (TRect{37, 17, 43, 23}));
  for (const Op& op : r) EXPECT_EQ(op.Brush.Color, 0x808080u);
}

TEST(CellDrawing, TextInABox) {
  // 10 points: 13 px high, one-byte characters 6 wide.
  struct Case {
    const char* name;
    std::string text;
    int align;
    bool stretch;
    int att;
    int minFont;
    int fontSize;
    int expectedSize;  // font size of the first TextOut
    int expectedX;     // -1: not checked
    size_t textOuts;
  } cases[] = {
      // box 10..110 (100 wide), indents 8 and 3
      {"fits inside the indents, left", "abcdefghij", 0, false, 0, 8, 10, 10, 18, 1},
      {"right", "abcdefghij", 2, false, 0, 8, 10, 10, 10 + 40 - 8, 1},
      {"centre", "abcdefghij", 1, false, 0, 8, 10, 10, 10 + 20, 1},
      {"other align values centre", "abcdefghij", 7, false, 0, 8, 10, 10, 10 + 20, 1},
      // 15 characters: 90 px, wider than 84 but not than 100: one point smaller, one line
      {"one point smaller", "abcdefghijklmno", 0, false, 0, 8, 10, 9, 18, 1},
      // at the minimum size an overlong text is not shrunk and wraps into the box
      {"minimum size wraps", "aaaa bbbb cccc dddd eeee ffff gggg", 0, false, 0, 8, 8, 8, 10, 2},
      // stretch: never shrunk, one line even when overlong (centre: max(0, ...))
      {"stretch", "abcdefghijklmnopqrstuvwxyz", 1, true, 0, 8, 10, 10, 10, 1},
      // multi-line text: wrapped inside the indents, Align ignored
      {"memo", "aaaa bbbb cccc dddd", 2, false, 8, 8, 10, 10, 18, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Recorded rec;
    Cell c(&rec.canvas);
    c.Att = k.att;
    c.MinFontSize = k.minFont;
    rec.canvas.SetFontSize(k.fontSize);
    c.DrawText(10, 20, 110, 50, k.text, k.stretch, k.align);
    const auto t = rec.Take("TextOut");
    ASSERT_EQ(t.size(), k.textOuts);
    EXPECT_EQ(-t[0].Font.Height, FontPixels(k.expectedSize));
    if (k.expectedX >= 0) {
      EXPECT_EQ(t[0].Rect.Left, k.expectedX);
    }
    if (k.textOuts == 1 && k.att != 8) {
      // One line: vertically centred by the height at entry.
      EXPECT_EQ(t[0].Rect.Top, 20 + (30 - FontPixels(k.fontSize)) / 2);
    } else {
      EXPECT_EQ(t[0].Rect.Top, k.att == 8 ? 23 : 20);
    }
  }
}

TEST(CellDrawing, TextShrinksStepByStepToTheMinimum) {
  Recorded rec;
  Cell c(&rec.canvas);
  c.MinFontSize = 5;
  rec.canvas.SetFontSize(12);
  // 30 characters, 240 px at 12 points: shrunk until they fit the 100 px box.
  const std::string text(30, 'x');
  c.DrawText(10, 20, 110, 50, text, false, 0);
  const auto t = rec.Take("TextOut");
  ASSERT_FALSE(t.empty());
  // 5pt: 7 px high, 3 px a character: 90 px fits; 6pt (8 px, 4 a character: 120) does not.
  EXPECT_EQ(-t[0].Font.Height, FontPixels(5));
  EXPECT_EQ(rec.canvas.FontSize(), 5);  // the canvas keeps the reduced size
  // A smaller minimum font size than one point never loops below 1.
  c.MinFontSize = -100;
  rec.canvas.SetFontSize(12);
  c.DrawText(10, 20, 11, 50, std::string(200, 'x'), false, 0);
  EXPECT_GE(rec.canvas.FontSize(), 1);
}

TEST(CellDrawing, CircleAndCrossOverlap) {
  Recorded rec;
  Cell c(&rec.canvas);
  rec.canvas.SetFontSize(10);
  c.DrawText(10, 20, 110, 50, G("<○×>"), false, 1);
  auto t = rec.Take("TextOut");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].Text, G("○"));
  EXPECT_EQ(t[1].Text, G("×"));
  EXPECT_EQ(t[0].Rect.Left, t[1].Rect.Left);
  EXPECT_EQ(t[0].Rect.Top, t[1].Rect.Top);
  c.PrintDpiX = c.PrintDpiY = 192;
  c.PrintText(&rec.canvas, 10, 20, 110, 50, G("<○×>"), false, 0);
  t = rec.Take("TextOut");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].Rect.Left, 20 + 16);  // box and indent scaled
  EXPECT_EQ(t[1].Rect.Left, 20 + 16);
  c.DrawText(10, 20, 110, 50, "<o x>", false, 1);
  EXPECT_EQ(Texts(rec.Take()), std::vector<std::string>{"<o x>"});
}

TEST(CellDrawing, AmountColumnLines) {
  struct Case {
    int width, space;
    std::vector<int> distances;
  } cases[] = {
      {80, 8, {0, 8, 16, 24, 32, 40, 48, 56, 64, 72}},
      {16, 8, {0, 8}},  // exactly 2s: no line at 2s
      {8, 8, {}},        // not even the right edge
      {200, 8, {0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112}},  // at most 14 columns
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.width);
    Recorded rec;
    Cell c(&rec.canvas);
    c.DrawAmountLines(&rec.canvas, 100, 0, 100 + k.width, 30, k.space);
    const auto lines = rec.Take("Line");
    ASSERT_EQ(lines.size(), k.distances.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      const int d = k.distances[i];
      EXPECT_EQ(lines[i].Rect, (TRect{100 + k.width - d, 0, 100 + k.width - d, 30}));
      const int kth = d / k.space;
      const TColor expected = kth == 2 ? c.GridColor2 : (kth % 3 == 2 && kth >= 5) ? c.GridColor3 : c.GridColor1;
      EXPECT_EQ(lines[i].Pen.Color, expected) << "distance " << d;
    }
  }
  // The grid pieces set the pen from the cell's settings; printing scales.
  Recorded rec;
  Cell c(&rec.canvas);
  c.GridLineWidth = 2;
  c.DrawAmountGrid(0, 0, 80, 20);
  auto lines = rec.Take("Line");
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0].Pen.Width, 2);
  EXPECT_EQ(lines[0].Pen.Style, TPenStyle::psSolid);
  c.PrintDpiX = c.PrintDpiY = 300;
  c.PrintAmountGrid(&rec.canvas, 0, 0, 80, 20);
  lines = rec.Take("Line");
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0].Pen.Width, 6);
  EXPECT_EQ(lines[1].Rect, (TRect{250 - 25, 0, 250 - 25, 62}));
}

TEST(CellDrawing, AmountDigits) {
  struct Case {
    double amount;
    int columns;
    std::string digits;  // left to right, ending in the cents column
    bool red;
  } cases[] = {
      {1234.5, 10, "123450", false},
      {-0.125, 10, "013", true},  // rounds to 0.13, no minus sign
      {0.05, 10, "005", false},
      {0.125, 10, "013", false},
      {123456789.12, 5, "78912", false},  // only the digits that fit, from the cents leftwards
      {0, 10, "", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.amount);
    Recorded rec;
    Cell c(&rec.canvas);
    rec.canvas.SetFontSize(10);  // "8": 6 x 13
    rec.canvas.Font.Color = clBlack;
    const int s = c.GridSpace, w = k.columns * s;
    c.DrawAmountDigits(0, 0, w, 25, k.amount);
    const auto t = rec.Take("TextOut");
    ASSERT_EQ(t.size(), k.digits.size());
    const int dx = (s - 6) / 2 + 1, dy = (25 - 13) / 2;
    const size_t n = t.size();
    for (size_t kth = 0; kth < n; ++kth) {  // drawn from the cents leftwards
      EXPECT_EQ(t[kth].Text, std::string(1, k.digits[n - 1 - kth]));
      EXPECT_EQ(t[kth].Rect.Left, w + dx - static_cast<int>(kth + 1) * s);
      EXPECT_EQ(t[kth].Rect.Top, dy);
      EXPECT_EQ(t[kth].Font.Color, k.red ? clRed : clBlack);
    }
  }
}

TEST(CellDrawing, AmountDigitsPrintedScaleTheBoxAndColumns) {
  Recorded rec(300);
  Cell c(&rec.canvas);
  c.PrintDpiX = c.PrintDpiY = 300;
  rec.canvas.SetFontSize(10);  // 42 px at 300 ppi: "8" is 21 wide
  c.PrintAmountDigits(&rec.canvas, 0, 10, 80, 30, 7.25);
  const auto t = rec.Take("TextOut");
  ASSERT_EQ(t.size(), 3u);
  const int s = 25, w = 250, dx = 3;  // (25 - 21) / 2 + 1
  EXPECT_EQ(t[0].Text, "5");
  EXPECT_EQ(t[0].Rect.Left, w + dx - s);
  EXPECT_EQ(t[2].Text, "7");
  EXPECT_EQ(t[2].Rect.Left, w + dx - 3 * s);
  EXPECT_EQ(t[0].Rect.Top, 31 + (62 - 42) / 2);  // box 31..93
}

}  // namespace
}  // namespace quillo::testing_cells
