// The unhappy road at the print server: the server stopped and started while
// jobs print and while they wait, queues paused, held by default, pointed at
// a network printer that does not answer, jobs cancelled from outside,
// queues that reject jobs or were deleted after they were chosen, and a
// control character in the job's name. For each job: what the print status
// tells on the way and at the end, the labels the backend took (decoded and
// read back), the job's state in CUPS once the queue is idle, and the bound
// table's record (cupsprint/unhappy.h).
#include "cupsprint/unhappy.h"  // first: zbar's header before Qt's
#include "cupsprint/heartbeat.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <cstring>

using namespace cupstest;

namespace {

class CupsUnhappy : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartServer("cupsunhappy"); }
  static void TearDownTestSuite() { g_server->Stop(); }
};

}  // namespace

// Each case prints five labels of records 1 to 5 and follows the job to its
// end, acting where the case says.
TEST_F(CupsUnhappy, EveryJobIsFollowedToItsEndAndToldTruly) {
  const int closed = FreePort();  // nothing listens there
  const std::vector<TCase> cases = {
      {"pausedfirst", "the queue paused before printing: the job waits (not cancelled); resumed, it prints",
       "unhappy:/pausedfirst", "", [](TWindow&) { Shell("cupsdisable pausedfirst"); }, -1, nullptr, true,
       TJobPhase::Stopped, "暂停", [](int) { Shell("cupsenable pausedfirst"); }, TJobPhase::Completed, "completed",
       5, 5},
      {"pausedduring", "the queue paused at label 2: the job waits; the user cancels it",
       "unhappy:/pausedduring?delay=0.4", "", nullptr, 2, [](TWindow&, int) { Shell("cupsdisable pausedduring"); },
       true, TJobPhase::Stopped, "暂停", nullptr, TJobPhase::Cancelled, "canceled", 2, 5},
      {"holddefault", "a queue that holds every job by default: told so; released, it prints",
       "unhappy:/holddefault", "-o job-hold-until-default=indefinite", nullptr, -1, nullptr, true, TJobPhase::Held,
       "设定为先挂起", Resume, TJobPhase::Completed, "completed", 5, 5},
      {"outside", "cancelled from outside at label 2: told by whom, not as unprinted",
       "unhappy:/outside?delay=0.4", "", nullptr, 2,
       [](TWindow&, int id) { Shell("cancel " + std::to_string(id)); }, false, TJobPhase::Cancelled, "用户取消",
       nullptr, TJobPhase::Cancelled, "canceled", 2, 5},
      {"closedport", "a network printer that does not answer: told, then cancelled by the user",
       "socket://127.0.0.1:" + std::to_string(closed), "", nullptr, -1, nullptr, true, TJobPhase::Attention,
       "未连接", nullptr, TJobPhase::Cancelled, "canceled", 0, 0},
      {"restartnow", "the server restarted at once while the job prints: the same job followed to its end",
       "unhappy:/restartnow?delay=0.4", "", nullptr, 2, [](TWindow&, int) { RestartServer(0); }, false,
       TJobPhase::Completed, "已打印", nullptr, TJobPhase::Completed, "completed", 5, 1000},
      {"restartlate", "the server away for 5 s while the job prints: told it may still print, then followed",
       "unhappy:/restartlate?delay=0.4", "", nullptr, 2, [](TWindow&, int) { RestartServer(5000); }, true,
       TJobPhase::Lost, "可能仍会打印", nullptr, TJobPhase::Completed, "completed", 5, 1000},
      {"cancelaway", "取消打印 pressed while the server is away: the job is cancelled once it is back",
       "unhappy:/cancelaway?delay=0.4", "", nullptr, 2,
       [](TWindow& w, int id) {
         g_server->Stop();
         w.Status().CancelButton(id)->click();
         QTest::qWait(1000);
         ASSERT_TRUE(g_server->Start());
       },
       false, TJobPhase::Cancelled, "已取消打印", nullptr, TJobPhase::Cancelled, "canceled", 2, 1000},
      {"queuednow", "the server restarted at once while the job waits behind another",
       "unhappy:/queuednow?delay=0.4", "", [](TWindow& w) { w.Print(); }, -2,
       [](TWindow&, int) { RestartServer(0); }, false, TJobPhase::Completed, "已打印", nullptr,
       TJobPhase::Completed, "completed", 5, 5},
      {"queuedlate", "the server away for 5 s while the job waits behind another",
       "unhappy:/queuedlate?delay=0.4", "", [](TWindow& w) { w.Print(); }, -2,
       [](TWindow&, int) { RestartServer(5000); }, true, TJobPhase::Lost, "可能仍会打印", nullptr,
       TJobPhase::Completed, "completed", 5, 5},
  };
  RunCases(cases);
}

