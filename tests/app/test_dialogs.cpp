// The data side's dialogs on their own: the field and format choosers, the
// picture-field editor, the folder chooser, the database dialog (aliases,
// folders, tables, columns) and its spreadsheet conversion of .xls files
// built byte by byte here and read back through the dataset layer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <map>
#include <unistd.h>

#include "app/Dbdlg.h"
#include "app/Fielddlg.h"
#include "app/Folderdlg.h"
#include "app/Formatdlg.h"
#include "app/Picfielddlg.h"
#include "sheets/Xlsconvert.h"
#include "platform/ui/clipboard.h"
#include "platform/data/dataset.h"
#include "platform/draw/qtcanvas.h"
#include "platform/base/qtext.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"
#include "platform/ui/ui.h"

using namespace quillo;
namespace fs = std::filesystem;

namespace {

// Makes a folder of its own for one test and removes it with all its contents when the test's
// scope ends. Clean-up takes an error_code, because an exception thrown from a destructor would
// end the program.
class TTempDir {
 public:
  TTempDir() {
    std::string pattern = (fs::temp_directory_path() / "quillo-dlg-XXXXXX").string();
    // mkdtemp writes the chosen letters over the six X's in place, so it needs the string's own
    // writable buffer; path_ is taken from it only afterwards.
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~TTempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }
  // Paths in the form the dialogs and the dataset layer take, which is GBK. An empty name gives
  // the folder itself, with no slash at the end.
  std::string Gbk(const std::string& utf8Name = "") const {
    return Utf8ToGbk(utf8Name.empty() ? path_.string() : (path_ / utf8Name).string());
  }

 private:
  fs::path path_;
};

std::vector<std::string> Entries(const QListWidget* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->count(); ++i) out.push_back(FromQ(list->item(i)->text()));
  return out;
}

// A failed ASSERT leaves only this helper, not the test that called it, so the test then goes on
// with the earlier selection.
void Select(QListWidget* list, const std::string& gbk) {
  const auto found = list->findItems(ToQ(gbk), Qt::MatchExactly);
  ASSERT_FALSE(found.isEmpty()) << GbkToUtf8(gbk);
  list->setCurrentItem(found.front());
}

// Emits the list's signal directly instead of sending mouse events, so the list need not be on
// screen. The item is made current first, so a handler that reads the current item sees the same
// one as its argument.
void DoubleClick(QListWidget* list, const std::string& gbk) {
  const auto found = list->findItems(ToQ(gbk), Qt::MatchExactly);
  ASSERT_FALSE(found.isEmpty()) << GbkToUtf8(gbk);
  list->setCurrentItem(found.front());
  emit list->itemDoubleClicked(found.front());
}

// A dBASE table file in a folder, written through the dataset layer.
void WriteDbf(const fs::path& folder, const std::string& file, const std::vector<std::string>& names) {
  TTable t;
  t.DatabaseName = Utf8ToGbk(folder.string());
  t.TableName = file;
  t.FieldDefs.Add("NAME", ftString, 20);
  t.FieldDefs.Add("AGE", ftInteger);
  t.CreateTable();
  t.Open();
  // With no names the loop is skipped and the file is a table with fields but no records. AGE is
  // left unset in each record.
  for (const std::string& n : names) {
    t.Append();
    t.FieldByName("NAME")->SetAsString(n);
    t.Post();
  }
}

// ---------------------------------------------------------------- .xls files
// An Excel 97-2003 workbook: a BIFF8 stream (globals with a shared string
// table, one worksheet of LABELSST and NUMBER cells) in a version-3 compound
// file with 512-byte sectors. The stream is at least 4096 bytes long so that
// it lies in ordinary sectors (no mini stream).

void Put16(std::string& s, uint32_t v) {
  // Low byte first, as both the BIFF records and the compound file need it. Bits above the lowest
  // 16 are dropped.
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}
// The length field counts the body alone, so a record takes 4 bytes more than its body; the sheet
// offset in BiffStream relies on that. BIFF8 allows 8224 bytes in one body and no continuation
// records are written here, so the cells' distinct texts together must stay below that.
std::string Record(uint16_t type, const std::string& body) {
  std::string r;
  Put16(r, type);
  Put16(r, static_cast<uint32_t>(body.size()));
  return r + body;
}
// The result's size counts UTF-16 code units, which is also how BIFF counts string lengths.
std::u16string Utf16(const std::string& utf8) {
  return QString::fromStdString(utf8).toStdU16String();
}

// Text decides which of the other two members counts: Utf8 for a text cell, Number for a numeric
// one.
struct TXlsCell {
  bool Text = true;
  std::string Utf8;
  double Number = 0;
};
using TXlsSheet = std::map<std::pair<int, int>, TXlsCell>;  // (row, column), 0-based

