// Two installations of one user, and reinstalls over one: each keeps to its
// own folder, group items, launchers and application key, and removing one
// leaves the other whole; what a removal leaves empty and Setup created goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/base/stream.h"
#include "setup/Createdfolders.h"
#include "setup/Installrecord.h"
#include "setup/Removal.h"
#include "setup/Setupmodel.h"
#include "setup/Shell.h"
#include "setuphelpers.h"

using namespace setuptest;

namespace {

constexpr const char* kApp = "\\Software\\JovCode";

void ClearShellFolders() {
  std::error_code ec;
  for (const std::string& p : {JoinPath(DataHomeFolder(), "applications"),
                               JoinPath(DataHomeFolder(), "desktop-directories"),
                               JoinPath(HomeFolder(), ".config/menus"), DesktopFolder(), CreatedFoldersFile(),
                               MimeAppsFile()})
    fs::remove_all(p, ec);
}

// An installation folder holding its programs, with the default names.
TInstallSettings Installation(const std::string& utf8Folder) {
  WriteFile(utf8Folder + "/Quillo", "#!/bin/sh\n");
  WriteFile(utf8Folder + "/Remova", "#!/bin/sh\n");
  TInstallSettings s;
  s.InstallDir = Utf8ToGbk(utf8Folder);
  s.WinDir = Utf8ToGbk(JoinPath(DataHomeFolder(), "quillo"));
  s.SysDir = s.WinDir + "/system";
  return s;
}

// What Remova does with one installation's group and shortcut entries.
std::vector<std::string> RemoveShellEntries(const TInstallSettings& s) {
  const TInstallRecord record = ReadInstallRecord(s.InstallDir);
  std::vector<std::string> left;
  for (const TListEntry& e : std::vector<TListEntry>{{"Group", s.GroupName}, {"DeskTop", s.ItemName}})
    ProcessListEntry(e, s.InstallDir, &record, &left);
  return left;
}

std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.insert(it->path().filename().string());
  return names;
}

}  // namespace

TEST(SideBySide, AGroupSharedByTwoInstallationsKeepsTheOthersItems) {
  ClearShellFolders();
  TTempDir tmp;
  const TInstallSettings a = Installation(tmp.Str("QA")), b = Installation(tmp.Str("QB"));
  ASSERT_EQ(a.GroupName, b.GroupName);
  ASSERT_EQ(a.ItemName, b.ItemName);
  ASSERT_EQ(CreateProgramGroup(a), 0);
  ASSERT_EQ(CreateProgramGroup(b), 0);
  const TGroupFiles group = GroupFiles(a.GroupName);
  auto items = [&](const TInstallSettings& s) {
    return std::set<std::string>{fs::path(GroupItemFile(s.GroupName, s.ItemName, s.InstallDir)).filename(),
                                 fs::path(GroupItemFile(s.GroupName, G("卸载Quillo"), s.InstallDir)).filename()};
  };
  std::set<std::string> both = items(a);
  both.merge(items(b));
  // Same names, four entries: B did not overwrite A's.
  EXPECT_EQ(FilesIn(group.ItemsFolder), both);
  EXPECT_EQ(MenuFilenames(group.Menu).size(), 4u);
  for (const std::string& f : both) EXPECT_TRUE(ValidatorAccepts(JoinPath(group.ItemsFolder, f))) << f;

  // Removing A: B's items, the menu naming them and the sub-menu stay.
  EXPECT_TRUE(RemoveShellEntries(a).empty());
  EXPECT_EQ(FilesIn(group.ItemsFolder), items(b));
  std::vector<std::string> ids;
  for (const std::string& f : items(b)) ids.push_back("quillo-" + NameKey(b.GroupName) + "-" + f);
  EXPECT_EQ(MenuFilenames(group.Menu), ids);
  EXPECT_TRUE(Exists(group.Directory));

  // Removing B, whose main item the user changed: that item stays (and is
  // named), and with it the group that shows it.
  const std::string changed = GroupItemFile(b.GroupName, b.ItemName, b.InstallDir);
  WriteFile(changed, ReadFile(changed) + "Comment=mine\n");
  EXPECT_EQ(RemoveShellEntries(b), std::vector<std::string>{Utf8ToGbk(changed)});
  EXPECT_EQ(FilesIn(group.ItemsFolder), std::set<std::string>{fs::path(changed).filename().string()});
  EXPECT_EQ(MenuFilenames(group.Menu).size(), 1u);
  EXPECT_TRUE(Exists(group.Directory));

  // Once the last item goes, the group goes whole.
  fs::remove(changed);
  RemoveShellEntries(b);
  EXPECT_FALSE(Exists(group.Menu));
  EXPECT_FALSE(Exists(group.Directory));
  EXPECT_FALSE(Exists(group.ItemsFolder));

  // A menu the user edited is not rewritten or removed.
  ASSERT_EQ(CreateProgramGroup(a), 0);
  WriteFile(group.Menu, ReadFile(group.Menu) + "<!-- mine -->\n");
  const std::string edited = ReadFile(group.Menu);
  RemoveShellEntries(a);
  EXPECT_FALSE(Exists(group.ItemsFolder));
  EXPECT_EQ(ReadFile(group.Menu), edited);
}

