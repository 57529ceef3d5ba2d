// Bills of the table view against SQLite tables made here: loading a bill
// into the cells and the grid (plain, joined with a lookup table, in another
// order, without a grid), saving it by the general and the insert-only save
// with every refusal and path, deleting it, the field readers, and values
// with quotes and SQL text staying data.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cells/Mgrid.h"
#include "platform/data/dataset.h"
#include "platform/base/datetime.h"
#include "platform/base/text.h"
#include "platform/ui/ui.h"
#include "views/Customtable.h"
#include "datatest.h"
#include "viewtest.h"

namespace quillo {
namespace {

using namespace testing_views;

// None of the tables declares a key or a unique index, so the database accepts two bills with one
// number. The refusals these tests expect therefore come from the view's own checks. Detail rows
// carry their order in i_sno.
const char* const kTables =
    "CREATE TABLE billmain (i_btype VARCHAR(10), i_bno VARCHAR(40), i_date DATE, i_client VARCHAR(80),"
    " i_amount FLOAT, i_op VARCHAR(10), i_chk VARCHAR(10), i_rec VARCHAR(2));"
    "CREATE TABLE billdetail (i_btype VARCHAR(10), i_bno VARCHAR(40), i_sno INTEGER, i_code VARCHAR(60),"
    " I_NUM FLOAT, i_price FLOAT, i_date DATE, i_unit VARCHAR(8), i_memo VARCHAR(20));"
    "CREATE TABLE items (i_code VARCHAR(60), i_name VARCHAR(40), i_note VARCHAR(40), i_unit VARCHAR(8));";

// Cell indices of the bill template.
enum { kTitle, kNo, kDate, kClient, kAmount, kOp, kGrid };
// Grid columns.
enum { cCode, cNum, cPrice, cDate, cUnit, cNameNote, cMemo };

// The order of the calls is a contract: the tests reach the cells as Units[kNo], Units[kClient]
// and so on, and the grid, added last, must stay at index kGrid. The grid columns follow cCode to
// cMemo in the same way. INVALID=NULL on the number and on the code is what the refusal cases rely
// on. The name column has no Field, so a plain load leaves it empty and just the joined load fills
// it.
Tpl BillTemplate() {
  Tpl t;
  t.Cell("标签", 10, 10, 300, 30, {"Caption=入库单"})
      .Cell("标签", 10, 40, 200, 60, {"Field=i_bno", "Alias=单号", "Formula=INVALID=NULL,INVALIDMSG=请输入单号"})
      .Cell("标签", 210, 40, 400, 60, {"Field=i_date", "Att=2", "Alias=日期"})
      .Cell("标签", 10, 70, 200, 90, {"Field=i_client", "Alias=客户", "Formula=ONCELLCHANGE=CLIENT"})
      .Cell("标签", 210, 70, 400, 90, {"Field=i_amount", "Att=1", "Dot=2", "Format=,", "Alias=金额"})
      .Cell("标签", 10, 100, 200, 120, {"Field=i_op", "Alias=制单"})
      .Grid(10, 200, 510, 450, 25,
            {{"Alias=编号", "Field=i_code", "Formula=INVALID=NULL,ONCELLCHANGE=CODE,ONSAVE=SAVECODE"},
             {"Alias=数量[件]", "Field=I_NUM", "Att=1", "Dot=2"},
             {"Alias=单价", "Field=i_price", "Att=1", "Dot=2", "Format=￥"},
             {"Alias=日期", "Field=i_date", "Att=2"},
             {"Alias=计量单位", "Field=i_unit"},
             {"Alias=名称规格"},
             {"Alias=备注", "Field=i_memo", "Width=300"}});
  return t;
}

// One recorded callback. For a change event x is the cell's index, and y and z are the grid column
// and row, both 0 for a main cell; the row events around saving and deleting carry x = 0 instead
// of kGrid. The defaulted comparison lets a test compare a whole list, and so the order of events
// too.
struct TEvent {
  int x, y, z;
  std::string msg, text;  // UTF-8
  bool operator==(const TEvent&) const = default;
};

// Gives each test its own database file and a view already bound to it. Tests drive the view, then
// check the stored rows through Main, Detail or Rows, which read over a separate query, so a value
// kept in the view alone cannot pass for a stored one.
class Bills : public ::testing::Test {
 public:
  // The database has to exist first, because Open hands its path to the view.
  void SetUp() override {
    db = NewDatabase(kTables);
    Open(view);
  }

  // Binds a view to the template and tables and records its events. The handlers append to the
  // fixture's lists, so all views opened here share changes and saves; a test that uses a second
  // view clears the list before the step it wants to check.
  void Open(TCustomTable& v, const Tpl& tpl = BillTemplate()) {
    LoadTemplate(v, tpl);
    v.SetDatabase(G("入库"), db, "billmain", "billdetail");
    v.OnCellChange = [this](int x, int y, int z, const std::string& msg, const std::string& text) {
      changes.push_back({x, y, z, U(msg), U(text)});
    };
    v.OnSave = [this](int x, int y, int z, const std::string& msg, const std::string& text) {
      saves.push_back({x, y, z, U(msg), U(text)});
    };
  }

