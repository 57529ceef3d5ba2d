#include "platform/print/jobfollow.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/base/numtext.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

// IPP job states.
constexpr int kPending = 3, kHeld = 4, kProcessing = 5, kStopped = 6, kCancelled = 7, kAborted = 8, kCompleted = 9;
constexpr int kPrinterBusy = 4, kPrinterStopped = 5;

bool Has(const std::string& list, const char* keyword) {
  const std::string k = keyword;
  for (size_t at = 0; at <= list.size();) {
    const size_t end = std::min(list.find(',', at), list.size());
    const std::string item = list.substr(at, end - at);
    // printer-state-reasons carry a severity suffix: media-empty-error.
    if (item == k || item.rfind(k + "-", 0) == 0) return true;
    at = end + 1;
  }
  return false;
}

bool NoPaper(const std::string& reasons) {
  return Has(reasons, "media-empty") || Has(reasons, "media-needed") || Has(reasons, "media-jam");
}

bool NotConnected(const std::string& reasons) {
  return Has(reasons, "offline") || Has(reasons, "connecting-to-device") || Has(reasons, "timed-out") ||
         Has(reasons, "shutdown");
}

// CUPS's network backends (socket, ipp, lpd) tell a printer they cannot
// reach only in their message, in English or in the job's language, while
// the job stays "processing" with no printer-state-reasons.
bool NotConnectedMessage(const std::string& utf8) {
  static const char* const said[] = {
      "The printer may not exist or is unavailable at this time.", "The printer is not responding.",
      "The printer is unreachable at this time.", "Unable to locate printer.",
      "Waiting for printer to become available.", "打印机暂时不存在或不可用。", "打印机无响应。",
      "打印机暂时无法访问。", "无法定位打印机。", "正在等待打印机变得可用。"};
  for (const char* s : said)
    if (utf8 == s) return true;
  return false;
}

// The reasons' words as the status shows them, each once: "none" and
// reasons that say nothing to the user are left out, and a message that
// only repeats a reason shown (CUPS's "Paused" beside "paused").
class TDetail {
 public:
  void Reason(const std::string& keyword, bool ended) {
    if (keyword.empty()) return;
    const std::string text = CupsReasonText(keyword, ended);
    said_.push_back(Lower(keyword));
    Put(text);
  }
  void Reasons(const std::string& list, bool ended) {
    for (size_t at = 0; at <= list.size();) {
      const size_t end = std::min(list.find(',', at), list.size());
      Reason(list.substr(at, end - at), ended);
      at = end + 1;
    }
  }
  void Message(const std::string& utf8) {
    if (utf8.empty()) return;
    const std::string lower = Lower(utf8);
    for (const std::string& k : said_)
      if (lower == k || lower == CupsBareReason(k)) return;
    Put(Utf8ToGbk(utf8));
  }
  std::string Text() const { return text_; }

 private:
  std::string text_;
  std::vector<std::string> shown_, said_;
  void Put(const std::string& gbk) {
    if (gbk.empty() || std::find(shown_.begin(), shown_.end(), gbk) != shown_.end()) return;
    shown_.push_back(gbk);
    if (!text_.empty()) text_ += G("；");
    text_ += gbk;
  }
  static std::string Lower(std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  }
};

}  // namespace

std::string CupsBareReason(const std::string& keyword) {
  for (const char* suffix : {"-error", "-warning", "-report"}) {
    const std::string x = suffix;
    if (keyword.size() > x.size() && keyword.compare(keyword.size() - x.size(), x.size(), x) == 0)
      return keyword.substr(0, keyword.size() - x.size());
  }
  return keyword;
}

