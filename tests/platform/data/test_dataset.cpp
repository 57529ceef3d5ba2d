// The dataset layer against its owning libraries: SQLite databases through
// queries with bound parameters, dBASE tables checked with shapelib, Paradox
// tables made with pxlib's writer.
#include "platform/data/dataset.h"

#include <gtest/gtest.h>
extern "C" {
#include <paradox.h>
}
#include <shapefil.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/datetime.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"

using namespace quillo;
namespace fs = std::filesystem;

namespace {

// A fresh folder for each test.
class Data : public testing::Test {
 protected:
  // The folder carries the running test's name, so tests with different names never share files,
  // and it is cleared first so a table left by an earlier run cannot show up in a listing or a
  // count. HOME must be set, because its value goes straight into a std::string. Nothing removes
  // the folder afterwards.
  void SetUp() override {
    dir_ = std::string(std::getenv("HOME")) + "/data-" +
           testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  std::string Dir() const { return dir_; }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Names on t a table file holding bytes, alone in a fresh folder "case".
  void CaseTable(TTable& t, const std::string& fileName, const std::string& bytes) {
    // A loop calls this once per case with the same folder, so the previous case's file has to go
    // first.
    fs::remove_all(Path("case"));
    fs::create_directories(Path("case"));
    SaveFileAtomically(Path("case/" + fileName), bytes);
    // Only the names are set here; the caller opens t itself, which lets it wrap Open in
    // EXPECT_THROW.
    t.DatabaseName = Path("case");
    t.TableName = fileName;
  }

  // A SQLite database file with the given statements run in it.
  std::string NewDatabase(const std::string& sql) {
    // The file name is fixed, so a test gets one database from this helper. The connection d
    // closes on return, before the test opens the file by its path, and sql may hold several
    // statements separated by semicolons.
    const std::string db = Path("test.sqlite");
    TDatabase::CreateDatabaseFile(db);
    TDatabase d(db);
    d.ExecSQL(sql);
    return db;
  }

 private:
  std::string dir_;
};

// A cursor reading taken in one go. recNo counts from 1 and is 0 for an empty dataset. eof and bof
// are separate flags, not derived from recNo: standing on the first or last record does not by
// itself set them.
struct TPos {
  int recNo;
  bool eof, bof;
};

TPos Pos(const TDataSet& ds) { return {ds.RecNo(), ds.Eof(), ds.Bof()}; }

// ---------------------------------------------------------------- dBASE helpers

struct TDbfHandle {
  DBFHandle h;
  // Takes ownership: the destructor closes the file, which makes shapelib write out what it still
  // holds. A null handle from a failed open is kept, so the test can check h. Do not copy an
  // instance, or both copies would close the same handle.
  explicit TDbfHandle(DBFHandle handle) : h(handle) {}
  ~TDbfHandle() {
    if (h) DBFClose(h);
  }
};

// members.dbf: NAME C(12), AGE N(3,0), PAY N(10,2), BORN D, OK L; written with shapelib.
void WriteMembersDbf(const std::string& path) {
  // The handle closes when this function returns, so callers can rename or read a finished file. A
  // failed ASSERT here leaves only this helper, not the test that called it.
  TDbfHandle dbf(DBFCreateEx(path.c_str(), "LDID/122"));
  ASSERT_NE(dbf.h, nullptr);
  ASSERT_GE(DBFAddField(dbf.h, "NAME", FTString, 12, 0), 0);
  ASSERT_GE(DBFAddField(dbf.h, "AGE", FTInteger, 3, 0), 0);
  ASSERT_GE(DBFAddField(dbf.h, "PAY", FTDouble, 10, 2), 0);
  // BORN and OK are added by their dBASE type letters, which fixes the exact column type in the
  // file.
  ASSERT_GE(DBFAddNativeFieldType(dbf.h, "BORN", 'D', 8, 0), 0);
  ASSERT_GE(DBFAddNativeFieldType(dbf.h, "OK", 'L', 1, 0), 0);
  struct Row {
    std::string name;
    int age;
    double pay;
    const char* born;
    char ok;
  };
  // The third row holds the empty values: a null name, a date of eight blanks and a logical that
  // is neither true nor false. The fourth gets its deletion mark below, and its AGE of 99 would
  // stand out if it were ever read or counted.
  const Row rows[] = {
      {G("张三"), 30, 1234.5, "20030507", 'T'},
      {G("李四"), 41, 0, "19991231", 'F'},
      {"", 7, 12.25, "        ", '?'},
      {"Deleted", 99, 1, "20000101", 'T'},
  };
  for (int i = 0; i < 4; ++i) {
    const Row& r = rows[i];
    if (r.name.empty())
      DBFWriteNULLAttribute(dbf.h, i, 0);
    else
      DBFWriteStringAttribute(dbf.h, i, 0, r.name.c_str());
    DBFWriteIntegerAttribute(dbf.h, i, 1, r.age);
    DBFWriteDoubleAttribute(dbf.h, i, 2, r.pay);
    // The eight characters go into the record unconverted, so the blank date reaches the file as
    // blanks. The cast is there because shapelib takes a non-const pointer.
    DBFWriteAttributeDirectly(dbf.h, i, 3, const_cast<char*>(r.born));
    DBFWriteLogicalAttribute(dbf.h, i, 4, r.ok);
  }
  // Deleting in dBASE only flags the record. The file still holds four, while a dataset over it is
  // expected to show three.
  DBFMarkRecordDeleted(dbf.h, 3, 1);
}

}  // namespace

// ---------------------------------------------------------------- texts

TEST(DataTexts, SystemDateAndTimeTexts) {
  // A TDateTime counts days, with the time of day as the fraction: 14:03 is 14 * 60 + 3 = 843
  // minutes out of 1440. Months, days and hours are printed without a leading zero, minutes and
  // seconds with one, and a value at exactly midnight gives the date alone in the combined text.
  struct Case {
    TDateTime t;
    std::string date, time, both;
  } cases[] = {
      {EncodeDate(2003, 5, 7) + (14 * 60 + 3) / 1440.0, "2003-5-7", "14:03:00", "2003-5-7 14:03:00"},
      {EncodeDate(1999, 12, 31), "1999-12-31", "0:00:00", "1999-12-31"},
      {EncodeDate(2024, 1, 2) + 0.5 + 5 / 86400.0, "2024-1-2", "12:00:05", "2024-1-2 12:00:05"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateToStr(c.t), c.date);
    EXPECT_EQ(TimeToStr(c.t), c.time);
    EXPECT_EQ(DateTimeToStr(c.t), c.both);
  }
}

// ---------------------------------------------------------------- SQLite

TEST_F(Data, BoundParametersStayData) {
  const std::string db = NewDatabase("CREATE TABLE people (id INTEGER PRIMARY KEY, name VARCHAR(40), note TEXT)");
  // Quotes of both kinds, SQL text, LIKE wildcards, GBK bytes and an empty string: each must come
  // back exactly as it was bound.
  const std::vector<std::string> values = {
      "O'Brien", "a\"b", "'); DROP TABLE people; --", "%_", G("张三"), "x\" OR \"1\"=\"1", ""};
  TQuery ins;
  ins.DatabaseName = db;
  ins.SQL = "INSERT INTO people (name, note) VALUES (:name, ?)";
  for (const std::string& v : values) {
    // Parameter names match without regard to case, so "NAME" finds :name. Item counts from 0 in
    // order of appearance, which makes the nameless ? number 1.
    ins.ParamByName("NAME").SetAsString(v);
    ins.Params.Item(1).SetAsString(v + "!");  // the second parameter
    // The same query object runs once per value; only the parameters change between runs, the SQL
    // is not set again.
    ins.ExecSQL();
    EXPECT_EQ(ins.RowsAffected(), 1);
  }
  // Every value must find exactly its own row. For the empty string this also shows that it was
  // bound as text and not as null, since a comparison with null matches nothing in SQL.
  for (const std::string& v : values) {
    TQuery q;
    q.DatabaseName = db;
    q.SQL = "SELECT name, note FROM people WHERE name = :n";
    q.ParamByName("n").SetAsString(v);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1) << v;
    EXPECT_EQ(q.FieldByName("NAME")->AsString(), v);
    EXPECT_EQ(q.FieldByName("note")->AsString(), v + "!");
  }
  TQuery like;
  like.DatabaseName = db;
  like.SQL = "SELECT * FROM people WHERE name LIKE :key";
  // The wildcards are part of the bound value, and LIKE still honours them; the quote inside needs
  // no doubling.
  like.ParamByName("key").SetAsString("%O'Brien%");
  like.Open();
  EXPECT_EQ(like.RecordCount(), 1);

