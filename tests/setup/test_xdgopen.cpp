// xdg-open without a desktop environment (its generic opener, which splits
// the Exec line on blanks and unquotes nothing) opens a label of an
// installation whose folder holds blanks: the file type's entry starts the
// program through a link of its own, and the program gets the label.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "setup/Installrecord.h"
#include "setup/Removal.h"
#include "setup/Setupmodel.h"
#include "setup/Shell.h"
#include "setup/Unpack.h"
#include "setuphelpers.h"

using namespace setuptest;

namespace {

// Runs a program with exactly the environment given; its exit code and output.
std::pair<int, std::string> RunWith(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  int out[2];
  if (::pipe(out) != 0) return {-1, ""};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; rc == 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  if (rc != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return {-1, text};
  return {WEXITSTATUS(status), text};
}

}  // namespace

TEST(XdgOpen, TheGenericOpenerOpensALabelOfAnInstallationInAFolderWithBlanks) {
  const std::string xdgOpen = HelperProgram("xdg-open"), xdgMime = HelperProgram("xdg-mime");
  if (xdgOpen.empty() || xdgMime.empty()) GTEST_SKIP() << "xdg-utils is not installed";
  ClearRegistry();
  TTempDir tmp;
  const fs::path inst = tmp.Path() / "我的 软件" / "条码 打印";
  // The program stands in for Quillo: it writes the folder it runs in and its arguments.
  const std::string program = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$QUILLO_SIGN\"\n";
  WriteFile(tmp.Path() / "medium" / "Setup.pak",
            PakEntry("Quillo", program) + PakEntry("Remova", "uninstaller") + PakEntry("help.hlp", "help"));
  TInstallSettings s;
  s.WinDir = Utf8ToGbk(JoinPath(DataHomeFolder(), "quillo"));
  s.SysDir = s.WinDir + "/system";
  s.CommonDir = s.WinDir;
  s.SourceDir = tmp.Gbk("medium") + "/";
  s.InstallDir = Utf8ToGbk(inst.string());
  s.BDEDir = s.WinDir + "/BDE";
  ASSERT_EQ(UnpackAll({s.WinDir, s.SysDir, s.CommonDir, s.SourceDir, s.InstallDir, s.BDEDir}), 1);
  WriteRegistry(s);
  const std::string link = ProgramLinkFile(s.InstallDir);
  ASSERT_NE(link, "");
  EXPECT_EQ(fs::read_symlink(link), inst / "Quillo");
  const std::string entry = JoinPath(JoinPath(DataHomeFolder(), "applications"), FileTypeEntryId(s.InstallDir));
  EXPECT_NE(ReadFile(entry).find("\nExec=" + link + " %f\n"), std::string::npos) << ReadFile(entry);

  const fs::path label = tmp.Path() / "标签 一.tag";
  WriteFile(label, "a label");
  const std::string sign = tmp.Str("sign");
  // No desktop environment: nothing that names one, a display so that desktop entries are used.
  const std::vector<std::string> env = {"PATH=/usr/bin:/bin",
                                        "LANG=C.UTF-8",
                                        "HOME=" + HomeFolder(),
                                        "XDG_DATA_HOME=" + DataHomeFolder(),
                                        "XDG_CONFIG_HOME=" + fs::path(ConfigFolderPath()).parent_path().string(),
                                        "XDG_DATA_DIRS=/usr/share",
                                        "DISPLAY=:0",
                                        "QUILLO_SIGN=" + sign};
  // The type the generic opener finds for the label (without the MIME tools
  // that read our package, a generic one) is pointed at the installation's entry.
  auto [typeRc, type] = RunWith({xdgMime, "query", "filetype", label.string()}, env);
  ASSERT_EQ(typeRc, 0);
  type = type.substr(0, type.find_first_of(";\n"));
  ASSERT_FALSE(type.empty());
  if (type != "application/x-quillo-tag") {
    ASSERT_EQ(SetDefaultApplication(type, FileTypeEntryId(s.InstallDir)), 0);
  }
  const auto [openRc, output] = RunWith({xdgOpen, label.string()}, env);
  EXPECT_EQ(openRc, 0) << output;
  EXPECT_EQ(ReadFile(sign), label.string() + "\n");

  // The link goes with the entry, and its folder once empty.
  RemoveRecordedShellFiles(ReadInstallRecord(s.InstallDir));
  EXPECT_FALSE(Exists(entry));
  EXPECT_FALSE(Exists(link));
  EXPECT_FALSE(Exists(fs::path(link).parent_path()));
}
