// The design surface: construction and page block, painting through the
// buffer (pixel probes on the buffer and on the image the control shows),
// selection, dragging, resizing, the key table and placing new objects,
// driven through the surface's own entry points.
#include <gtest/gtest.h>

#include "label/design/Bardesign.h"
#include "label/Blabel.h"
#include "label/Bshape.h"
#include "platform/base/text.h"

namespace quillo {
namespace {

constexpr TColor kGrey = 8421504;

struct Surface : testing::Test {
  TBarDesign d;
  int modified = 0;
  std::vector<uint16_t> passedKeys;

  Surface() {
    d.JudgeSize();
    d.ReSize();
    d.OnModified = [this](TBarDesign* s) {
      EXPECT_EQ(s, &d);
      ++modified;
    };
    d.OnKeyDown = [this](TCustomControl*, uint16_t& key, TShiftState) { passedKeys.push_back(key); };
  }
  // Mouse at paper coordinates, delivered as the control sees them (inside the frame).
  void Press(int x, int y, TShiftState s = 0) { d.MouseDown(TMouseButton::mbLeft, s | ssLeft, x + 1, y + 1); }
  void Move(int x, int y) { d.MouseMove(ssLeft, x + 1, y + 1); }
  void Release(int x, int y) { d.MouseUp(TMouseButton::mbLeft, 0, x + 1, y + 1); }
  void Click(int x, int y, TShiftState s = 0) {
    Press(x, y, s);
    Release(x, y);
  }
  void Drag(int x0, int y0, int x1, int y1) {
    Press(x0, y0);
    Move((x0 + x1) / 2, (y0 + y1) / 2);
    Move(x1, y1);
    Release(x1, y1);
  }
  void Key(uint16_t key, TShiftState s = 0) {
    d.KeyDown(key, s);
    d.KeyUp(key, s);
  }
  TBaseUnit* Place(int kind, int x, int y) {
    d.PlaceNewUnit(kind, x, y);
    return d.Units[d.UnitCount - 1];
  }
  // A text object without text, with a solid background: a plain coloured box.
  TBaseUnit* Block(int l, int t, int r, int b, TColor color) {
    EXPECT_TRUE(d.PlaceNewUnitB(1, l, t));  // placed without a commit
    TBaseUnit* u = d.Units[d.UnitCount - 1];
    u->SetBounds(l, t, r, b);
    u->Caption = "";
    u->BackgroundColor = color;
    u->BackgroundStyle = bgSolid;
    d.ClearSelect();
    d.PrePaint();
    return u;
  }
  TRect Box(const TBaseUnit* u) const { return {u->Left, u->Top, u->Right, u->Bottom}; }
  TColor Px(int x, int y) const { return d.PaintBuffer.Pixel(x, y); }
};

TEST(SurfaceBasics, NewSurfaceIsWhitePaperInABlackFrame) {
  TBarDesign d;
  EXPECT_EQ(d.Width(), 120);
  EXPECT_EQ(d.Height(), 80);
  EXPECT_FALSE(d.Modified);
  EXPECT_FALSE(d.RulerVisible);
  EXPECT_EQ(d.UnitCount, 0);
  d.PrePaint();
  const TBitmap& w = d.WindowImage();
  ASSERT_EQ(w.Width(), 120);
  for (auto [x, y] : {std::pair{0, 0}, {119, 0}, {0, 79}, {119, 79}, {60, 0}, {119, 40}, {60, 79}})
    EXPECT_EQ(w.Pixel(x, y), clBlack) << x << "," << y;
  for (auto [x, y] : {std::pair{1, 1}, {118, 78}, {60, 40}}) EXPECT_EQ(w.Pixel(x, y), clWhite) << x << "," << y;

  d.JudgeSize();
  EXPECT_EQ(d.Width(), 340);
  EXPECT_EQ(d.Height(), 204);
  d.ReSize();
  EXPECT_EQ(d.PaintBuffer.Width(), 338);
  EXPECT_EQ(d.PaintBuffer.Height(), 202);
  EXPECT_EQ(d.WindowImage().Pixel(339, 203), clBlack);
  EXPECT_EQ(d.WindowImage().Pixel(338, 202), clWhite);
}

TEST(SurfaceBasics, MeasuresAndPageNote) {
  TBarDesign d;
  struct Case {
    double mm;
    int dpi;
    int px;
  } cases[] = {{0, 96, 0}, {0.1, 96, 1}, {10, 600, 236}, {-10, 96, -37}, {-0.1, 96, 1}};
  for (const Case& c : cases) {
    d.OutputDpiX = d.OutputDpiY = c.dpi;
    EXPECT_EQ(d.MMSzX(c.mm), c.px) << c.mm << "@" << c.dpi;
    EXPECT_EQ(d.MMSzY(c.mm), c.px) << c.mm << "@" << c.dpi;
  }
  EXPECT_EQ(TBarDesign::MMToInt(90), 340);
  EXPECT_EQ(TBarDesign::MMToInt(54), 204);
  EXPECT_EQ(TBarDesign::MMToInt(-1), -4);
  EXPECT_EQ(d.GetPageNote(), G("打印纸要求最小尺寸：105毫米×69毫米"));
  d.TagCols = 3;
  d.TagColWidth = 2.5;
  d.TagRowHeight = 0.25;
  d.TagRows = 3;
  EXPECT_EQ(d.GetPageNote(), G("打印纸要求最小尺寸：290毫米×177.5毫米"));

  TBitmap sheet(400, 300);
  TCanvas c;
  c.Bind(&sheet.Target());
  d.DrawTagBox(&c, 0, 0, 15, 15);
  c.Unbind();
  const int l = TBarDesign::MMToInt(15), r = TBarDesign::MMToInt(15 + 90) - 1;
  EXPECT_EQ(sheet.Pixel(l, l + 10), RGBColor(128, 128, 128));
  EXPECT_EQ(sheet.Pixel(r - 1, l + 10), RGBColor(128, 128, 128));
  EXPECT_EQ(sheet.Pixel(r, l + 10), clWhite);
}

TEST_F(Surface, RulerLinesAndToggling) {
  const std::string plain = d.PaintBuffer.SaveToBmpBytes();
  d.SetRuler();
  EXPECT_TRUE(d.RulerVisible);
  const std::vector<int> full = {0, 37, 75, 113, 151, 188, 226, 264, 302};
  const std::vector<int> half = {18, 55, 93, 131, 169, 206, 244, 282, 320};
  const int y = 100;  // between horizontal lines
  for (int x = 0; x < d.PaintBuffer.Width(); ++x) {
    TColor want = clWhite;
    if (std::find(full.begin(), full.end(), x) != full.end()) want = RGBColor(210, 240, 240);
    if (std::find(half.begin(), half.end(), x) != half.end()) want = RGBColor(240, 240, 240);
    EXPECT_EQ(Px(x, y), want) << x;
  }
  EXPECT_EQ(Px(10, 37), RGBColor(210, 240, 240));
  EXPECT_EQ(Px(10, 18), RGBColor(240, 240, 240));
  EXPECT_EQ(Px(10, 55), RGBColor(240, 240, 240));
  // Objects cover the grid.
  Block(5, 30, 50, 45, clRed);
  EXPECT_EQ(Px(37, 40), clRed);
  d.Units[0]->Deleted = true;
  d.SetRuler();
  EXPECT_FALSE(d.RulerVisible);
  EXPECT_TRUE(d.PaintBuffer.SaveToBmpBytes() == plain);
}

TEST_F(Surface, BackgroundsBoxLinesExcludedEdgesAndZOrder) {
  TBaseUnit* a = Block(20, 20, 60, 50, clRed);
  EXPECT_EQ(Px(20, 20), clRed);
  EXPECT_EQ(Px(59, 49), clRed);
  EXPECT_EQ(Px(60, 30), clWhite);  // right edge excluded
  EXPECT_EQ(Px(30, 50), clWhite);  // bottom edge excluded
  // The image the control shows has the same picture one pixel in.
  EXPECT_EQ(d.WindowImage().Pixel(21, 21), clRed);
  EXPECT_EQ(d.WindowImage().Pixel(61, 31), clWhite);

  a->LeftLineWidth = a->RightLineWidth = a->TopLineWidth = a->BottomLineWidth = 1;
  a->LeftLineColor = a->RightLineColor = a->TopLineColor = a->BottomLineColor = clBlue;
  d.PrePaint();
  for (auto [x, y] : {std::pair{20, 30}, {20, 49}, {20, 50}, {59, 20}, {60, 20}, {60, 49}, {59, 50}})
    EXPECT_EQ(Px(x, y), clBlue) << x << "," << y;
  EXPECT_EQ(Px(60, 50), clWhite);  // the lines leave out their end points
  EXPECT_EQ(Px(61, 30), clWhite);

  // A wide pen from earlier drawing does not spread a later background.
  a->LeftLineWidth = 9;
  TBaseUnit* b = Block(100, 20, 140, 50, clLime);
  EXPECT_EQ(Px(99, 35), clWhite);
  EXPECT_EQ(Px(100, 35), clLime);
  EXPECT_EQ(Px(140, 35), clWhite);
  EXPECT_EQ(Px(120, 50), clWhite);

  // Overlap: the later object lies on top until the z-order changes.
  b->SetBounds(40, 30, 80, 60);
  d.PrePaint();
  EXPECT_EQ(Px(50, 40), clLime);
  std::swap(d.ZOrder[0], d.ZOrder[1]);
  d.PrePaint();
  EXPECT_EQ(Px(50, 40), clRed);
  // Deleted objects are not painted.
  a->Deleted = true;
  d.PrePaint();
  EXPECT_EQ(Px(50, 40), clLime);
  EXPECT_EQ(Px(25, 25), clWhite);
}

TEST_F(Surface, HandlesOfSingleAndGroupSelection) {
  TBaseUnit* a = Block(20, 20, 60, 50, clRed);
  Click(30, 30);
  ASSERT_EQ(a->SelectState, 1);
  EXPECT_EQ(Px(17, 17), clBlack);  // top-left handle: 6 x 6 around the corner
  EXPECT_EQ(Px(22, 22), clBlack);
  EXPECT_EQ(Px(23, 23), clRed);
  EXPECT_EQ(Px(16, 16), clWhite);
  EXPECT_EQ(Px(62, 35), clBlack);  // middle of the right edge
  d.SelectAll();
  EXPECT_EQ(a->SelectState, 2);
  EXPECT_EQ(Px(17, 17), clBlack);  // black outline
  EXPECT_EQ(Px(19, 19), kGrey);    // grey inside
  EXPECT_EQ(Px(62, 35), clWhite);  // no handles on the edges
  EXPECT_EQ(modified, 0);
}

TEST_F(Surface, RubberBandDrawnTwiceLeavesTheImageUnchanged) {
  TBaseUnit* a = Block(20, 20, 60, 50, clRed);
  Click(30, 30);
  const std::string selected = d.PaintBuffer.SaveToBmpBytes();
  a->DragRect = {20, 20, 60, 50};
  a->DrawDragRect();
  EXPECT_TRUE(d.PaintBuffer.SaveToBmpBytes() != selected);
  a->DrawDragRect();
  EXPECT_TRUE(d.PaintBuffer.SaveToBmpBytes() == selected);

  // During a drag the band lies on the object's own outline (paper
  // coordinates), follows the pointer, and leaves nothing behind.
  TBitmap before = d.PaintBuffer;
  Press(30, 30);
  ASSERT_TRUE(a->Dragging);
  int changed = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      if (d.PaintBuffer.Pixel(x, y) == before.Pixel(x, y)) continue;
      ++changed;
      const bool onOutline = ((x == 20 || x == 59) && y >= 20 && y < 50) || ((y == 20 || y == 49) && x >= 20 && x < 60);
      EXPECT_TRUE(onOutline) << x << "," << y;
    }
  EXPECT_GT(changed, 0);
  const std::string pressed = d.PaintBuffer.SaveToBmpBytes();
  Move(45, 38);
  EXPECT_TRUE(d.PaintBuffer.SaveToBmpBytes() != pressed);
  // The moved band shows on the control at once (bottom edge, outside the block).
  int shown = 0;
  for (int x = 62; x < 72; ++x) shown += d.WindowImage().Pixel(x + 1, 57 + 1) != clWhite;
  EXPECT_GT(shown, 0);
  Move(30, 30);
  EXPECT_TRUE(d.PaintBuffer.SaveToBmpBytes() == pressed);
  Release(30, 30);
  const std::string after = d.PaintBuffer.SaveToBmpBytes();
  d.PrePaint();
  EXPECT_TRUE(d.PaintBuffer.SaveToBmpBytes() == after);
  EXPECT_TRUE(after == selected);
}

TEST_F(Surface, ClickSelectsButDoesNotDrag) {
  TBaseUnit* a = Block(20, 20, 60, 50, clRed);
  TBaseUnit* b = Block(100, 20, 140, 50, clLime);
  Press(30, 30);  // select, and drag in the same motion: no move
  EXPECT_EQ(a->SelectState, 1);
  EXPECT_EQ(a->DragPart, 8);
  Move(60, 70);
  Move(80, 90);
  Release(80, 90);
  EXPECT_EQ(b->SelectState, 0);
  EXPECT_EQ(d.LastSelected, 0);
  EXPECT_EQ(d.SelectedCount, 1);
  EXPECT_EQ(Box(a), (TRect{20, 20, 60, 50}));
  EXPECT_EQ(modified, 0);
  EXPECT_FALSE(d.Modified);

  Drag(30, 30, 40, 35);  // now it moves
  EXPECT_EQ(Box(a), (TRect{30, 25, 70, 55}));
  EXPECT_EQ(modified, 1);
  EXPECT_TRUE(d.Modified);

  Click(35, 30);  // a mere click on the selection still commits
  EXPECT_EQ(modified, 2);

  Click(120, 30);  // another object: selected alone
  EXPECT_EQ(a->SelectState, 0);
  EXPECT_EQ(b->SelectState, 1);
  Click(200, 150);  // empty paper: nothing selected
  EXPECT_EQ(b->SelectState, 0);
  EXPECT_EQ(modified, 2);
}

TEST_F(Surface, TopObjectIsHitFirst) {
  TBaseUnit* a = Block(20, 20, 60, 50, clRed);
  TBaseUnit* b = Block(40, 30, 80, 60, clLime);
  Click(50, 40);
  EXPECT_EQ(b->SelectState, 1);
  EXPECT_EQ(a->SelectState, 0);
  // A handle sticking out of the selected object is hit before the object below.
  Click(25, 25);
  ASSERT_EQ(a->SelectState, 1);
  Drag(63, 35, 90, 35);  // right-edge handle of a, over b
  EXPECT_EQ(Box(a), (TRect{20, 20, 90, 50}));
  EXPECT_EQ(Box(b), (TRect{40, 30, 80, 60}));
}

TEST_F(Surface, ShiftClickTogglesEveryObjectUnderThePoint) {
  TBaseUnit* a = Block(20, 20, 60, 50, clRed);
  TBaseUnit* b = Block(40, 30, 80, 60, clLime);
  TBaseUnit* c = Block(150, 20, 190, 50, clBlue);
  uint16_t shift = vkShift;
  d.KeyDown(shift, ssShift);
  EXPECT_TRUE(d.ShiftSelect);
  Click(170, 30, ssShift);
  EXPECT_EQ(c->SelectState, 1);  // exactly one: shown alone
  Click(50, 40, ssShift);        // a and b overlap here: both toggle on
  EXPECT_EQ(a->SelectState, 2);
  EXPECT_EQ(b->SelectState, 2);
  EXPECT_EQ(c->SelectState, 2);
  EXPECT_EQ(d.SelectedCount, 3);
  Click(55, 45, ssShift);  // both toggle off; c remains alone
  EXPECT_EQ(a->SelectState, 0);
  EXPECT_EQ(b->SelectState, 0);
  EXPECT_EQ(c->SelectState, 1);
  EXPECT_EQ(d.LastSelected, 2);
  uint16_t any = 'A';
  d.KeyUp(any, 0);  // releasing any key ends Shift toggling
  EXPECT_FALSE(d.ShiftSelect);
  Click(30, 25);
  EXPECT_EQ(a->SelectState, 1);
  EXPECT_EQ(c->SelectState, 0);
  EXPECT_EQ(modified, 0);
}

TEST_F(Surface, GroupDragMovesAllAndCommitsOnce) {
  TBaseUnit* a = Block(20, 20, 60, 50, clRed);
  TBaseUnit* b = Block(100, 20, 140, 50, clLime);
  d.SelectAll();
  Drag(120, 30, 130, 45);
  EXPECT_EQ(Box(a), (TRect{30, 35, 70, 65}));
  EXPECT_EQ(Box(b), (TRect{110, 35, 150, 65}));
  EXPECT_EQ(modified, 1);
  // A group member is moved, never resized, by its corner handle.
  Drag(150, 65, 160, 70);
  EXPECT_EQ(Box(b), (TRect{120, 40, 160, 70}));
  EXPECT_EQ(b->Width, 40);
  EXPECT_EQ(modified, 2);
  Click(250, 150);
  EXPECT_EQ(a->SelectState + b->SelectState, 0);
}

TEST_F(Surface, HandleResizeAndLockedObjects) {
  TBaseUnit* a = Block(20, 20, 60, 50, clRed);
  Click(30, 30);
  Drag(60, 50, 90, 70);  // bottom-right handle
  EXPECT_EQ(Box(a), (TRect{20, 20, 90, 70}));
  Drag(20, 45, 100, 45);  // left-edge handle dragged past the right edge
  EXPECT_EQ(Box(a), (TRect{90, 20, 100, 70}));
  EXPECT_EQ(modified, 2);

  a->Locked = true;
  Drag(95, 40, 150, 40);
  EXPECT_EQ(Box(a), (TRect{90, 20, 100, 70}));
  EXPECT_EQ(modified, 2);  // no drag, no commit
  Key(vkRight);
  EXPECT_EQ(Box(a), (TRect{90, 20, 100, 70}));
  EXPECT_EQ(modified, 2);
  Key(vkRight, ssShift);  // resizing by key ignores the lock
  EXPECT_EQ(Box(a), (TRect{90, 20, 101, 70}));
  EXPECT_EQ(modified, 3);
}

TEST_F(Surface, KeyTable) {
  TBaseUnit* a = Block(20, 20, 60, 50, clRed);
  TBaseUnit* b = Block(100, 20, 140, 50, clLime);
  // The table looks only at the modifier it names (Ctrl with an arrow still
  // moves); a key it does not name (a letter without Ctrl) and the window's
  // own Ctrl+Alt+C and Ctrl+Alt+X go on to OnKeyDown and from there to the
  // window's shortcuts.
  struct Case {
    uint16_t key;
    TShiftState shift;
    TRect boxA;  // b is not selected and never changes
    bool commit;
    bool passed;  // reaches OnKeyDown
  } cases[] = {
      {vkLeft, 0, {19, 20, 59, 50}, true, false},        {vkRight, 0, {20, 20, 60, 50}, true, false},
      {vkUp, 0, {20, 19, 60, 49}, true, false},          {vkDown, 0, {20, 20, 60, 50}, true, false},
      {vkLeft, ssShift, {20, 20, 59, 50}, true, false},  {vkRight, ssShift, {20, 20, 60, 50}, true, false},
      {vkUp, ssShift, {20, 20, 60, 49}, true, false},    {vkDown, ssShift, {20, 20, 60, 50}, true, false},
      {vkRight, ssCtrl, {21, 20, 61, 50}, true, false},  {vkLeft, ssAlt, {20, 20, 60, 50}, true, false},
      {vkDown, ssCtrl | ssShift, {20, 20, 60, 51}, true, false},  // Shift resizes, Ctrl changes nothing
      {vkUp, ssAlt | ssShift, {20, 20, 60, 50}, true, false},
      {vkRight, ssLeft, {21, 20, 61, 50}, true, false},  // a mouse button held is no modifier
      {vkLeft, 0, {20, 20, 60, 50}, true, false},
      {'C', 0, {20, 20, 60, 50}, false, true},           {'C', ssCtrl, {20, 20, 60, 50}, false, false},
      {'C', ssCtrl | ssAlt, {20, 20, 60, 50}, false, true},
      {'X', ssCtrl | ssAlt, {20, 20, 60, 50}, false, true},
      {'V', ssCtrl, {20, 20, 60, 50}, true, false},  // Ctrl+V pastes the copy
      {vkInsert, 0, {20, 20, 60, 50}, false, true},      {vkInsert, ssCtrl, {20, 20, 60, 50}, false, false},
  };
  Click(30, 30);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << "/" << c.shift);
    const int before = modified;
    passedKeys.clear();
    Key(c.key, c.shift);
    EXPECT_EQ(Box(a), c.boxA);
    EXPECT_EQ(modified - before, c.commit ? 1 : 0);
    EXPECT_EQ(Box(b), (TRect{100, 20, 140, 50}));
    EXPECT_EQ(passedKeys, c.passed ? std::vector<uint16_t>{c.key} : std::vector<uint16_t>{});
  }
  passedKeys.clear();

  // Keys the surface does not handle go to the owner's OnKeyDown.
  for (uint16_t key : {uint16_t('A'), uint16_t(vkReturn), uint16_t(vkF1)}) Key(key);
  EXPECT_EQ(passedKeys, (std::vector<uint16_t>{'A', vkReturn, vkF1}));

  // Arrow keys without a selection change nothing.
  d.ClearSelect();
  const int before = modified;
  Key(vkDown);
  EXPECT_EQ(modified, before);
}