  // The table is still there, and an unbound parameter is refused.
  TDatabase d(db);
  EXPECT_EQ(d.GetTableNames(), std::vector<std::string>{"people"});
  TQuery unbound;
  unbound.DatabaseName = db;
  unbound.SQL = "SELECT * FROM people WHERE name = :missing";
  EXPECT_THROW(unbound.Open(), EDatabaseError);
  EXPECT_FALSE(unbound.Active());
}

TEST_F(Data, FieldTypesOfDeclaredColumns) {
  const std::string db = NewDatabase(
      "CREATE TABLE t (s VARCHAR(12), i INTEGER, si SMALLINT, w WORD, big BIGINT, b BOOLEAN, f FLOAT,"
      " c CURRENCY, n NUMERIC(10,2), d DATE, tm TIME, dt DATETIME, by BYTES BLOB(4), bl BLOB, m MEMO TEXT,"
      " g GRAPHIC BLOB, x);"
      "CREATE TABLE a (id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT);"
      "INSERT INTO t VALUES ('abc', 42, 7, 9, 1234567890123, 1, 2.5, 3.25, 10.5, '2003-05-07', '14:03:00',"
      " '2003-05-07 14:03:00', x'00010203', x'ff', 'memo', x'424d', 5)");
  // One case per column, in the order of the table. size is the declared length for s and by, the
  // precision for NUMERIC(10,2), and 0 for the others. The text of a blob is its raw bytes, so
  // x'424d' reads as "BM", and the value of by needs an explicit length because it starts with a
  // zero byte.
  struct Case {
    const char* name;
    TFieldType type;
    int size;
    std::string text;
  } cases[] = {
      {"s", ftString, 12, "abc"},     {"i", ftInteger, 0, "42"},
      {"si", ftSmallint, 0, "7"},     {"w", ftWord, 0, "9"},
      {"big", ftLargeint, 0, "1234567890123"},
      {"b", ftBoolean, 0, "True"},    {"f", ftFloat, 0, "2.5"},
      {"c", ftCurrency, 0, "3.25"},   {"n", ftBCD, 10, "10.5"},
      {"d", ftDate, 0, "2003-5-7"},   {"tm", ftTime, 0, "14:03:00"},
      {"dt", ftDateTime, 0, "2003-5-7 14:03:00"},
      {"by", ftBytes, 4, std::string("\0\1\2\3", 4)},
      {"bl", ftBlob, 0, "\xff"},      {"m", ftMemo, 0, "memo"},
      {"g", ftGraphic, 0, "BM"},      {"x", ftInteger, 0, "5"},  // no type: by its values
  };
  TTable t;
  t.DatabaseName = db;
  // The table was created as "t"; table names are found regardless of case.
  t.TableName = "T";
  t.Open();
  ASSERT_EQ(t.FieldCount(), static_cast<int>(std::size(cases)));
  for (const Case& c : cases) {
    TField* f = t.FindField(c.name);
    // ASSERT rather than EXPECT, as f is dereferenced in the next lines.
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_EQ(f->DataType, c.type) << c.name;
    EXPECT_EQ(f->Size, c.size) << c.name;
    EXPECT_EQ(f->AsString(), c.text) << c.name;
  }
  EXPECT_DOUBLE_EQ(t.FieldByName("d")->AsDateTime(), EncodeDate(2003, 5, 7));
  // One more than the declared 12 characters.
  EXPECT_EQ(t.FieldByName("s")->DataSize(), 13);
  EXPECT_TRUE(t.FieldByName("b")->AsBoolean());
  // 1234567890123 does not fit in 32 bits, and AsInteger answers with the largest int instead of
  // wrapping round.
  EXPECT_EQ(t.FieldByName("big")->AsInteger(), INT32_MAX);

  TTable a;
  a.DatabaseName = db;
  a.TableName = "a";
  a.Open();
  // AUTOINCREMENT is what makes the difference here: the plain INTEGER column of t above is
  // ftInteger. TEXT without a length is a string field, not a memo.
  EXPECT_EQ(a.FieldByName("id")->DataType, ftAutoInc);
  EXPECT_EQ(a.FieldByName("v")->DataType, ftString);
  // The two lookups differ in how they miss: FieldByName throws, FindField returns null.
  EXPECT_THROW(a.FieldByName("nope"), EDatabaseError);
  EXPECT_EQ(a.FindField("nope"), nullptr);
}

