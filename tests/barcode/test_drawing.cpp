// Drawing through the canvas, observed on the recording target: the drawing
// frame (rejected and empty codes, serial steps, captions), the bar and text
// rules and the layout of the human-readable digits.
#include "barcode/CodeENA.h"
#include "barcode/CodeUPC.h"
#include "barhelpers.h"
#include "platform/print/printer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

using namespace quillo;
using bartest::ElementRuns;
using bartest::Make;
using bartest::OpsOfKind;
using bartest::Record;
using bartest::Texts;

namespace {

// A valid and an invalid code for every code type, in the table's order.
struct Sample {
  const char* type;
  const char* valid;
  const char* invalid;
};
const Sample kSamples[] = {
    {"EAN-13码", "400638133393", "4006381333932"}, {"EAN-8码", "1234567", "12345"},
    {"UPC-A码", "03600029145", "0360002914"},      {"UPC-C码", "0123456", "0123405"},
    {"工业二五码", "12345", "1A3"},                {"交叉二五码", "12345", "12-4"},
    {"EAN-128码", "ABC", "A\tB"},                  {"EAN-128码(纯数字)", "1234", "12A"},
    {"三九码", "ABC", "A*B"},                      {"九三码", "TEST93", "A_B"},
    {"库德巴码", "A123B", "A"},
};

struct Screen {
  TRecordingTarget target;
  TCanvas canvas{96};
  Screen() { canvas.Bind(&target); }
};

// What PaintAt draws on the screen (96 dpi, the millimetre positions rounded
// as they come) with the origin (x, y) mm.
std::vector<bartest::Op> RecordScreen(TCodeBase& code, double x = 0, double y = 0) {
  Screen screen;
  code.SetCanvas(&screen.canvas, 96, 96);
  code.PaintAt(x, y);
  code.SetCanvas(nullptr, 96, 96);
  return screen.target.Ops;
}

// The narrow element or module of the samples' classes at CodeXi's default, mm.
double UnitMm(const std::string& type) {
  if (type == "工业二五码" || type == "交叉二五码") return 0.66;
  if (type == "EAN-128码" || type == "EAN-128码(纯数字)") return 0.45;
  if (type == "三九码" || type == "库德巴码") return 0.22;
  return 0.33;
}

}  // namespace

// While a rejected code's message is pending nothing is drawn by any entry
// point, not even the text; the next accepted code draws again.
TEST(Frame, NothingIsDrawnAfterARejectedCode) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.type);
    auto code = Make(s.type);
    Screen screen;
    code->SetCanvas(&screen.canvas, 96, 96);
    ASSERT_TRUE(code->SetCode(s.valid));
    EXPECT_FALSE(Record(*code, 600).empty());
    code->Paint();
    EXPECT_FALSE(screen.target.Ops.empty());

    ASSERT_FALSE(code->SetCode(s.invalid));
    screen.target.Ops.clear();
    code->Paint();
    code->PaintAt(5, 5);
    EXPECT_TRUE(screen.target.Ops.empty());
    code->AutoInc = true;
    code->IncStep = 1;
    EXPECT_TRUE(Record(*code, 600, 2, 2).empty());

    ASSERT_TRUE(code->SetCode(s.valid));
    EXPECT_FALSE(Record(*code, 600).empty());
  }
}

// An empty code draws nothing, also when a series would step it (stepping an
// empty text yields the bare step number).
TEST(Frame, EmptyCodeDrawsNothingAlsoInASeries) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.type);
    auto code = Make(s.type);
    ASSERT_TRUE(code->SetCode(s.valid));
    ASSERT_TRUE(code->SetCode(""));
    EXPECT_TRUE(Record(*code, 600).empty());
    code->AutoInc = true;
    code->IncStep = 3;
    EXPECT_TRUE(Record(*code, 600).empty());
    Screen screen;
    code->SetCanvas(&screen.canvas, 96, 96);
    code->PaintAt(1, 1);
    EXPECT_TRUE(screen.target.Ops.empty());
  }
}