TEST_F(Surface, DeleteAndCutMarkTheSelectionDeleted) {
  TBaseUnit* a = Block(20, 20, 60, 50, clRed);
  TBaseUnit* b = Block(100, 20, 140, 50, clLime);
  TBaseUnit* c = Block(200, 20, 240, 50, clBlue);
  Click(30, 30);
  Key(vkDelete);
  EXPECT_TRUE(a->Deleted);
  EXPECT_EQ(a->SelectState, 1);  // keeps its selection state
  EXPECT_EQ(modified, 1);
  EXPECT_EQ(d.UnitCount, 3);     // still in the table
  EXPECT_EQ(Px(30, 30), clWhite);
  Click(30, 30);  // a deleted object is not hit
  EXPECT_EQ(a->SelectState, 0);
  Click(120, 30);
  Key('X', ssCtrl);
  EXPECT_TRUE(b->Deleted);
  Click(220, 30);
  Key(vkDelete, ssShift);
  EXPECT_TRUE(c->Deleted);
  EXPECT_EQ(modified, 3);
  // Delete with nothing selected still marks the label modified.
  d.Modified = false;
  Key(vkDelete);
  EXPECT_TRUE(d.Modified);
}

TEST_F(Surface, PlacingEveryToolKind) {
  struct Case {
    int kind;
    const char* name;
    int w, h;
    int shapeType;
  } cases[] = {
      {1, "标签", 80, 30, 0},  {4, "形状", 50, 50, 10}, {5, "形状", 50, 50, 11}, {6, "直线", 50, 50, 0},
      {7, "形状", 50, 50, 1},  {8, "形状", 50, 50, 2},  {9, "形状", 50, 50, 3},  {10, "形状", 50, 50, 4},
      {11, "形状", 50, 50, 5}, {12, "形状", 50, 50, 6},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TBaseUnit* u = Place(c.kind, 10 + n, 20);
    ++n;
    ASSERT_EQ(d.UnitCount, n);
    EXPECT_EQ(u->UnitName, G(c.name));
    EXPECT_EQ(Box(u), (TRect{10 + n - 1, 20, 10 + n - 1 + c.w, 20 + c.h}));
    EXPECT_EQ(u->SelectState, 1);
    EXPECT_EQ(u->Canvas, d.BufferCanvas());
    EXPECT_EQ(d.ZOrder[n - 1], n - 1);
    if (c.shapeType) { EXPECT_EQ(dynamic_cast<TBShape*>(u)->ShapeType, c.shapeType); }
    EXPECT_EQ(modified, n);
    for (int i = 0; i + 1 < n; ++i) EXPECT_EQ(d.Units[i]->SelectState, 0);
  }
  // A kind outside 1..12 creates nothing, but the selection is cleared first.
  for (int kind : {0, 13, -1}) {
    EXPECT_FALSE(d.PlaceNewUnitB(kind, 0, 0));
    d.PlaceNewUnit(kind, 0, 0);
  }
  EXPECT_EQ(d.UnitCount, n);
  EXPECT_EQ(d.Units[n - 1]->SelectState, 0);
  EXPECT_EQ(modified, n);
}

