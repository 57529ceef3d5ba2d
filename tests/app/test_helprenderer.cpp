// The help text renderer: the mark-up laid out on the recording canvas
// (positions, wrapping, sizes, colours, growing), and on the window image a
// tall topic kept as a band and laid out in parts from the event loop, shown
// as laid out whole.
#include <QCoreApplication>
#include <algorithm>

#include "app/Customhelp.h"
#include "helprender.h"

using namespace formtest;

TEST(HelpRenderer, StartsAsTheControlDescribes) {
  TCustomHelp h;
  EXPECT_EQ(h.Width(), 100);
  EXPECT_EQ(h.Height(), 100);
  EXPECT_EQ(h.LeftMargin, 16);
  EXPECT_EQ(h.RightMargin, 16);
  EXPECT_EQ(h.TopMargin, 16);
  EXPECT_EQ(h.BottomMargin, 16);
  EXPECT_EQ(h.CharSpacing, 1);
  EXPECT_EQ(h.LineSpacing, 4);
  EXPECT_EQ(h.FontSize, 10);
  EXPECT_EQ(h.LineHeight, h.CharHeight);
  EXPECT_EQ(h.FontName, G("宋体"));
}

TEST(HelpRenderer, WhatIsDrawnOfTheMarkUp) {
  struct Case {
    const char* Name;
    std::string Text;
    std::vector<std::string> Drawn;  // each character drawn, in order
  };
  const Case cases[] = {
      {"plain", "ab", {"a", "b"}},
      {"double-byte characters", G("中文"), {G("中"), G("文")}},
      {"tag not drawn", "a#[CLRED]b", {"a", "b"}},
      {"unknown tag dropped", "#[B]x", {"x"}},
      {"lower-case colour is no tag of the table, still dropped", "#[clred]x", {"x"}},
      {"# without [", "#X", {"#", "X"}},
      {"# as the last byte", "a#", {"a", "#"}},
      {"#[ without ]: [ and the rest as text", "#[ab", {"[", "a", "b"}},
      {"] closes at the first one", "#[x]]y", {"]", "y"}},
      {"tag whose ] is the last byte", "a#[CLRED]", {"a"}},
      {"lone lead byte at the end", std::string("a\xD6", 2), {"a", std::string("\xD6", 1)}},
      {"line feeds draw nothing", "a\n\nb", {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TRender r;
    std::vector<std::string> drawn;
    for (const TDrawn& d : r.Paint(c.Text)) drawn.push_back(d.Text);
    EXPECT_EQ(drawn, c.Drawn);
  }
}

TEST(HelpRenderer, ColourTags) {
  const std::pair<const char*, TColor> cases[] = {
      {"[CLRED]", RGBColor(255, 0, 0)},       {"[CLBLUE]", RGBColor(0, 0, 255)},
      {"[CLYELLOW]", RGBColor(255, 255, 0)},  {"[CLAQUA]", RGBColor(0, 255, 255)},
      {"[CLFUCHSIA]", RGBColor(255, 0, 255)}, {"[CLGREEN]", RGBColor(0, 128, 0)},
      {"[CLLIME]", RGBColor(0, 255, 0)},      {"[CLMaroon]", RGBColor(128, 0, 0)},
      {"[CLNAVY]", RGBColor(0, 0, 128)},      {"[CLOLIVE]", RGBColor(128, 128, 0)},
      {"[CLPURPLE]", RGBColor(128, 0, 128)},  {"[CLTEAL]", RGBColor(0, 128, 128)},
  };
  for (const auto& [tag, colour] : cases) {
    SCOPED_TRACE(tag);
    TRender r;
    const auto drawn = r.Paint(std::string("a#") + tag + "b#[/CL]c");
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].Color, clBlack);
    EXPECT_EQ(drawn[1].Color, colour);
    EXPECT_EQ(drawn[2].Color, clBlack);
  }
  // Capitals are not the maroon tag.
  TRender r;
  EXPECT_EQ(r.Paint("#[CLMAROON]x")[0].Color, clBlack);
}

TEST(HelpRenderer, TheColourCarriesIntoTheNextRendering) {
  TRender r;
  r.Paint("a#[CLBLUE]");
  EXPECT_EQ(r.Paint("b")[0].Color, RGBColor(0, 0, 255));
  EXPECT_EQ(r.Paint("#[/CL]c")[0].Color, clBlack);
}

