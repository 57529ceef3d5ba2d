// The cell kinds on the fixed-metric recording target: text and vertical
// text cells, shape and picture, amount columns and their heading, capital
// amounts, paragraphs, and the factory by kind name.
#include "cellhelpers.h"
#include "cells/Mbignum.h"
#include "cells/Mbitmap.h"
#include "cells/Mgrid.h"
#include "cells/Mgridcap.h"
#include "cells/Mlabel.h"
#include "cells/Mlabelv.h"
#include "cells/Mmemo.h"
#include "cells/Mshape.h"

namespace quillo::testing_cells {
namespace {

// The table pins what a new cell of each kind starts with, and that only the grid kind yields a
// TMGrid. The last loop covers names the factory must refuse.
TEST(CellKinds, FactoryByKindName) {
  struct Case {
    const char* kind;
    const char* caption;
    bool grid;
  } cases[] = {
      {"标签", "标签", false},          {"竖标签", "竖标签(示例)", false},
      {"形状", "", false},              {"位图", "", false},
      {"栅格框", "金额", false},        {"栅格帽", "金额", false},
      {"栅格", "表", true},             {"大写金额", "大写金额", false},
      {"备注", "段落（比较大的字符串）", false},
  };
  Recorded rec;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind);
    EXPECT_TRUE(IsCellKind(G(k.kind)));
    // The four numbers are left, top, right and bottom, so the width checked below is 90 - 10 =
    // 80, not 90.
    auto c = CreateCell(G(k.kind), &rec.canvas, 10, 10, 90, 40);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->UnitName, G(k.kind));
    EXPECT_EQ(c->Caption, G(k.caption));
    EXPECT_EQ(c->Width, 80);
    EXPECT_EQ(c->Canvas, &rec.canvas);
    EXPECT_EQ(c->BandCanvas, &rec.canvas);
    EXPECT_EQ(dynamic_cast<TMGrid*>(c.get()) != nullptr, k.grid);
  }
  // Heading and amount column share one class and differ only in Mode, so the factory has to pass
  // the right one. The reference casts throw if another type comes back, which fails the test. No
  // canvas is needed to create a cell.
  auto head = CreateCell(G("栅格帽"), nullptr, 0, 0, 10, 10);
  auto body = CreateCell(G("栅格框"), nullptr, 0, 0, 10, 10);
  EXPECT_EQ(dynamic_cast<TMGridCap&>(*head).Mode, 1);
  EXPECT_EQ(dynamic_cast<TMGridCap&>(*body).Mode, 0);
  EXPECT_DOUBLE_EQ(CreateCell(G("大写金额"), nullptr, 0, 0, 1, 1)->Number, 123.45);
  // Names must match exactly: "标签 " with a trailing space is refused although "标签" is a kind.
  // IsCellKind and CreateCell have to agree, and an unknown name gives a null pointer rather than
  // a default cell.
  for (const char* other : {"条码", "直线", "", "标签 ", "Label"}) {
    EXPECT_FALSE(IsCellKind(G(other)));
    EXPECT_FALSE(CreateCell(G(other), nullptr, 0, 0, 1, 1));
  }
}

// ---------------------------------------------------------------- text cell

TEST(TextCell, ShownTextOnThePageBitmap) {
  // Without an alias the cell is a fixed label, so the first row shows its caption in the normal
  // colour although Number is -3 and a page formula is set. With an alias, Att 1 selects the
  // number over DisplayText, hence the decoy "x" in those rows.
  struct Case {
    const char* name;
    std::string alias, formula, format, display;
    int att, dot;
    double number;
    std::string shown;
    bool red;
  } cases[] = {
      {"caption without alias", "", "PAGE=N/M", "", "value", 1, 2, -3, G("标签"), false},
      {"number", "A", "", "", "x", 1, 2, 1234.5, "1234.50", false},
      {"zero number", "A", "", "", "x", 1, 2, 0, "", false},
      {"negative number in red", "A", "", "", "x", 1, 2, -3, "3.00", true},
      {"percent", "A", "", "%", "x", 1, 2, 0.25, "25%", false},
      {"discount", "A", "", "&", "x", 1, 2, 0.85, "1.5" + G("折"), false},
      {"money paints plain decimals", "A", "", G("￥"), "x", 1, 2, 1234.5, "1234.50", false},
      {"page", "A", "PAGE=N/M", "", "x", 1, 2, 5, "2/5", false},
      {"text value", "A", "LASTPAGE", "", G("值"), 0, 0, 0, G("值"), false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Recorded rec;
    TMLabel c(G("标签"), &rec.canvas, 10, 10, 200, 40);
    c.Alias = k.alias;
    c.Formula = k.formula;
    c.Format = k.format;
    c.DisplayText = k.display;
    c.Att = k.att;
    c.Dot = k.dot;
    c.Number = k.number;
    c.FontColor = 0x112233;
    // Page 2 of 5 is deliberately not the last page: the PAGE=N/M row needs it to give "2/5", and
    // the LASTPAGE row shows that PaintPlain does not hold the value back.
    c.SetPageInfo(2, 5);
    c.PaintPlain();
    const auto t = rec.Take("TextOut");
    // A zero number must produce no TextOut at all, not one with an empty string.
    if (k.shown.empty()) {
      EXPECT_TRUE(t.empty());
      continue;
    }
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].Text, k.shown);
    // Red replaces the cell's own FontColor when the number is negative, and the sign is dropped
    // from the text, so the colour alone tells -3 from 3.
    EXPECT_EQ(t[0].Font.Color, k.red ? clRed : 0x112233u);
  }
}

