// The label file: byte-identical save/open/save with every object kind, the
// exact page block, hand-written files (any order, repeats, bad values, End),
// every truncation of a file, the 998-object limit, the database request after
// reading, and the atomic write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>

#include "label/design/Bardesign.h"
#include "label/Bbar.h"
#include "label/Bbitmap.h"
#include "label/Bline.h"
#include "label/Bshape.h"
#include "platform/ui/clipboard.h"
#include "platform/print/printer.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

// Drives TBarDesign's OpenFile and SaveToFile through real files in the test temp directory and
// checks what the design holds afterwards. Hand-written bytes go to disk through
// SaveFileAtomically, are opened, and the fields are checked. For round trips the design is saved,
// the saved file is opened in another design, and its save is compared with the first, byte for
// byte or line by line. The tests reuse file names within the one directory, so a file holds only
// what the latest step wrote there. Paths are UTF-8 for the helpers and the standard library, but
// GBK for the design's own calls.
std::string TempPath(const std::string& name) { return std::string(testing::TempDir()) + "/" + name; }

// Member order matters: usePrinter takes the recording printer by reference, and d keeps a pointer
// to board. Members are destroyed in reverse order, so the design goes before the clipboard and
// printer it may use.
struct LabelFile : testing::Test {
  TRecordingPrinter printer;
  TPrinterOverride usePrinter{printer};
  TMemoryClipboard board;
  TBarDesign d;
  // Running totals over a whole test; nothing resets them. A check after a second open therefore
  // expects 2, not 1.
  int modified = 0, asked = 0;

  // JudgeSize runs before ReSize, as in BuildRichLabel. The handlers are set last, so the sizing
  // done here cannot add to the counters.
  LabelFile() {
    d.ClipboardObject = &board;
    d.JudgeSize();
    d.ReSize();
    d.OnModified = [this](TBarDesign*) { ++modified; };
    d.OnAskDatabase = [this](TBarDesign*) { ++asked; };
  }
  // Returns the newest object by taking the last table entry, so call it for the object just
  // placed and before any reordering. EXPECT is used because ASSERT cannot stand in a function
  // that returns a value.
  TBaseUnit* Add(int code, int x, int y) {
    EXPECT_TRUE(d.PlaceNewUnitB(code, x, y));
    return d.Units[d.UnitCount - 1];
  }
  // Opens bytes written to a file.
  void OpenBytes(TBarDesign& s, const std::string& bytes, const std::string& name = "hand.tag") {
    const std::string path = TempPath(name);
    SaveFileAtomically(path, bytes);
    s.OpenFile(Utf8ToGbk(path));
  }
  // Returns the bytes as they lie on disk, not a copy from memory. The file stays under its name,
  // and several tests open it again by that name.
  std::string SaveBytes(TBarDesign& s, const std::string& name) {
    const std::string path = TempPath(name);
    s.SaveToFile(Utf8ToGbk(path));
    return LoadFile(path);
  }
  // A label with every kind and most properties off their start values.
  void BuildRichLabel() {
    d.TagWidth = 60;
    d.TagHeight = 40;
    d.TagLeft = 12.5;
    d.TagTop = 7;
    d.TagRowHeight = 2.5;
    d.TagColWidth = 0.1;
    d.TagRows = 7;
    d.TagCols = 3;
    d.PrintOrient = 1;
    d.DatabaseName = G("/数据");
    d.TableName = "GOODS.DB";
    // The millimetre sizes were assigned as plain fields, so the pixel size is brought up to date
    // here, before the objects are placed on the label.
    d.JudgeSize();
    d.ReSize();

    TBaseUnit* t = Add(1, 0, 0);
    t->SetBounds(-6, -3, 120, 30);
    t->Caption = G("茶叶 No.1");
    // Assigned directly because SetFontSize raises small sizes (2 becomes 5). The round trip must
    // show that a file can carry a size below that least value unchanged.
    t->FontSize = 3;
    t->FontStyles = fsBold | fsUnderline;
    t->FontColor = clRed;
    t->LeftLineWidth = 2;
    t->TopLineStyle = lsDot;
    t->BackgroundColor = 0x00FF8040;
    t->BackgroundStyle = bgSolid;
    t->Field = G("品名");
    t->Format = G("千分位[1,234.56]");
    t->blSeries = true;
    t->TabOrder = 3;

    TBaseUnit* v = Add(1, 130, 10);
    v->OrientDown = true;
    v->Caption = G("竖排");
    v->IndentW = 2;

    auto* shape = dynamic_cast<TBShape*>(Add(7, 20, 60));  // ellipse
    ASSERT_NE(shape, nullptr);
    // Width and colour are set to values that a lost key would not restore by chance; the same
    // holds for the line's direction and style below.
    shape->LineWidth = 3;
    shape->LineColor = clBlue;
    Add(4, 30, 100);  // horizontal-line shape
    auto* line = dynamic_cast<TBLine*>(Add(6, 100, 80));
    ASSERT_NE(line, nullptr);
    line->Direction = false;
    line->LineStyle = lsDash;

    TBaseUnit* bar = Add(2, 150, 40);
    // The barcode is selected while its setters run and deselected again, so that it takes part in
    // the save like the other objects.
    bar->SelectState = 1;
    ASSERT_TRUE(bar->SetCodeType(G("三九码")));
    ASSERT_TRUE(bar->SetCaption("ABC-123"));
    bar->SelectState = 0;

    auto* pic = dynamic_cast<TBBitmap*>(Add(3, 180, 100));
    ASSERT_NE(pic, nullptr);
    TBitmap image(7, 5, clWhite);
    // The rows hit are 0, 1, 2, 3, 4, 0, 1, and the third colour part tells the columns apart.
    // Pixel (3, 3) gets 3 * 30 = 90, the value looked for after the reopen. A reader that split
    // the picture's bytes at line ends would lose the image.
    for (int x = 0; x < 7; ++x) image.SetPixel(x, x % 5, RGBColor(13, 10, x * 30));  // CR and LF bytes
    pic->SetPicture(image);
    ASSERT_TRUE(pic->HasPicture());

    // Table order differs from z-order: the text goes on top.
    d.SetOrderFrontOne(0);
  }
};

