// The printer interface with the current printer, and the printers that draw
// into pictures: a recording printer for tests and a bitmap printer for export.
// The program's own printer, on CUPS queues through Qt, is in qtprinter.cpp.
#include "platform/print/printer.h"

#include <QImage>
#include <QPainter>
#include <utility>

#include "platform/draw/qtcanvas.h"
#include "platform/base/text.h"

namespace quillo {

// ---------------------------------------------------------------- TPrinter

TPrinter::TPrinter() = default;

// The subclass part is already destroyed here, so DropJob can't be called; a subclass that must
// end a running job does it in its own destructor, as TQtPrinter does.
TPrinter::~TPrinter() { canvas_.Unbind(); }

TCanvas& TPrinter::Canvas() {
  const int ppi = DpiY();
  // Checked on every call, so a resolution changed between jobs reaches the canvas the next time
  // it is asked for.
  if (ppi > 0 && ppi != canvas_.PixelsPerInch()) canvas_.SetPixelsPerInch(ppi);
  return canvas_;
}

void TPrinter::BeginDoc() {
  if (printing_) throw EPrinter(G("打印作业正在进行"));
  aborted_ = false;
  // Runs before printing_ is set: if it throws, the printer still counts as idle and BeginDoc can
  // be called again.
  TCanvasTarget* t = StartJob();  // throws when the device refuses
  printing_ = true;
  page_ = 1;
  Canvas().Bind(t);
}

void TPrinter::NewPage() {
  if (!printing_) throw EPrinter(G("没有正在进行的打印作业"));
  // Unbound first because StartPage may replace the old target. If StartPage throws, the job stays
  // open with no page bound, and the caller still has to end it with Abort or EndDoc.
  canvas_.Unbind();
  TCanvasTarget* t = StartPage();
  ++page_;
  canvas_.Bind(t);
}

void TPrinter::EndDoc() {
  if (!printing_) throw EPrinter(G("没有正在进行的打印作业"));
  canvas_.Unbind();
  // Cleared before FinishJob, so a throw from the device still leaves the printer ready for a new
  // job.
  printing_ = false;
  FinishJob();
}

void TPrinter::Abort() {
  if (!printing_) return;
  canvas_.Unbind();
  printing_ = false;
  aborted_ = true;
  DropJob();
}

// 25.4 mm to the inch: 4960 dots at 600 dpi give about 209.97 mm. A resolution of zero gives 0
// instead of a division by zero.
double TPrinter::PageWidthMM() const { return DpiX() > 0 ? PageWidth() * 25.4 / DpiX() : 0; }
double TPrinter::PageHeightMM() const { return DpiY() > 0 ? PageHeight() * 25.4 / DpiY() : 0; }

void TPrinter::SetOrientation(TPrinterOrientation o) {
  if (printing_) throw EPrinter(G("打印时不能改变纸张方向"));
  orientation_ = o;
  OrientationChanged(o);
}

// ---------------------------------------------------------------- current printer

namespace {

TPrinter* g_current = nullptr;

TPrinter& OwnPrinter() {
  // Never destroyed: it must not outlive the application object at exit.
  static TQtPrinter* own = new TQtPrinter();
  return *own;
}

}  // namespace

// The program's own printer is not created while another one is installed.
TPrinter* Printer() { return g_current ? g_current : &OwnPrinter(); }

TPrinter* SetPrinter(TPrinter* printer) {
  TPrinter* prev = g_current;  // nullptr: the program's own printer, not created here
  g_current = printer;
  return prev;
}

// ---------------------------------------------------------------- TRecordingPrinter

TRecordingPrinter::TRecordingPrinter(int dpiX, int dpiY, int width, int height)
    : dpiX_(dpiX), dpiY_(dpiY), width_(width), height_(height), page_(width, height) {}

int TRecordingPrinter::PageWidth() const {
  return Orientation() == TPrinterOrientation::poLandscape ? height_ : width_;
}

int TRecordingPrinter::PageHeight() const {
  return Orientation() == TPrinterOrientation::poLandscape ? width_ : height_;
}

TCanvasTarget* TRecordingPrinter::StartJob() {
  job_.clear();
  page_ = TRecordingTarget(PageWidth(), PageHeight());
  return &page_;
}

TCanvasTarget* TRecordingPrinter::StartPage() {
  // The finished page's calls are moved out before page_ is overwritten, or they would be lost.
  job_.push_back(std::move(page_.Ops));
  page_ = TRecordingTarget(PageWidth(), PageHeight());
  return &page_;
}

void TRecordingPrinter::FinishJob() {
  // No StartPage follows the last page, so it is stored here.
  job_.push_back(std::move(page_.Ops));
  page_.Ops.clear();
  Pages = std::move(job_);
  job_.clear();
  ++JobsFinished;
  JobTitles.push_back(Title);
}

void TRecordingPrinter::DropJob() {
  job_.clear();
  page_.Ops.clear();
  // Also discards the pages of an earlier finished job.
  Pages.clear();
  ++JobsAborted;
}

// ---------------------------------------------------------------- TBitmapPrinter

TBitmapPrinter::TBitmapPrinter(int dpi, int width, int height)
    : dpi_(dpi), width_(width), height_(height) {}

int TBitmapPrinter::PageWidth() const {
  return Orientation() == TPrinterOrientation::poLandscape ? height_ : width_;
}

int TBitmapPrinter::PageHeight() const {
  return Orientation() == TPrinterOrientation::poLandscape ? width_ : height_;
}

TCanvasTarget* TBitmapPrinter::StartJob() {
  job_.clear();
  job_.emplace_back(PageWidth(), PageHeight(), clWhite);
  return &job_.back().Target();
}

TCanvasTarget* TBitmapPrinter::StartPage() {
  // Ended before emplace_back, which may reallocate job_ and move the bitmaps.
  job_.back().Target().End();
  job_.emplace_back(PageWidth(), PageHeight(), clWhite);
  return &job_.back().Target();
}

void TBitmapPrinter::FinishJob() {
  if (!job_.empty()) job_.back().Target().End();
  Pages = std::move(job_);
  job_.clear();
  ++JobsFinished;
}

void TBitmapPrinter::DropJob() {
  job_.clear();
  Pages.clear();
}

}  // namespace quillo
