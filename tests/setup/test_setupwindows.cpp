// The installer's windows: the installation sequence end to end with the
// dialogs answered through the UI seams, the folder picker and the
// system-information dialog.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDeadlineTimer>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QListWidget>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/base/qtext.h"
#include "platform/ui/ui.h"
#include "setup/Setupforms.h"
#include "setup/Shell.h"
#include "setuphelpers.h"

using namespace setuptest;

namespace {

// The literal is split after \x7f because E is a hex digit too and would otherwise be read as part
// of the escape. The length of 7 counts 0x7f, the three letters and the three octal bytes.
const std::string kElf = std::string("\x7f" "ELF\2\1\1", 7);

// The installation medium: the installer's folder with the main archive.
std::string MainArchive() {
  // The two inner .pak entries hold an archive of their own as content. After an installation the
  // sequence test looks for odbcjt32.dll in SysDir and for IDAPI.CFG in the BDE folder of WinDir,
  // so both have to be unpacked a second time.
  return PakEntry("Quillo", kElf + "main program") + PakEntry("Remova", kElf + "uninstaller") +
         PakEntry("help.hlp", "help") + PakEntry(G("名片1.tag"), "card") +
         PakEntry("WinSys.pak", PakEntry("odbcjt32.dll", "driver")) +
         PakEntry("BDE.pak", PakEntry("IDAPI.CFG", "aliases"));
}

// Deletes whatever the folder functions return at the moment of the call, so HOME and the XDG
// folders must point at disposable folders by then. A folder that does not exist is no error, as
// the error code is ignored.
void ClearShellFolders() {
  std::error_code ec;
  for (const std::string& p : {JoinPath(DataHomeFolder(), "applications"), JoinPath(DataHomeFolder(), "desktop-directories"),
                               JoinPath(DataHomeFolder(), "mime"), JoinPath(HomeFolder(), ".config/menus"),
                               DesktopFolder()})
    fs::remove_all(p, ec);
}

// Gives each test a fresh set of windows, an empty registry and a temporary folder that holds the
// medium, the system folders and the default target. The medium starts without Setup.pak; a test
// that wants a successful installation writes it first.
class SetupWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearRegistry();
    ClearShellFolders();
    forms = std::make_unique<TSetupForms>();
    places.WinDir = tmp.Str("data/quillo");
    places.SysDir = tmp.Str("data/quillo/system");
    places.ProgramPath = tmp.Str("medium/Setup");
    places.DefaultInstallDir = tmp.Str("home/Quillo");
    // Names a file that is not created, so no system description is found there.
    places.OsRelease = tmp.Str("none");
    FrmMain->Places = places;
    fs::create_directories(tmp.Path() / "medium");
  }
  // Members are destroyed in reverse order, which would take tmp and places away before the
  // windows. Resetting here ends the windows while both still exist.
  void TearDown() override { forms.reset(); }

  // The Frm pointers are used only while a set is held here. A test that makes a new set must
  // assign FrmMain->Places again, as the new main window does not have them.
  std::unique_ptr<TSetupForms> forms;

  // Answers the options dialog (after checking what it offers) and lets the
  // unpack dialog run.
  void AnswerDialogs(int optionsAnswer, const QString& dir = {}, const QString& group = {},
                     const QString& item = {}) {
    // The parameters are captured by copy because the hook runs after this function has returned;
    // references to them would dangle. Make the TScopedUiHooks before calling this, as the tests
    // do.
    UiHooks().ShowModal = [=, this](QDialog& d) -> int {
      shown.push_back(d.objectName().toStdString());
      if (&d == FrmDir) {
        // Read before anything is typed, so this holds the installer's own offers and not the
        // answers.
        offered = {FrmDir->EdDir->text(), FrmDir->EdGroup->text(), FrmDir->EdItem->text()};
        // Null means keep the offer. An empty but non-null string would clear the box, so the test
        // for isNull() must not become isEmpty().
        if (!dir.isNull()) FrmDir->EdDir->setText(dir);
        if (!group.isNull()) FrmDir->EdGroup->setText(group);
        if (!item.isNull()) FrmDir->EdItem->setText(item);
        (optionsAnswer == mrOk ? FrmDir->Button1 : FrmDir->Button2)->click();
        // The button's own handler has set the result by now, so the caller gets what a real click
        // gives.
        return d.result();
      }
      if (&d == FrmCopyFile) return RunUntilFinished(d);
      ADD_FAILURE() << "unexpected dialog " << d.objectName().toStdString();
      // The failure above does not stop the test, so a cancel is returned to let the sequence end.
      return mrCancel;
    };
  }

  TTempDir tmp;
  TSystemPlaces places;
  // Object names of the dialogs in the order they came up. AnswerDialogs does not clear it, so a
  // test that runs the sequence several times has to.
  std::vector<std::string> shown;
  QStringList offered;
};

}  // namespace

