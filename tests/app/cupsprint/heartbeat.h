// What a print costs the window, told by work, not by time: TWorkWatch
// counts the exchanges with a print server made on the window's thread
// (each would hold the window for as long as the other side waits; there
// must be none) and the most pages the printer started within one turn of
// the event loop (a job drawn in slices starts at most one a turn).
// THeartbeat, a 5 ms timer, measures the longest stop of the event loop for
// the tests' reports; no verdict depends on it (a loaded machine alone makes
// stops of 100-200 ms).
#pragma once

#include <QTimer>

#include "platform/print/aside.h"
#include "platform/print/printer.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace cupstest {

class TWorkWatch {
 public:
  TWorkWatch() : exchanges_(quillo::ExchangesOnWindowThread()) {
    turn_.setInterval(0);
    QObject::connect(&turn_, &QTimer::timeout, [this] { Turn(); });
    turn_.start();
  }
  // Exchanges with a server on the window's thread since the watch began.
  int Exchanges() const { return quillo::ExchangesOnWindowThread() - exchanges_; }
  // The most pages a job of the current printer started between two turns
  // of the event loop.
  int MostPagesInATurn() {
    Turn();
    return most_;
  }

 private:
  QTimer turn_;
  int exchanges_;
  int page_ = 0;
  bool printing_ = false;
  int most_ = 0;
  void Turn() {
    const quillo::TPrinter& p = *quillo::Printer();
    const int page = p.Printing() ? p.PageNumber() : 0;
    if (p.Printing()) most_ = std::max(most_, printing_ ? page - page_ : page);
    printing_ = p.Printing();
    page_ = page;
  }
};

class THeartbeat {
 public:
  // A measurement for the report only.
  using TClock = std::chrono::steady_clock;
  THeartbeat() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Beat(); });
    Restart();
    timer_.start();
  }
  void Restart() {
    start_ = last_ = TClock::now();
    Stops = 0;
    Longest = 0;
    Where.clear();
  }
  // The gap since the last beat counts too (a stop at the very end).
  void Finish() { Beat(); }
  int Stops = 0;       // gaps over 100 ms
  double Longest = 0;  // ms
  std::string Where;   // each stop: its length at its start, in ms from Restart

 private:
  QTimer timer_;
  TClock::time_point start_, last_;
  void Beat() {
    const TClock::time_point now = TClock::now();
    const double gap = std::chrono::duration<double, std::milli>(now - last_).count();
    if (gap > 100) {
      ++Stops;
      Where += std::to_string(static_cast<int>(gap)) + " ms at " +
               std::to_string(static_cast<int>(std::chrono::duration<double, std::milli>(last_ - start_).count())) +
               " ms; ";
    }
    Longest = std::max(Longest, gap);
    last_ = now;
  }
};

}  // namespace cupstest
