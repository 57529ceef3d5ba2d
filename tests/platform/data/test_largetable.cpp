// A table of many records opened with its rows fetched as they are read: the
// cursor's moves, the record number, the rows a grid reads, a search, edit,
// post, append and delete, on a dBASE table written by shapelib and on a
// SQLite table, with the memory the open costs bounded well below what
// holding every row takes (which the same open without fetching is seen to
// exceed).
#include <gtest/gtest.h>
#include <shapefil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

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

class LargeTable : public testing::TestWithParam<TCase> {
 protected:
  void SetUp() override {
    dir_ = std::string(std::getenv("HOME")) + "/large-" + GetParam().kind;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (GetParam().dbase) {
      database_ = dir_;
      table_ = "cards.dbf";
      DBFHandle h = DBFCreate((dir_ + "/cards.dbf").c_str());
      ASSERT_NE(h, nullptr);
      ASSERT_GE(DBFAddField(h, "NAME", FTString, 16, 0), 0);
      ASSERT_GE(DBFAddField(h, "CODE", FTString, 13, 0), 0);
      for (int i = 0; i < kRecords; ++i) {
        ASSERT_TRUE(DBFWriteStringAttribute(h, i, 0, Name(i + 1).c_str()));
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
                 std::to_string(kRecords) +
                 ") INSERT INTO cards SELECT 'NO.' || i, CAST(6901234000000 + i AS TEXT) FROM n");
    }
  }

  void Aim(TQuery& q, const std::string& where = "", bool onDemand = true) const {
    q.DatabaseName = database_;
    q.SQL = "SELECT * FROM " + QuoteIdentifier(table_) + where;
    q.RequestLive = true;
    q.FetchOnDemand = onDemand;
  }

  std::string dir_, database_, table_;
};

TEST_P(LargeTable, CursorOperationsReadOnlyWhatTheyShow) {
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

INSTANTIATE_TEST_SUITE_P(Kinds, LargeTable, testing::Values(TCase{"dbase", true}, TCase{"sqlite", false}),
                         [](const testing::TestParamInfo<TCase>& info) { return std::string(info.param.kind); });

}  // namespace
