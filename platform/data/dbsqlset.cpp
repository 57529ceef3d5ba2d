// The datasets of the SQLite side of the dataset layer: results opened on a
// database (live when they come from one table: posts and deletes go back to
// it by primary key or row id), queries with bound parameters, and tables
// (located, created, filled in one transaction, deleted).
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/data/dataset.h"
#include "platform/data/dbengine.h"
#include "platform/data/dbsqlshared.h"
#include "platform/data/filetable.h"
#include "platform/base/numtext.h"
#include "platform/base/stream.h"
#include "platform/data/tablecommit.h"
#include "platform/base/text.h"

namespace quillo {

// ---------------------------------------------------------------- datasets on a database

namespace {

// "a IS ?1 AND b IS ?2 ..." over the given result columns; binds from first.
std::string Where(const std::vector<std::string>& cols, const std::vector<int>& which) {
  std::string w;
  for (int i : which) {
    if (!w.empty()) w += " AND ";
    w += Q(cols[static_cast<size_t>(i)]) + " IS ?";
  }
  return w.empty() ? "1" : w;
}

}  // namespace

struct TDBDataSet::TLiveInfo {
  std::string schema, table;      // UTF-8
  std::vector<std::string> cols;  // origin column of every result column
  std::vector<int> keys;          // result columns of the primary key (all of it)
  std::string rowid;              // "" for a table without row ids
  std::string Qualified() const { return Q(schema) + "." + Q(table); }
  // The condition that finds one stored row by the values of the given
  // result columns (bound from ?1), within the statement that changes it;
  // the row id found passes through the SQL function pass when one is named.
  std::string Locate(const std::vector<int>& which, const std::string& pass = "") const {
    const std::string w = Where(cols, which);
    if (rowid.empty()) return w;
    return rowid + " = " + pass + "((SELECT " + rowid + " FROM " + Qualified() + " WHERE " + w + " LIMIT 1))";
  }
};

TDBDataSet::TDBDataSet() = default;
TDBDataSet::~TDBDataSet() { CloseQuietly(); }

std::shared_ptr<TConnection> TDBDataSet::Connect(const std::string& databaseName) {
  if (Database) {
    Database->Open();
    return Database->Connection();
  }
  if (!conn_ || connName_ != databaseName) {
    conn_ = OpenConnection(databaseName);
    connName_ = databaseName;
  }
  return conn_;
}

void TDBDataSet::ReleaseConnection() {
  conn_.reset();
  connName_.clear();
}

void TDBDataSet::InternalClose() {
  live_.reset();
  ReleaseConnection();
}

TDataSet::TOpenResult TDBDataSet::OpenSelect(const std::string& databaseName, const std::string& utf8Sql,
                                             TParams* params, bool live) {
  std::shared_ptr<TConnection> conn = Connect(databaseName);
  if (conn->folder) conn->SyncFolder();
  sqlite3* db = conn->db;
  TStmt stmt;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, utf8Sql.c_str(), static_cast<int>(utf8Sql.size()), &stmt.s, &tail) != SQLITE_OK)
    ThrowSqlite(db, G("SQL 语句错误"));
  sqlite3_stmt* const raw = stmt.s;
  if (!raw) ThrowDb(G("SQL 语句是空的"));
  if (tail && *tail) {
    TStmt more;
    sqlite3_prepare_v2(db, tail, -1, &more.s, nullptr);
    if (more.s) ThrowDb(G("只能打开一条查询语句"));
  }
  const int ncol = sqlite3_column_count(raw);
  if (ncol == 0) ThrowDb(G("这条语句不返回记录"));
  BindParams(raw, params);

  TOpenResult r;
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    TRow row;
    row.reserve(static_cast<size_t>(ncol));
    for (int c = 0; c < ncol; ++c) row.push_back(ColumnValue(raw, c));
    r.rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) ThrowSqlite(db, G("读取记录出错"));

  auto info = std::make_unique<TLiveInfo>();
  bool oneTable = true;
  for (int c = 0; c < ncol; ++c) {
    const char* name = sqlite3_column_name(raw, c);
    const char* decl = sqlite3_column_decltype(raw, c);
    TFieldDef d = DefOfDeclType(decl ? decl : "");
    if (!decl) {
      d.DataType = ftString;
      d.Size = 255;
      for (const TRow& row : r.rows) {
        const TDbValue& v = row[static_cast<size_t>(c)];
        if (v.IsNull()) continue;
        d.Size = 0;
        if (v.kind == TDbValue::Kind::Integer) d.DataType = ftInteger;
        else if (v.kind == TDbValue::Kind::Float) d.DataType = ftFloat;
        else if (v.kind == TDbValue::Kind::Blob) d.DataType = ftBlob;
        else d.Size = 255;
        break;
      }
    }
    d.Name = Utf8ToGbk(name ? name : "");
    const char* schema = sqlite3_column_database_name(raw, c);
    const char* table = sqlite3_column_table_name(raw, c);
    const char* origin = sqlite3_column_origin_name(raw, c);
    if (schema && table && origin) {
      int notNull = 0, primary = 0, autoinc = 0;
      if (sqlite3_table_column_metadata(db, schema, table, origin, nullptr, nullptr, &notNull, &primary,
                                        &autoinc) == SQLITE_OK) {
        if (autoinc) d.DataType = ftAutoInc;
        d.Required = notNull != 0;
      }
      if (c == 0) {
        info->schema = schema;
        info->table = table;
      } else if (info->schema != schema || info->table != table) {
        oneTable = false;
      }
      if (std::find(info->cols.begin(), info->cols.end(), origin) != info->cols.end()) oneTable = false;
      info->cols.push_back(origin);
    } else {
      oneTable = false;
    }
    r.defs.push_back(d);
  }

  live_.reset();
  if (live && oneTable && !sqlite3_db_readonly(db, info->schema.c_str())) {
    // Paradox tables that pxlib cannot write are read only.
    bool writable = true;
    {
      TStmt s(db, "SELECT sql FROM " + Q(info->schema) + ".sqlite_master WHERE name = ?1", G("读取表结构出错"));
      sqlite3_bind_text(s.s, 1, info->table.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(s.s) == SQLITE_ROW) {
        const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(s.s, 0));
        if (sql && std::strstr(sql, "quillo_paradox")) {
          const std::shared_ptr<TConnection> c = Database ? Database->Connection() : conn_;
          const std::string file = c ? c->TableFile(info->table) : std::string();
          writable = !file.empty() && ParadoxWritable(file);
        }
      } else {
        writable = false;  // a view
      }
    }
    // The primary key, and which name reaches the row id.
    std::vector<std::string> pk, allCols;
    {
      TStmt s(db, "SELECT name, pk FROM pragma_table_info(?1, ?2) ORDER BY pk", G("读取表结构出错"));
      sqlite3_bind_text(s.s, 1, info->table.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s.s, 2, info->schema.c_str(), -1, SQLITE_TRANSIENT);
      while (sqlite3_step(s.s) == SQLITE_ROW) {
        const auto* n = reinterpret_cast<const char*>(sqlite3_column_text(s.s, 0));
        allCols.push_back(LowerKey(n ? n : ""));
        if (sqlite3_column_int(s.s, 1) > 0) pk.push_back(n ? n : "");
      }
    }
    bool keysInResult = !pk.empty();
    for (const std::string& k : pk) {
      auto it = std::find_if(info->cols.begin(), info->cols.end(),
                             [&](const std::string& c) { return LowerKey(c) == LowerKey(k); });
      if (it == info->cols.end()) keysInResult = false;
      else info->keys.push_back(static_cast<int>(it - info->cols.begin()));
    }
    if (!keysInResult) info->keys.clear();
    for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
      if (std::find(allCols.begin(), allCols.end(), candidate) != allCols.end()) continue;
      const std::string sql = std::string("SELECT ") + candidate + " FROM " + info->Qualified() + " LIMIT 0";
      TStmt probe;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &probe.s, nullptr) == SQLITE_OK) info->rowid = candidate;
      break;
    }
    if (writable && (!info->rowid.empty() || !info->keys.empty())) {
      live_ = std::move(info);
      r.canModify = true;
    }
  }
  return r;
}


