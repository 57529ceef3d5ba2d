// Opening labels whose texts are huge: the caption, the face name and the
// code string are read, laid out and painted only as far as a box can show.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "label/design/Bardesign.h"
#include "platform/base/text.h"
#include "tests/label/hugetext.h"

using namespace quillo;

namespace {

using hugetext::Filler;

std::string LabelWith(const std::string& kind, const std::string& key, size_t n) {
  std::string s = "TagWidth=80\r\nTagHeight=50\r\nUnitName=" + G(kind.c_str()) +
                  "\r\nLeft=10\r\nTop=10\r\nRight=200\r\nBottom=60\r\n";
  if (kind == "条码") s += "CodeType=" + G("三九码") + "\r\n";
  return s + key + "=" + Filler(n) + "\r\nUnitEnd=End\r\nEnd=End\r\n";
}

// The design surface is a widget: it needs an application.
void EnsureApp() {
  static std::unique_ptr<QApplication> app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench_layout";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
  }();
}

void Open(benchmark::State& state, const std::string& kind, const std::string& key) {
  EnsureApp();
  const std::string dir = std::filesystem::temp_directory_path() / "quillo-bench-layout";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/" + key.substr(key.rfind('\n') + 1) + ".tag";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << LabelWith(kind, key, static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    TBarDesign d;
    d.OpenFile(path);
    d.PrePaint();
    benchmark::DoNotOptimize(d.UnitCount);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_OpenCaption(benchmark::State& state) { Open(state, "标签", "Caption"); }
void BM_OpenFontName(benchmark::State& state) { Open(state, "标签", "FontName"); }
void BM_OpenCodeString(benchmark::State& state) { Open(state, "条码", "CodeString"); }
void BM_OpenVerticalCaption(benchmark::State& state) { Open(state, "标签", "OrientDown=True\r\nCaption"); }

// A label whose font size in the file is 20000 points (read as the largest
// size): one paint of the surface.
void BM_PaintLargestFont(benchmark::State& state) {
  EnsureApp();
  const std::string path = (std::filesystem::temp_directory_path() / "quillo-bench-font.tag").string();
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      << "TagWidth=80\r\nTagHeight=50\r\nUnitName=" << G("标签")
      << "\r\nLeft=10\r\nTop=10\r\nRight=300\r\nBottom=300\r\nFontSize=20000\r\nCaption=" << G("文字")
      << "\r\nUnitEnd=End\r\nEnd=End\r\n";
  TBarDesign d;
  d.OpenFile(path);
  for (auto _ : state) d.PrePaint();
}
BENCHMARK(BM_PaintLargestFont)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_OpenCaption)->Arg(6 << 20)->Arg(50 << 20)->Arg(300 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFontName)->Arg(6 << 20)->Arg(50 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCodeString)->Arg(6 << 20)->Arg(50 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenVerticalCaption)->Arg(6 << 20)->Arg(50 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
