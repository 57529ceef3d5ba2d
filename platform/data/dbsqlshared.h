// Inside the SQLite side of the dataset layer (dbsql.cpp and dbsqlset.cpp):
// the self-finalizing statement, quoting, and finding the files of a folder.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/data/dbengine.h"

namespace quillo {

// Names of their own (no clash with other files' helpers), used unqualified
// by the files that include this header.
namespace dbsql {

namespace fs = std::filesystem;

// A statement that finalizes itself.
struct TStmt {
  sqlite3_stmt* s = nullptr;
  TStmt() = default;
  TStmt(sqlite3* db, const std::string& sql, const std::string& context) {
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK)
      ThrowSqlite(db, context);
  }
  ~TStmt() { sqlite3_finalize(s); }
  TStmt(const TStmt&) = delete;
  TStmt& operator=(const TStmt&) = delete;
};

// A transaction on db for the guard's scope, begun unless the caller runs one
// already (then the guard does nothing): Commit ends it, and leaving the scope
// without Commit (an exception) rolls it back. A failed BEGIN or COMMIT raises
// EDatabaseError with the context and SQLite's message.
class TTransactionGuard {
 public:
  TTransactionGuard(sqlite3* db, const std::string& context)
      : db_(db), context_(context), own_(sqlite3_get_autocommit(db) != 0) {
    if (own_ && sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
      own_ = false;
      ThrowSqlite(db_, context_);
    }
  }
  ~TTransactionGuard() {
    if (own_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  TTransactionGuard(const TTransactionGuard&) = delete;
  TTransactionGuard& operator=(const TTransactionGuard&) = delete;

  void Commit() {
    if (own_ && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) ThrowSqlite(db_, context_);
    own_ = false;
  }

 private:
  sqlite3* db_;
  std::string context_;
  bool own_;
};

inline std::string Q(const std::string& utf8) { return QuoteIdentifier(utf8); }

inline std::string Extension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : LowerKey(name.substr(dot));
}

// Regular files of a folder with their UTF-8 names, sorted by name.
inline std::vector<std::string> FolderFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (it->is_regular_file(e2)) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The file of a folder whose name matches without regard to ASCII case
// (the exact spelling first); "" when none.
inline std::string FindFileNoCase(const std::string& folder, const std::string& name) {
  std::error_code ec;
  const std::string exact = folder + "/" + name;
  if (fs::is_regular_file(exact, ec)) return exact;
  for (const std::string& f : FolderFiles(folder))
    if (LowerKey(f) == LowerKey(name)) return folder + "/" + f;
  return "";
}

// The file of a table in a folder of tables: the name as given, or, when it
// has no extension, the Paradox and then the dBASE file of that name.
inline std::string FindTableFileNoCase(const std::string& folder, const std::string& table) {
  std::string file = FindFileNoCase(folder, table);
  if (file.empty() && Extension(table).empty()) {
    file = FindFileNoCase(folder, table + ".db");
    if (file.empty()) file = FindFileNoCase(folder, table + ".dbf");
  }
  return file;
}

}  // namespace dbsql

using namespace dbsql;

}  // namespace quillo