TDataSet::TRow TDBDataSet::InternalPost(const TRow* old, const TRow& now, const std::vector<bool>& assigned) {
  if (!live_ || (!conn_ && !Database)) ThrowDb(G("数据集是只读的，不能修改"));
  sqlite3* db = (Database ? Database->Connection() : conn_)->db;
  const TLiveInfo& L = *live_;
  const int n = static_cast<int>(L.cols.size());
  std::string selectCols;
  for (int i = 0; i < n; ++i) selectCols += (i ? ", " : "") + Q(L.cols[static_cast<size_t>(i)]);

  auto reread = [&](const std::string& where, const std::vector<TDbValue>& binds) -> TRow {
    TStmt s(db, "SELECT " + selectCols + " FROM " + L.Qualified() + " WHERE " + where + " LIMIT 1",
            G("读取记录出错"));
    for (size_t k = 0; k < binds.size(); ++k) BindValue(s.s, static_cast<int>(k) + 1, binds[k]);
    if (sqlite3_step(s.s) != SQLITE_ROW) return now;
    TRow row;
    for (int i = 0; i < n; ++i) row.push_back(ColumnValue(s.s, i));
    return row;
  };

  if (!old) {
    std::vector<int> cols;
    for (int i = 0; i < n; ++i)
      if (i < static_cast<int>(assigned.size()) && assigned[static_cast<size_t>(i)]) cols.push_back(i);
    std::string sql = "INSERT INTO " + L.Qualified();
    if (cols.empty()) {
      sql += " DEFAULT VALUES";
    } else {
      std::string names, marks;
      for (int i : cols) {
        names += (names.empty() ? "" : ", ") + Q(L.cols[static_cast<size_t>(i)]);
        marks += marks.empty() ? "?" : ", ?";
      }
      sql += " (" + names + ") VALUES (" + marks + ")";
    }
    TStmt s(db, sql, G("不能插入记录"));
    for (size_t k = 0; k < cols.size(); ++k) BindValue(s.s, static_cast<int>(k) + 1, now[static_cast<size_t>(cols[k])]);
    if (sqlite3_step(s.s) != SQLITE_DONE) ThrowSqlite(db, G("不能插入记录"));
    if (!L.rowid.empty()) return reread(L.rowid + " = ?", {TDbValue::Int(sqlite3_last_insert_rowid(db))});
    std::vector<TDbValue> keyVals;
    for (int k : L.keys) keyVals.push_back(now[static_cast<size_t>(k)]);
    return reread(Where(L.cols, L.keys), keyVals);
  }

  std::vector<int> changed;
  for (int i = 0; i < n; ++i)
    if (!(now[static_cast<size_t>(i)] == (*old)[static_cast<size_t>(i)])) changed.push_back(i);
  if (changed.empty()) return *old;

  // The stored row: by its key and the changed columns, or by every column.
  std::vector<int> locate;
  if (!L.keys.empty()) {
    locate = L.keys;
    for (int c : changed)
      if (std::find(locate.begin(), locate.end(), c) == locate.end()) locate.push_back(c);
  } else {
    for (int i = 0; i < n; ++i) locate.push_back(i);
  }
  std::string set;
  for (int c : changed) set += (set.empty() ? "" : ", ") + Q(L.cols[static_cast<size_t>(c)]) + " = ?";

  // One statement finds the stored row and changes it: a folder table is
  // locked and read afresh for it, so another program's commit in between
  // (a delete moving the rows after it) cannot send the change to another
  // row. Without a key the row id it found is noted on the way (the
  // connection's quillo_noted_row, dbsql.cpp), and read back in the same
  // transaction (one of its own unless the caller runs one), which keeps
  // the table locked: the row as stored, its values as the table keeps them.
  const bool byRowid = L.keys.empty();
  const std::string where = L.Locate(locate, byRowid ? "quillo_noted_row" : "");
  TTransactionGuard transaction(db, G("不能修改记录"));
  {
    TStmt s(db, "UPDATE " + L.Qualified() + " SET " + set + " WHERE " + where, G("不能修改记录"));
    int k = 1;
    for (int c : changed) BindValue(s.s, k++, now[static_cast<size_t>(c)]);
    for (int c : locate) BindValue(s.s, k++, (*old)[static_cast<size_t>(c)]);
    if (sqlite3_step(s.s) != SQLITE_DONE) ThrowSqlite(db, G("不能修改记录"));
  }
  if (sqlite3_changes(db) == 0) ThrowDb(G("记录已被修改或删除，不能保存"));
  // The key (which may have been edited, moving an INTEGER PRIMARY KEY's
  // row id with it) finds the row again; without one the row id does.
  TRow row;
  if (byRowid) {
    // A row changed, so the row id was found and noted by this statement.
    int64_t rowid = 0;
    {
      TStmt q(db, "SELECT quillo_noted_row()", G("不能修改记录"));
      if (sqlite3_step(q.s) != SQLITE_ROW) ThrowSqlite(db, G("不能修改记录"));
      rowid = sqlite3_column_int64(q.s, 0);
    }
    row = reread(L.rowid + " = ?", {TDbValue::Int(rowid)});
  } else {
    std::vector<TDbValue> keyVals;
    for (int key : L.keys) keyVals.push_back(now[static_cast<size_t>(key)]);
    row = reread(Where(L.cols, L.keys), keyVals);
  }
  transaction.Commit();
  return row;
}

