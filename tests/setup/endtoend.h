// The installation medium made from this build, a sandboxed home, and Setup
// and Remova run on it as a user would: what the end-to-end tests of the
// installation share.
#pragma once

#undef signals  // Qt's keyword macro; GIO has members of that name
#include <gio/gio.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <cerrno>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/base/fd.h"
#include "platform/data/dataset.h"
#include "platform/base/qtext.h"
#include "platform/ui/ui.h"
#include "registrylayout.h"
#include "setup/Installrecord.h"
#include "setup/Removaform.h"
#include "setup/Setupforms.h"
#include "setup/Setupmodel.h"
#include "setup/Shell.h"
#include "setuphelpers.h"
#include "tests/procstate.h"

extern char** environ;

using namespace setuptest;

namespace endtoend {

const fs::path kSource = QUILLO_SOURCE_DIR;

int WaitExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program and waits for it; its exit code, or -1.
int RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return WaitExit(pid);
}

// Everything below a folder, links not followed: files with their bytes,
// links with their targets, folders as such.
using TListing = std::map<std::string, std::string>;
TListing ListTree(const fs::path& root) {
  TListing out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string rel = fs::relative(it->path(), root).string();
    if (it->is_symlink()) out[rel] = "link to " + fs::read_symlink(it->path()).string();
    else if (it->is_directory()) out[rel] = "folder";
    else out[rel] = "file " + ReadFile(it->path());
  }
  return out;
}

// HOME and the XDG folders pointed into a sandbox for one scope, with what a
// user's home already holds: a desktop, a menu entry, a default application,
// a document.
class TSandbox {
 public:
  explicit TSandbox(const fs::path& root) : root_(root) {
    for (const char* v : kVariables) {
      const char* value = std::getenv(v);
      saved_.emplace_back(v, value ? std::optional<std::string>(value) : std::nullopt);
    }
    fs::create_directories(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all);
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / ".local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / ".cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    setenv("XDG_DESKTOP_DIR", (root / "Desktop").c_str(), 1);
    WriteFile(root / "Documents" / "letter.txt", "the user's letter");
    WriteFile(root / "Desktop" / "editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\nExec=vi\n");
    WriteFile(root / ".local/share/applications" / "editor.desktop",
              "[Desktop Entry]\nType=Application\nName=Editor\nExec=vi\n");
    WriteFile(root / ".config" / "mimeapps.list", "[Default Applications]\ntext/plain=editor.desktop;\n");
  }
  ~TSandbox() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name, value->c_str(), 1);
      else unsetenv(name);
    }
  }
  const fs::path& Root() const { return root_; }

 private:
  static constexpr const char* kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                               "XDG_RUNTIME_DIR", "XDG_DESKTOP_DIR"};
  fs::path root_;
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// What an installation leaves in the sandbox after its uninstallation, by
// design: the registry store (engine configuration, file type, data source),
// the file type's shell files and the MIME database built from them, the
// Windows folder with the System and engine folders and what was unpacked
// there, and the empty freedesktop menu folders the group was
// written into. (The file type's desktop entry goes with its installation.)
bool Stays(const std::string& rel, const std::string& what) {
  for (const char* prefix : {".config/quillo/", ".local/share/mime/", ".local/share/quillo/"})
    if (rel.rfind(prefix, 0) == 0) return true;
  for (const char* exact : {".config/quillo", ".local/share/mime", ".local/share/quillo", ".config/mimeapps.list"})
    if (rel == exact) return true;
  for (const char* folder : {".config/menus", ".config/menus/applications-merged", ".local/share/desktop-directories"})
    if (rel == folder && what == "folder") return true;
  return false;
}

// True while folder holds a file Setup is still unpacking (".~new").
bool HoldsNewFile(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().find(".~new") != std::string::npos) return true;
  return false;
}

// Makes the installation medium of this build into folder out with the
// script of `make medium`; true when the script succeeded.
bool MakeMedium(const fs::path& out) {
  return RunProgram({QUILLO_CMAKE, "-DOUT=" + out.string(), "-DSETUP=" QUILLO_SETUP_EXE,
                     "-DQUILLO=" QUILLO_QUILLO_EXE, "-DREMOVA=" QUILLO_REMOVA_EXE, "-DPAK=" QUILLO_PAK_EXE,
                     "-DMEDIUMFILES=" QUILLO_MEDIUMFILES_EXE, "-DSOURCE=" QUILLO_SOURCE_DIR, "-P",
                     QUILLO_SOURCE_DIR "/setup/medium/medium.cmake"}) == 0;
}

