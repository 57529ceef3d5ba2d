// The exports of the views: the bill on screen as text (exact lines), and the
// report's detail records into a database table (read back through the
// dataset layer, in a SQLite file and in a folder of dBASE tables) and into
// an .xlsx workbook (read back with libgsf's zip reader and libxml2).
#include <gtest/gtest.h>

#include <gsf/gsf-infile-zip.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cells/Mgrid.h"
#include "platform/data/dataset.h"
#include "platform/base/datetime.h"
#include "platform/base/text.h"
#include "platform/ui/desktop.h"
#include "platform/ui/ui.h"
#include "views/Batchmove.h"
#include "views/Customreport.h"
#include "views/Customtable.h"
#include "views/Progressbar.h"
#include "sheets/Workbook.h"
#include "datatest.h"
#include "viewtest.h"

namespace quillo {
namespace {

using namespace testing_views;
namespace fs = std::filesystem;

// ---------------------------------------------------------------- bill text export

enum { cCode, cNum, cDate, cName, cText, cNote, cMemo };

// The grid columns stand in the order of the cCode to cMemo enum, which the tests use as column
// numbers, so a column added or moved here must be moved there too. The column 名称 has no Field, 说明
// alone has Att=8, and the Width=300 of 备注 takes it past the grid's right edge; each of these
// changes which exports carry the column.
Tpl BillTemplate(bool withGrid) {
  Tpl t;
  t.Cell("标签", 10, 10, 200, 30, {"Field=i_bno"})
      .Cell("标签", 10, 40, 200, 60, {"Field=i_amount", "Att=1", "Dot=2"})
      .Cell("标签", 10, 70, 200, 90, {"Field=i_date", "Att=2"})
      .Cell("标签", 210, 10, 400, 30, {"Caption=入库单"});
  if (withGrid)
    t.Grid(10, 100, 510, 350, 25,
           {{"Alias=编号", "Field=i_code", "Formula=INVALID=NULL"},
            {"Alias=数量[件]", "Field=I_NUM", "Att=1", "Dot=2"},
            {"Alias=日期", "Field=i_date", "Att=2"},
            {"Alias=名称"},
            {"Alias=说明", "Field=i_text", "Att=8"},
            {"Alias=规格", "Field=i_note"},
            {"Alias=备注", "Field=i_memo", "Width=300"}});
  return t;
}

class BillText : public ::testing::Test {
 public:
  void Open(bool withGrid) {
    LoadTemplate(view, BillTemplate(withGrid));
    // Units[0] is the i_bno cell, the first one in the template. The outer blanks and the tab are
    // dropped on export while the inner blank stays, giving I_BNO=B 1.
    view.Units[0]->SetInputText(" B 1 \t");
  }
  // Three rows for three outcomes: row 0 is complete, row 1 has a number but an empty code, and
  // row 2 has only a code. The Formula=INVALID=NULL on 编号 makes the empty code invalidate row 1,
  // while row 2 shows how missing numbers and dates are written.
  void Fill() {
    TMGrid& g = *view.MainGrid();
    PutText(g, cCode, 0, "007");
    PutNumber(g, cNum, 0, 2.5);
    PutDate(g, cDate, 0, EncodeDate(2001, 5, 3));
    PutText(g, cName, 0, "钢管");
    PutText(g, cText, 0, "x");
    PutText(g, cNote, 0, " Φ20 ");
    PutText(g, cMemo, 0, "beyond the width");
    PutText(g, cCode, 1, "");  // invalid
    PutNumber(g, cNum, 1, 3);
    PutText(g, cCode, 2, "K2");
  }
  // Declared before the view, so it is built first and destroyed last, and the view lives wholly
  // inside its scope.
  PrinterScope printer;
  TCustomTable view;
};

TEST_F(BillText, ListTableAndIdentityLines) {
  Open(true);
  Fill();
  // Main fields come out under upper-case field names, with empty ones kept, and an empty date is
  // printed as day zero, 1899-12-30. Grid lines use the alias instead and leave empty values out.
  // Row 1 is skipped without using up a number, so grid row 2 becomes ITEM=1. The columns 名称, 说明
  // and 备注 give no line, though row 0 has text in all three.
  EXPECT_EQ(U(view.GetList()),
            "MAINBEGIN=1\r\n"
            "I_BNO=B 1\r\n"
            "I_AMOUNT=\r\n"
            "I_DATE=1899-12-30\r\n"
            "MAINEND=1\r\n"
            "ITEM=0\r\n"
            "编号=007\r\n"
            "数量[件]=2.50\r\n"
            "日期=2001-5-3\r\n"
            "规格= Φ20 \r\n"
            "ITEM=1\r\n"
            "编号=K2\r\n");
  EXPECT_EQ(view.DetailItemCount, 2);
  // Here the heading loses its bracketed part (数量[件] becomes 数量) and rows count from 1. The code
  // 007 gets a leading apostrophe, the spreadsheet mark for text, which keeps its zeros; K2 needs
  // none. Unlike the list above, empty values keep their tab.
  EXPECT_EQ(U(view.GetDetailText()),
            "序号\t编号\t数量\t日期\t说明\t规格\t\r\n"
            "1\t'007\t2.50\t2001-5-3\t Φ20 \t\r\n"
            "2\tK2\t\t1899-12-30\t\t\r\n");
  // This form takes no account of validity: row 1 is written with its four separators although its
  // code is empty. Numbers and dates are not part of it.
  EXPECT_EQ(U(view.GetGridNoString()),
            "007<%?>钢管<%?> Φ20 <%?><%?>\r\n"
            "<%?><%?><%?><%?>\r\n"
            "K2<%?><%?><%?><%?>\r\n");
  // One row's block on its own, valid or not.
  EXPECT_EQ(U(view.GetDetailList1(view.MainGrid(), 1, 5)), "ITEM=5\r\n数量[件]=3.00\r\n");
  EXPECT_EQ(U(view.GetDetailText1(view.MainGrid(), 1, 5)), "6\t\t3.00\t1899-12-30\t\t\r\n");
}

TEST_F(BillText, RowsCountByTheLastSaveRule) {
  Open(true);
  Fill();
  // With the flag set, the I_NUM column decides and the code does not: row 1 (3.00, no code) now
  // counts, and row 2 (K2, no number) drops out. The result is still two items, but different
  // ones.
  view.CheckNumRows = true;  // after an insert-only save: rows with an I_NUM
  EXPECT_EQ(U(view.GetDetailList()), "ITEM=0\r\n编号=007\r\n数量[件]=2.50\r\n日期=2001-5-3\r\n规格= Φ20 \r\n"
                                     "ITEM=1\r\n数量[件]=3.00\r\n");
  view.CheckNumRows = false;
  // Emptying every code makes all three rows invalid, so the list is empty and the count goes back
  // to 0, while the tabbed text still has its heading line.
  for (int r = 0; r < 3; ++r) PutText(*view.MainGrid(), cCode, r, "");
  EXPECT_EQ(view.GetDetailList(), "");
  EXPECT_EQ(view.DetailItemCount, 0);
  EXPECT_EQ(U(view.GetDetailText()), "序号\t编号\t数量\t日期\t说明\t规格\t\r\n");
  // Every used row, valid or not.
  EXPECT_EQ(U(view.GetGridNoString()), "<%?>钢管<%?> Φ20 <%?><%?>\r\n<%?><%?><%?><%?>\r\n<%?><%?><%?><%?>\r\n");
}

TEST_F(BillText, WithoutGridOnlyTheMainBlock) {
  Open(false);
  // 42 is a marker: without a grid the exports must return before touching the count, so it has to
  // be the same at the end.
  view.DetailItemCount = 42;
  EXPECT_EQ(U(view.GetList()), "MAINBEGIN=1\r\nI_BNO=B 1\r\nI_AMOUNT=\r\nI_DATE=1899-12-30\r\nMAINEND=1\r\n");
  EXPECT_EQ(view.GetDetailList(), "");
  EXPECT_EQ(view.GetDetailText(), "");
  EXPECT_EQ(view.GetGridNoString(), "");
  EXPECT_EQ(view.DetailItemCount, 42);
}

// ---------------------------------------------------------------- report export

enum { xName, xPrice, xAmount, xNum, xRate, xMonth, xMissing, xDate, xTime };

// The column order matches the xName to xTime enum and gives the workbook's columns A to I. The
// grid is 50 high with rows of 25, hence two records a page. 数量 and 数量[栅格] share one short alias
// on purpose, and d_missing names a field the query does not have.
Tpl ReportTemplate() {
  Tpl t;
  t.Cell("标签", 10, 10, 200, 30, {"Caption=报表"})
      .Grid(10, 40, 730, 90, 25,
            {{"Alias=名称", "Field=^NAMENOTE"},
             {"Alias=单价[栅格]", "Field=d_price", "Att=1", "Dot=2", "Format=,"},
             {"Alias=[栅格]", "Field=d_num", "Att=1010", "Dot=1"},
             {"Alias=数量", "Field=d_num", "Att=1"},
             {"Alias=数量[栅格]", "Field=d_rate", "Att=1", "Format=%"},
             {"Alias=月", "Att=2", "Formula=DATEDAY=d_day,DATEMON=d_date"},
             {"Alias=缺", "Field=d_missing"},
             {"Alias=日期", "Field=d_date", "Att=2"},
             {"Alias=时", "Att=2", "Formula=DATETIME=d_time"}});
  return t;
}

// Record 1 has a value in every field but the note. Record 2 is all zeros and NULLs after its name
// and note, to show what counts as blank. Record 3 has characters that XML must escape, a negative
// price and 1.25, which has to be rounded. Its NULL note and the empty one of record 1 must both
// leave the name alone.
const char* const kDetail =
    "CREATE TABLE detail (d_seq INTEGER, i_name VARCHAR(20), i_note VARCHAR(20), d_price FLOAT, d_num FLOAT,"
    " d_rate FLOAT, d_date DATE, d_day DATE, d_time DATETIME);"
    "INSERT INTO detail VALUES (1, '螺丝', '', 1234.5, 2, 0.25, '2001-05-07', '2001-05-09', '2001-05-07 14:03:05'),"
    " (2, '螺丝', 'M3', 0, 0, 0, NULL, NULL, NULL),"
    " (3, 'x\"<&>', NULL, -1, 1.25, 1, '2002-12-31', '2002-12-01', NULL);";

class ReportExport : public ::testing::Test {
 public:
  // The template is loaded before the data is attached, and the query is open before the view gets
  // its pointer; DataInit and GetData then work on both. The table export test calls this twice on
  // one fixture, so a second call must replace the template and the database of the first.
  void Open(const Tpl& tpl = ReportTemplate(), const char* sql = kDetail) {
    db = NewDatabase(sql);
    LoadTemplate(view, tpl);
    detail.DatabaseName = db;
    detail.SQL = "SELECT * FROM detail ORDER BY d_seq";
    detail.Open();
    view.SetDetailData(&detail);
    view.DataInit();
    view.GetData();
  }
  PrinterScope printer;
  std::string db;
  TCustomReport view;
  TQuery detail;
};

TEST_F(ReportExport, ShortAliases) {
  // The suffix goes only when it ends the alias and something stands before it: a bare [栅格] stays
  // whole, as it would otherwise leave an empty name.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"单价[栅格]", "单价"}, {"[栅格]", "[栅格]"}, {"x[栅格]", "x"}, {"单价", "单价"}, {"单价[栅格]x", "单价[栅格]x"}};
  for (const auto& [alias, shortAlias] : cases) EXPECT_EQ(U(TCustomReport::AliasShort(G(alias))), shortAlias);
  // A last byte pair that only looks like "[" after a lead byte is no suffix.
  const std::string alias = std::string("\x81") + G("[栅格]");
  // In GBK 0x81 is a lead byte and "[" is 0x5B, which lies in the range of second bytes, so the
  // two form one character. A plain byte comparison would cut that character in half.
  EXPECT_EQ(TCustomReport::AliasShort(alias), alias);
}

TEST_F(ReportExport, MappingsAndFieldDefinitionsFollowTheColumns) {
  Open();
  TBatchMove move;
  view.GetMapString(&move);
  view.GetMapString(&move);  // no line twice
  std::vector<std::string> lines;
  for (const std::string& l : move.Mappings) lines.push_back(U(l));
  // A line reads target=source, or just the name when both are the same. ^NAMENOTE gives its two
  // source fields, a formula column gives the fields it reads, and the missing field gives
  // nothing. Duplicates are judged by the whole line, so 数量 appears twice with different sources.
  EXPECT_EQ(lines, (std::vector<std::string>{"i_name", "i_note", "单价=d_price", "[栅格]=d_num", "数量=d_num",
                                             "数量=d_rate", "d_date", "d_day", "日期=d_date", "d_time"}));

  // The export goes to a database of its own, apart from the one the detail query reads.
  const std::string out = NewDatabase("CREATE TABLE placeholder (x INTEGER)");
  TTable table;
  table.DatabaseName = out;
  view.CreateTable(&table, "export1");
  struct Def {
    std::string name;
    TFieldType type;
    int size;
  };
  // Nine definitions for ten mappings, because a table can hold 数量 only once. The text fields are
  // one longer than the VARCHAR(20) they come from.
  const std::vector<Def> defs = {{"i_name", ftString, 21}, {"i_note", ftString, 21}, {"单价", ftFloat, 0},
                                 {"[栅格]", ftFloat, 0},   {"数量", ftFloat, 0},    {"d_date", ftDate, 0},
                                 {"d_day", ftDate, 0},     {"日期", ftDate, 0},     {"d_time", ftDateTime, 0}};
  // Must stop the test on a mismatch, since the loop below indexes FieldDefs by position.
  ASSERT_EQ(table.FieldDefs.Count(), static_cast<int>(defs.size()));
  for (size_t i = 0; i < defs.size(); ++i) {
    EXPECT_EQ(U(table.FieldDefs[static_cast<int>(i)].Name), defs[i].name);
    EXPECT_EQ(table.FieldDefs[static_cast<int>(i)].DataType, defs[i].type) << defs[i].name;
    EXPECT_EQ(table.FieldDefs[static_cast<int>(i)].Size, defs[i].size) << defs[i].name;
  }
  EXPECT_TRUE(table.Exists());
  EXPECT_TRUE(view.blFieldExists(&table, G("数量")));
  // Names must match exactly: a trailing blank is a different field, and the mapping check below
  // also tells upper case from lower.
  EXPECT_FALSE(view.blFieldExists(&table, G("数量 ")));
  EXPECT_TRUE(view.blMapsExists(&move, "i_note"));
  EXPECT_FALSE(view.blMapsExists(&move, "I_NOTE"));
}

TEST_F(ReportExport, TableExportCopiesEveryRecordIntoSqliteAndDbase) {
  struct Case {
    const char* name;
    bool folder;
  };
  for (const Case& c : {Case{"SQLite file", false}, Case{"dBASE folder", true}}) {
    SCOPED_TRACE(c.name);
    // dBASE keeps dates without a time: the folder case leaves the time column out.
    Tpl tpl;
    tpl.Grid(10, 40, 570, 90, 25,
             {{"Alias=名称", "Field=^NAMENOTE"},
              {"Alias=单价[栅格]", "Field=d_price", "Att=1", "Dot=2"},
              {"Alias=月", "Att=2", "Formula=DATEMON=d_date"},
              {"Alias=缺", "Field=d_missing"},
              {"Alias=数量", "Field=d_num", "Att=1"},
              {"Alias=数量[栅格]", "Field=d_rate", "Att=1"},
              {"Alias=时", "Att=2", std::string("Formula=DATETIME=") + (c.folder ? "" : "d_time")}});
    Open(tpl);
    std::string out;
    if (c.folder) {
      out = std::string(std::getenv("HOME")) + "/dbf-export";
      // Clears what an earlier run left, so the table read back can only come from this export.
      fs::remove_all(out);
      fs::create_directories(out);
    } else {
      out = NewDatabase("CREATE TABLE export1 (old INTEGER)");  // replaced by the export
    }
    TTable table;
    table.DatabaseName = out;
    TBatchMove move;
    view.OutPutTable(&table, "export1", &move);
    // The move runs the source to its end, so the detail query is left at Eof and must be
    // repositioned before it is read again.
    EXPECT_EQ(move.MovedCount, 3);
    EXPECT_TRUE(detail.Eof());

    // A second table object reads the result, so the check sees what was stored and not what the
    // exporting object still holds.
    TTable back;
    back.DatabaseName = out;
    back.TableName = "export1";
    back.Open();
    std::vector<std::string> names;
    for (const std::string& n : back.GetFieldNames()) names.push_back(U(n));
    std::vector<std::string> expectedNames = {"i_name", "i_note", "单价", "d_date", "数量"};
    // d_time is the last column, so the first five are the same in both cases and the loop below
    // can read just those.
    if (!c.folder) expectedNames.push_back("d_time");
    EXPECT_EQ(names, expectedNames);
    TRows rows;
    for (back.First(); !back.Eof(); back.Next()) {
      std::vector<std::string> row;
      for (int i = 0; i < 5; ++i) row.push_back(U(back.Fields(i)->AsString()));
      rows.push_back(row);
    }
    // 数量 holds d_num: of two columns with one short alias the first fills it.
    EXPECT_EQ(rows, (TRows{{"螺丝", "", "1234.5", "2001-5-7", "2"},
                           {"螺丝", "M3", "0", "", "0"},
                           {"x\"<&>", "", "-1", "2002-12-31", "1.25"}}));
  }
}

TEST_F(ReportExport, WithoutGridTheBatchMoveCopiesEveryField) {
  Tpl tpl;
  tpl.Cell("标签", 10, 10, 200, 30, {"Caption=报表"});
  Open(tpl);
  const std::string out = NewDatabase("CREATE TABLE placeholder (x INTEGER)");
  TTable table;
  table.DatabaseName = out;
  table.TableName = "copy";
  TBatchMove move;
  // With no grid there is nothing to map, and empty Mappings make the batch move copy all fields,
  // d_seq included. The records land in the table named beforehand, copy, and not under the name
  // passed in.
  view.OutPutTable(&table, "ignored", &move);
  EXPECT_TRUE(move.Mappings.empty());
  EXPECT_EQ(Rows(out, "SELECT d_seq, i_name, d_time FROM copy ORDER BY d_seq"),
            (TRows{{"1", "螺丝", "2001-5-7 14:03:05"}, {"2", "螺丝", "<null>"}, {"3", "x\"<&>", "<null>"}}));

  // Without a detail dataset nothing is defined, mapped or moved.
  view.ClearAllData();
  TTable none;
  none.DatabaseName = out;
  TBatchMove idle;
  view.OutPutTable(&none, "never", &idle);
  EXPECT_EQ(idle.Source, nullptr);
  // Named by hand, so that Exists asks about the very table the call was told to make.
  none.TableName = "never";
  EXPECT_FALSE(none.Exists());
}

// ---- the workbook, read back

// Cell reference -> text (UTF-8) of the first sheet of an .xlsx file.
std::map<std::string, std::string> ReadSheet(const std::string& path) {
  // Reads two parts of the zip, builds the list of shared strings, then walks the sheet and
  // resolves each cell to its text. A cell absent from the sheet is absent from the map, so
  // comparing maps also finds cells too many. libgsf must be initialised before its first use.
  gsf_init();
  std::map<std::string, std::string> cells;
  GError* err = nullptr;
  GsfInput* in = gsf_input_stdio_new(path.c_str(), &err);
  if (!in) {
    ADD_FAILURE() << "cannot open " << path;
    return cells;
  }
  GsfInfile* zip = gsf_infile_zip_new(in, &err);
  // The zip reader holds its own reference to the input, so ours can be released at once, whether
  // or not the open worked.
  g_object_unref(in);
  if (!zip) {
    ADD_FAILURE() << "not a zip file: " << path;
    return cells;
  }
  // Takes one name per folder level. The list is passed by value because libgsf wants it closed by
  // a null pointer, which is appended here. A missing part gives an empty string.
  auto member = [&](std::vector<const char*> names) {
    names.push_back(nullptr);
    GsfInput* m = gsf_infile_child_by_aname(zip, names.data());
    std::string bytes;
    if (m) {
      const gsf_off_t size = gsf_input_size(m);
      bytes.resize(static_cast<size_t>(size));
      if (size > 0) gsf_input_read(m, static_cast<size_t>(size), reinterpret_cast<guint8*>(bytes.data()));
      g_object_unref(m);
    }
    return bytes;
  };
  const std::string sharedXml = member({"xl", "sharedStrings.xml"});
  const std::string sheetXml = member({"xl", "worksheets", "sheet1.xml"});
  // Both parts are copied out by now; member uses zip and must not be called after this.
  g_object_unref(zip);
  EXPECT_FALSE(sheetXml.empty());

  auto parse = [](const std::string& xml) {
    return xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "part.xml", nullptr, XML_PARSE_NONET);
  };
  auto named = [](xmlNode* n, const char* name) {
    return n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST name) == 0;
  };
  // Text of every <t> below a node.
  std::function<std::string(xmlNode*)> texts = [&](xmlNode* n) {
    std::string s;
    for (xmlNode* k = n->children; k; k = k->next) {
      if (named(k, "t")) {
        xmlChar* c = xmlNodeGetContent(k);
        s += reinterpret_cast<const char*>(c);
        xmlFree(c);
      } else if (k->type == XML_ELEMENT_NODE) {
        s += texts(k);
      }
    }
    return s;
  };
  std::vector<std::string> shared;
  if (!sharedXml.empty()) {
    xmlDoc* doc = parse(sharedXml);
    // Cells refer to shared strings by position, so only <si> elements may be counted; a stray
    // whitespace node would shift all later indexes.
    for (xmlNode* si = xmlDocGetRootElement(doc)->children; si; si = si->next)
      if (named(si, "si")) shared.push_back(texts(si));
    xmlFreeDoc(doc);
  }
  xmlDoc* doc = parse(sheetXml);
  // Visits a node, its siblings and their children, but does not go below a cell. It is a
  // std::function because the lambda calls itself.
  std::function<void(xmlNode*)> walk = [&](xmlNode* n) {
    for (xmlNode* k = n; k; k = k->next) {
      if (named(k, "c")) {
        xmlChar* ref = xmlGetProp(k, BAD_CAST "r");
        // Null when the cell has no type, which in the format means a number. Both attributes are
        // copies owned here and are freed below.
        xmlChar* type = xmlGetProp(k, BAD_CAST "t");
        std::string value;
        for (xmlNode* v = k->children; v; v = v->next)
          if (named(v, "v")) {
            xmlChar* c = xmlNodeGetContent(v);
            value = reinterpret_cast<const char*>(c);
            xmlFree(c);
          }
        const std::string t = type ? reinterpret_cast<const char*>(type) : "";
        // For type s the value is a zero-based index: 3 means the fourth shared string, and an
        // index past the end throws. Anything else but inline text fails the test, even an empty
        // cell that carries only a style, since the export must write texts and leave blanks out.
        if (t == "s") value = shared.at(std::stoul(value));
        else if (t == "inlineStr") value = texts(k);
        else ADD_FAILURE() << "cell " << ref << " is not a text";
        cells[reinterpret_cast<const char*>(ref)] = value;
        xmlFree(ref);
        if (type) xmlFree(type);
      } else if (k->type == XML_ELEMENT_NODE) {
        walk(k->children);
      }
    }
  };
  walk(xmlDocGetRootElement(doc));
  xmlFreeDoc(doc);
  return cells;
}

