// Bills whose amount and quantity columns are of every numeric type the
// dataset layer knows: SQL INTEGER, SMALLINT, BIGINT, DECIMAL, NUMERIC,
// MONEY, CURRENCY, BCD, FLOAT, REAL, DOUBLE; dBASE N with and without
// decimals and F; Paradox short, long, number and currency fields (pxlib
// reads back none of the BCD fields its own writer makes, so BCD is left out).
// Loaded, edited (another cell, then the number), saved and loaded again:
// the number is never lost nor written as NULL.
#include <gtest/gtest.h>
extern "C" {
#include <paradox.h>
}
#include <shapefil.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cells/Mgrid.h"
#include "platform/data/dataset.h"
#include "platform/base/text.h"
#include "platform/ui/ui.h"
#include "views/Customreport.h"
#include "views/Customtable.h"
#include "datatest.h"
#include "viewtest.h"

namespace quillo {
namespace {

using namespace testing_views;
namespace fs = std::filesystem;

struct TNumCase {
  const char* what;
  // Makes billmain and billdetail in dir (the amount and I_NUM columns of the
  // type) holding bill OLD with amount and quantity; gives the database name.
  std::function<std::string(const fs::path& dir, double amount, double qty)> make;
  bool whole;     // the type holds whole numbers only
  bool writable;  // the table can be saved into
};

void PrintTo(const TNumCase& c, std::ostream* os) { *os << c.what; }

// Bill OLD with the amount and one detail row of the quantity, the numbers bound as numbers.
void InsertOldBill(const std::string& db, double amount, double qty) {
  TQuery q;
  q.DatabaseName = db;
  q.SQL = "INSERT INTO billmain (i_btype, i_bno, i_client, i_amount) VALUES (:t, 'OLD', 'c', :a)";
  q.ParamByName("t").SetAsString(G("入库"));
  q.ParamByName("a").SetAsFloat(amount);
  q.ExecSQL();
  q.SQL = "INSERT INTO billdetail (i_btype, i_bno, i_sno, i_code, I_NUM) VALUES (:t, 'OLD', 0, 'A', :n)";
  q.Params.Clear();
  q.ParamByName("t").SetAsString(G("入库"));
  q.ParamByName("n").SetAsFloat(qty);
  q.ExecSQL();
}

std::string SqliteTables(const fs::path& dir, const std::string& type, double amount, double qty) {
  const std::string db = (dir / "bills.sqlite").string();
  TDatabase::CreateDatabaseFile(db);
  Exec(db, "CREATE TABLE billmain (i_btype VARCHAR(10), i_bno VARCHAR(20), i_client VARCHAR(20), i_amount " +
               type + ", i_chk VARCHAR(10), i_rec VARCHAR(2));"
               "CREATE TABLE billdetail (i_btype VARCHAR(10), i_bno VARCHAR(20), i_sno INTEGER, i_code VARCHAR(10),"
               " I_NUM " + type + ");");
  InsertOldBill(db, amount, qty);
  return db;
}

// dBASE tables made with shapelib, the numeric fields of the native type given.
std::string DbaseTables(const fs::path& dir, char type, int width, int decimals, double amount, double qty) {
  auto make = [&](const char* name, const std::vector<std::tuple<const char*, char, int, int>>& fields) {
    DBFHandle h = DBFCreate((dir / name).string().c_str());
    for (const auto& [n, t, w, d] : fields) DBFAddNativeFieldType(h, n, t, w, d);
    DBFClose(h);
  };
  make("billmain.dbf", {{"i_btype", 'C', 10, 0}, {"i_bno", 'C', 20, 0}, {"i_client", 'C', 20, 0},
                        {"i_amount", type, width, decimals}, {"i_chk", 'C', 10, 0}, {"i_rec", 'C', 2, 0}});
  make("billdetail.dbf", {{"i_btype", 'C', 10, 0}, {"i_bno", 'C', 20, 0}, {"i_sno", 'N', 6, 0},
                          {"i_code", 'C', 10, 0}, {"I_NUM", type, width, decimals}});
  const std::string db = dir.string();
  InsertOldBill(db, amount, qty);
  return db;
}

// Paradox tables made with pxlib, the numeric fields of the type given.
void ParadoxTable(const fs::path& path, const std::vector<std::pair<const char*, int>>& columns,
                  const std::vector<std::function<void(pxval_t*, int)>>& values, int numericType) {
  pxdoc_t* doc = PX_new();
  const int n = static_cast<int>(columns.size());
  auto* fields = static_cast<pxfield_t*>(doc->malloc(doc, static_cast<size_t>(n) * sizeof(pxfield_t), "fields"));
  for (int i = 0; i < n; ++i) {
    fields[i].px_fname = PX_strdup(doc, columns[static_cast<size_t>(i)].first);
    fields[i].px_ftype = static_cast<char>(columns[static_cast<size_t>(i)].second);
    int len = 8;
    switch (fields[i].px_ftype) {
      case pxfAlpha: len = 20; break;
      case pxfShort: len = 2; break;
      case pxfLong: len = 4; break;
      default: len = 8;
    }
    fields[i].px_flen = len;
    fields[i].px_fdc = 0;
  }
  ASSERT_GE(PX_create_file(doc, fields, n, path.string().c_str(), pxfFileTypNonIndexDB), 0);
  std::vector<pxval_t*> vals(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    MAKE_PXVAL(doc, vals[static_cast<size_t>(i)]);
    vals[static_cast<size_t>(i)]->type = static_cast<char>(columns[static_cast<size_t>(i)].second);
    values[static_cast<size_t>(i)](vals[static_cast<size_t>(i)], numericType);
  }
  PX_insert_record(doc, vals.data());
  for (pxval_t* v : vals) doc->free(doc, v);
  PX_close(doc);
  PX_delete(doc);
}

std::string ParadoxTables(const fs::path& dir, int type, double amount, double qty) {
  static std::string texts[4];
  texts[0] = G("入库");
  texts[1] = "OLD";
  texts[2] = "c";
  texts[3] = "A";
  auto text = [](int k) {
    return [k](pxval_t* v, int) {
      v->value.str.val = const_cast<char*>(texts[k].c_str());
      v->value.str.len = static_cast<int>(texts[k].size());
    };
  };
  auto number = [](double x) {
    return [x](pxval_t* v, int t) {
      if (t == pxfShort || t == pxfLong) v->value.lval = static_cast<long>(x);
      else v->value.dval = x;
    };
  };
  ParadoxTable(dir / "billmain.db", {{"i_btype", pxfAlpha}, {"i_bno", pxfAlpha}, {"i_client", pxfAlpha}, {"i_amount", type}},
               {text(0), text(1), text(2), number(amount)}, type);
  ParadoxTable(dir / "billdetail.db",
               {{"i_btype", pxfAlpha}, {"i_bno", pxfAlpha}, {"i_sno", pxfShort}, {"i_code", pxfAlpha}, {"I_NUM", type}},
               {text(0), text(1), [](pxval_t* v, int) { v->value.lval = 0; }, text(3), number(qty)}, type);
  return dir.string();
}

class NumericTypes : public ::testing::TestWithParam<TNumCase> {
 public:
  void SetUp() override {
    dir = fs::path(std::getenv("HOME")) / ("num-" + std::to_string(counter++));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  void Load(TCustomTable& view, const std::string& db) {
    LoadTemplate(view, SmallBillTemplate());
    view.SetDatabase(G("入库"), db, "billmain", "billdetail");
    view.GetFrom("OLD");
  }

  static int counter;
  fs::path dir;
  PrinterScope printer;
};
int NumericTypes::counter = 0;

TEST_P(NumericTypes, NumbersLoadEditSaveAndReload) {
  const TNumCase& c = GetParam();
  const double amount = c.whole ? 1234 : 1234.5, qty = c.whole ? 12 : 12.25;
  const std::string db = c.make(dir, amount, qty);
  TCustomTable view;
  Load(view, db);
  EXPECT_DOUBLE_EQ(view.Units[kBillAmount]->Number, amount);
  EXPECT_EQ(view.Units[kBillAmount]->InputText, FormatDecimal(amount, 2));
  EXPECT_EQ(view.GetFieldNumber("i_code"), 0);  // a text column is no number
  ASSERT_EQ(view.MainGrid()->UsedRows, 1);
  EXPECT_DOUBLE_EQ(view.MainGrid()->CellAt(cBillNum, 0)->Number, qty);

  // The report readers take the same numbers.
  {
    TTable t;
    t.DatabaseName = db;
    t.TableName = "billmain";
    t.Open();
    TCustomReport report;
    EXPECT_DOUBLE_EQ(report.GetFieldNumber(&t, "i_amount"), amount);
  }
  if (!c.writable) return;

  // Another cell changed: the amount is written back as it was, not as NULL.
  view.Units[kBillClient]->SetInputText("changed");
  TScopedUiHooks ui;
  ASSERT_TRUE(view.InsertIntoTable());
  EXPECT_TRUE(ui.Messages.empty());
  TCustomTable again;
  Load(again, db);
  EXPECT_EQ(again.Units[kBillClient]->InputText, "changed");
  EXPECT_DOUBLE_EQ(again.Units[kBillAmount]->Number, amount);
  EXPECT_DOUBLE_EQ(again.MainGrid()->CellAt(cBillNum, 0)->Number, qty);

  // The numbers themselves changed.
  const double amount2 = c.whole ? 4321 : 99.25, qty2 = c.whole ? 7 : 3.5;
  again.Units[kBillAmount]->SetNumber(amount2);
  again.Units[kBillAmount]->Modified = true;
  PutNumber(*again.MainGrid(), cBillNum, 0, qty2);
  ASSERT_TRUE(again.InsertIntoTable());
  TCustomTable third;
  Load(third, db);
  EXPECT_DOUBLE_EQ(third.Units[kBillAmount]->Number, amount2);
  EXPECT_DOUBLE_EQ(third.MainGrid()->CellAt(cBillNum, 0)->Number, qty2);
}

// Whole numbers past 2^53 (which a double does not hold) in the amount and
// quantity columns of a SQLite BIGINT and a dBASE N(18,0) field: a bill
// loads them digit for digit into its number and text cells, and a save
// after another cell was edited writes them back exactly.
TEST_F(NumericTypes, LongWholeNumbersSurviveABillSave) {
  struct Case {
    const char* what;
    std::function<std::string(const fs::path&)> make;
    const char* digits;
  } cases[] = {
      {"SQLite BIGINT", [](const fs::path& d) { return SqliteTables(d, "BIGINT", 1, 1); }, "9007199254740993"},
      {"dBASE N(18,0)", [](const fs::path& d) { return DbaseTables(d, 'N', 18, 0, 1, 1); }, "123456789012345678"},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path where = dir / ("long" + std::to_string(k++));
    fs::create_directories(where);
    const std::string db = c.make(where);
    Exec(db, std::string("UPDATE billmain SET i_amount = ") + c.digits + ";UPDATE billdetail SET I_NUM = " + c.digits);
    // The same column in a text cell: its text is the column's digits.
    {
      Tpl text;
      text.Cell("标签", 10, 40, 200, 60, {"Field=i_bno"}).Cell("标签", 210, 70, 400, 90, {"Field=i_amount"});
      TCustomTable view;
      LoadTemplate(view, text);
      view.SetDatabase(G("入库"), db, "billmain", "billdetail");
      view.GetFrom("OLD");
      EXPECT_EQ(view.Units[1]->InputText, c.digits);
    }
    TCustomTable view;
    Load(view, db);
    EXPECT_EQ(view.Units[kBillAmount]->InputText, c.digits);
    ASSERT_EQ(view.MainGrid()->UsedRows, 1);
    EXPECT_EQ(view.MainGrid()->CellAt(cBillNum, 0)->InputText, c.digits);

    view.Units[kBillClient]->SetInputText("changed");
    TScopedUiHooks ui;
    ASSERT_TRUE(view.InsertIntoTable());
    for (const char* sql : {"SELECT i_amount AS V FROM billmain", "SELECT I_NUM AS V FROM billdetail"}) {
      TQuery q;
      q.DatabaseName = db;
      q.SQL = sql;
      q.Open();
      ASSERT_EQ(q.RecordCount(), 1) << sql;
      EXPECT_EQ(q.FieldByName("V")->AsString(), c.digits) << sql;
    }
  }
}

std::function<std::string(const fs::path&, double, double)> Sql(const char* type) {
  return [type](const fs::path& dir, double a, double q) { return SqliteTables(dir, type, a, q); };
}
std::function<std::string(const fs::path&, double, double)> Dbf(char type, int width, int decimals) {
  return [=](const fs::path& dir, double a, double q) { return DbaseTables(dir, type, width, decimals, a, q); };
}
std::function<std::string(const fs::path&, double, double)> Px(int type) {
  return [type](const fs::path& dir, double a, double q) { return ParadoxTables(dir, type, a, q); };
}

INSTANTIATE_TEST_SUITE_P(
    Types, NumericTypes,
    ::testing::Values(
        TNumCase{"sql_integer", Sql("INTEGER"), true, true}, TNumCase{"sql_int", Sql("INT"), true, true},
        TNumCase{"sql_smallint", Sql("SMALLINT"), true, true}, TNumCase{"sql_bigint", Sql("BIGINT"), true, true},
        TNumCase{"sql_decimal", Sql("DECIMAL(12,2)"), false, true},
        TNumCase{"sql_numeric", Sql("NUMERIC(10,3)"), false, true}, TNumCase{"sql_money", Sql("MONEY"), false, true},
        TNumCase{"sql_currency", Sql("CURRENCY"), false, true}, TNumCase{"sql_bcd", Sql("BCD"), false, true},
        TNumCase{"sql_float", Sql("FLOAT"), false, true}, TNumCase{"sql_real", Sql("REAL"), false, true},
        TNumCase{"sql_double", Sql("DOUBLE"), false, true},
        TNumCase{"dbase_n_whole", Dbf('N', 10, 0), true, true},
        TNumCase{"dbase_n_wide_whole", Dbf('N', 15, 0), true, true},
        TNumCase{"dbase_n_decimals", Dbf('N', 12, 2), false, true},
        TNumCase{"dbase_f_decimals", Dbf('F', 12, 2), false, true},
        TNumCase{"dbase_f_whole", Dbf('F', 8, 0), true, true},
        TNumCase{"paradox_short", Px(pxfShort), true, false}, TNumCase{"paradox_long", Px(pxfLong), true, false},
        TNumCase{"paradox_number", Px(pxfNumber), false, false},
        TNumCase{"paradox_currency", Px(pxfCurrency), false, false}),
    [](const ::testing::TestParamInfo<TNumCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace quillo