// HideCaption removes every text and leaves the bars as they were.
TEST(Frame, HideCaptionKeepsTheBarsAndDropsAllText) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.type);
    auto code = Make(s.type);
    ASSERT_TRUE(code->SetCode(s.valid));
    const auto shown = Record(*code, 600, 3, 4);
    code->HideCaption = true;
    const auto hidden = Record(*code, 600, 3, 4);
    EXPECT_FALSE(Texts(shown).empty());
    EXPECT_TRUE(Texts(hidden).empty());
    const auto a = OpsOfKind(shown, "FillRect"), b = OpsOfKind(hidden, "FillRect");
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].Rect, b[i].Rect);
  }
}

// Bars: filled with a solid brush in CodeColor (no outline), starting at the
// drawing point (no quiet zone); text: clear brush, the code face, size and colour.
TEST(Frame, BarAndTextRules) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.type);
    auto code = CreateCodeByName(G(s.type));  // NoopHeight 8
    code->SetCodeColor(clRed);
    code->SetCodeFontName(G("黑体"));
    ASSERT_TRUE(code->SetCode(s.valid));
    const auto ops = Record(*code, 600, 10, 20);
    int left = 1 << 30, top = 1 << 30;
    for (const auto& op : OpsOfKind(ops, "FillRect")) {
      EXPECT_EQ(op.Brush.Color, clRed);
      EXPECT_EQ(op.Brush.Style, TBrushStyle::bsSolid);
      left = std::min(left, op.Rect.Left);
      top = std::min(top, op.Rect.Top);
    }
    EXPECT_EQ(left, TCodeBase::MmToDevX(10, 600));
    EXPECT_EQ(top, TCodeBase::MmToDevY(28, 600));
    for (const auto& op : OpsOfKind(ops, "TextOut")) {
      EXPECT_EQ(op.Brush.Style, TBrushStyle::bsClear);
      EXPECT_EQ(op.Font.Color, clRed);
      EXPECT_EQ(op.Font.Name, G("黑体"));
      EXPECT_EQ(op.Font.Escapement, 0);
    }
  }
}

// What the caption reads, and which code is drawn in and out of a series.
TEST(Frame, CaptionsAndSerialSteps) {
  struct Row {
    const char* type;
    const char* code;
    int kind;  // SetKind before SetCode (Code 39's second variant)
    int step;
    std::vector<std::string> texts;
  };
  const Row rows[] = {
      {"EAN-128码", "ABC1", 0, 0, {"ABC1"}},
      {"EAN-128码", "ABC1", 0, 9, {"ABC10"}},
      {"EAN-128码(纯数字)", "12345", 1, 0, {"12345"}},
      {"三九码", "abc-12", 0, 0, {"ABC-12"}},
      {"三九码", "ABC", 1, 0, {"*ABC*"}},
      {"三九码", "LOT09", 0, 2, {"LOT11"}},
      {"九三码", "TEST93", 0, 0, {"TEST93"}},
      {"九三码", "A99", 0, 1, {"A100"}},
      {"库德巴码", "a123b", 0, 0, {"A123B"}},
      {"库德巴码", "A0099B", 0, 1, {"A0100B"}},
      {"交叉二五码", "12345", 0, 0, {"012345"}},
      {"交叉二五码", "99", 0, 1, {"0100"}},
      {"工业二五码", "999", 0, 1, {"1000"}},
      {"EAN-8码", "1234567", 0, 0, {"1", "2", "3", "4", "5", "6", "7", "0"}},
      {"EAN-13码", "4006381333931", 0, 5,
       {"4", "0", "0", "6", "3", "8", "1", "3", "3", "3", "9", "8", "6"}},
      {"UPC-A码", "03600029145", 0, 0,
       {"0", "3", "6", "0", "0", "0", "2", "9", "1", "4", "5", "2"}},
      {"UPC-C码", "01234505", 0, 1, {"0", "1", "2", "3", "4", "5", "1", "4"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.type) + " " + r.code);
    auto code = Make(r.type);
    if (r.kind) code->SetKind(r.kind);
    ASSERT_TRUE(code->SetCode(r.code));
    const std::string stored = code->CodeString;
    code->AutoInc = true;
    code->IncStep = r.step;
    EXPECT_EQ(Texts(Record(*code, 600)), r.texts);
    EXPECT_EQ(code->CodeString, stored);
    if (r.step > 0) {
      // The screen always shows the stored code.
      Screen screen;
      code->SetCanvas(&screen.canvas, 96, 96);
      code->Paint();
      code->IncStep = 0;
      EXPECT_EQ(Texts(screen.target.Ops), Texts(Record(*code, 600)));
    }
  }
}

