// Every symbology's encoding without a canvas: the elements Encode gives for
// a table of codes per type are compared with zint's encoding of the same
// data (module widths, or the narrow/wide classes where zint draws another
// ratio), and the check characters with published or hand-worked values.
#include "barcode/Codebase.h"
#include "platform/base/text.h"
#include "zintruns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace quillo;
using bartest::ZintRuns;

namespace {

std::unique_ptr<TCodeBase> Make(const char* utf8Name) {
  auto code = CreateCodeByName(G(utf8Name));
  EXPECT_TRUE(code) << utf8Name;
  return code;
}

// The symbol of an accepted code, as SetCode stored it.
TSymbol Encoded(TCodeBase& code, const std::string& text) {
  EXPECT_TRUE(code.SetCode(text)) << text;
  return code.Encode(code.CodeString);
}

std::vector<int> Whole(const std::vector<double>& runs) {
  std::vector<int> out;
  for (double r : runs) out.push_back(static_cast<int>(std::lround(r)));
  return out;
}

// Narrow (0) or wide (1) for each element.
template <class T>
std::vector<int> Classes(const std::vector<T>& runs) {
  std::vector<int> out;
  for (T w : runs) out.push_back(w > 1.5 ? 1 : 0);
  return out;
}

std::vector<int> Slice(const std::vector<int>& v, size_t from, size_t count) {
  if (from >= v.size()) return {};
  return {v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(std::min(v.size(), from + count))};
}

}  // namespace

// Module symbologies: the stored code with its check digit, the check
// characters, and the modules as zint encodes them (zint works its own check
// characters out, so equal modules are equal checks as well).
TEST(Encoding, ModulesAndChecksMatchZint) {
  struct Row {
    const char* type;
    const char* code;
    const char* stored;
    std::vector<int> check;
    const char* checkText;
    int symbology;
    const char* zintData;
    int inputMode = DATA_MODE;
  };
  const Row rows[] = {
      // Published examples: the Wikipedia EAN-13, the ISBN 978-0-201-37962-4, GS1's 5901234123457.
      {"EAN-13码", "400638133393", "4006381333931", {1}, "1", BARCODE_EANX, "400638133393"},
      {"EAN-13码", "978020137962", "9780201379624", {4}, "4", BARCODE_EANX, "978020137962"},
      {"EAN-13码", "5901234123457", "5901234123457", {7}, "7", BARCODE_EANX, "590123412345"},
      {"EAN-8码", "9638507", "96385074", {4}, "4", BARCODE_EANX, "9638507"},
      {"UPC-A码", "03600029145", "036000291452", {2}, "2", BARCODE_UPCA, "03600029145"},
      // UPC-E 0 123456 stands for 01234500006 (check 5); 0 654321 for 06510000432 (check 7).
      {"UPC-C码", "0123456", "01234565", {5}, "5", BARCODE_UPCE, "0123456"},
      {"UPC-C码", "0654321", "06543217", {7}, "7", BARCODE_UPCE, "0654321"},
      // *TEST93+6*: C = 464 mod 47 = 41 ("+"), K = 617 mod 47 = 6.
      {"九三码", "TEST93", "TEST93", {41, 6}, "+6", BARCODE_CODE93, "TEST93"},
      // C = 43 mod 47 is the shift ($), which has no character of its own; K = 125 mod 47 = 31 ("V").
      {"九三码", "4Z", "4Z", {43, 31}, "V", BARCODE_CODE93, "4Z"},
      // Code set C after FNC1: (105 + 102 + 2 * 90 + 3 * 12 + 4 * 34) mod 103 = 44.
      {"EAN-128码(纯数字)", "901234", "901234", {44}, "", BARCODE_GS1_128, "[90]1234", GS1_MODE},
      {"EAN-128码(纯数字)", "9012345678", "9012345678", {71}, "", BARCODE_GS1_128, "[90]12345678", GS1_MODE},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.type) + " " + r.code);
    auto code = Make(r.type);
    const TSymbol s = Encoded(*code, r.code);
    EXPECT_EQ(code->CodeString, r.stored);
    EXPECT_EQ(s.CheckValues, r.check);
    EXPECT_EQ(s.CheckText, r.checkText);
    EXPECT_EQ(s.WideRatio, 0);
    const auto zint = ZintRuns(r.symbology, r.zintData, r.inputMode);
    ASSERT_FALSE(zint.empty());
    EXPECT_EQ(Whole(s.Runs()), zint);
  }
}

