// Canvas conventions, checked with pixel probes on image targets, and the text
// layout on the fixed-metric recording target.
#include "platform/draw/canvas.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <functional>
#include <set>

#include "platform/draw/fonts.h"
#include "platform/draw/qtcanvas.h"
#include "platform/base/qtext.h"
#include "platform/base/text.h"

using namespace quillo;

namespace {

const std::string kSong = "\xCB\xCE\xCC\xE5";  // 宋体

// Bounds of the pixels for which pick is true; an empty rect when none.
TRect BoundsWhere(const TBitmap& b, const std::function<bool(TColor)>& pick) {
  TRect r{b.Width(), b.Height(), 0, 0};
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (pick(b.Pixel(x, y))) {
        r.Left = std::min(r.Left, x);
        r.Top = std::min(r.Top, y);
        r.Right = std::max(r.Right, x + 1);
        r.Bottom = std::max(r.Bottom, y + 1);
      }
  return r.Right == 0 ? TRect{} : r;
}

// Bounds of the pixels that differ from the background.
TRect InkBounds(const TBitmap& b, TColor background = clWhite) {
  return BoundsWhere(b, [&](TColor c) { return c != background; });
}

std::set<TColor> Colours(const TBitmap& b) {
  std::set<TColor> s;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) s.insert(b.Pixel(x, y));
  return s;
}

// Draws on a fresh white bitmap through a canvas at 96 ppi.
TBitmap Draw(int w, int h, const std::function<void(TCanvas&)>& draw) {
  TBitmap b(w, h, clWhite);
  TCanvas c;
  TCanvasBinding bind(c, b.Target());
  draw(c);
  return b;
}

}  // namespace

TEST(Canvas, FiguresLeaveOutTheirRightAndBottomEdges) {
  struct Case {
    const char* Name;
    std::function<void(TCanvas&)> Draw;
    TRect Ink;
  };
  auto pen = [](TCanvas& c, TPenStyle s, int w = 1) {
    c.Pen.Style = s;
    c.Pen.Width = w;
    c.Pen.Color = clBlack;
    c.Brush.Color = clRed;
  };
  const Case cases[] = {
      {"Rectangle", [&](TCanvas& c) { pen(c, TPenStyle::psSolid); c.Rectangle(10, 12, 20, 30); },
       {10, 12, 20, 30}},
      {"Rectangle, clear pen", [&](TCanvas& c) { pen(c, TPenStyle::psClear); c.Rectangle(10, 12, 20, 30); },
       {10, 12, 20, 30}},
      {"Rectangle, dashed pen", [&](TCanvas& c) { pen(c, TPenStyle::psDot); c.Rectangle(10, 12, 20, 30); },
       {10, 12, 20, 30}},
      {"Rectangle, inside-frame pen 5", [&](TCanvas& c) { pen(c, TPenStyle::psInsideFrame, 5); c.Rectangle(10, 12, 30, 30); },
       {10, 12, 30, 30}},
      {"Rectangle given right-to-left", [&](TCanvas& c) { pen(c, TPenStyle::psSolid); c.Rectangle(20, 30, 10, 12); },
       {10, 12, 20, 30}},
      {"FillRect", [&](TCanvas& c) { pen(c, TPenStyle::psSolid); c.FillRect({10, 12, 20, 30}); },
       {10, 12, 20, 30}},
      {"FrameRect", [&](TCanvas& c) { pen(c, TPenStyle::psSolid); c.FrameRect({10, 12, 20, 30}); },
       {10, 12, 20, 30}},
      {"Ellipse", [&](TCanvas& c) { pen(c, TPenStyle::psSolid); c.Ellipse(10, 12, 40, 30); },
       {10, 12, 40, 30}},
      {"Ellipse, clear pen", [&](TCanvas& c) { pen(c, TPenStyle::psClear); c.Ellipse(10, 12, 40, 30); },
       {10, 12, 40, 30}},
      {"RoundRect", [&](TCanvas& c) { pen(c, TPenStyle::psSolid); c.RoundRect(10, 12, 40, 30, 8, 8); },
       {10, 12, 40, 30}},
      {"Empty rectangle", [&](TCanvas& c) { pen(c, TPenStyle::psSolid); c.Rectangle(10, 12, 10, 30); },
       {}},
  };
  for (const Case& k : cases) {
    const TBitmap b = Draw(60, 50, k.Draw);
    EXPECT_EQ(InkBounds(b), k.Ink) << k.Name;
  }
  // The one-pixel outline covers the border pixels, the brush the inside.
  const TBitmap b = Draw(60, 50, [&](TCanvas& c) { pen(c, TPenStyle::psSolid); c.Rectangle(10, 12, 20, 30); });
  EXPECT_EQ(b.Pixel(10, 12), clBlack);
  EXPECT_EQ(b.Pixel(19, 29), clBlack);
  EXPECT_EQ(b.Pixel(11, 13), clRed);
  EXPECT_EQ(b.Pixel(18, 28), clRed);
}

