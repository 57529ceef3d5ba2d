// Inside the dataset layer (platform only): what the virtual tables over
// table files (dBASE, Paradox) share. Each shows a file's records in order,
// row id = record number + 1, through a cursor that walks [pos, end).
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace quillo {

struct TRowCursor : sqlite3_vtab_cursor {
  size_t pos = 0;
  size_t end = 0;  // one past the last record to visit
};

// Sets the table's error message (GBK) and returns SQLITE_ERROR.
int FailTable(sqlite3_vtab* vt, const std::string& gbkMessage);
// The same for xCreate/xConnect, which report through err.
int FailCreate(char** err, const std::string& gbkMessage);
// The UTF-8 file path a module's arguments name (see RegisterDbaseModule);
// false when there is none.
bool TableFileArgument(int argc, const char* const* argv, std::string& utf8Path);
// "CREATE TABLE x(...)" for columns of the given (GBK) names and declared
// types: a blank name becomes "FIELDn", a name used before (in any ASCII
// letter case) gets "_2", "_3" ... appended.
std::string TableDeclaration(const std::vector<std::string>& gbkNames, const std::vector<std::string>& types);

// A module with the cursor operations of TRowCursor (open, close, end, row
// id) and the given table operations; xConnect is xCreate, xDestroy is
// xDisconnect. With sync, commit and rollback the table takes part in
// transactions: xBegin prepares the table's first write, writes are kept
// until xSync writes the new files (and, for the last table of the
// transaction, puts every table's in place), xCommit ends it, xRollback
// drops them.
struct TFileTableOps {
  int (*create)(sqlite3*, void*, int, const char* const*, sqlite3_vtab**, char**);
  int (*bestIndex)(sqlite3_vtab*, sqlite3_index_info*);
  int (*disconnect)(sqlite3_vtab*);
  int (*filter)(sqlite3_vtab_cursor*, int, const char*, int, sqlite3_value**);
  int (*next)(sqlite3_vtab_cursor*);
  int (*column)(sqlite3_vtab_cursor*, sqlite3_context*, int);
  int (*update)(sqlite3_vtab*, int, sqlite3_value**, sqlite3_int64*);
  int (*sync)(sqlite3_vtab*) = nullptr;
  int (*commit)(sqlite3_vtab*) = nullptr;
  int (*rollback)(sqlite3_vtab*) = nullptr;
  int (*begin)(sqlite3_vtab*) = nullptr;  // the first write of a transaction
  // Savepoints (a statement inside a transaction runs in one of its own):
  // rolling back to one drops what the table was changed by since.
  int (*savepoint)(sqlite3_vtab*, int) = nullptr;
  int (*release)(sqlite3_vtab*, int) = nullptr;
  int (*rollbackTo)(sqlite3_vtab*, int) = nullptr;
};
sqlite3_module MakeFileTableModule(const TFileTableOps& ops);

// What a table held at each open savepoint of the running transaction (by
// SQLite's savepoint level): copied at the first change after it, so that
// savepoints nothing changed under cost nothing.
template <class TContents>
class TSavepoints {
 public:
  void Begin(int level) {
    Release(level);
    marks_.push_back({level, nullptr});
  }
  // Before a change to now: now kept for the savepoints unchanged so far.
  void Changing(const TContents& now) {
    std::shared_ptr<const TContents> copy;
    for (TMark& m : marks_) {
      if (m.kept) continue;
      if (!copy) copy = std::make_shared<const TContents>(now);
      m.kept = copy;
    }
  }
  // Back to what the table held at savepoint level (which stays open).
  void RollBackTo(int level, TContents& now) {
    while (!marks_.empty() && marks_.back().level > level) marks_.pop_back();
    if (marks_.empty() || marks_.back().level != level || !marks_.back().kept) return;
    now = *marks_.back().kept;
    marks_.back().kept.reset();
  }
  void Release(int level) {
    while (!marks_.empty() && marks_.back().level >= level) marks_.pop_back();
  }
  void Clear() { marks_.clear(); }

 private:
  struct TMark {
    int level;
    std::shared_ptr<const TContents> kept;  // null: unchanged since
  };
  std::vector<TMark> marks_;
};

// A whole file's bytes; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& out);

}  // namespace quillo