// Goes through the cells twice: first to collect the distinct strings and the sheet's extent, then
// to write the cell records that refer to those strings by index. The map's key order makes the
// records come out row by row, and by column within a row.
std::string BiffStream(const TXlsSheet& cells) {
  std::vector<std::u16string> strings;
  std::map<std::u16string, uint32_t> index;
  int rows = 0, cols = 0;
  for (const auto& [at, c] : cells) {
    rows = std::max(rows, at.first + 1);
    cols = std::max(cols, at.second + 1);
    if (!c.Text) continue;
    const std::u16string w = Utf16(c.Utf8);
    // The index is the number of strings so far, and emplace succeeds only for a new text. Four
    // cells with the same heading thus share one entry, index 0 if it came first, and strings
    // stays in step with the indexes.
    if (index.emplace(w, static_cast<uint32_t>(strings.size())).second) strings.push_back(w);
  }
  // Both the globals and the worksheet open with this record; only the kind differs, 0x0005 for
  // the globals and 0x0010 for a worksheet. With its header it takes 20 bytes.
  auto bof = [](uint16_t kind) {
    std::string b;
    Put16(b, 0x0600);
    Put16(b, kind);
    Put16(b, 0x0DBB);
    Put16(b, 0x07CC);
    Put32(b, 0);
    Put32(b, 6);
    return Record(0x0809, b);
  };
  std::string sst;
  Put32(sst, static_cast<uint32_t>(cells.size()));
  Put32(sst, static_cast<uint32_t>(strings.size()));
  for (const std::u16string& w : strings) {
    Put16(sst, static_cast<uint32_t>(w.size()));
    // This flag says that the characters follow as 16-bit units. Without it a reader would take
    // one byte a character.
    sst += '\x01';
    for (char16_t u : w) Put16(sst, u);
  }
  std::string codepage;
  Put16(codepage, 1200);
  // The sheet's name has a one-byte length, 6 characters, and then the same 16-bit flag. With the
  // 12 bytes of "Sheet1" it makes 14.
  std::string name = "\x06\x01";
  for (char16_t u : std::u16string(u"Sheet1")) Put16(name, u);
  const std::string head = bof(0x0005) + Record(0x0042, codepage);
  const std::string tail = Record(0x00FC, sst) + Record(0x000A, "");
  // The bound-sheet record holds the worksheet's offset from the start of the stream, so its own
  // size must be known before it is built: 4 bytes of header, 6 of offset and flags, then the
  // name. Here that is 26 for head, 24 for this record and the length of tail. The sum holds only
  // while the return statement joins the parts in the same order.
  const uint32_t sheetAt = static_cast<uint32_t>(head.size() + 4 + 6 + name.size() + tail.size());
  std::string bound;
  Put32(bound, sheetAt);
  bound += std::string(2, '\0') + name;
  std::string sheet = bof(0x0010);
  std::string dim;
  // The sheet's extent as first row, last row plus one, first column, last column plus one. Cells
  // up to (2, 2) give 0, 3, 0, 3.
  Put32(dim, 0);
  Put32(dim, static_cast<uint32_t>(rows));
  Put16(dim, 0);
  Put16(dim, static_cast<uint32_t>(cols));
  Put16(dim, 0);
  sheet += Record(0x0200, dim);
  for (const auto& [at, c] : cells) {
    std::string b;
    Put16(b, static_cast<uint32_t>(at.first));
    Put16(b, static_cast<uint32_t>(at.second));
    Put16(b, 0);
    if (c.Text) {
      Put32(b, index.at(Utf16(c.Utf8)));
      sheet += Record(0x00FD, b);
    } else {
      uint64_t bits;
      // Copies the double's bits unchanged. The low half goes out first, which gives the
      // little-endian 8-byte number that a NUMBER record holds.
      std::memcpy(&bits, &c.Number, 8);
      Put32(b, static_cast<uint32_t>(bits));
      Put32(b, static_cast<uint32_t>(bits >> 32));
      sheet += Record(0x0203, b);
    }
  }
  sheet += Record(0x000A, "");
  return head + Record(0x0085, bound) + tail + sheet;
}

