// A print job followed after CUPS took its document: each look at the server
// turns its answer into what the user is told, in plain Chinese and in terms
// of what to do, with CUPS's own words as the detail. The follower keeps what
// it saw before (the most pages counted, a lost connection, a cancel asked
// for while the server was away) so that nothing is told as not printed that
// may still print or may have printed. This header includes no Qt or CUPS
// header.
#pragma once

#include <chrono>
#include <string>

#include "platform/print/aside.h"
#include "platform/print/cupsjob.h"

namespace quillo {

// The bound table's records the job's pages carry (record numbers from 1):
// page p holds First + (p - 1) * PerPage up to Last. PerPage 0: no table.
struct TJobRecords {
  int First = 0, Last = 0, PerPage = 0;
};

// A CUPS reason keyword (job-state-reasons, printer-state-reasons; a
// severity suffix -error, -warning or -report allowed) as the status tells
// it (GBK): the known ones in Chinese, an unknown one as CUPS wrote it, and
// empty for those that say nothing to the user ("none", and reasons of a
// job's way, such as processing-to-stop-point, once the job ended).
std::string CupsReasonText(const std::string& keyword, bool ended);
// The keyword without its severity suffix.
std::string CupsBareReason(const std::string& keyword);

enum class TJobPhase {
  Waiting,       // queued behind other jobs, or not yet started
  Printing,      // the server is printing it
  Attention,     // printing, but the printer reports a fault (no labels, not connected)
  Held,          // held: for authentication, until released, by the queue's default
  Stopped,       // the job waits on a stopped or paused printer
  Retrying,      // the printer failed; the server tries again later
  Reconnecting,  // the server cannot be reached; asked again
  Silent,        // the server took the question and said nothing in time; asked again, less often
  Lost,          // the server has not answered for long (silent or away): the job may still print
  Completed,
  Cancelled,
  Aborted,
  Gone,  // the server no longer knows the job
};

class TJobFollower {
 public:
  using TClock = std::chrono::steady_clock;

  // printer: GBK, the printer's name as the user knows it; pagesSent: the
  // pages the job puts on paper (its pages in the chosen ranges, times its
  // copies), as the server counts them.
  TJobFollower(std::string queueUtf8, std::string printer, int id, int pagesSent, TJobRecords records = {});

  // Takes the answer of the last look at the server (ReadCupsJob, asked
  // aside) when it came, and sends the next one when it is due; never waits.
  // A look not answered within a few seconds tells the server silent; a
  // server that does not answer is asked less often. Take: these facts.
  // True when what is told changed.
  bool Poll(TClock::time_point now = TClock::now());
  bool Take(const TCupsJobFacts& facts, TClock::time_point now = TClock::now());

  // The user's 取消打印: cancelled in CUPS with the next look; when the
  // server cannot be reached or does not answer, as soon as it answers again.
  void Cancel();

  // How long a silent server is asked again before the status says the job
  // may still print (it is still followed afterwards); new followers start
  // with DefaultPatience.
  static inline std::chrono::seconds DefaultPatience{60};
  std::chrono::seconds Patience = DefaultPatience;

  const std::string& Queue() const { return queue_; }
  const std::string& Printer() const { return printer_; }
  int Id() const { return id_; }
  int PagesSent() const { return sent_; }
  // The pages the server counted as done, at most the pages sent.
  int PagesDone() const { return done_ < sent_ ? done_ : sent_; }
  TJobPhase Phase() const { return phase_; }
  bool Ended() const;
  // Ended, and the server counted no page done: no label came out, and the
  // job cannot print any more.
  bool NothingPrinted() const;
  bool CanCancel() const { return !Ended() && !cancelAsked_; }
  bool CancelAsked() const { return cancelAsked_; }

  // GBK texts for the status: what happened and what to do, the server's own
  // words (empty when it said nothing), the pages, and the records that may
  // have printed (empty when none or no table).
  std::string Told() const;
  std::string Detail() const;
  std::string PagesText() const;
  std::string RecordsText() const;

 private:
  std::string queue_, printer_;
  int id_, sent_;
  TJobRecords records_;
  TJobPhase phase_ = TJobPhase::Waiting;
  TCupsJobFacts last_;       // the last answer that reached the server
  std::string lostError_;    // libcups's words while the server is away
  int done_ = 0;             // pages counted in the current run
  int mostDone_ = 0;         // the most pages ever counted
  int earlierRuns_ = 0;      // pages counted by runs the server started again
  bool sawProcessing_ = false;
  bool lostWhilePrinting_ = false;  // pages may have been done unseen
  bool cancelAsked_ = false, cancelSent_ = false;
  bool away_ = false;
  bool long_ = false;    // away for longer than Patience
  bool silent_ = false;  // the last look: the server took it and said nothing
  TClock::time_point awaySince_{};
  struct TLook {
    TCupsJobFacts Facts;
    bool CancelTried = false, CancelSent = false;
  };
  TAside<TLook> look_;
  TClock::time_point nextLook_{};
  int quietLooks_ = 0;  // looks in a row the server did not answer
  void Ask();
  std::string told_, detail_;

  void Tell();
  int MayHavePrinted() const;
};

}  // namespace quillo
