// Remova: the uninstaller. Shows its one window and runs until it is closed;
// it must be started with the installation folder as its current folder.
#include <signal.h>

#include "platform/ui/qtui.h"
#include "setup/Removaform.h"

int main(int argc, char** argv) {
  // Ctrl+C ends the program as SIGTERM does, even when it was started with
  // them ignored: the run's journal stays for the next run to take up.
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  quillo::TApplication app(argc, argv, "Remova");
  int rc = 0;
  const bool started = quillo::RunGuarded([] {
    quillo::remova::Form1 = new quillo::remova::TForm1;
    quillo::remova::Form1->show();
  });
  if (started) rc = app.exec();
  delete quillo::remova::Form1;
  quillo::remova::Form1 = nullptr;
  return started ? rc : 1;
}
