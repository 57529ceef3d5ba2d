// Spreadsheet conversion: .xlsx workbooks written by libxlsxwriter (texts,
// numbers, dates, an active second sheet) converted into dBASE tables; a
// conversion that fails part way (the old table stays byte for byte); the
// picture-field editor's file types (every pattern it offers loads); and the
// data panel's grid on columns of every numeric type.
#include <gtest/gtest.h>
#include <unistd.h>

#include <xlsxwriter.h>

#include <QBuffer>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/Datapanel.h"
#include "app/Dbdlg.h"
#include "app/Picfielddlg.h"
#include "sheets/Xlsconvert.h"
#include "platform/data/dataset.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"
#include "platform/ui/ui.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

fs::path NewDir(const std::string& name) {
  const fs::path dir = fs::path(std::getenv("HOME")) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> s;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) s[e.path().filename().string()] = LoadFile(e.path().string());
  return s;
}

// A sheet of rows x 2 cells; reading row failAt raises, as a damaged workbook does.
class TFailingSheet : public TSheetSource {
 public:
  TFailingSheet(int rows, int failAt) : rows_(rows), failAt_(failAt) {}
  int RowCount() const override { return rows_; }
  int ColCount() const override { return 2; }
  std::string CellText(int row, int column) const override {
    // The first pass reads rows 2.. once for the widths; the second fails.
    if (++reads_ > 2 * (rows_ - 1) && row == failAt_) throw ESheetError(G("工作表已损坏"));
    return "r" + std::to_string(row) + "c" + std::to_string(column);
  }

 private:
  int rows_, failAt_;
  mutable int reads_ = 0;
};

