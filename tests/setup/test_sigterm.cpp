// SIGTERM while Setup unpacks (a logout): the run undoes itself from its
// journal and then ends by the signal, leaving nothing behind without any
// later run: no journal, no partial file, no folder it made.
#include "endtoend.h"

using namespace endtoend;

// The child: Setup's sequence with the offers taken, in the sandbox its parent set up.
TEST(SigtermChild, Installs) {
  const char* medium = std::getenv("QUILLO_SIGTERM_MEDIUM");
  const char* sandbox = std::getenv("QUILLO_SIGTERM_SANDBOX");
  if (!medium || !sandbox) GTEST_SKIP() << "run by EndToEnd.SigtermWhileUnpackingEndsAsACleanCancel";
  const TSandbox home(sandbox);
  Install(medium);
}

TEST_F(EndToEnd, SigtermWhileUnpackingEndsAsACleanCancel) {
#ifndef QUILLO_SLOWREAD_LIB
  GTEST_SKIP() << "the slow medium is not preloaded into sanitizer builds";
#else
  for (const bool over : {false, true}) {
    SCOPED_TRACE(over ? "over an installation" : "a fresh installation");
    TTempDir tmp;
    TSandbox sandbox(tmp.Path() / "sandbox");
    ClearRegistry();
    const fs::path inst = sandbox.Root() / "Quillo";
    if (over) {
      ASSERT_EQ(Install(medium_).messages.size(), 1u);
      fs::remove(inst / "Quillo");  // so that the run has something to write and replace
    }
    const TListing before = ListTree(sandbox.Root());
    const pid_t pid = SpawnSelf("SigtermChild.Installs", {{"LD_PRELOAD", QUILLO_SLOWREAD_LIB},
                                                           {"SLOW_READ_US_PER_KB", "400"},
                                                           {"QUILLO_SIGTERM_MEDIUM", medium_.string()},
                                                           {"QUILLO_SIGTERM_SANDBOX", sandbox.Root().string()}});
    ASSERT_GT(pid, 0);
    // Sent once a new file is being written.
    bool begun = false;
    for (int i = 0; i < 12000 && !begun; ++i) {
      begun = HoldsNewFile(inst);
      if (!begun) ::usleep(5000);
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(begun) << "the child never began unpacking";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "it did not end by the signal";
    // As before the run, with no later run to take anything up.
    ExpectSameListing(before, ListTree(sandbox.Root()));
  }
#endif
}