// Splits at CR LF only, so a lone LF stays inside a line. A final CR LF gives no empty last entry,
// and an unfinished last line is still returned: "a\r\nb" gives "a" and "b". The result therefore
// cannot tell whether the last line was ended; the page block test checks that by itself.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> out;
  size_t p = 0;
  while (p < bytes.size()) {
    size_t e = bytes.find("\r\n", p);
    if (e == std::string::npos) e = bytes.size();
    out.push_back(bytes.substr(p, e - p));
    p = e + 2;
  }
  return out;
}

// ---------------------------------------------------------------- round trip

TEST_F(LabelFile, SaveOpenSaveGivesTheSameBytes) {
  BuildRichLabel();
  std::vector<std::string> kindsBackToFront;
  // The file is written from back to front, so this is the order expected after reopening. The
  // text placed first was brought to the front: table order text, vertical text, ellipse, line
  // shape, line, barcode, picture becomes vertical text, ellipse, line shape, line, barcode,
  // picture, text.
  for (int k = 0; k < d.UnitCount; ++k) kindsBackToFront.push_back(d.UnitAtZ(k)->UnitName);
  // Set by hand so that the check below proves the save clears it, rather than finding it already
  // false.
  d.Modified = true;
  const std::string first = SaveBytes(d, "rich1.tag");
  EXPECT_FALSE(d.Modified);
  EXPECT_FALSE(d.CanUndo());
  EXPECT_FALSE(d.CanRedo());
  // The counter has run since the fixture was built, so neither building the label nor saving it
  // may call OnModified, although saving changes the flag.
  EXPECT_EQ(modified, 0);

  TBarDesign e;
  // The second design reports into the same counters. The first has opened nothing, so the one
  // request counted below belongs to this open.
  e.OnAskDatabase = [&](TBarDesign*) { ++asked; };
  e.OnModified = [&](TBarDesign*) { ++modified; };
  e.OpenFile(Utf8ToGbk(TempPath("rich1.tag")));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(modified, 0);
  EXPECT_FALSE(e.Modified);
  EXPECT_FALSE(e.CanUndo());
  EXPECT_FALSE(e.CanRedo());
  ASSERT_EQ(e.UnitCount, d.UnitCount);
  for (int i = 0; i < e.UnitCount; ++i) {
    EXPECT_EQ(e.ZOrder[i], i);  // table order follows the file
    EXPECT_EQ(e.Units[i]->UnitName, kindsBackToFront[i]) << i;
    EXPECT_EQ(e.Units[i]->SelectState, 0);
  }
  EXPECT_EQ(e.Width(), TBarDesign::MMToInt(60));
  EXPECT_EQ(e.Height(), TBarDesign::MMToInt(40));
  EXPECT_EQ(e.PaintBuffer.Width(), e.Width() - 2);  // the buffer follows the new size
  EXPECT_EQ(printer.Orientation(), TPrinterOrientation::poLandscape);
  // The text object, now last: negative corner and size 3 kept.
  const TBaseUnit* t = e.Units[e.UnitCount - 1];
  EXPECT_EQ(t->Left, -6);
  EXPECT_EQ(t->Top, -3);
  EXPECT_EQ(t->FontSize, 3);
  EXPECT_EQ(t->Caption, G("茶叶 No.1"));
  // The picture was the topmost object until the text was moved over it, hence the last place but
  // one.
  auto* pic = dynamic_cast<TBBitmap*>(e.Units[e.UnitCount - 2]);
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->Picture().Pixel(3, 3), RGBColor(13, 10, 90));

  // Equal bytes also cover the properties that are not checked one by one above, as far as the
  // first save wrote them.
  EXPECT_EQ(SaveBytes(e, "rich2.tag"), first);
}

TEST_F(LabelFile, DeletedObjectsAndObjectsOffTheLabelAreNotSaved) {
  Add(1, 10, 10);
  TBaseUnit* gone = Add(1, 20, 20);
  TBaseUnit* off = Add(4, 0, 0);
  // The label's pixel columns run from 0 to Width() - 1, so a left edge at Width() is the first
  // position that shows nothing.
  off->SetBounds(d.Width(), 10, d.Width() + 40, 50);  // wholly right of the label
  TBaseUnit* edge = Add(4, 0, 0);
  // Right and bottom are exclusive: a box from -49 to 1 still covers pixel 0 in both directions,
  // which is enough to be saved.
  edge->SetBounds(-49, -49, 1, 1);  // one pixel on the label
  gone->SelectState = 1;
  d.DeleteSelectedUnits();
  const std::string bytes = SaveBytes(d, "partial.tag");
  TBarDesign e;
  OpenBytes(e, bytes);
  // Four objects were placed; the deleted one and the one beyond the right edge are missing. The
  // two left keep their order, so the negative corner is found at index 1.
  ASSERT_EQ(e.UnitCount, 2);
  EXPECT_EQ(e.Units[0]->UnitName, G("标签"));
  EXPECT_EQ(e.Units[1]->Left, -49);
}

// ---------------------------------------------------------------- the page block