TEST(Canvas, LineToLeavesOutTheEndPixel) {
  struct Case {
    TPoint From, To;
  };
  const Case cases[] = {{{5, 5}, {15, 5}}, {{15, 5}, {5, 5}}, {{5, 5}, {5, 15}},
                        {{5, 5}, {15, 15}}, {{15, 15}, {5, 5}}, {{3, 4}, {17, 9}}};
  for (const Case& k : cases) {
    const TBitmap b = Draw(20, 20, [&](TCanvas& c) {
      c.MoveTo(k.From.X, k.From.Y);
      c.LineTo(k.To.X, k.To.Y);
      EXPECT_EQ(c.PenPos, k.To);
    });
    EXPECT_EQ(b.Pixel(k.From.X, k.From.Y), clBlack) << k.From.X << "," << k.From.Y;
    EXPECT_EQ(b.Pixel(k.To.X, k.To.Y), clWhite) << k.To.X << "," << k.To.Y;
    // One pixel per step along the major axis, the end one left out.
    int ink = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) ink += b.Pixel(x, y) == clBlack;
    EXPECT_EQ(ink, std::max(std::abs(k.To.X - k.From.X), std::abs(k.To.Y - k.From.Y)));
  }
  // Far-off points: only the visible part is walked, and a dash pattern keeps
  // its phase, as if the whole line were drawn on a larger image.
  for (TPenStyle style : {TPenStyle::psSolid, TPenStyle::psDashDot}) {
    const TBitmap small = Draw(100, 20, [&](TCanvas& c) {
      c.Pen.Style = style;
      c.MoveTo(-1000, 10);
      c.LineTo(2000000000, 10);
      c.MoveTo(50, -2000000000);
      c.LineTo(50, 15);
    });
    const TBitmap large = Draw(1100, 20, [&](TCanvas& c) {
      c.Pen.Style = style;
      c.MoveTo(0, 10);
      c.LineTo(1100, 10);
    });
    for (int x = 0; x < 100; ++x) {
      if (x != 50) {
        EXPECT_EQ(small.Pixel(x, 10), large.Pixel(x + 1000, 10)) << x;
      }
    }
    if (style == TPenStyle::psSolid) {
      EXPECT_EQ(small.Pixel(50, 14), clBlack);
    }
    EXPECT_EQ(small.Pixel(50, 15), clWhite);
  }
  // A polyline leaves out only its last point.
  const TBitmap p = Draw(20, 20, [](TCanvas& c) { c.Polyline({{2, 2}, {10, 2}, {10, 10}}); });
  EXPECT_EQ(p.Pixel(10, 2), clBlack);
  EXPECT_EQ(p.Pixel(10, 9), clBlack);
  EXPECT_EQ(p.Pixel(10, 10), clWhite);
}

TEST(Canvas, StyledPensWiderThanOnePixelDrawSolid) {
  auto row = [](int width, TPenStyle style) {
    const TBitmap b = Draw(100, 20, [&](TCanvas& c) {
      c.Pen.Width = width;
      c.Pen.Style = style;
      c.MoveTo(0, 10);
      c.LineTo(100, 10);
    });
    int gaps = 0;
    for (int x = 5; x < 95; ++x) gaps += b.Pixel(x, 10) != clBlack;
    return gaps;
  };
  EXPECT_GT(row(1, TPenStyle::psDash), 0);
  EXPECT_GT(row(1, TPenStyle::psDot), 0);
  EXPECT_EQ(row(3, TPenStyle::psDash), 0);
  EXPECT_EQ(row(2, TPenStyle::psDashDotDot), 0);
  EXPECT_EQ(row(1, TPenStyle::psClear), 90);  // no line at all
}

TEST(Canvas, NoAntialiasingOnlyPenBrushAndFontColoursAppear) {
  const TColor pen = RGBColor(200, 0, 0), brush = RGBColor(0, 0, 200), ink = RGBColor(0, 150, 0);
  const TBitmap b = Draw(200, 120, [&](TCanvas& c) {
    c.Pen.Color = pen;
    c.Brush.Color = brush;
    c.Ellipse(5, 5, 95, 60);
    c.Pen.Width = 3;
    c.MoveTo(0, 0);
    c.LineTo(190, 110);
    c.Polygon({{100, 10}, {190, 30}, {120, 60}});
    c.Brush.Style = TBrushStyle::bsClear;
    c.Font.Color = ink;
    c.SetFontSize(20);
    c.TextOut(10, 60, G("条码Ag"));
    c.Font.Style = fsBold | fsItalic;
    c.Font.Escapement = -900;
    c.TextOut(190, 5, "Wy");
  });
  EXPECT_EQ(Colours(b), (std::set<TColor>{clWhite, pen, brush, ink}));
}

TEST(Canvas, TextOutTakesTheTopLeftCornerAndFillsTheCellWithASolidBrush) {
  const std::string text = G("条码AB");
  for (bool solid : {false, true}) {
    int w = 0, h = 0;
    const TBitmap b = Draw(200, 80, [&](TCanvas& c) {
      c.SetFontSize(24);
      c.Font.Color = clBlack;
      c.Brush.Color = clYellow;
      c.Brush.Style = solid ? TBrushStyle::bsSolid : TBrushStyle::bsClear;
      c.TextOut(20, 30, text);
      w = c.TextWidth(text);
      h = c.TextHeight(text);
    });
    const TRect ink = InkBounds(b);
    ASSERT_GT(ink.Width(), 0);
    EXPECT_GE(ink.Top, 30);
    EXPECT_GE(ink.Left, 20);
    EXPECT_LE(ink.Bottom, 30 + h);
    EXPECT_LE(ink.Right, 20 + w + 1);
    EXPECT_GE(h, 32);  // 24 points at 96 ppi: a 32-pixel em
    if (solid) {
      EXPECT_EQ(BoundsWhere(b, [](TColor c) { return c == clYellow; }), (TRect{20, 30, 20 + w, 30 + h}));
      EXPECT_EQ(b.Pixel(20, 30), clYellow);
      EXPECT_EQ(b.Pixel(19 + w, 29 + h), clYellow);
    } else {
      EXPECT_EQ(b.Pixel(20, 30), clWhite);
      EXPECT_EQ(Colours(b), (std::set<TColor>{clWhite, clBlack}));
    }
  }
}