  TMGrid& Grid(TCustomTable& v) { return *v.MainGrid(); }
  TMGrid& Grid() { return Grid(view); }

  // The bill every save test starts from: number no, two rows.
  void Enter(const std::string& no, const std::string& client = "新客户") {
    view.Units[kNo]->SetInputText(G(no));
    view.Units[kDate]->SetDate(EncodeDate(2001, 5, 3));
    view.Units[kClient]->SetInputText(G(client));
    view.Units[kAmount]->SetNumber(1234.5);
    view.Units[kOp]->SetInputText(G("张三"));
    // The Put helpers write the cell fields directly, mark the grid changed and raise UsedRows to
    // at least row + 1, so after the second row at least two rows are in use.
    PutText(Grid(), cCode, 0, "NEW1");
    PutNumber(Grid(), cNum, 0, 1);
    PutText(Grid(), cCode, 1, "NEW2");
    PutNumber(Grid(), cNum, 1, 2);
  }

  // A stored bill: main record with review and posting marks, one detail row.
  void Store(const std::string& no, const std::string& chk = "", const std::string& rec = "") {
    // Writes past the view, so the view does not know of the bill until it is loaded. An empty chk
    // or rec becomes NULL, not an empty text. The arguments are joined into the statement as they
    // are, so they must not contain a single quote.
    Exec(db, "INSERT INTO billmain (i_btype, i_bno, i_client, i_chk, i_rec) VALUES ('入库', '" + no +
                 "', '旧客户', " + (chk.empty() ? "NULL" : "'" + chk + "'") + ", " +
                 (rec.empty() ? "NULL" : "'" + rec + "'") + ");" +
                 "INSERT INTO billdetail (i_btype, i_bno, i_sno, i_code, I_NUM) VALUES ('入库', '" + no +
                 "', 0, 'OLD', 9);");
  }

  // The ORDER BY in both readers makes the results comparable as whole lists, as SQL promises no
  // row order without it.
  TRows Main() { return Rows(db, "SELECT i_bno, i_client FROM billmain ORDER BY i_bno"); }
  TRows Detail() { return Rows(db, "SELECT i_bno, i_sno, i_code FROM billdetail ORDER BY i_bno, i_sno"); }

