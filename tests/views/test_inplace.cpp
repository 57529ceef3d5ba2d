// In-place editing and navigation of both views: one editor over the edited
// cell by its value kind, commits through the cell's setters with their
// events and write-backs, the "?" button, totals, and the moves of Enter,
// Tab, the arrows, the page keys, the key sink and the scroll bar.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <string>
#include <tuple>
#include <vector>

#include "cells/Mgrid.h"
#include "datatest.h"
#include "edithelpers.h"
#include "platform/data/dataset.h"
#include "platform/base/datetime.h"
#include "platform/base/text.h"
#include "views/Customreport.h"
#include "views/Customtable.h"
#include "views/Digitedit.h"
#include "viewtest.h"

namespace quillo {
namespace {

using namespace testing_views;

// The editors open now: "text", "number", "date", "check", "memo", "amount".
std::string OpenEditors(TViewBase& v) {
  // Open is told differently by editor: the text editor counts as closed at width 0, the amount
  // editor when its widget is hidden, the others by Visible. The names are joined, so two editors
  // open at once give "text,date" and fail a comparison with one name. The cast is needed because
  // the check mark and the memo belong to the table view alone.
  std::string s;
  auto add = [&](const char* n) { s += (s.empty() ? "" : ",") + std::string(n); };
  if (v.TextEditor->width() > 0) add(v.TextEditor->NumericMode ? "number" : "text");
  if (!v.GridEditor->Widget()->isHidden()) add("amount");
  if (v.DateEditor->Visible()) add("date");
  if (auto* t = dynamic_cast<TCustomTable*>(&v)) {
    if (t->CheckEditor->Visible()) add("check");
    if (t->MemoEditor->Visible()) add("memo");
  }
  return s;
}

// Bounds of the open editor (left, top, width, height).
QRect OpenEditorRect(TViewBase& v) {
  // Takes the first open editor in a fixed order, which is enough as long as one is open at a
  // time; OpenEditors checks that. With none open the result is an empty rectangle.
  if (v.TextEditor->width() > 0) return v.TextEditor->geometry();
  if (!v.GridEditor->Widget()->isHidden())
    return {v.GridEditor->Left(), v.GridEditor->Top(), v.GridEditor->Width(), v.GridEditor->Height()};
  auto rect = [](const TWinControl& c) { return QRect(c.Left(), c.Top(), c.Width(), c.Height()); };
  if (v.DateEditor->Visible()) return rect(*v.DateEditor);
  if (auto* t = dynamic_cast<TCustomTable*>(&v)) {
    if (t->CheckEditor->Visible()) return rect(*t->CheckEditor);
    if (t->MemoEditor->Visible()) return rect(*t->MemoEditor);
  }
  return {};
}

// Sends the key to the amount editor when that is shown, otherwise to the text editor. Date, check
// mark and memo editors are not looked at, so this is meant for text, number and amount cells.
void Press(TViewBase& v, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  if (!v.GridEditor->Widget()->isHidden()) QTest::keyClick(v.GridEditor->Widget(), key, mods);
  else QTest::keyClick(v.TextEditor, key, mods);
}

// Records the views' events as texts "x,y,z,msg[,text]" (UTF-8).
struct Recorder {
  // One list for all events, so a test can check their order across kinds and also that an
  // unwanted one was not raised. Each entry starts with the name given on attaching and a colon,
  // as in "bn:0,0,0,pick".
  std::vector<std::string> calls;
  // The name is kept as a pointer, so it should be a literal. The returned handler also holds this
  // recorder's address.
  TCellEvent Event(const char* name) {
    return [this, name](int x, int y, int z, const std::string& msg) {
      calls.push_back(std::string(name) + ":" + std::to_string(x) + "," + std::to_string(y) + "," +
                      std::to_string(z) + "," + U(msg));
    };
  }
  TCellTextEvent TextEvent(const char* name) {
    return [this, name](int x, int y, int z, const std::string& msg, const std::string& text) {
      calls.push_back(std::string(name) + ":" + std::to_string(x) + "," + std::to_string(y) + "," +
                      std::to_string(z) + "," + U(msg) + "," + U(text));
    };
  }
};

template <class View>
class BothViews : public ::testing::Test {
 protected:
  // Declared before the view, so it is there when the view is built and is destroyed after it.
  PrinterScope printer;
  View view;
};
using ViewTypes = ::testing::Types<TCustomTable, TCustomReport>;
// Runs each typed test once for the table and once for the report. Inside those tests the members
// need "this->", since the base class depends on the view type.
TYPED_TEST_SUITE(BothViews, ViewTypes);

// The overload is chosen from the pointer type at compile time; the view itself is not looked at.
constexpr bool IsTable(const TCustomTable*) { return true; }
constexpr bool IsTable(const TCustomReport*) { return false; }

// ---------------------------------------------------------------- opening editors

TYPED_TEST(BothViews, OneEditorByValueKindOverTheCell) {
  // The editor follows from Att. The two views differ at 3 and 8: the report has no check mark or
  // memo editor and opens a text editor instead.
  struct Kind {
    int att;
    const char* table;
    const char* report;
  } kinds[] = {{0, "text", "text"},   {1, "number", "number"},   {2, "date", "date"},
               {3, "check", "text"},  {8, "memo", "text"},       {1010, "amount", "amount"},
               {7, "text", "text"}};
  Tpl t;
  for (int i = 0; i < 7; ++i)
    t.Cell("标签", 10, 10 + 30 * i, 110, 35 + 30 * i, {"AllowEdit=True", "Att=" + std::to_string(kinds[i].att)});
  LoadTemplate(this->view, t);
  const bool table = IsTable(&this->view);
  for (int i = 0; i < 7; ++i) {
    // Goes from one cell straight to the next without EditExit, so a single name in the result
    // proves that SetEdit closes the editor before it.
    this->view.SetEdit(i);
    const std::string kind = table ? kinds[i].table : kinds[i].report;
    EXPECT_EQ(OpenEditors(this->view), kind) << kinds[i].att;
    EXPECT_EQ(this->view.EditIndex, i);
    const int top = 10 + 30 * i;
    // The cell is 100 x 25 from (10, top). Text, number, date and memo editors start 2 pixels
    // inside but keep the full size. The check mark is 4 smaller each way, 96 x 21, and the amount
    // editor starts 1 pixel inside: for i = 5, top is 160 and the rectangle (11, 161, 100, 25).
    QRect want(12, top + 2, 100, 25);
    if (kind == "check") want = QRect(12, top + 2, 96, 21);
    if (kind == "amount") want = QRect(11, top + 1, 100, 25);
    EXPECT_EQ(OpenEditorRect(this->view), want) << kinds[i].att;
  }
  // Closing leaves none open and keeps the last edited cell.
  this->view.EditExit();
  EXPECT_EQ(OpenEditors(this->view), "");
  EXPECT_EQ(this->view.EditIndex, 6);
  // A negative index opens nothing and must not overwrite EditIndex. After closing, EditIndex
  // therefore does not tell whether an editor is open.
  this->view.SetEdit(-1);
  EXPECT_EQ(this->view.EditIndex, 6);
}

TYPED_TEST(BothViews, ReadOnlyByCellAndHost) {
  LoadTemplate(this->view, Tpl()
                               .Cell("标签", 10, 10, 110, 35, {"AllowEdit=True"})
                               .Cell("标签", 10, 40, 110, 65)
                               .Cell("标签", 10, 70, 110, 95, {"AllowEdit=True", "Att=2"})
                               .Cell("标签", 10, 100, 110, 125, {"Att=2"})
                               .Cell("标签", 10, 130, 110, 155, {"AllowEdit=True", "Att=1010"})
                               .Cell("标签", 10, 160, 110, 185, {"Att=1010"}));
  const TColor info = FromQColor(QApplication::palette().color(QPalette::ToolTipBase));
  for (bool canEdit : {true, false}) {
    this->view.CanEdit = canEdit;
    // The cells come in pairs of one kind: the even one allows editing, the one after it does not.
    for (int cell = 0; cell < 6; cell += 2) {
      for (int ro = 0; ro < 2; ++ro) {
        // Either side can lock a cell: with CanEdit off even the cells with AllowEdit are
        // read-only, and with it on AllowEdit decides.
        const bool readOnly = !canEdit || ro;
        SCOPED_TRACE(std::to_string(canEdit) + " " + std::to_string(cell + ro));
        this->view.SetEdit(cell + ro);
        if (cell == 0) {
          EXPECT_EQ(this->view.TextEditor->isReadOnly(), readOnly);
          // A locked text editor is shown in the tooltip background colour, so the user sees the
          // state.
          EXPECT_EQ(this->view.TextEditor->Color() == info, readOnly);
        } else if (cell == 2) {
          EXPECT_TRUE(this->view.DateEditor->Visible());
          // The date editor is locked by disabling it, but it stays visible so that the date can
          // still be read.
          EXPECT_EQ(this->view.DateEditor->Enabled(), !readOnly);
        } else {
          EXPECT_EQ(this->view.GridEditor->ReadOnly, readOnly);
        }
      }
    }
  }
}

TYPED_TEST(BothViews, NumberCellsRefuseExtraDecimalsTextCellsDoNot) {
  LoadTemplate(this->view, Tpl()
                               .Cell("标签", 10, 10, 110, 35, {"AllowEdit=True", "Att=1", "Dot=2"})
                               .Cell("标签", 10, 40, 110, 65, {"AllowEdit=True", "Dot=2"}));
  this->view.SetEdit(0);
  // Typed key by key, so the "4" as third decimal is refused while "1.23" before it stays.
  QTest::keyClicks(this->view.TextEditor, "1.234");
  EXPECT_EQ(this->view.TextEditor->Text(), "1.23");
  // The same editor is used again for a text cell that also has Dot=2. The numeric mode must be
  // gone by now, or "4" and "x" would be refused. This call also commits 1.23 to the first cell.
  this->view.SetEdit(1);
  QTest::keyClicks(this->view.TextEditor, "1.234x");
  EXPECT_EQ(this->view.TextEditor->Text(), "1.234x");
  this->view.EditExit();
  EXPECT_EQ(this->view.Units[0]->Number, 1.23);
  EXPECT_EQ(this->view.Units[1]->InputText, "1.234x");
}

TYPED_TEST(BothViews, ANumberCellWithAnInvalidTextKeepsIt) {
  LoadTemplate(this->view, Tpl()
                               .Cell("标签", 10, 10, 110, 35, {"AllowEdit=True", "Att=1", "InputText=5"})
                               .Cell("标签", 10, 40, 110, 65, {"AllowEdit=True", "Att=1", "InputText=abc"}));
  this->view.SetEdit(0);
  this->view.SetEdit(1);
  // A stored text goes into the editor even if it is no number; the numeric check applies to what
  // is typed afterwards.
  EXPECT_EQ(this->view.TextEditor->Text(), "abc");  // not the 5 of the cell before
  EXPECT_TRUE(this->view.TextEditor->NumericMode);
  // Puts the cursor at the end, so that an accepted "d" would give "abcd".
  this->view.TextEditor->setCursorPosition(3);
  QTest::keyClicks(this->view.TextEditor, "d");
  EXPECT_EQ(this->view.TextEditor->Text(), "abc");
  this->view.EditExit();
  EXPECT_EQ(this->view.Units[1]->InputText, "abc");
  EXPECT_EQ(this->view.Units[0]->InputText, "5");
}

TYPED_TEST(BothViews, TheButtonOfACellWithAButtonItem) {
  LoadTemplate(this->view, Tpl()
                               .Cell("标签", 10, 10, 110, 35, {"AllowEdit=True", "Formula=BUTTON=pick"})
                               .Cell("标签", 10, 50, 25, 75, {"AllowEdit=True", "Formula=BUTTON=x", "InputText=keep"}));
  Recorder rec;
  this->view.OnBnClick = rec.Event("bn");
  this->view.SetEdit(0);
  TButton& b = *this->view.CellButton;
  EXPECT_TRUE(b.Visible());
  // The button is 20 wide at the right edge of the cell and as high as the cell: 110 - 20 = 90.
  // The text editor gives up the same width, 100 - 20 = 80.
  EXPECT_EQ(QRect(b.Left(), b.Top(), b.Width(), b.Height()), QRect(90, 10, 20, 25));
  EXPECT_EQ(this->view.TextEditor->geometry(), QRect(12, 12, 80, 25));
  b.Click();
  // The message is what follows "BUTTON=" in the formula.
  EXPECT_EQ(rec.calls, std::vector<std::string>{"bn:0,0,0,pick"});

  // A cell 15 pixels wide: the button takes it all, the text editor counts as closed.
  this->view.SetEdit(1);
  EXPECT_TRUE(this->view.CellButton->Visible());
  EXPECT_EQ(this->view.CellButton->Width(), 15);
  EXPECT_EQ(this->view.TextEditor->width(), 0);
  // The second cell leaves 15 - 15 = 0 pixels for the text editor. Since width 0 means closed, the
  // commit must not take its text, and "keep" survives.
  this->view.TextEditor->SetText("changed");
  this->view.EditExit();
  EXPECT_EQ(this->view.Units[1]->InputText, "keep");
  EXPECT_FALSE(this->view.CellButton->Visible());
}

TEST(TableButton, EnterInAnEmptyEditorAndCtrlF1PressTheButton) {
  PrinterScope printer;
  TCustomTable view;
  LoadTemplate(view, Tpl().Cell("标签", 10, 10, 110, 35, {"AllowEdit=True", "Formula=BUTTON=pick"}));
  Recorder rec;
  view.OnBnClick = rec.Event("bn");
  view.SetEdit(0);
  // While the editor is empty, Enter and Tab press the button instead of moving on. Ctrl+F1
  // presses it too, which makes three equal events.
  Press(view, Qt::Key_Return);
  Press(view, Qt::Key_Tab);
  Press(view, Qt::Key_F1, Qt::ControlModifier);
  EXPECT_EQ(rec.calls, std::vector<std::string>(3, "bn:0,0,0,pick"));
  EXPECT_EQ(OpenEditors(view), "text");  // stays open
  QTest::keyClicks(view.TextEditor, "a");
  Press(view, Qt::Key_Return);  // with a text: moves on (here: nowhere)
  EXPECT_EQ(rec.calls.size(), 3u);
  EXPECT_EQ(OpenEditors(view), "");
  EXPECT_EQ(view.Units[0]->InputText, "a");
}

// ---------------------------------------------------------------- committing

TEST(TableCommit, ASingleCellRaisesItsCellChangeItem) {
  PrinterScope printer;
  TCustomTable view;
  LoadTemplate(view, Tpl()
                         .Cell("标签", 10, 10, 110, 35, {"AllowEdit=True", "InputText=1", "Formula=ONCELLCHANGE=abc"})
                         .Cell("标签", 10, 40, 110, 65, {"AllowEdit=True", "InputText=q"}));
  Recorder rec;
  view.OnCellChange = rec.TextEvent("change");
  // No cell here asks for a total; the handler is attached to show that a plain change raises
  // none.
  view.OnTotal = rec.TextEvent("total");
  view.SetEdit(0);
  EXPECT_EQ(view.TextEditor->Text(), "1");
  // The commit compares with the text the cell had, so opening and leaving a cell without a change
  // raises no event.
  view.EditExit();  // unchanged: nothing
  EXPECT_TRUE(rec.calls.empty());
  view.SetEdit(0);
  view.TextEditor->SetText("2");
  view.EditExit();
  // The message is the text after "ONCELLCHANGE=", followed by the new cell text.
  EXPECT_EQ(rec.calls, std::vector<std::string>{"change:0,0,0,abc,2"});
  EXPECT_EQ(view.Units[0]->InputText, "2");
  EXPECT_EQ(view.TextEditor->width(), 0);
  // A cell without the item changes without an event.
  view.SetEdit(1);
  view.TextEditor->SetText("r");
  view.EditExit();
  EXPECT_EQ(view.Units[1]->InputText, "r");
  EXPECT_EQ(rec.calls.size(), 1u);
}

TEST(TableCommit, GridCellEventsCarryColumnAndAbsoluteRow) {
  PrinterScope printer;
  TCustomTable view;
  LoadTemplate(view, Tpl().Grid(10, 10, 310, 110, 20,
                                {{"Width=100"}, {"Width=100"}, {"Width=100", "Formula=ONCELLCHANGE=item"}}));
  Recorder rec;
  view.OnGridEnter = rec.Event("enter");
  view.OnCellChange = rec.TextEvent("change");
  TMGrid& g = *view.MainGrid();
  // CurRow counts from the first row shown, TopRow is the number of that row. Row 3 on screen is
  // therefore row 10 + 3 = 13 of the grid, and the events and CellAt use 13.
  g.TopRow = 10;
  g.CurCol = 2;
  g.CurRow = 3;
  view.SetEdit(0);
  EXPECT_EQ(rec.calls, std::vector<std::string>{"enter:0,2,13,"});
  // The same 2 pixel inset as for a single cell, with the size taken from the borders of the grid
  // cell.
  EXPECT_EQ(OpenEditorRect(view),
            QRect(g.ColLeft(2) + 2, g.RowTop(3) + 2, g.ColRight(2) - g.ColLeft(2), g.RowBottom(3) - g.RowTop(3)));
  view.TextEditor->SetText("x");
  view.EditExit();
  EXPECT_EQ(rec.calls.back(), "change:0,2,13,item,x");
  EXPECT_EQ(g.CellAt(2, 13)->InputText, "x");
  // Writing to row 13 must extend the used rows to at least 14, as rows count from 0.
  EXPECT_GE(g.UsedRows, 14);
}

TEST(TableCommit, AmountColumnsChangeTotalsWithoutCellChange) {
  PrinterScope printer;
  TCustomTable view;
  // Two total cells name the same column, so both have to be filled. They ask for I_SUM while the
  // column's field is i_sum, so the match ignores case. The grid comes last and is unit 2.
  LoadTemplate(view, Tpl()
                         .Cell("标签", 10, 200, 110, 225, {"Formula=ONTOTAL=I_SUM"})
                         .Cell("标签", 10, 230, 110, 255, {"Formula=ONTOTAL=I_SUM"})
                         .Grid(10, 10, 310, 110, 20,
                               {{"Width=100", "Att=1010", "Field=i_sum", "Dot=2", "Formula=ONCELLCHANGE=no"}}));
  Recorder rec;
  view.OnCellChange = rec.TextEvent("change");
  view.OnTotal = rec.TextEvent("total");
  TMGrid& g = *view.MainGrid();
  // The column is summed again after each commit: first 12.5, then 12.5 + 7 = 19.5.
  for (auto [row, amount] : {std::pair{0, 12.5}, std::pair{1, 7.0}}) {
    g.CurCol = 0;
    g.CurRow = row;
    view.SetEdit(2);
    ASSERT_EQ(OpenEditors(view), "amount");
    view.GridEditor->SetValue(amount);
    view.EditExit();
  }
  EXPECT_EQ(g.CellAt(0, 1)->Number, 7);
  for (int i : {0, 1}) {
    EXPECT_EQ(view.Units[i]->Number, 19.5);
    // The decimals of the amount column are carried over to the total cell, which has no Dot of
    // its own.
    EXPECT_EQ(view.Units[i]->Dot, 2);
  }
  // One event for each total cell and commit, four in all, with the index of the total cell as
  // third number. The column's own ONCELLCHANGE item must not show up among them.
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"total:0,0,0,I_SUM,12.5", "total:0,0,1,I_SUM,12.5",
                                                 "total:0,0,0,I_SUM,19.5", "total:0,0,1,I_SUM,19.5"}));
}

