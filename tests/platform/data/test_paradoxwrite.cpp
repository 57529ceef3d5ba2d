// Writing Paradox tables: inserts, updates and deletes through the dataset
// layer land in a new file written by pxlib and renamed over the old one;
// reopened with pxlib's reader and ours they hold what was written. A write
// that fails, or a table pxlib cannot write, leaves the file byte for byte.
#include <gtest/gtest.h>
extern "C" {
#include <paradox.h>
}

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/base/numtext.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"

using namespace quillo;
namespace fs = std::filesystem;

namespace {

struct TColumn {
  const char* name;
  int type, length;
};

// A table written by pxlib with one record: "张三", 3, 100000, 2.5, 2003-05-07, true, 1.25 (currency);
// with memo, a memo field of 1 leader byte whose text pxlib puts into the blob file.
void MakeTable(const std::string& path, int fileType = pxfFileTypNonIndexDB, bool memo = false) {
  std::vector<TColumn> cols = {{"NAME", pxfAlpha, 20}, {"QTY", pxfShort, 2},  {"TOTAL", pxfLong, 4},
                               {"PRICE", pxfNumber, 8}, {"BORN", pxfDate, 4}, {"OK", pxfLogical, 1},
                               {"PAY", pxfCurrency, 8}};
  if (memo) cols.push_back({"NOTE", pxfMemoBLOb, 11});
  pxdoc_t* doc = PX_new();
  const int n = static_cast<int>(cols.size());
  auto* fields = static_cast<pxfield_t*>(doc->malloc(doc, static_cast<size_t>(n) * sizeof(pxfield_t), "f"));
  for (int i = 0; i < n; ++i) {
    fields[i].px_fname = PX_strdup(doc, cols[static_cast<size_t>(i)].name);
    fields[i].px_ftype = static_cast<char>(cols[static_cast<size_t>(i)].type);
    fields[i].px_flen = cols[static_cast<size_t>(i)].length;
    fields[i].px_fdc = 0;
  }
  ASSERT_GE(PX_create_file(doc, fields, n, path.c_str(), fileType), 0);
  pxblob_t* blob = nullptr;
  if (memo) {
    blob = PX_new_blob(doc);
    ASSERT_GE(PX_create_blob_file(blob, (path.substr(0, path.size() - 3) + ".MB").c_str()), 0);
    doc->px_blob = blob;
  }
  const std::string name = G("张三"), note = G("短备注");
  std::vector<pxval_t*> vals(static_cast<size_t>(n));
  for (auto& v : vals) {
    MAKE_PXVAL(doc, v);
  }
  for (int i = 0; i < n; ++i) vals[static_cast<size_t>(i)]->type = static_cast<char>(cols[static_cast<size_t>(i)].type);
  vals[0]->value.str.val = const_cast<char*>(name.c_str());
  vals[0]->value.str.len = static_cast<int>(name.size());
  vals[1]->value.lval = 3;
  vals[2]->value.lval = 100000;
  vals[3]->value.dval = 2.5;
  vals[4]->value.lval = PX_GregorianToSdn(2003, 5, 7) - 1721425;
  vals[5]->value.lval = 1;
  vals[6]->value.dval = 1.25;
  if (memo) {
    vals[7]->value.str.val = const_cast<char*>(note.c_str());
    vals[7]->value.str.len = static_cast<int>(note.size());
  }
  PX_insert_record(doc, vals.data());
  for (auto* v : vals) doc->free(doc, v);
  PX_close(doc);
  if (blob) PX_close_blob(blob);
  PX_delete(doc);
}

// The records as pxlib reads them: each field as text.
std::vector<std::vector<std::string>> PxRows(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  pxdoc_t* doc = PX_new();
  if (PX_open_file(doc, path.c_str()) < 0) {
    ADD_FAILURE() << "pxlib cannot open " << path;
    return rows;
  }
  const int n = PX_get_num_fields(doc);
  pxfield_t* f = PX_get_fields(doc);
  for (int r = 0; r < PX_get_num_records(doc); ++r) {
    pxval_t** vals = PX_retrieve_record(doc, r);
    std::vector<std::string> row;
    for (int i = 0; i < n; ++i) {
      const pxval_t* v = vals[i];
      std::string s = "<null>";
      if (!v->isnull) {
        switch (f[i].px_ftype) {
          case pxfAlpha: s = GbkToUtf8(std::string(v->value.str.val, static_cast<size_t>(v->value.str.len)).c_str()); break;
          case pxfShort: case pxfLong: case pxfLogical: s = std::to_string(v->value.lval); break;
          case pxfNumber: case pxfCurrency:
            // pxlib reads a NULL number (zero bytes) as 0, a NULL long as its smallest value.
            s = FormatGeneral(v->value.dval);
            break;
          case pxfDate: {
            int y, m, d;
            PX_SdnToGregorian(v->value.lval + 1721425, &y, &m, &d);
            s = std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(d);
            break;
          }
          default: s = FormatGeneral(v->value.dval);
        }
        if (f[i].px_ftype == pxfAlpha) doc->free(doc, v->value.str.val);
      }
      row.push_back(s);
      doc->free(doc, vals[i]);
    }
    doc->free(doc, vals);
    rows.push_back(row);
  }
  PX_close(doc);
  PX_delete(doc);
  return rows;
}

class ParadoxWrite : public testing::Test {
 protected:
  void SetUp() override {
    dir = std::string(std::getenv("HOME")) + "/pxw-" + testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) fs::permissions(e.path(), fs::perms::owner_all, ec);
  }
  std::string dir;
};

