// Driverless queues (IPP Everywhere, lpadmin -m everywhere) on printers of
// the test's own: two ippeveprinter label printers, a 203 dpi borderless one
// whose generated PPD's default size ("4x6") names none of its sizes (so the
// server reports no media-col-default) and a 300 dpi one with 1 mm margins,
// behind a private cupsd, with a private avahi-daemon on a private D-Bus
// that publishes nothing (ippeveprinter needs DNS-SD to start). The main
// window prints through its print command, on the queue's default media and
// on each size it lists; the test decodes the Apple raster each printer kept
// and checks the media (one the queue lists), one page per record, each
// label within 0.5 mm of its place from the printable corner, and that ZXing
// and zbar read every record's code, and that the document the program
// sent carries each page as a one-bit picture (pdfimages). The queues are
// named by their printers' own make and model, in the print dialog and the
// set-up dialog.
#include "cupsprint/dots.h"  // first: zbar's header before Qt's
#include "cupsprint/labelfile.h"
#include "cupsprint/privatedns.h"
#include "cupsprint/heartbeat.h"
#include "cupsprint/silent.h"
#include "platform/ui/qtui.h"

#include <QComboBox>
#include <QLabel>

#include <cmath>

#include "app/Printdlg.h"
#include "app/Printstatus.h"
#include "formhelpers.h"
#include "platform/print/cupsqueue.h"
#include "platform/print/printer.h"

using namespace formtest;
using namespace cupstest;

