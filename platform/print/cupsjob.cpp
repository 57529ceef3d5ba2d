#include "platform/print/cupsjob.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <ctime>
#include <thread>

#include "platform/base/fd.h"
#include "platform/base/numtext.h"
#include "platform/print/aside.h"
#include "platform/print/cupshttp.h"
#include "platform/print/printer.h"
#include "platform/base/text.h"

namespace quillo {

std::string CupsQueueUri(const std::string& queueUtf8) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                   queueUtf8.c_str());
  return uri;
}

namespace {

bool QueueKnown(http_t* http, const std::string& queue);

std::string Quoted(const std::string& queueUtf8) { return G("打印机“") + Utf8ToGbk(queueUtf8) + G("”"); }

// CUPS's own text of the last error, as a parenthesised tail.
std::string LastErrorTail() {
  const char* text = cupsLastErrorString();
  if (!text || !*text) return std::string();
  return G("（") + Utf8ToGbk(text) + G("）");
}

// What a refused request means for the user.
std::string RefusalReason(ipp_status_t status) {
  switch (status) {
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_INTERNAL:
      return G("无法连接打印服务");
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
      return G("打印机不接受打印作业");
    case IPP_STATUS_ERROR_NOT_FOUND:
      return G("打印机不存在");
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
      return G("没有在此打印机上打印的权限");
    default:
      return G("打印服务拒绝了打印作业");
  }
}

// The message for a refused request, from the server's last answer: built
// before any further request replaces that answer.
std::string Refusal(const TCupsJob& job, const char* whatUtf8) {
  const ipp_status_t status = cupsLastError();
  return Quoted(job.Queue) + G(whatUtf8) + G("：") + RefusalReason(status) + LastErrorTail() + G("。标签没有打印。");
}

// A queue deleted after it was chosen: libcups finds no destination and
// reports a file error, which would read as a server that cannot be reached.
[[noreturn]] void Refused(http_t* http, const TCupsJob& job, const char* whatUtf8) {
  std::string message = Refusal(job, whatUtf8);
  if (cupsLastError() != IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS && !QueueKnown(http, job.Queue))
    message = Quoted(job.Queue) + G("没有接受打印作业：打印服务中已没有这台打印机（它可能已被删除）。"
                                    "请在“打印机属性”中选择另一台打印机。标签没有打印。");
  throw EPrinter(message);
}

std::string Joined(ipp_attribute_t* a) {
  std::string out;
  for (int i = 0; a && i < ippGetCount(a); ++i) {
    if (const char* s = ippGetString(a, i, nullptr)) {
      if (!out.empty()) out += ",";
      out += s;
    }
  }
  return out;
}

std::string Text(ipp_t* resp, const char* name) {
  ipp_attribute_t* a = ippFindAttribute(resp, name, IPP_TAG_ZERO);
  const char* s = a ? ippGetString(a, 0, nullptr) : nullptr;
  return s ? s : "";
}

int Integer(ipp_t* resp, const char* name, int otherwise) {
  ipp_attribute_t* a = ippFindAttribute(resp, name, IPP_TAG_ZERO);
  return a && (ippGetValueTag(a) == IPP_TAG_INTEGER || ippGetValueTag(a) == IPP_TAG_ENUM) ? ippGetInteger(a, 0)
                                                                                         : otherwise;
}

// How long one wait for the server's answer lasts (libcups asks twice).
constexpr double kAnswerSec = 1.0;
// A document goes out in pieces the server may read slowly.
constexpr double kSendSec = 5.0;

// Whether the server answers for the queue: false when it says there is no such queue.
bool QueueKnown(http_t* http, const std::string& queue) {
  const std::string uri = CupsQueueUri(queue);
  ipp_t* req = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-state");
  ippDelete(cupsDoRequest(http, req, "/"));
  return cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND;
}

// One attribute of the queue, asked of the server (nullptr: no answer).
ipp_t* AskAttribute(const std::string& queueUtf8, const char* name) {
  const auto bound = ConnectServer(2000, kAnswerSec);
  if (!bound) return nullptr;
  http_t* http = bound->H;
  const std::string uri = CupsQueueUri(queueUtf8);
  ipp_t* req = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, name);
  return cupsDoRequest(http, req, "/");
}

