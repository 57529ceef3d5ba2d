// A connection to a print server or a printer whose every wait for an
// answer ends after a deadline: a server that took the connection and says
// nothing (stopped, hung) would otherwise hold libcups's read for about a
// minute. Silent tells that a wait ran out. Used by the CUPS files of this
// folder only.
#pragma once

#include <cups/cups.h>

#include <memory>

namespace quillo {

struct TBoundHttp {
  http_t* H = nullptr;
  bool Silent = false;  // a wait for the other side ran out
  TBoundHttp() = default;
  TBoundHttp(const TBoundHttp&) = delete;
  TBoundHttp& operator=(const TBoundHttp&) = delete;
  ~TBoundHttp() {
    if (H) httpClose(H);
  }
};

// Connects within connectMs; every later wait (sending, the answer) gives
// up after answerSec. nullptr when the connection failed.
std::unique_ptr<TBoundHttp> ConnectBound(const char* host, int port, http_encryption_t encryption, int connectMs,
                                         double answerSec);

// The same to the current print server.
std::unique_ptr<TBoundHttp> ConnectServer(int connectMs, double answerSec);

}  // namespace quillo
