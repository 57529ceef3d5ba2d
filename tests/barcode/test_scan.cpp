// Symbols as printers make them: every code type at the common printer
// resolutions (203 dpi thermal, 300 and 600 dpi) and at its smallest, default
// and largest magnification step, drawn on a bitmap and read back by two
// independent decoders, ZXing-C++ and zbar. Industrial 2 of 5, which neither
// reads, is compared element by element with zint. The same symbols printed
// into a PDF and rasterised by poppler at the printer's resolution must read
// too, and on a label of every type side by side each must stay in its box.
// zbar first: its C++ wrappers clash with macros of the other headers.
#include <zbar.h>

#include "platform/print/printer.h"
#include "platform/base/stream.h"
#include "readers.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <set>

using namespace quillo;
using bartest::ElementRuns;
using bartest::Make;
using bartest::NarrowMm;
using bartest::Record;

namespace {

constexpr double kQuietMm = 8;  // white margin around the symbol
const int kDpis[] = {203, 300, 600};

struct Sample {
  const char* type;  // UTF-8 code-type name
  const char* code;
  ZXing::BarcodeFormat format;  // None: no reader knows the symbology
  const char* expected;         // the decoded text
  int zint;                     // zint's symbology for the data
  const char* zintData;
};
using F = ZXing::BarcodeFormat;
const Sample kSamples[] = {
    {"EAN-13码", "400638133393", F::EAN13, "4006381333931", BARCODE_EANX, "400638133393"},
    {"EAN-8码", "1234567", F::EAN8, "12345670", BARCODE_EANX, "1234567"},
    {"UPC-A码", "03600029145", F::UPCA, "036000291452", BARCODE_UPCA, "03600029145"},
    {"UPC-C码", "0123456", F::UPCE, "01234565", BARCODE_UPCE, "0123456"},
    {"EAN-128码", "Lot 7", F::Code128, "Lot 7", BARCODE_CODE128, "Lot 7"},
    {"EAN-128码(纯数字)", "123456", F::Code128, "123456", BARCODE_GS1_128, "[90]3456"},
    {"三九码", "QUILLO-39", F::Code39, "QUILLO-39", BARCODE_CODE39, "QUILLO-39"},
    {"九三码", "TEST93", F::Code93, "TEST93", BARCODE_CODE93, "TEST93"},
    {"库德巴码", "A40156B", F::Codabar, "A40156B", BARCODE_CODABAR, "A40156B"},
    {"交叉二五码", "123456", F::ITF, "123456", BARCODE_C25INTER, "123456"},
    {"工业二五码", "0123456789", F::None, nullptr, BARCODE_C25IND, "0123456789"},
};

enum class Step { Smallest, Default, Largest };
const char* Name(Step s) {
  return s == Step::Smallest ? "smallest" : s == Step::Default ? "default" : "largest";
}

// The class at a magnification step (the steps CodeResize takes to its bound).
std::unique_ptr<TCodeBase> MakeAt(const Sample& s, Step step) {
  auto code = Make(s.type);
  if (step != Step::Default) {
    for (int i = 0; i < 1000; ++i) {
      const double before = code->CodeXi;
      code->CodeResize(step == Step::Largest);
      if (code->CodeXi == before) break;
    }
  }
  EXPECT_TRUE(code->SetCode(s.code)) << GbkToUtf8(code->ErrText);
  code->HideCaption = true;
  return code;
}

std::string ZxingText(const QImage& gray, F format) {
  const ZXing::Result r = bartest::ZxingRead(gray, format);
  return r.isValid() ? r.text() : std::string("<nothing>");
}

// Every text zbar reads in the picture, with every symbology enabled.
std::vector<std::string> ZbarRead(const QImage& gray) {
  using namespace zbar;
  const int w = gray.width(), h = gray.height();
  std::vector<unsigned char> raw(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    std::copy_n(gray.constScanLine(y), w, raw.begin() + static_cast<long>(y) * w);
  zbar_image_scanner_t* scanner = zbar_image_scanner_create();
  zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
  zbar_image_t* image = zbar_image_create();
  zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(image, static_cast<unsigned>(w), static_cast<unsigned>(h));
  zbar_image_set_data(image, raw.data(), raw.size(), nullptr);
  zbar_scan_image(scanner, image);
  std::vector<std::string> out;
  for (const zbar_symbol_t* s = zbar_image_first_symbol(image); s; s = zbar_symbol_next(s))
    out.emplace_back(zbar_symbol_get_data(s));
  zbar_image_destroy(image);
  zbar_image_scanner_destroy(scanner);
  return out;
}

// zbar's forms of the text: UPC-A may come as its EAN-13 (a leading 0), a
// Codabar symbol with or without its start and stop characters.
bool ZbarAgrees(const std::vector<std::string>& read, const std::string& expected, F format) {
  for (const std::string& t : read) {
    if (t == expected) return true;
    if (format == F::UPCA && t == "0" + expected) return true;
    if (format == F::Codabar && expected.size() > 2 && t == expected.substr(1, expected.size() - 2))
      return true;
  }
  return false;
}

// The dots of the symbol's narrow element (module) as drawn at dpi: its narrowest element.
int NarrowDots(TCodeBase& code, int dpi) {
  const auto runs = ElementRuns(Record(code, dpi));
  return runs.empty() ? 0 : *std::min_element(runs.begin(), runs.end());
}

// The whole number of dots nearest to the narrow element (module), at least one.
int NearestDots(TCodeBase& code, int dpi) {
  return std::max(1, static_cast<int>(std::lround(NarrowMm(code) * dpi / 25.4)));
}

// zint's own raster of the data at `dots` pixels per narrow element, in grey
// with a quiet zone of `margin` pixels.
QImage ZintGray(const Sample& s, int dots, int margin) {
  zint_symbol* z = ZBarcode_Create();
  z->symbology = s.zint;
  if (s.zint == BARCODE_GS1_128) z->input_mode = GS1_MODE;
  z->scale = dots / 2.0f;  // two pixels per element at scale 1
  z->show_hrt = 0;
  QImage out;
  if (ZBarcode_Encode_and_Buffer(z, reinterpret_cast<const unsigned char*>(s.zintData),
                                 static_cast<int>(std::strlen(s.zintData)), 0) < ZINT_ERROR) {
    out = QImage(z->bitmap_width + 2 * margin, z->bitmap_height + 2 * margin, QImage::Format_Grayscale8);
    out.fill(255);
    for (int y = 0; y < z->bitmap_height; ++y)
      for (int x = 0; x < z->bitmap_width; ++x)
        out.scanLine(y + margin)[x + margin] =
            static_cast<uchar>(z->bitmap[3 * (static_cast<size_t>(y) * z->bitmap_width + x)]);
  }
  ZBarcode_Delete(z);
  return out;
}

// zbar reads the symbol in the picture. zbar does not resolve every
// symbology at one dot per module: where it cannot read zint's own raster at
// the same dots either, that is the reader's limit, not the drawing's.
void ExpectZbarReads(const QImage& gray, const Sample& s, TCodeBase& code, int dpi) {
  if (ZbarAgrees(ZbarRead(gray), s.expected, s.format)) return;
  const int dots = NarrowDots(code, dpi);
  const QImage theirs = ZintGray(s, dots, TCodeBase::MmToDevX(kQuietMm, dpi));
  ASSERT_FALSE(theirs.isNull());
  EXPECT_FALSE(ZbarAgrees(ZbarRead(theirs), s.expected, s.format))
      << "zbar reads zint's symbol at " << dots << " dots per element, but not ours";
}

}  // namespace

// Every symbol at every resolution and step reads as its text in both readers.
TEST(Scan, EveryTypeAtEveryResolutionAndStep) {
  for (const Sample& s : kSamples) {
    if (s.format == F::None) continue;
    for (int dpi : kDpis)
      for (Step step : {Step::Smallest, Step::Default, Step::Largest}) {
        SCOPED_TRACE(std::string(s.type) + " at " + std::to_string(dpi) + " dpi, " + Name(step));
        auto code = MakeAt(s, step);
        const QImage gray = bartest::DrawGray(*code, dpi, kQuietMm);
        EXPECT_EQ(ZxingText(gray, s.format), s.expected) << "ZXing";
        ExpectZbarReads(gray, s, *code, dpi);
      }
  }
}

// At a device resolution every narrow element is the same whole number of
// dots and every wide one too, two to three narrow ones; the elements are
// zint's. The narrow element is the nearest whole dots or fewer, where the
// nearest would take the bars past the box, and two dots or more from 1.5
// dots on.
TEST(Scan, Industrial25ElementsAreZintsInWholeDots) {
  const Sample& s = kSamples[10];
  const auto zint = bartest::ZintRuns(BARCODE_C25IND, s.code);
  ASSERT_FALSE(zint.empty());
  for (int dpi : kDpis)
    for (Step step : {Step::Smallest, Step::Default, Step::Largest}) {
      SCOPED_TRACE(std::to_string(dpi) + " dpi, " + Name(step));
      auto code = MakeAt(s, step);
      const auto ours = ElementRuns(Record(*code, dpi));
      ASSERT_EQ(ours.size(), zint.size());
      const int narrow = NarrowDots(*code, dpi);
      const int wide = *std::max_element(ours.begin(), ours.end());
      EXPECT_GE(narrow, bartest::LeastNarrowDots(*code, dpi));
      EXPECT_LE(narrow, NearestDots(*code, dpi));
      EXPECT_GE(wide, 2 * narrow);
      EXPECT_LE(wide, 3 * narrow);
      for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], zint[i] == 1 ? narrow : wide) << i;
    }
}

