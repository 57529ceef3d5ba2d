// Data binding: bound text, barcode and picture objects filled from the
// current record of a table through the display formats, the table's
// usability, and the records walked one per printed label.
#include <gtest/gtest.h>
extern "C" {
#include <paradox.h>
}

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "label/design/Bardesign.h"
#include "label/Bbar.h"
#include "label/Bbitmap.h"
#include "label/Unitkinds.h"
#include "platform/data/dataset.h"
#include "platform/base/datetime.h"
#include "platform/base/numtext.h"
#include "platform/draw/qtcanvas.h"
#include "platform/base/text.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

// The surface bound to table "items" of a SQLite database made for the test.
struct Binding : testing::Test {
  std::string db;
  TBarDesign d;
  TQuery q;
  int modified = 0;

  Binding() {
    const std::string dir = std::string(std::getenv("HOME")) + "/bind-" +
                            testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    db = dir + "/items.sqlite";
    TDatabase::CreateDatabaseFile(db);
    TDatabase(db).ExecSQL(
        "CREATE TABLE items (id INTEGER PRIMARY KEY, name VARCHAR(20), qty INTEGER, price FLOAT,"
        " ok BOOLEAN, born DATE, at TIME, stamp DATETIME, small SMALLINT, cur CURRENCY, memo MEMO TEXT,"
        " pic GRAPHIC BLOB, raw BLOB, code VARCHAR(13))");
    d.JudgeSize();
    d.ReSize();
    d.OnModified = [this](TBarDesign*) { ++modified; };
  }

  // One record: values by column name, as SQL literals or bound parameters.
  void Insert(const std::string& columns, const std::string& values, const std::string& pic = "") {
    TQuery ins;
    ins.DatabaseName = db;
    ins.SQL = "INSERT INTO items (" + columns + (pic.empty() ? "" : ", pic") + ") VALUES (" + values +
              (pic.empty() ? "" : ", :pic") + ")";
    if (!pic.empty()) ins.ParamByName("pic").SetAsBytes(pic);
    ins.ExecSQL();
  }

  // Opens the table the way the main window does and hands it to the surface.
  void Bind() {
    d.DatabaseName = db;
    d.TableName = "items";
    q.DatabaseName = db;
    q.RequestLive = true;
    q.SQL = "SELECT * FROM " + QuoteIdentifier("items") + " ORDER BY id";
    q.Open();
    d.Table = &q;
  }

  // The surface bound to a table file of folder shows the picture of its PHOTO column.
  void ExpectCardShows(const std::string& folder, const std::string& table, const TBitmap& picture) {
    d.DatabaseName = folder;
    d.TableName = table;
    TTable t;
    t.DatabaseName = folder;
    t.TableName = table;
    t.Open();
    d.Table = &t;
    auto* pic = static_cast<TBBitmap*>(Add("位图", "PHOTO"));
    d.SetTableData();
    d.Table = nullptr;
    ASSERT_TRUE(pic->HasPicture());
    EXPECT_EQ(pic->PictureBytes(), picture.SaveToBmpBytes());
    EXPECT_EQ(pic->Picture().Pixel(1, 1), picture.Pixel(1, 1));
  }

  TBaseUnit* Add(const char* kind, const std::string& field, const std::string& format = "") {
    d.Units.Put(d.UnitCount, CreateUnit(G(kind), d.BufferCanvas(), 10, 10, 110, 40));
    TBaseUnit* u = d.Units[d.PlaceNewUnitBase()];
    u->Field = field;
    u->Format = format;
    return u;
  }
};