// Runs the whole sequence once per row and compares the windows, the messages, the registry and
// the files. Rows that end without an installation must leave nothing in the shell folders or the
// install folder.
TEST_F(SetupWindows, InstallSequenceFollowsTheAnswers) {
  struct Case {
    const char* what;
    bool medium;          // Setup.pak beside the installer
    int answer;           // options dialog
    QString dir, group, item;  // typed answers (null: keep the offer)
    bool installed;       // registry, group, list and shortcut written
    std::vector<std::pair<std::string, std::string>> messages;  // (text, caption), UTF-8
    // The folder differs from the typed one: "  @/Apps/  " is expected to become "@/Apps/Quillo",
    // with the outer spaces and the last slash gone and the program's folder added. The group
    // keeps its inner space.
    std::string folder, groupName, itemName;  // "@" = the temporary folder
  };
  const Case cases[] = {
      {"the offered answers", true, mrOk, {}, {}, {}, true, {{"系统已安装，欢迎使用！", "zurura"}},
       "@/home/Quillo", "通用条码标签打印", "Quillo"},
      {"typed answers", true, mrOk, "  @/Apps/  ", QString::fromUtf8(" 我的 组 "), QString::fromUtf8("标签"), true,
       {{"系统已安装，欢迎使用！", "zurura"}}, "@/Apps/Quillo", "我的 组", "标签"},
      {"cancel", true, mrCancel, {}, {}, {}, false, {}, "", "", ""},
      {"no archive on the medium", false, mrOk, {}, {}, {}, false,
       {{"文件没有安装成功！\n\n找不到安装介质文件", "提示"}},
       "@/home/Quillo", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    forms.reset();  // the old windows go before the new ones are made
    forms = std::make_unique<TSetupForms>();
    FrmMain->Places = places;
    ClearRegistry();
    ClearShellFolders();
    // What an earlier row installed would make the checks for existing files pass, and those for
    // missing files fail, for the wrong reason.
    fs::remove_all(tmp.Path() / "home");
    fs::remove_all(tmp.Path() / "Apps");
    fs::remove(tmp.Path() / "medium" / "Setup.pak");
    if (c.medium) WriteFile(tmp.Path() / "medium" / "Setup.pak", MainArchive());
    shown.clear();
    // Expands a leading @ only: "@/home/Quillo" becomes the temporary folder followed by
    // "/home/Quillo", and the empty folder of the cancel row stays empty.
    auto at = [&](const std::string& v) { return v.rfind("@", 0) == 0 ? tmp.Str() + v.substr(1) : v; };
    QString dir = c.dir;
    // The typed folder has spaces before its @, so at() would not expand it. Replacing in a null
    // string leaves it null, which AnswerDialogs needs to keep the offer.
    dir.replace("@", QString::fromStdString(tmp.Str()));

    TScopedUiHooks ui;
    AnswerDialogs(c.answer, dir, c.group, c.item);
    // The closing message comes after the last write, the desktop shortcut's.
    std::vector<bool> shortcutAtMessage;
    // The hook of ui is kept and called from the new one; without that ui.Messages would stay
    // empty.
    auto recordMessage = UiHooks().MessageBox;
    UiHooks().MessageBox = [&](const TMessageRecord& m) {
      shortcutAtMessage.push_back(Exists(DesktopFolder() + "/" + (c.itemName.empty() ? "x" : c.itemName) + ".desktop"));
      return recordMessage(m);
    };
    // Shown first, since otherwise the check that the window is closed at the end would prove
    // nothing.
    FrmMain->show();
    FrmMain->Install();

    EXPECT_FALSE(FrmMain->isVisible());  // the sequence ends by closing the main window
    // Holds for each row, so an answer typed in one run must not turn up as the offer of the next.
    EXPECT_EQ(offered, (QStringList{QString::fromStdString(tmp.Str("home/Quillo")),
                                    QString::fromUtf8("通用条码标签打印"), "Quillo"}));
    // Each message begins with the expected text (a failure's goes on to say why).
    ASSERT_EQ(ui.Messages.size(), c.messages.size());
    for (size_t i = 0; i < c.messages.size(); ++i) {
      // rfind with position 0 finds the text only at the very start, so this is a "begins with"
      // test.
      EXPECT_EQ(GbkToUtf8(ui.Messages[i].Text).rfind(c.messages[i].first, 0), 0u) << GbkToUtf8(ui.Messages[i].Text);
      EXPECT_EQ(GbkToUtf8(ui.Messages[i].Caption), c.messages[i].second);
    }
    // One flag per message. An installed row expects {true}, the row without an archive {false},
    // and the cancelled row an empty list.
    std::vector<bool> shortcutThere(c.messages.size(), false);
    if (c.installed && !shortcutThere.empty()) shortcutThere.back() = true;
    EXPECT_EQ(shortcutAtMessage, shortcutThere);
    // A missing archive is noticed after the options were accepted, so that row still shows the
    // unpack dialog; a cancel ends before it.
    const std::vector<std::string> dialogs =
        c.answer == mrOk ? std::vector<std::string>{"FrmDir", "FrmCopyFile"} : std::vector<std::string>{"FrmDir"};
    EXPECT_EQ(shown, dialogs);

    const std::string folder = at(c.folder);
    // The registry holds the path in GBK, while the table is in UTF-8. Without an installation the
    // value reads as empty text.
    EXPECT_EQ(RegRead(HKEY_LOCAL_MACHINE, "\\Software\\JovCode", "Path").text, c.installed ? Utf8ToGbk(folder) : "");
    if (c.answer == mrCancel) {
      EXPECT_FALSE(Exists(tmp.Path() / "home"));  // nothing was created
    } else {
      EXPECT_EQ(fs::is_directory(folder), c.installed);  // a failed run leaves no folder behind
      EXPECT_EQ(Exists(folder + "/Remova.ini"), c.installed);
      EXPECT_EQ(Exists(folder + "/Quillo"), c.installed);
      EXPECT_FALSE(Exists(folder + "/Setup.pak"));
    }
    if (c.installed) {
      EXPECT_EQ(FrmMain->InstallDir, Utf8ToGbk(folder));
      EXPECT_EQ(FrmMain->GroupName, Utf8ToGbk(c.groupName));
      EXPECT_EQ(ReadFile(folder + "/Quillo"), kElf + "main program");
      EXPECT_EQ(ReadFile(places.SysDir + "/odbcjt32.dll"), "driver");
      EXPECT_EQ(ReadFile(places.WinDir + "/BDE/IDAPI.CFG"), "aliases");
      EXPECT_TRUE(Exists(GroupFiles(Utf8ToGbk(c.groupName)).Menu));
      EXPECT_TRUE(Exists(GroupItemFile(Utf8ToGbk(c.groupName), Utf8ToGbk(c.itemName), Utf8ToGbk(folder))));
      EXPECT_TRUE(Exists(ShortcutFile(Utf8ToGbk(c.itemName))));
    } else {
      EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, "\\Software\\Borland"));
      EXPECT_FALSE(Exists(JoinPath(DataHomeFolder(), "applications")));
      EXPECT_FALSE(Exists(DesktopFolder()));
    }
  }
}

