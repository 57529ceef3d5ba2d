// The bill view: template reading and cell creation, the template loaders of
// files, blob columns and queries, system data, painting into the page
// bitmap, the mouse, and the host interface.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cells/Mbignum.h"
#include "cells/Mbitmap.h"
#include "cells/Mgrid.h"
#include "cells/Mgridcap.h"
#include "cells/Mlabel.h"
#include "cells/Mlabelv.h"
#include "cells/Mmemo.h"
#include "cells/Mshape.h"
#include "platform/data/dataset.h"
#include "views/Customreport.h"
#include "views/Customtable.h"
#include "views/Digitedit.h"
#include "viewtest.h"

namespace quillo {
namespace {

using testing_views::PrinterScope;
using testing_views::TempDir;
using testing_views::Tpl;

// Feeds template text to Read, which adds to the cells already there; a test that wants a fresh
// template has to call DeleteAllUnit first. Text() without a closing End line works because the
// end of the stream ends the template too.
void ReadText(TViewBase& view, const std::string& text) {
  TMemoryStream s(text);
  view.Read(&s);
}

// ---------------------------------------------------------------- page keys (both views)

template <class View>
class PageKeys : public ::testing::Test {
 protected:
  // The tests create their views as locals, so the printer set up here exists before a view is
  // made and is still there when it is destroyed.
  PrinterScope printer;
};
using ViewTypes = ::testing::Types<TCustomTable, TCustomReport>;
// Runs each PageKeys test once for the bill view and once for the report view, as TypeParam. Such
// tests can use only what both views offer.
TYPED_TEST_SUITE(PageKeys, ViewTypes);

// Later lines override earlier ones of the same key, which the cases use: a first value is set and
// the second must either replace it or be refused.
TYPED_TEST(PageKeys, KeysApplyByTheirRules) {
  struct Case {
    const char* name;
    std::string lines;
    std::function<void(TViewBase&)> check;
  };
  // The checks take the base type, so one table of cases serves both view types. Numbers are read
  // from the start of the text: " -2x" gives -2 and "abc" gives 0, which PageOrientation accepts
  // but the lengths and widths refuse.
  const std::vector<Case> cases = {
      {"orientation of letters reads 0", Tpl().Key("PageOrientation", "3").Key("PageOrientation", "abc").Text(),
       [](TViewBase& v) { EXPECT_EQ(v.PageOrientation, 0); }},
      {"signed orientation kept", Tpl().Key("PageOrientation", " -2x").Text(),
       [](TViewBase& v) { EXPECT_EQ(v.PageOrientation, -2); }},
      {"length and width only when positive",
       Tpl().Key("PageLength", "2970").Key("PageWidth", "2100").Key("PageLength", "0").Key("PageWidth", "-4").Text(),
       [](TViewBase& v) {
         // The later 0 and -4 were refused, so the first values stand.
         EXPECT_EQ(v.PageLength, 2970);
         EXPECT_EQ(v.PageWidth, 2100);
       }},
      {"paper width 0 or letters leaves the width", Tpl().Key("PaperWidth", "0").Key("PaperHeight", "abc").Text(),
       [](TViewBase& v) {
         EXPECT_EQ(v.Width(), v.PageBitmap.Width());
         EXPECT_EQ(v.Height(), v.PageBitmap.Height());
       }},
      {"paper size sets the control, not the bitmap", Tpl().Key("PaperWidth", "800").Key("PaperHeight", "600").Text(),
       [](TViewBase& v) {
         // Taken before ReSize to show that the paper keys alone have not touched the bitmap.
         const int bw = v.PageBitmap.Width();
         EXPECT_EQ(v.Width(), 800);
         EXPECT_EQ(v.Height(), 600);
         EXPECT_NE(bw, 798);
         // ReSize makes the page two pixels smaller than the control in both directions, one for
         // the frame on each side: 800 by 600 gives 798 by 598.
         v.ReSize();
         EXPECT_EQ(v.PageBitmap.Width(), 798);
         EXPECT_EQ(v.PageBitmap.Height(), 598);
       }},
      {"flags only by the exact True", Tpl().Key("GridAutoEnd", "true").Key("BottomAutoUp", "True").Text(),
       [](TViewBase& v) {
         // The lower-case "true" does not set the flag; the spelling must be True.
         EXPECT_FALSE(v.GridAutoEnd);
         EXPECT_TRUE(v.BottomAutoUp);
       }},
      {"End without = ends the template", Tpl().Key("PageWidth", "100").Line("End").Key("PageWidth", "200").Text(),
       [](TViewBase& v) { EXPECT_EQ(v.PageWidth, 100); }},
      {"End with a value ends it too", Tpl().Line("End=x").Key("PageWidth", "200").Text(),
       [](TViewBase& v) { EXPECT_EQ(v.PageWidth, 0); }},
      {"unknown keys and PageSize are skipped", Tpl().Key("PageSize", "9").Key("Colour", "7").Key("PageWidth", "5").Text(),
       [](TViewBase& v) { EXPECT_EQ(v.PageWidth, 5); }},
      {"unknown kind: its lines are ignored, later keys apply",
       Tpl().Cell("钢笔", 1, 2, 3, 4, {"Caption=x"}).Key("PageLength", "1480").Text(),
       [](TViewBase& v) {
         // No cell is made for the unknown kind, and its Caption line must not end up in another
         // cell or stop the keys after it.
         EXPECT_EQ(v.UnitCount, 0);
         EXPECT_EQ(v.PageLength, 1480);
       }},
      {"capital amount's Number is reset", Tpl().Cell("大写金额", 0, 0, 100, 20, {"Number=5"}).Text(),
       [](TViewBase& v) {
         // The assertion leaves just this lambda when it fails, which is enough to keep Units[0]
         // from being read without a cell.
         ASSERT_EQ(v.UnitCount, 1);
         EXPECT_EQ(v.Units[0]->Number, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new view for each case, so that a value read by one case cannot satisfy the next.
    TypeParam view;
    ReadText(view, c.lines);
    c.check(view);
  }
}

TYPED_TEST(PageKeys, EveryKindIsCreatedByItsName) {
  struct Kind {
    const char* name;
    std::function<bool(TBase_Frame*)> is;
  };
  // The position in this list becomes the cell's index in the view. 栅格框 and 栅格帽 are both made as
  // TMGridCap, so the type alone does not tell them apart and Mode is checked as well: 0 for the
  // first, 1 for the second.
  const std::vector<Kind> kinds = {
      {"标签", [](TBase_Frame* c) { return dynamic_cast<TMLabel*>(c) != nullptr; }},
      {"竖标签", [](TBase_Frame* c) { return dynamic_cast<TMLabelV*>(c) != nullptr; }},
      {"形状", [](TBase_Frame* c) { return dynamic_cast<TMShape*>(c) != nullptr; }},
      {"位图", [](TBase_Frame* c) { return dynamic_cast<TMBitmap*>(c) != nullptr; }},
      {"栅格框", [](TBase_Frame* c) { auto* g = dynamic_cast<TMGridCap*>(c); return g && g->Mode == 0; }},
      {"栅格帽", [](TBase_Frame* c) { auto* g = dynamic_cast<TMGridCap*>(c); return g && g->Mode == 1; }},
      {"栅格", [](TBase_Frame* c) { return dynamic_cast<TMGrid*>(c) != nullptr; }},
      {"大写金额", [](TBase_Frame* c) { return dynamic_cast<TMBigNum*>(c) != nullptr; }},
      {"备注", [](TBase_Frame* c) { return dynamic_cast<TMMemo*>(c) != nullptr; }},
  };
  Tpl tpl;
  // Left and right shift by the index, so a cell that got its neighbour's bounds would be noticed.
  for (size_t i = 0; i < kinds.size(); ++i)
    tpl.Cell(kinds[i].name, 5 + static_cast<int>(i), 7, 60 + static_cast<int>(i), 37);
  TypeParam view;
  ReadText(view, tpl.Text());
  // Stops here on a wrong count, because the loop below indexes Units by the size of the list.
  ASSERT_EQ(view.UnitCount, static_cast<int>(kinds.size()));
  for (size_t i = 0; i < kinds.size(); ++i) {
    SCOPED_TRACE(kinds[i].name);
    TBase_Frame* cell = view.Units[i];
    EXPECT_TRUE(kinds[i].is(cell));
    // The view keeps its names in GBK, while this source is UTF-8; G converts the literal for the
    // comparison.
    EXPECT_EQ(cell->UnitName, G(kinds[i].name));
    // The bounds are the template's, not the construction box.
    EXPECT_EQ(cell->Left, 5 + static_cast<int>(i));
    EXPECT_EQ(cell->Bottom, 37);
    // Cells paint into the view's page.
    EXPECT_EQ(cell->Canvas, &view.PageBitmap.Canvas());
  }
  // The grid is entry 6 of the list. The two grid caps at 4 and 5 do not count as grids.
  EXPECT_EQ(view.GridIndex, 6);
}

TYPED_TEST(PageKeys, AmountEditorTakesTheLookOfTheFirstCell) {
  TypeParam view;
  // The second cell gives other values for GridColor1 and GridSpace; if it were used, LineColor
  // would be 7 and DigitWidth 4.
  ReadText(view, Tpl()
                     .Cell("标签", 0, 0, 10, 10,
                           {"GridColor1=1", "GridColor2=2", "GridColor3=3", "GridLineWidth=2", "GridSpace=9"})
                     .Cell("标签", 0, 0, 10, 10, {"GridColor1=7", "GridSpace=4"})
                     .Text());
  ASSERT_NE(view.GridEditor, nullptr);
  EXPECT_EQ(view.GridEditor->LineColor, TColor(1));
  EXPECT_EQ(view.GridEditor->PointLineColor, TColor(2));
  EXPECT_EQ(view.GridEditor->ThousandLineColor, TColor(3));
  EXPECT_EQ(view.GridEditor->LineWidth, 2);
  EXPECT_EQ(view.GridEditor->DigitWidth, 9);
}

TYPED_TEST(PageKeys, AtMostAThousandCells) {
  Tpl tpl;
  // Cells c0 to c999 fit; the last three go past the limit.
  for (int i = 0; i < 1003; ++i) tpl.Cell("标签", 0, 0, 10, 10, {"Caption=c" + std::to_string(i)});
  tpl.Key("PageLength", "1234");
  TypeParam view;
  ReadText(view, tpl.Text());
  EXPECT_EQ(view.UnitCount, 1000);
  // Index 999 is the last one kept, and its caption shows that the surplus cells did not overwrite
  // it.
  EXPECT_EQ(view.Units[999]->Caption, "c999");
  EXPECT_EQ(view.PageLength, 1234);  // the skipped cells' lines did not stop the template
}

TYPED_TEST(PageKeys, ReadAddsToTheCellsAndLoadsReplaceThem) {
  TempDir dir;
  // The file holds two cells, as many as the view will have after the two reads, so the count
  // alone cannot show the replacement. The kind of the second cell does.
  const std::string file = dir.File("模板.txt", Tpl().Cell("标签", 0, 0, 10, 10).Cell("形状", 0, 0, 9, 9).WithEnd());
  TypeParam view;
  // Two reads of one cell each add up to two.
  ReadText(view, Tpl().Cell("备注", 0, 0, 5, 5).Text());
  ReadText(view, Tpl().Cell("备注", 0, 0, 5, 5).Text());
  EXPECT_EQ(view.UnitCount, 2);
  // File names are handed to the view in GBK, as its other texts are.
  view.OpenFile(Utf8ToGbk(file));
  EXPECT_EQ(view.UnitCount, 2);
  EXPECT_EQ(view.Units[1]->UnitName, G("形状"));
  // A missing file raises and leaves the cells.
  EXPECT_THROW(view.OpenFile(Utf8ToGbk((dir.path / "无.txt").string())), TStreamError);
  EXPECT_EQ(view.UnitCount, 2);
}

TYPED_TEST(PageKeys, SystemValuesReachTheCells) {
  // The keyword after SYS= has to be written exactly as here to reach its value. The fourth cell
  // has no formula and must stay empty.
  const std::string tpl = Tpl()
                              .Cell("标签", 0, 0, 50, 20, {"Formula=SYS=ORIGANIZATION"})
                              .Cell("标签", 0, 20, 50, 40, {"Formula=SYS=OPERATOR"})
                              .Cell("标签", 0, 40, 50, 60, {"Formula=SYS=PERIOD"})
                              .Cell("标签", 0, 60, 50, 80)
                              .Text();
  TypeParam view;
  // The three values exist before a template is read; cells pick them up while they are created.
  EXPECT_EQ(view.SysPeriod, G("2001年5月"));
  EXPECT_FALSE(view.SysCompany.empty());
  EXPECT_FALSE(view.SysOperator.empty());
  ReadText(view, tpl);
  EXPECT_EQ(view.Units[0]->DisplayText, view.SysCompany);
  EXPECT_EQ(view.Units[1]->DisplayText, view.SysOperator);
  EXPECT_EQ(view.Units[2]->DisplayText, view.SysPeriod);
  EXPECT_EQ(view.Units[3]->DisplayText, "");

  // A name that is none of the three stores nothing and changes no cell.
  view.PutSysData(G("日期"), G("2002年"));
  for (int i = 0; i < 4; ++i) EXPECT_NE(view.Units[i]->DisplayText, G("2002年"));

  // PutSysData stores the value and also changes the cells that show it now.
  view.PutSysData(G("期间"), G("2003年1月"));
  EXPECT_EQ(view.SysPeriod, G("2003年1月"));
  EXPECT_EQ(view.Units[2]->DisplayText, G("2003年1月"));

  // SetSysData changes the cells only; a new template shows the stored value again.
  const std::string stored = view.SysCompany;
  view.SetSysData(G("单位"), G("别家"));
  EXPECT_EQ(view.Units[0]->DisplayText, G("别家"));
  EXPECT_EQ(view.SysCompany, stored);
  // Read adds cells, so the old ones are removed first. The new cells start from the stored
  // values, which is how the text set by SetSysData is lost and the new period is kept.
  view.DeleteAllUnit();
  ReadText(view, tpl);
  EXPECT_EQ(view.Units[0]->DisplayText, stored);
  EXPECT_EQ(view.Units[2]->DisplayText, G("2003年1月"));  // the new period without another call
}

TYPED_TEST(PageKeys, CellsPaintIntoThePageInTemplateOrder) {
  TypeParam view;
  // 202 by 102 for the control leaves a page of 200 by 100 after ReSize. The bounds alone do not
  // change the page.
  view.SetBounds(0, 0, 202, 102);
  view.ReSize();
  ReadText(view, Tpl()
                     .Cell("形状", 10, 10, 60, 40, {"BackgroundStyle=bsSolid", "BackgroundColor=255"})
                     .Cell("形状", 40, 20, 90, 50, {"BackgroundStyle=bsSolid", "BackgroundColor=16711680"})
                     .Text());
  // Draws the cells into the page bitmap, not into the control's window.
  view.PrePaint();
  // A reference, not a copy: the last check reads the same bitmap after it was painted again.
  const TBitmap& page = view.PageBitmap;
  EXPECT_EQ(page.Pixel(20, 15), TColor(255));        // the first cell alone
  // (50, 30) lies in the overlap of the two shapes, x 40 to 60 and y 20 to 40, so it takes the
  // colour of whichever is painted last.
  EXPECT_EQ(page.Pixel(50, 30), TColor(16711680));   // the later cell over the earlier
  EXPECT_EQ(page.Pixel(150, 80), clWhite);           // cleared paper
  // The control shows the page inside a black frame.
  const TBitmap& shown = view.WindowImage();
  EXPECT_EQ(shown.Pixel(0, 0), clBlack);
  EXPECT_EQ(shown.Pixel(100, 0), clBlack);
  // The frame is one pixel wide, so page point (20, 15) appears at (21, 16) in the control.
  EXPECT_EQ(shown.Pixel(21, 16), TColor(255));
  EXPECT_EQ(shown.Pixel(51, 31), TColor(16711680));
  // Emptied: white again.
  view.DeleteAllUnit();
  // Removing the cells does not repaint; the page turns white with the next PrePaint.
  view.PrePaint();
  EXPECT_EQ(page.Pixel(20, 15), clWhite);
}

// ---------------------------------------------------------------- table specifics

class TableTest : public ::testing::Test {
 protected:
  // Declared before the view, so it is constructed first and destroyed last.
  PrinterScope printer;
  TCustomTable view;
};

// The view is examined before a template is read. GridIndex and EditIndex use -1 for none, while
// CurPage starts at 1 although PageCount is 0.
TEST_F(TableTest, ANewViewHasNoPageNoGridAndItsEditorsHidden) {
  EXPECT_EQ(view.Width(), 120);
  EXPECT_EQ(view.Height(), 80);
  EXPECT_EQ(view.PageCount, 0);
  EXPECT_EQ(view.CurPage, 1);
  EXPECT_EQ(view.GridIndex, -1);
  EXPECT_EQ(view.EditIndex, -1);
  EXPECT_TRUE(view.CanEdit);
  // The key sink is kept out of sight by its zero size, unlike the editors below, which are
  // hidden.
  EXPECT_EQ(view.KeySink->Width(), 0);
  EXPECT_EQ(view.KeySink->Height(), 0);
  EXPECT_EQ(view.CellButton->Caption(), "?");
  EXPECT_FALSE(view.CellButton->Visible());
  EXPECT_FALSE(view.ScrollBar->Visible());
  EXPECT_FALSE(view.MemoEditor->Visible());
  EXPECT_FALSE(view.DateEditor->Visible());
  EXPECT_FALSE(view.Query->Active());
  // The entries of the default alias map, which A_F_Default restores.
  EXPECT_EQ(view.A_F_Count, 9);
}

TEST_F(TableTest, TwoGridsTheSecondIsTheMainGrid) {
  TempDir dir;
  const std::string file = dir.File("two.txt", Tpl()
                                                   .Grid(0, 0, 100, 100, 20, {{"Width=50"}, {"Width=50"}})
                                                   .Cell("标签", 0, 0, 10, 10)
                                                   .Grid(20, 150, 260, 361, 20, {{"Width=100"}, {"Width=100"}, {"Width=100"}})
                                                   .WithEnd());
  // Set beforehand so that the empty number checked below is the work of the load.
  view.CurBillNo = "B7";
  view.OpenFile(Utf8ToGbk(file));
  ASSERT_EQ(view.UnitCount, 3);
  // The last grid read becomes the main grid, and the scroll bar belongs to it.
  EXPECT_EQ(view.GridIndex, 2);
  auto* grid = dynamic_cast<TMGrid*>(view.Units[2]);
  ASSERT_NE(grid, nullptr);
  // The grid is 211 high (150 to 361) with rows of 20, so ten whole rows fit and 11 pixels are
  // left over.
  EXPECT_EQ(grid->VisibleRows, 10);
  EXPECT_EQ(grid->GetShownWidth(), 200);  // two of the three columns fit 240 px
  EXPECT_TRUE(view.ScrollBar->Visible());
  // One pixel to the right of the columns shown, not of the cell's right edge at 260.
  EXPECT_EQ(view.ScrollBar->Left(), 20 + 200 + 1);
  EXPECT_EQ(view.ScrollLeft, 221);
  EXPECT_EQ(view.ScrollBar->Top(), 152);
  // Ten rows of 20; the bar covers the rows shown and starts two pixels below the grid's top.
  EXPECT_EQ(view.ScrollBar->Height(), 200);
  EXPECT_EQ(view.ScrollBar->Width(), 12);
  // The bar's position is the first row shown, so its maximum leaves a full page of rows below it.
  EXPECT_EQ(view.ScrollBar->Max(), grid->RowCount - grid->VisibleRows);
  EXPECT_EQ(view.CurBillNo, "");
  // Painting puts a scroll bar that was widened back to 12 px at its place.
  view.ScrollBar->SetBounds(5, 152, 30, 200);
  view.Paint();
  EXPECT_EQ(view.ScrollBar->Width(), 12);
  EXPECT_EQ(view.ScrollBar->Left(), 221);
}

TEST_F(TableTest, ReadingDropsOpenEditorsWithoutCommitting) {
  // The editors are opened by hand without going through SetEdit, so EditIndex stays -1 and no
  // cell is there to receive their contents.
  view.CellButton->Show();
  view.GridEditor->Show();
  view.DateEditor->Show();
  view.TextEditor->resize(50, 20);
  ReadText(view, Tpl().Cell("标签", 0, 0, 10, 10).Text());
  EXPECT_FALSE(view.CellButton->Visible());
  EXPECT_FALSE(view.GridEditor->Visible());
  EXPECT_FALSE(view.DateEditor->Visible());
  // This editor is closed by setting its width to 0 and not by hiding it, so its visibility does
  // not tell whether it is open.
  EXPECT_EQ(view.TextEditor->width(), 0);
  EXPECT_FALSE(view.TextEditor->isHidden());  // idle: visible at width 0
}

TEST_F(TableTest, OnInitHandsTheScriptOncePerTextCell) {
  struct Call {
    int x, y, z;
    std::string msg;
    std::string caption;
    int count;
  };
  std::vector<Call> calls;
  // Caption and UnitCount are copied during the call, because both may differ once the template
  // has been read to its end.
  view.OnInit = [&](int x, int y, int z, const std::string& msg) {
    calls.push_back({x, y, z, msg, view.Units[x]->Caption, view.UnitCount});
  };
  // One cell for each reason not to raise the event: the shape is no text cell, and the third cell
  // has another formula. The middle one has its Caption after the Formula line, to tell whether
  // the script runs at once or after the cell's lines.
  ReadText(view, Tpl()
                     .Cell("形状", 0, 0, 9, 9, {"Formula=ONINIT=zzz"})
                     .Cell("标签", 0, 0, 9, 9, {"Formula=ONINIT=abc", "Caption=after"})
                     .Cell("标签", 0, 0, 9, 9, {"Formula=DATA=1"})
                     .Text());
  // The checks below read calls[0], so the test must stop here when there was no call.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].x, 1);
  EXPECT_EQ(calls[0].y, 0);
  EXPECT_EQ(calls[0].z, 0);
  EXPECT_EQ(calls[0].msg, "abc");
  EXPECT_EQ(calls[0].caption, "after");  // raised after the cell read its lines
  // The cell at index 1 can already be reached through Units while UnitCount is still 1, so a
  // handler must use the index it is given and not a loop up to UnitCount.
  EXPECT_EQ(calls[0].count, 1);          // while the template is being read
}

TEST_F(TableTest, PressOpensTheFirstEditableCellUnderIt) {
  ReadText(view, Tpl()
                     .Cell("标签", 0, 0, 100, 40)                      // hit, not editable
                     .Cell("标签", 10, 10, 60, 30, {"AllowEdit=True"})  // hit and editable
                     .Cell("标签", 0, 0, 100, 40, {"AllowEdit=True"})   // hit and editable, later
                     .Text());
  // (20, 20) lies in all three cells. Cell 0 comes first but cannot be edited, so the search goes
  // on to cell 1.
  view.MouseDown(TMouseButton::mbLeft, 0, 20, 20);
  EXPECT_EQ(view.EditIndex, 1);
  view.EditExit();
  // (80, 35) is outside cell 1, which ends at 60 and 30, so the next editable cell is cell 2.
  view.MouseDown(TMouseButton::mbLeft, 0, 80, 35);
  EXPECT_EQ(view.EditIndex, 2);
  view.EditExit();
  view.MouseDown(TMouseButton::mbLeft, 0, 300, 300);  // nothing there
  // Neither EditExit nor a press on empty paper resets EditIndex; it keeps the last cell edited.
  EXPECT_EQ(view.EditIndex, 2);
}

TEST_F(TableTest, LoadingWhileEditingLeavesNoEditorOnAnOldCell) {
  // Att=8 makes the cell multi-line, which opens the memo editor.
  ReadText(view, Tpl().Cell("标签", 0, 0, 100, 40, {"AllowEdit=True", "Att=8"}).Text());
  view.SetEdit(0);
  ASSERT_EQ(view.EditIndex, 0);
  TMemoryStream s(Tpl().Cell("标签", 0, 0, 10, 10).Text());
  // The steps of a load done by hand. The cell being edited is destroyed here while its editor is
  // open, so EditIndex must be reset or EditExit would write into a cell that is gone or into the
  // new one at index 0.
  view.DeleteAllUnit();
  view.Read(&s);
  EXPECT_EQ(view.EditIndex, -1);
  EXPECT_FALSE(view.MemoEditor->Visible());
  view.EditExit();  // nothing to commit into
  EXPECT_EQ(view.Units[0]->InputText, "");
}

// ---------------------------------------------------------------- templates from database columns

class TemplateColumns : public ::testing::Test {
 protected:
  // Two tables of templates: tpl with a BLOB column, and items with a MEMO column under the other
  // pair of column names. The tests rely on the order of the inserts: "first" is record 1,
  // "invoice" 2 and "o'brien" 3.
  void SetUp() override {
    dbPath = (dir.path / "forms.sqlite").string();
    TDatabase::CreateDatabaseFile(Utf8ToGbk(dbPath));
    // A local connection that is closed at the end of SetUp; the datasets find the file by its
    // path.
    TDatabase db(Utf8ToGbk(dbPath));
    db.Open();
    db.ExecSQL("CREATE TABLE tpl (name VARCHAR(40), note BLOB)");
    db.ExecSQL("CREATE TABLE items (i_name VARCHAR(40), i_note MEMO)");
    Insert("tpl", "name", "note", "first", Tpl().Cell("标签", 0, 0, 10, 10).WithEnd(), true);
    Insert("tpl", "name", "note", "invoice", Tpl().Cell("标签", 0, 0, 10, 10).Cell("备注", 0, 0, 9, 9).WithEnd(), true);
    Insert("tpl", "name", "note", "o'brien", Tpl().Cell("形状", 0, 0, 10, 10).WithEnd(), true);
    Insert("tpl", "name", "note", "blank", "", true);
    Insert("items", "i_name", "i_note", G("发票"), Tpl().Cell("竖标签", 0, 0, 10, 10).WithEnd(), false);
    table.DatabaseName = Utf8ToGbk(dbPath);
    table.TableName = "tpl";
    table.Open();
    items.DatabaseName = Utf8ToGbk(dbPath);
    items.TableName = "items";
    items.Open();
  }
  // Table and column names cannot be bound, so they are joined into the SQL text and must come
  // from the test itself. The values are bound, which lets the quote in "o'brien" through.
  void Insert(const std::string& t, const std::string& key, const std::string& col, const std::string& name,
              const std::string& text, bool blob) {
    TQuery q;
    q.DatabaseName = Utf8ToGbk(dbPath);
    q.SQL = "INSERT INTO " + t + " (" + key + ", " + col + ") VALUES (:n, :t)";
    q.ParamByName("n").SetAsString(name);
    // The bytes of a template go into a BLOB unchanged; a MEMO column takes it as a string.
    if (blob)
      q.ParamByName("t").SetAsBytes(text);
    else
      q.ParamByName("t").SetAsString(text);
    q.ExecSQL();
  }

  PrinterScope printer;
  TempDir dir;
  std::string dbPath;
  TTable table, items;
};

TEST_F(TemplateColumns, TableViewLoadsFromBlobAndMemoColumns) {
  TCustomTable view;
  table.First();
  EXPECT_TRUE(view.OpenOLEField(&table, "INVOICE"));  // name in capitals finds it
  EXPECT_EQ(table.RecNo(), 2);                          // and the cursor stays on it
  ASSERT_EQ(view.UnitCount, 2);
  EXPECT_EQ(view.Units[1]->UnitName, G("备注"));
  // The count stays at 2 instead of growing to 4 because a load, unlike Read, removes the old
  // cells first.
  EXPECT_TRUE(view.OpenOLEField(&table, "invoice"));  // the second load replaces the first
  EXPECT_EQ(view.UnitCount, 2);

  // Not found: false, nothing moves or changes.
  table.SetRecNo(3);
  // A marker: a failed search must keep it, while the successful load further down clears it.
  view.CurBillNo = "B1";
  // The whole name has to match apart from its case; the beginning of "invoice" is not enough.
  EXPECT_FALSE(view.OpenOLEField(&table, "invoic"));
  EXPECT_EQ(table.RecNo(), 3);
  EXPECT_EQ(view.UnitCount, 2);
  EXPECT_EQ(view.CurBillNo, "B1");

  EXPECT_TRUE(view.OpenOLEField(&table, "o'brien"));
  ASSERT_EQ(view.UnitCount, 1);
  EXPECT_EQ(view.Units[0]->UnitName, G("形状"));
  EXPECT_EQ(view.CurBillNo, "");

  // Reads the template out of i_note for the record whose i_name matches.
  EXPECT_TRUE(view.OpenOLEField_1(&items, G("发票")));
  ASSERT_EQ(view.UnitCount, 1);
  EXPECT_EQ(view.Units[0]->UnitName, G("竖标签"));

  // An empty column empties the view.
  EXPECT_TRUE(view.OpenOLEField(&table, "blank"));
  EXPECT_EQ(view.UnitCount, 0);
}

TEST_F(TemplateColumns, MissingColumnsRaiseBeforeAnythingChanges) {
  TCustomTable view;
  ASSERT_TRUE(view.OpenOLEField(&table, "invoice"));
  // The arguments are the name column, the name and the template column. "first" exists and holds
  // one cell, so a count that is still 2 shows that the old cells were not removed before the
  // error.
  EXPECT_THROW(view.OpenOLEFieldBase(&table, "name", "first", "template"), EDatabaseError);
  EXPECT_EQ(view.UnitCount, 2);
  // Here the name column is the missing one, so the search itself fails.
  EXPECT_THROW(view.OpenOLEFieldBase(&table, "title", "first", "note"), EDatabaseError);
  EXPECT_EQ(view.UnitCount, 2);
  EXPECT_TRUE(view.hasName(&table, "name", "FIRST"));
  // No dataset counts as not found and raises nothing.
  EXPECT_FALSE(view.hasName(nullptr, "name", "first"));
}

TEST_F(TemplateColumns, QueryLoadBindsTheName) {
  TCustomTable view;
  TQuery query;
  query.DatabaseName = Utf8ToGbk(dbPath);
  view.OpenOLEField(&query, "tpl", "o'brien");  // the quote is a parameter value
  ASSERT_EQ(view.UnitCount, 1);
  EXPECT_EQ(view.Units[0]->UnitName, G("形状"));
  // A name the query does not find empties the view, unlike the dataset overload, which returns
  // false and keeps the cells.
  view.OpenOLEField(&query, "tpl", "nobody");
  EXPECT_EQ(view.UnitCount, 0);
  // A failing statement raises; the view stays.
  view.OpenOLEField(&query, "tpl", "first");
  // The statement fails before the cells are removed, so the one cell of "first" is still there.
  EXPECT_THROW(view.OpenOLEField(&query, "no_table", "first"), EDatabaseError);
  EXPECT_EQ(view.UnitCount, 1);
}

TEST_F(TemplateColumns, ReportViewLoadsTheSameWay) {
  TCustomReport view;
  view.OpenOLEField(&table, "Invoice");
  EXPECT_EQ(view.UnitCount, 2);
  // The result is not looked at here; the unchanged count shows that nothing was loaded.
  view.OpenOLEField(&table, "nobody");  // nothing found: nothing changes
  EXPECT_EQ(view.UnitCount, 2);
  view.OpenOLEField_1(&items, G("发票"));
  EXPECT_EQ(view.UnitCount, 1);
  TQuery query;
  query.DatabaseName = Utf8ToGbk(dbPath);
  view.OpenOLEField(&query, "tpl", "first");
  ASSERT_EQ(view.UnitCount, 1);
  EXPECT_EQ(view.Units[0]->UnitName, G("标签"));
}

// ---------------------------------------------------------------- host interface

class TableHost : public TableTest {
 protected:
  void SetUp() override {
    // Five cells whose names overlap on purpose. Cells 0, 1 and 2 share the alias NAME in
    // different case, and the grid and cell 2 share the field I_KEY, so the tests can tell the
    // first match from a match that skips the grid. Cell 3 has the change script and cell 4 the
    // reviewer's alias.
    ReadText(view, Tpl()
                       .Cell("标签", 0, 0, 50, 20, {"Alias=name", "InputText=main", "Field=i_bno"})
                       .Grid(0, 30, 300, 230, 20,
                             {{"Width=100", "Att=1", "Alias=QTY", "Field=i_num", "Dot=2"},
                              {"Width=100", "Alias=NOTE", "Field=i_note"},
                              {"Width=100", "Alias=WHEN", "Att=2"}},
                             {"Alias=NAME", "InputText=grid", "Field=I_KEY"})
                       .Cell("标签", 0, 240, 50, 260, {"Alias=Name", "InputText=later", "Number=7", "Field=i_key"})
                       .Cell("标签", 0, 270, 50, 290, {"Formula=ONCELLCHANGE=recalc"})
                       .Cell("标签", 60, 270, 110, 290, {"Alias=复核"})
                       .Text());
    grid = view.MainGrid();
    // Ends SetUp before the null pointer is used when the template gave no grid.
    ASSERT_NE(grid, nullptr);
    grid->UpdateVisibleRange();
  }
  TMGrid* grid = nullptr;
};

TEST_F(TableHost, ValuesByAliasAndField) {
  EXPECT_EQ(view.GridIndex, 1);
  // The grid cell carries NAME too: skipped only by GetMainAliasInputText.
  EXPECT_EQ(view.GetMainAliasInputText("name"), "main");
  // The search stops at cell 0, which has no number; the 7 of cell 2 is not reached.
  EXPECT_EQ(view.GetAliasValue_Num("NAME"), 0);
  // Field names are compared without regard to case, as aliases are.
  EXPECT_EQ(view.GetFieldInputText("I_bno"), "main");
  EXPECT_EQ(view.GetFieldInputText("i_KEY"), "grid");  // the grid cell comes first
  EXPECT_EQ(view.GetFieldInputText("i_none"), "");
  // Writes to all cells with the alias, the grid's own cell included, and sets both the display
  // and the input text.
  view.SetAliasAllText("Name", "x");
  for (int i : {0, 1, 2}) {
    EXPECT_EQ(view.Units[i]->DisplayText, "x");
    EXPECT_EQ(view.Units[i]->InputText, "x");
  }
  EXPECT_EQ(view.GetMainAliasInputText("nobody"), "");
  EXPECT_EQ(view.GetAliasValue_Date("nobody"), 0);
  // SetDate takes a cell index, not an alias, so the date lands in the third of the NAME cells.
  view.SetDate(2, EncodeDate(2001, 5, 7));
  EXPECT_EQ(view.GetAliasValue_Date("NAME"), 0);  // the first matching cell has no date
  EXPECT_EQ(view.Units[2]->DisplayText, G("2001年5月7日"));
  view.SetItemEditStatus(0, true);
  EXPECT_TRUE(view.Units[0]->AllowEdit);
  view.SetItemFormula(0, "BUTTON=pick");
  EXPECT_EQ(view.Units[0]->Formula, "BUTTON=pick");
}

TEST_F(TableHost, SetTextOnTheGridWritesOnlyTheShownText) {
  // The arguments are cell index, row, column alias and value. The write also marks the grid as
  // modified.
  view.SetGridColNumber(1, 0, "qty", 3.5);
  EXPECT_EQ(view.GetGridNumber(0, "QTY"), 3.5);
  // A count of rows in use, so a value in row 0 gives 1.
  EXPECT_EQ(view.GetGridMaxRow(), 1);
  EXPECT_TRUE(view.GetDetailTableModified());
  // Here the arguments are cell index, column, row and text. The number behind the text is
  // untouched, so the two can differ until the number is set again.
  view.SetText(1, 0, 0, "nine");
  EXPECT_EQ(view.GetGridText(0, "QTY"), "nine");
  EXPECT_EQ(view.GetGridNumber(0, "QTY"), 3.5);
  view.SetText(0, 0, 0, "plain");
  EXPECT_EQ(view.Units[0]->DisplayText, "plain");
  // For a plain cell too, SetText leaves the input text as it was; SetInputText is the counterpart
  // that changes just that one.
  EXPECT_EQ(view.Units[0]->InputText, "main");
  // Only the main grid's index reaches the grid.
  view.SetGridColNumber(0, 1, "QTY", 8);
  // Index 0 is a label, so both this call and the one before must have no effect on row 1.
  view.SetGridColText(0, 1, "NOTE", "n");
  EXPECT_EQ(view.GetGridNumber(1, "QTY"), 0);
  view.SetGridColText(1, 1, "NOTE", "n");
  EXPECT_EQ(view.GetGridText(1, "NOTE"), "n");
  EXPECT_EQ(view.GetGridFieldInputText(1, "I_NOTE"), "n");
  // A number already there stays with the no-overwrite setter.
  view.SetGridNoopColNumber(1, 0, "QTY", 9);
  EXPECT_EQ(view.GetGridNumber(0, "QTY"), 3.5);
  // Row 2 has no number yet, so the same setter writes its 9 there.
  view.SetGridNoopColNumber(1, 2, "QTY", 9);
  EXPECT_EQ(view.GetGridNumber(2, "QTY"), 9);
  // The text is taken as given and the date is stored beside it; the date is not formatted into
  // the cell.
  view.SetGridColText_Date(1, 3, "when", "d", EncodeDate(2001, 5, 7));
  EXPECT_EQ(view.GetGridText(3, "WHEN"), "d");
  EXPECT_EQ(grid->CellAt(2, 3)->Date, EncodeDate(2001, 5, 7));
  // The row remembered when the editor opened.
  grid->SavedCol = 0;
  // The overloads without a row argument use SavedRow, so it has to be set before they are called.
  grid->SavedRow = 1;
  EXPECT_EQ(view.GetGridFieldInputText("i_note"), "n");
  view.SetGridFieldValue_Number("i_num", 4);
  EXPECT_EQ(view.GetGridNumber(1, "QTY"), 4);
}

TEST_F(TableHost, SetInputTextRaisesTheCellChangeScript) {
  std::vector<std::string> seen;
  view.OnCellChange = [&](int x, int y, int z, const std::string& msg, const std::string& text) {
    seen.push_back(std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + "," + msg + "," + text);
  };
  // Cell 3 has an ONCELLCHANGE formula and raises the event; cell 0 has none and changes silently.
  view.SetInputText(3, "2");
  view.SetInputText(0, "3");
  ASSERT_EQ(seen.size(), 1u);
  // Cell index 3, then 0 and 0 since it is no grid cell, then the script from the formula and the
  // new text.
  EXPECT_EQ(seen[0], "3,0,0,recalc,2");
  EXPECT_EQ(view.Units[3]->InputText, "2");
  EXPECT_EQ(view.Units[3]->DisplayText, "");
  EXPECT_EQ(view.Units[0]->InputText, "3");
}

TEST_F(TableHost, ModifiedState) {
  view.SetModified(false);
  EXPECT_FALSE(view.ifModified());
  view.Units[1]->Modified = true;  // the grid alone
  // The grid's flag belongs to the detail table and does not count as a change of the main table.
  EXPECT_FALSE(view.GetMainTableModified());
  EXPECT_TRUE(view.GetDetailTableModified());
  EXPECT_TRUE(view.ifModified());
  view.SetModified(false);
  view.Units[2]->Modified = true;
  EXPECT_TRUE(view.GetMainTableModified());
  // The flag of cell 2 is still set; a view that cannot be edited just does not report it.
  view.CanEdit = false;
  EXPECT_FALSE(view.ifModified());
  // The flags can be set even while CanEdit is false.
  view.SetModified(true);
  for (int i = 0; i < view.UnitCount; ++i) EXPECT_TRUE(view.Units[i]->Modified);
}

TEST_F(TableHost, AliasToFieldMap) {
  EXPECT_EQ(view.Get_A_F_Field(G("单位")), "i_unit");
  EXPECT_EQ(view.Get_A_F_Field(G("计量单位")), "i_unit");
  // The name and specification column has no single field; the map answers with this mark instead.
  EXPECT_EQ(view.Get_A_F_Field(G("名称规格")), "~NAMENOTE~");
  // An alias the map does not know is returned unchanged, so a real field name can be passed
  // through it.
  EXPECT_EQ(view.Get_A_F_Field("i_pno2"), "i_pno2");
  view.A_F_Add("CODE", "i_code");
  EXPECT_EQ(view.Get_A_F_Field("code"), "code");  // no case folding in the map
  EXPECT_EQ(view.Get_A_F_Field("CODE"), "i_code");
  // The map holds nine entries plus CODE, so this adds A10 to A29 and fills it to its limit of 30.
  for (int i = view.A_F_Count; i < 30; ++i) view.A_F_Add("A" + std::to_string(i), "f");
  EXPECT_EQ(view.A_F_Count, 30);
  view.A_F_Add("LAST", "i_last");
  EXPECT_EQ(view.A_F_Count, 30);
  // The entry past the limit was dropped without an error, so the lookup returns the alias itself.
  EXPECT_EQ(view.Get_A_F_Field("LAST"), "LAST");
  view.A_F_Clear();
  // After clearing, even the default aliases come back as they are.
  EXPECT_EQ(view.Get_A_F_Field(G("单位")), G("单位"));
  view.A_F_Default();
  EXPECT_EQ(view.A_F_Count, 9);
}

TEST_F(TableHost, EditorValues) {
  view.TextEditor->NumericMode = false;  // last used on a text cell
  view.SetEditText("12.5kg");
  // The number at the start of the text counts and the unit after it is ignored; text that starts
  // with letters gives 0.
  EXPECT_EQ(view.GetCurEdit_Number(), 12.5);
  view.SetEditText("kg12");
  EXPECT_EQ(view.GetCurEdit_Number(), 0);
  // No cell was edited yet, so EditIndex is -1 and there is no cell to read from.
  EXPECT_EQ(view.GetCurUnitInputText(), "");
  view.EditIndex = 2;
  EXPECT_EQ(view.GetCurUnitInputText(), "later");
}

TEST_F(TableHost, SetAliasDotReachesCellsAndColumns) {
  // The alias of a grid column is found as well; the template gave this column a Dot of 2.
  view.SetAliasDot("qty", 3);
  EXPECT_EQ(grid->Columns[0].Dot, 3);
  view.SetAliasDot("name", 4);
  EXPECT_EQ(view.Units[0]->Dot, 4);
  EXPECT_EQ(view.Units[2]->Dot, 4);
}

TEST_F(TableTest, WithoutAGridTheGridOperationsGiveTheirEmptyValues) {
  ReadText(view, Tpl().Cell("标签", 0, 0, 50, 20, {"Alias=A"}).Text());
  // The text getter answers "0" without a grid, while the field getters below answer with an empty
  // string.
  EXPECT_EQ(view.GetGridText(0, "A"), "0");
  EXPECT_EQ(view.GetGridNumber(0, "A"), 0);
  EXPECT_EQ(view.GetGridMaxRow(), 0);
  EXPECT_EQ(view.GetGridFieldInputText("A"), "");
  EXPECT_EQ(view.GetGridFieldInputText(0, "A"), "");
  EXPECT_FALSE(view.GetDetailTableModified());
  // Cell 0 carries the alias A and index 0 is passed, yet the grid setters must not fall back to
  // it.
  view.SetGridColNumber(0, 0, "A", 5);
  view.SetGridFieldValue_Number("A", 5);
  EXPECT_EQ(view.Units[0]->Number, 0);
  EXPECT_EQ(view.GetPages(), 1);
  EXPECT_FALSE(view.SetCurPage());
}

// Adds a stored bill to the host template. The view finds the record by BillType and by the bill
// number in the cell with the field i_bno, which is cell 0.
class ReviewMark : public TableHost {
 protected:
  void SetUp() override {
    // Runs first because it reads the template whose cells the tests fill in.
    TableHost::SetUp();
    dbPath = (dir.path / "bills.sqlite").string();
    TDatabase::CreateDatabaseFile(Utf8ToGbk(dbPath));
    TDatabase db(Utf8ToGbk(dbPath));
    db.Open();
    db.ExecSQL("CREATE TABLE bills (i_btype VARCHAR(4), i_bno VARCHAR(20), i_chk VARCHAR(20))");
    // Two bills share the number B001 and differ in type, so a statement that left out the type
    // would change both.
    db.ExecSQL("INSERT INTO bills VALUES ('IN', 'B001', NULL)");
    db.ExecSQL("INSERT INTO bills VALUES ('OUT', 'B001', NULL)");
    view.Query->DatabaseName = Utf8ToGbk(dbPath);
    view.MainTableName = "bills";
    view.BillType = "IN";
  }
  // Reads with a query of its own, apart from the one the view uses. The record must exist. NULL
  // is returned as "<null>" so that it can be told from an empty string.
  std::string CheckOf(const std::string& type) {
    TQuery q;
    q.DatabaseName = Utf8ToGbk(dbPath);
    q.SQL = "SELECT i_chk FROM bills WHERE i_btype = :t";
    q.ParamByName("t").SetAsString(type);
    q.Open();
    return q.FieldByName("i_chk")->IsNull() ? "<null>" : q.FieldByName("i_chk")->AsString();
  }
  TempDir dir;
  std::string dbPath;
};

TEST_F(ReviewMark, SetsAndClearsTheStoredReviewer) {
  view.Units[0]->InputText = "B001";
  EXPECT_TRUE(view.SetCheckMan(G("张三")));
  EXPECT_EQ(CheckOf("IN"), G("张三"));
  EXPECT_EQ(CheckOf("OUT"), "<null>");
  // The name is also put into the cells with the alias 复核, here cell 4, as display and input text.
  EXPECT_EQ(view.Units[4]->DisplayText, G("张三"));
  EXPECT_EQ(view.Units[4]->InputText, G("张三"));
  EXPECT_TRUE(view.ClearCheckMan());
  // Clearing stores NULL again and not an empty string.
  EXPECT_EQ(CheckOf("IN"), "<null>");
  EXPECT_EQ(view.Units[4]->DisplayText, "");
  // A bill no longer stored still counts as done.
  view.Units[0]->InputText = "B404";
  view.SetAliasAllText(G("复核"), "x");
  // No record has the number B404, so the statement changes nothing, and the reviewer's cell is
  // emptied all the same.
  EXPECT_TRUE(view.ClearCheckMan());
  EXPECT_EQ(view.Units[4]->DisplayText, "");
}

TEST_F(ReviewMark, AnEmptyBillNumberRunsNoStatement) {
  view.Units[0]->InputText = "";
  view.Query->DatabaseName = Utf8ToGbk((dir.path / "none.sqlite").string());  // would fail if used
  // Without a bill number there is no record to mark, and the call still reports success.
  EXPECT_TRUE(view.SetCheckMan(G("张三")));
  EXPECT_TRUE(view.ClearCheckMan());
  EXPECT_EQ(view.Units[4]->DisplayText, "");
}

}  // namespace
}  // namespace quillo