// Jobs the server does not take are told at once, and the table stays.
TEST_F(CupsUnhappy, AJobTheQueueDoesNotTakeIsToldAtOnce) {
  struct Case {
    const char* Queue;
    const char* Why;
    const char* Told;
    std::function<void()> After;  // once the queue was chosen
  };
  const Case cases[] = {
      {"rejecting", "the queue rejects jobs", "不接受打印作业", [] { Shell("cupsreject rejecting"); }},
      {"deleted", "the queue deleted after it was chosen", "已没有这台打印机", [] { Shell("lpadmin -x deleted"); }},
  };
  for (const Case& c : cases) {
    if (getenv("ONLY") && std::string(getenv("ONLY")).find(c.Queue) == std::string::npos) continue;
    SCOPED_TRACE(std::string(c.Queue) + ": " + c.Why);
    ASSERT_TRUE(MakeQueue(c.Queue, std::string("unhappy:/") + c.Queue));
    TWindow win(c.Queue);
    c.After();
    win.w.f.Paper->Table->First();
    win.w.f.Paper->Table->SetRecNo(2);
    win.w.f.TBPrint->click();
    ASSERT_EQ(win.w.program.ui.Messages.size(), 1u);
    const std::string told = GbkToUtf8(win.w.program.ui.Messages[0].Text);
    EXPECT_NE(told.find(c.Told), std::string::npos) << told;
    EXPECT_NE(told.find("标签没有打印"), std::string::npos) << told;
    EXPECT_EQ(told.find("No such file"), std::string::npos) << told;
    EXPECT_TRUE(!win.w.f.PrintStatus || win.w.f.PrintStatus->Count() == 0);
    EXPECT_EQ(win.w.f.Paper->Table->RecNo(), 2);
    EXPECT_FALSE(fs::exists(g_server->Jobs() / c.Queue) && !fs::is_empty(g_server->Jobs() / c.Queue));
  }
}

// A control character in the label's file name: the job's name in CUPS has
// none, and an IPP client reads the server's list of jobs.
TEST_F(CupsUnhappy, AControlCharacterInTheFileNameStaysOutOfTheJobName) {
  ASSERT_TRUE(MakeQueue("title", "unhappy:/title"));
  TWindow win("title");
  const fs::path odd = win.w.program.folder.Path() / "shelf\x01\tA.tag";
  fs::copy_file(GbkToUtf8(win.w.f.FileName), odd);
  win.w.f.FileName = Utf8ToGbk(odd.string());
  const int id = win.Print();
  ASSERT_GT(id, 0);
  const TJobFollower& job = *win.Status().Job(id);
  ASSERT_TRUE(QTest::qWaitFor([&] { return job.Ended(); }, 30000));
  EXPECT_EQ(job.Phase(), TJobPhase::Completed) << GbkToUtf8(job.Told());
  EXPECT_EQ(Slurp(g_server->Jobs() / "title" / ("job-" + std::to_string(id) + ".title")), "shelf  A.tag");
  const std::string jobs = Output("ipptool -t ipp://127.0.0.1:" + std::to_string(g_server->Port) +
                                  "/printers/title get-jobs.test 2>&1");
  EXPECT_NE(jobs.find("[PASS]"), std::string::npos) << jobs;
}

