// Writing dBASE tables: every statement or transaction lands whole or not at
// all (the files are compared byte for byte), read-only files refuse writes,
// a header that claims more records than the file holds is never written
// past its end, and memo files of dBASE III and IV read and write, checked
// with shapelib and with the memo reader.
#include <gtest/gtest.h>
#include <shapefil.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/data/dbt.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"

using namespace quillo;
namespace fs = std::filesystem;

namespace {

class DbaseWrite : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::string(std::getenv("HOME")) + "/dbw-" + testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Read-only files of a test are made writable again so the folder goes.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_, ec)) fs::permissions(e.path(), fs::perms::owner_all, ec);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  const std::string& Dir() const { return dir_; }

  // A table of the folder made through the dataset layer.
  void Create(const std::string& name, const std::vector<TFieldDef>& defs) {
    TTable t;
    t.DatabaseName = Dir();
    t.TableName = name;
    for (const TFieldDef& d : defs) t.FieldDefs.Add(d);
    t.CreateTable();
  }

  // The values of a table through the dataset layer, as texts (UTF-8).
  std::vector<std::vector<std::string>> Read(const std::string& table) {
    TQuery q;
    q.DatabaseName = Dir();
    q.SQL = "SELECT * FROM " + QuoteIdentifier(table);
    q.Open();
    std::vector<std::vector<std::string>> rows;
    for (q.First(); !q.Eof(); q.Next()) {
      std::vector<std::string> row;
      for (int i = 0; i < q.FieldCount(); ++i)
        row.push_back(q.Fields(i)->IsNull() ? "<null>" : GbkToUtf8(q.Fields(i)->AsString()));
      rows.push_back(row);
    }
    return rows;
  }

 private:
  std::string dir_;
};

TFieldDef Def(const char* name, TFieldType type, int size = 0, int precision = 0) {
  TFieldDef d;
  d.Name = name;
  d.DataType = type;
  d.Size = size;
  d.Precision = precision;
  return d;
}

using TRows = std::vector<std::vector<std::string>>;

}  // namespace

TEST_F(DbaseWrite, TransactionOverTwoTablesLandsWholeOrNotAtAll) {
  Create("a.dbf", {Def("NAME", ftString, 10), Def("QTY", ftInteger)});
  Create("b.dbf", {Def("NAME", ftString, 10)});
  TDatabase db(Dir());
  db.ExecSQL("INSERT INTO a VALUES ('old', 1); INSERT INTO b VALUES ('old')");
  const std::string a = LoadFile(Path("a.dbf")), b = LoadFile(Path("b.dbf"));

  struct Case {
    const char* what;
    const char* sql;
  } failing[] = {
      {"second table refuses a value", "INSERT INTO a VALUES ('x', 2); DELETE FROM b; INSERT INTO a VALUES ('y', 'no number')"},
      {"number wider than its field", "UPDATE a SET QTY = 5; INSERT INTO b VALUES ('n'); UPDATE a SET QTY = 123456789012345"},
      {"a statement the database refuses", "DELETE FROM a; INSERT INTO b VALUES ('z'); INSERT INTO missing VALUES (1)"},
  };
  for (const Case& c : failing) {
    db.StartTransaction();
    EXPECT_THROW(db.ExecSQL(c.sql), EDatabaseError) << c.what;
    db.Rollback();
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(LoadFile(Path("a.dbf")), a) << c.what;
    EXPECT_EQ(LoadFile(Path("b.dbf")), b) << c.what;
    EXPECT_EQ(Read("a"), (TRows{{"old", "1"}})) << c.what;
  }
  // Nothing reaches the files before the commit; then everything does.
  db.StartTransaction();
  db.ExecSQL("INSERT INTO a VALUES ('new', 2); UPDATE b SET NAME = 'changed'");
  EXPECT_EQ(LoadFile(Path("a.dbf")), a);
  db.Commit();
  EXPECT_EQ(Read("a"), (TRows{{"old", "1"}, {"new", "2"}}));
  EXPECT_EQ(Read("b"), (TRows{{"changed"}}));
  DBFHandle h = DBFOpen(Path("a.dbf").c_str(), "rb");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(DBFGetRecordCount(h), 2);
  EXPECT_STREQ(DBFReadStringAttribute(h, 1, 0), "new");
  EXPECT_EQ(DBFReadIntegerAttribute(h, 1, 1), 2);
  DBFClose(h);
  // No temporary file stays behind.
  int files = 0;
  for (const auto& e : fs::directory_iterator(Dir())) files += e.is_regular_file();
  EXPECT_EQ(files, 2);
}

