// The design interface of the cell base: bounds and handles, hit tests and
// cursors, the rubber-band drag, the property setters and the steps.
#include "cellhelpers.h"
#include "cells/Mlabel.h"
#include "platform/ui/ui.h"

namespace quillo::testing_cells {
namespace {

// The default box, 10,20 to 50,40, is 40 wide and 20 high. The setter table further down relies on
// these numbers, for example Right == 14 after SetWidth(4), so changing a default breaks its rows.
struct Cell : TMLabel {
  explicit Cell(TCanvas* c = nullptr, int l = 10, int t = 20, int r = 50, int b = 40)
      : TMLabel(G("标签"), c, l, t, r, b) {}
};

TEST(CellDesign, BoundsAndHandles) {
  // Odd sizes are chosen so that the middles of the edges do not fall on whole pixels and the
  // rounding shows.
  Cell c(nullptr, 10, 20, 51, 41);
  EXPECT_EQ(c.Width, 41);
  EXPECT_EQ(c.Height, 21);
  // Handles 0 to 3 are the edge middles in the order right, bottom, left, top; 4 to 7 are the
  // corners bottom right, bottom left, top left, top right. Middles truncate: (10 + 51) / 2 and
  // (20 + 41) / 2 both give 30. HitCode uses the same numbers.
  const TPoint expected[8] = {{51, 30}, {30, 41}, {10, 30}, {30, 20}, {51, 41}, {10, 41}, {10, 20}, {51, 20}};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(c.HandlePoints[i], expected[i]) << i;
  EXPECT_TRUE(c.PtInBox(10, 20, 10, 20, 51, 41));  // edges inclusive
  EXPECT_TRUE(c.PtInBox(51, 41, 10, 20, 51, 41));
  EXPECT_FALSE(c.PtInBox(52, 41, 10, 20, 51, 41));
  EXPECT_TRUE(c.HitInside(51, 41));
  EXPECT_TRUE(c.HitEditCell(30, 30));
  EXPECT_TRUE(c.HitReportCell(30, 30));
  EXPECT_FALSE(c.Reserved14());
  EXPECT_FALSE(c.Reserved16());
  c.Inactive = true;
  EXPECT_FALSE(c.HitInside(30, 30));
  EXPECT_FALSE(c.HitTest(30, 30));
  c.Inactive = false;
  // Page layout tests.
  EXPECT_FALSE(c.LiesBelow(0, 20, 100));  // Top equal to y
  EXPECT_TRUE(c.LiesBelow(0, 19, 100));
  EXPECT_TRUE(c.LiesBelow(51, 0, 100));   // touches the span at its left end
  EXPECT_FALSE(c.LiesBelow(52, 0, 100));
  // The third argument acts as a width, not a right end: the span runs from -100 to -100 + 99 = -1
  // and stops short of Left at 10.
  EXPECT_FALSE(c.LiesBelow(-100, 0, 99));
  EXPECT_TRUE(c.StartsBefore(11, 21));
  // The comparison is strict: Left is 10, so x = 10 fails although Top 20 is less than 21.
  EXPECT_FALSE(c.StartsBefore(10, 21));
  c.ShiftUp(15);
  EXPECT_EQ(c.Top, 5);
  EXPECT_EQ(c.Bottom, 26);
  // Moving the cell must also move its handles, or hit tests would still answer at the old place.
  EXPECT_EQ(c.HandlePoints[6], (TPoint{10, 5}));
  EXPECT_EQ(c.GetEditRect(), (TRect{10, 5, 51, 26}));
  EXPECT_TRUE(c.SetPageInfo(2, 3));
  // The answer tells whether anything changed, so repeating the same pair gives false.
  EXPECT_FALSE(c.SetPageInfo(2, 3));
  EXPECT_TRUE(c.SetPageInfo(2, 4));
}

TEST(CellDesign, HitHandleAndCursor) {
  Cell c(nullptr, 0, 0, 40, 20);
  EXPECT_FALSE(c.HitHandle(40, 10));  // not selected
  struct Case {
    int selected, x, y, code, cursor;
  } cases[] = {
      {1, 40, 10, 0, crSizeWE},  {1, 20, 23, 1, crSizeNS},  {1, -3, 7, 2, crSizeWE},
      {1, 20, -3, 3, crSizeNS},  {1, 43, 23, 4, crSizeNWSE}, {1, 0, 20, 5, crSizeNESW},
      {1, 0, 0, 6, crSizeNWSE},  {1, 40, 0, 7, crSizeNESW},  {1, 15, 12, 8, crSizeAll},
      {2, 40, 10, 0, crSizeWE},  // edge middles answer also in a group
      {2, 15, 12, 8, crSizeAll},
  };
  for (const Case& k : cases) {
    // No row expects crDefault, so the cursor checked below must have been set by this call and
    // not left over from the row before.
    SetScreenCursor(crDefault);
    c.Selected = k.selected;
    EXPECT_TRUE(c.HitHandle(k.x, k.y)) << k.x << "," << k.y;
    EXPECT_EQ(c.HitCode, k.code);
    EXPECT_EQ(ScreenCursor(), k.cursor);
  }
  // Within 3 pixels of two handles the lower number wins: a box 4 high.
  Cell small(nullptr, 0, 0, 40, 4);
  small.Selected = 1;
  // The point lies on handle 0 and 2 pixels from the corners 4 (40,4) and 7 (40,0), so all three
  // are in reach.
  EXPECT_TRUE(small.HitHandle(40, 2));
  EXPECT_EQ(small.HitCode, 0);
  SetScreenCursor(crSizeNS);
  EXPECT_FALSE(c.HitHandle(100, 100));
  // The last row of the table left HitCode at 8; a miss must clear it, since MouseDown would
  // otherwise start a drag with the old code.
  EXPECT_EQ(c.HitCode, -1);
  EXPECT_EQ(ScreenCursor(), crSizeNS);  // a miss leaves the cursor
  EXPECT_TRUE(c.HitTest(15, 12));       // selected: the handle test
  // The cursor belongs to the screen and not to a cell, so it is put back for the tests that run
  // later.
  SetScreenCursor(crDefault);
}

TEST(CellDesign, DraggingWithTheRubberBand) {
  Recorded rec;
  Cell c(&rec.canvas, 10, 10, 50, 30);
  EXPECT_FALSE(c.MouseDown(20, 20));  // not selected
  c.Selected = 1;
  // Pinned blocks the drag even when the cell is selected.
  c.Pinned = true;
  EXPECT_FALSE(c.MouseDown(20, 20));
  c.Pinned = false;

  // Resize by handle 2 (left edge) past the right edge: the box ends inside out.
  ASSERT_TRUE(c.HitHandle(10, 20));
  // MouseDown takes no handle number; it works from the HitCode that HitHandle has just stored, so
  // the hit test has to come first.
  EXPECT_TRUE(c.MouseDown(10, 20));
  EXPECT_TRUE(c.Dragging);
  auto band = rec.Take("Rectangle");
  ASSERT_EQ(band.size(), 1u);
  EXPECT_EQ(band[0].Rect, (TRect{10, 10, 50, 30}));
  // With pmNotXor, drawing the same rectangle a second time restores the pixels beneath it. That
  // is how the band is erased without repainting the cell.
  EXPECT_EQ(band[0].Pen.Mode, TPenMode::pmNotXor);
  EXPECT_EQ(band[0].Pen.Style, TPenStyle::psDot);
  EXPECT_EQ(band[0].Pen.Color, 0x808080u);
  EXPECT_EQ(band[0].Brush.Style, TBrushStyle::bsClear);
  EXPECT_TRUE(c.MouseMove(70, 25));
  band = rec.Take("Rectangle");
  ASSERT_EQ(band.size(), 2u);  // erased, drawn again
  // The band is recorded with its sides in order, 50 to 70, although the dragged left edge is now
  // at 70 and the right edge still at 50.
  EXPECT_EQ(band[1].Rect, (TRect{50, 10, 70, 30}));
  EXPECT_TRUE(c.MouseUp());
  EXPECT_FALSE(c.Dragging);
  EXPECT_EQ(c.Left, 70);
  EXPECT_EQ(c.Right, 50);
  // The cell itself is not put in order: Width is Right - Left = 50 - 70 = -20. The minimum of 4
  // that SetWidth enforces does not apply to a drag.
  EXPECT_EQ(c.Width, -20);
  EXPECT_FALSE(c.MouseUp());

  // A group member always moves, keeping its size.
  Cell m(&rec.canvas, 10, 10, 50, 30);
  m.Selected = 2;
  // Code 4 would resize a singly selected cell by its bottom right corner. In a group it is
  // overridden, and the cell moves by the mouse distance (100, 200).
  m.HitCode = 4;
  EXPECT_TRUE(m.MouseDown(20, 15));
  m.MouseMove(120, 215);
  m.MouseUp();
  EXPECT_EQ(m.Left, 110);
  EXPECT_EQ(m.Top, 210);
  EXPECT_EQ(m.Width, 40);
  EXPECT_EQ(m.Height, 20);

  // Every handle moves its own edges.
  struct Case {
    int code;
    TRect result;
  } cases[] = {{0, {10, 10, 90, 30}}, {1, {10, 10, 50, 80}}, {3, {10, 80, 50, 30}}, {4, {10, 10, 90, 80}},
               {5, {90, 10, 50, 80}}, {6, {90, 80, 50, 30}}, {7, {10, 80, 90, 30}}, {8, {80, 70, 120, 90}}};
  for (const Case& k : cases) {
    Cell d(&rec.canvas, 10, 10, 50, 30);
    d.Selected = 1;
    // Setting HitCode directly stands in for HitHandle, so the mouse can start at the same point
    // for each handle.
    d.HitCode = k.code;
    d.MouseDown(20, 20);
    // A resize puts the edge at the mouse position, while a move adds the distance. Code 0 gives
    // Right = 90, not 50 + 70 = 120; code 8 shifts the box by (70, 60), from 10,10 to 80,70.
    d.MouseMove(90, 80);
    d.MouseUp();
    EXPECT_EQ((TRect{d.Left, d.Top, d.Right, d.Bottom}), k.result) << k.code;
  }
  // A drag that started on no handle keeps its bounds and leaves no band behind.
  Cell n(&rec.canvas, 10, 10, 50, 30);
  n.Selected = 1;
  n.HitCode = -1;
  // Drop what the earlier drags recorded, so that the count below covers this drag alone.
  rec.Take();
  n.MouseDown(20, 20);
  n.MouseMove(90, 80);
  EXPECT_FALSE(n.BandShown());
  n.MouseUp();
  EXPECT_EQ(n.Right, 50);
  EXPECT_FALSE(n.BandShown());
  int bands = 0;
  // A selected cell also paints its handles as rectangles, so bands are told apart by their pen
  // mode. An odd count would mean a band left on the screen.
  for (const Op& op : rec.Take("Rectangle")) bands += op.Pen.Mode == TPenMode::pmNotXor;
  EXPECT_EQ(bands % 2, 0);  // every band drawn is erased again
  n.Inactive = true;
  EXPECT_FALSE(n.MouseMove(1, 1));
}

TEST(CellDesign, SettersActOnlyOnASelectedCell) {
  struct Case {
    const char* name;
    std::function<bool(TBase_Frame&)> set;
    // Some setters store the value and still answer false, so the answer alone does not show
    // whether the cell changed; the changed check looks at the fields themselves.
    bool answer;  // when selected
    std::function<bool(const TBase_Frame&)> changed;
  } cases[] = {
      {"font name", [](TBase_Frame& c) { return c.SetFontName("X"); }, true,
       [](const TBase_Frame& c) { return c.FontName == "X"; }},
      {"font size name", [](TBase_Frame& c) { return c.SetFontSize(G("小四")); }, true,
       [](const TBase_Frame& c) { return c.FontSize == 12; }},
      {"font size 3 gives 5", [](TBase_Frame& c) { return c.SetFontSize("3"); }, true,
       [](const TBase_Frame& c) { return c.FontSize == 5; }},
      {"font size letters give 5", [](TBase_Frame& c) { return c.SetFontSize("abc"); }, true,
       [](const TBase_Frame& c) { return c.FontSize == 5; }},
      {"font size number", [](TBase_Frame& c) { return c.SetFontSize(" 14pt"); }, true,
       [](const TBase_Frame& c) { return c.FontSize == 14; }},
      {"styles", [](TBase_Frame& c) { return c.SetFontStyles(fsItalic); }, true,
       [](const TBase_Frame& c) { return c.FontStyles == fsItalic; }},
      {"align", [](TBase_Frame& c) { return c.SetAlign(9); }, true, [](const TBase_Frame& c) { return c.Align == 9; }},
      {"borders: psClear cannot be set", [](TBase_Frame& c) { return c.SetBorderLines(1, 5); }, true,
       [](const TBase_Frame& c) {
         // Style code 5 is named psClear but sets a solid line. The width goes to the box edges
         // and leaves the inclined lines at 0.
         return c.LeftLineWidth == 1 && c.BottomLineWidth == 1 && c.Incline1LineWidth == 0 &&
                c.TopLineStyle == TPenStyle::psSolid;
       }},
      {"left line", [](TBase_Frame& c) { return c.SetLeftLine(2, 2); }, true,
       [](const TBase_Frame& c) { return c.LeftLineWidth == 2 && c.LeftLineStyle == TPenStyle::psDot; }},
      {"incline 2", [](TBase_Frame& c) { return c.SetIncline2Line(3, 4); }, true,
       [](const TBase_Frame& c) {
         return c.Incline2LineWidth == 3 && c.Incline2LineStyle == TPenStyle::psDashDotDot;
       }},
      {"width 3 refused", [](TBase_Frame& c) { return c.SetWidth(3); }, false,
       [](const TBase_Frame& c) { return c.Width != 40; }},
      {"width 4", [](TBase_Frame& c) { return c.SetWidth(4); }, true,
       [](const TBase_Frame& c) { return c.Width == 4 && c.Right == 14; }},
      {"height 4", [](TBase_Frame& c) { return c.SetHeight(4); }, true,
       [](const TBase_Frame& c) { return c.Height == 4 && c.Bottom == 24; }},
      {"left", [](TBase_Frame& c) { return c.SetLeft(100); }, true,
       [](const TBase_Frame& c) { return c.Left == 100 && c.Width == 40; }},
      {"top", [](TBase_Frame& c) { return c.SetTop(0); }, true,
       [](const TBase_Frame& c) { return c.Top == 0 && c.Height == 20; }},
      {"line colour", [](TBase_Frame& c) { return c.SetLineColor(7); }, true,
       [](const TBase_Frame& c) { return c.LeftLineColor == 7 && c.Incline2LineColor == 7; }},
      {"font colour", [](TBase_Frame& c) { return c.SetFontColor(7); }, true,
       [](const TBase_Frame& c) { return c.FontColor == 7; }},
      {"stretch", [](TBase_Frame& c) { return c.SetStretch(true); }, true, [](const TBase_Frame& c) { return c.Stretch; }},
      {"no print answers false", [](TBase_Frame& c) { return c.SetNoPrint(true); }, false,
       [](const TBase_Frame& c) { return c.NoPrint; }},
      {"format answers false", [](TBase_Frame& c) { return c.SetFormat(","); }, false,
       [](const TBase_Frame& c) { return c.Format == ","; }},
      {"allow edit answers false", [](TBase_Frame& c) { return c.SetAllowEdit(true); }, false,
       [](const TBase_Frame& c) { return c.AllowEdit; }},
      {"formula answers false", [](TBase_Frame& c) { return c.SetFormula("A"); }, false,
       [](const TBase_Frame& c) { return c.Formula == "A"; }},
      {"field answers false", [](TBase_Frame& c) { return c.SetField("f"); }, false,
       [](const TBase_Frame& c) { return c.Field == "f"; }},
      {"alias keeps its case", [](TBase_Frame& c) { return c.SetAlias("abc"); }, true,
       [](const TBase_Frame& c) { return c.Alias == "abc"; }},
      {"att", [](TBase_Frame& c) { return c.SetAtt(8); }, true, [](const TBase_Frame& c) { return c.Att == 8; }},
      {"edit width", [](TBase_Frame& c) { return c.SetEditWidth(5); }, true,
       [](const TBase_Frame& c) { return c.EditWidth == 5; }},
      {"widen", [](TBase_Frame& c) { return c.WidenByOne(); }, true, [](const TBase_Frame& c) { return c.Width == 41; }},
      {"heighten", [](TBase_Frame& c) { return c.HeightenByOne(); }, true,
       [](const TBase_Frame& c) { return c.Height == 21; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Cell idle;
    EXPECT_FALSE(k.set(idle));
    // This also shows that the check is false on a fresh cell, so a true result below comes from
    // the setter and not from a default.
    EXPECT_FALSE(k.changed(idle));
    Cell c;
    // A group member takes the setters too, not just a singly selected cell.
    c.Selected = 2;
    EXPECT_EQ(k.set(c), k.answer);
    // The refused width is the one row whose check must stay false. Using std::string makes this
    // compare the text and not the pointers.
    EXPECT_EQ(k.changed(c), k.name != std::string("width 3 refused"));
  }
  // SetDotByAlias works on any cell.
  Cell c;
  c.Alias = "PRICE";
  // Aliases are matched without regard to case, though SetAlias stores them as given.
  c.SetDotByAlias("price", 4);
  EXPECT_EQ(c.Dot, 4);
  c.SetDotByAlias("other", 1);
  EXPECT_EQ(c.Dot, 4);
}

TEST(CellDesign, LineWidthStyleAndBackground) {
  Cell c;
  c.Selected = 1;
  // SetLineWidth and SetLineStyle change lines that already have a width; they do not create
  // absent ones. Here the bottom line is the one present, so the others keep width 0.
  c.BottomLineWidth = 1;
  EXPECT_TRUE(c.SetLineWidth(2));
  EXPECT_EQ(c.BottomLineWidth, 2);
  EXPECT_EQ(c.LeftLineWidth + c.RightLineWidth + c.TopLineWidth + c.Incline1LineWidth + c.Incline2LineWidth, 0);
  EXPECT_TRUE(c.SetLineStyle(3));
  EXPECT_EQ(c.BottomLineStyle, TPenStyle::psDashDot);
  EXPECT_EQ(c.LeftLineStyle, TPenStyle::psSolid);
  EXPECT_TRUE(c.ClearLines());
  EXPECT_EQ(c.BottomLineWidth, 0);

  // White means no background and switches the brush to bsClear. Another colour turns a clear
  // brush solid, but a pattern already set, such as bsCross, is kept.
  EXPECT_TRUE(c.SetBackgroundColor(0xFFFFFF));
  EXPECT_EQ(c.BackgroundStyle, TBrushStyle::bsClear);
  EXPECT_TRUE(c.SetBackgroundColor(0x00FF00));
  EXPECT_EQ(c.BackgroundStyle, TBrushStyle::bsSolid);
  EXPECT_EQ(c.BackgroundColor, 0x00FF00u);
  c.BackgroundStyle = TBrushStyle::bsCross;
  EXPECT_TRUE(c.SetBackgroundColor(0x0000FF));
  EXPECT_EQ(c.BackgroundStyle, TBrushStyle::bsCross);

  EXPECT_EQ(c.LineStyleName(0), "psSolid");
  EXPECT_EQ(c.LineStyleName(5), "psClear");
  EXPECT_EQ(c.LineStyleName(6), "psInsideFrame");
  EXPECT_EQ(c.LineStyleName(99), "psSolid");
  // Code 6 has a name of its own in LineStyleName, yet as a style it falls back to solid.
  EXPECT_EQ(TBase_Frame::StyleCode(6), TPenStyle::psSolid);
}

TEST(CellDesign, StepsAndOneByOne) {
  Cell c(nullptr, 0, 0, 5, 5);
  c.Selected = 1;
  EXPECT_TRUE(c.NarrowByOne());
  EXPECT_EQ(c.Width, 4);
  EXPECT_TRUE(c.NarrowByOne());
  // At the minimum of 4 the step still answers true although nothing changes.
  EXPECT_EQ(c.Width, 4);
  EXPECT_TRUE(c.ShortenByOne());
  EXPECT_TRUE(c.ShortenByOne());
  EXPECT_EQ(c.Height, 4);
  // Ten steps exceed the range 0 to 6 even at one per step, so both loops must run into a limit.
  for (int i = 0; i < 10; ++i) c.StepDot(1);
  EXPECT_EQ(c.Dot, 6);
  for (int i = 0; i < 10; ++i) c.StepDot(-3);
  EXPECT_EQ(c.Dot, 0);
  c.IndentW = 799;
  c.StepIndentW(5);
  c.StepIndentW(1);
  EXPECT_EQ(c.IndentW, 800);
  c.IndentH = 1;
  // An argument of 0 steps down: the first call takes 1 to 0 and the second is held at 0.
  c.StepIndentH(0);
  c.StepIndentH(0);
  EXPECT_EQ(c.IndentH, 0);
  c.Selected = 0;
  EXPECT_FALSE(c.StepIndentH(1));
  EXPECT_EQ(c.IndentH, 0);
}

}  // namespace
}  // namespace quillo::testing_cells
