/*
 * Checks a registry kept as one text file per root key in the configuration folder, and the
 * functions that find the standard folders. The fixture points XDG_CONFIG_HOME at an empty folder
 * for each test, so stores never carry over. Values written through a TRegistry are collected and
 * stored when the key closes or the object dies, while creating a key stores at once. Tests
 * therefore close the key and often read through a second object, or look at the files themselves.
 * The folder tests set environment variables for one scope and compare the resulting paths.
 */
#include "platform/base/paths.h"
#include "platform/base/registry.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

using namespace quillo;
namespace fs = std::filesystem;

namespace {

// Sets (or, with nullopt, unsets) an environment variable for one scope.
class EnvScope {
 public:
  EnvScope(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied into a string, since the setenv below may invalidate the pointer from getenv. old_
    // stays empty if the variable was not set, which the destructor tells apart from an empty
    // value.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~EnvScope() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the scope; the callers pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

// HOME has to be set, as a std::string cannot be built from a null pointer. The folders these
// tests create lie below it.
std::string Home() { return std::getenv("HOME"); }

// Each registry test gets a configuration folder of its own.
class Registry : public testing::Test {
 protected:
  void SetUp() override {
    const std::string dir =
        Home() + "/cfg-" + testing::UnitTest::GetInstance()->current_test_info()->name();
    // Clears what an earlier run of the same test left, whose stored keys would otherwise be found
    // again.
    fs::remove_all(dir);
    config_.emplace("XDG_CONFIG_HOME", dir);
  }
  // Puts XDG_CONFIG_HOME back before the next test. The folder stays on disk until this test runs
  // again.
  void TearDown() override { config_.reset(); }

  // Asks for the configuration folder on each call, so the path follows the variable set in SetUp.
  // root is the short form used in the file name, "HKLM" or "HKCU".
  static std::string StoreFile(const char* root) {
    return ConfigFolder() + "/registry-" + root + ".txt";
  }

  // Optional because the folder name depends on the running test and is known only in SetUp.
  std::optional<EnvScope> config_;
};

}  // namespace

TEST_F(Registry, ValuesPersistAcrossInstancesPerRoot) {
  {
    TRegistry reg;
    reg.RootKey = HKEY_LOCAL_MACHINE;
    ASSERT_TRUE(reg.OpenKey("\\Software\\JovCode", true));
    reg.WriteString("Path", "/opt/quillo");
    reg.WriteInteger("DriverId", 25);
    // The smallest 32-bit integer, written as a subtraction because 2147483648 does not fit in an
    // int.
    reg.WriteInteger("Negative", -2147483647 - 1);
    reg.WriteString("", G("默认"));  // the default value
    reg.CloseKey();
    reg.RootKey = HKEY_CURRENT_USER;
    ASSERT_TRUE(reg.OpenKey("Software\\JovCode", true));  // leading "\" is optional
    reg.WriteString("Path", "user");
  }  // the destructor stores the HKCU write

  // A new object, so what it reads must have come through the store files.
  TRegistry reg;
  reg.RootKey = HKEY_LOCAL_MACHINE;
  ASSERT_TRUE(reg.OpenKey("\\Software\\JovCode", false));
  EXPECT_EQ(reg.ReadString("Path"), "/opt/quillo");
  EXPECT_EQ(reg.ReadInteger("DriverId"), 25);
  EXPECT_EQ(reg.ReadInteger("Negative"), -2147483647 - 1);
  EXPECT_TRUE(reg.ValueExists(""));
  EXPECT_EQ(reg.ReadString(""), G("默认"));
  EXPECT_EQ(reg.GetDataType("DriverId"), TRegDataType::rdInteger);
  EXPECT_EQ(reg.GetDataType("Path"), TRegDataType::rdString);
  EXPECT_EQ(reg.GetDataType("Missing"), TRegDataType::rdUnknown);
  // A missing string reads as empty, but a missing integer throws, as does a value of the other
  // type. GetDataType and ValueExists tell missing from empty.
  EXPECT_EQ(reg.ReadString("Missing"), "");
  EXPECT_THROW(reg.ReadInteger("Missing"), ERegistryException);
  EXPECT_THROW(reg.ReadInteger("Path"), ERegistryException);
  EXPECT_THROW(reg.ReadString("DriverId"), ERegistryException);
  // Names come back sorted, not in the order of writing, with the default value's empty name
  // first.
  EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"", "DriverId", "Negative", "Path"}));

  reg.RootKey = HKEY_CURRENT_USER;  // changing the root closes the key
  // HKCU does hold this value, but no key is open at this point.
  EXPECT_FALSE(reg.ValueExists("Path"));
  ASSERT_TRUE(reg.OpenKey("\\Software\\JovCode", false));
  EXPECT_EQ(reg.ReadString("Path"), "user");
  EXPECT_FALSE(reg.ValueExists("DriverId"));
  EXPECT_TRUE(fs::exists(StoreFile("HKLM")));
  EXPECT_TRUE(fs::exists(StoreFile("HKCU")));
}