TEST(TableCommit, CheckMarksMemosAndDates) {
  PrinterScope printer;
  TCustomTable view;
  LoadTemplate(view, Tpl()
                         .Cell("标签", 10, 10, 110, 35, {"AllowEdit=True", "Att=3", "InputText=x"})
                         .Cell("标签", 10, 40, 110, 65, {"AllowEdit=True", "Att=3"})
                         .Cell("标签", 10, 70, 110, 95, {"AllowEdit=True", "Att=8", "InputText=a"})
                         .Cell("标签", 10, 100, 110, 125, {"AllowEdit=True", "Att=2"})
                         .Cell("标签", 10, 130, 110, 155, {"AllowEdit=True", "Att=2"}));
  // Check marks: any text opens checked; leaving writes the mark.
  view.SetEdit(0);
  EXPECT_TRUE(view.CheckEditor->Checked());
  view.EditExit();
  // Leaving writes the mark even though nobody clicked, so the "x" is replaced by the usual sign.
  EXPECT_EQ(view.Units[0]->InputText, G("√"));
  view.SetEdit(1);
  EXPECT_FALSE(view.CheckEditor->Checked());
  view.CheckEditor->SetChecked(true);
  view.EditExit();
  EXPECT_EQ(view.Units[1]->InputText, G("√"));
  view.SetEdit(1);
  view.CheckEditor->SetChecked(false);
  view.EditExit();
  EXPECT_EQ(view.Units[1]->InputText, "");
  // The memo.
  view.SetEdit(2);
  EXPECT_EQ(view.MemoEditor->Text(), "a");
  view.MemoEditor->SetText("b\r\nc");
  view.EditExit();
  EXPECT_EQ(view.Units[2]->InputText, "b\r\nc");
  // Dates: a zero date keeps what the editor showed last and, unchanged, writes nothing.
  const TDateTime today = static_cast<TDateTime>(static_cast<long long>(Now()));
  view.SetEdit(3);
  EXPECT_EQ(view.DateEditor->Date(), today);
  // EditStartDate remembers what the editor showed on opening. Leaving with the same date counts
  // as unchanged, so a cell without a date stays at 0 rather than taking today's.
  EXPECT_EQ(view.EditStartDate, today);
  view.EditExit();
  EXPECT_EQ(view.Units[3]->Date, 0);
  view.Units[4]->Date = EncodeDate(2001, 5, 7);
  view.SetEdit(4);
  EXPECT_EQ(view.DateEditor->Date(), EncodeDate(2001, 5, 7));
  view.DateEditor->SetDate(EncodeDate(2002, 1, 2));
  view.EditExit();
  EXPECT_EQ(view.Units[4]->Date, EncodeDate(2002, 1, 2));
  view.SetEdit(3);
  // The editor still shows the date committed in the other cell. It is taken as the start date
  // again, so the cell without a date is still not written.
  EXPECT_EQ(view.DateEditor->Date(), EncodeDate(2002, 1, 2));
  view.EditExit();
  EXPECT_EQ(view.Units[3]->Date, 0);
}