TEST_F(Data, BlobsRoundTrip) {
  const std::string db = NewDatabase("CREATE TABLE pics (id INTEGER PRIMARY KEY, pic GRAPHIC BLOB)");
  std::string bytes;
  // Since 7 is odd, i * 7 modulo 256 goes through all 256 byte values before it repeats, so 3000
  // bytes contain each of them several times.
  for (int i = 0; i < 3000; ++i) bytes += static_cast<char>((i * 7) & 0xFF);
  // Index 10 would otherwise hold 70. This puts a zero byte among non-zero ones, where handling
  // the data as a C string would cut it short.
  bytes[10] = '\0';
  TTable t;
  t.DatabaseName = db;
  t.TableName = "pics";
  t.Open();
  t.Append();
  t.FieldByName("pic")->SetAsBytes(bytes);
  t.Post();
  t.Append();
  // An empty blob is a value of its own: it has to be stored with length zero and not turned into
  // null, which the end of this test checks.
  t.FieldByName("pic")->SetAsBytes("");
  t.Post();
  t.Close();

  TQuery q;
  q.DatabaseName = db;
  q.SQL = "SELECT pic FROM pics WHERE pic = :p";
  // Bound as bytes because SQLite never treats a text value as equal to a blob; bound as text, the
  // same content would match no row.
  q.ParamByName("p").SetAsBytes(bytes);
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.Fields(0)->AsBytes(), bytes);
  EXPECT_TRUE(q.Fields(0)->IsBlob());
  q.Close();
  q.SQL = "SELECT pic FROM pics ORDER BY id";
  q.Open();
  // Ordered by id, the last row is the second one appended, the one with the empty picture.
  q.Last();
  EXPECT_FALSE(q.Fields(0)->IsNull());
  EXPECT_EQ(q.Fields(0)->AsBytes(), "");
}

TEST_F(Data, CursorMoves) {
  // Each v equals its record number, so the loop below can check that the field values follow the
  // cursor and not just that the position is right. Table e stays empty for the last part.
  const std::string db = NewDatabase(
      "CREATE TABLE n (v INTEGER); INSERT INTO n VALUES (1),(2),(3),(4); CREATE TABLE e (v INTEGER)");
  TTable t;
  t.DatabaseName = db;
  t.TableName = "n";
  int scrolls = 0;
  t.AfterScroll = [&](TDataSet*) { ++scrolls; };
  t.Open();
  // Opening counts as one scroll, onto the first record.
  EXPECT_EQ(scrolls, 1);
  EXPECT_EQ(t.RecordCount(), 4);
  // The steps run in order on one open table, each starting where the one before it stopped, so
  // adding or moving a step changes what the later ones must expect.
  struct Step {
    const char* what;
    std::function<void()> move;
    TPos after;
    int moved;  // MoveBy's answer, or -99 when not a MoveBy
  };
  int moved = 0;
  // eof is set by trying to go past the last record, not by reaching it: MoveBy(5) from record 2
  // stops at 4, reports 2 and sets eof. Likewise Prior from 2 to 1 leaves bof false, and only the
  // next Prior sets it. First and Last set their flag at once, while MoveBy(-3) from 4 lands on 1
  // with bof still false.
  const std::vector<Step> steps = {
      {"open", [] {}, {1, false, true}, -99},
      {"next", [&] { t.Next(); }, {2, false, false}, -99},
      {"moveby 5", [&] { moved = t.MoveBy(5); }, {4, true, false}, 2},
      {"next at eof", [&] { t.Next(); }, {4, true, false}, -99},
      {"moveby 1 at eof", [&] { moved = t.MoveBy(1); }, {4, true, false}, 0},
      {"moveby -2", [&] { moved = t.MoveBy(-2); }, {2, false, false}, -2},
      {"prior", [&] { t.Prior(); }, {1, false, false}, -99},
      {"prior at first", [&] { t.Prior(); }, {1, false, true}, -99},
      {"moveby -1 at bof", [&] { moved = t.MoveBy(-1); }, {1, false, true}, 0},
      {"last", [&] { t.Last(); }, {4, true, false}, -99},
      {"moveby -3", [&] { moved = t.MoveBy(-3); }, {1, false, false}, -3},
      {"recno 3", [&] { t.SetRecNo(3); }, {3, false, false}, -99},
      {"first", [&] { t.First(); }, {1, false, true}, -99},
      {"next", [&] { t.Next(); }, {2, false, false}, -99},
  };
  for (const Step& s : steps) {
    s.move();
    const TPos p = Pos(t);
    EXPECT_EQ(p.recNo, s.after.recNo) << s.what;
    EXPECT_EQ(p.eof, s.after.eof) << s.what;
    EXPECT_EQ(p.bof, s.after.bof) << s.what;
    // moved keeps the answer of the last MoveBy, so it means nothing after the other kinds of
    // step.
    if (s.moved != -99) {
      EXPECT_EQ(moved, s.moved) << s.what;
    }
    EXPECT_EQ(t.FieldByName("v")->AsInteger(), s.after.recNo) << s.what;
  }

  TTable e;
  e.DatabaseName = db;
  e.TableName = "e";
  e.Open();
  // With no records both flags are set at once, moves go nowhere, and fields can still be asked
  // for: they read as null and as empty text.
  EXPECT_TRUE(e.Eof());
  EXPECT_TRUE(e.Bof());
  EXPECT_EQ(e.RecNo(), 0);
  EXPECT_EQ(e.MoveBy(1), 0);
  EXPECT_TRUE(e.FieldByName("v")->IsNull());
  EXPECT_EQ(e.FieldByName("v")->AsString(), "");
}

