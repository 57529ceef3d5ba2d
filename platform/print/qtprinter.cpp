// TQtPrinter: the program's own printer. Qt renders each job to PDF at the
// queue's resolution, media and printable area (one-bit pages for monochrome
// queues), and the document goes to CUPS through libcups; with no queue the
// pages go to a PDF file.
#include "platform/print/printer.h"


#include <QDir>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cmath>
#include <filesystem>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/print/aside.h"
#include "platform/print/cupsjob.h"
#include "platform/print/cupsqueue.h"
#include "platform/base/numtext.h"
#include "platform/draw/qtcanvas.h"
#include "platform/base/qtext.h"
#include "platform/base/text.h"


namespace quillo {

// ---------------------------------------------------------------- TQtPrinter

struct TQtPrinter::Impl {
  std::unique_ptr<QPrinter> Device;
  QPainter Painter;
  std::unique_ptr<TQtTarget> Target;
  std::string PdfFile;  // UTF-8; empty: the configured printer
  bool PdfChosen = false;  // PdfFile named by SetOutputFileName, not the fallback
  std::string Asked;       // UTF-8: the file the current job's dialog chose
  std::string LastAsked;   // UTF-8: offered to the next dialog
  int PdfDpi = 600;
  std::string Queue;  // UTF-8: the CUPS queue whose own facts the device carries
  QPageSize QueuePaper;  // the paper whose printable area the margins are
  QPageLayout::Orientation QueueOrientation = QPageLayout::Portrait;
  // A job on a queue: drawn into a PDF file at the queue's resolution, then
  // submitted with libcups, which tells whether the queue took it.
  // A PDF writer, not a printer: a QPrinter asks CUPS for the default
  // queue and its PPD when it is made.
  std::unique_ptr<QPdfWriter> Job;
  std::unique_ptr<QTemporaryFile> JobFile;
  int JobPages = 0;
  TQtPrinter::TQueuedJob Queued;

