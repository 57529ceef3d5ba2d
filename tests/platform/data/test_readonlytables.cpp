// Tables their reader may read but not write, dBASE and Paradox alike:
// another owner's table of mode 0644 read by the user nobody, and a table
// on a read-only bind mount (in a mount namespace of the reader's own).
// Each opens and reads its records; a write is refused with the reason,
// the file unchanged.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/base/stream.h"
#include "tabletesting.h"

using namespace quillo;
using namespace quillo::testing_tables;

namespace {

class ReadOnlyTables : public TTableFolderTest {};

// In a child: becomes the reader (nobody, or root behind a read-only bind
// mount of the folder), reads T and tries to write it. Exit status 0 when
// the read showed expected and the write was refused with the reason;
// what went wrong on standard error.
int ReadAndTryToWrite(const std::string& folder, bool otherUser, const TRecords& expected) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (otherUser && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
    if (!otherUser && (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                       mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                       mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0))
      _exit(124);
    TRecords shown;
    const TOutcome read = Attempt([&] {
      for (const auto& r : Rows(folder, "SELECT NAME, QTY FROM T")) shown.emplace_back(r.at(0), std::stol(r.at(1)));
    });
    if (!read.ok || shown != expected) {
      std::fprintf(stderr, "read: %s (%zu records)\n", read.message.c_str(), shown.size());
      _exit(1);
    }
    const TOutcome write = Attempt([&] { Exec(folder, "UPDATE T SET QTY = QTY + 1"); });
    if (write.ok || write.message.find("只读") == std::string::npos) {
      std::fprintf(stderr, "write: %s\n", write.ok ? "it went in" : write.message.c_str());
      _exit(2);
    }
    _exit(0);
  }
  return Wait(pid);
}

TEST_F(ReadOnlyTables, ReadOfEveryFormatWriteRefusedWithTheReason) {
  if (geteuid() != 0) GTEST_SKIP() << "another user and a mount need the superuser";
  for (fs::path up = dir; up != up.parent_path() && up.string().size() > 5; up = up.parent_path())
    chmod(up.c_str(), 0755);
  const TRecords expected = {{"a", 1}, {"b", 2}, {"c", 3}};
  for (const bool paradox : {false, true}) {
    for (const bool otherUser : {true, false}) {
      SCOPED_TRACE(std::string(paradox ? "Paradox" : "dBASE") +
                   (otherUser ? ", another owner's 0644 table" : ", a read-only mount"));
      fs::remove_all(folder);
      fs::create_directories(folder);
      const std::string table = folder + (paradox ? "/T.DB" : "/T.dbf");
      if (paradox) MakeParadox(table, {{"NAME", pxfAlpha, 10}, {"QTY", pxfLong, 4}});
      else MakeDbaseTable(folder, "T.dbf", {Def("NAME", ftString, 10), Def("QTY", ftInteger)});
      Exec(folder, "INSERT INTO T (NAME, QTY) VALUES ('a', 1), ('b', 2), ('c', 3)");
      ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
      ASSERT_EQ(chown(table.c_str(), 12345, 12345), 0);
      ASSERT_EQ(chmod(table.c_str(), 0644), 0);
      const TSnapshot before = Snapshot(folder);
      EXPECT_EQ(ReadAndTryToWrite(folder, otherUser, expected), 0);
      EXPECT_EQ(Snapshot(folder), before);
      EXPECT_EQ(LibraryRecords(table, paradox), expected);
    }
  }
}

}  // namespace