TEST(ConversionFailure, OldTableStaysWhenTheSheetFailsPartWay) {
  TScopedUiHooks ui;
  const fs::path dir = NewDir("convert-fail");
  const std::string target = (dir / "OUT.DBF").string();
  {
    TFrmODBC dlg;
    dlg.ConvertSheet(TFailingSheet(5, 0), G(target));  // never fails: the old table
  }
  const auto before = Snapshot(dir);
  TTable t;
  t.TableName = G(target);
  t.Open();
  ASSERT_EQ(t.RecordCount(), 4);
  t.Close();

  struct Case {
    const char* what;
    std::function<void()> breakIt, undo;
    int failAt;
  } cases[] = {
      {"row 4 of 6 cannot be read", [] {}, [] {}, 4},
      {"the table file is read-only", [&] { fs::permissions(target, fs::perms::owner_read); },
       [&] { fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.breakIt();
    TFrmODBC dlg;
    EXPECT_ANY_THROW(dlg.ConvertSheet(TFailingSheet(6, c.failAt), G(target)));
    c.undo();
    EXPECT_EQ(Snapshot(dir), before);
  }
  // A new table that fails is never made.
  TFrmODBC dlg;
  EXPECT_ANY_THROW(dlg.ConvertSheet(TFailingSheet(6, 3), G((dir / "NEW.DBF").string())));
  EXPECT_EQ(Snapshot(dir), before);
}

// ---------------------------------------------------------------- .xlsx workbooks

// A workbook of two sheets; the second is active and holds texts, numbers,
// dates, times, a boolean, a formula's text and an empty cell.
void WriteXlsx(const std::string& path, bool secondActive) {
  lxw_workbook* wb = workbook_new(path.c_str());
  ASSERT_NE(wb, nullptr);
  lxw_worksheet* first = workbook_add_worksheet(wb, "First");
  lxw_worksheet* second = workbook_add_worksheet(wb, GbkToUtf8(G("第二页")).c_str());
  worksheet_write_string(first, 0, 0, "not this sheet", nullptr);
  worksheet_write_string(first, 1, 0, "first sheet", nullptr);
  lxw_format* date = workbook_add_format(wb);
  format_set_num_format(date, "yyyy-mm-dd");
  lxw_format* stamp = workbook_add_format(wb);
  format_set_num_format(stamp, "yyyy/m/d h:mm:ss");
  lxw_format* time = workbook_add_format(wb);
  format_set_num_format(time, "hh:mm:ss");
  lxw_format* money = workbook_add_format(wb);
  format_set_num_format(money, "#,##0.00");
  lxw_format* builtinDate = workbook_add_format(wb);
  format_set_num_format_index(builtinDate, 14);
  const char* heads[] = {"名称", "数量", "日期", "时刻", "金额", "真假", "公式", "内置"};
  for (int c = 0; c < 8; ++c) worksheet_write_string(second, 0, static_cast<lxw_col_t>(c), GbkToUtf8(G(heads[c])).c_str(), nullptr);
  worksheet_write_string(second, 1, 0, GbkToUtf8(G("张三")).c_str(), nullptr);
  worksheet_write_number(second, 1, 1, 12, nullptr);
  lxw_datetime d = {2003, 5, 7, 0, 0, 0};
  worksheet_write_datetime(second, 1, 2, &d, date);
  lxw_datetime t = {0, 0, 0, 14, 3, 5};
  worksheet_write_datetime(second, 1, 3, &t, time);
  worksheet_write_number(second, 1, 4, 1234.5, money);
  worksheet_write_boolean(second, 1, 5, 1, nullptr);
  worksheet_write_formula_str(second, 1, 6, "=A2", nullptr, GbkToUtf8(G("张三")).c_str());
  worksheet_write_number(second, 1, 7, 37748, builtinDate);  // 2003-05-07
  worksheet_write_string(second, 2, 0, "O'Brien & <Co>", nullptr);
  worksheet_write_number(second, 2, 1, 0.1 + 0.2, nullptr);
  lxw_datetime dt = {1999, 12, 31, 23, 59, 0};
  worksheet_write_datetime(second, 2, 2, &dt, stamp);
  lxw_format* minutes = workbook_add_format(wb);
  format_set_num_format(minutes, "mm:ss");
  lxw_format* month = workbook_add_format(wb);
  format_set_num_format(month, "mmm yyyy");
  worksheet_write_number(second, 2, 3, 185.0 / 86400, minutes);  // 3 minutes 5 seconds
  worksheet_write_number(second, 2, 4, 37748, month);
  // Row 4 left empty; row 5 holds one cell further right.
  worksheet_write_number(second, 4, 9, -7.25, nullptr);
  if (secondActive) worksheet_activate(second);
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

TEST(XlsxConversion, ActiveSheetTextsNumbersAndDates) {
  const fs::path dir = NewDir("xlsx-read");
  const std::string path = (dir / "book.xlsx").string();
  WriteXlsx(path, true);
  const std::unique_ptr<TWorkbookReader> book = OpenWorkbook(G(path));
  ASSERT_NE(dynamic_cast<TXlsxWorkbook*>(book.get()), nullptr);
  EXPECT_EQ(static_cast<TXlsxWorkbook*>(book.get())->SheetName(), G("第二页"));
  const TSheetSource& s = book->Sheet();
  EXPECT_EQ(s.RowCount(), 5);
  EXPECT_EQ(s.ColCount(), 10);
  const std::tuple<int, int, const char*> texts[] = {
      {1, 1, "名称"},          {2, 1, "张三"},        {2, 2, "12"},       {2, 3, "2003-5-7"},
      {2, 4, "14:03:05"},      {2, 5, "1234.5"},      {2, 6, "1"},        {2, 7, "张三"},
      {2, 8, "2003-5-7"},      {3, 1, "O'Brien & <Co>"}, {3, 2, "0.3"},   {3, 3, "1999-12-31 23:59:00"},
      {3, 4, "0:03:05"},       {3, 5, "2003-5-7"},
      {4, 1, ""},              {5, 10, "-7.25"},      {0, 0, ""},         {6, 1, ""},
  };
  for (const auto& [row, col, text] : texts) EXPECT_EQ(s.CellText(row, col), G(text)) << row << "," << col;

  // Without an active sheet recorded, the first one.
  WriteXlsx(path, false);
  EXPECT_EQ(OpenWorkbook(G(path))->Sheet().CellText(2, 1), "first sheet");
}

TEST(XlsxConversion, ConvertsIntoADbaseTableLikeAnXls) {
  TScopedUiHooks ui;
  const fs::path dir = NewDir("xlsx-convert");
  const std::string path = (dir / "book.xlsx").string();
  WriteXlsx(path, true);
  const std::string target = (dir / "BOOK.DBF").string();
  TFrmODBC dlg;
  dlg.ConvertSheet(OpenWorkbook(G(path))->Sheet(), G(target));
  TTable t;
  t.TableName = G(target);
  t.Open();
  ASSERT_EQ(t.RecordCount(), 4);  // rows 2 to 5
  EXPECT_EQ(t.FieldByName("A")->AsString(), G("张三"));
  EXPECT_EQ(t.FieldByName("C")->AsString(), "2003-5-7");
  EXPECT_EQ(t.FieldByName("E")->AsString(), "1234.5");
  t.Last();
  EXPECT_EQ(t.FieldByName("J")->AsString(), "-7.25");
}

// Time-only formats leave out only a zero date part: LibreOffice 7.4 reads
// 23459 + 1/24 under "h:mm" as 1964-03-23 01:00 (and under the AM/PM
// forms the same date and time), 1/24 as the time 01:00 alone.
TEST(XlsxConversion, DatesUnderTimeOnlyFormatsKeepTheirDate) {
  TScopedUiHooks ui;
  const fs::path dir = NewDir("xlsx-timeformats");
  const std::string path = (dir / "times.xlsx").string();
  const struct {
    double value;
    const char* format;
    const char* libreOffice;  // its reading, for the record
    const char* text;
  } cases[] = {
      {23459 + 1.0 / 24, "h:mm", "1964-03-23 01:00", "1964-3-23 1:00:00"},
      {23459 + 1.0 / 24, "h:mm AM/PM", "1964-03-23 01:00", "1964-3-23 1:00:00"},
      {23459 + 13.5 / 24, "h:mm:ss AM/PM", "1964-03-23 13:30:00", "1964-3-23 13:30:00"},
      {1.0 / 24, "h:mm", "01:00", "1:00:00"},
      {0.75, "h:mm:ss AM/PM", "18:00:00", "18:00:00"},
  };
  lxw_workbook* wb = workbook_new(path.c_str());
  ASSERT_NE(wb, nullptr);
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Times");
  worksheet_write_string(ws, 0, 0, "value", nullptr);
  lxw_row_t row = 1;
  for (const auto& c : cases) {
    lxw_format* f = workbook_add_format(wb);
    format_set_num_format(f, c.format);
    worksheet_write_number(ws, row++, 0, c.value, f);
  }
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
  const std::string target = (dir / "TIMES.DBF").string();
  TFrmODBC dlg;
  dlg.ConvertSheet(OpenWorkbook(G(path))->Sheet(), G(target));
  TTable t;
  t.TableName = G(target);
  t.Open();
  ASSERT_EQ(t.RecordCount(), static_cast<int>(std::size(cases)));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " read by LibreOffice as " + c.libreOffice);
    EXPECT_EQ(t.FieldByName("A")->AsString(), c.text);
    t.Next();
  }
}

// ---------------------------------------------------------------- in slices

// A sheet of rows x cols numbers (row 1 their names), as a large workbook's.
class TNumberSheet : public TSheetSource {
 public:
  TNumberSheet(int rows, int cols) : rows_(rows), cols_(cols) {}
  int RowCount() const override { return rows_; }
  int ColCount() const override { return cols_; }
  std::string CellText(int row, int column) const override {
    if (row < 1 || row > rows_ || column < 1 || column > cols_) return "";
    if (row == 1) return "N" + std::to_string(column);
    return std::to_string(row * 4 + column) + ".25";
  }

 private:
  int rows_, cols_;
};

// The conversion runs in slices: between any two steps of the progress bar
// the event loop turns (a zero timer of the test's fires), each step is at
// most a thousand cells of work, the wait cursor is shown and the dialog's
// controls wait throughout. The longest stop of a 5 ms heartbeat is printed
// for the record; no verdict reads it (bench_window measures the stops).
TEST(ConversionSlices, TheWindowAnswersWhileTheConversionRuns) {
  TScopedUiHooks ui;
  // In memory where there is a /dev/shm: the commit's syncs are no stop of the conversion.
  const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::path(std::getenv("HOME"));
  const fs::path dir = base / ("quillo-slices-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  TFrmODBC dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));  // its first paint is no part of the conversion
  QCoreApplication::processEvents();
  const int rows = 40000, cols = 10;
  QElapsedTimer clock;
  qint64 last = -1, longest = 0;
  int longestAt = -1;  // the progress where it ended
  int beats = 0, waitBeats = 0, controlsOff = 0;
  std::set<int> progress;
  QTimer heartbeat;
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    if (last >= 0 && now - last > longest) {
      longest = now - last;
      longestAt = dlg.PBar->value();
    }
    last = now;
    ++beats;
    const QCursor* c = QGuiApplication::overrideCursor();
    if (c && c->shape() == Qt::WaitCursor) ++waitBeats;
    if (!dlg.Button5->isEnabled()) ++controlsOff;
    progress.insert(dlg.PBar->value());
  });
  // Turns of the event loop between the progress bar's steps, and the rows
  // each step took.
  int turns = 0, stepsWithoutTurn = 0, widestStep = 0, lastValue = 0;
  QTimer turn;
  QObject::connect(&turn, &QTimer::timeout, [&] { ++turns; });
  QObject::connect(dlg.PBar, &QProgressBar::valueChanged, [&](int value) {
    if (value == 0) return;  // the bar set back at the start
    if (turns == 0) ++stepsWithoutTurn;
    turns = 0;
    widestStep = std::max(widestStep, value - lastValue);
    lastValue = value;
  });
  turn.start(0);
  heartbeat.start(5);
  clock.start();
  dlg.ConvertSheet(TNumberSheet(rows, cols), G((dir / "SLICES.DBF").string()));
  heartbeat.stop();
  turn.stop();
  const qint64 end = clock.elapsed();
  if (last >= 0) longest = std::max(longest, end - last);
  std::printf("%d beats, the longest stop %lld ms (ending at step %d of %d)\n", beats,
              static_cast<long long>(longest), longestAt, dlg.PBar->maximum());
  EXPECT_GE(beats, 10);
  EXPECT_LE(stepsWithoutTurn, 1);       // the first step may come before the loop's first turn
  EXPECT_LE(widestStep * cols, 1000);  // a step's rows, in cells
  EXPECT_EQ(waitBeats, beats);
  EXPECT_EQ(controlsOff, beats);
  EXPECT_GE(progress.size(), 4u);
  EXPECT_TRUE(dlg.Button5->isEnabled());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  TTable t;
  t.TableName = G((dir / "SLICES.DBF").string());
  t.Open();
  EXPECT_EQ(t.RecordCount(), rows - 1);
  t.Last();
  EXPECT_EQ(t.FieldByName("J")->AsString(), std::to_string(rows * 4 + cols) + ".25");
  t.Close();
  fs::remove_all(dir);
}