TEST_F(Surface, TheNineHundredNinetyNinthPlacementIsRefused) {
  while (d.UnitCount < TBarDesign::MaxUnits - 1) ASSERT_TRUE(d.PlaceNewUnitB(9, d.UnitCount % 300, 10));
  d.PlaceNewUnit(1, 5, 5);
  EXPECT_EQ(d.UnitCount, TBarDesign::MaxUnits);
  EXPECT_EQ(modified, 1);
  TBaseUnit* last = d.Units[TBarDesign::MaxUnits - 1];
  d.PlaceNewUnit(1, 5, 5);
  EXPECT_FALSE(d.PlaceNewUnitB(9, 5, 5));
  EXPECT_EQ(d.UnitCount, TBarDesign::MaxUnits);
  EXPECT_EQ(last->SelectState, 1);  // nothing changed, not even the selection
  EXPECT_EQ(modified, 1);
  // Deleted objects still count.
  d.SelectAll();
  d.DeleteSelectedUnits();
  EXPECT_FALSE(d.PlaceNewUnitB(9, 5, 5));
}

TEST_F(Surface, SelectAllNewAndClearSelect) {
  d.SelectAll();  // empty label: only repaints
  EXPECT_FALSE(d.Modified);
  TBaseUnit* a = Block(20, 20, 60, 50, clRed);
  a->Deleted = true;
  d.SelectAll();
  EXPECT_EQ(a->SelectState, 2);  // deleted ones too
  EXPECT_FALSE(d.Modified);
  EXPECT_TRUE(d.ClearSelect());
  EXPECT_FALSE(d.ClearSelect());
  EXPECT_EQ(d.LastSelected, -1);

  Place(1, 10, 10);
  d.TagWidth = 60;
  d.DatabaseName = "DB";
  d.TableName = "T";
  ASSERT_TRUE(d.Modified);
  d.New();
  EXPECT_EQ(d.UnitCount, 0);
  EXPECT_FALSE(d.Modified);
  EXPECT_EQ(d.TagWidth, 60);
  EXPECT_EQ(d.DatabaseName, "DB");
  EXPECT_EQ(d.TableName, "T");
  EXPECT_EQ(Px(30, 30), clWhite);
}

