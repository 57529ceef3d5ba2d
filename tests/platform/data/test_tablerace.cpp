// Folder tables written by several programs at once: an edit or delete
// reaches the record that was read even when another program deleted an
// earlier one in between, or is refused; 16 programs mixing appends, edits
// and deletes, some killed, leave exactly what they reported done, also
// where the file system refuses flock (the injector preloaded into them);
// with no lock at all every write is refused; a commit killed between its
// renames leaves nothing that later commits trip over.
#include <gtest/gtest.h>
extern "C" {
#include <paradox.h>
}
#include <shapefil.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "mixedwriter.h"
#include "platform/base/stream.h"
#include "tabletesting.h"

using namespace quillo;
using namespace quillo::testing_tables;

namespace {

class TableRace : public TTableFolderTest {
 protected:
  void Fresh() {
    fs::remove_all(dir / "tables");
    fs::create_directories(dir / "tables");
  }
  // The injector preloaded, armed on the tables' folder, with more settings.
  std::vector<std::string> Injected(const std::vector<std::string>& more) const {
    return InjectedEnvironment(folder, more);
  }
};

// The two formats, each made with records K = 1..4 (WHO 'x', VAL 'v<K>').
struct TFormat {
  const char* table;
  bool memo;  // the table has the memo field NOTE
  std::function<void(const std::string& folder)> make;
};

std::vector<TFormat> Formats() {
  return {
      {"LOG.DB", false,
       [](const std::string& folder) {
         MakeParadox(folder + "/LOG.DB", {{"WHO", pxfAlpha, 10}, {"K", pxfLong, 4}, {"VAL", pxfAlpha, 20}});
       }},
      {"LOG.dbf", true,
       [](const std::string& folder) {
         MakeDbaseTable(folder, "LOG.dbf",
                        {Def("WHO", ftString, 10), Def("K", ftInteger), Def("VAL", ftString, 20), Def("NOTE", ftMemo)});
       }},
  };
}

void Fill(const std::string& folder, const char* table) {
  for (int k = 1; k <= 4; ++k)
    Exec(folder, "INSERT INTO \"" + std::string(table) + "\" (WHO, K, VAL) VALUES ('x', " + std::to_string(k) +
                     ", 'v" + std::to_string(k) + "')");
}

// ---------------------------------------------------------------- edit after another's delete

TEST_F(TableRace, EditOrDeleteAfterAnotherProgramsWriteReachesTheRecordReadOrIsRefused) {
  struct TCase {
    const char* what;
    const char* other;  // what the other program runs between reading and posting ("%" = the table)
    bool edit;          // the edit of K = 3 (else its delete)
    bool refused;
    TRows after;        // K, VAL
  } cases[] = {
      {"an earlier record deleted, then the edit", "DELETE FROM % WHERE K = 2", true, false,
       {{"1", "v1"}, {"3", "EDITED"}, {"4", "v4"}}},
      {"an earlier record deleted, then the delete", "DELETE FROM % WHERE K = 2", false, false, {{"1", "v1"}, {"4", "v4"}}},
      {"the record itself deleted", "DELETE FROM % WHERE K = 3", true, true, {{"1", "v1"}, {"2", "v2"}, {"4", "v4"}}},
      {"the record itself changed", "UPDATE % SET VAL = 'OTHER' WHERE K = 3", true, true,
       {{"1", "v1"}, {"2", "v2"}, {"3", "OTHER"}, {"4", "v4"}}},
      {"the record itself changed, then the delete", "UPDATE % SET VAL = 'OTHER' WHERE K = 3", false, true,
       {{"1", "v1"}, {"2", "v2"}, {"3", "OTHER"}, {"4", "v4"}}},
      {"a record after it deleted", "DELETE FROM % WHERE K = 4", true, false, {{"1", "v1"}, {"2", "v2"}, {"3", "EDITED"}}},
  };
  for (const TFormat& f : Formats()) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(f.table) + ": " + c.what);
      Fresh();
      f.make(folder);
      Fill(folder, f.table);
      std::string other = c.other;
      other.replace(other.find('%'), 1, "\"" + std::string(f.table) + "\"");
      TTable t;
      t.DatabaseName = folder;
      t.TableName = f.table;
      t.Open();
      for (t.First(); !t.Eof() && t.FieldByName("K")->AsInteger() != 3; t.Next()) {
      }
      ASSERT_FALSE(t.Eof());
      // The seam: the other program's write runs to its end after the record
      // was read and before it is posted or deleted.
      int status = -2;
      const auto runOther = [&](TDataSet*) { status = Wait(RunProgram({QUILLO_TABLE_WRITER, "sql", folder, other})); };
      const TOutcome r = Attempt([&] {
        if (c.edit) {
          t.BeforePost = runOther;
          t.Edit();
          t.FieldByName("VAL")->SetAsString("EDITED");
          t.Post();
        } else {
          t.BeforeDelete = runOther;
          t.Delete();
        }
      });
      EXPECT_EQ(status, 0);
      EXPECT_EQ(r.ok, !c.refused) << r.message;
      if (c.refused) {
        EXPECT_NE(r.message.find("记录已被修改或删除"), std::string::npos) << r.message;
      }
      t.Close();
      EXPECT_EQ(Rows(folder, "SELECT K, VAL FROM \"" + std::string(f.table) + "\""), c.after);
    }
  }
}

