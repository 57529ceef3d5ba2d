/*
 * Runs print jobs as a fixed sequence of steps and carries them out on a real printer or PDF file,
 * on recorded drawing operations, or on bitmaps. The base class checks the job state and binds the
 * canvas to whatever target a device's StartJob or StartPage returns, and the devices implement
 * those hooks together with FinishJob and DropJob. A job goes from BeginDoc through any number of
 * NewPage calls to EndDoc or Abort. The canvas is unbound before a page or job hook runs, because
 * the hook may replace or destroy the target.
 */
#include "platform/printer.h"

#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <filesystem>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/qtcanvas.h"
#include "platform/qtext.h"
#include "platform/text.h"

namespace quillo {

// ---------------------------------------------------------------- TPrinter

TPrinter::TPrinter() = default;

TPrinter::~TPrinter() { canvas_.Unbind(); }

TCanvas& TPrinter::Canvas() {
  // The canvas takes the vertical resolution on each access, so a change of device or dpi reaches
  // font scaling the next time the canvas is asked for.
  const int ppi = DpiY();
  if (ppi > 0 && ppi != canvas_.PixelsPerInch()) canvas_.SetPixelsPerInch(ppi);
  return canvas_;
}

void TPrinter::BeginDoc() {
  if (printing_) throw EPrinter(G("打印作业正在进行"));
  aborted_ = false;
  TCanvasTarget* t = StartJob();  // throws when the device refuses
  // Set only after StartJob has returned, so a refused or cancelled job leaves the printer idle
  // and BeginDoc can be called again.
  printing_ = true;
  page_ = 1;
  Canvas().Bind(t);
}

void TPrinter::NewPage() {
  if (!printing_) throw EPrinter(G("没有正在进行的打印作业"));
  canvas_.Unbind();
  // If this throws, the page number stays as it was and the job still counts as printing, with the
  // canvas unbound; the caller has to end it with Abort or EndDoc.
  TCanvasTarget* t = StartPage();
  ++page_;
  canvas_.Bind(t);
}

void TPrinter::EndDoc() {
  if (!printing_) throw EPrinter(G("没有正在进行的打印作业"));
  canvas_.Unbind();
  // Cleared before FinishJob, which can throw or show a message: either way the printer is already
  // out of the job.
  printing_ = false;
  FinishJob();
}

void TPrinter::Abort() {
  // Does nothing when idle, so cleanup code can call it without checking. The aborted flag stays
  // set until the next BeginDoc.
  if (!printing_) return;
  canvas_.Unbind();
  printing_ = false;
  aborted_ = true;
  DropJob();
}

// Pixels to millimetres at 25.4 mm an inch: 6000 pixels at 600 dpi are 10 inches, or 254 mm. An
// unknown resolution gives 0 instead of a division by zero.
double TPrinter::PageWidthMM() const { return DpiX() > 0 ? PageWidth() * 25.4 / DpiX() : 0; }
double TPrinter::PageHeightMM() const { return DpiY() > 0 ? PageHeight() * 25.4 / DpiY() : 0; }

void TPrinter::SetOrientation(TPrinterOrientation o) {
  if (printing_) throw EPrinter(G("打印时不能改变纸张方向"));
  orientation_ = o;
  OrientationChanged(o);
}

// ---------------------------------------------------------------- current printer

namespace {

// Borrowed, not owned: nothing here deletes it, so a printer that was set must live until another
// one replaces it.
TPrinter* g_current = nullptr;

TPrinter& OwnPrinter() {
  // Never destroyed: it must not outlive the application object at exit.
  static TQtPrinter* own = new TQtPrinter();
  return *own;
}

}  // namespace

TPrinter* Printer() { return g_current ? g_current : &OwnPrinter(); }

// Passing the returned value back restores the former state, nullptr included.
TPrinter* SetPrinter(TPrinter* printer) {
  TPrinter* prev = g_current;  // nullptr: the program's own printer, not created here
  g_current = printer;
  return prev;
}

// ---------------------------------------------------------------- TQtPrinter

struct TQtPrinter::Impl {
  // The order of these three members matters: they are destroyed in reverse, so the target goes
  // before the painter it draws with, and the painter before its device.
  std::unique_ptr<QPrinter> Device;
  QPainter Painter;
  std::unique_ptr<TQtTarget> Target;
  std::string PdfFile;  // UTF-8; empty: the configured printer
  bool PdfChosen = false;  // PdfFile named by SetOutputFileName, not the fallback
  std::string Asked;       // UTF-8: the file the current job's dialog chose
  std::string LastAsked;   // UTF-8: offered to the next dialog
  int PdfDpi = 600;