class ReportData : public ::testing::Test {
 public:
  // Builds a fresh database with two main records without a date and the wanted number of detail
  // records. In record i both d_seq and d_num are i and d_twice is 0, so a test can tell from a
  // value which record it hit. With 0 the detail table exists but is empty.
  void Open(int detailRecords) {
    std::string sql =
        "CREATE TABLE main (m_no VARCHAR(10), m_when DATE);"
        "INSERT INTO main VALUES ('M1', NULL), ('M2', NULL);"
        "CREATE TABLE detail (d_seq INTEGER, d_num FLOAT, d_twice FLOAT);";
    for (int i = 1; i <= detailRecords; ++i)
      sql += "INSERT INTO detail VALUES (" + std::to_string(i) + ", " + std::to_string(i) + ", 0);";
    db = NewDatabase(sql);
    main.DatabaseName = db;
    main.TableName = "main";
    main.Open();
    detail.DatabaseName = db;
    detail.TableName = "detail";
    detail.Open();
  }
  PrinterScope printer;
  std::string db;
  TCustomReport view;
  TTable main, detail;
};

TEST_F(ReportData, ACommittedCellValueGoesIntoItsMainField) {
  Open(0);
  LoadTemplate(view, Tpl()
                         .Cell("标签", 10, 10, 110, 35,
                               {"AllowEdit=True", "Field=m_no", "InputText=1", "Formula=ONCELLCHANGE=abc"})
                         .Cell("标签", 10, 40, 110, 65, {"Field=m_no"})
                         .Cell("标签", 10, 70, 110, 95, {"AllowEdit=True", "Field=m_when", "Att=2"}));
  // The main table has to be attached before editing, as the commit writes to its current record.
  view.SetMainData(&main);
  Recorder rec;
  view.OnCellChange = rec.TextEvent("change");
  view.SetEdit(0);
  view.TextEditor->SetText("2");
  view.EditExit();
  // A single cell of a report has -1 as second number, where the table view gives 0.
  EXPECT_EQ(rec.calls, std::vector<std::string>{"change:0,-1,0,abc,2"});
  // Only the current record is written; M2 must stay as it was.
  EXPECT_EQ(Rows(db, "SELECT m_no FROM main"), (TRows{{"2"}, {"M2"}}));
  // Without AllowEdit the cell changes but the field does not.
  view.SetEdit(1);
  view.TextEditor->SetText("3");
  view.EditExit();
  EXPECT_EQ(view.Units[1]->InputText, "3");
  EXPECT_EQ(Rows(db, "SELECT m_no FROM main"), (TRows{{"2"}, {"M2"}}));
  // A zero date takes the date the editor shows, also into the field.
  view.DateEditor->SetDate(EncodeDate(2003, 5, 7));
  view.SetEdit(2);
  view.EditExit();
  EXPECT_EQ(view.Units[2]->Date, EncodeDate(2003, 5, 7));
  EXPECT_EQ(Rows(db, "SELECT m_when FROM main"), (TRows{{"2003-5-7"}, {"<null>"}}));
}

