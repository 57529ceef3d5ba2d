// The suite installed from its real installation medium and removed again:
// the medium is made from this build by the same script as `make medium`;
// Setup's installation sequence runs on it with the dialogs answered as a user
// would, in a sandbox that HOME and the XDG folders point into; the installed
// files, shell entries, file type and registry store are checked; the
// installed Quillo runs from the installation folder; Remova removes exactly
// what its list names. Outside judges: desktop-file-validate, the shared MIME
// database, GIO (where linked), the dataset layer for the sample database.
#ifdef QUILLO_HAVE_GIO
#undef signals  // Qt's keyword macro; GIO has members of that name
#include <gio/gio.h>
#endif

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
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

#include "platform/dataset.h"
#include "platform/qtext.h"
#include "platform/ui.h"
#include "registrylayout.h"
#include "setup/Installrecord.h"
#include "setup/Removaform.h"
#include "setup/Setupforms.h"
#include "setup/Setupmodel.h"
#include "setup/Shell.h"
#include "setuphelpers.h"

extern char** environ;

using namespace setuptest;

namespace {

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

// The installation medium, made once for the test program by the script of `make medium`.
class EndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    mediumHolder_ = new TTempDir;
    medium_ = mediumHolder_->Path() / "medium";
    made_ = RunProgram({QUILLO_CMAKE, "-DOUT=" + medium_.string(), "-DSETUP=" QUILLO_SETUP_EXE,
                 "-DQUILLO=" QUILLO_QUILLO_EXE, "-DREMOVA=" QUILLO_REMOVA_EXE, "-DPAK=" QUILLO_PAK_EXE,
                 "-DMEDIUMFILES=" QUILLO_MEDIUMFILES_EXE, "-DSOURCE=" QUILLO_SOURCE_DIR, "-P",
                 QUILLO_SOURCE_DIR "/setup/medium/medium.cmake"}) == 0;
  }
  static void TearDownTestSuite() {
    delete mediumHolder_;
    mediumHolder_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(made_) << "the medium could not be made"; }

  static inline TTempDir* mediumHolder_ = nullptr;
  static inline fs::path medium_;
  static inline bool made_ = false;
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
  CreateSetupForms();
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
  DestroySetupForms();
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
    if (form.ScriptPid > 0) EXPECT_EQ(WaitExit(form.ScriptPid), 0);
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
#ifdef QUILLO_HAVE_GIO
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
#endif
}

// The installed Quillo, started as the file type starts it (from the user's
// home, with a label as its argument), opens the label and stays up; ended as
// a session ends it, it writes its settings into the installation folder.
void RunInstalledQuillo(const TInstallSettings& s) {
  const QString inst = ToQ(s.InstallDir);
  const QString settings = inst + "/Quillo.ini";
  ASSERT_FALSE(QFile::exists(settings));
  QProcess quillo;
  quillo.setProgram(inst + "/Quillo");
  quillo.setArguments({inst + QString::fromUtf8("/会员证.tag")});
  quillo.setWorkingDirectory(QString::fromStdString(HomeFolder()));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  quillo.setProcessEnvironment(env);
  quillo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  quillo.start();
  ASSERT_TRUE(quillo.waitForStarted());
  // It catches the termination signal once it is set up (SigCgt bit 15).
  const std::string status = "/proc/" + std::to_string(quillo.processId()) + "/status";
  bool catches = false;
  for (int i = 0; i < 1200 && !catches && quillo.state() == QProcess::Running; ++i) {
    std::ifstream in(status);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("SigCgt:", 0) == 0) catches = (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    if (!catches) quillo.waitForFinished(50);
  }
  ASSERT_TRUE(catches) << "Quillo ended or never got going";
  EXPECT_FALSE(quillo.waitForFinished(3000)) << "Quillo did not stay up";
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

}  // namespace

TEST_F(EndToEnd, TheMediumHoldsSetupBesideItsArchive) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(medium_)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"Setup", "Setup.pak"}));
  EXPECT_TRUE(ReadFile(medium_ / "Setup") == ReadFile(QUILLO_SETUP_EXE));
  EXPECT_EQ(ModeOf(medium_ / "Setup") & 0111, 0111u);
}