// The installation medium the build made for the end-to-end tests (by the
// script of `make medium`), shared by every test program and only read.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::is_regular_file(medium_ / "Setup") && fs::is_regular_file(medium_ / "Setup.pak"))
        << "no installation medium in " << medium_;
  }

  static inline const fs::path medium_ = QUILLO_TEST_MEDIUM;
};

struct TInstallRun {
  QStringList offered;  // what the options dialog offered: folder, group, item
  std::vector<std::pair<std::string, std::string>> messages;  // (text, caption), UTF-8
  TInstallSettings settings;  // as the sequence ended
};

// Setup started from the medium: the options dialog is answered (the folder
// typed when given, else the offer taken), the unpack dialog runs by itself.
TInstallRun Install(const fs::path& medium, const QString& typedFolder = {}, bool cancel = false) {
  TInstallRun run;
  auto forms = std::make_unique<TSetupForms>();
  TSystemPlaces places = SystemPlaces();
  places.ProgramPath = (medium / "Setup").string();
  FrmMain->Places = places;
  {
    TScopedUiHooks ui;
    UiHooks().ShowModal = [&](QDialog& d) -> int {
      if (&d == FrmDir) {
        run.offered = {FrmDir->EdDir->text(), FrmDir->EdGroup->text(), FrmDir->EdItem->text()};
        if (!typedFolder.isNull()) FrmDir->EdDir->setText(typedFolder);
        (cancel ? FrmDir->Button2 : FrmDir->Button1)->click();
        return d.result();
      }
      if (&d == FrmCopyFile) return RunUntilFinished(d);
      ADD_FAILURE() << "unexpected dialog " << d.objectName().toStdString();
      return mrCancel;
    };
    FrmMain->show();
    FrmMain->Install();
    for (const TMessageRecord& m : ui.Messages) run.messages.emplace_back(GbkToUtf8(m.Text), GbkToUtf8(m.Caption));
  }
  run.settings = *FrmMain;
  forms.reset();
  return run;
}

// Remova as the group's item starts it, in the installation folder: "确 定",
// then "关 闭", and the script it starts runs to its end.
// The messages it showed (UTF-8 texts).
std::vector<std::string> Uninstall(const fs::path& folder) {
  std::vector<std::string> messages;
  TCwd cwd(folder);
  TScopedUiHooks ui;
  remova::TForm1 form;
  EXPECT_EQ(form.Lab->text(), QString::fromUtf8("一定要卸载通用条码标签打印软件？"));
  form.show();
  form.Button1->click();
  for (const TMessageRecord& m : ui.Messages) messages.push_back(GbkToUtf8(m.Text));
  EXPECT_EQ(form.Lab->text(), QString::fromUtf8("卸载完毕！"));
  // The script waits for the uninstaller to end: here a process that already has.
  const char* argv[] = {"true", nullptr};
  pid_t ended = -1;
  EXPECT_EQ(::posix_spawnp(&ended, "true", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  WaitExit(ended);
  form.WaitFor = ended;
  const bool folderLeft = fs::exists(folder);  // it goes at once when nothing else is in it
  form.Button2->click();
  if (folderLeft) {
    EXPECT_GT(form.ScriptPid, 0);
    if (form.ScriptPid > 0) {
      EXPECT_EQ(WaitExit(form.ScriptPid), 0);
    }
  }
  return messages;
}

// The member card as the medium carries it: bound to the sample database.
std::string BoundMemberCard() {
  std::string card = ReadFile(kSource / "samples" / "membercard.tag");
  const std::string from = "\r\nDatabaseName=data\r\nTableName=members.dbf\r\n";
  const size_t at = card.find(from);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) card.replace(at, from.size(), G("\r\nDatabaseName=员工登记表.mdb\r\nTableName=members\r\n"));
  return card;
}

// Every field of every record, as text.
std::vector<std::vector<std::string>> Records(const std::string& gbkDatabase, const std::string& gbkTable) {
  TTable t;
  t.DatabaseName = gbkDatabase;
  t.TableName = gbkTable;
  t.Open();
  std::vector<std::vector<std::string>> rows;
  for (t.First(); !t.Eof(); t.Next()) {
    std::vector<std::string> row;
    for (int i = 0; i < t.FieldCount(); ++i) row.push_back(t.Fields(i)->FieldName + "=" + t.Fields(i)->AsString());
    rows.push_back(row);
  }
  return rows;
}

void ExpectInstalledFiles(const TInstallSettings& s, const std::set<std::string>& usersOwn) {
  const fs::path inst = GbkToUtf8(s.InstallDir);
  const fs::path samples = kSource / "samples";
  const std::map<std::string, std::string> want = {
      {"Quillo", ReadFile(QUILLO_QUILLO_EXE)},
      {"Remova", ReadFile(QUILLO_REMOVA_EXE)},
      {"help.hlp", ReadFile(samples / "help.hlp")},
      {"工作卡.tag", ReadFile(samples / "workcard.tag")},
      {"名片1.tag", ReadFile(samples / "businesscard.tag")},
      {"会员证.tag", BoundMemberCard()},
      {"Remova.ini", UninstallListText(s)},
  };
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(inst)) names.insert(e.path().filename().string());
  std::set<std::string> wantNames = usersOwn;
  for (const auto& [name, bytes] : want) wantNames.insert(name);
  wantNames.insert({"员工登记表.mdb", "Quillo.ico", "Remova.sha256"});
  EXPECT_EQ(names, wantNames);  // no archive left behind
  for (const auto& [name, bytes] : want) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(ReadFile(inst / name) == bytes);  // byte for byte (the programs are megabytes)
  }
  EXPECT_EQ(ModeOf(inst / "Quillo") & 0111, 0111u);
  EXPECT_EQ(ModeOf(inst / "Remova") & 0111, 0111u);
  EXPECT_FALSE(QImage(QString::fromStdString((inst / "Quillo.ico").string())).isNull());
  // The sample database holds the sample table's records.
  EXPECT_EQ(Records(s.InstallDir + G("/员工登记表.mdb"), "members"),
            Records(Utf8ToGbk((samples / "data").string()), "members.dbf"));
  EXPECT_FALSE(Records(s.InstallDir + G("/员工登记表.mdb"), "members").empty());
  // The engine archive went into the engine's folder.
  EXPECT_EQ(ReadFile(GbkToUtf8(s.BDEDir) + "/IDAPI.CFG"), ReadFile(kSource / "setup/medium/IDAPI.CFG"));
}

