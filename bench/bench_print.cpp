// The page of a monochrome label queue as the job's PDF document carries it:
// a 4 x 6 in label at 203 dpi (a frame, an EAN-13 and its digits, drawn in
// the printer's dots) put into Qt's PDF writer as a one-bit picture, as jobs
// did before (Qt's conversion to one bit, whose colours {white, black} the
// writer turns into an 8-bit RGB picture) and as they do now (OneBitDots:
// {black, white}, kept one bit deep). Reported per label: the document's
// bytes, the time to convert, draw and write a page (the time column), and
// the time ghostscript takes to render it into the printer's dots.
#include "barcode/CodeENA.h"
#include "guiapp.h"
#include "platform/draw/qtcanvas.h"
#include "platform/print/printer.h"

#include <benchmark/benchmark.h>

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <chrono>
#include <cstdlib>
#include <filesystem>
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

}  // namespace