TEST_F(EndToEnd, InstallRunAndUninstall) {
  TTempDir tmp;
  TSandbox sandbox(tmp.Path() / "sandbox");
  ClearRegistry();
  const TListing mediumBefore = ListTree(medium_);
  const TListing before = ListTree(sandbox.Root());

  const TInstallRun run = Install(medium_);
  EXPECT_EQ(run.offered, (QStringList{QString::fromStdString((sandbox.Root() / "Quillo").string()),
                                      QString::fromUtf8("通用条码标签打印"), "Quillo"}));
  EXPECT_EQ(run.messages, (std::vector<std::pair<std::string, std::string>>{{"系统已安装，欢迎使用！", "zurura"}}));
  const TInstallSettings& s = run.settings;
  ASSERT_EQ(s.InstallDir, Utf8ToGbk((sandbox.Root() / "Quillo").string()));
  ExpectInstalledFiles(s, {});
  ExpectShellEntries(s);
  ExpectLayout(s);
  // The icon in the hicolor theme at each usual size, which the launchers name,
  // and the same as the label file type's icon.
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QImage icon(QString::fromStdString(ThemeIconFile(size)));
    EXPECT_EQ(icon.size(), QSize(size, size)) << size;
    EXPECT_TRUE(ReadFile(MimeTypeIconFile(size)) == ReadFile(ThemeIconFile(size))) << size;
  }
  EXPECT_NE(ReadFile(ShortcutFile(s.ItemName)).find("\nIcon=quillo\n"), std::string::npos);

  RunInstalledQuillo(s);

  EXPECT_EQ(Uninstall(GbkToUtf8(s.InstallDir)), std::vector<std::string>{});
  EXPECT_FALSE(Exists(GbkToUtf8(s.InstallDir)));
  // Label files no longer name the removed launcher; the user's own default stays.
  EXPECT_EQ(ReadFile(sandbox.Root() / ".config/mimeapps.list"),
            "[Default Applications]\ntext/plain=editor.desktop;\n\n[Added Associations]\n");
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, "\\Software\\JovCode"));
  ExpectSameListing(before, ListTree(sandbox.Root()));
  // What stays is there.
  EXPECT_TRUE(Exists(GbkToUtf8(s.BDEDir) + "/IDAPI.CFG"));
  EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, "\\Software\\CLASSES\\.TAG"));
  // Nothing outside the sandbox changed: the medium, and the folder around the sandbox.
  EXPECT_EQ(ListTree(medium_), mediumBefore);
  std::set<std::string> around;
  for (const auto& e : fs::directory_iterator(tmp.Path())) around.insert(e.path().filename().string());
  EXPECT_EQ(around, std::set<std::string>{"sandbox"});
}

TEST_F(EndToEnd, AReinstallIntoAFolderHoldingTheUsersFilesKeepsThemOnUninstall) {
  TTempDir tmp;
  TSandbox sandbox(tmp.Path() / "sandbox");
  ClearRegistry();
  const fs::path labels = sandbox.Root() / "标签";
  WriteFile(labels / "mine.tag", "the user's own label");
  WriteFile(labels / "help.hlp.bak", "the user's copy");
  const TListing mediumBefore = ListTree(medium_);
  const TListing before = ListTree(sandbox.Root());

  const TInstallRun first = Install(medium_, QString::fromStdString(labels.string()));
  ASSERT_EQ(first.settings.InstallDir, Utf8ToGbk(labels.string()));
  // The second installation offers the folder of the first and goes over it.
  const TInstallRun second = Install(medium_);
  EXPECT_EQ(second.offered.value(0), QString::fromStdString(labels.string()));
  EXPECT_EQ(second.messages, first.messages);
  ExpectInstalledFiles(second.settings, {"mine.tag", "help.hlp.bak"});
  ExpectLayout(second.settings);
  EXPECT_EQ(ReadFile(labels / "mine.tag"), "the user's own label");

  EXPECT_EQ(Uninstall(labels), std::vector<std::string>{});
  // The folder stays with the user's files, and nothing else of the installation.
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(labels)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"mine.tag", "help.hlp.bak"}));
  ExpectSameListing(before, ListTree(sandbox.Root()));
  EXPECT_EQ(ListTree(medium_), mediumBefore);
}

