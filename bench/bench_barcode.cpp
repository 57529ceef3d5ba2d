// Cost of setting a code (validation and check characters) and of drawing one
// symbol of each code type, with its text, at 600 dpi onto an image.
#include "barcode/Codebase.h"
#include "platform/text.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <string>

using namespace quillo;

namespace {

struct Sample {
  const char* type;  // UTF-8 code-type name
  const char* code;
};
const Sample kSamples[] = {
    {"EAN-13码", "400638133393"},   {"EAN-8码", "1234567"},
    {"UPC-A码", "03600029145"},     {"UPC-C码", "0123456"},
    {"工业二五码", "0123456789"},    {"交叉二五码", "0123456789"},
    {"EAN-128码", "Lot 2024-A17"},  {"EAN-128码(纯数字)", "0123456789"},
    {"三九码", "QUILLO-39"},         {"九三码", "QUILLO-93"},
    {"库德巴码", "A40156B"},
};

// Text drawing needs a GUI application; the benchmark main creates none.
void EnsureGuiApp() {
  static std::unique_ptr<QGuiApplication> app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench_barcode";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
  }();
}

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

}  // namespace
