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

// Only async-signal-safe work here: the event loop reads the byte.
void OnTerminationSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(signalFds[0], &byte, 1);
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
    terminationRequested = true;
    QApplication::closeAllWindows();
  });
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

bool TerminationRequested() { return terminationRequested; }

}  // namespace quillo