namespace {

constexpr double kMMPerInch = 25.4;

struct TPrinterKind {
  const char* Queue;
  const char* Model;  // printer-make-and-model
  int Dpi;
  int Margin;                 // hundredths of a millimetre, every side
  const char* DefaultMedia;   // media-default
  const char* DefaultPpd;     // the PPD's name of it
  double DefaultW, DefaultH;  // its size, mm
};

const TPrinterKind kPrinters[] = {
    {"lp203", "Acme LP-203 Label Printer", 203, 0, "na_index-4x6_4x6in", "4x6", 101.6, 152.4},
    {"lp300", "Acme LP-300 Label Printer", 300, 100, "oe_60x40mm_60x40mm", "60x40mm", 60, 40},
};

// The sizes both printers list: 4 x 6 in and 60 x 40 mm.
struct TSize {
  const char* Pwg;
  int W, H;  // hundredths of a millimetre
};
const TSize kSizes[] = {{"na_index-4x6_4x6in", 10160, 15240}, {"oe_60x40mm_60x40mm", 6000, 4000}};

// The printer's attributes in ippeveprinter's file format (ipptool's ATTR
// lines): its media with their margins, its resolution, monochrome.
std::string Attributes(const TPrinterKind& p) {
  const std::string m = std::to_string(p.Margin);
  std::string media, sizes, cols, ready;
  for (const TSize& s : kSizes) {
    media += std::string(media.empty() ? "" : ",") + "\"" + s.Pwg + "\"";
    sizes += std::string(sizes.empty() ? "" : ",") + "{ MEMBER integer x-dimension " + std::to_string(s.W) +
             " MEMBER integer y-dimension " + std::to_string(s.H) + " }";
    std::string col = "{\n  MEMBER collection media-size { MEMBER integer x-dimension " + std::to_string(s.W) +
                      " MEMBER integer y-dimension " + std::to_string(s.H) + " }\n";
    for (const char* side : {"bottom", "left", "right", "top"})
      col += std::string("  MEMBER integer media-") + side + "-margin " + m + "\n";
    col += "}";
    cols += (cols.empty() ? "" : ",") + col;
    if (std::string(s.Pwg) == p.DefaultMedia) ready = col;
  }
  const std::string dpi = std::to_string(p.Dpi) + "dpi";
  return "ATTR keyword media-supported " + media + "\nATTR keyword media-default \"" + p.DefaultMedia +
         "\"\nATTR keyword media-ready \"" + p.DefaultMedia + "\"\n" +
         "ATTR integer media-bottom-margin-supported " + m + "\nATTR integer media-left-margin-supported " + m +
         "\nATTR integer media-right-margin-supported " + m + "\nATTR integer media-top-margin-supported " + m +
         "\nATTR collection media-size-supported " + sizes + "\nATTR collection media-col-database " + cols + "\nATTR collection media-col-ready " + ready +
         "\nATTR resolution printer-resolution-default " + dpi + "\nATTR resolution printer-resolution-supported " +
         dpi + "\nATTR resolution pwg-raster-document-resolution-supported " + dpi +
         "\nATTR keyword pwg-raster-document-type-supported black_1,sgray_8"
         "\nATTR keyword print-color-mode-supported monochrome\nATTR keyword print-color-mode-default monochrome"
         "\nATTR boolean color-supported false\nATTR text printer-make-and-model \"" +
         p.Model + "\"\n";
}

TCupsServer* g_server = nullptr;
TIppEvePrinter* g_printers[2] = {};
std::string Report;

// A driverless queue's PPD reaches the server's folder only after
// `lpadmin -m everywhere` has returned (seen: not there at once in each of
// four tries; one given with -P is there), and until then the queue has no
// sizes: the tests go on once the PPD names the default size.
void AwaitPpd(const std::string& queue, const std::string& defaultSize) {
  const fs::path ppd = g_server->Dir / "root/ppd" / (queue + ".ppd");
  const std::string want = "\n*DefaultPageSize: " + defaultSize + "\n";
  std::string made;
  for (int i = 0; i < 1200 && (made = Slurp(ppd)).find(want) == std::string::npos; ++i)  // 120 s: a guard only
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_NE(made.find(want), std::string::npos) << queue << "'s PPD does not name its default " << defaultSize
                                                << ":\n" << made;
}

class Driverless : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static TPrivateDnsSd dns;
    static TCupsServer server;
    static TIppEvePrinter printers[2];
    if (!fs::exists("/usr/sbin/ippeveprinter")) Skip("ippeveprinter (cups-ipp-utils) is not installed");
    if (!server.Prepare("driverless")) Skip("no cupsd or sample drivers here");
    if (!dns.Start(server.Dir / "dnssd")) Skip("no private DNS-SD daemon: " + dns.Why);
    // The documents stay in the spool, for the one-bit pages' check.
    std::string conf = Slurp(server.Dir / "cupsd.conf");
    conf.replace(conf.find("PreserveJobFiles No"), 19, "PreserveJobFiles Yes");
    Put(server.Dir / "cupsd.conf", conf);
    if (!server.Start()) Skip("no private cupsd can start here");
    g_server = &server;
    for (int i = 0; i < 2; ++i) {
      const TPrinterKind& p = kPrinters[i];
      // Of this process: test programs running at once keep apart.
      const std::string service = std::string(p.Model) + " " + std::to_string(getpid());
      ASSERT_TRUE(printers[i].Start(service, server.Dir / p.Queue, Attributes(p))) << Slurp(printers[i].Dir / "log");
      g_printers[i] = &printers[i];
      ASSERT_NO_FATAL_FAILURE(MakeQueue(p, printers[i]));
      ASSERT_EQ(Shell(std::string("cupsenable ") + p.Queue), 0);
      ASSERT_EQ(Shell(std::string("cupsaccept ") + p.Queue), 0);
    }
  }
  static void TearDownTestSuite() {
    for (TIppEvePrinter* p : g_printers)
      if (p) p->Stop();
    if (g_server) g_server->Stop();
    if (!Report.empty()) std::fprintf(stderr, "%s", Report.c_str());
  }
  // The driverless queue made from the printer's answers (lpadmin asks it
  // for them).
  static void MakeQueue(const TPrinterKind& p, const TIppEvePrinter& printer) {
    const std::string out = Output("lpadmin -p " + std::string(p.Queue) + " -E -v " + printer.Uri() +
                                   " -m everywhere 2>&1; echo \"exit $?\"");
    ASSERT_NE(out.find("exit 0\n"), std::string::npos) << out;
    AwaitPpd(p.Queue, p.DefaultPpd);
  }
  [[noreturn]] static void Skip(const std::string& why) {
    std::fprintf(stderr, "SKIP: %s\n", why.c_str());
    std::exit(77);
  }
};