TEST(Canvas, EscapementMinus900RunsTextDownwardsLeftOfTheReferencePoint) {
  int w = 0, h = 0;
  const TBitmap b = Draw(120, 200, [&](TCanvas& c) {
    c.SetFontSize(20);
    c.Brush.Style = TBrushStyle::bsSolid;
    c.Brush.Color = clYellow;
    c.Font.Escapement = -900;
    c.TextOut(60, 20, "ABCDEF");
    w = c.TextWidth("ABCDEF");
    h = c.TextHeight("ABCDEF");
  });
  // The cell, turned 90 degrees clockwise about its top-left corner; the
  // glyphs inside it (a glyph may overhang its advance by a pixel).
  EXPECT_EQ(BoundsWhere(b, [](TColor c) { return c == clYellow; }), (TRect{60 - h, 20, 60, 20 + w}));
  const TRect ink = BoundsWhere(b, [](TColor c) { return c == clBlack; });
  EXPECT_GE(ink.Left, 60 - h);
  EXPECT_LE(ink.Right, 60);
  EXPECT_GE(ink.Top, 20);
  EXPECT_LE(ink.Bottom, 20 + w + 1);
  EXPECT_GT(ink.Height(), 2 * ink.Width());  // runs downwards
}

TEST(Canvas, FontHeightFollowsThePointSizeAndTheCanvasResolution) {
  struct Case {
    int Ppi, Points, Height;
  };
  const Case cases[] = {{96, 72, -96}, {96, 9, -12}, {96, 10, -13}, {96, 11, -15},
                        {600, 9, -75}, {300, 5, -21}, {72, 12, -12}};
  for (const Case& k : cases) {
    TCanvas c(k.Ppi);
    c.SetFontSize(k.Points);
    EXPECT_EQ(c.Font.Height, k.Height) << k.Ppi << " " << k.Points;
    EXPECT_EQ(c.FontSize(), k.Points) << k.Ppi << " " << k.Points;
  }
  EXPECT_EQ(TCanvas().Font.Name, kSong);
  EXPECT_EQ(MulDiv(-5, 3, 2), -8);  // halves away from zero
  EXPECT_EQ(MulDiv(5, 3, 2), 8);
  EXPECT_EQ(MulDiv(1, 1, 0), -1);

  // On an image a 72-point font at 96 ppi has a 96-pixel em: a full-height
  // glyph fills nearly all of it and no more.
  int height = 0;
  const TBitmap b = Draw(300, 200, [&](TCanvas& c) {
    c.SetFontSize(72);
    c.TextOut(10, 10, G("国"));
    height = c.TextHeight("x");
  });
  const TRect ink = InkBounds(b);
  EXPECT_GE(height, 96);
  EXPECT_GT(ink.Height(), 70);
  EXPECT_LE(ink.Height(), 96);
}

TEST(Canvas, ChineseFacesRenderChineseGlyphsThroughASubstitutedFamily) {
  const std::string family = ResolvedFontFamily(kSong);
  EXPECT_TRUE(QFontDatabase::writingSystems(ToQ(family)).contains(QFontDatabase::SimplifiedChinese))
      << GbkToUtf8(family);
  EXPECT_FALSE(CjkFallbackFamily().empty());
  // Two different characters give different ink (no missing-glyph boxes).
  auto glyph = [](const std::string& face, const char* utf8) {
    return ImageOf(Draw(40, 40, [&](TCanvas& c) {
      c.Font.Name = face;
      c.SetFontSize(20);
      c.TextOut(2, 2, G(utf8));
    }));
  };
  for (const char* face : {"宋体", "黑体", "楷体_GB2312", "隶书"}) {
    const QImage tiao = glyph(G(face), "条"), ma = glyph(G(face), "码");
    EXPECT_NE(tiao, ma) << face;
    EXPECT_NE(tiao, ImageOf(TBitmap(40, 40))) << face;
  }
  // The classic faces measure as the GB2312 faces do: one-byte characters half
  // an em wide, two-byte characters one em, a cell one em high.
  struct Width {
    const char* Utf8;
    int Pixels;
  };
  const Width widths[] = {{"AB12", 40}, {"iiii", 40}, {"条码", 40}, {"条码 i", 60}};
  TBitmap any(4, 4);
  TCanvas c;
  TCanvasBinding bind(c, any.Target());
  for (const char* face : {"宋体", "黑体", "楷体_GB2312"}) {
    c.Font.Name = G(face);
    c.Font.Height = -20;
    EXPECT_TRUE(HasClassicChineseMetrics(c.Font.Name)) << face;
    for (const Width& w : widths) EXPECT_EQ(c.TextWidth(G(w.Utf8)), w.Pixels) << face << " " << w.Utf8;
    EXPECT_EQ(c.TextHeight("x"), 20);
    EXPECT_EQ(c.TextMetrics().Ascent, 16);
    c.Font.Height = 20;  // a positive height is the cell height
    EXPECT_EQ(c.TextWidth(G("条")), 20);
  }
  c.Font.Name = "DejaVu Sans";  // an installed face keeps its own metrics
  c.Font.Height = -20;
  EXPECT_FALSE(HasClassicChineseMetrics(c.Font.Name));
  EXPECT_LT(c.TextWidth("iiii"), c.TextWidth("WWWW"));
  EXPECT_GT(c.TextHeight("x"), 20);

  // Faces are offered by their stored names.
  const std::vector<std::string> names = FontChoiceNames();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), kSong);
  EXPECT_NE(std::find(names.begin(), names.end(), family), names.end());
}

