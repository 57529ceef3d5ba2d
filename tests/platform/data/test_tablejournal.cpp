// Folder tables whole after a kill or a failed statement: a writer of a
// table written in place (a second hard link, or another owner's table of
// mode 0666) killed at each of its writes and syncs, and half-way through a
// write, leaves the old table whole for the next to open it (in the program
// and in shapelib / pxlib), and the next commit is in whole; a statement
// that fails inside a transaction changes nothing, in dBASE, Paradox and
// SQLite tables alike.
#include <gtest/gtest.h>
extern "C" {
#include <paradox.h>
}
#include <shapefil.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/base/stream.h"
#include "tabletesting.h"

using namespace quillo;
using namespace quillo::testing_tables;

namespace {

constexpr int kNobody = 65534;  // the other user the writer or reader runs as

class TableJournal : public TTableFolderTest {
 protected:
  std::vector<std::string> Injected(const std::vector<std::string>& more) const {
    std::vector<std::string> env = InjectedEnvironment(folder, more);
    env.push_back("TMPDIR=/tmp");
    return env;
  }
};


TRecords Numbered(int n, long add) {
  TRecords out;
  for (int i = 1; i <= n; ++i) out.emplace_back("r" + std::to_string(i), i + add);
  return out;
}

TRecords AsRecords(const TRows& rows) {
  TRecords out;
  for (const auto& r : rows) out.emplace_back(r.at(0), std::stol(r.at(1)));
  return out;
}

// ---------------------------------------------------------------- killed writers

TEST_F(TableJournal, WriterOfATableWrittenInPlaceKilledAnywhereLeavesTheOldTableWhole) {
  const int kRows = 1000;  // a few pages: the write of the changed records is one large pwrite
  const struct {
    const char* file;
    bool paradox;
    bool memo;  // with the memo field NOTE, which the update changes on its first 20 records
  } formats[] = {{"T.dbf", false, false}, {"T.DB", true, false}, {"T.dbf", false, true}};
  // Where the writer dies: the nth call of a kind, cut there, or half-way through it.
  struct TDeath {
    const char* kind;
    bool torn;
  };
  const std::vector<TDeath> every = {{"write", false}, {"write", true}, {"sync", false}}, torn = {{"write", true}};
  // Why the table is written in place; the deaths tried (the calls are the
  // same in both: the second only tears the writes).
  const struct {
    const char* what;
    bool otherOwner;  // another owner's table of mode 0666, the writer the user nobody; else a second hard link
    const std::vector<TDeath>& deaths;
  } placings[] = {{"second hard link", false, every}, {"another owner, mode 0666", true, torn}};
  // The writer as nobody must reach its program and the fault injector.
  const std::string closed = ClosedTo(kNobody, {QUILLO_TABLE_WRITER, QUILLO_FAULT_LIBRARY});
  const TRecords before = Numbered(kRows, 0), after = Numbered(kRows, 1000000);
  // The memos there are (the first 20 records').
  auto notes = [&] { return Rows(folder, "SELECT NOTE FROM T WHERE NOTE IS NOT NULL"); };
  TRows notesBefore, notesAfter;
  for (int i = 1; i <= 20; ++i) {
    notesBefore.push_back({"old note " + std::to_string(i)});
    notesAfter.push_back({"new note " + std::to_string(i + 1000000)});
  }

  for (const auto& f : formats) {
    for (const auto& p : placings) {
      SCOPED_TRACE(std::string(f.file) + (f.memo ? " with memos" : "") + ", " + p.what);
      if (f.memo && !p.otherOwner) continue;  // the memo file then goes by rename
      const std::string update = std::string("UPDATE T SET QTY = QTY + 1000000") +
                                 (f.memo ? ", NOTE = CASE WHEN QTY <= 20 THEN 'new note ' || (QTY + 1000000) END" : "");
      const size_t files = f.memo ? 2 : 1;
      if (p.otherOwner && geteuid() != 0) {
        std::printf("skipped: %s needs the superuser\n", p.what);
        continue;
      }
      if (p.otherOwner && !closed.empty()) continue;  // skipped once the others ran
      fs::remove_all(dir / "tables");
      fs::remove_all(dir / "other");
      fs::create_directories(dir / "tables");
      fs::create_directories(dir / "other");
      const std::string table = folder + "/" + f.file;
      if (f.paradox) MakeParadox(table, {{"NAME", pxfAlpha, 10}, {"QTY", pxfLong, 4}});
      else if (f.memo)
        MakeDbaseTable(folder, f.file, {Def("NAME", ftString, 10), Def("QTY", ftInteger), Def("NOTE", ftMemo)});
      else MakeDbaseTable(folder, f.file, {Def("NAME", ftString, 10), Def("QTY", ftInteger)});
      Exec(folder, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " +
                       std::to_string(kRows) + ") INSERT INTO T (NAME, QTY) SELECT 'r' || x, x FROM c");
      if (f.memo) Exec(folder, "UPDATE T SET NOTE = 'old note ' || QTY WHERE QTY <= 20");
      ASSERT_EQ(Snapshot(folder).size(), files);
      int uid = -1;
      if (p.otherOwner) {
        uid = kNobody;
        for (fs::path up = dir; up != up.parent_path() && up.string().size() > 5; up = up.parent_path())
          chmod(up.c_str(), 0755);
        ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
        for (const auto& e : fs::directory_iterator(folder)) {
          ASSERT_EQ(chown(e.path().c_str(), 12345, 12345), 0);
          ASSERT_EQ(chmod(e.path().c_str(), 0666), 0);
        }
      } else {
        fs::create_hard_link(table, dir / "other" / f.file);
      }
      const std::string old = LoadFile(table);
      const TSnapshot oldFiles = Snapshot(folder);
      struct stat st0 {};
      ASSERT_EQ(stat(table.c_str(), &st0), 0);
      ASSERT_EQ(LibraryRecords(table, f.paradox), before);

      for (const TDeath& d : p.deaths) {
        bool survived = false, tornSeen = false;
        int killed = 0;
        for (int nth = 1; nth <= 12 && !survived; ++nth) {
          SCOPED_TRACE(std::string(d.kind) + (d.torn ? " torn" : "") + " #" + std::to_string(nth));
          std::vector<std::string> env = {std::string("QUILLO_FAULT_KIND=") + d.kind,
                                          "QUILLO_FAULT_NTH=" + std::to_string(nth), "QUILLO_FAULT_KILL=1"};
          if (d.torn) env.push_back("QUILLO_FAULT_TORN=1");
          const int status = Wait(RunProgram({QUILLO_TABLE_WRITER, "sql", folder, update}, uid, "", Injected(env)));
          survived = status == 0;
          if (!survived) {
            ASSERT_EQ(status, -1) << "the writer failed instead of dying";
            ++killed;
          }
          const std::string left = LoadFile(table);
          if (left != old && left.size() == old.size() && !survived) tornSeen = true;
          // The next to open it, in this other process: the old table
          // whole (a write killed) or the new one (killed once all was in).
          const TRecords shown = AsRecords(Rows(folder, "SELECT NAME, QTY FROM T"));
          if (survived || shown != before) {
            EXPECT_EQ(shown, after);
            EXPECT_TRUE(survived || std::string(d.kind) == "sync") << "a write killed must leave the old table";
            if (f.memo) {
              EXPECT_EQ(notes(), notesAfter);
            }
          } else {
            EXPECT_TRUE(LoadFile(table) == old) << "not rolled back byte for byte";
            if (f.memo) {
              EXPECT_EQ(notes(), notesBefore);
            }
          }
          EXPECT_EQ(LibraryRecords(table, f.paradox), shown);
          EXPECT_EQ(Snapshot(folder).size(), files) << "a journal or temporary left beside the table";
          struct stat st {};
          ASSERT_EQ(stat(table.c_str(), &st), 0);
          EXPECT_EQ(st.st_ino, st0.st_ino);  // written in place
          EXPECT_EQ(st.st_uid, st0.st_uid);
          EXPECT_EQ(st.st_mode & 07777, st0.st_mode & 07777);

          // A second commit (here by the superuser, who gives another
          // owner's table back by rename): the new table, for the program
          // and the library.
          if (shown == before) {
            Exec(folder, update);
            EXPECT_EQ(AsRecords(Rows(folder, "SELECT NAME, QTY FROM T")), after);
            EXPECT_EQ(LibraryRecords(table, f.paradox), after);
            if (f.memo) {
              EXPECT_EQ(notes(), notesAfter);
            }
          }
          for (const auto& [name, bytes] : oldFiles)  // in place, as they were
            std::ofstream(dir / "tables" / name, std::ios::binary | std::ios::trunc) << bytes;
          ASSERT_EQ(stat(table.c_str(), &st0), 0);
        }
        std::printf("%s%s, %s: killed at %d %s calls%s\n", f.file, f.memo ? " with memos" : "", p.what, killed, d.kind,
                    d.torn ? ", torn" : "");
        EXPECT_TRUE(survived) << "the writer was killed at every call tried";
        EXPECT_GE(killed, 2) << d.kind;  // the journal's calls and the table's
        if (d.torn) {
          EXPECT_TRUE(tornSeen) << "no write was cut in the table itself";
        }
      }
    }
  }
  if (!closed.empty() && geteuid() == 0) GTEST_SKIP() << "another owner's table: " << ClosedMessage(kNobody, closed);
}

// A reader that may not put the old bytes back (the user nobody, the table
// and its folder the superuser's) refuses to read rather than show the torn
// table, and leaves the journal; the next who may rolls it back.
TEST_F(TableJournal, ReaderWhoCannotRollBackRefusesAndLeavesTheJournal) {
  if (geteuid() != 0) GTEST_SKIP() << "reading as another user needs the superuser";
  if (const std::string closed = ClosedTo(kNobody, {QUILLO_TABLE_WRITER}); !closed.empty())
    GTEST_SKIP() << ClosedMessage(kNobody, closed);
  for (fs::path up = dir; up != up.parent_path() && up.string().size() > 5; up = up.parent_path())
    chmod(up.c_str(), 0755);
  const std::string table = folder + "/T.dbf";
  MakeDbaseTable(folder, "T.dbf", {Def("NAME", ftString, 10), Def("QTY", ftInteger)});
  Exec(folder, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000) "
               "INSERT INTO T (NAME, QTY) SELECT 'r' || x, x FROM c");
  fs::create_directories(dir / "other");
  fs::create_hard_link(table, dir / "other" / "T.dbf");
  ASSERT_EQ(chmod(table.c_str(), 0644), 0);
  const std::string old = LoadFile(table);
  // Torn in its second write: the table's own.
  ASSERT_EQ(Wait(RunProgram({QUILLO_TABLE_WRITER, "sql", folder, "UPDATE T SET QTY = QTY + 1000000"}, -1, "",
                            Injected({"QUILLO_FAULT_KIND=write", "QUILLO_FAULT_NTH=2", "QUILLO_FAULT_KILL=1",
                                      "QUILLO_FAULT_TORN=1"}))),
            -1);
  const std::string torn = LoadFile(table);
  ASSERT_NE(torn, old);
  ASSERT_EQ(Snapshot(folder).size(), 2u);  // the table and its journal