// The main window with the label file and the members' table beside it.
struct TSetup {
  TMainWindow w;
  TQtPrinter printer;
  TPrinterOverride use{printer};
  TModals modals;
  std::string Shown;  // what the print dialog said of the printer
  TSetup(const std::string& queue, const std::string& label) {
    EXPECT_TRUE(printer.SetPrinterName(queue)) << queue;
    fs::create_directory(w.program.folder.Path() / "data");
    fs::copy_file(SourceDir() / "samples/data/members.dbf", w.program.folder.Path() / "data/members.dbf");
    const fs::path file = w.program.folder.Path() / (queue + ".tag");
    Put(file, Utf8ToGbk(label));
    w.f.FileName = Utf8ToGbk(file.string());
    w.f.OpenLabelFile(w.f.FileName);
    w.program.ui.Messages.clear();
  }
  void Print(int pages) {
    modals.On(FrmPrintDlg, [&](QDialog&) {
      Shown = GbkToUtf8(FromQ(FrmPrintDlg->LPrinter->text()));
      FrmPrintDlg->CB->setChecked(false);
      FrmPrintDlg->CSPages->SetValue(pages);
      FrmPrintDlg->CBCut->setChecked(false);
      FrmPrintDlg->Button1->click();
    });
    w.f.TBPrint->click();
  }
};

// The newest document the server keeps (the PDF file the program sent).
fs::path NewestSpooled() {
  fs::path newest;
  std::error_code ec;
  for (const auto& f : fs::directory_iterator(g_server->Dir / "spool", ec)) {
    const std::string n = f.path().filename().string();
    if (n.size() > 1 && n[0] == 'd' && (newest.empty() || n > newest.filename().string())) newest = f.path();
  }
  return newest;
}

// The pictures of a PDF document as pdfimages lists them: bits per
// component of each, by page.
std::vector<std::pair<int, int>> PdfImages(const fs::path& pdf) {
  std::vector<std::pair<int, int>> images;
  std::istringstream lines(Output("pdfimages -list " + pdf.string() + " 2>/dev/null"));
  std::string line;
  for (int n = 0; std::getline(lines, line); ++n) {
    if (n < 2) continue;  // the heading and its rule
    std::istringstream f(line);
    int page = 0, num = 0, w = 0, h = 0, bpc = 0;
    std::string type, color, comp;
    if (f >> page >> num >> type >> w >> h >> color >> comp >> bpc) images.emplace_back(page, bpc);
  }
  return images;
}

// The documents a printer kept, once there are n (up to 120 s: a guard only).
std::vector<fs::path> AwaitDocuments(const TIppEvePrinter& p, size_t n) {
  for (int i = 0; i < 1200 && p.Documents().size() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return p.Documents();
}

}  // namespace