TEST_F(Data, EditPostAppendDelete) {
  const std::string db = NewDatabase(
      "CREATE TABLE m (id INTEGER PRIMARY KEY, name VARCHAR(20), qty INTEGER DEFAULT 5, born DATE);"
      "INSERT INTO m (name, qty, born) VALUES ('a', 1, '2001-01-01'), ('b', 2, NULL), ('c', 3, NULL)");
  TTable t;
  t.DatabaseName = db;
  t.TableName = "m";
  std::vector<std::string> events;
  // The handler runs before the row is written but already sees the new field values, so the log
  // holds the name as edited.
  t.BeforePost = [&](TDataSet* ds) { events.push_back("post:" + ds->FieldByName("name")->AsString()); };
  t.Open();
  ASSERT_TRUE(t.CanModify());
  // Fields may be set only after Edit, Insert or Append.
  EXPECT_THROW(t.FieldByName("name")->SetAsString("x"), EDatabaseError);  // not editing

  // On to row 'b', whose name, qty and date the later checks follow.
  t.Next();
  t.Edit();
  t.FieldByName("name")->SetAsString(G("王五"));
  t.FieldByName("born")->SetAsDateTime(EncodeDate(2003, 5, 7));
  // Text that is no number is refused when it is set, not at Post. The edit stays open with its
  // earlier changes, so the Post below still stores the name and the date, and qty stays 2.
  EXPECT_THROW(t.FieldByName("qty")->SetAsString("many"), EDatabaseError);
  t.Post();
  EXPECT_EQ(t.State(), TDataSetState::dsBrowse);

  t.Append();
  t.FieldByName("name")->SetAsString("d");
  t.Post();  // qty takes its default, id its row id
  // Post leaves the cursor on the new row and reads back what the database filled in: the declared
  // default 5, and 4 as the id after 1 to 3.
  EXPECT_EQ(t.FieldByName("qty")->AsInteger(), 5);
  EXPECT_EQ(t.FieldByName("id")->AsInteger(), 4);

  t.First();
  // After a delete the cursor stands on the row that followed, here the one renamed above.
  t.Delete();  // 'a'
  EXPECT_EQ(t.FieldByName("name")->AsString(), G("王五"));

  // Moving on posts a pending edit; Cancel of an insert goes back.
  t.Edit();
  t.FieldByName("qty")->SetAsInteger(20);
  // This Next writes qty 20 before moving on to "c", which gives the third logged event. The
  // cancelled insert adds none, because Cancel never reaches BeforePost.
  t.Next();
  t.Insert();
  t.Cancel();
  EXPECT_EQ(t.FieldByName("name")->AsString(), "c");
  EXPECT_EQ(events, (std::vector<std::string>{"post:" + G("王五"), "post:d", "post:" + G("王五")}));
  t.Close();

  TQuery q;
  q.DatabaseName = db;
  q.SQL = "SELECT name, qty, born FROM m ORDER BY id";
  q.Open();
  std::vector<std::string> seen;
  // A null date gives empty text, so "c" and "d" end in a slash.
  for (; !q.Eof(); q.Next())
    seen.push_back(q.Fields(0)->AsString() + "/" + q.Fields(1)->AsString() + "/" + q.Fields(2)->AsString());
  EXPECT_EQ(seen, (std::vector<std::string>{G("王五") + "/20/2003-5-7", "c/3/", "d/5/"}));
  EXPECT_FALSE(q.CanModify());  // not asked to be live
  q.First();
  EXPECT_THROW(q.Edit(), EDatabaseError);
}

TEST_F(Data, LiveQueryFindsItsRowOrRefuses) {
  // k is declared WITHOUT ROWID, so its rows can only be told apart by the primary key. The first
  // two rows of r are equal in every column, and the third is the one changed from outside later
  // on.
  const std::string db = NewDatabase(
      "CREATE TABLE k (code TEXT PRIMARY KEY, v INTEGER) WITHOUT ROWID;"
      "CREATE TABLE r (a TEXT, b TEXT);"
      "INSERT INTO k VALUES ('x', 1), ('y', 2);"
      "INSERT INTO r VALUES ('same', '1'), ('same', '1'), ('other', '2')");
  // By key (a table without row ids).
  TQuery q;
  q.DatabaseName = db;
  q.RequestLive = true;
  q.SQL = "SELECT code, v FROM k ORDER BY code";
  q.Open();
  ASSERT_TRUE(q.CanModify());
  // On to 'y', so that an update hitting the wrong row, or both, would show in the check at the
  // end.
  q.Next();
  q.Edit();
  q.FieldByName("v")->SetAsInteger(20);
  q.Post();

  // By every column: of two equal rows exactly one changes.
  TQuery all;
  all.DatabaseName = db;
  all.RequestLive = true;
  all.SQL = "SELECT a, b FROM r";
  all.Open();
  all.Edit();
  all.FieldByName("b")->SetAsString("changed");
  all.Post();

  // A row changed by someone else since it was read is not overwritten.
  TDatabase(db).ExecSQL("UPDATE r SET b = 'meanwhile' WHERE a = 'other'");
  // all still holds the value '2' it read at Open, while the file now says 'meanwhile'. The row as
  // it was read no longer exists, so Post finds nothing to update and throws.
  all.Last();
  all.Edit();
  all.FieldByName("b")->SetAsString("mine");
  EXPECT_THROW(all.Post(), EDatabaseError);
  // A failed Post keeps the edit open, leaving the caller to try again or, as here, to Cancel.
  EXPECT_EQ(all.State(), TDataSetState::dsEdit);
  all.Cancel();
  all.Close();

  TQuery check;
  check.DatabaseName = db;
  // Three scalar subqueries give one row, read by position: the value updated by key, how many of
  // the equal rows changed, and the text the refused Post must not have replaced.
  check.SQL = "SELECT (SELECT v FROM k WHERE code = 'y'), (SELECT count(*) FROM r WHERE b = 'changed'),"
              " (SELECT b FROM r WHERE a = 'other')";
  check.Open();
  EXPECT_EQ(check.Fields(0)->AsInteger(), 20);
  EXPECT_EQ(check.Fields(1)->AsInteger(), 1);
  EXPECT_EQ(check.Fields(2)->AsString(), "meanwhile");

  // A join is not live.
  TQuery join;
  join.DatabaseName = db;
  join.RequestLive = true;
  join.SQL = "SELECT k.code, r.a FROM k, r";
  // Asking for a live join is no error: it opens, but read-only.
  join.Open();
  EXPECT_FALSE(join.CanModify());
}

