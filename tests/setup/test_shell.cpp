// The shell files of an installation: desktop entries of the program group and
// the desktop shortcut, the group's menu, and the label file type. GIO reads
// the entries and the MIME type as a desktop would;
// desktop-file-validate and update-mime-database judge where they exist.
#undef signals  // Qt's keyword macro; GIO has members of that name
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QFile>
#include <QXmlStreamReader>
#include <cstdlib>
#include <set>

#include "setup/Setupmodel.h"
#include "setup/Shell.h"
#include "setuphelpers.h"

using namespace setuptest;

namespace {

// What a desktop makes of an entry: its name, the program and arguments it
// runs, its working folder. Read by GIO where present, else empty.
struct TLaunch {
  bool read = false;
  std::string name, path;
  std::vector<std::string> argv;
};

TLaunch ReadByGio(const std::string& file) {
  TLaunch out;
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file.c_str());
  if (!info) return out;
  out.read = true;
  out.name = g_app_info_get_name(G_APP_INFO(info));
  if (gchar* p = g_desktop_app_info_get_string(info, "Path")) {
    out.path = p;
    g_free(p);
  }
  // GIO splits Exec as a shell would, then expands field codes in each argument.
  gint argc = 0;
  gchar** argv = nullptr;
  if (g_shell_parse_argv(g_app_info_get_commandline(G_APP_INFO(info)), &argc, &argv, nullptr)) {
    for (gint i = 0; i < argc; ++i) {
      std::string a = argv[i];
      for (size_t at = 0; (at = a.find("%%", at)) != std::string::npos; ++at) a.replace(at, 2, "%");
      out.argv.push_back(a);
    }
    g_strfreev(argv);
  }
  g_object_unref(info);
  return out;
}

// An executable stand-in program: desktops list only entries whose program exists.
void MakeProgram(const std::string& path) {
  WriteFile(path, "#!/bin/sh\n");
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

void ClearShellFolders() {
  std::error_code ec;
  for (const std::string& p : {JoinPath(DataHomeFolder(), "applications"), JoinPath(DataHomeFolder(), "desktop-directories"),
                               JoinPath(DataHomeFolder(), "mime"), JoinPath(HomeFolder(), ".config/menus"),
                               DesktopFolder()})
    fs::remove_all(p, ec);
}

// Names that would change a command, a path or a line if taken as they stand.
const char* kHostileNames[] = {
    "Quillo", "卸载Quillo", "a b", "quote\"dollar$back\\tick`", "percent%f%%", "semi;colon,(paren)[br]",
    "line\nbreak\ttab", " leading blank", "../../evil", "-dash",
};

}  // namespace

TEST(NameKey, GivesDistinctSafeFileNames) {
  const std::string longA(150, 'a');
  const std::string longB = longA + "b";
  std::vector<std::string> names = {"a-b", "a_b", "a/b", "ab", "_61", longA, longB, G("通用条码标签打印"), ""};
  for (const char* n : kHostileNames) names.push_back(G(n));
  std::set<std::string> keys;
  for (const std::string& n : names) {
    const std::string key = NameKey(n);
    SCOPED_TRACE(GbkToUtf8(n));
    EXPECT_LE(key.size(), 96u);
    EXPECT_EQ(key.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"),
              std::string::npos);
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), names.size());
}

