// The symbology model without drawing: the code-type table, validation and
// completion of codes, widths, magnification steps, frame adjusters and the
// serial steps.
#include "barcode/Code128.h"
#include "barcode/Code39.h"
#include "barcode/Code93.h"
#include "barcode/CodeBarCode.h"
#include "barcode/CodeENA.h"
#include "barcode/CodeUPC.h"
#include "barcode/CodeX25.h"
#include "barcode/Code25.h"
#include "barhelpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include <typeinfo>

using namespace quillo;
using bartest::Make;

namespace {

// These names are UTF-8, while the type table and the error messages hold GBK, so a test converts
// with G before comparing; Make takes the UTF-8 name directly.
const char* const kEan13 = "EAN-13码";
const char* const kEan8 = "EAN-8码";
const char* const kUpcA = "UPC-A码";
// The spelling must match the name in the type table, since codes are created by this exact
// string. The error messages of the same class say UPC-E instead.
const char* const kUpcE = "UPC-C码";
const char* const kInd25 = "工业二五码";
const char* const kItf = "交叉二五码";
const char* const kEan128 = "EAN-128码";
const char* const kEan128C = "EAN-128码(纯数字)";
const char* const kCode39 = "三九码";
const char* const kCode93 = "九三码";
const char* const kCodabar = "库德巴码";

}  // namespace

TEST(CodeTypes, ElevenNamesSelectTheirClassAndVariant) {
  struct Row {
    const char* name;
    // std::type_info cannot be copied, so the row holds a reference; the object behind typeid
    // lives until the program ends.
    const std::type_info& type;
    int kind;
    int maxLength;
    double height;
  };
  const Row rows[] = {
      {kEan13, typeid(TCodeENA), 0, 13, 22.85},  {kEan8, typeid(TCodeENA), 1, 8, 18.23},
      {kUpcA, typeid(TCodeUPC), 0, 12, 22.85},   {kUpcE, typeid(TCodeUPC), 1, 8, 18.23},
      {kInd25, typeid(TCode25), 0, 32, 15},      {kItf, typeid(TCodeX25), 0, 32, 15},
      {kEan128, typeid(TCode128), 0, 32, 15},    {kEan128C, typeid(TCode128), 1, 32, 15},
      {kCode39, typeid(TCode39), 0, 32, 15},     {kCode93, typeid(TCode93), 0, 32, 15},
      {kCodabar, typeid(TCodeBarCode), 0, 32, 15},
  };
  // The sizes must agree before the loop runs, because the same index is used for the table and
  // for the rows. The order of the table is therefore checked too.
  ASSERT_EQ(CodeTypes().size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(CodeTypes()[i].Name, G(rows[i].name));
    auto code = CreateCodeByName(G(rows[i].name), 3, 4);
    ASSERT_TRUE(code);
    // typeid on a reference to the base yields the class of the object created, which is what
    // tells, for example, TCodeX25 from TCode25.
    TCodeBase& c = *code;
    EXPECT_EQ(typeid(c), rows[i].type);
    EXPECT_EQ(code->Kind, rows[i].kind);
    EXPECT_EQ(code->MaxLength, rows[i].maxLength);
    EXPECT_DOUBLE_EQ(code->CodeHeight, rows[i].height);
    EXPECT_EQ(code->OriginX, 3);
    EXPECT_EQ(code->PosY, 4);
    EXPECT_EQ(code->CodeFontName, G("宋体"));
    EXPECT_TRUE(code->CodeString.empty());
    EXPECT_TRUE(code->ErrText.empty());
  }
  // An unknown or empty name gives a null pointer rather than a default symbology, so callers have
  // to test the result.
  EXPECT_EQ(CreateCodeByName(G("QR码")), nullptr);
  EXPECT_EQ(CreateCodeByName(""), nullptr);
}