// The same, asked aside while the window goes on.
ipp_t* QueueAttribute(const std::string& queueUtf8, const char* name) {
  return AskAside<ipp_t*>([queueUtf8, name] { return AskAttribute(queueUtf8, name); });
}

int QuietCallback(http_t*, void* bound) {
  static_cast<TBoundHttp*>(bound)->Silent = true;
  return 0;  // give up this wait
}

// A job the server may still make or keep after the hand-over was told as
// not printed: it took the request's bytes and said nothing (stopped,
// hung), and once it goes on it makes the job, empty or with part of the
// document, or keeps the one whose cancel it never read. Such a job must
// not print unasked: once the server answers again it is looked for (by its
// id, else as this user's job of this name made since the hand-over began)
// and cancelled.
struct TOrphan {
  std::string Queue, Title, User;  // UTF-8
  int Id = 0;                      // 0: the server never told it
  time_t Since = 0;
};

// One look: true when the server answered (and whatever matched was
// cancelled).
bool CancelOrphanNow(const TOrphan& o, bool& found) {
  const auto bound = ConnectServer(2000, 1.0);
  if (!bound) return false;
  cups_job_t* jobs = nullptr;
  const int n = cupsGetJobs2(bound->H, &jobs, o.Queue.c_str(), 1, CUPS_WHICHJOBS_ACTIVE);
  const bool answered = !bound->Silent && (n > 0 || cupsLastError() <= IPP_STATUS_OK_CONFLICTING);
  for (int i = 0; i < n; ++i) {
    const cups_job_t& j = jobs[i];
    const bool match = o.Id > 0 ? j.id == o.Id
                                : j.title && o.Title == j.title && j.user && o.User == j.user &&
                                      j.creation_time >= o.Since;
    if (!match) continue;
    found = true;
    cupsCancelJob2(bound->H, o.Queue.c_str(), j.id, 0);
  }
  cupsFreeJobs(n, jobs);
  return answered;
}

// Looks once a second, for as long as a stopped server may stay away (a
// quarter of an hour), until the server has answered five times since it
// came back (the job it makes from bytes it read late appears at its first
// answers).
void CancelOrphan(TOrphan o) {
  std::thread([o = std::move(o)] {
    int answers = 0;
    for (int tries = 0; tries < 900 && answers < 5; ++tries) {
      bool found = false;
      if (CancelOrphanNow(o, found)) ++answers;
      if (found && o.Id > 0) break;
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  }).detach();
}

// A hand-over the window waits for: its progress (each step the server
// took), and who ended it: the exchange (done) or the window (given up).
struct THandOver {
  std::atomic<int64_t> Progress{0};
  std::atomic<int> State{0};  // kRunning, kGivenUp, kDone
};
constexpr int kRunning = 0, kGivenUp = 1, kDone = 2;

int SubmitCupsJob(const TCupsJob& job, THandOver& watch);

}  // namespace

std::unique_ptr<TBoundHttp> ConnectBound(const char* host, int port, http_encryption_t encryption, int connectMs,
                                         double answerSec) {
  NoteExchange();
  auto bound = std::make_unique<TBoundHttp>();
  bound->H = httpConnect2(host, port, nullptr, AF_UNSPEC, encryption, 1, connectMs, nullptr);
  if (!bound->H) return nullptr;
  httpSetTimeout(bound->H, answerSec, QuietCallback, bound.get());
  return bound;
}

std::unique_ptr<TBoundHttp> ConnectServer(int connectMs, double answerSec) {
  return ConnectBound(cupsServer(), ippPort(), cupsEncryption(), connectMs, answerSec);
}

bool CupsQueueColour(const std::string& queueUtf8) {
  ipp_t* resp = QueueAttribute(queueUtf8, "color-supported");
  ipp_attribute_t* a = ippFindAttribute(resp, "color-supported", IPP_TAG_BOOLEAN);
  const bool colour = !a || ippGetBoolean(a, 0);
  ippDelete(resp);
  return colour;
}

int CupsQueueResolution(const std::string& queueUtf8) {
  ipp_t* resp = QueueAttribute(queueUtf8, "printer-resolution-default");
  int dpi = 0;
  if (ipp_attribute_t* a = ippFindAttribute(resp, "printer-resolution-default", IPP_TAG_RESOLUTION)) {
    int y = 0;
    ipp_res_t units = IPP_RES_PER_INCH;
    const int x = ippGetResolution(a, 0, &y, &units);
    dpi = units == IPP_RES_PER_CM ? static_cast<int>(x * 2.54 + 0.5) : x;
    if (dpi < 1 || dpi > 9600) dpi = 0;
  }
  ippDelete(resp);
  return dpi;
}