TEST_F(ReportData, DoubleClickOnAnyEditor) {
  Open(0);
  LoadTemplate(view, Tpl()
                         .Cell("标签", 10, 10, 110, 35, {"AllowEdit=True"})
                         .Grid(10, 50, 310, 150, 20, {{"Width=100", "Att=1010"}}));
  Recorder rec;
  view.OnVDblClick = rec.TextEvent("dbl");
  // A value that nothing else here would give, so the 7 in the events proves that they carry the
  // first detail record.
  view.FirstDetailRecord = 7;
  view.SetEdit(0);
  QTest::mouseDClick(view.TextEditor, Qt::LeftButton);
  view.SetEdit(1);
  QTest::mouseDClick(view.GridEditor->Widget(), Qt::LeftButton);
  // No cell of this template opens the date editor, so its handler is called directly. It must
  // report the same as the two real double clicks.
  view.DateEditor->OnDblClick();
  EXPECT_EQ(rec.calls, std::vector<std::string>(3, "dbl:1,7,0,,"));
}

// ---------------------------------------------------------------- moving on

// Cells with tab orders; each allows editing unless its entry is negative.
Tpl TabCells(std::initializer_list<int> orders) {
  // A negative entry gives a cell with the positive order and no AllowEdit: -3 becomes TabOrder=3.
  // The cells are stacked 30 pixels apart in the order of the list.
  Tpl t;
  int i = 0;
  for (int order : orders) {
    // Both lists are named variables because an initializer_list does not own its strings. Named
    // here, they live until the end of the loop body, so the one chosen below is still valid
    // inside the call to Cell.
    std::initializer_list<std::string> editable = {"AllowEdit=True", "TabOrder=" + std::to_string(order)};
    std::initializer_list<std::string> fixed = {"TabOrder=" + std::to_string(-order)};
    t.Cell("标签", 10, 10 + 30 * i, 110, 35 + 30 * i, order >= 0 ? editable : fixed);
    ++i;
  }
  return t;
}