TEST(Interface, DevicePixelsPositionsAndFrameAdjusters) {
  struct Px {
    double mm;
    int dpi, px;
  };
  // Fractions round up towards positive infinity, not to the nearest dot: 0.33 mm at 96 dpi is
  // 1.25 dots and becomes 2, while -2.3 mm is -8.69 dots and becomes -8. An exact 25.4 mm stays at
  // 96.
  for (const Px& p : {Px{25.4, 96, 96}, Px{0.33, 96, 2}, Px{0.33, 600, 8}, Px{-2.3, 96, -8},
                      Px{0, 600, 0}, Px{22.85, 96, 87}, Px{24.5, 96, 93},
                      // Out of the int range: saturated, never undefined.
                      Px{1e300, 600, INT_MAX}, Px{-1e300, 600, INT_MIN}, Px{NAN, 600, 0}}) {
    EXPECT_EQ(TCodeBase::MmToDevX(p.mm, p.dpi), p.px) << p.mm << " mm at " << p.dpi;
    EXPECT_EQ(TCodeBase::MmToDevY(p.mm, p.dpi), p.px) << p.mm << " mm at " << p.dpi;
  }

  auto code = CreateCodeByName(G(kCode39));
  code->CalcPosition();
  EXPECT_EQ(code->DrawX, 0);
  EXPECT_EQ(code->DrawY, 8);  // NoopHeight 8 below the origin
  EXPECT_EQ(code->PosY, 8);

  // Heights below 6.4 are raised to 6.4, and the other two values are stored unchanged. Only the
  // first pair names its type; the braced ones after it are converted to that type.
  for (auto [given, stored] : {std::pair{5.0, 6.4}, {6.4, 6.4}, {30.0, 30.0}}) {
    code->SetCodeHeight(given);
    EXPECT_EQ(code->CodeHeight, stored);
  }

  // One decrease from 0.3 lands on exactly 0.2 and a second one changes nothing, so 0.2 is the
  // lower bound of the frame line.
  code->FrameWidth = 0.3;
  code->SetFrameWidth(false);
  EXPECT_EQ(code->FrameWidth, 0.2);
  code->SetFrameWidth(false);
  EXPECT_EQ(code->FrameWidth, 0.2);
  code->SetFrameHeight(true);
  EXPECT_DOUBLE_EQ(code->FrameHeight, 35.2);

  // Bounded by FrameHeight - CodeHeight: at the bound nothing changes, not even the position.
  code->FrameHeight = 20;
  // With a frame of 20 and bars of 15 the gap may be at most 5, the value set next, so the
  // following increase meets the bound at once.
  code->CodeHeight = 15;
  code->NoopHeight = 5;
  // The origin moves without a recalculation. PosY still being 8 after the refused increase shows
  // that the refusal returned before computing a position.
  code->OriginY = 100;
  code->SetNoopHeight(true);
  EXPECT_EQ(code->NoopHeight, 5);
  EXPECT_EQ(code->PosY, 8);
  // A decrease that is allowed takes off 0.2 and does recompute the position: 5 becomes 4.8, and
  // PosY becomes the origin 100 plus 4.8.
  code->SetNoopHeight(false);
  EXPECT_DOUBLE_EQ(code->NoopHeight, 4.8);
  EXPECT_DOUBLE_EQ(code->PosY, 104.8);
  // Zero is the lower bound of the title height; a decrease there is ignored instead of going
  // negative, and an increase adds 0.2.
  code->TitleHeight = 0;
  code->SetTitleHeight(false);
  EXPECT_EQ(code->TitleHeight, 0);
  code->SetTitleHeight(true);
  EXPECT_DOUBLE_EQ(code->TitleHeight, 0.2);
}

