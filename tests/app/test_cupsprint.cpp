// Printing through a real CUPS: a private cupsd of the test's own (its own
// configuration, spool and logs under the build tree, a free 127.0.0.1 port,
// stopped by its pid) with queues made from CUPS's sample drivers, ZPL at
// 203 dpi, DYMO at 300 dpi and PostScript at 600 dpi, and a backend that keeps
// what each driver sends. The main window prints through its own print
// command; the test decodes the driver's bytes into dots (ZPL graphics,
// DYMO raster rows, PostScript through ghostscript) and checks where the
// labels are, the dots of their bars, that ZXing and zbar read every label's
// record in order, and the job's title. Jobs the queue refuses and a page
// range without pages are told in Chinese, and the table stays at the first
// record not printed. A server
// started after a job went into a PDF file takes the next job.
#include "cupsprint/dots.h"  // first: zbar's header before Qt's
#include "cupsprint/labelfile.h"


#include <cmath>
#include <functional>

#include <QTest>

#include "app/Printdlg.h"
#include "app/Printstatus.h"
#include "formhelpers.h"
#include "platform/print/printer.h"

using namespace formtest;
using namespace cupstest;

namespace {

constexpr double kMMPerInch = 25.4;

TCupsServer* g_server = nullptr;

struct TQueueCase {
  const char* Queue;
  const char* Why;
  int Dpi;
  double W, H;   // the label, millimetres; 0: the queue's default media
  int Orient;    // 0 portrait, 1 landscape
  double Magnify;  // of the EAN-13's modules (1: 0.33 mm)
  bool Read;       // the bars are checked and read back (see the cases)
};

struct TMeasure {
  double OffsetX = 0, OffsetY = 0;  // mm, largest of the labels
  int Narrowest = 0;
};

std::string Report;  // the offsets and narrowest elements, printed at the end

// The jobs the backend has kept, newest last.
std::vector<int> JobIds() {
  std::vector<int> ids;
  for (const auto& f : fs::directory_iterator(g_server->Jobs())) {
    const std::string n = f.path().filename().string();
    if (n.rfind("job-", 0) == 0 && f.path().extension() == ".data") ids.push_back(std::stoi(n.substr(4)));
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

class CupsPrint : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static TCupsServer server;
    if (!server.Prepare() || !server.Start()) {
      std::fprintf(stderr, "SKIP: no private cupsd can start here\n");
      std::exit(77);
    }
    g_server = &server;
    ASSERT_TRUE(server.MakeQueues()) << Slurp(server.Dir / "logs/error_log");
  }
  static void TearDownTestSuite() {
    if (g_server) g_server->Stop();
    if (!Report.empty()) std::fprintf(stderr, "%s", Report.c_str());
  }

  // The main window with the label file and the members' table beside it.
  struct TSetup {
    TMainWindow w;
    TQtPrinter printer;
    TPrinterOverride use{printer};
    TModals modals;
    explicit TSetup(const std::string& queue, const std::string& label, const std::string& fileName) {
      EXPECT_TRUE(printer.SetPrinterName(queue)) << queue;
      fs::create_directory(w.program.folder.Path() / "data");
      fs::copy_file(SourceDir() / "samples/data/members.dbf", w.program.folder.Path() / "data/members.dbf");
      const fs::path file = w.program.folder.Path() / fileName;
      Put(file, Utf8ToGbk(label));
      w.f.FileName = Utf8ToGbk(file.string());
      w.f.OpenLabelFile(w.f.FileName);
      w.program.ui.Messages.clear();
    }
    // Prints pages through the print dialog; the ids of the jobs the print
    // status follows since, once the server says they ended (by what the
    // program was told, not by what else reaches the backend's folder).
    std::vector<int> Print(int pages, bool separate = false) {
      TFrmPrintStatus* status = w.f.PrintStatus;
      const int before = status ? status->Count() : 0;
      modals.On(FrmPrintDlg, [&](QDialog&) {
        FrmPrintDlg->CB->setChecked(separate);
        FrmPrintDlg->CSPages->SetValue(pages);
        FrmPrintDlg->CBCut->setChecked(false);
        FrmPrintDlg->Button1->click();
      });
      w.f.TBPrint->click();
      std::vector<int> added;
      status = w.f.PrintStatus;
      for (int i = before; status && i < status->Count(); ++i) {
        const int id = status->IdAt(i);
        EXPECT_TRUE(QTest::qWaitFor([&] { return status->Job(id)->Ended(); }, 60000)) << "job " << id;
        EXPECT_EQ(status->Job(id)->Phase(), TJobPhase::Completed) << GbkToUtf8(status->Job(id)->Told());
        added.push_back(id);
      }
      return added;
    }
  };
};

// rows: the printable length of the roll in dots, which the DYMO stream
// leaves to the label's end after its last inked row.
std::vector<TDots> Decode(const std::string& queue, int id, int dpi, const fs::path& work, int rows) {
  const fs::path data = g_server->Jobs() / ("job-" + std::to_string(id) + ".data");
  if (queue == "dymo") {
    std::vector<TDots> pages = DecodeDymo(Slurp(data));
    for (TDots& p : pages)
      if (p.H < rows) p.Px.resize(static_cast<size_t>(p.W) * (p.H = rows), 0);
    return pages;
  }
  if (queue == "ps600") return DecodePostScript(data, dpi, work);
  return DecodeZpl(Slurp(data));
}

}  // namespace

