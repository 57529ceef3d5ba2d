// Committing folder tables (dBASE, Paradox): a save of several tables with
// each write, sync, close and rename failing in turn (the fault injector)
// leaves every table file byte for byte as it was, or the whole save is in,
// and the result says which; two programs writing the same tables at the
// same time lose no record; a symbolic link, a second hard link, another
// owner and a read-only folder keep what the table file was; temporaries of
// dead processes are cleaned; a table another program holds is waited for,
// then refused with a message.
#include <gtest/gtest.h>
extern "C" {
#include <paradox.h>
}
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "faultinject.h"
#include "foldersnapshot.h"
#include "tabletesting.h"
#include "platform/data/dataset.h"
#include "platform/base/stream.h"
#include "platform/data/tablecommit.h"
#include "platform/base/text.h"

using namespace quillo;
using namespace quillo::testing_faults;
using namespace quillo::testing_tables;
namespace fs = std::filesystem;

namespace {

// The fault points a save is run with: every call in turn in the optimised
// build. The sanitizer build (unoptimised, where pxlib's many small writes
// make a save of Paradox tables hundreds of fault points long) takes the
// first and the last calls of each kind and an even spread between them.
bool FaultPointTaken(int nth, int count) {
#ifdef QUILLO_SANITIZED
  constexpr int kEnds = 12, kBetween = 12;
  if (count <= 2 * kEnds + kBetween || nth <= kEnds || nth > count - kEnds) return true;
  const int step = (count - 2 * kEnds) / kBetween + 1;
  return (nth - kEnds) % step == 0;
#else
  (void)nth;
  (void)count;
  return true;
#endif
}

class TableCommit : public TTableFolderTest {
 protected:
  void TearDown() override {
    FaultDisarm();
    SetTableLockTimeout(5000);
    TTableFolderTest::TearDown();
  }

