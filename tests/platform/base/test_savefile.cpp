// Whole-file saves: a temporary file beside the target, created exclusively,
// renamed over it, the folder synced after; every sync checked (each failed
// in turn by the fault injector); stale temporaries of dead saves are removed.
#include "platform/base/stream.h"
#include "faultinject.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

using namespace quillo;
namespace fs = std::filesystem;

namespace {

std::string Home() { return getenv("HOME"); }

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// The id of a process that has ended (and been reaped).
pid_t DeadPid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

}  // namespace

TEST(SaveFileAtomically, KeepsTheModeOfTheFileItReplaces) {
  const struct {
    mode_t mode;
    const char* why;
  } cases[] = {
      {0600, "a private label stays private"},
      {0640, "group-readable stays group-readable"},
      {0664, "group-writable stays group-writable"},
      {0444, "a read-only file in a writable folder is replaced but stays read-only"},
  };
  const std::string dir = Home() + "/modes";
  fs::create_directories(dir);
  for (const auto& c : cases) {
    const std::string path = dir + "/l.tag";
    SaveFileAtomically(path, "old");
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    SaveFileAtomically(path, "new");
    EXPECT_EQ(ModeOf(path), c.mode) << c.why;
    EXPECT_EQ(LoadFile(path), "new") << c.why;
    fs::remove(path);
  }
  // A new file gets the mode any created file gets under the process's mask.
  const mode_t old = umask(027);
  SaveFileAtomically(dir + "/fresh.tag", "x");
  umask(old);
  EXPECT_EQ(ModeOf(dir + "/fresh.tag"), 0640u);
}

TEST(SaveFileAtomically, NeverOpensAFileOrLinkAlreadyThere) {
  const std::string dir = Home() + "/links";
  fs::create_directories(dir);
  const std::string victim = dir + "/victim";
  SaveFileAtomically(victim, "precious");
  const std::string path = dir + "/l.tag";
  // The name an earlier version used for its temporary file, planted as a link
  // (and as a plain file under a second guess).
  fs::create_symlink(victim, path + ".~tmp" + std::to_string(getpid()));
  SaveFileAtomically(path, "label");
  EXPECT_EQ(LoadFile(victim), "precious");
  EXPECT_EQ(LoadFile(path), "label");
  EXPECT_TRUE(fs::is_symlink(path + ".~tmp" + std::to_string(getpid())));
}

