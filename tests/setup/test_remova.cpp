// The uninstaller: reading the uninstall list, removing what it names and
// nothing else, its window's states, and the script that removes the
// uninstaller after it has ended (run here and waited for).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <cerrno>
#include <algorithm>
#include <set>

#include "platform/base/qtext.h"
#include "platform/ui/ui.h"
#include "setup/Digest.h"
#include "setup/Installrecord.h"
#include "setup/Pak.h"
#include "setup/Removaform.h"
#include "setup/Removal.h"
#include "setup/Setupmodel.h"
#include "setup/Shell.h"
#include "setuphelpers.h"

extern char** environ;

using namespace setuptest;
using quillo::remova::TForm1;

namespace {

// A process that lives until it is killed: stands in for the running uninstaller.
pid_t StartStandIn() {
  const char* argv[] = {"sleep", "600", nullptr};
  pid_t pid = -1;
  EXPECT_EQ(posix_spawnp(&pid, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  return pid;
}

void EndStandIn(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

int WaitExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

}  // namespace

TEST(UninstallListReading, ReadsPairsUpToTheEnd) {
  struct Case {
    const char* what;
    std::string list;
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string title;  // the question shown ("" = the default)
  };
  const Case cases[] = {
      {"no line break after the last value", "File=/a\r\nReg=JovCode", {{"File", "/a"}, {"Reg", "JovCode"}}, ""},
      {"END stops the list", Lines({"File=/a", "END", "File=/b", "Title=late"}), {{"File", "/a"}}, ""},
      {"a later Title wins", Lines({"Title=first", "File=/a", "Title=second"}),
       {{"Title", "first"}, {"File", "/a"}, {"Title", "second"}}, "second"},
      {"blank lines and stray line ends", "\r\n\r\nFile=/a\r\r\n\nDir=/b\n", {{"File", "/a"}, {"Dir", "/b"}}, ""},
      {"\"=\" stays in a value", Lines({G("Group=组=名=")}), {{"Group", G("组=名=")}}, ""},
      {"a name without a value", Lines({"Title", "File=/a"}), {{"Title", ""}, {"File", "/a"}}, "@empty"},
      {"empty list", "", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream in(c.list);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const TListEntry& e : ReadListEntries(&in)) pairs.emplace_back(e.Name, e.Value);
    EXPECT_EQ(pairs, c.pairs);
    TMemoryStream again(c.list);
    const std::string want = c.title == "@empty" ? "" : c.title.empty() ? G("一定要卸载吗？") : c.title;
    EXPECT_EQ(ReadListTitle(&again, G("一定要卸载吗？")), want);
  }
}

TEST(UninstallListEntries, RemoveWhatTheyNameAndNothingElse) {
  ClearRegistry();
  TTempDir tmp;
  const fs::path t = tmp.Path();
  WriteFile(t / "named.txt", "x");
  WriteFile(t / "kept.txt", "x");
  WriteFile(t / "target.txt", "the link's target");
  fs::create_symlink(t / "target.txt", t / "link.txt");
  fs::create_directories(t / "empty");
  WriteFile(t / "full" / "f.txt", "x");
  WriteFile(t / "all" / "a.txt", "x");
  WriteFile(t / "all" / "b.TAG", "x");
  WriteFile(t / "mixed" / "a.txt", "x");
  WriteFile(t / "mixed" / ".hidden", "x");
  WriteFile(t / "mixed" / "sub" / "deep.txt", "x");
  fs::create_symlink(t / "full", t / "mixed" / "dirlink");
  WriteFile(t / "after.txt", "x");
  CreateProgramGroup(G("组"), {{"/x/Quillo", "Quillo", "/x", ""}});
  CreateProgramGroup(G("别的组"), {{"/x/Quillo", "Quillo", "/x", ""}});
  CreateDesktopShortcut("/x/Quillo", "Quillo");
  CreateDesktopShortcut("/x/Other", "Other");
  RegWrite(HKEY_LOCAL_MACHINE, "\\Software\\JovCode\\Sub", "v", "1");
  RegWrite(HKEY_LOCAL_MACHINE, "\\Software\\JovCode", "Path", tmp.Gbk());
  RegWrite(HKEY_LOCAL_MACHINE, "\\Software\\Other", "v", "1");

  const std::string g = tmp.Gbk();
  const std::string list = Lines({
      G("Title=问"), "File=" + g + "/named.txt", "File=" + g + "/link.txt", "File=" + g + "/full",
      "File=" + g + "/missing.txt", "Dir=" + g + "/empty", "Dir=" + g + "/full", "AllDir=" + g + "/all",
      "AllDir=" + g + "/mixed", "file=" + g + "/kept.txt", "Unknown=" + g + "/kept.txt", G("Group=组"),
      "DeskTop=Quillo", "Reg=", "Reg=\\", "Reg=\\\\", "Reg=JovCode", "END", "File=" + g + "/after.txt"});
  TMemoryStream in(list);
  ProcessListEntries(&in, g);

  std::set<std::string> left;
  for (fs::recursive_directory_iterator it(t), end; it != end; ++it)
    left.insert(fs::relative(it->path(), t).string());
  EXPECT_EQ(left, (std::set<std::string>{"kept.txt", "target.txt", "full", "full/f.txt", "mixed", "mixed/.hidden",
                                         "mixed/sub", "mixed/sub/deep.txt", "after.txt"}));
  EXPECT_FALSE(Exists(GroupFiles(G("组")).Menu));
  EXPECT_FALSE(Exists(GroupFiles(G("组")).ItemsFolder));
  EXPECT_TRUE(Exists(GroupFiles(G("别的组")).Menu));
  EXPECT_FALSE(Exists(ShortcutFile("Quillo")));
  EXPECT_TRUE(Exists(ShortcutFile("Other")));
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, "\\Software\\JovCode"));
  EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, "\\Software\\Other"));
}