TYPED_TEST(BothViews, EnterAndTabGoOnInTabOrder) {
  const bool table = IsTable(&this->view);
  // The table goes to the smallest order greater than the present one, the report to exactly the
  // next number. With orders 1, 2, 4 and the start at 2, the table opens the cell with 4, while
  // the report finds no 3 and closes. Equal orders are not greater, so the second of two equal
  // cells is not reached from the first.
  struct Case {
    const char* what;
    std::initializer_list<int> orders;
    int from;
    int table, report;  // the cell edited afterwards, -1 none open
  } cases[] = {
      {"gap in the orders", {1, 2, 4}, 1, 2, -1},
      {"next order", {1, 2, 3}, 1, 2, 2},
      {"the first of equal orders", {2, 3, 3}, 0, 1, 1},
      {"from the first of equal orders", {2, 3, 3}, 1, -1, -1},
      {"from the second of equal orders", {2, 3, 3}, 2, -1, -1},
      {"the last order", {1, 2}, 1, -1, -1},
      {"smallest greater editable one", {1, 5, 4, 9}, 0, 2, -1},
  };
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Tab}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (key == Qt::Key_Tab ? " (Tab)" : ""));
      // Loaded anew for each case, so no text or open editor is left from the case before.
      LoadTemplate(this->view, TabCells(c.orders));
      this->view.SetEdit(c.from);
      QTest::keyClicks(this->view.TextEditor, "v");
      Press(this->view, key);
      EXPECT_EQ(this->view.Units[c.from]->InputText, "v");  // committed first
      const int want = table ? c.table : c.report;
      EXPECT_EQ(OpenEditors(this->view), want < 0 ? "" : "text");
      // EditIndex keeps its old value when the editor closes, so it is compared only if a cell
      // should be open.
      if (want >= 0) {
        EXPECT_EQ(this->view.EditIndex, want);
      }
    }
  }
}