// A temporary is judged by the lock its writer holds, not by the number in
// its name: a save a second process holds open stays, while what a dead
// writer left goes even when its number now belongs to a running process.
TEST(SaveFileAtomically, RemovesStaleTemporariesOfItsOwnPatternOnly) {
  const std::string dir = Home() + "/stale";
  fs::create_directories(dir);
  const std::string dead = std::to_string(DeadPid());
  const std::string live = std::to_string(getppid());
  const struct {
    std::string name;
    bool removed;
    const char* why;
  } cases[] = {
      {"l.tag.~tmp" + dead, true, "left by a save killed inside rename (old pattern)"},
      {"l.tag.~tmp" + dead + ".a1B2c3", true, "left by a save killed inside rename"},
      {"l.tag.~tmp" + live + ".a1B2c3", true, "left by a dead save whose number a running process has now"},
      {"l.tag.~tmp" + dead + ".toolong", false, "not our pattern"},
      {"l.tag.~tmpabc", false, "not our pattern"},
      {"other.tag.~tmp" + dead, false, "belongs to another file"},
      {"l.tag.bak", false, "the user's own file"},
  };
  for (const auto& c : cases) SaveFileAtomically(dir + "/" + c.name, "t");
  // A second process in the middle of a save: its temporary made and locked, not yet renamed.
  int made[2], done[2];
  ASSERT_EQ(pipe(made), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    close(made[0]);
    close(done[1]);
    std::string name;
    const TFd held = CreateLockedTemporary(AT_FDCWD, dir + "/l.tag", false, 0600, &name);
    const std::string line = held.Valid() ? fs::path(name).filename().string() : "";
    if (write(made[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(2);
    close(made[1]);
    char c;
    _exit(read(done[0], &c, 1) >= 0 ? 0 : 1);  // held until the test has looked
  }
  close(made[1]);
  close(done[0]);
  std::string held;
  char buffer[256];
  for (ssize_t n; (n = read(made[0], buffer, sizeof buffer)) > 0;) held.append(buffer, static_cast<size_t>(n));
  close(made[0]);
  ASSERT_FALSE(held.empty()) << "the second process made no temporary";
  SaveFileAtomically(dir + "/l.tag", "label");
  const std::set<std::string> names = Names(dir);
  for (const auto& c : cases) EXPECT_EQ(names.count(c.name) == 0, c.removed) << c.name << ": " << c.why;
  EXPECT_EQ(names.count(held), 1u) << "a save in progress in another process was removed";
  EXPECT_EQ(LoadFile(dir + "/l.tag"), "label");
  close(done[1]);
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Once its writer has ended, the same temporary is stale.
  RemoveStaleTemporaries(dir + "/l.tag");
  EXPECT_EQ(Names(dir).count(held), 0u);
}

TEST(SaveFileAtomically, AFailedSaveLeavesNoTemporaryAndNamesTheTarget) {
  const std::string dir = Home() + "/failing";
  fs::create_directories(dir + "/target.tag");  // a folder: the rename fails
  try {
    SaveFileAtomically(dir + "/target.tag", "x");
    ADD_FAILURE() << "saving over a folder succeeded";
  } catch (const TStreamError& e) {
    EXPECT_NE(std::string(e.what()).find("target.tag"), std::string::npos);
    EXPECT_EQ(std::string(e.what()).find(".~tmp"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Names(dir), std::set<std::string>{"target.tag"});
  // A folder that cannot be written: nothing is created at all.
  EXPECT_THROW(SaveFileAtomically(dir + "/missing/x.tag", "x"), TStreamError);
}

// Only a regular file within the size is read; a FIFO (no writer ever comes)
// or a device is refused without waiting.
TEST(LoadRegularFile, ReadsRegularFilesOnly) {
  const fs::path dir = fs::path(std::getenv("HOME")) / "regular";
  fs::create_directories(dir);
  SaveFileAtomically((dir / "picture.bmp").string(), "BM1234");
  SaveFileAtomically((dir / "empty.bmp").string(), "");
  ASSERT_EQ(mkfifo((dir / "pipe.bmp").c_str(), 0600), 0);
  fs::create_directories(dir / "folder.bmp");
  fs::create_symlink(dir / "picture.bmp", dir / "link.bmp");
  struct Case {
    const char* Why;
    fs::path Path;
    int64_t Max;
    bool Read;
    const char* Bytes;
  } cases[] = {
      {"a regular file", dir / "picture.bmp", 100, true, "BM1234"},
      {"exactly the largest size", dir / "picture.bmp", 6, true, "BM1234"},
      {"an empty file", dir / "empty.bmp", 100, true, ""},
      {"a link to a regular file", dir / "link.bmp", 100, true, "BM1234"},
      {"larger than the largest size", dir / "picture.bmp", 5, false, ""},
      {"a FIFO", dir / "pipe.bmp", 100, false, ""},
      {"a folder", dir / "folder.bmp", 100, false, ""},
      {"a character device", "/dev/zero", 100, false, ""},
      {"no file", dir / "none.bmp", 100, false, ""},
  };
  for (const Case& c : cases) {
    std::string bytes = "unchanged";
    EXPECT_EQ(LoadRegularFile(c.Path.string(), c.Max, &bytes), c.Read) << c.Why;
    EXPECT_EQ(bytes, c.Read ? c.Bytes : "unchanged") << c.Why;
    // The throwing form and a file stream opened for reading refuse the same,
    // naming the file; no file at all is the system's error.
    if (c.Read) {
      EXPECT_EQ(LoadFile(c.Path.string(), c.Max), c.Bytes) << c.Why;
    } else if (c.Path.filename() == "none.bmp") {
      EXPECT_THROW(LoadFile(c.Path.string(), c.Max), TStreamError) << c.Why;
    } else {
      try {
        LoadFile(c.Path.string(), c.Max);
        ADD_FAILURE() << c.Why << ": read";
      } catch (const TNotReadableFile& e) {
        EXPECT_NE(std::string(e.what()).find(c.Path.string()), std::string::npos) << c.Why;
      }
      if (c.Max == 100) {
        EXPECT_THROW(TFileStream(c.Path.string(), TFileMode::fmOpenRead), TNotReadableFile) << c.Why;
      }
    }
  }
}

// Each sync of a save failing in turn (the file's, then the folder's after
// the rename): the save raises, naming the file and the reason. A save
// makes both: the new name is durable before it returns.
TEST(SaveFileAtomically, EverySyncIsCheckedTheFoldersAfterTheRename) {
  const std::string dir = fs::canonical(Home()).string() + "/syncs";
  fs::create_directories(dir);
  const std::string path = dir + "/l.tag";
  SaveFileAtomically(path, "old");
  FaultArm(dir.c_str(), -1, 0);
  SaveFileAtomically(path, "new");
  const int syncs = FaultCount(kFaultSync), renames = FaultCount(kFaultRename);
  FaultDisarm();
  EXPECT_EQ(syncs, 2);  // the file, and the folder
  EXPECT_EQ(renames, 1);
  for (int nth = 1; nth <= syncs; ++nth) {
    SCOPED_TRACE(nth);
    SaveFileAtomically(path, "old");
    FaultArm(dir.c_str(), kFaultSync, nth);
    try {
      SaveFileAtomically(path, "new");
      ADD_FAILURE() << "a failed sync went unnoticed";
    } catch (const TStreamError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(std::strerror(EIO)), std::string::npos) << e.what();
    }
    EXPECT_TRUE(FaultFired());
    FaultDisarm();
    // The file's sync fails before the rename: the old file stays.
    if (nth == 1) {
      EXPECT_EQ(LoadFile(path), "old");
    }
    EXPECT_EQ(Names(dir), std::set<std::string>{"l.tag"});
  }
}
