// Outside judges of the drawn symbols: every code type is drawn at 600 dpi on
// an image with a white quiet zone and read back with ZXing-C++; and the
// narrow/wide (or module) sequence of the bars drawn is compared with the one
// zint encodes for the same data. Industrial 2 of 5 has no ZXing reader, so
// zint alone judges it.
#include "barcode/Code128.h"
#include "readers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillo;
using bartest::ElementRuns;
using bartest::Make;
using bartest::Record;
using bartest::ZintRuns;

namespace {

constexpr int kDpi = 600;
constexpr double kQuietMm = 8;  // white margin around the symbol

struct Decoded {
  bool valid = false;
  std::string text;
  ZXing::BarcodeFormat format = ZXing::BarcodeFormat::None;
  std::string symbology;
};

// Draws the code without its text at 600 dpi with a quiet zone and decodes it.
Decoded DrawAndDecode(TCodeBase& code, ZXing::BarcodeFormat format) {
  code.HideCaption = true;
  const ZXing::Result r = bartest::ZxingRead(bartest::DrawGray(code, kDpi, kQuietMm), format);
  Decoded d;
  d.valid = r.isValid();
  d.text = r.text();
  d.format = r.format();
  d.symbology = r.symbologyIdentifier();
  return d;
}

// Our runs in modules of width moduleMm.
std::vector<int> InModules(const std::vector<int>& px, double moduleMm) {
  const double module = moduleMm * kDpi / 25.4;
  std::vector<int> out;
  for (int w : px) out.push_back(static_cast<int>(std::lround(w / module)));
  return out;
}

// Narrow (0) or wide (1) for each element.
std::vector<int> Classes(const std::vector<int>& runs, double narrow) {
  std::vector<int> out;
  for (int w : runs) out.push_back(w > 1.5 * narrow ? 1 : 0);
  return out;
}

std::vector<int> Slice(const std::vector<int>& v, size_t from, size_t count) {
  if (from >= v.size()) return {};
  return {v.begin() + static_cast<long>(from),
          v.begin() + static_cast<long>(std::min(v.size(), from + count))};
}

}  // namespace

TEST(Oracle, ZxingReadsEveryDecodableCodeType) {
  using F = ZXing::BarcodeFormat;
  struct Row {
    const char* type;
    std::string code;
    F format;
    std::string expected;
    int step = 0;  // serial step drawn (AutoInc)
  };
  const Row rows[] = {
      {"EAN-13码", "400638133393", F::EAN13, "4006381333931"},
      {"EAN-13码", "690123456789", F::EAN13, "6901234567892"},
      {"EAN-13码", "4006381333931", F::EAN13, "4006381333986", 5},
      {"EAN-8码", "1234567", F::EAN8, "12345670"},
      {"EAN-8码", "96385074", F::EAN8, "96385081", 1},
      {"UPC-A码", "03600029145", F::UPCA, "036000291452"},
      {"UPC-A码", "036000291452", F::UPCA, "036000291469", 1},
      {"UPC-C码", "0123456", F::UPCE, "01234565"},
      {"UPC-C码", "0123404", F::UPCE, "01234048"},
      {"UPC-C码", "01234505", F::UPCE, "01234514", 1},
      {"UPC-C码", "0654321", F::UPCE, "06543217"},
      {"EAN-128码", "ABC", F::Code128, "ABC"},
      {"EAN-128码", "Hello a_b ~{}", F::Code128, "Hello a_b ~{}"},
      {"EAN-128码", "ABC1", F::Code128, "ABC10", 9},
      {"EAN-128码(纯数字)", "1234", F::Code128, "1234"},
      {"EAN-128码(纯数字)", "12345", F::Code128, "012345"},
      {"EAN-128码(纯数字)", "0099", F::Code128, "0100", 1},
      {"三九码", "abc-12", F::Code39, "ABC-12"},
      {"三九码", "HELLO WORLD $/+%.", F::Code39, "HELLO WORLD $/+%."},
      {"三九码", "LOT09", F::Code39, "LOT11", 2},
      {"九三码", "TEST93", F::Code93, "TEST93"},
      {"九三码", "4Z", F::Code93, "4Z"},
      {"九三码", "ABCDEFGHIJKLMNOPQRSTU", F::Code93, "ABCDEFGHIJKLMNOPQRSTU"},
      {"九三码", "A99", F::Code93, "A100", 1},
      {"库德巴码", "a123456b", F::Codabar, "A123456B"},
      {"库德巴码", "C-$:/.+0D", F::Codabar, "C-$:/.+0D"},
      {"库德巴码", "A0099B", F::Codabar, "A0100B", 1},
      {"交叉二五码", "123456", F::ITF, "123456"},
      {"交叉二五码", "1234567", F::ITF, "01234567"},
      {"交叉二五码", "00123456789012", F::ITF, "00123456789012"},
      {"交叉二五码", "999999", F::ITF, "01000000", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.type) + " " + r.code + " step " + std::to_string(r.step));
    auto code = Make(r.type);
    ASSERT_TRUE(code->SetCode(r.code)) << GbkToUtf8(code->ErrText);
    code->AutoInc = r.step > 0;
    code->IncStep = r.step;
    const Decoded d = DrawAndDecode(*code, r.format);
    ASSERT_TRUE(d.valid);
    EXPECT_EQ(d.format, r.format);
    EXPECT_EQ(d.text, r.expected);
    // EAN-128: FNC1 right after the start character marks GS1 data.
    if (r.format == F::Code128) {
      EXPECT_EQ(d.symbology, "]C1");
    }
  }
}