// One page per resolution printed through the PDF writer, rasterised by
// poppler's pdftoppm at the printer's resolution: every symbol reads, at the
// default and at the smallest magnification step.
TEST(Scan, PrintedPdfPageAtEachResolution) {
  const std::string dir = std::string(std::getenv("HOME")) + "/scan";
  std::filesystem::create_directories(dir);
  for (int dpi : kDpis) {
    SCOPED_TRACE(std::to_string(dpi) + " dpi");
    const std::string pdf = dir + "/page" + std::to_string(dpi) + ".pdf";
    TQtPrinter printer;
    printer.SetOutputFileName(pdf);
    printer.SetPaperSizeMM(210, 297);
    printer.SetResolution(dpi);
    std::vector<std::pair<std::pair<const Sample*, Step>, TRect>> placed;
    {
      TPrinterOverride use(printer);
      printer.BeginDoc();
      ASSERT_EQ(printer.DpiX(), dpi);
      // One row per code type: at the default step on the left half of the
      // page, at the smallest step on the right half.
      double y = 10;
      for (const Sample& s : kSamples) {
        if (s.format == F::None) continue;
        double h = 0;
        for (Step step : {Step::Default, Step::Smallest}) {
          const double x = step == Step::Default ? 20 : 125;
          auto code = MakeAt(s, step);
          code->HideCaption = false;
          code->DrawTo(&printer.Canvas(), dpi, dpi, x, y);
          h = std::max(h, code->CodeHeight + 8);
          placed.push_back({{&s, step}, {TCodeBase::MmToDevX(x - 10, dpi), TCodeBase::MmToDevY(y - 4, dpi),
                                         TCodeBase::MmToDevX(x + 80, dpi), TCodeBase::MmToDevY(y + h, dpi)}});
        }
        y += h + 2;
      }
      printer.EndDoc();
    }
    const std::string stem = dir + "/page" + std::to_string(dpi);
    const std::string cmd = "pdftoppm -gray -aaVector no -r " + std::to_string(dpi) + " -singlefile '" + pdf +
                            "' '" + stem + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // The captions are text in the PDF (not outlines): poppler extracts them.
    const std::string txt = stem + ".txt";
    ASSERT_EQ(std::system(("pdftotext '" + pdf + "' '" + txt + "'").c_str()), 0);
    const std::string words = LoadFile(txt);
    for (const char* caption : {"QUILLO-39", "TEST93", "Lot 7"})
      EXPECT_NE(words.find(caption), std::string::npos) << caption;
    QImageReader::setAllocationLimit(1024);  // an A4 page at 600 dpi is beyond Qt's default
    QImage page(QString::fromStdString(stem + ".pgm"));
    ASSERT_FALSE(page.isNull());
    page = page.convertToFormat(QImage::Format_Grayscale8);
    // The page is the paper at the printer's resolution (within a dot of rounding).
    EXPECT_NEAR(page.width(), 210 * dpi / 25.4, 2);
    for (const auto& [what, area] : placed) {
      const Sample* s = what.first;
      SCOPED_TRACE(std::string(s->type) + ", " + Name(what.second));
      const QImage part = page.copy(area.Left, area.Top, area.Right - area.Left, area.Bottom - area.Top);
      EXPECT_EQ(ZxingText(part, s->format), s->expected) << "ZXing";
      ExpectZbarReads(part, *s, *MakeAt(*s, what.second), dpi);
    }
  }
}