  // Applies all PDF settings at once, since the device may have been set up for a real printer
  // before. With no margins the paint rectangle is the whole sheet.
  void UsePdf() {
    Device->setOutputFormat(QPrinter::PdfFormat);
    Device->setOutputFileName(QString::fromStdString(PdfFile));
    Device->setResolution(PdfDpi);
    Device->setFullPage(false);
    Device->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  }
  // In device pixels and already turned for landscape, so the page size methods need no swap of
  // their own.
  QRect Paint() const { return Device->pageLayout().paintRectPixels(Device->resolution()); }

  // Before a job into the fallback file: the user names the file.
  void AskForFile() {
    // Only the fallback file leads to a question; a real printer or a file set by the program goes
    // straight on.
    if (PdfFile.empty() || PdfChosen) return;
    TFileDialog dialog = TQtPrinter::PdfFileDialog();
    const std::filesystem::path offered(LastAsked.empty() ? PdfFile : LastAsked);
    dialog.InitialDir = Utf8ToGbk(offered.parent_path().string());
    dialog.FileName = Utf8ToGbk(offered.filename().string());
    // Thrown before Asked or the device has changed, so a cancelled dialog leaves nothing to undo.
    if (!dialog.Execute()) throw EPrintCancelled(G("打印已取消"));
    Asked = LastAsked = GbkToUtf8(TFileDialog::WithDefaultExt(dialog.FileName, dialog.DefaultExt));
    Device->setOutputFileName(QString::fromStdString(Asked));
  }
  // After the job: the next one asks again. Returns the file asked for.
  std::string ForgetAsked() {
    std::string told;
    // The swap empties Asked, so a second call returns an empty string and leaves the device
    // alone.
    told.swap(Asked);
    if (!told.empty()) Device->setOutputFileName(QString::fromStdString(PdfFile));
    return told;
  }
};

TQtPrinter::TQtPrinter() : impl_(std::make_unique<Impl>()) {
  impl_->Device = std::make_unique<QPrinter>(QPrinter::HighResolution);
  const QPrinterInfo def = QPrinterInfo::defaultPrinter();
  // With printers present but no default, neither branch applies and the device keeps the printer
  // QPrinter picked; the format check below then decides.
  if (def.isNull() && QPrinterInfo::availablePrinters().isEmpty()) {
    impl_->PdfFile = DefaultPdfFileName();
    impl_->UsePdf();
  } else if (!def.isNull()) {
    impl_->Device->setPrinterName(def.printerName());
  }
  if (impl_->PdfFile.empty() && impl_->Device->outputFormat() != QPrinter::NativeFormat) {
    // A printer name that did not take: fall back to a file.
    impl_->PdfFile = DefaultPdfFileName();
    impl_->UsePdf();
  }
  impl_->Device->setPageOrientation(QPageLayout::Portrait);
}

TQtPrinter::~TQtPrinter() {
  // Has to happen here: by the time the base destructor runs, DropJob of this class and impl_ can
  // no longer be reached.
  if (Printing()) Abort();
}

int TQtPrinter::DpiX() const { return impl_->Device->resolution(); }
int TQtPrinter::DpiY() const { return impl_->Device->resolution(); }
int TQtPrinter::PageWidth() const { return impl_->Paint().width(); }
int TQtPrinter::PageHeight() const { return impl_->Paint().height(); }
QPrinter* TQtPrinter::QtPrinter() { return impl_->Device.get(); }

// Read from the device, not from the base class's copy, so a change made through QtPrinter() shows
// as well.
TPrinterOrientation TQtPrinter::Orientation() const {
  return impl_->Device->pageLayout().orientation() == QPageLayout::Landscape
             ? TPrinterOrientation::poLandscape
             : TPrinterOrientation::poPortrait;
}

void TQtPrinter::SetResolution(int dpi) {
  if (dpi <= 0) return;
  // Remembered even while a real printer is selected, because UsePdf applies it on a later switch
  // to a file.
  impl_->PdfDpi = dpi;
  impl_->Device->setResolution(dpi);
}

// A path selects PDF output to that file, without a dialog at the start of a job; an empty path
// goes back to the default printer.
void TQtPrinter::SetOutputFileName(const std::string& utf8Path) {
  if (Printing()) throw EPrinter(G("打印作业正在进行"));
  if (utf8Path.empty()) {
    const QPrinterInfo def = QPrinterInfo::defaultPrinter();
    if (def.isNull()) return;  // no printer: stay with the file
    impl_->PdfFile.clear();
    impl_->Device->setOutputFileName(QString());
    impl_->Device->setOutputFormat(QPrinter::NativeFormat);
    impl_->Device->setPrinterName(def.printerName());
    return;
  }
  impl_->PdfFile = utf8Path;
  impl_->PdfChosen = true;
  impl_->UsePdf();
}

std::string TQtPrinter::OutputFileName() const { return impl_->PdfFile; }
bool TQtPrinter::PrintsToFile() const { return !impl_->PdfFile.empty(); }

bool TQtPrinter::SetPrinterName(const std::string& gbk) {
  if (Printing()) throw EPrinter(G("打印作业正在进行"));
  const QPrinterInfo info = QPrinterInfo::printerInfo(ToQ(gbk));
  // Checked before anything is changed: an unknown name leaves the present printer or file in use.
  if (info.isNull()) return false;
  impl_->PdfFile.clear();
  impl_->Device->setOutputFileName(QString());
  impl_->Device->setOutputFormat(QPrinter::NativeFormat);
  impl_->Device->setPrinterName(info.printerName());
  return true;
}

std::string TQtPrinter::PrinterName() const {
  return PrintsToFile() ? std::string() : FromQ(impl_->Device->printerName());
}

void TQtPrinter::SetPaperSizeMM(double width, double height) {
  if (width <= 0 || height <= 0) return;
  impl_->Device->setPageSize(QPageSize(QSizeF(width, height), QPageSize::Millimeter));
}

std::vector<std::string> TQtPrinter::PrinterNames() {
  std::vector<std::string> names;
  for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(FromQ(n));
  return names;
}

TFileDialog TQtPrinter::PdfFileDialog() {
  TFileDialog dialog(TFileDialog::Save);
  dialog.Title = G("打印到文件 (PDF)");
  dialog.Filter = G("PDF 文件 (*.pdf)|*.pdf");
  dialog.DefaultExt = "pdf";
  dialog.OverwritePrompt = true;
  return dialog;
}

// Falls back to the home directory when the documents folder is unknown or does not exist. The
// result is UTF-8, as PdfFile expects.
std::string TQtPrinter::DefaultPdfFileName() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (dir.isEmpty() || !QDir(dir).exists()) dir = QDir::homePath();
  return (dir + "/Quillo.pdf").toStdString();
}