// Every validation rule of every class, with the message and the stored text.
TEST(SetCode, AcceptsCompletesOrRejectsWithTheClassMessage) {
  struct Row {
    const char* type;
    std::string input;
    const char* message;  // UTF-8; "" when accepted
    std::string stored;
  };
  // The free-length types accept at most 32 characters, so 33 is the first length refused and 32
  // the last one accepted.
  const std::string digits33(33, '1'), digits32(32, '2'), letters33(33, 'A');
  const std::string chinese = G("条码");
  // A missing check digit is appended, a given one is verified. For 400638133393 the weights 1 and
  // 3 alternate and the sum is 20 + 3 * 23 = 89, so 1 completes it to 90. Some rows also fix the
  // order of the checks: 11234567890 breaks both the length and the leading-zero rule of UPC-E and
  // reports the length, and 33 digits of interleaved 2 of 5 already carry their padding zero when
  // the length is refused.
  const Row rows[] = {
      {kEan13, "400638133393", "", "4006381333931"},
      {kEan13, "4006381333931", "", "4006381333931"},
      {kEan13, "4006381333932", "条码的校验码不准", "4006381333932"},
      {kEan13, "40063813339", "条码不够长", "40063813339"},
      {kEan13, "40063813339311", "条码超过规定的长度", "40063813339311"},
      {kEan13, "40063813339a", "条码中含有非数字字符", "40063813339A"},
      {kEan8, "1234567", "", "12345670"},
      {kEan8, "96385074", "", "96385074"},
      {kEan8, "96385075", "条码的校验码不准", "96385075"},
      {kEan8, "123456", "条码不够长", "123456"},
      {kEan8, "123456789", "条码超过规定的长度", "123456789"},
      {kUpcA, "03600029145", "", "036000291452"},
      {kUpcA, "036000291453", "条码的校验码不准", "036000291453"},
      {kUpcA, "0360002914", "条码不够长", "0360002914"},
      {kUpcA, "0360002914521", "条码超过规定的长度", "0360002914521"},
      {kUpcE, "0123456", "", "01234565"},
      {kUpcE, "0123450", "", "01234505"},
      {kUpcE, "01234503", "条码的校验码不准", "01234503"},
      {kUpcE, "0123404", "", "01234048"},
      {kUpcE, "1123456", "此条码首位应为0", "1123456"},
      {kUpcE, "11234567890", "条码超过规定的长度", "11234567890"},
      {kUpcE, "012345", "条码不够长", "012345"},
      {kUpcE, "0120003", "UPC-E码制错误", "0120003"},
      {kUpcE, "0123405", "UPC-E码制错误", "0123405"},
      {kUpcE, "0123x45", "条码中含有非数字字符", "0123X45"},
      {kEan128, "ABC", "", "ABC"},
      {kEan128, "abc", "", "abc"},
      {kEan128, "a_b ~", "", "a_b ~"},
      {kEan128, letters33, "条码字符太多", letters33},
      {kEan128, "A" + chinese, "条码中含有非法字符", "A" + chinese},
      {kEan128, "A\tB", "条码中含有非法字符", "A\tB"},
      {kEan128C, "12345", "", "12345"},
      {kEan128C, "12A", "条码中含有非数字字符", "12A"},
      {kEan128C, digits33, "条码字符太多", digits33},
      {kCode39, "abc-12", "", "ABC-12"},
      {kCode39, digits32, "", digits32},
      {kCode39, digits33, "条码字符太多", digits33},
      {kCode39, "A*B", "条码中含有非法字符", "A*B"},
      {kCode39, "A_B", "条码中含有非法字符", "A_B"},
      {kCode39, chinese, "条码中含有非法字符", chinese},
      {kCode93, "test93", "", "TEST93"},
      {kCode93, "A*B", "条码中含有非法字符", "A*B"},
      {kCode93, "A_B", "条码中含有非法字符", "A_B"},
      {kCode93, chinese, "条码中含有非法字符", chinese},
      {kCode93, letters33, "条码字符太多", letters33},
      {kCodabar, "a123b", "", "A123B"},
      {kCodabar, "A-$:/.+C", "", "A-$:/.+C"},
      {kCodabar, "123B", "没有前缀字符", "123B"},
      {kCodabar, "A123", "没有后缀字符", "A123"},
      {kCodabar, "A", "没有后缀字符", "A"},  // a lone start character is no symbol
      {kCodabar, "A12C3B", "条码数据不符合要求", "A12C3B"},
      {kCodabar, "A12E3B", "条码数据不符合要求", "A12E3B"},
      {kCodabar, "1" + std::string(32, 'A'), "条码字符太多", "1" + std::string(32, 'A')},
      {kItf, "12345", "", "012345"},
      {kItf, "1234", "", "1234"},
      {kItf, std::string(31, '7'), "", "0" + std::string(31, '7')},
      {kItf, "12A4", "条码中含有非法字符", "12A4"},
      {kItf, "12-4", "条码中含有非法字符", "12-4"},
      {kItf, "12 4", "条码中含有非法字符", "12 4"},
      {kItf, "ab", "条码中含有非法字符", "ab"},
      {kItf, digits33, "条码字符太多", "0" + digits33},
      {kInd25, "12345", "", "12345"},
      {kInd25, "1A3", "条码中含有非法字符", "1A3"},
      {kInd25, "1 3", "条码中含有非法字符", "1 3"},
      {kInd25, "ab", "条码中含有非法字符", "ab"},
      {kInd25, digits33, "条码字符太多", digits33},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.type) + " " + r.input);
    auto code = Make(r.type);
    // The empty message doubles as the mark of an accepted row, so the return value and ErrText
    // are checked against each other.
    const bool accepted = *r.message == 0;
    EXPECT_EQ(code->SetCode(r.input), accepted);
    EXPECT_EQ(code->ErrText, G(r.message));
    // A rejected text is stored as well, including any upper-casing or padding done before the
    // refusal. A filled CodeString is therefore no sign of a valid code; the return value and
    // ErrText are.
    EXPECT_EQ(code->CodeString, r.stored);
  }
}

