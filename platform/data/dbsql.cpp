// The SQLite side of the dataset layer: resolving database names (aliases,
// folders, database files), connections, values and declared types,
// statements with bound parameters, and databases. The datasets over them
// (live results, queries, tables) are in dbsqlset.cpp.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "platform/data/dataset.h"
#include "platform/data/dbengine.h"
#include "platform/base/regularfile.h"
#include "platform/data/dbsqlshared.h"
#include "platform/base/numtext.h"
#include "platform/base/registry.h"
#include "platform/base/text.h"

namespace quillo {

// ---------------------------------------------------------------- errors and helpers

void ThrowDb(const std::string& gbkMessage) { throw EDatabaseError(gbkMessage); }

// The code and message come from the connection's last call, so this must run before anything else
// uses db. SQLITE_AUTH is the refusal made by Authorize, for which SQLite's own text would say
// little to a user. A null db gives the context with an empty message.
std::string SqliteError(sqlite3* db, const std::string& gbkContext) {
  const int code = db ? sqlite3_errcode(db) : SQLITE_ERROR;
  if (code == SQLITE_AUTH) return gbkContext + G("：文件夹数据库的表结构不能用 SQL 语句改变");
  const char* msg = db ? sqlite3_errmsg(db) : "";
  return gbkContext + G("：") + Utf8ToGbk(msg ? msg : "");
}

void ThrowSqlite(sqlite3* db, const std::string& gbkContext) { ThrowDb(SqliteError(db, gbkContext)); }

// Two lower-case digits per byte, high half first: the byte 0x2F becomes "2f". SyncFolder passes
// file paths to the table modules this way, so that quotes, commas or brackets in a path cannot
// disturb the SQL text.
std::string HexOf(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The reverse of HexOf, accepting either letter case. Decoding stops at the first pair that is not
// hexadecimal and an odd last digit is dropped, so "2f4" and "2fzz41" both give "/"; the caller is
// not told of the cut.
std::string UnHex(const std::string& hex) {
  auto val = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int a = val(hex[i]), b = val(hex[i + 1]);
    if (a < 0 || b < 0) break;
    out += static_cast<char>(a * 16 + b);
  }
  return out;
}

// Folds only ASCII letters, as SQLite does when it compares names, and leaves the bytes of UTF-8
// characters alone. Keys of TConnection::tables must go through it, for lookups as well as
// inserts.
std::string LowerKey(const std::string& text) {
  std::string s = text;
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Size, time and inode together tell whether a file is still the same one: a file renamed over
// another shows a new inode even when size and time agree. When stat fails the stamp keeps its
// default values.
TFileStamp StampOf(const std::string& utf8Path) {
  TFileStamp s;
  struct stat st {};
  if (::stat(utf8Path.c_str(), &st) != 0) return s;
  s.size = st.st_size;
  // Widened before the multiplication, which would overflow 32 bits; 1,700,000,000 seconds become
  // 1.7e18, well inside int64_t.
  s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.inode = st.st_ino;
  return s;
}

namespace {

// Cuts at the last dot only: "a.b.dbf" gives "a.b". A name such as ".dbf" gives an empty string,
// which SyncFolder skips.
std::string Stem(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// SQLite calls this while it prepares a statement. In a folder database the tables mirror files,
// so schema changes are refused unless SyncFolder has raised schemaAllowed; the refusal makes the
// prepare fail with SQLITE_AUTH, which SqliteError puts into words.
int Authorize(void* data, int code, const char*, const char*, const char*, const char*) {
  auto* conn = static_cast<TConnection*>(data);
  if (conn->schemaAllowed) return SQLITE_OK;
  switch (code) {
    case SQLITE_CREATE_TABLE: case SQLITE_DROP_TABLE: case SQLITE_ALTER_TABLE:
    case SQLITE_CREATE_VTABLE: case SQLITE_DROP_VTABLE: case SQLITE_CREATE_INDEX:
    case SQLITE_DROP_INDEX: case SQLITE_CREATE_VIEW: case SQLITE_DROP_VIEW:
    case SQLITE_CREATE_TRIGGER: case SQLITE_DROP_TRIGGER: case SQLITE_ATTACH: case SQLITE_DETACH:
      return SQLITE_DENY;
    default:
      return SQLITE_OK;
  }
}

}  // namespace

// ---------------------------------------------------------------- aliases

namespace {
// Each alias is a subkey here, with its values PATH and TYPE in a further subkey "DB INFO".
const char* kAliasRoot = "\\Software\\Borland\\Database Engine\\Settings\\DATABASES";

// A backslash would turn the alias into a path to a deeper key, and DeleteKey or OpenKey would
// then act on another key. The second byte of a GBK character may itself be 0x5C, so only
// characters of one byte are tested.
bool ValidAliasName(const std::string& alias) {
  if (alias.empty()) return false;
  bool ok = true;
  ForEachGbkChar(alias, [&](size_t i, size_t n) {
    if (n == 1 && alias[i] == '\\') ok = false;
  });
  return ok;
}
}  // namespace

std::vector<std::string> GetAliasNames() {
  TRegistry reg;
  reg.RootKey = HKEY_LOCAL_MACHINE;
  std::vector<std::string> names;
  if (reg.OpenKeyReadOnly(kAliasRoot)) names = reg.GetKeyNames();
  // Names differing only in case fall back to a byte comparison, which keeps the order the same
  // from call to call: "ABC" comes before "Abc".
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string ua = UpperAscii(a), ub = UpperAscii(b);
    return ua != ub ? ua < ub : a < b;
  });
  return names;
}

bool AliasExists(const std::string& alias) {
  if (!ValidAliasName(alias)) return false;
  TRegistry reg;
  reg.RootKey = HKEY_LOCAL_MACHINE;
  return reg.KeyExists(std::string(kAliasRoot) + "\\" + alias);
}

// An invalid alias, a missing key and a PATH that is no string all give "", which
// ResolveDatabasePath reports as a database not found.
std::string GetAliasPath(const std::string& alias) {
  if (!ValidAliasName(alias)) return "";
  TRegistry reg;
  reg.RootKey = HKEY_LOCAL_MACHINE;
  if (!reg.OpenKeyReadOnly(std::string(kAliasRoot) + "\\" + alias + "\\DB INFO")) return "";
  if (reg.GetDataType("PATH") != TRegDataType::rdString) return "";
  return reg.ReadString("PATH");
}

// Replaces an alias of the same name. The path need not exist: whatever is not a regular file at
// this moment is recorded as STANDARD.
void AddAlias(const std::string& alias, const std::string& path) {
  if (!ValidAliasName(alias)) ThrowDb(G("无效的别名：") + alias);
  std::error_code ec;
  const bool isFile = fs::is_regular_file(GbkToUtf8(path), ec);
  try {
    TRegistry reg;
    reg.RootKey = HKEY_LOCAL_MACHINE;
    // The whole key goes first, so values left by an earlier definition do not survive beside the
    // new PATH and TYPE.
    reg.DeleteKey(std::string(kAliasRoot) + "\\" + alias);
    if (!reg.OpenKey(std::string(kAliasRoot) + "\\" + alias + "\\DB INFO", true))
      ThrowDb(G("不能写入别名：") + alias);
    reg.WriteString("PATH", path);
    reg.WriteString("TYPE", isFile ? "SQLITE" : "STANDARD");
    reg.CloseKey();
  } catch (const ERegistryException&) {
    ThrowDb(G("不能写入别名：") + alias);
  }
}

bool DeleteAlias(const std::string& alias) {
  if (!ValidAliasName(alias)) return false;
  TRegistry reg;
  reg.RootKey = HKEY_LOCAL_MACHINE;
  return reg.DeleteKey(std::string(kAliasRoot) + "\\" + alias);
}

// An alias takes precedence over a folder or file of the same name, and one whose path leads
// nowhere is an error: the name is not then tried as a path. The result is GBK; isFolder may be
// null and is set only on success.
std::string ResolveDatabasePath(const std::string& databaseName, bool* isFolder) {
  if (databaseName.empty()) ThrowDb(G("没有指定数据库"));
  std::string path = AliasExists(databaseName) ? GetAliasPath(databaseName) : databaseName;
  const std::string utf8 = GbkToUtf8(path);
  std::error_code ec;
  if (!path.empty() && fs::is_directory(utf8, ec)) {
    if (isFolder) *isFolder = true;
    return path;
  }
  if (!path.empty() && fs::is_regular_file(utf8, ec)) {
    if (isFolder) *isFolder = false;
    return path;
  }
  ThrowDb(G("找不到数据库：") + databaseName);
}

// ---------------------------------------------------------------- connections

TConnection::~TConnection() {
  // With the v2 close, a statement still alive keeps the handle open inside SQLite until it is
  // finalised, so the order of destruction does not matter.
  if (db) sqlite3_close_v2(db);
}

std::string TConnection::TableFile(const std::string& utf8Name) const {
  const auto it = tables.find(LowerKey(utf8Name));
  return it == tables.end() ? "" : it->second.path;
}

// Makes the in-memory schema match the folder: stale declarations are dropped, then each file is
// declared under its full name and its stem, so "stock.dbf" also answers to "stock". Names already
// in tables are kept, which makes a repeated call cheap. It does nothing for a database file.
void TConnection::SyncFolder() {
  if (!folder) return;
  std::vector<std::pair<std::string, bool>> files;  // name, paradox
  const std::vector<std::string> all = FolderFiles(path);
  // Paradox files go in first, and the first to claim a name keeps it: with both "stock.db" and
  // "stock.dbf" present, "stock" means the Paradox table.
  for (const std::string& f : all)
    if (Extension(f) == ".db") files.emplace_back(f, true);
  for (const std::string& f : all)
    if (Extension(f) == ".dbf") files.emplace_back(f, false);

  schemaAllowed = true;
  // Lowers the flag on every way out, exceptions included; left raised, it would let a user's SQL
  // change the folder's schema.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{schemaAllowed};

  auto drop = [&](const std::string& name) {
    const std::string sql = "DROP TABLE main." + Q(name);
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  };
  // Tables whose file is gone or was replaced are declared afresh.
  for (auto it = tables.begin(); it != tables.end();) {
    // A vanished file and a replaced one are treated alike. The drop comes before the erase
    // because it reads the name held in the entry; the loop below declares the name again if the
    // file is there.
    if (!(StampOf(it->second.path) == it->second.stamp)) {
      drop(it->second.name);
      it = tables.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& [file, paradox] : files) {
    const std::string full = path + "/" + file;
    for (const std::string& name : {file, Stem(file)}) {
      if (name.empty() || tables.count(LowerKey(name))) continue;
      // Taken before the table is declared: if the file changes in between, the older stamp no
      // longer matches and the next sync declares it again.
      const TFileStamp stamp = StampOf(full);
      // The "p" keeps the argument a plain word even when the hex digits begin with a number.
      const std::string sql = "CREATE VIRTUAL TABLE main." + Q(name) + " USING " +
                              (paradox ? "quillo_paradox" : "quillo_dbase") + "(p" + HexOf(full) + ")";
      // A file its module cannot open does not stop the others. It is not entered in tables, so
      // the next sync tries it again.
      if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) continue;
      tables[LowerKey(name)] = TTableFile{name, full, stamp, paradox};
    }
  }
}

namespace {

// quillo_noted_row(x) passes x through and notes it for the connection;
// quillo_noted_row() gives what the last call noted (NULL for none). A
// post finds its row through it and reads the row id back (dbsqlset.cpp).
// Registered once for the connection's life: SQLite cannot redefine a
// function while statements are pending on the connection.
struct TNotedRow {
  // Tells "nothing noted" from a noted row id of 0.
  bool have = false;
  int64_t rowid = 0;
};

// Both functions share one TNotedRow, so the reader sees what the noter last stored on this
// connection. Each noting call overwrites the one before; the reader must therefore run before
// another statement notes a row.
void RegisterNotedRow(sqlite3* db, const std::string& gbkName) {
  auto* noted = new TNotedRow;
  auto note = [](sqlite3_context* ctx, int, sqlite3_value** v) {
    auto* n = static_cast<TNotedRow*>(sqlite3_user_data(ctx));
    n->have = sqlite3_value_type(v[0]) != SQLITE_NULL;
    n->rowid = n->have ? sqlite3_value_int64(v[0]) : 0;
    // The argument is returned unchanged, so wrapping a row id in a WHERE clause does not alter
    // which row is matched.
    sqlite3_result_value(ctx, v[0]);
  };
  auto noted0 = [](sqlite3_context* ctx, int, sqlite3_value**) {
    const auto* n = static_cast<const TNotedRow*>(sqlite3_user_data(ctx));
    if (n->have) sqlite3_result_int64(ctx, n->rowid);
    else sqlite3_result_null(ctx);
  };
  // SQLITE_DIRECTONLY keeps the functions out of views, triggers and other schema expressions;
  // they work only in statements run directly.
  const int flags = SQLITE_UTF8 | SQLITE_DIRECTONLY;
  // The reader first, without a destructor: the noter's frees the state
  // when the connection closes (or at once when it cannot be registered).
  if (sqlite3_create_function_v2(db, "quillo_noted_row", 0, flags, noted, noted0, nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    // SQLite holds no destructor for the state yet, so it is freed here. After the second
    // registration fails it has already been freed, and a delete there would free it twice.
    delete noted;
    ThrowSqlite(db, G("不能打开数据库 ") + gbkName);
  }
  if (sqlite3_create_function_v2(db, "quillo_noted_row", 1, flags, noted, note, nullptr, nullptr,
                                 [](void* p) { delete static_cast<TNotedRow*>(p); }) != SQLITE_OK)
    ThrowSqlite(db, G("不能打开数据库 ") + gbkName);
}

}  // namespace

// Resolves the name, opens the handle, then applies the settings common to both kinds. SQLite
// returns a handle even when most opens fail, so its message can be read before TConnection's
// destructor closes it; a throw at any later step releases it the same way.
std::shared_ptr<TConnection> OpenConnection(const std::string& gbkName) {
  bool isFolder = false;
  const std::string gbkPath = ResolveDatabasePath(gbkName, &isFolder);
  auto conn = std::make_shared<TConnection>();
  conn->folder = isFolder;
  conn->gbkPath = gbkPath;
  // Trailing slashes are stripped so that path + "/" + file has a single separator; "/" alone is
  // left as it is.
  conn->path = GbkToUtf8(gbkPath);
  while (conn->path.size() > 1 && conn->path.back() == '/') conn->path.pop_back();
  if (isFolder) {
    if (sqlite3_open_v2(":memory:", &conn->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
      ThrowSqlite(conn->db, G("不能打开数据库 ") + gbkName);
    // The modules must be registered before SyncFolder, whose CREATE VIRTUAL TABLE statements name
    // them. The authorizer keeps a raw pointer to the connection, which stays valid because the
    // object lives on the heap and owns the handle.
    RegisterDbaseModule(conn.get());
    RegisterParadoxModule(conn.get());
    sqlite3_set_authorizer(conn->db, Authorize, conn.get());
    conn->SyncFolder();
  } else {
    // Only a SQLite database file (or an empty file) is opened as one.
    char head[16] = {};
    std::FILE* f = OpenRegularFile(conn->path);  // not a FIFO or device, never waited on
    const size_t got = f ? std::fread(head, 1, sizeof head, f) : 0;
    if (f) std::fclose(f);
    // The header text is 15 characters and its terminating zero is the 16th byte compared. A file
    // of 0 bytes passes, one of 1 to 15 bytes does not.
    if (!f || (got != 0 && (got < 16 || std::memcmp(head, "SQLite format 3", 16) != 0)))
      ThrowDb(G("不是数据库文件：") + gbkName);
    // Without write permission the file is opened read only. SQLITE_OPEN_CREATE is left out, so a
    // file that disappears after the check gives an error, not a new empty database.
    int flags = access(conn->path.c_str(), W_OK) == 0 ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    if (sqlite3_open_v2(conn->path.c_str(), &conn->db, flags, nullptr) != SQLITE_OK)
      ThrowSqlite(conn->db, G("不能打开数据库 ") + gbkName);
    // A database file comes from outside: its schema runs no functions of ours.
    sqlite3_db_config(conn->db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // Defensive mode turns off SQL features that can corrupt the file, such as direct writes to
    // sqlite_master.
    sqlite3_db_config(conn->db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  }
  // A double-quoted name is always an identifier (QuoteIdentifier): a name the
  // database lacks is an error, never a string literal.
  sqlite3_db_config(conn->db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(conn->db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  // A lock held by another connection is waited for up to 5 seconds before SQLITE_BUSY is
  // returned.
  sqlite3_busy_timeout(conn->db, 5000);
  RegisterNotedRow(conn->db, gbkName);
  return conn;
}

// ---------------------------------------------------------------- values

TDbValue ColumnValue(sqlite3_stmt* stmt, int col) {
  // The storage class of this row's value decides, not the declared type of the column, so one
  // column may give different kinds from row to row.
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER: return TDbValue::Int(sqlite3_column_int64(stmt, col));
    case SQLITE_FLOAT: return TDbValue::Real(sqlite3_column_double(stmt, col));
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
      // The text is fetched before its length, since fetching may convert the value and change the
      // byte count. Taking the length from SQLite keeps zero bytes inside the text.
      return TDbValue::Text(std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt, col))));
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, col));
      const int n = sqlite3_column_bytes(stmt, col);
      // SQLite gives a null pointer for a blob of length 0; it becomes an empty Bytes value and
      // stays distinct from NULL.
      return TDbValue::Bytes(p ? std::string(p, static_cast<size_t>(n)) : std::string());
    }
    default: return TDbValue();
  }
}

// The counterpart of ColumnValue for arguments handed to SQL functions and virtual tables, with
// the same rules for lengths and empty blobs.
TDbValue ValueOf(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return TDbValue::Int(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return TDbValue::Real(sqlite3_value_double(v));
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
      return TDbValue::Text(std::string(p ? p : "", static_cast<size_t>(sqlite3_value_bytes(v))));
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
      const int n = sqlite3_value_bytes(v);
      return TDbValue::Bytes(p ? std::string(p, static_cast<size_t>(n)) : std::string());
    }
    default: return TDbValue();
  }
}

