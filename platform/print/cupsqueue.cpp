#include "platform/print/cupsqueue.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <cups/pwg.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>

#include "platform/base/text.h"
#include "platform/print/aside.h"
#include "platform/print/cupshttp.h"
#include "platform/print/cupsjob.h"

namespace quillo {

namespace {

// Attributes asked of a queue and of its printer in one request.
constexpr const char* kAsked[] = {"media-col-default", "media-default", "media-ready", "media-col-ready",
                                  "printer-make-and-model", "printer-info", "device-uri"};

struct TAnswer {
  ipp_t* Ipp = nullptr;
  bool Silent = false;  // the other side took the connection and said nothing in time
  TAnswer() = default;
  explicit TAnswer(ipp_t* ipp) : Ipp(ipp) {}
  TAnswer(TAnswer&& o) noexcept : Ipp(o.Ipp), Silent(o.Silent) { o.Ipp = nullptr; }
  TAnswer& operator=(TAnswer&& o) noexcept {
    std::swap(Ipp, o.Ipp);
    Silent = o.Silent;
    return *this;
  }
  ~TAnswer() { ippDelete(Ipp); }
  std::string Text(const char* name) const {
    ipp_attribute_t* a = Ipp ? ippFindAttribute(Ipp, name, IPP_TAG_ZERO) : nullptr;
    const char* s = a ? ippGetString(a, 0, nullptr) : nullptr;
    return s ? s : "";
  }
};

// Get-Printer-Attributes on printer-uri at host:port: connected within
// timeoutMs, each wait for the answer within a second. Asked on the thread
// it runs on (the callers ask it aside).
TAnswer Ask(const std::string& host, int port, http_encryption_t encryption, const std::string& uri, int timeoutMs) {
  const auto bound = ConnectBound(host.c_str(), port, encryption, timeoutMs, 1.0);
  if (!bound) return {};
  http_t* http = bound->H;
  ipp_t* req = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kAsked)), nullptr, kAsked);
  ipp_t* resp = cupsDoRequest(http, req, "/");
  if (resp && ippGetStatusCode(resp) > IPP_STATUS_OK_CONFLICTING) {
    ippDelete(resp);
    resp = nullptr;
  }
  TAnswer answer(resp);
  answer.Silent = !resp && bound->Silent;
  return answer;
}

// Servers and printers that took the connection and said nothing: asked
// again only after a while, and meanwhile their queues go on with what is
// known (the queue's PPD). Asked from several threads.
struct TSilentUntil {
  std::mutex M;
  std::map<std::string, std::chrono::steady_clock::time_point> Until;
};
TSilentUntil& Silent() {
  static TSilentUntil s;
  return s;
}

TAnswer AskResting(const std::string& host, int port, http_encryption_t encryption, const std::string& uri,
                   std::chrono::seconds rest) {
  const std::string where = host + ":" + std::to_string(port);
  TSilentUntil& silent = Silent();
  {
    const std::lock_guard<std::mutex> lock(silent.M);
    if (auto it = silent.Until.find(where); it != silent.Until.end()) {
      if (std::chrono::steady_clock::now() < it->second) return {};
      silent.Until.erase(it);
    }
  }
  TAnswer answer = AskAside<TAnswer>([=] { return Ask(host, port, encryption, uri, 2000); });
  if (answer.Silent) {
    const std::lock_guard<std::mutex> lock(silent.M);
    silent.Until[where] = std::chrono::steady_clock::now() + rest;
  }
  return answer;
}

TAnswer AskQueue(const std::string& queue) {
  // This thread's server, for the asking one.
  return AskResting(cupsServer(), ippPort(), cupsEncryption(), CupsQueueUri(queue), std::chrono::seconds(10));
}

// A driverless queue's PPD is made from the printer's answers; its model
// names the way it was made, not the printer.
bool Driverless(const std::string& model) {
  return model.empty() || model.find("IPP Everywhere") != std::string::npos ||
         model.find("driverless") != std::string::npos;
}

