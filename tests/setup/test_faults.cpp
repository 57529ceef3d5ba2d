// The unpacking under real faults: a preloaded injector (failio.c) makes the
// system's write, fsync, close or rename fail, in turn, for the files below
// the sandbox. The unpacking runs in a child process (this program again,
// with the injector); each failure must install nothing, put back the file
// it replaced and say why.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>

#include "setup/Journal.h"
#include "setup/Unpack.h"
#include "setuphelpers.h"

extern char** environ;

using namespace setuptest;

namespace {

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Everything below a folder with its bytes, folders as such (unused where
// the injector is not preloaded: sanitizer builds).
[[maybe_unused]] std::map<std::string, std::string> Listing(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (fs::recursive_directory_iterator it(root), end; it != end; ++it)
    out[fs::relative(it->path(), root).string()] = it->is_directory() ? "folder" : ReadFile(it->path());
  return out;
}

}  // namespace

// The child: unpacks as told by its environment and writes the outcome.
TEST(FaultChild, Unpacks) {
  if (!std::getenv("QUILLO_FAULT_CHILD")) GTEST_SKIP() << "run by InjectedFaults";
  TInstallJournal journal;
  const TUnpackOutcome outcome =
      Unpack({Env("F_WIN"), Env("F_SYS"), Env("F_WIN"), Env("F_SOURCE"), Env("F_INSTALL"), Env("F_BDE")}, journal);
  if (outcome.Result == 1) journal.Commit();
  else journal.Rollback();
  WriteFile(Env("F_OUTCOME"), std::to_string(outcome.Result) + "\n" + GbkToUtf8(outcome.Message));
}

TEST(InjectedFaults, EachFailingCallUndoesTheUnpacking) {
#ifndef QUILLO_FAILIO_LIB
  GTEST_SKIP() << "the injector is not preloaded into sanitizer builds";
#else
  // Failing from the first file on, or only in the system folder, the last
  // place written: then the installed files must go and the replaced driver
  // come back.
  struct Where {
    const char* what;
    const char* below;  // below the sandbox
  };
  const Where places[] = {{"every file", ""}, {"the system folder only", "win/system"}};
  for (const Where& where : places)
  for (const char* call : {"write", "fsync", "close", "rename"}) {
    SCOPED_TRACE(std::string(call) + ", " + where.what);
    TTempDir tmp;
    const fs::path sandbox = tmp.Path() / "sandbox";
    WriteFile(tmp.Path() / "medium" / "Setup.pak",
              PakEntry("Quillo", std::string("\x7f" "ELF", 4) + Bytes(30000, 1)) + PakEntry("Remova", Bytes(500, 2)) +
                  PakEntry("help.hlp", "help") + PakEntry("WinSys.pak", PakEntry("odbc.dll", "new driver")));
    WriteFile(sandbox / "win" / "system" / "odbc.dll", "the driver in place");  // replaced, so kept aside
    fs::create_directories(sandbox / "home");
    const auto before = Listing(sandbox);

    const std::string outcome = tmp.Str("outcome");
    const pid_t pid = SpawnSelf("FaultChild.Unpacks", {
             {"QUILLO_FAULT_CHILD", "1"},
             {"LD_PRELOAD", QUILLO_FAILIO_LIB},
             {"FAIL_IO_CALL", call},
             {"FAIL_IO_BELOW", *where.below ? (sandbox / where.below).string() : sandbox.string()},
             {"F_WIN", Utf8ToGbk((sandbox / "win").string())},
             {"F_SYS", Utf8ToGbk((sandbox / "win/system").string())},
             {"F_SOURCE", tmp.Gbk("medium") + "/"},
             {"F_INSTALL", Utf8ToGbk((sandbox / "home/Quillo").string())},
             {"F_BDE", Utf8ToGbk((sandbox / "win/BDE").string())},
             {"F_OUTCOME", outcome}});
    ASSERT_GT(pid, 0);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const std::string result = ReadFile(outcome);
    EXPECT_EQ(result.substr(0, 2), "2\n") << result;
    EXPECT_NE(result.find("失败：文件“"), std::string::npos) << result;
    EXPECT_NE(result.find("输入输出错误"), std::string::npos) << result;
    // Nothing new, the replaced driver back (named, not dumped: the program is large).
    const auto after = Listing(sandbox);
    for (const auto& [name, bytes] : after)
      EXPECT_TRUE(before.count(name) && before.at(name) == bytes) << "left or changed: " << name;
    for (const auto& [name, bytes] : before) EXPECT_TRUE(after.count(name)) << "removed: " << name;
  }
#endif
}
