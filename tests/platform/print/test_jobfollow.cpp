// The job follower's words without a server: CUPS's reasons as the status
// tells them, the count it gives, and a silent server told as silent and
// never as a job printed twice.
#include "platform/print/jobfollow.h"

#include <gtest/gtest.h>

#include "platform/base/text.h"

using namespace quillo;

namespace {

// Feeds a job follower hand-made server answers and checks the phase and the words it gives. Three
// builders make the kinds of answer: a server that knows the job, one that stays silent and one
// that refuses the connection. Take consumes these answers one after another and the follower
// remembers earlier ones, so the order of the calls is part of what is tested. The words come back
// as GBK and pass through U before they are compared with the UTF-8 literals.
std::string U(const std::string& gbk) { return GbkToUtf8(gbk); }

// The printer's state is derived from the job's: in IPP numbers a job in state 5 is being
// processed, so the printer gets 4 (processing too), and for other job states it gets 3 (idle).
// The two messages are not set here; a test that needs them fills them in on a copy.
TCupsJobFacts Facts(int state, int done, const std::string& reasons = "", const std::string& printerReasons = "none") {
  TCupsJobFacts f;
  f.Reached = f.Found = f.QueueFound = true;
  f.State = state;
  f.Done = done;
  f.Reasons = reasons;
  f.PrinterReasons = printerReasons;
  f.PrinterState = state == 5 ? 4 : 3;
  return f;
}

// Sets the Silent flag alone and no error text, which is what tells this answer from a refused
// connection.
TCupsJobFacts Silent() {
  TCupsJobFacts f;
  f.Silent = true;
  return f;
}

TCupsJobFacts Unreachable() {
  TCupsJobFacts f;
  f.Error = "Connection refused";
  return f;
}

}  // namespace

// The second argument decides whether a keyword still means something: "job-printing" gives 正在打印
// while the job runs and nothing once it has ended. A keyword without a known wording must come
// back unchanged, as "some-future-reason" does.
TEST(JobFollow, ReasonsAreToldInWordsTheStatusKnows) {
  struct Case {
    const char* Keyword;
    bool Ended;
    const char* Told;  // UTF-8; empty: left out
  };
  const Case cases[] = {
      {"none", false, ""},
      {"processing-to-stop-point", true, ""},
      {"processing-to-stop-point", false, "正在停止"},
      {"job-printing", false, "正在打印"},
      {"job-printing", true, ""},
      {"job-incoming", false, "正在接收作业"},
      {"job-queued", false, "排队等待"},
      {"job-hold-until-specified", false, "挂起到指定时间"},
      {"cups-held-for-authentication", false, "需要验证身份"},
      {"resources-are-not-ready", false, "打印机资源未就绪"},
      {"printer-stopped", false, "打印机已停止"},
      {"job-stopped", false, "作业已停止"},
      {"job-canceled-by-user", true, "被用户取消"},
      {"job-canceled-by-operator", true, "被打印机管理员取消"},
      {"job-canceled-at-device", true, "在打印机上被取消"},
      {"aborted-by-system", true, "被打印服务中止"},
      {"document-format-error", true, "文档格式错误"},
      {"job-completed-successfully", true, "已完成"},
      {"job-completed-with-errors", true, "已完成，有错误"},
      {"paused", false, "已暂停"},
      {"offline-report", false, "离线"},
      {"connecting-to-device", false, "正在连接打印机"},
      {"timed-out", false, "连接超时"},
      {"media-empty-error", false, "缺纸"},
      {"media-needed-warning", false, "需要装纸"},
      {"media-jam-error", false, "卡纸"},
      {"media-low-report", false, "纸将用完"},
      {"toner-low-warning", false, "碳粉不足"},
      {"cover-open-error", false, "机盖打开"},
      {"cups-missing-filter-warning", false, "缺少打印过滤程序"},
      {"other", false, "其他原因"},
      {"some-future-reason", false, "some-future-reason"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Keyword) + (c.Ended ? " (ended)" : ""));
    EXPECT_EQ(U(CupsReasonText(c.Keyword, c.Ended)), c.Told);
  }
}