// The magnification steps change every width; the symbol still reads.
TEST(Oracle, ZxingReadsAcrossMagnifications) {
  using F = ZXing::BarcodeFormat;
  struct Row {
    const char* type;
    const char* code;
    F format;
    const char* expected;
    int resizeSteps;  // CodeResize(true) (positive) or CodeResize(false) (negative)
  };
  for (const Row& r : {Row{"EAN-13码", "400638133393", F::EAN13, "4006381333931", 10},
                       Row{"EAN-13码", "400638133393", F::EAN13, "4006381333931", -4},
                       Row{"EAN-128码", "Lot 7", F::Code128, "Lot 7", 15},
                       Row{"九三码", "Q93", F::Code93, "Q93", -3},
                       Row{"三九码", "X1", F::Code39, "X1", -1},
                       Row{"库德巴码", "B40156D", F::Codabar, "B40156D", 2},
                       Row{"交叉二五码", "246801", F::ITF, "246801", -10}}) {
    SCOPED_TRACE(std::string(r.type) + " " + std::to_string(r.resizeSteps));
    auto code = Make(r.type);
    for (int i = 0; i < std::abs(r.resizeSteps); ++i) code->CodeResize(r.resizeSteps > 0);
    ASSERT_TRUE(code->SetCode(r.code));
    const Decoded d = DrawAndDecode(*code, r.format);
    ASSERT_TRUE(d.valid);
    EXPECT_EQ(d.text, r.expected);
  }
}

// Module-based symbologies: the bar and space widths in modules equal zint's.
TEST(Oracle, ModuleSequencesMatchZint) {
  struct Row {
    const char* type;
    const char* code;
    int symbology;
    const char* zintData;
    double module;
    int inputMode = DATA_MODE;
  };
  const Row rows[] = {
      {"EAN-13码", "400638133393", BARCODE_EANX, "400638133393", 0.33},
      {"EAN-13码", "012345678901", BARCODE_EANX, "012345678901", 0.33},
      {"EAN-13码", "978020137962", BARCODE_EANX, "978020137962", 0.33},
      {"EAN-8码", "1234567", BARCODE_EANX, "1234567", 0.33},
      {"UPC-A码", "03600029145", BARCODE_UPCA, "03600029145", 0.33},
      {"UPC-C码", "0123456", BARCODE_UPCE, "0123456", 0.33},
      {"UPC-C码", "0123450", BARCODE_UPCE, "0123450", 0.33},
      {"UPC-C码", "0654321", BARCODE_UPCE, "0654321", 0.33},
      {"UPC-C码", "0111119", BARCODE_UPCE, "0111119", 0.33},
      {"九三码", "TEST93", BARCODE_CODE93, "TEST93", 0.33},
      {"九三码", "4Z", BARCODE_CODE93, "4Z", 0.33},
      {"九三码", "-. $/+%09AZ", BARCODE_CODE93, "-. $/+%09AZ", 0.33},
      {"EAN-128码(纯数字)", "901234", BARCODE_GS1_128, "[90]1234", 0.45, GS1_MODE},
      {"EAN-128码(纯数字)", "9012345678", BARCODE_GS1_128, "[90]12345678", 0.45, GS1_MODE},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.type) + " " + r.code);
    auto code = Make(r.type);
    ASSERT_TRUE(code->SetCode(r.code));
    const auto ours = InModules(ElementRuns(Record(*code, kDpi)), r.module);
    const auto zint = ZintRuns(r.symbology, r.zintData, r.inputMode);
    ASSERT_FALSE(zint.empty());
    EXPECT_EQ(ours, zint);
  }
}