TEST(XlsxConversion, DamagedWorkbooksAreRefused) {
  const fs::path dir = NewDir("xlsx-bad");
  const std::string good = (dir / "good.xlsx").string();
  WriteXlsx(good, true);
  const std::string bytes = LoadFile(good);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      // The zip directory sits at the end: every cut loses it.
      {"zip header only", std::string("PK\x03\x04", 4) + std::string(200, '\0')},
      {"cut in half", bytes.substr(0, bytes.size() / 2)},
      {"cut at the end", bytes.substr(0, bytes.size() - 30)},
  };
  for (const Case& c : cases) {
    const std::string p = (dir / "bad.xlsx").string();
    SaveFileAtomically(p, c.bytes);
    EXPECT_THROW(OpenWorkbook(G(p)), ESheetError) << c.what;
  }
}

// ---------------------------------------------------------------- picture-field editor

// A small picture in the format of an extension, written by Qt.
std::string PictureBytes(const std::string& ext) {
  QImage img(8, 6, QImage::Format_RGB32);
  img.fill(Qt::red);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  const std::string format = ext == "jpg" || ext == "jpeg" ? "JPG" : ext == "ico" ? "ICO" : "BMP";
  EXPECT_TRUE(img.save(&buffer, format.c_str())) << ext;
  return std::string(out.constData(), static_cast<size_t>(out.size()));
}