TEST(Canvas, SmallChineseTextKeepsItsThinStrokes) {
  // At screen sizes without antialiasing a hinted outline can lose its thin
  // horizontal strokes: 一 must leave ink, and 中 must keep its box.
  for (int px = 9; px <= 16; ++px) {
    auto glyph = [&](const char* utf8) {
      return Draw(24, 24, [&](TCanvas& c) {
        c.Font.Name = kSong;
        c.Font.Height = -px;
        c.TextOut(2, 2, G(utf8));
      });
    };
    EXPECT_NE(InkBounds(glyph("一")), TRect{}) << px << " px";
    // 中 is a box crossed by 丨: it must carry more ink than 十.
    auto ink = [](const TBitmap& b) {
      int n = 0;
      for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) n += b.Pixel(x, y) != clWhite;
      return n;
    };
    const int zhong = ink(glyph("中"));
    EXPECT_GT(zhong, ink(glyph("十"))) << px << " px";
  }
}

// Unrotated text that comes again on an image is drawn from its first
// shaping: the pixels are those the same texts give on a picture drawn as a
// plain paint device, at small sizes (glyph cache) and large ones (outlines),
// over a background, in any colour, again and again.
TEST(Canvas, TextDrawnAgainHasThePixelsOfItsFirstDrawing) {
  struct Case {
    int px;
    TColor color;
    const char* utf8;
  } cases[] = {
      {12, clBlack, "0123456789"},          // glyph-cache size
      {75, clBlack, "4006381"},             // 9 pt at 600 dpi: drawn as outlines
      {40, RGBColor(200, 30, 60), "会员 张伟 17"},
      {150, clBlue, "gjpqy|"},              // descenders and glyphs past the cell
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.px);
    auto scene = [&](TCanvas& c) {
      c.Brush = {clYellow, TBrushStyle::bsSolid};
      c.FillRect({0, 0, 200, 60});
      c.Brush.Style = TBrushStyle::bsClear;
      c.Font.Name = kSong;
      c.Font.Height = -k.px;
      c.Font.Color = k.color;
      for (int i = 0; i < 3; ++i) c.TextOut(3 + 7 * i, 5 + 11 * i, G(k.utf8));
      // Clipped, by the text's own rectangle and by the canvas's clip.
      for (int i = 0; i < 3; ++i) c.TextRect({10, 100 + 9 * i, 10 + k.px * 2, 104 + 9 * i + k.px / 2}, 4, 96, G(k.utf8));
      c.SetClipRect({0, 200, 3 * k.px, 200 + k.px});
      for (int i = 0; i < 3; ++i) c.TextOut(2 + i, 190, G(k.utf8));
      c.ClearClip();
    };
    const TBitmap drawn = Draw(900, 400, scene);
    QImage direct(900, 400, QImage::Format_RGB32);
    direct.fill(Qt::white);
    {
      TQtTarget device(static_cast<QPaintDevice&>(direct));  // its own caches: nothing seen before
      TCanvas c;
      c.Bind(&device);
      scene(c);
      c.Unbind();
      device.End();
    }
    EXPECT_EQ(ImageOf(drawn).convertToFormat(QImage::Format_RGB32), direct);
  }
}

TEST(Canvas, NotXorTwiceRestoresTheImage) {
  TBitmap b(80, 60);
  TCanvas c;
  TCanvasBinding bind(c, b.Target());
  c.Brush.Color = RGBColor(10, 200, 90);
  c.FillRect({0, 0, 40, 60});
  c.Font.Color = clRed;
  c.TextOut(5, 5, G("条码"));
  const QImage before = ImageOf(b).copy();
  c.Pen.Mode = TPenMode::pmNotXor;
  c.Pen.Color = clBlack;
  c.Brush.Style = TBrushStyle::bsClear;
  auto figures = [&] {
    c.Rectangle(10, 10, 70, 50);
    c.MoveTo(0, 0);
    c.LineTo(79, 59);
    c.Ellipse(20, 5, 60, 40);
  };
  figures();
  EXPECT_NE(ImageOf(b), before);
  // Not-xor with black inverts: the corner of the frame over white turns black,
  // over the green fill it turns its complement.
  EXPECT_EQ(b.Pixel(69, 49), clBlack);
  EXPECT_EQ(b.Pixel(10, 30), RGBColor(245, 55, 165));
  figures();
  EXPECT_EQ(ImageOf(b), before);

  // Any other paint device (a widget) gets the paint engine's raster operation.
  QImage device = before.copy();
  {
    TQtTarget onDevice(static_cast<QPaintDevice&>(device));
    TCanvasBinding rebind(c, onDevice);
    figures();
    onDevice.End();
    EXPECT_NE(device, before);
    figures();
  }
  EXPECT_EQ(device, before);
}

TEST(Canvas, BrushStylesAndColourByteOrder) {
  const TColor c0 = RGBColor(0x12, 0x34, 0x56);
  EXPECT_EQ(c0, 0x563412u);
  EXPECT_EQ(ToQColor(c0), QColor(0x12, 0x34, 0x56));
  EXPECT_EQ(FromQColor(QColor(0x12, 0x34, 0x56)), c0);
  const TBitmap solid = Draw(4, 4, [&](TCanvas& c) {
    c.Brush.Color = c0;
    c.FillRect({0, 0, 4, 4});
  });
  EXPECT_EQ(ImageOf(solid).pixel(1, 1), qRgb(0x12, 0x34, 0x56));

  // Hatches draw brush-coloured lines and leave the background showing.
  for (TBrushStyle s : {TBrushStyle::bsHorizontal, TBrushStyle::bsVertical, TBrushStyle::bsFDiagonal,
                        TBrushStyle::bsBDiagonal, TBrushStyle::bsCross, TBrushStyle::bsDiagCross}) {
    const TBitmap b = Draw(40, 40, [&](TCanvas& c) {
      c.Brush.Color = clBlue;
      c.Brush.Style = s;
      c.Pen.Style = TPenStyle::psClear;
      c.Rectangle(0, 0, 32, 32);
    });
    EXPECT_EQ(Colours(b), (std::set<TColor>{clWhite, clBlue})) << static_cast<int>(s);
    EXPECT_EQ(InkBounds(b).Right <= 32 && InkBounds(b).Bottom <= 32, true);
  }
  // A clear brush and a clear pen draw nothing.
  const TBitmap none = Draw(20, 20, [](TCanvas& c) {
    c.Brush.Style = TBrushStyle::bsClear;
    c.Pen.Style = TPenStyle::psClear;
    c.Rectangle(2, 2, 18, 18);
    c.Ellipse(2, 2, 18, 18);
    c.FillRect({2, 2, 18, 18});
  });
  EXPECT_EQ(InkBounds(none), TRect{});
}