// The server stopped (SIGSTOP) for 20 s while two jobs are followed, one
// that ends meanwhile and one that is still printing: the window never
// waits on the server (no exchange on its thread), the status says the
// server does not answer,
// 取消打印 can be pressed and the job is cancelled once the server is back,
// and the job that printed once is not told as printed twice.
TEST_F(CupsUnhappy, AStoppedServerStopsNeitherTheWindowNorTheTruth) {
  ASSERT_TRUE(MakeQueue("stopquick", "unhappy:/stopquick?delay=1"));
  ASSERT_TRUE(MakeQueue("stopslow", "unhappy:/stopslow?delay=12"));
  TWindow win("stopslow");
  const int slow = win.Print();
  ASSERT_GT(slow, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return LabelsOut("stopslow", slow) >= 1; }, 60000));
  ASSERT_TRUE(win.printer.SetPrinterName("stopquick"));
  const int quick = win.Print();
  ASSERT_GT(quick, 0);
  TFrmPrintStatus& status = win.Status();
  const TJobFollower& q = *status.Job(quick);
  const TJobFollower& s = *status.Job(slow);
  // Both are printing: the stop comes while they are followed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return LabelsOut("stopquick", quick) >= 1; }, 60000));
  ASSERT_LT(LabelsOut("stopquick", quick), kLabels);
  TWorkWatch work;
  THeartbeat beat;
  ASSERT_EQ(kill(g_server->Pid, SIGSTOP), 0);
  // The stop lasts 20 s of the clock: the case's length, which no verdict reads.
  const auto stopped = std::chrono::steady_clock::now();
  const bool told = QTest::qWaitFor(
      [&] {
        return GbkToUtf8(q.Told()).find("打印服务没有回应") != std::string::npos &&
               GbkToUtf8(s.Told()).find("打印服务没有回应") != std::string::npos;
      },
      15000);
  EXPECT_TRUE(told) << GbkToUtf8(q.Told()) << " / " << GbkToUtf8(s.Told());
  QPushButton* cancel = status.CancelButton(slow);
  EXPECT_TRUE(cancel->isVisible() && cancel->isEnabled());
  cancel->click();
  EXPECT_TRUE(s.CancelAsked());
  // The quick job's labels all came out while its server was stopped.
  EXPECT_TRUE(QTest::qWaitFor([&] { return LabelsOut("stopquick", quick) == kLabels; }, 15000));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return std::chrono::steady_clock::now() - stopped >= std::chrono::seconds(20); }, 25000));
  const std::string toldStopped = GbkToUtf8(s.Told());
  ASSERT_EQ(kill(g_server->Pid, SIGCONT), 0);
  const bool ended = QTest::qWaitFor([&] { return q.Ended() && s.Ended(); }, 60000);
  beat.Finish();
  ASSERT_TRUE(ended) << GbkToUtf8(q.Told()) << " / " << GbkToUtf8(s.Told());
  EXPECT_EQ(work.Exchanges(), 0) << "the window waited on the server";
  EXPECT_EQ(q.Phase(), TJobPhase::Completed) << GbkToUtf8(q.Told());
  EXPECT_EQ(GbkToUtf8(q.Told()).find("两次"), std::string::npos) << GbkToUtf8(q.Told());
  EXPECT_EQ(s.Phase(), TJobPhase::Cancelled) << GbkToUtf8(s.Told());
  // Two jobs: the window within the screen; Escape hides it.
  const QRect room = status.screen()->availableGeometry();
  EXPECT_TRUE(room.contains(status.frameGeometry()))
      << "within the screen: " << status.frameGeometry().x() << "," << status.frameGeometry().y() << " "
      << status.frameGeometry().width() << "x" << status.frameGeometry().height() << " on " << room.width() << "x"
      << room.height();
  QTest::keyClick(&status, Qt::Key_Escape);
  EXPECT_FALSE(status.isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return QueueIdle("stopslow"); }, 30000));
  EXPECT_EQ(CupsState("stopslow", slow), "canceled");
  EXPECT_LT(LabelsOut("stopslow", slow), kLabels);
  std::fprintf(stderr,
               "server stopped 20 s: longest stop of the window %.1f ms, %d over 100 ms (%s); while stopped: %s; "
               "quick: %s; slow: %s\n",
               beat.Longest, beat.Stops, beat.Where.c_str(), toldStopped.c_str(), GbkToUtf8(q.Told()).c_str(), GbkToUtf8(s.Told()).c_str());
}

