// Whole numbers of 16 digits and more (past 2^53, where a double stops
// holding every integer) in a SQLite BIGINT column and a dBASE N(18,0) field
// made by shapelib: the data panel shows them digit for digit, an edit of
// another cell writes them back as they were read (shapelib reads the file
// afterwards), and a text object bound to the column shows every digit.
#include <gtest/gtest.h>

#include <shapefil.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/Datapanel.h"
#include "label/design/Bardesign.h"
#include "label/Unitkinds.h"
#include "platform/data/dataset.h"
#include "platform/base/text.h"
#include "platform/ui/ui.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

struct TLongCase {
  const char* what;
  const char* digits;
  bool dbase;  // a folder of dBASE tables, else a SQLite database
};

const TLongCase kCases[] = {
    {"SQLite BIGINT, 2^53 + 1", "9007199254740993", false},
    {"SQLite BIGINT, negative, 19 digits", "-9223372036854775807", false},
    {"dBASE N(18,0), 18 digits", "123456789012345678", true},
    {"dBASE N(18,0), 2^53 + 1", "9007199254740993", true},
};

// Table "big" (ID, N the long integer, NOTE a text) with one record; gives the database name.
std::string MakeBig(const fs::path& dir, const TLongCase& c) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  if (!c.dbase) {
    const std::string db = (dir / "big.sqlite").string();
    TDatabase::CreateDatabaseFile(db);
    TDatabase(db).ExecSQL("CREATE TABLE big (ID INTEGER PRIMARY KEY, N BIGINT, NOTE VARCHAR(10))");
    TDatabase(db).ExecSQL(std::string("INSERT INTO big VALUES (1, ") + c.digits + ", 'a')");
    return db;
  }
  DBFHandle h = DBFCreate((dir / "big.dbf").string().c_str());
  DBFAddNativeFieldType(h, "ID", 'N', 4, 0);
  DBFAddNativeFieldType(h, "N", 'N', 18, 0);
  DBFAddNativeFieldType(h, "NOTE", 'C', 10, 0);
  DBFWriteIntegerAttribute(h, 0, 0, 1);
  // The digits right-aligned in the field, as dBASE writes numbers.
  std::string digits = std::string(18 - std::string(c.digits).size(), ' ') + c.digits;
  DBFWriteAttributeDirectly(h, 0, 1, digits.data());
  DBFWriteStringAttribute(h, 0, 2, "a");
  DBFClose(h);
  return dir.string();
}

// The N field as the table's own library reads it back.
std::string StoredDigits(const std::string& db, const TLongCase& c) {
  if (!c.dbase) {
    TQuery q;
    q.DatabaseName = db;
    q.SQL = "SELECT CAST(N AS TEXT) AS T FROM big";
    q.Open();
    return q.FieldByName("T")->AsString();
  }
  DBFHandle h = DBFOpen((fs::path(db) / "big.dbf").string().c_str(), "rb");
  std::string s = DBFReadStringAttribute(h, 0, 1);
  DBFClose(h);
  return s.substr(s.find_first_not_of(' '));
}

TEST(LongIntegers, DataPanelShowsAndKeepsEveryDigit) {
  TScopedUiHooks ui;
  for (const TLongCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string db = MakeBig(fs::path(std::getenv("HOME")) / "long-panel", c);
    TTable t;
    t.DatabaseName = db;
    t.TableName = "big";
    t.Open();
    TDataSource grid;
    grid.SetDataSet(&t);
    const int n = t.FieldByName("N")->FieldNo - 1, note = t.FieldByName("NOTE")->FieldNo - 1;
    EXPECT_TRUE(IsIntegerType(t.Fields(n)->DataType));
    EXPECT_EQ(grid.data(grid.index(0, n), Qt::DisplayRole).toString().toStdString(), c.digits);
    // Another cell edited: the long integer goes back as it was read.
    ASSERT_TRUE(grid.setData(grid.index(0, note), "b", Qt::EditRole));
    t.Post();
    t.Close();
    EXPECT_EQ(StoredDigits(db, c), c.digits);
    // The long integer itself edited in the grid.
    t.Open();
    std::string edited = c.digits;
    edited.back() = edited.back() == '1' ? '2' : '1';
    ASSERT_TRUE(grid.setData(grid.index(0, n), QString::fromStdString(edited), Qt::EditRole));
    t.Post();
    t.Close();
    EXPECT_EQ(StoredDigits(db, c), edited);
  }
}

TEST(LongIntegers, BoundTextShowsEveryDigit) {
  for (const TLongCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string db = MakeBig(fs::path(std::getenv("HOME")) / "long-bind", c);
    TBarDesign d;
    d.JudgeSize();
    d.ReSize();
    TTable t;
    t.DatabaseName = db;
    t.TableName = "big";
    t.Open();
    d.DatabaseName = db;
    d.TableName = "big";
    d.Table = &t;
    d.Units.Put(d.UnitCount, CreateUnit(G("标签"), d.BufferCanvas(), 10, 10, 110, 40));
    TBaseUnit* u = d.Units[d.PlaceNewUnitBase()];
    u->Field = "N";
    struct Format {
      const char* name;
      std::string shown;
    } formats[] = {
        {"", c.digits},                                  // the plain text
        {"人民币[1234元]", std::string(c.digits) + "元"},  // digits followed by the unit
    };
    for (const Format& f : formats) {
      u->Format = G(f.name);
      EXPECT_EQ(d.GetTableDataString(u), G(f.shown)) << f.name;
    }
    d.Table = nullptr;
  }
}

}  // namespace
}  // namespace quillo