// Styles are matched by case: "PAGE" gives a text, while "page" and an empty style give an empty
// one. N is the current page and M the page count.
TEST(TextCell, PageTexts) {
  struct Case {
    const char* style;
    int n, m;
    const char* text;
  } cases[] = {
      {"PAGE", 2, 5, "第 2 页"},           {"PAGES", 3, 7, "共 7 页"},
      {"PAGE/PAGES", 2, 5, "第 2 页 共 5 页"}, {"N/M", 2, 5, "2/5"},
      {"N", 12, 30, "12"},                 {"M", 12, 30, "30"},
      {"page", 1, 1, ""},                  {"", 1, 1, ""},
  };
  for (const Case& k : cases) {
    TMLabel c(G("标签"), nullptr, 0, 0, 10, 10);
    c.Formula = std::string("PAGE=") + k.style;
    // SetPageInfo has to return true for every pair except 1 of 1, where either result passes.
    EXPECT_TRUE(c.SetPageInfo(k.n, k.m) || (k.n == 1 && k.m == 1));
    EXPECT_EQ(c.PageText(), G(k.text)) << k.style;
  }
}

// One cell goes through successive states here, so the order of the steps matters: formula, page,
// alias and NoPrint carry over from one print to the next.
TEST(TextCell, PrintingLastPageAndOffsets) {
  Recorded rec(300);
  TMLabel c(G("标签"), &rec.canvas, 10, 100, 110, 130);
  c.Alias = "A";
  c.DisplayText = "v";
  c.Formula = "LASTPAGE";
  c.BottomLineWidth = 1;
  c.PrintOffsetY = 40;
  c.SetPageInfo(1, 2);
  c.Print(&rec.canvas, 300, 300, true);
  auto ops = rec.Take();
  EXPECT_TRUE(Texts(ops).empty());  // not the last page: lines only
  ASSERT_EQ(ops.size(), 1u);
  // Coordinates are scaled from 96 to 300 dpi and truncated: 10 gives 31, 110 gives 343, and 90
  // gives 281. The offset is subtracted before scaling.
  EXPECT_EQ(ops[0].Rect, (TRect{31, 281, 343, 281}));  // (130 - 40) * 300 / 96
  c.SetPageInfo(2, 2);
  c.Print(&rec.canvas, 300, 300, true);
  auto t = rec.Take("TextOut");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].Text, "v");
  // Both edges are scaled on their own and the height is their difference: 187 and 281 give 94 px,
  // whereas scaling the height of 30 would give 93 and could shift the centred text by a pixel.
  const int top = 60 * 300 / 96, bottom = 90 * 300 / 96;  // (100 - 40) and (130 - 40) scaled
  EXPECT_EQ(t[0].Rect.Top, top + (bottom - top - FontPixels(10, 300)) / 2);
  // Without an alias the caption prints on every page; the page bitmap always shows the value.
  c.SetPageInfo(1, 2);
  c.PaintPlain();
  EXPECT_EQ(Texts(rec.Take()), std::vector<std::string>{"v"});
  c.Alias = "";
  c.Print(&rec.canvas, 300, 300, true);
  EXPECT_EQ(Texts(rec.Take()), std::vector<std::string>{G("标签")});

  // NoPrint: Print draws nothing, PrintAt draws the text alone at its offset.
  c.NoPrint = true;
  c.Alias = "A";
  c.Print(&rec.canvas, 300, 300, true);
  EXPECT_TRUE(rec.Take().empty());
  // The formula is still LASTPAGE and the page still 1 of 2, yet the value is expected: PrintAt
  // ignores the last-page rule as well as NoPrint. The bottom line is left out, so the text is the
  // only operation.
  c.PrintAt(&rec.canvas, 20, -50, 300, 300, true);
  ops = rec.Take();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].Text, "v");
  // (100 - 50) and (130 - 50) scaled; no PrintOffsetY
  EXPECT_EQ(ops[0].Rect.Top, 50 * 300 / 96 + (80 * 300 / 96 - 50 * 300 / 96 - FontPixels(10, 300)) / 2);
}