TYPED_TEST(BothViews, TheNextCellOpensEvenWhenItDoesNotAllowEditing) {
  // The third cell has order 3 but no AllowEdit. The move does not skip it; it opens for reading.
  LoadTemplate(this->view, TabCells({1, 2, -3}));
  this->view.SetEdit(1);
  Press(this->view, Qt::Key_Return);
  EXPECT_EQ(this->view.EditIndex, 2);
  EXPECT_EQ(OpenEditors(this->view), "text");
  EXPECT_TRUE(this->view.TextEditor->isReadOnly());
}

TYPED_TEST(BothViews, EveryReportedKeyInASingleCellMovesOn) {
  // A single cell has no rows or pages to move through, so even Up, Page Up and Home lead forward
  // to the next tab order.
  for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End}) {
    LoadTemplate(this->view, TabCells({1, 2}));
    this->view.SetEdit(0);
    Press(this->view, key);
    EXPECT_EQ(this->view.EditIndex, 1) << key;
    EXPECT_EQ(OpenEditors(this->view), "text") << key;
  }
  // Left at the start and Right at the end likewise.
  LoadTemplate(this->view, TabCells({1, 2, 3}));
  this->view.SetEdit(0);
  this->view.TextEditor->SetText("ab");
  // Right moves the cursor inside the text until it is at the end. Placed there, the key is
  // reported and leaves the cell.
  this->view.TextEditor->setCursorPosition(2);
  Press(this->view, Qt::Key_Right);
  EXPECT_EQ(this->view.EditIndex, 1);
  Press(this->view, Qt::Key_Left);
  // Left goes forward too, from the second cell to the third and not back to the first. The second
  // cell is empty, so its cursor is at the start already.
  EXPECT_EQ(this->view.EditIndex, 2);
}

// A grid of three columns (the middle one not editable), five rows shown,
// then a text cell after it in tab order.
Tpl GridThenCell() {
  // The grid is unit 0 and the text cell unit 1. A height of 100 with rows of 20 gives the five
  // rows shown.
  return Tpl()
      .Grid(10, 10, 310, 110, 20, {{"Width=100"}, {"Width=100", "AllowEdit=False"}, {"Width=100"}},
            {"TabOrder=1"})
      .Cell("标签", 10, 200, 110, 225, {"AllowEdit=True", "TabOrder=2"});
}

