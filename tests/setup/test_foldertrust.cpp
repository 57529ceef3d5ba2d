// Folders another user can change are never trusted: Setup refuses to install
// into one (naming the folder and why) before it writes anything, Remova
// refuses to run from one, and a journal left in a place that is not the
// user's own is named with what was found there. A second account (uid
// nobody) plays the other user; with the folder made safe, that user
// watching the installation with inotify and swapping in links finds nothing
// to redirect.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cerrno>
#include <memory>

#include "platform/base/paths.h"
#include "platform/base/qtext.h"
#include "platform/ui/ui.h"
#include "setup/Journal.h"
#include "setup/Removaform.h"
#include "setup/Safefolder.h"
#include "setup/Setupforms.h"
#include "setup/Shell.h"
#include "setup/Unpack.h"
#include "setuphelpers.h"

using namespace setuptest;

namespace {

constexpr uid_t kOther = 65534;  // nobody

// Every entry below a folder, links not followed: kind, owner, mode and bytes.
std::map<std::string, std::string> Listing(const fs::path& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end; !ec && it != end;
       it.increment(ec)) {
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    std::string what = std::to_string(st.st_uid) + " " + std::to_string(st.st_mode);
    if (S_ISLNK(st.st_mode)) what += " -> " + fs::read_symlink(it->path()).string();
    else if (S_ISREG(st.st_mode)) what += " " + ReadFile(it->path());
    out[fs::relative(it->path(), root).string()] = what;
  }
  return out;
}

void MakeFolder(const fs::path& p, mode_t mode, uid_t owner) {
  fs::create_directories(p);
  ASSERT_EQ(::chown(p.c_str(), owner, owner), 0);
  ASSERT_EQ(::chmod(p.c_str(), mode), 0);
}

// Runs f in a child that has become the other account; its exit code.
template <class F>
int AsOther(F f) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setresgid(kOther, kOther, kOther) != 0 || ::setresuid(kOther, kOther, kOther) != 0) ::_exit(99);
    ::_exit(f());
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

const std::string kElf = std::string("\x7f" "ELF\2\1\1", 7);

std::string Medium() {
  return PakEntry("Quillo", kElf + Bytes(40000, 3)) + PakEntry("Remova", kElf + "uninstaller") +
         PakEntry("help.hlp", "help") + PakEntry(G("会员证.tag"), "card") + PakEntry("BDE.pak", PakEntry("IDAPI.CFG", "cfg"));
}

// Where Setup runs: our folders in the data folder, the medium (and no
// system description) in base, the installation folder offered.
TSystemPlaces Places(const fs::path& data, const fs::path& base, const fs::path& offered) {
  TSystemPlaces places;
  places.WinDir = (data / "quillo").string();
  places.SysDir = (data / "quillo/system").string();
  places.ProgramPath = (base / "medium/Setup").string();
  places.DefaultInstallDir = offered.string();
  places.OsRelease = (base / "none").string();
  return places;
}

}  // namespace