// A posted value the table stores otherwise (trailing blanks cut) is shown
// as stored, so that the next edit of the record finds it.
TEST_F(TableRace, EditShowsTheRecordAsStoredAndTheNextEditFindsIt) {
  for (const TFormat& f : Formats()) {
    SCOPED_TRACE(f.table);
    Fresh();
    f.make(folder);
    Fill(folder, f.table);
    TTable t;
    t.DatabaseName = folder;
    t.TableName = f.table;
    t.Open();
    t.Next();
    t.Edit();
    t.FieldByName("VAL")->SetAsString("blanks   ");
    t.Post();
    const std::string shown = t.FieldByName("VAL")->AsString();
    EXPECT_EQ(Rows(folder, "SELECT VAL FROM \"" + std::string(f.table) + "\" WHERE K = 2"), (TRows{{shown}}));
    t.Edit();
    t.FieldByName("VAL")->SetAsString("second");
    const TOutcome again = Attempt([&] { t.Post(); });
    EXPECT_TRUE(again.ok) << again.message;
    EXPECT_EQ(Rows(folder, "SELECT K, VAL FROM \"" + std::string(f.table) + "\""),
              (TRows{{"1", "v1"}, {"2", "second"}, {"3", "v3"}, {"4", "v4"}}));
  }
}

// The same with the other program's write landing inside the post: the
// posting program's exclusive lock is held back (the injector) until the
// other's delete is in, whatever the post found before asking for it.
TEST_F(TableRace, DeleteLandingWhileAPostWaitsForItsLockMovesNoEditToAnotherRecord) {
  struct TCase {
    const char* what;
    int deleted;
    bool refused;
    TRows after;
  } cases[] = {
      {"an earlier record", 2, false, {{"1", "v1"}, {"3", "EDITED"}, {"4", "v4"}}},
      {"the record itself", 3, true, {{"1", "v1"}, {"2", "v2"}, {"4", "v4"}}},
  };
  for (const TFormat& f : Formats()) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(f.table) + ": " + c.what + " deleted");
      Fresh();
      f.make(folder);
      Fill(folder, f.table);
      const fs::path mark = dir / "held";
      const int pid = RunProgram({QUILLO_TABLE_WRITER, "edit", folder, f.table, "3", "EDITED"}, -1, "",
                                 Injected({"QUILLO_FAULT_HOLD=" + mark.string()}));
      for (int i = 0; i < 24000 && !fs::exists(mark); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ASSERT_TRUE(fs::exists(mark));
      Exec(folder, "DELETE FROM \"" + std::string(f.table) + "\" WHERE K = " + std::to_string(c.deleted));
      fs::remove(mark);
      EXPECT_EQ(Wait(pid), c.refused ? 1 : 0);
      EXPECT_EQ(Rows(folder, "SELECT K, VAL FROM \"" + std::string(f.table) + "\""), c.after);
    }
  }
}

// ---------------------------------------------------------------- 16 writers

// One writer's run as its output tells it: the records it should own after
// every operation reported done, and the one it was in when killed.
struct TRun {
  using TRecords = std::map<int, std::pair<std::string, std::string>>;  // K -> VAL, NOTE
  TRecords done;
  bool pending = false;
  TRecords withPending;  // done with the operation under way
  int ok = 0, failed = 0, lost = 0;
};