TEST(SetCode, EmptyTextIsAcceptedAndNewCodeClearsTheMessage) {
  for (const TCodeType& t : CodeTypes()) {
    auto code = CreateCodeByName(t.Name);
    SCOPED_TRACE(GbkToUtf8(t.Name));
    EXPECT_TRUE(code->SetCode(""));
    EXPECT_TRUE(code->ErrText.empty());
    // A tab is refused by each type in the table, which makes it a common way to reach the
    // rejection path.
    EXPECT_FALSE(code->SetCode("\t"));
    EXPECT_FALSE(code->ErrText.empty());
    const double width = code->CodeWidth;
    // Moving the origin between two rejections makes an unwanted recalculation visible, as PosX
    // would then no longer be 0.
    code->OriginX = 50;
    EXPECT_FALSE(code->SetCode("\t"));
    EXPECT_EQ(code->CodeWidth, width);  // a rejection computes neither width nor position
    EXPECT_EQ(code->PosX, 0);
  }
}

// Upper-casing touches ASCII letters only: a GBK character whose trail byte
// looks like a lower-case letter stays the same character.
TEST(SetCode, UpperCasingLeavesGbkTrailBytesAlone) {
  // The second byte, 0x61, is also ASCII 'a'. Upper-casing byte by byte would turn it into 0x41
  // and so into another character.
  const std::string gbk = "\x81\x61";
  for (const char* type : {kEan13, kUpcA, kCode39, kCode93, kCodabar}) {
    auto code = Make(type);
    EXPECT_FALSE(code->SetCode("a" + gbk));
    EXPECT_EQ(code->CodeString, "A" + gbk) << type;
  }
  // EAN-128 can encode lower-case letters and keeps the text as given. The bytes are still
  // refused, because they lie outside its character set.
  auto code128 = Make(kEan128);
  EXPECT_FALSE(code128->SetCode(gbk));
  EXPECT_EQ(code128->CodeString, gbk);
}

TEST(Geometry, WidthsInMillimetres) {
  struct Row {
    const char* type;
    std::string code;
    double xi;  // 0: as constructed
    double width;
  };
  // Widths are element counts times the module. EAN-13 has 95 modules of 0.33 mm, giving 31.35.
  // EAN-128 "ABC" has start, FNC1, three data and one check character of 11 modules plus a stop of
  // 13, so 79 * 0.45 = 35.55. The digit-only variant packs pairs: "12345" needs three pairs after
  // padding and is as wide as "ABC". An empty Code 39 still counts its start and stop characters,
  // 2 * 3.19 = 6.38.
  const Row rows[] = {
      {kEan13, "400638133393", 1.0, 31.35},  {kEan13, "400638133393", 2.0, 62.7},
      {kEan8, "1234567", 1.0, 22.11},        {kEan8, "1234567", 2.0, 44.22},
      {kUpcA, "03600029145", 1.0, 31.35},    {kUpcE, "0123456", 1.0, 16.83},
      {kEan128, "ABC", 1.0, 35.55},          {kEan128C, "1234", 1.0, 30.6},
      {kEan128C, "12345", 1.0, 35.55},       {kCode39, "ABC", 0, 15.95},
      {kCode39, "", 0, 6.38},                {kCode93, "TEST93", 0, 30.03},
      {kCodabar, "a123b", 0, 12.76},         {kItf, "12345", 0, 36.96},
      {kInd25, "12345", 0, 56.1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.type) + " " + r.code);
    auto code = Make(r.type);
    // The magnification is set before the code because CodeWidth is computed when a code is
    // accepted, from the widths valid at that moment.
    if (r.xi > 0) code->SetCodeXi(r.xi);
    ASSERT_TRUE(code->SetCode(r.code));
    EXPECT_NEAR(code->CodeWidth, r.width, 1e-9);
    EXPECT_NEAR(code->GetCodeWidth(), r.width, 1e-9);
  }
}

