// Text, shape and line objects drawn on the fixed-metric recording canvas:
// aligned, stretched and vertical text layouts, GBK character walks, series
// printing, box fitting, and the figures of shapes and lines.
#include <gtest/gtest.h>

#include "label/Blabel.h"
#include "label/Bline.h"
#include "label/Bshape.h"
#include "platform/base/text.h"

namespace quillo {
namespace {

// Paints label objects onto a canvas whose drawing calls are recorded, then compares the recorded
// operations with expected positions; for texts these are worked out from the same canvas's
// measurements, so no glyph size is written into the tests. A test sets an object's fields, calls
// Paint or PrintTo, and empties the record before the next drawing, because leftovers would be
// counted with it. Paint uses the canvas given to the constructor, while PrintTo is handed one, so
// the printing tests construct their objects with a null canvas. Setters used in editing are
// checked separately, since they refuse an unselected object.
struct Recorded {
  TRecordingTarget target;
  TCanvas canvas;
  explicit Recorded(int ppi = 96) : canvas(ppi) { canvas.Bind(&target); }
  ~Recorded() { canvas.Unbind(); }
  // Clears the whole record, not just the texts it returns: fills and lines drawn in the same pass
  // are gone afterwards. Use Take when those matter.
  std::vector<TRecordingTarget::Op> Texts() {
    std::vector<TRecordingTarget::Op> out;
    for (const auto& op : target.Ops)
      if (op.Kind == "TextOut") out.push_back(op);
    target.Ops.clear();
    return out;
  }
  std::vector<TRecordingTarget::Op> Take() {
    auto ops = target.Ops;
    target.Ops.clear();
    return ops;
  }
  // Metrics of a text in the object's font, from the target itself.
  int W(const TBaseUnit& u, const std::string& s) {
    Apply(u);
    return canvas.TextWidth(s);
  }
  int H(const TBaseUnit& u, const std::string& s) {
    Apply(u);
    return canvas.TextHeight(s);
  }
  // Leaves the object's font on the shared canvas. The escapement is reset to 0 so that a text is
  // measured lying flat, even right after a turned character was drawn.
  void Apply(const TBaseUnit& u) {
    canvas.Font.Name = u.FontName;
    canvas.Font.Style = u.FontStyles;
    canvas.Font.Escapement = 0;
    canvas.SetFontSize(u.FontSize);
  }
};

TEST(TextObject, NewObjectShowsItsCaptionLeftAlignedAndCentredVertically) {
  Recorded rec;
  TBLabel u(G("标签"), &rec.canvas, 10, 10, 90, 40);
  u.Paint();
  const auto t = rec.Texts();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].Text, G("文字"));
  EXPECT_EQ(t[0].Font.Name, G("宋体"));
  // Size 10 at 96 dots per inch is 960 / 72 = 13.33, rounded to 13; the sign is negative, as in
  // font heights that count the character without its leading.
  EXPECT_EQ(t[0].Font.Height, -MulDiv(10, 96, 72));
  EXPECT_EQ(t[0].Rect.Left, 10);
  EXPECT_EQ(t[0].Rect.Top, 10 + (30 - rec.H(u, G("文字"))) / 2);
  EXPECT_EQ(t[0].Brush.Style, TBrushStyle::bsClear);  // transparent over the clear background
  u.Deleted = true;
  u.Paint();
  // Take rather than Texts, because a deleted object must leave no operation of any kind,
  // background included.
  EXPECT_TRUE(rec.Take().empty());
}

