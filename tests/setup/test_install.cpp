// The installer's model: the settings it gathers from the system and the
// registry store, the options dialog's answers, the registry values it writes
// and the uninstall list.
#include <gtest/gtest.h>

#include <set>

#include "common/namevalue.h"
#include "setup/Removal.h"
#include "setup/Setupmodel.h"
#include "registrylayout.h"
#include "setuphelpers.h"

using namespace setuptest;

namespace {

constexpr const char* kCV = "\\Software\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kNT = "\\Software\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kApp = "\\Software\\JovCode";

struct TSeed {
  std::string key, name, value;
};

TSystemPlaces Places(const TTempDir& tmp, bool osRelease) {
  TSystemPlaces p;
  p.WinDir = tmp.Str("data/quillo");
  p.SysDir = tmp.Str("data/quillo/system");
  p.ProgramPath = tmp.Str("medium/Setup");
  p.DefaultInstallDir = tmp.Str("home/Quillo");
  p.OsRelease = tmp.Str("os-release");
  if (osRelease) WriteFile(p.OsRelease, "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
  return p;
}

}  // namespace

TEST(GatherSettings, TakesThePreviousInstallationTheStoreAndTheSystem) {
  struct Case {
    const char* what;
    std::vector<TSeed> seeds;
    bool osRelease;
    // Expected; a leading "@" stands for the temporary folder.
    std::string install, common, engine, os, owner, org;
  };
  const Case cases[] = {
      {"nothing known", {}, true, "@/home/Quillo", "@/data/quillo", "@/data/quillo/BDE",
       "Debian GNU/Linux 12 (bookworm)", "", ""},
      {"nothing known, no system name", {}, false, "@/home/Quillo", "@/data/quillo", "@/data/quillo/BDE",
       "Microsoft Windows NT", "", ""},
      {"a previous installation",
       {{kApp, "Path", G("/opt/条码")}, {kApp, "Owner", "Ann"}, {kApp, "Organization", "Shop"},
        {kCV, "ProductName", "Microsoft Windows 98"}, {kCV, "RegisteredOwner", "Bob"},
        {kCV, "RegisteredOrganization", "Co"}},
       true, G("/opt/条码"), "@/data/quillo", "@/data/quillo/BDE", "Microsoft Windows 98", "Ann", "Shop"},
      {"registered owner, common files and engine folders",
       {{kCV, "ProductName", "Microsoft Windows 98"}, {kCV, "RegisteredOwner", "Bob"},
        {kCV, "RegisteredOrganization", "Co"}, {kCV, "CommonFilesDir", "/srv/common"},
        {"\\Software\\Borland\\Database Engine", "DLLPATH", "/srv/bde"}},
       true, "@/home/Quillo", "/srv/common", "/srv/bde", "Microsoft Windows 98", "Bob", "Co"},
      {"common files without an engine",
       {{kCV, "CommonFilesDir", "/srv/common"}}, true, "@/home/Quillo", "/srv/common", "/srv/common/BDE",
       "Debian GNU/Linux 12 (bookworm)", "", ""},
      {"only the NT key names the system",
       {{kCV, "RegisteredOwner", "Bob"}, {kNT, "ProductName", "Microsoft Windows 2000"},
        {kNT, "RegisteredOwner", "Nina"}, {kNT, "RegisteredOrganization", "NT Co"}},
       true, "@/home/Quillo", "@/data/quillo", "@/data/quillo/BDE", "Microsoft Windows 2000", "Nina", "NT Co"},
      {"the previous owner beats the NT key",
       {{kApp, "Owner", "Ann"}, {kNT, "ProductName", "Microsoft Windows NT"}, {kNT, "RegisteredOwner", "Nina"},
        {kNT, "RegisteredOrganization", "NT Co"}},
       true, "@/home/Quillo", "@/data/quillo", "@/data/quillo/BDE", "Microsoft Windows NT", "Ann", "NT Co"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearRegistry();
    TTempDir tmp;
    for (const TSeed& s : c.seeds) RegWrite(HKEY_LOCAL_MACHINE, s.key, s.name, s.value);
    auto at = [&](const std::string& v) { return v.rfind("@", 0) == 0 ? tmp.Gbk() + v.substr(1) : v; };
    TInstallSettings s;
    GatherSettings(s, Places(tmp, c.osRelease));
    EXPECT_EQ(s.WinDir, tmp.Gbk("data/quillo"));
    EXPECT_EQ(s.SysDir, tmp.Gbk("data/quillo/system"));
    EXPECT_EQ(s.SourceDir, tmp.Gbk("medium") + "/");
    EXPECT_EQ(s.InstallDir, at(c.install));
    EXPECT_EQ(s.CommonDir, at(c.common));
    EXPECT_EQ(s.BDEDir, at(c.engine));
    EXPECT_EQ(s.OSName, c.os);
    EXPECT_EQ(s.OwnerName, c.owner);
    EXPECT_EQ(s.OrgName, c.org);
    EXPECT_EQ(s.GroupName, G("通用条码标签打印"));
    EXPECT_EQ(s.ItemName, "Quillo");
  }
  // Gathering only reads.
  ClearRegistry();
  TTempDir tmp;
  TInstallSettings s;
  GatherSettings(s, Places(tmp, true));
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kApp));
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kCV));
}