  // The queue's own facts from the start: its default paper, its
  // resolution, and its printable area as the only margins. A queue that
  // does not take leaves the device on the fallback file: false.
  bool UseQueue(const QPrinterInfo& info) {
    PdfFile.clear();
    Device->setOutputFileName(QString());
    Device->setOutputFormat(QPrinter::NativeFormat);
    Device->setPrinterName(info.printerName());
    if (Device->outputFormat() != QPrinter::NativeFormat) {
      PdfFile = TQtPrinter::DefaultPdfFileName();
      UsePdf();
      return false;
    }
    const QPageLayout::Orientation orientation = Device->pageLayout().orientation();
    const QPageSize paper = DefaultPaper(info);
    if (paper.isValid()) Device->setPageSize(paper);
    Device->setPageOrientation(orientation);
    Queue.clear();
    FollowQueue();
    return true;
  }
  // The paper a queue prints on at first: Qt's default (the user's own
  // default among them) when the queue lists it, else the first of the
  // server's (or the printer's) default media that the queue lists, else the
  // first size it lists; never a size it does not list (a driverless printer
  // refuses it). A custom default comes to Qt in whole points; the server
  // knows it to a hundredth of a millimetre, and a page a fraction of a
  // point off would be scaled onto the media, off the printer's dots.
  static QPageSize DefaultPaper(const QPrinterInfo& info) {
    const QList<QPageSize> listed = info.supportedPageSizes();
    const QPageSize qtDefault = info.defaultPageSize();
    const std::vector<TMediaMM> media = CupsDefaultMedia(info.printerName().toStdString());
    auto near = [](const QPageSize& s, const TMediaMM& m) {
      const QSizeF pt = s.size(QPageSize::Point);
      return std::abs(pt.width() - m.Width * 72 / 25.4) < 1 && std::abs(pt.height() - m.Height * 72 / 25.4) < 1;
    };
    auto exact = [&media, &near](const QPageSize& s) {
      for (const TMediaMM& m : media)
        if (near(s, m))
          return QPageSize(QSizeF(m.Width, m.Height), QPageSize::Millimeter, s.name(), QPageSize::ExactMatch);
      return s;
    };
    if (listed.isEmpty()) return qtDefault.isValid() ? exact(qtDefault) : qtDefault;
    if (qtDefault.isValid())
      for (const QPageSize& s : listed)
        if (s.isEquivalentTo(qtDefault)) return exact(qtDefault);
    for (const TMediaMM& m : media)
      for (const QPageSize& s : listed)
        if (near(s, m)) return exact(s);
    return listed.front();
  }
  // After the set-up dialog chose another queue: its resolution and
  // printable area (the dialog set the paper).
  void FollowQueue() {
    if (Device->outputFormat() != QPrinter::NativeFormat) return;
    const std::string name = Device->printerName().toStdString();
    const QPageSize paper = Device->pageLayout().pageSize();
    const QPageLayout::Orientation orientation = Device->pageLayout().orientation();
    if (name == Queue && paper.isEquivalentTo(QueuePaper) && orientation == QueueOrientation) return;
    if (name != Queue) {
      Queue = name;
      PdfFile.clear();
      if (const int dpi = CupsQueueResolution(name); dpi > 0) Device->setResolution(dpi);
    }
    QueuePaper = paper;
    QueueOrientation = orientation;
    FitMargins();
  }
  // The printable area, for the paper's orientation, as the only margins,
  // its corner moved onto the printer's dots.
  void FitMargins() {
    Device->setFullPage(false);
    const QPageLayout layout = Device->pageLayout();
    const double perUnit = layout.units() == QPageLayout::Millimeter ? 72 / 25.4 : 1;  // points
    // The queue's printable area is the upright paper's; a landscape page is
    // the paper turned a quarter counter-clockwise, its top the paper's left.
    QPageLayout upright = layout;
    upright.setOrientation(QPageLayout::Portrait);
    const QMarginsF p = upright.minimumMargins() * perUnit;
    const QMarginsF least = layout.orientation() == QPageLayout::Landscape
                                ? QMarginsF(p.bottom(), p.left(), p.top(), p.right())
                                : p;
    const double dot = 72.0 / Device->resolution();
    QMarginsF m = least;
    m.setLeft(std::ceil(least.left() / dot - 1e-6) * dot);
    m.setTop(std::ceil(least.top() / dot - 1e-6) * dot);
    // Qt's minimum margins of a queue do not turn with the page, and it
    // refuses margins below them: the job's margins are kept here.
    Margins = m;
    OwnMargins = true;
  }
  QMarginsF Margins;  // points, when OwnMargins
  bool OwnMargins = false;
  // The page as the job is drawn on it.
  QPageLayout JobLayout() const {
    const QPageLayout layout = Device->pageLayout();
    if (!OwnMargins || Device->outputFormat() != QPrinter::NativeFormat) return layout;
    return QPageLayout(layout.pageSize(), layout.orientation(), Margins, QPageLayout::Point, QMarginsF());
  }
  // On a monochrome queue of a moderate page (label printers) each page is
  // drawn into dots of the printer's own grid and goes into the job as a
  // one-bit picture of exactly those dots: the driver's rasteriser then
  // copies them dot for dot, where the edges of drawn shapes, off its grid
  // by the fraction of a dot where its printable area starts, would each
  // gain a dot.
  QImage Dots;
  void UseDots() {
    Dots = QImage();
    const QRect paint = Paint();
    if (CupsQueueColour(Queue) || paint.isEmpty() || int64_t{paint.width()} * paint.height() > kMaxDotsPerPage) return;
    Dots = QImage(paint.size(), QImage::Format_RGB32);
    Dots.fill(Qt::white);
  }
  // The page's dots onto the job's page; the next page starts white (only
  // where this one had ink).
  void PutDots() {
    if (Dots.isNull() || !Painter.isActive()) return;
    Target.reset();
    Painter.drawImage(QPoint(0, 0), TakeOneBitDots(Dots));
  }
  static constexpr int64_t kMaxDotsPerPage = 16'000'000;
  QPaintDevice* Surface() { return Job ? static_cast<QPaintDevice*>(Job.get()) : Device.get(); }

  void UsePdf() {
    Device->setOutputFormat(QPrinter::PdfFormat);
    Device->setOutputFileName(QString::fromStdString(PdfFile));
    Device->setResolution(PdfDpi);
    Device->setFullPage(false);
    Device->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  }
  QRect Paint() const { return JobLayout().paintRectPixels(Device->resolution()); }
  QSizeF PrintableMM() const;
  TCupsJob QueueJob(const std::string& pdf, const std::string& title) const;