// Print and PrintAt draw on the print canvas their owner gives, at its
// resolution across and down, the stepped code in a series; nothing for a
// rejected code, nor without a print canvas.
TEST(Frame, PrintDrawsOnTheCurrentPrinter) {
  TRecordingPrinter printer(300, 600);
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.type);
    auto code = Make(s.type);
    code->PrintAt(7, 9);  // no print canvas yet: nothing is drawn, nothing fails
    code->SetPrintCanvas(&printer.Canvas(), printer.DpiX(), printer.DpiY());
    ASSERT_TRUE(code->SetCode(s.valid));
    code->AutoInc = true;
    code->IncStep = 2;
    TRecordingTarget expected;
    {
      TCanvas canvas(600);
      canvas.Bind(&expected);
      code->DrawTo(&canvas, 300, 600, 7, 9);
      canvas.Unbind();
    }
    code->OriginX = code->OriginY = 0;
    code->CalcPosition();
    printer.BeginDoc();
    code->PrintAt(7, 9);
    code->Print();  // at the position PrintAt left
    ASSERT_FALSE(code->SetCode(s.invalid));
    code->PrintAt(7, 9);
    printer.EndDoc();
    ASSERT_EQ(printer.Pages.size(), 1u);
    const auto& page = printer.Pages[0];
    ASSERT_EQ(page.size(), 2 * expected.Ops.size());
    for (size_t i = 0; i < page.size(); ++i) {
      const auto& want = expected.Ops[i % expected.Ops.size()];
      EXPECT_EQ(page[i].Kind, want.Kind);
      EXPECT_EQ(page[i].Rect, want.Rect);
      EXPECT_EQ(page[i].Text, want.Text);
    }
  }
}

// A UPC-E number that stepping turns into one without a UPC-A expansion is
// not drawn, and printing leaves the object as it was.
TEST(Frame, SteppedUpcEWithoutExpansionDrawsNothing) {
  auto code = Make("UPC-C码");
  ASSERT_TRUE(code->SetCode("0120002"));
  const std::string stored = code->CodeString;
  code->AutoInc = true;
  code->IncStep = 1;  // 0120003: d6 3 with d3 0
  EXPECT_TRUE(Record(*code, 600).empty());
  EXPECT_TRUE(code->ErrText.empty());
  EXPECT_EQ(code->CodeString, stored);
  code->IncStep = 8;  // 0120010 expands again
  EXPECT_FALSE(Record(*code, 600).empty());
}

// EAN-13 4006381333931 at the origin on the screen, CodeXi 1.
TEST(Layout, Ean13DigitsAndGuardBars) {
  auto code = Make("EAN-13码");
  ASSERT_TRUE(code->SetCode("4006381333931"));
  const auto ops = RecordScreen(*code);
  const auto texts = OpsOfKind(ops, "TextOut");
  ASSERT_EQ(texts.size(), 13u);
  EXPECT_EQ(texts[0].Text, "4");
  EXPECT_EQ(texts[0].Rect.Left, -8);
  EXPECT_EQ(texts[1].Rect.Left, 4);  // MmToDevX(0.99): right of the start guard
  for (const auto& t : texts) EXPECT_EQ(t.Rect.Top, 88);
  const auto bars = OpsOfKind(ops, "FillRect");
  EXPECT_EQ(bars.front().Rect.Left, 0);
  EXPECT_EQ(bars.front().Rect.Bottom, 93);  // start guard: long
  int data = 0, guard = 0;
  for (const auto& b : bars) {
    EXPECT_EQ(b.Rect.Top, 0);
    EXPECT_TRUE(b.Rect.Bottom == 87 || b.Rect.Bottom == 93) << b.Rect.Bottom;
    (b.Rect.Bottom == 93 ? guard : data)++;
  }
  EXPECT_EQ(guard, 6);  // two bars in each of the three guards
  // Each digit's caption starts at the left edge of its own seven modules.
  for (int i = 1; i <= 12; ++i) {
    const double mm = 0.33 * (3 + 7 * (i - 1) + (i > 6 ? 5 : 0));
    EXPECT_NEAR(texts[i].Rect.Left, TCodeBase::MmToDevX(mm, 96), 1) << i;
  }
}