TEST(TextObject, HorizontalAlignedLayout) {
  Recorded rec;
  struct Case {
    const char* caption;
    // 0 is left, 2 is right, and other values centre the text: 5 stands in the table to pin that
    // down for a value outside the usual three.
    int align;
    int top, bottom;
    bool wide;  // wider than the box: starts at the left edge
  } cases[] = {
      {"abc", 0, 10, 40, false}, {"abc", 2, 10, 40, false}, {"abc", 1, 10, 40, false},
      {"abc", 5, 10, 40, false}, {"abcdefghijklmnopqrstuvwxyz", 2, 10, 40, true},
      {"abc", 1, 10, 14, false},  // taller than the box: at its top
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.caption << " align " << c.align);
    TBLabel u(G("标签"), &rec.canvas, 10, c.top, 90, c.bottom);
    // Assigned directly, because SetCaption would refuse this unselected object and, on a selected
    // one, would fit the box to the text and leave no free space to align in.
    u.Caption = c.caption;
    u.Align = c.align;
    u.Paint();
    const auto t = rec.Texts();
    ASSERT_EQ(t.size(), 1u);
    const int w = rec.W(u, c.caption), h = rec.H(u, c.caption);
    int x = 10;
    if (!c.wide && c.align == 2) x = 90 - w;
    if (!c.wide && c.align != 0 && c.align != 2) x = 10 + (80 - w) / 2;
    EXPECT_EQ(t[0].Rect.Left, x);
    // With top 10 and bottom 14 the box is only 4 high, so the difference goes negative and the
    // clamp keeps the text at the box's top instead of above it.
    EXPECT_EQ(t[0].Rect.Top, c.top + std::max(0, (c.bottom - c.top - h) / 2));
  }
  // An empty caption must give no text operation at all, not one with an empty string.
  TBLabel empty(G("标签"), &rec.canvas, 10, 10, 90, 40);
  empty.Caption = "";
  empty.Paint();
  EXPECT_TRUE(rec.Texts().empty());
}