TEST_F(Registry, NamesIgnoreAsciiCaseAndKeepTheFirstSpelling) {
  TRegistry reg;
  reg.RootKey = HKEY_LOCAL_MACHINE;
  ASSERT_TRUE(reg.OpenKey("\\Software\\JovCode", true));
  reg.WriteString("Path", "a");
  reg.CloseKey();

  // Case and a trailing separator do not matter when opening. CurrentPath then gives the spelling
  // the key was created with, not the one used here.
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\JovCODE\\", false));
  EXPECT_EQ(reg.CurrentPath(), "Software\\JovCode");
  EXPECT_EQ(reg.ReadString("PATH"), "a");
  // Replaces the value "Path" and does not add a second one; the stored name keeps its first
  // spelling.
  reg.WriteString("pAtH", "b");
  EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>{"Path"});
  reg.CloseKey();
  ASSERT_TRUE(reg.OpenKey("\\software", false));
  EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"JovCode"});
  EXPECT_TRUE(reg.HasSubKeys());
  // Without a leading separator the path starts at the open key, here Software. With no key open
  // it starts at the root.
  ASSERT_TRUE(reg.OpenKey("jovcode", false));  // relative to the open key
  EXPECT_EQ(reg.CurrentPath(), "Software\\JovCode");
  EXPECT_EQ(reg.ReadString("path"), "b");

  // Only ASCII letters fold: the GBK character 0x81 0x61 is not 0x81 0x41, and
  // its trail byte 0x5C in 0x81 0x5C is no separator.
  const std::string gbkKey = "\\Software\\\x81\x5C\x81\x61";
  ASSERT_TRUE(reg.OpenKey(gbkKey, true));
  EXPECT_EQ(reg.CurrentPath(), "Software\\\x81\x5C\x81\x61");
  reg.CloseKey();
  EXPECT_TRUE(reg.KeyExists(gbkKey));
  EXPECT_FALSE(reg.KeyExists("\\Software\\\x81\x5C\x81\x41"));
  // If the byte 0x5C had been taken for a separator, a key named by the lone byte 0x81 would
  // exist.
  EXPECT_FALSE(reg.KeyExists("\\Software\\\x81"));
}

TEST_F(Registry, DeleteKeyRemovesEverythingBelow) {
  TRegistry reg;
  reg.RootKey = HKEY_LOCAL_MACHINE;
  // Creating a key also creates its missing parents, so the first path makes JovCode and A as well
  // as B.
  for (const char* key : {"\\Software\\JovCode\\A\\B", "\\Software\\JovCode\\C", "\\Software\\Other"}) {
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteString("v", key);
  }
  // Opens a key two levels below the one deleted next, to show that deleting an ancestor closes it
  // too.
  ASSERT_TRUE(reg.OpenKey("\\Software\\JovCode\\A\\B", false));
  EXPECT_TRUE(reg.DeleteKey("\\SOFTWARE\\jovcode"));
  // The open key went with it: nothing is open, writes fail.
  EXPECT_FALSE(reg.ValueExists("v"));
  EXPECT_THROW(reg.WriteString("v", "x"), ERegistryException);
  for (const char* gone : {"\\Software\\JovCode", "\\Software\\JovCode\\A", "\\Software\\JovCode\\A\\B",
                           "\\Software\\JovCode\\C"})
    EXPECT_FALSE(reg.KeyExists(gone)) << gone;
  EXPECT_TRUE(reg.KeyExists("\\Software\\Other"));
  EXPECT_FALSE(reg.DeleteKey("\\Software\\JovCode"));
  EXPECT_FALSE(reg.DeleteKey("\\"));  // the root itself stays

  // A second object shows that the deletion reached the store and spared the neighbouring key.
  TRegistry fresh;
  fresh.RootKey = HKEY_LOCAL_MACHINE;
  ASSERT_TRUE(fresh.OpenKey("\\Software", false));
  EXPECT_EQ(fresh.GetKeyNames(), std::vector<std::string>{"Other"});
}