TEST_F(SetupWindows, ARegistryErrorUndoesTheInstallationAndSaysWhy) {
  WriteFile(tmp.Path() / "medium" / "Setup.pak", MainArchive());
  // A folder where the machine store's file should be: the store cannot be written.
  const fs::path store = fs::path(ConfigFolder()) / "registry-HKLM.txt";
  // The sub-folder keeps the folder from being empty, so neither a rename over it nor a plain
  // remove can clear the way for the store's file.
  fs::create_directories(store / "blocked");
  TScopedUiHooks ui;
  AnswerDialogs(mrOk);
  FrmMain->show();
  RunGuarded([] { FrmMain->FormActivate(FrmMain); });
  // Removed before the first ASSERT, which leaves the test when it fails; the blocked store would
  // then spoil the tests that follow.
  fs::remove_all(store);

  ASSERT_EQ(ui.Messages.size(), 1u);
  const std::string text = GbkToUtf8(ui.Messages[0].Text);
  EXPECT_EQ(GbkToUtf8(ui.Messages[0].Caption), "提示");
  // The step, the file and the system's reason, in Chinese.
  EXPECT_EQ(text.rfind("文件没有安装成功！", 0), 0u) << text;
  EXPECT_NE(text.find("写入注册信息失败：文件“" + store.string() + "”，同名的文件夹已存在。"), std::string::npos) << text;
  EXPECT_NE(text.find("本次安装所做的更改已全部撤销。"), std::string::npos) << text;
  EXPECT_FALSE(FrmMain->isVisible());
  // What was unpacked before the failing step is gone again, with its folders.
  EXPECT_FALSE(Exists(tmp.Path() / "home"));
  // The system folders lie outside the install folder, so the undo has to reach them as well.
  EXPECT_FALSE(Exists(places.SysDir));
  EXPECT_FALSE(Exists(places.WinDir));
  EXPECT_FALSE(Exists(GroupFiles(G("通用条码标签打印")).Menu));
  EXPECT_FALSE(Exists(ShortcutFile("Quillo")));
}

