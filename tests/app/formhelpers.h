// Starting the real main window for a test: a private program folder named by
// the registry store's application key (or, with NoRegistry, the current
// folder), the windows created as the program creates them, the UI seams
// hooked (every message box recorded and answered from Answers).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/Mform.h"
#include "app/Pagedlg.h"
#include "platform/base/qtext.h"
#include "platform/base/registry.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"
#include "platform/ui/ui.h"

namespace formtest {

using namespace quillo;
namespace fs = std::filesystem;

inline fs::path SourceDir() { return fs::path(QUILLO_SOURCE_DIR); }

// A fresh temporary folder, removed with the holder.
class TTempDir {
 public:
  TTempDir() {
    std::string pattern = (fs::temp_directory_path() / "quillo-app-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~TTempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }
  std::string Gbk(const std::string& name = "") const {
    return Utf8ToGbk(name.empty() ? path_.string() : (path_ / name).string());
  }

 private:
  fs::path path_;
};

inline void WriteFile(const fs::path& path, const std::string& bytes) { SaveFileAtomically(path.string(), bytes); }

// Sets (or with an empty folder removes) the application key's Path value.
inline void SetRegistryPath(const std::string& gbkFolder) {
  TRegistry reg;
  reg.RootKey = HKEY_LOCAL_MACHINE;
  if (gbkFolder.empty()) {
    reg.DeleteKey("\\Software\\JovCODE");
    return;
  }
  reg.OpenKey("\\Software\\JovCODE", true);
  reg.WriteString("Path", gbkFolder);
  reg.CloseKey();
}

inline void Pump() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// The program's windows over a private program folder.
class TProgram {
 public:
  explicit TProgram(bool useRegistry = true) {
    previousDir_ = fs::current_path();
    if (useRegistry) {
      SetRegistryPath(folder.Gbk());
      fs::current_path(cwd.Path());
    } else {
      SetRegistryPath("");
      fs::current_path(folder.Path());
    }
  }
  ~TProgram() {
    Destroy();
    fs::current_path(previousDir_);
    SetRegistryPath("");
  }

  // Creates the windows (and with them reads the settings).
  TForm1& Start() {
    forms_ = std::make_unique<TProgramForms>();
    ui.Messages.clear();
    return *Form1;
  }
  // Closes down as the program does at exit: the settings are written.
  void Destroy() { forms_.reset(); }
  TForm1& Form() { return *Form1; }
  TBarDesign& Paper() { return *Form1->Paper; }

  TScopedUiHooks ui;
  TTempDir folder;  // the program folder
  TTempDir cwd;     // the current folder when the registry names the program folder

 private:
  std::unique_ptr<TProgramForms> forms_;
  fs::path previousDir_;
};

// The real main window over a private program folder, shown at a given size.
struct TMainWindow {
  TProgram program;
  TForm1& f;
  explicit TMainWindow(int width = 1000, int height = 700) : f(program.Start()) {
    f.resize(width, height);
    f.show();
    Pump();
  }
  TBarDesign& d() { return *f.Paper; }
};

// Answers the modal dialogs: a handler per dialog, called while the dialog
// is shown; it sets controls and presses a button (or nothing: cancelled).
struct TModals {
  std::map<QDialog*, std::function<void(QDialog&)>> Handlers;
  std::vector<QDialog*> Shown;
  TModals() {
    UiHooks().ShowModal = [this](QDialog& d) {
      Shown.push_back(&d);
      const auto it = Handlers.find(&d);
      if (it != Handlers.end()) it->second(d);
      return d.result();
    };
  }
  ~TModals() { UiHooks().ShowModal = nullptr; }
  void On(QDialog* d, std::function<void(QDialog&)> h) { Handlers[d] = std::move(h); }
  int Count(QDialog* d) const { return static_cast<int>(std::count(Shown.begin(), Shown.end(), d)); }
};

}  // namespace formtest