TEST_F(Data, DatabaseNamesAliasesAndErrors) {
  const std::string db = NewDatabase("CREATE TABLE z (v)");
  AddAlias("SAMPLE", db);
  AddAlias(G("会员"), Dir());
  // Compares the whole list, so no other alias may be registered when this test starts. Names keep
  // the spelling they were added with, although lookups ignore case.
  EXPECT_EQ(GetAliasNames(), (std::vector<std::string>{"SAMPLE", G("会员")}));
  EXPECT_EQ(GetAliasPath("sample"), db);
  TTable t;
  t.DatabaseName = "sample";
  t.TableName = "z";
  t.Open();
  EXPECT_EQ(t.FieldCount(), 1);
  t.Close();
  EXPECT_TRUE(DeleteAlias("Sample"));
  EXPECT_FALSE(AliasExists("SAMPLE"));
  // The alias is looked up again at each Open: the same table object that worked a moment ago
  // fails once the alias is gone.
  EXPECT_THROW(t.Open(), EDatabaseError);

  // Names that are no database.
  std::ofstream(Path("plain.txt")) << "not a database, really not";
  // A path that does not exist, a file that is no database, and an empty name. "SELECT 1" needs no
  // table, so the failure can only come from the database name; a missing file must not be created
  // on the way.
  for (const std::string& name : {Path("missing"), Path("plain.txt"), std::string()}) {
    TQuery q;
    q.DatabaseName = name;
    q.SQL = "SELECT 1";
    EXPECT_THROW(q.Open(), EDatabaseError) << name;
  }
  // A statement that returns nothing cannot be opened; two cannot either.
  TQuery q;
  q.DatabaseName = db;
  // One query object takes all four texts in turn, so each failed Open must leave it closed and
  // ready for new SQL.
  for (const char* sql : {"DELETE FROM z", "SELECT 1; SELECT 2", "", "SELECT * FROM nowhere"}) {
    q.SQL = sql;
    EXPECT_THROW(q.Open(), EDatabaseError) << sql;
  }
}

// ---------------------------------------------------------------- dBASE

TEST_F(Data, DbaseReadThroughFolder) {
  WriteMembersDbf(Path("Members.dbf"));
  // Gives the file a mixed-case name: the listing must report it as it is on disk, while the loop
  // below finds it in any case and without its extension.
  fs::rename(Path("Members.dbf"), Path("Members.DBF"));
  TDatabase d(Dir());
  EXPECT_EQ(d.GetTableNames(), std::vector<std::string>{"Members.DBF"});
  for (const char* name : {"members", "MEMBERS.dbf", "Members.DBF"}) {
    TTable t;
    t.DatabaseName = Dir();
    t.TableName = name;
    t.Open();
    EXPECT_EQ(t.RecordCount(), 3) << name;  // the deleted record is left out
  }
  TTable t;
  t.DatabaseName = Dir();
  t.TableName = "members";
  t.Open();
  // A numeric column becomes an integer field when it has no decimals, as AGE N(3,0), and a float
  // field when it has some, as PAY N(10,2).
  struct Col {
    const char* name;
    TFieldType type;
  } cols[] = {{"NAME", ftString}, {"AGE", ftInteger}, {"PAY", ftFloat}, {"BORN", ftDate}, {"OK", ftBoolean}};
  for (const Col& c : cols) EXPECT_EQ(t.FieldByName(c.name)->DataType, c.type) << c.name;
  EXPECT_EQ(t.FieldByName("name")->Size, 12);
  std::vector<std::string> rows;
  // Each record is joined with bars. The third reads "|7|12.25||" because its null name, date and
  // logical all give empty text, whereas a stored zero, as in the second record's PAY, still
  // prints as 0.
  for (; !t.Eof(); t.Next()) {
    std::string r;
    for (int i = 0; i < t.FieldCount(); ++i) r += (i ? "|" : "") + t.Fields(i)->AsString();
    rows.push_back(r);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{G("张三") + "|30|1234.5|2003-5-7|True",
                                            G("李四") + "|41|0|1999-12-31|False", "|7|12.25||"}));
  t.Last();
  EXPECT_TRUE(t.FieldByName("NAME")->IsNull());
  EXPECT_TRUE(t.FieldByName("OK")->IsNull());

  // A query with a parameter over the folder.
  TQuery q;
  q.DatabaseName = Dir();
  // The table is named by its file name, and the quotes keep the dot from being read as SQL
  // syntax.
  q.SQL = "SELECT * FROM \"Members.DBF\" WHERE \"NAME\" LIKE :k";
  q.ParamByName("k").SetAsString("%" + G("三") + "%");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName("age")->AsInteger(), 30);

  // Statements change the file; a reopened query sees it.
  TQuery upd;
  upd.DatabaseName = Dir();
  // Ages 30 and 41 match and 7 does not. The deleted record's 99 would match too, so a count of 2
  // shows that statements skip deleted records as well.
  upd.SQL = "UPDATE members SET AGE = AGE + :n WHERE AGE > 20";
  upd.ParamByName("n").SetAsInteger(1);
  upd.ExecSQL();
  EXPECT_EQ(upd.RowsAffected(), 2);
  q.Close();
  // The parameter bound earlier is kept across Close, so the same record is found with its new
  // age.
  q.Open();
  EXPECT_EQ(q.FieldByName("age")->AsInteger(), 31);

  // Table structure cannot be changed by SQL in a folder.
  TQuery ddl;
  ddl.DatabaseName = Dir();
  ddl.SQL = "CREATE TABLE extra (a)";
  EXPECT_THROW(ddl.ExecSQL(), EDatabaseError);
}