// Printing takes its text from DisplayText except for a negative number with colours, which is
// formatted anew without its sign. The steps below separate the two sources.
TEST(TextCell, PrintedNumbersAndColours) {
  Recorded rec;
  TMLabel c(G("标签"), &rec.canvas, 0, 0, 200, 30);
  c.Alias = "N";
  c.Att = 1;
  c.Dot = 2;
  c.Format = G("￥");
  c.SetNumber(-3);  // DisplayText "-3.00"
  c.FontColor = 0x00AA00;
  // A marker colour that the cell does not use, so that a print which leaves the device's colour
  // alone can be told from one that sets it. It is set again before the second print because the
  // first one changes the font.
  rec.canvas.Font.Color = 0x445566;
  c.Print(&rec.canvas, 96, 96, true);
  auto t = rec.Take("TextOut");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].Text, "3.00");
  EXPECT_EQ(t[0].Font.Color, clRed);
  // Without colours: DisplayText in the device's colour.
  rec.canvas.Font.Color = 0x445566;
  c.Print(&rec.canvas, 96, 96, false);
  t = rec.Take("TextOut");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].Text, "-3.00");
  EXPECT_EQ(t[0].Font.Color, 0x445566u);
  // A positive number prints DisplayText (the money text here), not the plain decimals.
  c.DisplayText = G("￥") + "5.00";
  // Number is assigned directly because SetNumber would rewrite the DisplayText set just above. It
  // must not be negative, or the red branch would be taken instead.
  c.Number = 5;
  c.Print(&rec.canvas, 96, 96, true);
  EXPECT_EQ(Texts(rec.Take()), std::vector<std::string>{G("￥") + "5.00"});
  // Design paint shows [alias]; an inactive cell paints nothing.
  c.Paint();
  EXPECT_EQ(Texts(rec.Take()), std::vector<std::string>{"[N]"});
  c.Inactive = true;
  c.Paint();
  EXPECT_TRUE(rec.Take().empty());
}

// ---------------------------------------------------------------- vertical text

TEST(VerticalText, ColumnOfCharacters) {
  Recorded rec;
  TMLabelV c(G("竖标签"), &rec.canvas, 0, 0, 40, 100);
  // Two narrow characters and one wide one, because they are drawn differently: narrow ones are
  // turned and advance by their width of 6 px, the wide one stays upright and takes 13 px.
  c.Caption = "AB" + G("中");
  c.Align = 0;
  c.PaintPlain();
  const auto t = rec.Take("TextOut");
  ASSERT_EQ(t.size(), 3u);
  // 10 points: 13 px; "宽" 13 wide: the column at (40 - 13) / 2.
  const int x = 13, h = 13;
  EXPECT_EQ(t[0].Text, "A");
  // Escapement counts tenths of a degree, so -900 is a quarter turn clockwise. Turned text extends
  // to the left of its origin, which is why its Left is the column's right edge, 13 + 13 = 26.
  EXPECT_EQ(t[0].Font.Escapement, -900);  // turned
  EXPECT_EQ(t[0].Rect.Left, x + h);
  EXPECT_EQ(t[0].Rect.Top, 0);
  EXPECT_EQ(t[1].Text, "B");
  EXPECT_EQ(t[1].Rect.Top, 6);  // below A by A's width
  EXPECT_EQ(t[2].Text, G("中"));
  EXPECT_EQ(t[2].Font.Escapement, 0);  // upright
  EXPECT_EQ(t[2].Rect.Left, x);
  EXPECT_EQ(t[2].Rect.Top, 12);
  // 6 + 6 + 13 = 25, the height the alignment cases below are computed from.
  EXPECT_EQ(c.ColumnHeight(&rec.canvas, c.Caption), 25);
  // The turn must be undone after painting, or later text on the same canvas would come out
  // rotated.
  EXPECT_EQ(rec.canvas.Font.Escapement, 0);

  // Align 1 centres the column, 2 puts it at the bottom, and an unknown value such as 5 counts as
  // top. When the cell is lower than the column, 10 against 25, the start is held at 0: the
  // beginning of the text stays visible instead of rising above the cell.
  struct Case {
    int align, height;
    int top;
  } cases[] = {{1, 100, (100 - 25) / 2}, {2, 100, 75}, {2, 10, 0}, {1, 10, 0}, {5, 100, 0}};
  for (const Case& k : cases) {
    TMLabelV v(G("竖标签"), &rec.canvas, 0, 0, 40, k.height);
    v.Caption = c.Caption;
    v.Align = k.align;
    v.PaintPlain();
    const auto tt = rec.Take("TextOut");
    ASSERT_EQ(tt.size(), 3u);
    EXPECT_EQ(tt[0].Rect.Top, k.top) << k.align << " " << k.height;
    // An overlong column runs past the bottom.
    EXPECT_EQ(tt[2].Rect.Top, k.top + 12);
  }
}