using TRows = std::vector<std::vector<std::string>>;

}  // namespace

TEST_F(ParadoxWrite, InsertUpdateDeleteReopenWithPxlibAndOurs) {
  const std::string path = dir + "/STOCK.DB";
  MakeTable(path);
  {
    TTable t;
    t.DatabaseName = dir;
    t.TableName = "STOCK";
    t.Open();
    ASSERT_TRUE(t.CanModify());
    t.Edit();
    t.FieldByName("NAME")->SetAsString(G("李四"));
    t.FieldByName("PRICE")->SetAsFloat(7.75);
    t.Post();
    t.Append();
    t.FieldByName("NAME")->SetAsString("Smith");
    t.FieldByName("QTY")->SetAsInteger(-4);
    t.FieldByName("BORN")->SetAsDateTime(EncodeDate(1999, 12, 31));
    t.FieldByName("OK")->SetAsBoolean(false);
    t.FieldByName("PAY")->SetAsFloat(1234.5);
    t.Post();
    t.Append();
    t.FieldByName("NAME")->SetAsString("gone");
    t.Post();
    t.Last();
    t.Delete();
  }
  EXPECT_EQ(PxRows(path), (TRows{{"李四", "3", "100000", "7.75", "2003-5-7", "1", "1.25"},
                                 {"Smith", "-4", "-2147483648", "0", "1999-12-31", "0", "1234.5"}}));
  TTable t;
  t.DatabaseName = dir;
  t.TableName = "stock.db";
  t.Open();
  ASSERT_EQ(t.RecordCount(), 2);
  EXPECT_EQ(t.FieldByName("NAME")->AsString(), G("李四"));
  EXPECT_EQ(t.FieldByName("PRICE")->AsFloat(), 7.75);
  t.Next();
  EXPECT_TRUE(t.FieldByName("TOTAL")->IsNull());  // written as NULL, read as NULL
  EXPECT_EQ(t.FieldByName("BORN")->AsString(), "1999-12-31");
  EXPECT_EQ(t.FieldByName("PAY")->AsFloat(), 1234.5);
  // No temporary file stays behind.
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(ParadoxWrite, FailedWritesLeaveTheFileAsItWas) {
  const std::string path = dir + "/STOCK.DB";
  MakeTable(path);
  const std::string before = LoadFile(path);
  struct Case {
    const char* what;
    const char* sql;
  } cases[] = {
      {"text longer than its field", "UPDATE STOCK SET NAME = 'abcdefghijklmnopqrstuvwxyz'"},
      {"short integer out of range", "INSERT INTO STOCK (NAME, QTY) VALUES ('x', 40000)"},
      {"second statement fails", "DELETE FROM STOCK; INSERT INTO STOCK (NAME, BORN) VALUES ('y', 'no date')"},
  };
  for (const Case& c : cases) {
    TDatabase db(dir);
    db.StartTransaction();
    EXPECT_THROW(db.ExecSQL(c.sql), EDatabaseError) << c.what;
    db.Rollback();
    EXPECT_EQ(LoadFile(path), before) << c.what;
  }
  fs::permissions(path, fs::perms::owner_read);
  EXPECT_THROW(TDatabase(dir).ExecSQL("DELETE FROM STOCK"), EDatabaseError);
  EXPECT_EQ(LoadFile(path), before);
}

TEST_F(ParadoxWrite, TablesPxlibCannotWriteStayReadOnly) {
  struct Case {
    const char* what;
    int fileType;
    bool memo;
  } cases[] = {
      {"a primary index", pxfFileTypIndexDB, false},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/T.DB";
    fs::remove(path);
    MakeTable(path, c.fileType, c.memo);
    const std::string before = LoadFile(path);
    TTable t;
    t.DatabaseName = dir;
    t.TableName = "T.DB";
    t.Open();
    EXPECT_FALSE(t.CanModify()) << c.what;
    t.Close();
    EXPECT_THROW(TDatabase(dir).ExecSQL("DELETE FROM T"), EDatabaseError) << c.what;
    EXPECT_EQ(LoadFile(path), before) << c.what;
  }
}

// Memo fields: the memo pxlib put into the blob file reads back; a long text
// written through the dataset layer reads back after the table is closed; an
// unchanged blob keeps its place in the file. (Pictures: the binding test.)
TEST_F(ParadoxWrite, BlobFieldsRoundTrip) {
  const std::string path = dir + "/CARDS.DB";
  MakeTable(path, pxfFileTypNonIndexDB, true);
  ASSERT_TRUE(fs::exists(dir + "/CARDS.MB"));
  const std::string text = G("很长的备注") + std::string(5000, 'y');
  {
    TTable t;
    t.DatabaseName = dir;
    t.TableName = "CARDS";
    t.Open();
    EXPECT_EQ(t.FieldByName("NOTE")->AsString(), G("短备注"));  // written by pxlib
    ASSERT_TRUE(t.CanModify());
    t.Edit();
    t.FieldByName("NOTE")->SetAsString(text);
    t.Post();
    t.Append();
    t.FieldByName("NAME")->SetAsString("second");
    t.FieldByName("NOTE")->SetAsString("x");  // fits the leader
    t.Post();
  }
  TTable t;
  t.DatabaseName = dir;
  t.TableName = "CARDS";
  t.Open();
  ASSERT_EQ(t.RecordCount(), 2);
  EXPECT_EQ(t.FieldByName("NOTE")->AsString(), text);
  t.Next();
  EXPECT_EQ(t.FieldByName("NOTE")->AsString(), "x");
  EXPECT_EQ(PxRows(path).size(), 2u);  // pxlib still reads the records
  // Only the long text went into the file; changing another field keeps it there.
  const auto size = fs::file_size(dir + "/CARDS.MB");
  t.First();
  t.Edit();
  t.FieldByName("QTY")->SetAsInteger(9);
  t.Post();
  EXPECT_EQ(fs::file_size(dir + "/CARDS.MB"), size);
  t.Close();
  t.Open();
  EXPECT_EQ(t.FieldByName("NOTE")->AsString(), text);
  EXPECT_EQ(t.FieldByName("QTY")->AsInteger(), 9);
}

namespace {

// The header fields a rewrite does not own, as pxlib's reader gives them.
struct THead {
  std::string name;
  int codePage = 0, sortOrder = 0, autoInc = 0, writeProtected = 0, fileType = 0, primaryKeys = 0;
  bool operator==(const THead&) const = default;
};

THead PxHead(const std::string& path) {
  THead h;
  pxdoc_t* doc = PX_new();
  if (PX_open_file(doc, path.c_str()) < 0) {
    ADD_FAILURE() << "pxlib cannot open " << path;
    PX_delete(doc);
    return h;
  }
  const pxhead_t* x = doc->px_head;
  h = {x->px_tablename ? x->px_tablename : "", x->px_doscodepage, static_cast<unsigned char>(x->px_sortorder),
       x->px_autoinc, x->px_writeprotected, x->px_filetype, x->px_primarykeyfields};
  PX_close(doc);
  PX_delete(doc);
  return h;
}

// The texts of one alpha or BCD column of every record as pxlib's reader
// gives them; byCodePage: alpha texts converted from the header's code page
// into UTF-8 (what a reader following the header shows).
std::vector<std::string> PxTexts(const std::string& path, int column, bool byCodePage = false) {
  std::vector<std::string> out;
  pxdoc_t* doc = PX_new();
  if (PX_open_file(doc, path.c_str()) < 0 || (byCodePage && PX_set_targetencoding(doc, "UTF-8") < 0)) {
    ADD_FAILURE() << "pxlib cannot open " << path;
    PX_delete(doc);
    return out;
  }
  const pxfield_t* fields = PX_get_fields(doc);
  for (int r = 0; r < PX_get_num_records(doc); ++r) {
    pxval_t** vals = PX_retrieve_record(doc, r);
    for (int i = 0; i < PX_get_num_fields(doc); ++i) {
      const pxval_t* v = vals[i];
      const bool text = fields[i].px_ftype == pxfAlpha || fields[i].px_ftype == pxfBCD;
      if (i == column) out.push_back(v->isnull ? "<null>" : std::string(v->value.str.val, static_cast<size_t>(v->value.str.len)));
      if (text && !v->isnull) doc->free(doc, v->value.str.val);
      doc->free(doc, vals[i]);
    }
    doc->free(doc, vals);
  }
  PX_close(doc);
  PX_delete(doc);
  return out;
}

// Sets a table's header fields as a Paradox program of the GBK code page
// leaves them: code page 936, a sort order of its own, an auto-increment
// counter that has counted records since deleted.
void StampHeader(const std::string& path, int sortOrder, int autoInc) {
  std::string file = LoadFile(path);
  file[0x29] = static_cast<char>(sortOrder);
  file[0x49] = static_cast<char>(autoInc);
  file[0x6A] = static_cast<char>(936 & 0xFF);
  file[0x6B] = static_cast<char>(936 >> 8);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), f), file.size());
  ASSERT_EQ(std::fclose(f), 0);
}

}  // namespace