TEST_F(LabelFile, PageBlockLinesInTheirOrder) {
  d.TagWidth = 60;
  d.TagHeight = 40;
  d.TagLeft = 15;
  d.TagTop = 15;
  d.TagRowHeight = 2.5;
  d.TagColWidth = 0;
  d.TagRows = 7;
  d.TagCols = 3;
  d.PrintOrient = 0;
  d.DatabaseName = "D:\\DATA";
  d.TableName = "GOODS.DB";
  // The whole list is compared, so a new, missing or moved key fails here. Whole numbers carry no
  // decimal point, and the database lines come last.
  EXPECT_EQ(Lines(SaveBytes(d, "page.tag")),
            (std::vector<std::string>{"TagWidth=60", "TagHeight=40", "TagLeft=15", "TagTop=15", "TagRowHeight=2.5",
                                      "TagColWidth=0", "TagRows=7", "TagCols=3", "PrintOrient=0",
                                      "DatabaseName=D:\\DATA", "TableName=GOODS.DB"}));
  // No table: no database lines; the file ends after the block.
  d.DatabaseName.clear();
  d.TableName.clear();
  d.TagLeft = 2.54;
  d.TagTop = -1.25;
  // Small enough to need an exponent, which is written as 1E-6 without padding zeros. No sizing
  // call follows, so the value reaches the file as assigned.
  d.TagWidth = 1e-6;
  const std::string bytes = SaveBytes(d, "page2.tag");
  EXPECT_EQ(Lines(bytes), (std::vector<std::string>{"TagWidth=1E-6", "TagHeight=40", "TagLeft=2.54", "TagTop=-1.25",
                                                    "TagRowHeight=2.5", "TagColWidth=0", "TagRows=7", "TagCols=3",
                                                    "PrintOrient=0"}));
  // Lines() hides the last line end, so it is checked on the raw bytes.
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
}

struct PageCase {
  const char* Name;
  std::string File;
  // Runs after the open, on a design that started from the values set in the loop below, so a
  // check can tell a value read from one merely kept.
  std::function<void(TBarDesign&)> Check;
};