TRun ReadRun(const fs::path& out, bool memo) {
  TRun run;
  std::ifstream in(out);
  std::string line;
  char kind = 0;
  int k = 0;
  std::string val;
  unsigned length = 0;
  auto apply = [&](TRun::TRecords& records) {
    if (kind == 'D') records.erase(k);
    else records[k] = {val, memo ? NoteOf(val, length) : std::string()};
  };
  while (std::getline(in, line)) {
    if (line.rfind("try ", 0) == 0) {
      std::istringstream(line.substr(4)) >> kind >> k >> val >> length;
      run.pending = true;
      continue;
    }
    run.pending = false;
    if (line == "ok") {
      ++run.ok;
      apply(run.done);
    } else if (line == "lost") {
      ++run.lost;
    } else {
      ++run.failed;
    }
  }
  run.withPending = run.done;
  if (run.pending) apply(run.withPending);
  return run;
}

// Runs 16 mixed writers on the table (env added to theirs), kills up to
// `kills` of them in the middle of their runs, and checks that the table holds
// exactly what each reported done (the operation a killed one was in either
// done or not). Returns the number of kills that landed.
int SixteenWriters(const fs::path& dir, const std::string& folder, const TFormat& f,
                   const std::vector<std::string>& env, int kills, unsigned seed) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  constexpr int kWriters = 16, kOps = 20;
  std::mt19937 random(seed);
  std::vector<int> pids;
  for (int w = 0; w < kWriters; ++w)
    pids.push_back(RunProgram({QUILLO_TABLE_WRITER, "mixed", folder, f.table, "w" + std::to_string(w),
                               std::to_string(kOps), std::to_string(seed + static_cast<unsigned>(w))},
                              -1, (dir / ("out" + std::to_string(w))).string(), env));
  // Each writer to kill dies in the middle of its run: once it has begun its
  // operation number `at` (drawn from 3 to 12), after a random few
  // milliseconds more, it is stopped and its output read; only a writer that
  // stopped before its last result is killed, one that has ended by then (a
  // fast run, a slow killer) is let go on and counts as not killed, as does one
  // that ended before its moment. So the kills that land are known, whatever
  // the timing.
  struct TKill {
    int writer, at, delayMs;
    bool done = false, landed = false;
  };
  std::vector<TKill> killAt;
  for (int i = 0; i < kills; ++i)
    killAt.push_back({i * 3, 3 + static_cast<int>(random() % 10), static_cast<int>(random() % 5)});
  const auto lines = [&](int w) {  // operations begun, results written
    std::ifstream in(dir / ("out" + std::to_string(w)));
    std::string line;
    std::pair<int, int> n{0, 0};
    while (std::getline(in, line)) ++(line.rfind("try ", 0) == 0 ? n.first : n.second);
    return n;
  };
  std::map<int, int> statuses;  // writers reaped while being stopped
  for (size_t left = killAt.size(); left > 0;) {
    for (TKill& k : killAt) {
      if (k.done) continue;
      const pid_t pid = pids[static_cast<size_t>(k.writer)];
      if (lines(k.writer).first < k.at) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != pid) continue;  // still short of its moment
        statuses[k.writer] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;  // ended before it
        k.done = true;
        --left;
        continue;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(k.delayMs));
      ::kill(pid, SIGSTOP);
      int status = 0;  // stopped, or it had ended
      while (waitpid(pid, &status, WUNTRACED) < 0 && errno == EINTR) {
      }
      if (WIFSTOPPED(status)) {
        k.landed = lines(k.writer).second < kOps;
        ::kill(pid, k.landed ? SIGKILL : SIGCONT);
      } else {
        statuses[k.writer] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      k.done = true;
      --left;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  int total = 0, interrupted = 0, landed = 0;
  std::map<std::string, std::pair<TRun, bool>> runs;  // the run, and whether it was killed
  for (int w = 0; w < kWriters; ++w) {
    const int status = statuses.count(w) ? statuses[w] : Wait(pids[static_cast<size_t>(w)]);
    const bool killed =
        std::any_of(killAt.begin(), killAt.end(), [&](const TKill& k) { return k.writer == w && k.landed; });
    landed += killed;
    if (!killed) {
      EXPECT_EQ(status, 0) << "writer " << w;
    }
    runs["w" + std::to_string(w)] = {ReadRun(dir / ("out" + std::to_string(w)), f.memo), killed};
  }
  const std::string columns = f.memo ? "WHO, K, VAL, NOTE" : "WHO, K, VAL";
  const TRows rows = Rows(folder, "SELECT " + columns + " FROM \"" + std::string(f.table) + "\"");
  std::map<std::string, TRun::TRecords> found;
  size_t expected = 0;
  for (const auto& row : rows) {
    TRun::TRecords& mine = found[row[0]];
    EXPECT_EQ(mine.count(std::stoi(row[1])), 0u) << "a record twice: " << row[0] << " " << row[1];
    mine[std::stoi(row[1])] = {row[2], f.memo ? row[3] : std::string()};
  }
  for (const auto& [who, entry] : runs) {
    SCOPED_TRACE(who);
    const auto& [run, killed] = entry;
    const TRun::TRecords& have = found[who];
    EXPECT_TRUE(have == run.done || (run.pending && have == run.withPending))
        << have.size() << " records, " << run.done.size() << " reported";
    EXPECT_EQ(run.lost, 0);
    if (!killed) {
      EXPECT_EQ(run.ok + run.failed, kOps);
    }
    interrupted += killed && run.ok + run.failed < kOps;
    expected += have.size();
    total += run.ok;
  }
  EXPECT_EQ(rows.size(), expected);  // no record of anyone else
  EXPECT_EQ(interrupted, landed);    // every kill that landed came in the middle of its writer's run
  EXPECT_GT(total, kWriters * kOps / 2);  // most were done (a write may time out waiting for the lock)
  return landed;
}