TEST(PictureFieldEditor, OffersOnlyFormatsThatLoad) {
  TScopedUiHooks ui;
  const fs::path dir = NewDir("picture-types");
  TFrmBmpFieldEdit dlg;
  // Every "*.ext" the filter names.
  std::set<std::string> exts;
  const std::regex pattern(R"(\*\.([a-z]+))");
  const std::string filter = dlg.OpenDlg.Filter;
  for (auto it = std::sregex_iterator(filter.begin(), filter.end(), pattern); it != std::sregex_iterator(); ++it)
    exts.insert((*it)[1]);
  EXPECT_EQ(exts.count("emf"), 0u);
  EXPECT_EQ(exts.count("wmf"), 0u);
  ASSERT_FALSE(exts.empty());
  for (const std::string& ext : exts) {
    SCOPED_TRACE(ext);
    const std::string path = (dir / ("p." + ext)).string();
    SaveFileAtomically(path, PictureBytes(ext));
    UiHooks().FileDialog = [&](TFileDialog& d) {
      d.FileName = G(path);
      return true;
    };
    dlg.ClearImage();
    EXPECT_NO_THROW(dlg.Button1Click(nullptr));
    EXPECT_FALSE(dlg.Img->Picture().Empty());
    EXPECT_TRUE(dlg.Modified);
  }
}

}  // namespace
}  // namespace quillo