TEST(InstallOptions, AnswersAreTrimmedAndTheFolderCompleted) {
  struct Case {
    std::string dir, group, item;
    std::string install, groupWant, itemWant;  // "@" = the current folder, "@default" = the default
  };
  const Case cases[] = {
      {"/mnt/e/", "g", "i", "/mnt/e/Quillo", "g", "i"},
      {"/mnt/e/Tools/", "g", "i", "/mnt/e/Tools/Quillo", "g", "i"},
      {"/mnt/e/Tools", "g", "i", "/mnt/e/Tools", "g", "i"},
      {"/", "g", "i", "/Quillo", "g", "i"},
      {"  /opt/my apps \t", G(" 我的 程序组 "), "\x01Quillo 2\r\n", "/opt/my apps", G("我的 程序组"), "Quillo 2"},
      {"", "", "", "@default", "", ""},
      {"   ", "g", "i", "@default", "g", "i"},
      {"labels/here", "g", "i", "@/labels/here", "g", "i"},
      {G("/home/u/条码/"), "g", "i", G("/home/u/条码/Quillo"), "g", "i"},
  };
  TTempDir tmp;
  const TSystemPlaces places = Places(tmp, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    TInstallSettings s;
    TakeInstallOptions(s, c.dir, c.group, c.item, places, G("/work/当前"));
    std::string want = c.install;
    if (want == "@default") want = Utf8ToGbk(places.DefaultInstallDir);
    else if (want[0] == '@') want = G("/work/当前") + want.substr(1);
    EXPECT_EQ(s.InstallDir, want);
    EXPECT_EQ(s.GroupName, c.groupWant);
    EXPECT_EQ(s.ItemName, c.itemWant);
  }
}

namespace {

TInstallSettings Sample(const std::string& install) {
  TInstallSettings s;
  s.WinDir = "/data/quillo";
  s.SysDir = "/data/quillo/system";
  s.CommonDir = "/data/quillo";
  s.SourceDir = "/media/cd/";
  s.InstallDir = install;
  s.BDEDir = "/data/quillo/BDE";
  s.OSName = "Debian GNU/Linux 12 (bookworm)";
  s.OwnerName = G("张三");
  s.OrgName = "Shop";
  return s;
}

}  // namespace

TEST(WriteRegistry, WritesTheEngineApplicationFileTypeAndDataSource) {
  ClearRegistry();
  const TInstallSettings first = Sample(G("/home/u/条码标签"));
  WriteRegistry(first);
  ExpectLayout(first);

  // A second installation into another folder overwrites the folders; other
  // values in the same keys are left alone.
  RegWrite(HKEY_LOCAL_MACHINE, kApp, "Extra", "kept");
  TInstallSettings second = Sample("/opt/Quillo");
  second.BDEDir = "/opt/bde";
  WriteRegistry(second);
  ExpectLayout(second, {"Extra"});
  EXPECT_EQ(RegRead(HKEY_LOCAL_MACHINE, kApp, "Extra").text, "kept");
}

TEST(UninstallList, HoldsTheFixedLinesOfAnInstallation) {
  TTempDir tmp;
  TInstallSettings s = Sample(tmp.Gbk("安装"));
  s.GroupName = G("组=名");
  s.ItemName = "Item";
  const char* files[] = {"Quillo", "Quillo.ini", "help.hlp", "工作卡.tag", "参观券.tag", "会员证.tag",
                         "名片5.tag", "名片1.tag", "名片2.tag", "名片3.tag", "名片4.tag", "借阅卡.tag",
                         "名片6.tag", "听课证.tag", "优惠卡.tag", "员工登记表.mdb", "挂接数据库的标签.tag",
                         "Quillo.ico"};
  std::string want = G("Title=一定要卸载通用条码标签打印软件？\r\n");
  for (const char* f : files) want += "File=" + s.InstallDir + "/" + G(f) + "\r\n";
  want += G("Group=组=名\r\nDeskTop=Item\r\nReg=JovCode\r\n");
  EXPECT_EQ(UninstallListText(s), want);

  // Written into the installation folder, replacing a list there.
  fs::create_directories(tmp.Path() / "安装");
  WriteFile(tmp.Path() / "安装" / "Remova.ini", "old list, longer than nothing at all\r\n");
  WriteUninstallList(s);
  EXPECT_EQ(ReadFile(tmp.Path() / "安装" / "Remova.ini"), want);

  // Read back by the uninstaller's reader: 22 pairs, "=" kept in the group.
  TMemoryStream in(want);
  const std::vector<TListEntry> entries = ReadListEntries(&in);
  ASSERT_EQ(entries.size(), 22u);
  EXPECT_EQ(entries[19].Name, "Group");
  EXPECT_EQ(entries[19].Value, G("组=名"));

  // A folder that cannot take the list: nothing is written, nothing raised.
  s.InstallDir = tmp.Gbk("missing/folder");
  EXPECT_NO_THROW(WriteUninstallList(s));
  EXPECT_FALSE(Exists(tmp.Path() / "missing"));
}
