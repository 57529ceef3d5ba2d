// The label object base: geometry, handles and hit tests, the drag state
// machine, scaling, the property setters and the painting and printing frame
// (recorded on the fixed-metric canvas target).
#include <gtest/gtest.h>

#include "label/Baseunit.h"
#include "platform/base/text.h"
#include "platform/ui/ui.h"

namespace quillo {
namespace {

// Runs TBaseUnit by direct calls and compares its fields, return values and recorded drawing with
// worked-out results. Tests that draw do so through this pair: the canvas sends its calls to the
// target, and Take hands back what was recorded. Many tests set SelectState by hand, because the
// setters, moves and drags depend on it. A drag has a fixed order: HitHandle notes the grabbed
// part, MouseDown starts, MouseMove updates DragRect, and MouseUp puts the result into the box.
struct Recorded {
  TRecordingTarget target;
  TCanvas canvas;
  Recorded() { canvas.Bind(&target); }
  // Unbinding here runs before either member is destroyed, so the canvas is detached while the
  // target still exists.
  ~Recorded() { canvas.Unbind(); }
  // Copies the list and then empties it, so each call gives just the operations recorded since the
  // previous one.
  std::vector<TRecordingTarget::Op> Take() {
    auto ops = target.Ops;
    target.Ops.clear();
    return ops;
  }
};

TEST(BaseUnitGeometry, SetBoundsNormalisesAndPlacesHandles) {
  // The right and bottom edges are passed first on purpose: 100,80,20,30 must come out as Left 20,
  // Top 30, Right 100, Bottom 80.
  TBaseUnit u(nullptr, 100, 80, 20, 30);
  EXPECT_EQ((TRect{u.Left, u.Top, u.Right, u.Bottom}), (TRect{20, 30, 100, 80}));
  EXPECT_EQ(u.Width, 80);
  EXPECT_EQ(u.Height, 50);
  // The index is the part number used in DragPart: 0 to 3 are the middles of the right, bottom,
  // left and top edges, 4 to 7 the corners from bottom right clockwise to top right. The middles
  // are (20 + 100) / 2 = 60 and (30 + 80) / 2 = 55.
  const std::array<TPoint, 8> expected = {
      TPoint{100, 55}, TPoint{60, 80}, TPoint{20, 55}, TPoint{60, 30},
      TPoint{100, 80}, TPoint{20, 80}, TPoint{20, 30}, TPoint{100, 30}};
  EXPECT_EQ(u.HandlePoints, expected);
}

TEST(BaseUnitGeometry, HandleHitsAndCursors) {
  TBaseUnit u(nullptr, 20, 30, 100, 80);
  // For part, 0 to 7 name a handle, 8 the body and -1 no hit.
  struct Case {
    int x, y;
    bool selected;
    bool hit;
    int part;
    int cursor;
  } cases[] = {
      {17, 27, true, true, 6, crSizeNWSE},   // 3 px left and above the top-left handle
      {16, 27, true, false, -1, 0},          // 4 px: outside
      {20, 30, true, true, 6, crSizeNWSE},   // handle and body: the handle wins
      {103, 55, true, true, 0, crSizeWE},    // right-edge handle sticks out 3 px
      {60, 83, true, true, 1, crSizeNS},
      {23, 83, true, true, 5, crSizeNESW},
      {50, 50, true, true, 8, crSizeAll},    // body
      {50, 50, false, false, -1, 0},         // not selected: no handle test
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    u.SelectState = c.selected ? 1 : 0;
    // Part and cursor are reset for each case, so a value left by the previous one cannot pass for
    // this one's result.
    u.DragPart = -1;
    SetScreenCursor(0);
    EXPECT_EQ(u.HitHandle(c.x, c.y), c.hit);
    EXPECT_EQ(u.DragPart, c.part);
    EXPECT_EQ(ScreenCursor(), c.cursor);
  }
  SetScreenCursor(0);
  // HitTest: a selected object counts its handles, an unselected one its box.
  u.SelectState = 0;
  // x = 103 lies 3 px beyond the right edge, which counts for a handle but not for the box. The
  // corner (100, 80) itself still belongs to the box.
  EXPECT_FALSE(u.HitTest(103, 55));
  EXPECT_TRUE(u.HitTest(100, 80));
  u.SelectState = 1;
  EXPECT_TRUE(u.HitTest(103, 55));
  // SelectState is still 1 here, so it is the Deleted flag alone that turns the hits off.
  u.Deleted = true;
  EXPECT_FALSE(u.HitTest(50, 50));
  EXPECT_FALSE(u.HitBox(50, 50));
  SetScreenCursor(0);
}

// Sizes stop at 4: a step from 5 to 4 is taken, while a step from 4 or a direct 3 is refused and
// changes nothing. Locked blocks moving but not resizing.
TEST(BaseUnitGeometry, SizeOperationsAndTheirLimits) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    bool (*op)(TBaseUnit&);
    int width, height;  // starting box size
    bool locked;
    bool taken;
    int endWidth, endHeight;
  } cases[] = {
      {"narrow 5", [](TBaseUnit& u) { return u.NarrowByOne(); }, 5, 10, false, true, 4, 10},
      {"narrow 4", [](TBaseUnit& u) { return u.NarrowByOne(); }, 4, 10, false, false, 4, 10},
      {"shorten 5", [](TBaseUnit& u) { return u.ShortenByOne(); }, 10, 5, false, true, 10, 4},
      {"shorten 4", [](TBaseUnit& u) { return u.ShortenByOne(); }, 10, 4, false, false, 10, 4},
      {"widen locked", [](TBaseUnit& u) { return u.WidenByOne(); }, 10, 10, true, true, 11, 10},
      {"heighten locked", [](TBaseUnit& u) { return u.HeightenByOne(); }, 10, 10, true, true, 10, 11},
      {"width 3", [](TBaseUnit& u) { return u.SetWidth(3); }, 10, 10, false, false, 10, 10},
      {"width 4 locked", [](TBaseUnit& u) { return u.SetWidth(4); }, 10, 10, true, true, 4, 10},
      {"height 3", [](TBaseUnit& u) { return u.SetHeight(3); }, 10, 10, false, false, 10, 10},
      {"move locked", [](TBaseUnit& u) { return u.MoveLeft(); }, 10, 10, true, false, 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBaseUnit u(nullptr, 10, 10, 10 + c.width, 10 + c.height);
    u.SelectState = 1;
    u.Locked = c.locked;
    EXPECT_EQ(c.op(u), c.taken);
    EXPECT_EQ(u.Width, c.endWidth);
    EXPECT_EQ(u.Height, c.endHeight);
    // Resizing works on the right and bottom edges, so Left stays 10; in the locked move it stays
    // 10 because the move is refused.
    EXPECT_EQ(u.Left, 10);
  }
  // Nothing works on an unselected object.
  TBaseUnit u(nullptr, 10, 10, 50, 50);
  // A new object starts unselected, so these calls are refused without setting anything.
  EXPECT_FALSE(u.WidenByOne());
  EXPECT_FALSE(u.SetLeft(0));
  EXPECT_FALSE(u.MoveDown());
  // Moves shift both edges and keep the size; SetLeft/SetTop keep it too.
  u.SelectState = 2;
  // One step right turns 10..50 into 11..51, and one step up turns 10..50 into 9..49.
  EXPECT_TRUE(u.MoveRight());
  EXPECT_TRUE(u.MoveUp());
  EXPECT_EQ((TRect{u.Left, u.Top, u.Right, u.Bottom}), (TRect{11, 9, 51, 49}));
  // The handles must follow the box, or the next hit test would look at the old place.
  EXPECT_EQ(u.HandlePoints[6], (TPoint{11, 9}));
  // Negative positions are accepted. With the size kept at 40 x 40, the edges become -3..37 and
  // 7..47.
  EXPECT_TRUE(u.SetLeft(-3));
  EXPECT_TRUE(u.SetTop(7));
  EXPECT_EQ((TRect{u.Left, u.Top, u.Right, u.Bottom}), (TRect{-3, 7, 37, 47}));
}

// Touching the paper's edge does not count as being on it. On 340 x 204 an object starting at
// (339, 203) still overlaps by one pixel, one starting at x = 340 does not, and one ending at 0 is
// off while one ending at 1 is on.
TEST(BaseUnitGeometry, OnPaperAndBelow) {
  struct Case {
    int l, t, r, b;
    bool on;
  } cases[] = {{0, 0, 10, 10, true},    {339, 203, 400, 300, true}, {340, 10, 400, 20, false},
               {10, 204, 20, 300, false}, {-20, 10, 0, 20, false},   {10, -20, 20, 0, false},
               {-20, -20, 1, 1, true}};
  for (const Case& c : cases) {
    TBaseUnit u(nullptr, c.l, c.t, c.r, c.b);
    EXPECT_EQ(u.IsOnPaper(340, 204), c.on) << c.l << "," << c.t << "," << c.r << "," << c.b;
  }
  TBaseUnit u(nullptr, 10, 50, 30, 60);
  // The object's top is 50: a y of 40 leaves it below, a y equal to the top does not. In the last
  // call 31 is just past the right edge, 30.
  EXPECT_TRUE(u.LiesBelow(0, 40, 10));
  EXPECT_FALSE(u.LiesBelow(0, 50, 10));
  EXPECT_FALSE(u.LiesBelow(31, 40, 10));
}

TEST(BaseUnitDrag, MoveResizeAndGroupMembers) {
  Recorded rec;
  // Single selection: a handle resizes, the body moves.
  TBaseUnit u(&rec.canvas, 20, 30, 100, 80);
  u.SelectState = 1;
  // HitHandle must come before MouseDown, since it stores the grabbed part in DragPart and that
  // part decides between resizing and moving.
  ASSERT_TRUE(u.HitHandle(100, 80));  // bottom-right handle
  ASSERT_TRUE(u.MouseDown(100, 80));
  EXPECT_TRUE(u.Dragging);
  EXPECT_TRUE(u.MouseMove(130, 70));
  // The bottom-right handle moves just those two edges; 20 and 30 stay where they were.
  EXPECT_EQ(u.DragRect, (TRect{20, 30, 130, 70}));
  EXPECT_TRUE(u.MouseUp());
  EXPECT_FALSE(u.Dragging);
  EXPECT_EQ((TRect{u.Left, u.Top, u.Right, u.Bottom}), (TRect{20, 30, 130, 70}));
  EXPECT_FALSE(u.MouseUp());  // no drag in progress

  // Past the opposite edge: normalised when applied; onto it: width 0.
  ASSERT_TRUE(u.HitHandle(130, 50));  // right-edge handle
  // The right edge goes from 130 to 0, past the left edge at 20. The box 20..0 is then turned
  // round into 0..20.
  u.MouseDown(130, 50);
  u.MouseMove(0, 50);
  u.MouseUp();
  // Just the first two fields of each TRect are given, so this compares the left and right edges.
  EXPECT_EQ((TRect{u.Left, u.Right}), (TRect{0, 20}));
  ASSERT_TRUE(u.HitHandle(20, 50));
  u.MouseDown(20, 50);
  u.MouseMove(0, 50);
  u.MouseUp();
  // A drag does not have the minimum of 4 that the size setters keep.
  EXPECT_EQ(u.Width, 0);

  // A group member moves by any handle and keeps its size.
  TBaseUnit g(&rec.canvas, 10, 10, 50, 40);
  g.SelectState = 2;
  ASSERT_TRUE(g.HitHandle(50, 40));
  EXPECT_EQ(g.DragPart, 4);
  ASSERT_TRUE(g.MouseDown(50, 40));
  // MouseDown turns the grabbed corner, part 4, into the body, part 8, for a group member. The
  // move by (10, 5) then shifts all four edges and leaves the size at 40 x 30.
  EXPECT_EQ(g.DragPart, 8);
  g.MouseMove(60, 45);
  g.MouseUp();
  EXPECT_EQ((TRect{g.Left, g.Top, g.Right, g.Bottom}), (TRect{20, 15, 60, 45}));

  // Locked and deleted objects do not start a drag.
  g.Locked = true;
  EXPECT_FALSE(g.MouseDown(30, 30));
  g.Locked = false;
  g.Deleted = true;
  EXPECT_FALSE(g.MouseDown(30, 30));
  // The refused MouseDown started no drag, so there is nothing for a move to continue.
  EXPECT_FALSE(g.MouseMove(30, 30));
}

TEST(BaseUnitDrag, RubberBandIsADottedNotXorRectangleOnTheDragCanvas) {
  // Two recorders keep the band apart from the object's own canvas, so the list in band shows what
  // went to DragCanvas.
  Recorded screen, band;
  TBaseUnit u(&screen.canvas, 10, 10, 50, 40);
  u.DragCanvas = &band.canvas;
  u.SelectState = 2;
  u.MouseDown(20, 20);
  u.MouseMove(25, 22);
  auto ops = band.Take();
  // begin: drawn; move: removed at the old place, drawn at the new one.
  ASSERT_EQ(ops.size(), 3u);
  // Drawing the same rectangle twice in not-xor mode restores the picture, so a removal appears as
  // a repeat of the old rectangle. The mouse went from (20, 20) to (25, 22), hence the shift by 5
  // and 2.
  EXPECT_EQ(ops[0].Rect, (TRect{10, 10, 50, 40}));
  EXPECT_EQ(ops[1].Rect, (TRect{10, 10, 50, 40}));
  EXPECT_EQ(ops[2].Rect, (TRect{15, 12, 55, 42}));
  for (const auto& op : ops) {
    EXPECT_EQ(op.Kind, "Rectangle");
    EXPECT_EQ(op.Pen.Mode, TPenMode::pmNotXor);
    EXPECT_EQ(op.Pen.Style, TPenStyle::psDot);
    EXPECT_EQ(op.Pen.Color, 8421504u);
    EXPECT_EQ(op.Brush.Style, TBrushStyle::bsClear);
  }
  u.MouseUp();
  ops = band.Take();
  ASSERT_EQ(ops.size(), 1u);  // removed once at the end
  EXPECT_EQ(ops[0].Rect, (TRect{15, 12, 55, 42}));
  // The object's own canvas must not be left in not-xor mode, or later drawing there would mix
  // with the picture.
  EXPECT_TRUE(screen.canvas.Pen.Mode == TPenMode::pmCopy);
}

// Pixels scale by dpi / 96 and millimetres by dpi / 25.4, cut off towards zero: -7 at 300 dpi is
// -21.875 and gives -21. A value other than 0 that would be cut to 0 becomes 1, so thin things
// stay visible: 1 px at 72 dpi is 0.75 and gives 1. This holds for -0.1 mm too, which gives plus
// 1.
TEST(BaseUnitScaling, DeviceRounding) {
  struct Case {
    int dpi;
    int px;
    int scaled;
    double mm;
    int mmPx;
  } cases[] = {
      {96, 0, 0, 0.0, 0},      {600, 1, 6, 10.0, 236}, {72, 1, 1, 0.01, 1}, {96, 1, 1, 0.01, 1},
      {96, -1, -1, -0.1, 1},   {96, 100, 100, -10.0, -37}, {300, -7, -21, 25.4, 300},
  };
  for (const Case& c : cases) {
    TBaseUnit u(nullptr, 0, 0, 1, 1);
    u.DpiX = c.dpi;
    u.DpiY = c.dpi;
    EXPECT_EQ(u.ScaleX(c.px), c.scaled) << c.dpi << " " << c.px;
    EXPECT_EQ(u.ScaleY(c.px), c.scaled) << c.dpi << " " << c.px;
    EXPECT_EQ(u.MMSzX(c.mm), c.mmPx) << c.dpi << " " << c.mm;
    EXPECT_EQ(u.MMSzY(c.mm), c.mmPx) << c.dpi << " " << c.mm;
  }
}

TEST(BaseUnitProperties, FontSizesByNameAndNumber) {
  TBaseUnit u(nullptr, 0, 0, 1, 1);
  const char* names[15] = {"初号", "小初", "一号", "小一", "二号", "小二", "三号", "小三",
                           "四号", "小四", "五号", "小五", "六号", "小六", "七号"};
  const int points[15] = {42, 36, 26, 24, 22, 18, 16, 15, 14, 12, 11, 9, 8, 7, 5};
  for (int i = 0; i < 15; ++i) {
    // The name table must work both ways: each name gives its point size, and that size gives the
    // same name back.
    EXPECT_EQ(u.FontSizeOf(G(names[i])), points[i]) << names[i];
    u.FontSize = points[i];
    EXPECT_EQ(u.FontSizeText(), G(names[i]));
  }
  struct Case {
    const char* text;
    int size;
  } numbers[] = {{"3", 5}, {"", 5}, {"12.5", 12}, {" 20pt", 20}, {"abc", 5}, {"-8", 5}};
  // The leading number counts, with its fraction dropped, so " 20pt" is 20. Text without a number
  // and values below 5 give 5.
  for (const Case& c : numbers) EXPECT_EQ(u.FontSizeOf(c.text), c.size) << c.text;
  // 10 lies between the named sizes 11 and 9, so the number itself is shown.
  u.FontSize = 10;
  EXPECT_EQ(u.FontSizeText(), "10");

  u.SelectState = 1;
  EXPECT_TRUE(u.SetFontSize(G("小四")));
  EXPECT_EQ(u.FontSize, 12);
  // Set directly, the size may be below the 5 that typed text is held to. Stepping has its own
  // limits: it goes down to 3 and refuses to go above 1000.
  u.FontSize = 4;
  EXPECT_TRUE(u.FontSizeUpDown(false));
  EXPECT_EQ(u.FontSize, 3);
  EXPECT_FALSE(u.FontSizeUpDown(false));
  u.FontSize = 1000;
  EXPECT_FALSE(u.FontSizeUpDown(true));
}

TEST(BaseUnitProperties, SettersWorkOnlyWhileSelected) {
  TBaseUnit u(nullptr, 0, 0, 10, 10);
  // A refused setter returns false and must leave the field alone, which the checks on Align and
  // LeftLineWidth confirm.
  EXPECT_FALSE(u.SetAlign(2));
  EXPECT_FALSE(u.SetFontColor(255));
  EXPECT_FALSE(u.SetBoxAll(1, 0));
  EXPECT_FALSE(u.SetField("A"));
  EXPECT_FALSE(u.SetIndentW(1));
  EXPECT_EQ(u.Align, 0);
  EXPECT_EQ(u.LeftLineWidth, 0);
  u.SelectState = 2;

  // The four edges take the width, but the two diagonals are not part of the box, so
  // Incline1LineWidth stays 0.
  EXPECT_TRUE(u.SetBoxAll(2, 5));  // clear becomes solid
  for (int w : {u.LeftLineWidth, u.RightLineWidth, u.TopLineWidth, u.BottomLineWidth}) EXPECT_EQ(w, 2);
  EXPECT_EQ(u.Incline1LineWidth, 0);
  EXPECT_EQ(u.TopLineStyle, lsSolid);
  EXPECT_TRUE(u.SetBoxIncline2(1, 3));
  EXPECT_EQ(u.Incline2LineStyle, lsDashDot);
  EXPECT_TRUE(u.SetLineStyle(2));  // only existing lines
  EXPECT_EQ(u.LeftLineStyle, lsDot);
  EXPECT_EQ(u.Incline2LineStyle, lsDot);
  // Incline1 has width 0, so it is not an existing line and keeps its old style.
  EXPECT_EQ(u.Incline1LineStyle, lsSolid);
  EXPECT_TRUE(u.ClearBox());
  // The result tells that the object accepted the call, not that a value changed.
  EXPECT_TRUE(u.SetLineWidth(3));  // no line exists: nothing changes
  EXPECT_EQ(u.LeftLineWidth + u.Incline2LineWidth, 0);
  EXPECT_EQ(u.LeftLineStyle, lsDot);  // styles and colours stay

  // White stands for no background and clears the style. Another colour makes a clear background
  // solid, but leaves a pattern such as bgCross as it is.
  u.BackgroundStyle = bgCross;
  EXPECT_TRUE(u.SetBrushColor(clWhite));
  EXPECT_EQ(u.BackgroundStyle, bgClear);
  EXPECT_TRUE(u.SetBrushColor(clRed));
  EXPECT_EQ(u.BackgroundStyle, bgSolid);
  u.BackgroundStyle = bgCross;
  EXPECT_TRUE(u.SetBrushColor(clBlue));
  EXPECT_EQ(u.BackgroundStyle, bgCross);

  // The argument is not the new value: 800 stays 800 after SetIndentW(1), and Dot stays 6 after
  // SetDot(1). At the limit the calls still return true.
  u.IndentW = 800;
  EXPECT_TRUE(u.SetIndentW(1));
  EXPECT_EQ(u.IndentW, 800);
  EXPECT_TRUE(u.SetIndentH(0));  // at 0 stays 0
  EXPECT_EQ(u.IndentH, 0);
  u.Dot = 6;
  EXPECT_TRUE(u.SetDot(1));
  EXPECT_EQ(u.Dot, 6);

  EXPECT_TRUE(u.SetCaption("abc"));
  // While a field is bound, SetCaption refuses, so an edit cannot replace the data. SetCaptionText
  // is the way past this and sets the text regardless.
  u.Field = "NAME";
  EXPECT_FALSE(u.SetCaption("xyz"));
  EXPECT_EQ(u.Caption, "abc");
  u.SetCaptionText("xyz");
  EXPECT_EQ(u.Caption, "xyz");
  EXPECT_FALSE(u.SetOrientDown(true));  // the base has no vertical text
  EXPECT_FALSE(u.SetHideCaption(true));
  EXPECT_FALSE(u.SetCodeType("x"));
}

TEST(BaseUnitPainting, BackgroundFillsTheBoxOnlyWhateverThePen) {
  Recorded rec;
  TBaseUnit u(&rec.canvas, 10, 20, 60, 50);
  // A rectangle drawn with a pen this wide would spill over the box, so the background has to be a
  // FillRect, which uses no pen.
  rec.canvas.Pen.Width = 9;  // left over from earlier drawing
  u.BackgroundColor = clRed;
  u.BackgroundStyle = bgSolid;
  u.PaintBackground();
  auto ops = rec.Take();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].Kind, "FillRect");
  EXPECT_EQ(ops[0].Rect, (TRect{10, 20, 60, 50}));
  EXPECT_EQ(ops[0].Brush, (TBrush{clRed, TBrushStyle::bsSolid}));
  // Clear: nothing drawn, but the brush left for the text is clear.
  u.BackgroundStyle = bgClear;
  u.PaintBackground();
  EXPECT_TRUE(rec.Take().empty());
  EXPECT_EQ(rec.canvas.Brush.Style, TBrushStyle::bsClear);
  // Printed at 600 dpi, 5 mm in: the box scaled and moved by the origin.
  u.BackgroundStyle = bgBDiagonal;
  // Each direction has its own resolution. Across, 10 px becomes 62 and 60 px becomes 375 at 600
  // dpi; down, 20 becomes 62 and 50 becomes 156 at 300 dpi. The origin is 118 both ways, from 5 mm
  // at 600 and 10 mm at 300.
  u.PrintTo(&rec.canvas, 600, 300, 5, 10);
  ops = rec.Take();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].Rect, (TRect{62 + 118, 62 + 118, 375 + 118, 156 + 118}));
  EXPECT_EQ(ops[0].Brush.Style, TBrushStyle::bsBDiagonal);
}