TEST_F(Binding, NumberFormatsOnBoundText) {
  for (double v : {0.0, 1234.567, 0.2, 120.0, 1234.5, 12.0})
    Insert("price, qty", FormatGeneral(v) + ", " + IntToStr(static_cast<int64_t>(v)));
  Bind();
  struct Case {
    double value;
    const char* format;
    const char* price;  // the float column
    const char* qty;    // the integer column holding the whole part
  } cases[] = {
      {0, "千分位[1,234.56]", "", ""},
      {0, "人民币[￥1,234.56]", "", ""},
      {0, "人民币[￥1,234.56元]", "元", "元"},
      {0, "人民币[1234元]", "0元", "0元"},
      {0, "百分比[20%]", "", ""},
      {0, "大写人民币[壹佰贰拾元整]", "", ""},
      {0, "", "0", "0"},
      {1234.567, "千分位[1,234.56]", "1,234.57", "1,234.00"},
      {1234.567, "人民币[￥1,234.56]", "￥1,234.57", "￥1,234.00"},
      {1234.567, "人民币[￥1,234.56元]", "￥1,234.57元", "￥1,234.00元"},
      {1234.567, "人民币[1234元]", "1234.567元", "1234元"},
      {1234.567, "百分比[20%]", "123456.7%", "123400%"},
      {0.2, "百分比[20%]", "20%", ""},
      {120, "大写人民币[壹佰贰拾元整]", "壹佰贰拾元整", "壹佰贰拾元整"},
      {1234.5, "日期型[XX月XX日]", "1234.5", "1234"},
      {12, "", "12", "12"},
  };
  TBaseUnit* price = Add("标签", "PRICE");
  TBaseUnit* qty = Add("标签", "qty");
  for (const Case& c : cases) {
    q.First();
    while (!q.Eof() && q.FieldByName("price")->AsFloat() != c.value) q.Next();
    ASSERT_FALSE(q.Eof()) << c.value;
    price->Format = qty->Format = G(c.format);
    d.SetTableData();
    EXPECT_EQ(price->Caption, G(c.price)) << c.value << " " << c.format;
    EXPECT_EQ(qty->Caption, G(c.qty)) << c.value << " " << c.format;
  }
}

TEST_F(Binding, DateFormatsAndOtherTypesOnBoundText) {
  Insert("name, ok, born, at, stamp, small, cur, memo, raw",
         "'" + G("张三") + "', 1, '2003-05-07', '14:03:00', '2003-05-07 14:03:00', 7, 2.5, 'm', x'01'");
  Insert("ok", "0");
  Bind();
  struct Case {
    const char* field;
    const char* format;
    const char* first;   // record 1
    const char* second;  // record 2: NULL except ok
  } cases[] = {
      {"born", "", "2003-5-7", ""},
      {"born", "日期型[XXXX年XX月XX日]", "2003年5月7日", ""},
      {"born", "日期型[XXXX/XX/XX]", "5/7/2003", ""},
      {"born", "日期型[XX/XX]", "5/7/03", ""},
      {"born", "日期型[XX月XX日]", "5月7日", ""},
      {"born", "千分位[1,234.56]", "5月7日 0:0", ""},
      {"stamp", "", "2003-5-7 14:03:00", ""},
      {"stamp", "日期型[XX月XX日]", "5月7日", ""},
      {"stamp", "any", "5月7日 14:3", ""},
      {"at", "日期型[XX月XX日]", "14:03:00", ""},
      {"ok", "", "真", "假"},
      {"name", "千分位[1,234.56]", "张三", ""},
      {"small", "", "7", "0"},  // every numeric type is a number, NULL as 0 like INTEGER and FLOAT
      {"cur", "", "2.5", "0"},
      {"memo", "", "", ""},
      {"raw", "", "", ""},
      {"id", "", "1", "2"},  // INTEGER PRIMARY KEY without AUTOINCREMENT is an integer column
      {"nosuch", "", "", ""},
  };
  for (const Case& c : cases) {
    TBaseUnit* u = Add("标签", c.field, G(c.format));
    u->Caption = "old";
    q.First();
    d.SetTableData(u);
    EXPECT_EQ(u->Caption, G(c.first)) << c.field << " " << c.format;
    q.Next();
    d.SetTableData(u);
    EXPECT_EQ(u->Caption, G(c.second)) << c.field << " " << c.format;
  }
}