std::string CupsReasonText(const std::string& keyword, bool ended) {
  struct TReason {
    const char* Keyword;
    const char* Text;  // UTF-8; empty: says nothing to the user
    bool WhileActive;  // shown only while the job has not ended
  };
  static const TReason kReasons[] = {
      {"none", "", false},
      {"processing-to-stop-point", "正在停止", true},
      {"job-incoming", "正在接收作业", true},
      {"job-data-insufficient", "作业数据不完整", true},
      {"job-queued", "排队等待", true},
      {"job-queued-for-marker", "排队等待", true},
      {"job-transforming", "正在转换作业", true},
      {"job-printing", "正在打印", true},
      {"job-outgoing", "正在送往打印机", true},
      {"job-interpreting", "正在解释作业", true},
      {"job-hold-until-specified", "挂起到指定时间", true},
      {"job-held-for-review", "挂起待审核", true},
      {"cups-held-for-authentication", "需要验证身份", true},
      {"resources-are-not-ready", "打印机资源未就绪", true},
      {"printer-stopped", "打印机已停止", true},
      {"printer-stopped-partly", "打印机部分停止", true},
      {"job-stopped", "作业已停止", false},
      {"job-canceled-by-user", "被用户取消", false},
      {"job-canceled-by-operator", "被打印机管理员取消", false},
      {"job-canceled-at-device", "在打印机上被取消", false},
      {"aborted-by-system", "被打印服务中止", false},
      {"job-aborted-by-system", "被打印服务中止", false},
      {"unsupported-document-format", "不支持的文档格式", false},
      {"document-format-error", "文档格式错误", false},
      {"document-unprintable-error", "文档无法打印", false},
      {"job-completed-successfully", "已完成", false},
      {"job-completed-with-warnings", "已完成，有警告", false},
      {"job-completed-with-errors", "已完成，有错误", false},
      {"paused", "已暂停", false},
      {"shutdown", "已关闭", false},
      {"offline", "离线", false},
      {"connecting-to-device", "正在连接打印机", false},
      {"timed-out", "连接超时", false},
      {"media-empty", "缺纸", false},
      {"media-needed", "需要装纸", false},
      {"media-jam", "卡纸", false},
      {"media-low", "纸将用完", false},
      {"toner-low", "碳粉不足", false},
      {"toner-empty", "碳粉用完", false},
      {"marker-supply-low", "耗材不足", false},
      {"marker-supply-empty", "耗材用完", false},
      {"cover-open", "机盖打开", false},
      {"door-open", "机门打开", false},
      {"input-tray-missing", "缺少纸盒", false},
      {"output-area-full", "出纸处已满", false},
      {"spool-area-full", "打印服务的磁盘已满", false},
      {"cups-missing-filter", "缺少打印过滤程序", false},
      {"cups-insecure-filter", "打印过滤程序不安全", false},
      {"other", "其他原因", false},
  };
  // Some keywords end in -error themselves (document-format-error).
  const std::string bare = CupsBareReason(keyword);
  for (const std::string& k : {keyword, bare})
    for (const TReason& r : kReasons)
      if (k == r.Keyword) return r.WhileActive && ended ? std::string() : G(r.Text);
  return Utf8ToGbk(keyword);  // one the status does not know: CUPS's own word
}

TJobFollower::TJobFollower(std::string queueUtf8, std::string printer, int id, int pagesSent, TJobRecords records)
    : queue_(std::move(queueUtf8)), printer_(std::move(printer)), id_(id), sent_(pagesSent), records_(records) {
  Tell();
}

bool TJobFollower::Ended() const {
  return phase_ == TJobPhase::Completed || phase_ == TJobPhase::Cancelled || phase_ == TJobPhase::Aborted ||
         phase_ == TJobPhase::Gone;
}

bool TJobFollower::NothingPrinted() const {
  return (phase_ == TJobPhase::Cancelled || phase_ == TJobPhase::Aborted) && MayHavePrinted() == 0;
}

int TJobFollower::MayHavePrinted() const {
  // Pages done while nobody looked, or a run the server started again:
  // any page may have come out.
  if (lostWhilePrinting_ || earlierRuns_ > 0 || done_ > sent_) return sent_;
  return std::min(mostDone_, sent_);
}

namespace {

// A look whose answer is this late tells the server silent (libcups gives up
// its waits after about two seconds).
constexpr std::chrono::milliseconds kLate{2500};

}  // namespace

void TJobFollower::Ask() {
  const bool cancel = cancelAsked_ && !cancelSent_;
  look_ = TAside<TLook>([queue = queue_, id = id_, cancel] {
    TLook l;
    if (cancel) {
      l.CancelTried = true;
      l.CancelSent = CancelCupsJob(queue, id);
    }
    l.Facts = ReadCupsJob(queue, id);
    return l;
  });
}

bool TJobFollower::Poll(TClock::time_point now) {
  if (Ended()) return false;
  bool changed = false;
  if (look_.Asked()) {
    if (!look_.Ready()) {
      if (look_.Age() < kLate) return false;
      TCupsJobFacts silent;
      silent.Silent = true;
      return Take(silent, now);
    }
    TLook l = look_.Take();
    if (l.CancelTried) cancelSent_ = l.CancelSent;
    changed = Take(l.Facts, now);
    // A server that stays silent is asked less often: 1, 2, 4, then every 8 s.
    // One that refuses the connection answers at once and is asked on every
    // tick, so that its return (a restart) is seen as soon as it comes.
    quietLooks_ = l.Facts.Reached || !l.Facts.Silent ? 0 : quietLooks_ + 1;
    nextLook_ = now + (quietLooks_ == 0 ? std::chrono::seconds(0)
                                        : std::chrono::seconds(1 << std::min(quietLooks_ - 1, 3)));
  }
  if (!Ended() && now >= nextLook_) Ask();
  return changed;
}