// The queues as CUPS made them: the borderless one's PPD names a default
// size it does not list, and neither queue knows its printer's model. The
// program takes the printer's own default media and model all the same.
TEST_F(Driverless, QueuesTakeThePrintersOwnDefaultMediaAndName) {
  const std::string ppd = Slurp(g_server->Dir / "root/ppd/lp203.ppd");
  ASSERT_NE(ppd.find("*DefaultPageSize: 4x6\n"), std::string::npos) << "the case: a default that names no size\n"
                                                                   << ppd;
  ASSERT_EQ(ppd.find("*PageSize 4x6:"), std::string::npos);
  ASSERT_NE(ppd.find("*PageSize 4x6.Borderless:"), std::string::npos);
  for (const TPrinterKind& p : kPrinters) {
    SCOPED_TRACE(p.Queue);
    TQtPrinter printer;
    ASSERT_TRUE(printer.SetPrinterName(p.Queue));
    EXPECT_EQ(printer.DpiX(), p.Dpi);
    const double margins = 2 * p.Margin / 100.0;
    EXPECT_NEAR(printer.PageWidthMM(), p.DefaultW - margins, 0.2) << "the printer's default media, not A4";
    EXPECT_NEAR(printer.PageHeightMM(), p.DefaultH - margins, 0.2);
    EXPECT_EQ(GbkToUtf8(printer.Destination()), std::string(p.Queue) + "（" + p.Model + "）");
    // The set-up dialog's printer list names the printer's own model; it
    // offers the sizes the queue's PPD lists, by the PPD's words, the
    // printer's default chosen; another one chosen there is the page's.
    TPrinterSetupForm dlg(printer, nullptr);
    auto* type = dlg.findChild<QLabel*>(QStringLiteral("type"));
    auto* papers = dlg.findChild<QComboBox*>(QStringLiteral("paperSize"));
    ASSERT_TRUE(type && papers);
    EXPECT_EQ(type->text().toStdString(), p.Model);
    const std::string own = Slurp(g_server->Dir / "root/ppd" / (std::string(p.Queue) + ".ppd"));
    std::vector<std::string> listed;  // "*PageSize key/words: ...", or without the words
    for (size_t at = own.find("\n*PageSize "); at != std::string::npos; at = own.find("\n*PageSize ", at + 1)) {
      const size_t key = at + 11, slash = own.find('/', key), colon = own.find(':', key);
      listed.push_back(slash < colon ? own.substr(slash + 1, colon - slash - 1) : own.substr(key, colon - key));
    }
    ASSERT_EQ(papers->count(), static_cast<int>(listed.size()));
    for (int i = 0; i < papers->count(); ++i) EXPECT_EQ(papers->itemText(i).toStdString(), listed[i]);
    const int other = (papers->currentIndex() + 1) % papers->count();
    TPrinterSetupData chosen = dlg.Chosen();
    chosen.Paper = other;
    printer.Apply(chosen);
    EXPECT_EQ(printer.SetupNow().Paper, other);
    EXPECT_NE(std::lround(printer.PageWidthMM() * 10), std::lround((p.DefaultW - margins) * 10)) << listed[other];
  }
}