TEST(VerticalText, CharacterWalkAndPrint) {
  Recorded rec;
  TMLabelV c(G("竖标签"), &rec.canvas, 0, 0, 40, 100);
  // 0x81..0x9F lead bytes count as one-byte characters here; a lone 0xA0+ byte at the end stands alone.
  c.Caption = std::string("\x81\x40") + "\xB0\xA1" + "\xC4";
  c.PaintPlain();
  // The pair B0 A1 stays together as one character, while 81 40 is split into two. The final C4
  // has no second byte, so the walk must stop there without reading past the end.
  EXPECT_EQ(Texts(rec.Take()), (std::vector<std::string>{"\x81", "\x40", "\xB0\xA1", "\xC4"}));

  // Printed at 192 dpi, moved up by PrintOffsetY; the value when there is an alias.
  Recorded dev(192);
  c.Alias = "V";
  c.DisplayText = G("中");
  c.PrintOffsetY = 10;
  c.Top = 30;
  c.SetBounds(0, 30, 40, 130);
  c.Print(&dev.canvas, 192, 192, true);
  const auto t = dev.Take("TextOut");
  ASSERT_EQ(t.size(), 1u);
  const int h = FontPixels(10, 192);  // 27
  // At 192 dpi all sizes double: the cell is 80 px wide and the character 27, which gives (80 -
  // 27) / 2 = 26.
  EXPECT_EQ(t[0].Rect.Left, (80 - h) / 2);
  // The top is (30 - 10) * 2 = 40 and the height 100 * 2 = 200. Align was not set, so this also
  // pins centring as the default for a standing text.
  EXPECT_EQ(t[0].Rect.Top, 40 + (200 - h) / 2);
  c.NoPrint = true;
  c.Print(&dev.canvas, 192, 192, true);
  EXPECT_TRUE(dev.Take().empty());
}

// ---------------------------------------------------------------- shape and picture

TEST(ShapeCell, EllipseAndItsFill) {
  Recorded rec;
  TMShape c(G("形状"), &rec.canvas, 10, 20, 110, 70);
  c.PaintPlain();
  auto e = rec.Take("Ellipse");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].Rect, (TRect{10, 20, 110, 70}));
  EXPECT_EQ(e[0].Pen.Width, 1);
  EXPECT_EQ(e[0].Pen.Color, clBlack);
  // The clear brush keeps whatever lies under the ellipse visible; a solid one would cover it even
  // though the cell has no fill.
  EXPECT_EQ(e[0].Brush.Style, TBrushStyle::bsClear);  // unfilled
  c.BackgroundStyle = TBrushStyle::bsSolid;
  c.BackgroundColor = clYellow;
  c.PaintPlain();
  auto ops = rec.Take();
  // The background rectangle has to come first, since drawn second it would cover the ellipse.
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].Kind, "Rectangle");
  EXPECT_EQ(ops[1].Kind, "Ellipse");
  EXPECT_EQ(ops[1].Brush.Color, clYellow);
  EXPECT_EQ(ops[1].Pen.Color, clBlack);
  c.Print(&rec.canvas, 300, 300, true);
  e = rec.Take("Ellipse");
  ASSERT_EQ(e.size(), 1u);
  // Line widths are scaled like coordinates: 1 * 300 / 96 truncates to 3.
  EXPECT_EQ(e[0].Pen.Width, 3);
  EXPECT_EQ(e[0].Rect, (TRect{31, 62, 343, 218}));
  // Kind 2 must not fall back to an ellipse. Only ellipses are looked for here, so the background
  // may still be painted.
  c.ShapeKind = 2;
  c.PaintPlain();
  EXPECT_TRUE(rec.Take("Ellipse").empty());
}

