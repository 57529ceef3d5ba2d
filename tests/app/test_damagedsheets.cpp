// Damaged workbooks given to the spreadsheet conversion through the database
// dialog's button, with a modified, unsaved label open in the main window:
// each ends in a message or a converted table within the format's bounds,
// the program goes on, and the label is exactly as it was. The .xls files in
// tests/app/sheets/damaged are workbooks of the sheet fixtures with bytes
// changed that crashed or misled freexl (tests/app/sheets/README.md).
#include <QPushButton>

#include "app/Dbdlg.h"
#include "formhelpers.h"
#include "label/Baseunit.h"
#include "platform/data/dataset.h"

using namespace formtest;

namespace {

// The label as the user sees it: page values and every object's place and text.
std::string LabelImage(TBarDesign& d) {
  TMemoryStream base;
  d.WriteBase(&base);
  std::string image = base.Bytes();
  for (int i = 0; i < d.UnitCount; ++i) {
    const TBaseUnit& u = *d.Units[i];
    image += "|" + std::to_string(u.Left) + "," + std::to_string(u.Top) + "," + std::to_string(u.Right) + "," +
             std::to_string(u.Bottom) + "," + u.Caption + (u.Deleted ? " deleted" : "");
  }
  return image + (d.Modified ? " modified" : "");
}

std::string Fixture(const std::string& name) {
  return LoadFile((SourceDir() / "tests" / "app" / "sheets" / name).string());
}

}  // namespace

TEST(DamagedWorkbooks, EndInAMessageOrABoundedTableAndLeaveTheOpenLabel) {
  struct Case {
    const char* File;
    std::string Bytes;
    const char* Refusal;  // the reason the message gives; nullptr: converted
    int Fields;           // of the converted table
    const char* Why;
  };
  const std::string workbook = Fixture("workbook.xls");
  const char* const kInvalid = "不是有效的Excel文件";
  const Case cases[] = {
      {"freexl-segv-1.xls", Fixture("damaged/freexl-segv-1.xls"), nullptr, 3,
       "freexl 1.0.6 crashed (SIGSEGV) opening it; the changed byte is none that the cells depend on"},
      {"freexl-segv-2.xls", Fixture("damaged/freexl-segv-2.xls"), nullptr, 5, "the same, another changed byte"},
      {"freexl-segv-3.xls", Fixture("damaged/freexl-segv-3.xls"), kInvalid, 0,
       "freexl crashed; the compound file's sector table is damaged"},
      {"freexl-segv-4.xls", Fixture("damaged/freexl-segv-4.xls"), kInvalid, 0, "the same, from the gnumeric workbook"},
      {"freexl-overread.xls", Fixture("damaged/freexl-overread.xls"), kInvalid, 0, "freexl read past a stack buffer"},
      {"columns-32514.xls", Fixture("damaged/columns-32514.xls"), nullptr, 2,
       "freexl took 32514 columns from a damaged size record; the cells lie in A and B"},
      {"columns-517.xls", Fixture("damaged/columns-517.xls"), kInvalid, 0, "freexl took 517 columns"},
      {"member-sizes-256mb.xlsx", Fixture("damaged/member-sizes-256mb.xlsx"), "不能读取工作表", 0,
       "the worksheet's zip entry says 256 MB of a 4 KB file: refused without inflating it"},
      {"cut-header.xls", workbook.substr(0, 300), kInvalid, 0, "the compound file's header only"},
      {"cut-half.xls", workbook.substr(0, workbook.size() / 2), kInvalid, 0, "the workbook stream's sectors missing"},
      {"text.xls", "Name\tAge\n", kInvalid, 0, "no compound file"},
      {"empty.xls", "", kInvalid, 0, "nothing"},
  };

  TProgram p;
  TForm1& f = p.Start();
  f.Paper->PlaceNewUnit(1, 10, 10);
  f.Paper->PlaceNewUnit(1, 10, 40);
  f.Paper->Modified = true;
  const std::string label = LabelImage(*f.Paper);
  ASSERT_NE(FrmODBC, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.File) + ": " + c.Why);
    const fs::path book = p.folder.Path() / c.File, table = p.folder.Path() / "out.dbf";
    WriteFile(book, c.Bytes);
    fs::remove(table);
    UiHooks().FileDialog = [&](TFileDialog& d) {
      d.FileName = Utf8ToGbk((d.Kind == TFileDialog::Open ? book : table).string());
      return true;
    };
    p.ui.Messages.clear();
    FrmODBC->Button5->click();
    ASSERT_EQ(p.ui.Messages.size(), 1u);
    if (c.Refusal) {
      EXPECT_EQ(p.ui.Messages[0].Text, G("不能读取Excel文件 ") + Utf8ToGbk(book.string()) + G("：") + G(c.Refusal));
      EXPECT_FALSE(fs::exists(table));
    } else {
      EXPECT_EQ(p.ui.Messages[0].Text, G("转换完毕！"));
      TTable t;
      t.TableName = Utf8ToGbk(table.string());
      t.Open();
      EXPECT_EQ(t.FieldCount(), c.Fields);
    }
    EXPECT_FALSE(FrmODBC->PBar->isVisible());
    EXPECT_EQ(Form1, &f);
    EXPECT_EQ(LabelImage(*f.Paper), label);
  }
  UiHooks().FileDialog = nullptr;
}