TEST(Geometry, MagnificationDerivesWidthsHeightAndFontSize) {
  struct Row {
    const char* type;
    double xi;
    double module;  // module or narrow width
    double height;
    int font;
  };
  // EAN and UPC scale module and height together: at 1.5 an EAN-8 has 0.33 * 1.5 = 0.495 and 18.23
  // * 1.5 = 27.345. The other types keep their height of 15. Code 39 and Codabar count in steps
  // instead of factors, with a narrow width of 0.12 + 0.1 * (xi - 1), so step 3 gives 0.32. The
  // font size does not fall below 8 in these rows.
  const Row rows[] = {
      {kEan13, 0.4, 0.132, 9.14, 8},   {kEan13, 0.9, 0.297, 20.565, 8},
      {kEan13, 1.0, 0.33, 22.85, 9},   {kEan13, 1.1, 0.363, 25.135, 10},
      {kEan13, 1.5, 0.495, 34.275, 12}, {kEan13, 2.0, 0.66, 45.7, 16},
      {kEan8, 1.5, 0.495, 27.345, 12}, {kUpcE, 1.5, 0.495, 27.345, 12},
      {kEan128, 2.0, 0.9, 15, 16},     {kCode93, 0.8, 0.264, 15, 8},
      {kCode93, 2.5, 0.825, 15, 19},   {kCode39, 1, 0.12, 15, 8},
      {kCode39, 3, 0.32, 15, 9},       {kCode39, 4, 0.42, 15, 10},
      {kCode39, 10, 1.02, 15, 14},     {kCode39, 24, 2.42, 15, 23},
      {kCodabar, 3, 0.32, 15, 9},      {kCodabar, 24, 2.42, 15, 23},
      {kItf, 0.4, 0.132, 15, 8},       {kItf, 1.5, 0.495, 15, 12},
      {kItf, 3, 0.99, 15, 22},         {kInd25, 4, 1.32, 15, 29},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.type) + " " + std::to_string(r.xi));
    auto code = Make(r.type);
    code->SetCodeXi(r.xi);
    // The width is a field of the concrete class, named ModuleWidth or NarrowWidth, so the casts
    // below pick the right one. If none matched, it would stay 0 and fail, as no row expects 0.
    double module = 0;
    if (auto* c = dynamic_cast<TCodeENA*>(code.get())) {
      module = c->ModuleWidth;
      EXPECT_NEAR(c->TextGap, 0.33 * r.xi, 1e-12);
      EXPECT_NEAR(c->GuardExtension, 1.65 * r.xi, 1e-12);
      EXPECT_NEAR(c->LeadOffset, 2.3 * r.xi, 1e-12);
    } else if (auto* c = dynamic_cast<TCodeUPC*>(code.get())) {
      module = c->ModuleWidth;
    } else if (auto* c = dynamic_cast<TCode128*>(code.get())) {
      module = c->ModuleWidth;
    } else if (auto* c = dynamic_cast<TCode93*>(code.get())) {
      module = c->ModuleWidth;
    } else if (auto* c = dynamic_cast<TCode39*>(code.get())) {
      module = c->NarrowWidth;
      EXPECT_NEAR(c->WideWidth, 2.5 * c->NarrowWidth, 1e-12);
      EXPECT_NEAR(c->TextGap, 0.2 + 0.1 * (r.xi - 1), 1e-12);
    } else if (auto* c = dynamic_cast<TCodeBarCode*>(code.get())) {
      module = c->NarrowWidth;
      EXPECT_NEAR(c->WideWidth, 2.5 * c->NarrowWidth, 1e-12);
    } else if (auto* c = dynamic_cast<TCodeX25*>(code.get())) {
      module = c->NarrowWidth;
    } else if (auto* c = dynamic_cast<TCode25*>(code.get())) {
      module = c->NarrowWidth;
    }
    EXPECT_NEAR(module, r.module, 1e-12);
    EXPECT_NEAR(code->CodeHeight, r.height, 1e-9);
    EXPECT_EQ(code->CodeFontSize, r.font);
  }
}