TEST(HelpRenderer, PenPositionsIndentAndWrapping) {
  TMetrics m;
  const int w = m.Width(10, G("中")), h = m.Height(10);
  const int indent = 2 * (w + 1) + 16;
  // Three characters fit on the first line; the fourth reaches the margin.
  TRender r(indent + 4 * w + 3 + 16);
  const auto drawn = r.Paint(G("中中中中中") + "\n" + G("中"));
  ASSERT_EQ(drawn.size(), 6u);
  const std::vector<std::pair<int, int>> expected = {
      {indent, 16}, {indent + w + 1, 16}, {indent + 2 * (w + 1), 16},  // first line, indented
      {16, 16 + h + 4}, {16 + w + 1, 16 + h + 4},                      // wrapped: left margin
      {indent, 16 + 2 * (h + 4)},                                      // new paragraph
  };
  for (size_t i = 0; i < drawn.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::make_pair(drawn[i].X, drawn[i].Y), expected[i]);
    EXPECT_EQ(drawn[i].FontHeight, m.FontHeight(10));
  }
  EXPECT_EQ(r.help.CharWidth, w);
  EXPECT_EQ(r.help.CharHeight, h);

  // Single-byte characters advance by their own width.
  TRender narrow;
  const auto ab = narrow.Paint("ab");
  EXPECT_EQ(ab[1].X, ab[0].X + m.Width(10, "a") + 1);
}

TEST(HelpRenderer, SizeTagsAndLineHeight) {
  TMetrics m;
  struct Case {
    const char* Tag;
    int Points;
  };
  const Case cases[] = {{"#[T1]", 18}, {"#[T2]", 14}, {"#[T3]", 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Tag);
    TRender r;
    const auto drawn = r.Paint(std::string(c.Tag) + "T#[/T]\nb");
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].FontHeight, m.FontHeight(c.Points));
    EXPECT_EQ(drawn[1].FontHeight, m.FontHeight(10));
    // The line after the heading advances by the heading's height plus 4; the
    // indent stays as measured at the base size.
    EXPECT_EQ(drawn[1].Y, 16 + m.Height(c.Points) + 4);
    EXPECT_EQ(drawn[1].X, 2 * (m.Width(10, G("中")) + 1) + 16);
  }
  // "[/T]" is 10 points, not the member FontSize.
  TRender r;
  r.help.FontSize = 12;
  const auto drawn = r.Paint("a#[/T]b");
  EXPECT_EQ(drawn[0].FontHeight, m.FontHeight(12));
  EXPECT_EQ(drawn[1].FontHeight, m.FontHeight(10));
  // A smaller size later on the line keeps the taller line height.
  TRender mixed;
  const auto lines = mixed.Paint("#[T1]A#[/T]a\nb");
  EXPECT_EQ(lines[2].Y, 16 + m.Height(18) + 4);
}

TEST(HelpRenderer, GrowsToFitAndKeepsItsHeightOnRepaint) {
  TMetrics m;
  const int h = m.Height(10);
  // Paragraph tops 16, 16 + (h + 4) ...: the first one whose line would reach
  // height - 16 (100 - 16) makes the control grow.
  int lines = 1, top = 16;
  while (top + h <= 100 - 16) {
    top += h + 4;
    ++lines;
  }
  std::string text;
  for (int i = 0; i < lines; ++i) text += std::string(i ? "\n" : "") + static_cast<char>('a' + i);
  TRender r;
  const auto drawn = r.Paint(text);
  ASSERT_EQ(static_cast<int>(drawn.size()), lines);
  EXPECT_EQ(drawn.back().Y, top);
  EXPECT_EQ(r.help.Height(), top + 2 * h + 16);
  // Drawing went on on the same canvas after the control grew.
  EXPECT_EQ(r.rec.Ops.front().Kind, "FillRect");
  EXPECT_EQ(r.rec.Ops.front().Rect, (TRect{0, 0, 1000, 100}));

  const auto again = r.Repaint();
  EXPECT_EQ(r.help.Height(), top + 2 * h + 16);
  EXPECT_EQ(Joined(again), Joined(drawn));
  EXPECT_EQ(again.back().Y, top);
  EXPECT_EQ(r.rec.Ops.front().Rect, (TRect{0, 0, 1000, top + 2 * h + 16}));

  // A long text keeps every line above the bottom margin.
  TRender longer(200);
  std::string many;
  for (int i = 0; i < 40; ++i) many += G("帮助文字的一个段落，足够长以便折行。") + "\n";
  const auto all = longer.Paint(many);
  ASSERT_FALSE(all.empty());
  EXPECT_LE(all.back().Y + h, longer.help.Height() - 16);
}

