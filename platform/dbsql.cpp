// The SQLite side of the dataset layer: resolving database names (aliases,
// folders, database files), connections, statements with bound parameters,
// and the live editing of results that come from one table.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "platform/dataset.h"
#include "platform/dbengine.h"
#include "platform/numtext.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace quillo {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- errors and helpers

void ThrowDb(const std::string& gbkMessage) { throw EDatabaseError(gbkMessage); }

// Raises the latest error of the connection, so it must run before another SQLite call on db
// replaces that error. SQLITE_AUTH has its own text because it is what a refusal by Authorize
// leaves. A null db gives the context with an empty detail.
void ThrowSqlite(sqlite3* db, const std::string& gbkContext) {
  const int code = db ? sqlite3_errcode(db) : SQLITE_ERROR;
  if (code == SQLITE_AUTH) ThrowDb(gbkContext + G("：文件夹数据库的表结构不能用 SQL 语句改变"));
  const char* msg = db ? sqlite3_errmsg(db) : "";
  ThrowDb(gbkContext + G("：") + Utf8ToGbk(msg ? msg : ""));
}

// Two lower-case digits a byte, high half first: "/a" gives "2f61". SyncFolder passes paths to the
// virtual table modules this way, so that quotes, commas or brackets in a path cannot break the
// CREATE statement.
std::string HexOf(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Reverses HexOf, taking upper-case digits too. It stops without an error at the first pair
// holding another character and ignores an odd last digit: "2f6" and "2fxx61" both give "/".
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

// Folds ASCII letters alone; the bytes of other UTF-8 characters are 0x80 or more and stay as they
// are. The tables map is keyed by this form, so lookups in it must use it too.
std::string LowerKey(const std::string& text) {
  std::string s = text;
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Size, time and inode together show whether a file was changed or replaced: a rename over it
// brings another inode even where size and time agree. When stat fails the default stamp comes
// back, so a vanished file no longer matches the stamp stored for it.
TFileStamp StampOf(const std::string& utf8Path) {
  TFileStamp s;
  struct stat st {};
  if (::stat(utf8Path.c_str(), &st) != 0) return s;
  s.size = st.st_size;
  s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.inode = st.st_ino;
  return s;
}

namespace {

// A statement that finalizes itself.
struct TStmt {
  // Null after a failed prepare, so the constructor can throw with nothing left to free, and
  // finalizing null does nothing. OpenSelect sets it by hand to take over a statement it prepared
  // itself.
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

std::string Q(const std::string& utf8) { return QuoteIdentifier(utf8); }

// In lower case with its dot: "Cust.DBF" gives ".dbf", "cust" gives "". Pass a bare file name,
// since a dot in a folder's name would count as well.
std::string Extension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : LowerKey(name.substr(dot));
}

std::string Stem(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Regular files of a folder with their UTF-8 names, sorted by name.
std::vector<std::string> FolderFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error code overloads keep the walk from throwing: a folder that cannot be read gives an
  // empty list, and an error on the way ends the listing with the names found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (it->is_regular_file(e2)) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The file of a folder whose name matches without regard to ASCII case
// (the exact spelling first); "" when none.
std::string FindFileNoCase(const std::string& folder, const std::string& name) {
  std::error_code ec;
  const std::string exact = folder + "/" + name;
  // An exact match wins and spares reading the folder. Among names differing only in case the
  // first in byte order is taken: "CUST.dbf" before "Cust.dbf" when "cust.dbf" is asked for.
  if (fs::is_regular_file(exact, ec)) return exact;
  for (const std::string& f : FolderFiles(folder))
    if (LowerKey(f) == LowerKey(name)) return folder + "/" + f;
  return "";
}

// SQLite calls this while it prepares a statement. The tables of a folder database mirror files,
// so statements that change the schema are denied unless SyncFolder has raised schemaAllowed;
// reading and changing rows pass.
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
const char* kAliasRoot = "\\Software\\Borland\\Database Engine\\Settings\\DATABASES";

// A backslash would split the alias into further registry keys. The search goes by whole GBK
// characters, since the second byte of a two-byte character may be 0x5C too and is no separator
// then.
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

std::string GetAliasPath(const std::string& alias) {
  if (!ValidAliasName(alias)) return "";
  TRegistry reg;
  reg.RootKey = HKEY_LOCAL_MACHINE;
  if (!reg.OpenKeyReadOnly(std::string(kAliasRoot) + "\\" + alias + "\\DB INFO")) return "";
  if (reg.GetDataType("PATH") != TRegDataType::rdString) return "";
  return reg.ReadString("PATH");
}

// The old key is deleted first, so that values of an earlier definition do not linger beside the
// new ones. A path naming an existing regular file is typed SQLITE; a folder, or a path that does
// not exist yet, STANDARD.
void AddAlias(const std::string& alias, const std::string& path) {
  if (!ValidAliasName(alias)) ThrowDb(G("无效的别名：") + alias);
  std::error_code ec;
  const bool isFile = fs::is_regular_file(GbkToUtf8(path), ec);
  try {
    TRegistry reg;
    reg.RootKey = HKEY_LOCAL_MACHINE;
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

// An alias wins over a path spelled the same. The outcome must be an existing folder or regular
// file, else this raises; an alias without a usable PATH ends there too. isFolder may be null.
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
  // sqlite3_close_v2 puts the real close off until the last statement is finalized, where
  // sqlite3_close would refuse and leave the handle open.
  if (db) sqlite3_close_v2(db);
}

std::string TConnection::TableFile(const std::string& utf8Name) const {
  const auto it = tables.find(LowerKey(utf8Name));
  return it == tables.end() ? "" : it->second.path;
}

// Brings the virtual tables of the in-memory database in line with the folder's files. It has to
// run before a statement is prepared, since a file added since the last call cannot be reached by
// name until then.
void TConnection::SyncFolder() {
  if (!folder) return;
  std::vector<std::pair<std::string, bool>> files;  // name, paradox
  const std::vector<std::string> all = FolderFiles(path);
  // Paradox files go first and so claim the bare name: with cust.db and cust.dbf both new, "cust"
  // is the Paradox table and the other is reached as "cust.dbf".
  for (const std::string& f : all)
    if (Extension(f) == ".db") files.emplace_back(f, true);
  for (const std::string& f : all)
    if (Extension(f) == ".dbf") files.emplace_back(f, false);

  // Lifts the ban in Authorize for the statements below. Reset puts it back whichever way the
  // method is left, so that the caller's SQL cannot change the schema afterwards.
  schemaAllowed = true;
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
    if (!(StampOf(it->second.path) == it->second.stamp)) {
      drop(it->second.name);
      it = tables.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& [file, paradox] : files) {
    const std::string full = path + "/" + file;
    // A file is declared under its full name and under its stem. The test goes through LowerKey
    // because SQLite also takes table names as equal when only ASCII case differs; a name already
    // taken keeps its owner.
    for (const std::string& name : {file, Stem(file)}) {
      if (name.empty() || tables.count(LowerKey(name))) continue;
      // Taken before the file is declared: if the file changes in between, the stored stamp is out
      // of date already and the next call declares the table again.
      const TFileStamp stamp = StampOf(full);
      const std::string sql = "CREATE VIRTUAL TABLE main." + Q(name) + " USING " +
                              (paradox ? "quillo_paradox" : "quillo_dbase") + "(p" + HexOf(full) + ")";
      // A file that cannot be declared is passed over, so that one broken table does not block the
      // others. Having no entry in tables, it is tried again on the next call.
      if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) continue;
      tables[LowerKey(name)] = TTableFile{name, full, stamp, paradox};
    }
  }
}

// A folder becomes an in-memory database with its files declared as tables; a regular file is
// opened as a SQLite database. SQLite may give a handle even when opening fails: ThrowSqlite reads
// the message from it, and the destructor of TConnection closes it.
std::shared_ptr<TConnection> OpenConnection(const std::string& gbkName) {
  bool isFolder = false;
  const std::string gbkPath = ResolveDatabasePath(gbkName, &isFolder);
  auto conn = std::make_shared<TConnection>();
  conn->folder = isFolder;
  conn->gbkPath = gbkPath;
  conn->path = GbkToUtf8(gbkPath);
  while (conn->path.size() > 1 && conn->path.back() == '/') conn->path.pop_back();
  if (isFolder) {
    if (sqlite3_open_v2(":memory:", &conn->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
      ThrowSqlite(conn->db, G("不能打开数据库 ") + gbkName);
    RegisterDbaseModule(conn.get());
    RegisterParadoxModule(conn.get());
    sqlite3_set_authorizer(conn->db, Authorize, conn.get());
    conn->SyncFolder();
  } else {
    // Only a SQLite database file (or an empty file) is opened as one.
    char head[16] = {};
    std::FILE* f = std::fopen(conn->path.c_str(), "rb");
    const size_t got = f ? std::fread(head, 1, sizeof head, f) : 0;
    if (f) std::fclose(f);
    // "SQLite format 3" has 15 characters; comparing 16 bytes takes in the zero byte that ends the
    // mark. A file of 0 bytes passes, one of 1 to 15 bytes does not.
    if (!f || (got != 0 && (got < 16 || std::memcmp(head, "SQLite format 3", 16) != 0)))
      ThrowDb(G("不是数据库文件：") + gbkName);
    int flags = access(conn->path.c_str(), W_OK) == 0 ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    if (sqlite3_open_v2(conn->path.c_str(), &conn->db, flags, nullptr) != SQLITE_OK)
      ThrowSqlite(conn->db, G("不能打开数据库 ") + gbkName);
    // A database file comes from outside: its schema runs no functions of ours.
    sqlite3_db_config(conn->db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(conn->db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  }
  // A double-quoted name is always an identifier (QuoteIdentifier): a name the
  // database lacks is an error, never a string literal.
  sqlite3_db_config(conn->db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(conn->db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  // A lock held by another connection is waited for up to 5000 ms before a statement fails with
  // SQLITE_BUSY.
  sqlite3_busy_timeout(conn->db, 5000);
  return conn;
}

// ---------------------------------------------------------------- values

TDbValue ColumnValue(sqlite3_stmt* stmt, int col) {
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER: return TDbValue::Int(sqlite3_column_int64(stmt, col));
    case SQLITE_FLOAT: return TDbValue::Real(sqlite3_column_double(stmt, col));
    case SQLITE_TEXT: {
      // The pointer is fetched before the length, because a conversion to UTF-8 can change the
      // byte count. Using the count keeps zero bytes inside the text.
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
      return TDbValue::Text(std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt, col))));
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, col));
      const int n = sqlite3_column_bytes(stmt, col);
      return TDbValue::Bytes(p ? std::string(p, static_cast<size_t>(n)) : std::string());
    }
    default: return TDbValue();
  }
}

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

// index counts from 1. SQLITE_TRANSIENT makes SQLite copy text and blobs at once, so v may be gone
// before the statement runs.
void BindValue(sqlite3_stmt* stmt, int index, const TDbValue& v) {
  switch (v.kind) {
    case TDbValue::Kind::Null: sqlite3_bind_null(stmt, index); break;
    case TDbValue::Kind::Integer: sqlite3_bind_int64(stmt, index, v.i); break;
    case TDbValue::Kind::Float: sqlite3_bind_double(stmt, index, v.f); break;
    case TDbValue::Kind::Text:
      sqlite3_bind_text64(stmt, index, v.s.data(), v.s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    case TDbValue::Kind::Blob:
      // A zero-length blob is asked for outright, so that an empty value stays a blob whatever its
      // data pointer is; a null pointer would bind NULL.
      if (v.s.empty())
        sqlite3_bind_zeroblob(stmt, index, 0);
      else
        sqlite3_bind_blob64(stmt, index, v.s.data(), v.s.size(), SQLITE_TRANSIENT);
      break;
  }
}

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
  // The first word is looked up in the table below; a word not found there goes through substring
  // rules. "NUMERIC(10,2)" gives ftBCD with size 10 and precision 2, "DOUBLE PRECISION" gives
  // ftFloat by its first word.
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
  for (const auto& [name, type] : kNames)
    if (word == name) d.DataType = type;
  // For words the table lacks: "UNSIGNED BIG INT" contains INT and becomes ftInteger. INT is
  // tested first, so a type that holds both INT and CHAR is an integer. An empty type skips this.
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
  if ((d.DataType == ftString) && d.Size <= 0) d.Size = 255;
  // Strings, bytes, float, BCD and currency keep the size read above, and so do integer and
  // smallint; for the rest, as in "DATE(8)", it goes back to 0.
  if (d.DataType != ftString && d.DataType != ftBytes && d.DataType != ftVarBytes &&
      !(d.DataType == ftFloat || d.DataType == ftBCD || d.DataType == ftCurrency))
    d.Size = (d.DataType == ftInteger || d.DataType == ftSmallint) ? d.Size : 0;
  return d;
}

// The first word is one that DefOfDeclType knows, so most types survive the way back; fixed and
// wide strings return as ftString. The second word sets SQLite's affinity: MEMO alone would be
// numeric and turn the text "007" into 7, MEMO TEXT keeps it.
std::string DeclTypeOf(const TFieldDef& def) {
  const std::string n = def.Size > 0 ? "(" + IntToStr(def.Size) + ")" : "";
  switch (def.DataType) {
    case ftString: case ftFixedChar: case ftWideString:
      return "VARCHAR(" + IntToStr(def.Size > 0 ? def.Size : 20) + ")";
    case ftSmallint: return "SMALLINT";
    case ftInteger: return "INTEGER";
    case ftWord: return "WORD";
    case ftLargeint: return "BIGINT";
    // SQLite takes AUTOINCREMENT only on an INTEGER PRIMARY KEY. The declared type reads back as
    // INTEGER, so OpenSelect learns of the counter from the column metadata.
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
    default: return "BLOB";
  }
}

// ---------------------------------------------------------------- statements

void BindParams(sqlite3_stmt* stmt, TParams* params) {
  // This is the highest parameter number, not how many are used: a statement with just "?3" has
  // three, and items 1 and 2 must be bound as well. A name used twice has one number and is bound
  // once.
  const int count = sqlite3_bind_parameter_count(stmt);
  for (int k = 1; k <= count; ++k) {
    const char* name = sqlite3_bind_parameter_name(stmt, k);
    TParam* p = nullptr;
    std::string shown;
    if (name && (name[0] == ':' || name[0] == '@' || name[0] == '$')) {
      shown = Utf8ToGbk(name + 1);
      p = params ? params->FindParam(shown) : nullptr;
    } else {
      // "?" and "?3" go by their place in the list: SQLite numbers from 1, FindItem from 0.
      shown = "?" + IntToStr(k);
      p = params ? params->FindItem(k - 1) : nullptr;
    }
    if (!p || !p->Bound) ThrowDb(G("参数没有赋值：") + shown);
    BindValue(stmt, k, p->Value);
  }
}

// Runs the statements of a script in turn and returns how many rows they changed, those changed by
// triggers included. If one fails, the earlier ones stay done unless a transaction is open around
// them.
int ExecuteSql(TConnection& conn, const std::string& utf8Sql, TParams* params) {
  if (conn.folder) conn.SyncFolder();
  const int64_t before = sqlite3_total_changes64(conn.db);
  const char* rest = utf8Sql.c_str();
  const char* end = rest + utf8Sql.size();
  while (rest < end) {
    sqlite3_stmt* s = nullptr;
    const char* tail = nullptr;
    // A statement is prepared after those before it ran, so it can name a table they created. The
    // same params serve the whole script, with "?" counted afresh in each statement.
    if (sqlite3_prepare_v2(conn.db, rest, static_cast<int>(end - rest), &s, &tail) != SQLITE_OK)
      ThrowSqlite(conn.db, G("SQL 语句错误"));
    rest = tail ? tail : end;
    if (!s) continue;  // blanks or comments
    try {
      BindParams(s, params);
    } catch (...) {
      sqlite3_finalize(s);
      throw;
    }
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    }
    sqlite3_finalize(s);
    // Finalizing keeps the error of the failed step on the connection, so its message can still be
    // read here.
    if (rc != SQLITE_DONE) ThrowSqlite(conn.db, G("执行 SQL 语句出错"));
  }
  return static_cast<int>(sqlite3_total_changes64(conn.db) - before);
}

// ---------------------------------------------------------------- databases

TDatabase::TDatabase() = default;
TDatabase::TDatabase(const std::string& databaseName) : DatabaseName(databaseName) {}
TDatabase::~TDatabase() = default;

void TDatabase::Open() {
  if (!conn_) conn_ = OpenConnection(DatabaseName);
}

void TDatabase::Close() { conn_.reset(); }

bool TDatabase::IsFolder() const { return conn_ && conn_->folder; }
std::string TDatabase::Path() const { return conn_ ? conn_->gbkPath : ""; }

std::vector<std::string> TDatabase::GetTableNames() {
  // Without an open connection one is made for this call and not kept, so asking for names leaves
  // the object closed.
  std::shared_ptr<TConnection> conn = conn_ ? conn_ : OpenConnection(DatabaseName);
  std::vector<std::string> names;
  if (conn->folder) {
    const std::vector<std::string> all = FolderFiles(conn->path);
    for (const char* ext : {".db", ".dbf"})
      for (const std::string& f : all) {
        // The leading dot hides files such as the scratch tables of CreateTableFilled, which
        // SyncFolder does declare. Files this process may not write are left out of the list too.
        if (f.empty() || f[0] == '.' || Extension(f) != ext) continue;
        if (access((conn->path + "/" + f).c_str(), W_OK) != 0) continue;
        names.push_back(Utf8ToGbk(f));
      }
    return names;
  }
  // "_" is a wildcard in LIKE; escaped, it hides sqlite_sequence and its like but not a user's
  // table "sqlitex1".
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

void TDatabase::ExecSQL(const std::string& sql) {
  Open();
  ExecuteSql(*conn_, GbkToUtf8(sql), nullptr);
}

void TDatabase::StartTransaction() {
  Open();
  if (InTransaction()) ThrowDb(G("事务已经开始"));
  // Synced before BEGIN, so that tables declared here are no part of the transaction and a
  // rollback does not undeclare them.
  if (conn_->folder) conn_->SyncFolder();
  if (sqlite3_exec(conn_->db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
    ThrowSqlite(conn_->db, G("不能开始事务"));
}

void TDatabase::Commit() {
  if (!InTransaction()) ThrowDb(G("没有开始事务"));
  if (sqlite3_exec(conn_->db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return;
  // Copied before Rollback, whose own statement would replace the message. The rollback is needed
  // because a COMMIT that fails, for instance on a busy database, can leave the transaction open.
  const std::string message = Utf8ToGbk(sqlite3_errmsg(conn_->db));
  Rollback();
  ThrowDb(G("不能提交事务：") + message);
}

// Does nothing without a transaction, so error paths can call it even where SQLite has already
// rolled back by itself, as it may on a full disk.
void TDatabase::Rollback() {
  if (InTransaction()) sqlite3_exec(conn_->db, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool TDatabase::InTransaction() const { return conn_ && !sqlite3_get_autocommit(conn_->db); }

void TDatabase::CreateDatabaseFile(const std::string& path) {
  const std::string utf8 = GbkToUtf8(path);
  std::error_code ec;
  if (fs::exists(utf8, ec)) ThrowDb(G("文件已存在：") + path);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(utf8.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    ThrowDb(G("不能创建数据库文件：") + path);
  }
  // Writes the file header, so that the file is a database at once.
  const int rc = sqlite3_exec(db, "CREATE TABLE q__(a); DROP TABLE q__;", nullptr, nullptr, nullptr);
  sqlite3_close_v2(db);
  if (rc != SQLITE_OK) ThrowDb(G("不能创建数据库文件：") + path);
}

// ---------------------------------------------------------------- datasets on a database

struct TDBDataSet::TLiveInfo {
  // OpenSelect fills this and keeps it in live_ just for a result that can be edited; InternalPost
  // and InternalDelete build their SQL from it. cols runs parallel to the result, so an index into
  // a row is an index into cols.
  std::string schema, table;      // UTF-8
  std::vector<std::string> cols;  // origin column of every result column
  std::vector<int> keys;          // result columns of the primary key (all of it)
  std::string rowid;              // "" for a table without row ids
  std::string Qualified() const { return Q(schema) + "." + Q(table); }
};

TDBDataSet::TDBDataSet() = default;
TDBDataSet::~TDBDataSet() { CloseQuietly(); }

std::shared_ptr<TConnection> TDBDataSet::Connect(const std::string& databaseName) {
  // With a Database set the dataset shares its connection, and so its transaction, and
  // databaseName is ignored. Otherwise it keeps one of its own and opens another when the name
  // changes.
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

// Reads the whole result of one SELECT into memory, describes its columns and finds out whether
// rows can be edited. That needs columns straight from one table, none of them twice, and a way to
// find a row again: a row id or the whole primary key.
TDataSet::TOpenResult TDBDataSet::OpenSelect(const std::string& databaseName, const std::string& utf8Sql,
                                             TParams* params, bool live) {
  std::shared_ptr<TConnection> conn = Connect(databaseName);
  if (conn->folder) conn->SyncFolder();
  sqlite3* db = conn->db;
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, utf8Sql.c_str(), static_cast<int>(utf8Sql.size()), &raw, &tail) != SQLITE_OK)
    ThrowSqlite(db, G("SQL 语句错误"));
  TStmt stmt;
  stmt.s = raw;
  if (!raw) ThrowDb(G("SQL 语句是空的"));
  // The rest is prepared just to see whether it holds a statement: blanks and comments give none
  // and pass, a second SELECT raises.
  if (tail && *tail) {
    sqlite3_stmt* more = nullptr;
    sqlite3_prepare_v2(db, tail, -1, &more, nullptr);
    const bool another = more != nullptr;
    sqlite3_finalize(more);
    if (another) ThrowDb(G("只能打开一条查询语句"));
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
    // An expression has no declared type, so its first value that is not null decides: count(*)
    // giving 3 makes an ftInteger. With no rows, or nulls alone, it stays a string of 255.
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
      // A column shown twice could be given two different values in one row, which a single UPDATE
      // cannot store.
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
        // sqlite_master keeps the CREATE text of SyncFolder, so the module's name in it tells a
        // Paradox table. One whose file is not known counts as read only.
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
      // pk is 0 for ordinary columns and counts from 1 through the key, so this order lists the
      // key columns in key order.
      TStmt s(db, "SELECT name, pk FROM pragma_table_info(?1, ?2) ORDER BY pk", G("读取表结构出错"));
      sqlite3_bind_text(s.s, 1, info->table.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s.s, 2, info->schema.c_str(), -1, SQLITE_TRANSIENT);
      while (sqlite3_step(s.s) == SQLITE_ROW) {
        const auto* n = reinterpret_cast<const char*>(sqlite3_column_text(s.s, 0));
        allCols.push_back(LowerKey(n ? n : ""));
        if (sqlite3_column_int(s.s, 1) > 0) pk.push_back(n ? n : "");
      }
    }
    // Part of a key could match several rows: with the key (a, b) and a result showing a alone,
    // keys is emptied below.
    bool keysInResult = !pk.empty();
    for (const std::string& k : pk) {
      auto it = std::find_if(info->cols.begin(), info->cols.end(),
                             [&](const std::string& c) { return LowerKey(c) == LowerKey(k); });
      if (it == info->cols.end()) keysInResult = false;
      else info->keys.push_back(static_cast<int>(it - info->cols.begin()));
    }
    if (!keysInResult) info->keys.clear();
    // A real column of such a name hides the row id, so the first name not in use is probed: a
    // table with a column RowID is reached by _rowid_. The names mean the same, so one probe is
    // enough; it fails for a WITHOUT ROWID table, and rowid stays empty.
    for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
      if (std::find(allCols.begin(), allCols.end(), candidate) != allCols.end()) continue;
      sqlite3_stmt* probe = nullptr;
      const std::string sql = std::string("SELECT ") + candidate + " FROM " + info->Qualified() + " LIMIT 0";
      const bool ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &probe, nullptr) == SQLITE_OK;
      sqlite3_finalize(probe);
      if (ok) info->rowid = candidate;
      break;
    }
    if (writable && (!info->rowid.empty() || !info->keys.empty())) {
      live_ = std::move(info);
      r.canModify = true;
    }
  }
  return r;
}

namespace {

// "a IS ?1 AND b IS ?2 ..." over the given result columns; binds from first.
std::string Where(const std::vector<std::string>& cols, const std::vector<int>& which) {
  // IS, unlike =, holds between two NULLs, so an empty field can be matched. The caller binds
  // values in the order of which. An empty list gives "1", a condition that is true for every row.
  std::string w;
  for (int i : which) {
    if (!w.empty()) w += " AND ";
    w += Q(cols[static_cast<size_t>(i)]) + " IS ?";
  }
  return w.empty() ? "1" : w;
}

}  // namespace

// Stores one row and returns it as the database then holds it. old is null for an insert;
// otherwise it holds the values as they were read, which find the row and reveal changes made by
// others since.
TDataSet::TRow TDBDataSet::InternalPost(const TRow* old, const TRow& now, const std::vector<bool>& assigned) {
  if (!live_ || (!conn_ && !Database)) ThrowDb(G("数据集是只读的，不能修改"));
  sqlite3* db = (Database ? Database->Connection() : conn_)->db;
  const TLiveInfo& L = *live_;
  const int n = static_cast<int>(L.cols.size());
  std::string selectCols;
  for (int i = 0; i < n; ++i) selectCols += (i ? ", " : "") + Q(L.cols[static_cast<size_t>(i)]);

  // Reading the row back shows defaults, conversions and trigger effects. When it is not found
  // that way, the posted values are returned.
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
    // Columns not assigned are left out of the INSERT and so get their defaults, which an explicit
    // NULL would override.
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
    // Read before another insert on this connection can replace it. A table without row ids is
    // searched by the key values just posted.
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
  // The changed columns guard against overwriting another's edit: with key id 7 and price edited
  // from 10 to 12, the row must match id 7 and price 10. Had someone set the price to 11, nothing
  // matches and the post raises; their change to another column is kept.
  if (!L.keys.empty()) {
    locate = L.keys;
    for (int c : changed)
      if (std::find(locate.begin(), locate.end(), c) == locate.end()) locate.push_back(c);
  } else {
    for (int i = 0; i < n; ++i) locate.push_back(i);
  }
  std::string set;
  for (int c : changed) set += (set.empty() ? "" : ", ") + Q(L.cols[static_cast<size_t>(c)]) + " = ?";

  // Looking up one row id first makes the UPDATE touch a single row, even where several identical
  // rows match for want of a key.
  if (!L.rowid.empty()) {
    int64_t rowid = 0;
    {
      TStmt s(db, "SELECT " + L.rowid + " FROM " + L.Qualified() + " WHERE " + Where(L.cols, locate) + " LIMIT 1",
              G("不能修改记录"));
      for (size_t k = 0; k < locate.size(); ++k)
        BindValue(s.s, static_cast<int>(k) + 1, (*old)[static_cast<size_t>(locate[k])]);
      const int rc = sqlite3_step(s.s);
      if (rc == SQLITE_ROW) rowid = sqlite3_column_int64(s.s, 0);
      else if (rc == SQLITE_DONE) ThrowDb(G("记录已被修改或删除，不能保存"));
      else ThrowSqlite(db, G("不能修改记录"));
    }
    {
      TStmt s(db, "UPDATE " + L.Qualified() + " SET " + set + " WHERE " + L.rowid + " = ?", G("不能修改记录"));
      int k = 1;
      for (int c : changed) BindValue(s.s, k++, now[static_cast<size_t>(c)]);
      sqlite3_bind_int64(s.s, k, rowid);
      if (sqlite3_step(s.s) != SQLITE_DONE) ThrowSqlite(db, G("不能修改记录"));
    }
    // The key (which may have been edited, moving an INTEGER PRIMARY KEY's
    // row id with it) finds the row again; without one the row id does.
    if (L.keys.empty()) return reread(L.rowid + " = ?", {TDbValue::Int(rowid)});
    std::vector<TDbValue> keyVals;
    for (int key : L.keys) keyVals.push_back(now[static_cast<size_t>(key)]);
    return reread(Where(L.cols, L.keys), keyVals);
  }
  TStmt s(db, "UPDATE " + L.Qualified() + " SET " + set + " WHERE " + Where(L.cols, locate), G("不能修改记录"));
  int k = 1;
  // Binding follows the text: new values for SET, then old ones for WHERE. With 2 changed columns
  // the WHERE values start at number 3.
  for (int c : changed) BindValue(s.s, k++, now[static_cast<size_t>(c)]);
  for (int c : locate) BindValue(s.s, k++, (*old)[static_cast<size_t>(c)]);
  if (sqlite3_step(s.s) != SQLITE_DONE) ThrowSqlite(db, G("不能修改记录"));
  // An UPDATE that finds no row still ends in SQLITE_DONE, so the count is what shows that the row
  // was changed or removed meanwhile.
  if (sqlite3_changes(db) == 0) ThrowDb(G("记录已被修改或删除，不能保存"));
  std::vector<TDbValue> keyVals;
  for (int key : L.keys) keyVals.push_back(now[static_cast<size_t>(key)]);
  return reread(Where(L.cols, L.keys), keyVals);
}

void TDBDataSet::InternalDelete(const TRow& row) {
  if (!live_ || (!conn_ && !Database)) ThrowDb(G("数据集是只读的，不能修改"));
  sqlite3* db = (Database ? Database->Connection() : conn_)->db;
  const TLiveInfo& L = *live_;
  // With a key, the key alone finds the row, so it goes even when others changed its other fields.
  // Without one every column must still hold its old value.
  std::vector<int> locate = L.keys;
  if (locate.empty())
    for (int i = 0; i < static_cast<int>(L.cols.size()); ++i) locate.push_back(i);
  std::string where = Where(L.cols, locate);
  // The inner SELECT picks one row id, so of several identical rows just one is deleted. If it
  // finds none it yields NULL, which equals no row id, and the count below is 0.
  if (!L.rowid.empty())
    where = L.rowid + " = (SELECT " + L.rowid + " FROM " + L.Qualified() + " WHERE " + where + " LIMIT 1)";
  TStmt s(db, "DELETE FROM " + L.Qualified() + " WHERE " + where, G("不能删除记录"));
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
    // An open result still needs the connection for its edits; otherwise it is let go, after a
    // failure as well.
    if (!Active()) ReleaseConnection();
    throw;
  }
  if (!Active()) ReleaseConnection();
}

// ---------------------------------------------------------------- tables

void TTable::Locate(std::string& database, std::string& table) const {
  // A path is split only when no database is given: "/data/sales/cust.dbf" gives "/data/sales" and
  // "cust.dbf", "/cust.dbf" gives "/" and "cust.dbf". Second bytes of GBK characters start at
  // 0x40, so a "/" found here is a real one.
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
  // A folder is answered from its files, without a connection. "cust" is found as cust.db or
  // cust.dbf too, while "cust.txt" has to match as it stands.
  if (folder) {
    if (!FindFileNoCase(path, utf8).empty()) return true;
    if (!Extension(utf8).empty()) return false;
    return !FindFileNoCase(path, utf8 + ".db").empty() || !FindFileNoCase(path, utf8 + ".dbf").empty();
  }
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
    // An existing file keeps its spelling: "CUST" leads to a cust.dbf already there, not to a
    // second file beside it.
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
    // Drop and create share one transaction, so when the CREATE fails the handler's rollback
    // brings the old table back.
    ExecuteSql(*conn, "BEGIN; DROP TABLE IF EXISTS " + q + "; CREATE TABLE " + q + " (" + cols + "); COMMIT;",
               nullptr);
  } catch (...) {
    if (!sqlite3_get_autocommit(conn->db)) sqlite3_exec(conn->db, "ROLLBACK", nullptr, nullptr, nullptr);
    ReleaseConnection();
    throw;
  }
  ReleaseConnection();
}

// Creates the table and lets fill write it through this same object, which points at another
// TDatabase, and for a folder at a scratch table, in the meantime. The caller's settings are put
// back on success and on failure.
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
  // Database may point at a local TDatabase about to be destroyed, so this has to run before that
  // object goes.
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
    // A transaction the caller began stays theirs: this method then neither commits nor rolls back
    // it, and after a failure the caller decides.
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
  // A rename needs write permission on the folder, not on the file it replaces, so a read-only
  // table would be replaced without this test.
  if (!FileWritable(target)) ThrowDb(G("表文件是只读的：") + Utf8ToGbk(target));
  static int serial = 0;
  // For cust.dbf, process 4711 and the first call this is ".cust.dbf.4711.1.dbf". Process number
  // and counter keep names apart, the final .dbf makes SyncFolder declare the file, and the
  // leading dot keeps it out of GetTableNames.
  const std::string tempName = "." + fs::path(target).filename().string() + "." + IntToStr(getpid()) + "." +
                               IntToStr(++serial) + ".dbf";
  const std::string temp = path + "/" + tempName;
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
      // Restoring closes the dataset before the rollback; the scratch files go last, when the
      // transaction is over.
      restore();
      db.Rollback();
      removeTemp();
      throw;
    }
    restore();
  }
  // The new file keeps the permissions of the one it replaces.
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) ::chmod(temp.c_str(), st.st_mode & 07777);
  if (fs::exists(tempMemo, ec)) fs::rename(tempMemo, DbaseMemoPath(target), ec);
  // Reached without an error when the memo file was moved or there was none. Both names are in one
  // folder, so the rename replaces the table file in a single step.
  if (!ec) fs::rename(temp, target, ec);
  if (ec) {
    removeTemp();
    ThrowDb(G("不能创建表文件：") + Utf8ToGbk(target));
  }
}

void TTable::DeleteTable() {
  if (Active()) ThrowDb(G("表已打开，不能删除"));
  std::string database, table;
  Locate(database, table);
  bool folder = false;
  const std::string path = GbkToUtf8(ResolveDatabasePath(database, &folder));
  const std::string utf8 = GbkToUtf8(table);
  if (folder) {
    // A match for the name as given comes first; a bare name is then tried as .db before .dbf, the
    // order in which SyncFolder hands out bare names.
    std::string file = FindFileNoCase(path, utf8);
    if (file.empty() && Extension(utf8).empty()) {
      file = FindFileNoCase(path, utf8 + ".db");
      if (file.empty()) file = FindFileNoCase(path, utf8 + ".dbf");
    }
    std::error_code ec;
    if (file.empty() || !fs::remove(file, ec)) ThrowDb(G("不能删除表：") + table);
    return;
  }
  std::shared_ptr<TConnection> conn = Connect(database);
  try {
    ExecuteSql(*conn, "DROP TABLE " + QuoteIdentifier(utf8), nullptr);
  } catch (...) {
    ReleaseConnection();
    throw;
  }
  ReleaseConnection();
}

}  // namespace quillo