// Setup writes no AllDir line: one in a crafted list removes only what the
// record shows Setup wrote there, unchanged, and names the rest.
TEST(UninstallListEntries, AllDirRemovesOnlyWhatTheRecordVouchesFor) {
  TTempDir tmp;
  const fs::path sub = tmp.Path() / "inst/sub";
  WriteFile(sub / "card.tag", "the sample card");
  WriteFile(sub / "changed.tag", "the sample, edited since");
  WriteFile(sub / "mine.tag", "the user's label");
  TInstallRecord record;
  record.Set(Utf8ToGbk((sub / "card.tag").string()), DigestOf("the sample card"));
  record.Set(Utf8ToGbk((sub / "changed.tag").string()), DigestOf("the sample"));
  TMemoryStream in(Lines({"AllDir=" + Utf8ToGbk(sub.string())}));
  std::vector<std::string> left;
  ProcessListEntries(&in, tmp.Gbk("inst"), &record, &left);
  EXPECT_FALSE(Exists(sub / "card.tag"));
  EXPECT_EQ(ReadFile(sub / "changed.tag"), "the sample, edited since");
  EXPECT_EQ(ReadFile(sub / "mine.tag"), "the user's label");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{Utf8ToGbk((sub / "changed.tag").string()),
                                            Utf8ToGbk((sub / "mine.tag").string())}));
}

