// Labels whose texts are tens of megabytes (a caption, a face name, a code
// string) open and paint with bounded work and memory: a text is read whole
// but measured and drawn only as far as its box or the page can show, and
// face names and font sizes are bounded where they are read.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "label/design/Bardesign.h"
#include "label/Bbar.h"
#include "platform/draw/fonts.h"
#include "platform/base/text.h"
#include "tests/label/hugetext.h"

namespace quillo {
namespace {

constexpr size_t kHuge = 50u << 20;

using hugetext::Filler;
using hugetext::TCountingTarget;

int64_t PeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

TEST(HugeTexts, LabelsOpenPaintAndPrintWithBoundedWorkAndMemory) {
  const struct {
    const char* kind;
    std::string lines;  // the record's keys before the huge one
    const char* key;
    const char* why;
  } cases[] = {
      {"标签", "", "Caption", "a caption, centred"},
      {"标签", "Stretch=True\r\n", "Caption", "a caption spread over its box character by character"},
      {"标签", "OrientDown=True\r\n", "Caption", "a caption standing in a column"},
      {"标签", "OrientDown=True\r\nStretch=True\r\n", "Caption", "a standing caption spread over its box"},
      {"标签", "", "FontName", "a face name"},
      {"条码", "CodeType=" + G("三九码") + "\r\n", "CodeString", "a code string"},
      {"条码", "", "CodeFontName", "the face name of a code"},
  };
  const std::string path = std::string(std::getenv("HOME")) + "/huge.tag";
  const std::string filler = Filler(kHuge);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << "TagWidth=80\r\nTagHeight=50\r\nUnitName=" << G(c.kind)
          << "\r\nLeft=10\r\nTop=10\r\nRight=200\r\nBottom=60\r\n"
          << c.lines << c.key << "=" << filler << "\r\nUnitEnd=End\r\nEnd=End\r\n";
    }
    const int64_t before = PeakMegabytes();
    TBarDesign d;
    d.OpenFile(path);
    ASSERT_EQ(d.UnitCount, 1);
    TBaseUnit* u = d.Units[0];
    // The surface's paint and a print on an A4 page at 600 dpi, each counted.
    const TCanvas& buffer = *d.BufferCanvas();
    TCountingTarget screen(buffer.Target()->Width(), buffer.Target()->Height());
    {
      TCanvasBinding counted(*d.BufferCanvas(), screen);
      d.BufferCanvas()->SetClipRect({0, 0, screen.Width(), screen.Height()});
      d.PrePaint();
    }
    TCountingTarget page(4960, 7016);
    TCanvas canvas(600);
    canvas.Bind(&page);
    u->PrintTo(&canvas, 600, 600, 0, 0);
    // A text walked whole (or once per shrinking step) is measured in tens of
    // megabytes: the layout measures and draws only what its box can hold
    // (its speed is measured in bench_layout).
    for (const TCountingTarget* t : {&screen, &page}) {
      EXPECT_LT(t->MeasuredBytes, 1u << 20);
      EXPECT_LT(t->DrawnBytes(), 1u << 20);
    }
    EXPECT_LT(PeakMegabytes() - before, 1536);
    // Face names are bounded where they are read; the caption is kept whole.
    EXPECT_LE(u->FontName.size(), kMaxFaceNameBytes);
    if (std::string(c.key) == "Caption") {
      EXPECT_EQ(u->Caption.size(), filler.size());
    }
  }
  std::remove(path.c_str());
}

TEST(HugeTexts, FontSizesAreBoundedWhereTheyAreRead) {
  const struct {
    const char* kind;
    const char* line;
    int expected;
    const char* why;
  } cases[] = {
      {"标签", "FontSize=20000", kMaxFontPoints, "beyond the largest size"},
      {"标签", "FontSize=2147483647", kMaxFontPoints, "the largest integer"},
      {"标签", "FontSize=72", 72, "a large size is kept"},
      {"条码", "CodeFontSize=20000", kMaxFontPoints, "the size of a code's text"},
  };
  const std::string path = std::string(std::getenv("HOME")) + "/sizes.tag";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << "TagWidth=80\r\nTagHeight=50\r\nUnitName=" << G(c.kind) << "\r\nLeft=10\r\nTop=10\r\nRight=200\r\nBottom=60\r\n"
        << c.line << "\r\nUnitEnd=End\r\nEnd=End\r\n";
    TBarDesign d;
    d.OpenFile(path);
    ASSERT_EQ(d.UnitCount, 1);
    // A barcode's CodeFontSize is the size its caption is drawn at.
    auto* bar = dynamic_cast<TBBar*>(d.Units[0]);
    EXPECT_EQ(bar ? bar->Code().CodeFontSize : d.Units[0]->FontSize, c.expected);
  }
}

}  // namespace
}  // namespace quillo
