// The report view: its own template keys and reading, the mouse, and the host
// interface (values by alias, detail fields through the main grid).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cells/Mbignum.h"
#include "cells/Mgrid.h"
#include "platform/data/dataset.h"
#include "views/Customreport.h"
#include "viewtest.h"

namespace quillo {
namespace {

using testing_views::PrinterScope;
using testing_views::TempDir;
using testing_views::Tpl;

// The text goes through a stream that lives just for this call, so Read has to finish with it
// before returning. Tests can then feed template text to a view without a file on disk.
void ReadText(TViewBase& view, const std::string& text) {
  TMemoryStream s(text);
  view.Read(&s);
}

// Googletest builds a new fixture object for each test, so the view starts out untouched every
// time. The printer scope is declared first and therefore exists before the view is built and
// outlives it.
class ReportTest : public ::testing::Test {
 protected:
  PrinterScope printer;
  TCustomReport view;
};

TEST_F(ReportTest, ANewViewHasOnePageNoDataAndItsEditorsHidden) {
  EXPECT_EQ(view.Width(), 320);
  EXPECT_EQ(view.Height(), 280);
  EXPECT_EQ(view.PageCount, 1);
  EXPECT_EQ(view.CurPage, 1);
  EXPECT_FALSE(view.HasMainData);
  EXPECT_FALSE(view.HasDetailData);
  EXPECT_EQ(view.MainData(), nullptr);
  EXPECT_EQ(view.FirstDetailRecord, 0);
  EXPECT_EQ(view.LayoutCols, 1);
  EXPECT_EQ(view.LayoutRows, 1);
  EXPECT_EQ(view.LayoutLeft, 0);
  EXPECT_TRUE(view.CanEdit);
  EXPECT_EQ(view.CellButton->Caption(), "?");
  EXPECT_FALSE(view.CellButton->Visible());
  EXPECT_FALSE(view.DateEditor->Visible());
}

TEST_F(ReportTest, LayoutKeys) {
  struct Case {
    std::string key, value;
    std::function<void(TCustomReport&)> check;
  };
  // The row and column counts fall back to 1 when the value is zero, negative or no number, and a
  // leading blank is accepted. The offsets take the number at the front of the text, so "-2.25cm"
  // gives -2.25, a negative stays negative, and text without a number gives 0.
  const std::vector<Case> cases = {
      {"LayoutCols", "0", [](TCustomReport& v) { EXPECT_EQ(v.LayoutCols, 1); }},
      {"LayoutCols", "-3", [](TCustomReport& v) { EXPECT_EQ(v.LayoutCols, 1); }},
      {"LayoutCols", "4", [](TCustomReport& v) { EXPECT_EQ(v.LayoutCols, 4); }},
      {"LayoutRows", "x", [](TCustomReport& v) { EXPECT_EQ(v.LayoutRows, 1); }},
      {"LayoutRows", " 7", [](TCustomReport& v) { EXPECT_EQ(v.LayoutRows, 7); }},
      {"LayoutLeft", "1.5", [](TCustomReport& v) { EXPECT_EQ(v.LayoutLeft, 1.5); }},
      {"LayoutLeft", "-2.25cm", [](TCustomReport& v) { EXPECT_EQ(v.LayoutLeft, -2.25); }},
      {"LayoutTop", "abc", [](TCustomReport& v) { EXPECT_EQ(v.LayoutTop, 0); }},
      {"LayoutTop", "3e-1", [](TCustomReport& v) { EXPECT_DOUBLE_EQ(v.LayoutTop, 0.3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + "=" + c.value);
    TCustomReport v;
    // Set to 9 beforehand so that the 0 expected for "abc" has to come from the read and cannot be
    // a value nobody touched.
    v.LayoutTop = 9;
    ReadText(v, Tpl().Key(c.key, c.value).Text());
    c.check(v);
  }
}

TEST_F(ReportTest, ReadAloneForgetsTheOldMainGrid) {
  ReadText(view, Tpl().Grid(0, 0, 100, 100, 20, {{"Width=50"}}).Text());
  ASSERT_EQ(view.GridIndex, 0);
  ReadText(view, Tpl().Cell("标签", 0, 0, 10, 10, {"Formula=ONINIT=abc"}).Text());
  // A second Read appends its cells to the ones already there but looks for the main grid among
  // the new ones. The old grid still sits at index 0, yet MainGrid() gives null, so code that uses
  // it must check.
  EXPECT_EQ(view.GridIndex, -1);
  EXPECT_EQ(view.UnitCount, 2);  // the old grid cell is still there
  EXPECT_EQ(view.MainGrid(), nullptr);
}

TEST_F(ReportTest, PressOpensTheFirstReportCellThatAllowsEditing) {
  ReadText(view, Tpl()
                     .Cell("标签", 0, 0, 100, 40)
                     .Cell("标签", 10, 10, 60, 30, {"AllowEdit=True"})
                     .Text());
  // The point 20,20 lies in both cells. Cell 0 comes first but does not allow editing, so the
  // press passes it over and opens cell 1, even with the right button and Shift held.
  view.MouseDown(TMouseButton::mbRight, ssShift, 20, 20);
  EXPECT_EQ(view.EditIndex, 1);
  view.EditExit();
  // The point 90,35 is outside cell 1, which ends at 60,30. EditIndex stays at 1 after such a
  // press, so its value alone does not tell that an editor is open.
  view.MouseDown(TMouseButton::mbLeft, 0, 90, 35);  // only the cell that does not allow editing
  EXPECT_EQ(view.EditIndex, 1);
}

TEST_F(ReportTest, LoadingWhileEditingLeavesNoEditorOnAnOldCell) {
  TempDir dir;
  const std::string file = dir.File("r.txt", Tpl().Cell("标签", 0, 0, 10, 10).WithEnd());
  ReadText(view, Tpl().Cell("标签", 0, 0, 100, 40, {"AllowEdit=True", "Att=2"}).Text());
  view.SetEdit(0);
  ASSERT_EQ(view.EditIndex, 0);
  view.OpenFile(Utf8ToGbk(file));
  EXPECT_EQ(view.EditIndex, -1);
  EXPECT_FALSE(view.DateEditor->Visible());
  // Leaving the editor once the load has reset EditIndex must store nothing: an index still at 0
  // would let the date editor's value reach whichever cell is now first.
  view.EditExit();
  EXPECT_EQ(view.Units[0]->Date, 0);
}

// ---------------------------------------------------------------- values by alias

class ReportAlias : public ReportTest {
 protected:
  // The tests address these cells by position: 0 the label, 1 the grid, 2 the capital amount, 3
  // the label with alias "other". Adding or moving a cell here shifts those indexes.
  void SetUp() override {
    ReadText(view, Tpl()
                       .Cell("标签", 0, 0, 50, 20, {"Alias=sum", "InputText=old", "Dot=2", "Format=,"})
                       .Grid(0, 30, 300, 230, 20, {{"Width=100", "Alias=X"}}, {"Alias=SUM"})
                       .Cell("大写金额", 0, 240, 200, 260, {"Alias=Cap"})
                       .Cell("标签", 0, 270, 50, 290, {"Alias=other", "InputText=keep"})
                       .Text());
  }
};

TEST_F(ReportAlias, SettersChangeTheShownValueOfEveryMatchingCell) {
  // Aliases match without regard to case, so "Sum" reaches both "sum" and "SUM". Just the shown
  // text changes; the InputText of the cell stays as the template gave it.
  view.SetAliasText("Sum", "new");
  EXPECT_EQ(view.Units[0]->DisplayText, "new");
  EXPECT_EQ(view.Units[0]->InputText, "old");
  EXPECT_EQ(view.Units[1]->DisplayText, "new");  // the grid cell too
  EXPECT_EQ(view.Units[3]->DisplayText, "");

  view.SetAliasNum("sum", 1234.5);
  EXPECT_EQ(view.Units[0]->Number, 1234.5);
  EXPECT_EQ(view.Units[0]->DisplayText, "1234.50");  // the cell's Dot, not its Format
  EXPECT_EQ(view.Units[1]->DisplayText, "1235");      // the grid cell's own Dot 0
  // A zero is shown as an empty text, not as "0.00".
  view.SetAliasNum("sum", 0);
  EXPECT_EQ(view.Units[0]->DisplayText, "");
  EXPECT_EQ(view.Units[0]->InputText, "old");

  // Taken before the capital amounts are set, to prove that making such a text for a plain label
  // leaves no extra cell in the view.
  const int count = view.UnitCount;
  view.SetAliasBigMoney("OTHER", 123.45);
  EXPECT_EQ(view.Units[3]->DisplayText, TMBigNum::CapitalText(123.45));
  EXPECT_EQ(view.Units[3]->DisplayText, G("壹佰贰拾叁元肆角伍分"));
  EXPECT_EQ(view.Units[3]->Number, 123.45);
  EXPECT_EQ(view.Units[3]->InputText, "keep");
  EXPECT_EQ(view.UnitCount, count);
  view.SetAliasBigMoney("cap", 100);
  EXPECT_EQ(view.Units[2]->DisplayText, TMBigNum::CapitalText(100));
  EXPECT_FALSE(view.GetMainTableModified());  // none of them marks the report modified
}

TEST_F(ReportAlias, ModifiedStateAndFieldNames) {
  view.Units[0]->Field = "I_SUM";
  dynamic_cast<TMGrid*>(view.Units[1])->Columns[0].Field = "i_qty";
  // The second argument is a column and matters for a grid; a plain cell gives its own Field
  // whatever the column, here 5.
  EXPECT_EQ(view.GetFieldName(0, 5), "I_SUM");
  EXPECT_EQ(view.GetFieldName(1, 0), "i_qty");
  view.SetModified(false);
  view.Units[3]->Modified = true;
  EXPECT_TRUE(view.GetMainTableModified());
  EXPECT_TRUE(view.ifModified());
  // ifModified also needs CanEdit, while GetMainTableModified reports the bare state of the cells.
  // A locked report can thus hold a change and still answer false to ifModified.
  view.CanEdit = false;
  EXPECT_FALSE(view.ifModified());
  EXPECT_TRUE(view.GetMainTableModified());
}

// ---------------------------------------------------------------- detail fields through the grid

class ReportDetail : public ReportTest {
 protected:
  void SetUp() override {
    const std::string db = (dir.path / "d.sqlite").string();
    TDatabase::CreateDatabaseFile(Utf8ToGbk(db));
    TDatabase d(Utf8ToGbk(db));
    d.Open();
    d.ExecSQL("CREATE TABLE rows (id INTEGER PRIMARY KEY, i_note VARCHAR(20), i_num INTEGER)");
    d.ExecSQL("INSERT INTO rows VALUES (1, 'a', 10), (2, 'b', 20), (3, 'c', 30)");
    rows.DatabaseName = Utf8ToGbk(db);
    rows.TableName = "rows";
    rows.Open();
    ReadText(view, Tpl()
                       .Grid(0, 0, 200, 100, 20,
                             {{"Width=100", "Field=I_NOTE"}, {"Width=100", "Field=i_num", "Att=1"}})
                       .Text());
    grid = view.MainGrid();
    grid->UpdateVisibleRange();
    // The grid is filled by hand and not from the table: row 0 holds "a", row 2 holds "c", and row
    // 1 stays empty. The saved row 0 set below is the one that GridSetFieldValue uses when no row
    // is given.
    grid->SetRowFieldInputText(0, "i_note", "a");
    grid->SetRowFieldInputText(2, "i_note", "c");
    grid->SavedCol = 0;
    grid->SavedRow = 0;
  }
  // Kept out of SetUp so that a test can also run with no detail dataset. The record is not chosen
  // here; a test calls SetRecNo itself.
  void Attach() {
    view.DetailSource.DataSet = &rows;
    view.HasDetailData = true;
  }
  // Asks the database with a query of its own, so the answer is what was stored and not what the
  // open table holds in memory.
  std::string NoteOf(int id) {
    TQuery q;
    q.DatabaseName = rows.DatabaseName;
    q.SQL = "SELECT i_note FROM rows WHERE id = " + std::to_string(id);
    q.Open();
    return q.FieldByName("i_note")->AsString();
  }
  // Declared before the table, so it is destroyed after it and the folder outlasts the table
  // opened on the file inside.
  TempDir dir;
  TTable rows;
  TMGrid* grid = nullptr;
};

TEST_F(ReportDetail, WritesGoIntoTheCurrentDetailRecordOnlyWhenTheGridChanged) {
  Attach();
  rows.SetRecNo(2);
  // Record 2 holds "b", so a write would show. The comparison is with grid row 0, which already
  // has "a", and that alone stops it.
  view.GridSetFieldValue("i_note", "a");  // the grid already holds it: no write
  EXPECT_EQ(NoteOf(2), "b");
  view.GridSetFieldValue("I_note", "z");
  EXPECT_EQ(grid->GetRowFieldText(0, "I_NOTE"), "z");
  EXPECT_EQ(NoteOf(2), "z");
  // Another row of the grid, but the dataset's current record.
  view.GridSetFieldValue(2, "i_note", "y");
  EXPECT_EQ(grid->GetRowFieldText(2, "I_NOTE"), "y");
  // The row argument picks the grid row and does not move the dataset: grid row 2 took the text,
  // but record 2 was written and record 3 kept its "c".
  EXPECT_EQ(NoteOf(2), "y");
  EXPECT_EQ(NoteOf(3), "c");
  EXPECT_TRUE(view.GetDetailTableModified());
}

TEST_F(ReportDetail, TypedReadsOfTheCurrentRecord) {
  Attach();
  rows.SetRecNo(3);
  // The value comes from record 3 and not from the grid, whose saved row 0 holds "a".
  EXPECT_EQ(view.GridGetFieldString("i_note"), "c");
  // A read of the wrong kind does not convert: the integer 30 read as a string gives an empty
  // text, and a text read as a number gives 0. An unknown field gives an empty text as well.
  EXPECT_EQ(view.GridGetFieldString("i_num"), "");
  EXPECT_EQ(view.GridGetFieldNumber("i_num"), 30);
  EXPECT_EQ(view.GridGetFieldNumber("i_note"), 0);
  EXPECT_EQ(view.GridGetFieldString("missing"), "");
}

TEST_F(ReportDetail, WithoutADetailDatasetOnlyTheGridChanges) {
  rows.SetRecNo(1);
  view.GridSetFieldValue("i_note", "q");
  EXPECT_EQ(grid->GetRowFieldText(0, "I_NOTE"), "q");
  EXPECT_EQ(NoteOf(1), "a");
  // The reads do not fall back to the grid, although its row 0 now holds "q".
  EXPECT_EQ(view.GridGetFieldString("i_note"), "");
  EXPECT_EQ(view.GridGetFieldNumber("i_num"), 0);
  // Without a main grid nothing happens at all.
  TCustomReport plain;
  // This report has a cell on the same field and a dataset attached, so the missing grid is what
  // keeps the record from being written.
  ReadText(plain, Tpl().Cell("标签", 0, 0, 10, 10, {"Field=i_note"}).Text());
  plain.DetailSource.DataSet = &rows;
  plain.HasDetailData = true;
  plain.GridSetFieldValue("i_note", "w");
  plain.GridSetFieldValue(0, "i_note", "w");
  EXPECT_EQ(NoteOf(1), "a");
  EXPECT_FALSE(plain.GetDetailTableModified());
}

}  // namespace
}  // namespace quillo