void TJobFollower::Cancel() {
  if (Ended() || cancelAsked_) return;
  cancelAsked_ = true;
  if (!look_.Asked()) Ask();
  Tell();
}

bool TJobFollower::Take(const TCupsJobFacts& f, TClock::time_point now) {
  const std::string before = told_ + '\n' + detail_ + '\n' + PagesText();
  if (!f.Reached) {
    if (!away_) {
      away_ = true;
      awaySince_ = now;
    }
    // A server that cannot be reached may have been restarted, and it
    // starts a job it was printing again; one that is silent (stopped,
    // hung) lives on with its jobs, and its pages are counted when it answers.
    if (!f.Silent) lostWhilePrinting_ |= last_.State == kProcessing;
    lostError_ = f.Error;
    long_ = now - awaySince_ >= Patience;
    silent_ = f.Silent;
    phase_ = long_ ? TJobPhase::Lost : f.Silent ? TJobPhase::Silent : TJobPhase::Reconnecting;
  } else {
    away_ = false;
    long_ = false;
    lostError_.clear();
    last_ = f;
    if (!f.Found) {
      phase_ = TJobPhase::Gone;
    } else {
      // A count that went back: the server started the job again (after a
      // restart of its own, or a printer that was resumed).
      if (f.Done < done_) earlierRuns_ += done_;
      done_ = f.Done;
      mostDone_ = std::max(mostDone_, done_);
      if (f.State == kProcessing) sawProcessing_ = true;
      switch (f.State) {
        case kPending:
          phase_ = f.PrinterState == kPrinterStopped ? TJobPhase::Stopped : TJobPhase::Waiting;
          break;
        case kHeld:
          phase_ = Has(f.Reasons, "resources-are-not-ready") ? TJobPhase::Retrying : TJobPhase::Held;
          break;
        case kProcessing:
          phase_ = NoPaper(f.PrinterReasons) || NotConnected(f.PrinterReasons) || NotConnectedMessage(f.JobMessage)
                       ? TJobPhase::Attention
                       : TJobPhase::Printing;
          break;
        case kStopped:
          phase_ = TJobPhase::Stopped;
          break;
        case kCancelled:
          phase_ = TJobPhase::Cancelled;
          break;
        case kAborted:
          phase_ = TJobPhase::Aborted;
          break;
        case kCompleted:
          phase_ = TJobPhase::Completed;
          break;
        default:
          phase_ = TJobPhase::Waiting;
      }
    }
  }
  Tell();
  return before != told_ + '\n' + detail_ + '\n' + PagesText();
}

