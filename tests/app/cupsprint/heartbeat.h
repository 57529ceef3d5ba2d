// A 5 ms timer that watches the event loop: every gap between two of its
// beats over 100 ms is a stop of the window (it did not repaint or take a
// click meanwhile), counted from Restart on. On a machine loaded several
// times over its cores the scheduler alone makes gaps of 100-200 ms; a
// wait for a silent server or printer (libcups gives up each wait after a
// second at the soonest) makes gaps of seconds: the tests' verdict is
// kBlocked, and they report the stops over 100 ms.
#pragma once

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <string>

namespace cupstest {

// ms: a stop this long is a wait on the network. The sanitizer build draws a
// page several times slower (a page is a slice of the print), so it allows
// more, still short of the second a network wait takes.
#ifdef QUILLO_SANITIZED
inline constexpr double kBlocked = 900;
#else
inline constexpr double kBlocked = 500;
#endif

class THeartbeat {
 public:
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
