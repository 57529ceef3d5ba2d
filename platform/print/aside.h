// Questions to a print server or a printer asked off the window's thread:
// libcups waits in blocking reads, so each exchange runs on a thread of its
// own, and the window takes the answer when it is there or goes on without
// it. The thread owns nothing of the caller's: what it needs is copied in,
// and an answer nobody waits for any more is dropped with the thread's end.
// This header includes no Qt or CUPS header.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace quillo {

// True on the thread that runs the window (and when there is no program
// object: nothing to keep going).
bool OnWindowThread();

// Every exchange with a print server or a printer notes the thread it runs
// on; one made on the window's thread would stop the window for as long as
// the other side waits. The count of those (from the program's start) is
// for tests, which expect none.
void NoteExchange();
int ExchangesOnWindowThread();
// The waits of the window's thread for an answer that was not there yet
// (WaitAnswered): the window goes on meanwhile, but what waits (start-up,
// the command that asked) does not. For tests.
int WindowWaits();

template <class T>
class TAside {
 public:
  using TClock = std::chrono::steady_clock;

  TAside() = default;
  // Starts the work (which must not throw) on a thread of its own.
  explicit TAside(std::function<T()> work) : state_(std::make_shared<TState>()), started_(TClock::now()) {
    std::thread([s = state_, w = std::move(work)] {
      T value = w();
      const std::lock_guard<std::mutex> lock(s->M);
      s->Value = std::move(value);
      s->Done.notify_all();
    }).detach();
  }

  // A question is out (answered or not) and not yet taken.
  bool Asked() const { return state_ != nullptr; }
  bool Ready() const { return WaitFor(std::chrono::milliseconds(0)); }
  // Waits at most d for the answer; true when it is there.
  bool WaitFor(std::chrono::milliseconds d) const {
    if (!state_) return false;
    std::unique_lock<std::mutex> lock(state_->M);
    return state_->Done.wait_for(lock, d, [this] { return state_->Value.has_value(); });
  }
  // The answer (Ready() first); the question is no longer out.
  T Take() {
    std::shared_ptr<TState> s = std::move(state_);
    const std::lock_guard<std::mutex> lock(s->M);
    return std::move(*s->Value);
  }
  // How long ago the question went out.
  TClock::duration Age() const { return TClock::now() - started_; }

 private:
  struct TState {
    std::mutex M;
    std::condition_variable Done;
    std::optional<T> Value;
  };
  std::shared_ptr<TState> state_;
  TClock::time_point started_{};
};

// Waits until ready(slice) says the answer is there or the deadline passed,
// while the window goes on: it repaints and its timers run; the user's
// input waits until the wait ends (it could start again what the wait is
// part of). ready waits at most its slice. True when answered.
bool WaitAnswered(const std::function<bool(std::chrono::milliseconds)>& ready, std::chrono::milliseconds deadline);

template <class T>
bool WaitAnswered(const TAside<T>& asked, std::chrono::milliseconds deadline) {
  return WaitAnswered([&asked](std::chrono::milliseconds slice) { return asked.WaitFor(slice); }, deadline);
}

// Runs the work aside and waits for it as WaitAnswered does, without a
// deadline of its own: the work's exchanges carry theirs. Off the window's
// thread (work already aside) it runs in place.
template <class T>
T AskAside(std::function<T()> work) {
  if (!OnWindowThread()) return work();
  TAside<T> asked(std::move(work));
  while (!WaitAnswered(asked, std::chrono::milliseconds(1000))) {
  }
  return asked.Take();
}

}  // namespace quillo
