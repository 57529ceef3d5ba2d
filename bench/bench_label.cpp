// Merge printing to PDF: N member cards (90 x 54 mm, a Chinese name and an
// EAN-13 number, both bound to a table of N records), ten to an A4 sheet,
// printed through Qt's PDF writer at the printer's 600 dpi. The table moves
// record by record as in the main window, whose scroll handler refreshes the
// design surface. Reported per run: time per label with the barcode's digits
// shown and with them hidden and the ratio of the two, by the clock and by
// the processor time of the thread, the peak resident memory of the job with
// digits (the high-water mark is reset before it) and its PDF bytes per page.
#include "guiapp.h"
#include "label/Bardesign.h"
#include "label/Bbar.h"
#include "label/Unitkinds.h"
#include "platform/data/dataset.h"
#include "platform/print/printer.h"
#include "platform/base/text.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <time.h>
#include <unistd.h>

using namespace quillo;

namespace {

using bench::EnsureGuiApp;

// N records: NAME a Chinese name with its number, CODE twelve digits.
class TMembers : public TDataSet {
 public:
  explicit TMembers(int n) : n_(n) {}
  ~TMembers() override { CloseQuietly(); }

 protected:
  TOpenResult InternalOpen() override {
    static const char* const kNames[] = {"张伟", "王芳", "李娜", "刘洋",
                                         "陈静", "杨帆", "赵磊", "黄敏"};
    TOpenResult r;
    r.defs.push_back({"NAME", ftString, 40});
    r.defs.push_back({"CODE", ftString, 12});
    for (int i = 0; i < n_; ++i) {
      char code[16];
      std::snprintf(code, sizeof code, "69%010d", i);
      r.rows.push_back({TDbValue::Text(G(kNames[i % 8]) + G(" 会员 ") + std::to_string(i + 1)),
                        TDbValue::Text(code)});
    }
    return r;
  }
  TRow InternalPost(const TRow*, const TRow&, const std::vector<bool>&) override {
    throw EDatabaseError("read only");
  }
  void InternalDelete(const TRow&) override { throw EDatabaseError("read only"); }

 private:
  int n_;
};

long KbOf(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string k = key;
  while (std::getline(status, line))
    if (line.compare(0, k.size(), k) == 0) return std::atol(line.c_str() + k.size());
  return 0;
}

// Resets the peak resident set size to the current one (Linux 4.0 and later).
void ResetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// The processor time of this thread: on a machine shared with other work it
// counts this job's work without the time it waited for a processor.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

struct TJob {
  double Seconds = 0, CpuSeconds = 0, BytesPerPage = 0;
  long PeakKb = 0;
};

// One merge print of n cards into path; hideDigits hides the barcode's digits
// (as blHideCaption=True in the label file). Only the printing is timed.
TJob PrintCards(int n, bool hideDigits, const std::string& path) {
  TBarDesign d;
  d.TagWidth = 90;
  d.TagHeight = 54;
  d.TagLeft = 15;
  d.TagTop = 13.5;
  d.TagCols = 2;
  d.TagRows = 5;
  d.JudgeSize();
  d.ReSize();
  auto place = [&](const char* kind, int l, int t, int r, int b) {
    d.Units[d.UnitCount] = CreateUnit(G(kind), d.BufferCanvas(), l, t, r, b).release();
    return d.Units[d.PlaceNewUnitBase()];
  };
  TBaseUnit* name = place("标签", 20, 20, 300, 60);
  name->SetCaption(G("会员"));
  name->SetFontSize("16");
  name->Field = "NAME";
  auto* bar = static_cast<TBBar*>(place("条码", 20, 80, 220, 190));
  bar->SetCodeType(G("EAN-13码"));
  bar->SetCaption("690000000000");
  bar->Field = "CODE";
  const int was = bar->SelectState;
  bar->SelectState = 1;  // as the property panel sets it on the selected object
  bar->SetHideCaption(hideDigits);
  bar->SelectState = was;
  TMembers table(n);
  table.Open();
  d.DatabaseName = "members";
  d.TableName = "members";
  d.Table = &table;
  table.AfterScroll = [&d](TDataSet*) { d.SetTableData(); };  // as the main window binds it
  table.First();
  TQtPrinter printer;
  printer.SetOutputFileName(path);
  printer.SetPaperSizeMM(210, 297);
  TPrinterOverride use(printer);
  const int pages = (n + 9) / 10;
  ResetPeakMemory();
  TJob job;
  const double cpu0 = ThreadCpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  d.Print(pages, false);
  job.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  job.CpuSeconds = ThreadCpuSeconds() - cpu0;
  job.PeakKb = KbOf("VmHWM:");
  job.BytesPerPage = static_cast<double>(std::filesystem::file_size(path)) / pages;
  d.Table = nullptr;
  return job;
}

// The same job with the digits shown and hidden, one after the other in one
// run: their ratio is what the digits cost, whatever the load of the machine.
void BM_PrintCardsToPdf(benchmark::State& state) {
  EnsureGuiApp();
  const int n = static_cast<int>(state.range(0));
  // Of this process: runs on a shared machine at the same time keep apart.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("bench_label." + std::to_string(getpid()) + ".pdf")).string();
  TJob shown, hidden;
  for (auto _ : state) {
    shown = PrintCards(n, false, path);
    hidden = PrintCards(n, true, path);
    state.SetIterationTime(shown.Seconds);  // the time column: the job with digits
  }
  std::filesystem::remove(path);
  state.counters["us_per_label"] = 1e6 * shown.Seconds / n;
  state.counters["us_per_label_hidden"] = 1e6 * hidden.Seconds / n;
  state.counters["shown_to_hidden"] = hidden.Seconds > 0 ? shown.Seconds / hidden.Seconds : 0;
  state.counters["cpu_us_per_label"] = 1e6 * shown.CpuSeconds / n;
  state.counters["cpu_us_per_label_hidden"] = 1e6 * hidden.CpuSeconds / n;
  state.counters["cpu_shown_to_hidden"] = hidden.CpuSeconds > 0 ? shown.CpuSeconds / hidden.CpuSeconds : 0;
  state.counters["peak_MB"] = shown.PeakKb / 1024.0;
  state.counters["pdf_KB_per_page"] = shown.BytesPerPage / 1024.0;
}
BENCHMARK(BM_PrintCardsToPdf)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

}  // namespace