// Lays the file out as a header, the FAT sectors, the stream's sectors and one directory sector.
// Sector 0 is the one after the header, so sector n starts at byte (n + 1) * 512.
std::string CompoundFile(std::string stream) {
  const uint32_t size = static_cast<uint32_t>(std::max<size_t>(stream.size(), 4096));
  // Fills the last sector with zeros. A stream of 5000 bytes becomes 5120, or 10 sectors, and one
  // below 4096 becomes exactly 8 sectors.
  stream.resize((size + 511) / 512 * 512, '\0');
  const uint32_t dataSectors = static_cast<uint32_t>(stream.size() / 512);
  // The FAT needs an entry for every sector, its own and the directory's included, and one FAT
  // sector holds 128 entries. With 126 data sectors 1 + 126 + 1 just fits in one; with 127 a
  // second is needed, which is why the count is found by trying.
  uint32_t fatSectors = 1;
  while (fatSectors * 128 < fatSectors + dataSectors + 1) ++fatSectors;
  const uint32_t dirSector = fatSectors + dataSectors;
  std::string h("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  h += std::string(16, '\0');
  // The last two are powers of two: 9 for sectors of 512 bytes, 6 for mini sectors of 64.
  for (uint32_t v : {0x003Eu, 0x0003u, 0xFFFEu, 9u, 6u}) Put16(h, v);
  h += std::string(6, '\0');
  // 0x1000 is the length below which a stream would be looked for in the mini stream. The two
  // 0xFFFFFFFE values say that there is no mini FAT and no further list of FAT sectors.
  for (uint32_t v : {0u, fatSectors, dirSector, 0u, 0x1000u, 0xFFFFFFFEu, 0u, 0xFFFFFFFEu, 0u}) Put32(h, v);
  // The header itself has room for 109 FAT sector numbers, and unused places are marked free.
  // These 436 bytes bring it to exactly 512. A stream that needs more FAT sectors, somewhat under
  // 7 MB, cannot be written this way.
  for (uint32_t i = 0; i < 109; ++i) Put32(h, i < fatSectors ? i : 0xFFFFFFFF);
  std::string fat;
  // FAT sectors mark their own entries with a special value, so they belong to no chain.
  for (uint32_t i = 0; i < fatSectors; ++i) Put32(fat, 0xFFFFFFFD);
  // Each data sector's entry names the next sector and the last one ends the chain. With one FAT
  // sector and 8 data sectors, entry 1 holds 2, entry 7 holds 8 and entry 8 holds the end mark.
  // The directory's entry after them is a chain of one sector.
  for (uint32_t i = 0; i < dataSectors; ++i) Put32(fat, i + 1 < dataSectors ? fatSectors + i + 1 : 0xFFFFFFFE);
  Put32(fat, 0xFFFFFFFE);
  fat.resize(fatSectors * 512, '\xFF');
  // One directory entry of exactly 128 bytes, so four of them fill the directory sector. The
  // name's length is in bytes and includes the closing zero: "Workbook" gives (8 + 1) * 2 = 18.
  auto entry = [](const std::u16string& name, uint8_t type, uint32_t child, uint32_t start, uint32_t length) {
    std::string e;
    for (char16_t u : name) Put16(e, u);
    e.resize(64, '\0');
    Put16(e, name.empty() ? 0 : static_cast<uint32_t>((name.size() + 1) * 2));
    e += static_cast<char>(type);
    e += static_cast<char>(type ? 1 : 0);
    for (uint32_t v : {0xFFFFFFFFu, 0xFFFFFFFFu, child}) Put32(e, v);
    e += std::string(36, '\0');
    for (uint32_t v : {start, length, 0u}) Put32(e, v);
    return e;
  };
  // The root's child is entry 1, the Workbook stream, which starts right after the FAT sectors.
  // Its length is the padded size of at least 4096; a smaller one would send readers to a mini
  // stream that does not exist. Two unused entries fill up the sector.
  const std::string dir = entry(u"Root Entry", 5, 1, 0xFFFFFFFE, 0) +
                          entry(u"Workbook", 2, 0xFFFFFFFF, fatSectors, size) +
                          entry(u"", 0, 0xFFFFFFFF, 0, 0) + entry(u"", 0, 0xFFFFFFFF, 0, 0);
  return h + fat + stream + dir;
}

void WriteXls(const fs::path& path, const TXlsSheet& cells) {
  SaveFileAtomically(path.string(), CompoundFile(BiffStream(cells)));
}

// Every record of a table (field texts joined by "|"), and its fields with sizes.
struct TTableImage {
  std::vector<std::string> Fields;  // "NAME:size"
  std::vector<std::string> Rows;
};
TTableImage ReadTable(const std::string& gbkPath) {
  TTable t;
  t.TableName = gbkPath;
  t.Open();
  TTableImage img;
  for (int i = 0; i < t.FieldCount(); ++i)
    img.Fields.push_back(t.Fields(i)->FieldName + ":" + std::to_string(t.Fields(i)->Size));
  for (t.First(); !t.Eof(); t.Next()) {
    std::string r;
    // An empty field still gets its bar, so "a", "" and "b" read as "a||b" and a missing value
    // cannot be taken for a missing column.
    for (int i = 0; i < t.FieldCount(); ++i) r += (i ? "|" : "") + t.Fields(i)->AsString();
    img.Rows.push_back(r);
  }
  return img;
}

// Answers the two file dialogs of the conversion: the workbook, then the table.
struct TConversionDialogs {
  std::string Workbook, Table;  // GBK; empty: cancelled
  std::vector<std::string> SavePresets;  // the save dialog's file name when shown
  // The hook keeps this object's address, so the object must stay in place for as long as a file
  // dialog can open. Workbook and Table are read at each call, so a test may set or change them
  // after construction.
  TConversionDialogs() {
    UiHooks().FileDialog = [this](TFileDialog& d) {
      if (d.Kind == TFileDialog::Open) {
        if (Workbook.empty()) return false;
        d.FileName = Workbook;
        return true;
      }
      // Noted before the answer is given, so a cancelled save dialog leaves its preset here too.
      SavePresets.push_back(d.FileName);
      if (Table.empty()) return false;
      d.FileName = Table;
      return true;
    };
  }
};

}  // namespace

// ---------------------------------------------------------------- choosers

