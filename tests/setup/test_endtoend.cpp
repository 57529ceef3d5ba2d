// The suite installed from its real installation medium and removed again:
// the medium is made from this build by the same script as `make medium`;
// Setup's installation sequence runs on it with the dialogs answered as a user
// would, in a sandbox that HOME and the XDG folders point into; the installed
// files, shell entries, file type and registry store are checked; the
// installed Quillo runs from the installation folder; Remova removes exactly
// what its list names. Outside judges: desktop-file-validate, the shared MIME
// database, GIO, the dataset layer for the sample database.

#include "endtoend.h"

using namespace endtoend;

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
