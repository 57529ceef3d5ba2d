// Start-up and the main window's life cycle: the program folder from the
// registry, the settings file written at exit and read at the next start, the
// save question on closing and before replacing a label, the command-line
// label, and the program itself staying up on a sample label.
#include <QScreen>
#include <QTest>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include <fcntl.h>

#include <fstream>
#include <sstream>

#include "faultinject.h"
#include "formhelpers.h"
#include "label/Baseunit.h"
#include "platform/base/numtext.h"
#include "tests/procstate.h"

using namespace formtest;

namespace {

std::string Ini(TProgram& p) { return LoadFile((p.folder.Path() / "Quillo.ini").string()); }
void WriteIni(TProgram& p, const std::string& bytes) { WriteFile(p.folder.Path() / "Quillo.ini", bytes); }

// A small label file, written by the surface itself.
void WriteLabel(const fs::path& path, int texts) {
  TBarDesign d;
  for (int i = 0; i < texts; ++i) d.PlaceNewUnit(1, 10, 10 + 30 * i);
  d.SaveToFile(Utf8ToGbk(path.string()));
}

int LiveUnits(TBarDesign& d) {
  int n = 0;
  for (int i = 0; i < d.UnitCount; ++i)
    if (!d.Units[i]->Deleted) ++n;
  return n;
}

}  // namespace

TEST(StartUp, ProgramFolderFromTheRegistryElseTheCurrentFolder) {
  for (bool registry : {true, false}) {
    SCOPED_TRACE(registry ? "application key" : "no key");
    TProgram p(registry);
    WriteLabel(p.folder.Path() / "a.tag", 1);
    TForm1& f = p.Start();
    EXPECT_EQ(f.ProgramDir, p.folder.Gbk());
    EXPECT_EQ(f.ListBox1->Directory(), p.folder.Gbk());
    ASSERT_EQ(f.ListBox1->count(), 1);
    EXPECT_EQ(FromQ(f.ListBox1->item(0)->text()), "a.tag");
    EXPECT_EQ(FromQ(f.windowTitle()), G("Quillo[未命名]"));
    EXPECT_EQ(f.SettingsPath(), (p.folder.Path() / "Quillo.ini").string());
    EXPECT_EQ(f.HelpFile, "");
    f.FormActivate(&f);
    EXPECT_EQ(f.HelpFile, p.folder.Gbk() + "/help.hlp");
    EXPECT_EQ(FrmPageDlg->parent(), &f);
    EXPECT_EQ(f.Paper->TagWidth, 90);
    EXPECT_EQ(f.Paper->Width(), TBarDesign::MMToInt(90));
  }
}

TEST(StartUp, ARegistryFolderThatIsGoneShowsTheCurrentFolder) {
  TProgram p;
  SetRegistryPath(p.folder.Gbk() + "/gone");
  TForm1& f = p.Start();
  EXPECT_EQ(f.ProgramDir, p.folder.Gbk() + "/gone");
  EXPECT_EQ(f.ListBox1->Directory(), p.cwd.Gbk());
}