TEST(FieldChooser, AnswersAndTheSelectedField) {
  TScopedUiHooks ui;
  TFrmSelectField dlg;
  EXPECT_EQ(FromQ(dlg.windowTitle()), G("字段列表"));
  EXPECT_EQ(dlg.size(), QSize(277, 242));
  EXPECT_EQ(FromQ(dlg.Button3->toolTip()), G("清除该组件的字段"));
  dlg.SetFieldNames({"ID", "Name", G("城市")});
  struct Case {
    const char* What;
    const char* Select;  // nullptr: no selection
    std::function<void(TFrmSelectField&)> Act;
    int Result;
    const char* Field;
  };
  const Case cases[] = {
      {"Enter in the list", "Name", [](TFrmSelectField& d) { QTest::keyClick(d.ListBox1, Qt::Key_Return); }, mrOk,
       "Name"},
      {"double-click", "城市", [](TFrmSelectField& d) { DoubleClick(d.ListBox1, G("城市")); }, mrOk, "城市"},
      {"OK", "ID", [](TFrmSelectField& d) { d.Button1->click(); }, mrOk, "ID"},
      {"OK without a selection", nullptr, [](TFrmSelectField& d) { d.Button1->click(); }, mrOk, ""},
      {"clear", "ID", [](TFrmSelectField& d) { d.Button3->click(); }, mrClear, "ID"},
      {"cancel", "Name", [](TFrmSelectField& d) { d.Button2->click(); }, mrCancel, "Name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Clearing the selection leaves Qt's current item where it was. The case without a selection
    // therefore also shows that SelectedField goes by the selection and not by the current item.
    dlg.ListBox1->clearSelection();
    if (c.Select) Select(dlg.ListBox1, G(c.Select));
    // The hook takes the place of the modal loop: it works the dialog's controls while ShowModal
    // is running and hands back the result they set.
    UiHooks().ShowModal = [&](QDialog&) {
      c.Act(dlg);
      return dlg.result();
    };
    EXPECT_EQ(dlg.ShowModal(), c.Result);
    EXPECT_EQ(dlg.SelectedField(), G(c.Field));
  }
}

TEST(FormatChooser, OffersTheTenFormatNamesAndPassesTheChosenOneExactly) {
  TScopedUiHooks ui;
  TFrmFormat dlg;
  EXPECT_EQ(FromQ(dlg.windowTitle()), G("选择数据与日期显示格式"));
  EXPECT_EQ(dlg.size(), QSize(404, 195));
  const std::vector<std::string> names = {
      G("千分位[1,234.56]"),       G("百分比[20%]"),         G("人民币[￥1,234.56]"), G("人民币[￥1,234.56元]"),
      G("人民币[1234元]"),         G("大写人民币[壹佰贰拾元整]"), G("日期型[XXXX年XX月XX日]"),
      G("日期型[XXXX/XX/XX]"),     G("日期型[XX/XX]"),        G("日期型[XX月XX日]"),
  };
  EXPECT_EQ(Entries(dlg.ListBox1), names);
  EXPECT_EQ(dlg.SelectedFormat(), "");
  const std::pair<QPushButton*, int> buttons[] = {{dlg.Button1, mrOk}, {dlg.Button2, mrClear}, {dlg.Button3, mrCancel}};
  for (const auto& [button, result] : buttons) {
    Select(dlg.ListBox1, G("日期型[XX/XX]"));
    // The button is copied under a new name because a lambda cannot capture a structured binding
    // before C++20.
    UiHooks().ShowModal = [&, b = button](QDialog&) {
      b->click();
      return dlg.result();
    };
    EXPECT_EQ(dlg.ShowModal(), result);
    // The chosen format can be read after clear and cancel as well, so a caller has to go by the
    // result to know whether to use it.
    EXPECT_EQ(dlg.SelectedFormat(), G("日期型[XX/XX]"));
  }
  UiHooks().ShowModal = [&](QDialog&) {
    // The keypad's Enter, a different key code in Qt from the Return key that the field chooser's
    // test presses.
    QTest::keyClick(dlg.ListBox1, Qt::Key_Enter);
    return dlg.result();
  };
  EXPECT_EQ(dlg.ShowModal(), mrOk);
}

// ---------------------------------------------------------------- picture-field editor

TEST(PictureFieldEditor, CentresSmallPicturesAndScrollsLargeOnes) {
  TScopedUiHooks ui;
  TFrmBmpFieldEdit dlg;
  EXPECT_EQ(FromQ(dlg.windowTitle()), G("图像编辑"));
  EXPECT_EQ(dlg.size(), QSize(417, 325));
  struct Case {
    int W, H;
    QPoint At;
    int RangeX, RangeY;
  };
  // The view is 297 by 325. A smaller picture starts at half the space left, rounded down: (297 -
  // 100) / 2 = 98 and (325 - 50) / 2 = 137. A larger one starts at 0. Each range is the greater of
  // the view and the picture, so 600 by 400 scrolls both ways and the other two do not.
  const Case cases[] = {{100, 50, {98, 137}, 297, 325}, {600, 400, {0, 0}, 600, 400}, {297, 10, {0, 157}, 297, 325}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
    dlg.Img->SetPicture(TBitmap(c.W, c.H, clRed));
    UiHooks().ShowModal = [&](QDialog&) {
      EXPECT_EQ(dlg.ImagePos(), c.At);
      EXPECT_EQ(dlg.HorzRange(), c.RangeX);
      EXPECT_EQ(dlg.VertRange(), c.RangeY);
      return mrCancel;
    };
    dlg.ShowModal();
  }
}

TEST(PictureFieldEditor, ClipboardCommandsAndTheChangedFlag) {
  TScopedUiHooks ui;
  TMemoryClipboard clip;
  TScopedClipboard scope(&clip);
  TFrmBmpFieldEdit dlg;
  const TBitmap picture(40, 30, clBlue);

  // Paste without a bitmap: the message, nothing changes.
  dlg.Img->SetPicture(picture);
  // Text on the clipboard means that there is no bitmap to paste.
  clip.SetAsText("text");
  UiHooks().ShowModal = [&](QDialog&) {
    dlg.Button4->click();
    return mrOk;
  };
  dlg.ShowModal();
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text, G("不是位图格式！"));
  EXPECT_EQ(ui.Messages[0].Caption, G("提示"));
  EXPECT_FALSE(dlg.Modified);
  EXPECT_EQ(dlg.Img->Picture().Width(), 40);

  // Copy: the clipboard has the picture, nothing changed.
  UiHooks().ShowModal = [&](QDialog&) {
    dlg.Button3->click();
    return mrCancel;
  };
  dlg.ShowModal();
  EXPECT_FALSE(dlg.Modified);
  TBitmap got;
  ASSERT_TRUE(clip.GetBitmap(got));
  EXPECT_EQ(got.Width(), 40);
  EXPECT_EQ(got.Pixel(5, 5), clBlue);

  // Cut: empty picture, changed; paste brings it back, changed, centred.
  UiHooks().ShowModal = [&](QDialog&) {
    dlg.Button2->click();
    EXPECT_TRUE(dlg.Img->Picture().Empty());
    EXPECT_EQ(dlg.Img->width(), 0);
    EXPECT_TRUE(dlg.Modified);
    return mrOk;
  };
  dlg.ShowModal();
  // A picture of another size and colour replaces the one that Cut left, so the checks below show
  // that the paste took what the clipboard held at that moment.
  clip.SetBitmap(TBitmap(20, 10, clGreen));
  UiHooks().ShowModal = [&](QDialog&) {
    EXPECT_FALSE(dlg.Modified);  // cleared at every showing
    dlg.Button4->click();
    return mrOk;
  };
  dlg.ShowModal();
  EXPECT_TRUE(dlg.Modified);
  EXPECT_EQ(dlg.Img->Picture().Pixel(1, 1), clGreen);
  EXPECT_EQ(dlg.ImagePos(), QPoint((297 - 20) / 2, (325 - 10) / 2));
  // The count is still that of the first, refused paste: copy, cut and a paste that works show no
  // message.
  EXPECT_EQ(ui.Messages.size(), 1u);
}

