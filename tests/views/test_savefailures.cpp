// Bills, exports to a table and spreadsheet conversions whose writes fail
// part way: a CHECK constraint, a trigger, a locked database, a read-only or
// too narrow dBASE field. Every table stays byte for byte what it was, the
// view shows "操作未获成功，建议重试一次!" and keeps the bill on screen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cells/Mgrid.h"
#include "platform/data/dataset.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"
#include "platform/ui/ui.h"
#include "views/Batchmove.h"
#include "views/Customtable.h"
#include "datatest.h"
#include "viewtest.h"

namespace quillo {
namespace {

using namespace testing_views;
namespace fs = std::filesystem;

const char* const kFailed = "操作未获成功，建议重试一次!";

// Every file of a folder with its bytes.
using TSnapshot = std::map<std::string, std::string>;
TSnapshot Snapshot(const fs::path& dir) {
  TSnapshot s;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) s[e.path().filename().string()] = LoadFile(e.path().string());
  return s;
}

// Where the bill tables are kept, and how a save is made to fail (without
// breakWrites: by the value big, or for a deletion by a trigger).
struct TBackend {
  const char* what;
  bool folder;      // dBASE tables in a folder, else a SQLite file
  const char* big;  // an I_NUM the detail table refuses ("" when none)
  // Makes the next write fail (runs after the stored bill was written); the
  // result undoes it.
  std::function<std::function<void()>(const std::string& database, const fs::path& dir)> breakWrites;
};

void PrintTo(const TBackend& b, std::ostream* os) { *os << b.what; }

class SaveFailures : public ::testing::TestWithParam<TBackend> {
 public:
  void SetUp() override {
    dir = fs::path(std::getenv("HOME")) / ("fail-" + std::to_string(counter++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (GetParam().folder) {
      database = dir.string();
      Make("billmain.dbf", {{"i_btype", ftString, 10}, {"i_bno", ftString, 20}, {"i_client", ftString, 20},
                            {"i_amount", ftFloat, 12, 2}, {"i_chk", ftString, 10}, {"i_rec", ftString, 2}});
      Make("billdetail.dbf", {{"i_btype", ftString, 10}, {"i_bno", ftString, 20}, {"i_sno", ftInteger, 0},
                              {"i_code", ftString, 10}, {"I_NUM", ftFloat, 4, 0}});
    } else {
      database = (dir / "bills.sqlite").string();
      TDatabase::CreateDatabaseFile(database);
      Exec(database,
           "CREATE TABLE billmain (i_btype VARCHAR(10), i_bno VARCHAR(20), i_client VARCHAR(20),"
           " i_amount DECIMAL(12,2), i_chk VARCHAR(10), i_rec VARCHAR(2));"
           "CREATE TABLE billdetail (i_btype VARCHAR(10), i_bno VARCHAR(20), i_sno INTEGER,"
           " i_code VARCHAR(10), I_NUM FLOAT CHECK (I_NUM < 1000));");
    }
    Exec(database,
         "INSERT INTO billmain (i_btype, i_bno, i_client, i_amount) VALUES ('入库', 'OLD', '旧客户', 12.5);"
         "INSERT INTO billdetail (i_btype, i_bno, i_sno, i_code, I_NUM) VALUES ('入库', 'OLD', 0, 'A', 1);"
         "INSERT INTO billdetail (i_btype, i_bno, i_sno, i_code, I_NUM) VALUES ('入库', 'OLD', 1, 'B', 2);");
    LoadTemplate(view, SmallBillTemplate());
    view.SetDatabase(G("入库"), database, "billmain", "billdetail");
  }
  void TearDown() override {
    if (undo) undo();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) fs::permissions(e.path(), fs::perms::owner_all, ec);
    fs::remove_all(dir, ec);
  }

  void Make(const std::string& name, const std::vector<TFieldDef>& defs) {
    TTable t;
    t.DatabaseName = database;
    t.TableName = name;
    for (const TFieldDef& d : defs) t.FieldDefs.Add(d);
    t.CreateTable();
  }

  TMGrid& Grid() { return *view.MainGrid(); }

  // A bill of two rows whose second row holds number.
  void Enter(const std::string& no, double second) {
    view.Units[kBillNo]->SetInputText(G(no));
    view.Units[kBillClient]->SetInputText(G("新客户"));
    view.Units[kBillAmount]->SetNumber(99.5);
    PutText(Grid(), cBillCode, 0, "N1");
    PutNumber(Grid(), cBillNum, 0, 1);
    PutText(Grid(), cBillCode, 1, "N2");
    PutNumber(Grid(), cBillNum, 1, second);
  }

  // Runs the operation with writes broken; asserts the tables, the message and the bill on screen.
  void ExpectFailureChangesNothing(const std::function<bool()>& operation, const char* what) {
    SCOPED_TRACE(what);
    const std::string no = view.Units[kBillNo]->InputText, client = view.Units[kBillClient]->InputText;
    const std::string held = view.CurBillNo;
    const bool mainModified = view.GetMainTableModified(), detailModified = view.GetDetailTableModified();
    const TSnapshot before = Snapshot(dir);
    const TRows main = Rows(database, "SELECT i_bno, i_client, i_amount FROM billmain ORDER BY i_bno");
    const TRows detail = Rows(database, "SELECT i_bno, i_sno, i_code, I_NUM FROM billdetail ORDER BY i_bno, i_sno");
    if (GetParam().breakWrites) undo = GetParam().breakWrites(database, dir);
    TScopedUiHooks ui;
    EXPECT_FALSE(operation());
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(U(ui.Messages[0].Text), kFailed);
    if (undo) {
      undo();
      undo = nullptr;
    }
    EXPECT_EQ(Snapshot(dir), before);  // byte for byte, and no file left behind
    EXPECT_EQ(Rows(database, "SELECT i_bno, i_client, i_amount FROM billmain ORDER BY i_bno"), main);
    EXPECT_EQ(Rows(database, "SELECT i_bno, i_sno, i_code, I_NUM FROM billdetail ORDER BY i_bno, i_sno"), detail);
    // The bill stays on screen as it was.
    EXPECT_EQ(view.Units[kBillNo]->InputText, no);
    EXPECT_EQ(view.Units[kBillClient]->InputText, client);
    EXPECT_EQ(view.CurBillNo, held);
    EXPECT_EQ(view.GetMainTableModified(), mainModified);
    EXPECT_EQ(view.GetDetailTableModified(), detailModified);
  }

  static int counter;
  fs::path dir;
  std::string database;
  PrinterScope printer;
  TCustomTable view;
  std::function<void()> undo;
};
int SaveFailures::counter = 0;

// The second connection holds a lock until the failure was seen.
std::function<void()> Lock(const std::string& database, const char* how) {
  auto other = std::make_shared<TDatabase>(database);
  other->ExecSQL(how);
  other->ExecSQL("UPDATE billmain SET i_chk = NULL WHERE 1 = 0");
  return [other] { other->ExecSQL("ROLLBACK"); };
}

std::function<void()> ReadOnly(const fs::path& file) {
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  return [file] { fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write); };
}

TEST_P(SaveFailures, NewBillWhoseSecondRowFailsLeavesNoTrace) {
  Enter("NEW", *GetParam().big ? std::stod(GetParam().big) : 5);
  ExpectFailureChangesNothing([&] { return view.InsertIntoTable(); }, "general save");
  // (A lock makes every statement wait for the busy timeout: one save is enough.)
  if (!GetParam().breakWrites) ExpectFailureChangesNothing([&] { return view.InsertIntoTable1(); }, "insert-only save");
  // Once the cause is gone the same bill saves whole.
  if (!*GetParam().big) {
    TScopedUiHooks ui;
    EXPECT_TRUE(view.InsertIntoTable());
    EXPECT_EQ(Rows(database, "SELECT i_code FROM billdetail WHERE i_bno = 'NEW' ORDER BY i_sno"),
              (TRows{{"N1"}, {"N2"}}));
  }
}

TEST_P(SaveFailures, HeldBillKeepsItsStoredRowsWhenTheUpdateFails) {
  view.GetFrom("OLD");
  ASSERT_EQ(view.CurBillNo, "OLD");
  view.Units[kBillClient]->SetInputText(G("改了"));
  PutNumber(Grid(), cBillNum, 1, *GetParam().big ? std::stod(GetParam().big) : 7);
  ExpectFailureChangesNothing([&] { return view.InsertIntoTable(); }, "update");
}

TEST_P(SaveFailures, DeletionRemovesNothingWhenItFails) {
  view.GetFrom("OLD");
  if (!GetParam().breakWrites && GetParam().folder) {
    // dBASE tables have no triggers: here the main table file is read-only.
    undo = ReadOnly(dir / "billmain.dbf");
  } else if (!GetParam().breakWrites) {
    // A trigger refuses the detail delete after the main record went.
    Exec(database,
         "CREATE TRIGGER keep BEFORE DELETE ON billdetail BEGIN SELECT RAISE(ABORT, 'kept'); END;");
  }
  ExpectFailureChangesNothing([&] { return view.DeleteCurTable(); }, "delete");
  EXPECT_EQ(view.MainRowsDeleted, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, SaveFailures,
    ::testing::Values(
        TBackend{"sqlite_check", false, "5000", nullptr},
        TBackend{"sqlite_reserved_lock", false, "",
                 [](const std::string& db, const fs::path&) { return Lock(db, "BEGIN IMMEDIATE"); }},
        TBackend{"sqlite_exclusive_lock", false, "",
                 [](const std::string& db, const fs::path&) { return Lock(db, "BEGIN EXCLUSIVE"); }},
        TBackend{"dbase_too_wide", true, "123456", nullptr},
        TBackend{"dbase_read_only_detail", true, "",
                 [](const std::string&, const fs::path& dir) { return ReadOnly(dir / "billdetail.dbf"); }}),
    [](const ::testing::TestParamInfo<TBackend>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace quillo

// ---------------------------------------------------------------- export to a table

namespace quillo {
namespace {

class ExportFailures : public ::testing::Test {
 public:
  void SetUp() override {
    dir = fs::path(std::getenv("HOME")) / "export-fail";
    fs::remove_all(dir);
    fs::create_directories(dir / "out");
    source = (dir / "source.sqlite").string();
    TDatabase::CreateDatabaseFile(source);
    // The third value needs 38 characters with 6 decimals: a dBASE N(20,6) field refuses it.
    Exec(source,
         "CREATE TABLE src (name VARCHAR(10), qty FLOAT);"
         "INSERT INTO src VALUES ('a', 1), ('b', 2), ('c', 1e30), ('d', 4);");
  }
  void TearDown() override {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir / "out", ec)) fs::permissions(e.path(), fs::perms::owner_all, ec);
    fs::remove_all(dir, ec);
  }

  // Copies src into the table (batCopy); true when it raised.
  bool CopyFails(const std::string& database, const std::string& table, const char* where = "") {
    TQuery q;
    q.DatabaseName = source;
    q.SQL = std::string("SELECT * FROM src ") + where;
    TTable out;
    out.DatabaseName = database;
    out.TableName = table;
    TBatchMove move;
    move.Source = &q;
    move.Destination = &out;
    move.Mode = batCopy;
    try {
      move.Execute();
    } catch (const EDatabaseError&) {
      EXPECT_EQ(move.MovedCount, 0);
      return true;
    }
    return false;
  }

  fs::path dir;
  std::string source;
};

TEST_F(ExportFailures, DbaseTableStaysWhatItWasOrIsNeverMade) {
  const std::string out = (dir / "out").string();
  ASSERT_FALSE(CopyFails(out, "old.dbf", "WHERE name <> 'c'"));
  const TSnapshot before = Snapshot(dir / "out");
  const TRows rows = Rows(out, "SELECT * FROM old");
  ASSERT_EQ(rows.size(), 3u);

  EXPECT_TRUE(CopyFails(out, "old.dbf"));  // the third record does not fit
  EXPECT_EQ(Snapshot(dir / "out"), before);
  EXPECT_EQ(Rows(out, "SELECT * FROM old"), rows);

  EXPECT_TRUE(CopyFails(out, "new.dbf"));  // a new table is not left half made
  EXPECT_EQ(Snapshot(dir / "out"), before);

  fs::permissions(dir / "out" / "old.dbf", fs::perms::owner_read);
  EXPECT_TRUE(CopyFails(out, "old.dbf", "WHERE name <> 'c'"));  // a read-only table is refused
  EXPECT_EQ(Snapshot(dir / "out"), before);
}

TEST_F(ExportFailures, SqliteTableStaysWhatItWasWhenTheDatabaseIsLocked) {
  const std::string out = (dir / "out" / "out.sqlite").string();
  TDatabase::CreateDatabaseFile(out);
  ASSERT_FALSE(CopyFails(out, "copy"));
  const TSnapshot before = Snapshot(dir / "out");
  TDatabase other(out);
  other.ExecSQL("BEGIN IMMEDIATE");
  EXPECT_TRUE(CopyFails(out, "copy", "WHERE name = 'a'"));
  other.ExecSQL("ROLLBACK");
  EXPECT_EQ(Snapshot(dir / "out"), before);
  EXPECT_EQ(Rows(out, "SELECT name FROM copy ORDER BY name"), (TRows{{"a"}, {"b"}, {"c"}, {"d"}}));
}

}  // namespace
}  // namespace quillo