TEST(FolderTrust, FoldersOthersCanChangeAreRefusedWithWhatWasFound) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second account";
  TTempDir tmp;
  const fs::path b = tmp.Path();
  ASSERT_EQ(::chmod(b.c_str(), 0755), 0);
  MakeFolder(b / "theirs", 0755, kOther);
  MakeFolder(b / "open", 0777, 0);
  MakeFolder(b / "sticky", 01777, 0);
  MakeFolder(b / "group", 0775, 0);
  MakeFolder(b / "mine/deeper", 0755, 0);
  MakeFolder(b / "theirs/inside", 0755, 0);
  fs::create_symlink(b / "theirs", b / "to-theirs");
  fs::create_symlink("mine", b / "to-mine");
  // Another user's link in the sticky folder, to a safe folder of root's.
  fs::create_symlink(b / "mine", b / "sticky/planted");
  ASSERT_EQ(::lchown((b / "sticky/planted").c_str(), kOther, kOther), 0);
  const struct {
    const char* what;
    fs::path folder;
    std::string named;  // the folder the message names, "" when trusted
    const char* why;
  } cases[] = {
      {"the folder is another user's", b / "theirs", (b / "theirs").string(), "不属于当前用户（属于用户号 65534）"},
      {"a folder above is another user's", b / "theirs/inside/Quillo", (b / "theirs").string(), "属于其他用户（用户号 65534）"},
      {"a folder above anyone can write, to be created below it", b / "open/Quillo", (b / "open").string(),
       "可被其他用户写入（权限 0777）"},
      {"the folder itself is writable by its group", b / "group", (b / "group").string(), "可被其他用户写入（权限 0775）"},
      {"a link to another user's folder", b / "to-theirs/Quillo", (b / "theirs").string(), "属于其他用户"},
      {"another user's link in a sticky folder, even to a safe folder", b / "sticky/planted/Quillo",
       (b / "sticky/planted").string(), "是其他用户（用户号 65534）的链接"},
      {"a sticky folder above anyone can write: what Setup makes there is its own", b / "sticky/a/Quillo", "", ""},
      {"the user's own folder, through a link of the user's", b / "to-mine/deeper", "", ""},
      {"a folder of the user's still to be made", b / "mine/new/Quillo", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string problem = GbkToUtf8(FolderTrustProblem(c.folder.string()));
    if (c.named.empty()) {
      EXPECT_EQ(problem, "");
      continue;
    }
    EXPECT_NE(problem.find("“" + c.named + "”"), std::string::npos) << problem;
    EXPECT_NE(problem.find(c.why), std::string::npos) << problem;
  }
  // Made by the walk: the user's own, never writable by others whatever the umask.
  const mode_t mask = ::umask(0);
  TTrustedFolder made = OpenTrustedFolder((b / "sticky/made/Quillo").string(), true);
  ::umask(mask);
  EXPECT_EQ(made.Problem, "");
  EXPECT_EQ(made.Made, (std::vector<std::string>{(b / "sticky/made").string(), (b / "sticky/made/Quillo").string()}));
  EXPECT_EQ(ModeOf(b / "sticky/made/Quillo") & 0777, 0755u);

  // For an ordinary user the same: another's 0777 folder is refused, the user's own is not.
  MakeFolder(b / "users", 0755, kOther);
  MakeFolder(b / "users/shared", 0777, kOther);
  const std::string shared = (b / "users/shared/Quillo").string(), own = (b / "users/Quillo").string();
  EXPECT_EQ(AsOther([&] { return FolderTrustProblem(shared).empty() ? 1 : 0; }), 0);
  EXPECT_EQ(AsOther([&] { return FolderTrustProblem(own).empty() ? 0 : 1; }), 0);
}

// Root typing a folder another user owns, and that user typing a folder
// anyone can write: refused with the reason, asked again, nothing written.
TEST(FolderTrust, SetupRefusesSuchAFolderBeforeWritingAnything) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second account";
  const bool child = std::getenv("QUILLO_TRUST_CHILD") != nullptr;
  const char* base = std::getenv("QUILLO_TRUST_BASE");
  if (child && ::geteuid() == 0) {
    // The ordinary user's run (this program again, become that user).
    if (::setresgid(kOther, kOther, kOther) != 0 || ::setresuid(kOther, kOther, kOther) != 0) FAIL();
    setenv("HOME", (std::string(base) + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (std::string(base) + "/home/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (std::string(base) + "/home/config").c_str(), 1);
    setenv("XDG_DESKTOP_DIR", (std::string(base) + "/home/Desktop").c_str(), 1);
  }
  std::unique_ptr<TTempDir> own;
  std::string root;
  if (child) {
    root = base;
  } else {
    own = std::make_unique<TTempDir>();
    root = own->Str();
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
  }
  const fs::path b = root;
  if (!child) {
    WriteFile(b / "medium/Setup.pak", Medium());
    MakeFolder(b / "theirs", 0755, kOther);
    MakeFolder(b / "home", 0755, kOther);
    MakeFolder(b / "shared", 0777, 0);
  }
  // Root into the other user's folder; the other user into the open one.
  const fs::path typed = ::geteuid() == 0 ? b / "theirs/Quillo" : b / "shared/Quillo";
  const fs::path named = typed.parent_path();
  ClearRegistry();
  const auto before = Listing(b);
  auto forms = std::make_unique<TSetupForms>();
  FrmMain->Places = Places(b / "home/data", b, b / "home/Quillo");
  int showing = 0;
  std::vector<std::string> messages;
  {
    TScopedUiHooks ui;
    UiHooks().ShowModal = [&](QDialog& d) -> int {
      if (&d == FrmCopyFile) return RunUntilFinished(d);
      if (showing++ > 0) {
        FrmDir->Button2->click();  // asked again: cancelled
        return d.result();
      }
      FrmDir->EdDir->setText(QString::fromStdString(typed.string()));
      FrmDir->Button1->click();
      return d.result();
    };
    FrmMain->Install();
    for (const auto& m : ui.Messages) messages.push_back(GbkToUtf8(m.Text));
  }
  forms.reset();
  const auto after = Listing(b);
  if (child) {
    // Told through the exit code: 0 when refused as it should be with nothing written.
    const bool ok = messages.size() == 1 && messages[0].find("不能安装到文件夹“" + typed.string() + "”") != std::string::npos &&
                    messages[0].find("“" + named.string() + "”可被其他用户写入（权限 0777）") != std::string::npos &&
                    showing == 2 && before == after;
    ::_exit(ok ? 0 : 1);
  }
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("不能安装到文件夹“" + typed.string() + "”"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("“" + named.string() + "”属于其他用户（用户号 65534）"), std::string::npos) << messages[0];
  EXPECT_EQ(showing, 2);
  EXPECT_EQ(before, after);
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, "\\Software\\JovCode"));

  // The other user, in a run of their own.
  ASSERT_EQ(::chown((b / "medium").c_str(), kOther, kOther), 0);
  ASSERT_EQ(::chown((b / "medium/Setup.pak").c_str(), kOther, kOther), 0);
  const pid_t pid = SpawnSelf("FolderTrust.SetupRefusesSuchAFolderBeforeWritingAnything",
                              {{"QUILLO_TRUST_CHILD", "1"}, {"QUILLO_TRUST_BASE", root}});
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the ordinary user's run was not refused cleanly";
}