TEST(TableGrid, EnterWalksTheEditableColumnsAndScrollsPastTheLastRowShown) {
  PrinterScope printer;
  TCustomTable view;
  LoadTemplate(view, GridThenCell());
  TMGrid& g = *view.MainGrid();
  ASSERT_EQ(g.VisibleRows, 5);
  // Starts in the last row shown, so that leaving the last column has to scroll.
  g.CurCol = 0;
  g.CurRow = 4;
  view.SetEdit(0);
  Press(view, Qt::Key_Return);
  EXPECT_EQ(view.EditIndex, 0);
  EXPECT_EQ(g.CurCol, 2);  // the column that does not allow editing is passed over
  QTest::keyClicks(view.TextEditor, "v");
  Press(view, Qt::Key_Return);
  // The commit must come before the scrolling. After it, the same screen row 4 stands for grid row
  // 5, and the text would land one row too low.
  EXPECT_EQ(g.CellAt(2, 4)->InputText, "v");  // stored in the row it was typed in
  EXPECT_EQ(g.TopRow, 1);
  EXPECT_EQ(view.ScrollBar->Position(), 1);
  EXPECT_EQ(g.CurCol, 0);
  // The row on screen stays 4 while TopRow went from 0 to 1, so editing goes on in grid row 1 + 4
  // = 5.
  EXPECT_EQ(g.CurRow, 4);
  EXPECT_EQ(view.EditIndex, 0);
  EXPECT_EQ(OpenEditors(view), "text");
  EXPECT_EQ(OpenEditorRect(view).top(), g.RowTop(4) + 2);
}

TEST(TableGrid, EnterInTheLastRowLeavesTheGrid) {
  PrinterScope printer;
  TCustomTable view;
  LoadTemplate(view, GridThenCell());
  TMGrid& g = *view.MainGrid();
  g.TopRow = g.RowCount - g.VisibleRows;  // 495: the last row is 499
  // Keeps the scroll bar in step with TopRow, which was set directly.
  view.ScrollBar->SetPosition(g.TopRow);
  g.CurCol = 2;
  g.CurRow = 4;
  view.SetEdit(0);
  Press(view, Qt::Key_Return);
  // From the last column of row 495 + 4 = 499 there is nothing left to scroll to, so Enter goes on
  // to the next tab order.
  EXPECT_EQ(view.EditIndex, 1);
  EXPECT_EQ(OpenEditors(view), "text");
}

TEST(TableGrid, ArrowsMoveWithinTheGridAndOtherKeysStay) {
  PrinterScope printer;
  TCustomTable view;
  LoadTemplate(view, GridThenCell());
  TMGrid& g = *view.MainGrid();
  g.CurCol = 0;
  g.CurRow = 3;
  view.SetEdit(0);
  // Right at the end of the text.
  view.TextEditor->SetText("ab");
  view.TextEditor->setCursorPosition(2);
  Press(view, Qt::Key_Right);
  // The arrows stop at the middle column although it does not allow editing; Enter would pass over
  // it.
  EXPECT_EQ(g.CurCol, 1);
  EXPECT_EQ(g.CellAt(0, 3)->InputText, "ab");
  Press(view, Qt::Key_Down);
  EXPECT_EQ(g.CurRow, 4);
  Press(view, Qt::Key_Down);  // past the last row shown: scrolls
  EXPECT_EQ(g.TopRow, 1);
  EXPECT_EQ(view.ScrollBar->Position(), 1);
  Press(view, Qt::Key_Up);
  EXPECT_EQ(g.CurRow, 3);
  // Unlike in a single cell, these keys do nothing in the grid of a table: the same cell stays
  // open and the editor is not closed.
  for (Qt::Key key : {Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown}) {
    Press(view, key);
    EXPECT_EQ(view.EditIndex, 0) << key;
    EXPECT_EQ(OpenEditors(view), "text") << key;
    EXPECT_EQ(g.CurRow, 3) << key;
    EXPECT_EQ(g.CurCol, 1) << key;
  }
  // Left at the start of the text (two presses: the first records the start).
  view.TextEditor->setCursorPosition(0);
  Press(view, Qt::Key_Left);
  Press(view, Qt::Key_Left);
  EXPECT_EQ(g.CurCol, 0);
}

TEST(TableGrid, TheScrollBarCommitsAndScrolls) {
  PrinterScope printer;
  TCustomTable view;
  LoadTemplate(view, GridThenCell());
  TMGrid& g = *view.MainGrid();
  // The largest position is the top row at which the last row is just visible: 500 - 5 = 495.
  EXPECT_EQ(view.ScrollBar->Max(), g.RowCount - g.VisibleRows);
  g.CurCol = 0;
  g.CurRow = 1;
  view.SetEdit(0);
  view.TextEditor->SetText("w");
  // Set on the Qt scroll bar itself, so the view learns of it as it would from the user's hand.
  static_cast<QScrollBar*>(view.ScrollBar->Widget())->setValue(3);  // the user moves it
  // Stored in row 1, where it was typed. Committed after the scrolling it would have gone to row 3
  // + 1 = 4.
  EXPECT_EQ(g.CellAt(0, 1)->InputText, "w");
  EXPECT_EQ(g.TopRow, 3);
  EXPECT_EQ(OpenEditors(view), "");
}

