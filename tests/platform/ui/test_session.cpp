// Ending as a session ends a program: a termination signal closes the
// windows through their normal close handling and ends the event loops, a
// dialog's too, also when a window refuses; a box is answered without showing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include "platform/ui/session.h"
#include "platform/ui/ui.h"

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

}  // namespace

TEST(Session, TerminationSignalsCloseTheWindows) {
  QApplication::setQuitOnLastWindowClosed(false);  // the test's own event loop goes on
  quillo::CloseWindowsOnTermination();
  quillo::CloseWindowsOnTermination();  // a second call changes nothing
  struct Case {
    int signal;
    bool refuse;
    bool inDialog;
    const char* why;
  };
  const Case cases[] = {
      {SIGTERM, false, false, "a session's end"},
      {SIGINT, false, false, "an interrupt from the terminal"},
      {SIGHUP, false, false, "the terminal went away"},
      {SIGTERM, true, false, "a window that refuses (a label not saved) is asked, and the loop still ends"},
      {SIGTERM, true, true, "a dialog's own loop ends too"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TWindow w;
    w.refuse = c.refuse;
    w.show();
    bool dialogEnded = false;
    // The signal comes once the loop runs (inside a dialog's loop when asked):
    // the program's loop returning is the sign that it was taken.
    QTimer::singleShot(0, [&] {
      if (!c.inDialog) {
        ASSERT_EQ(::raise(c.signal), 0);  // the process is not ended by it
        return;
      }
      QDialog dialog;
      QTimer::singleShot(0, [&] { ASSERT_EQ(::raise(c.signal), 0); });
      dialog.exec();
      dialogEnded = true;
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(dialogEnded, c.inDialog);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();  // a second close would come now
    EXPECT_EQ(w.asked, 1);
    EXPECT_EQ(w.isVisible(), c.refuse);
    EXPECT_TRUE(quillo::TerminationRequested());
  }
}

TEST(Session, ABoxAfterTheSignalIsAnsweredAsACloseThatDoesNotSave) {
  // Run after the test above: the program is ending. Unhooked, no box is
  // shown (a shown one would wait here for ever).
  ASSERT_TRUE(quillo::TerminationRequested());
  quillo::UiHooks() = quillo::TUiHooks{};
  EXPECT_EQ(quillo::MessageBox("save?", "Quillo", quillo::TMsgButtons::YesNoCancel, quillo::TMsgIcon::Question),
            quillo::mrNo);
  EXPECT_EQ(quillo::MessageBox("saved", "Quillo", quillo::TMsgButtons::OK, quillo::TMsgIcon::Information),
            quillo::mrOk);
}

TEST(Session, ASignalEndsAProgramHeldInARead) {
  // A process held in a read that never returns (a pipe nobody writes): its
  // event loop never sees the signal, and the program ends on its own after
  // the grace time, as a close that does not save. Its end is the sign.
  quillo::CloseWindowsOnTermination();
  int ready[2], never[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(never), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Only async-signal-safe calls in the child of a threaded process.
    const char byte = 1;
    if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
    char got;
    while (::read(never[0], &got, 1) != 0) {
    }
    ::_exit(2);  // the read came back: not what this test holds it in
  }
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);  // the child is about to read
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  for (int fd : {ready[0], ready[1], never[0], never[1]}) ::close(fd);
}
