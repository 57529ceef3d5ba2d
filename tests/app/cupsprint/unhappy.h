// Printing on the unhappy road through a real CUPS: a private cupsd of the
// test's own with label queues (CUPS's sample ZPL driver, 203 dpi) on a
// backend of the test's own that slows pages, stops at a label with each of
// CUPS's backend exit codes (once or on every run) after writing half of it,
// and keeps what it took, every run of a job, in the queue's own folder. The
// server is stopped and started while jobs print and while they wait, queues
// are paused, held, rejected, deleted and pointed at a closed port, jobs are
// cancelled from outside. For each case: what the print status tells, what
// the backend took (decoded and read back), the job's state in CUPS once the
// queue is idle, and the bound table's record. No case tells "not printed"
// while labels come out, and none ends silently while CUPS holds, retries or
// stops the job.
#pragma once

#include "dots.h"  // first: zbar's header before Qt's

#include <QTest>

#include <functional>
#include <set>

#include "app/Printdlg.h"
#include "app/Printstatus.h"
#include "../formhelpers.h"
#include "platform/print/printer.h"

namespace cupstest {

using namespace formtest;

inline TCupsServer* g_server = nullptr;
inline constexpr int kLabels = 5;  // each case prints five labels, records 1 to 5 of the members

// A 48 x 24 mm label with an EAN-13 bound to the members' codes, on 2 x 1 in media.
inline std::string Label() {
  return "TagWidth=48\nTagHeight=24\nTagLeft=0\nTagTop=0\nTagRowHeight=0\nTagColWidth=0\nTagRows=1\nTagCols=1\n"
         "PrintOrient=0\nDatabaseName=data\nTableName=members.dbf\n"
         "UnitName=条码\nLeft=20\nTop=8\nRight=150\nBottom=68\nAlign=0\nCaption=条码\nField=CODE\n"
         "CodeType=EAN-13码\nCodeString=6901234567892\nCodeXi=1\nCodeColor=0\nCodeFontName=宋体\nCodeFontSize=10\n"
         "CodeHeight=50\nUnitEnd=End\n";
}

inline bool MakeQueue(const std::string& name, const std::string& device, const std::string& options = "",
               const std::string& ppd = "zebra.ppd") {
  return g_server->Queue(name, (g_server->Dir / "ppd" / ppd).string(), "'" + device + "'",
                         "-o PageSize=w144h72 " + options);
}

inline fs::path Capture(const std::string& queue, int id) {
  return g_server->Jobs() / queue / ("job-" + std::to_string(id) + ".data");
}

// Whole labels the backend took for the job, over all its runs.
inline int LabelsOut(const std::string& queue, int id) {
  const std::string data = Slurp(Capture(queue, id));
  int n = 0;
  for (size_t at = data.find("^IDR:CUPS.GRF^FS"); at != std::string::npos; at = data.find("^IDR:CUPS.GRF^FS", at + 1))
    ++n;
  return n;
}

// The job's state as CUPS tells any IPP client (ipptool), e.g. "completed".
inline std::string CupsState(const std::string& queue, int id) {
  const fs::path test = g_server->Dir / "jobstate.test";
  if (!fs::exists(test))
    Put(test,
        "{\nOPERATION Get-Job-Attributes\nGROUP operation-attributes-tag\n"
        "ATTR charset attributes-charset utf-8\nATTR naturalLanguage attributes-natural-language en\n"
        "ATTR uri printer-uri $uri\nATTR integer job-id $job\nATTR name requesting-user-name root\n"
        "DISPLAY job-state\n}\n");
  const std::string out = Output("ipptool -d job=" + std::to_string(id) + " -t ipp://127.0.0.1:" +
                                 std::to_string(g_server->Port) + "/printers/" + queue + " " + test.string() +
                                 " 2>/dev/null");
  const size_t at = out.find("job-state (enum) = ");
  if (at == std::string::npos) return "unknown";
  const size_t from = at + 19;
  return out.substr(from, out.find_first_of("\r\n", from) - from);
}

// The queue has no job left that could print.
inline bool QueueIdle(const std::string& queue) { return Output("lpstat -o " + queue + " 2>/dev/null").empty(); }

// The private server of one test program (its own folder under the build
// tree): started once, with the drivers' PPDs; exits 77 when no cupsd runs.
inline void StartServer(const std::string& folder) {
  static TCupsServer server;
  if (!server.Prepare(folder) || !server.Start()) {
    std::fprintf(stderr, "SKIP: no private cupsd can start here\n");
    std::exit(77);
  }
  g_server = &server;
  ASSERT_TRUE(server.WritePpds());
  TJobFollower::DefaultPatience = std::chrono::seconds(2);
}

// The main window with the label and the members' table, on one queue.
struct TWindow {
  TMainWindow w;
  TQtPrinter printer;
  TPrinterOverride use{printer};
  TModals modals;
  explicit TWindow(const std::string& queue) {
    EXPECT_TRUE(printer.SetPrinterName(queue)) << queue;
    fs::create_directory(w.program.folder.Path() / "data");
    fs::copy_file(SourceDir() / "samples/data/members.dbf", w.program.folder.Path() / "data/members.dbf");
    const fs::path file = w.program.folder.Path() / "shelf.tag";
    Put(file, Utf8ToGbk(Label()));
    w.f.FileName = Utf8ToGbk(file.string());
    w.f.OpenLabelFile(w.f.FileName);
    w.program.ui.Messages.clear();
    modals.On(FrmPrintDlg, [](QDialog&) {
      FrmPrintDlg->CB->setChecked(false);
      FrmPrintDlg->CSPages->SetValue(kLabels);
      FrmPrintDlg->CBCut->setChecked(false);
      FrmPrintDlg->Button1->click();
    });
  }
  // Prints the five labels from the first record; the id of the job the
  // status follows (0: none).
  int Print() {
    w.f.Paper->Table->First();
    TFrmPrintStatus* s = w.f.PrintStatus;
    const int before = s ? s->Count() : 0;
    w.f.TBPrint->click();
    s = w.f.PrintStatus;
    return s && s->Count() > before ? s->IdAt(s->Count() - 1) : 0;
  }
  TFrmPrintStatus& Status() { return *w.f.PrintStatus; }
};

// The members' codes of records 1 to 5.
inline std::vector<std::string> Codes(TForm1& f) {
  std::vector<std::string> codes;
  TDataSet* t = f.Paper->Table;
  t->First();
  for (int i = 0; i < kLabels && !t->Eof(); ++i, t->Next()) codes.push_back(t->FieldByName("CODE")->AsString());
  t->First();
  return codes;
}

inline void RestartServer(int awayMs) {
  g_server->Stop();
  if (awayMs > 0) QTest::qWait(awayMs);  // the window goes on following meanwhile
  ASSERT_TRUE(g_server->Start());
}

struct TCase {
  const char* Queue;  // its own queue, and so its own capture folder
  const char* Why;
  std::string Device;   // unhappy:/<queue>?..., or another device
  std::string Options;  // of the queue
  std::function<void(TWindow&)> Before;  // before the print
  int AtLabels = -1;  // once the backend took this many whole labels: During
  std::function<void(TWindow&, int id)> During;
  bool MustSee = true;  // the phase below must be shown on the way
  TJobPhase Seen = TJobPhase::Printing;
  const char* Tells = "";  // part of what the status says there (UTF-8)
  // Once it was seen: the outside world's move (nullptr: the user presses
  // 取消打印).
  std::function<void(int id)> Then;
  TJobPhase End = TJobPhase::Completed;
  const char* FinalState = "completed";
  int LeastOut = 0, MostOut = 1000;  // whole labels the backend took
  const char* Ppd = "zebra.ppd";
};

inline void Lp(const std::string& args) { ASSERT_EQ(Shell("lp " + args), 0) << args; }

inline void Resume(int id) { Lp("-i " + std::to_string(id) + " -H resume"); }


// Prints five labels of records 1 to 5 on the case's own queue and follows
// the job to its end, acting where the case says; then judges what the
// status told against what came out and what CUPS did.
inline void RunCase(const TCase& c) {
  SCOPED_TRACE(std::string(c.Queue) + ": " + c.Why);
  ASSERT_TRUE(MakeQueue(c.Queue, c.Device, c.Options, c.Ppd));
  TWindow win(c.Queue);
  const std::vector<std::string> codes = Codes(win.w.f);
  ASSERT_EQ(codes.size(), static_cast<size_t>(kLabels));
  if (c.Before) c.Before(win);
  const int blocker = win.w.f.PrintStatus ? win.w.f.PrintStatus->IdAt(0) : 0;
  const auto clicked = std::chrono::steady_clock::now();
  const int id = win.Print();
  // Reported only (how long the print command held the window): no verdict reads it.
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - clicked).count();
  for (const auto& m : win.w.program.ui.Messages) ADD_FAILURE() << GbkToUtf8(m.Text);
  ASSERT_GT(id, 0) << "the job is followed";
  TFrmPrintStatus& status = win.Status();
  const TJobFollower& job = *status.Job(id);
  EXPECT_TRUE(status.isVisible());
  EXPECT_EQ(job.PagesSent(), kLabels);
  EXPECT_EQ(win.w.f.Paper->Table->RecNo(), kLabels + 1) << "the print command returned with the job held";
  std::set<TJobPhase> seen;
  std::string toldThere;
  bool during = false, acted = false;
  const bool ended = QTest::qWaitFor(
      [&] {
        seen.insert(job.Phase());
        if (!during && c.During &&
            (c.AtLabels == -2 ? blocker > 0 && LabelsOut(c.Queue, blocker) >= 2
                              : LabelsOut(c.Queue, id) >= c.AtLabels)) {
          during = true;
          c.During(win, id);
        }
        if (!during && !c.During && c.AtLabels > 0 && LabelsOut(c.Queue, id) >= c.AtLabels && !acted) {
          acted = true;
          status.CancelButton(id)->click();  // the user gives up on it
        }
        if (!acted && job.Phase() == c.Seen && c.MustSee) {
          acted = true;
          toldThere = GbkToUtf8(job.Told());
          EXPECT_TRUE(status.CancelButton(id)->isVisible() && status.CancelButton(id)->isEnabled())
              << "cancel offered";
          if (c.Then)
            c.Then(id);
          else if (c.End == TJobPhase::Cancelled)
            status.CancelButton(id)->click();
        }
        return job.Ended();
      },
      90000);
  const std::string told = GbkToUtf8(job.Told());
  ASSERT_TRUE(ended) << "still " << told;
  if (c.MustSee) {
    EXPECT_TRUE(seen.count(c.Seen)) << "not shown on the way; at the end: " << told;
    EXPECT_NE(toldThere.find(c.Tells), std::string::npos) << toldThere;
  } else {
    EXPECT_NE(told.find(c.Tells), std::string::npos) << told;
  }
  EXPECT_EQ(job.Phase(), c.End) << told;
  // A while later: nothing of the queue is left to print.
  EXPECT_TRUE(QTest::qWaitFor([&] { return QueueIdle(c.Queue); }, 30000));
  EXPECT_EQ(CupsState(c.Queue, id), c.FinalState) << told;
  const int out = LabelsOut(c.Queue, id);
  EXPECT_GE(out, c.LeastOut) << told;
  EXPECT_LE(out, c.MostOut) << told;
  // What came out is the job's records, read back.
  const std::vector<TDots> pages = DecodeZpl(Slurp(Capture(c.Queue, id)));
  for (int p = 0; p < out && p < static_cast<int>(pages.size()); ++p) {
    const TDots& d = pages[p];
    const TRead r = ReadBarcode(d, InkBox(d, {0, 0, d.W - 1, d.H - 1}));
    EXPECT_NE(std::find(codes.begin(), codes.end(), r.ZXing), codes.end()) << "label " << p + 1 << ": " << r.ZXing;
  }
  // "Not printed" only when nothing came out, nor will; the table goes
  // back only then.
  const bool toldNone = told.find("标签没有打印") != std::string::npos;
  EXPECT_EQ(toldNone, job.NothingPrinted()) << told;
  if (toldNone) {
    EXPECT_EQ(out, 0) << told;
    EXPECT_EQ(Slurp(Capture(c.Queue, id)).size(), 0u) << "not even part of a label";
  }
  EXPECT_EQ(win.w.f.Paper->Table->RecNo(), toldNone ? 1 : kLabels + 1) << told;
  if (!toldNone && c.End != TJobPhase::Completed && out > 0) {
    EXPECT_NE(GbkToUtf8(job.RecordsText()).find("第 1 至第"), std::string::npos) << "which records may have printed";
  }
  std::fprintf(stderr, "%-12s command %.2f s, %s, %d labels out, CUPS %s: %s\n", c.Queue, took,
               GbkToUtf8(job.PagesText()).c_str(), out, CupsState(c.Queue, id).c_str(), told.c_str());
}

// Runs the cases of a table (ONLY: a comma-separated choice of queues).
inline void RunCases(const std::vector<TCase>& cases) {
  for (const TCase& c : cases) {
    const char* only = std::getenv("ONLY");
    if (!only || ("," + std::string(only) + ",").find("," + std::string(c.Queue) + ",") != std::string::npos)
      RunCase(c);
  }
}

}  // namespace cupstest