namespace {

// Where each entry of an archive lies: header offset, name, data size.
struct TEntryAt {
  size_t header;
  std::string name;
  size_t size;
};
std::vector<TEntryAt> EntriesOf(const std::string& pak) {
  std::vector<TEntryAt> entries;
  for (size_t at = 0; at + 124 <= pak.size();) {
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= uint32_t(static_cast<unsigned char>(pak[at + 120 + i])) << (8 * i);
    entries.push_back({at, std::string(pak.c_str() + at), size});
    at += 124 + size;
  }
  return entries;
}

// Exactly the same files, folders and links with the same bytes.
void ExpectUnchanged(const TListing& before, const TListing& after) {
  for (const auto& [rel, what] : before) {
    auto it = after.find(rel);
    if (it == after.end()) ADD_FAILURE() << "removed: " << rel;
    else if (it->second != what) ADD_FAILURE() << "changed: " << rel;
  }
  for (const auto& [rel, what] : after)
    if (!before.count(rel)) ADD_FAILURE() << "left behind: " << rel;
}

// The one message of a failed installation: caption, first line and the parts it must name.
void ExpectFailureMessage(const TInstallRun& run, const std::vector<std::string>& parts) {
  ASSERT_EQ(run.messages.size(), 1u);
  const std::string& text = run.messages[0].first;
  EXPECT_EQ(run.messages[0].second, "提示");
  EXPECT_EQ(text.rfind("文件没有安装成功！", 0), 0u) << text;
  for (const std::string& part : parts) EXPECT_NE(text.find(part), std::string::npos) << part << " in: " << text;
}

// A tmpfs of a given size on a folder for one scope, where mounting is allowed.
class TSmallDisk {
 public:
  TSmallDisk(const fs::path& folder, const std::string& size) : folder_(folder) {
    fs::create_directories(folder);
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size + ",mode=0755").c_str()) == 0;
  }
  ~TSmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
};

// A limit on the size of the files this process writes, for one scope.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
};

// Fills the file system of a folder with one file, up to its last block.
void FillUp(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const std::string block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  while (::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
}

}  // namespace

TEST_F(EndToEnd, CancelCreatesNothing) {
  TTempDir tmp;
  TSandbox sandbox(tmp.Path() / "sandbox");
  const TListing before = ListTree(sandbox.Root());
  const TInstallRun run = Install(medium_, {}, true);
  EXPECT_TRUE(run.messages.empty());
  ExpectUnchanged(before, ListTree(sandbox.Root()));
}

TEST_F(EndToEnd, ADamagedMediumInstallsNothingAndSaysWhatIsWrong) {
  const std::string pak = ReadFile(medium_ / "Setup.pak");
  const std::vector<TEntryAt> entries = EntriesOf(pak);
  ASSERT_GE(entries.size(), 3u);
  ASSERT_EQ(entries[0].name, "pak.sha256");  // the digest list comes first
  const TEntryAt quillo = entries[1];
  ASSERT_EQ(quillo.name, "Quillo");
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    std::string reason;  // what the message says is wrong ("" any reason)
  };
  const Case cases[] = {
      {"empty (truncate -s 0)", [](std::string& p) { p.clear(); }, "文件是空的"},
      {"cut inside a header", [&](std::string& p) { p.resize(quillo.header + 60); }, "个文件头不完整"},
      {"cut inside data", [&](std::string& p) { p.resize(quillo.header + 124 + quillo.size / 2); },
       "超出了文件末尾"},
      {"a byte flipped in a name: Quillo reads Quilln",
       [&](std::string& p) { p[quillo.header + 5] = 'n'; }, "“Quilln”不在介质的校验清单中"},
      {"a byte flipped in a size", [&](std::string& p) { p[quillo.header + 121] ^= 0x01; }, ""},
      {"a byte flipped in data", [&](std::string& p) { p[quillo.header + 124 + quillo.size / 3] ^= 0x20; },
       "“Quillo”的校验值与介质记录的不符"},
      {"a byte flipped in the digest list", [&](std::string& p) { p[124 + 30] ^= 0x01; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTempDir tmp;
    TSandbox sandbox(tmp.Path() / "sandbox");
    ClearRegistry();
    const fs::path medium = tmp.Path() / "medium";
    std::string damaged = pak;
    c.damage(damaged);
    WriteFile(medium / "Setup.pak", damaged);
    const TListing before = ListTree(sandbox.Root());
    const TInstallRun run = Install(medium);
    ExpectFailureMessage(run, {"安装介质文件“" + (medium / "Setup.pak").string() + "”有误：", c.reason,
                               "没有安装任何文件"});
    ExpectUnchanged(before, ListTree(sandbox.Root()));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, "\\Software\\JovCode"));
  }
}

