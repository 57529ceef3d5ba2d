// Spreadsheet conversion into a dBASE table that fails part way (the old
// table stays byte for byte), and the picture-field editor's file types:
// every pattern it offers names a format that loads.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/Dbdlg.h"
#include "app/Picfielddlg.h"
#include "app/Xlsconvert.h"
#include "platform/dataset.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "platform/ui.h"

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
