// The sample labels of samples/: they open, hold what they were built with,
// are byte for byte what SaveToFile writes, and their barcodes read back with
// ZXing; the member card, opened in the main window beside the sample table
// samples/data, shows its members. With QUILLO_WRITE_SAMPLES=1 the test writes
// the labels afresh first.
#include <gtest/gtest.h>

#include <ZXing/ReadBarcode.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "app/Datapanel.h"
#include "formhelpers.h"
#include "label/Bbitmap.h"
#include "platform/print/printer.h"
#include "platform/draw/qtcanvas.h"
#include "platform/base/stream.h"
#include "samples.h"

using namespace quillo;
namespace fs = std::filesystem;

namespace {

fs::path SamplesDir() { return fs::path(QUILLO_SOURCE_DIR) / "samples"; }

std::string Decode(const TBitmap& page) {
  const QImage gray = ImageOf(page).convertToFormat(QImage::Format_Grayscale8);
  ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                        static_cast<int>(gray.bytesPerLine()));
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::LinearCodes);
  hints.setTryDownscale(false);
  const ZXing::Result r = ZXing::ReadBarcode(view, hints);
  return r.isValid() ? r.text() : std::string();
}

// The barcode object printed alone at 300 dpi, read back.
std::string DecodeObject(TBaseUnit& u, double widthMM, double heightMM) {
  constexpr int dpi = 300;
  TBitmap page(static_cast<int>(widthMM * dpi / 25.4) + 1, static_cast<int>(heightMM * dpi / 25.4) + 1);
  TCanvas canvas(dpi);
  canvas.Bind(&page.Target());
  u.PrintTo(&canvas, dpi, dpi, 0, 0);
  canvas.Unbind();
  return Decode(page);
}

struct TExpected {
  const char* File;
  std::vector<const char*> Texts;  // captions of text objects that must be there (UTF-8)
  std::map<std::string, int> Kinds;  // kind name (UTF-8) -> count
  std::vector<const char*> Codes;  // what a barcode reader reads from the label's barcodes
};

const std::vector<TExpected>& Expectations() {
  static const std::vector<TExpected> all = {
      {"workcard.tag",
       {"工  作  证", "姓  名：张  明", "部  门：生产技术部"},
       {{"标签", 7}, {"条码", 1}, {"位图", 1}, {"形状", 4}},
       {"QL0086"}},
      {"membercard.tag",
       {"会 员 卡", "金卡", "会员：", "王  芳"},
       {{"标签", 10}, {"条码", 1}, {"形状", 4}, {"直线", 1}},
       // EAN-13 with its check digit: 6+0+2+4+6+8 + 3*(9+1+3+5+7+9) = 128 -> 2
       {"6901234567892"}},
      {"businesscard.tag",
       {"启络标签科技有限公司", "李晓红", "地址：上海市浦东新区张江路88号"},
       {{"标签", 8}, {"条码", 1}, {"位图", 1}, {"形状", 2}},
       // EAN-8: 3*(6+0+2+4) + (9+1+3) = 49 -> 1
       {"69012341"}},
  };
  return all;
}

}  // namespace

TEST(Samples, WrittenBySaveToFile) {
  if (!std::getenv("QUILLO_WRITE_SAMPLES")) GTEST_SKIP() << "set QUILLO_WRITE_SAMPLES=1 to write samples/";
  fs::create_directories(SamplesDir());
  for (const samples::TSample& s : samples::Samples()) {
    TBarDesign d;
    s.Build(d);
    d.SaveToFile(Utf8ToGbk((SamplesDir() / s.File).string()));
  }
}

TEST(Samples, OpenWithTheirContentAndSaveUnchanged) {
  for (const TExpected& e : Expectations()) {
    SCOPED_TRACE(e.File);
    const fs::path path = SamplesDir() / e.File;
    ASSERT_TRUE(fs::exists(path));
    TBarDesign d;
    d.OpenFile(Utf8ToGbk(path.string()));
    EXPECT_FALSE(d.Modified);

    std::map<std::string, int> kinds;
    std::vector<std::string> texts, codes;
    for (int k = 0; k < d.UnitCount; ++k) {
      TBaseUnit* u = d.UnitAtZ(k);
      ++kinds[GbkToUtf8(u->UnitName)];
      if (u->UnitName == G("标签")) texts.push_back(GbkToUtf8(u->Caption));
      if (u->UnitName == G("条码")) codes.push_back(DecodeObject(*u, d.TagWidth, d.TagHeight));
      if (u->UnitName == G("位图")) {
        EXPECT_TRUE(static_cast<TBBitmap*>(u)->HasPicture());
      }
    }
    EXPECT_EQ(kinds, e.Kinds);
    for (const char* t : e.Texts) EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end()) << t;
    EXPECT_EQ(codes, std::vector<std::string>(e.Codes.begin(), e.Codes.end()));

    // The file is exactly what the surface writes for what it read.
    const fs::path again = fs::temp_directory_path() / ("quillo-resaved-" + std::string(e.File));
    d.SaveToFile(Utf8ToGbk(again.string()));
    EXPECT_EQ(LoadFile(again.string()), LoadFile(path.string()));
    fs::remove(again);
  }
}

