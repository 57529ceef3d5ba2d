// Datasets that read their rows as they are shown, on a dBASE table written
// by shapelib and on a SQLite table: on a table of many records the cursor's
// moves, the record number, the rows a grid reads, a search, edit, post,
// append and delete, with the memory the open costs bounded well below what
// holding every row takes (which the same open without fetching is seen to
// exceed); rows changed by another program before and after they were shown;
// row id ranges of a dBASE table against SQLite's own table.
#include <gtest/gtest.h>
#include <shapefil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/base/text.h"

using namespace quillo;
namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 300000;
constexpr double kBytesPerRecord = 32;

// A value of /proc/self/status in bytes ("VmRSS", "VmHWM").
double StatusBytes(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.compare(0, prefix.size(), prefix) == 0) return std::atof(line.c_str() + prefix.size()) * 1024;
  return -1;
}

// The growth of the peak resident set while fn runs.
double PeakGrowth(const std::function<void()>& fn) {
  {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";  // the peak back to the resident set now
  }
  const double before = StatusBytes("VmRSS");
  EXPECT_LE(StatusBytes("VmHWM"), before + 1e6) << "the peak resident set cannot be reset";
  fn();
  return StatusBytes("VmHWM") - before;
}

std::string Name(int i) { return "NO." + std::to_string(i); }
std::string Code(int i) { return std::to_string(6901234000000LL + i); }

struct TCase {
  const char* kind;
  bool dbase;
};

class OnDemand : public testing::TestWithParam<TCase> {
 protected:
  void SetUp() override {
    static int serial = 0;
    dir_ = std::string(std::getenv("HOME")) + "/ondemand-" + GetParam().kind + std::to_string(++serial);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }

  // The table cards (NAME, CODE) of n records, NAME "NO.<i>" unless names
  // gives it.
  void Make(int n, const std::vector<std::string>& names = {}) {
    auto nameOf = [&](int i) { return i <= static_cast<int>(names.size()) ? names[static_cast<size_t>(i - 1)] : Name(i); };
    if (GetParam().dbase) {
      database_ = dir_;
      table_ = "cards.dbf";
      DBFHandle h = DBFCreate((dir_ + "/cards.dbf").c_str());
      ASSERT_NE(h, nullptr);
      ASSERT_GE(DBFAddField(h, "NAME", FTString, 16, 0), 0);
      ASSERT_GE(DBFAddField(h, "CODE", FTString, 13, 0), 0);
      for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(DBFWriteStringAttribute(h, i, 0, nameOf(i + 1).c_str()));
        ASSERT_TRUE(DBFWriteStringAttribute(h, i, 1, Code(i + 1).c_str()));
      }
      DBFClose(h);
    } else {
      database_ = dir_ + "/cards.sqlite";
      table_ = "cards";
      TDatabase::CreateDatabaseFile(database_);
      TDatabase db(database_);
      db.ExecSQL("CREATE TABLE cards (NAME VARCHAR(16), CODE VARCHAR(13));"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                 std::to_string(n) +
                 ") INSERT INTO cards SELECT 'NO.' || i, CAST(6901234000000 + i AS TEXT) FROM n");
      for (size_t i = 0; i < names.size(); ++i)
        db.ExecSQL("UPDATE cards SET NAME = '" + names[i] + "' WHERE rowid = " + std::to_string(i + 1));
    }
  }

  // Statements of another program on the table.
  void Elsewhere(const std::string& sql) const {
    TQuery other;
    other.DatabaseName = database_;
    other.SQL = sql;
    other.ExecSQL();
  }
  std::string Table() const { return QuoteIdentifier(table_); }

  void Aim(TQuery& q, const std::string& where = "", bool onDemand = true) const {
    q.DatabaseName = database_;
    q.SQL = "SELECT * FROM " + QuoteIdentifier(table_) + where;
    q.RequestLive = true;
    q.FetchOnDemand = onDemand;
  }

  std::string dir_, database_, table_;
};