TEST(TableKeys, TheKeyFilterKeepsEditingKeysFromTheHost) {
  PrinterScope printer;
  TCustomTable view;
  std::vector<int> seen;
  TCustomControl* sender = nullptr;
  view.OnKeyDown = [&](TCustomControl* s, uint16_t& key, TShiftState) {
    seen.push_back(key);
    sender = s;
  };
  // These codes are held back. Note that 67, 86 and 88 appear a second time with 32 added, as 99,
  // 118 and 120, while neighbours such as 65 and 98 must get through below.
  for (uint16_t key : {37, 38, 39, 40, 45, 46, 67, 86, 88, 99, 118, 120}) {
    uint16_t k = key;
    view.KeyDown(k, 0);
  }
  EXPECT_TRUE(seen.empty());
  for (uint16_t key : {113, 65, 13, 98}) {
    uint16_t k = key;
    view.KeyDown(k, 0);
  }
  EXPECT_EQ(seen, (std::vector<int>{113, 65, 13, 98}));
  EXPECT_EQ(sender, &view);
  // Through the key sink, as a host that focuses it sees them.
  seen.clear();
  bool up = false;
  view.OnKeyUp = [&](TCustomControl*, uint16_t&, TShiftState) { up = true; };
  // A key click sends a press and a release. Down is held back, F2 arrives as 113, and the release
  // of neither reaches OnKeyUp.
  QTest::keyClick(view.KeySink->Widget(), Qt::Key_Down);
  QTest::keyClick(view.KeySink->Widget(), Qt::Key_F2);
  EXPECT_EQ(seen, std::vector<int>{113});
  EXPECT_FALSE(up);
}

TEST_F(ReportData, GridMovesStayOnThePageAndPageKeysTurnIt) {
  Open(12);
  LoadTemplate(view, Tpl()
                         .Grid(10, 10, 310, 110, 20,
                               {{"Width=100", "Field=d_seq", "Att=1"},
                                {"Width=100", "Field=d_num", "Alias=NUM", "Att=1"},
                                {"Width=100", "Field=d_twice", "Att=1", "Formula=DATA=ITEM(NUM)*2"}},
                               {"TabOrder=1"})
                         .Cell("标签", 10, 200, 110, 225, {"AllowEdit=True", "TabOrder=2"}));
  view.SetDetailData(&detail);
  // The detail table is attached first; DataInit and GetData then fill the grid, which starts on
  // page 1.
  view.DataInit();
  view.GetData();
  TMGrid& g = *view.MainGrid();
  ASSERT_EQ(view.CurPage, 1);
  g.CurCol = 1;
  // Row 2 of the first page is the third record, the one with d_seq 3.
  g.CurRow = 2;
  view.SetEdit(0);
  view.TextEditor->SetText("99");
  // The commit has to come before the page turns, or 99 would go into a record of page 2. The
  // computed column is written along with it: 99 * 2 = 198.
  Press(view, Qt::Key_PageDown);
  EXPECT_EQ(view.CurPage, 2);
  EXPECT_EQ(OpenEditors(view), "");
  // Written into the record of the row it was typed in, with its computed column.
  EXPECT_EQ(Rows(db, "SELECT d_num, d_twice FROM detail WHERE d_seq = 3"), (TRows{{"99", "198"}}));
  // Makes sure that no second record received the value during the turn.
  EXPECT_EQ(Rows(db, "SELECT count(*) FROM detail WHERE d_num = 99"), (TRows{{"1"}}));
}

TEST_F(ReportData, EnterStaysOnThePageOfTheGrid) {
  Open(12);
  LoadTemplate(view, Tpl()
                         .Grid(10, 10, 220, 110, 20, {{"Width=100", "Field=d_seq"}, {"Width=100", "Field=d_num"}},
                               {"TabOrder=1"})
                         .Cell("标签", 10, 200, 110, 225, {"AllowEdit=True", "TabOrder=2"}));
  view.SetDetailData(&detail);
  view.DataInit();
  view.GetData();
  TMGrid& g = *view.MainGrid();
  g.CurCol = 1;
  // One row above the last, so that Enter from the last column still has a row of this page to go
  // to.
  g.CurRow = 3;
  view.SetEdit(0);
  Press(view, Qt::Key_Return);
  EXPECT_EQ(view.EditIndex, 0);
  EXPECT_EQ(g.CurCol, 0);
  EXPECT_EQ(g.CurRow, 4);
  // The table view would scroll here. A report page is fixed, so the key leaves the row at 4 and
  // TopRow at 0, although more records follow on later pages.
  Press(view, Qt::Key_Down);  // the last row of the page: the grid never scrolls
  EXPECT_EQ(g.CurRow, 4);
  EXPECT_EQ(g.TopRow, 0);
  g.CurCol = 1;
  // Opens the grid again, because changing CurCol alone does not move the editor to the new
  // column.
  view.SetEdit(0);
  Press(view, Qt::Key_Return);  // the last cell of the page: on to the next cell
  // Enter does not turn the page: with 12 records and five rows a page there is more to come, yet
  // the move goes to the next tab order.
  EXPECT_EQ(view.EditIndex, 1);
}

}  // namespace
}  // namespace quillo