  // Before a job into the fallback file: the user names the file.
  void AskForFile() {
    if (PdfFile.empty() || PdfChosen) return;
    TFileDialog dialog = TQtPrinter::PdfFileDialog();
    const std::filesystem::path offered(LastAsked.empty() ? PdfFile : LastAsked);
    dialog.InitialDir = Utf8ToGbk(offered.parent_path().string());
    dialog.FileName = Utf8ToGbk(offered.filename().string());
    if (!dialog.Execute()) throw EPrintCancelled(G("打印已取消"));
    Asked = LastAsked = GbkToUtf8(TFileDialog::WithDefaultExt(dialog.FileName, dialog.DefaultExt));
    Device->setOutputFileName(QString::fromStdString(Asked));
  }
  // After the job: the next one asks again. Returns the file asked for.
  std::string ForgetAsked() {
    std::string told;
    told.swap(Asked);
    if (!told.empty()) Device->setOutputFileName(QString::fromStdString(PdfFile));
    return told;
  }
};

TQtPrinter::TQtPrinter() : impl_(std::make_unique<Impl>()) {
  impl_->Device = std::make_unique<QPrinter>(QPrinter::HighResolution);
  impl_->Device->setPageOrientation(QPageLayout::Portrait);
  impl_->PdfFile = DefaultPdfFileName();
  impl_->UsePdf();
  LookUpPrinters();
  if (!PrinterModelOf())
    PrinterModelOf() = [](const std::string& queue) { return Utf8ToGbk(CupsPrinterModel(GbkToUtf8(queue))); };
}

namespace {

// The system's default queue, else the first one; null when there is none.
QPrinterInfo ChosenQueue() {
  const QPrinterInfo def = QPrinterInfo::defaultPrinter();
  if (!def.isNull()) return def;
  const QList<QPrinterInfo> all = QPrinterInfo::availablePrinters();
  return all.isEmpty() ? QPrinterInfo() : all.front();
}

}  // namespace

bool TQtPrinter::LookUpPrinters() {
  Impl& d = *impl_;
  if (Printing() || d.PdfChosen || d.PdfFile.empty()) return !PrintsToFile();
  const QPrinterInfo queue = ChosenQueue();
  if (queue.isNull()) return false;
  return d.UseQueue(queue);
}

TQtPrinter::~TQtPrinter() {
  if (Printing()) Abort();
}

int TQtPrinter::DpiX() const {
  impl_->FollowQueue();
  return impl_->Device->resolution();
}
int TQtPrinter::DpiY() const { return DpiX(); }
int TQtPrinter::PageWidth() const {
  impl_->FollowQueue();
  return impl_->Paint().width();
}
int TQtPrinter::PageHeight() const {
  impl_->FollowQueue();
  return impl_->Paint().height();
}

// The paper's exact size less the printable area's margins, for the current
// orientation: not the page's pixels, which round the paper to whole points.
QSizeF TQtPrinter::Impl::PrintableMM() const {
  const QPageLayout layout = JobLayout();
  QSizeF paper = layout.pageSize().size(QPageSize::Millimeter);
  if (layout.orientation() == QPageLayout::Landscape) paper.transpose();
  const QMarginsF m = layout.margins(QPageLayout::Millimeter);
  return {paper.width() - m.left() - m.right(), paper.height() - m.top() - m.bottom()};
}

// The job as Qt would send it: the paper by the queue's own name for it (a
// custom size otherwise), copies and collation, and the chosen pages; the
// page's orientation is in the document itself.
TCupsJob TQtPrinter::Impl::QueueJob(const std::string& pdf, const std::string& title) const {
  TCupsJob job;
  job.Queue = Queue;
  job.Title = GbkToUtf8(title);
  job.PdfFile = pdf;
  const QPageSize paper = Device->pageLayout().pageSize();
  QString media;
  for (const QPageSize& s : QPrinterInfo(*Device).supportedPageSizes())
    if (s.isEquivalentTo(paper) && !s.key().isEmpty()) media = s.key();
  if (!media.isEmpty()) {
    job.Options.emplace_back("media", media.toStdString());
  } else {
    // In whole points, as the PDF's page is: a media a fraction of a point
    // larger would shift the page off the printer's dots.
    const QSize pt = paper.sizePoints();
    job.Options.emplace_back("PageSize", "Custom." + IntToStr(pt.width()) + "x" + IntToStr(pt.height()));
  }
  if (Device->copyCount() > 1) {
    job.Options.emplace_back("copies", IntToStr(Device->copyCount()));
    job.Options.emplace_back("collate", Device->collateCopies() ? "true" : "false");
  }
  const QPageRanges ranges = Device->pageRanges();
  if (!ranges.isEmpty()) {
    bool any = false;
    for (int p = 1; p <= JobPages && !any; ++p) any = ranges.contains(p);
    if (!any)
      throw EPrinter(G("打印机“") + Utf8ToGbk(Queue) + G("”没有打印：所选页码范围（") +
                     Utf8ToGbk(ranges.toString().toStdString()) + G("）内没有要打印的页。标签没有打印。"));
    job.Options.emplace_back("page-ranges", ranges.toString().toStdString());
  }
  return job;
}

int TQtPrinter::PhysicalOffsetX() const {
  impl_->FollowQueue();
  return impl_->Paint().x();
}
int TQtPrinter::PhysicalOffsetY() const {
  impl_->FollowQueue();
  return impl_->Paint().y();
}

double TQtPrinter::PageWidthMM() const {
  impl_->FollowQueue();
  return impl_->PrintableMM().width();
}
double TQtPrinter::PageHeightMM() const {
  impl_->FollowQueue();
  return impl_->PrintableMM().height();
}
QPrinter* TQtPrinter::QtPrinter() { return impl_->Device.get(); }

TPrinterOrientation TQtPrinter::Orientation() const {
  return impl_->Device->pageLayout().orientation() == QPageLayout::Landscape
             ? TPrinterOrientation::poLandscape
             : TPrinterOrientation::poPortrait;
}

void TQtPrinter::SetResolution(int dpi) {
  if (dpi <= 0) return;
  impl_->PdfDpi = dpi;
  impl_->Device->setResolution(dpi);
}

void TQtPrinter::SetOutputFileName(const std::string& utf8Path) {
  if (Printing()) throw EPrinter(G("打印作业正在进行"));
  if (utf8Path.empty()) {
    if (ChosenQueue().isNull()) return;  // no printer: stay with the file
    impl_->PdfChosen = false;
    impl_->PdfFile = DefaultPdfFileName();
    LookUpPrinters();
    return;
  }
  impl_->PdfFile = utf8Path;
  impl_->PdfChosen = true;
  impl_->UsePdf();
}

void TQtPrinter::ReleaseOutputFile() {
  if (!Printing()) impl_->PdfChosen = false;
}

bool TQtPrinter::PrintsToFile() const { return !impl_->PdfFile.empty(); }

bool TQtPrinter::SetPrinterName(const std::string& gbk) {
  if (Printing()) throw EPrinter(G("打印作业正在进行"));
  const QPrinterInfo info = QPrinterInfo::printerInfo(ToQ(gbk));
  if (info.isNull()) return false;
  impl_->PdfChosen = false;
  return impl_->UseQueue(info);
}

std::string TQtPrinter::PrinterName() const {
  return PrintsToFile() ? std::string() : FromQ(impl_->Device->printerName());
}

std::string TQtPrinter::Destination() const {
  if (PrintsToFile())
    return G("PDF 文件（") + (impl_->PdfChosen ? Utf8ToGbk(impl_->PdfFile) : G("打印时选择文件")) + G("）");
  return CupsQueueTitle(impl_->Device->printerName().toStdString());
}

void TQtPrinter::SetPaperSizeMM(double width, double height) {
  if (width <= 0 || height <= 0) return;
  impl_->Device->setPageSize(QPageSize(QSizeF(width, height), QPageSize::Millimeter));
}

TFileDialog TQtPrinter::PdfFileDialog() {
  TFileDialog dialog(TFileDialog::Save);
  dialog.Title = G("打印到文件 (PDF)");
  dialog.Filter = G("PDF 文件 (*.pdf)|*.pdf");
  dialog.DefaultExt = "pdf";
  dialog.OverwritePrompt = true;
  return dialog;
}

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
  static const bool once = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    return true;
  }();
  (void)once;