TEST_F(Registry, OpenWriteAndDeleteRules) {
  TRegistry reg;
  reg.RootKey = HKEY_LOCAL_MACHINE;
  // With no key open a write throws, whereas a delete just reports false. The same split holds
  // below for a key opened read-only.
  EXPECT_THROW(reg.WriteString("x", "1"), ERegistryException);  // no key open
  EXPECT_FALSE(reg.DeleteValue("x"));
  EXPECT_FALSE(reg.OpenKey("\\Missing", false));
  EXPECT_FALSE(reg.KeyExists("\\Missing"));
  EXPECT_FALSE(reg.OpenKeyReadOnly("\\Missing"));

  ASSERT_TRUE(reg.OpenKey("\\Software\\JovCode", true));
  reg.WriteString("keep", "1");
  reg.WriteString("drop", "2");
  EXPECT_TRUE(reg.DeleteValue("DROP"));
  EXPECT_FALSE(reg.DeleteValue("drop"));
  EXPECT_FALSE(reg.OpenKey("\\Missing", false));  // a failed open keeps the key open
  EXPECT_EQ(reg.CurrentPath(), "Software\\JovCode");
  EXPECT_EQ(reg.ReadString("keep"), "1");
  // Creates the key below the open one but does not move into it: HasSubKeys still asks about
  // JovCode.
  EXPECT_TRUE(reg.CreateKey("Sub"));
  EXPECT_TRUE(reg.HasSubKeys());
  reg.CloseKey();

  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\JovCode"));
  EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>{"keep"});
  EXPECT_THROW(reg.WriteInteger("n", 1), ERegistryException);
  EXPECT_FALSE(reg.DeleteValue("keep"));
  EXPECT_TRUE(reg.KeyExists("Sub"));
  EXPECT_TRUE(reg.KeyExists("\\Software\\JovCode\\Sub"));

  reg.RootKey = static_cast<HKEY>(0x80000000u);  // not a root of this store
  // An unknown root makes opening fail with false, even when creation is asked for; it does not
  // throw.
  EXPECT_FALSE(reg.OpenKey("\\Software", true));
  EXPECT_FALSE(reg.KeyExists("\\Software"));
}

TEST_F(Registry, AnyNameAndValueBytesRoundTrip) {
  // Every byte value once, including NUL, line ends, the percent sign and the separator, so the
  // file format has to escape whatever it uses itself.
  std::string allBytes;
  for (int b = 0; b < 256; ++b) allBytes.push_back(static_cast<char>(b));
  // Strings with a NUL inside are given their length, or the literal would end there. Some names
  // and values imitate the store's own lines or its percent escapes and must come back as plain
  // text.
  const std::pair<std::string, std::string> values[] = {
      {"a=b", "c=d=e"},
      {"lines", "one\r\ntwo\nthree\r"},
      {"path", "C:\\Program Files\\Quillo\\Quillo.exe \"%1\""},
      {"percent%41", "%41%zz%"},
      {std::string("nul\0byte", 8), std::string("x\0y", 3)},
      {G("字体"), G("宋体") + "\x81\x5C" + "\x95\x7A"},
      {"K fake", "S x=1"},
      {"all", allBytes},
      {"", "default"},
  };
  // The key name already looks like an escaped separator. It must stay six literal bytes and
  // neither split the path nor break the line.
  const std::string key = "\\Software\\" + G("条码") + "\\" + std::string("%5C=\r\n", 6);
  {
    // No RootKey is set, here or in the reading object, so both use the default root,
    // HKEY_CURRENT_USER.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    for (const auto& [name, value] : values) reg.WriteString(name, value);
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(key, false));
  // An equal count shows that no name was merged with another or split in two.
  EXPECT_EQ(reg.GetValueNames().size(), std::size(values));
  for (const auto& [name, value] : values) EXPECT_EQ(reg.ReadString(name), value) << name;
  ASSERT_TRUE(reg.OpenKey("\\Software\\" + G("条码"), false));
  EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{std::string("%5C=\r\n", 6)});
}