std::string CleanJobTitle(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x20 || c == 0x7F) {
      out += ' ';
    } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      out += ' ';  // U+0080..U+009F
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

namespace {

int SubmitCupsJob(const TCupsJob& job, THandOver& watch) {
  const time_t since = std::time(nullptr);
  const auto bound = ConnectServer(10000, kSendSec);
  if (!bound) throw EPrinter(Quoted(job.Queue) + G("无法打印：无法连接打印服务") + G("。标签没有打印。"));
  http_t* http = bound->H;
  const std::string title = CleanJobTitle(job.Title);
  const std::string silent = Quoted(job.Queue) + G("无法打印：打印服务没有回应。标签没有打印。");

  cups_option_t* options = nullptr;
  int count = 0;
  for (const auto& [name, value] : job.Options) count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
  const int id = cupsCreateJob(http, job.Queue.c_str(), title.c_str(), count, options);
  if (id <= 0) {
    cupsFreeOptions(count, options);
    // The server may make the job once it goes on: it gets no document,
    // and is cancelled.
    if (bound->Silent) {
      CancelOrphan({job.Queue, title, cupsUser(), 0, since});
      throw EPrinter(silent);
    }
    Refused(http, job, "没有接受打印作业");
  }
  ++watch.Progress;
  // The window gave up waiting: the job must not print.
  if (watch.State == kGivenUp) {
    cupsFreeOptions(count, options);
    cupsCancelJob2(http, job.Queue.c_str(), id, 0);
    return 0;
  }
  const http_status_t started = cupsStartDocument(http, job.Queue.c_str(), id, title.c_str(), CUPS_FORMAT_PDF, 1);
  cupsFreeOptions(count, options);
  bool sent = started == HTTP_STATUS_CONTINUE;
  if (sent) {
    const TFd fd(open(job.PdfFile.c_str(), O_RDONLY | O_CLOEXEC));
    sent = fd.Valid();
    char buf[65536];
    while (sent) {
      const ssize_t n = read(fd.Get(), buf, sizeof buf);
      if (n == 0) break;
      sent = n > 0 && cupsWriteRequestData(http, buf, static_cast<size_t>(n)) == HTTP_STATUS_CONTINUE;
      ++watch.Progress;
    }
  }
  const bool wholeSent = sent && !bound->Silent;
  const ipp_status_t finished = cupsFinishDocument(http, job.Queue.c_str());
  // The window gave up meanwhile (told as not printed): the job goes.
  int running = kRunning;
  if (!watch.State.compare_exchange_strong(running, kDone)) {
    if (bound->Silent)
      CancelOrphan({job.Queue, title, cupsUser(), id, since});
    else
      cupsCancelJob2(http, job.Queue.c_str(), id, 0);
    return 0;
  }
  // The whole document went out and only the server's word on it is
  // missing: the job may print, and its follower asks the server.
  if (wholeSent && bound->Silent) return id;
  if (!sent || finished > IPP_STATUS_OK_CONFLICTING) {
    // Told as not printed: the part the server took must not print either.
    const std::string message = bound->Silent ? silent : Refusal(job, "没有收到完整的打印作业");
    if (bound->Silent)
      CancelOrphan({job.Queue, title, cupsUser(), id, since});
    else
      cupsCancelJob2(http, job.Queue.c_str(), id, 0);
    throw EPrinter(message);
  }
  return id;
}

}  // namespace