// Runs the report fixture with the program that opens workbooks replaced by a recorder, so no
// desktop application starts and the tests can see which paths were handed over.
class ExcelExport : public ReportExport {
 public:
  void SetUp() override {
    saved = SpreadsheetOpener();
    SpreadsheetOpener() = [this](const std::string& path) {
      opened.push_back(path);
      return true;
    };
  }
  // The opener outlives the test and its replacement captures this fixture, so it must be put back
  // before the fixture goes.
  void TearDown() override { SpreadsheetOpener() = saved; }
  std::function<bool(const std::string&)> saved;
  std::vector<std::string> opened;
};

TEST_F(ExcelExport, WorkbookHoldsTitleHeadingsAndEveryRecordAsText) {
  Open();
  ASSERT_EQ(view.PageCount, 2);  // two rows a page
  const std::string file = std::string(std::getenv("HOME")) + "/detail.xlsx";
  view.ExcelFileName = file;
  TProgressBar progress(&view);
  progress.Hide();
  TScopedUiHooks ui;
  view.OutPutExcel(nullptr, G("入库明细'表"), &progress);
  EXPECT_TRUE(ui.Messages.empty());
  EXPECT_EQ(opened, std::vector<std::string>{file});
  EXPECT_EQ(view.LastExcelFile, file);
  // The bar counts records: three in the query, so maximum and final position are both 3.
  EXPECT_EQ(progress.Max(), 3);
  EXPECT_EQ(progress.Position(), 3);
  EXPECT_FALSE(progress.Visible());
  EXPECT_EQ(view.CurPage, 2);  // the report went to its last page
  // rfind with position 0 only looks at the start of the name. The workbook itself passes, as its
  // name has no dot after xlsx.
  for (const auto& entry : fs::directory_iterator(fs::path(file).parent_path()))  // no temporary file left
    EXPECT_EQ(entry.path().filename().string().rfind("detail.xlsx.", 0), std::string::npos);

  // Headings keep the full alias, unlike the table export. Zeros and NULLs give no cell, so record
  // 2 has only A4, where name and note are joined by a dash. Number formats apply: 0.25 becomes
  // 25%, and 1.25 becomes 1.3 with one decimal and 1 with none. 月 shows the month of d_date, 5 for
  // 2001-5-7.
  const std::map<std::string, std::string> expected = {
      {"A1", "入库明细'表"},
      {"A2", "名称"}, {"B2", "单价[栅格]"}, {"C2", "[栅格]"}, {"D2", "数量"}, {"E2", "数量[栅格]"},
      {"F2", "月"}, {"G2", "缺"}, {"H2", "日期"}, {"I2", "时"},
      {"A3", "螺丝"}, {"B3", "1,234.50"}, {"C3", "2.0"}, {"D3", "2"}, {"E3", "25%"}, {"F3", "5"},
      {"H3", "2001-5-7"}, {"I3", "14:03:05"},
      {"A4", "螺丝-M3"},
      {"A5", "x\"<&>"}, {"B5", "-1.00"}, {"C5", "1.3"}, {"D5", "1"}, {"E5", "100%"}, {"F5", "12"},
      {"H5", "2002-12-31"},
  };
  EXPECT_EQ(ReadSheet(file), expected);
}