// CodeResize adds or subtracts the step in plain double arithmetic and
// compares strictly with the bounds, so the ends carry the rounding drift.
TEST(Geometry, CodeResizeStepsDriftAndStopAtTheBounds) {
  struct Row {
    const char* type;
    double start;
    bool larger;
    int steps;    // steps that change CodeXi
    double last;  // CodeXi after them, exactly
  };
  // Ten additions of 0.1 to 1.0 end at 2.000000000000001. Downwards, six steps leave
  // 0.40000000000000013, which still counts as above the bound, so a seventh step is taken to
  // 0.30000000000000016. From 2.0 the drift has the other sign and the sixteenth step ends just
  // below 0.4. Code 39 and Codabar step by whole numbers and do not drift.
  const Row rows[] = {
      {kEan13, 1.0, true, 10, 2.000000000000001},
      {kEan13, 1.0, false, 7, 0.30000000000000016},
      {kUpcA, 1.0, false, 7, 0.30000000000000016},
      {kEan128, 1.0, true, 15, 2.5000000000000013},
      {kEan128, 1.0, false, 7, 0.30000000000000016},
      {kCode93, 1.0, false, 7, 0.30000000000000016},
      {kCode93, 1.0, true, 15, 2.5000000000000013},
      {kItf, 2.0, true, 20, 4.000000000000002},
      {kItf, 2.0, false, 16, 0.39999999999999936},
      {kInd25, 2.0, false, 16, 0.39999999999999936},
      {kCode39, 2, true, 22, 24},
      {kCode39, 2, false, 1, 1},
      {kCodabar, 2, true, 22, 24},
      {kCodabar, 2, false, 1, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.type) + (r.larger ? " larger" : " smaller"));
    auto code = Make(r.type);
    code->SetCodeXi(r.start);
    int steps = 0;
    // The cap of 100 is far above the longest row of 22 steps, so a resize without a bound fails
    // on the count instead of looping forever.
    for (int i = 0; i < 100; ++i) {
      const double before = code->CodeXi;
      code->CodeResize(r.larger);
      // A step refused at the bound leaves CodeXi untouched to the last bit, so exact equality is
      // the right sign that the end is reached.
      if (code->CodeXi == before) break;
      ++steps;
    }
    EXPECT_EQ(steps, r.steps);
    // The comparison is exact on purpose: computing start + n * 0.1 or rounding each step would
    // give other last digits and can change the number of steps.
    EXPECT_EQ(code->CodeXi, r.last);
  }

  // Interleaved 2 of 5 starts at magnification 2.0, so one step gives 0.33 * 2.1 = 0.693 and three
  // more give 0.33 * 2.4 = 0.792.
  auto itf = Make(kItf);
  itf->CodeResize(true);
  auto* x25 = static_cast<TCodeX25*>(itf.get());
  EXPECT_NEAR(x25->NarrowWidth, 0.693, 1e-12);
  EXPECT_EQ(itf->CodeFontSize, 16);
  for (int i = 0; i < 3; ++i) itf->CodeResize(true);
  EXPECT_NEAR(x25->NarrowWidth, 0.792, 1e-12);
  EXPECT_EQ(itf->CodeFontSize, 18);

  // Thirty calls are more than the 16 possible steps, so the surplus ones must do nothing. The
  // tolerance hides the drift: 0.33 * 0.39999999999999936 counts as 0.132.
  auto ind = Make(kInd25);
  for (int i = 0; i < 30; ++i) ind->CodeResize(false);
  EXPECT_NEAR(static_cast<TCode25*>(ind.get())->NarrowWidth, 0.132, 1e-12);
  EXPECT_EQ(ind->CodeFontSize, 8);

  // Code 93 starts at 1.0 and ends one step lower than the 2 of 5 types, near 0.3, which gives
  // 0.33 * 0.3 = 0.099.
  auto c93 = Make(kCode93);
  for (int i = 0; i < 30; ++i) c93->CodeResize(false);
  EXPECT_NEAR(static_cast<TCode93*>(c93.get())->ModuleWidth, 0.099, 1e-12);

  auto c39 = Make(kCode39);
  c39->CodeResize(true);
  EXPECT_EQ(c39->CodeXi, 3);
  EXPECT_NEAR(static_cast<TCode39*>(c39.get())->NarrowWidth, 0.32, 1e-12);

  // Code 128 keeps its bar height; CodeResize does not recompute the width.
  auto c128 = Make(kEan128);
  ASSERT_TRUE(c128->SetCode("ABC"));
  c128->CodeResize(true);
  EXPECT_EQ(c128->CodeHeight, 15.0);
  EXPECT_NEAR(c128->CodeWidth, 35.55, 1e-9);
  // GetCodeWidth works from the current module, 79 modules of 0.45 * 1.1, or 39.105 mm, while the
  // stored CodeWidth remains at its value from SetCode. After a resize the two differ.
  EXPECT_NEAR(c128->GetCodeWidth(), 79 * 0.45 * 1.1, 1e-9);
}

