// The installer's model: the settings it gathers from the system and the
// registry store, the options dialog's answers, the registry values it writes
// and the uninstall list.
#include <gtest/gtest.h>

#include <set>

#include "common/namevalue.h"
#include "setup/Removal.h"
#include "setup/Setupmodel.h"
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

struct TWant {
  HKEY root;
  std::string key;
  std::vector<std::pair<std::string, std::string>> strings;
  std::vector<std::pair<std::string, int32_t>> numbers = {};
};

// The registry layout an installation into `i` writes.
std::vector<TWant> Layout(const TInstallSettings& s) {
  const std::string S = "\\Software\\Borland\\Database Engine\\Settings";
  const std::string& i = s.InstallDir;
  const std::string& b = s.BDEDir;
  return {
      {HKEY_LOCAL_MACHINE, "\\Software\\Borland\\Database Engine",
       {{"DLLPATH", b}, {"RESOURCE", "0009"}, {"CONFIGFILE01", b + "/IDAPI.CFG"}, {"UseCount", "15"},
        {"SaveConfig", "WIN32"}}},
      {HKEY_LOCAL_MACHINE, "\\Software\\Borland\\BLW32", {{"BLAPIPATH", b}}},
      {HKEY_LOCAL_MACHINE, S + "\\DRIVERS\\MSACCESS\\DB OPEN",
       {{"DATABASE NAME", "DRIVE:/PATH/DATABASE.MDB"}, {"USER NAME", ""}, {"OPEN MODE", "READ/WRITE"},
        {"LANGDRIVER", ""}, {"SYSTEM DATABASE", ""}}},
      {HKEY_LOCAL_MACHINE, S + "\\DRIVERS\\MSACCESS\\INIT",
       {{"VERSION", "1.0"}, {"TYPE", "SERVER"}, {"DLL32", "IDDA3532.DLL"}, {"DRIVER FLAGS", ""},
        {"TRACE MODE", "0"}}},
      {HKEY_LOCAL_MACHINE, S + "\\DRIVERS\\PARADOX\\INIT", {{"VERSION", "4.0"}, {"TYPE", "FILE"}, {"LANGDRIVER", "china"}}},
      {HKEY_LOCAL_MACHINE, S + "\\DRIVERS\\PARADOX\\TABLE CREATE",
       {{"LEVEL", "7"}, {"BLOCK SIZE", "2048"}, {"FILL FACTOR", "95"}, {"STRICTINTEGRTY", "TRUE"}}},
      {HKEY_LOCAL_MACHINE, S + "\\DRIVERS\\DBASE\\INIT", {{"VERSION", "4.0"}, {"TYPE", "FILE"}, {"LANGDRIVER", "DB936CN0"}}},
      {HKEY_LOCAL_MACHINE, S + "\\DRIVERS\\DBASE\\TABLE CREATE",
       {{"LEVEL", "7"}, {"MDX BLOCK SIZE", "1024"}, {"MEMO FILE BLOCK SIZE", "1024"}}},
      {HKEY_LOCAL_MACHINE, S + "\\DRIVERS\\FOXPRO\\INIT", {{"VERSION", "4.0"}, {"TYPE", "FILE"}, {"LANGDRIVER", "DBWINUS0"}}},
      {HKEY_LOCAL_MACHINE, S + "\\DRIVERS\\FOXPRO\\TABLE CREATE", {{"LEVEL", "25"}}},
      {HKEY_LOCAL_MACHINE, S + "\\SYSTEM\\INIT",
       {{"VERSION", "4.0"}, {"LOCAL SHARE", "FALSE"}, {"MINBUFSIZE", "128"}, {"MAXBUFSIZE", "2048"},
        {"LANGDRIVER", "china"}, {"MAXFILEHANDLES", "48"}, {"SYSFLAGS", "0"}, {"LOW MEMORY USAGE LIMIT", "32"},
        {"AUTO ODBC", "FALSE"}, {"DEFAULT DRIVER", "PARADOX"}, {"MEMSIZE", "16"}, {"SHAREDMEMSIZE", "2048"},
        {"SHAREDMEMLOCATION", ""}, {"DATA REPOSITORY", "Sample Data Dictionary"}, {"SQLQRYMODE", ""},
        {"MTS POOLING", "FALSE"}}},
      {HKEY_LOCAL_MACHINE, S + "\\SYSTEM\\FORMATS\\DATE",
       {{"SEPARATOR", "/"}, {"MODE", "0"}, {"FOURDIGITYEAR", "FALSE"}, {"YEARBIASED", "TRUE"},
        {"LEADINGZEROM", "FALSE"}, {"LEADINGZEROD", "FALSE"}}},
      {HKEY_LOCAL_MACHINE, S + "\\SYSTEM\\FORMATS\\TIME",
       {{"TWELVEHOUR", "TRUE"}, {"AMSTRING", "AM"}, {"PMSTRING", "PM"}, {"SECONDS", "TRUE"}, {"MILSECONDS", "FALSE"}}},
      {HKEY_LOCAL_MACHINE, S + "\\SYSTEM\\FORMATS\\NUMBER",
       {{"DECIMALSEPARATOR", "."}, {"THOUSANDSEPARATOR", ","}, {"DECIMALDIGITS", "2"}, {"LEADINGZERON", "TRUE"}}},
      {HKEY_LOCAL_MACHINE, S + "\\REPOSITORIES\\Sample Data Dictionary",
       {{"DATABASE NAME", "DefaultDD"}, {"TABLE NAME", "BDESDD"}, {"LANGUAGE DRIVER", ""},
        {"DESCRIPTION", "Borland Database Engine Sample Data Dictionary"}}},
      {HKEY_LOCAL_MACHINE, "\\Software\\JovCode",
       {{"Path", i}, {"DataPath", i}, {"OS", s.OSName}, {"Owner", s.OwnerName}, {"Organization", s.OrgName},
        {"Version", "1.0"}}},
      {HKEY_LOCAL_MACHINE, "\\Software\\CLASSES\\.TAG", {{"", "Dorvane.Quillo"}}},
      {HKEY_LOCAL_MACHINE, "\\Software\\CLASSES\\Dorvane.Quillo\\DefaultIcon", {{"", i + "/Quillo"}}},
      {HKEY_LOCAL_MACHINE, "\\Software\\CLASSES\\Dorvane.Quillo\\Shell\\open\\command",
       {{"", i + "/Quillo \"%1\""}}},
      {HKEY_CURRENT_USER, "\\Software\\ODBC\\ODBC.INI\\ODBC Data Sources",
       {{"Quillo00", "Microsoft Access Driver (*.mdb)"}}},
      {HKEY_CURRENT_USER, "\\Software\\ODBC\\ODBC.INI\\Quillo00",
       {{"Driver", s.SysDir + "/odbcjt32.dll"}, {"DBQ", i + G("/员工登记表.mdb")}, {"Description", "Quillo Access Data"},
        {"FIL", "MS Access;"}, {"UID", ""}},
       {{"DriverId", 25}, {"SafeTransactions", 0}}},
      {HKEY_CURRENT_USER, "\\Software\\ODBC\\ODBC.INI\\Quillo00\\Engines\\Jet",
       {{"ImplicitCommitSync", ""}, {"UserCommitSync", "Yes"}},
       {{"MaxBufferSize", 2048}, {"PageTimeout", 5}, {"Threads", 3}}},
  };
}

void ExpectLayout(const TInstallSettings& s, const std::set<std::string>& extraInAppKey = {}) {
  for (const TWant& w : Layout(s)) {
    SCOPED_TRACE(GbkToUtf8(w.key));
    std::set<std::string> names;
    for (const auto& [name, value] : w.strings) {
      names.insert(name);
      const TRegValue v = RegRead(w.root, w.key, name);
      EXPECT_TRUE(v.exists) << name;
      EXPECT_EQ(v.type, TRegDataType::rdString) << name;
      EXPECT_EQ(v.text, value) << name;
    }
    for (const auto& [name, value] : w.numbers) {
      names.insert(name);
      const TRegValue v = RegRead(w.root, w.key, name);
      EXPECT_EQ(v.type, TRegDataType::rdInteger) << name;
      EXPECT_EQ(v.number, value) << name;
    }
    if (w.key == "\\Software\\JovCode") names.insert(extraInAppKey.begin(), extraInAppKey.end());
    const std::vector<std::string> got = RegValueNames(w.root, w.key);
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), names);
  }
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
