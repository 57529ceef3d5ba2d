/*
 * Polls for an answer in short slices, letting the window's events run between them, and keeps
 * program-wide atomic counts of the window thread's exchanges and waits.
 */
#include "platform/print/aside.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <atomic>

namespace quillo {

namespace {
std::atomic<int> g_onWindowThread{0};
std::atomic<int> g_windowWaits{0};
}  // namespace

bool OnWindowThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

void NoteExchange() {
  // OnWindowThread() is also true without a program object; the first test keeps those exchanges
  // uncounted.
  if (QCoreApplication::instance() && OnWindowThread()) ++g_onWindowThread;
}

int ExchangesOnWindowThread() { return g_onWindowThread; }

int WindowWaits() { return g_windowWaits; }

bool WaitAnswered(const std::function<bool(std::chrono::milliseconds)>& ready, std::chrono::milliseconds deadline) {
  using TClock = std::chrono::steady_clock;
  const TClock::time_point until = TClock::now() + deadline;
  // Without a running program (start-up's first look, command-line tools)
  // there is no window to keep going.
  const bool pump = QCoreApplication::instance() != nullptr && OnWindowThread();
  // Counts once per call: AskAside calls again about every second, so an answer after 2.5 s adds
  // three.
  if (pump && !ready(std::chrono::milliseconds(0))) ++g_windowWaits;
  for (;;) {
    // Comes before the deadline check, so even a zero deadline gets one timed look.
    if (ready(std::chrono::milliseconds(pump ? 5 : 50))) return true;
    if (TClock::now() >= until) return false;
    if (pump) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  }
}

}  // namespace quillo