// One label with one symbol of every type side by side, each in its box
// (CodeWidth from its left edge) with 12 mm between the boxes, Industrial
// 2 of 5 just before Interleaved 2 of 5 whose quiet zone it must leave alone.
// Printed into a PDF, rasterised by poppler at the printer's resolution:
// every symbol's bars end within its box (by at most one narrow element or
// 1 mm, whichever is larger), and ZXing and zbar, reading the page whole,
// find every symbol they know.
TEST(Scan, LabelOfEveryTypeSideBySide) {
  const std::string dir = std::string(std::getenv("HOME")) + "/label";
  std::filesystem::create_directories(dir);
  const int order[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 9};  // Industrial 2 of 5, then ITF
  constexpr double kGapMm = 12, kTopMm = 10;
  for (int dpi : kDpis) {
    SCOPED_TRACE(std::to_string(dpi) + " dpi");
    struct Placed {
      const Sample* s;
      double x, width, height, unit;
    };
    std::vector<Placed> placed;
    double x = 15, height = 0;
    for (int i : order) {
      auto code = MakeAt(kSamples[i], Step::Default);
      placed.push_back({&kSamples[i], x, code->CodeWidth, code->CodeHeight, NarrowMm(*code)});
      x += code->CodeWidth + kGapMm;
      height = std::max(height, code->CodeHeight);
    }
    const double pageW = x + 3, pageH = kTopMm + height + 15;
    const std::string pdf = dir + "/label" + std::to_string(dpi) + ".pdf";
    TQtPrinter printer;
    printer.SetOutputFileName(pdf);
    printer.SetPaperSizeMM(pageW, pageH);
    printer.SetResolution(dpi);
    {
      TPrinterOverride use(printer);
      printer.BeginDoc();
      for (const Placed& p : placed) {
        auto code = MakeAt(*p.s, Step::Default);
        code->HideCaption = false;
        code->DrawTo(&printer.Canvas(), dpi, dpi, p.x, kTopMm);
      }
      printer.EndDoc();
    }
    const std::string stem = dir + "/label" + std::to_string(dpi);
    const std::string cmd = "pdftoppm -gray -aaVector no -r " + std::to_string(dpi) + " -singlefile '" + pdf +
                            "' '" + stem + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    QImageReader::setAllocationLimit(1024);
    QImage page(QString::fromStdString(stem + ".pgm"));
    ASSERT_FALSE(page.isNull());
    page = page.convertToFormat(QImage::Format_Grayscale8);
    ASSERT_NEAR(page.width(), pageW * dpi / 25.4, 2);
    for (size_t k = 0; k < placed.size(); ++k) {
      const Placed& p = placed[k];
      SCOPED_TRACE(p.s->type);
      // Along a line through the middle of the bars, from 1 mm before the box
      // to 1 mm before the next one (whose digits may stand left of it).
      const uchar* row = page.constScanLine(TCodeBase::MmToDevY(kTopMm + p.height / 2, dpi));
      const int from = TCodeBase::MmToDevX(p.x - 1, dpi);
      const int to = k + 1 < placed.size() ? TCodeBase::MmToDevX(placed[k + 1].x - 1, dpi) : page.width();
      int first = -1, last = -1;
      for (int px = from; px < to; ++px)
        if (row[px] < 128) {
          if (first < 0) first = px;
          last = px;
        }
      ASSERT_GE(first, 0) << "no bars";
      const double leftDots = p.x * dpi / 25.4;
      double allowedEnd = (p.x + p.width + std::max(p.unit, 1.0)) * dpi / 25.4;
      // EAN/UPC: past the box by what the fewest dots within GS1's range need
      // (the line ends before the next symbol's box, so they do not meet).
      auto code = MakeAt(*p.s, Step::Default);
      if (const int fewest = bartest::ModuleRangeDots(*code, dpi).first; fewest > 0)
        allowedEnd = std::max(allowedEnd, std::ceil(leftDots) + p.width / p.unit * fewest + 1);
      EXPECT_GE(first, std::floor(leftDots)) << "bars start before the box";
      EXPECT_LE(last + 1, std::ceil(allowedEnd))
          << "bars end " << (last + 1 - (p.x + p.width) * dpi / 25.4) * 25.4 / dpi << " mm past the box";
    }
    // The page read whole, as a scanner sees the label.
    ZXing::BarcodeFormats formats;
    for (const Placed& p : placed) formats |= p.s->format;
    ZXing::ImageView view(page.constBits(), page.width(), page.height(), ZXing::ImageFormat::Lum,
                          static_cast<int>(page.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(formats);
    hints.setTryDownscale(false);
    hints.setReturnCodabarStartEnd(true);
    const ZXing::Results zxing = ZXing::ReadBarcodes(view, hints);
    const std::vector<std::string> zbar = ZbarRead(page);
    for (const Placed& p : placed) {
      if (p.s->format == F::None) continue;
      SCOPED_TRACE(p.s->type);
      const bool zx = std::any_of(zxing.begin(), zxing.end(), [&](const ZXing::Result& r) {
        return r.format() == p.s->format && r.text() == p.s->expected;
      });
      EXPECT_TRUE(zx) << "ZXing does not find " << p.s->expected << " on the page";
      EXPECT_TRUE(ZbarAgrees(zbar, p.s->expected, p.s->format)) << "zbar does not find " << p.s->expected;
    }
  }
}

// Symbols of narrow and wide elements at the printers' resolutions, at the
// default magnification, read from the raster drawn at that resolution along
// a line through the bars: every pixel black or white (whole dots), one
// narrow and one wide width, the narrow one two dots or more (it is 1.5 dots
// or more in every case), the wide one two to three narrow ones, the bars in
// the box (ending at most one narrow element or 1 mm past it), and the
// symbol read by ZXing and zbar (Industrial 2 of 5, which neither reads:
// zint's sequence of narrow and wide elements).
TEST(Scan, TwoWidthSymbolsInWholeDotsAtPrinterResolutions) {
  struct Row {
    const char* type;
    const char* code;
    F format;
    const char* expected;
    int zint;
    int dpi;
    bool fits;  // false: not even 2 and 4 dots keep the bars within the box
    const char* why;
  };
  const char* const k39 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  const Row rows[] = {
      {"三九码", "QUILLO-39", F::Code39, "QUILLO-39", BARCODE_CODE39, 203, true,
       "1.76 and 4.4 dots: 2 and 4, which fit the box where 2 and 5 do not"},
      {"三九码", "ABC", F::Code39, "ABC", BARCODE_CODE39, 300, true,
       "2.6 and 6.5 dots: 3 and 6, ratio 2"},
      {"三九码", "QUILLO-39", F::Code39, "QUILLO-39", BARCODE_CODE39, 300, true,
       "3 and 6 end past the box over 11 characters: 2 and 6, ratio 3"},
      {"三九码", "QUILLO-39", F::Code39, "QUILLO-39", BARCODE_CODE39, 600, true, "5.2 and 13 dots: 5 and 13"},
      {"三九码", "ABCDEFGHIJKLMN", F::Code39, "ABCDEFGHIJKLMN", BARCODE_CODE39, 203, true,
       "14 characters: 2 and 4 still fit"},
      {"三九码", k39, F::Code39, k39, BARCODE_CODE39, 203, false,
       "32 characters: 2 and 4 dots end 1.9 mm past the box, fewer would be 1-dot elements"},
      {"三九码", k39, F::Code39, k39, BARCODE_CODE39, 300, true,
       "3 and 6 overrun over 34 characters: 2 and 6, ratio 3"},
      {"库德巴码", "A40156B", F::Codabar, "A40156B", BARCODE_CODABAR, 203, true, "1.76 and 4.4 dots: 2 and 4"},
      {"库德巴码", "A40156B", F::Codabar, "A40156B", BARCODE_CODABAR, 300, true, "2.6 and 6.5 dots: 3 and 6"},
      {"库德巴码", "A40156B", F::Codabar, "A40156B", BARCODE_CODABAR, 600, true, "5.2 and 13 dots: 5 and 13"},
      {"库德巴码", "A0123456789B", F::Codabar, "A0123456789B", BARCODE_CODABAR, 203, true,
       "digits of two wide elements gain most from 2 and 4: ten still fit"},
      {"库德巴码", "C0123456789012345678D", F::Codabar, "C0123456789012345678D", BARCODE_CODABAR, 203, false,
       "19 digits: 2 and 4 dots end 1.3 mm past the box, fewer would be 1-dot elements"},
      {"交叉二五码", "123456", F::ITF, "123456", BARCODE_C25INTER, 203, true, "5.3 and 13.2 dots: 5 and 13"},
      {"交叉二五码", "123456", F::ITF, "123456", BARCODE_C25INTER, 300, true,
       "7.8 and 19.5 dots: 8 and 19"},
      {"交叉二五码", "123456", F::ITF, "123456", BARCODE_C25INTER, 600, true, "15.6 and 39 dots: 16 and 39"},
      {"交叉二五码", "01234567890123456789012345678901", F::ITF, "01234567890123456789012345678901",
       BARCODE_C25INTER, 300, true, "the longest text: 8 and 19 still fit"},
      {"工业二五码", "0123456789", F::None, nullptr, BARCODE_C25IND, 203, true, "5.3 and 15.8 dots: 5 and at most three narrow ones, 15"},
      {"工业二五码", "0123456789", F::None, nullptr, BARCODE_C25IND, 300, true, "7.8 and 23.4 dots: 8, the wide element cut to 21 to fit"},
      {"工业二五码", "0123456789", F::None, nullptr, BARCODE_C25IND, 600, true, "15.6 and 46.8 dots: 16, the wide element cut to 43 to fit"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.type) + " " + r.code + " at " + std::to_string(r.dpi) + " dpi: " + r.why);
    auto code = Make(r.type);
    ASSERT_TRUE(code->SetCode(r.code));
    code->HideCaption = true;
    const double perMm = r.dpi / 25.4;
    ASSERT_GE(NarrowMm(*code) * perMm, 1.5);
    const QImage gray = bartest::DrawGray(*code, r.dpi, kQuietMm);
    const uchar* line = gray.constScanLine(TCodeBase::MmToDevY(kQuietMm + code->CodeHeight / 2, r.dpi));
    int first = -1, last = -1;
    for (int x = 0; x < gray.width(); ++x) {
      ASSERT_TRUE(line[x] == 0 || line[x] == 255) << "a part of a dot at " << x << ": " << int(line[x]);
      if (line[x] == 0) {
        if (first < 0) first = x;
        last = x;
      }
    }
    ASSERT_GE(first, 0) << "no bars";
    std::vector<int> runs;
    for (int x = first; x <= last;) {
      const int from = x;
      while (x <= last && line[x] == line[from]) ++x;
      runs.push_back(x - from);
    }
    const std::set<int> widths(runs.begin(), runs.end());
    ASSERT_EQ(widths.size(), 2u) << "narrow and wide elements of unequal dots";
    const int narrow = *widths.begin(), wide = *widths.rbegin();
    EXPECT_GE(narrow, 2);
    EXPECT_GE(wide, 2 * narrow);
    EXPECT_LE(wide, 3 * narrow);
    EXPECT_GE(first, std::floor(kQuietMm * perMm)) << "bars start before the box";
    const double allowedEnd = (kQuietMm + code->CodeWidth + std::max(NarrowMm(*code), 1.0)) * perMm;
    const double past = (last + 1 - (kQuietMm + code->CodeWidth) * perMm) / perMm;
    if (r.fits) {
      EXPECT_LE(last + 1, allowedEnd) << "bars end " << past << " mm past the box";
    } else {
      EXPECT_EQ(narrow, 2);
      EXPECT_EQ(wide, 4);
    }
    const auto zint = bartest::ZintRuns(r.zint, r.code);
    ASSERT_EQ(runs.size(), zint.size());
    const int zintNarrow = *std::min_element(zint.begin(), zint.end());
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i] == narrow, zint[i] == zintNarrow) << i;
    if (r.format == F::None) continue;
    EXPECT_EQ(ZxingText(gray, r.format), r.expected) << "ZXing";
    EXPECT_TRUE(ZbarAgrees(ZbarRead(gray), r.expected, r.format)) << "zbar";
  }
}