// Every listed size and the default on both printers: two records, one
// label a page, each label made to the printable area.
TEST_F(Driverless, LabelsOnTheDefaultAndEachListedSize) {
  struct Case {
    int Printer;
    const TSize* Size;  // nullptr: the queue's default
    const char* Why;
  };
  const Case cases[] = {
      {0, nullptr, "203 dpi borderless, its default (4 x 6 in, which the server does not report)"},
      {0, &kSizes[0], "203 dpi borderless, 4 x 6 in chosen"},
      {0, &kSizes[1], "203 dpi borderless, 60 x 40 mm chosen"},
      {1, nullptr, "300 dpi with 1 mm margins, its default (60 x 40 mm)"},
      {1, &kSizes[0], "300 dpi with 1 mm margins, 4 x 6 in chosen"},
      {1, &kSizes[1], "300 dpi with 1 mm margins, 60 x 40 mm chosen"},
  };
  for (const Case& c : cases) {
    const TPrinterKind& p = kPrinters[c.Printer];
    const TIppEvePrinter& device = *g_printers[c.Printer];
    SCOPED_TRACE(c.Why);
    const double paperW = c.Size ? c.Size->W / 100.0 : p.DefaultW, paperH = c.Size ? c.Size->H / 100.0 : p.DefaultH;
    // The label fills the printable area the queue gives the program.
    double w = 0, h = 0;
    {
      TQtPrinter probe;
      ASSERT_TRUE(probe.SetPrinterName(p.Queue));
      if (c.Size) probe.SetPaperSizeMM(paperW, paperH);
      w = std::floor(probe.PageWidthMM() * 10) / 10, h = std::floor(probe.PageHeightMM() * 10) / 10;
    }
    const std::string label = LabelFile(w, h, 0, 0, 1, 1, 0, 0, 0, Px96(w) - 5, Px96(h) - 5, 30, 12, 1);
    TSetup s(p.Queue, label);
    if (c.Size) s.printer.SetPaperSizeMM(paperW, paperH);
    const std::vector<std::string> codes = Codes(s.w.f, 2);
    ASSERT_EQ(codes.size(), 2u);
    const size_t before = device.Documents().size();
    s.Print(2);
    for (const auto& msg : s.w.program.ui.Messages) ADD_FAILURE() << GbkToUtf8(msg.Text);
    EXPECT_EQ(s.Shown, std::string("打印机：") + p.Queue + "（" + p.Model + "）") << "the dialog names the printer";
    // The document went to CUPS with each page one picture of one bit a dot
    // (the queues are monochrome).
    const fs::path sent = NewestSpooled();
    ASSERT_FALSE(sent.empty());
    const auto images = PdfImages(sent);
    ASSERT_EQ(images.size(), 2u) << Output("pdfimages -list " + sent.string());
    for (size_t i = 0; i < images.size(); ++i) {
      EXPECT_EQ(images[i].first, static_cast<int>(i) + 1);
      EXPECT_EQ(images[i].second, 1) << "bits per dot";
    }
    const double kbPerLabel = fs::file_size(sent) / 1024.0 / 2;
    const std::vector<fs::path> docs = AwaitDocuments(device, before + 1);
    ASSERT_EQ(docs.size(), before + 1) << Slurp(g_server->Dir / "logs/error_log").substr(0, 4000);
    EXPECT_EQ(docs.back().extension(), ".urf");
    std::vector<int> dpis;
    const std::vector<TDots> pages = DecodeUrf(Slurp(docs.back()), &dpis);
    ASSERT_EQ(pages.size(), 2u) << "one page per record";
    // Where the program puts the label on its printable area.
    const TBox want = IdealInk(s.w.f, p.Dpi, s.printer.PageWidth(), s.printer.PageHeight());
    ASSERT_FALSE(want.Empty());
    const int ox = s.printer.PhysicalOffsetX(), oy = s.printer.PhysicalOffsetY();
    // The printable corner: the printer's margin, on the next whole dot of
    // the margin as Qt gives it (in whole points: 1 mm, 2.83 pt, as 3 pt).
    EXPECT_GE(ox * kMMPerInch / p.Dpi, p.Margin / 100.0 - 1e-9) << "the printable corner";
    EXPECT_LE(ox * kMMPerInch / p.Dpi, p.Margin / 100.0 + 0.15) << "the printable corner";
    EXPECT_EQ(ox, oy);
    const double dot = kMMPerInch / p.Dpi;
    TPlacement placement;
    for (size_t i = 0; i < pages.size(); ++i) {
      SCOPED_TRACE("label " + std::to_string(i + 1));
      const TDots& page = pages[i];
      EXPECT_EQ(dpis[i], p.Dpi);
      // The whole media, as listed.
      EXPECT_NEAR(page.W * dot, paperW, 1.5 * dot);
      EXPECT_NEAR(page.H * dot, paperH, 1.5 * dot);
      const TBox ink = InkBox(page, {0, 0, page.W - 1, page.H - 1});
      ASSERT_FALSE(ink.Empty());
      placement.Check(ink, ox, oy, want, dot);
      const TRead r = ReadBarcode(page, InkBox(page, {ink.L + 6, ink.T + 6, ink.R - 6, ink.B - 6}));
      EXPECT_EQ(r.ZXing, codes[i]);
      EXPECT_EQ(r.Zbar, codes[i]);
    }
    char line[220];
    std::snprintf(line, sizeof line,
                  "%s %d dpi, media %.1f x %.1f mm%s: offset %+.2f mm across, %+.2f mm down; %.2f KB a label sent\n",
                  p.Queue, p.Dpi, paperW, paperH, c.Size ? "" : " (default)", placement.WorstX, placement.WorstY,
                  kbPerLabel);
    Report += line;
  }
}