TEST_F(Data, DbaseWritesAreReadBackByShapelib) {
  const std::string file = Path("members.dbf");
  WriteMembersDbf(file);
  // A name field holding bytes that are not GBK stays byte for byte when
  // another field of the record is edited.
  const std::string odd = "\x80\xff" "ab";
  {
    // The inner scope closes shapelib's handle before the dataset opens the same file.
    TDbfHandle dbf(DBFOpen(file.c_str(), "rb+"));
    // Replaces the name of record 1. odd is written as two literals because a hex escape would run
    // on into the letters a and b, which are hex digits too.
    DBFWriteStringAttribute(dbf.h, 1, 0, odd.c_str());
  }
  TTable t;
  t.DatabaseName = Dir();
  t.TableName = "members";
  t.Open();
  t.Edit();  // record 0
  // The three characters take 6 bytes in GBK, so the first six letters still fit and the name is
  // stored as far as "ABCDEF".
  t.FieldByName("NAME")->SetAsString(G("张三丰") + "ABCDEFGHIJ");  // 16 bytes into 12
  // Two decimals are stored, so 99.999 is rounded to 100.00.
  t.FieldByName("PAY")->SetAsFloat(99.999);
  t.FieldByName("OK")->SetAsBoolean(false);
  t.Post();
  // Record 1 is the one with the odd name bytes. Only AGE is set, so its name has to survive the
  // rewriting of the record.
  t.Next();
  t.Edit();
  t.FieldByName("AGE")->SetAsInteger(42);
  t.Post();
  t.Edit();
  // Setting five digits is accepted; the width is checked when the record is posted. Cancel then
  // drops the value, and 42 stays in the file.
  t.FieldByName("AGE")->SetAsInteger(12345);  // wider than N(3)
  EXPECT_THROW(t.Post(), EDatabaseError);
  t.Cancel();
  // The new record goes to the end of the file, at index 4, and does not take the place of the
  // deleted one at index 3.
  t.Append();
  t.FieldByName("NAME")->SetAsString(G("赵六"));
  t.FieldByName("BORN")->SetAsString("2020-02-29");
  t.Post();
  EXPECT_EQ(t.FieldByName("BORN")->AsString(), "2020-2-29");  // read back from the file
  EXPECT_TRUE(t.FieldByName("AGE")->IsNull());
  // Visible now are the file's records 0, 1, 2 and 4. Last stands on 4, so Prior reaches 2.
  t.Last();
  t.Prior();
  t.Delete();  // the record with AGE 7
  EXPECT_EQ(t.RecordCount(), 3);
  t.Close();

  TDbfHandle dbf(DBFOpen(file.c_str(), "rb"));
  ASSERT_NE(dbf.h, nullptr);
  // Four records written at first and one appended: both deletions only set flags, so nothing has
  // left the file.
  ASSERT_EQ(DBFGetRecordCount(dbf.h), 5);
  EXPECT_EQ(std::string(DBFReadStringAttribute(dbf.h, 0, 0)), G("张三丰") + "ABCDEF");
  EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(dbf.h, 0, 2), 100.0);
  EXPECT_EQ(std::string(DBFReadLogicalAttribute(dbf.h, 0, 4)), "F");
  EXPECT_EQ(std::string(DBFReadStringAttribute(dbf.h, 1, 0)), odd);
  EXPECT_EQ(DBFReadIntegerAttribute(dbf.h, 1, 1), 42);
  // Record 2 was deleted through the dataset, record 3 already by WriteMembersDbf.
  EXPECT_TRUE(DBFIsRecordDeleted(dbf.h, 2));
  EXPECT_TRUE(DBFIsRecordDeleted(dbf.h, 3));
  EXPECT_FALSE(DBFIsRecordDeleted(dbf.h, 4));
  EXPECT_EQ(std::string(DBFReadStringAttribute(dbf.h, 4, 0)), G("赵六"));
  // The date was set as "2020-02-29" and read through the field as "2020-2-29"; in the file it is
  // eight digits.
  EXPECT_EQ(std::string(DBFReadStringAttribute(dbf.h, 4, 3)), "20200229");
  // A field never set in an appended record is null in the file too, not zero.
  EXPECT_TRUE(DBFIsAttributeNULL(dbf.h, 4, 1));
}