  // Declared ahead of the view, so it is constructed before the view and destroyed after it.
  PrinterScope printer;
  std::string db;
  TCustomTable view;
  std::vector<TEvent> changes, saves;
};

// ---------------------------------------------------------------- round trip

TEST_F(Bills, SavedBillLoadsBackWithQuotesAndSqlTextAsData) {
  // Both texts would end a quoted SQL literal or add a statement if they were pasted in unescaped;
  // the test passes only if they come back character for character.
  const std::string no = "R-001'x";
  const std::string client = "O'Brien\"; DROP TABLE billmain; --";
  Enter(no, client);
  // Row 0 full, row 1 invalid (no code), row 2 with SQL text and no number or date.
  PutText(Grid(), cCode, 0, "A'1");
  PutNumber(Grid(), cNum, 0, 2);
  PutNumber(Grid(), cPrice, 0, 3.5);
  PutDate(Grid(), cDate, 0, EncodeDate(2001, 5, 7));
  PutText(Grid(), cUnit, 0, "个");
  PutText(Grid(), cMemo, 0, "not stored");
  // Clears the code Enter put here while the quantity stays, so the row is not blank but still
  // fails the INVALID item of the code column.
  PutText(Grid(), cCode, 1, "");
  PutNumber(Grid(), cNum, 1, 5);
  PutText(Grid(), cCode, 2, "B'); DELETE FROM billdetail; --");
  PutNumber(Grid(), cNum, 2, 0);

  // Messages shown from here on are collected in ui.Messages, which lets the test prove that a
  // successful save stays silent.
  TScopedUiHooks ui;
  ASSERT_TRUE(view.InsertIntoTable());
  EXPECT_TRUE(ui.Messages.empty());
  // True because the number was not stored before; saving a held bill again gives false, as the
  // renumbering test shows.
  EXPECT_TRUE(view.InsertedNew);
  EXPECT_EQ(U(view.CurBillNo), no);
  EXPECT_FALSE(view.GetMainTableModified());
  EXPECT_FALSE(view.GetDetailTableModified());

  EXPECT_EQ(Rows(db, "SELECT i_btype, i_bno, i_date, i_client, i_amount, i_op, i_chk FROM billmain"),
            (TRows{{"入库", no, "2001-5-3", client, "1234.5", "张三", "<null>"}}));
  // Valid rows numbered without a gap; a 0 number and an unset date leave their
  // columns to the default; the column beyond the grid's width is not stored.
  EXPECT_EQ(Rows(db, "SELECT i_btype, i_bno, i_sno, i_code, I_NUM, i_price, i_date, i_unit, i_memo"
                     " FROM billdetail ORDER BY i_sno"),
            (TRows{{"入库", no, "0", "A'1", "2", "3.5", "2001-5-7", "个", "<null>"},
                   {"入库", no, "1", "B'); DELETE FROM billdetail; --", "<null>", "<null>", "<null>", "<null>",
                    "<null>"}}));

  // A second view holds none of the entered values, so what it shows after GetFrom must have come
  // from the database.
  TCustomTable other;
  Open(other);
  // The first view wrote to the same list while the bill was entered; dropping that leaves the
  // events of the load.
  changes.clear();
  other.GetFrom(G(no));
  EXPECT_EQ(U(other.CurBillNo), no);
  EXPECT_EQ(U(other.Units[kClient]->InputText), client);
  EXPECT_EQ(other.Units[kAmount]->Number, 1234.5);
  EXPECT_EQ(U(other.Units[kAmount]->DisplayText), "1,234.50");
  EXPECT_EQ(other.Units[kDate]->Date, EncodeDate(2001, 5, 3));
  EXPECT_EQ(U(other.Units[kDate]->DisplayText), "2001年5月3日");
  EXPECT_EQ(U(other.MakeMan), "张三");
  EXPECT_EQ(other.CheckMan, "");
  EXPECT_FALSE(other.Posted);

  TMGrid& g = Grid(other);
  // Three rows were entered and the one without a code was skipped, so the third comes back as row
  // 1.
  ASSERT_EQ(g.UsedRows, 2);
  EXPECT_EQ(U(g.CellAt(cCode, 0)->InputText), "A'1");
  EXPECT_EQ(g.CellAt(cNum, 0)->Number, 2);
  // The column has Dot=2, so the stored 2 is shown as 2.00, while the NULL in the next row becomes
  // an empty text and not 0.00.
  EXPECT_EQ(g.CellAt(cNum, 0)->InputText, "2.00");
  EXPECT_EQ(U(g.CellAt(cPrice, 0)->DisplayText), "￥3.50");
  EXPECT_EQ(g.CellAt(cDate, 0)->DisplayText, "2001-5-7");
  EXPECT_EQ(U(g.CellAt(cCode, 1)->InputText), "B'); DELETE FROM billdetail; --");
  EXPECT_EQ(g.CellAt(cNum, 1)->InputText, "");
  EXPECT_EQ(g.CellAt(cNum, 1)->DisplayText, "");
  EXPECT_EQ(g.CellAt(cDate, 1)->Date, 0);
  EXPECT_EQ(g.CellAt(cDate, 1)->DisplayText, "");
  // Row 0 gives 2 and the NULL of row 1 adds nothing.
  EXPECT_EQ(g.Columns[cNum].Total, 2);
  // Loading fires the change items with "_R": the main text cell, then the
  // text column of each row.
  EXPECT_EQ(changes, (std::vector<TEvent>{{kClient, 0, 0, "CLIENT_R", client},
                                          {kGrid, cCode, 0, "CODE_R", "A'1"},
                                          {kGrid, cCode, 1, "CODE_R", "B'); DELETE FROM billdetail; --"}}));
  // A loaded bill must count as unchanged, since the general save refuses a bill in which nothing
  // was changed.
  for (int i = 0; i < other.UnitCount; ++i) EXPECT_FALSE(other.Units[i]->Modified) << i;
}

TEST_F(Bills, LoadingReplacesTheRowsAndReadsMissingValuesAsEmpty) {
  // Set up to fail a careless load: the rows go in as i_sno 2, 0, 1, a bill of another type shares
  // the number A, the marks are padded with spaces, and the amount is a real 0 and not NULL.
  Exec(db,
       "INSERT INTO billmain (i_btype, i_bno, i_amount, i_date, i_chk, i_rec, i_op) VALUES"
       " ('入库', 'A', 0, NULL, ' 李四 ', ' 1', ' 王 ');"
       "INSERT INTO billdetail (i_btype, i_bno, i_sno, i_code, I_NUM) VALUES ('入库', 'A', 2, 'A3', 3),"
       " ('入库', 'A', 0, 'A1', 1), ('入库', 'A', 1, 'A2', 2), ('出库', 'A', 0, 'OTHER', 7);"
       "INSERT INTO billdetail (i_btype, i_bno, i_sno, i_code, I_NUM) VALUES ('入库', 'B', 0, 'B1', 10);");
  view.GetFrom("A");
  EXPECT_EQ(Grid().UsedRows, 3);
  EXPECT_EQ(U(Grid().CellAt(cCode, 2)->InputText), "A3");  // ordered by i_sno, one bill type
  // 1 + 2 + 3; the row of the other bill type would have made it 13.
  EXPECT_EQ(Grid().Columns[cNum].Total, 6);
  // A stored 0 is shown as an empty cell, just like a missing value.
  EXPECT_EQ(view.Units[kAmount]->InputText, "");
  EXPECT_EQ(view.Units[kAmount]->DisplayText, "");
  EXPECT_EQ(view.Units[kDate]->DisplayText, "");
  EXPECT_EQ(U(view.CheckMan), "李四");
  EXPECT_EQ(U(view.MakeMan), "王");
  EXPECT_TRUE(view.Posted);

  // Loaded into the same view, which still shows three rows of A. Row 1 must be emptied and the
  // total must start anew, 10 and not 16. B has detail rows but no main record, so the review and
  // posting marks of A must be dropped as well.
  view.GetFrom("B");
  EXPECT_EQ(Grid().UsedRows, 1);
  EXPECT_EQ(Grid().CellAt(cCode, 1)->InputText, "");
  EXPECT_EQ(Grid().Columns[cNum].Total, 10);
  EXPECT_EQ(view.CheckMan, "");
  EXPECT_FALSE(view.Posted);

  // A number without a main record: empty cells, no rows, still held.
  view.GetFrom("NONE");
  EXPECT_EQ(view.CurBillNo, "NONE");
  EXPECT_EQ(view.Units[kClient]->InputText, "");
  EXPECT_EQ(Grid().UsedRows, 0);
}

TEST_F(Bills, JoinedLoadReadsTheLookupTableAndAnotherOrderReloadsPlainly) {
  // Each row covers one case of the lookup: P2 has an empty unit, P1 has its own unit although its
  // item names another, and NOITEM has no record in items at all.
  Exec(db,
       "INSERT INTO billmain (i_btype, i_bno) VALUES ('入库', 'J');"
       "INSERT INTO billdetail (i_btype, i_bno, i_sno, i_code, i_unit) VALUES ('入库', 'J', 0, 'P2', ''),"
       " ('入库', 'J', 1, 'P1', '箱'), ('入库', 'J', 2, 'NOITEM', '只');"
       "INSERT INTO items VALUES ('P2', '钢管', 'Φ20', '根'), ('P1', '螺丝', '', '个');");
  // The lookup table and its field are set before the load, which is what makes GetFrom take the
  // joined path.
  view.JoinTableName = "items";
  view.JoinField = "i_code";
  view.A_F_Default();
  view.GetFrom("J");
  TMGrid& g = Grid();
  ASSERT_EQ(g.UsedRows, 3);
  struct Row {
    std::string code, unit, nameNote;
  };
  // The row's own unit wins and the item's fills in when it is empty: P2 gets 根, P1 keeps 箱 over
  // 个. Name and note are joined with a dash, which is left out when the note is empty. A code
  // without an item keeps its row, with an empty name.
  const std::vector<Row> expected = {{"P2", "根", "钢管-Φ20"}, {"P1", "箱", "螺丝"}, {"NOITEM", "只", ""}};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(U(g.CellAt(cCode, r)->InputText), expected[r].code) << r;
    EXPECT_EQ(U(g.CellAt(cUnit, r)->InputText), expected[r].unit) << r;
    EXPECT_EQ(U(g.CellAt(cNameNote, r)->InputText), expected[r].nameNote) << r;
  }
  // Only the main cell's change item: the joined loader fires none.
  EXPECT_EQ(changes, (std::vector<TEvent>{{kClient, 0, 0, "CLIENT_R", ""}}));
  EXPECT_FALSE(view.GetMainTableModified());
  changes.clear();

