// A run's new journal file is unlocked for a moment after it is created, and
// another Setup or Remova finishing interrupted runs may take it up then. The
// moment is made to happen here: this program's own flock steps in at the
// run's first lock of its journal and lets the other run do its work first.
// The run must still end up with a journal on disk that is its own.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "setup/Journal.h"
#include "setuphelpers.h"

using namespace setuptest;

namespace {

enum class TOther { None, FinishedFirst, HoldsTheLock };
TOther other = TOther::None;
std::string folder;  // where the other run looks
int taken = -1;       // the other run's count of runs it found

int RealFlock(int fd, int operation) {
  static auto real = reinterpret_cast<int (*)(int, int)>(::dlsym(RTLD_NEXT, "flock"));
  return real(fd, operation);
}

std::string PathOf(int fd) {
  char path[4096];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

std::vector<std::string> JournalsIn(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".journal") names.push_back(it->path().filename().string());
  return names;
}

}  // namespace

extern "C" int flock(int fd, int operation) {
  const TOther what = other;
  if (what == TOther::None || PathOf(fd).rfind(folder + "/", 0) != 0) return RealFlock(fd, operation);
  other = TOther::None;  // once, and not for the other run's own locks
  if (what == TOther::FinishedFirst) {
    // The other run locks the empty file, undoes it and removes it.
    taken = quillo::FinishInterruptedRuns(folder);
    return RealFlock(fd, operation);
  }
  // The other run has the file locked still.
  const std::string path = PathOf(fd);
  const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  RealFlock(held, LOCK_EX | LOCK_NB);
  const int result = RealFlock(fd, operation);
  const int error = errno;
  ::unlink(path.c_str());
  ::close(held);
  errno = error;
  return result;
}

TEST(JournalRace, ARunWhoseNewJournalWasTakenUpAndRemovedWritesAnother) {
  TTempDir tmp;
  const fs::path journals = tmp.Path() / "data/quillo";
  fs::create_directories(journals);
  folder = journals.string();
  other = TOther::FinishedFirst;
  quillo::TInstallJournal run(folder);
  ASSERT_EQ(other, TOther::None);
  EXPECT_EQ(taken, 1);
  ASSERT_FALSE(run.File().empty());
  EXPECT_TRUE(fs::exists(run.File()));
  EXPECT_EQ(JournalsIn(journals), std::vector<std::string>{fs::path(run.File()).filename().string()});
  // A run living now keeps it to itself.
  EXPECT_EQ(quillo::FinishInterruptedRuns(folder), 0);
  EXPECT_TRUE(fs::exists(run.File()));
  run.Commit();
  EXPECT_TRUE(JournalsIn(journals).empty());
}

TEST(JournalRace, ARunWhoseNewJournalIsLockedByAnotherWritesAnother) {
  TTempDir tmp;
  const fs::path journals = tmp.Path() / "data/quillo";
  fs::create_directories(journals);
  folder = journals.string();
  other = TOther::HoldsTheLock;
  quillo::TInstallJournal run(folder);
  ASSERT_EQ(other, TOther::None);
  ASSERT_FALSE(run.File().empty());
  EXPECT_TRUE(fs::exists(run.File()));
  EXPECT_EQ(JournalsIn(journals), std::vector<std::string>{fs::path(run.File()).filename().string()});
  EXPECT_EQ(quillo::FinishInterruptedRuns(folder), 0);
  run.Rollback();
  EXPECT_TRUE(JournalsIn(journals).empty());
}
