// Setup: the installer. Creates its windows, shows the main window maximised
// (which runs the installation once) and ends when the main window closes.
// An exception that escapes is shown in the exception box; the program then
// returns 0.
#include "platform/draw/fonts.h"
#include "platform/ui/qtui.h"
#include "setup/Setupforms.h"
#include "setup/Setupmodel.h"

int main(int argc, char** argv) {
  quillo::IgnoreFileSizeSignal();  // a write past `ulimit -f` fails like any other
  quillo::TApplication app(argc, argv, "Setup");
  quillo::InstallFontSubstitutions();
  const bool started = quillo::RunGuarded([] {
    quillo::CreateSetupForms();
    quillo::FrmMain->showMaximized();
  });
  if (started) app.exec();
  quillo::RunGuarded([] { quillo::DestroySetupForms(); });
  return 0;
}
