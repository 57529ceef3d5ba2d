// Texts of Chinese (double-byte GBK) characters, alone and mixed with ASCII,
// are measured and drawn from their characters' glyphs and advances, learned
// once per font: widths must be QFontMetrics' widths and pictures the pixels
// of drawText (below outline size), for texts never seen before, on pictures
// and printer pages, also past the number of characters a font learns.
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/qtext.h"
#include "platform/base/text.h"
#include "platform/draw/canvas.h"
#include "platform/draw/qtcanvas.h"

using namespace quillo;

namespace {

// n texts of 1 to 12 characters drawn from the pool (GBK characters).
std::vector<std::string> TextsOf(const std::vector<std::string>& pool, int n, uint32_t seed) {
  std::vector<std::string> texts;
  for (int i = 0; i < n; ++i) {
    std::string s;
    seed = seed * 1664525u + 1013904223u;
    const int len = 1 + static_cast<int>((seed >> 24) % 12);
    for (int k = 0; k < len; ++k) {
      seed = seed * 1664525u + 1013904223u;
      s += pool[(seed >> 16) % pool.size()];
    }
    texts.push_back(s);
  }
  return texts;
}

std::vector<std::string> CharsOf(const std::string& gbk) {
  std::vector<std::string> chars;
  for (size_t i = 0; i < gbk.size();) {
    const size_t n = static_cast<unsigned char>(gbk[i]) >= 0x81 && i + 1 < gbk.size() ? 2 : 1;
    chars.push_back(gbk.substr(i, n));
    i += n;
  }
  return chars;
}

}  // namespace

TEST(Canvas, ComposedChineseTextsMeasureAndDrawAsTextsLaidOutWhole) {
  // Names, full-width punctuation, digits and blanks; then the 3,000 and more
  // characters of GB2312's first level, more than a font learns.
  const std::vector<std::string> names = CharsOf(G("张伟王芳李娜刘洋陈静杨帆赵磊黄敏会员，。：（）《》、“”") + " 0123456789AB");
  std::vector<std::string> many;
  for (int lead = 0xB0; lead <= 0xD7; ++lead)
    for (int trail = 0xA1; trail <= 0xFE; ++trail) many.push_back({static_cast<char>(lead), static_cast<char>(trail)});
  struct Case {
    const char* why;
    std::vector<std::string> texts;
  } cases[] = {
      {"names and punctuation", TextsOf(names, 80, 11)},
      {"past the characters learned", TextsOf(many, 120, 5)},
  };
  QImage page(10, 10, QImage::Format_RGB32);  // a device of another resolution
  page.setDotsPerMeterX(23622);               // 600 dpi
  page.setDotsPerMeterY(23622);
  for (const char* face : {"宋体", "黑体"}) {
    for (const int px : {13, 40, 75}) {
      SCOPED_TRACE(std::string(face) + " " + std::to_string(px));
      TFont font;
      font.Name = G(face);
      font.Height = -px;
      const QFont q = ToQFont(font);
      TBitmap bitmap(8, 8);
      TQtTarget onPage(static_cast<QPaintDevice&>(page));
      for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        for (const std::string& s : c.texts) {
          EXPECT_EQ(bitmap.Target().TextWidth(font, s), QFontMetrics(q).horizontalAdvance(ToQ(s))) << GbkToUtf8(s);
          EXPECT_EQ(onPage.TextWidth(font, s), QFontMetrics(q, &page).horizontalAdvance(ToQ(s))) << GbkToUtf8(s);
        }
        // Drawn on a picture, each text twice, all on one line below each
        // other; glyphs of outline size (64 pixels and more) are left out:
        // texts of them laid out whole already differ from drawText by a
        // pixel here and there on pictures.
        if (px >= 64) continue;
        const int lineHeight = px * 3 / 2;
        const int w = 14 * px, h = static_cast<int>(c.texts.size()) * lineHeight + px;
        TBitmap drawn(w, h);
        {
          TCanvas canvas;
          TCanvasBinding bind(canvas, drawn.Target());
          canvas.Brush.Style = TBrushStyle::bsClear;
          canvas.Font = font;
          for (size_t i = 0; i < c.texts.size(); ++i) {
            canvas.TextOut(4, 2 + static_cast<int>(i) * lineHeight, c.texts[i]);
            canvas.TextOut(4, 2 + static_cast<int>(i) * lineHeight, c.texts[i]);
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
          for (size_t i = 0; i < c.texts.size(); ++i)
            for (int twice = 0; twice < 2; ++twice)
              p.drawText(QPointF(4, 2 + static_cast<int>(i) * lineHeight + ascent), ToQ(c.texts[i]));
        }
        EXPECT_EQ(ImageOf(drawn).convertToFormat(QImage::Format_RGB32), plain);
      }
    }
  }
}
