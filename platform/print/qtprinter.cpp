// TQtPrinter: the program's own printer. Qt's PDF writer renders each job at
// the queue's resolution, media and printable area (one-bit pages for
// monochrome queues), and the document goes to CUPS through libcups; with no
// queue the pages go to a PDF file. What the printer knows of the queues it
// asks the server itself, aside (Qt's own printer classes would ask CUPS on
// the window's thread, without a deadline).
#include "platform/print/printer.h"

#include <QDir>
#include <QImage>
#include <QPageLayout>
#include <QPageRanges>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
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

namespace {

// The queues, the one chosen and its facts, from one look-up.
struct TLookUp {
  TCupsQueues Queues;
  std::string Chosen;  // UTF-8; empty: none (or not the one asked for)
  TQueueFacts Facts;
};

// wanted: the queue asked for; empty: the default one, else the first.
TLookUp LookUpNow(const std::string& wanted) {
  TLookUp l;
  l.Queues = CupsQueues();
  const auto& names = l.Queues.Names;
  if (!wanted.empty()) {
    if (std::find(names.begin(), names.end(), wanted) != names.end()) l.Chosen = wanted;
  } else {
    l.Chosen = !l.Queues.Default.empty() ? l.Queues.Default : names.empty() ? std::string() : names.front();
  }
  if (!l.Chosen.empty()) l.Facts = CupsQueueFacts(l.Chosen);
  return l;
}

TLookUp LookUp(const std::string& wanted) {
  return AskAside<TLookUp>([wanted] { return LookUpNow(wanted); });
}

QPageSize PaperSize(const TQueuePaper& p) {
  return QPageSize(QSize(qRound(p.Width), qRound(p.Height)), QString::fromStdString(p.Name), QPageSize::FuzzyMatch);
}

// The sizes offered for PDF output.
constexpr QPageSize::PageSizeId kFileSizes[] = {QPageSize::A4, QPageSize::A3, QPageSize::A5,
                                                QPageSize::B5, QPageSize::Letter, QPageSize::Legal};

}  // namespace

struct TQtPrinter::Impl {
  QPageLayout Page{QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(), QPageLayout::Point};
  int Resolution = 600;
  int Copies = 1;
  bool Collate = true;
  QPageRanges Ranges;
  QPainter Painter;
  std::unique_ptr<TQtTarget> Target;
  std::string PdfFile;  // UTF-8; empty: the configured printer
  bool PdfChosen = false;  // PdfFile named by SetOutputFileName, not the fallback
  std::string Asked;       // UTF-8: the file the current job's dialog chose
  std::string LastAsked;   // UTF-8: offered to the next dialog
  int PdfDpi = 600;
  std::string Queue;  // UTF-8: the CUPS queue chosen
  TQueueFacts Facts;  // of Queue
  int Paper = -1;     // the paper of Facts.Papers the page is on; -1: a size of its own
  // The queues asked for when the printer was made: taken on first use.
  TAside<TLookUp> Pending;
  // The queues' facts the open set-up dialog looked up.
  std::map<std::string, TQueueFacts> Seen;
  std::vector<std::string> SeenQueues;
  // A job: drawn into a PDF file (on a queue, a temporary one, then
  // submitted with libcups, which tells whether the queue took it).
  std::unique_ptr<QPdfWriter> Job;
  std::unique_ptr<QTemporaryFile> JobFile;
  int JobPages = 0;
  TQtPrinter::TQueuedJob Queued;

  // Takes the look-up asked for at the start, once it is answered (the
  // window goes on meanwhile).
  void Settle() {
    if (!Pending.Asked()) return;
    while (!WaitAnswered(Pending, std::chrono::milliseconds(1000))) {
    }
    TLookUp l = Pending.Take();
    if (PdfChosen || PdfFile.empty() || l.Chosen.empty()) return;
    UseQueue(l.Chosen, std::move(l.Facts));
  }