// ---------------------------------------------------------------- the data panel's grid

namespace quillo {
namespace {

// Every numeric column type shows its number in the grid and takes an edited one as a number.
TEST(DataPanelGrid, NumericColumnsOfEveryTypeShowAndTakeNumbers) {
  const fs::path dir = NewDir("grid-numbers");
  const std::string db = (dir / "n.sqlite").string();
  TDatabase::CreateDatabaseFile(db);
  const char* types[] = {"INTEGER", "SMALLINT", "BIGINT", "DECIMAL(12,2)", "NUMERIC(10,3)", "MONEY", "CURRENCY",
                         "BCD", "FLOAT", "REAL", "DOUBLE"};
  std::string cols;
  for (size_t i = 0; i < std::size(types); ++i) cols += (i ? ", c" : "c") + std::to_string(i) + " " + types[i];
  TDatabase(db).ExecSQL("CREATE TABLE n (" + cols + ")");
  std::string ones;
  for (size_t i = 0; i < std::size(types); ++i) ones += i ? ", 12" : "12";
  TDatabase(db).ExecSQL("INSERT INTO n VALUES (" + ones + ")");
  TTable t;
  t.DatabaseName = db;
  t.TableName = "n";
  t.Open();
  TDataSource grid;
  grid.SetDataSet(&t);
  for (int c = 0; c < static_cast<int>(std::size(types)); ++c) {
    SCOPED_TRACE(types[c]);
    EXPECT_TRUE(IsNumericType(t.Fields(c)->DataType));
    EXPECT_EQ(grid.data(grid.index(0, c), Qt::DisplayRole).toString(), "12");
    EXPECT_TRUE(grid.setData(grid.index(0, c), "34", Qt::EditRole));
    t.Post();
    EXPECT_EQ(grid.data(grid.index(0, c), Qt::DisplayRole).toString(), "34");
  }
  t.Close();
  TQuery q;
  q.DatabaseName = db;
  q.SQL = "SELECT * FROM n";
  q.Open();
  for (int c = 0; c < q.FieldCount(); ++c) EXPECT_EQ(q.Fields(c)->AsFloat(), 34) << types[c];
}

}  // namespace
}  // namespace quillo