TEST_F(Registry, TwoObjectsKeepEachOthersWrites) {
  TRegistry a, b;
  a.RootKey = b.RootKey = HKEY_LOCAL_MACHINE;
  // Both objects open the key before either writes. b stores first, and a stores later from a view
  // that predates b's value, so storing has to merge a's changes into the current file and not
  // replace it with a's own copy.
  ASSERT_TRUE(a.OpenKey("\\Software\\JovCode", true));
  ASSERT_TRUE(b.OpenKey("\\Software\\JovCode", true));
  a.WriteString("fromA", "1");
  b.WriteString("fromB", "2");
  b.CloseKey();
  a.CloseKey();

  TRegistry c;
  c.RootKey = HKEY_LOCAL_MACHINE;
  ASSERT_TRUE(c.OpenKey("\\Software\\JovCode", false));
  EXPECT_EQ(c.ReadString("fromA"), "1");
  EXPECT_EQ(c.ReadString("fromB"), "2");
}

TEST_F(Registry, DamagedStoreFilesReadAsEmpty) {
  // An array, so that sizeof counts the bytes after the embedded NUL; the - 1 below drops only the
  // terminator.
  static const char kGarbage[] = "\xFF\xFE\0\x01=\r\n\\K S I";
  // One key path 100000 levels deep. The store must still load without failing, then take a new
  // key and be saved.
  std::string deep = "QuilloRegistry 1\nK ";
  for (int i = 0; i < 100000; ++i) deep += "a\\";
  deep += "\nS x=1\n";
  const struct {
    const char* what;
    std::string content;
    const char* readable;  // value "x" of key "\Good" still read, or nullptr
  } cases[] = {
      {"binary garbage", std::string(kGarbage, sizeof kGarbage - 1), nullptr},
      {"no header", "K Good\nS x=1\n", nullptr},
      {"empty", "", nullptr},
      {"header only", "QuilloRegistry 1", nullptr},
      {"bad lines around a good one",
       "QuilloRegistry 1\r\nK\nS\nS novalue\nI n=abc\nI m=99999999999\nX y=1\nK Good\r\nS x=1\r\n"
       "I n=12z\nS y",
       "1"},
      {"stray percent", "QuilloRegistry 1\nK Good\nS x=%\n", "%"},
      {"too deep", deep, nullptr},
  };
  for (const auto& c : cases) {
    SaveFileAtomically(StoreFile("HKLM"), c.content);
    TRegistry reg;
    reg.RootKey = HKEY_LOCAL_MACHINE;
    const bool open = reg.OpenKey("\\Good", false);
    EXPECT_EQ(open, c.readable != nullptr) << c.what;
    if (open) {
      EXPECT_EQ(reg.ReadString("x"), c.readable) << c.what;
      // Shows that none of the bad lines left a value behind.
      EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>{"x"}) << c.what;
    }
    // Writing replaces the damaged file with a sound one.
    ASSERT_TRUE(reg.OpenKey("\\New", true)) << c.what;
    reg.WriteInteger("n", 7);
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey("\\New", false)) << c.what;
    EXPECT_EQ(reg.ReadInteger("n"), 7) << c.what;
  }

  // A store that cannot be read or replaced (a folder in its place).
  fs::remove(StoreFile("HKLM"));
  // With a folder in place of the file, looking up a key just finds nothing, but creating one has
  // to store and therefore throws.
  fs::create_directory(StoreFile("HKLM"));
  TRegistry reg;
  reg.RootKey = HKEY_LOCAL_MACHINE;
  EXPECT_FALSE(reg.KeyExists("\\New"));
  EXPECT_THROW(reg.OpenKey("\\New", true), ERegistryException);
}

