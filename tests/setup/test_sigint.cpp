// Ctrl+C (SIGINT) ends Setup and Remova as SIGTERM does, also when they were
// started with the signal ignored (as a launcher or a script in the
// background starts them): the run's journal is left for the next run.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "setuphelpers.h"

using namespace setuptest;

namespace {

// The signals a process ignores, from its status (SigIgn).
uint64_t IgnoredSignals(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("SigIgn:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  return ~0ull;
}

}  // namespace

TEST(Sigint, EndsSetupAndRemovaAsSigtermDoes) {
  for (const char* program : {QUILLO_SETUP_EXE, QUILLO_REMOVA_EXE}) {
    for (int sig : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(std::string(program) + " sent " + strsignal(sig));
      TTempDir tmp;
      TCwd cwd(tmp.Path());  // Remova finds no list here and waits for its question to be answered
      posix_spawnattr_t attr;
      posix_spawnattr_init(&attr);
      // Started with both ignored, as a shell starts a background job's children.
      struct sigaction ignore {}, oldInt {}, oldTerm {};
      ignore.sa_handler = SIG_IGN;
      ::sigaction(SIGINT, &ignore, &oldInt);
      ::sigaction(SIGTERM, &ignore, &oldTerm);
      char* argv[] = {const_cast<char*>(program), nullptr};
      pid_t pid = -1;
      const int rc = ::posix_spawn(&pid, program, nullptr, &attr, argv, environ);
      ::sigaction(SIGINT, &oldInt, nullptr);
      ::sigaction(SIGTERM, &oldTerm, nullptr);
      posix_spawnattr_destroy(&attr);
      ASSERT_EQ(rc, 0);
      // Once it has set its signals up, and then a while with its window up.
      const uint64_t bit = 1ull << (sig - 1);
      for (int i = 0; i < 6000 && (IgnoredSignals(pid) & bit); ++i) ::usleep(20000);
      ::usleep(500000);
      ::kill(pid, sig);
      int status = 0;
      bool ended = false;
      for (int i = 0; i < 6000 && !ended; ++i) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) ::usleep(20000);
      }
      if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
      }
      EXPECT_TRUE(ended) << "still running 10 s after the signal";
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
    }
  }
}