TEST(HelpRenderer, ShowTextIgnoresBlankTextsAndResetsTheHeight) {
  for (const std::string& blank : {std::string(""), std::string("  \n\r\n\t "), std::string("\n\n")}) {
    TRender r;
    r.help.Caption = "kept";
    TCanvasBinding bind(*r.help.Canvas(), r.rec);
    r.help.ShowText(blank);
    EXPECT_EQ(r.help.Caption, "kept");
    EXPECT_TRUE(r.rec.Ops.empty());
  }
  TRender r;
  r.Paint(std::string(200, '\n') + "x");
  ASSERT_GT(r.help.Height(), 100);
  TCanvasBinding bind(*r.help.Canvas(), r.rec);
  r.rec.Ops.clear();
  r.help.ShowText(" y ");
  EXPECT_EQ(r.help.Caption, " y ");  // untrimmed
  EXPECT_EQ(r.help.Height(), 100);
  EXPECT_EQ(Joined(r.Texts()), " y ");  // drawn at once
}

TEST(HelpRenderer, DrawsOnTheWindowImage) {
  TCustomHelp h;
  h.SetBounds(0, 0, 300, 100);
  h.ShowText("#[T1]#[CLRED]" + G("标题") + "#[/T]#[/CL]\n" + G("正文"));
  const QImage& img = ImageOf(h.WindowImage());
  int red = 0, dark = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++red;
      if (c.red() < 60 && c.green() < 60 && c.blue() < 60) ++dark;
    }
  EXPECT_GT(red, 20);
  EXPECT_GT(dark, 20);
}

// A topic of 600 KB makes the control millions of pixels tall; its window
// image holds only a band of it, and a paint anywhere (here: the end of the
// topic) shows the text there.
TEST(HelpRenderer, ATallTopicKeepsOnlyABandAsItsWindowImage) {
  std::string topic;
  for (int i = 0; topic.size() < 600 * 1024; ++i)
    topic += (i % 8 ? G("帮助") : G("帮助文字的一个段落，足够长以便在窄的窗口里折行。")) + "\n";
  topic += "#[CLRED]" + G("末尾") + "#[/CL]";
  TCustomHelp help;
  help.SetBounds(0, 0, 380, 100);
  help.ShowText(topic);
  ASSERT_GT(LaidOut(help), 0);
  ASSERT_GT(help.Height(), 1000000);
  EXPECT_LE(help.WindowImage().Height(), TCustomControl::kMaxImageBand);
  EXPECT_EQ(help.WindowImage().Width(), 380);

  const auto shot = [&](int top) { return help.Widget()->grab(QRect(0, top, 380, 300)).toImage(); };
  const auto count = [](const QImage& img, bool red) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QColor c = img.pixelColor(x, y);
        n += red ? (c.red() > 200 && c.green() < 60 && c.blue() < 60) : c.lightness() < 100;
      }
    return n;
  };
  const QImage end = shot(help.Height() - 300);
  EXPECT_GE(help.ImageBand().Bottom, help.Height());
  EXPECT_LE(help.WindowImage().Height(), TCustomControl::kMaxImageBand);
  EXPECT_GT(count(end, true), 20);  // the red last word
  const QImage start = shot(0);
  EXPECT_EQ(help.ImageBand().Top, 0);
  EXPECT_GT(count(start, false), 100);
  EXPECT_EQ(count(start, true), 0);
}