TEST(TextObject, StretchedLayoutSpreadsCharacters) {
  Recorded rec;
  struct Case {
    std::string caption;
    int right;
    std::vector<std::string> chars;
  } cases[] = {
      {"abcd", 100, {"a", "b", "c", "d"}},
      {G("中a文"), 100, {G("中"), "a", G("文")}},
      {"x", 100, {"x"}},
      {"abcdefghijklmnopqrstuvwxyz", 20, {}},  // wider than the box: gap 0
      // Lead bytes 0x81..0xA0 begin double-byte characters too.
      {"\x81\x40\x95\x61\xA0\xA1", 100, {"\x81\x40", "\x95\x61", "\xA0\xA1"}},
      // A lone lead byte at the end is one character.
      {"ab\x81", 100, {"a", "b", "\x81"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    TBLabel u(G("标签"), &rec.canvas, 0, 0, c.right, 20);
    u.Caption = c.caption;
    u.Stretch = true;
    u.Align = 2;  // not used when stretched
    u.Paint();
    const auto t = rec.Texts();
    std::vector<std::string> chars = c.chars;
    // An empty list stands for one character per byte, which holds only for captions of
    // single-byte characters.
    if (chars.empty())
      for (char ch : c.caption) chars.push_back(std::string(1, ch));
    ASSERT_EQ(t.size(), chars.size());
    const int w = rec.W(u, c.caption);
    const int n = static_cast<int>(chars.size());
    // The free width is shared among the n - 1 spaces between characters. If "abcd" measured 28,
    // the gap in a box of 100 would be 72 / 3 = 24. A single character has no space to divide by,
    // and a text too wide for its box gets 0, not a negative gap that would overlap characters.
    const int gap = n < 2 ? 0 : std::max(0, (c.right - w) / (n - 1));
    int x = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
      EXPECT_EQ(t[i].Text, chars[i]);
      EXPECT_EQ(t[i].Rect.Left, x);
      x += rec.W(u, chars[i]) + gap;
    }
  }
}

TEST(TextObject, VerticalLayoutTurnsSingleByteCharacters) {
  Recorded rec;
  const std::string caption = "AB12" + G("中文");
  struct Case {
    // 7 is an unknown value and starts at the top like 0, whereas the horizontal layout centres
    // unknown values.
    int align;
    bool stretch;
  } cases[] = {{0, false}, {1, false}, {2, false}, {7, false}, {0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "align " << c.align << " stretch " << c.stretch);
    TBLabel u(G("标签"), &rec.canvas, 10, 10, 50, 210);
    u.Caption = caption;
    u.OrientDown = true;
    u.Align = c.align;
    u.Stretch = c.stretch;
    u.Paint();
    const auto t = rec.Texts();
    ASSERT_EQ(t.size(), 6u);
    // The column is as wide as one full-width character whatever the caption holds, so single-byte
    // and double-byte characters share the same left edge.
    const int column = rec.W(u, G("宽"));
    const int x = 10 + (40 - column) / 2;
    // Length of the text along the column: a turned character takes up its width there, an upright
    // one its height.
    int v = 0;
    for (const char* ch : {"A", "B", "1", "2"}) v += rec.W(u, ch);
    v += rec.H(u, G("中")) + rec.H(u, G("文"));
    int y = 10, gap = 0;
    // Six characters leave five gaps. Stretching wins over alignment, so the text then starts at
    // the top.
    if (c.stretch) gap = (200 - v) / 5;
    else if (c.align == 1) y += (200 - v) / 2;
    else if (c.align == 2) y += 200 - v;
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      if (i < 4) {
        // Escapement counts tenths of a degree, so -900 is a quarter turn clockwise.
        EXPECT_EQ(t[i].Font.Escapement, -900);
        // The text hangs from its top-left corner. Turned clockwise about that point, its body
        // falls to the left, so the point must lie one text height right of the column edge.
        EXPECT_EQ(t[i].Rect.Left, x + rec.H(u, t[i].Text));
        EXPECT_EQ(t[i].Rect.Top, y);
        y += rec.W(u, t[i].Text) + gap;
      } else {
        EXPECT_EQ(t[i].Font.Escapement, 0);
        EXPECT_EQ(t[i].Rect.Left, x);
        EXPECT_EQ(t[i].Rect.Top, y);
        y += rec.H(u, t[i].Text) + gap;
      }
    }
    EXPECT_EQ(rec.canvas.Font.Escapement, 0);
  }
  // GBK lead bytes 0x81..0xA0 stand upright as one character; a lone lead
  // byte at the end lies turned as a single byte.
  TBLabel u(G("标签"), &rec.canvas, 0, 0, 40, 200);
  u.OrientDown = true;
  // The literal is split before the a because a hex escape takes in as many hex digits as follow,
  // and would swallow that letter.
  u.Caption = "\x81\x40\xA0\xA1" "a\x81";
  u.Paint();
  const auto t = rec.Texts();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].Text, "\x81\x40");
  EXPECT_EQ(t[1].Text, "\xA0\xA1");
  EXPECT_EQ(t[1].Font.Escapement, 0);
  EXPECT_EQ(t[3].Text, "\x81");
  EXPECT_EQ(t[3].Font.Escapement, -900);
}

TEST(TextObject, SeriesPrintingAdvancesACopyOfTheCaption) {
  Recorded rec(600);
  struct Case {
    const char* caption;
    bool series;
    std::vector<std::string> printed;
  } cases[] = {
      {"NO.0009", true, {"NO.0009", "NO.0010", "NO.0011"}},
      {"ABC", true, {"ABC", "ABC1", "ABC2"}},
      {"NO.0009", false, {"NO.0009", "NO.0009", "NO.0009"}},
  };
  for (const Case& c : cases) {
    // A null canvas is enough here: PrintTo draws on the one it is given.
    TBLabel u(G("标签"), nullptr, 10, 10, 90, 40);
    u.Caption = c.caption;
    u.blSeries = c.series;
    for (int k = 0; k < 3; ++k) {
      // The offset counts from the stored caption: 0 prints it as it is, 1 turns 0009 into 0010
      // with the zero padding kept. Without final digits, the number is appended.
      u.SeriesOffset = k;
      u.PrintTo(&rec.canvas, 600, 600, 0, 0);
      const auto t = rec.Texts();
      ASSERT_EQ(t.size(), 1u);
      EXPECT_EQ(t[0].Text, c.printed[k]);
    }
    // If printing changed the caption, offsets would add up: the third copy would read NO.0012
    // instead of NO.0011.
    EXPECT_EQ(u.Caption, c.caption);
  }
}