TEST(Canvas, ClipStretchDrawAndPixels) {
  TBitmap pic(2, 2);
  pic.SetPixel(0, 0, clRed);
  pic.SetPixel(1, 0, clGreen);
  pic.SetPixel(0, 1, clBlue);
  pic.SetPixel(1, 1, clBlack);
  const TBitmap b = Draw(50, 50, [&](TCanvas& c) {
    c.StretchDraw({10, 10, 30, 30}, pic);
    c.SetClipRect({0, 0, 45, 45});
    c.Brush.Color = clYellow;
    c.FillRect({40, 40, 50, 50});
    c.SetPixel(47, 47, clRed);  // outside the clip
    c.ClearClip();
    c.SetPixel(48, 2, clRed);
    EXPECT_EQ(c.Pixel(48, 2), clRed);
  });
  EXPECT_EQ(b.Pixel(10, 10), clRed);
  EXPECT_EQ(b.Pixel(19, 19), clRed);
  EXPECT_EQ(b.Pixel(20, 10), clGreen);
  EXPECT_EQ(b.Pixel(10, 29), clBlue);
  EXPECT_EQ(b.Pixel(29, 29), clBlack);
  EXPECT_EQ(b.Pixel(30, 30), clWhite);
  EXPECT_EQ(b.Pixel(44, 44), clYellow);
  EXPECT_EQ(b.Pixel(45, 45), clWhite);
  EXPECT_EQ(b.Pixel(47, 47), clWhite);
  // TextRect clips the text; a solid brush fills the whole rectangle.
  for (bool solid : {false, true}) {
    const TBitmap t = Draw(60, 60, [&](TCanvas& c) {
      c.SetFontSize(20);
      c.Brush.Color = clYellow;
      c.Brush.Style = solid ? TBrushStyle::bsSolid : TBrushStyle::bsClear;
      c.TextRect({10, 10, 30, 20}, 2, 2, G("条码"));
    });
    const TRect ink = InkBounds(t);
    if (solid) {
      EXPECT_EQ(ink, (TRect{10, 10, 30, 20}));
    }
    EXPECT_TRUE(ink.Left >= 10 && ink.Top >= 10 && ink.Right <= 30 && ink.Bottom <= 20);
    EXPECT_GT(ink.Width(), 0);
  }
  // Drawing without a target is ignored.
  TCanvas idle;
  idle.Rectangle(0, 0, 10, 10);
  EXPECT_EQ(idle.TextWidth("abc"), 0);
}

// ---------------------------------------------------------------- DrawText layout