// Hostile lists: entries naming paths outside the installation folder, or
// reaching through links, remove nothing there; links are removed, never followed.
TEST(UninstallListEntries, ActOnlyBelowTheInstallationFolderAndNeverThroughLinks) {
  ClearRegistry();
  TTempDir tmp;
  const fs::path t = tmp.Path();
  const fs::path inst = t / "inst";
  const fs::path home = t / "home";  // stands in for the user's home folder
  const fs::path outside = t / "outside";
  WriteFile(inst / "Quillo", "program");
  WriteFile(inst / "mine.tag", "the user's label");
  WriteFile(inst / "sub" / "in.txt", "below the folder");
  WriteFile(home / "letter.txt", "the user's letter");
  WriteFile(home / "notes.txt", "the user's notes");
  WriteFile(outside / "a.txt", "a");
  WriteFile(outside / "b.txt", "b");
  WriteFile(t / "sibling.txt", "beside the installation");
  fs::create_symlink(outside, inst / "dirlink");        // a folder inside that is a link
  fs::create_symlink(outside, inst / "alldirlink");
  fs::create_symlink(outside / "a.txt", inst / "filelink");
  fs::create_symlink(inst, t / "alias");                 // another name of the installation folder
  RegWrite(HKEY_LOCAL_MACHINE, "\\Software\\JovCode", "Path", tmp.Gbk("alias"));  // the folder by another name
  RegWrite(HKEY_LOCAL_MACHINE, "\\Software\\Borland\\Database Engine", "DLLPATH", "/x");
  RegWrite(HKEY_LOCAL_MACHINE, "\\Software\\CLASSES\\.TAG", "", "Dorvane.Quillo");

  const std::string i = Utf8ToGbk(inst.string()), tt = tmp.Gbk(), h = Utf8ToGbk(home.string());
  struct Case {
    std::string entry;
    const char* why;
  };
  const Case refused[] = {
      {"File=" + tt + "/sibling.txt", "a file outside the installation folder"},
      {"File=" + h + "/letter.txt", "a file in the home folder"},
      {"AllDir=" + h, "emptying the home folder"},
      {"Dir=" + h, "removing the home folder"},
      {"AllDir=" + tt, "a folder holding the installation folder"},
      {"AllDir=" + i, "the installation folder itself"},
      {"File=" + i + "/../sibling.txt", "walking up out of the folder"},
      {"File=" + i + "/./sub/../../sibling.txt", "dot components"},
      {"File=" + i + "/dirlink/a.txt", "a file reached through a linked folder"},
      {"AllDir=" + i + "/dirlink/", "a linked folder with a trailing slash: the link goes, its target stays"},
      {"File=relative/path", "a relative path"},
      {"File=/", "the root"},
      {"Reg=Borland", "the engine's keys"},
      {"Reg=CLASSES", "the file type's keys"},
      {"Reg=JovCode\\..\\Borland", "a key path that is not the application key"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.why);
    TMemoryStream in(c.entry + "\r\n");
    ProcessListEntries(&in, i);
    EXPECT_EQ(ReadFile(t / "sibling.txt"), "beside the installation");
    EXPECT_EQ(ReadFile(home / "letter.txt"), "the user's letter");
    EXPECT_EQ(ReadFile(home / "notes.txt"), "the user's notes");
    EXPECT_EQ(ReadFile(outside / "a.txt"), "a");
    EXPECT_EQ(ReadFile(outside / "b.txt"), "b");
    EXPECT_TRUE(fs::is_directory(inst));
    EXPECT_TRUE(Exists(inst / "Quillo"));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, "\\Software\\Borland\\Database Engine"));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, "\\Software\\CLASSES\\.TAG"));
  }

  // Below the folder, under either of its names: the entries act, and a link
  // named by an entry is removed without its target being touched.
  const std::string a = tmp.Gbk("alias");
  TMemoryStream in(Lines({"AllDir=" + i + "/alldirlink", "Dir=" + i + "/dirlink", "File=" + i + "/filelink",
                          "File=" + a + "/Quillo", "AllDir=" + a + "/sub", "Reg=jovcode"}));
  ProcessListEntries(&in, i);
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(inst)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, std::set<std::string>{"mine.tag"});
  EXPECT_EQ(ReadFile(outside / "a.txt"), "a");
  EXPECT_EQ(ReadFile(outside / "b.txt"), "b");
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, "\\Software\\JovCode"));
  EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, "\\Software\\Borland\\Database Engine"));
}

// A link in place of a group's items folder is removed; what it points to stays.
TEST(UninstallListEntries, AGroupWhoseItemsFolderIsALinkLeavesTheTarget) {
  TTempDir tmp;
  WriteFile(tmp.Path() / "elsewhere" / "theirs.desktop", "[Desktop Entry]\n");
  const TGroupFiles files = GroupFiles(G("组"));
  fs::create_directories(fs::path(files.ItemsFolder).parent_path());
  fs::create_symlink(tmp.Path() / "elsewhere", files.ItemsFolder);
  DeleteProgramGroup(G("组"));
  EXPECT_FALSE(Exists(files.ItemsFolder));
  EXPECT_EQ(ReadFile(tmp.Path() / "elsewhere" / "theirs.desktop"), "[Desktop Entry]\n");
}

