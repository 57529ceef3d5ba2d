// The unhappy road at the printer: the test's own backend slows labels and
// stops at a label with each of CUPS's backend exit codes (once, or on every
// run of the job) after writing half of it, and a driver's filter fails. For
// each: what the print status tells on the way and at the end, the labels
// the backend took (decoded and read back), the job's state in CUPS once the
// queue is idle, and the bound table's record (cupsprint/unhappy.h).
#include "cupsprint/unhappy.h"  // first: zbar's header before Qt's

using namespace cupstest;

namespace {

class CupsBackend : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartServer("cupsbackend"); }
  static void TearDownTestSuite() { g_server->Stop(); }
};

}  // namespace

// Each case prints five labels of records 1 to 5 and follows the job to its
// end, acting where the case says.
TEST_F(CupsBackend, EachBackendFaultIsFollowedToItsEndAndToldTruly) {
  const std::vector<TCase> cases = {
      {"longjob", "a job slower than any fixed follow time: followed to its end, its progress shown",
       "unhappy:/longjob?delay=0.5", "", nullptr, -1, nullptr, true, TJobPhase::Printing, "正在打印", nullptr,
       TJobPhase::Completed, "completed", 5, 5},
      {"failonce", "FAILED at label 3, once: the server retries it and it prints",
       "unhappy:/failonce?at=3&exit=1", "", nullptr, -1, nullptr, true, TJobPhase::Retrying, "稍后会再试", nullptr,
       TJobPhase::Completed, "completed", 7, 7},
      {"failevery", "FAILED at label 3 on every run: retried until the user cancels",
       "unhappy:/failevery?at=3&exit=1&every=1", "", nullptr, -1, nullptr, true, TJobPhase::Retrying, "取消打印",
       nullptr, TJobPhase::Cancelled, "canceled", 2, 1000},
      {"auth", "AUTH_REQUIRED at label 1: held for authentication",
       "unhappy:/auth?at=1&exit=2", "", nullptr, -1, nullptr, true, TJobPhase::Held, "验证身份", nullptr,
       TJobPhase::Cancelled, "canceled", 0, 0},
      {"hold", "HOLD at label 3: held until released, then printed", "unhappy:/hold?at=3&exit=3", "", nullptr, -1,
       nullptr, true, TJobPhase::Held, "释放", Resume, TJobPhase::Completed, "completed", 7, 7},
      {"stop", "STOP at label 3: the printer stopped, the job waits; resumed, it prints",
       "unhappy:/stop?at=3&exit=4", "", nullptr, -1, nullptr, true, TJobPhase::Stopped, "恢复后",
       [](int) { Shell("cupsenable stop"); }, TJobPhase::Completed, "completed", 7, 7},
      {"nolabels", "out of labels at label 3 (STOP, media-empty): told to load labels",
       "unhappy:/nolabels?at=3&exit=4&every=1&state=media-empty-error", "", nullptr, -1, nullptr, true,
       TJobPhase::Stopped, "缺纸", nullptr, TJobPhase::Cancelled, "canceled", 2, 2},
      {"devcancel", "CANCEL at label 3: cancelled at the printer after two labels",
       "unhappy:/devcancel?at=3&exit=5", "", nullptr, -1, nullptr, false, TJobPhase::Cancelled, "可能已打印", nullptr,
       TJobPhase::Cancelled, "canceled", 2, 2},
      {"retry", "RETRY at label 2 on every run: retried until the user cancels",
       "unhappy:/retry?at=2&exit=6&every=1", "", nullptr, -1, nullptr, true, TJobPhase::Retrying, "稍后会再试",
       nullptr, TJobPhase::Cancelled, "canceled", 1, 1000},
      {"retrynow", "RETRY_CURRENT at label 3, once: run again at once, printed",
       "unhappy:/retrynow?at=3&exit=7", "", nullptr, -1, nullptr, false, TJobPhase::Completed, "两次", nullptr,
       TJobPhase::Completed, "completed", 7, 7},
      {"retryloop", "RETRY_CURRENT at label 3 on every run: the user cancels it on its third run",
       "unhappy:/retryloop?at=3&exit=7&every=1", "", nullptr, 6, nullptr, false, TJobPhase::Printing, "", nullptr,
       TJobPhase::Cancelled, "canceled", 6, 1000},
      {"broken", "the driver's filter fails: the job stops; cancelled, told as not printed", "unhappy:/broken",
       "-o printer-error-policy=abort-job", nullptr, -1, nullptr, true, TJobPhase::Stopped, "出错", nullptr,
       TJobPhase::Cancelled, "canceled", 0, 0, "broken.ppd"},
  };
  RunCases(cases);
}