TEST(DesktopShortcut, IsALauncherOfTheTargetWhateverTheNames) {
  ClearShellFolders();
  TTempDir tmp;
  // No "%" in the folder: GIO looks for the program before it expands "%%".
  const std::string folder = tmp.Str("My \"Apps\" $HOME `x` \\ ;");
  fs::create_directories(folder);
  for (const char* utf8 : kHostileNames) {
    SCOPED_TRACE(utf8);
    const std::string name = G(utf8);
    const std::string target = folder + "/" + NameKey(name);
    MakeProgram(target);
    CreateDesktopShortcut(Utf8ToGbk(target), name, Utf8ToGbk(folder + "/Quillo.ico"));
    const std::string file = ShortcutFile(name);
    ASSERT_TRUE(Exists(file));
    EXPECT_EQ(fs::path(file).parent_path().string(), DesktopFolder());  // a "/" in the name stays in the folder
    EXPECT_EQ(ModeOf(file) & 0100, 0100u);  // desktops run only launchers marked executable
    EXPECT_TRUE(ValidatorAccepts(file));
    const std::string text = ReadFile(file);
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    const TLaunch launch = ReadByGio(file);
    if (!launch.read) {
      ADD_FAILURE() << "GIO could not read " << file;
      continue;
    }
    EXPECT_EQ(launch.name, utf8);
    EXPECT_EQ(launch.argv, std::vector<std::string>{target});
    EXPECT_EQ(launch.path, folder);
  }
  // Removed by name; an empty name makes and removes nothing.
  DeleteDesktopShortcut("Quillo");
  EXPECT_FALSE(Exists(ShortcutFile("Quillo")));
  EXPECT_TRUE(Exists(ShortcutFile("a b")));
  EXPECT_EQ(ShortcutFile(""), "");
  CreateDesktopShortcut("/x/Quillo", "");
  DeleteDesktopShortcut("");
  EXPECT_TRUE(Exists(ShortcutFile("a b")));
}

TEST(ProgramGroup, IsAMenuOfItsItemsAndGoesWithThem) {
  ClearShellFolders();
  TTempDir tmp;
  const std::string folder = tmp.Str("条码 $x");
  MakeProgram(folder + "/Quillo");
  MakeProgram(folder + "/Remova");
  const std::string gbkFolder = Utf8ToGbk(folder);
  for (const char* utf8 : kHostileNames) {
    SCOPED_TRACE(utf8);
    const std::string group = G(utf8);
    const std::vector<TGroupItem> items = {{gbkFolder + "/Quillo", G(utf8), gbkFolder, gbkFolder + "/Quillo.ico"},
                                           {gbkFolder + "/Remova", G("卸载Quillo"), gbkFolder, ""}};
    CreateProgramGroup(group, items);
    const TGroupFiles files = GroupFiles(group);
    const std::string key = "quillo-" + NameKey(group);
    // The menu merges a sub-menu holding both items by desktop-file id.
    std::vector<std::string> ids = MenuFilenames(files.Menu);
    std::vector<std::string> want;
    for (const TGroupItem& item : items)
      want.push_back(key + "-" + fs::path(GroupItemFile(group, item.Name, item.Folder)).filename().string());
    std::sort(want.begin(), want.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());
    EXPECT_EQ(ids, want);
    const std::string menu = ReadFile(files.Menu);
    EXPECT_NE(menu.find("<Directory>" + key + ".directory</Directory>"), std::string::npos);
    EXPECT_EQ(fs::path(files.Directory).filename().string(), key + ".directory");
    EXPECT_TRUE(ValidatorAccepts(files.Directory));
    EXPECT_NE(ReadFile(files.Directory).find("Type=Directory\n"), std::string::npos);
    // An item named like the uninstaller's is replaced by it.
    for (const TGroupItem& item : items) {
      if (&item == &items[0] && item.Name == items[1].Name) continue;
      const std::string file = GroupItemFile(group, item.Name, item.Folder);
      ASSERT_TRUE(Exists(file));
      EXPECT_EQ(fs::path(file).parent_path().string(), files.ItemsFolder);
      EXPECT_TRUE(ValidatorAccepts(file));
      const TLaunch launch = ReadByGio(file);
      EXPECT_TRUE(launch.read) << file;
      if (!launch.read) continue;
      EXPECT_EQ(launch.name, GbkToUtf8(item.Name));
      EXPECT_EQ(launch.argv, std::vector<std::string>{GbkToUtf8(item.Program)});
      EXPECT_EQ(launch.path, folder);  // the uninstaller finds its list through its current folder
    }
  }
  // Deleting one group removes its three parts and leaves the others.
  DeleteProgramGroup(G("a b"));
  const TGroupFiles gone = GroupFiles(G("a b"));
  EXPECT_FALSE(Exists(gone.Menu));
  EXPECT_FALSE(Exists(gone.Directory));
  EXPECT_FALSE(Exists(gone.ItemsFolder));
  EXPECT_TRUE(Exists(GroupFiles("Quillo").Menu));
  EXPECT_TRUE(Exists(GroupItemFile("Quillo", G("卸载Quillo"), gbkFolder)));
  // An empty name makes and removes nothing.
  const size_t before = std::distance(fs::directory_iterator(DataHomeFolder() + "/applications"), {});
  CreateProgramGroup("", {{"/x/Quillo", "x", "", ""}});
  DeleteProgramGroup("");
  EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(DataHomeFolder() + "/applications"), {})), before);
}