TEST_F(Binding, BoundBarcodeTakesTheColumn) {
  Insert("code", "'6901234567892'");
  Insert("code", "'12AB'");
  Bind();
  auto* bar = static_cast<TBBar*>(Add("条码", "CODE"));
  ASSERT_EQ(bar->CodeType, G("EAN-13码"));  // a new barcode object's code type
  d.SetTableData();
  EXPECT_EQ(bar->Code().CodeString, "6901234567892");
  EXPECT_TRUE(bar->Code().ErrText.empty());
  q.Next();
  d.SetTableData();
  EXPECT_FALSE(bar->Code().ErrText.empty());  // rejected: nothing is drawn until a valid code comes
}

TEST_F(Binding, BoundPictureFromBlob) {
  TBitmap red(3, 2, clRed);
  Insert("name", "'a'", red.SaveToBmpBytes());
  Insert("name", "'b'", "not a picture");
  Bind();
  auto* pic = static_cast<TBBitmap*>(Add("位图", "pic"));
  auto* byName = static_cast<TBBitmap*>(Add("位图", "name"));
  auto* missing = static_cast<TBBitmap*>(Add("位图", "nosuch"));
  TBitmap blue(2, 2, clBlue);
  byName->SetPicture(blue);
  missing->SetPicture(blue);

  d.SetTableData();
  ASSERT_TRUE(pic->HasPicture());
  EXPECT_EQ(pic->Picture().Width(), 3);
  EXPECT_EQ(pic->Picture().Pixel(1, 1), clRed);
  EXPECT_EQ(pic->PictureBytes(), red.SaveToBmpBytes());
  EXPECT_EQ(byName->Picture().Pixel(0, 0), clBlue);  // a text column leaves the picture
  EXPECT_EQ(missing->Picture().Pixel(0, 0), clBlue);
  q.Next();
  d.SetTableData();
  EXPECT_FALSE(pic->HasPicture());  // bytes that are no bitmap: an empty picture
}

// A picture stored into the memo column of a dBASE table (its memo file),
// the table closed and opened again: the card shows it.
TEST_F(Binding, BoundPictureFromDbaseMemo) {
  const std::string folder = fs::path(db).parent_path().string() + "/dbase";
  fs::create_directories(folder);
  TBitmap green(4, 3, clGreen);
  {
    TTable t;
    t.DatabaseName = folder;
    t.TableName = "cards.dbf";
    t.FieldDefs.Add("NAME", ftString, 10);
    t.FieldDefs.Add("PHOTO", ftGraphic);
    t.CreateTable();
    t.Open();
    t.Append();
    t.FieldByName("NAME")->SetAsString("a");
    t.FieldByName("PHOTO")->SetAsBytes(green.SaveToBmpBytes());
    t.Post();
  }
  ASSERT_TRUE(fs::exists(folder + "/cards.dbt"));
  ExpectCardShows(folder, "cards.dbf", green);
}

// A picture stored into the graphic field of a Paradox table (its blob
// file), the table closed and opened again: the card shows it.
TEST_F(Binding, BoundPictureFromParadoxBlob) {
  const std::string folder = fs::path(db).parent_path().string() + "/paradox";
  fs::create_directories(folder);
  {
    // The empty table, made by pxlib: NAME A10, PHOTO graphic (10 bytes: the pointer only).
    pxdoc_t* doc = PX_new();
    auto* fields = static_cast<pxfield_t*>(doc->malloc(doc, 2 * sizeof(pxfield_t), "f"));
    fields[0] = {PX_strdup(doc, "NAME"), pxfAlpha, 10, 0};
    fields[1] = {PX_strdup(doc, "PHOTO"), pxfGraphic, 10, 0};
    ASSERT_GE(PX_create_file(doc, fields, 2, (folder + "/CARDS.DB").c_str(), pxfFileTypNonIndexDB), 0);
    PX_close(doc);
    PX_delete(doc);
  }
  TBitmap green(40, 30, clGreen);
  {
    TTable t;
    t.DatabaseName = folder;
    t.TableName = "CARDS.DB";
    t.Open();
    ASSERT_EQ(t.FieldByName("PHOTO")->DataType, ftGraphic);
    t.Append();
    t.FieldByName("NAME")->SetAsString("a");
    t.FieldByName("PHOTO")->SetAsBytes(green.SaveToBmpBytes());
    t.Post();
  }
  ASSERT_TRUE(fs::exists(folder + "/CARDS.MB"));
  ExpectCardShows(folder, "CARDS.DB", green);
}

