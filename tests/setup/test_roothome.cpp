// Setup and Remova run as root never write into a home root does not own (the
// files would be root's, which the user's own Quillo could not change, and
// what the user put there could steer them): they refuse with a message that
// says to run them as the user. With its own home, root follows no link in
// the shell folders out of the folder it means to write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QPushButton>
#include <optional>

#include "platform/base/qtext.h"
#include "platform/ui/ui.h"
#include "setup/Removaform.h"
#include "setup/Setupforms.h"
#include "setup/Shell.h"
#include "setuphelpers.h"

using namespace setuptest;

namespace {

constexpr uid_t kUser = 65534;

// HOME and the XDG folders pointed at a folder for one scope.
class THome {
 public:
  explicit THome(const fs::path& home) {
    for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DESKTOP_DIR"}) {
      const char* value = std::getenv(v);
      saved_.emplace_back(v, value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    setenv("XDG_DESKTOP_DIR", (home / "Desktop").c_str(), 1);
  }
  ~THome() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name, value->c_str(), 1);
      else unsetenv(name);
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// Paths below a folder (itself included) that root owns.
std::vector<std::string> OwnedByRoot(const fs::path& folder) {
  std::vector<std::string> found;
  struct stat st;
  if (::lstat(folder.c_str(), &st) == 0 && st.st_uid == 0) found.push_back(folder.string());
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (::lstat(it->path().c_str(), &st) == 0 && st.st_uid == 0) found.push_back(it->path().string());
  return found;
}

}  // namespace

TEST(RootHome, SetupAndRemovaRefuseAHomeRootDoesNotOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root (the CI runs the tests as root)";
  TTempDir tmp;
  ASSERT_EQ(::chmod(tmp.Str().c_str(), 0755), 0);
  const fs::path home = tmp.Path() / "home";
  WriteFile(home / "Desktop/editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\nExec=vi\n");
  WriteFile(home / ".config/mimeapps.list", "[Default Applications]\ntext/plain=editor.desktop;\n");
  // A journal the user's processes could have planted, and a link to a folder of root's.
  WriteFile(home / ".local/share/quillo/Setup-4242.journal", "C " + (tmp.Path() / "victim").string() + "\t\n");
  fs::create_directories(tmp.Path() / "autostart");
  fs::create_directory_symlink(tmp.Path() / "autostart", home / ".local/share/applications");
  WriteFile(tmp.Path() / "victim", "root's file");
  std::error_code ec;
  for (fs::recursive_directory_iterator it(home, ec), end; !ec && it != end; it.increment(ec))
    ASSERT_EQ(::lchown(it->path().c_str(), kUser, kUser), 0);
  ASSERT_EQ(::chown(home.c_str(), kUser, kUser), 0);
  const THome as(home);
  {
    auto forms = std::make_unique<TSetupForms>();
    TScopedUiHooks ui;
    UiHooks().ShowModal = [&](QDialog& d) -> int {
      ADD_FAILURE() << "asked for options in a home that is not root's: " << d.objectName().toStdString();
      FrmDir->Button2->click();
      return d.result();
    };
    FrmMain->Install();
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_NE(GbkToUtf8(ui.Messages[0].Text).find("请以该用户本人的身份运行安装程序"), std::string::npos)
        << GbkToUtf8(ui.Messages[0].Text);
    forms.reset();
  }
  {
    TCwd cwd(tmp.Path());
    TScopedUiHooks ui;
    remova::TForm1 form;
    form.Button1->click();
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_NE(GbkToUtf8(ui.Messages[0].Text).find("请以该用户本人的身份运行卸载程序"), std::string::npos);
  }
  EXPECT_EQ(OwnedByRoot(home), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(tmp.Path() / "victim"), "root's file");
  EXPECT_TRUE(fs::is_empty(tmp.Path() / "autostart"));
}

TEST(RootHome, RootFollowsNoLinkInTheShellFolders) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root (the CI runs the tests as root)";
  TTempDir tmp;
  const fs::path home = tmp.Path() / "home", elsewhere = tmp.Path() / "autostart";
  fs::create_directories(home / ".local/share");
  fs::create_directories(home / ".config");
  fs::create_directories(elsewhere);
  const THome as(home);
  const std::string program = tmp.Str("inst/Quillo");
  struct {
    const char* what;
    fs::path link;  // made a link to the folder elsewhere
    std::function<void()> write;
  } cases[] = {
      {"the applications folder: the program group's items", home / ".local/share/applications",
       [&] { CreateProgramGroup(G("组"), {{Utf8ToGbk(program), "Quillo", Utf8ToGbk(tmp.Str("inst")), ""}}); }},
      {"the desktop: the shortcut", home / "Desktop", [&] { CreateDesktopShortcut(Utf8ToGbk(program), "Quillo"); }},
      {"the menus folder: the merged menu", home / ".config/menus",
       [&] { CreateProgramGroup(G("组"), {{Utf8ToGbk(program), "Quillo", "", ""}}); }},
      {"a link further up: the data folder", home / ".local/share/desktop-directories",
       [&] { CreateProgramGroup(G("组二"), {{Utf8ToGbk(program), "Quillo", "", ""}}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove_all(c.link, ec);
    fs::create_directories(c.link.parent_path());
    fs::create_directory_symlink(elsewhere, c.link);
    c.write();
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "written through the link";
    fs::remove(c.link);
  }
  // A write through no link is done as before.
  int error = 0;
  EXPECT_TRUE(WriteShellFile((home / ".local/share/applications/a.desktop").string(), "x", false, &error));
  fs::create_directory_symlink(elsewhere, home / "Desktop");
  EXPECT_FALSE(WriteShellFile((home / "Desktop/a.desktop").string(), "x", false, &error));
  EXPECT_EQ(error, ELOOP);
}