TEST(FileType, DefaultApplicationKeepsTheRestOfMimeApps) {
  const std::string T = "application/x-quillo-tag";
  struct Case {
    const char* what;
    std::string before, after;
  };
  const Case cases[] = {
      {"no list", "", "[Default Applications]\n" + T + "=quillo-tag.desktop;\n\n[Added Associations]\n" + T +
                          "=quillo-tag.desktop;\n"},
      {"other entries and another handler",
       "# mine\n[Default Applications]\ntext/plain=vim.desktop;\n" + T + " = other.desktop;\n\n"
       "[Added Associations]\n" + T + "=other.desktop;quillo-tag.desktop;\n\n[Removed Associations]\nx/y=z.desktop;\n",
       "# mine\n[Default Applications]\ntext/plain=vim.desktop;\n" + T + "=quillo-tag.desktop;\n\n"
       "[Added Associations]\n" + T + "=quillo-tag.desktop;other.desktop;\n\n[Removed Associations]\nx/y=z.desktop;\n"},
      {"groups without the type",
       "[Added Associations]\ntext/plain=vim.desktop;\n\n[Default Applications]\ntext/plain=vim.desktop;\n",
       "[Added Associations]\ntext/plain=vim.desktop;\n" + T + "=quillo-tag.desktop;\n\n[Default Applications]\n"
       "text/plain=vim.desktop;\n" + T + "=quillo-tag.desktop;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WithDefaultApplication(c.before, T, "quillo-tag.desktop"), c.after);
    EXPECT_EQ(WithDefaultApplication(c.after, T, "quillo-tag.desktop"), c.after);  // a second install changes nothing
  }
}

TEST(FileType, RemovingAnEntryLeavesTheOtherInstallationTheDefault) {
  const std::string T = "application/x-quillo-tag";
  struct Case {
    const char* what;
    std::string before, after;
  };
  const std::string both = "[Default Applications]\ntext/plain=vim.desktop;\n" + T + "=b.desktop;\n\n"
                           "[Added Associations]\n" + T + "=b.desktop;a.desktop;\n";
  const Case cases[] = {
      {"the default goes: the other installation's entry takes its place", both,
       "[Default Applications]\ntext/plain=vim.desktop;\n" + T + "=a.desktop;\n\n[Added Associations]\n" + T +
           "=a.desktop;\n"},
      {"an entry that is no longer there does not take the place",
       "[Default Applications]\n" + T + "=b.desktop;\n[Added Associations]\n" + T + "=b.desktop;gone.desktop;\n",
       "[Default Applications]\n[Added Associations]\n" + T + "=gone.desktop;\n"},
      {"the only entry: both lines go, the rest stays",
       "# mine\n[Default Applications]\n" + T + "=b.desktop;\nx/y=b.desktop;\n[Added Associations]\n" + T +
           "=b.desktop;\n",
       "# mine\n[Default Applications]\nx/y=b.desktop;\n[Added Associations]\n"},
      {"not the default: only its association goes",
       "[Default Applications]\n" + T + "=a.desktop;\n[Added Associations]\n" + T + "=a.desktop;b.desktop;\n",
       "[Default Applications]\n" + T + "=a.desktop;\n[Added Associations]\n" + T + "=a.desktop;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WithoutApplication(c.before, T, "b.desktop", [](const std::string& id) { return id == "a.desktop"; }),
              c.after);
  }
}

TEST(FileType, LabelFilesOpenWithTheMainProgram) {
  ClearShellFolders();
  ClearRegistry();
  const std::string mimeApps = JoinPath(HomeFolder(), ".config/mimeapps.list");
  WriteFile(mimeApps, "[Default Applications]\ntext/plain=vim.desktop;\n");
  TTempDir tmp;
  MakeProgram(tmp.Str("my 条码/Quillo"));
  TInstallSettings s;
  s.InstallDir = tmp.Gbk("my 条码");
  s.SysDir = "/data/system";
  s.BDEDir = "/data/BDE";
  WriteRegistry(s);
  UpdateMimeDatabase();  // as the installation does once it has succeeded
  const std::string id = FileTypeEntryId(s.InstallDir);

  const std::string package = DataHomeFolder() + "/mime/packages/quillo-tag.xml";
  QFile f(QString::fromStdString(package));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&f);
  std::string type, glob;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QLatin1String("mime-type")) type = xml.attributes().value("type").toString().toStdString();
    if (xml.name() == QLatin1String("glob")) glob = xml.attributes().value("pattern").toString().toStdString();
  }
  EXPECT_FALSE(xml.hasError());
  EXPECT_EQ(type, "application/x-quillo-tag");
  EXPECT_EQ(glob, "*.tag");

  const std::string entry = DataHomeFolder() + "/applications/" + id;
  EXPECT_TRUE(ValidatorAccepts(entry));
  const std::string text = ReadFile(entry);
  EXPECT_NE(text.find("\nMimeType=application/x-quillo-tag;\n"), std::string::npos);
  EXPECT_NE(text.find("\nNoDisplay=true\n"), std::string::npos);
  EXPECT_EQ(ReadFile(mimeApps), "[Default Applications]\ntext/plain=vim.desktop;\n"
                                "application/x-quillo-tag=" + id + ";\n\n[Added Associations]\n"
                                "application/x-quillo-tag=" + id + ";\n");
  const TLaunch launch = ReadByGio(entry);
  EXPECT_TRUE(launch.read);
  if (launch.read) {
    // A folder with a blank: started through the link of its own that leads to the program.
    EXPECT_EQ(launch.argv, (std::vector<std::string>{ProgramLinkFile(s.InstallDir), "%f"}));
    EXPECT_EQ(fs::read_symlink(ProgramLinkFile(s.InstallDir)).string(), tmp.Str("my 条码/Quillo"));
  }

  GAppInfo* handler = g_app_info_get_default_for_type("application/x-quillo-tag", FALSE);
  ASSERT_NE(handler, nullptr);
  EXPECT_STREQ(g_app_info_get_id(handler), id.c_str());
  g_object_unref(handler);

  if (!OnPath("update-mime-database")) GTEST_SKIP() << "update-mime-database is not installed";
  // The database the installer brought up to date knows the glob, in any case.
  const std::string globs = ReadFile(DataHomeFolder() + "/mime/globs2");
  EXPECT_NE(globs.find("application/x-quillo-tag:*.tag"), std::string::npos);
  // GIO loaded the MIME database earlier in this process and rereads it only
  // after a while: load it afresh, from the default folders.
  g_content_type_set_mime_dirs(nullptr);
  gboolean uncertain = FALSE;
  for (const char* file : {"card.tag", "CARD.TAG"}) {
    gchar* guessed = g_content_type_guess(file, nullptr, 0, &uncertain);
    EXPECT_STREQ(guessed, "application/x-quillo-tag") << file;
    g_free(guessed);
  }
}
