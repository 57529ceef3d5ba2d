// The unhappy road at the print server: the server stopped and started while
// jobs print and while they wait, queues paused, held by default, pointed at
// a network printer that does not answer, jobs cancelled from outside,
// queues that reject jobs or were deleted after they were chosen, and a
// control character in the job's name. For each job: what the print status
// tells on the way and at the end, the labels the backend took (decoded and
// read back), the job's state in CUPS once the queue is idle, and the bound
// table's record (cupsprint/unhappy.h).
#include "cupsprint/unhappy.h"  // first: zbar's header before Qt's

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