void TDBDataSet::InternalDelete(const TRow& row) {
  if (!live_ || (!conn_ && !Database)) ThrowDb(G("数据集是只读的，不能修改"));
  sqlite3* db = (Database ? Database->Connection() : conn_)->db;
  const TLiveInfo& L = *live_;
  std::vector<int> locate = L.keys;
  if (locate.empty())
    for (int i = 0; i < static_cast<int>(L.cols.size()); ++i) locate.push_back(i);
  TStmt s(db, "DELETE FROM " + L.Qualified() + " WHERE " + L.Locate(locate), G("不能删除记录"));
  for (size_t k = 0; k < locate.size(); ++k) BindValue(s.s, static_cast<int>(k) + 1, row[static_cast<size_t>(locate[k])]);
  if (sqlite3_step(s.s) != SQLITE_DONE) ThrowSqlite(db, G("不能删除记录"));
  if (sqlite3_changes(db) == 0) ThrowDb(G("记录已被修改或删除，不能删除"));
}

// ---------------------------------------------------------------- queries

TDataSet::TOpenResult TQuery::InternalOpen() {
  return OpenSelect(DatabaseName, GbkToUtf8(SQL), &Params, RequestLive);
}

void TQuery::ExecSQL() {
  rowsAffected_ = -1;  // stays so when the statements fail
  std::shared_ptr<TConnection> conn = Connect(DatabaseName);
  try {
    rowsAffected_ = ExecuteSql(*conn, GbkToUtf8(SQL), &Params);
  } catch (...) {
    if (!Active()) ReleaseConnection();
    throw;
  }
  if (!Active()) ReleaseConnection();
}

