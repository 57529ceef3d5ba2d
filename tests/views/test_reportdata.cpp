// The report view over datasets of SQLite tables made here: pages of the
// detail rows and of the main records, the filling of cells and grid rows,
// the detail totals, one-record scrolling, reloading, and the typed field
// readers and writers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cells/Mbitmap.h"
#include "cells/Mgrid.h"
#include "platform/data/dataset.h"
#include "platform/base/datetime.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"
#include "views/Customreport.h"
#include "datatest.h"
#include "viewtest.h"

namespace quillo {
namespace {

using namespace testing_views;

// Cells of the report template.
enum { kNo, kRate, kDate, kMemo, kPage, kGrid };
// Grid columns.
enum { cName, cNum, cRate, cDate, cMonth, cAsk, cAmount };

// The order of the cells must match kNo to kGrid and the order of the grid columns cName to
// cAmount, because the tests address both by index. The grid is 250 high (100 to 350) with rows of
// 25, which gives the ten rows a page that the expected page numbers rest on.
Tpl ReportTemplate() {
  Tpl t;
  t.Cell("标签", 10, 10, 200, 30, {"Field=r_no"})
      .Cell("标签", 10, 40, 200, 60, {"Field=r_rate", "Att=1", "Dot=2", "Format=%"})
      .Cell("标签", 10, 70, 200, 90, {"Field=r_date", "Att=2"})
      .Cell("标签", 210, 10, 400, 30, {"Field=r_memo", "Att=8"})
      .Cell("标签", 210, 40, 400, 60, {"Caption=页"})
      .Grid(10, 100, 570, 350, 25,
            {{"Alias=名称", "Field=^NAMENOTE", "Formula=ONCELLCHANGE=NAME"},
             {"Alias=数量", "Field=d_num", "Att=1", "Dot=2"},
             {"Alias=比例", "Field=d_rate", "Att=1", "Format=%"},
             {"Alias=日期", "Field=d_date", "Att=2"},
             {"Alias=月", "Att=2", "Formula=DATEMON=d_date"},
             {"Alias=外部", "Formula=ONOUTGET=ASK"},
             {"Alias=金额", "Field=d_amount", "Att=1010", "Dot=2"}});
  return t;
}

// "INSERT ..." of n detail records: d_seq 1..n, d_num = d_seq.
std::string DetailRecords(int n) {
  // Zero records give an empty string, which a caller can join to other SQL without effect.
  std::string sql;
  // Odd records carry a note and even ones an empty string, so a page shows both forms of the
  // joined name column: "钢管-Φ20" for record 1 and "钢管" for record 2.
  for (int i = 1; i <= n; ++i)
    sql += "INSERT INTO detail (d_seq, i_name, i_note, d_num, d_rate, d_date, d_amount) VALUES (" +
           std::to_string(i) + ", '钢管', " + (i % 2 ? "'Φ20'" : "''") + ", " + std::to_string(i) + ", 0.25, " +
           "'2001-05-07', 0);";
  return sql;
}

// Open makes the database and opens the queries but does not attach them, since the datasets a
// test hands to the view decide between detail and main mode. Members are destroyed in reverse
// order: the queries go before the view, and the view before the printer.
class Report : public ::testing::Test {
 public:
  // Takes the number of records and is therefore called by the test itself instead of by SetUp. It
  // must run before Grid() and Seq(), which need the template's grid. In the main table M2 has a
  // zero rate and a NULL date, for the empty-value cases.
  void Open(int detailRecords) {
    db = NewDatabase(
        "CREATE TABLE main (r_seq INTEGER, r_no VARCHAR(10), r_rate FLOAT, r_date DATE, r_memo VARCHAR(20));"
        "INSERT INTO main VALUES (1, 'M1', 0.25, '2001-05-07', 'memo'), (2, 'M2', 0, NULL, 'x'),"
        " (3, 'M3', 1.5, '2002-01-02', 'y');"
        "CREATE TABLE detail (d_seq INTEGER, i_name VARCHAR(20), i_note VARCHAR(20), d_num FLOAT, d_rate FLOAT,"
        " d_date DATE, d_amount FLOAT);" +
        DetailRecords(detailRecords));
    LoadTemplate(view, ReportTemplate());
    detail.DatabaseName = db;
    detail.SQL = "SELECT * FROM detail ORDER BY d_seq";
    detail.Open();
    main.DatabaseName = db;
    main.SQL = "SELECT * FROM main ORDER BY r_seq";
    main.Open();
  }
  TMGrid& Grid() { return *view.MainGrid(); }
  // d_seq of the record shown in a grid row (0 when the row is empty).
  int Seq(int row) { return static_cast<int>(ReadLeadingNumber(Grid().CellAt(cNum, row)->InputText)); }

