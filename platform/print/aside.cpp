#include "platform/print/aside.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace quillo {

bool WaitAnswered(const std::function<bool(std::chrono::milliseconds)>& ready, std::chrono::milliseconds deadline) {
  using TClock = std::chrono::steady_clock;
  const TClock::time_point until = TClock::now() + deadline;
  // Without a running program (start-up's first look, command-line tools)
  // there is no window to keep going.
  const bool pump = QCoreApplication::instance() != nullptr;
  for (;;) {
    if (ready(std::chrono::milliseconds(pump ? 5 : 50))) return true;
    if (TClock::now() >= until) return false;
    if (pump) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  }
}

}  // namespace quillo