namespace {

// The PDF writer builds and compresses every page in buffers of a few hundred
// kilobytes and frees them at the page's end. With glibc's defaults each of
// them is mapped and unmapped again, or the heap top trimmed and regrown, for
// every page; fixed thresholds keep that memory in the heap for the next page.
void KeepHeapForPageBuffers() {
#if defined(__GLIBC__)
  // The static initializer runs once, at the first job; the settings then hold for the whole
  // process.
  static const bool once = [] {
    // 32 << 20 is 32 MiB, so buffers of a few hundred kilobytes come from the heap, and free
    // memory at its top is returned only beyond 64 MiB.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    return true;
  }();
  (void)once;
#endif
}

}  // namespace

TCanvasTarget* TQtPrinter::StartJob() {
  KeepHeapForPageBuffers();
  Impl& d = *impl_;
  // Comes before the painter begins, since the output file must be settled by the time the device
  // opens it.
  d.AskForFile();
  d.Device->setDocName(ToQ(Title));
  if (!d.Painter.begin(d.Device.get())) {
    // Puts the fallback name back on the device, so the next job asks afresh.
    d.ForgetAsked();
    throw EPrinter(G("无法开始打印作业"));
  }
  const QRect paint = d.Paint();
  d.Target = std::make_unique<TQtTarget>(d.Painter, paint.width(), paint.height());
  return d.Target.get();
}