void TJobFollower::Tell() {
  const TCupsJobFacts& f = last_;
  const int may = MayHavePrinted();
  const std::string some = G("打印服务已交出 ") + IntToStr(std::min(std::max(mostDone_, may), sent_)) +
                           G(" 张，部分标签可能已打印。");
  const std::string reprint = mostDone_ > 0 || sawProcessing_
                                  ? G("恢复后作业会从第一张重新打印，已打印的标签会再打印一次。")
                                  : std::string();
  const std::string orCancel = G("如不想再打印，请点“取消打印”。");
  switch (phase_) {
    case TJobPhase::Waiting:
      told_ = f.PrinterState == kPrinterBusy ? G("排队等待：打印机正在打印其他作业。") : G("等待打印。");
      break;
    case TJobPhase::Printing:
      told_ = G("正在打印。");
      break;
    case TJobPhase::Attention:
      told_ = NoPaper(f.PrinterReasons)
                  ? G("打印机缺纸：请装入标签纸，作业会接着打印。")
                  : G("打印机未连接：请检查打印机的电源和连接线（或网络），接通后作业会接着打印。") + orCancel;
      break;
    case TJobPhase::Held:
      if (Has(f.Reasons, "cups-held-for-authentication") || f.HoldUntil == "auth-info-required")
        told_ = G("作业被挂起：打印服务要求验证身份。请在系统的打印机管理中验证后释放作业，或取消打印。");
      else if (!f.HoldDefault.empty() && f.HoldDefault != "no-hold")
        told_ = G("作业被挂起：这台打印机设定为先挂起作业，释放后才打印。请在系统的打印机管理中释放作业，或取消打印。");
      else
        told_ = G("作业被挂起，释放后才会打印。请在系统的打印机管理中释放作业，或取消打印。");
      break;
    case TJobPhase::Stopped:
      if (f.State == kStopped)
        told_ = G("作业已停止（打印机驱动程序或打印机出错）：它不会自己接着打印。请查看打印机和它的设置，"
                  "在系统的打印机管理中重新开始作业，");
      else if (NoPaper(f.PrinterReasons))
        told_ = G("打印机缺纸，已停止：请装入标签纸，再在系统的打印机管理中恢复打印机。作业在等待。");
      else if (NotConnected(f.PrinterReasons))
        told_ = G("打印机未连接，已停止：请检查打印机的电源和连接线，再在系统的打印机管理中恢复打印机。作业在等待。");
      else if (Has(f.PrinterReasons, "paused"))
        told_ = G("打印机已暂停：作业在等待，打印机恢复后才会打印。");
      else
        told_ = G("打印机已停止：作业在等待，打印机恢复后才会打印。");
      told_ += f.State == kStopped ? G("或取消打印。") : reprint + orCancel;
      break;
    case TJobPhase::Retrying:
      told_ = G("打印机出错：打印服务稍后会再试这个作业。请检查打印机。") + orCancel;
      break;
    case TJobPhase::Reconnecting:
      told_ = G("与打印服务的连接中断，正在重新连接……");
      break;
    case TJobPhase::Silent:
      told_ = G("打印服务没有回应，正在重试……");
      break;
    case TJobPhase::Lost:
      told_ = silent_ ? G("打印服务没有回应，正在重试……作业可能仍会打印，打印服务恢复后这里会接着显示它的状态。") + orCancel
                      : G("与打印服务的连接中断：作业可能仍会打印，打印服务恢复后这里会接着显示它的状态。") + orCancel;
      break;
    case TJobPhase::Completed:
      // What the server counted, not what was sent; a server that counts
      // no pages (a raw queue) is told as having finished the job.
      told_ = done_ > 0 ? G("已打印 ") + IntToStr(std::min(done_, sent_)) + G(" 张。")
                        : G("打印服务已完成这个作业。");
      if (may >= sent_ && (earlierRuns_ > 0 || done_ > sent_ || lostWhilePrinting_))
        told_ += G("打印服务曾重新开始这个作业，有的标签可能打印了两次。");
      break;
    case TJobPhase::Cancelled: {
      std::string who = G("作业已被取消");
      if (cancelAsked_)
        who = G("已取消打印");
      else if (Has(f.Reasons, "job-canceled-by-user"))
        who = G("作业已被用户取消");
      else if (Has(f.Reasons, "job-canceled-by-operator"))
        who = G("作业已被打印机管理员取消");
      else if (Has(f.Reasons, "job-canceled-at-device") || Has(f.Reasons, "processing-to-stop-point"))
        who = G("作业已在打印机一方被取消");
      told_ = who + (NothingPrinted() ? G("。标签没有打印。") : G("：") + some);
      break;
    }
    case TJobPhase::Aborted:
      told_ = G("打印失败：打印机驱动程序或打印机出错，作业已中止") +
              (NothingPrinted() ? G("。标签没有打印。") : G("：") + some);
      break;
    case TJobPhase::Gone:
      told_ = f.QueueFound ? G("打印服务中已没有这个作业：无法知道标签是否已打印，请查看打印机。")
                           : G("打印机已从打印服务中删除，作业随之删除：无法知道标签是否已打印，请查看打印机。");
      break;
  }
  if (away_ && cancelAsked_ && !cancelSent_ && !Ended())
    told_ += G("取消打印的请求会在打印服务回应时送出。");
  TDetail detail;
  if (away_) {
    detail.Message(lostError_);
  } else {
    const bool ended = Ended();
    detail.Reasons(f.Reasons, ended);
    detail.Reasons(f.PrinterReasons, ended);
    detail.Message(f.JobMessage);
    detail.Message(f.PrinterMessage);
  }
  detail_ = detail.Text();
}

std::string TJobFollower::Told() const { return told_; }

std::string TJobFollower::Detail() const { return detail_; }

std::string TJobFollower::PagesText() const {
  // CUPS counts a page once its filters passed it on, not once it came out.
  return G("打印服务已交出 ") + IntToStr(PagesDone()) + " / " + IntToStr(sent_) + G(" 张");
}

std::string TJobFollower::RecordsText() const {
  if (records_.PerPage <= 0 || records_.First <= 0 || phase_ == TJobPhase::Completed || NothingPrinted()) return {};
  const int may = MayHavePrinted();
  if (may <= 0) return {};
  const int last = std::min(records_.Last, records_.First + may * records_.PerPage - 1);
  if (last < records_.First) return {};
  return G("可能已打印的记录：第 ") + IntToStr(records_.First) + G(" 至第 ") + IntToStr(last) + G(" 条");
}

}  // namespace quillo