TEST(Settings, WrittenAtExitInTheTableOrder) {
  struct Case {
    const char* Name;
    std::function<void(TForm1&)> Change;
    std::vector<std::string> Extra;  // lines after CurPath and CurMask
    std::string Mask;
  };
  const Case cases[] = {
      {"defaults", [](TForm1&) {}, {}, "*.tag"},
      {"list hidden", [](TForm1& f) { f.NListClick(nullptr); }, {"blListBox=False"}, "*.tag"},
      {"no preview frame", [](TForm1& f) { f.NPreview->trigger(); }, {"blNoPreviewBox=False"}, "*.tag"},
      {"resolution", [](TForm1& f) { f.PrintDpi = 300; }, {"PrintDpi=300"}, "*.tag"},
      {"negative resolution", [](TForm1& f) { f.PrintDpi = -5; }, {"PrintDpi=-5"}, "*.tag"},
      {"everything",
       [](TForm1& f) {
         f.ListBox1->SetMask("*.*");
         f.N25->trigger();
         f.NPreviewClick(nullptr);
         f.PrintDpi = 2400;
       },
       {"blListBox=False", "blNoPreviewBox=False", "PrintDpi=2400"},
       "*.*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TProgram p;
    c.Change(p.Start());
    p.Destroy();
    std::string expected = "CurPath=" + p.folder.Gbk() + "\r\nCurMask=" + c.Mask + "\r\n";
    for (const std::string& line : c.Extra) expected += line + "\r\n";
    EXPECT_EQ(Ini(p), expected);
  }
}

TEST(Settings, ReadAtStart) {
  struct Case {
    const char* Name;
    std::string Lines;  // "{other}" is replaced by a second existing folder
    bool OtherFolder;   // the list shows that folder, else the program folder
    std::string Mask;
    int Dpi;
    bool ListShown;
    bool PreviewBox;
  };
  const Case cases[] = {
      {"empty file", "", false, "*.tag", 175, true, true},
      {"dpi 50", "PrintDpi=50\r\n", false, "*.tag", 175, true, true},
      {"dpi 2000", "PrintDpi=2000\r\n", false, "*.tag", 175, true, true},
      {"dpi 51", "PrintDpi=51\r\n", false, "*.tag", 51, true, true},
      {"dpi 1999", "PrintDpi=1999\r\n", false, "*.tag", 1999, true, true},
      {"dpi with unit", "PrintDpi=300dpi\r\n", false, "*.tag", 300, true, true},
      {"dpi without number", "PrintDpi=dpi\r\n", false, "*.tag", 175, true, true},
      {"dpi blanks and sign", "PrintDpi= +640\r\n", false, "*.tag", 640, true, true},
      {"list hidden by any value", "blListBox=True\r\n", false, "*.tag", 175, false, true},
      {"preview frame off", "blNoPreviewBox=\r\n", false, "*.tag", 175, true, false},
      {"folder and mask", "CurPath={other}\r\nCurMask=*.txt\r\n", true, "*.txt", 175, true, true},
      {"END stops", "CurMask=*.*\r\nEND\r\nPrintDpi=300\r\nblListBox=False\r\n", false, "*.*", 175, true, true},
      {"names compare with case", "curpath={other}\r\ncurmask=*.txt\r\nprintdpi=300\r\nBLLISTBOX=False\r\n", false,
       "*.tag", 175, true, true},
      {"CurPath twice: the second",
       "CurPath={program}\r\nCurPath={other}\r\n", true, "*.tag", 175, true, true},
      {"CurPath of a missing folder", "CurPath={other}/gone\r\n", false, "*.tag", 175, true, true},
      {"later line wins", "PrintDpi=300\r\nPrintDpi=400\r\nCurMask=*.txt\r\nCurMask=*.tag\r\n", false, "*.tag",
       400, true, true},
      {"unknown lines skipped", "Colour=red\r\nPrintDpi=600\r\n", false, "*.tag", 600, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TProgram p;
    TTempDir other;
    std::string lines = c.Lines;
    for (auto [key, value] : {std::pair{std::string("{other}"), other.Gbk()},
                              std::pair{std::string("{program}"), p.folder.Gbk()}})
      for (size_t at; (at = lines.find(key)) != std::string::npos;) lines.replace(at, key.size(), value);
    WriteIni(p, lines);
    TForm1& f = p.Start();
    EXPECT_EQ(f.ListBox1->Directory(), c.OtherFolder ? other.Gbk() : p.folder.Gbk());
    EXPECT_EQ(f.ListBox1->Mask(), c.Mask);
    EXPECT_EQ(f.PrintDpi, c.Dpi);
    EXPECT_EQ(!f.ListBox1->isHidden(), c.ListShown);
    EXPECT_EQ(f.NList->isChecked(), c.ListShown);
    EXPECT_EQ(f.NPreview->isChecked(), c.PreviewBox);
    EXPECT_TRUE(p.ui.Messages.empty());
  }
}

TEST(Settings, CarriedFromOneRunToTheNext) {
  TProgram p;
  TTempDir other;
  {
    TForm1& f = p.Start();
    f.ListBox1->SetDirectory(other.Gbk());
    f.ListBox1->SetMask("*.txt");
    f.NListClick(nullptr);
    f.PrintDpi = 600;
    p.Destroy();
  }
  TForm1& f = p.Start();
  EXPECT_EQ(f.ListBox1->Directory(), other.Gbk());
  EXPECT_EQ(f.ListBox1->Mask(), "*.txt");
  EXPECT_TRUE(f.ListBox1->isHidden());
  EXPECT_EQ(f.PrintDpi, 600);
}

TEST(Settings, AFileThatCannotBeReadCountsAsAbsent) {
  // A folder in the settings file's place: it cannot be read at start, and
  // writing it at exit fails with a message while the program still ends.
  TProgram p;
  fs::create_directory(p.folder.Path() / "Quillo.ini");
  TForm1& f = p.Start();
  EXPECT_EQ(f.ListBox1->Directory(), p.folder.Gbk());
  EXPECT_EQ(f.PrintDpi, 175);
  EXPECT_TRUE(p.ui.Messages.empty());
  p.Destroy();
  ASSERT_EQ(p.ui.Messages.size(), 1u);
  EXPECT_EQ(p.ui.Messages[0].Icon, TMsgIcon::Error);
  EXPECT_EQ(Form1, nullptr);
}

TEST(Settings, AFailedSaveAtExitKeepsTheOldFileAndSaysWhyInChinese) {
  // Each step of the save failing in turn: the file keeps its old bytes and
  // one error box tells the file and the system's reason.
  const std::pair<int, int> cases[] = {
      {kFaultWrite, ENOSPC},  // the injector fails a write for a full disk
      {kFaultSync, EIO},
      {kFaultClose, EIO},
      {kFaultRename, EIO},
  };
  const std::string old = "CurMask=*.txt\r\nPrintDpi=300\r\n";
  for (const auto& [kind, error] : cases) {
    SCOPED_TRACE(kind);
    TProgram p;
    WriteIni(p, old);
    TForm1& f = p.Start();
    f.PrintDpi = 600;
    FaultArm(fs::canonical(p.folder.Path()).c_str(), kind, 1);
    p.Destroy();
    FaultDisarm();
    EXPECT_TRUE(FaultFired());
    EXPECT_EQ(Ini(p), old);
    ASSERT_EQ(p.ui.Messages.size(), 1u);
    EXPECT_EQ(p.ui.Messages[0].Icon, TMsgIcon::Error);
    EXPECT_EQ(p.ui.Messages[0].Text, G("无法保存设置文件 ") + p.folder.Gbk("Quillo.ini") + G("：") + SystemReason(error));
  }
}

TEST(AskSave, AnswersAndTheirEffect) {
  struct Case {
    const char* Name;
    bool Modified;
    bool Named;        // the label has a file name
    int Answer;        // to the question
    bool DialogSaves;  // the save dialog (unnamed label) is confirmed
    int Result;
    bool Saved;
  };
  const Case cases[] = {
      {"unmodified", false, true, mrYes, true, 0, false},
      {"Yes with a name", true, true, mrYes, true, mrYes, true},
      {"Yes through the save dialog", true, false, mrYes, true, mrYes, true},
      {"Yes then the save dialog cancelled", true, false, mrYes, false, mrCancel, false},
      {"No", true, true, mrNo, true, mrNo, false},
      {"Cancel", true, true, mrCancel, true, mrCancel, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TProgram p;
    TForm1& f = p.Start();
    const fs::path file = p.folder.Path() / "label.tag";
    if (c.Named) f.FileName = Utf8ToGbk(file.string());
    if (c.Modified) f.Paper->PlaceNewUnit(1, 10, 10);
    int dialogs = 0;
    UiHooks().FileDialog = [&](TFileDialog& d) {
      ++dialogs;
      d.FileName = Utf8ToGbk(file.string());
      return c.DialogSaves;
    };
    p.ui.Answers = {c.Answer};
    EXPECT_EQ(f.AskSave(), c.Result);
    EXPECT_EQ(p.ui.Messages.size(), c.Modified ? 1u : 0u);
    if (c.Modified) {
      EXPECT_EQ(p.ui.Messages[0].Text, G("内容已经修改，是否存盘？"));
      EXPECT_EQ(p.ui.Messages[0].Caption, G("提示"));
      EXPECT_EQ(p.ui.Messages[0].Buttons, TMsgButtons::YesNoCancel);
    }
    EXPECT_EQ(dialogs, (c.Answer == mrYes && c.Modified && !c.Named) ? 1 : 0);
    EXPECT_EQ(fs::exists(file), c.Saved);
    EXPECT_EQ(f.Paper->Modified, c.Modified && !c.Saved);
    EXPECT_EQ(LiveUnits(*f.Paper), c.Modified ? 1 : 0);
  }
}

TEST(AskSave, ClosingAndReplacingTheLabel) {
  // Each command asks first; where the question stops it, the label and its
  // objects are still there.
  struct Case {
    const char* Name;
    std::function<void(TForm1&)> Command;
    std::vector<int> Answers;
    bool DialogSaves;
    bool Goes;      // the command went on
    bool Modified;  // afterwards
  };
  auto close = [](TForm1& f) { f.TBExitClick(nullptr); };
  auto newLabel = [](TForm1& f) { f.TBNewClick(nullptr); };
  const Case cases[] = {
      {"close, No", close, {mrNo}, true, true, true},
      {"close, Cancel", close, {mrCancel}, true, false, true},
      {"close, Yes, save dialog cancelled", close, {mrYes}, false, false, true},
      {"close, Yes, saved", close, {mrYes}, true, true, false},
      {"new, No", newLabel, {mrNo}, true, true, false},
      {"new, Cancel", newLabel, {mrCancel}, true, false, true},
      {"new, Yes, save dialog cancelled", newLabel, {mrYes}, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TProgram p;
    TForm1& f = p.Start();
    f.show();
    f.Paper->PlaceNewUnit(1, 10, 10);
    UiHooks().FileDialog = [&](TFileDialog& d) {
      d.FileName = p.folder.Gbk("saved.tag");
      return c.DialogSaves;
    };
    p.ui.Answers = c.Answers;
    c.Command(f);
    Pump();
    EXPECT_EQ(p.ui.Messages.size(), 1u);
    const bool closed = !f.isVisible();
    const bool emptied = LiveUnits(*f.Paper) == 0;
    EXPECT_EQ(closed || emptied, c.Goes);
    EXPECT_EQ(f.Paper->Modified, c.Modified);
  }
}

TEST(AskSave, ASaveThatFailsKeepsTheWindowOpen) {
  TProgram p;
  TForm1& f = p.Start();
  f.show();
  f.FileName = p.folder.Gbk("no-such-folder/label.tag");
  f.Paper->PlaceNewUnit(1, 10, 10);
  p.ui.Answers = {mrYes};
  EXPECT_FALSE(f.close());
  EXPECT_TRUE(f.isVisible());
  ASSERT_EQ(p.ui.Messages.size(), 2u);  // the question, then the error
  EXPECT_EQ(p.ui.Messages[1].Icon, TMsgIcon::Error);
  EXPECT_TRUE(f.Paper->Modified);
}

TEST(AskSave, NothingToSaveClosesAtOnce) {
  TProgram p;
  TForm1& f = p.Start();
  f.show();
  EXPECT_TRUE(f.close());
  EXPECT_TRUE(p.ui.Messages.empty());
}

TEST(CommandLine, TheLabelIsOpenedOnceAtTheFirstActivation) {
  TProgram p;
  TTempDir labels;
  const fs::path file = labels.Path() / "card.tag";
  WriteLabel(file, 2);
  TForm1& f = p.Start();
  f.CommandLine = {Utf8ToGbk(file.string())};
  EXPECT_EQ(LiveUnits(*f.Paper), 0);  // not before the window is active
  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  Pump();
  EXPECT_EQ(LiveUnits(*f.Paper), 2);
  EXPECT_EQ(FromQ(f.windowTitle()), "Quillo[" + Utf8ToGbk(file.string()) + "]");
  EXPECT_EQ(f.FileName, Utf8ToGbk(file.string()));
  EXPECT_EQ(f.ListBox1->Directory(), labels.Gbk());
  EXPECT_EQ(f.ListBox1->Mask(), "*.tag");
  EXPECT_FALSE(f.TBSave->isEnabled());
  EXPECT_TRUE(p.ui.Messages.empty());

  // An edit, the page set-up dialog opened and cancelled, the window active
  // again: the file is not read again and the edit stays.
  f.Paper->PlaceNewUnit(1, 100, 10);
  UiHooks().ShowModal = [](QDialog&) { return mrCancel; };
  f.TBPageSetClick(nullptr);
  f.FormActivate(&f);
  EXPECT_EQ(LiveUnits(*f.Paper), 3);

  // Saving writes that same file without a dialog.
  f.TBSaveClick(nullptr);
  TBarDesign check;
  check.OpenFile(Utf8ToGbk(file.string()));
  EXPECT_EQ(LiveUnits(check), 3);
}

TEST(CommandLine, TheLabelShowsAtOnceWithoutTheWindowBecomingActive) {
  // Without a window manager the window is not made active until the first
  // click: the label must not wait for that.
  TProgram p;
  TTempDir labels;
  const fs::path file = labels.Path() / "card.tag";
  WriteLabel(file, 2);
  TForm1& f = p.Start();
  f.CommandLine = {Utf8ToGbk(file.string())};
  f.setAttribute(Qt::WA_ShowWithoutActivating);
  f.ShowMaximizedOnScreen();
  Pump();
  EXPECT_EQ(LiveUnits(*f.Paper), 2);
  EXPECT_EQ(f.FileName, Utf8ToGbk(file.string()));
  EXPECT_EQ(FromQ(f.windowTitle()), "Quillo[" + Utf8ToGbk(file.string()) + "]");
  // The window takes the screen's available area itself, not its first 667 x 419.
  ASSERT_NE(f.screen(), nullptr);
  EXPECT_EQ(f.frameGeometry().size(), f.screen()->availableGeometry().size());
  // A later activation reads nothing again.
  f.Paper->PlaceNewUnit(1, 100, 10);
  f.FormActivate(&f);
  EXPECT_EQ(LiveUnits(*f.Paper), 3);
}

TEST(CommandLine, TheToolBarsShowTheLabelsStateWithoutTheWindowBecomingActive) {
  // Without a window manager nothing is selected and nothing changed before
  // the first click: nothing to save, paste, type a code into or set a font of.
  // (The offscreen platform activates every window shown, once its events
  // are delivered: the states are looked at before that.)
  TProgram p;
  TForm1& f = p.Start();
  f.setAttribute(Qt::WA_ShowWithoutActivating);
  f.ShowMaximizedOnScreen();
  ASSERT_FALSE(f.isActiveWindow());
  const struct {
    const char* Name;
    bool Enabled;
  } states[] = {
      {"TBSave", f.TBSave->isEnabled()},         {"NSave", f.NSave->isEnabled()},
      {"TBPaste", f.TBPaste->isEnabled()},       {"NPaste", f.NPaste->isEnabled()},
      {"PnCodeType", f.PnCodeType->isEnabled()}, {"FontName", f.FontName->isEnabled()},
      {"FontSize", f.FontSize->isEnabled()},     {"TBCut", f.TBCut->isEnabled()},
  };
  for (const auto& s : states) EXPECT_FALSE(s.Enabled) << s.Name;
}

TEST(CommandLine, AMissingFileOpensNothing) {
  TProgram p;
  TForm1& f = p.Start();
  const std::string missing = p.folder.Gbk("missing.tag");
  f.CommandLine = {missing};
  f.FormActivate(&f);
  EXPECT_EQ(f.Paper->UnitCount, 0);
  EXPECT_EQ(FromQ(f.windowTitle()), "Quillo[" + missing + "]");
  EXPECT_EQ(f.ListBox1->Directory(), p.folder.Gbk());
}

TEST(Program, StaysUpOnASampleLabel) {
  // The real binary on the offscreen platform, with a private configuration
  // and program folder: it is still running once it has read the label and
  // waits for events again.
  TTempDir run;
  const fs::path dir = fs::canonical(run.Path());
  const fs::path sample = dir / "workcard.tag";  // a private copy: no other test's reads are seen
  fs::copy_file(SourceDir() / "samples" / "workcard.tag", sample);
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, sample.c_str(), IN_CLOSE_NOWRITE), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(run.Path().c_str()) != 0) _exit(127);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_CONFIG_HOME", (run.Path() / "config").c_str(), 1);
    setenv("HOME", run.Path().c_str(), 1);
    execl(QUILLO_BINARY, QUILLO_BINARY, sample.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Up to two minutes each for the read and the wait after it: guards only.
  int status = 0;
  pid_t done = 0;
  bool read = false, waiting = false;
  for (int i = 0; i < 1200 && done == 0 && !read; ++i) {
    pollfd p{watch, POLLIN, 0};
    read = poll(&p, 1, 100) == 1;
    done = waitpid(pid, &status, WNOHANG);
  }
  close(watch);
  EXPECT_TRUE(read) << "the label was not read";
  for (int i = 0; i < 1200 && done == 0 && read && !waiting; ++i) {
    waiting = proctest::WaitsForEvents(pid);
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    done = waitpid(pid, &status, WNOHANG);
  }
  EXPECT_TRUE(waiting || done != 0) << "the program never came to wait for events";
  EXPECT_EQ(done, 0) << "the program ended early, status " << status;
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
}

namespace {

bool CatchesSigterm(pid_t pid) { return proctest::SignalMask(pid, "SigCgt") & proctest::SignalBit(SIGTERM); }

// Sends SIGTERM and waits up to tenths x 100 ms for the process to end: true
// once it has (its status in *status); else it is killed. The bound only
// keeps a program that hangs from hanging the test.
bool TerminateAndWait(pid_t pid, int tenths, int* status) {
  kill(pid, SIGTERM);
  pid_t done = 0;
  for (int i = 0; i < tenths && done == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    done = waitpid(pid, status, WNOHANG);
  }
  if (done != 0) return true;
  kill(pid, SIGKILL);
  waitpid(pid, status, 0);
  return false;
}

}  // namespace

TEST(Program, ATerminationSignalEndsItWithoutABoxWhenTheSettingsCannotBeSaved) {
  // The real binary with the fault injector preloaded, ended with SIGTERM
  // once it catches the signal: with the settings' rename failing it still
  // ends at once, exit code 0, the old file intact and the Chinese reason on
  // its error output; unarmed, the same run writes the settings.
  struct Case {
    const char* What;
    bool Armed;
  };
  const Case cases[] = {{"rename fails", true}, {"nothing fails", false}};
  const std::string old = "CurMask=*.txt\r\nPrintDpi=300\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TTempDir run;
    const fs::path dir = fs::canonical(run.Path());
    WriteFile(dir / "Quillo.ini", old);
    const fs::path errors = dir / "stderr.txt";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || dup2(fd, 2) < 0) _exit(127);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
      setenv("HOME", dir.c_str(), 1);
      setenv("LD_PRELOAD", QUILLO_FAULTINJECT, 1);
      // A sanitizer build: its runtime then is not the first library loaded.
      const char* asan = getenv("ASAN_OPTIONS");
      setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
      if (c.Armed) setenv("QUILLO_FAULT", ("rename 1 " + dir.string()).c_str(), 1);
      execl(QUILLO_BINARY, QUILLO_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    // Up to 120 s for the start and as long to end: guards only (a sanitizer
    // build on a busy machine is slow).
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 1200 && done == 0 && !CatchesSigterm(pid); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      done = waitpid(pid, &status, WNOHANG);
    }
    ASSERT_EQ(done, 0) << "the program ended before the signal, status " << status;
    if (!TerminateAndWait(pid, 1200, &status)) {
      ADD_FAILURE() << "the program did not end within 120 s of SIGTERM";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    std::stringstream err;
    err << std::ifstream(errors).rdbuf();
    const std::string said = GbkToUtf8(G("无法保存设置文件 ") + Utf8ToGbk((dir / "Quillo.ini").string()) + G("："));
    if (c.Armed) {
      EXPECT_EQ(LoadFile((dir / "Quillo.ini").string()), old);
      EXPECT_NE(err.str().find(said), std::string::npos) << err.str();
    } else {
      EXPECT_NE(LoadFile((dir / "Quillo.ini").string()), old);
      EXPECT_EQ(err.str().find(said), std::string::npos) << err.str();
    }
  }
}

TEST(Program, ATerminationSignalEndsItWhileItTellsThatAFifoIsNoLabel) {
  // The real binary started on a label path that is a FIFO with no writer:
  // it opens it without waiting (it once waited in open() for ever, and a
  // signal could not end it), lets go of it and tells that it is no label in
  // a box; SIGTERM then ends it from inside that box's loop, exit code 0.
  TTempDir run;
  const fs::path dir = fs::canonical(run.Path());
  const fs::path fifo = dir / "pipe.tag";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The sign that the program has let go of the FIFO: inotify tells its close.
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, fifo.c_str(), IN_CLOSE_NOWRITE), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("HOME", dir.c_str(), 1);
    execl(QUILLO_BINARY, QUILLO_BINARY, fifo.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Up to a minute for the start (a sanitizer build is slow): not a verdict.
  int status = 0;
  pid_t done = 0;
  bool closed = false;
  for (int i = 0; i < 600 && done == 0 && !closed; ++i) {
    pollfd p{watch, POLLIN, 0};
    closed = poll(&p, 1, 100) == 1;
    done = waitpid(pid, &status, WNOHANG);
  }
  close(watch);
  EXPECT_TRUE(closed) << "the program did not let go of the FIFO";
  ASSERT_EQ(done, 0) << "the program ended before the signal, status " << status;
  for (int i = 0; i < 600 && !CatchesSigterm(pid); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(TerminateAndWait(pid, 1200, &status)) << "the program did not end on SIGTERM";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}
