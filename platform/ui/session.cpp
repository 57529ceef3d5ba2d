#include "platform/ui/session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <cerrno>

namespace quillo {
namespace {

int signalFds[2] = {-1, -1};
bool terminationRequested = false;
// A signal the event loop has not taken yet.
volatile sig_atomic_t signalPending = 0;

// How long the event loop may take to see a signal before the program ends
// without it (a read or a call that does not come back holds the loop).
constexpr unsigned kGraceSeconds = 10;

// Only async-signal-safe work here: the event loop reads the byte. The
// program ends at once on a second signal, or when the loop has not taken
// the first within the grace time; what is unsaved then stays unsaved.
void OnTerminationSignal(int sig) {
  if (sig == SIGALRM || signalPending) ::_exit(128 + (sig == SIGALRM ? SIGTERM : sig));
  const int saved = errno;
  signalPending = 1;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(signalFds[0], &byte, 1);
  ::alarm(kGraceSeconds);
  errno = saved;
}

}  // namespace

void CloseWindowsOnTermination() {
  if (signalFds[0] >= 0 || !qApp) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalFds) != 0) return;
  auto* notifier = new QSocketNotifier(signalFds[1], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
    char bytes[16];
    while (::read(signalFds[1], bytes, sizeof bytes) > 0) {
    }
    ::alarm(0);
    signalPending = 0;
    terminationRequested = true;
    // Windows close as a close that does not save closes them (message boxes
    // are answered without showing, see MessageBox); every event loop, a
    // dialog's included, then ends, also when a window refused.
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
  });
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGALRM}) ::sigaction(sig, &action, nullptr);
}

bool TerminationRequested() { return terminationRequested; }

}  // namespace quillo