TEST(PictureCell, PlaceholderAndPicture) {
  Recorded rec;
  TMBitmap c(G("位图"), &rec.canvas, 10, 10, 70, 90);  // 60 x 80
  c.PaintPlain();
  auto t = rec.Take("TextOut");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].Text, G("图片"));
  // The placeholder is two characters of 13 px, 26 in all, in a cell 60 px wide.
  EXPECT_EQ(t[0].Rect.Left, 10 + (60 - 26) / 2);  // centred
  c.Alias = "PHOTO";
  c.PaintPlain();
  EXPECT_EQ(Texts(rec.Take()), std::vector<std::string>{"[PHOTO]"});

  // The picture is 100 x 50, wider and lower than the 60 x 80 cell, so that cutting and scaling
  // give different rectangles.
  ASSERT_TRUE(c.LoadPictureBytes(TBitmap(100, 50, clRed).SaveToBmpBytes()));
  c.Stretch = true;  // own size, cut at the cell's edges
  c.PaintPlain();
  auto d = rec.Take("StretchDraw");
  ASSERT_EQ(d.size(), 1u);
  // With Stretch set, the width of 100 is cut to the cell's 60 while the height stays 50, ending
  // at 10 + 50 = 60.
  EXPECT_EQ(d[0].Rect, (TRect{10, 10, 70, 60}));
  c.Stretch = false;  // scaled to the cell
  c.PaintPlain();
  d = rec.Take("StretchDraw");
  ASSERT_EQ(d.size(), 1u);
  // Without Stretch both sides follow the cell, and the picture's proportions are not kept.
  EXPECT_EQ(d[0].Rect, (TRect{10, 10, 70, 90}));
  // Printed at 192 dpi with PrintOffsetY: the picture keeps its physical size.
  c.Stretch = true;
  c.PrintOffsetY = 5;
  c.Print(&rec.canvas, 192, 192, true);
  d = rec.Take("StretchDraw");
  ASSERT_EQ(d.size(), 1u);
  // At 192 dpi the top is (10 - 5) * 2 = 10, and the picture's 50 px become 100, ending at 110.
  // The right edge is still the cell's, 70 * 2 = 140.
  EXPECT_EQ(d[0].Rect, (TRect{20, 10, 140, 110}));
  c.ReleaseImage();
  EXPECT_FALSE(c.HasPicture());
  c.Print(&rec.canvas, 192, 192, false);
  t = rec.Take("TextOut");
  ASSERT_EQ(t.size(), 1u);
  // Releasing the picture brings the placeholder back, and it is printed too, not just shown on
  // screen.
  EXPECT_EQ(t[0].Text, "[PHOTO]");
}

TEST(PictureCell, LoadingFromFilesAndBlobs) {
  const std::string dir = std::getenv("HOME");
  const std::string bmp = TBitmap(5, 4, clBlue).SaveToBmpBytes();
  SaveFileAtomically(dir + "/p.bmp", bmp);
  // The content begins with the BMP signature but has no valid header, so checking the first two
  // bytes alone would not reject it.
  SaveFileAtomically(dir + "/bad.bmp", "BM not a picture");
  TMBitmap c(G("位图"), nullptr, 0, 0, 10, 10);
  // LoadPicture takes its path in GBK while the test builds it in UTF-8, so the path is converted
  // at each call.
  EXPECT_FALSE(c.LoadPicture(Utf8ToGbk(dir + "/missing.bmp")));
  EXPECT_FALSE(c.LoadPicture(Utf8ToGbk(dir + "/bad.bmp")));
  EXPECT_FALSE(c.HasPicture());
  EXPECT_TRUE(c.LoadPicture(Utf8ToGbk(dir + "/p.bmp")));
  EXPECT_EQ(c.Picture.Width(), 5);
  EXPECT_FALSE(c.LoadPicture(Utf8ToGbk(dir + "/bad.bmp")));  // keeps the picture it has
  EXPECT_EQ(c.Picture.Width(), 5);
  c.LoadFromBlob(std::string("garbage"));  // a blob that does not load leaves no picture
  EXPECT_FALSE(c.HasPicture());
  c.LoadFromBlob(bmp);
  EXPECT_TRUE(c.HasPicture());
  // The stored bytes must come back unchanged from what was loaded, not merely as an equivalent
  // picture.
  EXPECT_EQ(c.PictureBytes(), bmp);
}