TEST_F(EndToEnd, AnInstallationThatCannotFinishLeavesNothingBehind) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    std::function<void(const fs::path& sandbox, std::optional<TSmallDisk>&, std::optional<TFileSizeLimit>&)> setUp;
    bool typedFolder;  // into sandbox/small/Quillo
  };
  const Case cases[] = {
      {"a 3 MB disk (or file-size limit) as the target",
       [](const fs::path& sb, std::optional<TSmallDisk>& disk, std::optional<TFileSizeLimit>& limit) {
         disk.emplace(sb / "small", "3m");
         if (!disk->Mounted()) limit.emplace(3 << 20);
       },
       true},
      {"a 1 MB disk (or file-size limit) as the target",
       [](const fs::path& sb, std::optional<TSmallDisk>& disk, std::optional<TFileSizeLimit>& limit) {
         disk.emplace(sb / "small", "1m");
         if (!disk->Mounted()) limit.emplace(1 << 20);
       },
       true},
      {"a full configuration store",
       [root](const fs::path& sb, std::optional<TSmallDisk>& disk, std::optional<TFileSizeLimit>&) {
         const std::string mimeApps = ReadFile(sb / ".config/mimeapps.list");
         disk.emplace(sb / ".config", "256k");
         if (disk->Mounted()) {
           WriteFile(sb / ".config/mimeapps.list", mimeApps);
           fs::create_directories(sb / ".config/quillo");
           FillUp(sb / ".config/filler");
         } else if (!root) {
           fs::permissions(sb / ".config", fs::perms::owner_read | fs::perms::owner_exec);  // nothing can be added
         }
       },
       false},
      // Steps after the registry fail: what the registry step wrote is put back too.
      {"a folder where the program group's menu goes",
       [](const fs::path&, std::optional<TSmallDisk>&, std::optional<TFileSizeLimit>&) {
         WriteFile(fs::path(GroupFiles(G("通用条码标签打印")).Menu) / "in the way", "x");
       },
       false},
      {"a folder where the uninstall list goes",
       [](const fs::path& sb, std::optional<TSmallDisk>&, std::optional<TFileSizeLimit>&) {
         WriteFile(sb / "Quillo/Remova.ini/in the way", "x");
       },
       false},
      {"ulimit -f 1024",
       [](const fs::path&, std::optional<TSmallDisk>&, std::optional<TFileSizeLimit>& limit) { limit.emplace(1 << 20); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTempDir tmp;
    TSandbox sandbox(tmp.Path() / "sandbox");
    ClearRegistry();
    std::optional<TSmallDisk> disk;
    std::optional<TFileSizeLimit> limit;
    c.setUp(sandbox.Root(), disk, limit);
    const TListing before = ListTree(sandbox.Root());
    const QString folder = QString::fromStdString((sandbox.Root() / "small/Quillo").string());
    const TInstallRun run = Install(medium_, c.typedFolder ? folder : QString());
    limit.reset();
    if (run.messages.size() == 1 && run.messages[0].first == "系统已安装，欢迎使用！") {
      // Room enough after all: a complete installation.
      ExpectInstalledFiles(run.settings, {});
      ExpectLayout(run.settings);
    } else {
      // The step, the file and the reason, and nothing left of the run.
      ExpectFailureMessage(run, {"失败：文件“", "本次安装所做的更改已全部撤销。"});
      const std::string& text = run.messages.empty() ? std::string() : run.messages[0].first;
      EXPECT_TRUE(text.find("磁盘空间不足") != std::string::npos ||
                  text.find("文件超过了系统允许的大小") != std::string::npos ||
                  text.find("没有访问权限") != std::string::npos ||
                  text.find("同名的文件夹已存在") != std::string::npos)
          << text;
      ExpectUnchanged(before, ListTree(sandbox.Root()));
    }
    fs::permissions(sandbox.Root() / ".config", fs::perms::owner_all);
  }
}

TEST_F(EndToEnd, TheUsersFilesOfListedNamesStayThroughInstallAndRemoval) {
  TTempDir tmp;
  TSandbox sandbox(tmp.Path() / "sandbox");
  ClearRegistry();
  const fs::path inst = sandbox.Root() / "Quillo";
  WriteFile(inst / "会员证.tag", "the user's own member card");
  WriteFile(inst / "借阅卡.tag", "the user's library card");
  WriteFile(sandbox.Root() / "Desktop" / "web.desktop", "[Desktop Entry]\nType=Link\nName=Web\nURL=http://x/\n");

  const TInstallRun run = Install(medium_);
  ASSERT_EQ(run.messages.size(), 1u);
  // The user's different member card is kept under another name, and the message says so.
  EXPECT_EQ(run.messages[0].first,
            "系统已安装，欢迎使用！\n\n安装文件夹中您原有的以下文件与安装的文件不同，已改名保留：\n"
            "会员证.tag → 会员证.tag.user");
  ExpectInstalledFiles(run.settings, {"借阅卡.tag", "会员证.tag.user"});
  EXPECT_EQ(ReadFile(inst / "会员证.tag.user"), "the user's own member card");
  EXPECT_EQ(ReadFile(inst / "借阅卡.tag"), "the user's library card");

  // The user changes a sample, and an edited list names a launcher Setup never made.
  WriteFile(inst / "工作卡.tag", "the user's changed work card");
  std::ofstream(inst / "Remova.ini", std::ios::app | std::ios::binary) << "DeskTop=web\r\n";
  const std::vector<std::string> messages = Uninstall(inst);
  ASSERT_EQ(messages.size(), 1u);
  for (const std::string& kept : {(inst / "工作卡.tag").string(), (inst / "借阅卡.tag").string(),
                                  (sandbox.Root() / "Desktop/web.desktop").string()})
    EXPECT_NE(messages[0].find(kept), std::string::npos) << kept << " in: " << messages[0];
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(inst)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"工作卡.tag", "借阅卡.tag", "会员证.tag.user"}));
  EXPECT_EQ(ReadFile(inst / "工作卡.tag"), "the user's changed work card");
  EXPECT_TRUE(Exists(sandbox.Root() / "Desktop/web.desktop"));
  EXPECT_FALSE(Exists(ShortcutFile("Quillo")));  // the launcher Setup made is gone
}