// UPC-A: the outer digits one point smaller on the captions' bottom line,
// LeadOffset left and right of the bars; their own bars as long as the guards.
TEST(Layout, UpcAOuterDigits) {
  for (int dpi : {96, 600}) {
    SCOPED_TRACE(dpi);
    auto code = Make("UPC-A码");
    ASSERT_TRUE(code->SetCode("036000291452"));
    const auto ops = dpi == 96 ? RecordScreen(*code, 5, 0) : Record(*code, dpi, 5, 0);
    const auto texts = OpsOfKind(ops, "TextOut");
    ASSERT_EQ(texts.size(), 12u);
    const auto& lead = texts.front();
    const auto& check = texts.back();
    const auto& inner = texts[1];
    EXPECT_EQ(lead.Text, "0");
    EXPECT_EQ(check.Text, "2");
    TCanvas probe(dpi);
    probe.SetFontSize(code->CodeFontSize - 1);
    EXPECT_EQ(lead.Font.Height, probe.Font.Height);
    EXPECT_EQ(check.Font.Height, probe.Font.Height);
    EXPECT_LT(std::abs(lead.Font.Height), std::abs(inner.Font.Height));
    EXPECT_EQ(lead.Rect.Bottom, inner.Rect.Bottom);
    EXPECT_EQ(check.Rect.Bottom, inner.Rect.Bottom);
    EXPECT_EQ(lead.Rect.Left, TCodeBase::MmToDevX(5 - 2.3, dpi));
    const int barsRight = OpsOfKind(ops, "FillRect").back().Rect.Right;
    EXPECT_NEAR(check.Rect.Right, barsRight + TCodeBase::MmToDevX(2.3, dpi), 1);

    // Modules 3-9 (number system digit) and 85-91 (check digit) are long bars.
    const int longBottom = TCodeBase::MmToDevY(22.85 + 1.65, dpi);
    // On a device every module is the same whole number of dots.
    const double moduleDots = dpi == 96 ? 0.33 * dpi / 25.4 : std::round(0.33 * dpi / 25.4);
    for (const auto& b : OpsOfKind(ops, "FillRect")) {
      const double module = (b.Rect.Left - TCodeBase::MmToDevX(5, dpi)) / moduleDots;
      const bool guardOrOuter =
          module < 10.5 || (module > 45.5 && module < 49.5) || module > 84.5;
      EXPECT_EQ(b.Rect.Bottom == longBottom, guardOrOuter) << module;
    }
  }
}

// Centred captions: centred under the bars, or from their left edge when wider.
TEST(Layout, CentredCaptions) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.type);
    auto code = Make(s.type);
    if (dynamic_cast<TCodeENA*>(code.get()) || dynamic_cast<TCodeUPC*>(code.get()))
      continue;  // digit-by-digit captions
    ASSERT_TRUE(code->SetCode(s.valid));
    auto ops = Record(*code, 600, 4, 0);
    auto bars = OpsOfKind(ops, "FillRect");
    auto texts = OpsOfKind(ops, "TextOut");
    ASSERT_EQ(texts.size(), 1u);
    const int left = bars.front().Rect.Left;
    const double centre = (left + bars.back().Rect.Right) / 2.0;
    const double textCentre = (texts[0].Rect.Left + texts[0].Rect.Right) / 2.0;
    // Within half a narrow element (the trailing space counts in the drawn width).
    EXPECT_NEAR(textCentre, centre, 9) << "centred";
    EXPECT_GT(texts[0].Rect.Top, bars.front().Rect.Bottom);
    code->SetCodeFontSize(200);
    ops = Record(*code, 600, 4, 0);
    texts = OpsOfKind(ops, "TextOut");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].Rect.Left, left) << "wider than the bars";
  }
}