// ---------------------------------------------------------------- amount columns

TEST(AmountCell, DigitsAndPrint) {
  Recorded rec;
  TMGridCap c(G("栅格框"), 0, &rec.canvas, 0, 0, 80, 25);
  c.Number = 1234.5;
  c.PaintPlain();
  auto ops = rec.Take();
  // Digits are drawn from the right edge leftwards, lowest place first: 1234.5 is 123450
  // hundredths, which reads 0, 5, 4, 3, 2, 1.
  EXPECT_EQ(Texts(ops), (std::vector<std::string>{"0", "5", "4", "3", "2", "1"}));
  int lines = 0;
  for (const Op& op : ops) lines += op.Kind == "Line";
  // One line for each 8 px column: 80 / 8 = 10, independent of how many digits the number has.
  EXPECT_EQ(lines, 10);
  c.Number = 0;
  c.PaintPlain();
  ops = rec.Take();
  EXPECT_TRUE(Texts(ops).empty());
  EXPECT_EQ(ops.size(), 10u);  // only the column lines

  // Without colours there are no columns to hold the digits, so the amount is printed as a decimal
  // with its minus sign. Zero stays blank, as it does in the columns.
  struct Case {
    double number;
    std::string text;
  } cases[] = {{1234.5, "1234.50"}, {-8, "-8.00"}, {0, ""}};
  for (const Case& k : cases) {
    c.Number = k.number;
    c.Print(&rec.canvas, 96, 96, false);
    ops = rec.Take();
    for (const Op& op : ops) EXPECT_NE(op.Kind, "Line");
    const auto t = Texts(ops);
    if (k.text.empty()) {
      EXPECT_TRUE(t.empty());
    } else {
      ASSERT_EQ(t.size(), 1u);
      EXPECT_EQ(t[0], k.text);
      EXPECT_EQ(ops.back().Rect.Right, 80 - c.IndentW);  // right-aligned
    }
  }
  // LASTPAGE: lines on every page, the amount on the last only.
  c.Number = 12;
  c.Formula = "LASTPAGE";
  c.LeftLineWidth = 1;
  c.SetPageInfo(1, 3);
  c.Print(&rec.canvas, 96, 96, true);
  ops = rec.Take();
  EXPECT_TRUE(Texts(ops).empty());
  // The one operation left is for the border enabled above. On this page the column lines are
  // absent as well as the digits.
  ASSERT_EQ(ops.size(), 1u);
  c.SetPageInfo(3, 3);
  c.Print(&rec.canvas, 96, 96, true);
  EXPECT_EQ(Texts(rec.Take()), (std::vector<std::string>{"0", "0", "2", "1"}));
  // Design paint with an alias shows it over the grid.
  c.Alias = "SUM";
  c.Paint();
  EXPECT_EQ(Texts(rec.Take()).back(), "[SUM]");
}

