// Cost of setting a code (validation and check characters) and of drawing one
// symbol of each code type, with its text, at 600 dpi onto an image; and
// encoding plus drawing side by side with zint's encoding plus rasterising of
// the same data at the same dots per element, so each type shows its ratio.
#include "barcode/Codebase.h"
#include "guiapp.h"
#include "platform/text.h"

#include <benchmark/benchmark.h>

#include <zint.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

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

// Per iteration: our SetCode and DrawTo at 600 dpi, then zint's encoding and
// rasterising of the same data with the same dots per element and bar height.
// The benchmark's time is ours; the counters give zint's and the ratio.
void BM_EncodeDrawVsZint(benchmark::State& state) {
  EnsureGuiApp();
  const Sample& s = kSamples[state.range(0)];
  constexpr int dpi = 600;
  auto code = CreateCodeByName(G(s.type));
  code->NoopHeight = 0;
  code->SetCode(s.code);
  // Like zint's output, a picture of just the symbol: what it draws (bars,
  // digits outside them, text) from its left edge, as recorded.
  int right = 0, bottom = 0, left = 0;
  {
    TRecordingTarget extent;
    TCanvas probe(dpi);
    probe.Bind(&extent);
    code->DrawTo(&probe, dpi, dpi, 0, 0);
    probe.Unbind();
    for (const auto& op : extent.Ops) {
      left = std::min(left, op.Rect.Left);
      right = std::max(right, op.Rect.Right);
      bottom = std::max(bottom, op.Rect.Bottom);
    }
  }
  const double x0 = -left * 25.4 / dpi;
  TBitmap bitmap(right - left + 1, bottom + 1);
  TCanvas canvas(dpi);
  canvas.Bind(&bitmap.Target());
  const double dots = std::max(1.0, std::round(s.unitMm * dpi / 25.4));
  zint_symbol* z = ZBarcode_Create();
  const std::string text = s.code;
  using Clock = std::chrono::steady_clock;
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    code->SetCode(text);
    code->DrawTo(&canvas, dpi, dpi, x0, 0);
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    ZBarcode_Clear(z);
    z->symbology = s.zintSymbology;
    z->scale = static_cast<float>(dots / 2);  // zint rasterises two pixels per element at scale 1
    z->height = static_cast<float>(code->CodeHeight / s.unitMm);
    ZBarcode_Encode_and_Buffer(z, reinterpret_cast<const unsigned char*>(text.data()),
                               static_cast<int>(text.size()), 0);
    benchmark::DoNotOptimize(z->bitmap);
    const auto t2 = Clock::now();
    const double a = std::chrono::duration<double>(t1 - t0).count();
    ours += a;
    theirs += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(a);
  }
  canvas.Unbind();
  ZBarcode_Delete(z);
  const double n = static_cast<double>(state.iterations());
  state.counters["zint_us"] = 1e6 * theirs / n;
  state.counters["ratio_to_zint"] = theirs > 0 ? ours / theirs : 0;
  state.SetLabel(s.type);
}
BENCHMARK(BM_EncodeDrawVsZint)->DenseRange(0, 10)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