namespace quillo {
namespace {

// Workbooks written by gnumeric and openpyxl (tests/app/sheets/README.md):
// every cell of the converted sheet against the text it must read as, the
// same for the .xls (Excel 97-2003 and 5.0/95) and the .xlsx file of one source.
using TSheetTexts = std::vector<std::vector<std::string>>;

TSheetTexts SheetTexts(const std::string& file) {
  const std::string path = std::string(QUILLO_SOURCE_DIR) + "/tests/app/sheets/" + file;
  const std::unique_ptr<TWorkbookReader> book = OpenWorkbook(G(path));
  const TSheetSource& s = book->Sheet();
  TSheetTexts texts;
  for (int row = 1; row <= s.RowCount(); ++row) {
    texts.emplace_back();
    for (int col = 1; col <= s.ColCount(); ++col) texts.back().push_back(s.CellText(row, col));
  }
  return texts;
}

TEST(SheetFixtures, TimeFormatsBooleansFormulasAndTheActiveSheet) {
  // Column B: 0.25, 0.5, 0.75, 0.625 under custom time formats (the "m" after
  // an hour is minutes, AM/PM is no month), a day number under a date format.
  // Column C: formulas' cached results (numbers, a text, day numbers under the
  // general format). Column D: booleans and a boolean formula result.
  const TSheetTexts expected = {
      {"kind", "value", "formula", "flag"},
      {"hh:mm", "6:00:00", "84", "1"},
      {"[h]:mm", "12:00:00", "0.75", "0"},
      {"h:mm", "18:00:00", "hh:mm!", "1"},
      {"h:mm AM/PM", "15:00:00", "45306", ""},
      {"yyyy-mm-dd", "2024-1-15", "45306.25", ""},
      {"General", "2.5", "", ""},
  };
  for (const char* file : {"workbook.xls", "workbook95.xls", "workbook.xlsx"})
    EXPECT_EQ(SheetTexts(file), expected) << file;
}

TEST(SheetFixtures, IsoDateCellsReadAsTheirDayNumbers) {
  // .xlsx cells of type "d" against the same dates stored as day numbers in
  // the .xls file: the date alone at midnight; a date and time under a
  // time-only format keeps its date.
  const TSheetTexts expected = {
      {"kind", "value"},
      {"date", "2024-1-15"},
      {"date and time", "2024-1-15 6:30:00"},
      {"time", "2024-1-15 18:00:00"},
      {"day", "1999-12-31"},
  };
  for (const char* file : {"isodates.xls", "isodates.xlsx"}) EXPECT_EQ(SheetTexts(file), expected) << file;
}

TEST(SheetFixtures, SharedStringsThatGoOnInContinueRecords) {
  // longtexts.xls (xlwt): a 6000-character Chinese text and a 9000-character
  // ASCII text break across CONTINUE records in their characters, 400 short
  // ones after them; a cell in column IV, the format's last.
  const std::string path = std::string(QUILLO_SOURCE_DIR) + "/tests/app/sheets/longtexts.xls";
  TXlsWorkbook book(G(path));
  const TSheetSource& s = book.Sheet();
  EXPECT_EQ(book.SheetName(), G("长文本"));
  EXPECT_EQ(s.RowCount(), 200);
  EXPECT_EQ(s.ColCount(), 256);
  std::string longChinese;
  for (int k = 0; k < 6000; ++k) longChinese += G("长");
  EXPECT_EQ(s.CellText(1, 1), G("名称"));
  EXPECT_EQ(s.CellText(1, 256), "last");
  EXPECT_EQ(s.CellText(2, 1), longChinese);
  EXPECT_EQ(s.CellText(2, 2), std::string(9000, 'x'));
  for (int row = 3; row <= 200; ++row) {
    EXPECT_EQ(s.CellText(row, 1), G("第") + std::to_string(row - 1) + G("行")) << row;
    EXPECT_EQ(s.CellText(row, 2), "row " + std::to_string(row - 1)) << row;
  }
}

}  // namespace
}  // namespace quillo
