// Editing the selection through the design surface: the property family
// (selected objects only, one commit), the bounds checks of the geometry
// setters, binding, series, locks, tab order, z-order, the getters and the
// tool queries.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "label/design/Bardesign.h"
#include "label/Bbar.h"
#include "label/Bbitmap.h"
#include "platform/ui/clipboard.h"
#include "platform/base/text.h"

namespace quillo {
namespace {

// Shared setup for these tests: a design surface with its own in-memory clipboard and a counter of
// change notifications. The tests mix direct writes to object fields, which prepare state without
// a commit, with calls on the surface, so the counter shows what the surface itself reported.
struct Edit : testing::Test {
  // Declared before the surface because members are destroyed in reverse order: the surface holds
  // a plain pointer to this clipboard, which must outlive it.
  TMemoryClipboard board;
  TBarDesign d;
  int modified = 0;

  Edit() {
    d.ClipboardObject = &board;
    // The control size comes from here, and the limits in the geometry test (335, 199, 339, 203)
    // are derived from it, so a change to this setup changes those numbers too.
    d.JudgeSize();  // 340 x 204 pixels
    d.ReSize();
    // Counts commits through the notification. Tests compare this number with the Modified flag
    // and the undo position, because some operations move only one of the three.
    d.OnModified = [this](TBarDesign*) { ++modified; };
  }
  // An object placed without a commit, unselected.
  TBaseUnit* Add(int code, int x, int y) {
    // EXPECT rather than ASSERT, since a gtest ASSERT returns without a value and cannot be used
    // in a function that returns one. A failed placement is reported, but the next line still runs
    // and would return an older object.
    EXPECT_TRUE(d.PlaceNewUnitB(code, x, y));
    // A new object goes to the end of the table, so the index in Units equals the order of the Add
    // calls. The tests on z-order and on the first selected object rely on that.
    return d.Units[d.UnitCount - 1];
  }
  // The object as its own writer stores it. Comparing two of these byte strings catches a change
  // in any property that is written, without listing the properties one by one.
  static std::string Record(TBaseUnit* u) {
    TMemoryStream s;
    u->WriteUnit(&s);
    return s.Bytes();
  }
  // The object indices in z-order, bottom first.
  std::vector<int> Order() const { return {d.ZOrder.begin(), d.ZOrder.begin() + d.UnitCount}; }
};

// ---------------------------------------------------------------- the property family

struct FamilyCase {
  // One setter of the family. Apply returns the setter's own result. Took must be false for an
  // object in its starting state, because the test also runs it on the unselected object to prove
  // that nothing reached it.
  const char* Name;
  std::function<bool(TBarDesign&)> Apply;
  std::function<bool(const TBaseUnit&)> Took;  // the value is in the object
};

TEST_F(Edit, FamilyChangesSelectedObjectsOnlyAndCommitsOnce) {
  // The values differ from the starting state built below, such as Left 0 against 20, 50 and 80.
  // Several checks also name a neighbouring property that must stay put: SetLeft has to keep Width
  // at 80, so it moves the object and does not stretch it.
  const std::vector<FamilyCase> cases = {
      {"SetFontName", [](TBarDesign& s) { return s.SetFontName(G("黑体")); },
       [](const TBaseUnit& u) { return u.FontName == G("黑体"); }},
      {"SetFontSize", [](TBarDesign& s) { return s.SetFontSize(G("小五")); },
       [](const TBaseUnit& u) { return u.FontSizeText() == G("小五"); }},
      {"FontSizeUpDown", [](TBarDesign& s) { return s.FontSizeUpDown(true); },
       [](const TBaseUnit& u) { return u.FontSize == 11; }},
      {"SetFontStyles", [](TBarDesign& s) { return s.SetFontStyles(fsBold | fsItalic); },
       [](const TBaseUnit& u) { return u.FontStyles == (fsBold | fsItalic); }},
      {"SetAlign", [](TBarDesign& s) { return s.SetAlign(2); }, [](const TBaseUnit& u) { return u.Align == 2; }},
      {"SetBoxAll", [](TBarDesign& s) { return s.SetBoxAll(2, lsDash); },
       [](const TBaseUnit& u) {
         // "All" means the four sides: the first diagonal keeps its starting width of 1.
         // SetLineWidth and ClearBox further down do reach the diagonals.
         return u.LeftLineWidth == 2 && u.RightLineWidth == 2 && u.TopLineWidth == 2 && u.BottomLineWidth == 2 &&
                u.TopLineStyle == lsDash && u.Incline1LineWidth == 1;
       }},
      {"SetBoxLeft", [](TBarDesign& s) { return s.SetBoxLeft(3, lsDot); },
       [](const TBaseUnit& u) { return u.LeftLineWidth == 3 && u.LeftLineStyle == lsDot && u.TopLineWidth == 1; }},
      {"SetBoxTop", [](TBarDesign& s) { return s.SetBoxTop(3, lsDot); },
       [](const TBaseUnit& u) { return u.TopLineWidth == 3 && u.LeftLineWidth == 1; }},
      {"SetBoxRight", [](TBarDesign& s) { return s.SetBoxRight(3, lsDot); },
       [](const TBaseUnit& u) { return u.RightLineWidth == 3 && u.LeftLineWidth == 1; }},
      {"SetBoxBottom", [](TBarDesign& s) { return s.SetBoxBottom(3, lsDot); },
       [](const TBaseUnit& u) { return u.BottomLineWidth == 3 && u.LeftLineWidth == 1; }},
      {"SetBoxIncline1", [](TBarDesign& s) { return s.SetBoxIncline1(3, lsDot); },
       [](const TBaseUnit& u) { return u.Incline1LineWidth == 3 && u.Incline2LineWidth == 1; }},
      {"SetBoxIncline2", [](TBarDesign& s) { return s.SetBoxIncline2(3, lsDot); },
       [](const TBaseUnit& u) { return u.Incline2LineWidth == 3 && u.Incline1LineWidth == 1; }},
      {"ClearBox", [](TBarDesign& s) { return s.ClearBox(); },
       [](const TBaseUnit& u) {
         // The six widths start at 1, so the sum falls from 6 to 0 only when the diagonals are
         // cleared along with the sides.
         return u.LeftLineWidth + u.RightLineWidth + u.TopLineWidth + u.BottomLineWidth + u.Incline1LineWidth +
                    u.Incline2LineWidth ==
                0;
       }},
      {"SetCaption", [](TBarDesign& s) { return s.SetCaption(G("绿茶")); },
       [](const TBaseUnit& u) { return u.Caption == G("绿茶"); }},
      {"SetLeft", [](TBarDesign& s) { return s.SetLeft(0); },
       [](const TBaseUnit& u) { return u.Left == 0 && u.Width == 80; }},
      {"SetTop", [](TBarDesign& s) { return s.SetTop(3); },
       [](const TBaseUnit& u) { return u.Top == 3 && u.Height == 30; }},
      {"SetWidth", [](TBarDesign& s) { return s.SetWidth(44); }, [](const TBaseUnit& u) { return u.Width == 44; }},
      {"SetHeight", [](TBarDesign& s) { return s.SetHeight(17); },
       [](const TBaseUnit& u) { return u.Height == 17; }},
      {"SetLineColor", [](TBarDesign& s) { return s.SetLineColor(clRed); },
       [](const TBaseUnit& u) { return u.LeftLineColor == clRed && u.Incline2LineColor == clRed; }},
      {"SetFontColor", [](TBarDesign& s) { return s.SetFontColor(clRed); },
       [](const TBaseUnit& u) { return u.FontColor == clRed; }},
      {"SetBrushColor", [](TBarDesign& s) { return s.SetBrushColor(clRed); },
       [](const TBaseUnit& u) { return u.BackgroundColor == clRed && u.BackgroundStyle == bgSolid; }},
      {"SetLineWidth", [](TBarDesign& s) { return s.SetLineWidth(4); },
       [](const TBaseUnit& u) { return u.LeftLineWidth == 4 && u.Incline2LineWidth == 4; }},
      {"SetStretch", [](TBarDesign& s) { return s.SetStretch(true); }, [](const TBaseUnit& u) { return u.Stretch; }},
      {"SetOrientDown", [](TBarDesign& s) { return s.SetOrientDown(true); },
       [](const TBaseUnit& u) { return u.OrientDown; }},
      {"SetIndentW", [](TBarDesign& s) { return s.SetIndentW(1); }, [](const TBaseUnit& u) { return u.IndentW == 1; }},
      {"SetIndentH", [](TBarDesign& s) { return s.SetIndentH(1); }, [](const TBaseUnit& u) { return u.IndentH == 1; }},
      {"SetDot", [](TBarDesign& s) { return s.SetDot(1); }, [](const TBaseUnit& u) { return u.Dot == 1; }},
      {"SetLineStyle", [](TBarDesign& s) { return s.SetLineStyle(lsDashDot); },
       [](const TBaseUnit& u) { return u.LeftLineStyle == lsDashDot && u.Incline1LineStyle == lsDashDot; }},
      {"SetNoPrint", [](TBarDesign& s) { return s.SetNoPrint(true); }, [](const TBaseUnit& u) { return u.NoPrint; }},
      {"SetFormat", [](TBarDesign& s) { return s.SetFormat(G("千分位[1,234.56]")); },
       [](const TBaseUnit& u) { return u.Format == G("千分位[1,234.56]"); }},
      {"SetField", [](TBarDesign& s) { return s.SetField(G("品名")); },
       [](const TBaseUnit& u) { return u.Field == G("品名") && !u.blSeries; }},
  };
  for (const FamilyCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Starts each setter on an empty label, so the entries of the table do not depend on their
    // order. Object pointers from the previous round are not used after this.
    d.New();
    TBaseUnit* u[3];
    for (int i = 0; i < 3; ++i) {
      // Positions (20,20), (50,60) and (80,100). With the text object's 80 x 30 box the last one
      // ends at 160 and 130, well inside the 340 x 204 surface, so no setter is refused for lack
      // of room.
      u[i] = Add(1, 20 + 30 * i, 20 + 40 * i);
      u[i]->Caption = "T";
      // Visible lines on all sides and diagonals give ClearBox something to remove and let the
      // one-side setters show that the other sides kept their width.
      u[i]->LeftLineWidth = u[i]->RightLineWidth = u[i]->TopLineWidth = u[i]->BottomLineWidth = 1;
      u[i]->Incline1LineWidth = u[i]->Incline2LineWidth = 1;
      // Switched on so that SetField has a flag to turn off; its check requires blSeries to be
      // false afterwards.
      u[i]->blSeries = true;
    }
    // The preparation above wrote straight into the objects. Making this state the base of the
    // undo history lets the later check expect position 1 after exactly one commit.
    d.ResetUndo();
    modified = 0;
    // Taken after the preparation, so a later difference can only come from the setter under test.
    const std::string before[3] = {Record(u[0]), Record(u[1]), Record(u[2])};

    // Nothing selected: nothing happens at all.
    EXPECT_FALSE(c.Apply(d));
    // The return value, the notification, the Modified flag and the undo history are checked
    // separately, since a setter could return false and still have left a snapshot or a flag
    // behind.
    EXPECT_EQ(modified, 0);
    EXPECT_FALSE(d.Modified);
    EXPECT_FALSE(d.CanUndo());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Record(u[i]), before[i]);

    // The first and the last selected: both take the value, one commit.
    u[0]->SelectState = 2;
    u[2]->SelectState = 2;
    EXPECT_TRUE(c.Apply(d));
    EXPECT_EQ(modified, 1);
    EXPECT_TRUE(d.Modified);
    // Both objects share one undo step. A snapshot per object would give position 2.
    EXPECT_EQ(d.UndoPos, 1);
    EXPECT_TRUE(c.Took(*u[0]));
    EXPECT_TRUE(c.Took(*u[2]));
    // Also proves that the check can fail: a Took that was true from the start would be caught on
    // this object.
    EXPECT_FALSE(c.Took(*u[1]));
    EXPECT_EQ(Record(u[1]), before[1]);
  }
}

TEST_F(Edit, RefusedValuesDoNotCommit) {
  TBaseUnit* t = Add(1, 10, 10);
  TBaseUnit* shape = Add(4, 100, 10);
  TBaseUnit* bar = Add(2, 10, 80);
  // Set directly instead of through SetField, so the preparation leaves the commit counter at 0
  // for the check at the end.
  t->Field = G("品名");  // bound: keeps its caption
  t->SelectState = shape->SelectState = bar->SelectState = 2;
  const int barWidth = bar->Width;
  struct Case {
    const char* Name;
    std::function<bool()> Apply;
  };
  const Case cases[] = {
      {"caption: bound text, shape out, barcode rejects letters", [&] {
         // The lambdas take one object out of the selection and put it back before returning, so
         // each case starts with the same three objects selected. Without the restore, a later
         // case could be refused for the wrong reason.
         shape->SelectState = 0;
         const bool r = d.SetCaption("abc");
         shape->SelectState = 2;
         return r;
       }},
      {"orient down: no text object takes it unselected", [&] {
         // The shape and the barcode are still selected here, so the false result means that
         // neither kind accepts the orientation. The next case shows the same for text and shape
         // with the barcode's caption switch.
         t->SelectState = 0;
         const bool r = d.SetOrientDown(true);
         t->SelectState = 2;
         return r;
       }},
      {"hide caption: no barcode selected", [&] {
         bar->SelectState = 0;
         const bool r = d.SetHideCaption(true);
         bar->SelectState = 2;
         return r;
       }},
      {"picture: none selected", [&] { return d.LoadBitmapFile("/nonexistent.bmp"); }},
  };
  for (const Case& c : cases) EXPECT_FALSE(c.Apply()) << c.Name;
  // Checked once after all the cases: a single commit from any of the refused calls would show up
  // here.
  EXPECT_EQ(modified, 0);
  EXPECT_FALSE(d.Modified);
  EXPECT_EQ(t->Caption, G("文字"));
  EXPECT_EQ(bar->Width, barWidth);  // a rejected code leaves the box (the symbology shows the text)
  EXPECT_FALSE(t->OrientDown);
}

TEST_F(Edit, FontColorOfTextAndBarcodeInOneCommit) {
  TBaseUnit* t = Add(1, 10, 10);
  auto* bar = dynamic_cast<TBBar*>(Add(2, 10, 60));
  ASSERT_NE(bar, nullptr);
  t->SelectState = 2;
  bar->SelectState = 2;
  EXPECT_TRUE(d.SetFontColor(clBlue));
  EXPECT_EQ(modified, 1);
  EXPECT_EQ(t->FontColor, clBlue);
  // One call writes to a different place for each kind: the text keeps the colour in FontColor,
  // the barcode in the CodeColor of its symbology.
  EXPECT_EQ(bar->Code().CodeColor, clBlue);

  // Barcode-only operations: the text refuses, the barcode takes them.
  EXPECT_TRUE(d.SetHideCaption(true));
  EXPECT_TRUE(bar->Code().HideCaption);
  EXPECT_FALSE(d.GetHideCaption());  // the text object is first in table order
  // The setter succeeds as soon as one selected object takes the value, whereas the getter below
  // asks the first selected one, here the text, and gives an empty answer. Set and get therefore
  // need not agree on a mixed selection.
  EXPECT_TRUE(d.SetCodeType(G("三九码")));
  EXPECT_EQ(bar->CodeType, G("三九码"));
  // Three commits so far: the font colour, the hidden caption and the code type.
  EXPECT_EQ(modified, 3);
  EXPECT_EQ(d.GetCodeType(), "");
  EXPECT_EQ(d.GetMaxTextLength(), 0);
  // With the text out of the selection the barcode becomes the first selected object, and the same
  // getters now report its values.
  t->SelectState = 0;
  EXPECT_EQ(d.GetCodeType(), G("三九码"));
  EXPECT_EQ(d.GetMaxTextLength(), bar->Code().MaxLength);
  EXPECT_TRUE(d.SetHideCaption(true));
  EXPECT_TRUE(d.GetHideCaption());
}

TEST_F(Edit, PictureLoadAsksSelectedPictureObjectsOnly) {
  const std::string path = std::string(testing::TempDir()) + "/edit_pic.bmp";
  TBitmap bmp(4, 3, clRed);
  ASSERT_TRUE(bmp.SaveToFile(path));
  auto* a = dynamic_cast<TBBitmap*>(Add(3, 10, 10));
  auto* b = dynamic_cast<TBBitmap*>(Add(3, 100, 10));
  ASSERT_TRUE(a && b);
  // Selected with 1 where other tests use 2; the surface treats both as selected.
  a->SelectState = 1;
  EXPECT_TRUE(d.LoadBitmapFile(path));
  EXPECT_EQ(modified, 1);
  EXPECT_TRUE(a->HasPicture());
  EXPECT_FALSE(b->HasPicture());
  // A picture object is still selected, so this refusal comes from the file that cannot be loaded,
  // not from an empty selection, and it leaves the commit count alone.
  EXPECT_FALSE(d.LoadBitmapFile(path + ".missing"));
  EXPECT_EQ(modified, 1);
}

TEST_F(Edit, GeometrySettersCheckTheControlSize) {
  // The limits in the table are written as plain numbers for this size; the test stops here if the
  // size differs.
  ASSERT_EQ(d.Width(), 340);
  ASSERT_EQ(d.Height(), 204);
  TBaseUnit* u = Add(1, 50, 50);
  u->SelectState = 1;
  struct Case {
    const char* Name;
    std::function<bool()> Apply;
    bool Taken;
  };
  // The calls run in order on one object and the accepted values add up. Left may go up to 340 - 5
  // = 335, Top up to 204 - 5 = 199, and a width or height must stay below the size of the surface.
  const Case cases[] = {
      {"SetLeft -1", [&] { return d.SetLeft(-1); }, false},
      {"SetLeft w-4", [&] { return d.SetLeft(336); }, false},
      {"SetLeft w-5", [&] { return d.SetLeft(335); }, true},
      {"SetTop -1", [&] { return d.SetTop(-1); }, false},
      {"SetTop h-4", [&] { return d.SetTop(200); }, false},
      {"SetTop h-5", [&] { return d.SetTop(199); }, true},
      {"SetWidth w", [&] { return d.SetWidth(340); }, false},
      {"SetWidth w-1", [&] { return d.SetWidth(339); }, true},
      {"SetWidth 3", [&] { return d.SetWidth(3); }, false},  // the object refuses
      {"SetHeight h", [&] { return d.SetHeight(204); }, false},
      {"SetHeight h-1", [&] { return d.SetHeight(203); }, true},
  };
  for (const Case& c : cases) {
    const int before = modified;
    EXPECT_EQ(c.Apply(), c.Taken) << c.Name;
    // The difference per call is compared rather than the total, so a refused call that commits is
    // reported under its own name.
    EXPECT_EQ(modified - before, c.Taken ? 1 : 0) << c.Name;
  }
  // Position and size are checked independently of each other: Left 335 and Width 339 are both
  // accepted although the right edge then lies at 674, far outside the 340 pixels.
  EXPECT_EQ(u->Left, 335);
  EXPECT_EQ(u->Top, 199);
  EXPECT_EQ(u->Width, 339);
  EXPECT_EQ(u->Height, 203);
}

TEST_F(Edit, FieldBindingTurnsSeriesOffAndUnbinds) {
  TBaseUnit* u = Add(1, 10, 10);
  u->SelectState = 1;
  u->blSeries = true;
  ASSERT_TRUE(d.SetField(G("品名")));
  EXPECT_EQ(u->Field, G("品名"));
  EXPECT_FALSE(u->blSeries);
  EXPECT_TRUE(d.isField());
  EXPECT_EQ(d.GetCaption(), G("品名"));  // the field name, not a value
  // An empty name removes the binding. It is an edit like the others, hence the second commit
  // counted below.
  ASSERT_TRUE(d.SetField(""));
  EXPECT_EQ(u->Field, "");
  EXPECT_FALSE(d.isField());
  EXPECT_EQ(modified, 2);
}

TEST_F(Edit, SeriesMarksModifiedWithoutSnapshotLocksRepaintOnly) {
  auto* bar = Add(2, 10, 10);
  TBaseUnit* other = Add(1, 10, 150);
  bar->SelectState = 1;
  d.SetSeries(true);
  EXPECT_TRUE(bar->blSeries);
  EXPECT_FALSE(other->blSeries);
  // The label counts as changed, yet no notification is raised and there is nothing to undo. Code
  // that listens only to OnModified will not hear of a series change.
  EXPECT_TRUE(d.Modified);
  EXPECT_EQ(modified, 0);
  EXPECT_FALSE(d.CanUndo());
  EXPECT_TRUE(d.GetSeries());
  // The next committed edit records the series flag.
  ASSERT_TRUE(d.SetAlign(1));
  // UndoMap translates the undo position into the buffer holding that snapshot, so UndoBuffers
  // must not be indexed by UndoPos directly.
  EXPECT_NE(d.UndoBuffers[d.UndoMap[d.UndoPos]].Bytes().find("blSeries=True"), std::string::npos);

  // Cleared by hand because SetSeries and SetAlign have set it; otherwise the check after
  // SetLocked could not tell whether locking sets it.
  d.Modified = false;
  d.SetLocked(true);
  EXPECT_TRUE(bar->Locked);
  EXPECT_FALSE(other->Locked);
  EXPECT_TRUE(d.GetLocked());
  EXPECT_FALSE(d.Modified);
  // Still the one commit made by SetAlign; locking adds neither a notification nor an undo step.
  EXPECT_EQ(modified, 1);
  EXPECT_EQ(d.UndoPos, 1);
  // Nothing selected: nothing changes.
  d.ClearSelect();
  d.SetSeries(false);
  d.SetLocked(false);
  EXPECT_TRUE(bar->blSeries);
  EXPECT_TRUE(bar->Locked);
  // Shows for SetSeries that the Modified flag depends on a selected object, as the same call set
  // it earlier when the barcode was selected.
  EXPECT_FALSE(d.Modified);
}

TEST_F(Edit, TabOrderMakesRoomForTheSelection) {
  // Tab orders 0..4; objects 1 and 3 selected; SetTabOrder(2).
  TBaseUnit* u[5];
  for (int i = 0; i < 5; ++i) {
    u[i] = Add(1, 10 + 20 * i, 10);
    u[i]->TabOrder = i;
  }
  u[1]->SelectState = 2;
  u[3]->SelectState = 2;
  d.SetTabOrder(2);
  // Of the unselected objects, 0 lies below the new position and stays, while 2 and 4 move up by
  // one, to 3 and 5. Objects 1 and 2 end up sharing 3, so tab orders are not guaranteed to be
  // unique or free of gaps.
  const int expected[5] = {0, 3, 3, 2, 5};  // 1 ends at n + 1, 3 (last selected) at n
  for (int i = 0; i < 5; ++i) EXPECT_EQ(u[i]->TabOrder, expected[i]) << i;
  EXPECT_EQ(d.GetTabOrder(), 3);  // the first selected object
  // Unlike the property setters, a new tab order neither notifies nor marks the label as modified.
  EXPECT_EQ(modified, 0);
  EXPECT_FALSE(d.Modified);
  // Nothing selected: nothing moves.
  d.ClearSelect();
  d.SetTabOrder(0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(u[i]->TabOrder, expected[i]) << i;
}

TEST_F(Edit, ZOrderOfTheSelection) {
  struct Case {
    const char* Name;
    void (TBarDesign::*Op)();
    std::vector<int> Selected;  // A=0 B=1 C=2 D=3
    std::vector<int> Result;    // bottom first
  };
  // The results match moving the selected objects one at a time in table order. To the front, B
  // gives 0 2 3 1 and then C gives 0 3 1 2, so their relative order survives. To the back, B gives
  // 1 0 2 3 and then C gives 2 1 0 3, so it is reversed.
  const Case cases[] = {
      {"front B C", &TBarDesign::SetOrderFront, {1, 2}, {0, 3, 1, 2}},
      {"back B C", &TBarDesign::SetOrderBack, {1, 2}, {2, 1, 0, 3}},
      {"front A D", &TBarDesign::SetOrderFront, {0, 3}, {1, 2, 0, 3}},
      {"back A C D", &TBarDesign::SetOrderBack, {0, 2, 3}, {3, 2, 0, 1}},
      {"front none", &TBarDesign::SetOrderFront, {}, {0, 1, 2, 3}},
      {"back none", &TBarDesign::SetOrderBack, {}, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    d.New();
    for (int i = 0; i < 4; ++i) Add(1, 10 * i, 10);
    for (int i : c.Selected) d.Units[i]->SelectState = 2;
    modified = 0;
    (d.*c.Op)();
    EXPECT_EQ(Order(), c.Result);
    // The whole selection moves in one commit; with nothing selected there is none.
    EXPECT_EQ(modified, c.Selected.empty() ? 0 : 1);
  }

  d.New();
  for (int i = 0; i < 4; ++i) Add(1, 10 * i, 10);
  modified = 0;
  d.SetOrderFrontOne(1);
  EXPECT_EQ(Order(), (std::vector<int>{0, 2, 3, 1}));
  // The argument is a position in the z-order, not an object index: after the first move, position
  // 2 holds object 3, and that is the one that goes to the bottom.
  d.SetOrderBackOne(2);
  EXPECT_EQ(Order(), (std::vector<int>{3, 0, 2, 1}));
  d.SetOrderBackOne(4);  // no such position
  d.SetOrderFrontOne(-1);
  EXPECT_EQ(Order(), (std::vector<int>{3, 0, 2, 1}));
  // The single-object moves do not commit, in contrast to the moves of the selection above.
  EXPECT_EQ(modified, 0);
}

TEST_F(Edit, GettersReportTheFirstSelectedObjectInTableOrder) {
  // Defaults with nothing selected.
  EXPECT_EQ(d.GetFontName(), G("宋体"));
  EXPECT_EQ(d.GetFontSizeS(), G("小五"));
  EXPECT_EQ(d.GetCaption(), "");
  EXPECT_EQ(d.GetUnitName(), "");
  EXPECT_EQ(d.GetFormat(), "");
  EXPECT_EQ(d.GetAlias(), "");
  EXPECT_EQ(d.GetCodeType(), "");
  EXPECT_EQ(d.GetFontStyle(), 0);
  EXPECT_EQ(d.GetLeft() + d.GetTop() + d.GetWidth() + d.GetHeight() + d.GetAlign() + d.GetIndentW() +
                d.GetIndentH() + d.GetTabOrder() + d.GetMaxTextLength(),
            0);
  EXPECT_FALSE(d.GetLocked() || d.GetStretch() || d.GetOrientDown() || d.GetNoPrint() || d.GetSeries() ||
               d.GetHideCaption());

  TBaseUnit* a = Add(1, 10, 10);
  TBaseUnit* b = Add(4, 120, 20);
  // Given values that differ from those of the text object and selected along with it, so the
  // getters have a real choice between two selected objects.
  b->SelectState = 2;
  b->FontName = G("黑体");
  b->FontSize = 16;  // 三号
  b->FontStyles = fsUnderline;
  b->Align = 1;
  b->IndentW = 2;
  b->IndentH = 3;
  b->NoPrint = true;
  b->Format = "F";
  b->Alias = "A";
  b->TabOrder = 7;
  b->Locked = true;
  a->SelectState = 2;
  a->FontSize = 10;
  a->Caption = G("甲");
  // Bring a to the top: table order, not z-order, decides.
  d.SetOrderFrontOne(0);
  EXPECT_EQ(d.GetCaption(), G("甲"));
  EXPECT_EQ(d.GetFontSizeS(), "10");  // not a named size
  EXPECT_EQ(d.GetUnitName(), G("标签"));
  EXPECT_EQ(d.GetLeft(), 10);
  EXPECT_EQ(d.GetWidth(), 80);
  // The same getters now fall through to b. Its size 16 has a name, so the text form is that name
  // instead of digits as for size 10.
  a->SelectState = 0;
  EXPECT_EQ(d.GetUnitName(), G("形状"));
  EXPECT_EQ(d.GetFontName(), G("黑体"));
  EXPECT_EQ(d.GetFontSizeS(), G("三号"));
  EXPECT_EQ(d.GetFontStyle(), fsUnderline);
  EXPECT_EQ(d.GetAlign(), 1);
  EXPECT_EQ(d.GetLeft(), 120);
  EXPECT_EQ(d.GetTop(), 20);
  EXPECT_EQ(d.GetWidth(), 50);
  EXPECT_EQ(d.GetHeight(), 50);
  EXPECT_EQ(d.GetIndentW(), 2);
  EXPECT_EQ(d.GetIndentH(), 3);
  EXPECT_TRUE(d.GetNoPrint());
  EXPECT_EQ(d.GetFormat(), "F");
  EXPECT_EQ(d.GetAlias(), "A");
  EXPECT_EQ(d.GetTabOrder(), 7);
  EXPECT_TRUE(d.GetLocked());
}

TEST_F(Edit, QueriesEnableTheTools) {
  struct Case {
    int Code;  // placing code of the one selected object
    bool Stretch, LineStyle, Series, Bitmap;
  };
  const Case cases[] = {
      {1, true, false, true, false},   // text
      {2, false, false, true, false},  // barcode
      {3, false, false, false, true},  // picture
      {4, false, true, false, false},  // shape
      {6, false, true, false, false},  // line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Code);
    d.New();
    // Being first in the table, it would make the stretch and series queries true for a shape or a
    // picture if they forgot to look at the selection.
    Add(1, 10, 10);  // an unselected text object never counts
    TBaseUnit* u = Add(c.Code, 100, 10);
    EXPECT_FALSE(d.ifClipCutCopy() || d.CanStretch() || d.CanSeries());
    u->SelectState = 1;
    EXPECT_EQ(d.CanStretch(), c.Stretch);
    // Shares the Stretch column because both answers are true for the text object only; likewise
    // ifBmpExists shares the Bitmap column with NeedBitmap.
    EXPECT_EQ(d.CanOrientDown(), c.Stretch);
    EXPECT_EQ(d.CanLineStyle(), c.LineStyle);
    EXPECT_EQ(d.CanSeries(), c.Series);
    EXPECT_EQ(d.NeedBitmap(), c.Bitmap);
    // True for a picture object that was just placed and has had no picture loaded, so this
    // answers for the kind of object and not for its content.
    EXPECT_EQ(d.ifBmpExists(), c.Bitmap);
    EXPECT_TRUE(d.ifClipCutCopy());
    EXPECT_FALSE(d.isField());
  }
  // UnitExists counts live objects, selected or not.
  d.New();
  TBaseUnit* pic = Add(3, 10, 10);
  EXPECT_TRUE(d.UnitExists(G("位图")));
  EXPECT_FALSE(d.UnitExists(G("条码")));
  pic->SelectState = 1;
  d.DeleteSelectedUnits();
  // Deletion leaves the object in the table and the count unchanged. Loops over Units therefore
  // have to skip deleted objects, as UnitExists does here.
  EXPECT_EQ(d.UnitCount, 1);
  EXPECT_FALSE(d.UnitExists(G("位图")));
}

TEST_F(Edit, ClipPasteQueryLooksAtTheClipboard) {
  struct Case {
    const char* Name;
    std::function<void()> Fill;
    bool Paste;
  };
  // Text is accepted when it begins with the marker in exact case: a longer text passes, one that
  // lacks the last letter does not. A bitmap is enough by itself, even next to text without the
  // marker.
  const Case cases[] = {
      {"empty", [&] { board.Clear(); }, false},
      {"marker", [&] { board.SetAsText("Clip=JovDesign\r\n"); }, true},
      {"marker and more", [&] { board.SetAsText("Clip=JovDesignX"); }, true},
      {"short", [&] { board.SetAsText("Clip=JovDesig"); }, false},
      {"other text", [&] { board.SetAsText("hello"); }, false},
      {"lower case", [&] { board.SetAsText("clip=jovdesign\r\n"); }, false},
      {"bitmap", [&] { board.SetBitmap(TBitmap(3, 3)); }, true},
      {"bitmap and text", [&] { board.SetBoth("hello", TBitmap(3, 3)); }, true},
  };
  for (const Case& c : cases) {
    // Puts the content on the fixture's clipboard, the one the surface was given as
    // ClipboardObject, so the query sees it without touching the system clipboard.
    c.Fill();
    EXPECT_EQ(d.ifClipPaste(), c.Paste) << c.Name;
  }
}

TEST_F(Edit, FieldClearingAndContentClearing) {
  TBaseUnit* u[3];
  for (int i = 0; i < 3; ++i) {
    u[i] = Add(1, 10 + 30 * i, 10);
    u[i]->Field = G("品名");
    u[i]->Alias = "a";
    u[i]->Formula = "f";
    u[i]->AllowEdit = true;
    u[i]->Att = 1;
    u[i]->EditWidth = 5;
  }
  // Marked by hand to get a deleted object that still carries its binding, which the clearing
  // below must pass over.
  u[2]->Deleted = true;
  // The first argument is the table index of the object that keeps the field. Another live object
  // bound to the same name loses the binding together with its alias, formula and edit settings.
  d.ClearFieldExcept(0, G("品名"));
  EXPECT_EQ(u[0]->Field, G("品名"));  // the one kept
  EXPECT_EQ(u[1]->Field, "");
  // The joined text is empty only if both parts are.
  EXPECT_EQ(u[1]->Alias + u[1]->Formula, "");
  EXPECT_FALSE(u[1]->AllowEdit);
  EXPECT_EQ(u[1]->Att + u[1]->EditWidth, 0);
  EXPECT_EQ(u[2]->Field, G("品名"));  // deleted objects are left alone
  EXPECT_EQ(modified, 0);

  // ClearUnitsContent: the first object selected alone; commits even without one.
  d.ClearUnitsContent();
  EXPECT_EQ(modified, 1);
  // The call above committed although nothing was selected, but it left the object's content as it
  // was.
  EXPECT_EQ(u[0]->Field, G("品名"));
  u[0]->SelectState = 1;
  d.ClearUnitsContent();
  EXPECT_EQ(modified, 2);
  EXPECT_EQ(u[0]->Field + u[0]->Alias + u[0]->Formula, "");
  EXPECT_FALSE(u[0]->AllowEdit);
  EXPECT_EQ(u[0]->Att + u[0]->EditWidth, 0);
}

}  // namespace
}  // namespace quillo