TEST(BaseUnitPainting, LinesInOrderWithTheirPens) {
  Recorded rec;
  TBaseUnit u(&rec.canvas, 10, 20, 60, 50);
  u.LeftLineWidth = 1;
  u.RightLineWidth = 2;
  u.RightLineColor = clBlue;
  u.TopLineWidth = 3;
  u.TopLineStyle = lsDash;
  u.Incline1LineWidth = 1;
  u.Incline2LineWidth = 1;
  u.Incline2LineStyle = lsInsideFrame;
  u.PaintLines();
  auto ops = rec.Take();
  // The bottom line has width 0 and is skipped. The others come in the order left, right, top,
  // then the two diagonals.
  ASSERT_EQ(ops.size(), 5u);
  EXPECT_EQ(ops[0].Rect, (TRect{10, 20, 10, 50}));
  EXPECT_EQ(ops[1].Rect, (TRect{60, 20, 60, 50}));
  EXPECT_EQ(ops[1].Pen, (TPen{clBlue, 2, TPenStyle::psSolid, TPenMode::pmCopy}));
  EXPECT_EQ(ops[2].Rect, (TRect{10, 20, 60, 20}));
  EXPECT_EQ(ops[2].Pen.Style, TPenStyle::psDash);
  EXPECT_EQ(ops[3].Rect, (TRect{10, 20, 60, 50}));
  // The second diagonal runs from the bottom-left corner up to the top right, so its recorded Top
  // is greater than its Bottom.
  EXPECT_EQ(ops[4].Rect, (TRect{10, 50, 60, 20}));
  EXPECT_EQ(ops[4].Pen.Style, TPenStyle::psInsideFrame);
  // On a device the widths and points are scaled.
  u.PrintTo(&rec.canvas, 192, 192, 0, 0);
  ops = rec.Take();
  ASSERT_EQ(ops.size(), 5u);
  // 192 dpi doubles everything: x 60 becomes 120, y 20..50 becomes 40..100, and the pen width 2
  // becomes 4.
  EXPECT_EQ(ops[1].Rect, (TRect{120, 40, 120, 100}));
  EXPECT_EQ(ops[1].Pen.Width, 4);
}