TEST(UninstallListEntries, ARegistryEntryWithoutAStoreCreatesNothing) {
  // No store yet (nothing was ever installed): deleting the key makes no
  // configuration folder, no lock file, no store.
  std::error_code ec;
  fs::remove_all(ConfigFolderPath(), ec);
  ProcessListEntry({"Reg", "JovCode"}, "/");
  EXPECT_FALSE(Exists(ConfigFolderPath()));
}

TEST(SelfDeleteScript, WaitsForTheProgramThenRemovesItsFilesAndFolder) {
  // Names that a shell would run if they were pasted into a command.
  const char* names[] = {"Remova", "a b", "x'; touch INJECTED; '", "$(touch INJECTED)", "`touch INJECTED`",
                         "-rf", "\"; touch INJECTED; \""};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    TTempDir tmp;
    const fs::path folder = tmp.Path() / (std::string("inst ") + name);
    WriteFile(folder / name, "program");
    WriteFile(folder / "Remova.ini", "list");
    WriteFile(tmp.Path() / "outside.txt", "stays");
    TCwd cwd(tmp.Path());  // where an injected command would land
    const std::string script = WriteSelfDeleteScript(folder.string());
    ASSERT_EQ(script, (folder / "Removamp.sh").string());
    const pid_t standIn = StartStandIn();
    const pid_t pid =
        StartSelfDeleteScript(script, standIn, (folder / name).string(), (folder / "Remova.ini").string(), folder.string());
    ASSERT_GT(pid, 0);
    // While the program runs, nothing is touched.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(Exists(folder / name));
    EXPECT_TRUE(Exists(script));
    EndStandIn(standIn);
    EXPECT_EQ(WaitExit(pid), 0);
    EXPECT_FALSE(Exists(folder));
    EXPECT_TRUE(Exists(tmp.Path() / "outside.txt"));
    EXPECT_FALSE(Exists(tmp.Path() / "INJECTED"));
    EXPECT_FALSE(Exists(folder.parent_path() / "INJECTED"));
  }
  // A folder that still holds anything stays, with what it holds.
  TTempDir tmp;
  WriteFile(tmp.Path() / "inst" / "Remova", "program");
  WriteFile(tmp.Path() / "inst" / "mine.tag", "user's label");
  const std::string script = WriteSelfDeleteScript(tmp.Str("inst"));
  const pid_t standIn = StartStandIn();
  const pid_t pid = StartSelfDeleteScript(script, standIn, tmp.Str("inst/Remova"), tmp.Str("inst/Remova.ini"), tmp.Str("inst"));
  EndStandIn(standIn);
  EXPECT_EQ(WaitExit(pid), 0);
  EXPECT_FALSE(Exists(tmp.Path() / "inst" / "Remova"));
  EXPECT_FALSE(Exists(tmp.Path() / "inst" / "Removamp.sh"));
  EXPECT_EQ(ReadFile(tmp.Path() / "inst" / "mine.tag"), "user's label");
}

TEST(RemovaWindow, WithoutAListItKeepsAsking) {
  TTempDir tmp;
  TCwd cwd(tmp.Path());
  TScopedUiHooks ui;
  TForm1 form;
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Ostran软件卸载工具"));
  EXPECT_EQ(form.size(), QSize(509, 233));
  EXPECT_EQ(form.Lab->text(), QString::fromUtf8("一定要卸载吗？"));
  for (int attempt = 0; attempt < 2; ++attempt) {
    form.Button1->click();
    ASSERT_EQ(ui.Messages.size(), size_t(attempt + 1));
    EXPECT_EQ(ui.Messages.back().Text, G("未找到卸载配置文件！"));
    EXPECT_EQ(ui.Messages.back().Caption, G("提示"));
    EXPECT_FALSE(form.Button1->isHidden());
    EXPECT_EQ(form.Button2->text(), QString::fromUtf8("取 消"));
  }
  // Closing while asking starts no script.
  form.show();
  form.Button2->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.ScriptPid, -1);
  EXPECT_FALSE(Exists(tmp.Path() / "Removamp.sh"));
  EXPECT_TRUE(Exists(tmp.Path()));
}