TEST_F(EndToEnd, OfTwoInstallationsTheOneLeftStaysTheDefault) {
  TTempDir tmp;
  TSandbox sandbox(tmp.Path() / "sandbox");
  ClearRegistry();
  const fs::path a = sandbox.Root() / "A", b = sandbox.Root() / "B";
  ASSERT_EQ(Install(medium_, QString::fromStdString(a.string())).messages.size(), 1u);
  ASSERT_EQ(Install(medium_, QString::fromStdString(b.string())).messages.size(), 1u);
  const std::string idA = FileTypeEntryId(Utf8ToGbk(a.string())), idB = FileTypeEntryId(Utf8ToGbk(b.string()));
  const fs::path mimeApps = sandbox.Root() / ".config/mimeapps.list";
  EXPECT_NE(ReadFile(mimeApps).find("application/x-quillo-tag=" + idB + ";\n"), std::string::npos);

  Uninstall(b);
  const std::string afterB = ReadFile(mimeApps);
  EXPECT_NE(afterB.find("[Default Applications]\ntext/plain=editor.desktop;\napplication/x-quillo-tag=" + idA + ";\n"),
            std::string::npos)
      << afterB;
  EXPECT_EQ(afterB.find(idB), std::string::npos) << afterB;
  EXPECT_TRUE(Exists(sandbox.Root() / ".local/share/applications" / idA));
  EXPECT_FALSE(Exists(sandbox.Root() / ".local/share/applications" / idB));
  EXPECT_TRUE(Exists(ThemeIconFile(48)));  // the installation left still shows its icon

  Uninstall(a);
  EXPECT_EQ(ReadFile(mimeApps).find("application/x-quillo-tag"), std::string::npos);
  EXPECT_FALSE(Exists(sandbox.Root() / ".local/share/icons"));
}

namespace {

// Every path below a folder whose name holds one of the marks a run leaves
// while it works: partial new files, files kept aside, journals.
std::vector<std::string> WorkFilesBelow(const fs::path& root) {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    for (const char* mark : {".~new", ".~undo", ".journal"})
      if (name.find(mark) != std::string::npos) found.push_back(fs::relative(it->path(), root).string());
  }
  return found;
}

bool HoldsNewFile(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().find(".~new") != std::string::npos) return true;
  return false;
}

}  // namespace