// The EAN/UPC module layout the standard fixes: 95 modules for EAN-13 and
// UPC-A, 67 for EAN-8, 51 for UPC-E; the guards, and only they, long; the
// digits under the first module of their character, the outer ones beside
// the bars.
TEST(Encoding, EanUpcGuardsAndDigitPlaces) {
  struct Row {
    const char* type;
    const char* code;
    size_t modules;
    std::vector<std::pair<size_t, std::string>> guards;  // first module and modules of each guard pattern
  };
  const Row rows[] = {
      {"EAN-13码", "4006381333931", 95, {{0, "101"}, {45, "01010"}, {92, "101"}}},
      {"EAN-8码", "96385074", 67, {{0, "101"}, {31, "01010"}, {64, "101"}}},
      // UPC-A: the first and the last digit's bars are long as well.
      {"UPC-A码", "036000291452", 95, {{0, "1010001101"}, {45, "01010"}, {85, "1101100101"}}},
      {"UPC-C码", "01234565", 51, {{0, "101"}, {45, "010101"}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.type) + " " + r.code);
    auto code = Make(r.type);
    const TSymbol s = Encoded(*code, r.code);
    const std::string m = s.Modules();
    ASSERT_EQ(m.size(), r.modules);
    ASSERT_EQ(s.Elements.size(), r.modules);  // one element a module
    std::vector<bool> guard(r.modules, false);
    for (const auto& [first, modules] : r.guards) {
      EXPECT_EQ(m.substr(first, modules.size()), modules) << first;
      for (size_t i = first; i < first + modules.size(); ++i) guard[i] = modules[i - first] == '1';
    }
    for (size_t i = 0; i < r.modules; ++i) EXPECT_EQ(s.Elements[i].Guard, guard[i]) << i;
  }
  // EAN-13: the leading digit beside the bars, then one digit under each character.
  auto ean = Make("EAN-13码");
  const TSymbol s = Encoded(*ean, "4006381333931");
  ASSERT_EQ(s.Captions.size(), 13u);
  EXPECT_EQ(s.Captions[0].Text, "4");
  EXPECT_EQ(s.Captions[0].Place, TCaptionPlace::Lead);
  for (size_t i = 1; i <= 12; ++i) {
    EXPECT_EQ(s.Captions[i].Text, std::string(1, "4006381333931"[i]));
    EXPECT_EQ(s.Captions[i].Place, TCaptionPlace::Under);
    EXPECT_EQ(s.Captions[i].At, i <= 6 ? 3 + 7 * (i - 1) : 50 + 7 * (i - 7));
    EXPECT_FALSE(s.Captions[i].Outer);
  }
  // UPC-A: the number system and the check digit outside, smaller.
  auto upc = Make("UPC-A码");
  const TSymbol u = Encoded(*upc, "036000291452");
  ASSERT_EQ(u.Captions.size(), 12u);
  EXPECT_EQ(u.Captions.front(), (TCaption{"0", TCaptionPlace::Lead, 0, true}));
  EXPECT_EQ(u.Captions.back(), (TCaption{"2", TCaptionPlace::Trail, 95, true}));
  EXPECT_EQ(u.Captions[1], (TCaption{"3", TCaptionPlace::Under, 10, false}));
}

// Code 128 in code set B: zint's subset B has no FNC1, so start, data and
// stop are compared around our FNC1 and check character.
TEST(Encoding, Code128SetBMatchesZint) {
  struct Row {
    const char* code;
    int check;  // (104 + 102 + sum of value x position from 2) mod 103
    std::vector<int> checkWidths;  // that value's symbol character in the standard's table
  };
  const Row rows[] = {
      {"ABC", 102, {4, 1, 1, 1, 3, 1}},   // 206 + 2 * 33 + 3 * 34 + 4 * 35 = 514
      {"Code", 100, {1, 1, 4, 1, 3, 1}},  // 206 + 2 * 35 + 3 * 79 + 4 * 68 + 5 * 69 = 1130
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    auto code = Make("EAN-128码");
    const TSymbol s = Encoded(*code, r.code);
    EXPECT_EQ(s.CheckValues, std::vector<int>{r.check});
    const auto ours = Whole(s.Runs());
    const auto zint = ZintRuns(BARCODE_CODE128B, r.code);
    const size_t n = std::string(r.code).size();
    ASSERT_EQ(ours.size(), 6 * (n + 3) + 7);
    ASSERT_EQ(zint.size(), 6 * (n + 2) + 7);
    EXPECT_EQ(Slice(ours, 0, 6), Slice(zint, 0, 6));                                // start B
    EXPECT_EQ(Slice(ours, 6, 6), (std::vector<int>{4, 1, 1, 1, 3, 1}));              // FNC1
    EXPECT_EQ(Slice(ours, 12, 6 * n), Slice(zint, 6, 6 * n));                       // data
    EXPECT_EQ(Slice(ours, 12 + 6 * n, 6), r.checkWidths);                            // check
    EXPECT_EQ(Slice(ours, ours.size() - 7, 7), Slice(zint, zint.size() - 7, 7));  // stop
    EXPECT_EQ(s.Captions, (std::vector<TCaption>{{r.code, TCaptionPlace::Centred, s.Elements.size(), false}}));
  }
}