TEST(SideBySide, ALauncherOfTheSameNameIsTheLastInstallations) {
  struct Case {
    const char* why;
    bool bInstalled;        // B made its launcher of the same name after A
    bool userEdit;          // the launcher was edited since
    bool stays, named;      // after removing A: still there, named among what stayed
  };
  const Case cases[] = {
      {"A's own, unchanged: it goes", false, false, false, false},
      {"B's, made since: it stays, unnamed", true, false, true, false},
      {"A's, edited by the user: it stays, named", false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ClearShellFolders();
    TTempDir tmp;
    const TInstallSettings a = Installation(tmp.Str("QA")), b = Installation(tmp.Str("QB"));
    WriteFile(tmp.Str("QA/Remova.ini"), "");
    WriteFile(tmp.Str("QB/Remova.ini"), "");
    CreateProgramShortcut(a);
    if (c.bInstalled) CreateProgramShortcut(b);
    const std::string launcher = ShortcutFile(a.ItemName);
    if (c.userEdit) WriteFile(launcher, ReadFile(launcher) + "X-Mine=1\n");
    const std::vector<std::string> left = RemoveShellEntries(a);
    EXPECT_EQ(Exists(launcher), c.stays);
    EXPECT_EQ(left == std::vector<std::string>{Utf8ToGbk(launcher)}, c.named);
    EXPECT_EQ(left.empty(), !c.named);
  }
}

TEST(SideBySide, TheApplicationKeyGoesOnlyWithTheInstallationItNames) {
  TTempDir tmp;
  fs::create_directories(tmp.Path() / "QA");
  fs::create_directories(tmp.Path() / "QB");
  fs::create_symlink(tmp.Path() / "QA", tmp.Path() / "alias");
  struct Case {
    const char* why;
    bool hasPath;
    std::string path;
    bool deleted;
  };
  const Case cases[] = {
      {"the key names this installation", true, tmp.Gbk("QA"), true},
      {"it names it by another of its names", true, tmp.Gbk("alias"), true},
      {"a later installation elsewhere took the key", true, tmp.Gbk("QB"), false},
      {"an empty Path names no installation", true, "", false},
      {"no Path at all", false, "", false},
      {"a folder that no longer exists", true, tmp.Gbk("gone"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ClearRegistry();
    RegWrite(HKEY_LOCAL_MACHINE, kApp, "Version", "1.0");
    if (c.hasPath) RegWrite(HKEY_LOCAL_MACHINE, kApp, "Path", c.path);
    ProcessListEntry({"Reg", "JovCode"}, tmp.Gbk("QA"));
    EXPECT_EQ(!RegKeyExists(HKEY_LOCAL_MACHINE, kApp), c.deleted);
  }
}

TEST(SideBySide, TheFileTypeEntryRunsTheProgramInItsFolder) {
  TTempDir tmp;
  const TInstallSettings a = Installation(tmp.Str("条码 A"));
  const std::string text = FileTypeEntryText(a);
  EXPECT_NE(text.find("\nPath=" + tmp.Str("条码 A") + "\n"), std::string::npos) << text;
}

TEST(Reinstall, OffersTheNamesInPlaceAndRemovesWhatEveryRunMade) {
  ClearShellFolders();
  ClearRegistry();
  TTempDir tmp;
  TInstallSettings first = Installation(tmp.Str("QB"));
  first.GroupName = G("条码B");
  first.ItemName = "QuilloB";
  // The first run's group, launcher and list.
  ASSERT_EQ(CreateProgramGroup(first), 0);
  CreateProgramShortcut(first);
  SaveUninstallList(first);
  RegWrite(HKEY_LOCAL_MACHINE, kApp, "Path", first.InstallDir);

  // The reinstall offers the folder and the names that installation used.
  TSystemPlaces places;
  places.WinDir = JoinPath(DataHomeFolder(), "quillo");
  places.SysDir = places.WinDir + "/system";
  places.ProgramPath = tmp.Str("medium/Setup");
  places.DefaultInstallDir = tmp.Str("home/Quillo");
  places.OsRelease = tmp.Str("none");
  TInstallSettings offered;
  GatherSettings(offered, places);
  EXPECT_EQ(offered.InstallDir, first.InstallDir);
  EXPECT_EQ(offered.GroupName, first.GroupName);
  EXPECT_EQ(offered.ItemName, first.ItemName);

  // Reinstalled under other names: the new list names both runs' groups and
  // launchers, the current ones last (offered again next time).
  TInstallSettings second = offered;
  second.GroupName = G("条码C");
  second.ItemName = "QuilloC";
  ASSERT_EQ(CreateProgramGroup(second), 0);
  CreateProgramShortcut(second);
  SaveUninstallList(second);
  const std::string list = UninstallListText(second);
  TMemoryStream in(list);
  std::vector<std::pair<std::string, std::string>> shell;
  for (const TListEntry& e : ReadListEntries(&in))
    if (e.Name == "Group" || e.Name == "DeskTop") shell.emplace_back(e.Name, e.Value);
  EXPECT_EQ(shell, (std::vector<std::pair<std::string, std::string>>{
                       {"Group", first.GroupName}, {"Group", second.GroupName},
                       {"DeskTop", first.ItemName}, {"DeskTop", second.ItemName}}));
  // A third run with the same names adds no line twice.
  SaveUninstallList(second);
  EXPECT_EQ(UninstallListText(second), list);
  TInstallSettings third;
  GatherSettings(third, places);
  EXPECT_EQ(third.GroupName, second.GroupName);
  EXPECT_EQ(third.ItemName, second.ItemName);

  // Removal by that list takes both runs' groups and launchers.
  const TInstallRecord record = ReadInstallRecord(second.InstallDir);
  std::vector<std::string> left;
  TMemoryStream removal(list);
  ProcessListEntries(&removal, second.InstallDir, &record, &left);
  for (const std::string& f : left)  // the unrecorded stand-in programs, nothing of the shell's
    EXPECT_EQ(f.rfind(second.InstallDir + "/", 0), 0u) << f;
  for (const TInstallSettings* s : {&first, &second}) {
    SCOPED_TRACE(GbkToUtf8(s->GroupName));
    EXPECT_FALSE(Exists(GroupFiles(s->GroupName).Menu));
    EXPECT_FALSE(Exists(GroupFiles(s->GroupName).ItemsFolder));
    EXPECT_FALSE(Exists(ShortcutFile(s->ItemName)));
  }
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kApp));
}

TEST(CreatedFolders, GoWhenEmptyWhicheverRemovalRunsLast) {
  ClearShellFolders();
  TTempDir tmp;
  const std::string before = tmp.Str("before"), mine = tmp.Str("made"), deep = tmp.Str("made/deep/er");
  const std::string filled = tmp.Str("filled"), link = tmp.Str("link");
  fs::create_directories(before);
  const std::vector<std::string> missing = MissingFolders({before, mine, deep, filled, link, tmp.Str("never")});
  EXPECT_EQ(missing, (std::vector<std::string>{mine, deep, tmp.Str("made/deep"), filled, link, tmp.Str("never")}));
  // The run creates them (a link where a folder was expected is not a folder of its own).
  fs::create_directories(deep);
  WriteFile(filled + "/other-installation.desktop", "x");
  fs::create_symlink(before, link);
  NoteCreatedFolders(missing);
  NoteCreatedFolders(missing);  // a second run lists nothing twice
  EXPECT_EQ(ReadFile(CreatedFoldersFile()), mine + "\n" + deep + "\n" + tmp.Str("made/deep") + "\n" + filled + "\n");

  RemoveCreatedFolders(false);  // another installation remains
  struct Case {
    const char* why;
    std::string folder;
    bool stays;
  };
  const Case cases[] = {
      {"there before the run", before, true},
      {"made and empty, with its empty sub-folders", mine, false},
      {"made but holding another installation's file", filled, true},
      {"a link is not followed or removed", link, true},
  };
  for (const Case& c : cases) EXPECT_EQ(Exists(c.folder), c.stays) << c.why;
  EXPECT_EQ(ReadFile(CreatedFoldersFile()), filled + "\n");

  // The other installation's removal empties it: the folder and the list go.
  fs::remove(filled + "/other-installation.desktop");
  RemoveCreatedFolders(false);
  EXPECT_FALSE(Exists(filled));
  EXPECT_FALSE(Exists(CreatedFoldersFile()));
  EXPECT_TRUE(Exists(before));

  // After the last installation the list goes, also naming a folder that holds what the suite keeps.
  fs::create_directories(mine);
  WriteFile(mine + "/kept.cfg", "x");
  NoteCreatedFolders({mine});
  RemoveCreatedFolders(true);
  EXPECT_TRUE(Exists(mine + "/kept.cfg"));
  EXPECT_FALSE(Exists(CreatedFoldersFile()));
}

TEST(CreatedFolders, AMimeAppsListLeftWithoutEntriesGoes) {
  const std::string T = "application/x-quillo-tag";
  struct Case {
    const char* why;
    std::string before;
    bool stays;
  };
  const Case cases[] = {
      {"only this installation's lines", "[Default Applications]\n" + T + "=a.desktop;\n\n[Added Associations]\n" +
                                             T + "=a.desktop;\n", false},
      {"another application's default stays", "[Default Applications]\ntext/plain=vim.desktop;\n" + T +
                                                   "=a.desktop;\n", true},
      {"a comment of the user's stays", "# mine\n[Added Associations]\n" + T + "=a.desktop;\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    WriteFile(MimeAppsFile(), c.before);
    RemoveApplication(T, "a.desktop");
    EXPECT_EQ(Exists(MimeAppsFile()), c.stays);
    if (c.stays) {
      EXPECT_EQ(ReadFile(MimeAppsFile()).find("a.desktop"), std::string::npos);
    }
  }
}

// What installations share goes with the last one: removing the installation
// the application key names, while another remains, leaves the key naming
// that one, and our System folder stays while another installation uses it.
TEST(SideBySide, SharedRecordsGoWithTheLastInstallation) {
  ClearRegistry();
  ClearShellFolders();
  TTempDir tmp;
  for (const char* name : {"QA", "QB"}) {
    const TInstallSettings s = Installation(tmp.Str(name));
    WriteFile(tmp.Str(name) + "/Remova.ini", "Title=x\r\n");
    WriteFile(JoinPath(DataHomeFolder(), "applications/" + FileTypeEntryId(s.InstallDir)), FileTypeEntryText(s));
  }
  const std::string system = JoinPath(DataHomeFolder(), "quillo/system");
  std::error_code ec;
  fs::remove_all(JoinPath(DataHomeFolder(), "quillo"), ec);
  const std::vector<std::string> missing = MissingFolders({system});
  fs::create_directories(system);
  NoteCreatedFolders(missing);
  RegWrite(HKEY_LOCAL_MACHINE, kApp, "Path", tmp.Gbk("QB"));
  RegWrite(HKEY_LOCAL_MACHINE, kApp, "DataPath", tmp.Gbk("QB"));

  // QB goes: its entry and list with it; QA remains.
  fs::remove(JoinPath(DataHomeFolder(), "applications/" + FileTypeEntryId(tmp.Gbk("QB"))));
  fs::remove(tmp.Str("QB/Remova.ini"));
  ProcessListEntry({"Reg", "JovCode"}, tmp.Gbk("QB"));
  RemoveCreatedFolders(false);
  EXPECT_EQ(RegRead(HKEY_LOCAL_MACHINE, kApp, "Path").text, tmp.Gbk("QA"));
  EXPECT_EQ(RegRead(HKEY_LOCAL_MACHINE, kApp, "DataPath").text, tmp.Gbk("QA"));
  EXPECT_TRUE(fs::is_directory(system));

  // QA, the last, takes them with it.
  fs::remove(JoinPath(DataHomeFolder(), "applications/" + FileTypeEntryId(tmp.Gbk("QA"))));
  ProcessListEntry({"Reg", "JovCode"}, tmp.Gbk("QA"));
  RemoveCreatedFolders(true);
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kApp));
  EXPECT_FALSE(Exists(system));
}