// The parts come in a fixed order, the job's reason, then the printer's reason, then the messages,
// joined by "；". In the fourth row both messages are "Out of labels", so four inputs give three
// parts. In the third row the message "Paused" adds nothing to 已暂停 and is dropped.
TEST(JobFollow, TheDetailTellsEachWordOnceAndLeavesOutWhatSaysNothing) {
  struct Case {
    const char* Why;
    TCupsJobFacts Facts;
    const char* Message;
    const char* PrinterMessage;
    const char* Detail;
  };
  const Case cases[] = {
      {"a completed job: CUPS leaves processing-to-stop-point", Facts(9, 7, "processing-to-stop-point"), "", "", ""},
      {"printing, with the filter's message", Facts(5, 1, "job-printing"), "printed page 1 of 7", "",
       "正在打印；printed page 1 of 7"},
      {"a paused printer and its message", Facts(3, 0, "none", "paused"), "", "Paused", "已暂停"},
      {"the same message from the job and the printer", Facts(5, 0, "job-printing", "media-empty-error"),
       "Out of labels", "Out of labels", "正在打印；缺纸；Out of labels"},
      {"cancelled by its user", Facts(7, 2, "job-canceled-by-user"), "", "", "被用户取消"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Why);
    TJobFollower job("q", "q", 1, 7);
    TCupsJobFacts f = c.Facts;
    f.JobMessage = c.Message;
    f.PrinterMessage = c.PrinterMessage;
    job.Take(f);
    EXPECT_EQ(U(job.Detail()), c.Detail);
  }
}

// Both rows follow one timeline: 2 of 5 printed at 0 s, bad answers at 3 s and 15 s, completed at
// 20 s. Only the kind of bad answer differs, so the warning about a double print in the final
// words can come from nothing else.
TEST(JobFollow, ASilentServerIsToldSoAndNeverAsAJobPrintedTwice) {
  using namespace std::chrono_literals;
  // Every time given to Take is counted from this one, so 20 seconds pass for the follower without
  // the test waiting.
  const auto t0 = TJobFollower::TClock::now();
  struct Case {
    const char* Why;
    bool Silent;  // else unreachable (a server that may restart the job)
    bool Twice;   // "printed twice" told at the end
  };
  const Case cases[] = {
      {"the server stopped while printing, then back", true, false},
      {"the server gone while printing, then back (it restarts jobs)", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Why);
    TJobFollower job("q", "q", 1, 5);
    job.Patience = 10s;
    job.Take(Facts(5, 2, "job-printing"), t0);
    EXPECT_EQ(job.Phase(), TJobPhase::Printing);
    job.Take(c.Silent ? Silent() : Unreachable(), t0 + 3s);
    if (c.Silent) {
      EXPECT_EQ(job.Phase(), TJobPhase::Silent);
      EXPECT_EQ(U(job.Told()), "打印服务没有回应，正在重试……");
    } else {
      EXPECT_EQ(job.Phase(), TJobPhase::Reconnecting);
    }
    EXPECT_TRUE(job.CanCancel()) << "取消打印 can be pressed meanwhile";
    // At 15 s the 10 s of patience have run out, whether counted from the first bad answer at 3 s
    // or from the last good one at 0 s. The silent case must now warn that the job may still
    // print.
    job.Take(c.Silent ? Silent() : Unreachable(), t0 + 15s);
    if (c.Silent) {
      EXPECT_NE(U(job.Told()).find("作业可能仍会打印"), std::string::npos) << U(job.Told());
    }
    job.Take(Facts(9, 5, "processing-to-stop-point"), t0 + 20s);
    EXPECT_EQ(job.Phase(), TJobPhase::Completed);
    const std::string told = U(job.Told());
    // Searching backwards from position 0 can match only at the very start, so this checks a
    // prefix. More words may follow, which the unreachable case needs for its warning.
    EXPECT_EQ(told.rfind("已打印 5 张。", 0), 0u) << told;
    EXPECT_EQ(told.find("两次") != std::string::npos, c.Twice) << told;
    EXPECT_EQ(U(job.Detail()), "");
  }
}

TEST(JobFollow, TheCountIsThePagesTheServerCounted) {
  // Two copies of two pages: four pages on paper.
  TJobFollower job("q", "q", 1, 4, {2, 3, 1});
  job.Take(Facts(5, 3, "job-printing"));
  EXPECT_EQ(U(job.PagesText()), "打印服务已交出 3 / 4 张");
  EXPECT_EQ(U(job.Told()), "正在打印。");
  job.Take(Facts(9, 4));
  EXPECT_EQ(U(job.Told()), "已打印 4 张。");
  EXPECT_EQ(U(job.PagesText()), "打印服务已交出 4 / 4 张");
  // A queue that counts no pages: the job is told finished, not printed.
  TJobFollower raw("q", "q", 2, 4);
  raw.Take(Facts(9, 0));
  EXPECT_EQ(U(raw.Told()), "打印服务已完成这个作业。");
}