// index counts from 1. SQLITE_TRANSIENT makes SQLite copy the bytes, so v may go away before the
// statement is stepped.
void BindValue(sqlite3_stmt* stmt, int index, const TDbValue& v) {
  switch (v.kind) {
    case TDbValue::Kind::Null: sqlite3_bind_null(stmt, index); break;
    case TDbValue::Kind::Integer: sqlite3_bind_int64(stmt, index, v.i); break;
    case TDbValue::Kind::Float: sqlite3_bind_double(stmt, index, v.f); break;
    case TDbValue::Kind::Text:
      sqlite3_bind_text64(stmt, index, v.s.data(), v.s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    case TDbValue::Kind::Blob:
      // Bound as a blob of length 0, so that an empty value is not stored as NULL.
      if (v.s.empty())
        sqlite3_bind_zeroblob(stmt, index, 0);
      else
        sqlite3_bind_blob64(stmt, index, v.s.data(), v.s.size(), SQLITE_TRANSIENT);
      break;
  }
}

// Mirrors BindValue for the result of a function or virtual table column; here too the bytes are
// copied, so v may be a temporary.
void ResultValue(sqlite3_context* ctx, const TDbValue& v) {
  switch (v.kind) {
    case TDbValue::Kind::Null: sqlite3_result_null(ctx); break;
    case TDbValue::Kind::Integer: sqlite3_result_int64(ctx, v.i); break;
    case TDbValue::Kind::Float: sqlite3_result_double(ctx, v.f); break;
    case TDbValue::Kind::Text:
      sqlite3_result_text64(ctx, v.s.data(), v.s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    case TDbValue::Kind::Blob:
      if (v.s.empty())
        sqlite3_result_zeroblob(ctx, 0);
      else
        sqlite3_result_blob64(ctx, v.s.data(), v.s.size(), SQLITE_TRANSIENT);
      break;
  }
}

// ---------------------------------------------------------------- declared types

TFieldDef DefOfDeclType(const std::string& declType) {
  // The first word selects the type and the brackets give the sizes: "Decimal(10,2)" becomes ftBCD
  // with Size 10 and Precision 2. Upper-casing first makes the matching independent of case.
  TFieldDef d;
  const std::string t = UpperAscii(declType);
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  size_t e = i;
  while (e < t.size() && (std::isalnum(static_cast<unsigned char>(t[e])) || t[e] == '_')) ++e;
  const std::string word = t.substr(i, e - i);
  // "(size[,precision])" anywhere in the type.
  const size_t open = t.find('(');
  if (open != std::string::npos) {
    // Found after any later word too, so "BYTES BLOB(16)" gives type BYTES and size 16. Negative
    // numbers are raised to 0.
    d.Size = std::max(0, ReadLeadingInt(t.substr(open + 1)));
    const size_t comma = t.find(',', open);
    if (comma != std::string::npos) d.Precision = std::max(0, ReadLeadingInt(t.substr(comma + 1)));
  }
  static const std::pair<const char*, TFieldType> kNames[] = {
      {"VARCHAR", ftString}, {"CHAR", ftString}, {"CHARACTER", ftString}, {"TEXT", ftString},
      {"STRING", ftString}, {"NVARCHAR", ftString}, {"NCHAR", ftString}, {"SMALLINT", ftSmallint},
      {"INT2", ftSmallint}, {"TINYINT", ftSmallint}, {"INTEGER", ftInteger}, {"INT", ftInteger},
      {"INT4", ftInteger}, {"MEDIUMINT", ftInteger}, {"WORD", ftWord}, {"BIGINT", ftLargeint},
      {"INT8", ftLargeint}, {"LARGEINT", ftLargeint}, {"AUTOINC", ftAutoInc}, {"BOOLEAN", ftBoolean},
      {"BOOL", ftBoolean}, {"LOGICAL", ftBoolean}, {"FLOAT", ftFloat}, {"REAL", ftFloat},
      {"DOUBLE", ftFloat}, {"NUMBER", ftFloat}, {"CURRENCY", ftCurrency}, {"MONEY", ftCurrency},
      {"BCD", ftBCD}, {"DECIMAL", ftBCD}, {"NUMERIC", ftBCD}, {"DATE", ftDate}, {"TIME", ftTime},
      {"DATETIME", ftDateTime}, {"TIMESTAMP", ftDateTime}, {"BYTES", ftBytes}, {"BINARY", ftBytes},
      {"VARBYTES", ftVarBytes}, {"VARBINARY", ftVarBytes}, {"BLOB", ftBlob}, {"MEMO", ftMemo},
      {"CLOB", ftMemo}, {"LONGTEXT", ftMemo}, {"GRAPHIC", ftGraphic}, {"IMAGE", ftGraphic},
      {"PICTURE", ftGraphic}, {"FMTMEMO", ftFmtMemo}, {"PARADOXOLE", ftParadoxOle},
      {"DBASEOLE", ftDBaseOle}, {"OLE", ftDBaseOle}, {"TYPEDBINARY", ftTypedBinary},
  };
  // The whole first word must match, so "INT" does not catch "INT4".
  for (const auto& [name, type] : kNames)
    if (word == name) d.DataType = type;
  // The tests look through the entire text and their order decides: "FLOATING POINT" is an
  // integer, because "POINT" contains "INT" and that test comes first. An empty declaration is
  // left as it was.
  if (d.DataType == ftUnknown && !word.empty()) {
    // SQLite's own affinity rules.
    if (t.find("INT") != std::string::npos)
      d.DataType = ftInteger;
    else if (t.find("CHAR") != std::string::npos || t.find("CLOB") != std::string::npos ||
             t.find("TEXT") != std::string::npos)
      d.DataType = ftString;
    else if (t.find("BLOB") != std::string::npos)
      d.DataType = ftBlob;
    else if (t.find("REAL") != std::string::npos || t.find("FLOA") != std::string::npos ||
             t.find("DOUB") != std::string::npos)
      d.DataType = ftFloat;
    else
      d.DataType = ftFloat;
  }
  // Text declared without a length, such as plain "TEXT", gets 255.
  if ((d.DataType == ftString) && d.Size <= 0) d.Size = 255;
  // A length means nothing for the remaining types, so "DATE(8)" ends with Size 0. Strings, byte
  // fields, the float, BCD and currency types and the two integer types named here keep theirs.
  if (d.DataType != ftString && d.DataType != ftBytes && d.DataType != ftVarBytes &&
      !(d.DataType == ftFloat || d.DataType == ftBCD || d.DataType == ftCurrency))
    d.Size = (d.DataType == ftInteger || d.DataType == ftSmallint) ? d.Size : 0;
  return d;
}

// Writes types that DefOfDeclType can read back. In a pair such as "MEMO TEXT" the first word
// carries the field type, while SQLite takes its storage affinity from the second. Precision is
// not written, and a string without a size becomes VARCHAR(20).
std::string DeclTypeOf(const TFieldDef& def) {
  const std::string n = def.Size > 0 ? "(" + IntToStr(def.Size) + ")" : "";
  switch (def.DataType) {
    case ftString: case ftFixedChar: case ftWideString:
      return "VARCHAR(" + IntToStr(def.Size > 0 ? def.Size : 20) + ")";
    case ftSmallint: return "SMALLINT";
    case ftInteger: return "INTEGER";
    case ftWord: return "WORD";
    case ftLargeint: return "BIGINT";
    // SQLite accepts AUTOINCREMENT only in this exact form. The declared type reads back as plain
    // INTEGER; OpenSelect restores ftAutoInc from the column's metadata.
    case ftAutoInc: return "INTEGER PRIMARY KEY AUTOINCREMENT";
    case ftBoolean: return "BOOLEAN";
    case ftFloat: return "FLOAT";
    case ftCurrency: return "CURRENCY";
    case ftBCD: return "BCD";
    case ftDate: return "DATE";
    case ftTime: return "TIME";
    case ftDateTime: return "DATETIME";
    case ftBytes: return "BYTES BLOB" + n;
    case ftVarBytes: return "VARBYTES BLOB" + n;
    case ftMemo: return "MEMO TEXT";
    case ftFmtMemo: return "FMTMEMO TEXT";
    case ftGraphic: return "GRAPHIC BLOB";
    case ftParadoxOle: return "PARADOXOLE BLOB";
    case ftDBaseOle: return "DBASEOLE BLOB";
    case ftTypedBinary: return "TYPEDBINARY BLOB";
    // Field types without a case of their own are stored as plain blobs.
    default: return "BLOB";
  }
}

// ---------------------------------------------------------------- statements

void BindParams(sqlite3_stmt* stmt, TParams* params) {
  // SQLite numbers parameters from 1 up to the highest one used: a statement with only "?3" has a
  // count of 3, and the first three items must all have values.
  const int count = sqlite3_bind_parameter_count(stmt);
  for (int k = 1; k <= count; ++k) {
    const char* name = sqlite3_bind_parameter_name(stmt, k);
    TParam* p = nullptr;
    std::string shown;
    if (name && (name[0] == ':' || name[0] == '@' || name[0] == '$')) {
      // The prefix is dropped, so ":id" and "@id" both take their value from the parameter "id".
      shown = Utf8ToGbk(name + 1);
      p = params ? params->FindParam(shown) : nullptr;
    } else {
      shown = "?" + IntToStr(k);
      // The position counts named parameters too: a "?" in third place reads item 2 even if named
      // ones precede it.
      p = params ? params->FindItem(k - 1) : nullptr;
    }
    // A parameter without a value is an error, not a silent NULL; NULL has to be assigned
    // explicitly. With params null, SQL holding any parameter fails here.
    if (!p || !p->Bound) ThrowDb(G("参数没有赋值：") + shown);
    BindValue(stmt, k, p->Value);
  }
}

// Runs the statements of the text one after another, each prepared only after the one before has
// finished, so that a CREATE TABLE can be followed by an INSERT into it. Outside a transaction,
// statements completed before a failure remain in effect.
int ExecuteSql(TConnection& conn, const std::string& utf8Sql, TParams* params) {
  if (conn.folder) conn.SyncFolder();
  // The result is the growth of this running total over all the statements, rows changed by
  // triggers included.
  const int64_t before = sqlite3_total_changes64(conn.db);
  const char* rest = utf8Sql.c_str();
  const char* end = rest + utf8Sql.size();
  while (rest < end) {
    bool guarded = false;
    int rc = SQLITE_DONE;
    {
      TStmt s;
      const char* tail = nullptr;
      if (sqlite3_prepare_v2(conn.db, rest, static_cast<int>(end - rest), &s.s, &tail) != SQLITE_OK)
        ThrowSqlite(conn.db, G("SQL 语句错误"));
      // Moved on before the empty-statement check below; otherwise a trailing comment would be
      // prepared again without end.
      rest = tail ? tail : end;
      if (!s.s) continue;  // blanks or comments
      // Values are bound before the savepoint is opened, so a missing parameter throws without
      // leaving a savepoint behind.
      BindParams(s.s, params);
      // Inside a transaction a statement that fails changes nothing: it runs
      // in a savepoint of its own (the folder tables keep theirs too), which
      // is rolled back when it fails. Transaction statements are read-only.
      guarded = !sqlite3_get_autocommit(conn.db) && !sqlite3_stmt_readonly(s.s);
      if (guarded && sqlite3_exec(conn.db, "SAVEPOINT quillo_statement", nullptr, nullptr, nullptr) != SQLITE_OK)
        ThrowDb(SqliteError(conn.db, G("执行 SQL 语句出错")));
      // Rows are discarded, but a query is still stepped to its end so that an error in a later
      // row is noticed.
      while ((rc = sqlite3_step(s.s)) == SQLITE_ROW) {
      }
    }  // finalised before the savepoint ends
    if (rc != SQLITE_DONE) {
      // Read now because the rollback below would replace the connection's error; finalising the
      // statement has left it in place.
      const std::string message = SqliteError(conn.db, G("执行 SQL 语句出错"));
      // A failure that ended the whole transaction took the savepoint with it.
      if (guarded && !sqlite3_get_autocommit(conn.db))
        sqlite3_exec(conn.db, "ROLLBACK TO quillo_statement; RELEASE quillo_statement", nullptr, nullptr, nullptr);
      ThrowDb(message);
    }
    if (guarded && sqlite3_exec(conn.db, "RELEASE quillo_statement", nullptr, nullptr, nullptr) != SQLITE_OK)
      ThrowSqlite(conn.db, G("执行 SQL 语句出错"));
  }
  return static_cast<int>(sqlite3_total_changes64(conn.db) - before);
}

// ---------------------------------------------------------------- databases

TDatabase::TDatabase() = default;
TDatabase::TDatabase(const std::string& databaseName) : DatabaseName(databaseName) {}
TDatabase::~TDatabase() = default;

void TDatabase::Open() {
  // An open database is left alone, so a changed DatabaseName takes effect only after Close.
  if (!conn_) conn_ = OpenConnection(DatabaseName);
}

// Gives up this object's share only: a dataset still holding the connection keeps it open. When
// the last holder lets go, SQLite rolls back a transaction that was not committed.
void TDatabase::Close() { conn_.reset(); }

bool TDatabase::IsFolder() const { return conn_ && conn_->folder; }
std::string TDatabase::Path() const { return conn_ ? conn_->gbkPath : ""; }

// When the database is closed, a connection is opened for this call alone and conn_ stays empty. A
// folder yields file names with their extensions, Paradox first; a database file yields its tables
// and views.
std::vector<std::string> TDatabase::GetTableNames() {
  std::shared_ptr<TConnection> conn = conn_ ? conn_ : OpenConnection(DatabaseName);
  std::vector<std::string> names;
  if (conn->folder) {
    const std::vector<std::string> all = FolderFiles(conn->path);
    for (const char* ext : {".db", ".dbf"})
      for (const std::string& f : all) {
        // Names beginning with a dot are passed over, which keeps the temporary table
        // CreateTableFilled builds beside its target out of the list.
        if (f.empty() || f[0] == '.' || Extension(f) != ext) continue;
        // Files this process may not write are left out of the list, though SyncFolder still
        // declares them.
        if (access((conn->path + "/" + f).c_str(), W_OK) != 0) continue;
        names.push_back(Utf8ToGbk(f));
      }
    return names;
  }
  // The underscore is escaped because LIKE takes it for any one character; unescaped, a user's
  // table called "sqlite1" would be hidden along with SQLite's own.
  TStmt s(conn->db,
          "SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name NOT LIKE 'sqlite\\_%' "
          "ESCAPE '\\' ORDER BY name COLLATE NOCASE",
          G("不能读取表名"));
  while (sqlite3_step(s.s) == SQLITE_ROW) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s.s, 0));
    names.push_back(Utf8ToGbk(p ? p : ""));
  }
  return names;
}