TEST_F(SetupWindows, ShowingTheMainWindowRunsTheSequenceOnce) {
  TScopedUiHooks ui;
  // A cancel keeps a run down to a single dialog, so the length of shown counts the runs.
  AnswerDialogs(mrCancel);
  FrmMain->show();
  // Nothing calls Install() here; the event loop must start it. The deadline turns a run that does
  // not start into a failure instead of a hang.
  const QDeadlineTimer deadline(60000);
  while (shown.empty() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(shown, std::vector<std::string>{"FrmDir"});
  EXPECT_FALSE(FrmMain->isVisible());
  // Shown again (or activated again after a dialog): no second run.
  FrmMain->show();
  // Several rounds, so that a second run waiting in the event queue would get its chance to show a
  // dialog.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(SetupWindows, FolderPickerFillsTheFolderBoxOnOk) {
  fs::create_directories(tmp.Path() / "pick" / "sub");
  fs::create_directories(tmp.Path() / "pick" / "other");
  TScopedUiHooks ui;
  std::vector<QString> startedAt;
  int answer = mrOk;
  QString moveTo;
  UiHooks().ShowModal = [&](QDialog& d) -> int {
    EXPECT_EQ(&d, FrmSelectDir);
    // Taken before the move below, so it tells where the picker opened and not where it was left.
    startedAt.push_back(FrmSelectDir->Dir->Directory());
    if (!moveTo.isEmpty()) {
      EXPECT_TRUE(FrmSelectDir->Dir->SetDirectory(moveTo));
    }
    (answer == mrOk ? FrmSelectDir->Button1 : FrmSelectDir->Button2)->click();
    return d.result();
  };
  const QString pick = QString::fromStdString(tmp.Str("pick"));
  FrmDir->EdDir->setText("typed");
  moveTo = pick + "/sub/";
  FrmDir->Button3->click();
  // The picker was moved to "pick/sub/" and the box gets "pick/sub".
  EXPECT_EQ(FrmDir->EdDir->text(), pick + "/sub");  // no trailing slash
  // Cancel keeps the text; the list stays where it was left.
  answer = mrCancel;
  moveTo.clear();
  FrmDir->Button3->click();
  EXPECT_EQ(FrmDir->EdDir->text(), pick + "/sub");
  ASSERT_EQ(startedAt.size(), 2u);
  // The first opening starts at the current directory, whatever the folder box says: "typed" has
  // no influence.
  EXPECT_EQ(startedAt[0], QDir::currentPath());
  EXPECT_EQ(startedAt[1], pick + "/sub");

  // The list: the path down to the folder, then its sub-folders; activating
  // an item moves there.
  FrmSelectDir->Dir->SetDirectory(pick);
  QStringList items;
  for (int i = 0; i < FrmSelectDir->Dir->count(); ++i) items << FrmSelectDir->Dir->item(i)->text().trimmed();
  // The entries above "pick" depend on where the temporary folder lies, so only the last three are
  // compared. "other" comes before "sub" although it was created later.
  EXPECT_EQ(items.mid(items.size() - 3), (QStringList{"pick", "other", "sub"}));
  // The last item is "sub", as just checked.
  emit FrmSelectDir->Dir->itemActivated(FrmSelectDir->Dir->item(FrmSelectDir->Dir->count() - 1));
  EXPECT_EQ(FrmSelectDir->Dir->Directory(), pick + "/sub");
}

TEST_F(SetupWindows, ADriveThatCannotBeReadKeepsTheList) {
  const QString good = QString::fromStdString(tmp.Str());
  const QString missing = QString::fromStdString(tmp.Str("no-medium"));
  FrmSelectDir->Dir->SetDirectory("/");
  // Index 0 is the root, 1 a folder that exists and 2 one that is not created. The list already
  // stands at the root, so the box is expected to select index 0.
  FrmSelectDir->SetDrives({"/", good, missing});
  EXPECT_EQ(FrmSelectDir->Drv->currentIndex(), 0);
  TScopedUiHooks ui;
  FrmSelectDir->Drv->setCurrentIndex(2);  // OnChange
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text, G("驱动器没有准备好！"));
  EXPECT_EQ(ui.Messages[0].Caption, G("提示"));
  // After the message both the list and the drive box are back at the last readable place; leaving
  // the box at index 2 would let the two disagree.
  EXPECT_EQ(FrmSelectDir->Dir->Directory(), "/");
  EXPECT_EQ(FrmSelectDir->Drv->currentIndex(), 0);
  FrmSelectDir->Drv->setCurrentIndex(1);
  // Still the one message from before: a readable drive is changed to silently.
  EXPECT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(FrmSelectDir->Dir->Directory(), good);
  // Moving the list into a drive selects that drive.
  FrmSelectDir->Dir->SetDirectory("/");
  EXPECT_EQ(FrmSelectDir->Drv->currentIndex(), 0);
}