TEST(BaseUnitPainting, HandlesBySelectState) {
  Recorded rec;
  TBaseUnit u(&rec.canvas, 10, 20, 60, 50);
  u.SelectState = 1;
  u.PaintSelection();
  auto ops = rec.Take();
  ASSERT_EQ(ops.size(), 8u);
  // Handle 0 sits at (60, 35), the middle of the right edge, and reaches 3 px to each side.
  EXPECT_EQ(ops[0].Rect, (TRect{57, 32, 63, 38}));
  EXPECT_EQ(ops[0].Brush, (TBrush{clBlack, TBrushStyle::bsSolid}));
  u.SelectState = 2;
  u.PaintSelection();
  ops = rec.Take();
  ASSERT_EQ(ops.size(), 4u);  // the corners
  // Handle 4, the bottom-right corner at (60, 50), comes first, as the edge middles are left out
  // for a group member.
  EXPECT_EQ(ops[0].Rect, (TRect{57, 47, 63, 53}));
  EXPECT_EQ(ops[0].Brush.Color, 8421504u);
  EXPECT_EQ(ops[0].Pen.Color, clBlack);
  u.SelectState = 0;
  u.PaintSelection();
  EXPECT_TRUE(rec.Take().empty());
}

TEST(BaseUnitPainting, TextInABoxShrinksThenWraps) {
  Recorded rec;
  TBaseUnit u(&rec.canvas, 0, 0, 20, 100);
  // The starting size is 12; the text is far too long for 20 px, so it shrinks to 8 and is wrapped
  // after that.
  rec.canvas.SetFontSize(12);
  const std::string text = "ab cd ef gh ij kl mn op qr st";
  u.DrawTextIn(&rec.canvas, 0, 0, 20, 100, text, false, 0, 0, 0);
  EXPECT_EQ(rec.canvas.FontSize(), 8);
  auto ops = rec.Take();
  ASSERT_FALSE(ops.empty());
  for (const auto& op : ops) {
    EXPECT_EQ(op.Kind, "TextOut");
    // A line may run over the box by up to about one character, hence the allowance of one "a".
    EXPECT_LE(op.Rect.Right, 20 + rec.canvas.TextWidth("a"));
  }
  EXPECT_GT(ops.size(), 1u);  // several lines

  // Fits: one line, aligned; noShrink keeps the size and runs over.
  rec.canvas.SetFontSize(10);
  const int w = rec.canvas.TextWidth("abc"), h = rec.canvas.TextHeight("abc");
  struct Case {
    int align;
    // Align 0 keeps the indent of 4 on the left and 2 keeps it on the right. Other values, even 7,
    // centre the text and ignore the indent.
    int x;
  } cases[] = {{0, 4}, {2, 100 - w - 4}, {1, (100 - w) / 2}, {7, (100 - w) / 2}};
  for (const Case& c : cases) {
    u.DrawTextIn(&rec.canvas, 0, 0, 100, 40, "abc", false, c.align, 4, 2);
    ops = rec.Take();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].Rect.Left, c.x) << c.align;
    EXPECT_EQ(ops[0].Rect.Top, (40 - h) / 2);
  }
  u.DrawTextIn(&rec.canvas, 0, 0, 10, 40, text, true, 0, 0, 0);
  ops = rec.Take();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(rec.canvas.FontSize(), 10);
}