// Root installs into a safe folder below a sticky folder anyone can write (as
// /tmp). The other user watches with inotify and, at the first file, tries
// to swap links in for the installation folder and its files, pointing at a
// root-only folder. None of it works: the installation ends inside its
// folder and nothing outside it changes.
TEST(FolderTrust, ALinkSwappedInAtTheFirstFileFindsNothingToRedirect) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second account";
  TTempDir tmp;
  const fs::path b = tmp.Path();
  ASSERT_EQ(::chmod(b.c_str(), 01777), 0);
  MakeFolder(b / "safe", 0755, 0);
  MakeFolder(b / "rootonly", 0700, 0);
  WriteFile(b / "rootonly/Quillo", "root's own Quillo");
  WriteFile(b / "rootonly/Remova", "root's own Remova");
  WriteFile(b / "medium/Setup.pak", Medium());
  const fs::path inst = b / "safe/Quillo";
  auto outside = [&] {
    auto all = Listing(b);
    for (auto it = all.begin(); it != all.end();)
      it = it->first == "safe/Quillo" || it->first.rfind("safe/Quillo/", 0) == 0 ? all.erase(it) : std::next(it);
    return all;
  };
  const auto before = outside();

  int ready[2], report[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(report), 0);
  const pid_t watcher = ::fork();
  if (watcher == 0) {
    if (::setresgid(kOther, kOther, kOther) != 0 || ::setresuid(kOther, kOther, kOther) != 0) ::_exit(99);
    const int in = ::inotify_init1(IN_CLOEXEC);
    const int top = ::inotify_add_watch(in, (b / "safe").c_str(), IN_CREATE | IN_MOVED_TO);
    if (in < 0 || top < 0) ::_exit(98);
    ::write(ready[1], "r", 1);
    bool watching = false;
    // Each try: what it did and whether the system let it (1) or not (0).
    std::string tried;
    auto attempt = [&](const char* what, int rc) { tried += std::string(what) + "=" + (rc == 0 ? "1" : "0") + ";"; };
    for (;;) {
      if (!watching && ::inotify_add_watch(in, inst.c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE) >= 0) watching = true;
      std::error_code ec;
      const bool firstFile = watching && fs::directory_iterator(inst, ec) != fs::directory_iterator();
      if (firstFile) break;
      char buffer[4096];
      if (::read(in, buffer, sizeof buffer) <= 0) ::_exit(97);
    }
    attempt("rename-folder", ::rename((b / "safe").c_str(), (b / "safe.old").c_str()));
    attempt("link-folder", ::symlink((b / "rootonly").c_str(), (b / "safe2").c_str()) == 0 &&
                               ::rename((b / "safe2").c_str(), (b / "safe").c_str()) == 0 ? 0 : -1);
    ::unlink((b / "safe2").c_str());  // the attacker's own link, where the sticky folder let it be made
    attempt("replace-install", ::rename(inst.c_str(), (b / "safe/old").c_str()));
    attempt("link-in-install", ::symlink((b / "rootonly/Quillo").c_str(), (inst / "Remova.~new1").c_str()));
    attempt("link-file", ::symlink((b / "rootonly/Quillo").c_str(), (inst / "Quillo").c_str()));
    ::write(report[1], tried.data(), tried.size());
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(report[1]);
  char r;
  ASSERT_EQ(::read(ready[0], &r, 1), 1) << "the watcher did not start";

  TInstallJournal journal;
  const std::string win = (b / "safe/win").string();
  const TUnpackOutcome outcome =
      Unpack({win, win + "/system", win, (b / "medium").string() + "/", inst.string(), win + "/BDE"}, journal);
  if (outcome.Result == 1) journal.Commit();
  else journal.Rollback();

  std::string tried;
  char buffer[512];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) tried.append(buffer, static_cast<size_t>(n));
  int status = 0;
  ASSERT_EQ(::waitpid(watcher, &status, 0), watcher);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
  EXPECT_EQ(tried, "rename-folder=0;link-folder=0;replace-install=0;link-in-install=0;link-file=0;");
  // Succeeded inside its folder, or failed with a message; nothing outside changed.
  EXPECT_TRUE(outcome.Result == 1 || !outcome.Message.empty());
  if (outcome.Result == 1) {
    EXPECT_EQ(ReadFile(inst / "help.hlp"), "help");
  }
  auto after = outside();
  // The folders the unpacking made for the system and engine files are its own.
  for (auto it = after.begin(); it != after.end();)
    it = it->first.rfind("safe/win", 0) == 0 && !before.count(it->first) ? after.erase(it) : std::next(it);
  EXPECT_EQ(before, after);
  EXPECT_EQ(ReadFile(b / "rootonly/Quillo"), "root's own Quillo");
  EXPECT_EQ(ReadFile(b / "rootonly/Remova"), "root's own Remova");
  ::close(ready[0]);
  ::close(report[0]);
}