// Symbologies of narrow and wide elements: the classes of the elements equal
// zint's, the wide ones at the class's ratio; none has a check character.
TEST(Encoding, NarrowWideClassesMatchZint) {
  struct Row {
    const char* type;
    const char* code;
    const char* caption;
    double ratio;
    size_t elements;  // bars and spaces, the gaps after characters included
    int symbology;
    const char* zintData;
  };
  const Row rows[] = {
      {"三九码", "ABC-12", "ABC-12", 2.5, 10 * 8, BARCODE_CODE39, "ABC-12"},
      {"三九码", "code39", "CODE39", 2.5, 10 * 8, BARCODE_CODE39, "CODE39"},
      {"库德巴码", "A40156B", "A40156B", 2.5, 8 * 7, BARCODE_CODABAR, "A40156B"},
      {"库德巴码", "C-$:/.+D", "C-$:/.+D", 2.5, 8 * 8, BARCODE_CODABAR, "C-$:/.+D"},
      {"交叉二五码", "0123456789", "0123456789", 2.5, 4 + 10 * 5 + 4, BARCODE_C25INTER, "0123456789"},
      {"交叉二五码", "98765", "098765", 2.5, 4 + 6 * 5 + 4, BARCODE_C25INTER, "098765"},
      {"工业二五码", "12345", "12345", 3, 2 * (3 + 5 * 5 + 3), BARCODE_C25IND, "12345"},
      {"工业二五码", "7", "7", 3, 2 * (3 + 5 + 3), BARCODE_C25IND, "7"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.type) + " " + r.code);
    auto code = Make(r.type);
    const TSymbol s = Encoded(*code, r.code);
    EXPECT_EQ(s.WideRatio, r.ratio);
    EXPECT_EQ(s.Elements.size(), r.elements);
    EXPECT_TRUE(s.CheckValues.empty());
    for (const TElement& e : s.Elements) EXPECT_TRUE(e.Units == 1 || e.Units == r.ratio);
    const auto zint = ZintRuns(r.symbology, r.zintData);
    ASSERT_FALSE(zint.empty());
    EXPECT_EQ(Classes(s.Runs()), Classes(zint));
    ASSERT_EQ(s.Captions.size(), 1u);
    EXPECT_EQ(s.Captions[0].Text, r.caption);
    EXPECT_EQ(s.Captions[0].Place, TCaptionPlace::Centred);
  }
  // Code 39's second variant shows the start and stop characters in its text.
  auto c39 = Make("三九码");
  c39->SetKind(1);
  EXPECT_EQ(Encoded(*c39, "AB").Captions[0].Text, "*AB*");
}

// The serial step: the stepped code is encoded with a fresh check digit and
// the stored one stays.
TEST(Encoding, SteppedCodesGetTheirOwnCheck) {
  auto ean = Make("EAN-13码");
  ASSERT_TRUE(ean->SetCode("400638133393"));
  ean->AutoInc = true;
  ean->IncStep = 1;
  const std::string stepped = ean->PrintedCode();
  // 400638133394: 3 * (4 + 3 + 3 + 8 + 6 + 0) + (9 + 3 + 1 + 3 + 0 + 4) = 92, check 8.
  EXPECT_EQ(stepped, "4006381333948");
  EXPECT_EQ(ean->Encode(stepped).CheckText, stepped.substr(12));
  EXPECT_EQ(ean->CodeString, "4006381333931");
  const auto zint = ZintRuns(BARCODE_EANX, stepped.substr(0, 12));
  EXPECT_EQ(Whole(ean->Encode(stepped).Runs()), zint);
}