TEST(PictureFieldEditor, LoadsJpegByItsExtensionInAnyCaseAndOtherFilesByContent) {
  TScopedUiHooks ui;
  TTempDir dir;
  QImage image(24, 16, QImage::Format_RGB32);
  image.fill(QColor(0, 0, 255));
  // The format is passed apart from the name, which is how a file can hold something other than
  // its extension says.
  const auto save = [&](const char* name, const char* format) {
    ASSERT_TRUE(image.save(QString::fromStdString((dir.Path() / name).string()), format));
  };
  save("photo.Jpeg", "JPG");
  save("logo.bmp", "BMP");
  save("png-as.jpg", "PNG");  // a .jpg that is no JPEG: the JPEG decoder refuses it
  save("png.png", "PNG");
  struct Case {
    const char* File;
    bool Loads;
  };
  const Case cases[] = {{"photo.Jpeg", true}, {"logo.bmp", true}, {"png-as.jpg", false}, {"png.png", true}};
  TFrmBmpFieldEdit dlg;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    dlg.Img->ClearPicture();
    dlg.Modified = false;
    UiHooks().FileDialog = [&](TFileDialog& d) {
      d.FileName = dir.Gbk(c.File);
      return true;
    };
    if (c.Loads) {
      // The handler is called directly, not through a click, so that in the failing case the
      // exception reaches the test without passing through Qt's signal code.
      dlg.Button1Click(nullptr);
      EXPECT_TRUE(dlg.Modified);
      EXPECT_EQ(dlg.Img->Picture().Width(), 24);
      EXPECT_EQ(dlg.Img->width(), 24);
      // Blue is the third byte of a pixel, above green and red. JPEG loses a little, so values
      // from 248 upwards pass for 255.
      EXPECT_LT(std::abs(static_cast<int>((dlg.Img->Picture().Pixel(3, 3) >> 16) & 0xFF) - 255), 8);
    } else {
      EXPECT_THROW(dlg.Button1Click(nullptr), TStreamError);
      // A picture that fails to load must leave the dialog as it was, neither marked as changed
      // nor holding part of a picture.
      EXPECT_FALSE(dlg.Modified);
      EXPECT_TRUE(dlg.Img->Picture().Empty());
    }
  }
  // A cancelled file dialog changes nothing.
  dlg.Modified = false;
  UiHooks().FileDialog = [](TFileDialog&) { return false; };
  dlg.Button1Click(nullptr);
  EXPECT_FALSE(dlg.Modified);
}

// ---------------------------------------------------------------- folder chooser

TEST(FolderChooser, ListsTheTablesOfTheFolderAndRefusesAPlaceThatIsNotReady) {
  TScopedUiHooks ui;
  TTempDir dir;
  // The contents are no tables at all, so the list can only go by the extension, in either case.
  for (const char* f : {"a.dbf", "B.DBF", "c.db", "D.DB", "e.txt", "f.dbt"}) SaveFileAtomically((dir.Path() / f).string(), "x");
  fs::create_directory(dir.Path() / "sub");
  fs::create_directory(dir.Path() / ".hidden");

  TFrmSelectDir dlg;
  EXPECT_EQ(FromQ(dlg.windowTitle()), G("选择目录"));
  EXPECT_EQ(dlg.size(), QSize(474, 347));
  EXPECT_EQ(FromQ(dlg.Drv->itemText(0)), "/");
  dlg.Dir->SetDirectory(dir.Gbk());
  EXPECT_EQ(dlg.Dir->Directory(), dir.Gbk());
  // Sorted without regard to case; plain byte order would put B.DBF and D.DB before a.dbf.
  EXPECT_EQ(Entries(dlg.FileListBox1), (std::vector<std::string>{"a.dbf", "B.DBF", "c.db", "D.DB"}));
  // The folder list: the chain from the root, then the subfolders.
  const std::vector<std::string> entries = Entries(dlg.Dir);
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries.front(), "/");
  // Entries are indented with spaces, so these are removed before the name is compared.
  EXPECT_EQ(entries.back().substr(entries.back().find_first_not_of(' ')), "sub");
  // Opening a subfolder moves the file list along.
  dlg.Dir->OpenEntry(dlg.Dir->count() - 1);
  EXPECT_EQ(dlg.Dir->Directory(), dir.Gbk("sub"));
  EXPECT_TRUE(Entries(dlg.FileListBox1).empty());

  // A place that cannot be listed: the message; the folder stays.
  dlg.Drv->addItem(ToQ(dir.Gbk("no-medium")));
  // Changing the index in code sets off the same handler as a user's choice, so the message has
  // already been shown when this returns.
  dlg.Drv->setCurrentIndex(dlg.Drv->count() - 1);
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text, G("驱动器没有准备好！"));
  EXPECT_EQ(dlg.Dir->Directory(), dir.Gbk("sub"));
  // The box keeps showing the refused place while the folder list stays at the old one, so the two
  // may differ until the next choice.
  EXPECT_EQ(FromQ(dlg.Drv->currentText()), dir.Gbk("no-medium"));
  // A place that is there: the folder list shows it.
  dlg.Drv->addItem(ToQ(dir.Gbk()));
  dlg.Drv->setCurrentIndex(dlg.Drv->count() - 1);
  EXPECT_EQ(dlg.Dir->Directory(), dir.Gbk());
  EXPECT_EQ(ui.Messages.size(), 1u);
}