namespace {

// What the print command's progress showed, looked at whenever the window
// answers (a timer of no interval runs each time events are processed).
struct TProgressSeen {
  QTimer Look;
  int Most = 0, Pages = 0;  // the highest "第 N / M 张" seen
  int CancelAt = 0;         // presses 取消 once N reaches it (0: never)
  bool Pressed = false;
  TProgressSeen() {
    Look.setInterval(0);
    QObject::connect(&Look, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() != "FrmPrintProgress" || !w->isVisible()) continue;
        int n = 0, m = 0;
        const std::string text = w->findChild<QLabel*>()->text().toStdString();
        if (std::sscanf(text.c_str(), "正在生成第 %d / %d 张", &n, &m) == 2 && n > Most) Most = n, Pages = m;
        if (CancelAt > 0 && Most >= CancelAt && !Pressed) {
          Pressed = true;
          w->findChild<QPushButton*>()->click();
        }
      }
    });
    Look.start();
  }
};

}  // namespace

// 2,000 labels to a label queue: from the print command to the job's end
// the window never waits on the server (no exchange on its thread) and
// answers between every two pages it draws, the pages drawn are shown as
// they go, and a cancel while they are drawn hands nothing to CUPS and puts
// the table back on the job's first record. The sanitizer build draws a
// page some ten times slower: there 250 labels, still drawn over 250 turns
// of the event loop.
TEST_F(CupsUnhappy, TwoThousandLabelsKeepTheWindowGoingAndCanBeCancelledWhileDrawn) {
#ifdef QUILLO_SANITIZED
  constexpr int kMany = 250;
#else
  constexpr int kMany = 2000;
#endif
  ASSERT_TRUE(MakeQueue("many", "unhappy:/many"));
  TWindow win("many");
  // The label without its table: every page prints.
  std::string unbound = Label();
  for (const char* line : {"DatabaseName=data\n", "TableName=members.dbf\n", "Field=CODE\n"})
    unbound.erase(unbound.find(line), std::strlen(line));
  const fs::path many = win.w.program.folder.Path() / "many.tag";
  Put(many, Utf8ToGbk(unbound));
  win.w.f.FileName = Utf8ToGbk(many.string());
  win.w.f.OpenLabelFile(win.w.f.FileName);
  win.modals.On(FrmPrintDlg, [](QDialog&) {
    FrmPrintDlg->CB->setChecked(false);
    FrmPrintDlg->CSPages->SetValue(kMany);
    FrmPrintDlg->CBCut->setChecked(false);
    FrmPrintDlg->Button1->click();
  });
  {
    TProgressSeen progress;
    TWorkWatch work;
    THeartbeat beat;
    win.w.f.TBPrint->click();
    ASSERT_NE(win.w.f.PrintStatus, nullptr);
    ASSERT_EQ(win.Status().Count(), 1);
    const TJobFollower& job = *win.Status().Job(win.Status().IdAt(0));
    const bool ended = QTest::qWaitFor([&] { return job.Ended(); }, 600000);
    beat.Finish();
    ASSERT_TRUE(ended) << GbkToUtf8(job.Told());
    EXPECT_EQ(work.Exchanges(), 0) << "the window waited on the server";
    EXPECT_EQ(work.MostPagesInATurn(), 1) << "the window answers between every two pages";
    EXPECT_EQ(job.Phase(), TJobPhase::Completed) << GbkToUtf8(job.Told());
    EXPECT_EQ(job.PagesSent(), kMany);
    EXPECT_EQ(progress.Pages, kMany);
    EXPECT_GE(progress.Most, kMany / 2) << "the pages drawn were shown as they went";
    EXPECT_TRUE(QTest::qWaitFor([&] { return QueueIdle("many"); }, 60000));
    EXPECT_EQ(LabelsOut("many", job.Id()), kMany);
    std::fprintf(stderr, "%d labels: longest stop of the window %.1f ms, %d over 100 ms (%s); shown up to %d / %d\n",
                 kMany, beat.Longest, beat.Stops, beat.Where.c_str(), progress.Most, progress.Pages);
  }
  // Cancelled while drawn: on the members' table from its second record.
  win.w.f.FileName = Utf8ToGbk((win.w.program.folder.Path() / "shelf.tag").string());
  win.w.f.OpenLabelFile(win.w.f.FileName);
  const int first = win.Status().IdAt(0);
  const auto kept = [] {
    std::error_code ec;
    return std::distance(fs::directory_iterator(g_server->Jobs() / "many", ec), fs::directory_iterator());
  };
  const auto keptBefore = kept();
  win.w.f.Paper->Table->First();
  win.w.f.Paper->Table->SetRecNo(2);
  TProgressSeen progress;
  progress.CancelAt = 3;
  win.w.f.TBPrint->click();
  EXPECT_TRUE(progress.Pressed);
  EXPECT_LT(progress.Most, 6) << "cancelled before the table ran out";
  for (const auto& m : win.w.program.ui.Messages) ADD_FAILURE() << GbkToUtf8(m.Text);
  EXPECT_EQ(win.Status().Count(), 1) << "no job followed";
  EXPECT_EQ(win.w.f.Paper->Table->RecNo(), 2) << "the table back on the job's first record";
  EXPECT_EQ(CupsState("many", first + 1), "unknown") << "CUPS got no job of it";
  EXPECT_EQ(kept(), keptBefore) << "the backend took nothing";
}