// A label made to the media, one per page, bound to the members: every
// label in its place, nothing cut, whole-dot bars, read back in order.
TEST_F(CupsPrint, LabelsOfTheMediasSizeOnEachQueue) {
  const TQueueCase cases[] = {
      {"zebra", "ZPL at 203 dpi, 4 x 6 in", 203, 101.6, 152.4, 0, 1, true},
      {"zebra", "ZPL at 203 dpi, a custom 60 x 40 mm label", 203, 60, 40, 0, 1, true},
      {"dymo", "DYMO at 300 dpi: its printable area inside the media; the code made to fit", 300, 0, 0, 0, 0.7,
       true},
      {"dymo", "DYMO at 300 dpi, the label across the media", 300, 0, 0, 1, 1, true},
  };
  for (const TQueueCase& c : cases) {
    SCOPED_TRACE(std::string(c.Queue) + ": " + c.Why);
    // The label fills the printable area the queue gives the program.
    double w = c.W, h = c.H;
    {
      TQtPrinter probe;
      ASSERT_TRUE(probe.SetPrinterName(c.Queue));
      if (c.Orient == 1) probe.SetOrientation(TPrinterOrientation::poLandscape);
      EXPECT_EQ(probe.DpiX(), c.Dpi);
      if (w > 0 && std::abs(w - 101.6) > 0.1) probe.SetPaperSizeMM(w, h);
      if (w == 0) w = std::floor(probe.PageWidthMM() * 10) / 10, h = std::floor(probe.PageHeightMM() * 10) / 10;
      EXPECT_NEAR(probe.PageWidthMM(), w, 0.2);  // the queue's default media from the start
      EXPECT_NEAR(probe.PageHeightMM(), h, 0.2);
    }
    const int fr = Px96(w) - 5, fb = Px96(h) - 5;
    const std::string label = LabelFile(w, h, 0, 0, 1, 1, 0, 0, c.Orient, fr, fb, c.Magnify < 1 ? 12 : 40, 12, c.Magnify);
    TSetup s(c.Queue, label, std::string(c.Queue) + ".tag");
    if (std::abs(c.W - 101.6) > 0.1 && c.W > 0) s.printer.SetPaperSizeMM(c.W, c.H);
    const std::vector<std::string> codes = Codes(s.w.f, 5);
    ASSERT_EQ(codes.size(), 5u);
    const std::vector<int> jobs = s.Print(5);
    ASSERT_EQ(jobs.size(), 1u) << (s.w.program.ui.Messages.empty() ? "" : GbkToUtf8(s.w.program.ui.Messages[0].Text));
    for (const auto& msg : s.w.program.ui.Messages) ADD_FAILURE() << GbkToUtf8(msg.Text);
    EXPECT_EQ(Slurp(g_server->Jobs() / ("job-" + std::to_string(jobs[0]) + ".title")), std::string(c.Queue) + ".tag");
    EXPECT_EQ(s.w.f.Paper->Table->RecNo(), 6);  // after the five printed
    TTempDir work;
    const double lengthMM = c.Orient == 1 ? s.printer.PageWidthMM() : s.printer.PageHeightMM();
    const std::vector<TDots> pages =
        Decode(c.Queue, jobs[0], c.Dpi, work.Path(), static_cast<int>(std::lround(lengthMM * c.Dpi / kMMPerInch)));
    ASSERT_EQ(pages.size(), 5u);
    const double dot = kMMPerInch / c.Dpi;
    // Where the program puts the label: the same label drawn at the queue's
    // resolution on a perfect page of the printable area.
    TBitmapPrinter ideal(c.Dpi, s.printer.PageWidth(), s.printer.PageHeight());
    TBox want;
    {
      TPrinterOverride useIdeal(ideal);
      s.w.f.Paper->Print(1, false);
      s.w.f.Paper->Table->SetRecNo(6);
      ASSERT_EQ(ideal.Pages.size(), 1u);
      const TDots d = DotsOf(ideal.Pages[0]);
      want = InkBox(d, {0, 0, d.W - 1, d.H - 1});
      ASSERT_FALSE(want.Empty());
    }
    if (getenv("QUILLO_DUMP")) {
      for (size_t i = 0; i < pages.size(); ++i) {
        std::string pbm = "P1\n" + std::to_string(pages[i].W) + " " + std::to_string(pages[i].H) + "\n";
        for (uint8_t v : pages[i].Px) pbm += v ? "1 " : "0 ";
        Put(std::string(getenv("QUILLO_DUMP")) + "/" + c.Queue + std::to_string(c.Orient) + "-" + std::to_string(i) + ".pbm", pbm);
      }
    }
    TMeasure m;
    m.Narrowest = INT32_MAX;
    for (size_t i = 0; i < pages.size(); ++i) {
      SCOPED_TRACE("label " + std::to_string(i + 1));
      // A landscape label comes off the roll turned a quarter counter-
      // clockwise (its top along the roll's left edge): turned back.
      const TDots p = c.Orient == 1 ? Unturned(pages[i]) : pages[i];
      const TBox ink = InkBox(p, {0, 0, p.W - 1, p.H - 1});
      ASSERT_FALSE(ink.Empty());
      const double ox = (ink.L - want.L) * dot, oy = (ink.T - want.T) * dot;
      const int ww = want.R - want.L, wh = want.B - want.T;
      m.OffsetX = std::abs(ox) > std::abs(m.OffsetX) ? ox : m.OffsetX;
      m.OffsetY = std::abs(oy) > std::abs(m.OffsetY) ? oy : m.OffsetY;
      EXPECT_NEAR(ox, 0, 0.5);
      EXPECT_NEAR(oy, 0, 0.5);
      // The frame is the ink's extent: nothing cut.
      EXPECT_NEAR((ink.R - ink.L) * dot, ww * dot, 0.5) << "nothing cut across";
      EXPECT_NEAR((ink.B - ink.T) * dot, wh * dot, 0.5) << "nothing cut down";
      // The barcode inside the frame.
      const TBox inner{ink.L + 6, ink.T + 6, ink.R - 6, ink.B - 6};
      const TRead r = ReadBarcode(p, InkBox(p, inner));
      if (c.Read) {
        EXPECT_EQ(r.ZXing, codes[i]);
        EXPECT_EQ(r.Zbar, codes[i]);
      }
      const int row = r.Row >= 0 ? r.Row : (InkBox(p, inner).T + InkBox(p, inner).B) / 3;
      const std::vector<int> measured = Runs(p, InkBox(p, inner), row);
      if (!measured.empty()) m.Narrowest = std::min(m.Narrowest, *std::min_element(measured.begin(), measured.end()));
      if (c.Read && r.Row >= 0) {
        const std::vector<int> runs = Runs(p, InkBox(p, inner), r.Row);
        ASSERT_EQ(runs.size(), 59u);  // EAN-13: 30 bars, 29 spaces
        const int module = *std::min_element(runs.begin(), runs.end());
        m.Narrowest = std::min(m.Narrowest, module);
        EXPECT_GE(module, 2) << "EAN-13 at its nominal 2.6 or more dots";
        for (int run : runs) EXPECT_EQ(run % module, 0) << "each element a whole number of modules";
      }
    }
    char line[200];
    std::snprintf(line, sizeof line,
                  "queue %-6s %d dpi, label %.1f x %.1f mm %s: offset %+.2f mm across, %+.2f mm down; "
                  "narrowest element %d dots\n",
                  c.Queue, c.Dpi, w, h, c.Orient ? "landscape" : "portrait ", m.OffsetX, m.OffsetY,
                  m.Narrowest == INT32_MAX ? 0 : m.Narrowest);
    Report += line;
  }
}