namespace {

struct TLineAt {
  std::string Text;
  int X, Y;
  bool operator==(const TLineAt&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TLineAt& l) {
  return os << "\"" << GbkToUtf8(l.Text) << "\"@" << l.X << "," << l.Y;
}

std::vector<TLineAt> Lines(const TRecordingTarget& t) {
  std::vector<TLineAt> v;
  for (const auto& op : t.Ops)
    if (op.Kind == "TextOut") v.push_back({op.Text, op.Rect.Left, op.Rect.Top});
  return v;
}

}  // namespace

TEST(CanvasDrawText, WordBreakAlignmentAndCalcRect) {
  // Font height 10: one-byte characters 5 pixels wide, two-byte characters 10.
  struct Case {
    const char* Name;
    const char* Utf8;
    TRect Rect;
    unsigned Flags;
    std::vector<TLineAt> Expect;  // texts in UTF-8
    int Result;
  };
  const Case cases[] = {
      {"breaks at blanks", "aaa bbb ccc", {0, 0, 40, 100}, DT_WORDBREAK,
       {{"aaa bbb", 0, 0}, {"ccc", 0, 10}}, 20},
      {"breaks between two-byte characters", "条码打印机", {0, 0, 30, 100}, DT_WORDBREAK,
       {{"条码打", 0, 0}, {"印机", 0, 10}}, 20},
      {"breaks between a word and a two-byte character", "AB条码CD", {0, 0, 25, 100}, DT_WORDBREAK,
       {{"AB条", 0, 0}, {"码CD", 0, 10}}, 20},
      {"a word longer than the line stays whole", "abcdefghij kl", {0, 0, 20, 100}, DT_WORDBREAK,
       {{"abcdefghij", 0, 0}, {"kl", 0, 10}}, 20},
      {"blanks at a break are dropped", "ab   cd", {0, 0, 15, 100}, DT_WORDBREAK,
       {{"ab", 0, 0}, {"cd", 0, 10}}, 20},
      {"line ends break without word break", "ab\r\ncd\nef", {5, 5, 100, 100}, 0,
       {{"ab", 5, 5}, {"cd", 5, 15}, {"ef", 5, 25}}, 30},
      {"centred and right aligned lines", "aaaa bb", {0, 0, 30, 100}, DT_WORDBREAK | DT_CENTER,
       {{"aaaa", 5, 0}, {"bb", 10, 10}}, 20},
      {"right", "aaaa bb", {0, 0, 30, 100}, DT_WORDBREAK | DT_RIGHT,
       {{"aaaa", 10, 0}, {"bb", 20, 10}}, 20},
      {"single line centred vertically", "ab\ncd", {0, 0, 100, 31}, DT_SINGLELINE | DT_VCENTER,
       {{"ab\ncd", 0, 10}}, 20},
      {"single line at the bottom", "ab", {0, 0, 100, 31}, DT_SINGLELINE | DT_BOTTOM,
       {{"ab", 0, 21}}, 31},
  };
  for (const Case& k : cases) {
    TRecordingTarget t;
    TCanvas c;
    c.Font.Height = -10;
    TCanvasBinding bind(c, t);
    TRect r = k.Rect;
    const int result = c.DrawText(G(k.Utf8), r, k.Flags);
    std::vector<TLineAt> expect = k.Expect;
    for (auto& l : expect) l.Text = G(l.Text);
    EXPECT_EQ(Lines(t), expect) << k.Name;
    EXPECT_EQ(result, k.Result) << k.Name;
    EXPECT_EQ(r, k.Rect) << k.Name;
  }
  // DT_CALCRECT measures without drawing.
  TRecordingTarget t;
  TCanvas c;
  c.Font.Height = -10;
  TCanvasBinding bind(c, t);
  TRect r{10, 10, 40, 20};
  EXPECT_EQ(c.DrawText(G("条码打印机"), r, DT_WORDBREAK | DT_CALCRECT), 20);
  EXPECT_EQ(r, (TRect{10, 10, 40, 30}));
  EXPECT_TRUE(t.Ops.empty());
}

TEST(CanvasDrawText, RecordingTargetMetricsAndOps) {
  TRecordingTarget t;
  TCanvas c;
  TCanvasBinding bind(c, t);
  c.Font.Height = -11;
  EXPECT_EQ(c.TextWidth(G("a条")), 5 + 11);
  const TTextMetric m = c.TextMetrics();
  EXPECT_EQ(m.Ascent, 8);
  EXPECT_EQ(m.Descent, 3);
  EXPECT_EQ(m.Height, 11);
  c.TextOut(3, 4, "ab");
  EXPECT_EQ(c.PenPos, (TPoint{3 + 10, 4}));
  c.MoveTo(1, 2);
  c.LineTo(5, 6);
  c.Rectangle(0, 0, 5, 5);
  ASSERT_EQ(t.Ops.size(), 3u);
  EXPECT_EQ(t.Ops[0].Rect, (TRect{3, 4, 13, 15}));
  EXPECT_EQ(t.Ops[1].Kind, "Line");
  EXPECT_EQ(t.Ops[1].Rect, (TRect{1, 2, 5, 6}));
  EXPECT_EQ(t.Ops[2].Brush, c.Brush);
}

// ---------------------------------------------------------------- TBitmap

TEST(Bitmap, BmpBytesRoundTripAndAreReadByQt) {
  TBitmap b(7, 5);  // odd width: rows are padded to four bytes
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) b.SetPixel(x, y, RGBColor(x * 30, y * 50, (x + y) * 10));
  const std::string bytes = b.SaveToBmpBytes();
  ASSERT_GE(bytes.size(), 54u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 24);  // bits per pixel
  EXPECT_EQ(bytes.size(), 54u + 5 * 24);
  const QImage qt = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()),
                                     static_cast<int>(bytes.size()), "BMP");
  ASSERT_EQ(qt.size(), QSize(7, 5));
  TBitmap back;
  ASSERT_TRUE(back.LoadFromBytes(bytes));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      EXPECT_EQ(back.Pixel(x, y), b.Pixel(x, y));
      EXPECT_EQ(FromQRgb(qt.pixel(x, y)), b.Pixel(x, y));
    }
  // PNG through Qt, and the file format chosen by the extension.
  const std::string dir = std::getenv("HOME");
  ASSERT_TRUE(b.SaveToFile(dir + "/a.png"));
  ASSERT_TRUE(b.SaveToFile(dir + "/a.bmp"));
  EXPECT_EQ(QImage(QString::fromStdString(dir + "/a.png")).format() != QImage::Format_Invalid, true);
  EXPECT_EQ(FromQRgb(QImage(QString::fromStdString(dir + "/a.png")).pixel(3, 2)), b.Pixel(3, 2));
  EXPECT_FALSE(b.SaveToFile(dir + "/missing-folder/a.bmp"));
}

TEST(Bitmap, BadBytesAreRefusedAndLeaveTheBitmapAlone) {
  const std::string good = TBitmap(9, 9, clRed).SaveToBmpBytes();
  std::string huge = good;  // header claiming 60000 x 60000 pixels
  huge[18] = '\x60', huge[19] = '\xEA', huge[22] = '\x60', huge[23] = '\xEA';
  std::string badBits = good;
  badBits[28] = '\x07';
  const std::string cases[] = {"", "garbage", "BM", good.substr(0, 40), good.substr(0, 60),
                               huge, badBits, std::string(5000, '\xFF')};
  for (const std::string& bytes : cases) {
    TBitmap b(3, 3, clBlue);
    EXPECT_FALSE(b.LoadFromBytes(bytes)) << bytes.size();
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Pixel(1, 1), clBlue);
  }
}

