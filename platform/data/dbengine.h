// Inside the dataset layer (platform only): the SQLite connection behind a
// database, the value conversions, and the virtual-table modules that show
// the dBASE and Paradox files of a folder as tables.
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/data/tablecommit.h"

namespace quillo {

// Identity of a file's contents as far as a reload is concerned.
struct TFileStamp {
  int64_t size = -1, mtimeNs = 0;
  uint64_t inode = 0;
  bool operator==(const TFileStamp& o) const {
    return size == o.size && mtimeNs == o.mtimeNs && inode == o.inode;
  }
};
TFileStamp StampOf(const std::string& utf8Path);

struct TConnection {
  sqlite3* db = nullptr;
  bool folder = false;
  std::string path;     // UTF-8
  std::string gbkPath;  // as named
  // Folder: table name (ASCII-lower-cased UTF-8) -> file path; the file's
  // stamp when its table was declared.
  struct TTableFile {
    std::string name, path;
    TFileStamp stamp;
    bool paradox = false;
  };
  std::map<std::string, TTableFile> tables;
  bool schemaAllowed = false;  // lets our own CREATE/DROP VIRTUAL TABLE pass
  TFolderTransaction transaction;  // the table files the running transaction writes

  ~TConnection();
  // Folder: declares a table for every table file not yet declared (and
  // again for one whose file was replaced since).
  void SyncFolder();
  // The table file of a name in this folder ("" when none).
  std::string TableFile(const std::string& utf8Name) const;
};

std::shared_ptr<TConnection> OpenConnection(const std::string& gbkName);
// Runs statements (UTF-8, several allowed) with parameters; returns the rows changed.
int ExecuteSql(TConnection& conn, const std::string& utf8Sql, TParams* params);
void BindParams(sqlite3_stmt* stmt, TParams* params);

[[noreturn]] void ThrowDb(const std::string& gbkMessage);
[[noreturn]] void ThrowSqlite(sqlite3* db, const std::string& gbkContext);
// The message ThrowSqlite raises: the context and SQLite's last error.
std::string SqliteError(sqlite3* db, const std::string& gbkContext);

// SQLite value <-> TDbValue.
TDbValue ColumnValue(sqlite3_stmt* stmt, int col);
TDbValue ValueOf(sqlite3_value* v);
void BindValue(sqlite3_stmt* stmt, int index, const TDbValue& v);
void ResultValue(sqlite3_context* ctx, const TDbValue& v);

// The field type and size that a declared column type names ("VARCHAR(20)",
// "GRAPHIC BLOB", "FLOAT(12,2)" ...).
TFieldDef DefOfDeclType(const std::string& declType);
// The declared type written for a field definition.
std::string DeclTypeOf(const TFieldDef& def);

// Dates as SQLite texts: "YYYY-MM-DD", "HH:MM:SS[.mmm]", "YYYY-MM-DD HH:MM:SS[.mmm]".
std::string IsoDate(TDateTime t);
std::string IsoTime(TDateTime t);
std::string IsoDateTime(TDateTime t);
// Reads those forms (also "T" between date and time, minutes without
// seconds); false for anything else.
bool ParseIsoDateTime(const std::string& text, TDateTime& out);

// Virtual-table modules "quillo_dbase" and "quillo_paradox"; their argument
// is "p" and the file's UTF-8 path in hexadecimal (one SQL token).
void RegisterDbaseModule(TConnection* conn);
void RegisterParadoxModule(TConnection* conn);

// A Paradox table file that inserts, updates and deletes may change.
bool ParadoxWritable(const std::string& utf8Path);

// A new dBASE file at path (replacing one there) with the given fields; a
// memo file beside it when a field is a memo.
void CreateDbaseFile(const std::string& utf8Path, const std::vector<TFieldDef>& defs);
// The header of an empty dBASE table with those fields (the bytes
// CreateDbaseFile writes; memoFields tells whether it needs a memo file).
// Raises EDatabaseError when a field cannot be made.
std::string DbaseHeaderBytes(const std::string& utf8Path, const std::vector<TFieldDef>& defs, bool& memoFields);
// The memo file of a dBASE table (the one there, in any letter case, or the
// name it gets).
std::string DbaseMemoPath(const std::string& utf8Path);
// A file may be written: its permissions allow it (or it does not exist).
bool FileWritable(const std::string& utf8Path);

std::string HexOf(const std::string& bytes);
std::string UnHex(const std::string& hex);
// ASCII letters lower-cased (UTF-8 safe).
std::string LowerKey(const std::string& text);

}  // namespace quillo