TEST(AmountCell, HeadingPlaceNames) {
  struct Case {
    int width;
    size_t names;
  } cases[] = {{120, 14}, {100, 12}, {8, 1}, {7, 0}};
  // There is one name per whole 8 px column, up to the 14 names that exist: 120 px has room for 15
  // but gives 14, 100 gives 12, and 7 has no full column.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.width);
    Recorded rec;
    TMGridCap c(G("栅格帽"), 1, &rec.canvas, 0, 0, k.width, 40);
    c.PaintPlain();
    // The caption above the strip (top 28), the names in it.
    std::vector<Op> t, caption;
    // The strip takes the lowest 12 of 40 px, so a top of 28 or more marks a place name and
    // anything higher belongs to the caption.
    for (const Op& op : rec.Take("TextOut")) (op.Rect.Top >= 28 ? t : caption).push_back(op);
    ASSERT_FALSE(caption.empty());
    // The caption is 26 px wide and may not stay in one piece in the narrow cells, so only its
    // first character, two bytes in GBK, is compared.
    EXPECT_EQ(caption[0].Text.substr(0, 2), G("金"));
    ASSERT_EQ(t.size(), k.names);
    const char* names[] = {"分", "角", "元", "十", "百", "千", "万", "十", "百", "千", "亿", "十", "百", "千"};
    for (size_t i = 0; i < t.size(); ++i) {
      EXPECT_EQ(t[i].Text, G(names[i]));
      // "分" (13 px at 10 points) is shrunk one point at a time until it fits
      // the 8 px column: at 6 points it is 8 px.
      EXPECT_EQ(-t[i].Font.Height, FontPixels(6));
      // The names run from right to left like the digits, so that each one stands over its own
      // column: the first begins 8 px from the right edge.
      EXPECT_EQ(t[i].Rect.Left, k.width - static_cast<int>(i + 1) * 8);
      EXPECT_EQ(t[i].Rect.Top, 28 + (12 - 8) / 2);
    }
  }
  // Printed without colours: only the caption, over the whole height.
  Recorded rec;
  TMGridCap c(G("栅格帽"), 1, &rec.canvas, 0, 0, 120, 40);
  c.Print(&rec.canvas, 96, 96, false);
  auto ops = rec.Take();
  ASSERT_EQ(Texts(ops), std::vector<std::string>{G("金额")});
  for (const Op& op : ops) EXPECT_NE(op.Kind, "Line");
  // Without the strip the caption is centred in all 40 px: (40 - 13) / 2 = 13.
  EXPECT_EQ(ops.back().Rect.Top, (40 - 13) / 2);
  // With colours: columns, names and the strip line in BottomLineColor.
  c.BottomLineColor = 0x0000AA;
  c.Print(&rec.canvas, 96, 96, true);
  ops = rec.Take();
  // 14 place names and the caption.
  EXPECT_EQ(Texts(ops).size(), 15u);
  bool strip = false;
  for (const Op& op : ops) strip |= op.Kind == "Line" && op.Rect == TRect{0, 28, 120, 28} && op.Pen.Color == 0xAAu;
  EXPECT_TRUE(strip);
}

// ---------------------------------------------------------------- capital amounts

TEST(CapitalAmount, WorkedExamples) {
  // The rows pin the reading rules. A run of zeros inside a number is read as one 零 (10001),
  // trailing zeros are not read (10000), and 整 closes an amount without 分. Only the lowest twelve
  // integer digits are written, so 1234567890123.45 begins at 2345亿. 2.675 ends in 柒分 because the
  // nearest double lies just below it. 0.001 still gives 整, while an exact zero gives an empty
  // text.
  struct Case {
    double amount;
    const char* text;
  } cases[] = {
      {123.45, "壹佰贰拾叁元肆角伍分"},
      {1, "壹元整"},
      {0.5, "伍角整"},
      {0.05, "零伍分"},
      {1.05, "壹元零伍分"},
      {10, "壹拾元整"},
      {10.5, "壹拾元伍角整"},
      {20.07, "贰拾元零柒分"},
      {101, "壹佰零壹元整"},
      {1010, "壹仟零壹拾元整"},
      {10000, "壹万元整"},
      {10001, "壹万零壹元整"},
      {10100, "壹万零壹佰元整"},
      {100001, "壹拾万零壹元整"},
      {110000, "壹拾壹万元整"},
      {1010000, "壹佰零壹万元整"},
      {3000500.8, "叁佰万零伍佰元捌角整"},
      {6000000.01, "陆佰万元零壹分"},
      {100000000, "壹亿元整"},
      {100000001, "壹亿零壹元整"},
      {100010000, "壹亿零壹万元整"},
      {1100000000, "壹拾壹亿元整"},
      {2000000000.5, "贰拾亿元伍角整"},
      {123456789012.34, "壹仟贰佰叁拾肆亿伍仟陆佰柒拾捌万玖仟零壹拾贰元叁角肆分"},
      {2.675, "贰元陆角柒分"},
      {-5, "负伍元整"},
      {-123.45, "负壹佰贰拾叁元肆角伍分"},
      {-0.5, "负元伍角整"},
      {0.001, "整"},
      {1234567890123.45, "贰仟叁佰肆拾伍亿陆仟柒佰捌拾玖万零壹佰贰拾叁元肆角伍分"},
      {0, ""},
  };
  for (const Case& k : cases) EXPECT_EQ(TMBigNum::CapitalText(k.amount), G(k.text)) << k.amount;
  EXPECT_EQ(TMBigNum::DigitName("7"), G("柒"));
  EXPECT_EQ(TMBigNum::DigitName("x"), G("零"));
  // The place matches a count from 0 at the right of a text with two decimals: 4 is the tens digit
  // and 2 the decimal point, which has no name. Twelve integer digits fill 3 to 14, so 15 gives
  // nothing. A minus sign ignores the place.
  EXPECT_EQ(TMBigNum::DigitWithPlace("3", 4), G("叁拾"));
  EXPECT_EQ(TMBigNum::DigitWithPlace("-", 9), G("负"));
  EXPECT_EQ(TMBigNum::DigitWithPlace("3", 2), "");
  EXPECT_EQ(TMBigNum::DigitWithPlace("3", 15), "");
}