void ExpectShellEntries(const TInstallSettings& s) {
  const std::string program = GbkToUtf8(s.InstallDir) + "/Quillo";
  const std::string shortcut = ShortcutFile(s.ItemName);
  const std::string mainItem = GroupItemFile(s.GroupName, s.ItemName, s.InstallDir);
  const std::string removaItem = GroupItemFile(s.GroupName, G("卸载Quillo"), s.InstallDir);
  const std::string typeId = FileTypeEntryId(s.InstallDir);
  const std::string typeEntry = JoinPath(DataHomeFolder(), "applications/" + typeId);
  for (const std::string& f : {shortcut, mainItem, removaItem, GroupFiles(s.GroupName).Directory, typeEntry}) {
    SCOPED_TRACE(f);
    EXPECT_TRUE(ValidatorAccepts(f));
  }
  // The sandbox's path holds no character that needs quoting: it stands unquoted.
  EXPECT_NE(ReadFile(shortcut).find("\nExec=" + program + "\n"), std::string::npos);
  EXPECT_NE(ReadFile(mainItem).find("\nExec=" + program + "\n"), std::string::npos);
  EXPECT_NE(ReadFile(removaItem).find("\nPath=" + GbkToUtf8(s.InstallDir) + "\n"), std::string::npos);
  std::vector<std::string> items = MenuFilenames(GroupFiles(s.GroupName).Menu);
  EXPECT_EQ(items.size(), 2u);

  // The file type: the MIME package, the database built from it, the default application.
  EXPECT_EQ(ReadFile(DataHomeFolder() + "/mime/packages/quillo-tag.xml"), MimePackageText());
  EXPECT_NE(ReadFile(DataHomeFolder() + "/mime/globs2").find("application/x-quillo-tag:*.tag"), std::string::npos);
  const std::string mimeApps = ReadFile(HomeFolder() + "/.config/mimeapps.list");
  EXPECT_NE(mimeApps.find("text/plain=editor.desktop;"), std::string::npos);  // the user's own stays
  EXPECT_NE(mimeApps.find("[Default Applications]\ntext/plain=editor.desktop;\n"
                          "application/x-quillo-tag=" + typeId + ";\n"),
            std::string::npos);
  EXPECT_NE(ReadFile(typeEntry).find("\nExec=" + program + " %f\n"), std::string::npos);
  g_content_type_set_mime_dirs(nullptr);  // read the MIME database afresh
  gboolean uncertain = FALSE;
  gchar* guessed = g_content_type_guess("card.tag", nullptr, 0, &uncertain);
  EXPECT_STREQ(guessed, "application/x-quillo-tag");
  g_free(guessed);
  GAppInfo* handler = g_app_info_get_default_for_type("application/x-quillo-tag", FALSE);
  ASSERT_NE(handler, nullptr);
  EXPECT_STREQ(g_app_info_get_id(handler), typeId.c_str());
  // The program it starts, as a desktop splits its command line.
  gint argc = 0;
  gchar** argv = nullptr;
  ASSERT_TRUE(g_shell_parse_argv(g_app_info_get_commandline(handler), &argc, &argv, nullptr));
  ASSERT_GE(argc, 1);
  EXPECT_EQ(std::string(argv[0]), program);
  g_strfreev(argv);
  g_object_unref(handler);
}