TEST_F(LabelFile, HandWrittenFiles) {
  const std::string text = G("标签");
  const std::vector<PageCase> cases = {
      {"keys in another order, a page line after the records",
       "TableName=T.DB\r\nTagCols=4\r\nUnitName=" + text +
           "\r\nCaption=a\r\nLeft=5\r\nUnitEnd=End\r\nTagHeight=30\r\nDatabaseName=/db\r\nTagWidth=50\r\n",
       [](TBarDesign& s) {
         EXPECT_EQ(s.TableName, "T.DB");
         EXPECT_EQ(s.DatabaseName, "/db");
         EXPECT_EQ(s.TagCols, 4);
         EXPECT_EQ(s.TagWidth, 50);
         EXPECT_EQ(s.TagHeight, 30);
         // The pixel size must follow sizes that stand after the object records, so it cannot be
         // settled at the first record.
         EXPECT_EQ(s.Width(), TBarDesign::MMToInt(50));
         EXPECT_EQ(s.Height(), TBarDesign::MMToInt(30));
         ASSERT_EQ(s.UnitCount, 1);
         EXPECT_EQ(s.Units[0]->Caption, "a");
         EXPECT_EQ(s.Units[0]->Left, 5);
         EXPECT_EQ(s.TagLeft, 11);  // not named: kept
       }},
      {"a repeated line takes the last value", "TagLeft=1\r\nTagLeft=2.25\r\n",
       [](TBarDesign& s) { EXPECT_EQ(s.TagLeft, 2.25); }},
      {"bad values", "TagRows=0\r\nTagCols=-2\r\nTagWidth=abc\r\nTagTop=3mm\r\nPrintOrient=x\r\n",
       [](TBarDesign& s) {
         // Counts below 1 are dropped and the design keeps its earlier 4 and 5. This differs from
         // the width, where a value that is not positive gives the default.
         EXPECT_EQ(s.TagRows, 4);
         EXPECT_EQ(s.TagCols, 5);
         EXPECT_EQ(s.TagWidth, TBarDesign::DefaultTagWidth);  // no number: 0, not positive
         EXPECT_EQ(s.Width(), TBarDesign::MMToInt(TBarDesign::DefaultTagWidth));
         // Reading a number stops at the first character that does not fit: "3mm" is 3, while
         // "abc" and "x" have no digits and give 0.
         EXPECT_EQ(s.TagTop, 3);
         EXPECT_EQ(s.PrintOrient, 0);
       }},
      {"integer read stops at the point", "TagRows=2.9\r\nTagCols= +6\r\n",
       [](TBarDesign& s) {
         // The fraction is cut off, not rounded: 2.9 gives 2. Leading blanks and a plus sign are
         // accepted.
         EXPECT_EQ(s.TagRows, 2);
         EXPECT_EQ(s.TagCols, 6);
       }},
      {"huge sizes are clamped to 100 m, infinite ones are absent", "TagWidth=1e300\r\nTagHeight=1e999\r\n",
       [](TBarDesign& s) {
         // A finite value is clamped, while one too large for a double counts as if its line were
         // missing. The pixel surface has its own ceiling of 4096, so even a 100 m label does not
         // ask for a huge buffer.
         EXPECT_EQ(s.TagWidth, 100000);
         EXPECT_EQ(s.TagHeight, TBarDesign::DefaultTagHeight);  // kept
         EXPECT_GT(s.Width(), 0);
         EXPECT_LE(s.Width(), 4096);
         EXPECT_LE(s.Height(), 4096);
       }},
      {"sizes that are not positive read as the defaults", "TagWidth=-50\r\nTagHeight=0\r\n",
       [](TBarDesign& s) {
         EXPECT_EQ(s.TagWidth, TBarDesign::DefaultTagWidth);
         EXPECT_EQ(s.TagHeight, TBarDesign::DefaultTagHeight);
         EXPECT_EQ(s.Width(), TBarDesign::MMToInt(TBarDesign::DefaultTagWidth));
         EXPECT_EQ(s.Height(), TBarDesign::MMToInt(TBarDesign::DefaultTagHeight));
         // The note shown for the page must not contain a minus sign, so it is built from the
         // corrected sizes and not from the -50 in the file.
         EXPECT_EQ(s.GetPageNote().find('-'), std::string::npos) << s.GetPageNote();
       }},
      {"margins and gaps beyond 100 m are clamped, infinite ones absent",
       "TagTop=123456789012345\r\nTagLeft=-1e400\r\nTagRowHeight=-1e9\r\nTagColWidth=INF\r\n",
       [](TBarDesign& s) {
         EXPECT_EQ(s.TagTop, 100000);
         EXPECT_EQ(s.TagLeft, 11);  // kept
         // The clamp works on both sides and, unlike for the label's size, negative values are
         // allowed here: -1e9 becomes -100000.
         EXPECT_EQ(s.TagRowHeight, -100000);
         EXPECT_EQ(s.TagColWidth, 0);  // not a number for the reader: 0
       }},
      {"End ends the reading", "TagLeft=3\r\nEnd=\r\nTagTop=99\r\nUnitName=" + text + "\r\n",
       [](TBarDesign& s) {
         EXPECT_EQ(s.TagLeft, 3);
         // Still the starting value: neither the margin nor the object after End is read.
         EXPECT_EQ(s.TagTop, 12);
         EXPECT_EQ(s.UnitCount, 0);
       }},
      {"END and unknown names are ignored", "END=1\r\nFoo=2\r\ntagleft=9\r\nTagTop=4\r\n",
       [](TBarDesign& s) {
         // Key names are case sensitive. "tagleft" leaves the 11 alone, and "END" does not stop
         // the reading, so the last line still sets TagTop to 4.
         EXPECT_EQ(s.TagLeft, 11);
         EXPECT_EQ(s.TagTop, 4);
       }},
      {"another kind's lines are read one by one",
       G("UnitName=圆\r\nTagLeft=7\r\nCaption=z\r\nUnitEnd=End\r\n"),
       [](TBarDesign& s) {
         EXPECT_EQ(s.UnitCount, 0);
         // An unknown kind opens no record, so its lines are taken as page lines; the TagLeft
         // standing inside it therefore counts.
         EXPECT_EQ(s.TagLeft, 7);
       }},
      {"a record without its end takes the next record's keys",
       "UnitName=" + text + "\r\nCaption=first\r\nUnitName=" + text + "\r\nCaption=second\r\nUnitEnd=End\r\n",
       [](TBarDesign& s) {
         ASSERT_EQ(s.UnitCount, 1);
         // Inside an open record a further UnitName line is just an unknown key. Both captions go
         // to the one object and the later one wins.
         EXPECT_EQ(s.Units[0]->Caption, "second");
       }},
      {"LF line ends, blank lines and NUL bytes",
       "TagLeft=4\n\n\nTagTop=5\r\nUnitName=" + text + std::string("\nCap\0tion=x\nUnitEnd=End\n", 24),
       [](TBarDesign& s) {
         EXPECT_EQ(s.TagLeft, 4);
         EXPECT_EQ(s.TagTop, 5);
         ASSERT_EQ(s.UnitCount, 1);
         // The NUL is dropped, so "Cap", NUL, "tion" reads as Caption. The string is built with
         // its length, 24, because a plain C string would end at the NUL.
         EXPECT_EQ(s.Units[0]->Caption, "x");
       }},
      {"landscape", "PrintOrient=1\r\n", [](TBarDesign& s) { EXPECT_EQ(s.PrintOrient, 1); }},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBarDesign s;
    // These differ from what a file would plausibly give, and the object placed below must vanish
    // on opening: the cases that expect no object would otherwise find this one.
    s.TagRows = 4;
    s.TagCols = 5;
    s.TagLeft = 11;
    s.TagTop = 12;
    s.DatabaseName = "old";
    s.TableName = "old";
    s.Modified = true;
    s.PlaceNewUnitB(1, 1, 1);
    OpenBytes(s, c.File);
    EXPECT_FALSE(s.Modified);
    c.Check(s);
  }
  // PrintOrient turns the printer at once.
  TBarDesign s;
  OpenBytes(s, "PrintOrient=1\r\n");
  EXPECT_EQ(printer.Orientation(), TPrinterOrientation::poLandscape);
  // The same design is opened again while the printer stands in landscape, so portrait is a real
  // change. It also shows that 2 is not taken as landscape.
  OpenBytes(s, "PrintOrient=2\r\n");
  EXPECT_EQ(printer.Orientation(), TPrinterOrientation::poPortrait);
}

