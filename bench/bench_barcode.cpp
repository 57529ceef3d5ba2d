// Cost of setting a code (validation and check characters) and of drawing one
// symbol of each code type, with its text, at 600 dpi onto an image; and the
// work zint does for a symbol side by side with ours: a different code every
// time, encoded and drawn with or without its caption onto a fresh picture of
// the symbol's size (zint rasterises into a new bitmap each time), or onto a
// PDF page (zint's vector rendering), so each type shows its ratio.
#include "barcode/Codebase.h"
#include "guiapp.h"
#include "platform/print/printer.h"
#include "platform/draw/qtcanvas.h"
#include "platform/base/text.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <zint.h>

#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace quillo;

namespace {

struct Sample {
  const char* type;  // UTF-8 code-type name
  const char* code;
  int zintSymbology;
  double unitMm;  // narrow element or module at the default magnification
};
const Sample kSamples[] = {
    {"EAN-13码", "400638133393", BARCODE_EANX, 0.33},
    {"EAN-8码", "1234567", BARCODE_EANX, 0.33},
    {"UPC-A码", "03600029145", BARCODE_UPCA, 0.33},
    {"UPC-C码", "0123456", BARCODE_UPCE, 0.33},
    {"工业二五码", "0123456789", BARCODE_C25IND, 0.66},
    {"交叉二五码", "0123456789", BARCODE_C25INTER, 0.66},
    {"EAN-128码", "Lot 2024-A17", BARCODE_CODE128, 0.45},
    {"EAN-128码(纯数字)", "0123456789", BARCODE_CODE128, 0.45},
    {"三九码", "QUILLO-39", BARCODE_CODE39, 0.22},
    {"九三码", "QUILLO-93", BARCODE_CODE93, 0.33},
    {"库德巴码", "A40156B", BARCODE_CODABAR, 0.22},
};

using bench::EnsureGuiApp;

void BM_SetCode(benchmark::State& state) {
  const Sample& s = kSamples[state.range(0)];
  auto code = CreateCodeByName(G(s.type));
  const std::string text = s.code;
  for (auto _ : state) benchmark::DoNotOptimize(code->SetCode(text));
  state.SetLabel(s.type);
}
BENCHMARK(BM_SetCode)->DenseRange(0, 10);

void BM_DrawAt600Dpi(benchmark::State& state) {
  EnsureGuiApp();
  const Sample& s = kSamples[state.range(0)];
  auto code = CreateCodeByName(G(s.type));
  code->SetCode(s.code);
  constexpr int dpi = 600;
  TBitmap bitmap(TCodeBase::MmToDevX(code->CodeWidth + 20, dpi),
                 TCodeBase::MmToDevY(code->CodeHeight + 20, dpi));
  TCanvas canvas(dpi);
  canvas.Bind(&bitmap.Target());
  for (auto _ : state) {
    code->DrawTo(&canvas, dpi, dpi, 5, 0);
    benchmark::ClobberMemory();
  }
  canvas.Unbind();
  benchmark::DoNotOptimize(bitmap.Pixel(0, 0));
  state.SetLabel(s.type);
}
BENCHMARK(BM_DrawAt600Dpi)->DenseRange(0, 10)->Unit(benchmark::kMicrosecond);

// A different valid code of the type's usual length for every i: digits
// for the digit-only types, and letters or punctuation where the type has them.
std::string VariedCode(int type, unsigned i) {
  uint32_t x = 2654435761u * (i + 1) + 97u * static_cast<unsigned>(type);
  auto digits = [&](int n) {
    std::string d;
    for (int k = 0; k < n; ++k) {
      x = x * 1664525u + 1013904223u;
      d += static_cast<char>('0' + (x >> 24) % 10);
    }
    return d;
  };
  switch (type) {
    case 0: return digits(12);
    case 1: return digits(7);
    case 2: return digits(11);
    case 3: {
      // UPC-E: number system 0 and six digits that have a UPC-A expansion
      // (a last digit 0 to 2 always has one).
      std::string d = digits(6);
      d[5] = static_cast<char>('0' + (d[5] - '0') % 3);
      return "0" + d;
    }
    case 4: case 5: case 7: return digits(10);
    case 6: return "Lot " + digits(4) + "-A" + digits(2);
    case 8: return "QL-" + digits(6);
    case 9: return "QL93" + digits(5);
    default: return "A" + digits(5) + "B";
  }
}

constexpr int kDpi = 600;
constexpr unsigned kCodes = 512;  // distinct codes cycled through

// What a symbol draws, in dots from its drawing point at kDpi: the union of
// the inked pixels of the first codes drawn with the symbol's settings (the
// guard bars and digits beside and below the bars included), a dot around.
// zint's picture is the size of what it draws; ours is this size.
QRect DrawnExtent(TCodeBase& code, const std::vector<std::string>& texts) {
  constexpr double kRoomMm = 20;
  const int room = TCodeBase::MmToDevX(kRoomMm, kDpi);
  QRect extent;
  for (size_t i = 0; i < std::min<size_t>(texts.size(), 32); ++i) {
    code.SetCode(texts[i]);
    TBitmap probe(TCodeBase::MmToDevX(code.CodeWidth + 2 * kRoomMm, kDpi),
                  TCodeBase::MmToDevY(code.CodeHeight + 2 * kRoomMm, kDpi));
    {
      TCanvas canvas(kDpi);
      canvas.Bind(&probe.Target());
      code.DrawTo(&canvas, kDpi, kDpi, kRoomMm, kRoomMm);
      canvas.Unbind();
    }
    const QImage& img = ImageOf(probe);
    const int w = img.width(), h = img.height();
    for (int y = 0; y < h; ++y) {
      const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
      int left = w, right = -1;
      for (int x = 0; x < w; ++x)
        if ((row[x] & 0xFFFFFF) != 0xFFFFFF) left = std::min(left, x), right = x;
      if (right >= 0) extent |= QRect(left - room, y - room, right - left + 1, 1);
    }
  }
  return extent.adjusted(-1, -1, 1, 1);
}

// The dots of the narrowest element of the type's sample symbol at kDpi:
// zint draws the same.
int NarrowDots(TCodeBase& code, const std::string& text) {
  code.SetCode(text);
  TRecordingTarget rec;
  TCanvas probe(kDpi);
  probe.Bind(&rec);
  code.DrawTo(&probe, kDpi, kDpi, 0, 0);
  probe.Unbind();
  int narrow = 1 << 30;
  for (const auto& op : rec.Ops)
    if (op.Kind == "FillRect") narrow = std::min(narrow, op.Rect.Right - op.Rect.Left);
  return narrow == 1 << 30 ? 1 : narrow;
}

enum Target { kBitmap = 0, kPdf = 1 };

// The CPU time of this thread: on a machine shared with other work, ours and
// zint's times are compared without the time either spent waiting for a core.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Per iteration, for code i: our SetCode and DrawTo at 600 dpi, with the
// caption (range 1 = 1) or without, onto a new bitmap of the symbol's size
// (range 2 = kBitmap) or onto a page of a PDF being printed (kPdf; a new
// page every 40 symbols, not timed); then zint's encoding and rasterising
// into its new bitmap of the same code, with the same dots per element and
// bar height, its text shown or not, or for the PDF page its vector
// rendering. Like is compared with like: on the PDF page ours adds the
// symbol's drawing operations to the page in memory (the page is compressed
// and written when it ends, outside the timing), zint builds its vector
// description in memory, without writing a file of it. The benchmark's time
// is ours (CPU time of the thread, as zint's); the counters give zint's and
// the ratio, and for bitmaps how many pixels our picture has for each of
// zint's (pixels_to_zint).
void BM_EncodeDrawVsZint(benchmark::State& state) {
  EnsureGuiApp();
  // glibc gives the top of its heap back to the system when more than a
  // threshold lies free, and serves large blocks by mmap until it has seen
  // such a block freed: each new picture, ours and zint's, is then paged in
  // anew in some runs and not in others (40 times slower for the widest
  // symbols). Fixed thresholds keep both on the heap in every run.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  const int type = static_cast<int>(state.range(0));
  const bool caption = state.range(1) != 0;
  const Target target = static_cast<Target>(state.range(2));
  const Sample& s = kSamples[type];
  auto code = CreateCodeByName(G(s.type));
  code->NoopHeight = 0;
  const float scale = static_cast<float>(NarrowDots(*code, s.code)) / 2;  // zint: two pixels per element at 1
  code->HideCaption = !caption;
  std::vector<std::string> texts;
  for (unsigned i = 0; i < kCodes; ++i) {
    texts.push_back(VariedCode(type, i));
    if (!code->SetCode(texts.back())) {  // a rejected code would draw nothing
      state.SkipWithError(("rejected code " + texts.back()).c_str());
      return;
    }
  }

  const QRect extent = target == kBitmap ? DrawnExtent(*code, texts) : QRect();
  // Drawn with the extent's corner at the picture's: the drawing point in mm
  // (a dot over: the picture has one to spare around).
  const double atX = -extent.left() * 25.4 / kDpi, atY = -extent.top() * 25.4 / kDpi;

  std::unique_ptr<TQtPrinter> printer;
  const std::string pdf = (std::filesystem::temp_directory_path() /
                           ("bench_barcode_" + std::to_string(getpid()) + ".pdf")).string();
  if (target == kPdf) {
    printer = std::make_unique<TQtPrinter>();
    printer->SetOutputFileName(pdf);
    printer->SetResolution(kDpi);
    printer->BeginDoc();
  }
  zint_symbol* z = ZBarcode_Create();
  double ours = 0, theirs = 0;
  unsigned i = 0;
  for (auto _ : state) {
    const std::string& text = texts[i % kCodes];
    if (target == kPdf && i % 40 == 0 && i > 0) {
      state.PauseTiming();
      printer->NewPage();
      state.ResumeTiming();
    }
    const double t0 = ThreadSeconds();
    code->SetCode(text);
    if (target == kBitmap) {
      // A picture the size of what is drawn, as zint's.
      TBitmap bitmap(extent.width(), extent.height());
      TCanvas canvas(kDpi);
      canvas.Bind(&bitmap.Target());
      code->DrawTo(&canvas, kDpi, kDpi, atX, atY);
      canvas.Unbind();
      benchmark::DoNotOptimize(bitmap.Pixel(0, 0));
    } else {
      // Eight rows of five symbols a page.
      const unsigned slot = i % 40;
      code->DrawTo(&printer->Canvas(), kDpi, kDpi, 10 + 40.0 * (slot % 5), 10 + 35.0 * (slot / 5));
    }
    benchmark::ClobberMemory();
    const double t1 = ThreadSeconds();
    ZBarcode_Clear(z);
    z->symbology = s.zintSymbology;
    z->scale = scale;
    z->height = static_cast<float>(code->CodeHeight / s.unitMm);
    z->show_hrt = caption ? 1 : 0;
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const int length = static_cast<int>(text.size());
    if (target == kBitmap) {
      ZBarcode_Encode_and_Buffer(z, data, length, 0);
      benchmark::DoNotOptimize(z->bitmap);
    } else {
      // zint's page description of the symbol: its vector rendering, in memory.
      ZBarcode_Encode_and_Buffer_Vector(z, data, length, 0);
      benchmark::DoNotOptimize(z->vector);
    }
    const double t2 = ThreadSeconds();
    ours += t1 - t0;
    theirs += t2 - t1;
    state.SetIterationTime(t1 - t0);
    ++i;
  }
  // The pictures' sizes: both write four bytes a pixel (ours 32-bit, zint
  // a byte a pixel and then three), so their pixels are the memory written.
  const double zintPixels = static_cast<double>(z->bitmap_width) * z->bitmap_height;
  ZBarcode_Delete(z);
  if (printer) {
    printer->EndDoc();
    std::filesystem::remove(pdf);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["zint_us"] = 1e6 * theirs / n;
  state.counters["ratio_to_zint"] = theirs > 0 ? ours / theirs : 0;
  if (target == kBitmap && zintPixels > 0)
    state.counters["pixels_to_zint"] = static_cast<double>(extent.width()) * extent.height() / zintPixels;
  state.SetLabel(std::string(s.type) + (caption ? " caption" : " no caption") +
                 (target == kBitmap ? ", bitmap" : ", PDF page"));
}
BENCHMARK(BM_EncodeDrawVsZint)
    ->ArgNames({"type", "caption", "pdf"})
    ->ArgsProduct({benchmark::CreateDenseRange(0, 10, 1), {1, 0}, {kBitmap, kPdf}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