TEST_P(OnDemand, CursorOperationsOnManyRecordsReadOnlyWhatTheyShow) {
  Make(kRecords);
  TQuery q;
  Aim(q);
  auto name = [&] { return q.FieldByName("NAME")->AsString(); };
  const double peak = PeakGrowth([&] {
    q.Open();
    ASSERT_EQ(q.RecordCount(), kRecords);
    EXPECT_EQ(q.RecNo(), 1);
    EXPECT_TRUE(q.Bof());
    EXPECT_EQ(name(), Name(1));
    q.Last();
    EXPECT_EQ(q.RecNo(), kRecords);
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(name(), Name(kRecords));
    q.Next();  // stays on the last
    EXPECT_EQ(q.RecNo(), kRecords);
    q.Prior();
    EXPECT_EQ(q.RecNo(), kRecords - 1);
    EXPECT_EQ(name(), Name(kRecords - 1));
    q.First();
    q.Next();
    EXPECT_EQ(q.RecNo(), 2);
    EXPECT_EQ(name(), Name(2));
    EXPECT_EQ(q.MoveBy(1000), 1000);
    EXPECT_EQ(q.FieldByName("CODE")->AsString(), Code(1002));
    q.SetRecNo(kRecords / 2);
    EXPECT_EQ(name(), Name(kRecords / 2));
    // A grid's rows, here and there, leave the cursor where it is.
    for (int r : {1, 63, 64, 65, kRecords / 3, kRecords / 2 + 7, kRecords - 1, kRecords})
      EXPECT_EQ(q.FieldTextAt(r, 0), Name(r)) << r;
    EXPECT_EQ(q.RecNo(), kRecords / 2);
    EXPECT_EQ(name(), Name(kRecords / 2));
  });
  RecordProperty("open_peak_bytes_per_record", std::to_string(peak / kRecords));
  EXPECT_LT(peak, kBytesPerRecord * kRecords);

  // Edit and post a record in the middle, append one, delete the second.
  const int middle = kRecords / 2;
  q.Edit();
  q.FieldByName("NAME")->SetAsString("CHANGED");
  q.Post();
  EXPECT_EQ(q.RecNo(), middle);
  EXPECT_EQ(name(), "CHANGED");
  EXPECT_EQ(q.FieldTextAt(middle + 1, 0), Name(middle + 1));
  EXPECT_EQ(q.FieldTextAt(middle - 1, 0), Name(middle - 1));
  q.Append();
  q.FieldByName("NAME")->SetAsString("ADDED");
  q.Post();
  EXPECT_EQ(q.RecordCount(), kRecords + 1);
  EXPECT_EQ(q.RecNo(), kRecords + 1);
  EXPECT_EQ(name(), "ADDED");
  q.SetRecNo(2);
  q.Delete();
  EXPECT_EQ(q.RecordCount(), kRecords);
  EXPECT_EQ(q.RecNo(), 2);
  EXPECT_EQ(name(), Name(3));
  EXPECT_EQ(q.FieldTextAt(middle - 1, 0), "CHANGED");
  q.Close();

  // Stored: a search finds the changed record, a new open sees every change.
  TQuery found;
  Aim(found, " WHERE NAME LIKE :key");
  found.ParamByName("key").SetAsString("CHANG%");
  found.Open();
  ASSERT_EQ(found.RecordCount(), 1);
  EXPECT_EQ(found.FieldByName("CODE")->AsString(), Code(middle));
  found.Edit();  // a record found by the search edits as any other
  found.FieldByName("CODE")->SetAsString("42");
  found.Post();
  found.Close();
  q.Open();
  EXPECT_EQ(q.RecordCount(), kRecords);
  EXPECT_EQ(q.FieldTextAt(2, 0), Name(3));
  EXPECT_EQ(q.FieldTextAt(middle - 1, 1), "42");
  q.Last();
  EXPECT_EQ(name(), "ADDED");
  q.Close();
  if (GetParam().dbase) {  // as shapelib reads the file
    DBFHandle h = DBFOpen((dir_ + "/cards.dbf").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(DBFGetRecordCount(h), kRecords + 1);
    EXPECT_TRUE(DBFIsRecordDeleted(h, 1));
    EXPECT_STREQ(DBFReadStringAttribute(h, middle - 1, 0), "CHANGED");
    EXPECT_STREQ(DBFReadStringAttribute(h, kRecords, 0), "ADDED");
    DBFClose(h);
  }

  // The bound is one that holding every row breaks.
  TQuery whole;
  Aim(whole, "", false);
  const double held = PeakGrowth([&] { whole.Open(); });
  RecordProperty("whole_peak_bytes_per_record", std::to_string(held / kRecords));
  EXPECT_GT(held, kBytesPerRecord * kRecords);
  EXPECT_EQ(whole.RecordCount(), kRecords);
}

TEST_P(OnDemand, RowsChangedElsewhereBeforeAndAfterTheyWereShown) {
  Make(200, {"SAME", "SAME"});
  TQuery q;
  Aim(q);
  q.Open();
  ASSERT_EQ(q.RecordCount(), 200);
  EXPECT_EQ(q.FieldTextAt(1, 0), "SAME");  // the first block of rows is read
  // Not yet shown: read as stored when shown.
  Elsewhere("UPDATE " + Table() + " SET NAME = 'LATER' WHERE CODE = '" + Code(150) + "'");
  Elsewhere("DELETE FROM " + Table() + " WHERE CODE = '" + Code(160) + "'");
  EXPECT_EQ(q.FieldTextAt(150, 0), "LATER");
  EXPECT_EQ(q.FieldTextAt(160, 0), "");  // gone: an empty row, which cannot be deleted
  q.SetRecNo(160);
  EXPECT_THROW(q.Delete(), EDatabaseError);
  EXPECT_EQ(q.RecordCount(), 200);
  // Shown, then changed elsewhere: the post is refused, the stored row stays.
  q.SetRecNo(3);
  EXPECT_EQ(q.FieldByName("NAME")->AsString(), Name(3));
  Elsewhere("UPDATE " + Table() + " SET NAME = 'THEIRS' WHERE CODE = '" + Code(3) + "'");
  q.Edit();
  q.FieldByName("NAME")->SetAsString("MINE");
  EXPECT_THROW(q.Post(), EDatabaseError);
  q.Cancel();
  // Of two equal records the one edited changes, not the first like it.
  q.SetRecNo(2);
  q.Edit();
  q.FieldByName("CODE")->SetAsString("2ND");
  q.Post();
  q.Close();
  TQuery check;
  Aim(check, " WHERE NAME IN ('SAME', 'THEIRS')", false);
  check.Open();
  ASSERT_EQ(check.RecordCount(), 3);
  EXPECT_EQ(check.FieldTextAt(1, 1), Code(1));
  EXPECT_EQ(check.FieldTextAt(2, 1), "2ND");
  EXPECT_EQ(check.FieldTextAt(3, 0), "THEIRS");
}

// Row id conditions on a dBASE table answer as on SQLite's own table of the
// same records (with a deleted record among them).
TEST(OnDemandRanges, DbaseRowidRangesAnswerAsSqlite) {
  const std::string dir = std::string(std::getenv("HOME")) + "/ondemand-ranges";
  fs::remove_all(dir);
  fs::create_directories(dir);
  DBFHandle h = DBFCreate((dir + "/r.dbf").c_str());
  ASSERT_NE(h, nullptr);
  ASSERT_GE(DBFAddField(h, "N", FTString, 8, 0), 0);
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(DBFWriteStringAttribute(h, i, 0, Name(i + 1).c_str()));
  ASSERT_TRUE(DBFMarkRecordDeleted(h, 99, 1));  // row id 100
  DBFClose(h);
  const std::string sqlite = dir + "/r.sqlite";
  TDatabase::CreateDatabaseFile(sqlite);
  {
    TDatabase db(sqlite);
    db.ExecSQL("CREATE TABLE r (N VARCHAR(8)); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
               "WHERE i < 300) INSERT INTO r SELECT 'NO.' || i FROM n; DELETE FROM r WHERE rowid = 100");
  }
  auto rows = [](const std::string& database, const std::string& table, const std::string& where) {
    TQuery q;
    q.DatabaseName = database;
    q.SQL = "SELECT rowid, N FROM " + table + " WHERE " + where;
    q.Open();
    std::string all;
    for (; !q.Eof(); q.Next()) all += q.Fields(0)->AsString() + "=" + q.Fields(1)->AsString() + " ";
    return all;
  };
  for (const char* where :
       {"rowid BETWEEN 98 AND 102", "rowid > 297", "rowid >= 299.5", "rowid < 3", "rowid <= 2.5", "rowid > 5 AND rowid < 5",
        "rowid > -10 AND rowid < 2", "rowid > 299 AND rowid <= 1000", "rowid < 'x' AND rowid > 298",
        "rowid > 'x'", "rowid < NULL", "rowid >= '299'", "rowid = 100", "rowid = 3 AND rowid > 1",
        "rowid > 2 AND rowid > 298", "rowid IN (1, 100, 300)", "rowid BETWEEN 301 AND 400"}) {
    const std::string expected = rows(sqlite, "r", where);
    EXPECT_EQ(rows(dir, "\"r.dbf\"", where), expected) << where;
  }
  EXPECT_EQ(rows(dir, "\"r.dbf\"", "rowid BETWEEN 98 AND 102"), "98=NO.98 99=NO.99 101=NO.101 102=NO.102 ");
}

INSTANTIATE_TEST_SUITE_P(Kinds, OnDemand, testing::Values(TCase{"dbase", true}, TCase{"sqlite", false}),
                         [](const testing::TestParamInfo<TCase>& info) { return std::string(info.param.kind); });

}  // namespace