// The installed Quillo, started as the file type starts it (from the user's
// home, with a label as its argument), opens the label and stays up; ended as
// a session ends it, it writes its settings into the installation folder.
void RunInstalledQuillo(const TInstallSettings& s) {
  const QString inst = ToQ(s.InstallDir);
  const QString settings = inst + "/Quillo.ini";
  ASSERT_FALSE(QFile::exists(settings));
  const QString label = inst + QString::fromUtf8("/会员证.tag");
  // The sign that it has read the label: inotify tells the label's close.
  const quillo::TFd watch(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  ASSERT_TRUE(watch.Valid());
  ASSERT_GE(inotify_add_watch(watch.Get(), QFile::encodeName(label).constData(), IN_CLOSE_NOWRITE), 0);
  QProcess quillo;
  quillo.setProgram(inst + "/Quillo");
  quillo.setArguments({label});
  quillo.setWorkingDirectory(QString::fromStdString(HomeFolder()));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  quillo.setProcessEnvironment(env);
  quillo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  quillo.start();
  ASSERT_TRUE(quillo.waitForStarted());
  // It catches the termination signal once it is set up.
  const pid_t pid = static_cast<pid_t>(quillo.processId());
  bool catches = false;
  for (int i = 0; i < 1200 && !catches && quillo.state() == QProcess::Running; ++i) {
    const uint64_t caught = proctest::SignalMask(pid, "SigCgt");  // all set: it has gone
    catches = caught != ~0ull && (caught & proctest::SignalBit(SIGTERM));
    if (!catches) quillo.waitForFinished(50);
  }
  ASSERT_TRUE(catches) << "Quillo ended or never got going";
  // Stays up: it has read the label and waits for events again, still running.
  // The bounds (two minutes each) only keep a hung program from hanging the test.
  bool read = false, waiting = false;
  for (int i = 0; i < 1200 && !read && quillo.state() == QProcess::Running; ++i) {
    pollfd p{watch.Get(), POLLIN, 0};
    read = poll(&p, 1, 100) == 1;
  }
  EXPECT_TRUE(read) << "Quillo did not read the label";
  for (int i = 0; i < 1200 && read && !waiting && quillo.state() == QProcess::Running; ++i) {
    waiting = proctest::WaitsForEvents(pid);
    if (!waiting) quillo.waitForFinished(100);
  }
  EXPECT_TRUE(waiting) << "Quillo never came to wait for events";
  ASSERT_EQ(quillo.state(), QProcess::Running) << "Quillo did not stay up";
  ::kill(static_cast<pid_t>(quillo.processId()), SIGTERM);
  ASSERT_TRUE(quillo.waitForFinished(120000));
  EXPECT_EQ(quillo.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(quillo.exitCode(), 0);
  EXPECT_EQ(ReadFile(GbkToUtf8(s.InstallDir) + "/Quillo.ini"),
            "CurPath=" + GbkToUtf8(s.InstallDir) + "\r\nCurMask=*.tag\r\n");
}

void ExpectSameListing(const TListing& before, const TListing& after) {
  for (const auto& [rel, what] : before) {
    auto it = after.find(rel);
    if (it == after.end()) ADD_FAILURE() << "removed: " << rel;
    else if (it->second != what && !Stays(rel, it->second)) ADD_FAILURE() << "changed: " << rel;
  }
  for (const auto& [rel, what] : after)
    if (!before.count(rel) && !Stays(rel, what)) ADD_FAILURE() << "left behind: " << rel;
}

}  // namespace endtoend