// Code 39 at its default magnification (2: a 0.22 mm narrow element, 1.76
// dots) on the 203 dpi queue: read back by
// both readers, its narrowest element measured and reported.
TEST_F(CupsPrint, Code39OnTheZplQueue) {
  const std::string label = LabelFile(101.6, 152.4, 0, 0, 1, 1, 0, 0, 0, Px96(101.6) - 5, Px96(152.4) - 5, 40, 12, 2,
                                      "三九码", "CODE");
  TSetup s("zebra", label, "code39.tag");
  const std::vector<std::string> codes = Codes(s.w.f, 2);
  const std::vector<int> jobs = s.Print(2);
  ASSERT_EQ(jobs.size(), 1u);
  TTempDir work;
  const std::vector<TDots> pages = Decode("zebra", jobs[0], 203, work.Path(), 0);
  ASSERT_EQ(pages.size(), 2u);
  int narrowest = INT32_MAX;
  for (size_t i = 0; i < pages.size(); ++i) {
    const TDots& p = pages[i];
    const TBox ink = InkBox(p, {0, 0, p.W - 1, p.H - 1});
    const TBox inner = InkBox(p, {ink.L + 6, ink.T + 6, ink.R - 6, ink.B - 6});
    const TRead r = ReadBarcode(p, inner);
    EXPECT_EQ(r.ZXing, codes[i]);
    EXPECT_EQ(r.Zbar, codes[i]);
    if (r.Row < 0) continue;
    const std::vector<int> runs = Runs(p, inner, r.Row);
    ASSERT_FALSE(runs.empty());
    narrowest = std::min(narrowest, *std::min_element(runs.begin(), runs.end()));
  }
  // Where the nominal narrow element is 1.5 dots or more, no element is under 2.
  EXPECT_GE(narrowest, 2);
  Report += "queue zebra  203 dpi, Code 39 at its default magnification: narrowest element " +
            std::to_string(narrowest) + " dots\n";
}