TEST_F(LabelFile, FilesWithoutPageKeyOrRecordAreRefused) {
  struct Case {
    const char* Name;
    std::string File;
    bool Label;
  } cases[] = {
      {"random bytes", std::string("\x8f\x03\xff=\x01\r\n\xfe\xfd", 10), false},
      {"unknown keys only", "Foo=1\r\nCaption=x\r\n", false},
      {"a record of an unknown kind", G("UnitName=圆\r\nCaption=z\r\nUnitEnd=End\r\n"), false},
      {"a page key after End", "End=\r\nTagLeft=3\r\n", false},
      {"one page key", "TagRows=2\r\n", true},
      {"one object record", G("UnitName=标签\r\nCaption=z\r\nUnitEnd=End\r\n"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TBarDesign s;
    // A refused file must leave all of this untouched: the size, the table name, the object and
    // the modified mark are compared after the exception.
    s.TagWidth = 70;
    s.DatabaseName = "old";
    s.PlaceNewUnitB(1, 1, 1);
    s.Modified = true;
    if (c.Label) {
      EXPECT_NO_THROW(OpenBytes(s, c.File));
      EXPECT_FALSE(s.Modified);
      continue;
    }
    const std::string path = TempPath("refused.tag");
    SaveFileAtomically(path, c.File);
    // Caught by hand, since the message is examined as well; it must hold the path in the GBK form
    // in which it was passed.
    try {
      s.OpenFile(Utf8ToGbk(path));
      ADD_FAILURE() << "opened";
    } catch (const ENotLabelFile& e) {
      EXPECT_NE(std::string(e.what()).find(Utf8ToGbk(path)), std::string::npos) << "names the file";
    }
    // The label stays exactly as it was.
    EXPECT_EQ(s.UnitCount, 1);
    EXPECT_EQ(s.TagWidth, 70);
    EXPECT_EQ(s.DatabaseName, "old");
    EXPECT_TRUE(s.Modified);
  }
}

TEST_F(LabelFile, EveryTruncationOpensWithWhatCouldBeRead) {
  BuildRichLabel();
  const std::string full = SaveBytes(d, "full.tag");
  const int fullCount = d.UnitCount;
  size_t dataStart = full.find("DATA=");
  ASSERT_NE(dataStart, std::string::npos);
  // Moves to the first raw byte of the picture, just behind the line that gives its length.
  dataStart = full.find("\r\n", dataStart) + 2;
  // Eight characters. Cuts of 1 to 7 bytes are refused, while 8 bytes, the bare name without "="
  // or value, already pass as a page key.
  const size_t firstKey = std::string("TagWidth").size();  // the first line's name
  for (size_t n = 0; n <= full.size(); ++n) {
    TBarDesign s;
    bool refused = false;
    try {
      // The lambda writes the cut file before its path is handed over, so each pass opens the
      // bytes of its own length.
      s.OpenFile(Utf8ToGbk([&] {
        const std::string path = TempPath("cut.tag");
        SaveFileAtomically(path, full.substr(0, n));
        return path;
      }()));
    } catch (const ENotLabelFile&) {
      refused = true;
    }
    // Until the first page key is whole the file holds nothing of a label
    // (an empty file is an empty label).
    EXPECT_EQ(refused, n > 0 && n < firstKey) << n;
    ASSERT_LE(s.UnitCount, fullCount) << n;
    // An object is created once its whole kind name (4 bytes) is read.
    int begun = 0;
    // "UnitName=" has 9 bytes and each kind name 4 in GBK, so a record starting at p counts from n
    // = p + 13. With p = 100, a cut at 112 gives no object and one at 113 does. UnitEnd is not
    // needed for the object to exist.
    for (size_t p = full.find("UnitName="); p != std::string::npos && p + 13 <= n; p = full.find("UnitName=", p + 1))
      ++begun;
    // (the picture's raw bytes could hold the text; this label's do not)
    EXPECT_EQ(s.UnitCount, begun) << n;
    if (n > dataStart && n < dataStart + 40) {
      // The picture is the last object at these lengths, because the text that follows it in the
      // file has not begun. The object stays, though its picture is incomplete.
      auto* pic = dynamic_cast<TBBitmap*>(s.Units[s.UnitCount - 1]);
      ASSERT_NE(pic, nullptr) << n;
      EXPECT_FALSE(pic->HasPicture()) << n;  // bytes cut short
    }
  }
  TBarDesign s;
  OpenBytes(s, full);
  EXPECT_EQ(s.UnitCount, fullCount);
}

TEST_F(LabelFile, NineHundredNinetyEightObjectsAtMost) {
  const std::string text = G("标签"), picture = G("位图");
  std::string file = "TagLeft=1\r\n";
  for (int i = 0; i < 998; ++i) file += "UnitName=" + text + "\r\nCaption=n" + std::to_string(i) + "\r\nUnitEnd=End\r\n";
  // The 999th: a picture whose raw bytes look like lines; the 1000th a text.
  const std::string raw = "\r\nTagLeft=77\r\nUnitName=" + text + "\r\n";
  // The raw part is 29 bytes and follows DATA=29. No object can be made for this record any more,
  // yet its length must still be honoured: read as lines, those bytes would set TagLeft to 77 and
  // begin another record.
  file += "UnitName=" + picture + "\r\nDATA=" + std::to_string(raw.size()) + "\r\n" + raw + "UnitEnd=End\r\n";
  file += "UnitName=" + text + "\r\nCaption=last\r\nUnitEnd=End\r\n";
  OpenBytes(d, file, "many.tag");
  ASSERT_EQ(d.UnitCount, 998);
  // The first 998 records are kept and the later ones dropped, so the last index holds n997 and
  // not "last".
  EXPECT_EQ(d.Units[997]->Caption, "n997");
  EXPECT_EQ(d.TagLeft, 1);  // the picture's bytes were read as bytes
  EXPECT_EQ(asked, 1);
  // Placing refuses at the limit.
  EXPECT_FALSE(d.PlaceNewUnitB(1, 5, 5));
}

TEST_F(LabelFile, DatabaseRequestAfterReading) {
  Add(1, 10, 10);
  int unitsWhenAsked = -1;
  std::string dbWhenAsked;
  // Replaces the fixture's handler, so it has to count for itself. It notes what the design holds
  // at the moment of the call, which proves that the request comes after the whole file is read.
  d.OnAskDatabase = [&](TBarDesign* sender) {
    EXPECT_EQ(sender, &d);
    ++asked;
    unitsWhenAsked = d.UnitCount;
    dbWhenAsked = d.DatabaseName;
  };
  const std::string text = G("标签");
  OpenBytes(d, "DatabaseName=/d\r\nUnitName=" + text + "\r\nUnitEnd=End\r\nUnitName=" + text + "\r\nUnitEnd=End\r\n");
  EXPECT_EQ(asked, 1);
  // Two and not three: the object placed before the open is already gone when the request is made.
  EXPECT_EQ(unitsWhenAsked, 2);
  EXPECT_EQ(dbWhenAsked, "/d");
  // A file without database lines unbinds.
  OpenBytes(d, "TagLeft=3\r\n");
  // The request is also made when the file names no table; the empty name is how the receiver
  // learns that the binding has ended.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(d.DatabaseName, "");
  EXPECT_EQ(dbWhenAsked, "");

  // No file there: nothing happens at all.
  d.DatabaseName = "keep";
  Add(1, 10, 10);
  // A missing file is no error: the call returns without an exception, a request or any change to
  // the label.
  d.OpenFile(Utf8ToGbk(TempPath("no-such-file.tag")));
  // A folder is no label file: refused, and nothing else happens either.
  EXPECT_THROW(d.OpenFile(Utf8ToGbk(testing::TempDir())), ENotLabelFile);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(d.DatabaseName, "keep");
  EXPECT_EQ(d.UnitCount, 1);
}

TEST_F(LabelFile, GbkFileNames) {
  Add(1, 10, 10);
  const std::string utf8 = TempPath("标签一.tag");
  d.SaveToFile(Utf8ToGbk(utf8));
  // The standard library looks for the UTF-8 name, so this shows that the design converted the GBK
  // name before creating the file.
  ASSERT_TRUE(fs::exists(utf8));
  TBarDesign e;
  e.OpenFile(Utf8ToGbk(utf8));
  EXPECT_EQ(e.UnitCount, 1);
}

// ---------------------------------------------------------------- hostile and odd values

// Every file is opened, painted, printed, saved, reopened and saved again: the
// two saves are the same bytes, and the second surface holds what the first did.
struct FixpointCase {
  const char* Name;
  std::string File;
  std::function<void(TBarDesign& reopened, const std::string& saved)> Check;
};

TEST_F(LabelFile, ALabelThisProgramWroteReopensAsSaved) {
  const std::string text = "UnitName=" + G("标签") + "\r\n", bar = "UnitName=" + G("条码") + "\r\n",
                    pic = "UnitName=" + G("位图") + "\r\n", shape = "UnitName=" + G("形状") + "\r\n",
                    line = "UnitName=" + G("直线") + "\r\n", end = "UnitEnd=End\r\n";
  // A box of 50 by 30 pixels well inside the label. Objects off the label are not saved, so
  // without it a case could lose the object it wants to check.
  const std::string box = "Left=10\r\nTop=10\r\nRight=60\r\nBottom=40\r\n";
  const std::vector<FixpointCase> cases = {
      {"an infinite label width is absent, not 0 (which dropped every object)",
       "TagWidth=1e400\r\nTagHeight=40\r\n" + text + box + "Caption=x\r\n" + end,
       [](TBarDesign& s, const std::string& saved) {
         EXPECT_EQ(s.TagWidth, TBarDesign::DefaultTagWidth);
         EXPECT_EQ(s.UnitCount, 1);
         EXPECT_EQ(saved.find("INF"), std::string::npos);
       }},
      {"the largest double is written so that it reads back finite",
       text + box + "Number=1.7976931348623157e308\r\n" + end,
       [](TBarDesign& s, const std::string& saved) {
         ASSERT_EQ(s.UnitCount, 1);
         EXPECT_TRUE(std::isfinite(s.Units[0]->Number));
         // The largest double begins 1.797693134862315, so rounding it to 15 digits would give
         // ...232E308, which is above the range and reads back as infinite. The last digit is
         // therefore cut down to 1.
         EXPECT_NE(saved.find("Number=1.79769313486231E308\r\n"), std::string::npos);
       }},
      {"an infinite number is absent", text + box + "Number=-1e400\r\n" + end,
       [](TBarDesign& s, const std::string& saved) {
         EXPECT_EQ(s.Units[0]->Number, 0);
         // Zero is not written either, so a number that was left out on reading leaves no line in
         // the save.
         EXPECT_EQ(saved.find("Number="), std::string::npos);
       }},
      {"a barcode box shorter than the 6.4 mm bars keeps its height",
       bar + "Left=10\r\nTop=10\r\nRight=130\r\nBottom=22\r\nCodeType=" + G("EAN-13码") +
           "\r\nCodeString=6901234567892\r\nCodeHeight=12\r\n" + end,
       [](TBarDesign& s, const std::string&) {
         ASSERT_EQ(s.UnitCount, 1);
         EXPECT_EQ(s.Units[0]->Top, 10);
         EXPECT_EQ(s.Units[0]->Height, 12);
       }},
      {"a picture that is not stretched stays so", pic + box + "Stretch=False\r\n" + end,
       [](TBarDesign& s, const std::string& saved) {
         ASSERT_EQ(s.UnitCount, 1);
         EXPECT_FALSE(s.Units[0]->Stretch);
         EXPECT_NE(saved.find("Stretch=False\r\n"), std::string::npos);
       }},
      {"a picture record without Stretch (older files) is stretched", pic + box + end,
       [](TBarDesign& s, const std::string&) { EXPECT_TRUE(s.Units[0]->Stretch); }},
      {"an unknown code type keeps the symbology held, and saves its name",
       bar + "Left=10\r\nTop=10\r\nRight=200\r\nBottom=80\r\nCodeType=" + G("三九码") +
           "\r\nCodeString=ABC\r\nCodeType=Foo\r\n" + end,
       [](TBarDesign& s, const std::string& saved) {
         ASSERT_EQ(s.UnitCount, 1);
         auto* b = dynamic_cast<TBBar*>(s.Units[0]);
         ASSERT_NE(b, nullptr);
         EXPECT_EQ(b->CodeType, G("三九码"));
         EXPECT_EQ(b->Code().CodeString, "ABC");
         EXPECT_NE(saved.find("CodeType=" + G("三九码") + "\r\n"), std::string::npos);
       }},
      {"only an unknown code type", bar + box + "CodeType=Foo\r\n" + end,
       [](TBarDesign& s, const std::string&) {
         auto* b = dynamic_cast<TBBar*>(s.Units[0]);
         ASSERT_NE(b, nullptr);
         // Nothing usable was read, so the symbology a new barcode starts with remains.
         EXPECT_EQ(b->CodeType, G("EAN-13码"));
       }},
      {"coordinates at the int range are clamped to a million pixels",
       text + "Left=-2147483648\r\nTop=-2147483648\r\nRight=5\r\nBottom=5\r\n" + end,
       [](TBarDesign& s, const std::string&) {
         ASSERT_EQ(s.UnitCount, 1);
         EXPECT_EQ(s.Units[0]->Left, -1000000);
         // 5 - (-1000000) = 1000005. With the edge as read, the same subtraction would not fit in
         // an int.
         EXPECT_EQ(s.Units[0]->Width, 1000005);
       }},
      {"right and bottom edges and pen widths at the int maximum",
       text + "Left=0\r\nTop=0\r\nRight=2147483647\r\nBottom=2147483647\r\nLeftLineWidth=2147483647\r\n"
           "GridLineWidth=2147483647\r\nGridSpace=2147483647\r\nIndentW=2147483647\r\nEditWidth=2147483647\r\n" +
           end + shape + box + "LineWidth=2147483647\r\n" + end + line + box + "LineWidth=2147483647\r\n" + end,
       [](TBarDesign& s, const std::string&) {
         ASSERT_EQ(s.UnitCount, 3);
         EXPECT_EQ(s.Units[0]->Right, 1000000);
         // Pen widths have a lower limit of their own, 1000, while positions and indents may go up
         // to 1000000.
         EXPECT_EQ(s.Units[0]->LeftLineWidth, 1000);
         EXPECT_EQ(s.Units[0]->GridLineWidth, 1000);
         EXPECT_EQ(s.Units[0]->IndentW, 1000000);
         EXPECT_EQ(dynamic_cast<TBShape*>(s.Units[1])->LineWidth, 1000);
         EXPECT_EQ(dynamic_cast<TBLine*>(s.Units[2])->LineWidth, 1000);
       }},
      {"margins far beyond any paper", "TagTop=123456789012345\r\nTagLeft=-123456789012345\r\n" + text + box + end,
       [](TBarDesign& s, const std::string&) {
         EXPECT_EQ(s.TagTop, 100000);
         EXPECT_EQ(s.TagLeft, -100000);
       }},
      {"a barcode at the edge of the coordinate range",
       bar + "Left=2147483647\r\nTop=-2147483648\r\nCodeHeight=2147483647\r\n" + end,
       [](TBarDesign& s, const std::string&) { EXPECT_EQ(s.UnitCount, 0); }},  // off the label: not saved
  };
  for (const FixpointCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBarDesign first;
    OpenBytes(first, c.File);
    // Painting and printing come before the first save on purpose: if either altered a property,
    // the save and the checks on the reopened label would show it.
    first.PrePaint();
    first.Print(1, true);
    const std::string saved = SaveBytes(first, "fix1.tag");
    TBarDesign second;
    second.OpenFile(Utf8ToGbk(TempPath("fix1.tag")));
    second.PrePaint();
    EXPECT_EQ(SaveBytes(second, "fix2.tag"), saved);
    c.Check(second, saved);
  }
}

// Every numeric key of every kind at the ends of the int range (and beyond
// the double range): painting, printing with crop marks, the preview, the
// bitmap export, copy and paste (+4 pixels) and saving all stay within the
// int range (the sanitizer build checks every sum).
TEST_F(LabelFile, ExtremeValuesPaintPrintPasteAndSave) {
  const char* keys[] = {"Left", "Top", "Right", "Bottom", "Align", "EditWidth", "IndentW", "IndentH",
                        "LeftLineWidth", "RightLineWidth", "TopLineWidth", "BottomLineWidth",
                        "Incline1LineWidth", "Incline2LineWidth", "GridLineWidth", "GridSpace", "Att",
                        "Dot", "TabOrder", "Number", "CodeXi", "CodeHeight", "LineWidth", "Shape"};
  const char* values[] = {"-2147483648", "2147483647", "1e400", "-1e400", "123456789012345", "-1"};
  const char* kinds[] = {"标签", "条码", "位图", "形状", "直线"};
  const std::string page =
      "TagLeft=-123456789012345\r\nTagTop=123456789012345\r\nTagRowHeight=1e300\r\nTagColWidth=-1e300\r\n"
      "TagRows=2147483647\r\nTagCols=2147483647\r\n";
  // Hides the fixture's clipboard. Every pass copies before it pastes, so it does not depend on
  // what the pass before left there.
  TMemoryClipboard board;
  for (const char* value : values) {
    std::string file = page;
    for (const char* kind : kinds) {
      file += "UnitName=" + G(kind) + "\r\n";
      // A box on the label first, so that the object is painted and saved
      // whatever the extreme keys do to it.
      file += "Left=5\r\nTop=5\r\nRight=60\r\nBottom=40\r\n";
      for (const char* key : keys)
        if (std::string(key) != "Left" && std::string(key) != "Top") file += std::string(key) + "=" + value + "\r\n";
      file += "UnitEnd=End\r\n";
      // Four more records for each kind, each with a single edge at the extreme and the rest at
      // start values. With the full record that makes 5 for each kind and 25 in the file.
      for (const char* key : {"Left", "Top", "Right", "Bottom"})  // the box alone at the extreme
        file += "UnitName=" + G(kind) + "\r\n" + key + "=" + value + "\r\nUnitEnd=End\r\n";
    }
    SCOPED_TRACE(value);
    TBarDesign s;
    s.ClipboardObject = &board;
    OpenBytes(s, file);
    ASSERT_GE(s.UnitCount, 5);
    s.PrePaint();
    s.Print(1, true);
    // With row and column counts at the int maximum the page can be enormous, so the bitmap is
    // held between 1 and 2000 pixels a side to be valid and affordable.
    TBitmap preview(std::max(1, std::min(s.GetPageWidth(), 2000)), std::max(1, std::min(s.GetPageHeight(), 2000)));
    s.PreviewPage(&preview.Canvas(), true);
    s.SavePicture(96, Utf8ToGbk(TempPath("extreme.bmp")));
    s.SelectAll();
    s.ClipCopy();
    s.ClipPaste();
    s.PrePaint();
    const std::string saved = SaveBytes(s, "extreme1.tag");
    TBarDesign again;
    again.OpenFile(Utf8ToGbk(TempPath("extreme1.tag")));
    // Compared line by line so that a failure names the first differing line instead of printing
    // two whole files with picture bytes in them.
    const std::vector<std::string> a = Lines(saved), b = Lines(SaveBytes(again, "extreme2.tag"));
    EXPECT_EQ(a.size(), b.size());
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
      if (a[i] != b[i]) {
        ADD_FAILURE() << "line " << i << ": saved " << a[i] << ", after reopening " << b[i];
        break;
      }
  }
}

// The user's own actions that broke the fixpoint: a barcode made shorter than
// its bars, a picture whose Stretch was cleared through a mixed selection.
TEST_F(LabelFile, UserEditsReopenAsSaved) {
  TBaseUnit* b = Add(2, 20, 20);
  TBaseUnit* p = Add(3, 150, 20);
  TBaseUnit* t = Add(1, 150, 120);
  b->SelectState = 1;
  b->SetBounds(b->Left, b->Top, b->Right, b->Top + 12);
  // Ends the resize as the mouse would. The height must still be 12 afterwards, which the next
  // check requires before the file is tested at all.
  b->MouseUp();
  ASSERT_EQ(b->Height, 12);
  b->SelectState = 0;
  // A picture and a text selected together, so that the call below goes through the path for
  // several objects of different kinds.
  p->SelectState = t->SelectState = 2;
  d.SetStretch(false);
  ASSERT_FALSE(p->Stretch);
  const std::string saved = SaveBytes(d, "edits1.tag");
  TBarDesign e;
  e.OpenFile(Utf8ToGbk(TempPath("edits1.tag")));
  ASSERT_EQ(e.UnitCount, 3);
  EXPECT_EQ(e.Units[0]->Height, 12);
  EXPECT_FALSE(e.Units[1]->Stretch);
  EXPECT_EQ(SaveBytes(e, "edits2.tag"), saved);
}

TEST_F(LabelFile, WritingIsAtomic) {
  Add(1, 10, 10);
  d.Modified = true;
  // A folder that does not exist: nothing written, Modified stays.
  const std::string missing = TempPath("missing-folder/x.tag");
  EXPECT_THROW(d.SaveToFile(Utf8ToGbk(missing)), TStreamError);
  // The save must not create the missing folder on its own.
  EXPECT_FALSE(fs::exists(fs::path(missing).parent_path()));
  EXPECT_TRUE(d.Modified);

  // Overwriting an existing file leaves no temporary file beside it.
  const fs::path dir = TempPath("atomic");
  // Clears what an earlier run left, since the number of entries in the folder is counted below.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string target = (dir / "a.tag").string();
  SaveFileAtomically(target, "old");
  d.SaveToFile(Utf8ToGbk(target));
  EXPECT_NE(LoadFile(target), "old");
  // Exactly one entry, the target: a temporary file used for the write must be gone by now.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  // A read-only folder (root writes anyway: then only the rest is checked).
  if (geteuid() != 0) {
    SaveFileAtomically(target, "old");
    // Without write permission no entry can be created or replaced here; read and execute stay so
    // that the folder can still be entered and listed.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    d.Modified = true;
    EXPECT_THROW(d.SaveToFile(Utf8ToGbk(target)), TStreamError);
    // Restored before the checks, and needed so that the next run can remove the folder.
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(LoadFile(target), "old");
    EXPECT_TRUE(d.Modified);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // A file that exists but cannot be read: the error reaches the caller;
    // the names are cleared, the objects stay.
    fs::permissions(target, fs::perms::none);
    d.DatabaseName = "db";
    const int count = d.UnitCount;
    // Differs from a file refused as no label, which leaves the table names alone: here they are
    // already cleared when the read fails.
    EXPECT_THROW(d.OpenFile(Utf8ToGbk(target)), TStreamError);
    fs::permissions(target, fs::perms::owner_all);
    EXPECT_EQ(d.DatabaseName, "");
    EXPECT_EQ(d.UnitCount, count);
  }
}

}  // namespace
}  // namespace quillo
