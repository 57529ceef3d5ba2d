// The page of a monochrome label queue as the job's PDF document carries it:
// a 4 x 6 in label at 203 dpi (a frame, an EAN-13 and its digits, drawn in
// the printer's dots) put into Qt's PDF writer as a one-bit picture, as jobs
// did before (Qt's conversion to one bit, whose colours {white, black} the
// writer turns into an 8-bit RGB picture) and as they do now (OneBitDots:
// {black, white}, kept one bit deep). Reported per label: the document's
// bytes, the time to convert, draw and write a page (the time column), and
// the time ghostscript takes to render it into the printer's dots. And the
// one-bit path's instructions a label (callgrind, counting only inside the
// path): Qt's ThresholdDither conversion with its inversion and the whole
// page made white again, against OneBitDots over the label's ink with only
// that ink made white again; each alone and with the page written into the
// PDF document.
#include "barcode/CodeENA.h"
#include "guiapp.h"
#include "platform/draw/qtcanvas.h"
#include "platform/print/printer.h"

#include <benchmark/benchmark.h>

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace quillo;

namespace {

constexpr int kDpi = 203;

// The label's dots: 812 x 1218, white paper.
TBitmap LabelDots() {
  TBitmap page(812, 1218, clWhite);
  TCanvas& c = page.Canvas();
  c.Pen.Color = clBlack;
  c.Pen.Width = 3;
  c.Brush.Style = TBrushStyle::bsClear;
  c.Rectangle(12, 12, 800, 1206);
  TCodeENA code(10, 10);
  code.NoopHeight = 0;
  code.SetCode("400638133393");
  code.DrawTo(&c, kDpi, kDpi, 12, 20);
  page.Target().End();
  return page;
}

QImage Before(const QImage& page) { return page.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::ThresholdDither); }

// range(0): 0 before, 1 now; N labels a job.
void BM_MonochromeLabelPages(benchmark::State& state) {
  bench::EnsureGuiApp();
  const bool now = state.range(0) == 1;
  constexpr int kLabels = 50;
  TBitmap dots = LabelDots();
  const QImage& page = ImageOf(dots);
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("bench_print." + std::to_string(getpid()) + ".pdf")).string();
  double bytes = 0, rendered = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    {
      QPrinter pdf(QPrinter::HighResolution);
      pdf.setOutputFormat(QPrinter::PdfFormat);
      pdf.setOutputFileName(QString::fromStdString(path));
      pdf.setResolution(kDpi);
      pdf.setFullPage(true);
      pdf.setPageLayout(QPageLayout(QPageSize(QSizeF(4, 6), QPageSize::Inch), QPageLayout::Portrait, QMarginsF()));
      QPainter p(&pdf);
      for (int i = 0; i < kLabels; ++i) {
        if (i) pdf.newPage();
        p.drawImage(QPoint(0, 0), now ? OneBitDots(page) : Before(page));
      }
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    bytes = static_cast<double>(std::filesystem::file_size(path));
    // The server's side: the document rendered into the printer's dots, as
    // the raster filter does (ghostscript, one-bit output).
    const auto render = std::chrono::steady_clock::now();
    const std::string gs = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r" + std::to_string(kDpi) +
                           " -sOutputFile=/dev/null " + path + " >/dev/null 2>&1";
    rendered = std::system(gs.c_str()) == 0
                   ? std::chrono::duration<double>(std::chrono::steady_clock::now() - render).count()
                   : -1;
  }
  std::filesystem::remove(path);
  state.SetLabel(now ? "one bit {black, white}" : "before: {white, black}");
  state.counters["KB_per_label"] = bytes / kLabels / 1024;
  state.counters["gs_ms_per_label"] = rendered < 0 ? -1 : 1e3 * rendered / kLabels;
  state.counters["labels"] = kLabels;
}
BENCHMARK(BM_MonochromeLabelPages)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- the one-bit path's instructions

constexpr int kCounted = 5;  // labels a counted run