// Jobs the queue does not take: told in Chinese with the printer's name and
// what went wrong, and the bound table back at the first record not printed.
// (What becomes of jobs the server took is the unhappy-road test's.)
TEST_F(CupsPrint, AJobThatDoesNotPrintIsToldAndTheTableStays) {
  struct Case {
    const char* Queue;
    const char* Why;
    const char* Told;  // part of the message (UTF-8)
    std::function<void(TQtPrinter&)> Before, After;
  };
  const Case cases[] = {
      {"zebra", "the queue rejects jobs", "不接受打印作业", [](TQtPrinter&) { Shell("cupsreject zebra"); },
       [](TQtPrinter&) { Shell("cupsaccept zebra"); }},
      {"zebra", "a page range with no page of the job", "页码范围", [](TQtPrinter& p) { p.SetPageRanges("7-9"); },
       [](TQtPrinter& p) { p.SetPageRanges(""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Queue) + ": " + c.Why);
    const std::string label = LabelFile(101.6, 152.4, 0, 0, 1, 1, 0, 0, 0, Px96(101.6) - 5, Px96(152.4) - 5, 40, 12, 1);
    TSetup s(c.Queue, label, "failing.tag");
    s.w.f.Paper->Table->SetRecNo(2);
    if (c.Before) c.Before(s.printer);
    EXPECT_TRUE(s.Print(3).empty()) << "no job for the server";
    std::string all;
    for (const auto& msg : s.w.program.ui.Messages) all += GbkToUtf8(msg.Text) + "\n";
    ASSERT_EQ(s.w.program.ui.Messages.size(), 1u) << all;
    const std::string told = GbkToUtf8(s.w.program.ui.Messages[0].Text);
    EXPECT_NE(told.find(std::string("“") + c.Queue + "”"), std::string::npos) << told;
    EXPECT_NE(told.find(c.Told), std::string::npos) << told;
    EXPECT_NE(told.find("标签没有打印"), std::string::npos) << told;
    EXPECT_EQ(s.w.f.Paper->Table->RecNo(), 2) << "the first record not printed";
    if (c.After) c.After(s.printer);
  }
}

// The office queue at 600 dpi: an A4 sheet of member cards (5 x 2, one
// member each until the table ends), and the card as four colour plates.
TEST_F(CupsPrint, MemberCardsAndColourPlatesOnThePostScriptQueue) {
  constexpr int dpi = 600;
  TSetup s("ps600", "", "membercard.tag");
  fs::copy_file(SourceDir() / "samples/membercard.tag", s.w.program.folder.Path() / "membercard.tag",
                fs::copy_options::overwrite_existing);
  s.w.f.OpenLabelFile(s.w.f.FileName);
  s.w.program.ui.Messages.clear();
  TBarDesign& d = *s.w.f.Paper;
  ASSERT_TRUE(d.TableValid());
  EXPECT_EQ(s.printer.DpiX(), dpi);
  EXPECT_NEAR(s.printer.PageWidthMM(), 210 - 2 * 12 * kMMPerInch / 72, 0.1);  // A4 less its printable margins
  const std::vector<std::string> codes = Codes(s.w.f, 10);
  d.Table->First();

  // Where the program puts the sheet: drawn on a perfect page of the
  // printable area.
  TBitmapPrinter ideal(dpi, s.printer.PageWidth(), s.printer.PageHeight());
  {
    TPrinterOverride useIdeal(ideal);
    d.Print(1, false);
    d.Table->First();
  }
  ASSERT_EQ(ideal.Pages.size(), 1u);
  const TDots want = DotsOf(ideal.Pages[0]);

  const std::vector<int> jobs = s.Print(1);
  ASSERT_EQ(jobs.size(), 1u);
  // The sample's fifth row ends 1 mm past this queue's printable area: asked
  // first, and printed as answered (its cards are past the table's end).
  ASSERT_EQ(s.w.program.ui.Messages.size(), 1u);
  EXPECT_EQ(GbkToUtf8(s.w.program.ui.Messages[0].Text).rfind("纸张放不下第5行标签", 0), 0u);
  s.w.program.ui.Messages.clear();
  EXPECT_EQ(Slurp(g_server->Jobs() / ("job-" + std::to_string(jobs[0]) + ".title")), "membercard.tag");
  TTempDir work;
  const std::vector<TDots> pages = Decode("ps600", jobs[0], dpi, work.Path(), 0);
  ASSERT_EQ(pages.size(), 1u);
  const TDots& p = pages[0];
  const int ox = s.printer.PhysicalOffsetX(), oy = s.printer.PhysicalOffsetY();
  const double dot = kMMPerInch / dpi;
  TPlacement placement;
  int read = 0;
  // Each card of the sheet: its ink where the ideal page has it, and its
  // member's code read back, in order.
  for (int r = 0; r < d.TagRows; ++r)
    for (int c = 0; c < d.TagCols; ++c) {
      const int n = r * d.TagCols + c;
      SCOPED_TRACE("card " + std::to_string(n + 1));
      const TBox cell{static_cast<int>(d.TagLeftAt(c) / dot) - 4, static_cast<int>(d.TagTopAt(r) / dot) - 4,
                      static_cast<int>((d.TagLeftAt(c) + d.TagWidth) / dot) + 4,
                      static_cast<int>((d.TagTopAt(r) + d.TagHeight) / dot) + 4};
      const TBox w = InkBox(want, cell);
      const TBox got = InkBox(p, {cell.L + ox, cell.T + oy, cell.R + ox, cell.B + oy});
      if (n >= static_cast<int>(codes.size())) {
        EXPECT_TRUE(w.Empty() && got.Empty()) << "past the table's end: empty";
        continue;
      }
      ASSERT_FALSE(w.Empty() || got.Empty());
      placement.Check(got, ox, oy, w, dot);
      const TRead code = ReadBarcode(p, got);
      EXPECT_EQ(code.ZXing, codes[n]);
      EXPECT_EQ(code.Zbar, codes[n]);
      read += code.ZXing == codes[n];
    }
  EXPECT_EQ(read, static_cast<int>(codes.size()));
  char line[200];
  std::snprintf(line, sizeof line,
                "queue ps600  600 dpi, A4 sheet of member cards: offset %+.2f mm across, %+.2f mm down\n",
                placement.WorstX, placement.WorstY);
  Report += line;

  // Colour separation: one page per plate, each with the card's plate on it.
  const std::vector<int> plates = s.Print(1, true);
  ASSERT_EQ(plates.size(), 1u);
  for (const auto& msg : s.w.program.ui.Messages) ADD_FAILURE() << GbkToUtf8(msg.Text);
  TTempDir work2;
  const std::vector<TDots> plated = Decode("ps600", plates[0], 150, work2.Path(), 0);
  ASSERT_EQ(plated.size(), 4u);
  for (const TDots& plate : plated) EXPECT_FALSE(InkBox(plate, {0, 0, plate.W - 1, plate.H - 1}).Empty());
}

// A print server started after a job went into a PDF file for want of a
// printer: the next print goes to its default queue, no file asked for.
TEST_F(CupsPrint, AServerStartedAfterAPdfJobTakesTheNextJob) {
  ASSERT_EQ(Shell("lpadmin -d zebra"), 0);
  g_server->Stop();
  TMainWindow w;
  TQtPrinter printer;
  TPrinterOverride use(printer);
  TModals modals;
  ASSERT_TRUE(printer.PrintsToFile()) << "no server: the PDF file";
  fs::create_directory(w.program.folder.Path() / "data");
  fs::copy_file(SourceDir() / "samples/data/members.dbf", w.program.folder.Path() / "data/members.dbf");
  const fs::path file = w.program.folder.Path() / "later.tag";
  Put(file, Utf8ToGbk(LabelFile(101.6, 152.4, 0, 0, 1, 1, 0, 0, 0, Px96(101.6) - 5, Px96(152.4) - 5, 40, 12, 1)));
  w.f.FileName = Utf8ToGbk(file.string());
  w.f.OpenLabelFile(w.f.FileName);
  const fs::path pdf = w.program.folder.Path() / "first.pdf";
  int dialogs = 0;
  UiHooks().FileDialog = [&](TFileDialog& d) {
    ++dialogs;
    d.FileName = Utf8ToGbk(pdf.string());
    return true;
  };
  modals.On(FrmPrintDlg, [&](QDialog&) {
    FrmPrintDlg->CB->setChecked(false);
    FrmPrintDlg->CSPages->SetValue(1);
    FrmPrintDlg->CBCut->setChecked(false);
    FrmPrintDlg->Button1->click();
  });
  w.program.ui.Messages.clear();
  w.f.TBPrint->click();
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(fs::exists(pdf));
  ASSERT_EQ(w.program.ui.Messages.size(), 1u);
  EXPECT_EQ(GbkToUtf8(w.program.ui.Messages[0].Text).rfind("已打印到文件", 0), 0u);

  ASSERT_TRUE(g_server->Start());
  // Once the server offers its queues again (up to 120 s: a guard only).
  for (int i = 0; i < 1200 && Shell("lpstat -p zebra") != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(Shell("lpstat -p zebra"), 0);
  w.program.ui.Messages.clear();
  const std::vector<int> before = JobIds();
  w.f.TBPrint->click();
  EXPECT_EQ(dialogs, 1) << "no file asked for";
  for (const auto& msg : w.program.ui.Messages) ADD_FAILURE() << GbkToUtf8(msg.Text);
  EXPECT_FALSE(printer.PrintsToFile());
  EXPECT_EQ(printer.PrinterName(), "zebra");
  ASSERT_TRUE(w.f.PrintStatus && w.f.PrintStatus->Count() == 1) << "the job followed";
  const TJobFollower& job = *w.f.PrintStatus->Job(w.f.PrintStatus->IdAt(0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return job.Ended(); }, 60000));
  EXPECT_EQ(job.Phase(), TJobPhase::Completed) << GbkToUtf8(job.Told());
  EXPECT_EQ(JobIds().size(), before.size() + 1) << "the job on the queue";
}

// A landscape label on portrait DYMO media (2.25 x 4 in, w162h288, at 300
// dpi; printable area 2 pt in from the sides and 14.9 pt, 5.26 mm, from the
// ends), the label as large as the media (101 x 57 mm), so that it runs past
// the printable area's far edges: which corner it starts from shows. CUPS
// turns the landscape page with its left edge along the media's trailing
// end and its top along the media's left edge; the driver sends the rows of
// the printable area from its first row on, behind a label length (ESC L)
// of the whole media. Measured by those rows, each label starts at the
// printable corner, where the page set-up puts it. Padding the rows to the
// label length instead of the printable area's (both margins after the
// rows sent) moves every label by both margins: 10.5 mm across, the figure
// once reported, which is that measurement's, not the placement's.
TEST_F(CupsPrint, LandscapeLabelOnPortraitDymoMediaStartsAtThePrintableCorner) {
  constexpr int dpi = 300;
  const double w = 101, h = 57;
  const std::string label = LabelFile(w, h, 0, 0, 1, 1, 0, 0, 1, Px96(w) - 5, Px96(h) - 5, 40, 12, 1);
  TSetup s("dymo", label, "landscape.tag");
  s.printer.SetPaperSizeMM(2.25 * kMMPerInch, 4 * kMMPerInch);
  s.w.f.Paper->SetPaperOrient(1);
  ASSERT_EQ(s.printer.Orientation(), TPrinterOrientation::poLandscape);
  const double printableLength = s.printer.PageWidthMM();
  EXPECT_NEAR(printableLength, 101.6 - 2 * 14.9 * kMMPerInch / 72, 0.1);
  const std::vector<std::string> codes = Codes(s.w.f, 2);
  const std::vector<int> jobs = s.Print(2);
  ASSERT_EQ(jobs.size(), 1u);
  // The sheet runs past the printable area: asked first, printed as answered.
  s.w.program.ui.Messages.clear();
  const std::string data = Slurp(g_server->Jobs() / ("job-" + std::to_string(jobs[0]) + ".data"));
  const size_t at = data.find("\x1bL");
  ASSERT_NE(at, std::string::npos);
  const int labelRows = static_cast<uint8_t>(data[at + 2]) << 8 | static_cast<uint8_t>(data[at + 3]);
  EXPECT_EQ(labelRows, 4 * dpi) << "the label length: the whole media";
  TTempDir work;
  const int rows = static_cast<int>(std::lround(printableLength * dpi / kMMPerInch));
  const std::vector<TDots> pages = Decode("dymo", jobs[0], dpi, work.Path(), rows);
  ASSERT_EQ(pages.size(), 2u);
  const TBox want = IdealInk(s.w.f, dpi, s.printer.PageWidth(), s.printer.PageHeight());
  ASSERT_FALSE(want.Empty());
  const double dot = kMMPerInch / dpi;
  double across = 0, down = 0, paddedToLabel = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE("label " + std::to_string(i + 1));
    const TDots p = Unturned(pages[i]);
    const TBox ink = InkBox(p, {0, 0, p.W - 1, p.H - 1});
    ASSERT_FALSE(ink.Empty());
    across = (ink.L - want.L) * dot, down = (ink.T - want.T) * dot;
    EXPECT_NEAR(across, 0, 0.5);
    EXPECT_NEAR(down, 0, 0.5);
    EXPECT_NEAR((ink.R - ink.L) * dot, (want.R - want.L) * dot, 0.5) << "the same part cut off";
    // The other reading: the rows padded to the label length.
    paddedToLabel = across + (labelRows - rows) * dot;
    const TRead r = ReadBarcode(p, InkBox(p, {ink.L + 6, ink.T + 6, ink.R - 6, ink.B - 6}));
    EXPECT_EQ(r.ZXing, codes[i]);
    EXPECT_EQ(r.Zbar, codes[i]);
  }
  char line[240];
  std::snprintf(line, sizeof line,
                "queue dymo   300 dpi, 101 x 57 mm label landscape on 2.25 x 4 in: offset %+.2f mm across, %+.2f mm "
                "down (rows padded to the label length: %+.2f mm across)\n",
                across, down, paddedToLabel);
  Report += line;
}

