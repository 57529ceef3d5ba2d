// What Setup makes of folders and names people type or media carry: "~" is
// expanded as a shell does; a path or name GBK cannot hold, a name with a
// line break, an empty item name or one starting with "." are refused with a
// message saying why, before anything is written (the options dialog asks
// again; a medium or data folder that cannot be used ends the run).
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "platform/base/paths.h"
#include "platform/base/qtext.h"
#include "platform/ui/ui.h"
#include "setup/Setupforms.h"
#include "setup/Shell.h"
#include "setuphelpers.h"

using namespace setuptest;

namespace {

const std::string kElf = std::string("\x7f" "ELF\2\1\1", 7);

std::string Medium(const std::string& extraEntry = {}) {
  return PakEntry("Quillo", kElf + "main program") + PakEntry("Remova", kElf + "uninstaller") +
         PakEntry("help.hlp", "help") + extraEntry + PakEntry("BDE.pak", PakEntry("IDAPI.CFG", "aliases"));
}

struct TAnswer {
  QString dir, group, item;  // null: the offer stays
};

}  // namespace

TEST(Refusals, FoldersAndNamesThatCannotBeUsedAreRefusedWithTheReason) {
  struct Case {
    const char* what;
    const char* mediumFolder;    // below the temporary folder
    const char* home;            // the default folder's parent, below the temporary folder
    std::string extraEntry;      // on the medium
    std::vector<TAnswer> answers;  // one per showing of the options dialog; then it is cancelled
    std::vector<std::string> messages;  // the start of each message shown, UTF-8
    std::string installedIn;     // "" = nothing installed; "~" = the home folder
  };
  const QString nonGbk = QString::fromUtf8("@/jörg/Größe");
  const Case cases[] = {
      {"a folder typed with ~ is below the home folder", "medium", "home", {}, {{"~/Apps/Quillo", {}, {}}},
       {"系统已安装，欢迎使用！"}, "~/Apps/Quillo"},
      {"a folder with letters GBK cannot hold, named in the message: asked again, then cancelled", "medium", "home", {},
       {{nonGbk, {}, {}}}, {"含有本程序无法保存的字符（U+00F6、U+00DF），请换用"}, ""},
      {"the default folder below a home folder GBK cannot hold: asked again, then cancelled", "medium", "hömé",
       {}, {{}}, {"含有本程序无法保存的字符（U+00F6）"}, ""},  // é is one GBK holds
      {"a medium in a folder GBK cannot hold installs nothing, without asking", "medium-ö", "home", {}, {},
       {"含有本程序无法保存的字符（U+00F6），请换用只含中文、英文字母、数字等字符的路径。\n没有安装任何文件。"}, ""},
      {"a medium file name holding a line break installs nothing", "medium", "home", PakEntry("a\nb.tag", "card"),
       {{}}, {"”有误：文件名“a^Jb.tag”含有换行等控制字符，不能使用。没有安装任何文件。"}, ""},
      {"an empty item name: asked again, then answered", "medium", "home", {},
       {{{}, {}, "  "}, {{}, {}, "Quillo"}}, {"程序项名称不能为空。", "系统已安装，欢迎使用！"}, "@/home/Quillo"},
      {"an item name starting with a dot would hide the launcher", "medium", "home", {}, {{{}, {}, ".Quillo"}},
       {"程序项名称不能以“.”开头。"}, ""},
      {"a line break inside an item name", "medium", "home", {}, {{{}, {}, "Quil\nlo"}},
       {"程序项名称不能含有换行等控制字符。"}, ""},
      {"a line break inside a group name", "medium", "home", {}, {{{}, "a\nb", {}}},
       {"程序组名称不能含有换行等控制字符。"}, ""},
      {"a % in the folder: menus and file managers could start none of the launchers", "medium", "home", {},
       {{"@/100%/Quillo", {}, {}}}, {"安装文件夹的路径不能含有“%”"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTempDir tmp;
    ClearRegistry();
    std::error_code ec;
    fs::remove_all(JoinPath(HomeFolder(), "Apps"), ec);
    fs::remove_all(DesktopFolder(), ec);
    WriteFile(tmp.Path() / c.mediumFolder / "Setup.pak", Medium(c.extraEntry));
    auto forms = std::make_unique<TSetupForms>();
    TSystemPlaces places;
    places.WinDir = tmp.Str("data/quillo");
    places.SysDir = tmp.Str("data/quillo/system");
    places.ProgramPath = tmp.Str(std::string(c.mediumFolder) + "/Setup");
    places.DefaultInstallDir = tmp.Str(std::string(c.home) + "/Quillo");
    places.OsRelease = tmp.Str("none");
    FrmMain->Places = places;
    size_t showing = 0;
    {
      TScopedUiHooks ui;
      UiHooks().ShowModal = [&](QDialog& d) -> int {
        if (&d == FrmCopyFile) return RunUntilFinished(d);
        EXPECT_EQ(&d, FrmDir);
        if (showing >= c.answers.size()) {
          FrmDir->Button2->click();
          return d.result();
        }
        const TAnswer& a = c.answers[showing++];
        for (auto [edit, text] : {std::pair{FrmDir->EdDir, a.dir}, {FrmDir->EdGroup, a.group}, {FrmDir->EdItem, a.item}}) {
          QString t = text;
          if (!t.isNull()) edit->setText(t.replace("@", QString::fromStdString(tmp.Str())));
        }
        FrmDir->Button1->click();
        return d.result();
      };
      FrmMain->show();
      FrmMain->Install();
      ASSERT_EQ(ui.Messages.size(), c.messages.size());
      for (size_t i = 0; i < c.messages.size(); ++i) {
        const std::string text = GbkToUtf8(ui.Messages[i].Text);
        EXPECT_NE(text.find(c.messages[i]), std::string::npos) << text;
      }
    }
    forms.reset();
    std::string folder = c.installedIn;
    if (folder.rfind("~", 0) == 0) folder = HomeFolder() + folder.substr(1);
    if (folder.rfind("@", 0) == 0) folder = tmp.Str() + folder.substr(1);
    if (!folder.empty()) {
      EXPECT_TRUE(Exists(folder + "/Quillo")) << folder;
      EXPECT_EQ(RegRead(HKEY_LOCAL_MACHINE, "\\Software\\JovCode", "Path").text, Utf8ToGbk(folder));
      EXPECT_FALSE(Exists(JoinPath(HomeFolder(), "~")));  // no folder named "~"
    } else {
      // Nothing written: no installation folder, key, data folder or launcher.
      EXPECT_FALSE(Exists(tmp.Path() / "home"));
      EXPECT_FALSE(Exists(tmp.Path() / "jörg"));
      EXPECT_FALSE(Exists(tmp.Path() / "h?m?"));
      EXPECT_FALSE(Exists(tmp.Path() / "data"));
      EXPECT_FALSE(Exists(tmp.Path() / "100%"));
      EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, "\\Software\\JovCode"));
      EXPECT_FALSE(Exists(DesktopFolder()));
    }
  }
}

TEST(Refusals, TildeExpandsAsAShellDoes) {
  const std::string home = HomeFolder();
  const struct {
    std::string typed, expanded;
    const char* why;
  } cases[] = {
      {"~", home, "the home folder itself"},
      {"~/Apps/Quillo", home + "/Apps/Quillo", "below the home folder"},
      {"~root/Quillo", "/root/Quillo", "another user's home (root's is /root here)"},
      {"~no-such-user-here/Quillo", "~no-such-user-here/Quillo", "an unknown user: as it stands"},
      {"/opt/~/Quillo", "/opt/~/Quillo", "only a leading ~ is expanded"},
      {"", "", "nothing"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandTilde(c.typed), c.expanded) << c.why;
}