TEST(CapitalAmount, Cell) {
  Recorded rec;
  TMBigNum c(G("大写金额"), &rec.canvas, 0, 0, 400, 30);
  c.PaintPlain();
  // A new cell already holds the sample amount 123.45, so it paints without Number being set.
  EXPECT_EQ(Texts(rec.Take()), std::vector<std::string>{G("壹佰贰拾叁元肆角伍分")});
  c.Number = 0;
  c.PaintPlain();
  EXPECT_TRUE(Texts(rec.Take()).empty());
  c.Number = 10;
  c.Alias = "ALIAS";
  c.Paint();
  // In the design this kind shows its caption followed by the alias, unlike the text cell, which
  // shows the alias alone.
  EXPECT_EQ(Texts(rec.Take()), std::vector<std::string>{G("大写金额[ALIAS]")});
  c.PaintPlain();
  EXPECT_EQ(Texts(rec.Take()), std::vector<std::string>{G("壹拾元整")});
  c.Formula = "LASTPAGE";
  c.SetPageInfo(1, 2);
  c.Print(&rec.canvas, 96, 96, true);
  // The alias does not replace the amount in print, so the empty result comes from LASTPAGE on
  // page 1 of 2.
  EXPECT_TRUE(Texts(rec.Take()).empty());
  c.SetPageInfo(2, 2);
  c.Print(&rec.canvas, 96, 96, true);
  EXPECT_EQ(Texts(rec.Take()), std::vector<std::string>{G("壹拾元整")});
}

// ---------------------------------------------------------------- paragraph

TEST(ParagraphCell, WrapsInsideTheIndents) {
  Recorded rec;
  TMMemo c(G("备注"), &rec.canvas, 0, 0, 200, 60);
  c.Align = 2;  // still left-aligned
  c.PaintPlain();
  auto t = rec.Take("TextOut");
  // 11 two-byte characters, 13 px each: 143 px fit in 184.
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].Text, G("段落（比较大的字符串）"));
  EXPECT_EQ(t[0].Rect.Left, 8);
  EXPECT_EQ(t[0].Rect.Top, 3);

  // A line holds 200 - 2 * 8 = 184 px. Fourteen wide characters take 182 and a fifteenth would
  // need 195, so the break falls after the fourteenth. A line feed always starts a new line.
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      // 14 characters of 13 px a line in 184 px
      {G("一二三四五六七八九十一二三四五六"), {G("一二三四五六七八九十一二三四"), G("五六")}},
      {"aaaa bbbb\ncc", {"aaaa bbbb", "cc"}},
      // more lines than fit: laid out from the top, the canvas clips them at the bottom indent
      {"a\nb\nc\nd\ne\nf", {"a", "b", "c", "d", "e", "f"}},
  };
  for (const Case& k : cases) {
    // The alias makes the cell paint DisplayText; without it the caption would be wrapped instead.
    c.Alias = "M";
    c.DisplayText = k.text;
    c.PaintPlain();
    t = rec.Take("TextOut");
    ASSERT_EQ(Texts(t), k.lines);
    for (size_t i = 0; i < t.size(); ++i) {
      EXPECT_EQ(t[i].Rect.Left, 8);
      EXPECT_EQ(t[i].Rect.Top, 3 + 13 * static_cast<int>(i));
      EXPECT_EQ(-t[i].Font.Height, FontPixels(10));  // never shrunk
    }
  }
  // Zero indents must be taken as they are, not replaced by the defaults of 8 and 3 seen above.
  c.IndentW = c.IndentH = 0;
  c.DisplayText = "x";
  c.PaintPlain();
  t = rec.Take("TextOut");
  EXPECT_EQ(t[0].Rect.Left, 0);
  EXPECT_EQ(t[0].Rect.Top, 0);
  c.Paint();
  EXPECT_EQ(Texts(rec.Take()), std::vector<std::string>{"[M]"});
  c.PrintOffsetY = 3;
  c.Print(&rec.canvas, 192, 192, true);
  t = rec.Take("TextOut");
  ASSERT_EQ(t.size(), 1u);
  // (0 - 3) * 2 = -6: a cell moved above the page's edge keeps its negative position and is not
  // held at 0.
  EXPECT_EQ(t[0].Rect.Top, -6);
}

}  // namespace
}  // namespace quillo::testing_cells