TEST_F(DbaseWrite, ReadOnlyFileRefusesEveryWrite) {
  Create("r.dbf", {Def("NAME", ftString, 10)});
  TDatabase(Dir()).ExecSQL("INSERT INTO r VALUES ('kept')");
  fs::permissions(Path("r.dbf"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string before = LoadFile(Path("r.dbf"));
  for (const char* sql : {"INSERT INTO r VALUES ('x')", "UPDATE r SET NAME = 'y'", "DELETE FROM r"}) {
    TDatabase db(Dir());
    EXPECT_THROW(db.ExecSQL(sql), EDatabaseError) << sql;
    EXPECT_EQ(LoadFile(Path("r.dbf")), before) << sql;
  }
  TTable t;
  t.DatabaseName = Dir();
  t.TableName = "r";
  t.Open();
  t.Edit();
  t.FieldByName("NAME")->SetAsString("z");
  EXPECT_THROW(t.Post(), EDatabaseError);
  EXPECT_EQ(LoadFile(Path("r.dbf")), before);
}

// A header claiming 2^31-1 records over a file that holds one: the table
// reads as the one record, and an insert writes the second right after it.
TEST_F(DbaseWrite, HeaderThatClaimsMoreRecordsIsNeverWrittenPastItsEnd) {
  Create("lie.dbf", {Def("N", ftString, 4)});
  TDatabase(Dir()).ExecSQL("INSERT INTO lie VALUES ('one')");
  std::string bytes = LoadFile(Path("lie.dbf"));
  bytes.replace(4, 4, std::string("\xff\xff\xff\x7f", 4));
  SaveFileAtomically(Path("lie.dbf"), bytes);
  const auto size = fs::file_size(Path("lie.dbf"));

  EXPECT_EQ(Read("lie"), (TRows{{"one"}}));
  TDatabase(Dir()).ExecSQL("INSERT INTO lie VALUES ('two')");
  EXPECT_LE(fs::file_size(Path("lie.dbf")), size + 5);  // one record of 1 + 4 bytes
  EXPECT_EQ(Read("lie"), (TRows{{"one"}, {"two"}}));
  DBFHandle h = DBFOpen(Path("lie.dbf").c_str(), "rb");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(DBFGetRecordCount(h), 2);  // the header tells the truth again
  DBFClose(h);
}

// ---------------------------------------------------------------- memo files

namespace {

// A picture-like value: every byte value, the end mark 1A among them.
std::string Binary() {
  std::string s = "BM";
  for (int i = 0; i < 1500; ++i) s += static_cast<char>(i * 7 % 256);
  return s;
}

TDbtMemo ReadMemoFile(const std::string& path, bool dbase4) {
  TDbtMemo m;
  EXPECT_TRUE(DbtParse(LoadFile(path), dbase4, m));
  return m;
}

}  // namespace

TEST_F(DbaseWrite, DbaseFourMemoRoundTrip) {
  Create("m.dbf", {Def("ID", ftInteger), Def("NOTE", ftMemo), Def("PIC", ftGraphic)});
  ASSERT_TRUE(fs::exists(Path("m.dbt")));
  const std::string longText(3000, 'x');
  {
    TTable t;
    t.DatabaseName = Dir();
    t.TableName = "m";
    t.Open();
    EXPECT_EQ(t.FieldByName("NOTE")->DataType, ftMemo);
    EXPECT_EQ(t.FieldByName("PIC")->DataType, ftBlob);
    t.Append();
    t.FieldByName("ID")->SetAsInteger(1);
    t.FieldByName("NOTE")->SetAsString(G("备注：一段很长的文字") + longText);
    t.FieldByName("PIC")->SetAsBytes(Binary());
    t.Post();
    t.Append();
    t.FieldByName("ID")->SetAsInteger(2);
    t.Post();
  }
  // Reopened by our reader.
  TTable t;
  t.DatabaseName = Dir();
  t.TableName = "m";
  t.Open();
  ASSERT_EQ(t.RecordCount(), 2);
  EXPECT_EQ(t.FieldByName("NOTE")->AsString(), G("备注：一段很长的文字") + longText);
  EXPECT_EQ(t.FieldByName("PIC")->AsBytes(), Binary());
  t.Next();
  EXPECT_TRUE(t.FieldByName("NOTE")->IsNull());
  EXPECT_TRUE(t.FieldByName("PIC")->IsNull());
  // Changing one memo leaves the other's block as it was.
  t.First();
  t.Edit();
  t.FieldByName("NOTE")->SetAsString("short");
  t.Post();
  t.Close();
  t.Open();
  EXPECT_EQ(t.FieldByName("NOTE")->AsString(), "short");
  EXPECT_EQ(t.FieldByName("PIC")->AsBytes(), Binary());

  // shapelib sees a dBASE IV table whose memo fields name blocks of the memo file.
  DBFHandle h = DBFOpen(Path("m.dbf").c_str(), "rb");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(static_cast<unsigned char>(LoadFile(Path("m.dbf"))[0]), 0x8B);
  const int noteBlock = DBFReadIntegerAttribute(h, 0, 1), picBlock = DBFReadIntegerAttribute(h, 0, 2);
  EXPECT_TRUE(DBFIsAttributeNULL(h, 1, 1));
  DBFClose(h);
  const TDbtMemo memo = ReadMemoFile(Path("m.dbt"), true);
  std::string value;
  ASSERT_TRUE(DbtRead(memo, static_cast<uint64_t>(noteBlock), value));
  EXPECT_EQ(value, "short");
  ASSERT_TRUE(DbtRead(memo, static_cast<uint64_t>(picBlock), value));
  EXPECT_EQ(value, Binary());
  // The dBASE IV block header: FF FF 08 00 and the length with those 8 bytes.
  const std::string raw = LoadFile(Path("m.dbt"));
  const size_t at = static_cast<size_t>(picBlock) * 512;
  EXPECT_EQ(raw.substr(at, 4), std::string("\xff\xff\x08\x00", 4));
  EXPECT_EQ(static_cast<unsigned char>(raw[at + 4]) | (static_cast<unsigned char>(raw[at + 5]) << 8),
            static_cast<int>(Binary().size() + 8));
}

// A dBASE III table with memo (version 83) made by hand: texts end with 1A 1A in 512-byte blocks.
TEST_F(DbaseWrite, DbaseThreeMemoReadsAndWrites) {
  {
    DBFHandle h = DBFCreate(Path("old.dbf").c_str());
    ASSERT_NE(h, nullptr);
    DBFAddNativeFieldType(h, "ID", 'N', 4, 0);
    DBFAddNativeFieldType(h, "TEXT", 'M', 10, 0);
    DBFWriteIntegerAttribute(h, 0, 0, 1);
    DBFWriteAttributeDirectly(h, 0, 1, const_cast<char*>("         1"));
    DBFClose(h);
  }
  std::string dbf = LoadFile(Path("old.dbf"));
  dbf[0] = static_cast<char>(0x83);
  SaveFileAtomically(Path("old.dbf"), dbf);
  std::string dbt(512, '\0');
  dbt[0] = 2;  // next free block
  dbt += G("第一条备注") + "\x1A\x1A";
  dbt.resize(1024, '\0');
  SaveFileAtomically(Path("OLD.DBT"), dbt);

  EXPECT_EQ(Read("old"), (TRows{{"1", "第一条备注"}}));
  TDatabase(Dir()).ExecSQL(G("INSERT INTO old VALUES (2, '第二条')"));
  EXPECT_EQ(Read("old"), (TRows{{"1", "第一条备注"}, {"2", "第二条"}}));
  const std::string raw = LoadFile(Path("OLD.DBT"));
  EXPECT_EQ(raw.substr(1024, G("第二条").size() + 2), G("第二条") + "\x1A\x1A");
  EXPECT_EQ(raw[0], 3);  // the next free block follows the new memo
  // A dBASE III memo cannot hold the end mark: such a value is refused, nothing written.
  const std::string before = LoadFile(Path("old.dbf")), beforeMemo = LoadFile(Path("OLD.DBT"));
  TTable t;
  t.DatabaseName = Dir();
  t.TableName = "old";
  t.Open();
  t.Edit();
  t.FieldByName("TEXT")->SetAsString(std::string("a\x1A" "b"));
  EXPECT_THROW(t.Post(), EDatabaseError);
  EXPECT_EQ(LoadFile(Path("old.dbf")), before);
  EXPECT_EQ(LoadFile(Path("OLD.DBT")), beforeMemo);
}

// Memo fields naming blocks the memo file lacks, or a missing memo file, read as NULL.
TEST_F(DbaseWrite, MemoReferencesOutsideTheFileReadAsNull) {
  Create("m.dbf", {Def("NOTE", ftMemo)});
  TDatabase(Dir()).ExecSQL("INSERT INTO m VALUES ('kept')");
  struct Case {
    const char* what;
    const char* block;
  } cases[] = {{"past the end", "     99999"}, {"huge", "9999999999"}, {"negative", "        -1"}, {"text", "      abcd"}};
  std::string dbf = LoadFile(Path("m.dbf"));
  const size_t header = static_cast<unsigned char>(dbf[8]) | (static_cast<unsigned char>(dbf[9]) << 8);
  for (const Case& c : cases) {
    std::string d = dbf;
    d.replace(header + 1, 10, c.block);
    SaveFileAtomically(Path("m.dbf"), d);
    EXPECT_EQ(Read("m"), (TRows{{"<null>"}})) << c.what;
  }
  SaveFileAtomically(Path("m.dbf"), dbf);
  std::string memo = LoadFile(Path("m.dbt"));
  // A dBASE IV length running past the end of the file.
  memo[512 + 4] = '\xff';
  memo[512 + 5] = '\xff';
  memo[512 + 6] = '\xff';
  SaveFileAtomically(Path("m.dbt"), memo);
  EXPECT_EQ(Read("m"), (TRows{{"<null>"}}));
  fs::remove(Path("m.dbt"));
  EXPECT_EQ(Read("m"), (TRows{{"<null>"}}));
}
