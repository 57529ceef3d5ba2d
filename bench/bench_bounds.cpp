// Work that a bound keeps small whatever the file asks for:
// - the bitmap export of a label far larger than any picture (an 1100 mm
//   label at 300 dpi, a 100 m label at 600 dpi) is refused before a pixel is
//   allocated: time per refusal and the growth of the peak resident memory;
// - a view template of 100 text cells at FontSize=20000 (read as the largest
//   size) whose captions must shrink to fit: opening and painting it, the
//   shrinking finds each size by halving the interval.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "guiapp.h"
#include "label/design/Bardesign.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"
#include "views/Customreport.h"

using namespace quillo;

namespace {

using bench::EnsureGuiApp;

long PeakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmHWM:") == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Resets the peak resident set size to the current one (Linux 4.0 and later).
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_RefusedExport(benchmark::State& state) {
  EnsureGuiApp();
  const double widthMM = state.range(0) == 0 ? 1100 : 1e300;
  const int dpi = state.range(0) == 0 ? 300 : 600;
  const std::string path = (std::filesystem::temp_directory_path() / "quillo-bench-export.bmp").string();
  TBarDesign d;
  d.TagWidth = widthMM;
  d.TagHeight = widthMM == 1100 ? 800 : 1e300;
  d.JudgeSize();
  d.ReSize();
  d.PlaceNewUnitB(1, 10, 10);
  ResetPeakMemory();
  const long before = PeakKb();
  int refused = 0;
  for (auto _ : state) {
    try {
      d.SavePicture(dpi, Utf8ToGbk(path));
    } catch (const EBitmapTooLarge&) {
      ++refused;
    }
  }
  if (refused != state.iterations()) state.SkipWithError("the export was not refused");
  state.counters["peak_growth_MB"] = (PeakKb() - before) / 1024.0;
  state.counters["bitmap_Mpx"] =
      static_cast<double>(d.PictureWidthAt(dpi)) * static_cast<double>(d.PictureHeightAt(dpi)) / 1e6;
}
BENCHMARK(BM_RefusedExport)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A report template of n text cells, 60 x 40 pixels each, whose texts are
// far too wide at the size the file names.
std::string ShrinkingTemplate(int n) {
  std::string s = "PageLength=2970\r\nPageWidth=2100\r\nPaperWidth=700\r\nPaperHeight=500\r\n";
  for (int i = 0; i < n; ++i) {
    const int x = 10 + (i % 10) * 65, y = 10 + (i / 10) * 45;
    s += "UnitName=" + G("标签") + "\r\nLeft=" + std::to_string(x) + "\r\nTop=" + std::to_string(y) +
         "\r\nRight=" + std::to_string(x + 60) + "\r\nBottom=" + std::to_string(y + 40) +
         "\r\nFontSize=20000\r\nCaption=" + G("单元格文字") + std::to_string(i) + "\r\nUnitEnd=End\r\n";
  }
  return s;
}

void BM_OpenShrinkingTemplate(benchmark::State& state) {
  EnsureGuiApp();
  const int n = static_cast<int>(state.range(0));
  const std::string path = (std::filesystem::temp_directory_path() / "quillo-bench-shrink.tpl").string();
  const std::string bytes = ShrinkingTemplate(n);
  SaveFileAtomically(path, bytes);
  for (auto _ : state) {
    TCustomReport report;
    report.OpenFile(Utf8ToGbk(path));
    report.ReSize();
    report.Paint();
    benchmark::DoNotOptimize(report.UnitCount);
  }
  state.counters["template_KB"] = bytes.size() / 1024.0;
  std::filesystem::remove(path);
}
BENCHMARK(BM_OpenShrinkingTemplate)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