// EAN and UPC at the printers' resolutions at their default 0.33 mm module:
// the module is whole dots within GS1's 80 to 200 % of nominal (0.264 to
// 0.66 mm), the nearest such, even where the bars then end past the box;
// read back by both readers. Before, 203 dpi gave 2-dot modules (0.250 mm,
// 76 %) to keep the bars within the box.
TEST(Scan, EanUpcModulesWithinGs1RangeAtPrinterResolutions) {
  struct Row {
    int sample;  // in kSamples
    int dpi;
    int dots;  // the module's
    const char* why;
  };
  const Row rows[] = {
      {0, 203, 3, "EAN-13, 2.64 dots: 3 (0.375 mm, 114 %); 2 would be 76 %"},
      {0, 300, 4, "EAN-13, 3.9 dots: 4 (0.339 mm, 103 %)"},
      {0, 600, 8, "EAN-13, 7.8 dots: 8 (0.339 mm, 103 %)"},
      {1, 203, 3, "EAN-8 at 203 dpi: 3"},
      {2, 203, 3, "UPC-A at 203 dpi: 3"},
      {3, 203, 3, "UPC-E at 203 dpi: 3"},
  };
  for (const Row& r : rows) {
    const Sample& s = kSamples[r.sample];
    SCOPED_TRACE(std::string(s.type) + " at " + std::to_string(r.dpi) + " dpi: " + r.why);
    auto code = MakeAt(s, Step::Default);
    ASSERT_NEAR(NarrowMm(*code), 0.33, 1e-9);
    const int dots = NarrowDots(*code, r.dpi);
    const double mm = dots * 25.4 / r.dpi;
    EXPECT_GE(mm, 0.8 * 0.33 - 1e-9) << dots << " dots";
    EXPECT_LE(mm, 2.0 * 0.33 + 1e-9) << dots << " dots";
    EXPECT_EQ(dots, r.dots);
    // Every element a whole number of modules.
    for (int run : ElementRuns(Record(*code, r.dpi))) EXPECT_EQ(run % dots, 0) << run;
    const QImage gray = bartest::DrawGray(*code, r.dpi, kQuietMm);
    EXPECT_EQ(ZxingText(gray, s.format), s.expected) << "ZXing";
    EXPECT_TRUE(ZbarAgrees(ZbarRead(gray), s.expected, s.format)) << "zbar";
    char line[160];
    std::snprintf(line, sizeof line, "%s at %d dpi: module %d dots, %.3f mm, %.0f %% of nominal\n", s.type, r.dpi,
                  dots, mm, 100 * mm / 0.33);
    std::fputs(line, stderr);
  }
}
