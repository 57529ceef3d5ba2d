#include "platform/print/cupsjob.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/base/numtext.h"
#include "platform/print/printer.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

// The IPP URI of a local queue on the current server.
std::string QueueUri(const std::string& queue) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                   queue.c_str());
  return uri;
}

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

[[noreturn]] void Refused(const TCupsJob& job, const char* whatUtf8) { throw EPrinter(Refusal(job, whatUtf8)); }

// The job's state and the printer's message, read from the server.
struct TJobState {
  bool Known = false;  // false: the server did not answer
  ipp_jstate_t State = IPP_JSTATE_PENDING;
  std::string Reasons;         // job-state-reasons, comma-separated
  std::string PrinterMessage;  // printer-state-message
  bool PrinterStopped = false;
};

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

TJobState ReadJobState(http_t* http, const std::string& queue, int id) {
  TJobState st;
  const std::string uri = QueueUri(queue);
  ipp_t* req = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddInteger(req, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  static const char* const jobAttrs[] = {"job-state", "job-state-reasons"};
  ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, jobAttrs);
  ipp_t* resp = cupsDoRequest(http, req, "/");
  if (!resp || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
    ippDelete(resp);
    return st;
  }
  if (ipp_attribute_t* a = ippFindAttribute(resp, "job-state", IPP_TAG_ENUM)) {
    st.Known = true;
    st.State = static_cast<ipp_jstate_t>(ippGetInteger(a, 0));
  }
  st.Reasons = Joined(ippFindAttribute(resp, "job-state-reasons", IPP_TAG_KEYWORD));
  ippDelete(resp);

  req = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  static const char* const printerAttrs[] = {"printer-state", "printer-state-message"};
  ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, printerAttrs);
  resp = cupsDoRequest(http, req, "/");
  if (resp && cupsLastError() <= IPP_STATUS_OK_CONFLICTING) {
    if (ipp_attribute_t* a = ippFindAttribute(resp, "printer-state", IPP_TAG_ENUM))
      st.PrinterStopped = ippGetInteger(a, 0) == IPP_PSTATE_STOPPED;
    if (ipp_attribute_t* a = ippFindAttribute(resp, "printer-state-message", IPP_TAG_TEXT))
      if (const char* s = ippGetString(a, 0, nullptr)) st.PrinterMessage = s;
  }
  ippDelete(resp);
  return st;
}

// The server's own words about a job that did not print.
std::string Detail(const TJobState& st) {
  std::string detail = st.Reasons.empty() || st.Reasons == "none" ? st.PrinterMessage : st.Reasons;
  return detail.empty() ? std::string() : G("（") + Utf8ToGbk(detail) + G("）");
}

// Follows job id until it has printed or failed, or the wait is over.
void FollowJob(http_t* http, const TCupsJob& job, int id) {
  const std::string head = Quoted(job.Queue) + G("的打印作业") + IntToStr(id);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(job.WaitSeconds);
  for (;;) {
    const TJobState st = ReadJobState(http, job.Queue, id);
    if (!st.Known)
      throw EPrinter(head + G("失败：与打印服务的连接中断，作业没有打印完") + LastErrorTail() +
                     G("。标签没有打印。"));
    switch (st.State) {
      case IPP_JSTATE_COMPLETED:
        return;
      case IPP_JSTATE_ABORTED:
        throw EPrinter(head + G("失败：打印机驱动程序或打印机出错，作业已中止") + Detail(st) + G("。标签没有打印。"));
      case IPP_JSTATE_CANCELED:
        throw EPrinter(head + G("已被取消") + Detail(st) + G("。标签没有打印。"));
      case IPP_JSTATE_STOPPED:
        // Cancelled: told as not printed, it must not print later as well.
        cupsCancelJob2(http, job.Queue.c_str(), id, 0);
        throw EPrinter(head + G("失败：作业已停止并已取消") + Detail(st) + G("。标签没有打印。"));
      default:
        break;
    }
    if (st.PrinterStopped) {
      cupsCancelJob2(http, job.Queue.c_str(), id, 0);
      throw EPrinter(head + G("没有打印：打印机已停止，作业已取消") + Detail(st) + G("。标签没有打印。"));
    }
    if (std::chrono::steady_clock::now() >= until) return;  // queued or printing: accepted
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
}

}  // namespace

namespace {

// One attribute of the queue, asked of the server (nullptr: no answer).
ipp_t* QueueAttribute(const std::string& queueUtf8, const char* name) {
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
  if (!http) return nullptr;
  const std::string uri = QueueUri(queueUtf8);
  ipp_t* req = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, name);
  ipp_t* resp = cupsDoRequest(http, req, "/");
  httpClose(http);
  return resp;
}

}  // namespace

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

int SubmitCupsJob(const TCupsJob& job) {
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 10000, nullptr);
  if (!http)
    throw EPrinter(Quoted(job.Queue) + G("无法打印：无法连接打印服务") + G("。标签没有打印。"));
  struct THttp {
    http_t* h;
    ~THttp() { httpClose(h); }
  } closer{http};

  cups_option_t* options = nullptr;
  int count = 0;
  for (const auto& [name, value] : job.Options) count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
  const int id = cupsCreateJob(http, job.Queue.c_str(), job.Title.c_str(), count, options);
  if (id <= 0) {
    cupsFreeOptions(count, options);
    Refused(job, "没有接受打印作业");
  }
  const http_status_t started =
      cupsStartDocument(http, job.Queue.c_str(), id, job.Title.c_str(), CUPS_FORMAT_PDF, 1);
  cupsFreeOptions(count, options);
  bool sent = started == HTTP_STATUS_CONTINUE;
  if (sent) {
    const int fd = open(job.PdfFile.c_str(), O_RDONLY | O_CLOEXEC);
    sent = fd >= 0;
    char buf[65536];
    while (sent) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n == 0) break;
      sent = n > 0 && cupsWriteRequestData(http, buf, static_cast<size_t>(n)) == HTTP_STATUS_CONTINUE;
    }
    if (fd >= 0) close(fd);
  }
  const ipp_status_t finished = cupsFinishDocument(http, job.Queue.c_str());
  if (!sent || finished > IPP_STATUS_OK_CONFLICTING) {
    const std::string message = Refusal(job, "没有收到完整的打印作业");
    cupsCancelJob2(http, job.Queue.c_str(), id, 0);
    throw EPrinter(message);
  }
  FollowJob(http, job, id);
  return id;
}

}  // namespace quillo