TEST_F(TableRace, SixteenWritersMixingAppendsEditsAndDeletesSomeKilledLeaveWhatTheyReported) {
  int landed = 0;
  for (const TFormat& f : Formats()) {
    SCOPED_TRACE(f.table);
    Fresh();
    f.make(folder);
    landed += SixteenWriters(dir, folder, f, {}, 4, 1000);
  }
  EXPECT_GT(landed, 0);  // of eight kills, one at least found its writer in the middle of its run
}

// Where flock is refused the fcntl lock keeps the writers apart: each refusal
// on each format in the optimised build; the sanitizer build (unoptimised,
// sixteen writers of their own) takes each format once, with another refusal.
TEST_F(TableRace, SixteenWritersWhereFlockIsRefusedAreKeptApartByTheSecondLock) {
  const std::pair<int, const char*> errors[] = {{ENOLCK, "ENOLCK"}, {EOPNOTSUPP, "EOPNOTSUPP"}, {EINVAL, "EINVAL"}};
#ifdef QUILLO_SANITIZED
  constexpr bool kSample = true;
#else
  constexpr bool kSample = false;
#endif
  int landed = 0, run = 0;
  for (const auto& [error, name] : errors) {
    for (const TFormat& f : Formats()) {
      if (kSample && run++ % 5 != 0) continue;  // ENOLCK on LOG.DB, EINVAL on LOG.dbf
      SCOPED_TRACE(std::string(name) + ", " + f.table);
      Fresh();
      f.make(folder);
      landed += SixteenWriters(dir, folder, f, Injected({"QUILLO_FAULT_FLOCK=" + std::to_string(error)}), 2,
                               2000 + static_cast<unsigned>(error));
    }
  }
  EXPECT_GT(landed, 0);  // one kill at least found its writer in the middle of its run
}

// Where neither lock can be had every write is refused with the reason, and
// reading goes on.
TEST_F(TableRace, WithNoLockAtAllEveryWriteIsRefusedWithTheReason) {
  const int errors[] = {ENOLCK, EOPNOTSUPP, EINVAL};
  for (const int error : errors) {
    for (const TFormat& f : Formats()) {
      SCOPED_TRACE(std::string(f.table) + ", flock errno " + std::to_string(error));
      Fresh();
      f.make(folder);
      Fill(folder, f.table);
      const TSnapshot before = Snapshot(folder);
      const std::vector<std::string> env =
          Injected({"QUILLO_FAULT_FLOCK=" + std::to_string(error), "QUILLO_FAULT_FCNTL_LOCK=" + std::to_string(ENOLCK)});
      const std::string table = "\"" + std::string(f.table) + "\"";
      for (const std::string& sql : {"INSERT INTO " + table + " (WHO, K) VALUES ('y', 9)",
                                     "UPDATE " + table + " SET VAL = 'no' WHERE K = 2",
                                     "DELETE FROM " + table + " WHERE K = 1"}) {
        SCOPED_TRACE(sql);
        const fs::path err = dir / "err";
        const pid_t pid = fork();
        if (pid == 0) {
          const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
          dup2(fd, 2);
          for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
          execl(QUILLO_TABLE_WRITER, QUILLO_TABLE_WRITER, "sql", folder.c_str(), sql.c_str(), nullptr);
          _exit(127);
        }
        EXPECT_EQ(Wait(pid), 1);
        EXPECT_NE(LoadFile(err.string()).find("不支持文件锁"), std::string::npos) << LoadFile(err.string());
        EXPECT_EQ(Snapshot(folder), before);
      }
      EXPECT_EQ(Wait(RunProgram({QUILLO_TABLE_WRITER, "sql", folder, "SELECT COUNT(*) FROM " + table}, -1, "", env)),
                0);
    }
  }
}

