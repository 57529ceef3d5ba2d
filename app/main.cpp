// Quillo: the label designer. Creates the windows once, runs the message loop
// and ends when the main window has closed (also when a termination signal
// closes it); an exception that escapes start-up is shown in the exception box
// and ends the program.
#include "app/Mform.h"

#include <memory>

#include "platform/draw/fonts.h"
#include "platform/ui/qtui.h"
#include "platform/ui/session.h"

int main(int argc, char** argv) {
  quillo::TApplication app(argc, argv, "Quillo");
  quillo::InstallFontSubstitutions();
  quillo::CloseWindowsOnTermination();
  int rc = 0;
  std::unique_ptr<quillo::TProgramForms> forms;
  const bool started = quillo::RunGuarded([&] {
    forms = std::make_unique<quillo::TProgramForms>();
    quillo::Form1->ShowMaximizedOnScreen();
  });
  if (started) rc = app.exec();
  quillo::RunGuarded([&] { forms.reset(); });
  return started ? rc : 1;
}