// The page as jobs turned it into one bit before: Qt's conversion, the
// colours put in the order the PDF writer keeps, the page white again.
__attribute__((noinline)) QImage OneBitPathBefore(QImage& page) {
  QImage dots = page.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::ThresholdDither);
  dots.invertPixels();
  dots.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  page.fill(Qt::white);
  return dots;
}

// As jobs do now (TQtPrinter's PutDots): the page white again where it had ink.
__attribute__((noinline)) QImage OneBitPathNow(QImage& page) {
  return TakeOneBitDots(page);
}

__attribute__((noinline)) void OneBitPageWritten(QPainter& p, QPdfWriter& pdf, const QImage& dots, bool first) {
  if (!first) pdf.newPage();
  p.drawImage(QPoint(0, 0), dots);
}

// range(0): 0 before, 1 now; range(1): 1 with the page written. What the
// callgrind runs below count: kCounted labels, redrawn before each.
void BM_OneBitPathRun(benchmark::State& state) {
  bench::EnsureGuiApp();
  const bool now = state.range(0) == 1, write = state.range(1) == 1;
  const TBitmap label = LabelDots();
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("bench_onebit." + std::to_string(getpid()) + ".pdf")).string();
  for (auto _ : state) {
    QPdfWriter pdf(QString::fromStdString(path));
    pdf.setResolution(kDpi);
    pdf.setPageLayout(QPageLayout(QPageSize(QSizeF(4, 6), QPageSize::Inch), QPageLayout::Portrait, QMarginsF()));
    QPainter p(&pdf);
    QImage page = ImageOf(label).convertToFormat(QImage::Format_RGB32);
    for (int i = 0; i < kCounted; ++i) {
      {
        QPainter redraw(&page);
        redraw.drawImage(QPoint(0, 0), ImageOf(label));
      }
      const QImage dots = now ? OneBitPathNow(page) : OneBitPathBefore(page);
      if (write) OneBitPageWritten(p, pdf, dots, i == 0);
    }
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_OneBitPathRun)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Iterations(1);

// Instructions inside the functions named, for kCounted labels, as callgrind
// counts them in a run of BM_OneBitPathRun; -1 without valgrind.
double CountedInstructions(const std::string& args, const std::string& functions) {
  const std::string out = (std::filesystem::temp_directory_path() /
                           ("bench_onebit." + std::to_string(getpid()) + ".callgrind")).string();
  std::string command = "valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file=" + out;
  std::istringstream names(functions);
  for (std::string f; std::getline(names, f, ',');) command += " '--toggle-collect=" + f + "'";
  command += " /proc/" + std::to_string(getpid()) + "/exe --benchmark_filter='BM_OneBitPathRun/" + args +
             "/' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return -1;
  std::ifstream in(out);
  double total = -1;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0) total = std::stod(line.substr(line.find(':') + 1));
  std::filesystem::remove(out);
  return total;
}

// range(0): 1 with the page written into the PDF document.
void BM_OneBitPathInstructions(benchmark::State& state) {
  const bool write = state.range(0) == 1;
  double before = -1, now = -1;
  for (auto _ : state) {
    const std::string w = write ? ",*OneBitPageWritten*" : "";
    before = CountedInstructions(std::string("0/") + (write ? "1" : "0"), "*OneBitPathBefore*" + w);
    now = CountedInstructions(std::string("1/") + (write ? "1" : "0"), "*OneBitPathNow*" + w);
  }
  if (before < 0 || now < 0) {
    state.SkipWithError("valgrind (callgrind) is not installed");
    return;
  }
  state.SetLabel(write ? "one-bit page and its writing into the PDF" : "one-bit page");
  state.counters["Minstr_per_label_before"] = before / kCounted / 1e6;
  state.counters["Minstr_per_label_now"] = now / kCounted / 1e6;
  state.counters["times_fewer"] = before / now;
}
BENCHMARK(BM_OneBitPathInstructions)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