// ---------------------------------------------------------------- tables

void TTable::Locate(std::string& database, std::string& table) const {
  database = DatabaseName;
  table = TableName;
  if (database.empty()) {
    const size_t slash = TableName.rfind('/');
    if (slash != std::string::npos) {
      database = slash == 0 ? "/" : TableName.substr(0, slash);
      table = TableName.substr(slash + 1);
    }
  }
  if (table.empty()) ThrowDb(G("没有指定表名"));
}

TDataSet::TOpenResult TTable::InternalOpen() {
  std::string database, table;
  Locate(database, table);
  std::shared_ptr<TConnection> conn = Connect(database);
  const std::string utf8 = GbkToUtf8(table);
  if (conn->folder) {
    conn->SyncFolder();
    if (conn->TableFile(utf8).empty()) ThrowDb(G("找不到表：") + table);
  }
  return OpenSelect(database, "SELECT * FROM " + QuoteIdentifier(utf8), nullptr, true);
}

bool TTable::Exists() {
  std::string database, table;
  Locate(database, table);
  bool folder = false;
  const std::string path = GbkToUtf8(ResolveDatabasePath(database, &folder));
  const std::string utf8 = GbkToUtf8(table);
  if (folder) return !FindTableFileNoCase(path, utf8).empty();
  std::shared_ptr<TConnection> conn = Connect(database);
  TStmt s(conn->db, "SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND name = ?1 COLLATE NOCASE",
          G("读取表名出错"));
  sqlite3_bind_text(s.s, 1, utf8.c_str(), -1, SQLITE_TRANSIENT);
  const bool found = sqlite3_step(s.s) == SQLITE_ROW;
  if (!Active()) ReleaseConnection();
  return found;
}

void TTable::CreateTable() {
  if (Active()) ThrowDb(G("表已打开，不能创建"));
  if (FieldDefs.Count() == 0) ThrowDb(G("没有字段定义，不能创建表"));
  std::string database, table;
  Locate(database, table);
  bool folder = false;
  const std::string path = GbkToUtf8(ResolveDatabasePath(database, &folder));
  std::vector<TFieldDef> defs;
  for (int i = 0; i < FieldDefs.Count(); ++i) defs.push_back(FieldDefs[i]);
  std::string utf8 = GbkToUtf8(table);
  if (folder) {
    if (Extension(utf8) == ".db") ThrowDb(G("不能创建 Paradox 表：") + table);
    if (Extension(utf8).empty()) utf8 += ".dbf";
    std::string file = FindFileNoCase(path, utf8);
    if (file.empty()) file = path + "/" + utf8;
    CreateDbaseFile(file, defs);
    return;
  }
  std::string cols;
  for (const TFieldDef& d : defs)
    cols += (cols.empty() ? "" : ", ") + QuoteIdentifier(GbkToUtf8(d.Name)) + " " + DeclTypeOf(d) +
            (d.Required ? " NOT NULL" : "");
  std::shared_ptr<TConnection> conn = Connect(database);
  const std::string q = QuoteIdentifier(utf8);
  try {
    TTransactionGuard transaction(conn->db, G("不能创建表：") + table);
    ExecuteSql(*conn, "DROP TABLE IF EXISTS " + q + "; CREATE TABLE " + q + " (" + cols + ");", nullptr);
    transaction.Commit();
  } catch (...) {
    ReleaseConnection();
    throw;
  }
  ReleaseConnection();
}