// A tall topic laid out in parts: a paint of a band places the characters
// from a little above the band to its bottom, not the whole text, and shows
// the same pixels as a rendering that lays the whole text out; the pen, the
// colour and the height after it are those of the whole rendering.
TEST(HelpRenderer, ATallTopicIsLaidOutInPartsAsItIsScrolled) {
  std::string topic;
  for (int i = 0; i < 20000; ++i) {
    const std::string line = i % 5 ? G("帮助文字") + std::to_string(i)
                                   : "#[T2]" + G("标题") + "#[/T]#[CLBLUE]" + G("一个足够长以便在窄的窗口里折行的段落") + "#[/CL]";
    topic += line + "\n";
  }
  topic += "#[CLRED]" + G("末尾");  // the colour stays red after the rendering
  const size_t bytes = topic.size();  // the characters are between a quarter and all of them
  TCustomHelp parts, whole;
  whole.LayOutInParts = false;
  for (TCustomHelp* h : {&parts, &whole}) {
    h->SetBounds(0, 0, 380, 100);
    h->ShowText(topic);
  }
  ASSERT_TRUE(parts.LayingOut());
  EXPECT_FALSE(whole.LayingOut());
  // While the rest is laid out from the event loop, what is laid out shows
  // as it does laid out whole (below the first line: its title, before any
  // colour tag, takes the colour the rendering before ended in, known at the
  // end).
  const QRect laidOut(0, 48, 380, parts.Height() - 48);
  ASSERT_GT(laidOut.height(), 100 - 48);
  EXPECT_EQ(parts.Widget()->grab(laidOut).toImage(), whole.Widget()->grab(laidOut).toImage());
  ASSERT_GT(LaidOut(parts), 0);
  ASSERT_GT(parts.Height(), 100000);
  EXPECT_EQ(parts.Height(), whole.Height());
  for (const double at : {0.0, 0.25, 0.5, 0.999, 1.0}) {
    SCOPED_TRACE(at);
    const int top = static_cast<int>((parts.Height() - 300) * at);
    const QImage a = parts.Widget()->grab(QRect(0, top, 380, 300)).toImage();
    const QImage b = whole.Widget()->grab(QRect(0, top, 380, 300)).toImage();
    EXPECT_EQ(a, b);
    EXPECT_LT(parts.CharsPlaced() * 20, bytes);  // a band's worth, not the text
    EXPECT_GT(whole.CharsPlaced() * 4, bytes);
    EXPECT_EQ(parts.PenY, whole.PenY);
    EXPECT_EQ(parts.PenX, whole.PenX);
    EXPECT_EQ(parts.Canvas()->Font, whole.Canvas()->Font);
    EXPECT_EQ(parts.Canvas()->Font.Color, RGBColor(255, 0, 0));
  }
  EXPECT_EQ(parts.Height(), whole.Height());

  // Wider, shown half way down: the paint lays out a part from the start,
  // short of the band, which shows blank; the parts after it draw the band
  // as they pass it, and the text shows as laid out whole.
  const int middle = parts.Height() / 2;
  for (TCustomHelp* h : {&parts, &whole}) h->SetWidth(460);
  const auto dark = [](const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y).lightness() < 100;
    return n;
  };
  EXPECT_EQ(dark(parts.Widget()->grab(QRect(0, middle, 460, 300)).toImage()), 0);
  EXPECT_LE(parts.CharsPlaced(), TCustomHelp::kPartChars);
  ASSERT_TRUE(parts.LayingOut());
  ASSERT_GT(LaidOut(parts), 0);
  const QImage laidOutWhole = whole.Widget()->grab(QRect(0, middle, 460, 300)).toImage();
  EXPECT_GT(dark(laidOutWhole), 100);
  EXPECT_EQ(parts.WindowImage().Height(), whole.WindowImage().Height());
  EXPECT_EQ(ImageOf(parts.WindowImage()), ImageOf(whole.WindowImage()));  // drawn as the parts passed
  EXPECT_EQ(parts.Widget()->grab(QRect(0, middle, 460, 300)).toImage(), laidOutWhole);
  EXPECT_EQ(parts.Height(), whole.Height());
}

// The layout carries on over a caption changed in place, before it is laid
// out whole, only where what it has read is unchanged: a change past where
// it stands is laid out as it comes; "#[" with no "]" reads to the end, so
// closing it there starts the layout again. Either shows as the changed text
// laid out whole.
TEST(HelpRenderer, ACaptionChangedInPlaceShowsAsLaidOutWhole) {
  std::string lines;
  for (int i = 0; i < 20000; ++i) lines += G("帮助文字") + std::to_string(i) + "\n";
  struct Case {
    const char* Name;
    std::string Text;
    size_t At;  // the byte changed
    char To;
  };
  const Case cases[] = {
      {"past the layout", lines + "x", lines.size() / 2, '#'},
      {"an open tag closed", "#[" + lines + "x", lines.size() + 2, ']'},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    TCustomHelp parts, whole;
    whole.LayOutInParts = false;
    parts.SetBounds(0, 0, 380, 100);
    parts.ShowText(k.Text);
    ASSERT_TRUE(parts.LayingOut());
    parts.Caption[k.At] = k.To;
    parts.Paint();
    ASSERT_GT(LaidOut(parts), 0);
    // At the height the text area has (which only grows).
    whole.SetBounds(0, 0, 380, parts.Height());
    whole.Caption = parts.Caption;
    whole.Paint();
    ASSERT_EQ(whole.Height(), parts.Height());
    const int shown = parts.Height();
    for (const double at : {0.0, 0.5, 1.0}) {
      const QRect rows(0, static_cast<int>(std::max(0, shown - 300) * at), 380, std::min(300, shown));
      EXPECT_EQ(parts.Widget()->grab(rows).toImage(), whole.Widget()->grab(rows).toImage()) << at;
    }
  }
}