// The bars of a valid text end where the class's width says: on the screen
// within the rounding of the millimetre positions; on a device they end
// within the box, by at most one narrow element or 1 mm past it, whichever is
// larger, and no more than half a dot per narrow element short of where the
// millimetres put them or of the box.
TEST(Layout, DrawnWidthFollowsGetCodeWidth) {
  struct Row {
    const char* type;
    const char* code;
    double extraMm;  // bars drawn beyond CodeWidth
  };
  for (const Row& r : {Row{"EAN-13码", "400638133393", 0}, Row{"EAN-8码", "1234567", 0},
                       Row{"UPC-A码", "03600029145", 0}, Row{"UPC-C码", "0123456", 0},
                       Row{"EAN-128码", "Hello", 0}, Row{"EAN-128码(纯数字)", "12345", 0},
                       Row{"三九码", "ABC", -0.22}, Row{"库德巴码", "A123B", -0.22},
                       Row{"九三码", "TEST93", 0}, Row{"交叉二五码", "12345", 0.33},
                       Row{"工业二五码", "12345", 2.64}}) {
    SCOPED_TRACE(r.type);
    auto code = Make(r.type);
    ASSERT_TRUE(code->SetCode(r.code));
    const double widthMm = code->CodeWidth + r.extraMm;
    const auto bars = OpsOfKind(RecordScreen(*code), "FillRect");
    EXPECT_NEAR(bars.back().Rect.Right, widthMm * 96 / 25.4, 1.5);
    for (int dpi : {203, 300, 600}) {
      const auto device = OpsOfKind(Record(*code, dpi), "FillRect");
      const double unit = UnitMm(r.type), narrows = widthMm / unit;
      const double boxEnd = code->CodeWidth * dpi / 25.4;
      const double drawnEnd = std::min(widthMm * dpi / 25.4, boxEnd);
      // EAN/UPC: the module within GS1's range comes first (its box gives way).
      const auto [fewest, most] = bartest::ModuleRangeDots(*code, dpi);
      if (fewest > 0) {
        const double modules = code->CodeWidth / unit;
        EXPECT_GE(device.back().Rect.Right, modules * fewest) << dpi;
        EXPECT_LE(device.back().Rect.Right, modules * most) << dpi;
        continue;
      }
      EXPECT_LE(device.back().Rect.Right, boxEnd + std::max(unit, 1.0) * dpi / 25.4) << dpi;
      // Whole dots of a narrow element: the nearest, or one less where the
      // nearest overruns (then at most a dot short per narrow element).
      EXPECT_GE(device.back().Rect.Right, drawnEnd - 1.5 * narrows - 1) << dpi;
    }
    if (std::string(r.type) == "三九码" || std::string(r.type) == "库德巴码") {
      EXPECT_NEAR(code->DrawOffset, code->CodeWidth, 1e-9);  // the trailing gap included
    }
  }
}

// Every bar is one rectangle from its start to its end: no two rectangles of
// a symbol touch or overlap (which would be one bar drawn in pieces, with a
// gap wherever the edges round apart), on the screen and on devices.
TEST(Layout, EveryBarIsOneRectangle) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.type);
    auto code = Make(s.type);
    ASSERT_TRUE(code->SetCode(s.valid));
    code->HideCaption = true;
    for (int dpi : {96, 203, 300, 600, 1200}) {
      const auto ops = dpi == 96 ? RecordScreen(*code) : Record(*code, dpi);
      const auto runs = ElementRuns(ops);
      EXPECT_EQ(OpsOfKind(ops, "FillRect").size(), (runs.size() + 1) / 2) << dpi;
      for (int w : runs) EXPECT_GT(w, 0) << dpi;
    }
  }
}