TEST_F(Surface, HandlesKeyTellsTheSinkWhichShortcutsToKeep) {
  struct Case {
    uint16_t key;
    TShiftState shift;
    bool kept;
  } cases[] = {
      {'C', ssCtrl, true},          {'V', ssCtrl, true},        {'X', ssCtrl, true},  {'C', 0, false},
      {vkDelete, 0, true},          {vkDelete, ssShift, true},  {vkInsert, ssCtrl, true},
      {vkInsert, ssShift, true},    {vkInsert, 0, false},       {vkLeft, 0, true},    {vkDown, ssShift, true},
      {'S', ssCtrl, false},         {vkTab, 0, false},
      // The window's shortcuts on the table's keys: copy as bitmap, close.
      {'X', ssCtrl | ssAlt, false},  {'C', ssCtrl | ssAlt, false},
      // Extra modifiers beside the one the table names change nothing.
      {'V', ssCtrl | ssShift, true},  {'C', ssCtrl | ssShift, true},  {'X', ssCtrl | ssShift, true},
      {'V', ssCtrl | ssAlt, true},    {'X', ssCtrl | ssAlt | ssShift, true},
      {vkDelete, ssCtrl, true},       {vkLeft, ssCtrl, true},         {vkUp, ssAlt, true},
      {vkRight, ssCtrl | ssShift, true}, {vkInsert, ssAlt | ssShift, true}, {vkInsert, ssAlt, false},
      {'V', ssAlt | ssShift, false},  // no Ctrl: not the table's
      {'C', ssCtrl | ssLeft, true},  // a mouse button held is no modifier
  };
  for (const Case& c : cases)
    EXPECT_EQ(d.KeyBar->WantShortcut(c.key, c.shift), c.kept) << c.key << "/" << c.shift;
  EXPECT_TRUE(d.KeyBar->WantSpecialKey(vkUp));
  EXPECT_FALSE(d.KeyBar->WantSpecialKey(vkTab));
  EXPECT_EQ(d.KeyBar->Width(), 0);
  EXPECT_EQ(d.KeyBar->Height(), 0);
}

}  // namespace
}  // namespace quillo