TEST(TextObject, PrintedTextStaysInsideTheBoxWhenResolutionsDiffer) {
  Recorded rec(300);  // the font follows the canvas's vertical resolution
  for (bool down : {false, true}) {
    TBLabel u(G("标签"), nullptr, 10, 20, 90, 100);
    u.Caption = down ? "A" + G("中") : G("中文");
    u.OrientDown = down;
    // The solid background makes the box itself show up as the first operation, giving the bounds
    // for the texts after it.
    u.BackgroundStyle = bgSolid;
    u.PrintTo(&rec.canvas, 600, 300, 2, 3);
    const auto ops = rec.Take();
    ASSERT_GE(ops.size(), 2u);
    ASSERT_EQ(ops[0].Kind, "FillRect");
    const TRect box = ops[0].Rect;
    // Pixels are 96 to the inch and offsets are millimetres, both cut down to whole dots. Left is
    // 10 * 600 / 96 = 62.5, so 62, plus 2 * 600 / 25.4 = 47.2, so 47; top is 20 * 300 / 96 = 62.5,
    // so 62, plus 3 * 300 / 25.4 = 35.4, so 35.
    EXPECT_EQ(box, (TRect{62 + 47, 62 + 35, 562 + 47, 312 + 35}));
    for (size_t i = 1; i < ops.size(); ++i) {
      const TRect& r = ops[i].Rect;
      // A turned character is recorded from an anchor on the far side of the column, so its left
      // and right do not tell where it lies across the box.
      if (ops[i].Font.Escapement == 0) {
        EXPECT_GE(r.Left, box.Left);
        EXPECT_LE(r.Right, box.Right);
      }
      EXPECT_GE(r.Top, box.Top);
      EXPECT_LE(r.Bottom, box.Bottom);
    }
  }
}

TEST(TextObject, CaptionAndFontSizeFitTheBox) {
  Recorded rec;
  TBLabel u(G("标签"), &rec.canvas, 10, 10, 90, 40);
  EXPECT_FALSE(u.SetCaption("abcdef"));  // not selected
  u.SelectState = 1;
  EXPECT_TRUE(u.SetCaption("abcdef"));
  // Only the right edge moves to fit the text; the height of 30 stays, although the font may need
  // less.
  EXPECT_EQ((TRect{u.Left, u.Top, u.Right, u.Bottom}), (TRect{10, 10, 10 + rec.W(u, "abcdef"), 40}));
  EXPECT_TRUE(u.SetCaption(""));  // cleared, box kept
  EXPECT_EQ(u.Caption, "");
  EXPECT_EQ(u.Right, 10 + rec.W(u, "abcdef"));
  u.Stretch = true;
  // A stretched text fills the box it has, so the caption is taken but the width stays.
  EXPECT_TRUE(u.SetCaption("a much longer text"));
  EXPECT_EQ(u.Right, 10 + rec.W(u, "abcdef"));
  u.Stretch = false;
  u.Field = "NAME";
  // While a field is bound the caption cannot be edited, and the object shows the field's name
  // instead.
  EXPECT_FALSE(u.SetCaption("xyz"));
  EXPECT_EQ(u.GetCaption(), "NAME");
  u.Field = "";

  // Direct assignment leaves the box at its old size, so the checks below can tell that
  // FontSizeUpDown refits it.
  u.Caption = "Ab";
  u.FontSize = 3;
  EXPECT_FALSE(u.FontSizeUpDown(false));  // refused, box fitted all the same
  EXPECT_EQ(u.Right - u.Left, rec.W(u, "Ab"));
  EXPECT_EQ(u.Bottom - u.Top, rec.H(u, "Ab"));
  EXPECT_TRUE(u.FontSizeUpDown(true));
  EXPECT_EQ(u.FontSize, 4);
  EXPECT_EQ(u.Bottom - u.Top, rec.H(u, "Ab"));

  EXPECT_TRUE(u.SetOrientDown(true));
  // Deselecting makes the setter refuse, and the orientation set just before must survive.
  u.SelectState = 0;
  EXPECT_FALSE(u.SetOrientDown(false));
  EXPECT_TRUE(u.OrientDown);
}