TEST(BaseUnitCellEntry, ValuesListsAndAmountGrid) {
  TBaseUnit u(nullptr, 0, 0, 50, 20);
  // With Att 1 the text is taken as a number and rounded to Dot places, so 1234.567 is stored as
  // 1234.57, not just shown so.
  u.Att = 1;
  u.Dot = 2;
  u.Format = ",";
  EXPECT_TRUE(u.SetInputText("1234.567"));
  EXPECT_DOUBLE_EQ(u.Number, 1234.57);
  EXPECT_EQ(u.ValueText, "1,234.57");
  u.Changed = false;
  // Entering the same text again reports no change and must not mark the object as changed.
  EXPECT_FALSE(u.SetInputText("1234.567"));
  EXPECT_FALSE(u.Changed);
  EXPECT_TRUE(u.SetDate(0.5));
  EXPECT_TRUE(u.SetDate(0));
  // Date 0 means no date and shows as empty text.
  EXPECT_EQ(u.ValueText, "");

  // The empty item between the two commas ends the list, so A is found but SYS behind it is not.
  u.Formula = "A=1,,SYS=OPERATOR";
  EXPECT_FALSE(u.HasFormulaItem("SYS"));
  EXPECT_EQ(u.GetFormulaItem("A"), "1");
  u.Formula = "SYS=OPERATOR";
  // A system value is taken when its name matches the formula's SYS item; the first name does not
  // match, so the text stays empty.
  u.SetSystemValue(G("单位"), "x");
  EXPECT_EQ(u.ValueText, "");
  u.SetSystemValue(G("操作员"), "x");
  EXPECT_EQ(u.ValueText, "x");
  // A lone "=" is not split into two empty halves: it stays whole as the name.
  u.SplitListItem("=");
  EXPECT_EQ(u.ItemName, "=");
  EXPECT_EQ(u.ItemValue, "");

  Recorded rec;
  u.DrawAmountLines(&rec.canvas, 0, 0, 50, 20, 8);
  const auto ops = rec.Take();
  std::vector<std::pair<int, TColor>> lines;
  // Distances are measured from the right edge, where the grid starts, in steps of 8. The lines at
  // 2 and 5 steps have colours of their own, and the one at 5 steps, 40, is drawn last.
  for (const auto& op : ops) lines.emplace_back(50 - op.Rect.Left, op.Pen.Color);
  const std::vector<std::pair<int, TColor>> expected = {
      {0, 8421376}, {8, 8421376}, {16, 255}, {24, 8421376}, {32, 8421376}, {48, 8421376}, {40, 16711680}};
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace quillo