// ---------------------------------------------------------------- database dialog

TEST(DatabaseDialog, AliasesTablesAndFields) {
  TScopedUiHooks ui;
  TTempDir dir;
  const std::string db = dir.Gbk("shop.sqlite");
  TDatabase::CreateDatabaseFile(db);
  {
    // The inner block ends this connection before the dialog opens the same file through its
    // alias.
    TDatabase d(db);
    d.ExecSQL("CREATE TABLE goods (NAME VARCHAR(20), PRICE FLOAT); CREATE TABLE staff (ID INTEGER, WHO TEXT)");
  }
  fs::create_directory(dir.Path() / "tables");
  WriteDbf(dir.Path() / "tables", "people.dbf", {"a"});
  // An empty file with a table's extension: it is listed below, so a folder's tables are found by
  // name without being opened.
  SaveFileAtomically((dir.Path() / "tables" / "old.DB").string(), "");
  AddAlias("SHOP", db);
  AddAlias("FILES", dir.Gbk("tables"));

  TFrmODBC dlg;
  UiHooks().ShowModal = [&](QDialog&) { return mrCancel; };
  dlg.ShowModal();
  EXPECT_EQ(FromQ(dlg.windowTitle()), G("配置数据库"));
  // The exact list holds only if no other test leaves an alias behind, which is why the tests that
  // add aliases delete them at their end.
  EXPECT_EQ(Entries(dlg.ListBox1), (std::vector<std::string>{"FILES", "SHOP", G("<存放数据表的目录>")}));

  // Nothing chosen: the messages; no database: the table button does nothing.
  dlg.Button2Click(nullptr);
  dlg.Button1Click(nullptr);
  // One message for two calls: it comes from the database button, since the table button stays
  // silent while no database is chosen.
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text, G("未选数据库名！"));

  // A SQLite alias: its tables; a table: its columns.
  Select(dlg.ListBox1, "SHOP");
  dlg.Button1->click();
  EXPECT_EQ(dlg.DatabaseName, "SHOP");
  EXPECT_EQ(Entries(dlg.ListBox2), (std::vector<std::string>{"goods", "staff"}));
  dlg.Button2Click(nullptr);
  ASSERT_EQ(ui.Messages.size(), 2u);
  EXPECT_EQ(ui.Messages[1].Text, G("未选表名！"));
  DoubleClick(dlg.ListBox2, "staff");
  EXPECT_EQ(dlg.TableName, "staff");
  EXPECT_EQ(Entries(dlg.ListBox3), (std::vector<std::string>{"ID", "WHO"}));
  EXPECT_EQ(dlg.SelectedField(), "");
  Select(dlg.ListBox3, "WHO");
  EXPECT_EQ(dlg.SelectedField(), "WHO");

  // A folder alias: table names without extensions.
  DoubleClick(dlg.ListBox1, "FILES");
  EXPECT_EQ(Entries(dlg.ListBox2), (std::vector<std::string>{"old", "people"}));
  EXPECT_EQ(Entries(dlg.ListBox3), (std::vector<std::string>{"ID", "WHO"}));  // not cleared here

  // The caption names the last choice; double-clicking a column confirms.
  UiHooks().ShowModal = [&](QDialog&) {
    // The caption joins the last database with the last table even though staff belongs to SHOP:
    // choosing another database does not reset the table's name.
    EXPECT_EQ(FromQ(dlg.windowTitle()), G("已配置数据库[FILES-staff]"));
    DoubleClick(dlg.ListBox3, "ID");
    return dlg.result();
  };
  EXPECT_EQ(dlg.ShowModal(), mrOk);
  DeleteAlias("SHOP");
  DeleteAlias("FILES");
}