void TTable::CreateTableFilled(const std::function<void(TTable& table)>& fill) {
  if (Active()) ThrowDb(G("表已打开，不能创建"));
  if (FieldDefs.Count() == 0) ThrowDb(G("没有字段定义，不能创建表"));
  std::string database, table;
  Locate(database, table);
  bool folder = false;
  const std::string gbkFolder = ResolveDatabasePath(database, &folder);
  const std::string path = GbkToUtf8(gbkFolder);
  TDatabase* const host = Database;
  const std::string hostName = DatabaseName, hostTable = TableName;
  auto restore = [&] {
    CloseQuietly();
    Database = host;
    DatabaseName = hostName;
    TableName = hostTable;
  };

  if (!folder) {
    // One transaction drops the old table, creates the new one and fills it.
    TDatabase own(database);
    TDatabase& db = host ? *host : own;
    const bool joined = db.InTransaction();
    Database = &db;
    try {
      if (!joined) db.StartTransaction();
      std::string cols;
      for (int i = 0; i < FieldDefs.Count(); ++i) {
        const TFieldDef& d = FieldDefs[i];
        cols += (cols.empty() ? "" : ", ") + QuoteIdentifier(GbkToUtf8(d.Name)) + " " + DeclTypeOf(d) +
                (d.Required ? " NOT NULL" : "");
      }
      const std::string q = QuoteIdentifier(GbkToUtf8(table));
      ExecuteSql(*db.Connection(), "DROP TABLE IF EXISTS " + q + "; CREATE TABLE " + q + " (" + cols + ")", nullptr);
      Open();
      fill(*this);
      Close();
      if (!joined) db.Commit();
    } catch (...) {
      restore();
      if (!joined) db.Rollback();
      throw;
    }
    restore();
    return;
  }

  // A folder: a hidden table file beside the target, filled in one
  // transaction, then renamed over it (its memo file first).
  std::string utf8 = GbkToUtf8(table);
  if (Extension(utf8) == ".db") ThrowDb(G("不能创建 Paradox 表：") + table);
  if (Extension(utf8).empty()) utf8 += ".dbf";
  std::string target = FindFileNoCase(path, utf8);
  if (target.empty()) target = path + "/" + utf8;
  if (!FileWritable(target)) ThrowDb(G("表文件是只读的：") + Utf8ToGbk(target));
  // Named as the temporaries beside a table are (with the extension that
  // makes it a table of the folder): one a killed program left is removed.
  RemoveStaleTemporaries(target);
  static int serial = 0;
  std::string temp = TemporaryNameBeside(target, true);
  const std::string number = IntToStr(++serial % 1000000);
  temp.replace(temp.size() - 6, 6, std::string(6 - number.size(), '0') + number);
  temp += ".dbf";
  const std::string tempName = fs::path(temp).filename().string();
  std::vector<TFieldDef> defs;
  for (int i = 0; i < FieldDefs.Count(); ++i) defs.push_back(FieldDefs[i]);
  CreateDbaseFile(temp, defs);
  const std::string tempMemo = DbaseMemoPath(temp);
  std::error_code ec;
  auto removeTemp = [&] {
    fs::remove(temp, ec);
    fs::remove(tempMemo, ec);
  };
  {
    TDatabase db(gbkFolder);
    Database = &db;
    DatabaseName = gbkFolder;
    TableName = Utf8ToGbk(tempName);
    try {
      db.StartTransaction();
      Open();
      fill(*this);
      Close();
      db.Commit();
    } catch (...) {
      restore();
      db.Rollback();
      removeTemp();
      throw;
    }
    restore();
  }
  // The filled table (its memo file first) replaces the target the way a
  // commit does: owner, mode and links kept, all or nothing.
  std::vector<std::pair<std::string, std::string>> files;
  std::string bytes, error;
  if (fs::exists(tempMemo, ec)) {
    if (!ReadWholeFile(tempMemo, bytes)) error = G("不能创建表文件：") + Utf8ToGbk(target);
    files.emplace_back(DbaseMemoPath(target), bytes);
  }
  if (!ReadWholeFile(temp, bytes)) error = G("不能创建表文件：") + Utf8ToGbk(target);
  files.emplace_back(target, bytes);
  removeTemp();
  if (!error.empty() || !ReplaceTableFiles(target, files, error)) ThrowDb(error);
}

}  // namespace quillo