// On a device every narrow element (module) of a symbol is the same whole
// number of dots, and every wide element the same number too.
TEST(Layout, DeviceElementsAreWholeEqualDots) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.type);
    auto code = Make(s.type);
    ASSERT_TRUE(code->SetCode(s.valid));
    for (int dpi : {203, 300, 600}) {
      std::set<int> widths;
      for (int w : ElementRuns(Record(*code, dpi))) widths.insert(w);
      ASSERT_FALSE(widths.empty());
      // The nearest whole dots, or fewer where the bars would end past the box
      // (an EAN/UPC module no fewer than GS1's range allows, nor more).
      const int unit = *widths.begin();
      const auto [fewest, most] = bartest::ModuleRangeDots(*code, dpi);
      EXPECT_GE(unit, std::max(1, fewest)) << dpi;
      int nearest = std::max(1, static_cast<int>(std::lround(UnitMm(s.type) * dpi / 25.4)));
      if (fewest > 0) nearest = std::clamp(nearest, fewest, most);
      EXPECT_LE(unit, nearest) << dpi;
      for (int w : widths) {
        // Modules: whole multiples of the module; ratio codes: narrow or one wide width.
        const std::string type = s.type;
        if (UnitMm(type) == 0.22 || type == "交叉二五码" || type == "工业二五码")
          EXPECT_TRUE(w == unit || w == *widths.rbegin()) << dpi << ": " << w;
        else
          EXPECT_EQ(w % unit, 0) << dpi << ": " << w;
      }
    }
  }
}

// At every device resolution from 96 to 1200 dpi and every magnification
// step, the bars start in the box (CodeWidth from the drawing point) and end
// at most one narrow element or 1 mm, whichever is larger, past its right
// edge, in whole dots, no fewer than the box allows. Where even one dot per
// narrow element overruns (small steps at low resolutions), the symbol is one
// dot per narrow element: the least that can be printed, and it still scans.
// A symbol of narrow and wide elements has a wide element of two to three
// narrow ones, as near its own width as the box allows, and its narrow one
// is two dots or more from 1.5 dots on; where not even two and four dots fit,
// it is two and four dots.
TEST(Layout, DeviceBarsEndWithinTheBoxAtEveryResolutionAndStep) {
  const int dpis[] = {96, 120, 150, 180, 203, 240, 300, 360, 406, 600, 720, 1200};
  constexpr double kX = 3.3;  // an origin off the dot grid
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.type);
    auto code = Make(s.type);
    for (double before = 0; before != code->CodeXi;) {  // down to the smallest step
      before = code->CodeXi;
      code->CodeResize(false);
    }
    for (int step = 0; step < 1000; ++step) {
      ASSERT_TRUE(code->SetCode(s.valid));
      SCOPED_TRACE(testing::Message() << "CodeXi " << code->CodeXi);
      const double unit = bartest::NarrowMm(*code);
      // The bar extent at one dot per narrow element (wide ones rounded), from
      // a drawing at many dots each.
      const auto fine = ElementRuns(Record(*code, 4800, kX, 0));
      ASSERT_FALSE(fine.empty());
      const int fineNarrow = *std::min_element(fine.begin(), fine.end());
      double oneDotEach = 0;
      for (int w : fine) oneDotEach += std::round(static_cast<double>(w) / fineNarrow);
      for (int dpi : dpis) {
        SCOPED_TRACE(testing::Message() << dpi << " dpi");
        const auto ops = Record(*code, dpi, kX, 0);
        const auto bars = OpsOfKind(ops, "FillRect");
        ASSERT_FALSE(bars.empty());
        int left = bars.front().Rect.Left, right = 0;
        for (const auto& b : bars) {
          left = std::min(left, b.Rect.Left);
          right = std::max(right, b.Rect.Right);
        }
        const double perMm = dpi / 25.4;
        const double limit = (kX + code->CodeWidth + std::max(unit, 1.0)) * perMm;
        EXPECT_GE(left, std::floor(kX * perMm));
        const auto runs = ElementRuns(ops);
        const int narrow = *std::min_element(runs.begin(), runs.end());
        const int nearest = std::max(1, static_cast<int>(std::lround(unit * perMm)));
        std::set<int> widths(runs.begin(), runs.end());
        EXPECT_LE(widths.size(), 4u) << "elements of unequal dots";
        if (bartest::TwoWidths(*code)) {
          ASSERT_EQ(widths.size(), 2u) << "narrow and wide elements of unequal dots";
          const int wide = *widths.rbegin();
          const int64_t narrows = std::count(runs.begin(), runs.end(), narrow);
          const int64_t wides = static_cast<int64_t>(runs.size()) - narrows;
          auto end = [&](int n, int w) { return static_cast<double>(left + narrows * n + wides * w); };
          const int least = bartest::LeastNarrowDots(*code, dpi);
          EXPECT_GE(narrow, least);
          EXPECT_LE(narrow, nearest);
          EXPECT_GE(wide, 2 * narrow);
          EXPECT_LE(wide, 3 * narrow);
          if (end(least, 2 * least) > limit) {  // nothing fits: the least
            EXPECT_EQ(narrow, least);
            EXPECT_EQ(wide, 2 * least);
            continue;
          }
          EXPECT_LE(right, limit) << (right - (kX + code->CodeWidth) * perMm) / perMm << " mm past the box";
          const double wideDots = bartest::WideMm(*code) * perMm;
          const int nearestWide = std::clamp(static_cast<int>(std::floor(wideDots + 0.5 + 1e-9)),
                                             2 * narrow, 3 * narrow);
          EXPECT_LE(wide, nearestWide);
          if (wide < nearestWide) {
            EXPECT_GT(end(narrow, wide + 1), limit) << "a wide element narrower than the box needs";
          }
          if (narrow < nearest) {
            EXPECT_GT(end(narrow + 1, 2 * narrow + 2), limit) << "fewer narrow dots than the box allows";
          }
          continue;
        }
        // EAN/UPC: a module within GS1's 80 to 200 % of nominal wins over the
        // box; the box still takes dots off down to the fewest in the range.
        const auto [fewest, most] = bartest::ModuleRangeDots(*code, dpi);
        if (fewest > 0) {
          EXPECT_GE(narrow, fewest);
          EXPECT_LE(narrow, std::clamp(nearest, fewest, most));
          if (narrow == fewest) continue;  // the box gave way, or it fits
          EXPECT_LE(right, limit) << (right - (kX + code->CodeWidth) * perMm) / perMm << " mm past the box";
          const double more = right - left + (right - left) / static_cast<double>(narrow) + 1;
          if (narrow < std::clamp(nearest, fewest, most)) {
            EXPECT_GT(left + more + 0.5 * runs.size(), limit) << "fewer dots than the box allows";
          }
          continue;
        }
        if (narrow == 1 && left + oneDotEach > limit) continue;  // nothing fits: the least printable
        EXPECT_GT(narrow, 0);
        EXPECT_LE(right, limit) << (right - (kX + code->CodeWidth) * perMm) / perMm << " mm past the box";
        EXPECT_LE(narrow, nearest);
        const double more = right - left + (right - left) / static_cast<double>(narrow) + 1;
        if (narrow < nearest) {
          EXPECT_GT(left + more + 0.5 * runs.size(), limit) << "fewer dots than the box allows";
        }
      }
      const double before = code->CodeXi;
      code->CodeResize(true);
      if (code->CodeXi == before) break;
    }
  }
}