// ---------------------------------------------------------------- a commit killed between its renames

struct TFileId {
  dev_t dev;
  ino_t ino;
  nlink_t links;
};
TFileId IdOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {0, 0, 0};
  return {st.st_dev, st.st_ino, st.st_nlink};
}


TEST_F(TableRace, CommitKilledBetweenItsRenamesIsHealedAndLaterCommitsGoByRename) {
  const struct {
    const char* file;
    bool paradox;
  } formats[] = {{"T.DB", true}, {"T.dbf", false}};
  for (const auto& f : formats) {
    SCOPED_TRACE(f.file);
    Fresh();
    const std::string table = folder + "/" + f.file;
    if (f.paradox) MakeParadox(table, {{"NO", pxfAlpha, 10}, {"QTY", pxfLong, 4}, {"NOTE", pxfMemoBLOb, 20}});
    else MakeDbaseTable(folder, f.file, {Def("NO", ftString, 10), Def("QTY", ftInteger), Def("NOTE", ftMemo)});
    Exec(folder, "INSERT INTO T VALUES ('a', 1, 'the first note, longer than a leader')");
    const size_t files = Snapshot(folder).size();  // the table and its memo or blob file
    ASSERT_EQ(files, 2u);

    // Killed at its second rename: the memo or blob file is in, the table
    // not yet, its old file kept under a second link beside the new one.
    EXPECT_EQ(Wait(RunProgram({QUILLO_TABLE_WRITER, "sql", folder, "UPDATE T SET QTY = 2, NOTE = 'second note x'"}, -1,
                              "", Injected({"QUILLO_FAULT_KIND=rename", "QUILLO_FAULT_NTH=2", "QUILLO_FAULT_KILL=1"}))),
              -1);
    EXPECT_EQ(IdOf(table).links, 2u);
    EXPECT_GT(Snapshot(folder).size(), files);
    EXPECT_EQ(Rows(folder, "SELECT QTY FROM T"), (TRows{{"1"}}));

    for (int i = 3; i < 23; ++i) {
      SCOPED_TRACE("commit " + std::to_string(i - 2));
      const TFileId before = IdOf(table);
      Exec(folder, "UPDATE T SET QTY = " + std::to_string(i) + ", NOTE = 'note " + std::to_string(i) + "'");
      const TFileId after = IdOf(table);
      EXPECT_NE(after.ino, before.ino);  // by rename
      EXPECT_EQ(after.links, 1u);
      EXPECT_EQ(Snapshot(folder).size(), files);  // nothing left over
    }
    EXPECT_EQ(LibraryRecords(table, f.paradox), (TRecords{{"a", 22}}));

    // Killed in the middle of writing its new files, at each write in turn.
    for (int nth = 1; nth <= 4; ++nth) {
      SCOPED_TRACE("killed at write " + std::to_string(nth));
      const std::string old = Rows(folder, "SELECT QTY FROM T")[0][0];
      const int status = Wait(RunProgram({QUILLO_TABLE_WRITER, "sql", folder,
                                          "UPDATE T SET QTY = " + std::to_string(100 + nth) + ", NOTE = 'killed'"},
                                         -1, "",
                                         Injected({"QUILLO_FAULT_KIND=write", "QUILLO_FAULT_NTH=" + std::to_string(nth),
                                                   "QUILLO_FAULT_KILL=1"})));
      const std::string now = Rows(folder, "SELECT QTY FROM T")[0][0];
      EXPECT_TRUE(now == old || (status == 0 && now == std::to_string(100 + nth))) << now;
      EXPECT_EQ(LibraryRecords(table, f.paradox), (TRecords{{"a", std::stol(now)}}));
      Exec(folder, "UPDATE T SET NOTE = 'after the kill'");
      EXPECT_EQ(IdOf(table).links, 1u);
      std::string names;
      for (const auto& [name, bytes] : Snapshot(folder)) names += name + " ";
      EXPECT_EQ(Snapshot(folder).size(), files) << names;
    }
  }
}

}  // namespace