// A store that exists but cannot be read (here a link to itself, which no
// open follows) reads as empty; a write fails with a message instead of
// saving only the new value over it.
TEST_F(Registry, UnreadableStoreIsNeverWrittenOver) {
  fs::create_directories(ConfigFolder());
  // A relative link target is resolved from the link's own folder, so this link leads to itself.
  fs::create_symlink("registry-HKCU.txt", StoreFile("HKCU"));
  {
    TRegistry reg;
    // RootKey is left at its default, HKEY_CURRENT_USER, whose store is the linked file.
    EXPECT_FALSE(reg.KeyExists("\\Software"));
    EXPECT_FALSE(reg.OpenKey("\\Software", false));
    // Creating a key stores at once: refused.
    try {
      // Caught by hand and not with EXPECT_THROW, because the message has to name the store file.
      reg.OpenKey("\\Software\\JovCode", true);
      ADD_FAILURE() << "the key was created over an unreadable store";
    } catch (const ERegistryException& e) {
      EXPECT_NE(std::string(e.what()).find("registry-HKCU.txt"), std::string::npos) << e.what();
    }
    EXPECT_THROW(reg.CreateKey("\\Other"), ERegistryException);
  }
  // Writes collected on a key opened while the store was readable are
  // refused at closing once it is not.
  fs::remove(StoreFile("HKCU"));
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\JovCode", true));
  reg.WriteString("Kept", "1");
  reg.CloseKey();
  const std::string stored = LoadFile(StoreFile("HKCU"));
  ASSERT_TRUE(reg.OpenKey("\\Software\\JovCode", false));
  // Only collected so far; the file is swapped for the link before CloseKey tries to store it.
  reg.WriteString("New", "2");
  fs::rename(StoreFile("HKCU"), StoreFile("HKCU") + ".aside");
  fs::create_symlink("registry-HKCU.txt", StoreFile("HKCU"));
  EXPECT_THROW(reg.CloseKey(), ERegistryException);
  // A save that renames a new file into place would have replaced the link itself, so a link still
  // there shows that nothing was written.
  EXPECT_TRUE(fs::is_symlink(StoreFile("HKCU")));
  fs::remove(StoreFile("HKCU"));
  fs::rename(StoreFile("HKCU") + ".aside", StoreFile("HKCU"));
  EXPECT_EQ(LoadFile(StoreFile("HKCU")), stored);
  // The same object stays usable after the failed close and reads the restored file.
  ASSERT_TRUE(reg.OpenKey("\\Software\\JovCode", false));
  EXPECT_EQ(reg.ReadString("Kept"), "1");
}

TEST_F(Registry, StoringLeavesNoTemporaryFiles) {
  // The first round creates the stores and the later ones replace them, so both ways of saving are
  // covered.
  for (int i = 0; i < 3; ++i) {
    TRegistry reg;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      reg.RootKey = root;
      ASSERT_TRUE(reg.OpenKey("\\Software\\JovCode", true));
      reg.WriteInteger("Run", i);
      reg.CloseKey();
    }
  }
  std::set<std::string> files;
  for (const auto& e : fs::directory_iterator(ConfigFolder())) files.insert(e.path().filename());
  // The lock file is meant to remain, and one serves both roots.
  EXPECT_EQ(files, (std::set<std::string>{"registry-HKCU.txt", "registry-HKLM.txt", "registry.lock"}));
}