TEST(Bitmap, SizeCopyAndMove) {
  TBitmap a(4, 3, clRed);
  a.SetPixel(0, 0, clBlack);
  TBitmap b = a;
  b.SetPixel(0, 0, clWhite);
  EXPECT_EQ(a.Pixel(0, 0), clBlack);
  a.SetSize(6, 2, clBlue);  // keeps the overlap
  EXPECT_EQ(a.Pixel(0, 0), clBlack);
  EXPECT_EQ(a.Pixel(3, 1), clRed);
  EXPECT_EQ(a.Pixel(5, 1), clBlue);
  TBitmap m = std::move(a);
  EXPECT_EQ(m.Width(), 6);
  EXPECT_TRUE(TBitmap().Empty());
  EXPECT_TRUE(TBitmap(0, 5).Empty());
  // Drawing on the bitmap's own canvas, then reading through the image, sees the drawing.
  m.Canvas().Brush.Color = clGreen;
  m.Canvas().FillRect({0, 0, 6, 2});
  EXPECT_EQ(FromQRgb(ImageOf(m).pixel(5, 1)), clGreen);
  m.Canvas().Pen.Color = clRed;
  m.Canvas().MoveTo(0, 0);
  m.Canvas().LineTo(3, 0);
  EXPECT_EQ(m.Pixel(2, 0), clRed);
  EXPECT_EQ(m.SaveToBmpBytes().substr(54, 3), std::string("\x00\x80\x00", 3));  // bottom row, BGR
  TBitmap moved = std::move(m);
  EXPECT_EQ(moved.Canvas().Pixel(2, 0), clRed);
}

// The bars of a symbol filled at once on a picture are the pixels of filling
// them one by one, whatever lies under and between them.
TEST(Canvas, FillRectsOnAPictureAreTheRectanglesFilledOneByOne) {
  struct Case {
    const char* why;
    std::function<QRgb(int, int)> background;
  } cases[] = {
      {"a new picture whose colour is written with the bars", nullptr},
      {"a blank picture: rows below the first are copies of it", [](int, int) { return qRgb(255, 255, 255); }},
      {"a different pixel in every row and column", [](int x, int y) { return qRgb(x * 7 % 256, y * 13 % 256, 90); }},
      {"the same rows but one stripe across the bars' gaps",
       [](int x, int y) { return y == 37 && x == 25 ? qRgb(0, 128, 0) : qRgb(250, 240, 230); }},
  };
  const std::vector<TRect> bars = {
      {10, 5, 14, 80}, {20, 5, 21, 80}, {30, 5, 38, 80}, {36, 5, 40, 80},  // overlapping
      {50, 10, 53, 90}, {60, 10, 62, 90}, {70, 0, 75, 120},               // other heights
      {190, 20, 230, 60},                                                  // past the right edge
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.why);
    for (const bool clipped : {false, true}) {
      auto paint = [&](bool together) {
        TBitmap b(200, 100, RGBColor(250, 240, 230));
        if (k.background) {
          QImage& img = ImageOf(b);
          for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, k.background(x, y));
        }
        TCanvas c;
        TCanvasBinding bind(c, b.Target());
        const TRect clip{15, 8, 180, 70};
        if (clipped) c.SetClipRect(clip);
        c.Brush = {RGBColor(20, 40, 200), TBrushStyle::bsSolid};
        if (together) {
          c.FillRects(bars);
        } else {
          for (const TRect& r : bars) c.FillRect(r);
        }
        return ImageOf(b).copy();
      };
      EXPECT_EQ(paint(true), paint(false)) << (clipped ? "clipped" : "unclipped");
    }
  }
}