// Rows for Windows 95 and 98 expect texts made from the given values. The NT and 2000 rows expect
// the fixed advice even where a printer, a resolution and a depth are given, as in the last row
// with "HP".
TEST_F(SetupWindows, SystemInformationShowsItsSixTexts) {
  struct Case {
    std::string os, printer, resolution, depth;
    const char *winVer, *resu, *pix, *prn;
    bool red;
  };
  const Case cases[] = {
      {"Microsoft Windows 95", "HP", "1024,768", "16", "Microsoft Windows 95 (建议用Win98..)",
       "1024×768 (建议采用800×600)", "16 位", "HP", false},
      {"Microsoft Windows 98", "", "800,600", "8", "Microsoft Windows 98", "800×600", "256 色 (建议采用16位及以上颜色)",
       "未检测到打印机，建议安装打印机后再运行本系统。", true},
      {"Microsoft Windows 98", "Epson", "640,480", "4", "Microsoft Windows 98", "640×480 (建议采用800×600)",
       "16 色 (建议采用16位及以上颜色)", "Epson", false},
      {"Microsoft Windows NT", "", "1024,768", "32", "Microsoft Windows NT", "(建议采用800×600)",
       "(建议采用16位及以上颜色)", "建议先安装打印机，后运行本系统。", false},
      {"Microsoft Windows 2000", "HP", "1024,768", "32", "Microsoft Windows 2000", "(建议采用800×600)",
       "(建议采用16位及以上颜色)", "建议先安装打印机，后运行本系统。", false},
  };
  // Read before the first row. The second row turns the printer text red, and the third then
  // checks that the normal colour comes back on the same window.
  const QColor normal = FrmInfo->palette().color(QPalette::WindowText);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.os + " / " + c.printer);
    FrmInfo->Owner = G("张三");
    FrmInfo->Organization = "Shop";
    FrmInfo->OSName = c.os;
    FrmInfo->PrinterName = c.printer;
    FrmInfo->Resolution = c.resolution;
    FrmInfo->ColorDepth = c.depth;
    FrmInfo->FormActivate(FrmInfo);
    EXPECT_EQ(FrmInfo->Own->text(), QString::fromUtf8("张三"));
    EXPECT_EQ(FrmInfo->Org->text(), "Shop");
    EXPECT_EQ(FrmInfo->WinVer->text(), QString::fromUtf8(c.winVer));
    EXPECT_EQ(FrmInfo->Resu->text(), QString::fromUtf8(c.resu));
    EXPECT_EQ(FrmInfo->Pix->text(), QString::fromUtf8(c.pix));
    EXPECT_EQ(FrmInfo->Prn->text(), QString::fromUtf8(c.prn));
    EXPECT_EQ(FrmInfo->Prn->palette().color(QPalette::WindowText), c.red ? QColor(Qt::red) : normal);
  }
}

