#include "platform/print/jobfollow.h"

#include <algorithm>
#include <utility>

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

void Add(std::string& to, const std::string& what) {
  if (what.empty() || what == "none") return;
  if (!to.empty()) to += "; ";
  to += what;
}

}  // namespace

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

bool TJobFollower::Poll() {
  if (Ended()) return false;
  TCupsJobFacts facts = ReadCupsJob(queue_, id_);
  if (cancelAsked_ && !cancelSent_ && facts.Reached) {
    // Asked for while the server was away: the job must not print on.
    cancelSent_ = CancelCupsJob(queue_, id_);
    if (cancelSent_) facts = ReadCupsJob(queue_, id_);
  }
  return Take(facts);
}

void TJobFollower::Cancel() {
  if (Ended() || cancelAsked_) return;
  cancelAsked_ = true;
  cancelSent_ = CancelCupsJob(queue_, id_);
  if (cancelSent_) Poll();
  Tell();
}

bool TJobFollower::Take(const TCupsJobFacts& f, TClock::time_point now) {
  const std::string before = told_ + '\n' + detail_ + '\n' + PagesText();
  if (!f.Reached) {
    if (!away_) {
      away_ = true;
      awaySince_ = now;
      lostWhilePrinting_ |= last_.State == kProcessing;
    }
    lostError_ = f.Error;
    phase_ = now - awaySince_ >= Patience ? TJobPhase::Lost : TJobPhase::Reconnecting;
  } else {
    away_ = false;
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
  const std::string some =
      G("打印服务记录已处理") + IntToStr(std::min(std::max(mostDone_, may), sent_)) + G("张，部分标签可能已打印。");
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
    case TJobPhase::Lost:
      told_ = G("与打印服务的连接中断：作业可能仍会打印，打印服务恢复后这里会接着显示它的状态。") + orCancel;
      break;
    case TJobPhase::Completed:
      told_ = G("已打印 ") + IntToStr(sent_) + G(" 张。");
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
  detail_.clear();
  if (away_) {
    Add(detail_, lostError_);
  } else {
    Add(detail_, f.Reasons);
    Add(detail_, f.JobMessage);
    Add(detail_, f.PrinterReasons);
    if (f.PrinterMessage != f.JobMessage) Add(detail_, f.PrinterMessage);
  }
  detail_ = Utf8ToGbk(detail_);
}

std::string TJobFollower::Told() const { return told_; }

std::string TJobFollower::Detail() const { return detail_; }

std::string TJobFollower::PagesText() const {
  const int done = phase_ == TJobPhase::Completed ? sent_ : PagesDone();
  return G("已处理 ") + IntToStr(done) + " / " + IntToStr(sent_) + G(" 张");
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