// The printer behind a queue that talks IPP to it; a short wait, as a
// printer that is off must not hold the program up for long.
TAnswer AskPrinter(const TAnswer& queue) {
  const std::string device = queue.Text("device-uri");
  char scheme[32], user[256], host[256], resource[1024];
  int port = 0;
  if (device.empty() || httpSeparateURI(HTTP_URI_CODING_ALL, device.c_str(), scheme, sizeof scheme, user, sizeof user,
                                        host, sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
    return {};
  const std::string s = scheme;
  if (s != "ipp" && s != "ipps" && s != "http" && s != "https") return {};
  const http_encryption_t encryption =
      s == "ipps" || s == "https" ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED;
  return AskResting(host, port, encryption, device, std::chrono::seconds(60));
}

// One media-col value's size, {0, 0} without one.
TMediaMM SizeOfCol(ipp_t* col) {
  ipp_attribute_t* s = col ? ippFindAttribute(col, "media-size", IPP_TAG_BEGIN_COLLECTION) : nullptr;
  ipp_t* size = s ? ippGetCollection(s, 0) : nullptr;
  ipp_attribute_t* x = size ? ippFindAttribute(size, "x-dimension", IPP_TAG_INTEGER) : nullptr;
  ipp_attribute_t* y = size ? ippFindAttribute(size, "y-dimension", IPP_TAG_INTEGER) : nullptr;
  if (!x || !y || ippGetInteger(x, 0) <= 0 || ippGetInteger(y, 0) <= 0) return {};
  return {ippGetInteger(x, 0) / 100.0, ippGetInteger(y, 0) / 100.0};  // hundredths of a millimetre
}

// One media keyword's size by its PWG name (a custom size carries it).
TMediaMM SizeOfName(const char* name) {
  pwg_media_t* pwg = name ? pwgMediaForPWG(name) : nullptr;
  if (!pwg || pwg->width <= 0 || pwg->length <= 0) return {};
  return {pwg->width / 100.0, pwg->length / 100.0};
}

void AddMedia(const TAnswer& a, std::vector<TMediaMM>& out) {
  if (!a.Ipp) return;
  auto add = [&out](TMediaMM m) {
    if (m.Width > 0 && m.Height > 0) out.push_back(m);
  };
  if (ipp_attribute_t* c = ippFindAttribute(a.Ipp, "media-col-default", IPP_TAG_BEGIN_COLLECTION))
    add(SizeOfCol(ippGetCollection(c, 0)));
  for (const char* name : {"media-default", "media-ready"})
    if (ipp_attribute_t* k = ippFindAttribute(a.Ipp, name, IPP_TAG_ZERO))
      for (int i = 0; i < ippGetCount(k); ++i) add(SizeOfName(ippGetString(k, i, nullptr)));
  if (ipp_attribute_t* c = ippFindAttribute(a.Ipp, "media-col-ready", IPP_TAG_BEGIN_COLLECTION))
    for (int i = 0; i < ippGetCount(c); ++i) add(SizeOfCol(ippGetCollection(c, i)));
}

TCupsQueues QueuesNow() {
  TCupsQueues q;
  const auto bound = ConnectServer(2000, 1.0);
  if (!bound) return q;
  cups_dest_t* dests = nullptr;
  const int n = cupsGetDests2(bound->H, &dests);
  q.Reached = !bound->Silent && (n > 0 || cupsLastError() <= IPP_STATUS_OK_CONFLICTING ||
                                 cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND);
  for (int i = 0; i < n; ++i) {
    if (dests[i].instance) continue;  // the user's own sets of options: the same queue
    q.Names.emplace_back(dests[i].name);
    if (dests[i].is_default) q.Default = dests[i].name;
  }
  cupsFreeDests(n, dests);
  return q;
}

// libcups marks its PPD calls deprecated; the queue's PPD is still where a
// queue lists its sizes by its driver's words, with their margins.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// The queue's PPD, fetched from the server into a file of its own that goes
// with this object.
struct TPpd {
  ppd_file_t* P = nullptr;
  char Path[1024] = "";
  TPpd(http_t* http, const std::string& queue) {
    time_t modified = 0;
    if (cupsGetPPD3(http, queue.c_str(), &modified, Path, sizeof Path) == HTTP_STATUS_OK) P = ppdOpenFile(Path);
  }
  ~TPpd() {
    if (P) ppdClose(P);
    if (*Path) unlink(Path);
  }
  TPpd(const TPpd&) = delete;
  TPpd& operator=(const TPpd&) = delete;
};

// Papers, the default (the user's own where it is one of them), resolution
// and colour as the PPD says.
void ReadPpd(http_t* http, const std::string& queue, TQueueFacts& f) {
  const TPpd ppd(http, queue);
  if (!ppd.P) return;
  f.Known = true;
  ppdMarkDefaults(ppd.P);
  // The user's own default size (lpoptions), where it names one of the
  // PPD's sizes.
  if (cups_dest_t* dest = cupsGetNamedDest(http, queue.c_str(), nullptr)) {
    for (const char* name : {"media", "PageSize"}) {
      const char* value = cupsGetOption(name, dest->num_options, dest->options);
      if (value && ppdPageSize(ppd.P, value)) ppdMarkOption(ppd.P, "PageSize", value);
    }
    cupsFreeDests(1, dest);
  }
  const ppd_choice_t* marked = ppdFindMarkedChoice(ppd.P, "PageSize");
  if (ppd_option_t* sizes = ppdFindOption(ppd.P, "PageSize")) {
    for (int i = 0; i < sizes->num_choices; ++i) {
      const ppd_choice_t& c = sizes->choices[i];
      const ppd_size_t* size = ppdPageSize(ppd.P, c.choice);
      if (!size || size->width <= 0 || size->length <= 0) continue;
      if (marked && std::strcmp(marked->choice, c.choice) == 0) f.Default = static_cast<int>(f.Papers.size());
      f.Papers.push_back({size->name, c.text, size->width, size->length, size->left, size->length - size->top,
                          size->width - size->right, size->bottom});
    }
  }
  f.CustomLeft = ppd.P->custom_margins[0];
  f.CustomBottom = ppd.P->custom_margins[1];
  f.CustomRight = ppd.P->custom_margins[2];
  f.CustomTop = ppd.P->custom_margins[3];
  if (const ppd_choice_t* r = ppdFindMarkedChoice(ppd.P, "Resolution")) f.Dpi = std::atoi(r->choice);
  if (f.Dpi <= 0)
    if (const ppd_attr_t* r = ppdFindAttr(ppd.P, "DefaultResolution", nullptr); r && r->value) f.Dpi = std::atoi(r->value);
  if (f.Dpi < 1 || f.Dpi > 9600) f.Dpi = 0;
  f.Colour = ppd.P->color_device != 0;
}

#pragma GCC diagnostic pop

TQueueFacts FactsNow(const std::string& queue) {
  TQueueFacts f;
  {
    const auto bound = ConnectServer(2000, 1.0);
    if (!bound) return f;
    ReadPpd(bound->H, queue, f);
  }
  if (!f.Known) return f;
  // The server's own words where it has them: its default resolution, its
  // colour, its (or the printer's) default media.
  if (const int dpi = CupsQueueResolution(queue); dpi > 0) f.Dpi = dpi;
  f.Colour = CupsQueueColour(queue);
  f.Media = CupsDefaultMedia(queue);
  return f;
}

}  // namespace

TCupsQueues CupsQueues() { return AskAside<TCupsQueues>(QueuesNow); }

TQueueFacts CupsQueueFacts(const std::string& queueUtf8) {
  return AskAside<TQueueFacts>([queueUtf8] { return FactsNow(queueUtf8); });
}

std::vector<TMediaMM> CupsDefaultMedia(const std::string& queueUtf8) {
  std::vector<TMediaMM> media;
  const TAnswer queue = AskQueue(queueUtf8);
  AddMedia(queue, media);
  // The server's own default comes first; a driverless queue without one
  // (its PPD's default names no size of its list) asks the printer.
  if (media.empty() && queue.Ipp && Driverless(queue.Text("printer-make-and-model"))) AddMedia(AskPrinter(queue), media);
  return media;
}

std::string CupsPrinterModel(const std::string& queueUtf8) {
  const TAnswer queue = AskQueue(queueUtf8);
  std::string model = queue.Text("printer-make-and-model");
  if (queue.Ipp && Driverless(model)) {
    const TAnswer printer = AskPrinter(queue);
    std::string own = printer.Text("printer-make-and-model");
    if (own.empty()) own = printer.Text("printer-info");
    if (!own.empty()) return own;
    // The generic model names no printer: the queue is known by its name.
    return {};
  }
  return model;
}

std::string CupsQueueTitle(const std::string& queueUtf8) {
  const std::string model = CupsPrinterModel(queueUtf8);
  if (model.empty() || model == queueUtf8) return Utf8ToGbk(queueUtf8);
  return Utf8ToGbk(queueUtf8) + G("（") + Utf8ToGbk(model) + G("）");
}

}  // namespace quillo
