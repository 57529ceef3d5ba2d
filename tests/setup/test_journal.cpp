// The installation journal on disk: a run that dies (here a child process
// that kills itself halfway) leaves its journal behind, and the next run
// undoes what it did; a run that lives keeps its journal to itself; a run
// that ends normally leaves no journal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "setup/Journal.h"
#include "setuphelpers.h"

using namespace setuptest;

namespace {

// Ends the calling process at once, as SIGKILL does: nothing is undone.
[[noreturn]] void Die() {
  ::kill(::getpid(), SIGKILL);
  ::_exit(0);
}

// Runs body, which ends with Die(), in a child process; true when it was killed.
template <class Body>
bool DiesIn(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

std::vector<std::string> JournalsIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".journal") names.push_back(it->path().filename().string());
  return names;
}

}  // namespace

TEST(Journal, TheNextRunUndoesARunThatDied) {
  TTempDir tmp;
  const fs::path journals = tmp.Path() / "data/quillo";
  const fs::path target = tmp.Path() / "inst";
  WriteFile(target / "replaced.dll", "the old driver");
  WriteFile(target / "moved.tag", "the user's card");
  const auto before = FilesBelow(tmp.Path());

  // Each change is noted, then made; the child dies before it can undo them.
  ASSERT_TRUE(DiesIn([&] {
    TInstallJournal run(journals.string());
    run.NoteRoot(target.string());
    run.ForceFolders((target / "new/deeper").string(), "step");
    run.MoveAside((target / "replaced.dll").string(), "step");
    WriteFile(target / "replaced.dll", "the new driver");
    run.Moved((target / "moved.tag").string(), (target / "moved.tag.user").string());
    fs::rename(target / "moved.tag", target / "moved.tag.user");
    run.Created((target / "new/deeper/Quillo").string());
    WriteFile(target / "new/deeper/Quillo", "program");
    // Noted, and never made: undoes to nothing.
    run.Created((target / "Quillo.~new1").string());
    run.WillWrite((target / "never.txt").string(), "step");
    Die();
  }));
  ASSERT_EQ(JournalsIn(journals).size(), 1u);

  // A live run's journal is its own: not taken up while it runs.
  TInstallJournal live(journals.string());
  ASSERT_FALSE(live.File().empty());
  EXPECT_EQ(FinishInterruptedRuns(journals.string()), 1);
  EXPECT_EQ(JournalsIn(journals), std::vector<std::string>{fs::path(live.File()).filename().string()});
  live.Rollback();
  EXPECT_EQ(JournalsIn(journals), std::vector<std::string>{});

  EXPECT_EQ(FilesBelow(tmp.Path()), before);
  EXPECT_FALSE(Exists(target / "new"));
  EXPECT_EQ(FinishInterruptedRuns(journals.string()), 0);
}

TEST(Journal, FoldersMadeForADeadRunsJournalGoWhenItIsUndone) {
  TTempDir tmp;
  const fs::path journals = tmp.Path() / "data/quillo";
  ASSERT_TRUE(DiesIn([&] {
    TInstallJournal run(journals.string());
    Die();
  }));
  ASSERT_EQ(JournalsIn(journals).size(), 1u);
  EXPECT_EQ(FinishInterruptedRuns(journals.string()), 1);
  EXPECT_FALSE(Exists(tmp.Path() / "data"));
}

TEST(Journal, ARunThatEndsLeavesNoJournal) {
  TTempDir tmp;
  const fs::path journals = tmp.Path() / "data/quillo";
  fs::create_directories(journals);
  {
    TInstallJournal run(journals.string());
    WriteFile(tmp.Path() / "a", "old");
    run.WillWrite(tmp.Str("a"), "step");
    WriteFile(tmp.Path() / "a.new", "new");
    fs::rename(tmp.Path() / "a.new", tmp.Path() / "a");
    EXPECT_EQ(JournalsIn(journals).size(), 1u);
    run.Commit();
  }
  EXPECT_EQ(JournalsIn(journals), std::vector<std::string>{});
  EXPECT_EQ(FilesBelow(tmp.Path()), (std::map<std::string, std::string>{{"a", "new"}}));
}