// Code set B: zint's Code 128 subset B has no FNC1, so the start, data and stop
// characters are compared around our FNC1 and check character (the check is
// judged by ZXing above and by the table test).
TEST(Oracle, Code128SetBCharactersMatchZint) {
  for (const std::string text : {"ABC", "Hello a_b ~{}", "0 9!\"#$%&'()*+,-./:;<=>?@[\\]^`|"}) {
    SCOPED_TRACE(text);
    auto code = Make("EAN-128码");
    ASSERT_TRUE(code->SetCode(text));
    const auto ours = InModules(ElementRuns(Record(*code, kDpi)), 0.45);
    const auto zint = ZintRuns(BARCODE_CODE128B, text);
    const size_t n = text.size();
    ASSERT_EQ(ours.size(), 6 * (n + 3) + 7);
    ASSERT_EQ(zint.size(), 6 * (n + 2) + 7);
    EXPECT_EQ(Slice(ours, 0, 6), Slice(zint, 0, 6));              // start B
    EXPECT_EQ(Slice(ours, 6, 6), (std::vector<int>{4, 1, 1, 1, 3, 1}));  // FNC1
    EXPECT_EQ(Slice(ours, 12, 6 * n), Slice(zint, 6, 6 * n));     // data
    EXPECT_EQ(Slice(ours, ours.size() - 7, 7), Slice(zint, zint.size() - 7, 7));  // stop
  }
}

// Ratio-based symbologies: the narrow/wide sequence equals zint's (zint draws
// other ratios, so only the classes are compared).
TEST(Oracle, NarrowWideSequencesMatchZint) {
  struct Row {
    const char* type;
    const char* code;
    int symbology;
    const char* zintData;
    double narrow;
  };
  const Row rows[] = {
      {"三九码", "ABC-12", BARCODE_CODE39, "ABC-12", 0.22},
      {"三九码", "0123456789", BARCODE_CODE39, "0123456789", 0.22},
      {"三九码", "KLMNOPQRSTUVWXYZ", BARCODE_CODE39, "KLMNOPQRSTUVWXYZ", 0.22},
      {"三九码", "DEFGHIJ. $/+%", BARCODE_CODE39, "DEFGHIJ. $/+%", 0.22},
      {"库德巴码", "A0123456789B", BARCODE_CODABAR, "A0123456789B", 0.22},
      {"库德巴码", "C-$:/.+D", BARCODE_CODABAR, "C-$:/.+D", 0.22},
      {"库德巴码", "D1A", BARCODE_CODABAR, "D1A", 0.22},
      {"交叉二五码", "0123456789", BARCODE_C25INTER, "0123456789", 0.66},
      {"交叉二五码", "98765", BARCODE_C25INTER, "98765", 0.66},
      {"工业二五码", "0123456789", BARCODE_C25IND, "0123456789", 0.66},
      {"工业二五码", "12345", BARCODE_C25IND, "12345", 0.66},
      {"工业二五码", "7", BARCODE_C25IND, "7", 0.66},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.type) + " " + r.code);
    auto code = Make(r.type);
    ASSERT_TRUE(code->SetCode(r.code));
    const auto ours = ElementRuns(Record(*code, kDpi));
    const auto zint = ZintRuns(r.symbology, r.zintData);
    ASSERT_FALSE(zint.empty());
    EXPECT_EQ(Classes(ours, r.narrow * kDpi / 25.4), Classes(zint, 1));
  }
}

// Industrial 2 of 5 has no reader: besides the classes, the widths must be
// whole dots of one narrow and one wide width, and the bars span 47 narrow
// and 14 wide elements (start 4 N + 2 W, 8 N + 2 W per digit, stop 3 N + 2 W
// to its last bar). 0.66 mm is 15.6 dots at 600 dpi, nearest 16, but the
// wide element of three narrow ones (48 dots) would end the bars 3.8 mm past
// the 85 N box (1 mm is allowed): the narrow element keeps its 16 dots and the
// wide one takes the most dots that fit, 42 (a ratio of 2.6).
TEST(Oracle, Industrial25WidthsAndSpan) {
  auto code = Make("工业二五码");
  ASSERT_TRUE(code->SetCode("12345"));
  const auto ops = Record(*code, kDpi);
  const auto runs = ElementRuns(ops);
  constexpr int narrow = 16;
  const double limit = (85 * 0.66 + 1) * kDpi / 25.4;
  const int wide = static_cast<int>((limit - 47 * narrow) / 14);
  ASSERT_EQ(wide, 42);
  ASSERT_GT(47 * narrow + 14 * (wide + 1), limit);
  EXPECT_EQ(std::count(runs.begin(), runs.end(), narrow), 47);
  EXPECT_EQ(std::count(runs.begin(), runs.end(), wide), 14);
  int left = 1 << 30, right = 0;
  for (const auto& op : bartest::OpsOfKind(ops, "FillRect")) {
    left = std::min(left, op.Rect.Left);
    right = std::max(right, op.Rect.Right);
  }
  EXPECT_EQ(left, 0);
  EXPECT_EQ(right, 47 * narrow + 14 * wide);
  EXPECT_NEAR(code->CodeWidth, 15 * 0.66 + 14 * 0.66 * 5, 1e-9);  // the millimetre width stays
}