TEST(StorePaths, FoldersFollowTheXdgVariables) {
  const std::string home = Home();
  const struct {
    const char* what;
    // nullopt unsets the variable. A relative value counts as unset, and trailing slashes are
    // dropped before anything is appended: c2// gives c2/quillo.
    std::optional<std::string> config, data, desktop;
    std::string wantConfig, wantData, wantDesktop;
  } cases[] = {
      {"variables set", home + "/c1", home + "/d1", home + "/Schreibtisch", home + "/c1/quillo",
       home + "/d1", home + "/Schreibtisch"},
      {"variables unset", std::nullopt, std::nullopt, std::nullopt, home + "/.config/quillo",
       home + "/.local/share", home + "/Desktop"},
      {"relative values are ignored", "rel/c", "rel/d", "rel/desk", home + "/.config/quillo",
       home + "/.local/share", home + "/Desktop"},
      {"trailing slashes", home + "/c2//", home + "/d2/", std::nullopt, home + "/c2/quillo",
       home + "/d2", home + "/Desktop"},
  };
  for (const auto& c : cases) {
    EnvScope config("XDG_CONFIG_HOME", c.config), data("XDG_DATA_HOME", c.data),
        desktop("XDG_DESKTOP_DIR", c.desktop);
    EXPECT_EQ(ConfigFolder(), c.wantConfig) << c.what;
    // Checked after the ConfigFolder call above, which is what creates the folder.
    EXPECT_TRUE(fs::is_directory(c.wantConfig)) << c.what;  // created on demand
    EXPECT_EQ(DataHomeFolder(), c.wantData) << c.what;
    EXPECT_EQ(DataFolder(), c.wantData + "/quillo") << c.what;
    EXPECT_EQ(ApplicationsFolder(), c.wantData + "/applications") << c.what;
    EXPECT_TRUE(fs::is_directory(c.wantData + "/applications")) << c.what;
    EXPECT_EQ(DesktopFolder(), c.wantDesktop) << c.what;
  }
}

TEST(StorePaths, DesktopFromUserDirsAndOtherFolders) {
  const std::string home = Home();
  // With XDG_DESKTOP_DIR unset, the desktop is taken from user-dirs.dirs in the configuration
  // home.
  EnvScope config("XDG_CONFIG_HOME", home + "/ud"), desktop("XDG_DESKTOP_DIR", std::nullopt);
  fs::create_directories(home + "/ud");
  // $HOME in the value is replaced by the home folder; the comment and the download entry have to
  // be passed over.
  SaveFileAtomically(home + "/ud/user-dirs.dirs",
                     "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                     "XDG_DESKTOP_DIR=\"$HOME/" "\xE6\xA1\x8C\xE9\x9D\xA2" "\"\n");
  EXPECT_EQ(DesktopFolder(), home + "/\xE6\xA1\x8C\xE9\x9D\xA2");  // UTF-8 "桌面"
  // The changed file counts from the next call, so the first answer may not be cached. The
  // trailing slash is dropped.
  SaveFileAtomically(home + "/ud/user-dirs.dirs", "XDG_DESKTOP_DIR=\"/srv/desk/\"\n");
  EXPECT_EQ(DesktopFolder(), "/srv/desk");

  {
    EnvScope tmp("TMPDIR", home + "/t");
    EXPECT_EQ(TempFolder(), home + "/t");
  }
  {
    EnvScope tmp("TMPDIR", std::nullopt);
    EXPECT_EQ(TempFolder(), "/tmp");
  }
  // The name is that of this test program, so renaming the program means changing it here too.
  EXPECT_TRUE(fs::exists(JoinPath(ExecutableFolder(), "platform_test_registry")));
  // Exactly one slash joins the parts, whatever they bring along. An empty part adds none, so
  // joining "" and "b" does not turn a relative path into an absolute one.
  EXPECT_EQ(JoinPath("/a/", "/b"), "/a/b");
  EXPECT_EQ(JoinPath("/", "b"), "/b");
  EXPECT_EQ(JoinPath("", "b"), "b");
  EXPECT_EQ(JoinPath("a", ""), "a");
  EXPECT_TRUE(ForceFolders(home + "/x/y/z"));
  // A regular file stands where a parent folder is needed; the failure is reported as false.
  EXPECT_FALSE(ForceFolders(home + "/ud/user-dirs.dirs/sub"));
}