TEST_F(Data, DbaseCreateTable) {
  TTable t;
  t.TableName = Path(G("新表"));  // a path: its folder is the database
  t.FieldDefs.Add("A", ftString, 30);
  t.FieldDefs.Add(G("数量"), ftInteger);
  t.FieldDefs.Add("PRICE", ftCurrency);
  t.FieldDefs.Add("WHEN", ftDate);
  t.FieldDefs.Add("FLAG", ftBoolean);
  // The name has no extension, so .dbf is added. Names are GBK inside the dataset layer and UTF-8
  // on disk, which is why the checks made outside it convert the path.
  t.CreateTable();
  ASSERT_TRUE(fs::exists(GbkToUtf8(Path(G("新表.dbf")))));
  t.TableName = Path(G("新表.dbf"));
  t.Open();
  t.Append();
  t.FieldByName("A")->SetAsString(G("一二三"));
  t.FieldByName(G("数量"))->SetAsInteger(3);
  t.FieldByName("PRICE")->SetAsFloat(1.5);
  t.Post();
  t.Close();

  TDbfHandle dbf(DBFOpen(GbkToUtf8(Path(G("新表.dbf"))).c_str(), "rb"));
  ASSERT_NE(dbf.h, nullptr);
  // What each field definition must become in the file. An integer gets 11 places, enough for
  // -2147483648 with its sign, and a currency gets two decimals. The empty name marks the Chinese
  // column, whose name is not compared here; the dataset has already found it by name above.
  struct Want {
    const char* name;
    char type;
    int width, decimals;
  } want[] = {{"A", 'C', 30, 0}, {"", 'N', 11, 0}, {"PRICE", 'N', 20, 2}, {"WHEN", 'D', 8, 0}, {"FLAG", 'L', 1, 0}};
  ASSERT_EQ(DBFGetFieldCount(dbf.h), 5);
  for (int i = 0; i < 5; ++i) {
    // Room for 11 characters of a dBASE field name and the closing zero.
    char name[12];
    int width, decimals;
    DBFGetFieldInfo(dbf.h, i, name, &width, &decimals);
    if (*want[i].name) {
      EXPECT_STREQ(name, want[i].name);
    }
    EXPECT_EQ(DBFGetNativeFieldType(dbf.h, i), want[i].type);
    EXPECT_EQ(width, want[i].width);
    EXPECT_EQ(decimals, want[i].decimals);
  }
  EXPECT_EQ(std::string(DBFReadStringAttribute(dbf.h, 0, 0)), G("一二三"));
  EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(dbf.h, 0, 2), 1.5);

  TTable bad;
  bad.TableName = Path("bad");
  // A field type that dBASE has no column for: creation must fail without leaving a file behind.
  bad.FieldDefs.Add("PIC", ftParadoxOle);
  EXPECT_THROW(bad.CreateTable(), EDatabaseError);
  EXPECT_FALSE(fs::exists(Path("bad.dbf")));
}