TCanvasTarget* TQtPrinter::StartPage() {
  Impl& d = *impl_;
  if (!d.Device->newPage()) throw EPrinter(G("无法开始新的一页"));
  // Read again for each page, because SetPaperSizeMM may have been called since the last one.
  const QRect paint = d.Paint();
  if (d.Target && d.Target->Width() == paint.width() && d.Target->Height() == paint.height()) {
    // The same page size: the target goes on, with the fonts and shaped texts
    // of the pages before; only the clip is not carried over.
    d.Target->SetClip(nullptr);
  } else {
    d.Target = std::make_unique<TQtTarget>(d.Painter, paint.width(), paint.height());
  }
  return d.Target.get();
}

void TQtPrinter::FinishJob() {
  Impl& d = *impl_;
  // Destroying the target draws the text it still holds back, so it must go while the painter is
  // active.
  d.Target.reset();
  const bool ended = !d.Painter.isActive() || d.Painter.end();
  // Done before the check below, so the fallback name is restored even when the job failed.
  const std::string told = d.ForgetAsked();
  if (!ended) throw EPrinter(G("打印作业失败"));
  if (!told.empty())
    MessageBox(G("已打印到文件：") + Utf8ToGbk(told), G("提示"), TMsgButtons::OK, TMsgIcon::Information);
}

void TQtPrinter::DropJob() {
  Impl& d = *impl_;
  d.Target.reset();
  // The device is told to abandon the job before the painter ends, as ending first would complete
  // it.
  d.Device->abort();
  if (d.Painter.isActive()) d.Painter.end();
  d.ForgetAsked();
}

void TQtPrinter::OrientationChanged(TPrinterOrientation o) {
  impl_->Device->setPageOrientation(o == TPrinterOrientation::poLandscape
                                        ? QPageLayout::Landscape
                                        : QPageLayout::Portrait);
}

// ---------------------------------------------------------------- TRecordingPrinter

TRecordingPrinter::TRecordingPrinter(int dpiX, int dpiY, int width, int height)
    : dpiX_(dpiX), dpiY_(dpiY), width_(width), height_(height), page_(width, height) {}

// The stored size is the portrait one: 2100 by 2970 reads as 2970 by 2100 in landscape.
int TRecordingPrinter::PageWidth() const {
  return Orientation() == TPrinterOrientation::poLandscape ? height_ : width_;
}

int TRecordingPrinter::PageHeight() const {
  return Orientation() == TPrinterOrientation::poLandscape ? width_ : height_;
}

TCanvasTarget* TRecordingPrinter::StartJob() {
  // Only the job being collected is cleared; Pages keeps the previous job until this one is
  // finished or dropped.
  job_.clear();
  page_ = TRecordingTarget(PageWidth(), PageHeight());
  return &page_;
}

TCanvasTarget* TRecordingPrinter::StartPage() {
  // Files the page just completed; the last page has no successor and is filed by FinishJob, so
  // two NewPage calls give three pages.
  job_.push_back(std::move(page_.Ops));
  page_ = TRecordingTarget(PageWidth(), PageHeight());
  return &page_;
}

void TRecordingPrinter::FinishJob() {
  job_.push_back(std::move(page_.Ops));
  // A moved-from list has no guaranteed contents, so it is emptied explicitly.
  page_.Ops.clear();
  Pages = std::move(job_);
  job_.clear();
  ++JobsFinished;
  JobTitles.push_back(Title);
}

void TRecordingPrinter::DropJob() {
  job_.clear();
  page_.Ops.clear();
  // An aborted job also discards the pages of the last finished one.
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
  // Ends drawing on the finished page before the next is added. StartJob has always added a first
  // page, as NewPage refuses to run outside a job.
  job_.back().Target().End();
  job_.emplace_back(PageWidth(), PageHeight(), clWhite);
  return &job_.back().Target();
}

void TBitmapPrinter::FinishJob() {
  if (!job_.empty()) job_.back().Target().End();
  // Pages are handed over only when the job is complete, so readers of Pages do not see half a
  // job.
  Pages = std::move(job_);
  job_.clear();
  ++JobsFinished;
}

void TBitmapPrinter::DropJob() {
  job_.clear();
  Pages.clear();
}

}  // namespace quillo