  // Runs save on the tables (restored to start before each run) with each
  // write, sync, close and rename under the test's folder failing in turn.
  void EachFaultInTurn(const TSnapshot& start, const std::function<void()>& save) {
    static const char* const kinds[] = {"write", "sync", "close", "rename"};
    Restore(folder, start);
    FaultArm(dir.c_str(), -1, 0);
    const TOutcome clean = Attempt(save);
    int counts[kFaultKinds];
    for (int k = 0; k < kFaultKinds; ++k) counts[k] = FaultCount(k);
    FaultDisarm();
    ASSERT_TRUE(clean.ok) << clean.message;
    const TSnapshot saved = Contents(folder);
    ASSERT_NE(saved, start);
    int failures = 0;
    for (int kind = 0; kind < kFaultKinds; ++kind) {
      EXPECT_GT(counts[kind], 0) << kinds[kind];  // the save makes calls of every kind
      for (int nth = 1; nth <= counts[kind]; ++nth) {
        if (!FaultPointTaken(nth, counts[kind])) continue;
        SCOPED_TRACE(std::string(kinds[kind]) + " #" + std::to_string(nth));
        Restore(folder, start);
        FaultArm(dir.c_str(), kind, nth);
        const TOutcome r = Attempt(save);
        const bool fired = FaultFired();
        FaultDisarm();
        if (r.ok) {
          EXPECT_EQ(Contents(folder), saved);  // the whole save is in
        } else {
          ++failures;
          EXPECT_TRUE(fired);
          EXPECT_NE(r.message.find("不能写入"), std::string::npos) << r.message;
          // A write fails as on a full disk: the message says so.
          if (kind == kFaultWrite) {
            EXPECT_NE(r.message.find(GbkToUtf8(SystemReason(ENOSPC))), std::string::npos) << r.message;
          }
          EXPECT_EQ(Snapshot(folder), start);  // nothing of it is, nor a temporary
        }
        EXPECT_TRUE(fs::is_empty(dir / "tmp"));
      }
    }
    EXPECT_GT(failures, 0);
  }

};

// ---------------------------------------------------------------- faults

TEST_F(TableCommit, ParadoxSaveOfTwoTablesIsWholeOrNothingUnderEveryFault) {
  MakeParadox(folder + "/ORDERS.DB", {{"NO", pxfAlpha, 10}, {"QTY", pxfLong, 4}, {"NOTE", pxfMemoBLOb, 11}});
  MakeParadox(folder + "/ITEMS.DB", {{"NO", pxfAlpha, 10}, {"CODE", pxfAlpha, 10}, {"PRICE", pxfNumber, 8}});
  Exec(folder, "INSERT INTO ORDERS VALUES ('A1', 1, 'old note that is longer than the leader');"
               "INSERT INTO ITEMS VALUES ('A1', 'X', 1.5)");
  const TSnapshot start = Snapshot(folder);
  ASSERT_EQ(start.size(), 3u);  // the two tables and the blob file
  EachFaultInTurn(start, [&] {
    TDatabase db(folder);
    db.StartTransaction();
    db.ExecSQL(G("UPDATE ORDERS SET QTY = 2, NOTE = '新的备注，长过字段里的前导部分' WHERE NO = 'A1';"
                 "INSERT INTO ITEMS VALUES ('A1', 'Y', 2.25)"));
    db.Commit();
  });
}

TEST_F(TableCommit, SinglePostOfADbaseTableWithMemoIsInOrRaises) {
  MakeDbaseTable(folder, "cards.dbf", {Def("NAME", ftString, 10), Def("QTY", ftInteger), Def("NOTE", ftMemo)});
  Exec(folder, "INSERT INTO cards VALUES ('a', 1, 'first')");
  const TSnapshot start = Snapshot(folder);
  ASSERT_EQ(start.size(), 2u);  // the table and its memo file
  EachFaultInTurn(start, [&] {
    TTable t;
    t.DatabaseName = folder;
    t.TableName = "cards";
    t.Open();
    t.Edit();
    t.FieldByName("QTY")->SetAsInteger(5);
    t.FieldByName("NOTE")->SetAsString(G("改过的备注"));
    t.Post();
  });
}

TEST_F(TableCommit, SaveAcrossADbaseAndAParadoxTableIsWholeOrNothingUnderEveryFault) {
  MakeDbaseTable(folder, "main.dbf", {Def("NO", ftString, 10), Def("TOTAL", ftInteger)});
  MakeParadox(folder + "/LINES.DB", {{"NO", pxfAlpha, 10}, {"QTY", pxfLong, 4}});
  Exec(folder, "INSERT INTO main VALUES ('B1', 3); INSERT INTO LINES VALUES ('B1', 3)");
  const TSnapshot start = Snapshot(folder);
  EachFaultInTurn(start, [&] {
    TDatabase db(folder);
    db.StartTransaction();
    db.ExecSQL("UPDATE main SET TOTAL = 7; INSERT INTO LINES VALUES ('B1', 4)");
    db.Commit();
  });
}

// ---------------------------------------------------------------- two programs

TEST_F(TableCommit, TwoProgramsWritingTheSameTablesLoseNoRecord) {
  MakeDbaseTable(folder, "LOG.dbf", {Def("WHO", ftString, 10), Def("ROUND", ftInteger)});
  MakeParadox(folder + "/LOG.DB", {{"WHO", pxfAlpha, 10}, {"ROUND", pxfLong, 4}});
  Exec(folder, "INSERT INTO \"LOG.dbf\" VALUES ('C1', 0); INSERT INTO \"LOG.dbf\" VALUES ('C2', 0);"
               "INSERT INTO \"LOG.DB\" VALUES ('C1', 0); INSERT INTO \"LOG.DB\" VALUES ('C2', 0)");
  const int rounds = 40;
  std::vector<int> pids;
  for (const char* id : {"1", "2"})
    pids.push_back(RunProgram({QUILLO_TABLE_WRITER, "rounds", folder, id, std::to_string(rounds)}, -1,
                              (dir / ("out" + std::string(id))).string()));
  for (int pid : pids) ASSERT_EQ(Wait(pid), 0);

  size_t expected[2] = {2, 2};  // records per table (dbf, db): the counters, then every append reported done
  for (const char* id : {"1", "2"}) {
    SCOPED_TRACE(std::string("process ") + id);
    std::ifstream out(dir / ("out" + std::string(id)));
    int round = 0, lastCounter = 0, lines = 0, done = 0;
    std::string table, result;
    while (out >> round >> table >> result) {
      ++lines;
      const bool ok = result == "ok";
      done += ok;
      const std::string where = " WHERE WHO = '" + std::string(id) + "' AND ROUND = " + std::to_string(round);
      const std::string found = ok ? "1" : "0";
      if (table != "db") {
        EXPECT_EQ(Rows(folder, "SELECT COUNT(*) FROM \"LOG.dbf\"" + where), (TRows{{found}})) << round;
      }
      if (table != "dbf") {
        EXPECT_EQ(Rows(folder, "SELECT COUNT(*) FROM \"LOG.DB\"" + where), (TRows{{found}})) << round;
      }
      if (ok && table != "db") ++expected[0];
      if (ok && table != "dbf") ++expected[1];
      if (ok && table == "both") lastCounter = round;
    }
    EXPECT_EQ(lines, rounds / 2 * 3);
    EXPECT_GT(done, 0);
    const std::string counter = " WHERE WHO = 'C" + std::string(id) + "'";
    EXPECT_EQ(Rows(folder, "SELECT ROUND FROM \"LOG.dbf\"" + counter), (TRows{{std::to_string(lastCounter)}}));
    EXPECT_EQ(Rows(folder, "SELECT ROUND FROM \"LOG.DB\"" + counter), (TRows{{std::to_string(lastCounter)}}));
  }
  EXPECT_EQ(Rows(folder, "SELECT COUNT(*) FROM \"LOG.dbf\""), (TRows{{std::to_string(expected[0])}}));
  EXPECT_EQ(Rows(folder, "SELECT COUNT(*) FROM \"LOG.DB\""), (TRows{{std::to_string(expected[1])}}));
}

TEST_F(TableCommit, ATableAnotherProgramHoldsIsWaitedForThenRefused) {
  MakeDbaseTable(folder, "t.dbf", {Def("QTY", ftInteger)});
  MakeParadox(folder + "/P.DB", {{"QTY", pxfLong, 4}});
  Exec(folder, "INSERT INTO t VALUES (1); INSERT INTO P VALUES (1)");
  SetTableLockTimeout(300);
  for (const char* file : {"t.dbf", "P.DB"}) {
    SCOPED_TRACE(file);
    const std::string table = fs::path(file).stem().string();
    const TSnapshot before = Snapshot(folder);
    // Another program's lock: a descriptor of its own holds it.
    const int other = ::open((folder + "/" + file).c_str(), O_RDONLY);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    const TOutcome write = Attempt([&] { Exec(folder, "UPDATE " + table + " SET QTY = 2"); });
    const TOutcome read = Attempt([&] { Rows(folder, "SELECT QTY FROM " + table); });
    EXPECT_FALSE(write.ok);
    EXPECT_NE(write.message.find("表正被其他程序使用"), std::string::npos) << write.message;
    EXPECT_FALSE(read.ok);  // a set of tables half written is never read
    EXPECT_EQ(Snapshot(folder), before);
    // A reader's lock lets others read, not write.
    ASSERT_EQ(flock(other, LOCK_SH), 0);
    EXPECT_EQ(Rows(folder, "SELECT QTY FROM " + table), (TRows{{"1"}}));
    EXPECT_FALSE(Attempt([&] { Exec(folder, "UPDATE " + table + " SET QTY = 2"); }).ok);
    ::close(other);
    Exec(folder, "UPDATE " + table + " SET QTY = 2");
    EXPECT_EQ(Rows(folder, "SELECT QTY FROM " + table), (TRows{{"2"}}));
  }
}

// ---------------------------------------------------------------- what the old file was

struct TFormat {
  const char* file;
  std::function<void(const std::string& folder)> make;  // makes the table with one record QTY = 1
};

std::vector<TFormat> Formats() {
  return {
      {"T.dbf",
       [](const std::string& folder) {
         MakeDbaseTable(folder, "T.dbf", {Def("NAME", ftString, 10), Def("QTY", ftInteger)});
         Exec(folder, "INSERT INTO T VALUES ('a', 1)");
       }},
      {"T.DB",
       [](const std::string& folder) {
         MakeParadox(folder + "/T.DB", {{"NAME", pxfAlpha, 10}, {"QTY", pxfLong, 4}});
         Exec(folder, "INSERT INTO T VALUES ('a', 1)");
       }},
  };
}

TEST_F(TableCommit, EditThroughASymbolicLinkLandsInItsTarget) {
  for (const TFormat& f : Formats()) {
    SCOPED_TRACE(f.file);
    const fs::path real = dir / "real";
    fs::remove_all(real);
    fs::create_directories(real);
    f.make(real.string());
    fs::remove(dir / "tables" / f.file);
    fs::create_symlink(fs::path("..") / "real" / f.file, dir / "tables" / f.file);
    Exec(folder, "UPDATE T SET QTY = 2");
    EXPECT_TRUE(fs::is_symlink(dir / "tables" / f.file));
    EXPECT_EQ(Rows(real.string(), "SELECT QTY FROM T"), (TRows{{"2"}}));
    EXPECT_EQ(Rows(folder, "SELECT QTY FROM T"), (TRows{{"2"}}));
    EXPECT_EQ(Snapshot(real).size(), 1u);  // no temporary left beside the target
  }
}

TEST_F(TableCommit, EditOfATableWithASecondHardLinkReachesBothNames) {
  for (const TFormat& f : Formats()) {
    SCOPED_TRACE(f.file);
    fs::remove_all(dir / "tables");
    fs::create_directories(dir / "tables");
    f.make(folder);
    const fs::path other = dir / "other";
    fs::remove_all(other);
    fs::create_directories(other);
    fs::create_hard_link(dir / "tables" / f.file, other / f.file);
    struct stat before {};
    ASSERT_EQ(stat((other / f.file).c_str(), &before), 0);
    Exec(folder, "UPDATE T SET QTY = 2");
    EXPECT_EQ(Rows(other.string(), "SELECT QTY FROM T"), (TRows{{"2"}}));
    struct stat after {};
    ASSERT_EQ(stat((dir / "tables" / f.file).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(Snapshot(folder).size(), 1u);
  }
}

TEST_F(TableCommit, TableOfAnotherOwnerKeepsOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs the superuser";
  for (const TFormat& f : Formats()) {
    SCOPED_TRACE(f.file);
    fs::remove_all(dir / "tables");
    fs::create_directories(dir / "tables");
    f.make(folder);
    const std::string path = folder + "/" + f.file;
    ASSERT_EQ(chown(path.c_str(), 12345, 23456), 0);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    Exec(folder, "UPDATE T SET QTY = 2");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 12345u);
    EXPECT_EQ(st.st_gid, 23456u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Rows(folder, "SELECT QTY FROM T"), (TRows{{"2"}}));
  }
}

// A table made anew in place of one (an export replacing a table) is the
// file the link names, with that file's mode (and owner, for the superuser).
TEST_F(TableCommit, TableMadeAnewKeepsTheLinkOwnerAndMode) {
  const fs::path real = dir / "real";
  fs::create_directories(real);
  MakeDbaseTable(real.string(), "T.dbf", {Def("QTY", ftInteger)});
  const std::string path = (real / "T.dbf").string();
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(path.c_str(), 12345, 23456), 0);
  }
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  fs::create_symlink(fs::path("..") / "real" / "T.dbf", dir / "tables" / "T.dbf");
  TTable t;
  t.DatabaseName = folder;
  t.TableName = "T.dbf";
  t.FieldDefs.Add(Def("NAME", ftString, 8));
  t.CreateTableFilled([](TTable& table) {
    table.Append();
    table.FieldByName("NAME")->SetAsString("new");
    table.Post();
  });
  EXPECT_TRUE(fs::is_symlink(dir / "tables" / "T.dbf"));
  EXPECT_EQ(Rows(real.string(), "SELECT NAME FROM T"), (TRows{{"new"}}));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 12345u);
  }
  EXPECT_EQ(Snapshot(real).size(), 1u);
  EXPECT_EQ(Snapshot(dir / "tables").size(), 1u);  // the link alone: nothing was left beside it
}