  PrinterScope printer;
  std::string db;
  TCustomReport view;
  TQuery detail, main;
};

// ---------------------------------------------------------------- detail mode

TEST_F(Report, DetailPagesOfTwentyFiveRecords) {
  Open(25);
  view.SetDetailData(&detail);
  view.DataInit();
  // 25 records at ten rows a page make two full pages and one of five.
  EXPECT_EQ(view.PageCount, 3);
  EXPECT_EQ(view.CurPage, 1);
  EXPECT_EQ(Grid().Columns[cNum].Total, 325);  // 1 + ... + 25, over all records
  // The query was walked to its end for the total, so showing a page afterwards depends on the
  // view positioning it again.
  EXPECT_TRUE(detail.Eof());
  EXPECT_EQ(Grid().UsedRows, 0);  // the init does not fill the grid

  struct Step {
    const char* name;
    std::function<void()> op;
    int curPage, firstSeq, usedRows, toldPage;
  };
  // The steps share one view and start from the page the step before left, so their order matters.
  // Detail mode keeps a page number past the end: GotoPage(7) sets CurPage to 7 but shows records
  // 21 to 25, and LastPage, which goes one page back, then gives 6 with the same records.
  const std::vector<Step> steps = {
      {"GetData", [&] { view.GetData(); }, 1, 1, 10, 1},
      {"NextPage", [&] { view.NextPage(); }, 2, 11, 10, 2},
      {"BottomPage", [&] { view.BottomPage(); }, 3, 21, 5, 3},
      {"NextPage on the last", [&] { view.NextPage(); }, 3, 21, 5, 3},
      {"GotoPage 7", [&] { view.GotoPage(7); }, 7, 21, 5, 7},
      {"LastPage from 7", [&] { view.LastPage(); }, 6, 21, 5, 6},
      {"GotoPage 2", [&] { view.GotoPage(2); }, 2, 11, 10, 2},
      {"TopPage", [&] { view.TopPage(); }, 1, 1, 10, 1},
      {"LastPage on the first", [&] { view.LastPage(); }, 1, 1, 10, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.op();
    EXPECT_EQ(view.CurPage, s.curPage);
    EXPECT_EQ(Seq(0), s.firstSeq);
    EXPECT_EQ(Grid().UsedRows, s.usedRows);
    EXPECT_EQ(view.Units[kPage]->PageNumber, s.toldPage);
    EXPECT_EQ(view.Units[kPage]->PageCount, 3);
    EXPECT_EQ(view.GetPages(), 3);
  }

  // The steps ended on page 1 with ten filled rows, so the last page has to empty rows 5 to 9 and
  // not just leave them out of UsedRows.
  view.BottomPage();
  for (int r = 5; r < 10; ++r)
    for (int c = 0; c <= cAmount; ++c) {
      const GridCellContent& cell = *Grid().CellAt(c, r);
      EXPECT_TRUE(cell.InputText.empty() && cell.DisplayText.empty() && cell.Number == 0 && cell.Date == 0)
          << r << "," << c;
    }
}

// An empty dataset has no pages, yet CurPage stays 1 and the page cell is told page 1 of 0.
TEST_F(Report, DetailModeWithoutRecords) {
  Open(0);
  view.SetDetailData(&detail);
  view.DataInit();
  EXPECT_EQ(view.PageCount, 0);
  EXPECT_EQ(view.CurPage, 1);
  view.GetDetailData();
  EXPECT_EQ(Grid().UsedRows, 0);
  EXPECT_EQ(view.Units[kPage]->PageNumber, 1);
  EXPECT_EQ(view.Units[kPage]->PageCount, 0);
}

TEST_F(Report, GridRowsTakeTheirColumnsValues) {
  Open(2);
  // The change goes past the open query, which is closed and opened again to read it. Record 2
  // then has a zero rate and no date, against the filled record 1.
  Exec(db, "UPDATE detail SET d_rate = 0, d_date = NULL, d_amount = 12.345 WHERE d_seq = 2");
  detail.Close();
  detail.Open();
  std::vector<std::string> events;
  // x is the grid's index among the cells, y the column and z the row. U brings the view's text to
  // the encoding of the literals used here.
  view.OnCellChange = [&](int x, int y, int z, const std::string& msg, const std::string& text) {
    events.push_back(std::to_string(x) + "/" + std::to_string(y) + "/" + std::to_string(z) + " " + U(msg) + " " +
                     U(text));
  };
  // The handler supplies the value by writing into the cell whose column and row it is given. It
  // sets InputText alone, which is why "answer1" is expected with an empty display text.
  view.OnOutGet = [&](int x, int y, int z, const std::string& msg) {
    events.push_back(std::to_string(x) + "/" + std::to_string(y) + "/" + std::to_string(z) + " " + U(msg));
    Grid().CellAt(y, z)->InputText = "answer" + std::to_string(z);
  };
  view.SetDetailData(&detail);
  view.DataInit();
  view.GetData();
  TMGrid& g = Grid();
  struct Case {
    int col, row;
    std::string input, display;
  };
  // Input and display text differ by column. A rate of 0.25 shows as 25% over the input "0", while
  // a rate of 0 leaves both empty. Dates fill the display text alone, the month column takes 5 out
  // of 2001-05-07, and 12.345 is rounded to two digits as 12.35.
  const std::vector<Case> cases = {
      {cName, 0, "钢管-Φ20", "钢管-Φ20"}, {cName, 1, "钢管", "钢管"},
      {cNum, 0, "1.00", "1.00"},          {cRate, 0, "0", "25%"},
      {cRate, 1, "", ""},                 {cDate, 0, "", "2001-5-7"},
      {cDate, 1, "", ""},                 {cMonth, 0, "", "5"},
      {cMonth, 1, "", ""},                {cAsk, 1, "answer1", ""},
      {cAmount, 1, "12.35", ""},  // amount digits keep their display text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
    EXPECT_EQ(U(g.CellAt(c.col, c.row)->InputText), c.input);
    EXPECT_EQ(U(g.CellAt(c.col, c.row)->DisplayText), c.display);
  }
  // The month column keeps the whole date behind the 5 it shows.
  EXPECT_EQ(g.CellAt(cMonth, 0)->Date, EncodeDate(2001, 5, 7));
  // Rows are filled one after the other and, within a row, the name change of column 0 comes
  // before the request of column 5. The leading 5 is kGrid.
  EXPECT_EQ(events, (std::vector<std::string>{"5/0/0 NAME 钢管-Φ20", "5/5/0 ASK", "5/0/1 NAME 钢管", "5/5/1 ASK"}));
}

TEST_F(Report, ScrollingByOneRecord) {
  Open(25);
  view.SetDetailData(&detail);
  view.DataInit();
  view.GetData();
  // DetailDataDown lowers FirstDetailRecord and DetailDataUp raises it; at 0 a further step down
  // changes nothing.
  view.DetailDataDown();  // already at the first record
  EXPECT_EQ(view.FirstDetailRecord, 0);
  EXPECT_EQ(Seq(0), 1);
  // first is a zero-based record index. After 1 + 18 steps it is 19, which gives page 1 (19 / 10)
  // and six rows, records 20 to 25. The final 30 steps start from 24 but stop at 25, the record
  // count, where the grid is empty.
  struct Step {
    int ups, first, curPage, usedRows;
  };
  // With 10 rows a page the page is the count of whole pages before the first row, at least 1.
  const std::vector<Step> steps = {{1, 1, 1, 10}, {18, 19, 1, 6}, {1, 20, 2, 5}, {4, 24, 2, 1}, {30, 25, 2, 0}};
  for (const Step& s : steps) {
    for (int i = 0; i < s.ups; ++i) view.DetailDataUp();
    EXPECT_EQ(view.FirstDetailRecord, s.first);
    EXPECT_EQ(view.CurPage, s.curPage);
    EXPECT_EQ(Grid().UsedRows, s.usedRows);
    // Seq reads 0 from an empty row, so the first record is compared for a filled grid only.
    if (s.usedRows > 0) {
      EXPECT_EQ(Seq(0), s.first + 1);
    }
  }
  view.DetailDataDown();
  EXPECT_EQ(view.FirstDetailRecord, 24);
  EXPECT_EQ(Seq(0), 25);
}

TEST_F(Report, ReloadingKeepsThePageShown) {
  Open(25);
  view.SetDetailData(&detail);
  view.DataInit();
  view.GetData();
  view.GotoPage(2);
  // DetailRecords(0) adds nothing, so this just deletes records 13 to 25. With twelve left, page 2
  // still exists and holds records 11 and 12.
  Exec(db, DetailRecords(0) + "DELETE FROM detail WHERE d_seq > 12");
  detail.Close();
  detail.Open();
  view.ReGetData();
  EXPECT_EQ(view.PageCount, 2);
  EXPECT_EQ(view.CurPage, 2);
  EXPECT_EQ(Seq(0), 11);
  EXPECT_EQ(Grid().UsedRows, 2);
  // The second page is now the last one, so going to the bottom stays on it.
  view.ReGetData_Bottom();
  EXPECT_EQ(view.CurPage, 2);

  Grid().SavedRow = 4;
  EXPECT_EQ(view.GetCurPage(), 1);  // 4 of 10 rows, rounded up
  Grid().SavedRow = -1;
  EXPECT_EQ(view.GetCurPage(), 0);
  view.ClearAllData();
  EXPECT_EQ(view.GetCurPage(), 0);
}

// ---------------------------------------------------------------- main mode

TEST_F(Report, MainPagesOfThreeRecords) {
  Open(25);
  view.SetMainData(&main);
  view.SetDetailData(&detail);  // main mode all the same
  view.DataInit();
  // In main mode a page is one main record; the 25 detail records do not count.
  EXPECT_EQ(view.PageCount, 3);
  view.GetData();
  EXPECT_EQ(view.Units[kNo]->InputText, "M1");
  EXPECT_EQ(view.Units[kRate]->DisplayText, "25%");
  EXPECT_EQ(view.Units[kRate]->InputText, "0.25");
  EXPECT_EQ(U(view.Units[kDate]->DisplayText), "2001年5月7日");
  EXPECT_EQ(view.Units[kMemo]->InputText, "memo");  // multi-line text is filled too
  EXPECT_EQ(Grid().UsedRows, 0);                     // the grid is not the main mode's

  struct Step {
    const char* name;
    std::function<void()> op;
    int curPage;
    std::string no;
    int eof;  // -1: not asked
  };
  // Unlike detail mode, a page past the end is brought back: GotoPage(7) gives 3. Page 0 is kept
  // as 0 but shows the first record. The eof value tells whether the move ran past the last
  // record, as NextPage on M3 does.
  const std::vector<Step> steps = {
      {"NextPage", [&] { view.NextPage(); }, 2, "M2", 0},
      {"NextPage", [&] { view.NextPage(); }, 3, "M3", -1},
      {"NextPage on the last asks for the next record", [&] { view.NextPage(); }, 3, "M3", 1},
      {"TopPage", [&] { view.TopPage(); }, 1, "M1", 0},
      {"GotoPage 7 shows the last record", [&] { view.GotoPage(7); }, 3, "M3", -1},
      {"LastPage", [&] { view.LastPage(); }, 2, "M2", 0},
      {"GotoPage 0", [&] { view.GotoPage(0); }, 0, "M1", 0},
      {"BottomPage", [&] { view.BottomPage(); }, 3, "M3", 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.op();
    EXPECT_EQ(view.CurPage, s.curPage);
    EXPECT_EQ(view.Units[kNo]->InputText, s.no);
    if (s.eof >= 0) {
      EXPECT_EQ(main.Eof(), s.eof == 1);
    }
    EXPECT_EQ(view.Units[kPage]->PageNumber, s.curPage);
  }
  view.GotoPage(2);
  EXPECT_EQ(view.Units[kRate]->DisplayText, "");  // a 0 shows nothing
  EXPECT_EQ(view.Units[kRate]->InputText, "");
  EXPECT_EQ(U(view.Units[kDate]->DisplayText), "1899年12月30日");  // the zero date is formatted

  // The detail operations still drive the grid.
  view.DetailDataInit();
  view.GetDetailData();
  EXPECT_EQ(Grid().UsedRows, 10);
  // Dropping the datasets leaves the cell texts alone, so M2 from GotoPage(2) is still shown.
  view.ClearAllData();
  view.NextPage();  // no dataset: nothing
  EXPECT_EQ(view.Units[kNo]->InputText, "M2");
}

TEST_F(Report, PictureCellsLoadTheirBlobColumn) {
  Open(0);
  Tpl tpl;
  tpl.Cell("位图", 10, 10, 100, 100, {"Field=r_pic", "Att=7"}).Cell("位图", 110, 10, 200, 100, {"Field=r_gone", "Att=7"});
  LoadTemplate(view, tpl);
  const std::string bmp = TBitmap(3, 2, clRed).SaveToBmpBytes();
  std::string hex;
  // A byte becomes two digits, high half first, as an X'..' literal needs: 0x42 gives "42". The
  // unsigned type keeps bytes above 127 from becoming negative indexes.
  for (unsigned char b : bmp) {
    static const char* const kDigits = "0123456789ABCDEF";
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  Exec(db, "CREATE TABLE pics (n INTEGER, r_pic BLOB, r_gone BLOB);"
           "INSERT INTO pics VALUES (1, X'" + hex + "', NULL), (2, X'0102', NULL)");
  TQuery pics;
  pics.DatabaseName = db;
  pics.SQL = "SELECT n, r_pic FROM pics ORDER BY n";  // no r_gone column
  pics.Open();
  view.SetMainData(&pics);
  view.MainDataInit();
  auto* picture = dynamic_cast<TMBitmap*>(view.Units[0]);
  ASSERT_NE(picture, nullptr);
  // Fills a single cell, given by its index, from the current record of the main dataset.
  view.DataToReportMain(0);
  EXPECT_TRUE(picture->HasPicture());
  EXPECT_EQ(picture->Picture.Width(), 3);
  pics.Next();
  view.DataToReportMain(0);  // bytes that are no picture leave the cell empty
  EXPECT_FALSE(picture->HasPicture());
  EXPECT_THROW(view.DataToReportMain(1), EDatabaseError);  // a missing picture column raises
}

// ---------------------------------------------------------------- field access

class Fields : public Report {
 public:
  // The writer test calls this again between its cases to get a new database with the same record.
  void SetUp() override {
    db = NewDatabase(
        "CREATE TABLE kinds (s VARCHAR(10), m MEMO, i INTEGER, f FLOAT, d DATE, dt DATETIME, sm SMALLINT,"
        " n VARCHAR(10));"
        "INSERT INTO kinds VALUES ('  ab  ', 'memo', 7, 2.5, '2001-05-07', '2001-05-07 12:00:00', 3, NULL)");
    table.DatabaseName = db;
    table.TableName = "kinds";
    table.Open();
  }
  // Reads through a query of its own, so it sees what was posted and not an edit still pending in
  // table.
  TRows Stored() { return Rows(db, "SELECT s, m, i, f, d FROM kinds"); }
  TTable table;
};

TEST_F(Fields, ReadersTakeOnlyTheirTypesAndKeepBlanks) {
  struct Case {
    const char* field;
    std::string text;
    double number;
    TDateTime date;
  };
  const TDateTime d = EncodeDate(2001, 5, 7);
  // A column answers to the reader of its kind and gives "" or 0 to the other two. Noon makes the
  // DATETIME half a day more than the DATE. NULL and a missing column read as empty without an
  // error, and "I" finds column i.
  const std::vector<Case> cases = {
      {"s", "  ab  ", 0, 0}, {"m", "memo", 0, 0},   {"i", "", 7, 0},       {"f", "", 2.5, 0},
      {"d", "", 0, d},       {"dt", "", 0, d + 0.5}, {"sm", "", 3, 0},     {"n", "", 0, 0},
      {"nothing", "", 0, 0}, {"I", "", 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(view.GetFieldString(&table, c.field), c.text);
    EXPECT_EQ(view.GetFieldNumber(&table, c.field), c.number);
    EXPECT_EQ(view.GetFieldDate(&table, c.field), c.date);
  }
  EXPECT_EQ(view.GetFieldString(nullptr, "s"), "");
}

TEST_F(Fields, WritersPostWhatTheColumnTypeTakes) {
  struct Case {
    const char* name;
    std::function<void()> write;
    TRows stored;
  };
  // Text is converted to the column's type: " 12.5abc" stores 12.5, "abc" stores 0, and "7.6" is
  // rounded to 8 for the integer. A number or date offered to a column of another kind leaves the
  // record as it was.
  const std::vector<Case> cases = {
      {"text into a string", [&] { view.SetDataSetString(&table, "s", "x'y"); },
       {{"x'y", "memo", "7", "2.5", "2001-5-7"}}},
      {"text into a memo posts unchanged", [&] { view.SetDataSetString(&table, "m", "new"); },
       {{"  ab  ", "memo", "7", "2.5", "2001-5-7"}}},
      {"number then letters into a float", [&] { view.SetDataSetString(&table, "f", " 12.5abc"); },
       {{"  ab  ", "memo", "7", "12.5", "2001-5-7"}}},
      {"letters into a float write 0", [&] { view.SetDataSetString(&table, "f", "abc"); },
       {{"  ab  ", "memo", "7", "0", "2001-5-7"}}},
      {"text into an integer", [&] { view.SetDataSetString(&table, "i", "7.6"); },
       {{"  ab  ", "memo", "8", "2.5", "2001-5-7"}}},
      {"number into a float", [&] { view.SetDataSetNumber(&table, "F", -3.25); },
       {{"  ab  ", "memo", "7", "-3.25", "2001-5-7"}}},
      {"number into a string takes nothing", [&] { view.SetDataSetNumber(&table, "s", 5); },
       {{"  ab  ", "memo", "7", "2.5", "2001-5-7"}}},
      {"date into a date", [&] { view.SetDataSetDate(&table, "d", EncodeDate(2003, 1, 2)); },
       {{"  ab  ", "memo", "7", "2.5", "2003-1-2"}}},
      {"date into an integer takes nothing", [&] { view.SetDataSetDate(&table, "i", 1); },
       {{"  ab  ", "memo", "7", "2.5", "2001-5-7"}}},
      {"missing column", [&] { view.SetDataSetNumber(&table, "nothing", 1); },
       {{"  ab  ", "memo", "7", "2.5", "2001-5-7"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table is closed before SetUp points it at a new database, so that a case never sees what
    // an earlier one wrote.
    table.Close();
    SetUp();
    c.write();
    // A writer has to leave the table out of edit state, also when the column took nothing.
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Stored(), c.stored);
    table.Close();
  }

  // A dataset that cannot be edited raises its error to the caller.
  TQuery readOnly;
  readOnly.DatabaseName = db;
  readOnly.SQL = "SELECT * FROM kinds";
  readOnly.Open();
  EXPECT_THROW(view.SetDataSetString(&readOnly, "s", "z"), EDatabaseError);
}

TEST_F(Fields, MainLoaderUsesTheCellSetters) {
  Open(0);
  // Cleared so that a flag found set below comes from the loader.
  for (int i = 0; i < view.UnitCount; ++i) view.Units[i]->Modified = false;
  view.QryToTableMain();  // no main dataset: nothing
  EXPECT_EQ(view.Units[kNo]->InputText, "");

  view.SetMainData(&main);
  main.First();
  main.Next();  // M2: rate 0, no date
  view.QryToTableMain();
  EXPECT_EQ(view.Units[kNo]->InputText, "M2");
  EXPECT_TRUE(view.Units[kNo]->Modified);
  EXPECT_EQ(view.Units[kMemo]->InputText, "");  // multi-line text is not loaded here
  main.Next();  // M3: rate 1.5 shown without the cell's format
  view.QryToTableMain();
  // The cell setter applies the two digits of Dot but not Format=%, unlike the report's own
  // filling, which shows 0.25 as 25%.
  EXPECT_EQ(view.Units[kRate]->Number, 1.5);
  EXPECT_EQ(view.Units[kRate]->DisplayText, "1.50");
  EXPECT_EQ(view.Units[kDate]->Date, EncodeDate(2002, 1, 2));
  EXPECT_EQ(main.RecNo(), 3);  // the dataset does not move
}

}  // namespace
}  // namespace quillo
