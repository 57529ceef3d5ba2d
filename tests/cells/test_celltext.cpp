// Cell blocks: the keys, their order and defaults, the reading rules, round
// trips for every kind with every property, the grid's column keys, the
// picture's DATA lines, and readers that meet truncated or hostile text.
#include <functional>
#include <random>

#include "cellhelpers.h"
#include "cells/Mbignum.h"
#include "cells/Mbitmap.h"
#include "cells/Mgrid.h"
#include "cells/Mgridcap.h"
#include "cells/Mlabel.h"
#include "platform/draw/fonts.h"
#include "platform/base/numtext.h"

namespace quillo::testing_cells {
namespace {

// Every base property set away from its construction value.
void SetEveryProperty(TBase_Frame& c) {
  c.SetBounds(12, 34, 156, 78);
  c.Align = 2;
  c.Caption = G("金额=合计");  // "=" stays in a value
  c.AllowEdit = true;
  c.NoPrint = true;
  c.EditWidth = 7;
  c.IndentW = 5;
  // Zero differs from the construction value here, so IndentH still gets its line;
  // KeysAreWrittenInTheirOrder expects it.
  c.IndentH = 0;
  c.FontName = G("黑体");
  c.FontSize = 14;
  c.FontColor = 0x0000FF;
  c.FontStyles = fsBold | fsItalic | fsUnderline;
  c.Stretch = true;
  // The six widths differ, as do the six colours and the six styles below, so a reader that stored
  // one side's value in another would change the block written back.
  c.LeftLineWidth = 1;
  c.RightLineWidth = 2;
  c.TopLineWidth = 3;
  c.BottomLineWidth = 4;
  c.Incline1LineWidth = 5;
  c.Incline2LineWidth = 6;
  c.LeftLineColor = 1;
  c.RightLineColor = 2;
  c.TopLineColor = 3;
  c.BottomLineColor = 4;
  c.Incline1LineColor = 5;
  c.Incline2LineColor = 0x8000000F;  // a system colour: negative in the text
  c.LeftLineStyle = TPenStyle::psDash;
  c.TopLineStyle = TPenStyle::psDot;
  c.RightLineStyle = TPenStyle::psDashDot;
  c.BottomLineStyle = TPenStyle::psDashDotDot;
  c.Incline1LineStyle = TPenStyle::psClear;
  c.Incline2LineStyle = TPenStyle::psInsideFrame;
  c.BackgroundColor = 0x00FFFF;
  c.BackgroundStyle = TBrushStyle::bsDiagCross;
  c.GridLineWidth = 2;
  c.GridSpace = 12;
  c.GridTitleHeight = 20;
  c.GridColor1 = 1;
  c.GridColor2 = 2;
  c.GridColor3 = 3;
  c.Att = 1;
  c.InputText = "12.5";
  c.Formula = "ONTOTAL=I_SUM,INVALID=0";
  c.Format = ",";
  // Field and Alias are given in upper case because the base reader upper-cases both; lower-case
  // letters would not come back the same and the round trip would fail.
  c.Field = "I_SUM";
  c.Alias = G("TOTAL合计");
  // Fourteen significant digits, so a writer that shortened the number would be caught when it is
  // read back.
  c.Number = 1234.5678901234;
  c.Dot = 3;
  c.TabOrder = 9;
}

TEST(CellText, ExampleBlockIsWrittenLineForLine) {
  // A number cell with a bottom line, as a template holds it.
  TMLabel c(G("标签"), nullptr, 40, 120, 200, 145);
  c.Align = 2;
  c.Caption = "";
  c.AllowEdit = true;
  c.FontSize = 12;
  c.BottomLineWidth = 1;
  c.Att = 1;
  c.Alias = "TOTAL";
  c.Dot = 2;
  c.TabOrder = 3;
  // After the seven lines that are always written come only the properties that differ from their
  // construction values. No UnitEnd line is among them: whoever stores the block adds it, as the
  // read below does.
  EXPECT_EQ(Block(c), G(Lines({"UnitName=标签", "Left=40", "Top=120", "Right=200", "Bottom=145", "Align=2",
                                "Caption=", "AllowEdit=True", "FontSize=12", "BottomLineWidth=1", "Att=1",
                                "Alias=TOTAL", "Dot=2", "TabOrder=3"})));
  // Read back as a view does, with the closing line of the template.
  auto back = ReadCell(Block(c) + "UnitEnd=End\r\n");
  ASSERT_TRUE(back);
  // ReadCell first builds the cell at 10, 10, 90, 40, so these edges can only come from the block.
  EXPECT_EQ(back->Left, 40);
  EXPECT_EQ(back->Bottom, 145);
  EXPECT_EQ(back->Height, 25);
  EXPECT_EQ(back->Caption, "");
  EXPECT_TRUE(back->AllowEdit);
  EXPECT_EQ(back->FontSize, 12);
  EXPECT_EQ(back->Alias, "TOTAL");
  EXPECT_EQ(back->TabOrder, 3);
}

TEST(CellText, DefaultsWriteTheSevenAlwaysLines) {
  // 栅格 is left out of this list because a grid also writes RowHeight and ItemCol lines.
  for (const char* kind : {"标签", "竖标签", "形状", "位图", "栅格框", "栅格帽", "大写金额", "备注"}) {
    SCOPED_TRACE(kind);
    auto c = CreateCell(G(kind), nullptr, 10, 10, 90, 40);
    ASSERT_TRUE(c);
    if (G(kind) == G("大写金额")) c->Number = 0;  // its constructor sets 123.45
    const std::string b = Block(*c);
    EXPECT_EQ(b, Lines({"UnitName=" + G(kind), "Left=10", "Top=10", "Right=90", "Bottom=40", "Align=1",
                        "Caption=" + c->Caption}));
  }
}

TEST(CellText, EveryKindWithEveryPropertyRoundTrips) {
  // One blue pixel in the lower row of a red picture: a reader that turned the rows over would
  // leave red at 1, 1.
  TBitmap picture(3, 2, clRed);
  picture.SetPixel(1, 1, clBlue);
  for (const char* kind : {"标签", "竖标签", "形状", "位图", "栅格框", "栅格帽", "栅格", "大写金额", "备注"}) {
    SCOPED_TRACE(kind);
    auto c = CreateCell(G(kind), nullptr, 10, 10, 90, 40);
    ASSERT_TRUE(c);
    SetEveryProperty(*c);
    if (auto* b = dynamic_cast<TMBitmap*>(c.get())) {
      ASSERT_TRUE(b->LoadPictureBytes(picture.SaveToBmpBytes()));
    }
    if (auto* g = dynamic_cast<TMGrid*>(c.get())) {
      // Only columns that fit are written. Column 0 takes 80 and column 1 will take 120, together
      // 200, which the bounds from SetEveryProperty do not hold and 400 does.
      g->SetBounds(0, 0, 400, 300);
      g->RowHeight = 20;
      GridItemContent& col = g->Columns[1];
      // Columns start editable, so false is the value that has to be written; the AllowEdit line
      // of a column means read-only.
      col.AllowEdit = false;
      col.FontName = G("楷体");
      col.Format = "%";
      col.Formula = "DATA=ITEM(A)*2,INVALID=0";
      col.Alias = "amount";  // column aliases keep their case
      col.Field = "i_sum";
      col.FontSize = 9;
      col.Align = 0;
      col.FontStyles = fsBold | fsUnderline;
      col.Width = 120;
      col.Att = 1;
      col.Dot = 2;
      col.EditWidth = 8;
      col.FontColor = 0x123456;
      col.BkColor = 0x00FF00;
      col.NoPrint = true;
    }
    const std::string first = Block(*c);
    auto back = ReadCell(first + "UnitEnd=End\r\n");
    ASSERT_TRUE(back);
    // Writing the copy must give the same bytes, so a key the reader dropped or changed shows up
    // here.
    EXPECT_EQ(Block(*back), first);
    // Spot checks that the values were taken, not only the bytes.
    EXPECT_EQ(back->Incline2LineColor, 0x8000000Fu);
    EXPECT_EQ(back->Incline1LineStyle, TPenStyle::psClear);
    EXPECT_EQ(back->BackgroundStyle, TBrushStyle::bsDiagCross);
    EXPECT_EQ(back->FontStyles, fsBold | fsItalic | fsUnderline);
    EXPECT_DOUBLE_EQ(back->Number, 1234.5678901234);
    EXPECT_EQ(back->Caption, G("金额=合计"));
    if (auto* g = dynamic_cast<TMGrid*>(back.get())) {
      EXPECT_EQ(g->RowHeight, 20);
      EXPECT_EQ(g->Columns[1].Alias, "amount");
      EXPECT_EQ(g->Columns[1].Width, 120);
      EXPECT_TRUE(g->Columns[1].NoPrint);
      EXPECT_FALSE(g->Columns[1].AllowEdit);
      EXPECT_TRUE(g->Columns[0].AllowEdit);
    }
    if (auto* b = dynamic_cast<TMBitmap*>(back.get())) {
      EXPECT_EQ(b->Picture.Width(), 3);
      EXPECT_EQ(b->Picture.Pixel(1, 1), clBlue);
    }
  }
}

TEST(CellText, KeysAreWrittenInTheirOrder) {
  TMLabel c(G("标签"), nullptr, 0, 0, 10, 10);
  SetEveryProperty(c);
  std::vector<std::string> names;
  TMemoryStream s(Block(c));
  // An empty name marks the end of the block. ReadValue has to be called even though its result is
  // dropped: it moves the stream past the value to the next name.
  for (std::string n = ReadName(&s); !n.empty(); n = ReadName(&s)) {
    names.push_back(n);
    ReadValue(&s);
  }
  // Widths and colours go left, right, top, bottom, but styles go left, top, right, bottom.
  // FontStyles appears three times, once for each style that is set.
  const std::vector<std::string> expected = {
      "UnitName", "Left", "Top", "Right", "Bottom", "Align", "Caption", "AllowEdit", "NoPrint", "EditWidth",
      "IndentW", "IndentH", "FontName", "FontSize", "FontColor", "FontStyles", "FontStyles", "FontStyles",
      "Stretch", "LeftLineWidth", "RightLineWidth", "TopLineWidth", "BottomLineWidth", "Incline1LineWidth",
      "Incline2LineWidth", "LeftLineColor", "RightLineColor", "TopLineColor", "BottomLineColor",
      "Incline1LineColor", "Incline2LineColor", "LeftLineStyle", "TopLineStyle", "RightLineStyle",
      "BottomLineStyle", "Incline1LineStyle", "Incline2LineStyle", "BackgroundColor", "BackgroundStyle",
      "GridLineWidth", "GridSpace", "GridTitleHeight", "GridColor1", "GridColor2", "GridColor3", "Att",
      "InputText", "Formula", "Format", "Field", "Alias", "Number", "Dot", "TabOrder"};
  EXPECT_EQ(names, expected);
}

TEST(CellText, ReadingRules) {
  // Each case reads its lines into a fresh label with edges 10, 10, 90, 40, so a refused key shows
  // as the construction value: 90 for Right, 10 for FontSize, 8 for GridSpace. In the FontName
  // case 30 letters and the first byte of a two-byte character make 31, so the cut falls back to
  // 30.
  struct Case {
    const char* name;
    std::string lines;
    std::function<void(const TBase_Frame&)> check;
  } cases[] = {
      {"indents", Lines({"IndentH=5", "IndentW=8"}),
       [](const TBase_Frame& c) { EXPECT_EQ(c.IndentH, 5); EXPECT_EQ(c.IndentW, 8); }},
      {"AllowEdit with any value", Lines({"AllowEdit=False"}), [](const TBase_Frame& c) { EXPECT_TRUE(c.AllowEdit); }},
      {"NoPrint with any value", Lines({"NoPrint=no"}), [](const TBase_Frame& c) { EXPECT_TRUE(c.NoPrint); }},
      {"Stretch lower case clears", Lines({"Stretch=True", "Stretch=true"}),
       [](const TBase_Frame& c) { EXPECT_FALSE(c.Stretch); }},
      {"FontSize 3 refused", Lines({"FontSize=3"}), [](const TBase_Frame& c) { EXPECT_EQ(c.FontSize, 10); }},
      {"FontSize 4 taken", Lines({"FontSize=4"}), [](const TBase_Frame& c) { EXPECT_EQ(c.FontSize, 4); }},
      {"FontSize letters refused", Lines({"FontSize=abc"}), [](const TBase_Frame& c) { EXPECT_EQ(c.FontSize, 10); }},
      {"FontSize 20000 bounded (a paint of it took seconds)", Lines({"FontSize=20000"}),
       [](const TBase_Frame& c) { EXPECT_EQ(c.FontSize, kMaxFontPoints); }},
      {"FontName cut to a face name's 31 bytes, no character split", G(Lines({"FontName=" + std::string(30, 'a') + "宋体"})),
       [](const TBase_Frame& c) { EXPECT_EQ(c.FontName, std::string(30, 'a')); }},
      {"Right 0 and Bottom -5 refused, Left 0 taken", Lines({"Left=0", "Right=0", "Bottom=-5"}),
       [](const TBase_Frame& c) {
         // Left 0 is a valid edge, while Right must be above 0. Width is worked out again from the
         // edges: 90 - 0 = 90, where the new label had 80.
         EXPECT_EQ(c.Left, 0);
         EXPECT_EQ(c.Right, 90);
         EXPECT_EQ(c.Bottom, 40);
         EXPECT_EQ(c.Width, 90);
       }},
      {"letters as Left give 0, as Right are refused", Lines({"Left=x", "Right=y"}),
       [](const TBase_Frame& c) { EXPECT_EQ(c.Left, 0); EXPECT_EQ(c.Right, 90); }},
      {"bsClear leaves the style", Lines({"BackgroundStyle=bsCross", "BackgroundStyle=bsClear"}),
       [](const TBase_Frame& c) { EXPECT_EQ(c.BackgroundStyle, TBrushStyle::bsCross); }},
      {"unknown pen style is solid", Lines({"TopLineStyle=psDot", "TopLineStyle=dotted"}),
       [](const TBase_Frame& c) { EXPECT_EQ(c.TopLineStyle, TPenStyle::psSolid); }},
      {"Alias upper-cased, Chinese kept; Caption keeps its case", G(Lines({"Alias=total合计", "Caption=Total"})),
       [](const TBase_Frame& c) { EXPECT_EQ(c.Alias, G("TOTAL合计")); EXPECT_EQ(c.Caption, "Total"); }},
      {"Field upper-cased", Lines({"Field=i_sum"}), [](const TBase_Frame& c) { EXPECT_EQ(c.Field, "I_SUM"); }},
      {"FontStyles add; other values add nothing",
       Lines({"FontStyles=fsBold", "FontStyles=fsItalic", "FontStyles=bold"}),
       [](const TBase_Frame& c) { EXPECT_EQ(c.FontStyles, fsBold | fsItalic); }},
      {"Dot letters give 0, any value taken", Lines({"Dot=-2", "TabOrder=-1", "Dot=x"}),
       [](const TBase_Frame& c) { EXPECT_EQ(c.Dot, 0); EXPECT_EQ(c.TabOrder, -1); }},
      {"line widths need > 0", Lines({"LeftLineWidth=2", "LeftLineWidth=0", "RightLineWidth=-1"}),
       [](const TBase_Frame& c) { EXPECT_EQ(c.LeftLineWidth, 2); EXPECT_EQ(c.RightLineWidth, 0); }},
      {"grid lengths need > 0", Lines({"GridSpace=0", "GridTitleHeight=-3", "GridLineWidth=3"}),
       [](const TBase_Frame& c) {
         EXPECT_EQ(c.GridSpace, 8);
         EXPECT_EQ(c.GridTitleHeight, 12);
         EXPECT_EQ(c.GridLineWidth, 3);
       }},
      {"Number as a C number", Lines({"Number=1.5e3xyz"}), [](const TBase_Frame& c) { EXPECT_EQ(c.Number, 1500); }},
      {"the closing name in lower case is a key", Lines({"unitend=End", "Top=20"}),
       [](const TBase_Frame& c) { EXPECT_EQ(c.Top, 20); }},
      {"the block ends at UnitEnd", Lines({"Top=20", "UnitEnd=End", "Top=30"}),
       [](const TBase_Frame& c) { EXPECT_EQ(c.Top, 20); }},
      {"a block cut short keeps what was read", "Top=20\r\nBottom=60\r\nRight=1",
       [](const TBase_Frame& c) { EXPECT_EQ(c.Bottom, 60); EXPECT_EQ(c.Right, 1); EXPECT_EQ(c.Height, 40); }},
      {"boxes at the int range are clamped to a million pixels",
       Lines({"Left=2147483647", "Top=2147483647", "Right=2147483647", "Bottom=2147483647"}),
       [](const TBase_Frame& c) {
         // Each edge is clamped by itself, so Top and Bottom meet at the limit and Height becomes
         // 1000000 - 1000000 = 0, not a negative number.
         EXPECT_EQ(c.Left, 1000000);
         EXPECT_EQ(c.Right, 1000000);
         EXPECT_EQ(c.Bottom, 1000000);
         EXPECT_EQ(c.Height, 0);
       }},
      {"pen widths are clamped to 1000, spacings and indents to a million",
       Lines({"LeftLineWidth=2147483647", "GridLineWidth=99999", "GridSpace=2147483647", "IndentW=2147483647",
              "EditWidth=2147483647"}),
       [](const TBase_Frame& c) {
         EXPECT_EQ(c.LeftLineWidth, 1000);
         EXPECT_EQ(c.GridLineWidth, 1000);
         EXPECT_EQ(c.GridSpace, 1000000);
         EXPECT_EQ(c.IndentW, 1000000);
         EXPECT_EQ(c.EditWidth, 1000000);
       }},
      {"a number beyond the double range is absent", Lines({"Number=2.5", "Number=1e400"}),
       [](const TBase_Frame& c) { EXPECT_EQ(c.Number, 2.5); }},
      {"unknown names and UnitName are skipped", G(Lines({"Colour=5", "UnitName=位图", "Top=15"})),
       [](const TBase_Frame& c) { EXPECT_EQ(c.Top, 15); EXPECT_EQ(c.UnitName, G("标签")); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TMLabel c(G("标签"), nullptr, 10, 10, 90, 40);
    ReadInto(c, k.lines);
    k.check(c);
  }
}

TEST(CellText, InactiveCellsAndLineBreaksInValues) {
  for (const char* kind : {"标签", "位图", "栅格"}) {
    auto c = CreateCell(G(kind), nullptr, 0, 0, 100, 100);
    c->Inactive = true;
    TMemoryStream s;
    // An inactive cell returns false and leaves the stream empty, without even a UnitName line.
    EXPECT_FALSE(c->WriteTo(&s));
    EXPECT_TRUE(s.Bytes().empty());
  }
  // A multi-line text cannot break the line format: its breaks become blanks.
  TMLabel c(G("标签"), nullptr, 0, 0, 100, 100);
  // CR LF counts as one break and gives one blank, as do a lone LF and a lone CR.
  c.InputText = "one\r\ntwo\nthree\rfour";
  // Written as it is, this caption would put a line of its own, Top=999, into the block and move
  // the cell on reading.
  c.Caption = "a\nTop=999";
  auto back = ReadCell(Block(c));
  EXPECT_EQ(back->InputText, "one two three four");
  EXPECT_EQ(back->Caption, "a Top=999");
  EXPECT_EQ(back->Top, 0);
}

// ---------------------------------------------------------------- grid keys

TEST(GridText, ColumnKeysAndTheirReader) {
  // ItemCol selects the column that the following keys fill. The same name, such as Alias,
  // therefore means the cell before the first ItemCol line and a column after it, which makes the
  // order of lines part of the format.
  TMGrid g(G("栅格"), nullptr, 0, 0, 200, 100);
  // Base keys before the first ItemCol reach the base reader: Width there is no column key.
  ReadInto(g, Lines({"Left=5", "Width=120", "RowHeight=30", "ItemCol=2", "AllowEdit=True", "NoPrint=x",
                     "Alias=qty", "Width=50", "FontStyles=fsItalic", "FontStyles=fsStrike", "Left=70",
                     "Dot=abc", "Att=1", "ItemCol=-1", "Width=60", "ItemCol=0", "Field=I_NO"}));
  EXPECT_EQ(g.Left, 5);  // the Left after an ItemCol does not move the cell
  EXPECT_EQ(g.RowHeight, 30);
  for (const GridItemContent& c : g.Columns) EXPECT_NE(c.Width, 120);
  const GridItemContent& c2 = g.Columns[2];
  EXPECT_FALSE(c2.AllowEdit);  // the key makes the column read-only, whatever its value
  EXPECT_TRUE(c2.NoPrint);
  EXPECT_EQ(c2.Alias, "qty");
  EXPECT_EQ(c2.Width, 60);  // ItemCol=-1 keeps column 2
  EXPECT_EQ(c2.FontStyles, fsItalic);
  EXPECT_EQ(c2.Dot, 0);
  EXPECT_EQ(c2.Att, 1);
  EXPECT_EQ(g.Columns[0].Field, "I_NO");
  EXPECT_EQ(g.SelCol, 0);
  // Font sizes and face names of columns are bounded as a cell's are.
  ReadInto(g, Lines({"ItemCol=1", "FontSize=20000", "FontName=" + std::string(100, 'f')}));
  EXPECT_EQ(g.Columns[1].FontSize, kMaxFontPoints);
  EXPECT_EQ(g.Columns[1].FontName, std::string(kMaxFaceNameBytes, 'f'));
}

TEST(GridText, OutOfRangeColumnsAndRowHeightsAreRefused) {
  TMGrid g(G("栅格"), nullptr, 0, 0, 200, 100);
  ReadInto(g, Lines({"ItemCol=1", "Width=33", "ItemCol=50", "Width=44", "Alias=X", "ItemCol=9999999",
                     "Width=55", "ItemCol=3", "Width=66", "RowHeight=0", "RowHeight=-4"}));
  // Columns run from 0 to 49, so ItemCol=50 selects none, and the Width and Alias after it are
  // dropped. They must not fall to column 1, the last valid one, although ItemCol=-1 in the test
  // above does keep the current column.
  EXPECT_EQ(g.Columns[1].Width, 33);
  EXPECT_EQ(g.Columns[3].Width, 66);
  for (int c : {0, 2, 4, 49}) EXPECT_EQ(g.Columns[c].Width, 80);
  for (const GridItemContent& c : g.Columns) EXPECT_NE(c.Alias, "X");
  EXPECT_EQ(g.RowHeight, 25);
  // Height 100 divided by the unchanged row height of 25.
  EXPECT_EQ(g.GetFitRowCount(), 4);
  // Widths and heights at the int maximum are clamped: sums of columns stay in range.
  ReadInto(g, Lines({"RowHeight=2147483647", "ItemCol=0", "Width=2147483647", "ItemCol=1", "Width=2147483647"}));
  // Even all 50 columns at this limit add up to 50000000, well inside the int range.
  EXPECT_EQ(g.RowHeight, 1000000);
  EXPECT_EQ(g.Columns[0].Width, 1000000);
  EXPECT_EQ(g.Columns[1].Width, 1000000);
}

TEST(GridText, OnlyFittingColumnsAreWritten) {
  TMGrid g(G("栅格"), nullptr, 0, 0, 250, 100);  // three columns of 80 fit
  // Column 3 would need 4 * 80 = 320 of the 250, so its alias is lost when the grid is written.
  g.Columns[3].Alias = "D";
  g.Columns[1].Alias = "B";
  const std::string b = Block(g);
  // A fitting column gets its ItemCol line even when all its values are defaults, as columns 0 and
  // 2 do.
  EXPECT_NE(b.find("RowHeight=25\r\nItemCol=0\r\nItemCol=1\r\nAlias=B\r\nItemCol=2\r\n"), std::string::npos);
  EXPECT_EQ(b.find("ItemCol=3"), std::string::npos);
  auto back = ReadCell(b);
  auto* g2 = dynamic_cast<TMGrid*>(back.get());
  ASSERT_TRUE(g2);
  EXPECT_EQ(g2->Columns[1].Alias, "B");
  EXPECT_EQ(g2->Columns[3].Alias, "");
  // A grid without column keys: 50 columns of width 80, editable text columns.
  for (const GridItemContent& c : g2->Columns) {
    if (&c == &g2->Columns[1]) continue;
    EXPECT_EQ(c.Width, 80);
    EXPECT_TRUE(c.AllowEdit);
    EXPECT_EQ(c.Att, 0);
  }
}

// ---------------------------------------------------------------- picture data

std::string PictureOf(int w, int h) {
  // Red grows by 40 per column and green by 30 per row, so no two pixels of a picture are alike
  // and a swapped row or column changes the bytes. The sizes used here keep both below 256: 3 * 40
  // = 120 and 6 * 30 = 180.
  TBitmap b(w, h, clWhite);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, RGBColor(x * 40, y * 30, 200));
  return b.SaveToBmpBytes();
}

std::string Hex(const std::string& bytes, bool upper) {
  static const char* lower = "0123456789abcdef";
  static const char* upperDigits = "0123456789ABCDEF";
  const char* d = upper ? upperDigits : lower;
  std::string out;
  // unsigned char keeps the shifted value in 0 to 15: byte 0xAB gives the digits a and b. With a
  // signed char a byte above 127 would index before the table.
  for (unsigned char c : bytes) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}

TEST(PictureText, DataLinesOf41Bytes) {
  // One pixel takes 3 bytes, padded to 4 per row, so the file has 54 + 7 * 4 = 82 bytes.
  const std::string bmp = PictureOf(1, 7);
  ASSERT_EQ(bmp.size(), 82u);  // a multiple of 41: ends with an empty line
  TMBitmap c(G("位图"), nullptr, 0, 0, 10, 10);
  ASSERT_TRUE(c.LoadPictureBytes(bmp));
  const std::string b = Block(c);
  // The writer ends the line after each 41 bytes and once more after the last byte; with 82 bytes
  // both fall together and leave the empty line.
  const std::string data = "DATA=82\r\n" + Hex(bmp.substr(0, 41), false) + "\r\n" + Hex(bmp.substr(41), false) +
                           "\r\n\r\n";
  // Guards the subtraction below: sizes are unsigned, and with a block shorter than the data the
  // start position would wrap to a huge number.
  ASSERT_GE(b.size(), data.size());
  EXPECT_EQ(b.substr(b.size() - data.size()), data);

  const std::string bmp2 = PictureOf(2, 2);  // 54 + 2 * 8 = 70 bytes: 41 + 29, no empty line
  ASSERT_EQ(bmp2.size(), 70u);
  TMBitmap c2(G("位图"), nullptr, 0, 0, 10, 10);
  ASSERT_TRUE(c2.LoadPictureBytes(bmp2));
  const std::string b2 = Block(c2);
  EXPECT_EQ(b2.substr(b2.find("DATA=")),
            "DATA=70\r\n" + Hex(bmp2.substr(0, 41), false) + "\r\n" + Hex(bmp2.substr(41), false) + "\r\n");
}

TEST(PictureText, DigitsInAnyCaseAndAnyLineLength) {
  const std::string bmp = PictureOf(4, 3);
  const std::string head = "DATA=" + IntToStr(static_cast<int64_t>(bmp.size())) + "\r\n";
  std::string split = Hex(bmp, false);
  split.insert(1, "\r\n");  // a line break between the two digits of a byte
  // By now 1 digit, the two characters of the first break and 47 more digits stand before place
  // 50, so this lone LF falls after 48 digits, between two bytes.
  split.insert(50, "\n");
  // The first two forms put all 90 bytes on one line, far beyond the 41 the writer uses. The count
  // after DATA= is of bytes, not of digits or line breaks.
  for (const std::string& digits : {Hex(bmp, true), Hex(bmp, false), split}) {
    TMBitmap c(G("位图"), nullptr, 0, 0, 10, 10);
    ReadInto(c, head + digits + "\r\nTop=7\r\nUnitEnd=End\r\n");
    EXPECT_EQ(c.PictureBytes(), bmp);
    EXPECT_EQ(c.Top, 7);  // the next line is read as the next key
  }
}

TEST(PictureText, CountsAreNotTrusted) {
  const std::string bmp = PictureOf(4, 3);
  struct Case {
    const char* name;
    std::string lines;
    bool picture;
  } cases[] = {
      {"zero count", "DATA=0\r\nTop=7\r\n", false},
      {"letters", "DATA=abc\r\nTop=7\r\n", false},
      {"negative", "DATA=-5\r\nTop=7\r\n", false},
      {"ends inside the digits", "DATA=" + IntToStr(static_cast<int64_t>(bmp.size())) + "\r\n" +
                                     Hex(bmp, false).substr(0, 60),
       false},
      // the digits the stream holds are read, and they are a whole picture
      {"a huge count on a short stream", "DATA=2147483647\r\n" + Hex(bmp, false), true},
      {"digits that are no BMP", "DATA=4\r\n00112233\r\nTop=7\r\n", false},
      {"non-hexadecimal characters", "DATA=3\r\nzz!!??\r\nTop=7\r\n", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TMBitmap c(G("位图"), nullptr, 0, 0, 10, 10);
    ReadInto(c, k.lines);
    // The stream cut after 60 digits holds 30 bytes, fewer than the 54 of the BMP headers, so no
    // picture results. Behind the huge count all 90 bytes are there, and they make one.
    EXPECT_EQ(c.HasPicture(), k.picture);
    // Where a Top line follows the DATA lines it must still be read: a bad count or bad digits may
    // not cost the keys after them.
    if (k.lines.find("Top=7") != std::string::npos) {
      EXPECT_EQ(c.Top, 7);
    }
    // Without a picture no DATA line is written.
    EXPECT_EQ(Block(c).find("DATA=") != std::string::npos, k.picture);
  }
}

// Every box, width and spacing key at the ends of the int range: reading
// clamps them, so painting each kind (on a real bitmap) and writing it back
// make no sum beyond the int range (the sanitizer build checks).
TEST(CellText, ExtremeBoxesPaintAndWriteBack) {
  const char* keys[] = {"Left", "Top", "Right", "Bottom", "EditWidth", "IndentW", "IndentH", "LeftLineWidth",
                        "RightLineWidth", "TopLineWidth", "BottomLineWidth", "Incline1LineWidth",
                        "Incline2LineWidth", "GridLineWidth", "GridSpace", "GridTitleHeight", "RowHeight",
                        "ItemCol", "Width", "Number"};
  // The two ends of the int range, a number too large for a double, and 999999, which lies just
  // below the limit for edges.
  for (const char* value : {"-2147483648", "2147483647", "1e400", "999999"}) {
    for (const char* kind : {"标签", "竖标签", "形状", "位图", "栅格框", "栅格帽", "栅格", "大写金额", "备注"}) {
      SCOPED_TRACE(testing::Message() << kind << " " << value);
      // The page is declared before the cells that are given its canvas, so it is destroyed after
      // them.
      TBitmap page(300, 200);
      std::unique_ptr<TBase_Frame> c = CreateCell(G(kind), &page.Canvas(), 10, 10, 90, 40);
      ASSERT_NE(c, nullptr);
      std::string lines;
      for (const char* key : keys) lines += std::string(key) + "=" + value + "\r\n";
      ReadInto(*c, lines);
      for (int v : {c->Left, c->Top, c->Right, c->Bottom}) EXPECT_LE(std::abs(v), 1000000);
      c->Paint();
      c->PaintPlain();
      const std::unique_ptr<TBase_Frame> back = ReadCell(Block(*c), &page.Canvas());
      ASSERT_NE(back, nullptr);
      // Clamped values must be stable: reading them again may not clamp or refuse them a second
      // time.
      EXPECT_EQ(Block(*back), Block(*c));
    }
  }
}

TEST(CellText, RandomTextNeverBreaksAReader) {
  std::mt19937 rng(20240611);
  const std::vector<std::string> keys = {"Left",     "Right",      "FontSize", "DATA",    "ItemCol", "RowHeight",
                                         "Width",    "Dot",        "Att",      "Number",  "UnitEnd", "FontStyles",
                                         "GridSpace", "Alias",     "Formula",  "BackgroundStyle"};
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int lines = static_cast<int>(rng() % 20);
    for (int i = 0; i < lines; ++i) {
      // About one line in three is raw bytes; the rest have a known key with a value of up to 11
      // characters, which gets further into the readers.
      if (rng() % 3 == 0) {
        const int n = static_cast<int>(rng() % 30);
        for (int j = 0; j < n; ++j) text.push_back(static_cast<char>(rng() % 256));
      } else {
        text += keys[rng() % keys.size()] + "=";
        const int n = static_cast<int>(rng() % 12);
        // The literal has 21 characters and its closing NUL is the 22nd, so a value can hold a NUL
        // byte as well as line breaks and = signs.
        for (int j = 0; j < n; ++j) text.push_back("0123456789-abcdef=\r\n,"[rng() % 22]);
      }
      // About half the lines get no line end here, so their text can run into the next one.
      if (rng() % 2) text += "\r\n";
    }
    for (const char* kind : {"标签", "位图", "栅格", "栅格帽", "竖标签"}) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", " << kind);
      auto c = CreateCell(G(kind), nullptr, 0, 0, 100, 100);
      ReadInto(*c, text);
      // What was read is written as a block that reads back the same.
      const std::string written = Block(*c);
      // The first reading may refuse or clamp much of the text, so the block is compared with its
      // own second writing and not with the text. The copy starts from other edges than the
      // original, 10, 10, 90, 40 in place of 0, 0, 100, 100, so all four must come from the block.
      const std::unique_ptr<TBase_Frame> back = ReadCell(written);
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(Block(*back), written);
    }
  }
}

}  // namespace
}  // namespace quillo::testing_cells