// Opens the database if needed and passes no parameters, so SQL containing one is refused by
// BindParams.
void TDatabase::ExecSQL(const std::string& sql) {
  Open();
  ExecuteSql(*conn_, GbkToUtf8(sql), nullptr);
}

// Transactions do not nest: a second start throws, so callers that may run inside one test
// InTransaction first, as CreateTableFilled does.
void TDatabase::StartTransaction() {
  Open();
  if (InTransaction()) ThrowDb(G("事务已经开始"));
  if (conn_->folder) conn_->SyncFolder();
  if (sqlite3_exec(conn_->db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
    ThrowSqlite(conn_->db, G("不能开始事务"));
}

// A COMMIT that fails, for instance on a lock, can leave the transaction open. It is rolled back
// here, so after the exception the caller has no transaction left to end.
void TDatabase::Commit() {
  if (!InTransaction()) ThrowDb(G("没有开始事务"));
  if (sqlite3_exec(conn_->db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return;
  // Copied before Rollback, whose own statement would overwrite the message.
  const std::string message = Utf8ToGbk(sqlite3_errmsg(conn_->db));
  Rollback();
  ThrowDb(G("不能提交事务：") + message);
}

// Does nothing without a transaction and ignores errors, so a catch block may call it whatever
// state the failure left.
void TDatabase::Rollback() {
  if (InTransaction()) sqlite3_exec(conn_->db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// SQLite is asked instead of a flag being kept, because some errors end a transaction on their own
// and SQL text may contain BEGIN or COMMIT.
bool TDatabase::InTransaction() const { return conn_ && !sqlite3_get_autocommit(conn_->db); }

void TDatabase::CreateDatabaseFile(const std::string& path) {
  const std::string utf8 = GbkToUtf8(path);
  std::error_code ec;
  // Anything already at the path, a folder included, is refused, so existing data is not opened
  // and altered.
  if (fs::exists(utf8, ec)) ThrowDb(G("文件已存在：") + path);
  // A failed open usually still returns a handle that must be closed, so ownership is taken before
  // the result is tested.
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(utf8.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close_v2);  // closed on every road
  // Writes the file header, so that the file is a database at once.
  if (opened != SQLITE_OK ||
      sqlite3_exec(db.get(), "CREATE TABLE q__(a); DROP TABLE q__;", nullptr, nullptr, nullptr) != SQLITE_OK)
    ThrowDb(G("不能创建数据库文件：") + path);
}

}  // namespace quillo