  // The queue's own facts from the start: its default paper, its
  // resolution, and its printable area as the only margins; the page keeps
  // its orientation.
  void UseQueue(const std::string& name, TQueueFacts facts) {
    PdfFile.clear();
    Queue = name;
    Facts = std::move(facts);
    Resolution = Facts.Dpi > 0 ? Facts.Dpi : 300;
    const int listed = static_cast<int>(Facts.Papers.size());
    Paper = Facts.Default >= 0 ? Facts.Default : listed > 0 ? 0 : -1;
    // The first of the server's (or the printer's) default media that the
    // queue lists, where the PPD's default names none of its sizes.
    if (Facts.Default < 0)
      for (const TMediaMM& m : Facts.Media) {
        const int i = Listed(m);
        if (i >= 0) {
          Paper = i;
          break;
        }
      }
    Page.setPageSize(Paper >= 0 ? Exact(Paper) : QPageSize(QPageSize::A4));
    FitMargins();
  }
  static bool Near(const TQueuePaper& p, const TMediaMM& m) {
    return std::abs(p.Width - m.Width * 72 / 25.4) < 1 && std::abs(p.Height - m.Height * 72 / 25.4) < 1;
  }
  int Listed(const TMediaMM& m) const {
    for (size_t i = 0; i < Facts.Papers.size(); ++i)
      if (Near(Facts.Papers[i], m)) return static_cast<int>(i);
    return -1;
  }
  // A listed paper comes in whole points; the server knows its size to a
  // hundredth of a millimetre, and a page a fraction of a point off would be
  // scaled onto the media, off the printer's dots.
  QPageSize Exact(int i) const {
    const TQueuePaper& p = Facts.Papers[i];
    for (const TMediaMM& m : Facts.Media)
      if (Near(p, m))
        return QPageSize(QSizeF(m.Width, m.Height), QPageSize::Millimeter, QString::fromStdString(p.Name),
                         QPageSize::ExactMatch);
    return PaperSize(p);
  }
  // The listed paper of a size given in whole points, else -1.
  int ListedAs(const QPageSize& size) const {
    const QSize pt = size.sizePoints();
    for (size_t i = 0; i < Facts.Papers.size(); ++i)
      if (qRound(Facts.Papers[i].Width) == pt.width() && qRound(Facts.Papers[i].Height) == pt.height())
        return static_cast<int>(i);
    return -1;
  }
  // The printable area, for the paper's orientation, as the only margins,
  // its corner moved onto the printer's dots.
  void FitMargins() {
    if (Queue.empty() || !PdfFile.empty()) return;
    // The queue's printable area is the upright paper's; a landscape page is
    // the paper turned a quarter counter-clockwise, its top the paper's left.
    const TQueuePaper* listed = Paper >= 0 ? &Facts.Papers[Paper] : nullptr;
    const QMarginsF p = listed ? QMarginsF(listed->Left, listed->Top, listed->Right, listed->Bottom)
                               : QMarginsF(Facts.CustomLeft, Facts.CustomTop, Facts.CustomRight, Facts.CustomBottom);
    const QMarginsF least = Page.orientation() == QPageLayout::Landscape
                                ? QMarginsF(p.bottom(), p.left(), p.top(), p.right())
                                : p;
    const double dot = 72.0 / Resolution;
    QMarginsF m = least;
    m.setLeft(std::ceil(least.left() / dot - 1e-6) * dot);
    m.setTop(std::ceil(least.top() / dot - 1e-6) * dot);
    Page = QPageLayout(Page.pageSize(), Page.orientation(), m, QPageLayout::Point, QMarginsF());
  }
  bool OnQueue() const { return PdfFile.empty() && !Queue.empty(); }
  // The page as the job is drawn on it: on a queue its margins, in a file none.
  QPageLayout JobLayout() const {
    if (OnQueue()) return Page;
    return QPageLayout(Page.pageSize(), Page.orientation(), QMarginsF(), QPageLayout::Point);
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
    if (Facts.Colour || paint.isEmpty() || int64_t{paint.width()} * paint.height() > kMaxDotsPerPage) return;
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

  void UsePdf() { Resolution = PdfDpi; }
  QRect Paint() const { return JobLayout().paintRectPixels(Resolution); }
  QSizeF PrintableMM() const;
  TCupsJob QueueJob(const std::string& pdf, const std::string& title) const;
  // The pages of the job the chosen ranges print.
  bool InRange(int page) const { return Ranges.isEmpty() || Ranges.contains(page); }

  // Before a job into the fallback file: the user names the file.
  void AskForFile() {
    if (PdfFile.empty() || PdfChosen) return;
    TFileDialog dialog = TQtPrinter::PdfFileDialog();
    const std::filesystem::path offered(LastAsked.empty() ? PdfFile : LastAsked);
    dialog.InitialDir = Utf8ToGbk(offered.parent_path().string());
    dialog.FileName = Utf8ToGbk(offered.filename().string());
    if (!dialog.Execute()) throw EPrintCancelled(G("打印已取消"));
    Asked = LastAsked = GbkToUtf8(TFileDialog::WithDefaultExt(dialog.FileName, dialog.DefaultExt));
  }
  // After the job: the next one asks again. Returns the file asked for.
  std::string ForgetAsked() {
    std::string told;
    told.swap(Asked);
    return told;
  }
};

TQtPrinter::TQtPrinter() : impl_(std::make_unique<Impl>()) {
  impl_->PdfFile = DefaultPdfFileName();
  impl_->UsePdf();
  impl_->Pending = TAside<TLookUp>([] { return LookUpNow(std::string()); });
  if (!PrinterModelOf())
    PrinterModelOf() = [](const std::string& queue) { return Utf8ToGbk(CupsPrinterModel(GbkToUtf8(queue))); };
}

bool TQtPrinter::LookUpPrinters() {
  Impl& d = *impl_;
  d.Settle();
  if (Printing() || d.PdfChosen || d.PdfFile.empty()) return !PrintsToFile();
  TLookUp l = LookUp(std::string());
  if (l.Chosen.empty()) return false;
  d.UseQueue(l.Chosen, std::move(l.Facts));
  return true;
}

TQtPrinter::~TQtPrinter() {
  if (Printing()) Abort();
}

int TQtPrinter::DpiX() const {
  impl_->Settle();
  return impl_->Resolution;
}
int TQtPrinter::DpiY() const { return DpiX(); }
int TQtPrinter::PageWidth() const {
  impl_->Settle();
  return impl_->Paint().width();
}
int TQtPrinter::PageHeight() const {
  impl_->Settle();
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

// The job as the queue takes it: the paper by the queue's own name for it (a
// custom size otherwise), copies and collation, and the chosen pages; the
// page's orientation is in the document itself.
TCupsJob TQtPrinter::Impl::QueueJob(const std::string& pdf, const std::string& title) const {
  TCupsJob job;
  job.Queue = Queue;
  job.Title = GbkToUtf8(title);
  job.PdfFile = pdf;
  if (Paper >= 0 && !Facts.Papers[Paper].Key.empty()) {
    job.Options.emplace_back("media", Facts.Papers[Paper].Key);
  } else {
    // In whole points, as the PDF's page is: a media a fraction of a point
    // larger would shift the page off the printer's dots.
    const QSize pt = Page.pageSize().sizePoints();
    job.Options.emplace_back("PageSize", "Custom." + IntToStr(pt.width()) + "x" + IntToStr(pt.height()));
  }
  if (Copies > 1) {
    job.Options.emplace_back("copies", IntToStr(Copies));
    job.Options.emplace_back("collate", Collate ? "true" : "false");
  }
  if (!Ranges.isEmpty()) {
    bool any = false;
    for (int p = 1; p <= JobPages && !any; ++p) any = Ranges.contains(p);
    if (!any)
      throw EPrinter(G("打印机“") + Utf8ToGbk(Queue) + G("”没有打印：所选页码范围（") +
                     Utf8ToGbk(Ranges.toString().toStdString()) + G("）内没有要打印的页。标签没有打印。"));
    job.Options.emplace_back("page-ranges", Ranges.toString().toStdString());
  }
  return job;
}

int TQtPrinter::PhysicalOffsetX() const {
  impl_->Settle();
  return impl_->Paint().x();
}
int TQtPrinter::PhysicalOffsetY() const {
  impl_->Settle();
  return impl_->Paint().y();
}

double TQtPrinter::PageWidthMM() const {
  impl_->Settle();
  return impl_->PrintableMM().width();
}
double TQtPrinter::PageHeightMM() const {
  impl_->Settle();
  return impl_->PrintableMM().height();
}

TPrinterOrientation TQtPrinter::Orientation() const {
  return impl_->Page.orientation() == QPageLayout::Landscape ? TPrinterOrientation::poLandscape
                                                             : TPrinterOrientation::poPortrait;
}

void TQtPrinter::SetResolution(int dpi) {
  if (dpi <= 0) return;
  impl_->Settle();
  impl_->PdfDpi = dpi;
  impl_->Resolution = dpi;
  impl_->FitMargins();
}

void TQtPrinter::SetCopies(int copies, bool collate) {
  impl_->Copies = std::max(1, copies);
  impl_->Collate = collate;
}

void TQtPrinter::SetPageRanges(const std::string& ranges) {
  impl_->Ranges = ranges.empty() ? QPageRanges() : QPageRanges::fromString(QString::fromStdString(ranges));
}

void TQtPrinter::SetOutputFileName(const std::string& utf8Path) {
  if (Printing()) throw EPrinter(G("打印作业正在进行"));
  impl_->Settle();
  if (utf8Path.empty()) {
    TLookUp l = LookUp(std::string());
    if (l.Chosen.empty()) return;  // no printer: stay with the file
    impl_->PdfChosen = false;
    impl_->UseQueue(l.Chosen, std::move(l.Facts));
    return;
  }
  impl_->PdfFile = utf8Path;
  impl_->PdfChosen = true;
  impl_->UsePdf();
}

void TQtPrinter::ReleaseOutputFile() {
  if (!Printing()) impl_->PdfChosen = false;
}

bool TQtPrinter::PrintsToFile() const {
  impl_->Settle();
  return !impl_->PdfFile.empty();
}

bool TQtPrinter::SetPrinterName(const std::string& gbk) {
  if (Printing()) throw EPrinter(G("打印作业正在进行"));
  impl_->Settle();
  TLookUp l = LookUp(GbkToUtf8(gbk));
  if (l.Chosen.empty()) return false;
  impl_->PdfChosen = false;
  impl_->UseQueue(l.Chosen, std::move(l.Facts));
  return true;
}

std::string TQtPrinter::PrinterName() const {
  return PrintsToFile() ? std::string() : Utf8ToGbk(impl_->Queue);
}

std::string TQtPrinter::Destination() const {
  if (PrintsToFile())
    return G("PDF 文件（") + (impl_->PdfChosen ? Utf8ToGbk(impl_->PdfFile) : G("打印时选择文件")) + G("）");
  return CupsQueueTitle(impl_->Queue);
}

void TQtPrinter::SetPaperSizeMM(double width, double height) {
  if (width <= 0 || height <= 0) return;
  Impl& d = *impl_;
  d.Settle();
  const QPageSize size(QSizeF(width, height), QPageSize::Millimeter);
  // A size the queue lists goes by the queue's own name for it.
  d.Paper = d.OnQueue() ? d.ListedAs(size) : -1;
  d.Page.setPageSize(d.Paper >= 0 ? d.Exact(d.Paper) : size);
  d.FitMargins();
}

TPrinterSetupData TQtPrinter::SetupNow() {
  Impl& d = *impl_;
  d.Settle();
  TPrinterSetupData data;
  const TCupsQueues queues = CupsQueues();
  d.Seen.clear();
  d.SeenQueues = queues.Names;
  for (size_t i = 0; i < queues.Names.size(); ++i) {
    data.Queues.push_back(Utf8ToGbk(queues.Names[i]));
    if (d.OnQueue() && queues.Names[i] == d.Queue) data.Queue = static_cast<int>(i);
  }
  data.Landscape = d.Page.orientation() == QPageLayout::Landscape;
  if (data.Queue >= 0) {
    d.Seen[d.Queue] = d.Facts;
    for (const TQueuePaper& p : d.Facts.Papers) data.Papers.push_back(Utf8ToGbk(p.Name.empty() ? p.Key : p.Name));
    data.Paper = d.Paper;
  } else if (!data.Queues.empty()) {
    // Into a file for now: the set-up offers the default queue.
    data.Queue = 0;
    for (size_t i = 0; i < queues.Names.size(); ++i)
      if (queues.Names[i] == queues.Default) data.Queue = static_cast<int>(i);
    PapersOf(data);
    return data;
  } else {
    for (QPageSize::PageSizeId id : kFileSizes) {
      data.Papers.push_back(FromQ(QPageSize::name(id)));
      if (QPageSize(id).isEquivalentTo(d.Page.pageSize())) data.Paper = static_cast<int>(data.Papers.size()) - 1;
    }
  }
  // A size of the label's own stays on offer, as it is.
  if (data.Paper < 0) {
    const QSizeF mm = d.Page.pageSize().size(QPageSize::Millimeter);
    data.Papers.push_back(G("自定义（") + FormatGeneral(std::round(mm.width() * 10) / 10) + " x " +
                          FormatGeneral(std::round(mm.height() * 10) / 10) + G(" 毫米）"));
    data.Paper = static_cast<int>(data.Papers.size()) - 1;
  }
  return data;
}

void TQtPrinter::PapersOf(TPrinterSetupData& data) {
  Impl& d = *impl_;
  data.Papers.clear();
  data.Paper = -1;
  if (data.Queue < 0 || data.Queue >= static_cast<int>(d.SeenQueues.size())) return;
  const std::string& name = d.SeenQueues[data.Queue];
  if (!d.Seen.count(name)) d.Seen[name] = CupsQueueFacts(name);
  const TQueueFacts& f = d.Seen[name];
  for (const TQueuePaper& p : f.Papers) data.Papers.push_back(Utf8ToGbk(p.Name.empty() ? p.Key : p.Name));
  data.Paper = f.Default >= 0 ? f.Default : f.Papers.empty() ? -1 : 0;
}

void TQtPrinter::Apply(const TPrinterSetupData& data) {
  if (Printing()) return;
  Impl& d = *impl_;
  const QPageLayout::Orientation orientation = data.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
  if (data.Queue >= 0 && data.Queue < static_cast<int>(d.SeenQueues.size())) {
    const std::string& name = d.SeenQueues[data.Queue];
    if (!d.OnQueue() || name != d.Queue) {
      TQueueFacts facts = d.Seen.count(name) ? d.Seen[name] : CupsQueueFacts(name);
      d.PdfChosen = false;
      d.UseQueue(name, std::move(facts));
    }
    if (data.Paper >= 0 && data.Paper < static_cast<int>(d.Facts.Papers.size())) {
      d.Paper = data.Paper;
      d.Page.setPageSize(d.Exact(d.Paper));
    }
  } else if (!d.OnQueue() && data.Paper >= 0 && data.Paper < static_cast<int>(std::size(kFileSizes))) {
    d.Page.setPageSize(QPageSize(kFileSizes[data.Paper]));
  }
  d.Page.setOrientation(orientation);
  d.FitMargins();
  d.Seen.clear();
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
  d.Settle();
  d.Queued = TQueuedJob();
  d.AskForFile();
  d.JobPages = 1;
  QString into;
  if (d.OnQueue()) {
    d.JobFile = std::make_unique<QTemporaryFile>(QDir::tempPath() + "/quillo-job-XXXXXX.pdf");
    if (!d.JobFile->open()) {
      d.JobFile.reset();
      throw EPrinter(G("无法开始打印作业：临时文件无法创建"));
    }
    d.JobFile->close();
    into = d.JobFile->fileName();
  } else {
    into = QString::fromStdString(d.Asked.empty() ? d.PdfFile : d.Asked);
  }
  d.Job = std::make_unique<QPdfWriter>(into);
  d.Job->setResolution(d.Resolution);
  d.Job->setPageLayout(d.JobLayout());
  d.Job->setTitle(ToQ(Title));
  d.Job->setCreator(QStringLiteral("Quillo"));
  if (d.OnQueue()) d.UseDots();
  if (!d.Painter.begin(d.Job.get())) {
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
  if (d.Target) d.Target->Flush();  // what the page target holds back goes on this page
  if (!d.Job->newPage()) throw EPrinter(G("无法开始新的一页"));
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
  const std::unique_ptr<QPdfWriter> job = std::move(d.Job);
  if (d.JobFile) {
    const std::unique_ptr<QTemporaryFile> file = std::move(d.JobFile);
    if (!ended) throw EPrinter(G("打印作业失败：临时文件无法写入"));
    // Handed over aside: a server that is slow or silent does not stop the
    // window, and a silent one ends the hand-over.
    const int id = HandOverCupsJob(d.QueueJob(file->fileName().toStdString(), Title));
    int first = 0, last = 0, inRange = 0;
    for (int p = 1; p <= d.JobPages; ++p) {
      if (!d.InRange(p)) continue;
      if (!first) first = p;
      last = p;
      ++inRange;
    }
    d.Queued = {d.Queue, id, inRange * d.Copies, first, last, d.JobPages};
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
  if (d.Painter.isActive()) d.Painter.end();
  // A job on a queue is only a file so far: it goes with the file.
  d.Job.reset();
  d.JobFile.reset();
  d.ForgetAsked();
}

void TQtPrinter::OrientationChanged(TPrinterOrientation o) {
  impl_->Page.setOrientation(o == TPrinterOrientation::poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  impl_->FitMargins();  // the printable area turns with the paper
}

}  // namespace quillo