// Two copies of the pages 2 to 3 of five records: the records 2, 3, 2, 3
// come out; the status counts the four pages the server counted, the
// records the job carried are 2 to 3, and the table goes on at record 4.
TEST_F(CupsPrint, CopiesOfAPageRangeAreCountedAndTheTableGoesOnAfterThem) {
  const std::string label = LabelFile(101.6, 152.4, 0, 0, 1, 1, 0, 0, 0, Px96(101.6) - 5, Px96(152.4) - 5, 40, 12, 1);
  TSetup s("zebra", label, "range.tag");
  const std::vector<std::string> codes = Codes(s.w.f, 5);
  ASSERT_EQ(codes.size(), 5u);
  s.printer.SetPageRanges("2-3");
  s.printer.SetCopies(2, true);
  const std::vector<int> ids = s.Print(5);
  s.printer.SetPageRanges("");
  s.printer.SetCopies(1, true);
  ASSERT_EQ(ids.size(), 1u);
  const TJobFollower& job = *s.w.f.PrintStatus->Job(ids[0]);
  EXPECT_EQ(job.PagesSent(), 4);
  EXPECT_EQ(GbkToUtf8(job.Told()), "已打印 4 张。");
  EXPECT_EQ(GbkToUtf8(job.PagesText()), "打印服务已交出 4 / 4 张");
  EXPECT_EQ(s.w.f.Paper->Table->RecNo(), 4) << "the record after the last one printed";
  const std::vector<TDots> pages = DecodeZpl(Slurp(g_server->Jobs() / ("job-" + std::to_string(ids[0]) + ".data")));
  std::vector<std::string> read;
  for (const TDots& page : pages) {
    const TBox ink = InkBox(page, {0, 0, page.W - 1, page.H - 1});
    read.push_back(ink.Empty() ? "" : ReadBarcode(page, InkBox(page, {ink.L + 6, ink.T + 6, ink.R - 6, ink.B - 6})).ZXing);
  }
  EXPECT_EQ(read, (std::vector<std::string>{codes[1], codes[2], codes[1], codes[2]}));
}