TEST(Check, CheckDigitsAndCheckCharacters) {
  TCodeENA ena(0, 0);
  // The weight 3 belongs to the rightmost digit and alternates from there, which lets one routine
  // serve 7, 11 and 12 digits. In "100000000000" the leading 1 is twelfth from the right and has
  // weight 1, so the check digit is 9; counting from the left with 3 first would give 7.
  for (auto [digits, check] : {std::pair{"400638133393", "1"}, {"1234567", "0"},
                               {"9638507", "4"}, {"03600029145", "2"}, {"", "0"},
                               {"100000000000", "9"}}) {
    EXPECT_EQ(ena.GetCheckCode(digits), check) << digits;
  }
  TCodeUPC upc(0, 0);
  EXPECT_EQ(upc.GetCheckCode("01234500006"), "5");
  // The expansion takes the six digits between number system and check digit and returns ten; with
  // the 0 in front they are the eleven digits of the check above. The last of the six selects the
  // layout: in 123450 the 0 yields 12, then 00000, then 345.
  EXPECT_EQ(upc.ExpandUPCE("123456"), "1234500006");
  EXPECT_EQ(upc.ExpandUPCE("123450"), "1200000345");
  EXPECT_EQ(upc.ExpandUPCE("123404"), "1234000000");
  EXPECT_TRUE(upc.ErrText.empty());
  // A last digit of 3 needs a third digit of 3 or more, and here it is 0. The failure is reported
  // twice, by an empty result and by ErrText.
  EXPECT_EQ(upc.ExpandUPCE("120003"), "");
  EXPECT_EQ(upc.ErrText, G("UPC-E码制错误"));

  TCode128 b(0, 0), c(0, 0);
  // Variant 1 encodes digit pairs and has its own start value, 105 instead of 104.
  c.SetKind(1);
  // FNC1 takes weight 1, so the data starts at weight 2. For "A" the sum is 104 + 102 + 33 * 2 =
  // 272, and 272 modulo 103 is 66.
  for (auto [text, value] : {std::pair{"ABC", 102}, {"A", 66}, {"Hello", 3}, {"a_b", 68}})
    EXPECT_EQ(b.CheckValue(text), value) << text;
  EXPECT_EQ(c.CheckValue("1234"), 24);
  EXPECT_EQ(c.CheckValue("12345"), 46);
  // The check value of "ABC" is 102, the value of FNC1, so the pattern table must also be filled
  // at that index.
  EXPECT_EQ(b.Patterns[102], b.FNC1Pattern);

  TCode93 c93(0, 0);
  struct Row93 {
    const char* data;
    int c, k;
  };
  // The weights rise from the right and start again at 1 after 20 for the first check character
  // and after 15 for the second. The rows with 15 and 21 characters are long enough to reach those
  // wraps. For "4Z" the first is 35 * 1 + 4 * 2 = 43.
  for (const Row93& r : {Row93{"TEST93", 41, 6}, {"4Z", 43, 31}, {"ABCDEFGHIJKLMNO", 21, 6},
                         {"ABCDEFGHIJKLMNOPQRSTU", 31, 22}}) {
    std::vector<int> values;
    for (const char* p = r.data; *p; ++p) values.push_back(c93.CharValue(*p));
    const int cv = TCode93::CheckChar(values, 20);
    EXPECT_EQ(cv, r.c) << r.data;
    // The first check character is part of the data for the second, so it is appended before the
    // next call. For "4Z" that gives 43 + 35 * 2 + 4 * 3 = 125, which is 31 modulo 47.
    values.push_back(cv);
    EXPECT_EQ(TCode93::CheckChar(values, 15), r.k) << r.data;
  }
  // A check character can take values that no data character has, such as the 43 of "4Z", so the
  // patterns must go beyond the printable characters.
  EXPECT_EQ(c93.Patterns[43], "100100110");
}