#endif
}

}  // namespace

TQtPrinter::TQueuedJob TQtPrinter::TakeQueuedJob() { return std::exchange(impl_->Queued, TQueuedJob()); }

TCanvasTarget* TQtPrinter::StartJob() {
  KeepHeapForPageBuffers();
  Impl& d = *impl_;
  d.Queued = TQueuedJob();
  d.AskForFile();
  d.Device->setDocName(ToQ(Title));
  d.JobPages = 1;
  if (!PrintsToFile()) {
    d.FollowQueue();
    d.JobFile = std::make_unique<QTemporaryFile>(QDir::tempPath() + "/quillo-job-XXXXXX.pdf");
    if (!d.JobFile->open()) {
      d.JobFile.reset();
      throw EPrinter(G("无法开始打印作业：临时文件无法创建"));
    }
    d.JobFile->close();
    d.Job = std::make_unique<QPdfWriter>(d.JobFile->fileName());
    d.Job->setResolution(d.Device->resolution());
    d.Job->setPageLayout(d.JobLayout());
    d.Job->setTitle(ToQ(Title));
    d.Job->setCreator(QStringLiteral("Quillo"));
    d.UseDots();
  }
  if (!d.Painter.begin(d.Surface())) {
    d.ForgetAsked();
    d.Job.reset();
    d.JobFile.reset();
    throw EPrinter(G("无法开始打印作业"));
  }
  const QRect paint = d.Paint();
  if (!d.Dots.isNull()) {
    d.Target = std::make_unique<TQtTarget>(d.Dots);
    return d.Target.get();
  }
  d.Target = std::make_unique<TQtTarget>(d.Painter, paint.width(), paint.height());
  return d.Target.get();
}

