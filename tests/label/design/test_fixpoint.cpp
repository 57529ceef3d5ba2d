// The first save of any label file read is a fixpoint: open, save, reopen,
// save gives the same bytes, and what was drawn before the save is drawn
// after the reopen. Cases: the empty file, font sizes past the bound, a
// picture past Qt's own allocation limit and pictures that cannot be shown
// (their bytes kept), barcode captions at the size the symbology chose, and
// every cut of a label file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "label/design/Bardesign.h"
#include "label/Bbar.h"
#include "label/Bbitmap.h"
#include "platform/ui/clipboard.h"
#include "platform/draw/fonts.h"
#include "platform/print/printer.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"
#include "tests/platform/draw/crafted_pictures.h"

namespace quillo {
namespace {

using testing_pictures::StripedRleBmp;

std::string TempPath(const std::string& name) { return std::string(testing::TempDir()) + "/" + name; }

struct Fixpoint : testing::Test {
  TRecordingPrinter printer;
  TPrinterOverride usePrinter{printer};
  TMemoryClipboard board;

  void Open(TBarDesign& d, const std::string& bytes, const std::string& name = "in.tag") {
    const std::string path = TempPath(name);
    SaveFileAtomically(path, bytes);
    d.ClipboardObject = &board;
    d.OpenFile(Utf8ToGbk(path));
  }
  std::string Save(TBarDesign& d, const std::string& name) {
    const std::string path = TempPath(name);
    d.SaveToFile(Utf8ToGbk(path));
    return LoadFile(path);
  }
  // Saves what was opened, reopens the save and saves again: both saves
  // must be equal. Returns the first.
  std::string RequireFixpoint(TBarDesign& d) {
    const std::string first = Save(d, "first.tag");
    TBarDesign again;
    Open(again, first, "first-copy.tag");
    EXPECT_EQ(Save(again, "second.tag"), first);
    return first;
  }
  // The label printed alone at 150 dpi.
  TBitmap Printed(TBarDesign& d) {
    TBitmapPrinter paper(150, 600, 400);
    TPrinterOverride use(paper);
    d.TagRows = d.TagCols = 1;
    d.Print(1, false);
    return paper.Pages.empty() ? TBitmap() : paper.Pages[0];
  }
};

std::string PageBlock() { return "TagWidth=60\r\nTagHeight=40\r\n"; }

// A record of a picture holding bytes.
std::string PictureRecord(const std::string& bytes) {
  return "UnitName=" + G("位图") + "\r\nLeft=4\r\nTop=4\r\nRight=100\r\nBottom=80\r\nDATA=" +
         std::to_string(bytes.size()) + "\r\n" + bytes + "UnitEnd=End\r\n";
}

bool SamePixels(const TBitmap& a, const TBitmap& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() && a.SaveToBmpBytes() == b.SaveToBmpBytes();
}

TEST_F(Fixpoint, AnEmptyFileIsALabelWithoutObjects) {
  TBarDesign d;
  d.TagWidth = 70;
  d.TagRows = 3;
  d.TagLeft = 11;
  d.DatabaseName = "old";
  d.TableName = "old";
  d.PlaceNewUnitB(1, 1, 1);
  d.Modified = true;
  int asked = 0;
  d.OnAskDatabase = [&](TBarDesign*) { ++asked; };
  ASSERT_NO_THROW(Open(d, "", "empty.tag"));
  EXPECT_EQ(d.UnitCount, 0);
  // The page values stay, the table is unbound, the label is unmodified.
  EXPECT_EQ(d.TagWidth, 70);
  EXPECT_EQ(d.TagRows, 3);
  EXPECT_EQ(d.TagLeft, 11);
  EXPECT_EQ(d.DatabaseName, "");
  EXPECT_EQ(d.TableName, "");
  EXPECT_FALSE(d.Modified);
  EXPECT_EQ(asked, 1);
  const std::string saved = RequireFixpoint(d);
  EXPECT_NE(saved.find("TagWidth=70\r\n"), std::string::npos);
  // Random bytes stay refused.
  TBarDesign e;
  EXPECT_THROW(Open(e, std::string("\x8f\x03\xff=\x01\r\n\xfe\xfd", 10), "random.tag"), ENotLabelFile);
}

TEST_F(Fixpoint, FontSizesHaveOneBound) {
  const std::string text = G("标签"), bar = G("条码");
  struct Case {
    const char* Why;
    std::string Kind;
    const char* Typed;  // through the setter, as the tool bar's box hands it on
    int Size;
  } cases[] = {
      {"typed past the bound", text, "1500", kMaxFontPoints},
      {"the bound itself", text, "1000", kMaxFontPoints},
      {"far past it", text, "99999999999", kMaxFontPoints},
      {"a barcode's caption past the bound", bar, "1500", kMaxFontPoints},
      {"an ordinary size", text, "72", 72},
      {"below the least size", text, "2", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Why);
    TBarDesign d;
    ASSERT_TRUE(d.PlaceNewUnitB(c.Kind == text ? 1 : 2, 10, 10));
    TBaseUnit* u = d.Units[0];
    u->SelectState = 1;
    ASSERT_TRUE(u->SetFontSize(c.Typed));
    EXPECT_EQ(u->FontSize, c.Size);
    // The spin button stops at the same bound.
    EXPECT_EQ(u->FontSizeUpDown(true), c.Size < kMaxFontPoints);
    u->FontSizeUpDown(false);
    const std::string saved = RequireFixpoint(d);
    TBarDesign again;
    Open(again, saved, "reopened.tag");
    ASSERT_EQ(again.UnitCount, 1);
    EXPECT_EQ(again.Units[0]->FontSize, u->FontSize);
  }
  // Read past the bound: the bound, and then a fixpoint.
  TBarDesign d;
  Open(d, PageBlock() + "UnitName=" + text + "\r\nFontSize=1500\r\nUnitEnd=End\r\n");
  ASSERT_EQ(d.UnitCount, 1);
  EXPECT_EQ(d.Units[0]->FontSize, kMaxFontPoints);
  RequireFixpoint(d);
}

TEST_F(Fixpoint, APictureBeyondQtsOwnLimitLoadsAndRoundTrips) {
  // 5793 x 5793 pixels (33.6 M, 134 MB at 4 bytes a pixel) in about 279 KB.
  const std::string bmp = StripedRleBmp(5793, 5793);
  ASSERT_LT(bmp.size(), 300u * 1024);
  TBarDesign d;
  Open(d, PageBlock() + PictureRecord(bmp));
  ASSERT_EQ(d.UnitCount, 1);
  auto* pic = dynamic_cast<TBBitmap*>(d.Units[0]);
  ASSERT_NE(pic, nullptr);
  ASSERT_TRUE(pic->HasPicture());
  EXPECT_EQ(pic->Picture().Width(), 5793);
  EXPECT_EQ(pic->Picture().Height(), 5793);
  EXPECT_EQ(pic->PictureBytes(), bmp);
  const std::string saved = RequireFixpoint(d);
  EXPECT_NE(saved.find(bmp), std::string::npos) << "the picture's bytes are written as read";
}

TEST_F(Fixpoint, APictureThatCannotBeShownKeepsItsBytes) {
  const std::string whole = StripedRleBmp(40, 30);
  struct Case {
    const char* Why;
    std::string Bytes;
  } cases[] = {
      {"past the largest picture (9000 x 9000)", testing_pictures::RleBmp(9000, 9000)},
      {"more pixels than its bytes can hold", testing_pictures::RleBmp(3000, 3000)},
      {"a BMP cut inside its header", whole.substr(0, 30)},
      {"no picture at all", "not a picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Why);
    TBarDesign d;
    Open(d, PageBlock() + PictureRecord(c.Bytes));
    ASSERT_EQ(d.UnitCount, 1);
    auto* pic = dynamic_cast<TBBitmap*>(d.Units[0]);
    ASSERT_NE(pic, nullptr);
    EXPECT_FALSE(pic->HasPicture());
    EXPECT_EQ(pic->PictureBytes(), c.Bytes);
    const std::string saved = RequireFixpoint(d);
    EXPECT_NE(saved.find("DATA=" + std::to_string(c.Bytes.size()) + "\r\n" + c.Bytes + "UnitEnd=End\r\n"),
              std::string::npos);
  }
}

TEST_F(Fixpoint, ABarcodesCaptionReopensAtTheSizeItWasDrawn) {
  struct Case {
    const char* Type;
    const char* Code;
    bool Resized;  // the box dragged wider: a larger magnification, its own caption size
  } cases[] = {
      {"工业二五码", "1234", false},  // 16 points at the type's magnification
      {"交叉二五码", "123456", false},
      {"交叉二五码", "123456", true},
      {"EAN-13码", "400638133393", false},
      {"三九码", "ABC-1", true},
      {"库德巴码", "A123B", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Type) + (c.Resized ? " resized" : ""));
    TBarDesign d;
    d.TagWidth = 60;
    d.TagHeight = 40;
    d.JudgeSize();
    d.ReSize();
    ASSERT_TRUE(d.PlaceNewUnitB(2, 10, 10));
    auto* bar = static_cast<TBBar*>(d.Units[0]);
    bar->SelectState = 1;
    ASSERT_TRUE(bar->SetCodeType(G(c.Type)));
    ASSERT_TRUE(bar->SetCaption(c.Code));
    if (c.Resized) {
      bar->Code().CodeResize(true);
      bar->SetBounds(bar->Left, bar->Top, bar->Left + bar->SymbolWidthPx(), bar->Bottom);
    }
    // The bars take the box's height, as at the end of a drag (the file keeps
    // the box height in whole pixels).
    bar->Code().SetCodeHeight(TBBar::MMOfPx(bar->Bottom - bar->Top));
    bar->SelectState = 0;
    const int points = bar->Code().CodeFontSize;
    const TBitmap before = Printed(d);
    const std::string saved = RequireFixpoint(d);
    TBarDesign again;
    Open(again, saved, "reopened.tag");
    ASSERT_EQ(again.UnitCount, 1);
    EXPECT_EQ(static_cast<TBBar*>(again.Units[0])->Code().CodeFontSize, points);
    // The printed label is the same, caption included.
    EXPECT_TRUE(SamePixels(Printed(again), before));
  }
}

TEST_F(Fixpoint, ABarcodeRecordCutAfterItsBox) {
  const std::string bar = "UnitName=" + G("条码") + "\r\nLeft=10\r\nTop=10\r\nRight=100\r\n";
  struct Case {
    const char* Why;
    std::string File;
  } cases[] = {
      {"a box of no height", PageBlock() + bar + "Bottom=10"},
      {"a box of no height, line ended", PageBlock() + bar + "Bottom=10\r\n"},
      {"no bottom at all", PageBlock() + bar},
      {"code type without code", PageBlock() + bar + "Bottom=10\r\nCodeType=" + G("三九码") + "\r\n"},
      {"no height, a code, no CodeHeight", PageBlock() + bar + "Bottom=10\r\nCodeString=4006381333931\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Why);
    TBarDesign d;
    Open(d, c.File);
    ASSERT_EQ(d.UnitCount, 1);
    RequireFixpoint(d);
  }
}

// A label of every kind, a picture and a bound table; every cut of its file
// opens to a label whose first save is a fixpoint.
TEST_F(Fixpoint, EveryCutOfALabelFile) {
  TBarDesign d;
  d.TagWidth = 60;
  d.TagHeight = 40;
  d.DatabaseName = G("/数据");
  d.TableName = "GOODS.DB";
  d.JudgeSize();
  d.ReSize();
  for (int code : {1, 2, 3, 4, 6}) ASSERT_TRUE(d.PlaceNewUnitB(code, 10 + 20 * code, 10 + 8 * code));
  d.Units[0]->Caption = G("茶叶");
  d.Units[0]->FontSize = 1000;
  auto* bar = static_cast<TBBar*>(d.Units[1]);
  bar->SelectState = 1;
  ASSERT_TRUE(bar->SetCodeType(G("交叉二五码")));
  ASSERT_TRUE(bar->SetCaption("1234"));
  bar->SelectState = 0;
  ASSERT_TRUE(static_cast<TBBitmap*>(d.Units[2])->LoadPictureBytes(StripedRleBmp(20, 10)));
  const std::string full = Save(d, "full.tag");
  for (size_t n = 0; n <= full.size(); ++n) {
    SCOPED_TRACE(n);
    TBarDesign cut;
    try {
      Open(cut, full.substr(0, n), "cut.tag");
    } catch (const ENotLabelFile&) {
      continue;  // a few bytes of the first name
    }
    RequireFixpoint(cut);
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace quillo
