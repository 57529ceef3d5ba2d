// The settings file Quillo.ini in the program folder: read by the main window
// as at start-up, written as at exit, read and written again; the second
// write must equal the first.
#include <filesystem>

#include "app/Mform.h"
#include "fuzz/fuzzenv.h"
#include "platform/base/registry.h"
#include "platform/base/text.h"

using namespace quillo;

namespace {

// The main window over a program folder of its own, made once.
TForm1& MainWindow() {
  static TForm1* form = [] {
    const std::string folder = fuzz::Env().Home() + "/program";
    std::filesystem::create_directories(folder);
    // The program folder is named by the application key, as the installer writes it.
    TRegistry reg;
    reg.RootKey = HKEY_LOCAL_MACHINE;
    reg.OpenKey("\\Software\\JovCODE", true);
    reg.WriteString("Path", Utf8ToGbk(folder));
    reg.CloseKey();
    static TProgramForms forms;  // kept for the fuzzer's whole run
    return Form1;
  }();
  return *form;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Env();
  TForm1& f = MainWindow();
  // Each input starts from the window as a start without settings leaves it.
  f.ListBox1->show();
  f.NList->setChecked(true);
  f.NPreview->setChecked(true);
  f.PrintDpi = 175;
  f.ListBox1->SetDirectory(f.ProgramDir);
  f.ListBox1->SetMask("*.tag");
  const std::string path = f.SettingsPath();
  SaveFileAtomically(path, fuzz::Bytes(data, size));
  f.LoadSettings();
  f.SaveSettings();
  const std::string first = LoadFile(path);
  f.LoadSettings();
  f.SaveSettings();
  fuzz::Require(LoadFile(path) == first, "written settings read back and write the same");
  return 0;
}
