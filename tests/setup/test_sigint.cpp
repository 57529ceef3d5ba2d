// Ctrl+C (SIGINT) ends Setup and Remova as SIGTERM does, also when they were
// started with the signal ignored (as a launcher or a script in the
// background starts them): the run's journal is left for the next run.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "setuphelpers.h"
#include "tests/procstate.h"

using namespace setuptest;
using proctest::SignalBit;
using proctest::SignalMask;
using proctest::WaitsForEvents;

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
      // Once it has set its signals up and waits for events with its window up.
      for (int i = 0; i < 6000 && (SignalMask(pid, "SigIgn") & SignalBit(sig)); ++i) ::usleep(20000);
      bool waiting = false;
      for (int i = 0; i < 6000 && !waiting; ++i) {
        waiting = WaitsForEvents(pid);
        if (!waiting) ::usleep(20000);
      }
      EXPECT_TRUE(waiting) << "it never came to wait for events";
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
