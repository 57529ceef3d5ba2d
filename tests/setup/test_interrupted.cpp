// Setup killed while it unpacks, at moments through the unpacking and over an
// existing installation: the next Setup or Remova finishes or undoes the
// interrupted run, so that nothing of it is left and every installed file is
// recorded.

#include "endtoend.h"
#include "tests/procstate.h"

using namespace endtoend;

namespace {

// Every path below a folder whose name holds one of the marks a run leaves
// while it works: partial new files, files kept aside, journals (unused
// where the slow medium is not preloaded: sanitizer builds).
[[maybe_unused]] std::vector<std::string> WorkFilesBelow(const fs::path& root) {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    for (const char* mark : {".~new", ".~undo", ".journal"})
      if (name.find(mark) != std::string::npos) found.push_back(fs::relative(it->path(), root).string());
  }
  return found;
}

}  // namespace

// The child of the interruption test: Setup's sequence with the offers taken,
// in the sandbox its parent set up, on the medium it names; killed meanwhile.
TEST(InterruptedChild, Installs) {
  const char* medium = std::getenv("QUILLO_INTERRUPTED_MEDIUM");
  const char* sandbox = std::getenv("QUILLO_INTERRUPTED_SANDBOX");
  if (!medium || !sandbox) GTEST_SKIP() << "run by EndToEnd.SetupKilledWhileUnpackingIsUndoneByTheNextRun";
  const TSandbox home(sandbox);  // the test's entry point gave this process a home of its own
  Install(medium);
}

TEST_F(EndToEnd, SetupKilledWhileUnpackingIsUndoneByTheNextRun) {
#ifndef QUILLO_SLOWREAD_LIB
  GTEST_SKIP() << "the slow medium is not preloaded into sanitizer builds";
#else
  // The moments are shares of the archive read, not times: under load the
  // unpacking takes longer and each kill still lands at the same place.
  constexpr int kMoments = 10;
  const long long archive = static_cast<long long>(fs::file_size(medium_ / "Setup.pak"));
  int cutMidFile = 0;
  // One run more, over an installation, is followed by Remova alone.
  for (int run = 0; run <= kMoments; ++run) {
    const bool removaNext = run == kMoments;
    const int moment = removaNext ? 3 : run;
    // Every other run goes over an installation whose program the user deleted.
    const bool over = moment % 2 == 1;
    SCOPED_TRACE("killed after " + std::to_string(moment * 10) + " % of the archive was read" +
                 (over ? ", over an installation" : "") + (removaNext ? ", then Remova" : ""));
    TTempDir tmp;
    TSandbox sandbox(tmp.Path() / "sandbox");
    ClearRegistry();
    const fs::path inst = sandbox.Root() / "Quillo";
    const TListing before = ListTree(sandbox.Root());
    if (over) {
      ASSERT_EQ(Install(medium_).messages.size(), 1u);
      fs::remove(inst / "Quillo");
    }

    const pid_t pid = SpawnSelf("InterruptedChild.Installs", {{"LD_PRELOAD", QUILLO_SLOWREAD_LIB},
                                                               {"SLOW_READ_US_PER_KB", "400"},
                                                               {"QUILLO_INTERRUPTED_MEDIUM", medium_.string()},
                                                               {"QUILLO_INTERRUPTED_SANDBOX", sandbox.Root().string()}});
    ASSERT_GT(pid, 0);
    // The unpacking has begun once the first new file is being written.
    bool begun = false;
    for (int i = 0; i < 12000 && !begun; ++i) {
      begun = HoldsNewFile(inst);
      if (!begun) ::usleep(5000);
    }
    // Then killed once it has read its share more of the archive (or has
    // ended, which the status below tells).
    const long long base = proctest::BytesRead(pid);
    for (long long read = base; begun && read >= 0 && read - base < moment * archive / kMoments;
         read = proctest::BytesRead(pid))
      ::usleep(1000);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(begun) << "the child never began unpacking";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended before it was killed";
    if (!WorkFilesBelow(inst).empty()) ++cutMidFile;
    if (removaNext) {
      // Remova undoes the interrupted run, says so, then removes the installation it went over.
      EXPECT_EQ(Uninstall(inst), std::vector<std::string>{"已撤销上次中断的安装所做的更改。"});
      ExpectSameListing(before, ListTree(sandbox.Root()));
      EXPECT_EQ(WorkFilesBelow(sandbox.Root()), std::vector<std::string>{});
      continue;
    }

    // Setup again: it undoes the interrupted run first, then installs whole.
    const TInstallRun again = Install(medium_);
    // and says that it undid the interrupted one.
    EXPECT_EQ(again.messages, (std::vector<std::pair<std::string, std::string>>{
                                  {"系统已安装，欢迎使用！\n\n已撤销上次中断的安装所做的更改。", "zurura"}}));
    EXPECT_EQ(WorkFilesBelow(sandbox.Root()), std::vector<std::string>{});
    ExpectInstalledFiles(again.settings, {});
    // Every file in the installation folder is recorded as Setup wrote it
    // (but the list and the record themselves).
    const TInstallRecord record = ReadInstallRecord(again.settings.InstallDir);
    for (const auto& e : fs::directory_iterator(inst)) {
      const std::string name = e.path().filename().string();
      if (name == "Remova.ini" || name == "Remova.sha256") continue;
      EXPECT_TRUE(record.Unchanged(Utf8ToGbk(e.path().string()))) << "not recorded: " << name;
    }

    // Remova removes all of it, with nothing to report.
    EXPECT_EQ(Uninstall(inst), std::vector<std::string>{});
    EXPECT_FALSE(Exists(inst));
    ExpectSameListing(before, ListTree(sandbox.Root()));
    EXPECT_EQ(WorkFilesBelow(sandbox.Root()), std::vector<std::string>{});
  }
  // The kills landed inside files being written, not only between them.
  EXPECT_GT(cutMidFile, 0);
#endif
}