TEST(RemovaWindow, UninstallsAnInstallationAndThenItself) {
  ClearRegistry();
  TTempDir tmp;
  const fs::path inst = tmp.Path() / "安装";
  // An installation: archives unpacked, registry, group, list and shortcut.
  std::string main;
  for (const char* f : {"Quillo", "Remova", "Quillo.ini", "help.hlp", "工作卡.tag", "名片1.tag", "员工登记表.mdb", "Quillo.ico"})
    main += PakEntry(G(f), std::string("data of ") + f);
  main += PakEntry("WinSys.pak", PakEntry("odbcjt32.dll", "driver")) + PakEntry("BDE.pak", PakEntry("IDAPI.CFG", "cfg"));
  WriteFile(tmp.Path() / "medium" / "Setup.pak", main);
  TInstallSettings s;
  s.WinDir = tmp.Gbk("win");
  s.SysDir = tmp.Gbk("win/system");
  s.CommonDir = s.WinDir;
  s.SourceDir = tmp.Gbk("medium") + "/";
  s.InstallDir = Utf8ToGbk(inst.string());
  s.BDEDir = tmp.Gbk("win/BDE");
  ASSERT_EQ(UnpackAll({s.WinDir, s.SysDir, s.CommonDir, s.SourceDir, s.InstallDir, s.BDEDir}), 1);
  WriteRegistry(s);
  CreateProgramGroup(s);
  WriteUninstallList(s);
  CreateProgramShortcut(s);
  WriteFile(inst / "mine.tag", "the user's own label");
  const std::string running = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
  WriteFile(inst / running, "stands in for the running uninstaller");

  TCwd cwd(inst);
  TScopedUiHooks ui;
  TForm1 form;
  EXPECT_EQ(form.Lab->text(), QString::fromUtf8("一定要卸载通用条码标签打印软件？"));
  form.show();
  form.Button1->click();
  EXPECT_TRUE(ui.Messages.empty());
  EXPECT_EQ(form.Lab->text(), QString::fromUtf8("卸载完毕！"));
  EXPECT_TRUE(form.Button1->isHidden());
  EXPECT_EQ(form.Button2->text(), QString::fromUtf8("关 闭"));

  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(inst)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"mine.tag", running}));
  EXPECT_FALSE(Exists(GroupFiles(s.GroupName).Menu));
  EXPECT_FALSE(Exists(GroupItemFile(s.GroupName, G("卸载Quillo"), s.InstallDir)));
  EXPECT_FALSE(Exists(ShortcutFile("Quillo")));
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, "\\Software\\JovCode"));
  // What no step touches: the system and engine folders, the engine
  // configuration, the file type and the data source.
  EXPECT_EQ(ReadFile(tmp.Path() / "win" / "system" / "odbcjt32.dll"), "driver");
  EXPECT_EQ(ReadFile(tmp.Path() / "win" / "BDE" / "IDAPI.CFG"), "cfg");
  EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, "\\Software\\Borland\\Database Engine"));
  EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, "\\Software\\CLASSES\\.TAG"));
  EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, "\\Software\\ODBC\\ODBC.INI\\Quillo00"));
  EXPECT_TRUE(Exists(DataHomeFolder() + "/mime/packages/quillo-tag.xml"));

  // "关 闭": the script removes the program file once the program has ended;
  // the user's label keeps the folder.
  const pid_t standIn = StartStandIn();
  form.WaitFor = standIn;
  form.Button2->click();
  EXPECT_FALSE(form.isVisible());
  ASSERT_GT(form.ScriptPid, 0);
  EXPECT_TRUE(Exists(inst / running));
  EndStandIn(standIn);
  EXPECT_EQ(WaitExit(form.ScriptPid), 0);
  left.clear();
  for (const auto& e : fs::directory_iterator(inst)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"mine.tag"}));

  // Without the user's label the folder goes too.
  fs::remove(inst / "mine.tag");
  WriteFile(inst / running, "again");
  WriteFile(inst / "Remova.ini", "Reg=Nothing\r\n");
  TForm1 again;
  again.Button1->click();
  const pid_t standIn2 = StartStandIn();
  again.WaitFor = standIn2;
  again.Button2->click();
  EndStandIn(standIn2);
  EXPECT_EQ(WaitExit(again.ScriptPid), 0);
  EXPECT_FALSE(Exists(inst));
}