TEST(DatabaseDialog, TheFolderEntryUsesTheFolderChooser) {
  TScopedUiHooks ui;
  TTempDir dir;
  WriteDbf(dir.Path(), "zeta.dbf", {});
  WriteDbf(dir.Path(), "Alpha.DBF", {});
  SaveFileAtomically((dir.Path() / "mid.db").string(), "");
  SaveFileAtomically((dir.Path() / ".hidden.dbf").string(), "");
  SaveFileAtomically((dir.Path() / "notes.txt").string(), "");

  TFrmSelectDir chooser;
  // The dialog reaches the folder chooser through this global pointer. It points to a local object
  // here, so it is set back to null at the end of the test.
  FrmSelectDir = &chooser;
  TFrmODBC dlg;
  dlg.FormShow(&dlg);
  // A marker entry that shows whether the list of tables was refilled or left alone.
  dlg.ListBox2->addItem(QStringLiteral("before"));
  Select(dlg.ListBox1, G("<存放数据表的目录>"));

  // Cancelled: the entry's text stays the database, the tables stay.
  UiHooks().ShowModal = [&](QDialog& d) {
    EXPECT_EQ(&d, &chooser);
    return mrCancel;
  };
  dlg.Button1Click(nullptr);
  EXPECT_EQ(dlg.DatabaseName, G("<存放数据表的目录>"));
  EXPECT_EQ(Entries(dlg.ListBox2), std::vector<std::string>{"before"});
  // The table button then fails in the dataset layer.
  Select(dlg.ListBox2, "before");
  // DatabaseName still holds the entry's text, which names no database, so opening a table of it
  // throws.
  EXPECT_THROW(dlg.Button2Click(nullptr), EDatabaseError);

  // Confirmed: the folder's .db files, then its .dbf files.
  UiHooks().ShowModal = [&](QDialog&) {
    chooser.Dir->SetDirectory(dir.Gbk());
    return mrOk;
  };
  dlg.Button1Click(nullptr);
  EXPECT_EQ(dlg.DatabaseName, dir.Gbk());
  // Unlike a folder alias, this way keeps the extensions in the names. The hidden file and the
  // text file are left out.
  EXPECT_EQ(Entries(dlg.ListBox2), (std::vector<std::string>{"mid.db", "Alpha.DBF", "zeta.dbf"}));
  Select(dlg.ListBox2, "Alpha.DBF");
  dlg.Button2Click(nullptr);
  EXPECT_EQ(Entries(dlg.ListBox3), (std::vector<std::string>{"NAME", "AGE"}));
  FrmSelectDir = nullptr;
}

TEST(DatabaseDialog, RelativeDatabaseNamesAreLookedForInTheProgramFolder) {
  TTempDir dir;
  fs::create_directory(dir.Path() / "data");
  AddAlias("NAMED", dir.Gbk("data"));
  const std::pair<std::string, std::string> cases[] = {
      {"data", dir.Gbk("data")},           // a folder in the program folder
      {"NAMED", "NAMED"},                  // an alias stays an alias
      {dir.Gbk("data"), dir.Gbk("data")},  // an absolute path stays
      {"elsewhere", "elsewhere"},          // not there: as named
      {"", ""},
  };
  for (const auto& [name, resolved] : cases) EXPECT_EQ(ResolveDatabaseName(name, dir.Gbk()), resolved) << name;
  DeleteAlias("NAMED");
}

// ---------------------------------------------------------------- spreadsheet conversion

TEST(SheetConversion, ColumnNamesRunLikeASpreadsheetsColumns) {
  // Columns count from 1 and the letters have no zero: 27 is 1 * 26 + 1, so "AA", 52 is 1 * 26 +
  // 26, so "AZ", and 180 is 6 * 26 + 24, so "FX".
  const std::pair<int, const char*> cases[] = {{1, "A"},   {2, "B"},   {26, "Z"},  {27, "AA"}, {30, "AD"},
                                               {52, "AZ"}, {53, "BA"}, {78, "BZ"}, {79, "CA"}, {180, "FX"}};
  for (const auto& [column, name] : cases) EXPECT_EQ(SheetColumnName(column), name) << column;
}

TEST(SheetConversion, TheWorkbookReaderGivesCellTexts) {
  TTempDir dir;
  // The cells written here count from 0 while CellText counts from 1, so the number put at {1, 1}
  // is read back at row 2, column 2.
  TXlsSheet cells;
  cells[{0, 0}] = {true, "名称"};
  cells[{1, 0}] = {true, "O'Brien"};
  cells[{1, 1}] = {false, "", 1234.5};
  cells[{2, 1}] = {false, "", 7};
  // As a double this sum is slightly more than 0.3, so the expected "0.3" shows that the text is
  // rounded and not given to the last digit.
  cells[{2, 2}] = {false, "", 0.1 + 0.2};
  WriteXls(dir.Path() / "book.xls", cells);
  TXlsWorkbook book(dir.Gbk("book.xls"));
  const TSheetSource& s = book.Sheet();
  EXPECT_EQ(s.RowCount(), 3);
  EXPECT_EQ(s.ColCount(), 3);
  // The last three ask for a cell that was never written, a row past the end and a row and column
  // before the first; all give an empty text and none throws.
  const std::tuple<int, int, const char*> texts[] = {
      {1, 1, "名称"}, {2, 1, "O'Brien"}, {2, 2, "1234.5"}, {3, 2, "7"}, {3, 3, "0.3"}, {1, 2, ""}, {4, 1, ""}, {0, 0, ""},
  };
  for (const auto& [row, col, text] : texts) EXPECT_EQ(s.CellText(row, col), G(text)) << row << "," << col;

  // Files that are no .xls workbook: an .xlsx (a zip archive), text, nothing.
  SaveFileAtomically((dir.Path() / "book.xlsx").string(), std::string("PK\x03\x04", 4) + std::string(200, '\0'));
  SaveFileAtomically((dir.Path() / "text.xls").string(), "Name\tAge\n");
  for (const char* name : {"book.xlsx", "text.xls", "missing.xls"})
    EXPECT_THROW(TXlsWorkbook(dir.Gbk(name)), ESheetError) << name;
}