  EXPECT_EQ(Wait(RunProgram({QUILLO_TABLE_WRITER, "sql", folder, "SELECT * FROM T"}, kNobody)), 1);
  EXPECT_TRUE(LoadFile(table) == torn);
  EXPECT_EQ(Snapshot(folder).size(), 2u);

  EXPECT_EQ(AsRecords(Rows(folder, "SELECT NAME, QTY FROM T")), Numbered(1000, 0));
  EXPECT_TRUE(LoadFile(table) == old);
  EXPECT_EQ(Snapshot(folder).size(), 1u);
}

// ---------------------------------------------------------------- failed statements

// The table T (NAME, QTY) with a b c holding 1, 2 and 10^9 in each kind of
// database; QTY * 1000 overflows the field (or breaks its check) on c.
struct TKind {
  const char* what;
  std::function<std::string(const fs::path& dir)> make;  // the database name
  const char* message;                                   // why the update fails
  bool paradox;
  const char* file;  // the table file ("" for SQLite)
};

std::vector<TKind> Kinds() {
  auto fill = [](const std::string& db) {
    Exec(db, "INSERT INTO T (NAME, QTY) VALUES ('a', 1), ('b', 2), ('c', 1000000000)");
  };
  return {
      {"dBASE",
       [fill](const fs::path& dir) {
         MakeDbaseTable((dir / "tables").string(), "T.dbf", {Def("NAME", ftString, 10), Def("QTY", ftInteger)});
         fill((dir / "tables").string());
         return (dir / "tables").string();
       },
       "数值超出字段宽度：1000000000000", false, "T.dbf"},
      {"Paradox",
       [fill](const fs::path& dir) {
         MakeParadox((dir / "tables" / "T.DB").string(), {{"NAME", pxfAlpha, 10}, {"QTY", pxfLong, 4}});
         fill((dir / "tables").string());
         return (dir / "tables").string();
       },
       "不是这个字段能存的整数", true, "T.DB"},
      {"SQLite",
       [fill](const fs::path& dir) {
         const std::string db = (dir / "t.db").string();
         TDatabase::CreateDatabaseFile(db);
         Exec(db, "CREATE TABLE T (NAME VARCHAR(10), QTY INTEGER CHECK (QTY < 1000000000000))");
         fill(db);
         return db;
       },
       "CHECK constraint failed", false, ""},
  };
}