// A rewrite keeps the header fields it does not own: pxlib reads the same code
// page, table name, sort order and auto-increment counter before and after an
// edit, and a reader that converts texts by the header's code page shows the
// Chinese names.
TEST_F(ParadoxWrite, RewriteKeepsTheHeaderFieldsItDoesNotOwn) {
  const std::string path = dir + "/STOCK.DB";
  MakeTable(path);
  StampHeader(path, 0x4C, 41);
  const THead before = PxHead(path);
  ASSERT_EQ(before.codePage, 936);
  ASSERT_EQ(before.autoInc, 41);
  ASSERT_EQ(PxTexts(path, 0, true), std::vector<std::string>{"张三"});
  {
    TTable t;
    t.DatabaseName = dir;
    t.TableName = "STOCK";
    t.Open();
    ASSERT_TRUE(t.CanModify());
    t.Edit();
    t.FieldByName("QTY")->SetAsInteger(8);
    t.Post();
    t.Append();
    t.FieldByName("NAME")->SetAsString(G("李四"));
    t.Post();
  }
  EXPECT_EQ(PxHead(path), before);
  EXPECT_EQ(PxTexts(path, 0, true), (std::vector<std::string>{"张三", "李四"}));
}

// BCD fields are written: values set through the dataset layer read back by
// pxlib's reader and ours. A BCD of more digits than a double holds, put into
// the file by pxlib's own BCD writer, keeps every digit through the rewrites
// of other records and an edit of another field of its record.
TEST_F(ParadoxWrite, BcdFieldsWriteAndReadBack) {
  const std::string path = dir + "/AMOUNTS.DB";
  const char* longDigits = "12345678901234567890.12";
  {
    pxdoc_t* doc = PX_new();
    auto* fields = static_cast<pxfield_t*>(doc->malloc(doc, 2 * sizeof(pxfield_t), "f"));
    fields[0] = {PX_strdup(doc, "NAME"), pxfAlpha, 10, 0};
    fields[1] = {PX_strdup(doc, "AMT"), pxfBCD, 17, 2};
    ASSERT_GE(PX_create_file(doc, fields, 2, path.c_str(), pxfFileTypNonIndexDB), 0);
    pxval_t* vals[2];
    MAKE_PXVAL(doc, vals[0]);
    MAKE_PXVAL(doc, vals[1]);
    vals[0]->type = pxfAlpha;
    vals[0]->value.str.val = const_cast<char*>("long");
    vals[0]->value.str.len = 4;
    vals[1]->type = pxfBCD;
    vals[1]->isnull = 1;  // pxlib's record writer leaves BCD fields empty: the digits go in below
    ASSERT_GE(PX_insert_record(doc, vals), 0);
    doc->free(doc, vals[0]);
    doc->free(doc, vals[1]);
    PX_close(doc);
    PX_delete(doc);
    // The record's BCD bytes: header, 6 bytes of block head, the 10 of NAME.
    std::string file = LoadFile(path);
    const size_t at = static_cast<unsigned char>(file[2]) + (static_cast<unsigned char>(file[3]) << 8) + 6 + 10;
    char digits[17] = {};
    pxdoc_t* bcd = PX_new();
    PX_put_data_bcd(bcd, digits, 2, const_cast<char*>(longDigits));
    PX_delete(bcd);
    file.replace(at, 17, digits, 17);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), f), file.size());
    ASSERT_EQ(std::fclose(f), 0);
  }
  ASSERT_EQ(PxTexts(path, 1), std::vector<std::string>{longDigits});
  struct Case {
    const char* name;
    double value;
    const char* pxlib;  // the text pxlib's reader gives
    const char* ours;   // AsString of our reader
    const char* why;
  } cases[] = {
      {"a", 123.45, "123.45", "123.45", "a positive value with every decimal"},
      {"b", -7.1, "-7.10", "-7.1", "a negative value: the digits are stored complemented"},
      {"c", 0, "0.00", "0", "zero, which is no NULL"},
      {"d", 1.006, "1.01", "1.01", "more decimals than the field keeps: rounded to two"},
  };
  {
    TTable t;
    t.DatabaseName = dir;
    t.TableName = "AMOUNTS";
    t.Open();
    ASSERT_TRUE(t.CanModify());
    for (const Case& c : cases) {
      t.Append();
      t.FieldByName("NAME")->SetAsString(c.name);
      t.FieldByName("AMT")->SetAsFloat(c.value);
      t.Post();
    }
  }
  std::vector<std::string> expected = {longDigits};
  for (const Case& c : cases) expected.push_back(c.pxlib);
  EXPECT_EQ(PxTexts(path, 1), expected);
  TTable t;
  t.DatabaseName = dir;
  t.TableName = "AMOUNTS";
  t.Open();
  ASSERT_EQ(t.RecordCount(), 5);
  for (const Case& c : cases) {
    t.Next();
    EXPECT_EQ(t.FieldByName("AMT")->AsString(), c.ours) << c.why;
  }
  t.First();
  t.Edit();
  t.FieldByName("NAME")->SetAsString("z");
  t.Post();
  t.Close();
  EXPECT_EQ(PxTexts(path, 1), expected);
}