TEST_F(Binding, TableUsabilityGuardsFilling) {
  Insert("name", "'one'");
  TBaseUnit* u = Add("标签", "name");
  u->Caption = "kept";
  struct Case {
    const char* what;
    std::function<void()> setup;
    bool valid;
  } cases[] = {
      {"no dataset", [&] { d.DatabaseName = db, d.TableName = "items", d.Table = nullptr; }, false},
      {"closed", [&] { d.Table = &q; }, false},
      {"open", [&] { q.Open(); }, true},
      {"no database name", [&] { d.DatabaseName.clear(); }, false},
      {"no table name", [&] { d.DatabaseName = db, d.TableName.clear(); }, false},
  };
  q.DatabaseName = db;
  q.SQL = "SELECT * FROM items";
  for (const Case& c : cases) {
    c.setup();
    EXPECT_EQ(d.TableValid(), c.valid) << c.what;
    d.SetTableData(u);
    EXPECT_EQ(u->Caption, c.valid ? "one" : "kept") << c.what;
    u->Caption = "kept";
  }
  // At the end of the table: the bottom only counts while the table is usable.
  d.TableName = "items";
  q.Next();
  EXPECT_TRUE(q.Eof());
  EXPECT_TRUE(d.isTableBottom());
  d.TableName.clear();
  EXPECT_FALSE(d.isTableBottom());
}

TEST_F(Binding, FillingFollowsTheRecordWithoutCommitting) {
  Insert("name, qty", "'" + G("第一") + "', 1");
  Insert("name, qty", "'" + G("第二") + "', 2");
  Bind();
  TBaseUnit* name = Add("标签", "NAME");
  TBaseUnit* qty = Add("标签", "QTY", G("人民币[1234元]"));
  TBaseUnit* plain = Add("标签", "");
  TBaseUnit* shape = Add("形状", "name");
  plain->Caption = "free";
  shape->Caption = "shape";
  const bool couldUndo = d.CanUndo();
  // As the main window does: every scroll fills the label again.
  q.AfterScroll = [this](TDataSet*) { d.SetTableData(); };
  q.First();
  EXPECT_EQ(name->Caption, G("第一"));
  EXPECT_EQ(qty->Caption, G("1元"));
  q.Next();
  EXPECT_EQ(name->Caption, G("第二"));
  EXPECT_EQ(qty->Caption, G("2元"));
  EXPECT_EQ(plain->Caption, "free");
  EXPECT_EQ(shape->Caption, "shape");
  EXPECT_FALSE(d.Modified);
  EXPECT_EQ(modified, 0);
  EXPECT_EQ(d.CanUndo(), couldUndo);

  // An edit before it is posted shows too (the main window fills before posting).
  q.BeforePost = [this](TDataSet*) { d.SetTableData(); };
  q.Edit();
  q.FieldByName("name")->SetAsString(G("改过"));
  q.Post();
  EXPECT_EQ(name->Caption, G("改过"));
}

TEST_F(Binding, PrintingTakesOneRecordPerLabel) {
  for (const char* n : {"r1", "r2", "r3"}) Insert("name", std::string("'") + n + "'");
  Bind();
  TBaseUnit* u = Add("标签", "name");
  TRecordingTarget target;
  TCanvas canvas(300);
  canvas.Bind(&target);
  std::vector<std::string> printed;
  std::vector<bool> more;
  for (int i = 0; i < 3; ++i) {
    more.push_back(d.PrintTag(&canvas, 300, 300, 0, 0));
    printed.push_back(u->Caption);
  }
  canvas.Unbind();
  EXPECT_EQ(printed, (std::vector<std::string>{"r1", "r2", "r3"}));
  EXPECT_EQ(more, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(q.RecNo(), 3);
  EXPECT_TRUE(d.isTableBottom());
}

}  // namespace
}  // namespace quillo