TEST(ShapeObject, FiguresByType) {
  Recorded rec;
  struct Case {
    // 1 to 3 are outlines, 4 to 6 the same figures filled, 10 and 11 a horizontal and a vertical
    // line through the middle of the box; the rest draw nothing.
    int type;
    const char* kind;  // empty: no figure
    bool filled;
  } cases[] = {
      {1, "Ellipse", false}, {2, "RoundRect", false}, {3, "Rectangle", false}, {4, "Ellipse", true},
      {5, "RoundRect", true}, {6, "Rectangle", true}, {10, "Line", false},     {11, "Line", false},
      {7, "", false},         {0, "", false},         {12, "", false},         {-1, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    TBShape s(G("形状"), &rec.canvas, 0, 0, 50, 50, c.type);
    s.LineColor = clRed;
    s.Paint();
    const auto ops = rec.Take();
    if (*c.kind == 0) {
      EXPECT_TRUE(ops.empty());
      continue;
    }
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].Kind, c.kind);
    EXPECT_EQ(ops[0].Pen.Color, clRed);
    if (c.type == 10) { EXPECT_EQ(ops[0].Rect, (TRect{0, 25, 50, 25})); }
    if (c.type == 11) { EXPECT_EQ(ops[0].Rect, (TRect{25, 0, 25, 50})); }
    if (c.type < 10) {
      EXPECT_EQ(ops[0].Rect, (TRect{0, 0, 50, 50}));
      EXPECT_EQ(ops[0].Brush.Style, c.filled ? TBrushStyle::bsSolid : TBrushStyle::bsClear);
      // The fill takes the line colour; there is no separate fill colour to set.
      if (c.filled) { EXPECT_EQ(ops[0].Brush.Color, clRed); }
    }
  }
  // The middle of a box above the label's top is rounded down: -8, not -7.
  TBShape s(G("形状"), &rec.canvas, 0, -15, 50, 0, 10);
  s.Paint();
  const auto ops = rec.Take();
  ASSERT_EQ(ops.size(), 1u);
  // (-15 + 0) / 2 is -7.5, which plain C++ integer division would cut towards zero to -7.
  EXPECT_EQ(ops[0].Rect.Top, -8);
}