TEST_F(Data, DamagedDbaseFilesAreRefusedOrCut) {
  WriteMembersDbf(Path("good.dbf"));
  const std::string good = LoadFile(Path("good.dbf"));
  // Overwrites bytes in place, so the file keeps its length and only the patched header value is
  // wrong. Values holding zero bytes are passed with an explicit length.
  auto patched = [&](size_t at, std::string bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  // A record takes 1 + 12 + 3 + 10 + 8 + 1 = 35 bytes, the first being the deletion flag. Cutting
  // 60 bytes off the end leaves two whole records, and the partial third is dropped. A count far
  // too large is limited to the four records the file holds, of which one is deleted, hence 3.
  // Headers that contradict themselves or the file's size are refused outright.
  struct Case {
    const char* what;
    std::string bytes;
    int records;  // -1: refused
  } cases[] = {
      {"empty", "", -1},
      {"header cut", good.substr(0, 40), -1},
      {"records cut", good.substr(0, good.size() - 60), 2},
      {"huge record count", patched(4, std::string("\xff\xff\xff\x7f", 4)), 3},
      {"record shorter than its fields", patched(10, std::string("\x05\x00", 2)), -1},
      {"header longer than file", patched(8, std::string("\xff\xff", 2)), -1},
  };
  for (const Case& c : cases) {
    fs::remove_all(Path("case"));
    fs::create_directories(Path("case"));
    SaveFileAtomically(Path("case/t.dbf"), c.bytes);
    TTable t;
    t.DatabaseName = Path("case");
    t.TableName = "t.dbf";
    if (c.records < 0) {
      EXPECT_THROW(t.Open(), EDatabaseError) << c.what;
    } else {
      t.Open();
      EXPECT_EQ(t.RecordCount(), c.records) << c.what;
    }
  }
}

// ---------------------------------------------------------------- Paradox

namespace {

// A Paradox table written with pxlib: NAME A20, QTY S, TOTAL I, PRICE N, BORN D, OK L.
bool WriteParadox(const std::string& path) {
  pxdoc_t* doc = PX_new();
  if (!doc) return false;
  const int n = 6;
  // Taken from the document's own allocator, as are the names below, because pxlib keeps the array
  // and releases it together with the document.
  auto* fields = static_cast<pxfield_t*>(doc->malloc(doc, n * sizeof(pxfield_t), "fields"));
  const struct {
    const char* name;
    char type;
    int len;
  } columns[n] = {{"NAME", pxfAlpha, 20}, {"QTY", pxfShort, 2}, {"TOTAL", pxfLong, 4},
               {"PRICE", pxfNumber, 8}, {"BORN", pxfDate, 4}, {"OK", pxfLogical, 1}};
  for (int i = 0; i < n; ++i) {
    fields[i].px_fname = PX_strdup(doc, columns[i].name);
    fields[i].px_ftype = columns[i].type;
    fields[i].px_flen = columns[i].len;
    fields[i].px_fdc = 0;
  }
  if (PX_create_file(doc, fields, n, path.c_str(), pxfFileTypNonIndexDB) < 0) return false;
  const std::string names[] = {G("张三"), "Smith"};
  for (int r = 0; r < 2; ++r) {
    pxval_t* vals[n];
    // Each value comes from the document's allocator as well, and is given back with doc->free
    // after the insert.
    for (auto& v : vals) {
      MAKE_PXVAL(doc, v);
    }
    vals[0]->type = pxfAlpha;
    // Only borrowed: the text belongs to names, which outlives the insert, and freeing the value
    // later does not touch it.
    vals[0]->value.str.val = const_cast<char*>(names[r].c_str());
    vals[0]->value.str.len = static_cast<int>(names[r].size());
    vals[1]->type = pxfShort;
    vals[1]->value.lval = 3 + r;
    vals[2]->type = pxfLong;
    vals[2]->value.lval = 100000 + r;
    vals[3]->type = pxfNumber;
    vals[3]->value.dval = 2.5 * (r + 1);
    vals[4]->type = pxfDate;
    // The second record is one day later than the first, so the two dates read back as 2003-5-7
    // and 2003-5-8.
    vals[4]->value.lval = PX_GregorianToSdn(2003, 5, 7 + r) - 1721425;
    vals[5]->type = pxfLogical;
    vals[5]->value.lval = r == 0;
    PX_insert_record(doc, vals);
    for (auto* v : vals) doc->free(doc, v);
  }
  // Close first, as it still works on the document that PX_delete then releases.
  PX_close(doc);
  PX_delete(doc);
  return true;
}

}  // namespace

TEST_F(Data, ParadoxTablesRead) {
  ASSERT_TRUE(WriteParadox(Path("STOCK.DB")));
  // A second table with the same base name, differing only in case and extension. It has three
  // visible records, so the count of 2 below tells which of the two was opened.
  WriteMembersDbf(Path("stock.dbf"));
  TDatabase d(Dir());
  EXPECT_EQ(d.GetTableNames(), (std::vector<std::string>{"STOCK.DB", "stock.dbf"}));

  TTable t;
  t.DatabaseName = Dir();
  t.TableName = "stock";  // the Paradox table comes first
  t.Open();
  ASSERT_EQ(t.RecordCount(), 2);
  struct Col {
    const char* name;
    TFieldType type;
    std::string first, second;
  } cols[] = {
      {"NAME", ftString, G("张三"), "Smith"}, {"QTY", ftSmallint, "3", "4"},
      {"TOTAL", ftInteger, "100000", "100001"}, {"PRICE", ftFloat, "2.5", "5"},
      {"BORN", ftDate, "2003-5-7", "2003-5-8"}, {"OK", ftBoolean, "True", "False"},
  };
  // Starts again from the first record for each column, as the check of the second value moves the
  // cursor on.
  for (const Col& c : cols) {
    t.First();
    EXPECT_EQ(t.FieldByName(c.name)->DataType, c.type) << c.name;
    EXPECT_EQ(t.FieldByName(c.name)->AsString(), c.first) << c.name;
    t.Next();
    EXPECT_EQ(t.FieldByName(c.name)->AsString(), c.second) << c.name;
  }
  EXPECT_TRUE(t.CanModify());  // written through pxlib: test_paradoxwrite.cpp

  // A blob file beside the table (pxlib's own blob reader aborts on any) is
  // left alone: the table still reads.
  t.Close();
  // Written while the table is closed, so that the next Open meets the blob file.
  SaveFileAtomically(Path("STOCK.MB"), std::string(4096, '\0'));
  t.Open();
  EXPECT_EQ(t.RecordCount(), 2);
  EXPECT_EQ(t.FieldByName("TOTAL")->AsString(), "100000");

  // A damaged file is refused, not read.
  const std::string bytes = LoadFile(Path("STOCK.DB"));
  // Cuts at nothing, inside the header and halfway through the file. Either outcome is accepted, a
  // refusal or a table of at most the two records written; what fails the test is another
  // exception or more records than there were.
  for (size_t cut : {size_t{0}, size_t{30}, size_t{100}, bytes.size() / 2}) {
    fs::remove_all(Path("cut"));
    fs::create_directories(Path("cut"));
    SaveFileAtomically(Path("cut/t.db"), bytes.substr(0, cut));
    TTable c;
    c.DatabaseName = Path("cut");
    c.TableName = "t.db";
    try {
      c.Open();
      EXPECT_LE(c.RecordCount(), 2) << cut;
    } catch (const EDatabaseError&) {
    }
  }
}

TEST_F(Data, EncryptedParadoxTablesAreRefused) {
  // pxlib decrypts an encrypted table with the key its header holds and then
  // loops without end: such a table is refused before pxlib reads it.
  ASSERT_TRUE(WriteParadox(Path("plain.db")));
  const std::string plain = LoadFile(Path("plain.db"));
  ASSERT_GE(plain[0x39], 5);  // version 4.0 or later: the header has the second key
  // Copies the plain table and overwrites bytes from at onwards; the keys are stored low byte
  // first, so the fourth byte is the high one.
  auto with = [&](size_t at, std::initializer_list<unsigned char> bytes) {
    std::string b = plain;
    for (unsigned char c : bytes) b[at++] = static_cast<char>(c);
    return b;
  };
  // The first two cases must still open, which shows that the check does not refuse every table.
  // In the plain one, the first key 0xFF00FF00 only points to the second, and that is 0. The last
  // case changes nothing but the version byte: a version 3 header has no second key, so the same
  // first key now counts as a real one.
  struct Case {
    const char* why;
    std::string bytes;
    bool read;
  } cases[] = {
      {"pxlib's plain table: first key 0xFF00FF00 (see the second), second key 0", plain, true},
      {"first key 0: not encrypted", with(0x25, {0, 0, 0, 0}), true},
      {"a first key of its own", with(0x25, {0x78, 0x56, 0x34, 0x12}), false},
      {"the second key", with(0x5C, {1, 0, 0, 0}), false},
      {"the second key's high byte", with(0x5C, {0, 0, 0, 0xD7}), false},
      {"version 3: 0xFF00FF00 is the key itself", with(0x39, {3}), false},
  };
  for (const Case& c : cases) {
    TTable t;
    CaseTable(t, "t.db", c.bytes);
    if (c.read) {
      t.Open();
      EXPECT_EQ(t.RecordCount(), 2) << c.why;
    } else {
      EXPECT_THROW(t.Open(), EDatabaseError) << c.why;
    }
  }
}

// ---------------------------------------------------------------- the sample table

TEST(DataSample, MembersTableReads) {
  // The table lies in the source tree, so this test only reads it.
  const std::string folder = std::string(QUILLO_SOURCE_DIR) + "/samples/data";
  TTable t;
  t.DatabaseName = folder;
  t.TableName = "members.dbf";
  t.Open();
  // A lower bound, so records can be added to the sample; the first one must stay as it is, since
  // its name is checked below.
  EXPECT_GE(t.RecordCount(), 5);
  for (const char* name : {"NAME", "CODE", "POINTS", "BALANCE", "JOINED", "VIP"})
    EXPECT_NE(t.FindField(name), nullptr) << name;
  EXPECT_EQ(t.FieldByName("JOINED")->DataType, ftDate);
  EXPECT_EQ(t.FieldByName("NAME")->AsString(), G("张伟"));
}