TCanvasTarget* TQtPrinter::StartPage() {
  Impl& d = *impl_;
  d.PutDots();
  if (!(d.Job ? d.Job->newPage() : d.Device->newPage())) throw EPrinter(G("无法开始新的一页"));
  ++d.JobPages;
  if (!d.Dots.isNull()) {
    d.Target = std::make_unique<TQtTarget>(d.Dots);
    return d.Target.get();
  }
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
  d.PutDots();
  d.Dots = QImage();
  d.Target.reset();
  const bool ended = !d.Painter.isActive() || d.Painter.end();
  const std::string told = d.ForgetAsked();
  if (d.Job) {
    const std::unique_ptr<QPdfWriter> job = std::move(d.Job);
    const std::unique_ptr<QTemporaryFile> file = std::move(d.JobFile);
    if (!ended) throw EPrinter(G("打印作业失败：临时文件无法写入"));
    // Handed over aside: a server that is slow or silent does not stop the
    // window (the exchange has its own deadlines).
    struct TSent {
      int Id = 0;
      std::string Error;  // GBK
    };
    const TCupsJob cups = d.QueueJob(file->fileName().toStdString(), Title);
    const TSent sent = AskAside<TSent>([cups] {
      TSent s;
      try {
        s.Id = SubmitCupsJob(cups);
      } catch (const EPrinter& e) {
        s.Error = e.what();
      }
      return s;
    });
    if (sent.Id <= 0) throw EPrinter(sent.Error);
    const QPageRanges ranges = d.Device->pageRanges();
    int first = 0, last = 0, inRange = 0;
    for (int p = 1; p <= d.JobPages; ++p) {
      if (!ranges.isEmpty() && !ranges.contains(p)) continue;
      if (!first) first = p;
      last = p;
      ++inRange;
    }
    d.Queued = {d.Queue, sent.Id, inRange * std::max(1, d.Device->copyCount()), first, last, d.JobPages};
    return;
  }
  if (!ended) throw EPrinter(G("打印作业失败"));
  if (!told.empty())
    MessageBox(G("已打印到文件：") + Utf8ToGbk(told), G("提示"), TMsgButtons::OK, TMsgIcon::Information);
}

void TQtPrinter::DropJob() {
  Impl& d = *impl_;
  d.Target.reset();
  d.Dots = QImage();
  // A job on a queue is only a file so far: it goes with the file.
  if (!d.Job) d.Device->abort();
  if (d.Painter.isActive()) d.Painter.end();
  d.Job.reset();
  d.JobFile.reset();
  d.ForgetAsked();
}

void TQtPrinter::OrientationChanged(TPrinterOrientation o) {
  impl_->Device->setPageOrientation(o == TPrinterOrientation::poLandscape
                                        ? QPageLayout::Landscape
                                        : QPageLayout::Portrait);
  impl_->FollowQueue();  // the printable area turns with the paper
}

}  // namespace quillo