TEST(Samples, BuiltObjectsLieOnTheLabel) {
  // Every object placed by the builders stays on the label: SaveToFile leaves
  // out objects that lie off the paper, so a sample would silently lose them.
  for (const samples::TSample& s : samples::Samples()) {
    SCOPED_TRACE(s.File);
    TBarDesign d;
    s.Build(d);
    for (int i = 0; i < d.UnitCount; ++i) {
      const TBaseUnit* u = d.Units[i];
      EXPECT_GE(u->Left, 0);
      EXPECT_GE(u->Top, 0);
      EXPECT_LE(u->Right, d.Width());
      EXPECT_LE(u->Bottom, d.Height());
    }
  }
}

TEST(Samples, EachSheetFitsItsPaper) {
  // Each shipped sample printed on A4 (in its own orientation): the block of
  // labels ends on the paper and nothing is drawn beyond the page.
  for (const samples::TSample& s : samples::Samples()) {
    SCOPED_TRACE(s.File);
    TRecordingPrinter printer(300, 300, 2480, 3508);  // A4 at 300 dpi
    TPrinterOverride use(printer);
    TBarDesign d;
    d.OpenFile(Utf8ToGbk((SamplesDir() / s.File).string()));
    ASSERT_GT(d.UnitCount, 0);
    const double right = d.TagLeftAt(d.TagCols) - d.TagColWidth, bottom = d.TagTopAt(d.TagRows) - d.TagRowHeight;
    EXPECT_LE(right, printer.PageWidthMM());
    EXPECT_LE(bottom, printer.PageHeightMM());
    d.Print(1, false);
    ASSERT_EQ(printer.Pages.size(), 1u);
    EXPECT_EQ(d.PrintCount, d.TagRows * d.TagCols);  // every label of the sheet
    for (const auto& op : printer.Pages[0]) {
      const TRect& r = op.Rect;
      EXPECT_LE(std::max(r.Left, r.Right), printer.PageWidth()) << op.Kind << " " << GbkToUtf8(op.Text);
      EXPECT_LE(std::max(r.Top, r.Bottom), printer.PageHeight()) << op.Kind << " " << GbkToUtf8(op.Text);
    }
  }
}

TEST(Samples, TheMemberCardShowsTheSampleTable) {
  // The program folder holds the label and data/ as make run lays them out.
  formtest::TProgram program;
  fs::copy_file(SamplesDir() / "membercard.tag", program.folder.Path() / "membercard.tag");
  fs::create_directory(program.folder.Path() / "data");
  fs::copy_file(SamplesDir() / "data" / "members.dbf", program.folder.Path() / "data" / "members.dbf");
  TForm1& f = program.Start();
  f.FileName = program.folder.Gbk("membercard.tag");
  f.OpenLabelFile(f.FileName);
  EXPECT_TRUE(program.ui.Messages.empty());
  ASSERT_TRUE(f.Query1->Active());
  EXPECT_FALSE(f.PnDB->isHidden());
  EXPECT_EQ(f.Paper->DatabaseName, "data");
  EXPECT_GE(f.DataSource1->rowCount(), 5);

  // The bound objects by column, and what the first two members show.
  std::map<std::string, TBaseUnit*> bound;
  for (int i = 0; i < f.Paper->UnitCount; ++i)
    if (!f.Paper->Units[i]->Field.empty()) bound[f.Paper->Units[i]->Field] = f.Paper->Units[i];
  ASSERT_EQ(bound.size(), 4u);
  struct Member {
    const char* Name;
    const char* Balance;
    const char* Joined;
    const char* Code;
  };
  const Member members[] = {{"张伟", "￥1,234.56", "2003年5月7日", "6901234567892"},
                            {"王芳", "￥88.00", "2010年11月20日", "6901234567908"}};
  for (const Member& m : members) {
    SCOPED_TRACE(m.Name);
    EXPECT_EQ(bound["NAME"]->Caption, G(m.Name));
    EXPECT_EQ(bound["BALANCE"]->Caption, G(m.Balance));
    EXPECT_EQ(bound["JOINED"]->Caption, G(m.Joined));
    EXPECT_EQ(DecodeObject(*bound["CODE"], f.Paper->TagWidth, f.Paper->TagHeight), m.Code);
    f.Query1->Next();
  }
}