// The child of the interruption test: Setup's sequence with the offers taken,
// in the sandbox its parent set up, on the medium it names; killed meanwhile.
TEST(InterruptedChild, Installs) {
  const char* medium = std::getenv("QUILLO_INTERRUPTED_MEDIUM");
  const char* sandbox = std::getenv("QUILLO_INTERRUPTED_SANDBOX");
  if (!medium || !sandbox) GTEST_SKIP() << "run by EndToEnd.SetupKilledWhileUnpackingIsUndoneByTheNextRun";
  const TSandbox home(sandbox);  // the test's entry point gave this process a home of its own
  Install(medium);
}

TEST_F(EndToEnd, SetupKilledWhileUnpackingIsUndoneByTheNextRun) {
#ifndef QUILLO_SLOWREAD_LIB
  GTEST_SKIP() << "the slow medium is not preloaded into sanitizer builds";
#else
  constexpr int kMoments = 10;
  constexpr int kStepMs = 150;  // the unpacking takes about 1.5 s on the slowed medium
  int cutMidFile = 0;
  // One run more, over an installation, is followed by Remova alone.
  for (int run = 0; run <= kMoments; ++run) {
    const bool removaNext = run == kMoments;
    const int moment = removaNext ? 3 : run;
    // Every other run goes over an installation whose program the user deleted.
    const bool over = moment % 2 == 1;
    SCOPED_TRACE("killed " + std::to_string(moment * kStepMs) + " ms into the unpacking" +
                 (over ? ", over an installation" : "") + (removaNext ? ", then Remova" : ""));
    TTempDir tmp;
    TSandbox sandbox(tmp.Path() / "sandbox");
    ClearRegistry();
    const fs::path inst = sandbox.Root() / "Quillo";
    const TListing before = ListTree(sandbox.Root());
    if (over) {
      ASSERT_EQ(Install(medium_).messages.size(), 1u);
      fs::remove(inst / "Quillo");
    }

    const pid_t pid = SpawnSelf("InterruptedChild.Installs", {{"LD_PRELOAD", QUILLO_SLOWREAD_LIB},
                                                               {"SLOW_READ_US_PER_KB", "400"},
                                                               {"QUILLO_INTERRUPTED_MEDIUM", medium_.string()},
                                                               {"QUILLO_INTERRUPTED_SANDBOX", sandbox.Root().string()}});
    ASSERT_GT(pid, 0);
    // The unpacking has begun once the first new file is being written.
    bool begun = false;
    for (int i = 0; i < 12000 && !begun; ++i) {
      begun = HoldsNewFile(inst);
      if (!begun) ::usleep(5000);
    }
    ::usleep(moment * kStepMs * 1000);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(begun) << "the child never began unpacking";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended before it was killed";
    if (!WorkFilesBelow(inst).empty()) ++cutMidFile;
    if (removaNext) {
      // Remova undoes the interrupted run, then removes the installation it went over.
      EXPECT_EQ(Uninstall(inst), std::vector<std::string>{});
      ExpectSameListing(before, ListTree(sandbox.Root()));
      EXPECT_EQ(WorkFilesBelow(sandbox.Root()), std::vector<std::string>{});
      continue;
    }

    // Setup again: it undoes the interrupted run first, then installs whole.
    const TInstallRun again = Install(medium_);
    EXPECT_EQ(again.messages, (std::vector<std::pair<std::string, std::string>>{{"系统已安装，欢迎使用！", "zurura"}}));
    EXPECT_EQ(WorkFilesBelow(sandbox.Root()), std::vector<std::string>{});
    ExpectInstalledFiles(again.settings, {});
    // Every file in the installation folder is recorded as Setup wrote it
    // (but the list and the record themselves).
    const TInstallRecord record = ReadInstallRecord(again.settings.InstallDir);
    for (const auto& e : fs::directory_iterator(inst)) {
      const std::string name = e.path().filename().string();
      if (name == "Remova.ini" || name == "Remova.sha256") continue;
      EXPECT_TRUE(record.Unchanged(Utf8ToGbk(e.path().string()))) << "not recorded: " << name;
    }

    // Remova removes all of it, with nothing to report.
    EXPECT_EQ(Uninstall(inst), std::vector<std::string>{});
    EXPECT_FALSE(Exists(inst));
    ExpectSameListing(before, ListTree(sandbox.Root()));
    EXPECT_EQ(WorkFilesBelow(sandbox.Root()), std::vector<std::string>{});
  }
  // The kills landed inside files being written, not only between them.
  EXPECT_GT(cutMidFile, 0);
#endif
}