TEST_F(SetupWindows, WindowsCarryTheirCaptions) {
  EXPECT_EQ(FrmMain->windowTitle(), QString::fromUtf8("通用条码标签打印软件安装"));
  EXPECT_EQ(FrmDir->windowTitle(), QString::fromUtf8("输入选项"));
  EXPECT_EQ(FrmSelectDir->windowTitle(), QString::fromUtf8("选择文件夹"));
  EXPECT_EQ(FrmInfo->windowTitle(), QString::fromUtf8("系统信息"));
  EXPECT_EQ(FrmCopyFile->Lab->text(), QString::fromUtf8("准备数据，请稍候..."));
  EXPECT_EQ(FrmDir->size(), QSize(356, 308));
  EXPECT_EQ(FrmSelectDir->size(), QSize(363, 304));
  EXPECT_EQ(FrmCopyFile->size(), QSize(498, 105));
  EXPECT_EQ(FrmCopyFile->PnBar->size(), QSize(425, 20));
  EXPECT_TRUE(FrmCopyFile->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(FrmMain->Label1->text(), "Quillo");
  EXPECT_EQ(FrmMain->Label2->text(), QString::fromUtf8("通用条码标签打印软件"));
}

namespace {

// Key presses as the keyboard delivers them: each goes to the focused widget
// of a dialog once that dialog is the active modal window (unhandled keys
// travel up to the dialog itself). A step may instead act on the dialog.
struct TKeyStep {
  // The step waits until this dialog is the active modal window and visible.
  QWidget* dialog;
  // May be null when act is set, as it is not used then.
  QWidget* focus;               // gets Escape
  std::function<void()> act;    // or this runs (queued, so a dialog it opens runs its own loop)
};
// Plays the steps in order, at most one per tick, while the dialogs run their own modal loops. The
// caller starts this before the modal call, which blocks, and keeps the timer alive until that
// call returns.
void RunSteps(std::vector<TKeyStep> steps, QTimer& timer) {
  // The slot outlives this function and its captures are const, so the position is kept in a
  // shared object that the slot can change.
  auto next = std::make_shared<size_t>(0);
  QObject::connect(&timer, &QTimer::timeout, [steps, next] {
    if (*next >= steps.size()) return;
    const TKeyStep& step = steps[*next];
    // Not ready yet: the same step is tried again on the next tick.
    if (QApplication::activeModalWidget() != step.dialog || !step.dialog->isVisible()) return;
    // Counted before acting, because the branch for act returns early and the step would otherwise
    // be repeated on the next tick.
    ++*next;
    if (step.act) {
      // A direct call would not return until the opened dialog closes. Qt does not deliver a
      // timer's event again while the last one is being handled, so the step that closes that
      // dialog would not come.
      QMetaObject::invokeMethod(step.dialog, step.act, Qt::QueuedConnection);
      return;
    }
    step.focus->setFocus();
    // sendEvent delivers at once, and a key that the widget does not accept goes on to its
    // parents. That is how Escape reaches the dialog from a focused box or button.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(step.focus, &press);
    QApplication::sendEvent(step.focus, &release);
  });
  timer.start(10);
}

}  // namespace

TEST_F(SetupWindows, EscapeCancelsTheOptionsDialogAndTheFolderPicker) {
  // With a hook set, ShowModal would be answered by it and no key would be needed.
  ASSERT_FALSE(UiHooks().ShowModal);  // the real modal loops, and real key events
  const QString typed = QString::fromStdString(tmp.Str("typed"));
  struct Case {
    const char* what;
    std::function<std::vector<TKeyStep>()> steps;
    QWidget* shown;  // the dialog shown modally
  };
  const Case cases[] = {
      {"options dialog, the folder box focused", [] { return std::vector<TKeyStep>{{FrmDir, FrmDir->EdDir, {}}}; }, FrmDir},
      {"options dialog, the item box focused", [] { return std::vector<TKeyStep>{{FrmDir, FrmDir->EdItem, {}}}; }, FrmDir},
      {"options dialog, its OK button focused", [] { return std::vector<TKeyStep>{{FrmDir, FrmDir->Button1, {}}}; },
       FrmDir},
      {"folder picker, the folder list focused",
       [] { return std::vector<TKeyStep>{{FrmSelectDir, FrmSelectDir->Dir, {}}}; }, FrmSelectDir},
      {"folder picker, the drive box focused",
       [] { return std::vector<TKeyStep>{{FrmSelectDir, FrmSelectDir->Drv, {}}}; }, FrmSelectDir},
      {"the picker opened from the options dialog: Escape closes the picker, then the dialog",
       [] {
         // While the picker is open it is the active modal window, so the third step waits for it
         // to close before sending Escape to the options dialog.
         return std::vector<TKeyStep>{{FrmDir, nullptr, [] { FrmDir->Button3->click(); }},
                                      {FrmSelectDir, FrmSelectDir->Dir, {}},
                                      {FrmDir, FrmDir->EdGroup, {}}};
       },
       FrmDir},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrmDir->EdDir->setText(typed);
    QTimer timer;
    RunSteps(c.steps(), timer);
    // Ends the dialog with mrOk, which differs from the expected mrCancel, so a key that had no
    // effect shows up as a failure. With the window as context, a call still pending is dropped
    // when the window is destroyed.
    QTimer::singleShot(10000, c.shown, [&] { static_cast<QDialog*>(c.shown)->done(mrOk); });  // never hangs
    const int result = c.shown == FrmDir ? FrmDir->ShowModal() : FrmSelectDir->ShowModal();
    EXPECT_EQ(result, mrCancel);
    EXPECT_FALSE(FrmDir->isVisible());
    EXPECT_FALSE(FrmSelectDir->isVisible());
    EXPECT_EQ(FrmDir->EdDir->text(), typed);  // a cancelled picker leaves the folder box as it was
  }
}