// Writers who are not the superuser: a table in a folder they cannot write,
// and a table of another owner that they may write but not give away (both
// written in place). Run as the user nobody in a folder of /tmp it can reach.
TEST_F(TableCommit, WritableTableInAFolderTheWriterCannotWriteIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "running a writer as another user needs the superuser";
  const int nobody = 65534;
  if (const std::string closed = ClosedTo(nobody, {QUILLO_TABLE_WRITER}); !closed.empty())
    GTEST_SKIP() << ClosedMessage(nobody, closed);
  char pattern[] = "/tmp/quillo-tc-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path base = pattern;
  chmod(base.c_str(), 0755);
  struct TCase {
    const char* what;
    mode_t folderMode;
    uid_t owner;
  } cases[] = {
      {"read-only folder", 0555, 0},
      {"another owner, writable folder", 0777, 12345},
  };
  for (const TFormat& f : Formats()) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(f.file) + ", " + c.what);
      const fs::path tables = base / "tables";
      fs::remove_all(tables);
      fs::create_directories(tables);
      f.make(tables.string());
      const std::string path = (tables / f.file).string();
      ASSERT_EQ(chown(path.c_str(), c.owner, static_cast<gid_t>(nobody)), 0);
      ASSERT_EQ(chmod(path.c_str(), 0666), 0);
      ASSERT_EQ(chmod(tables.c_str(), c.folderMode), 0);
      struct stat before {};
      ASSERT_EQ(stat(path.c_str(), &before), 0);
      setenv("TMPDIR", "/tmp", 1);
      EXPECT_EQ(Wait(RunProgram({QUILLO_TABLE_WRITER, "sql", tables.string(), "UPDATE T SET QTY = 2"}, nobody)), 0);
      setenv("TMPDIR", (dir / "tmp").c_str(), 1);
      struct stat after {};
      ASSERT_EQ(stat(path.c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_uid, c.owner);
      EXPECT_EQ(after.st_mode & 07777, 0666u);
      EXPECT_EQ(Rows(tables.string(), "SELECT QTY FROM T"), (TRows{{"2"}}));
      EXPECT_EQ(Snapshot(tables).size(), 1u);
      chmod(tables.c_str(), 0755);
    }
  }
  fs::remove_all(base);
}

