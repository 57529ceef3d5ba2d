// Rollback journals that are not the table writer's own: one another user
// planted beside the owner's table (in a 1777 exchange folder, in a
// group-writable team folder) is refused and named, the table unchanged
// byte for byte; a journal a dead write left over a table since restored
// with cp, or removed and copied in anew, is set aside, the restored table
// unchanged; and a roller-back killed at any of its writes and syncs leaves
// a table the next open still rolls back to the old bytes.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/base/stream.h"
#include "platform/data/tablejournal.h"
#include "tabletesting.h"

using namespace quillo;
using namespace quillo::testing_tables;

namespace {

constexpr int kNobody = 65534;

class JournalTrust : public TTableFolderTest {
 protected:
  void SetUp() override {
    TTableFolderTest::SetUp();
    for (fs::path up = dir; up != up.parent_path() && up.string().size() > 5; up = up.parent_path())
      chmod(up.c_str(), 0755);
    table = folder + "/T.dbf";
  }

  // T (NAME, QTY) of n records r1.., QTY i + add, made as the superuser.
  void MakeTable(int n, long add) {
    fs::remove(table);
    MakeDbaseTable(folder, "T.dbf", {Def("NAME", ftString, 10), Def("QTY", ftInteger)});
    Exec(folder, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " + std::to_string(n) +
                     ") INSERT INTO T (NAME, QTY) SELECT 'r' || x, x + " + std::to_string(add) + " FROM c");
  }

  // What a plain open shows: the records, or the message it raised.
  TOutcome Open(TRecords& shown) {
    shown.clear();
    return Attempt([&] {
      for (const auto& r : Rows(folder, "SELECT NAME, QTY FROM T")) shown.emplace_back(r.at(0), std::stol(r.at(1)));
    });
  }

  std::vector<std::string> Injected(const std::vector<std::string>& more) const {
    std::vector<std::string> env = InjectedEnvironment(folder, more);
    env.push_back("TMPDIR=/tmp");
    return env;
  }

