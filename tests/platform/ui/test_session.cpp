// Ending as a session ends a program: a termination signal closes the
// windows through their normal close handling; one that refuses stays open.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QWidget>

#include "platform/ui/session.h"

namespace {

class TWindow : public QWidget {
 public:
  bool refuse = false;
  int asked = 0;

 protected:
  void closeEvent(QCloseEvent* event) override {
    ++asked;
    if (refuse) event->ignore();
    else event->accept();
  }
};

// Processes events until the window has been asked to close (a minute at most).
void WaitAsked(const TWindow& w, int times) {
  const QDeadlineTimer deadline(60000);
  while (w.asked < times && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

TEST(Session, TerminationSignalsCloseTheWindows) {
  QApplication::setQuitOnLastWindowClosed(false);  // the test's own event loop goes on
  quillo::CloseWindowsOnTermination();
  quillo::CloseWindowsOnTermination();  // a second call changes nothing
  struct Case {
    int signal;
    bool refuse;
    const char* why;
  };
  const Case cases[] = {
      {SIGTERM, false, "a session's end"},
      {SIGINT, false, "an interrupt from the terminal"},
      {SIGHUP, false, "the terminal went away"},
      {SIGTERM, true, "a window that refuses (a label not saved, cancelled) stays"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TWindow w;
    w.refuse = c.refuse;
    w.show();
    ASSERT_EQ(::raise(c.signal), 0);  // the process is not ended by it
    WaitAsked(w, 1);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();  // a second close would come now
    EXPECT_EQ(w.asked, 1);
    EXPECT_EQ(w.isVisible(), c.refuse);
  }
}