// The server stopped (SIGSTOP) while the print command hands the document
// over: the command ends after its deadline telling that the labels were
// not printed, without an exchange on the window's thread, and the job the
// resumed server makes of the bytes it read late is cancelled: nothing
// prints unasked.
TEST_F(CupsUnhappy, AHandOverToAStoppedServerEndsAndLeavesNothingToPrint) {
  ASSERT_TRUE(MakeQueue("handover", "unhappy:/handover"));
  TWindow win("handover");
  // A job before: the server numbers the next one after it.
  const int before = win.Print();
  ASSERT_GT(before, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return win.Status().Job(before)->Ended(); }, 60000));
  const int late = before + 1;
  win.w.program.ui.Messages.clear();
  TWorkWatch work;
  THeartbeat beat;
  ASSERT_EQ(kill(g_server->Pid, SIGSTOP), 0);
  const int id = win.Print();
  beat.Finish();
  const int exchanges = work.Exchanges();
  ASSERT_EQ(kill(g_server->Pid, SIGCONT), 0);
  EXPECT_EQ(id, 0) << "no job followed";
  EXPECT_EQ(exchanges, 0) << "the window waited on the server";
  ASSERT_EQ(win.w.program.ui.Messages.size(), 1u);
  const std::string told = GbkToUtf8(win.w.program.ui.Messages[0].Text);
  EXPECT_NE(told.find("打印服务没有回应。标签没有打印。"), std::string::npos) << told;
  EXPECT_EQ(win.w.f.Paper->Table->RecNo(), 1) << "the table back on the job's first record";
  const bool cancelled = QTest::qWaitFor([&] { return CupsState("handover", late) == "canceled"; }, 60000);
  EXPECT_TRUE(cancelled) << "the late job: " << CupsState("handover", late);
  EXPECT_TRUE(QTest::qWaitFor([&] { return QueueIdle("handover"); }, 30000));
  EXPECT_EQ(LabelsOut("handover", late), 0);
  std::fprintf(stderr, "hand-over to a stopped server: longest stop of the window %.1f ms (%s); told: %s\n",
               beat.Longest, beat.Where.c_str(), told.c_str());
}

// Start-up while the print server is stopped, its queue the default: the
// main window is made and shown without waiting for the server (the
// printer's look-up of the queues goes on aside) and without an exchange on
// the window's thread; the print command's look-up finds the default queue
// once the server goes on.
TEST_F(CupsUnhappy, StartUpWithAStoppedServerShowsTheWindowAtOnce) {
  ASSERT_TRUE(MakeQueue("startup", "unhappy:/startup"));
  ASSERT_EQ(Shell("lpadmin -d startup"), 0);
  TWorkWatch work;
  const int waits = WindowWaits();
  ASSERT_EQ(kill(g_server->Pid, SIGSTOP), 0);
  TQtPrinter own;  // the program's printer, as start-up makes it
  TPrinterOverride use(own);
  std::unique_ptr<TMainWindow> w;
  w = std::make_unique<TMainWindow>();
  const bool shown = w->f.isVisible();
  const int waited = WindowWaits() - waits, exchanges = work.Exchanges();
  ASSERT_EQ(kill(g_server->Pid, SIGCONT), 0);
  EXPECT_TRUE(shown);
  EXPECT_EQ(waited, 0) << "start-up waited for the server";
  EXPECT_EQ(exchanges, 0) << "start-up asked the server on the window's thread";
  EXPECT_TRUE(own.LookUpPrinters());
  EXPECT_EQ(own.PrinterName(), "startup") << "the default queue, once the server answers";
  w.reset();
  Shell("lpadmin -x startup");
}