TEST(SheetConversion, ConvertsTheSheetIntoADbaseTable) {
  TScopedUiHooks ui;
  TTempDir dir;
  // Row 1 is never read; column B is empty below it; C holds a long text and
  // two Chinese characters; D numbers.
  TXlsSheet cells;
  // The heading is 20 characters long, longer than three of the field sizes expected below, so it
  // would show if row 1 were measured.
  for (int c = 0; c < 4; ++c) cells[{0, c}] = {true, "heading-that-is-long"};
  cells[{1, 0}] = {true, "张三"};
  cells[{1, 2}] = {true, std::string(300, 'x')};
  cells[{1, 3}] = {false, "", 12.5};
  cells[{2, 0}] = {true, "O'Brien"};
  cells[{2, 2}] = {true, "中文"};
  cells[{2, 3}] = {false, "", 3};
  WriteXls(dir.Path() / "members.xls", cells);
  fs::create_directory(dir.Path() / "out");
  SaveFileAtomically((dir.Path() / "out" / "first.db").string(), "");
  WriteDbf(dir.Path() / "out", "earlier.dbf", {});

  TFrmODBC dlg;
  TConversionDialogs files;
  files.Workbook = dir.Gbk("members.xls");
  files.Table = dir.Gbk("out/MEMBERS.DBF");
  dlg.Button5Click(nullptr);

  EXPECT_EQ(files.SavePresets, std::vector<std::string>{"members.DBF"});
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text, G("转换完毕！"));
  EXPECT_FALSE(dlg.PBar->isVisible());
  // The sheet has three rows and the conversion makes two passes, hence 6. Row 1 is skipped in
  // both, so the bar stops at 4.
  EXPECT_EQ(dlg.PBar->maximum(), 6);
  EXPECT_EQ(dlg.PBar->value(), 4);  // rows 2 and 3, both passes
  EXPECT_EQ(dlg.DatabaseName, dir.Gbk("out"));
  // The new table is listed at once with the others, .db files first. MEMBERS.DBF stands before
  // earlier.dbf, which an order blind to case would turn round.
  EXPECT_EQ(Entries(dlg.ListBox2), (std::vector<std::string>{"first.db", "MEMBERS.DBF", "earlier.dbf"}));
  EXPECT_EQ(dlg.WorkBook, nullptr);

  const TTableImage t = ReadTable(dir.Gbk("out/MEMBERS.DBF"));
  // Sizes are the longest value in GBK bytes: "O'Brien" gives 7 against 4 for the two Chinese
  // characters, and "12.5" gives 4. An empty column still gets 1, and the 300 characters in C are
  // cut to 245.
  EXPECT_EQ(t.Fields, (std::vector<std::string>{"A:7", "B:1", "C:245", "D:4"}));
  EXPECT_EQ(t.Rows, (std::vector<std::string>{G("张三") + "||" + std::string(245, 'x') + "|12.5",
                                              "O'Brien||" + G("中文") + "|3"}));
}

TEST(SheetConversion, ColumnsAndRowsAtTheEdges) {
  TScopedUiHooks ui;
  TTempDir dir;
  struct Case {
    const char* What;
    int Rows, Cols;
    size_t Fields;
    const char* Last;
    size_t Records;
  };
  // Rows include the heading row, so 3 rows give 2 records and a single row gives a table with its
  // fields and no record. Of 200 columns the first 180 are kept, the last being FX.
  const Case cases[] = {
      {"30 columns", 3, 30, 30, "AD", 2},
      {"200 columns", 2, 200, 180, "FX", 1},
      {"one row", 1, 3, 3, "C", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TXlsSheet cells;
    for (int r = 0; r < c.Rows; ++r)
      for (int col = 0; col < c.Cols; ++col) cells[{r, col}] = {false, "", static_cast<double>(col)};
    WriteXls(dir.Path() / "wide.xls", cells);
    TFrmODBC dlg;
    TConversionDialogs files;
    files.Workbook = dir.Gbk("wide.xls");
    // Every round writes to the same two file names, so from the second on the conversion also has
    // to replace a table that is already there.
    files.Table = dir.Gbk("wide.dbf");
    dlg.Button5Click(nullptr);
    const TTableImage t = ReadTable(dir.Gbk("wide.dbf"));
    ASSERT_EQ(t.Fields.size(), c.Fields);
    EXPECT_EQ(t.Fields.front().substr(0, 2), "A:");
    EXPECT_EQ(t.Fields.back().substr(0, t.Fields.back().find(':')), c.Last);
    EXPECT_EQ(t.Rows.size(), c.Records);
  }
}

TEST(SheetConversion, CancelledDialogsAndUnreadableWorkbooks) {
  TScopedUiHooks ui;
  TTempDir dir;
  TFrmODBC dlg;
  TConversionDialogs files;
  dlg.Button5Click(nullptr);  // no workbook chosen
  EXPECT_TRUE(files.SavePresets.empty());
  SaveFileAtomically((dir.Path() / "book.xlsx").string(), std::string("PK\x03\x04", 4) + std::string(100, '\0'));
  files.Workbook = dir.Gbk("book.xlsx");
  // The unreadable workbook raises nothing yet: it is opened only once a table has been chosen as
  // well.
  dlg.Button5Click(nullptr);  // no table chosen
  EXPECT_EQ(files.SavePresets, std::vector<std::string>{"book.DBF"});
  files.Table = dir.Gbk("book.dbf");
  EXPECT_THROW(dlg.Button5Click(nullptr), ESheetError);
  // The failed conversion leaves no half-made table, hides the progress bar and lets go of the
  // workbook, so the dialog can be used again.
  EXPECT_FALSE(fs::exists(dir.Path() / "book.dbf"));
  EXPECT_FALSE(dlg.PBar->isVisible());
  EXPECT_EQ(dlg.WorkBook, nullptr);
  // The two cancelled runs end silently, and the unreadable workbook is reported by the exception
  // alone.
  EXPECT_TRUE(ui.Messages.empty());
}
