// Setup: the installer. Creates its windows, shows the main window maximised
// (which runs the installation once) and ends when the main window closes.
// An exception that escapes is shown in the exception box; the program then
// returns 0.
#include "platform/draw/fonts.h"
#include <signal.h>

#include <memory>

#include "platform/ui/qtui.h"
#include "setup/Setupforms.h"
#include "setup/Setupmodel.h"

int main(int argc, char** argv) {
  // Ctrl+C ends the program as SIGTERM does, even when it was started with
  // them ignored: the run's journal stays for the next run to take up.
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  quillo::IgnoreFileSizeSignal();  // a write past `ulimit -f` fails like any other
  quillo::TApplication app(argc, argv, "Setup");
  quillo::InstallFontSubstitutions();
  std::unique_ptr<quillo::TSetupForms> forms;
  const bool started = quillo::RunGuarded([&] {
    forms = std::make_unique<quillo::TSetupForms>();
    quillo::FrmMain->showMaximized();
  });
  if (started) app.exec();
  quillo::RunGuarded([&] { forms.reset(); });
  return 0;
}