// A driverless queue whose printer takes the connection and never answers
// (its queue made from the printer's PPD while it answered). The questions
// about the queue (its media, its printer's model, its resolution and
// colour) are never asked on the window's thread and end with what CUPS
// knows; start-up with it as the default queue, choosing it and printing on
// it go on with the queue's PPD sizes and its own name.
TEST_F(Driverless, APrinterThatNeverAnswersStopsNothing) {
  TSilentPrinter silent;
  ASSERT_TRUE(silent.Start());
  const fs::path ppd = g_server->Dir / "silent.ppd";
  fs::copy_file(g_server->Dir / "root/ppd/lp203.ppd", ppd, fs::copy_options::overwrite_existing);
  ASSERT_EQ(Shell("lpadmin -p silent -E -v ipp://127.0.0.1:" + std::to_string(silent.Port) + "/ipp/print -P " +
                  ppd.string()),
            0);
  ASSERT_EQ(Shell("cupsenable silent"), 0);
  ASSERT_EQ(Shell("cupsaccept silent"), 0);
  ASSERT_EQ(Shell("lpadmin -d silent"), 0);
  const std::string label = LabelFile(50, 30, 0, 0, 1, 1, 0, 0, 0, Px96(50) - 5, Px96(30) - 5, 30, 12, 1);
  TSetup s("lp203", label);
  s.Print(1);  // the dialogs made once
  TWorkWatch work;
  THeartbeat beat;
  EXPECT_TRUE(CupsDefaultMedia("silent").empty()) << "the PPD's default names no size, and the printer is silent";
  EXPECT_EQ(CupsPrinterModel("silent"), "") << "the generic model names no printer";
  EXPECT_EQ(GbkToUtf8(CupsQueueTitle("silent")), "silent");
  EXPECT_EQ(CupsQueueResolution("silent"), 203);
  EXPECT_FALSE(CupsQueueColour("silent"));
  beat.Finish();
  const double asking = beat.Longest;
  const std::string askedWhere = beat.Where;
  EXPECT_EQ(work.Exchanges(), 0) << "asked on the window's thread";
  EXPECT_GE(silent.Accepted, 1) << "the printer was asked";

  beat.Restart();
  {
    TQtPrinter startup;  // start-up's printer, on the default queue
    EXPECT_EQ(startup.PrinterName(), "silent");
    EXPECT_GT(startup.PageWidth(), 0) << "a page of the queue's own sizes";
  }
  EXPECT_TRUE(s.printer.SetPrinterName("silent"));
  EXPECT_EQ(GbkToUtf8(s.printer.Destination()), "silent");
  const int before = s.w.f.PrintStatus ? s.w.f.PrintStatus->Count() : 0;
  s.Print(1);
  beat.Finish();
  EXPECT_EQ(work.Exchanges(), 0) << "asked on the window's thread, from start-up to the job held";
  for (const auto& msg : s.w.program.ui.Messages) ADD_FAILURE() << GbkToUtf8(msg.Text);
  EXPECT_EQ(s.Shown, "打印机：silent") << "the queue by its own name";
  ASSERT_NE(s.w.f.PrintStatus, nullptr);
  EXPECT_EQ(s.w.f.PrintStatus->Count(), before + 1) << "CUPS holds the job";
  char line[200];
  std::snprintf(line, sizeof line,
                "silent driverless printer: longest stop of the window %.1f ms asking (%s), %.1f ms from start-up "
                "to the job held\n",
                asking, askedWhere.c_str(), beat.Longest);
  Report += line;
  Shell("cancel -a silent");
  Shell("lpadmin -x silent");
}
