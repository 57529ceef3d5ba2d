// Reading a large installation record: one pass, whatever its number of lines.
#include "setup/Installrecord.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace quillo;

namespace {

std::string MakeRecord(int lines) {
  TInstallRecord r;
  const std::string digest(64, 'a');
  for (int i = 0; i < lines; ++i) r.Lines.push_back({digest, "/home/user/Quillo/labels/label" + std::to_string(i) + ".tag"});
  return r.Text();
}

void BM_ParseInstallRecord(benchmark::State& state) {
  const std::string text = MakeRecord(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const TInstallRecord r = TInstallRecord::Parse(text);
    benchmark::DoNotOptimize(r.Lines.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// 40,000 lines, and about as many as the record's 16 MB bound allows.
BENCHMARK(BM_ParseInstallRecord)->Arg(40000)->Arg(170000)->Unit(benchmark::kMillisecond);

}  // namespace