// The code Print, PrintAt and DrawTo draw in a series: the data stepped, check
// digits recomputed, CodeString itself never changed.
TEST(Serial, SteppedCodesRecomputeTheirCheckDigits) {
  struct Row {
    const char* type;
    const char* code;
    int step;
    const char* printed;
  };
  // Only the trailing number is stepped, keeping its leading zeros and growing when it carries:
  // "0099" becomes "0100" and "A99" becomes "A100". Text without a number counts as 0, so "ABC"
  // stepped by 3 prints "ABC3". Codabar steps in front of its stop character, and EAN and UPC step
  // without the old check digit.
  const Row rows[] = {
      {kEan13, "4006381333931", 5, "4006381333986"},
      {kEan13, "9999999999994", 1, "1000000000009"},  // carried, cut to 12, new check digit
      {kEan8, "96385074", 1, "96385081"},
      {kUpcA, "036000291452", 1, "036000291469"},
      {kUpcE, "01234505", 1, "01234514"},
      {kUpcE, "0120002", 1, ""},   // 0120003 has no UPC-A expansion: nothing is drawn
      {kUpcE, "0999999", 1, ""},   // 1000000 is no number system 0 code
      {kEan128, "ABC1", 9, "ABC10"},
      {kEan128C, "0099", 1, "0100"},
      {kCode39, "LOT09", 2, "LOT11"},
      {kCode39, "ABC", 3, "ABC3"},
      {kCode93, "A99", 1, "A100"},
      {kCodabar, "A0099B", 1, "A0100B"},
      {kCodabar, "A99B", 1, "A100B"},
      {kCodabar, "AB", 5, "A5B"},
      {kItf, "0099", 1, "0100"},
      {kItf, "99", 1, "100"},  // drawn with a leading 0
      {kInd25, "999", 1, "1000"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.type) + " " + r.code);
    auto code = Make(r.type);
    ASSERT_TRUE(code->SetCode(r.code));
    // The reference is the text after completion, since SetCode may have appended a check digit to
    // the row's input.
    const std::string stored = code->CodeString;
    EXPECT_EQ(code->PrintedCode(), stored);  // AutoInc off
    code->AutoInc = true;
    // Both switches are needed: with AutoInc on, a step of 0 still returns the stored code.
    EXPECT_EQ(code->PrintedCode(), stored);  // IncStep 0
    code->IncStep = r.step;
    EXPECT_EQ(code->PrintedCode(), r.printed);
    EXPECT_EQ(code->CodeString, stored);
    // This also holds for the UPC-E rows that print nothing. The empty result is then the only
    // sign of failure, although a direct call of ExpandUPCE does set the message.
    EXPECT_TRUE(code->ErrText.empty());
  }
  // An empty code stays empty in a series.
  for (const TCodeType& t : CodeTypes()) {
    auto code = CreateCodeByName(t.Name);
    code->AutoInc = true;
    code->IncStep = 7;
    EXPECT_EQ(code->PrintedCode(), "") << GbkToUtf8(t.Name);
  }
}