  // Takes no bill number: it reloads the bill the view holds, J, with its rows sorted by the given
  // column.
  view.GetFromOrderNo("i_code");
  const std::vector<std::string> order = {"NOITEM", "P1", "P2"};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(U(g.CellAt(cCode, r)->InputText), order[r]);
    EXPECT_EQ(g.CellAt(cNameNote, r)->InputText, "");  // plain loader: no lookup values
  }
  // One event for the code of each of the three rows, as the plain loader fires them.
  EXPECT_EQ(changes.size(), 3u);
  // Unlike GetFrom, this reload leaves the main table marked as changed.
  EXPECT_TRUE(view.GetMainTableModified());

  TCustomTable empty;
  Open(empty);
  empty.GetFromOrderNo("i_code");  // holds no bill: nothing
  EXPECT_EQ(Grid(empty).UsedRows, 0);
  EXPECT_FALSE(empty.Query->Active());
}

// ---------------------------------------------------------------- the general save

TEST_F(Bills, GeneralSaveRefusesAndTakesItsPaths) {
  // One run of InsertIntoTable: prepare builds the stored data and the view's state, answers feeds
  // the message boxes, and the rest is what must hold afterwards. main and detail are the complete
  // contents of both tables, so damage to a neighbouring bill shows too; held is the view's
  // CurBillNo after the call.
  struct Case {
    const char* name;
    std::function<void(Bills&)> prepare;  // stored bills and the view's state
    std::vector<int> answers;
    bool allowOverwrite;
    bool result;
    std::string message;  // "" for none
    TRows main, detail;
    std::string held;
  };
  // Builds a prepare step that stores B1 and B2 and loads the one named. The returned lambda
  // copies no, because the parameter is gone by the time the step runs.
  auto held = [](const std::string& no) {
    return [no](Bills& t) {
      t.Store("B1");
      t.Store("B2");
      t.view.GetFrom(no);
    };
  };
  const TRows storedMain = {{"B1", "旧客户"}};
  const TRows storedDetail = {{"B1", "0", "OLD"}};
  const TRows twoMain = {{"B1", "旧客户"}, {"B2", "旧客户"}};
  const TRows twoDetail = {{"B1", "0", "OLD"}, {"B2", "0", "OLD"}};
  const TRows newDetail = {{"B1", "0", "NEW1"}, {"B1", "1", "NEW2"}};
  const std::vector<Case> cases = {
      {"new bill under a free number", [](Bills& t) { t.Enter("B1"); }, {}, true, true, "",
       {{"B1", "新客户"}}, newDetail, "B1"},
      {"nothing changed", held("B1"), {}, true, false, "", twoMain, twoDetail, "B1"},
      {"main cell fails its INVALID item",
       [](Bills& t) {
         // The number is emptied after a complete entry, so the cell's own INVALIDMSG is the
         // message expected and neither table gets a row.
         t.Enter("B1");
         t.view.Units[kNo]->SetInputText("");
       },
       {}, true, false, "请输入单号", {}, {}, ""},
      {"no valid row",
       [](Bills& t) {
         // Both quantities remain, but a row counts as valid by its code here, so nothing is left
         // to save.
         t.Enter("B1");
         PutText(t.Grid(), cCode, 0, "");
         PutText(t.Grid(), cCode, 1, "");
       },
       {}, true, false, "没有输入有效的行！", {}, {}, ""},
      {"stored and posted (tested before review)",
       [](Bills& t) {
         // Carries both marks at once; the message about posting shows which is tested first.
         t.Store("B1", "李四", "1");
         t.Enter("B1");
       },
       {}, true, false, "该号单据已存在，并已记帐！", storedMain, storedDetail, ""},
      {"stored and reviewed",
       [](Bills& t) {
         // A posting mark of 0 does not count as posted, so the review mark decides.
         t.Store("B1", "李四", "0");
         t.Enter("B1");
       },
       {}, true, false, "该号单据已存在，并已复核！", storedMain, storedDetail, ""},
      {"stored, overwrite not allowed",
       [](Bills& t) {
         t.Store("B1");
         t.Enter("B1");
       },
       {}, false, false, "该号单据已存在！", storedMain, storedDetail, ""},
      {"stored, overwrite declined",
       [](Bills& t) {
         // Declining still returns true although nothing was written. A caller cannot take the
         // result as proof of a save; CurBillNo staying empty tells the difference.
         t.Store("B1");
         t.Enter("B1");
       },
       {mrNo}, true, true, "单据已存在，覆盖吗？", storedMain, storedDetail, ""},
      {"stored, overwrite accepted",
       [](Bills& t) {
         // Overwriting replaces the whole bill: the row OLD disappears and is not mixed with NEW1
         // and NEW2.
         t.Store("B1");
         t.Enter("B1");
       },
       {mrYes}, true, true, "单据已存在，覆盖吗？", {{"B1", "新客户"}}, newDetail, "B1"},
      {"held bill renumbered onto a stored number",
       [held](Bills& t) {
         // Moving a held bill onto another stored number is refused outright, with no question,
         // even though overwriting is allowed. The view goes on holding B1.
         held("B1")(t);
         t.view.Units[kNo]->SetInputText("B2");
       },
       {}, true, false, "单据已存在!", twoMain, twoDetail, "B1"},
      {"held bill renumbered to a free number",
       [held](Bills& t) {
         // Renumbering moves the bill: nothing remains under B1, and the view then holds B3.
         held("B1")(t);
         t.view.Units[kNo]->SetInputText("B3");
       },
       {}, true, true, "", {{"B2", "旧客户"}, {"B3", "旧客户"}}, {{"B2", "0", "OLD"}, {"B3", "0", "OLD"}}, "B3"},
      {"held bill reviewed meanwhile",
       [held](Bills& t) {
         // The review mark is set after the view loaded the bill, so the refusal shows that the
         // save looks at the stored record and not at the CheckMan read earlier.
         held("B1")(t);
         Exec(t.db, "UPDATE billmain SET i_chk = '王五' WHERE i_bno = 'B1'");
         t.view.Units[kClient]->SetInputText(G("新客户"));
       },
       {}, true, false, "该号单据已存在，并已复核！", twoMain, twoDetail, "B1"},
      {"held bill changed in its rows only",
       [held](Bills& t) {
         // No main cell is touched; the changed grid alone must be enough to get past the test for
         // changes.
         held("B1")(t);
         PutText(t.Grid(), cCode, 1, "ADDED");
       },
       {}, true, true, "", twoMain, {{"B1", "0", "OLD"}, {"B1", "1", "ADDED"}, {"B2", "0", "OLD"}}, "B1"},
      {"held bill whose main record was deleted meanwhile is stored again",
       [held](Bills& t) {
         // The old detail row of B1 is still stored. Finding it once afterwards shows that it was
         // replaced and not doubled.
         held("B1")(t);
         Exec(t.db, "DELETE FROM billmain WHERE i_bno = 'B1'");
         t.view.Units[kClient]->SetInputText(G("新客户"));
       },
       {}, true, true, "", {{"B1", "新客户"}, {"B2", "旧客户"}}, twoDetail, "B1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is named after the test, so each case deletes and recreates the same path. That
    // depends on the query having been closed at the end of the case before.
    db = NewDatabase(kTables);
    view.SetDatabase(G("入库"), db, "billmain", "billdetail");
    // The view is shared by all cases; both calls clear what the last case left, or its held
    // number and rows would leak into the next one.
    view.NewMainTable();
    view.NewTable();
    view.AllowOverwrite = c.allowOverwrite;
    c.prepare(*this);
    TScopedUiHooks ui;
    ui.Answers = c.answers;
    EXPECT_EQ(view.InsertIntoTable(), c.result);
    std::vector<std::string> shown;
    for (const TMessageRecord& m : ui.Messages) {
      shown.push_back(U(m.Text));
      EXPECT_EQ(U(m.Caption), "提示");
    }
    // Compares the full list, so an extra message fails a case as surely as a missing one.
    EXPECT_EQ(shown, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    EXPECT_EQ(Main(), c.main);
    EXPECT_EQ(Detail(), c.detail);
    EXPECT_EQ(U(view.CurBillNo), c.held);
    // SetDatabase throws while the query is active, so the next case could not start without this.
    view.Query->Close();
  }
}

TEST_F(Bills, RenumberedBillSavesAgainUnderItsNewNumber) {
  Store("B1");
  view.GetFrom("B1");
  view.Units[kNo]->SetInputText("B3");
  ASSERT_TRUE(view.InsertIntoTable());
  // Second save of the same view: B3 is now stored, but the view holds it, so no overwrite
  // question may appear and the record is updated in place.
  view.Units[kClient]->SetInputText(G("再改"));
  TScopedUiHooks ui;
  ASSERT_TRUE(view.InsertIntoTable());
  EXPECT_TRUE(ui.Messages.empty());
  EXPECT_FALSE(view.InsertedNew);
  EXPECT_EQ(Main(), (TRows{{"B3", "再改"}}));
  EXPECT_EQ(Detail(), (TRows{{"B3", "0", "OLD"}}));
}

TEST_F(Bills, DetailRowsFireOnSaveInColumnOrderBeforeTheirStatement) {
  Enter("S1");
  ASSERT_TRUE(view.InsertIntoTable());
  EXPECT_EQ(saves, (std::vector<TEvent>{{0, cCode, 0, "SAVECODE", "NEW1"}, {0, cCode, 1, "SAVECODE", "NEW2"}}));
}

// ---------------------------------------------------------------- the insert-only save

TEST_F(Bills, InsertOnlySaveStoresRowsWithANumberAndRefusesAStoredNumber) {
  // Four rows for the rule of this save, which goes by I_NUM and not by the code: 1 and 2 are
  // stored, 0 is skipped, and 4 is stored although its code is empty.
  Enter("N1");
  PutText(Grid(), cCode, 2, "ZERO");  // full but I_NUM 0: not stored
  PutNumber(Grid(), cPrice, 2, 8);
  PutText(Grid(), cCode, 3, "");     // no code but I_NUM: stored (INVALID is not the rule here)
  PutNumber(Grid(), cNum, 3, 4);
  view.Units[kAmount]->SetNumber(0);  // stored as NULL
  view.Units[kDate]->SetDate(0);      // stored as the zero date's text
  TScopedUiHooks ui;
  ASSERT_TRUE(view.InsertIntoTable1());
  // Day 0 of TDateTime is 1899-12-30, so an unset date is stored as that text, while a 0 amount
  // becomes NULL.
  EXPECT_EQ(Rows(db, "SELECT i_amount, i_date FROM billmain"), (TRows{{"<null>", "1899-12-30"}}));
  EXPECT_TRUE(view.CheckNumRows);
  // Unlike the general save, this one does not make the view hold the stored bill.
  EXPECT_EQ(view.CurBillNo, "");
  // The skipped row leaves no gap: the fourth entered row gets i_sno 2.
  EXPECT_EQ(Detail(), (TRows{{"N1", "0", "NEW1"}, {"N1", "1", "NEW2"}, {"N1", "2", "<null>"}}));
  EXPECT_FALSE(view.GetMainTableModified());

  // The same call again: the number is now stored, and this save refuses it without offering to
  // overwrite.
  EXPECT_FALSE(view.InsertIntoTable1());
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(U(ui.Messages[0].Text), "该号单据已存在！");
  EXPECT_TRUE(view.GetMainTableModified());  // every cell stays changed after the refusal
  EXPECT_EQ(Main(), (TRows{{"N1", "新客户"}}));
  // Reading the zero date back gives 0 with an empty display, so the stored 1899 text never
  // reaches the user.
  view.GetFrom("N1");
  EXPECT_EQ(view.Units[kDate]->Date, 0);
  EXPECT_EQ(view.Units[kDate]->DisplayText, "");
}

// ---------------------------------------------------------------- deleting

TEST_F(Bills, DeletingRemovesTheHeldBillAfterItsOnSaveEvents) {
  Store("B1");
  Store("B2");
  view.GetFrom("B1");
  // Had deletion gone by the number on screen, B2 would be lost instead of B1.
  view.Units[kNo]->SetInputText("B2");  // the shown number is not the held one
  size_t rowsSeenAtEvent = 0;
  // Replaces the handler set in Open and counts the main records while the event runs. Seeing 2
  // proves that the main record is still there when the event fires.
  view.OnSave = [&](int x, int y, int z, const std::string& msg, const std::string& text) {
    saves.push_back({x, y, z, U(msg), U(text)});
    rowsSeenAtEvent = Main().size();
  };
  ASSERT_TRUE(view.DeleteCurTable());
  EXPECT_EQ(saves, (std::vector<TEvent>{{0, cCode, 0, "AN-SAVECODE", "OLD"}}));
  EXPECT_EQ(rowsSeenAtEvent, 2u);
  EXPECT_EQ(Main(), (TRows{{"B2", "旧客户"}}));
  EXPECT_EQ(Detail(), (TRows{{"B2", "0", "OLD"}}));
  EXPECT_EQ(view.MainRowsDeleted, 1);
  EXPECT_EQ(view.DetailRowsDeleted, 1);
  EXPECT_EQ(view.CurBillNo, "B1");  // the view still shows it

  TCustomTable fresh;
  Open(fresh);
  EXPECT_TRUE(fresh.DeleteCurTable());  // no held bill: nothing happens
  EXPECT_EQ(Main().size(), 1u);
}

// ---------------------------------------------------------------- a template without a grid

TEST_F(Bills, TemplateWithoutGridKeepsOneDetailRecordInItsDDCells) {
  Tpl t;
  // Without a grid, a DD_ in front of the field name binds a cell to the detail table: DD_i_code
  // holds i_code of the single detail record.
  t.Cell("标签", 10, 10, 200, 30, {"Field=i_bno"})
      .Cell("标签", 10, 40, 200, 60, {"Field=DD_i_code"})
      .Cell("标签", 10, 70, 200, 90, {"Field=DD_I_NUM", "Att=1", "Dot=1"});
  TCustomTable flat;
  Open(flat, t);
  Exec(db,
       "INSERT INTO billmain (i_btype, i_bno) VALUES ('入库', 'D1');"
       "INSERT INTO billdetail (i_btype, i_bno, i_sno, i_code, I_NUM) VALUES ('入库', 'D1', 1, 'SECOND', 2),"
       " ('入库', 'D1', 0, 'FIRST', 1.5);");
  // Two detail rows are stored, with i_sno 1 inserted first; the cells take the one with the
  // lowest i_sno.
  flat.GetFrom("D1");
  EXPECT_EQ(flat.Units[1]->InputText, "FIRST");
  EXPECT_EQ(flat.Units[2]->Number, 1.5);

  flat.NewMainTable();
  flat.Units[0]->SetInputText("D2");
  flat.Units[1]->SetInputText("X'Y");
  flat.Units[2]->SetNumber(7);
  TScopedUiHooks ui;
  ASSERT_TRUE(flat.InsertIntoTable());
  EXPECT_EQ(Rows(db, "SELECT i_sno, i_code, I_NUM FROM billdetail WHERE i_bno = 'D2'"),
            (TRows{{"0", "X'Y", "7"}}));
  // The template has no cell for i_client, so the column stays NULL.
  EXPECT_EQ(Rows(db, "SELECT i_bno, i_client FROM billmain WHERE i_bno = 'D2'"), (TRows{{"D2", "<null>"}}));

  // Deleting it removes the main record only; the insert-only save always refuses.
  ASSERT_TRUE(flat.DeleteCurTable());
  EXPECT_EQ(Rows(db, "SELECT COUNT(*) FROM billmain WHERE i_bno = 'D2'"), (TRows{{"0"}}));
  EXPECT_EQ(Rows(db, "SELECT COUNT(*) FROM billdetail WHERE i_bno = 'D2'"), (TRows{{"1"}}));
  EXPECT_FALSE(flat.InsertIntoTable1());
  EXPECT_EQ(U(ui.Messages.back().Text), "没有输入有效的行！");
}

TEST_F(Bills, TableAndColumnNamesAreQuotedIdentifiers) {
  // Names with a space and a double quote, which work only inside quoted identifiers with the
  // inner quote doubled: the column c"1 is written "c""1".
  Exec(db,
       "CREATE TABLE \"bill \"\"main\"\"\" (i_btype VARCHAR(10), i_bno VARCHAR(10), i_chk VARCHAR(10),"
       " \"c\"\"1\" VARCHAR(20));"
       "CREATE TABLE \"bill detail\" (i_btype VARCHAR(10), i_bno VARCHAR(10), i_sno INTEGER, \"d 1\" VARCHAR(20));");
  Tpl t;
  t.Cell("标签", 10, 10, 200, 30, {"Field=i_bno"})
      .Cell("标签", 10, 40, 200, 60, {"Field=c\"1"})
      .Grid(10, 100, 510, 350, 25, {{"Alias=编号", "Field=d 1", "Formula=INVALID=NULL"}});
  TCustomTable odd;
  LoadTemplate(odd, t);
  // The template and SetDatabase take the bare names; quoting them is left to the view.
  odd.SetDatabase("T", db, "bill \"main\"", "bill detail");
  odd.Units[0]->SetInputText("Q1");
  odd.Units[1]->SetInputText("v'1");
  PutText(*odd.MainGrid(), 0, 0, "row\"0");
  TScopedUiHooks ui;
  ASSERT_TRUE(odd.InsertIntoTable());
  EXPECT_EQ(Rows(db, "SELECT i_bno, \"c\"\"1\" FROM \"bill \"\"main\"\"\""), (TRows{{"Q1", "v'1"}}));
  EXPECT_EQ(Rows(db, "SELECT i_sno, \"d 1\" FROM \"bill detail\""), (TRows{{"0", "row\"0"}}));

  // Loads and deletes through a new view, so SELECT and DELETE must quote the names as well as
  // INSERT.
  TCustomTable back;
  LoadTemplate(back, t);
  back.SetDatabase("T", db, "bill \"main\"", "bill detail");
  back.GetFrom("Q1");
  EXPECT_EQ(back.Units[1]->InputText, "v'1");
  EXPECT_EQ(back.MainGrid()->CellAt(0, 0)->InputText, "row\"0");
  ASSERT_TRUE(back.DeleteCurTable());
  EXPECT_TRUE(Rows(db, "SELECT * FROM \"bill detail\"").empty());
}

// ---------------------------------------------------------------- readers, values and the database name

// Numbers come from every numeric column type (SMALLINT here); the full
// table of numeric types is in test_numerictypes.cpp.
TEST_F(Bills, FieldReadersTakeOnlyTheirTypes) {
  Exec(db,
       "CREATE TABLE kinds (s VARCHAR(10), m MEMO, i INTEGER, f FLOAT, d DATE, dt DATETIME, sm SMALLINT,"
       " b BOOLEAN, n VARCHAR(10));"
       "INSERT INTO kinds VALUES ('  ab  ', ' memo ', 7, 2.5, '2001-05-07', '2001-05-07 12:00:00', 3, 1, NULL)");
  // The readers work on the current row of the view's own query, so the test opens its statement
  // there.
  view.Query->SQL = "SELECT * FROM kinds";
  view.Query->Open();
  struct Case {
    const char* field;
    std::string text;
    double number;
    TDateTime date;
  };
  const TDateTime d = EncodeDate(2001, 5, 7);
  // Texts are trimmed, field names match regardless of case, and noon adds 0.5 to the day. A NULL,
  // a missing field or a type the reader does not take gives an empty text or 0, not an exception;
  // the BOOLEAN is read by none of the three.
  const std::vector<Case> cases = {
      {"s", "ab", 0, 0},     {"m", "memo", 0, 0},     {"i", "7", 7, 0},    {"f", "2.5", 2.5, 0},
      {"d", "", 0, d},       {"dt", "", 0, d + 0.5},  {"sm", "3", 3, 0},   {"b", "", 0, 0},
      {"n", "", 0, 0},       {"missing", "", 0, 0},   {"S", "ab", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(view.GetFieldString(c.field), c.text);
    EXPECT_EQ(view.GetFieldNumber(c.field), c.number);
    EXPECT_EQ(view.GetFieldDate(c.field), c.date);
  }
}

TEST_F(Bills, ValueOfABoundCellAndValuesByAlias) {
  // The spaces stay: this reads the bound cell, while GetFieldString trims what it reads from the
  // query.
  view.Units[kNo]->SetInputText(" N 1 ");
  EXPECT_EQ(view.GetFieldValue_String("i_bno"), " N 1 ");
  view.Units[kAmount]->SetNumber(3.456);
  // 3.456 is rounded to the cell's two decimals, and the field name matches in another case.
  EXPECT_EQ(view.GetFieldValue_String("I_AMOUNT"), "3.46");
  view.Units[kDate]->SetDate(EncodeDate(2001, 5, 3));
  EXPECT_EQ(U(view.GetFieldValue_String("i_date")), "2001年5月3日");
  EXPECT_EQ(view.GetFieldValue_String("nothing"), "");

  // Clears the marks of the earlier setters, so the flag checked below can come from
  // SetMainTableValue_Number alone.
  view.SetModified(false);
  view.SetMainTableValue_Number(G("金额"), 0.5);
  // Setting by alias does not apply the cell's Dot=2, which would give 0.50.
  EXPECT_EQ(view.Units[kAmount]->InputText, "0.5");
  EXPECT_EQ(view.Units[kAmount]->DisplayText, "0.5");
  EXPECT_TRUE(view.Units[kAmount]->Modified);
  view.SetMainTableValue_Date(G("日期"), EncodeDate(2002, 1, 2));
  EXPECT_EQ(U(view.Units[kDate]->DisplayText), "2002年1月2日");
  changes.clear();
  view.SetMainTableValue_InputString(G("客户"), G("甲"));
  // A value set by alias fires the plain CLIENT; the ending _R is kept for loading.
  EXPECT_EQ(changes, (std::vector<TEvent>{{kClient, 0, 0, "CLIENT", "甲"}}));
  view.SetMainTableValue_String(G("客户"), G("乙"));
  EXPECT_EQ(U(view.Units[kClient]->DisplayText), "乙");
}

TEST_F(Bills, DatabaseNameChangesOnlyOnAClosedQuery) {
  Store("B1");
  view.GetFrom("B1");
  ASSERT_TRUE(view.Query->Active());
  // The old bill type and table name must survive the exception, so the view is not left half
  // switched.
  EXPECT_THROW(view.SetDatabase(G("其他"), "elsewhere", "m", "d"), EDatabaseError);
  EXPECT_EQ(U(view.BillType), "入库");
  EXPECT_EQ(view.MainTableName, "billmain");
  // Closes the active query itself, where SetDatabase refuses to go on.
  view.ChangeDatabase("elsewhere");
  EXPECT_FALSE(view.Query->Active());
  EXPECT_EQ(view.Query->DatabaseName, "elsewhere");
  EXPECT_THROW(view.GetFrom("B1"), EDatabaseError);  // a database error reaches the caller
}

}  // namespace
}  // namespace quillo