class FailedStatement : public TableJournal {
 protected:
  // The kind's table made anew; its database's name.
  std::string Fresh(const TKind& k) {
    fs::remove_all(dir / "tables");
    fs::create_directories(dir / "tables");
    fs::remove(dir / "t.db");
    return k.make(dir);
  }
};

TEST_F(FailedStatement, InsideATransactionChangesNothingAndTheOthersAreCommitted) {
  for (const TKind& k : Kinds()) {
    SCOPED_TRACE(k.what);
    const std::string name = Fresh(k);
    TDatabase db(G(name));
    db.StartTransaction();
    db.ExecSQL(G("UPDATE T SET NAME = 'a2' WHERE NAME = 'a'"));  // succeeds: kept
    const TOutcome failed = Attempt([&] { db.ExecSQL(G("UPDATE T SET QTY = QTY * 1000")); });
    EXPECT_FALSE(failed.ok);
    EXPECT_NE(failed.message.find(k.message), std::string::npos) << failed.message;
    db.ExecSQL(G("INSERT INTO T (NAME, QTY) VALUES ('d', 4)"));  // succeeds after it: kept
    db.Commit();
    const TRecords expected = {{"a2", 1}, {"b", 2}, {"c", 1000000000}, {"d", 4}};
    EXPECT_EQ(AsRecords(Rows(name, "SELECT NAME, QTY FROM T")), expected);
    if (*k.file) {
      EXPECT_EQ(LibraryRecords((dir / "tables" / k.file).string(), k.paradox), expected);
    }
  }
}

// The issue's own case: the failing statement is the transaction's first
// (the table joins the transaction inside it); the commit writes nothing.
TEST_F(FailedStatement, FirstOfATransactionLeavesNothingToCommit) {
  for (const TKind& k : Kinds()) {
    SCOPED_TRACE(k.what);
    const std::string name = Fresh(k);
    const std::string file = *k.file ? (dir / "tables" / k.file).string() : "";
    const std::string bytes = *k.file ? LoadFile(file) : "";
    TDatabase db(G(name));
    db.StartTransaction();
    EXPECT_FALSE(Attempt([&] { db.ExecSQL(G("UPDATE T SET QTY = QTY * 1000")); }).ok);
    db.Commit();
    EXPECT_EQ(AsRecords(Rows(name, "SELECT NAME, QTY FROM T")), (TRecords{{"a", 1}, {"b", 2}, {"c", 1000000000}}));
    if (*k.file) {
      EXPECT_TRUE(LoadFile(file) == bytes) << "the table file was written";
    }
  }
}

}  // namespace