// Digits that continue each other (each starts where the one before ends) are
// written as one text; elsewhere each digit stays at its own place. On the
// recording target a digit is half the font height wide: at 100 dpi a module
// of magnification 0.7 is one dot and a 10-point digit 7 dots, the seven
// modules of its pattern.
TEST(Layout, EanDigitGroupsAreOneTextWhereTheyContinue) {
  auto code = Make("EAN-13码");
  // 0.231 mm, 0.91 dots: one. (At GS1's 80 % and more no EAN module is one
  // dot at 100 dpi: 0.254 mm is 77 % of 0.33 mm.)
  code->SetCodeXi(0.7);
  ASSERT_TRUE(code->SetCode("4006381333931"));
  code->SetCodeFontSize(10);
  const auto joined = OpsOfKind(Record(*code, 100), "TextOut");
  ASSERT_EQ(joined.size(), 3u);
  EXPECT_EQ(joined[0].Text, "4");
  EXPECT_EQ(joined[1].Text, "006381");
  EXPECT_EQ(joined[2].Text, "333931");
  EXPECT_EQ(joined[1].Rect.Left, 3);           // after the three guard modules
  EXPECT_EQ(joined[2].Rect.Left, 3 + 42 + 5);  // and the centre guard
  code->SetCodeFontSize(9);  // 6 dots a digit: every digit at its own module
  const auto apart = OpsOfKind(Record(*code, 100), "TextOut");
  ASSERT_EQ(apart.size(), 13u);
  for (size_t i = 1; i < apart.size(); ++i) EXPECT_EQ(apart[i].Text.size(), 1u);
}
