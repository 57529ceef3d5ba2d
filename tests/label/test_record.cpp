// The object record: exact keys of a fresh object, write-read-write byte
// identity for every kind with every property set, keys in any order, the
// read rules of single keys and truncated records.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "label/Blabel.h"
#include "label/Bline.h"
#include "label/Bshape.h"
#include "label/Unitkinds.h"
#include "platform/base/text.h"

namespace quillo {
namespace {

// Turns objects into their text record and back, and compares bytes or fields. A record is a run
// of key=value lines ending in \r\n: this function produces it, Lines and Join take it apart and
// rebuild it, and Read feeds it to an object made by Fresh. Values equal to the defaults are
// mostly left out, so a fresh object is short, and a key that goes unread shows up as a difference
// only if its value was not the default. That is why SetEveryBaseProperty picks unusual values.
std::string Written(TBaseUnit& u) {
  TMemoryStream s;
  EXPECT_TRUE(u.WriteUnit(&s));
  return s.Bytes();
}

// Expects each line to be terminated, the last one included. Join puts the terminators back, so
// splitting and joining gives the same bytes.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> out;
  size_t p = 0;
  while (p < bytes.size()) {
    const size_t e = bytes.find("\r\n", p);
    out.push_back(bytes.substr(p, e - p));
    p = e + 2;
  }
  return out;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// Reads a record the way the containers do: the UnitName line is theirs, the
// object reads the rest.
void Read(TBaseUnit& u, const std::string& bytes) {
  std::string body = bytes;
  // The prefix test leaves records without a UnitName line as they are, so tests can pass bare
  // keys.
  if (body.rfind("UnitName=", 0) == 0) body.erase(0, body.find("\r\n") + 2);
  TMemoryStream s(body);
  u.ReadUnit(&s);
}

// A fresh object as the file reader creates it (placed at (10, 10)).
std::unique_ptr<TBaseUnit> Fresh(const char* kindUtf8, int shapeType = 10) {
  const std::string kind = G(kindUtf8);
  if (kind == G("标签")) return CreateUnit(kind, nullptr, 10, 10, 90, 40);
  // The default type 10 differs from the types the round-trip test stores, so the Shape key must
  // really be read for the second write to match.
  return CreateUnit(kind, nullptr, 10, 10, 60, 60, shapeType);
}

void SetEveryBaseProperty(TBaseUnit& u) {
  // Negative edges stand for an object over the label's left and top border.
  u.SetBounds(-4, -2, 150, 77);
  u.Align = 2;
  u.Caption = G("品名 No.1");
  u.AllowEdit = u.NoPrint = u.blSeries = u.OrientDown = u.Stretch = true;
  u.EditWidth = 40;
  u.IndentW = 8;
  u.IndentH = 3;
  u.FontName = G("黑体");
  u.FontSize = 3;
  u.FontColor = 255;
  u.FontStyles = fsBold | fsItalic | fsUnderline;
  // The six widths become 1 to 6. Equal values would hide a reader that mixes up two edges.
  int w = 1;
  for (int* p : {&u.LeftLineWidth, &u.RightLineWidth, &u.TopLineWidth, &u.BottomLineWidth, &u.Incline1LineWidth,
                 &u.Incline2LineWidth})
    *p = w++;
  TColor c = 0x102030;
  for (TColor* p : {&u.LeftLineColor, &u.RightLineColor, &u.TopLineColor, &u.BottomLineColor,
                    &u.Incline1LineColor, &u.Incline2LineColor})
    *p = c += 0x010101;
  // Starts at 1 because 0 is solid, the default; the six lines thus cover each other style up to
  // inside-frame.
  int st = 1;
  for (int* p : {&u.LeftLineStyle, &u.RightLineStyle, &u.TopLineStyle, &u.BottomLineStyle, &u.Incline1LineStyle,
                 &u.Incline2LineStyle})
    *p = st++;
  u.BackgroundColor = 0x00FF00;
  u.BackgroundStyle = bgDiagCross;
  u.GridLineWidth = 2;
  u.GridSpace = 12;
  u.GridColor1 = 1;
  u.GridColor2 = 2;
  u.GridColor3 = 0x80000005;  // a colour with the high bit set survives too
  u.Att = 1010;
  u.InputText = "12.5";
  u.Formula = "SYS=OPERATOR,A=1";
  u.Format = G("千分位[1,234.56]");
  u.Field = "PRICE";
  u.Alias = "P1";
  u.Number = 1234.5678;
  u.Dot = 9;
  u.TabOrder = 7;
}

TEST(ObjectRecord, FreshTextObjectWritesOnlyTheAlwaysKeys) {
  auto u = Fresh("标签");
  const std::vector<std::string> expected = {
      G("UnitName=标签"), "Left=10", "Top=10", "Right=90", "Bottom=40", "Align=0", G("Caption=文字")};
  // Compares order as well as content. The font size of 10, for instance, is a default and gets no
  // key.
  EXPECT_EQ(Lines(Written(*u)), expected);
}

TEST(ObjectRecord, ExampleFramedText) {
  TBLabel u(G("标签"), nullptr, 8, 6, 160, 36);
  u.Align = 1;
  u.Caption = G("品名");
  u.FontSize = 12;
  u.FontStyles = fsBold;
  // The borders' colours and styles stay at their defaults, so only the widths appear in the
  // expected record.
  u.LeftLineWidth = u.RightLineWidth = u.TopLineWidth = u.BottomLineWidth = 1;
  const std::vector<std::string> expected = {
      G("UnitName=标签"), "Left=8",           "Top=6",          "Right=160",     "Bottom=36",
      "Align=1",          G("Caption=品名"),  "FontSize=12",    "FontStyles=fsBold",
      "LeftLineWidth=1",  "RightLineWidth=1", "TopLineWidth=1", "BottomLineWidth=1"};
  EXPECT_EQ(Lines(Written(u)), expected);
}

TEST(ObjectRecord, WriteReadWriteIsIdenticalForEveryKind) {
  struct Case {
    const char* kind;
    int shapeType;
    std::function<void(TBaseUnit&)> own;
  } cases[] = {
      {"标签", 0, [](TBaseUnit&) {}},
      {"形状", 5,
       [](TBaseUnit& u) {
         auto& s = static_cast<TBShape&>(u);
         s.ShapeType = 7;  // an unknown type is kept
         s.LineWidth = 4;
         s.LineColor = 0x123456;
         s.LineStyle = lsInsideFrame;
       }},
      {"直线", 0,
       [](TBaseUnit& u) {
         auto& l = static_cast<TBLine&>(u);
         l.Direction = false;
         l.LineWidth = 3;
         l.LineColor = 0x654321;
         l.LineStyle = lsClear;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto a = Fresh(c.kind, c.shapeType);
    SetEveryBaseProperty(*a);
    // Runs after the base properties because SetBounds can flip a line's Direction, and the value
    // set here has to be the final one.
    c.own(*a);
    const std::string first = Written(*a);
    auto b = Fresh(c.kind);
    Read(*b, first);
    // The second write can match only if b took over each stored value, since b started from
    // defaults.
    EXPECT_EQ(Written(*b), first);

    // The same keys in reverse order read back to the same object.
    std::vector<std::string> lines = Lines(first);
    // The first line stays in place because Read strips UnitName only at the front. For a line
    // object, blLine now comes before the edges, so reading the edges must not flip the direction
    // again.
    std::reverse(lines.begin() + 1, lines.end());
    auto r = Fresh(c.kind);
    Read(*r, Join(lines));
    EXPECT_EQ(Written(*r), first);
  }
}

TEST(ObjectRecord, ShapeAndLineKeys) {
  TBShape s(G("形状"), nullptr, 0, 0, 50, 50, 2);
  auto lines = Lines(Written(s));
  const std::vector<std::string> shapeTail = {"Shape=2", "LineColor=0", "LineWidth=1", "LineStyle=psSolid"};
  EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()), shapeTail);

  TBLine l(G("直线"), nullptr, 0, 0, 50, 50);
  lines = Lines(Written(l));
  // The default direction writes no blLine key, which leaves LineStyle as the last line.
  EXPECT_EQ(lines.back(), "LineStyle=psSolid");
  // Dragged by its right handle across the left edge: the other diagonal.
  l.SetBounds(0, 0, -20, 50);
  EXPECT_FALSE(l.Direction);
  EXPECT_EQ(Lines(Written(l)).back(), "blLine=False");
  l.SetBounds(-20, 0, -40, 50);  // and back
  EXPECT_TRUE(l.Direction);
  // Mirroring on both axes maps the diagonal onto itself, so the two flips cancel out.
  l.SetBounds(50, 50, 0, 0);  // across in both directions: kept
  EXPECT_TRUE(l.Direction);
  TBLine m(G("直线"), nullptr, 0, 0, 50, 50);
  Read(m, "blLine=whatever\r\nLineStyle=psBogus\r\nLineWidth=x\r\nUnitEnd=End\r\n");
  EXPECT_FALSE(m.Direction);
  EXPECT_EQ(m.LineStyle, lsSolid);
  // An unreadable number counts as 0 and replaces the default width of 1, whereas an unknown style
  // name leaves the style solid.
  EXPECT_EQ(m.LineWidth, 0);
}

TEST(ObjectRecord, ReadRulesOfSingleKeys) {
  struct Case {
    const char* lines;
    std::function<void(const TBaseUnit&)> check;
  } cases[] = {
      // An object over the label's left or top edge comes back where it was.
      {"Left=-5\r\nTop=-3", [](const TBaseUnit& u) { EXPECT_EQ((TRect{u.Left, u.Top}), (TRect{-5, -3})); }},
      {"Left=abc", [](const TBaseUnit& u) { EXPECT_EQ(u.Left, 0); }},
      {"Right=abc\r\nBottom=0", [](const TBaseUnit& u) { EXPECT_EQ((TRect{u.Right, u.Bottom}), (TRect{90, 40})); }},
      // The smallest size FontSizeUpDown reaches survives; below it is refused.
      {"FontSize=3", [](const TBaseUnit& u) { EXPECT_EQ(u.FontSize, 3); }},
      {"FontSize=2", [](const TBaseUnit& u) { EXPECT_EQ(u.FontSize, 10); }},
      {"IndentW=8", [](const TBaseUnit& u) { EXPECT_EQ(u.IndentW, 8); }},
      {"IndentW=-1", [](const TBaseUnit& u) { EXPECT_EQ(u.IndentW, 0); }},
      {"BackgroundStyle=bsClear", [](const TBaseUnit& u) { EXPECT_EQ(u.BackgroundStyle, bgClear); }},
      {"BackgroundStyle=bsCross\r\nBackgroundStyle=nonsense",
       [](const TBaseUnit& u) { EXPECT_EQ(u.BackgroundStyle, bgCross); }},
      {"Stretch=True\r\nStretch=False", [](const TBaseUnit& u) { EXPECT_FALSE(u.Stretch); }},
      {"AllowEdit=False", [](const TBaseUnit& u) { EXPECT_TRUE(u.AllowEdit); }},
      {"Dot=9", [](const TBaseUnit& u) { EXPECT_EQ(u.Dot, 9); }},
      {"FontStyles=fsBold\r\nFontStyles=fsItalic\r\nFontStyles=fsStrikeOut",
       [](const TBaseUnit& u) { EXPECT_EQ(u.FontStyles, TFontStyles(fsBold | fsItalic)); }},
      {"LeftLineWidth=0\r\nTopLineStyle=psInsideFrame\r\nRightLineStyle=dash",
       [](const TBaseUnit& u) {
         EXPECT_EQ(u.LeftLineWidth, 0);
         EXPECT_EQ(u.TopLineStyle, lsInsideFrame);
         // Style names in the record carry the ps prefix, so plain "dash" is unknown and changes
         // nothing.
         EXPECT_EQ(u.RightLineStyle, lsSolid);
       }},
      {"Number=1.5e3x\r\nFontColor=-2147483643",
       [](const TBaseUnit& u) {
         // The number is read as far as it makes sense, 1.5e3 = 1500, and the trailing x is
         // ignored.
         EXPECT_EQ(u.Number, 1500);
         // Colours are unsigned 32-bit values: -2147483643 + 4294967296 = 2147483653, which is
         // 0x80000005.
         EXPECT_EQ(u.FontColor, 0x80000005u);
       }},
      {"Caption=a=b\r\nUnknown=1\r\nUnitName=x",
       [](const TBaseUnit& u) { EXPECT_EQ(u.Caption, "a=b"); }},
      // Edges in any order, normalised once at the end.
      {"Right=5\r\nLeft=50\r\nBottom=5\r\nTop=30",
       [](const TBaseUnit& u) {
         EXPECT_EQ((TRect{u.Left, u.Top, u.Right, u.Bottom}), (TRect{5, 5, 50, 30}));
         EXPECT_EQ(u.Width, 45);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    auto u = Fresh("标签");
    // Reading must stop at UnitEnd. If it went on, the Left=77 behind it would spoil the cases
    // that check the left edge.
    Read(*u, std::string(c.lines) + "\r\nUnitEnd=End\r\nLeft=77\r\n");
    c.check(*u);
  }
}

TEST(ObjectRecord, TruncatedStreamKeepsWhatWasRead) {
  auto a = Fresh("标签");
  SetEveryBaseProperty(*a);
  const std::string full = Written(*a);
  const size_t cut = full.find("FontColor=");
  // Without this guard a missing key would make cut + 12 wrap around to a tiny length, and the
  // checks below would fail for a misleading reason.
  ASSERT_NE(cut, std::string::npos);
  auto b = Fresh("标签");
  // "FontColor=" is 10 bytes, so 12 keep two digits of the value: the unfinished last line is
  // still applied, as 25.
  Read(*b, full.substr(0, cut + 12));  // cut inside the FontColor value "255"
  EXPECT_EQ((TRect{b->Left, b->Top, b->Right, b->Bottom}), (TRect{-4, -2, 150, 77}));
  EXPECT_EQ(b->FontName, G("黑体"));
  EXPECT_EQ(b->FontColor, 25u);
  // This key and Field come after the cut in the record, so both keep their defaults.
  EXPECT_EQ(b->LeftLineWidth, 0);
  EXPECT_EQ(b->Field, "");
  // A stream cut in the middle of a double-byte character does not break the reader.
  auto c = Fresh("标签");
  const std::string cap = G("Caption=品");
  // The character takes two bytes in GBK; dropping the last one leaves a lone lead byte, which
  // must end up in the caption unchanged.
  Read(*c, cap.substr(0, cap.size() - 1));
  EXPECT_EQ(c->Caption, cap.substr(8, 1));
}

TEST(ObjectRecord, DeletedObjectsWriteNothingAndTextsStayOnOneLine) {
  for (const char* kind : {"标签", "形状", "直线"}) {
    auto u = Fresh(kind);
    u->Deleted = true;
    TMemoryStream s;
    EXPECT_FALSE(u->WriteUnit(&s)) << kind;
    EXPECT_FALSE(u->WriteUnitClip(&s)) << kind;
    // Both writers share the stream, so a size of 0 covers the plain record and the clipboard one.
    EXPECT_EQ(s.Size(), 0) << kind;
  }
  auto u = Fresh("标签");
  u->Caption = "a\r\nb\rc\nd";
  u->Field = "x\n";
  const auto lines = Lines(Written(*u));
  // A raw line break would start a new line in the record and be read as another key. The pair
  // \r\n turns into one space, not two; index 6 is the caption, after UnitName, four edges and
  // Align.
  EXPECT_EQ(lines[6], "Caption=a b c d");
  EXPECT_EQ(lines.back(), "Field=x ");
}

}  // namespace
}  // namespace quillo
