// The uninstaller's one window "Ostran软件卸载工具": asks once, removes what the
// uninstall list in its current folder names, and on "关 闭" starts the script
// that removes its own program file and folder after it has ended.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "setup/Installrecord.h"

class QLabel;
class QPushButton;

namespace quillo {
class TInstallJournal;
class TStream;
}

namespace quillo::remova {

class TForm1 : public QWidget {
 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  void Button1Click(QObject* sender);  // the removal
  void Button2Click(QObject* sender);  // closing; in the done state with the script
  void LoadTitle();
  void ReadTitle(TStream* list);
  bool ProcessList();
  void ProcessEntries(TStream* list);
  void DeleteProgramGroup(const std::string& name);
  void DeleteDesktopShortcut(const std::string& name);
  void DeleteRegistryKey(const std::string& name);
  void EmptyAndRemoveDir(const std::string& folder);
  void DeleteFilesIn(const std::string& folder);
  void WriteSelfDeleteBatch();

  // The current folder at creation (GBK): the installation folder, the only
  // folder the list's entries may remove anything in, and finally removed.
  std::string WorkDir;
  pid_t WaitFor = getpid();  // the process the script waits for: this program
  pid_t ScriptPid = -1;      // the started script, or -1
  TInstallRecord Record;            // the installation record read at the removal
  std::vector<std::string> Left;    // listed files that stayed (GBK paths)
  // The removal's journal, open from the removal until the script takes it
  // over: until then a run that is cut off is finished by the next one.
  std::unique_ptr<TInstallJournal> Journal;
  std::vector<std::string> Parents;  // the empty folders Setup made above WorkDir (UTF-8)
  bool LastInstallation = false;

  QLabel* Image1;
  QLabel* Lab;
  QPushButton* Button1;
  QPushButton* Button2;
};

extern TForm1* Form1;

}  // namespace quillo::remova