// Texts of ASCII characters are measured and drawn from their characters'
// glyphs and advances, learned once per font, instead of being laid out
// whole: widths must be QFontMetrics' widths and pictures the pixels of
// drawText, for texts never seen before, on pictures and printer pages, also
// where a font joins two characters into one glyph.
TEST(Canvas, ComposedTextsMeasureAndDrawAsTextsLaidOutWhole) {
  struct Face {
    const char* utf8;
    TFontStyles style;
    const char* why;
  } faces[] = {
      {"宋体", 0, "the code face: Latin glyphs from the Chinese face"},
      {"DejaVu Serif", 0, "ligatures fi and fl, kerning pairs left unkerned"},
      {"DejaVu Sans", fsBold | fsItalic, "a bold italic face of its own"},
  };
  // Fixed texts with the pairs fonts treat specially, then texts never seen.
  std::vector<std::string> texts = {"office", "fifl ffi", "AVATAR To Wa", "4006381333931", " lead and trail ",
                                    "~!@#$%^&*()_+`-={}|[]\\:\";'<>?,./", "i", "ff"};
  uint32_t seed = 7;
  for (int i = 0; i < 60; ++i) {
    std::string s;
    seed = seed * 1664525u + 1013904223u;
    const int n = 1 + static_cast<int>((seed >> 24) % 18);
    for (int k = 0; k < n; ++k) {
      seed = seed * 1664525u + 1013904223u;
      s += static_cast<char>(0x20 + (seed >> 24) % 95);
    }
    texts.push_back(s);
  }
  QImage page(10, 10, QImage::Format_RGB32);  // a device of another resolution
  page.setDotsPerMeterX(23622);               // 600 dpi
  page.setDotsPerMeterY(23622);
  // The large size only in the optimised build: each of its pictures is
  // millions of pixels, which the sanitizer build writes and compares at a
  // tenth of the speed; the smaller sizes take the same paths.
#ifdef QUILLO_SANITIZED
  const std::vector<int> sizes = {13, 40};
#else
  const std::vector<int> sizes = {13, 40, 75};
#endif
  for (const Face& f : faces) {
    SCOPED_TRACE(f.why);
    for (const int px : sizes) {
      SCOPED_TRACE(px);
      TFont font;
      font.Name = G(f.utf8);
      font.Height = -px;
      font.Style = f.style;
      const QFont q = ToQFont(font);
      TBitmap bitmap(8, 8);
      TQtTarget onPage(static_cast<QPaintDevice&>(page));
      for (const std::string& s : texts) {
        EXPECT_EQ(bitmap.Target().TextWidth(font, s), QFontMetrics(q).horizontalAdvance(ToQ(s))) << s;
        EXPECT_EQ(onPage.TextWidth(font, s), QFontMetrics(q, &page).horizontalAdvance(ToQ(s))) << s;
      }
      // Drawn on a picture, each text twice (first drawing and copies), all
      // on one line below each other; the picture as wide as the widest text
      // and an overhang of the font's size (italic), no wider: it is compared
      // pixel by pixel.
      const int lineHeight = px * 3 / 2;
      int widest = 0;
      for (const std::string& s : texts) widest = std::max(widest, QFontMetrics(q).horizontalAdvance(ToQ(s)));
      const int w = widest + 2 * px + 8, h = static_cast<int>(texts.size()) * lineHeight + px;
      TBitmap drawn(w, h);
      {
        TCanvas c;
        TCanvasBinding bind(c, drawn.Target());
        c.Brush.Style = TBrushStyle::bsClear;
        c.Font = font;
        for (size_t i = 0; i < texts.size(); ++i) {
          c.TextOut(4, 2 + static_cast<int>(i) * lineHeight, texts[i]);
          c.TextOut(4, 2 + static_cast<int>(i) * lineHeight, texts[i]);
        }
      }
      QImage plain(w, h, QImage::Format_RGB32);
      plain.fill(Qt::white);
      {
        const int ascent = drawn.Target().Metrics(font).Ascent;
        QPainter p(&plain);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setFont(q);
        p.setPen(Qt::black);
        for (size_t i = 0; i < texts.size(); ++i)
          for (int twice = 0; twice < 2; ++twice)
            p.drawText(QPointF(4, 2 + static_cast<int>(i) * lineHeight + ascent), ToQ(texts[i]));
      }
      EXPECT_EQ(ImageOf(drawn).convertToFormat(QImage::Format_RGB32), plain);
    }
  }
  // The case the fixed texts are there for: the serif face does join f and i.
  QTextLayout fi("fi", ToQFont(TFont{"DejaVu Serif", -40}));
  fi.beginLayout();
  fi.createLine();
  fi.endLayout();
  ASSERT_EQ(fi.glyphRuns().size(), 1);
  EXPECT_EQ(fi.glyphRuns()[0].glyphIndexes().size(), 1) << "no ligature: the fixed texts show nothing";
}

// A new picture's colour is written into it by its first use, whatever that
// is: each use sees the colour everywhere it did not draw.
TEST(Bitmap, ANewPictureHasItsColourAtItsFirstUse) {
  const TColor kColour = RGBColor(12, 200, 99);
  struct Use {
    const char* why;
    std::function<QImage(TBitmap&)> use;
  } uses[] = {
      {"read through the canvas", [](TBitmap& b) {
         b.Canvas().Pixel(0, 0);
         return ImageOf(b).copy();
       }},
      {"its image taken", [](TBitmap& b) { return ImageOf(b).copy(); }},
      {"copied, the copy read", [](TBitmap& b) {
         TBitmap copy = b;
         return ImageOf(copy).copy();
       }},
      {"saved as BMP and read back", [](TBitmap& b) {
         TBitmap back;
         EXPECT_TRUE(back.LoadFromBytes(b.SaveToBmpBytes()));
         return ImageOf(back).copy();
       }},
      {"grown", [](TBitmap& b) {
         b.SetSize(60, 50, clBlack);
         return ImageOf(b).copy(0, 0, 30, 20);  // the old part
       }},
      {"a pixel set", [](TBitmap& b) {
         b.SetPixel(3, 3, clRed);
         return ImageOf(b).copy();
       }},
      {"bars filled in the picture's own colour", [](TBitmap& b) {
         b.Canvas().Brush = {RGBColor(12, 200, 99), TBrushStyle::bsSolid};
         b.Canvas().FillRects({{2, 2, 5, 9}, {7, 2, 8, 9}});
         return ImageOf(b).copy();
       }},
      {"a text drawn", [](TBitmap& b) {
         b.Canvas().Brush.Style = TBrushStyle::bsClear;
         b.Canvas().Font.Color = RGBColor(12, 200, 99);
         b.Canvas().TextOut(1, 1, "Wy");
         return ImageOf(b).copy();
       }},
      {"drawn onto itself mirrored", [](TBitmap& b) {
         b.Canvas().StretchDraw({30, 0, 0, 20}, b);
         return ImageOf(b).copy();
       }},
      {"xor-drawn twice", [](TBitmap& b) {
         b.Canvas().Pen.Mode = TPenMode::pmNotXor;
         b.Canvas().Rectangle(2, 2, 20, 15);
         b.Canvas().Rectangle(2, 2, 20, 15);
         return ImageOf(b).copy();
       }},
  };
  for (const Use& u : uses) {
    SCOPED_TRACE(u.why);
    TBitmap b(30, 20, kColour);
    QImage seen = u.use(b);
    ASSERT_FALSE(seen.isNull());
    int other = 0;
    for (int y = 0; y < seen.height(); ++y)
      for (int x = 0; x < seen.width(); ++x)
        other += (seen.pixel(x, y) & 0xFFFFFF) != (ToQColor(kColour).rgb() & 0xFFFFFF) && !(x == 3 && y == 3);
    EXPECT_EQ(other, 0);
  }
}
