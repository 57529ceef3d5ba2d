// The .xlsx conversion of large sheets of numbers (10^5 x 10 and 2 x 10^5 x
// 20 cells, written by libxlsxwriter): each run in a child process of its
// own, so that its peak memory (the child's largest resident set) is its own.
// "reader": the workbook opened and every cell read twice, as the
// conversion's two passes read them; "conversion": the database dialog's
// conversion into a dBASE table, the dialog hidden; "table": the same
// conversion of the same texts from no workbook (the table's own share).
// Counters: peak_MB, sheet_MB (the worksheet part unpacked), peak_per_sheet
// (their ratio) and cpu_s (the child's processor time: the machine may be
// busy).
#include <benchmark/benchmark.h>
#include <gsf/gsf-infile-zip.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/Dbdlg.h"
#include "sheets/Xlsconvert.h"
#include "platform/base/text.h"

using namespace quillo;
namespace fs = std::filesystem;

namespace {

const fs::path& Home() {
  static const fs::path home = [] {
    char pattern[] = "/tmp/quillo-bench-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) std::abort();
    setenv("HOME", dir, 1);
    setenv("XDG_CONFIG_HOME", dir, 1);
    setenv("XDG_RUNTIME_DIR", dir, 1);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(Home(), ec);
    });
    return fs::path(dir);
  }();
  return home;
}

// The workbook of rows x cols numbers (a header row of texts first), made once.
fs::path Workbook(int rows, int cols) {
  const fs::path path = Home() / ("numbers-" + std::to_string(rows) + "x" + std::to_string(cols) + ".xlsx");
  if (fs::exists(path)) return path;
  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
  lxw_worksheet* ws = workbook_add_worksheet(wb, "S");
  for (int c = 0; c < cols; ++c) worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), ("N" + std::to_string(c)).c_str(), nullptr);
  for (int r = 1; r <= rows; ++r)
    for (int c = 0; c < cols; ++c)
      worksheet_write_number(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), r * 0.25 + c * 1000, nullptr);
  if (workbook_close(wb) != LXW_NO_ERROR) std::abort();
  return path;
}

// Bytes of the worksheet part unpacked.
double SheetBytes(const fs::path& path) {
  gsf_init();
  GsfInput* in = gsf_input_stdio_new(path.c_str(), nullptr);
  GsfInfile* zip = in ? gsf_infile_zip_new(in, nullptr) : nullptr;
  const char* names[] = {"xl", "worksheets", "sheet1.xml", nullptr};
  GsfInput* m = zip ? gsf_infile_child_by_aname(zip, names) : nullptr;
  const double n = m ? static_cast<double>(gsf_input_size(m)) : 0;
  if (m) g_object_unref(m);
  if (zip) g_object_unref(zip);
  if (in) g_object_unref(in);
  return n;
}

// The workbook's cells without the workbook.
class TNumbers : public TSheetSource {
 public:
  TNumbers(int rows, int cols) : rows_(rows + 1), cols_(cols) {}
  int RowCount() const override { return rows_; }
  int ColCount() const override { return cols_; }
  std::string CellText(int row, int column) const override {
    if (row < 1 || row > rows_ || column < 1 || column > cols_) return "";
    if (row == 1) return "N" + std::to_string(column - 1);
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", (row - 1) * 0.25 + (column - 1) * 1000);
    return text;
  }

 private:
  int rows_, cols_;
};

// Runs job in a child; its seconds, processor seconds and peak resident
// set in bytes.
template <typename F>
bool InChild(F job, double& seconds, double& cpu, double& peak) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = job();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (ok) (void)!write(fds[1], &s, sizeof s);
    _exit(ok ? 0 : 1);
  }
  close(fds[1]);
  double s = -1;
  const bool got = read(fds[0], &s, sizeof s) == static_cast<ssize_t>(sizeof s);
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  seconds = s;
  cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  peak = static_cast<double>(usage.ru_maxrss) * 1024;
  return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

enum TMode { kReader, kConversion, kTable };

void Run(benchmark::State& state, TMode mode) {
  const int rows = static_cast<int>(state.range(0)), cols = static_cast<int>(state.range(1));
  const fs::path path = Workbook(rows, cols);
  const std::string gbk = Utf8ToGbk(path.string());
  double peakMax = 0, cpuTotal = 0;
  for (auto _ : state) {
    double seconds = 0, cpu = 0, peak = 0;
    const bool ok = InChild(
        [&] {
          try {
            if (mode == kReader) {
              const auto book = OpenWorkbook(gbk);
              const TSheetSource& s = book->Sheet();
              size_t bytes = 0;
              for (int pass = 0; pass < 2; ++pass)
                for (int r = 2; r <= s.RowCount(); ++r)
                  for (int c = 1; c <= s.ColCount(); ++c) bytes += s.CellText(r, c).size();
              return bytes > 0;
            }
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
            int argc = 1;
            char name[] = "bench_sheets";
            char* argv[] = {name, nullptr};
            QApplication app(argc, argv);
            TFrmODBC dialog;
            const std::string out = Utf8ToGbk((Home() / "OUT.DBF").string());
            if (mode == kTable) {
              dialog.ConvertSheet(TNumbers(rows, cols), out);
              return true;
            }
            const auto book = OpenWorkbook(gbk);
            dialog.ConvertSheet(book->Sheet(), out);
            return true;
          } catch (...) {
            return false;
          }
        },
        seconds, cpu, peak);
    if (!ok) {
      state.SkipWithError("the conversion failed");
      return;
    }
    state.SetIterationTime(seconds);
    peakMax = std::max(peakMax, peak);
    cpuTotal += cpu;
  }
  const double sheet = SheetBytes(path);
  state.counters["peak_MB"] = peakMax / 1e6;
  state.counters["sheet_MB"] = sheet / 1e6;
  state.counters["peak_per_sheet"] = sheet > 0 ? peakMax / sheet : 0;
  state.counters["cpu_s"] = cpuTotal / static_cast<double>(state.iterations());
}

void BM_XlsxReader(benchmark::State& state) { Run(state, kReader); }
void BM_XlsxConversion(benchmark::State& state) { Run(state, kConversion); }
void BM_XlsxTableAlone(benchmark::State& state) { Run(state, kTable); }

}  // namespace

BENCHMARK(BM_XlsxReader)->Args({100000, 10})->Args({200000, 20})->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XlsxConversion)->Args({100000, 10})->Args({200000, 20})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XlsxTableAlone)->Args({100000, 10})->Args({200000, 20})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