TEST_F(ExcelExport, NoRecordsGiveTitleAndHeadings) {
  Open(ReportTemplate(), "CREATE TABLE detail (d_seq INTEGER, i_name VARCHAR(20));");
  const std::string file = std::string(std::getenv("HOME")) + "/empty.xlsx";
  view.ExcelFileName = file;
  TProgressBar progress(&view);
  view.OutPutExcel(nullptr, "T", &progress);
  EXPECT_EQ(progress.Max(), 0);
  const auto cells = ReadSheet(file);
  // The title and nine headings make ten cells. They come from the template alone: this table
  // lacks most of the fields the columns name.
  EXPECT_EQ(cells.size(), 10u);
  EXPECT_EQ(cells.at("A1"), "T");
  EXPECT_EQ(cells.at("I2"), "时");
}

// The blocks share one view and one list of opened paths, so their order matters: each check on
// opened counts on what the block before it left there.
TEST_F(ExcelExport, FailuresAndTheFileOfOurOwn) {
  Open();
  TProgressBar progress(&view);
  // 50 is a marker: the failing export must return before it sets the bar to the number of
  // records.
  progress.SetMax(50);
  {
    // A folder that takes no file: the message, and nothing else happens.
    view.ExcelFileName = "/nonexistent-folder/x.xlsx";
    TScopedUiHooks ui;
    view.OutPutExcel(nullptr, "T", &progress);
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(U(ui.Messages[0].Text), "不能连接Excel!");
    EXPECT_EQ(U(ui.Messages[0].Caption), "提示");
    EXPECT_EQ(progress.Max(), 50);
    EXPECT_TRUE(opened.empty());
  }
  {
    // No file named: a new one in the documents folder.
    view.ExcelFileName.clear();
    TScopedUiHooks ui;
    view.OutPutExcel(nullptr, "T", &progress);
    ASSERT_EQ(opened.size(), 1u);
    // Opened paths are in GBK, while the file system here works with UTF-8, so they are converted
    // before the folder is compared or the file is read. The extension is plain ASCII and needs no
    // conversion.
    EXPECT_EQ(fs::path(GbkToUtf8(opened[0])).parent_path(), fs::path(std::getenv("HOME")) / "Documents");
    EXPECT_EQ(fs::path(opened[0]).extension(), ".xlsx");
    EXPECT_EQ(ReadSheet(GbkToUtf8(opened[0])).at("A3"), "螺丝");
    EXPECT_TRUE(ui.Messages.empty());  // the desktop opened it
    // A second export never takes the first one's file.
    view.OutPutExcel(nullptr, "T", &progress);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_NE(opened[1], opened[0]);
    // Removed only now: both files had to exist together for the second export to have a name to
    // avoid. The list is then emptied so that opened[0] in the next block is that block's file.
    fs::remove(GbkToUtf8(opened[0]));
    fs::remove(GbkToUtf8(opened[1]));
    opened.clear();
  }
  {
    // No program opens it: the message tells where the workbook was written.
    const auto keep = SpreadsheetOpener();
    SpreadsheetOpener() = [this](const std::string& path) {
      opened.push_back(path);
      return false;
    };
    view.ExcelFileName.clear();
    TScopedUiHooks ui;
    view.OutPutExcel(nullptr, "T", &progress);
    // Restored before the assertions, so the last block runs with the recording opener that
    // reports success.
    SpreadsheetOpener() = keep;
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_EQ(ui.Messages.size(), 1u);
    // Compared without conversion, because the message and the recorded path are both in GBK.
    EXPECT_EQ(ui.Messages[0].Text, G("不能打开工作簿，文件已保存在：") + opened[0]);
    EXPECT_TRUE(fs::exists(GbkToUtf8(opened[0])));
    EXPECT_EQ(ReadSheet(GbkToUtf8(opened[0])).at("A3"), "螺丝");
  }
  {
    // Without a detail dataset Excel is not contacted.
    view.ClearAllData();
    view.ExcelFileName = std::string(std::getenv("HOME")) + "/never.xlsx";
    TScopedUiHooks ui;
    view.OutPutExcel(nullptr, "T", &progress);
    EXPECT_TRUE(ui.Messages.empty());
    EXPECT_EQ(opened.size(), 1u);  // only the export before
    EXPECT_FALSE(fs::exists(view.ExcelFileName));
  }
}

}  // namespace
}  // namespace quillo