int HandOverCupsJob(const TCupsJob& job) {
  struct TSent {
    int Id = 0;
    std::string Error;  // GBK
  };
  const time_t since = std::time(nullptr);
  const auto watch = std::make_shared<THandOver>();
  TAside<TSent> asked([job, watch] {
    TSent s;
    try {
      s.Id = SubmitCupsJob(job, *watch);
    } catch (const EPrinter& e) {
      s.Error = e.what();
    }
    // An exchange that ended on its own, told or not.
    int running = kRunning;
    watch->State.compare_exchange_strong(running, kDone);
    return s;
  });
  int64_t seen = -1;
  for (int quiet = 0;;) {
    if (WaitAnswered(asked, std::chrono::milliseconds(1000))) break;
    const int64_t progress = watch->Progress;
    quiet = progress == seen ? quiet + 1 : 0;
    seen = progress;
    int running = kRunning;
    if (quiet >= kHandOverQuietSec && watch->State.compare_exchange_strong(running, kGivenUp)) {
      // Whatever the server makes of it once it goes on is cancelled.
      CancelOrphan({job.Queue, CleanJobTitle(job.Title), cupsUser(), 0, since});
      throw EPrinter(Quoted(job.Queue) + G("无法打印：打印服务没有回应。标签没有打印。"));
    }
  }
  const TSent sent = asked.Take();
  if (sent.Id <= 0) throw EPrinter(sent.Error);
  return sent.Id;
}

TCupsJobFacts ReadCupsJob(const std::string& queueUtf8, int id) {
  TCupsJobFacts f;
  const auto bound = ConnectServer(2000, kAnswerSec);
  if (!bound) {
    f.Error = cupsLastErrorString() ? cupsLastErrorString() : "";
    return f;
  }
  http_t* http = bound->H;
  const std::string uri = CupsQueueUri(queueUtf8);
  ipp_t* req = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddInteger(req, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  static const char* const jobAttrs[] = {"job-state", "job-state-reasons", "job-hold-until",
                                         "job-impressions-completed", "job-media-sheets-completed",
                                         "job-printer-state-message"};
  ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 6, nullptr, jobAttrs);
  ipp_t* resp = cupsDoRequest(http, req, "/");
  const ipp_status_t status = cupsLastError();
  if (!resp && (bound->Silent || status >= IPP_STATUS_ERROR_INTERNAL)) {
    f.Silent = bound->Silent;
    f.Error = f.Silent ? std::string() : cupsLastErrorString() ? cupsLastErrorString() : "";
    return f;
  }
  f.Reached = true;
  if (resp && status <= IPP_STATUS_OK_CONFLICTING) {
    f.State = Integer(resp, "job-state", 0);
    f.Found = f.State > 0;
    f.Reasons = Joined(ippFindAttribute(resp, "job-state-reasons", IPP_TAG_KEYWORD));
    f.HoldUntil = Text(resp, "job-hold-until");
    f.Done = Integer(resp, "job-impressions-completed", -1);
    if (f.Done <= 0) f.Done = std::max(0, Integer(resp, "job-media-sheets-completed", 0));
    f.JobMessage = Text(resp, "job-printer-state-message");
  }
  ippDelete(resp);

  req = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  static const char* const printerAttrs[] = {"printer-state", "printer-state-reasons", "printer-state-message",
                                             "job-hold-until-default", "printer-is-accepting-jobs"};
  ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 5, nullptr, printerAttrs);
  resp = cupsDoRequest(http, req, "/");
  if (resp && cupsLastError() <= IPP_STATUS_OK_CONFLICTING) {
    f.QueueFound = true;
    f.PrinterState = Integer(resp, "printer-state", 0);
    f.PrinterReasons = Joined(ippFindAttribute(resp, "printer-state-reasons", IPP_TAG_KEYWORD));
    f.PrinterMessage = Text(resp, "printer-state-message");
    f.HoldDefault = Text(resp, "job-hold-until-default");
    if (ipp_attribute_t* a = ippFindAttribute(resp, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
      f.Accepting = ippGetBoolean(a, 0);
  } else if (!resp && (bound->Silent || cupsLastError() >= IPP_STATUS_ERROR_INTERNAL)) {
    f.Reached = false;  // gone or silent between the two requests
    f.Silent = bound->Silent;
    f.Error = f.Silent ? std::string() : cupsLastErrorString() ? cupsLastErrorString() : "";
  }
  ippDelete(resp);
  return f;
}

bool CancelCupsJob(const std::string& queueUtf8, int id) {
  const auto bound = ConnectServer(2000, kAnswerSec);
  if (!bound) return false;
  if (cupsCancelJob2(bound->H, queueUtf8.c_str(), id, 0) == IPP_STATUS_OK) return true;
  if (bound->Silent) return false;
  const ipp_status_t status = cupsLastError();
  // Already ended, or no such job or queue any more: it cannot print.
  return status == IPP_STATUS_ERROR_NOT_POSSIBLE || status == IPP_STATUS_ERROR_NOT_FOUND;
}

}  // namespace quillo