  std::string table;
};

TRecords Numbered(int n, long add) {
  TRecords out;
  for (int i = 1; i <= n; ++i) out.emplace_back("r" + std::to_string(i), i + add);
  return out;
}

// Writes bytes into a new file at path as the user nobody (in the group
// nobody's), the way another local user of the folder would.
void WriteAsNobody(const std::string& path, const std::string& bytes) {
  const pid_t pid = fork();
  if (pid == 0) {
    const gid_t group = kNobody;
    if (setgroups(1, &group) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(125);
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    out.close();
    _exit(out ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "nobody could not write " << path;
}

// A journal that would put forged bytes into the table and cut it to its
// first record: made for the table's own device and inode through a second
// link in a private folder, so that it is whole in every respect.
std::string ForgedJournal(const fs::path& dir, const std::string& table) {
  const std::string now = LoadFile(table);
  const size_t name = now.find('r', 32);  // the first record's NAME, after its deletion flag
  std::string forged = now.substr(0, name - 1 + 22);  // the header and that record (1 + 10 + 11 bytes)
  forged.replace(name, 10, "HACKED    ");
  fs::create_directories(dir / "forge");
  const std::string link = (dir / "forge" / "T.dbf").string();
  fs::create_hard_link(table, link);
  EXPECT_EQ(StartJournal(link, forged, now), TJournalStart::Written);
  const std::string journal = LoadFile(JournalPathOf(link));
  fs::remove_all(dir / "forge");
  return journal;
}

TEST_F(JournalTrust, JournalPlantedByAnotherUserIsRefusedAndNamedTheTableUnchanged) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's journal needs the superuser";
  const struct {
    const char* what;
    mode_t folderMode;
    bool nobodysGroup;  // the folder's group is nobody's
    bool ownersJournal;  // the journal then given to the table's owner (one of theirs moved in)
    bool applied;        // what a plain open does with it
  } cases[] = {
      {"1777 exchange folder, nobody's journal", 01777, false, false, false},
      {"2775 team folder, nobody's journal", 02775, true, false, false},
      {"2775 team folder, the owner's journal (anyone of the group may have put it there)", 02775, true, true, false},
      {"1777 exchange folder, the owner's journal", 01777, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(chown(folder.c_str(), 0, 0), 0);
    MakeTable(300, 0);
    ASSERT_EQ(chmod(table.c_str(), 0644), 0);
    const std::string journal = ForgedJournal(dir, table);
    ASSERT_EQ(chown(folder.c_str(), 0, c.nobodysGroup ? kNobody : 0), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
    const std::string planted = JournalPathOf(table);
    WriteAsNobody(planted, journal);
    if (c.ownersJournal) {
      ASSERT_EQ(chown(planted.c_str(), 0, 0), 0);
    }
    const std::string before = LoadFile(table);

    TRecords shown;
    const TOutcome opened = Open(shown);
    if (c.applied) {
      // The forged journal is one a plain open rolls back.
      EXPECT_TRUE(opened.ok) << opened.message;
      EXPECT_EQ(shown, (TRecords{{"HACKED", 1}}));
      continue;
    }
    EXPECT_FALSE(opened.ok);
    EXPECT_NE(opened.message.find("回滚日志"), std::string::npos) << opened.message;
    EXPECT_NE(opened.message.find(planted), std::string::npos) << opened.message;
    EXPECT_TRUE(LoadFile(table) == before) << "the table was written";
    EXPECT_TRUE(fs::exists(planted));
    EXPECT_EQ(LibraryRecords(table, false), Numbered(300, 0));
    // Nor does a writer take it: refused the same way.
    EXPECT_FALSE(Attempt([&] { Exec(folder, "UPDATE T SET QTY = 1"); }).ok);
    EXPECT_TRUE(LoadFile(table) == before);
    fs::remove(planted);
  }
}

// A write killed in place leaves its journal; the user then puts a backup
// (the same records, other values, the same size) in the table's place.
TEST_F(JournalTrust, StaleJournalOverATableRestoredIsSetAsideTheRestoredTableUnchanged) {
  const struct {
    const char* what;
    bool removeFirst;  // rm, then cp (a new file, the inode maybe reused); else cp over it (the same inode)
  } cases[] = {{"restored with cp", false}, {"removed and copied in", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir / "backup");
    fs::create_directories(dir / "backup");
    MakeTable(300, 7);
    fs::copy_file(table, dir / "backup" / "T.dbf");
    MakeTable(300, 0);
    const std::string old = LoadFile(table);
    MakeTable(300, 1000000);
    const std::string now = LoadFile(table);
    std::ofstream(table, std::ios::binary | std::ios::trunc) << old;  // in place: the inode stays
    // The dead write: its journal, and half of the new bytes in.
    ASSERT_EQ(StartJournal(table, old, now), TJournalStart::Written);
    ASSERT_TRUE(WriteChanges(table, old, now.substr(0, now.size() / 2) + old.substr(now.size() / 2)));
    struct stat dead {};
    ASSERT_EQ(stat(table.c_str(), &dead), 0);

    if (c.removeFirst) fs::remove(table);
    ASSERT_EQ(std::system(("cp " + (dir / "backup" / "T.dbf").string() + " " + table).c_str()), 0);
    struct stat restored {};
    ASSERT_EQ(stat(table.c_str(), &restored), 0);
    std::printf("%s: inode %s\n", c.what, restored.st_ino == dead.st_ino ? "the same" : "another");
    const std::string backup = LoadFile(table);

    TRecords shown;
    const TOutcome first = Open(shown);
    EXPECT_FALSE(first.ok);
    EXPECT_NE(first.message.find(SetAsidePathOf(table)), std::string::npos) << first.message;
    EXPECT_TRUE(LoadFile(table) == backup) << "the journal was applied to the restored table";
    EXPECT_FALSE(fs::exists(JournalPathOf(table)));
    EXPECT_TRUE(fs::exists(SetAsidePathOf(table)));
    const TOutcome next = Open(shown);
    EXPECT_TRUE(next.ok) << next.message;
    EXPECT_EQ(shown, Numbered(300, 7));
    EXPECT_EQ(LibraryRecords(table, false), Numbered(300, 7));
    EXPECT_TRUE(LoadFile(table) == backup);
    fs::remove(SetAsidePathOf(table));
  }
}

// The roller-back (a reader) killed at each of its writes and syncs, cut
// there or half-way through: whoever opens the table next still finds the
// old table byte for byte.
TEST_F(JournalTrust, RollerBackKilledAnywhereLeavesATableTheNextOpenRollsBack) {
  MakeTable(1000, 0);
  fs::create_directories(dir / "other");
  fs::create_hard_link(table, dir / "other" / "T.dbf");  // written in place
  const std::string old = LoadFile(table);
  const std::string select = "SELECT NAME, QTY FROM T";
  for (const char* kind : {"write", "sync"}) {
    for (bool tornWrites : {false, true}) {
      if (tornWrites && std::string(kind) != "write") continue;
      bool survived = false;
      int killed = 0;
      for (int nth = 1; nth <= 12 && !survived; ++nth) {
        SCOPED_TRACE(std::string(kind) + (tornWrites ? " torn" : "") + " #" + std::to_string(nth));
        // The writer torn in the table's own write: a journal to roll back.
        ASSERT_EQ(Wait(RunProgram({QUILLO_TABLE_WRITER, "sql", folder, "UPDATE T SET QTY = QTY + 1000000"}, -1, "",
                                  Injected({"QUILLO_FAULT_KIND=write", "QUILLO_FAULT_NTH=2", "QUILLO_FAULT_KILL=1",
                                            "QUILLO_FAULT_TORN=1"}))),
                  -1);
        ASSERT_TRUE(fs::exists(JournalPathOf(table)));
        std::vector<std::string> env = {std::string("QUILLO_FAULT_KIND=") + kind,
                                        "QUILLO_FAULT_NTH=" + std::to_string(nth), "QUILLO_FAULT_KILL=1"};
        if (tornWrites) env.push_back("QUILLO_FAULT_TORN=1");
        const int status = Wait(RunProgram({QUILLO_TABLE_WRITER, "sql", folder, select}, -1, "", Injected(env)));
        survived = status == 0;
        if (!survived) {
          ASSERT_EQ(status, -1) << "the roller-back failed instead of dying";
          ++killed;
        }
        TRecords shown;
        const TOutcome next = Open(shown);
        EXPECT_TRUE(next.ok) << next.message;
        EXPECT_EQ(shown, Numbered(1000, 0));
        EXPECT_TRUE(LoadFile(table) == old) << "not rolled back byte for byte";
        EXPECT_FALSE(fs::exists(JournalPathOf(table)));
        EXPECT_FALSE(fs::exists(SetAsidePathOf(table)));
        EXPECT_EQ(LibraryRecords(table, false), Numbered(1000, 0));
      }
      std::printf("roller-back killed at %d %s calls%s\n", killed, kind, tornWrites ? ", torn" : "");
      EXPECT_TRUE(survived);
      EXPECT_GE(killed, 1) << kind;
    }
  }
}

}  // namespace