TEST(ShapeObject, OwnPenStyleAndWidth) {
  for (bool line : {false, true}) {
    SCOPED_TRACE(line ? "line" : "shape");
    std::unique_ptr<TBaseUnit> u;
    if (line)
      u = std::make_unique<TBLine>(G("直线"), nullptr, 0, 0, 50, 50);
    else
      u = std::make_unique<TBShape>(G("形状"), nullptr, 0, 0, 50, 50, 3);
    // These fields belong to the two derived classes, while the setters are called through the
    // base. The references see what each setter really stored.
    int& width = line ? static_cast<TBLine&>(*u).LineWidth : static_cast<TBShape&>(*u).LineWidth;
    int& style = line ? static_cast<TBLine&>(*u).LineStyle : static_cast<TBShape&>(*u).LineStyle;
    TColor& color = line ? static_cast<TBLine&>(*u).LineColor : static_cast<TBShape&>(*u).LineColor;
    EXPECT_FALSE(u->SetLineWidth(4));
    u->SelectState = 1;
    EXPECT_TRUE(u->SetLineWidth(4));
    EXPECT_EQ(width, 4);
    EXPECT_TRUE(u->SetLineStyle(1));  // dash: width 1
    EXPECT_EQ(width, 1);
    // Returns true although the width stays 1: a dashed line accepts the call but not the
    // thickness.
    EXPECT_TRUE(u->SetLineWidth(5));
    EXPECT_EQ(width, 1);
    // Going back to solid does not bring the earlier 4 back; the width must be set again.
    EXPECT_TRUE(u->SetLineStyle(0));
    EXPECT_EQ(width, 1);
    EXPECT_TRUE(u->SetLineWidth(5));
    EXPECT_EQ(width, 5);
    for (int clearOrInside : {5, 6}) {
      EXPECT_TRUE(u->SetLineStyle(clearOrInside));
      // Clear and inside-frame cannot be chosen through the setter and end up as solid, though a
      // record can still carry them.
      EXPECT_EQ(style, lsSolid);
    }
    EXPECT_TRUE(u->SetFontColor(clBlue));
    EXPECT_EQ(color, clBlue);
    // For shapes and lines the font colour command recolours the figure, and the font's own colour
    // is untouched.
    EXPECT_EQ(u->FontColor, clBlack);
    EXPECT_EQ(u->LeftLineWidth, 0);  // the border lines are not the own pen
  }
}

TEST(ShapeObject, PrintedFiguresScaleEachAxis) {
  Recorded rec(300);
  TBShape s(G("形状"), nullptr, 8, 16, 88, 56, 5);
  s.LineWidth = 2;
  s.LineColor = clRed;
  s.PrintTo(&rec.canvas, 600, 300, 0, 0);
  auto ops = rec.Take();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].Kind, "RoundRect");
  EXPECT_EQ(ops[0].Rect, (TRect{50, 50, 550, 175}));
  // The pen scales by the horizontal resolution: 2 * 600 / 96 = 12.5, cut to 12.
  EXPECT_EQ(ops[0].Pen.Width, 12);
  EXPECT_EQ(ops[0].Brush, (TBrush{clRed, TBrushStyle::bsSolid}));
  s.LineStyle = lsDot;
  s.ShapeType = 10;
  s.PrintTo(&rec.canvas, 600, 300, 1, 1);
  ops = rec.Take();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].Pen.Width, 1);
  // The middle of 16 and 56 is 36, and 36 * 300 / 96 = 112.5 gives 112. One millimetre adds 23
  // dots across and 11 down.
  EXPECT_EQ(ops[0].Rect, (TRect{50 + 23, 112 + 11, 550 + 23, 112 + 11}));
  s.Deleted = true;
  s.PrintTo(&rec.canvas, 600, 300, 0, 0);
  EXPECT_TRUE(rec.Take().empty());
}

TEST(LineObject, DiagonalFollowsDirection) {
  Recorded rec;
  TBLine l(G("直线"), &rec.canvas, 10, 20, 60, 70);
  l.Paint();
  auto ops = rec.Take();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].Rect, (TRect{10, 20, 60, 70}));
  // Dragged by the bottom-right handle across the left edge.
  l.SelectState = 1;
  ASSERT_TRUE(l.HitHandle(60, 70));
  l.MouseDown(60, 70);
  // The right edge goes from 60 to 0, past the left edge at 10, so the box becomes 0 to 10 and the
  // diagonal is mirrored.
  l.MouseMove(0, 70);
  l.MouseUp();
  // Drops whatever the dragging drew, so that only the next Paint is counted.
  rec.Take();
  EXPECT_FALSE(l.Direction);
  l.SelectState = 0;
  l.Paint();
  ops = rec.Take();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].Rect, (TRect{0, 70, 10, 20}));  // the end at (10, 20) stayed
}

}  // namespace
}  // namespace quillo