// ---------------------------------------------------------------- temporaries

TEST_F(TableCommit, TemporariesOfDeadProcessesAreRemovedByTheNextWrite) {
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  Wait(dead);
  for (const TFormat& f : Formats()) {
    SCOPED_TRACE(f.file);
    fs::remove_all(dir / "tables");
    fs::create_directories(dir / "tables");
    f.make(folder);
    const std::string stale = "." + std::string(f.file) + ".~tmp" + std::to_string(dead) + ".a1B2c3";
    // A save in progress: its writer holds the temporary's lock (here), whatever the number in its name.
    std::string running;
    const TFd held = CreateLockedTemporary(AT_FDCWD, (dir / "tables" / f.file).string(), true, 0600, &running);
    ASSERT_TRUE(held.Valid());
    running = fs::path(running).filename().string();
    // The copy of a table being made anew (an export) carries a table's extension.
    const std::string staleCopy = "." + std::string(f.file) + ".~tmp" + std::to_string(dead) + ".000007.dbf";
    std::ofstream(dir / "tables" / stale) << "left by a killed commit";
    std::ofstream(dir / "tables" / staleCopy) << "left by a killed export";
    const std::string reused = "." + std::string(f.file) + ".~tmp" + std::to_string(getppid()) + ".g7H8i9";
    std::ofstream(dir / "tables" / reused) << "left by a dead commit whose number runs again";
    Exec(folder, "UPDATE T SET QTY = 2");
    EXPECT_FALSE(fs::exists(dir / "tables" / reused));
    EXPECT_FALSE(fs::exists(dir / "tables" / stale));
    EXPECT_FALSE(fs::exists(dir / "tables" / staleCopy));
    EXPECT_TRUE(fs::exists(dir / "tables" / running));
  }
}

}  // namespace
