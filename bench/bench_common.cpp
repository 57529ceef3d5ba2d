// Throughput of the line codec and the number texts.
#include "common/capitals.h"
#include "common/namevalue.h"
#include "common/numformat.h"
#include "platform/base/numtext.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace quillo;

namespace {

constexpr int kLines = 100000;

std::string MakeStream() {
  TMemoryStream s;
  for (int i = 0; i < kLines; ++i)
    WriteNameValue(&s, "UnitName" + IntToStr(i % 97), "Caption text " + IntToStr(i));
  return s.Bytes();
}

void BM_WriteNameValue(benchmark::State& state) {
  for (auto _ : state) {
    // A new stream for each pass keeps the output at kLines lines; its growth from empty is part
    // of the time.
    TMemoryStream s;
    for (int i = 0; i < kLines; ++i) WriteNameValue(&s, "TagWidth", "90.5");
    benchmark::DoNotOptimize(s.Bytes().data());
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_WriteNameValue)->Unit(benchmark::kMillisecond);

void BM_ReadNameValue(benchmark::State& state) {
  const std::string bytes = MakeStream();
  for (auto _ : state) {
    TMemoryStream s(bytes);
    size_t total = 0;
    // Name and value must be read in turn, and the summed value sizes give the reads a used
    // result.
    for (std::string name; !(name = ReadName(&s)).empty();) total += ReadValue(&s).size();
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadNameValue)->Unit(benchmark::kMillisecond);

void BM_FormatThousands(benchmark::State& state) {
  double x = 1234567.891;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatThousands(x, 2));
    // The step changes the digits on each call: 1234567.891, then 1234568.261.
    x += 0.37;
  }
}
BENCHMARK(BM_FormatThousands);

void BM_AmountToCapitals(benchmark::State& state) {
  double x = 2345678.9;
  for (auto _ : state) {
    benchmark::DoNotOptimize(AmountToCapitals(x));
    // Moves both the units and the hundredths: 2345678.90 becomes 2345679.91, so successive calls
    // spell different amounts.
    x += 1.01;
  }
}
BENCHMARK(BM_AmountToCapitals);

}  // namespace