// While Setup runs (its files unpacked, its menu, desktop-entry and MIME
// files still to come), a folder on the way to those files is swapped for a
// link to a folder anyone can write, or made writable by anyone. Every
// shell file is written through the folder its own trust walk opened, so
// the run fails with a message, is undone, and writes nothing through the
// link or into the open folder.
TEST(FolderTrust, AShellFolderSwappedWhileSetupRunsIsNeverWrittenThrough) {
  const fs::path data = DataHomeFolder();
  const struct {
    const char* why;
    bool link;  // swapped for a link to the open folder, else made open itself
  } cases[] = {
      {"the applications folder swapped for a link to a folder anyone can write", true},
      {"the applications folder made writable by anyone", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TTempDir tmp;
    const fs::path b = tmp.Path();
    WriteFile(b / "medium/Setup.pak", Medium());
    MakeFolder(b / "open", 0777, ::geteuid());
    fs::remove_all(data / "applications");
    MakeFolder(data / "applications", 0755, ::geteuid());
    const auto openBefore = Listing(b / "open");
    ClearRegistry();
    auto forms = std::make_unique<TSetupForms>();
    FrmMain->Places = Places(data, b, b / "Quillo");
    bool swapped = false;
    std::vector<std::string> messages;
    {
      TScopedUiHooks ui;
      UiHooks().ShowModal = [&](QDialog& d) -> int {
        if (&d != FrmCopyFile) {
          FrmDir->Button1->click();  // the folder offered
          return d.result();
        }
        const int result = RunUntilFinished(d);
        // The files are in; the shell files are written next.
        if (c.link) {
          fs::rename(data / "applications", data / "applications.old");
          fs::create_directory_symlink(b / "open", data / "applications");
        } else {
          ::chmod((data / "applications").c_str(), 0777);
        }
        swapped = true;
        return result;
      };
      FrmMain->Install();
      for (const auto& m : ui.Messages) messages.push_back(GbkToUtf8(m.Text));
    }
    forms.reset();
    ASSERT_TRUE(swapped);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("文件没有安装成功"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("已全部撤销"), std::string::npos) << messages[0];
    EXPECT_EQ(Listing(b / "open"), openBefore);
    if (!c.link) {
      EXPECT_TRUE(Listing(data / "applications").empty());
    }
    EXPECT_FALSE(fs::exists(b / "Quillo")) << "the undone run left its folder";
    fs::remove(data / "applications");
    fs::remove_all(data / "applications");
    if (c.link) fs::rename(data / "applications.old", data / "applications");
  }
}

// Remova as root in a folder another user can write, or another user owns:
// the list there is not read, nothing is removed, and it says why.
TEST(FolderTrust, RemovaRefusesAFolderAnotherUserCanChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second account";
  for (const auto& [what, mode, owner] : {std::tuple{"writable by all", 0777, uid_t(0)},
                                          std::tuple{"another user's", 0755, kOther}}) {
    SCOPED_TRACE(what);
    TTempDir tmp;
    ASSERT_EQ(::chmod(tmp.Str().c_str(), 0755), 0);
    const fs::path inst = tmp.Path() / "inst";
    WriteFile(inst / "Remova.ini", "Title=planted\r\nFile=" + (inst / "a.tag").string() + "\r\nDeskTop=my-editor\r\n");
    WriteFile(inst / "a.tag", "a label");
    WriteFile(inst / "Remova", "the uninstaller");
    WriteFile(ShortcutFile("my-editor"), "[Desktop Entry]\nType=Application\nName=my editor\nExec=true\n");
    MakeFolder(inst, mode, owner);
    const auto before = Listing(tmp.Path());
    TCwd cwd(inst);
    TScopedUiHooks ui;
    remova::TForm1 form;
    EXPECT_EQ(form.Lab->text(), QString::fromUtf8("一定要卸载吗？"));  // the planted title is not shown
    form.Button1->click();
    ASSERT_EQ(ui.Messages.size(), 1u);
    const std::string text = GbkToUtf8(ui.Messages[0].Text);
    EXPECT_NE(text.find("卸载程序所在的文件夹“" + inst.string() + "”不能信任"), std::string::npos) << text;
    EXPECT_NE(text.find("没有删除任何文件"), std::string::npos) << text;
    EXPECT_NE(form.Lab->text(), QString::fromUtf8("卸载完毕！"));
    EXPECT_EQ(Listing(tmp.Path()), before);
    EXPECT_TRUE(Exists(ShortcutFile("my-editor")));
    fs::remove(ShortcutFile("my-editor"));
  }
}

// Journals refused say what was found; a journal folder that is a link is named.
TEST(RefusedJournals, SayWhatWasFound) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant another account's journal";
  const struct {
    const char* what;
    const char* found;
  } cases[] = {{"link", "是符号链接"}, {"fifo", "是命名管道（FIFO）"}, {"hardlink", "有第二个硬链接"},
               {"other", "属于其他用户（用户号 65534）"}, {"folder-link", "安装日志文件夹是符号链接"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TTempDir tmp;
    const fs::path journals = tmp.Path() / "data/quillo", real = tmp.Path() / "real";
    fs::create_directories(journals);
    fs::create_directories(real);
    ASSERT_EQ(::chmod(journals.c_str(), 0700), 0);
    const std::string lines = "C " + tmp.Str("victim") + "\t\n";
    WriteFile(tmp.Path() / "victim", "the user's file");
    const fs::path journal = journals / "Setup-999997.journal";
    const std::string w = c.what;
    if (w == "link") {
      WriteFile(real / "j", lines);
      fs::create_symlink(real / "j", journal);
    } else if (w == "fifo") {
      ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);
    } else if (w == "hardlink") {
      WriteFile(journal, lines);
      fs::create_hard_link(journal, real / "second");
    } else if (w == "other") {
      WriteFile(journal, lines);
      ASSERT_EQ(::chown(journal.c_str(), kOther, kOther), 0);
    } else {
      WriteFile(real / "Setup-999997.journal", lines);
      fs::remove(journals);
      fs::create_directory_symlink(real, journals);
    }
    TTakeUp outcome;
    FinishInterruptedRuns(journals.string(), &outcome);
    ASSERT_EQ(outcome.Refused.size(), 1u);
    const std::string text = GbkToUtf8(outcome.Refused[0]);
    EXPECT_NE(text.find(w == "folder-link" ? journals.string() : journal.string()), std::string::npos) << text;
    EXPECT_NE(text.find(c.found), std::string::npos) << text;
    EXPECT_EQ(outcome.Undone + outcome.Finished, 0);
    EXPECT_EQ(ReadFile(tmp.Path() / "victim"), "the user's file");
  }
}
