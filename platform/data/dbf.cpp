// dBASE tables through shapelib, shown to SQLite as a virtual table: the
// header of a .dbf file is read when a statement first reads the table (again
// only when the file changed), its records by number from the file as they are
// read (a block of neighbours at a time), and inserts, updates and deletes are
// kept beside the file's records until the commit writes them. Text stays
// GBK bytes on disk. Blank character fields read as NULL (dBASE has no NULL
// of its own); deleted records are left out.
#include <shapefil.h>
#include <sqlite3.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/data/dbengine.h"
#include "platform/data/dbffields.h"
#include "platform/data/dbt.h"
#include "platform/data/filetable.h"
#include "platform/base/fd.h"
#include "platform/base/numtext.h"
#include "platform/base/regularfile.h"
#include "platform/base/stream.h"
#include "platform/data/tablecommit.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

using namespace dbffields;

// ---------------------------------------------------------------- shapelib access

// shapelib derives the file name from the one it is given and asks for a
// code-page file beside it; the hooks open exactly our file and nothing else.
thread_local std::string g_openPath;

SAFile HookOpen(const char* name, const char* access) {
  const size_t n = std::strlen(name);
  if (n >= 4 && strcasecmp(name + n - 4, ".cpg") == 0) return nullptr;
  if (g_openPath.empty()) return nullptr;
  return reinterpret_cast<SAFile>(std::fopen(g_openPath.c_str(), access));
}
void HookError(const char*) {}
int HookRemove(const char*) { return 0; }

SAHooks* Hooks() {
  static SAHooks hooks = [] {
    SAHooks h;
    SASetupDefaultHooks(&h);
    h.FOpen = HookOpen;
    h.Error = HookError;
    h.Remove = HookRemove;
    return h;
  }();
  return &hooks;
}

// Today as the header's date of last update.
void StampToday(DBFHandle h) {
  const TDateParts p = DecodeDateTime(Now());
  DBFSetLastModifiedDate(h, std::clamp(p.Year - 1900, 0, 255), p.Month, p.Day);
}

struct TDbf {
  DBFHandle h = nullptr;
  TDbf() = default;
  TDbf(const std::string& path, const char* access) {
    g_openPath = path;
    h = DBFOpenLL(path.c_str(), access, Hooks());
    g_openPath.clear();
    if (h && std::strchr(access, '+')) StampToday(h);
  }
  ~TDbf() {
    if (h) DBFClose(h);
  }
  TDbf(const TDbf&) = delete;
  TDbf& operator=(const TDbf&) = delete;
};

struct TDbfLayout {
  std::vector<TDbfField> fields;
  int recordLength = 0;
  bool operator==(const TDbfLayout& o) const {
    return fields == o.fields && recordLength == o.recordLength;
  }
};

uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The header values shapelib relies on, checked before it reads them.
bool PlausibleHeader(const std::string& path) {
  std::FILE* f = OpenRegularFile(path);  // a FIFO or device is no table, and is not waited on
  if (!f) return false;
  unsigned char head[32];
  const size_t got = std::fread(head, 1, sizeof head, f);
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fclose(f);
  if (got != sizeof head || size < 0) return false;
  const int headerLength = Le16(head + 8), recordLength = Le16(head + 10);
  return headerLength >= 32 + 32 && recordLength >= 2 && headerLength <= size;
}

// Opens and checks the layout: every field inside the record.
bool ReadLayout(const TDbf& dbf, TDbfLayout& layout) {
  DBFHandle h = dbf.h;
  if (!h) return false;
  const int n = DBFGetFieldCount(h);
  if (n < 1 || h->nRecordLength < 2) return false;
  layout.fields.clear();
  layout.recordLength = h->nRecordLength;
  for (int i = 0; i < n; ++i) {
    char name[XBASE_FLDNAME_LEN_READ + 2] = {};
    int width = 0, decimals = 0;
    DBFGetFieldInfo(h, i, name, &width, &decimals);
    TDbfField f;
    f.name = name;
    f.type = DBFGetNativeFieldType(h, i);
    f.width = h->panFieldSize[i];
    f.decimals = h->panFieldDecimals[i];
    f.offset = h->panFieldOffset[i];
    if (f.width < 1 || f.offset < 1 || f.offset + f.width > h->nRecordLength) return false;
    layout.fields.push_back(f);
  }
  return true;
}

// ---------------------------------------------------------------- the virtual table

// What a connection knows of one dBASE file: every table name declared for
// it (with and without extension) shares this. Writes are kept beside the
// file's records; when the statement or transaction commits, xSync writes the
// new table (and memo) file and hands them to the connection's transaction,
// which puts every table's in place together (tablecommit.h), so a failure
// anywhere leaves all files as they were.
// What statements change, kept at savepoints.
struct TDbfContents {
  // Raw records (the deletion flag first) changed since the file was read:
  // the file's own by number, then the ones added, one after another.
  std::map<size_t, std::string> changed;
  std::string added;
  TDbtMemo memo;
  bool haveMemo = false;        // a memo file was read (or made)
  bool dirty = false, memoDirty = false;  // changed since the last commit
  bool danglingCleared = false; // memo pointers naming nothing cleared since the records were read
};

struct TDbfState : TDbfContents {
  std::string path, memoPath;  // UTF-8; memoPath "" when the table has no memo fields
  TDbfLayout layout;
  bool dbase4 = false;          // memo format, from the version byte
  bool loaded = false;
  TFileStamp stamp, memoStamp;
  bool prepared = false;        // the new files went to the transaction (xSync)
  TSavepoints<TDbfContents> saves;
  TFd file;                     // the table file as read
  size_t headerLength = 0, fileRecords = 0;  // the records the file holds
  std::string block;            // the file's records read last
  size_t blockFirst = 0, blockCount = 0;

  size_t Length() const { return static_cast<size_t>(layout.recordLength); }
  size_t Count() const { return fileRecords + added.size() / Length(); }
  // Record index (< Count()) as the table holds it now; false when the
  // file cannot be read.
  bool Read(size_t index, std::string& out);
  void Store(size_t index, const std::string& record);
};

// Bytes read at once from the table file.
constexpr size_t kBlockBytes = 64 * 1024;

bool ReadAllAt(int fd, char* data, size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

bool TDbfState::Read(size_t index, std::string& out) {
  const size_t length = Length();
  if (index >= fileRecords) {
    out.assign(added, (index - fileRecords) * length, length);
    return true;
  }
  if (!changed.empty()) {
    const auto it = changed.find(index);
    if (it != changed.end()) {
      out = it->second;
      return true;
    }
  }
  if (index < blockFirst || index >= blockFirst + blockCount) {
    const size_t per = std::max<size_t>(1, kBlockBytes / length);
    const size_t first = index - index % per, count = std::min(per, fileRecords - first);
    blockCount = 0;
    block.resize(count * length);
    if (!ReadAllAt(file.Get(), block.data(), block.size(), static_cast<off_t>(headerLength + first * length)))
      return false;
    blockFirst = first;
    blockCount = count;
  }
  out.assign(block, (index - blockFirst) * length, length);
  return true;
}

void TDbfState::Store(size_t index, const std::string& record) {
  if (index >= fileRecords)
    added.replace((index - fileRecords) * Length(), Length(), record);
  else
    changed[index] = record;
}

struct TDbfTable : sqlite3_vtab {
  TConnection* conn = nullptr;
  std::shared_ptr<TDbfState> s;
};

struct TDbfCursor : TRowCursor {
  std::string record;  // the one at pos
  TFileLock lock;      // the table's shared lock while the cursor reads
};

std::string Shown(const std::string& path) { return Utf8ToGbk(path); }

// One state per connection and file.
std::shared_ptr<TDbfState> StateFor(TConnection* conn, const std::string& path) {
  static std::map<std::pair<TConnection*, std::string>, std::weak_ptr<TDbfState>> states;
  for (auto it = states.begin(); it != states.end();) it = it->second.expired() ? states.erase(it) : std::next(it);
  std::weak_ptr<TDbfState>& slot = states[{conn, path}];
  std::shared_ptr<TDbfState> s = slot.lock();
  if (!s) {
    s = std::make_shared<TDbfState>();
    s->path = path;
    slot = s;
  }
  return s;
}

// The memo file beside a table: its stem with ".dbt" in either letter case.
std::string MemoPathOf(const std::string& path) {
  const std::filesystem::path p(path);
  const std::string stem = p.stem().string();
  std::error_code ec;
  for (const char* ext : {".dbt", ".DBT", ".Dbt"}) {
    const auto candidate = p.parent_path() / (stem + ext);
    if (std::filesystem::exists(candidate, ec)) return candidate.string();
  }
  for (std::filesystem::directory_iterator it(p.parent_path(), ec), end; !ec && it != end; it.increment(ec))
    if (LowerKey(it->path().filename().string()) == LowerKey(stem + ".dbt")) return it->path().string();
  return (p.parent_path() / (stem + (p.extension() == ".DBF" ? ".DBT" : ".dbt"))).string();
}

bool Writable(const std::string& path) { return FileWritable(path); }

// Reads the header (and memo file) when the files changed since they were
// read, under the read lock the caller holds. Records changed by a running
// transaction are the table until it ends.
bool Load(TDbfTable* t) {
  TDbfState& s = *t->s;
  if (s.dirty || s.memoDirty) return true;
  const TFileStamp now = StampOf(s.path);
  const TFileStamp memoNow = s.memoPath.empty() ? TFileStamp() : StampOf(s.memoPath);
  if (s.loaded && now == s.stamp && memoNow == s.memoStamp) return true;
  if (!PlausibleHeader(s.path)) return FailTable(t, G("不是有效的 dBASE 表：") + Shown(s.path)), false;
  TDbf dbf(s.path, "rb");
  TDbfLayout layout;
  if (!ReadLayout(dbf, layout)) return FailTable(t, G("不是有效的 dBASE 表：") + Shown(s.path)), false;
  if (!(layout == s.layout)) return FailTable(t, G("表的结构已改变：") + Shown(s.path)), false;
  TFd file(::open(s.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!file.Valid() || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode))
    return FailTable(t, G("不能读取表文件：") + Shown(s.path)), false;
  // A header may claim more records than the file holds: only those it holds are read.
  const int64_t headerLength = dbf.h->nHeaderLength;
  const int64_t room = (static_cast<int64_t>(st.st_size) - headerLength) / layout.recordLength;
  const int64_t count = std::clamp<int64_t>(DBFGetRecordCount(dbf.h), 0, std::max<int64_t>(room, 0));
  s.haveMemo = false;
  s.memo = TDbtMemo();
  if (!s.memoPath.empty()) {
    std::string bytes;
    if (ReadWholeFile(s.memoPath, bytes)) s.haveMemo = DbtParse(std::move(bytes), s.dbase4, s.memo);
  }
  s.file = std::move(file);
  s.headerLength = static_cast<size_t>(headerLength);
  s.fileRecords = static_cast<size_t>(count);
  s.changed.clear();
  s.added.clear();
  s.blockCount = 0;
  s.danglingCleared = false;
  s.loaded = true;
  s.stamp = now;
  s.memoStamp = memoNow;
  return true;
}

// After our own write: the file's new stamp is ours, for this table and the
// connection's list of table files.
void Restamp(TDbfTable* t) {
  TDbfState& s = *t->s;
  s.stamp = StampOf(s.path);
  if (!s.memoPath.empty()) s.memoStamp = StampOf(s.memoPath);
  for (auto& [key, file] : t->conn->tables)
    if (file.path == s.path) file.stamp = s.stamp;
}

// The table file's bytes as they are now: its header (record count and date
// of the records held) and the records.
bool TableBytes(TDbfState& s, std::string& out) {
  std::string old;
  if (!ReadWholeFile(s.path, old) || old.size() < 32) return false;
  const size_t headerLength = Le16(reinterpret_cast<const unsigned char*>(old.data()) + 8);
  if (headerLength < 32 || headerLength > old.size()) return false;
  out = old.substr(0, headerLength);
  if (s.haveMemo && s.memoDirty && !(static_cast<unsigned char>(out[0]) & 0x80))
    out[0] = static_cast<char>(s.dbase4 ? 0x8B : 0x83);
  const TDateParts p = DecodeDateTime(Now());
  out[1] = static_cast<char>(std::clamp(p.Year - 1900, 0, 255));
  out[2] = static_cast<char>(p.Month);
  out[3] = static_cast<char>(p.Day);
  const uint32_t n = static_cast<uint32_t>(s.Count());
  for (int k = 0; k < 4; ++k) out[4 + static_cast<size_t>(k)] = static_cast<char>((n >> (8 * k)) & 0xFF);
  // The file is the one the records were read from (the transaction locked
  // it and read it again): its records, the changed ones over them, the
  // added ones after.
  const size_t length = s.Length(), held = s.fileRecords * length;
  if (headerLength != s.headerLength || old.size() < headerLength + held) return false;
  out.reserve(headerLength + s.Count() * length + 1);
  out.append(old, headerLength, held);
  old = std::string();
  for (const auto& [index, record] : s.changed) out.replace(headerLength + index * length, length, record);
  out += s.added;
  out += '\x1A';
  return true;
}

int Create(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** err) {
  std::string path;
  if (!TableFileArgument(argc, argv, path)) return SQLITE_ERROR;
  auto fail = [&](const std::string& gbk) { return FailCreate(err, gbk); };
  // The header is read whole: a write a dead writer left half done is rolled
  // back first (where it cannot be, the table's reads refuse with the reason).
  std::string broken;
  static_cast<TConnection*>(aux)->transaction.Recover(path, broken);
  if (!PlausibleHeader(path)) return fail(G("不是有效的 dBASE 表：") + Shown(path));
  TDbfLayout layout;
  unsigned char version = 0;
  {
    TDbf dbf(path, "rb");
    if (!ReadLayout(dbf, layout)) return fail(G("不是有效的 dBASE 表：") + Shown(path));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f) {
      version = static_cast<unsigned char>(std::fgetc(f));
      std::fclose(f);
    }
  }
  std::vector<std::string> names, types;
  bool memoFields = false;
  for (const auto& f : layout.fields) {
    names.push_back(f.name);
    types.push_back(DeclOf(f));
    if (IsMemoField(f)) memoFields = true;
  }
  const std::string decl = TableDeclaration(names, types);
  if (sqlite3_declare_vtab(db, decl.c_str()) != SQLITE_OK) return fail(G("不能声明表：") + Shown(path));
  auto* t = new TDbfTable();
  t->conn = static_cast<TConnection*>(aux);
  t->s = StateFor(t->conn, path);
  if (!t->s->loaded && !t->s->dirty) {
    t->s->layout = layout;
    t->s->dbase4 = (version & 0x07) == 0x03 ? (version & 0x08) != 0 : true;
    t->s->memoPath = memoFields ? MemoPathOf(path) : std::string();
  }
  *out = t;
  return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* vt) {
  delete static_cast<TDbfTable*>(vt);
  return SQLITE_OK;
}

// Row id constraints a scan starts or ends at: idxNum bits, the values in
// argv in this order (a range's bounds are checked by SQLite again).
constexpr int kRowidEq = 1, kRowidFrom = 2, kRowidTo = 4;

int BestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
  info->idxNum = 0;
  info->estimatedCost = 1e6;
  int from = -1, to = -1;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (!c.usable || c.iColumn != -1) continue;
    if (c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
      for (int k = 0; k < info->nConstraint; ++k) info->aConstraintUsage[k].argvIndex = 0;
      info->aConstraintUsage[i].argvIndex = 1;
      info->aConstraintUsage[i].omit = 1;
      info->idxNum = kRowidEq;
      info->estimatedCost = 1;
      info->estimatedRows = 1;
      info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
      return SQLITE_OK;
    }
    if (from < 0 && (c.op == SQLITE_INDEX_CONSTRAINT_GT || c.op == SQLITE_INDEX_CONSTRAINT_GE)) from = i;
    if (to < 0 && (c.op == SQLITE_INDEX_CONSTRAINT_LT || c.op == SQLITE_INDEX_CONSTRAINT_LE)) to = i;
  }
  int arg = 0;
  if (from >= 0) {
    info->aConstraintUsage[from].argvIndex = ++arg;
    info->idxNum |= kRowidFrom;
  }
  if (to >= 0) {
    info->aConstraintUsage[to].argvIndex = ++arg;
    info->idxNum |= kRowidTo;
  }
  if (arg == 2) info->estimatedCost = 100, info->estimatedRows = 100;
  else if (arg == 1) info->estimatedCost = 5e5;
  return SQLITE_OK;
}

bool Deleted(const std::string& record) { return !record.empty() && record[0] == '*'; }

// The first row id (1-based) a lower bound lets through, or the last an
// upper bound does; a value that is no number bounds nothing.
int64_t RowidBound(sqlite3_value* v, bool upper, int64_t none) {
  switch (sqlite3_value_numeric_type(v)) {
    case SQLITE_INTEGER: return sqlite3_value_int64(v);
    case SQLITE_FLOAT: {
      const double d = upper ? std::ceil(sqlite3_value_double(v)) : std::floor(sqlite3_value_double(v));
      return d <= -9.2e18 ? (upper ? 0 : none) : d >= 9.2e18 ? (upper ? none : INT64_MAX) : static_cast<int64_t>(d);
    }
    default: return none;
  }
}

// The cursor on the first record from pos on that is not deleted, read.
int Settle(TDbfCursor* c, TDbfTable* t) {
  TDbfState& s = *t->s;
  for (; c->pos < c->end; ++c->pos) {
    if (!s.Read(c->pos, c->record)) return FailTable(t, G("不能读取表文件：") + Shown(s.path));
    if (!Deleted(c->record)) break;
  }
  return SQLITE_OK;
}

int OpenCursor(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  *out = new TDbfCursor();
  return SQLITE_OK;
}

int CloseCursor(sqlite3_vtab_cursor* cur) {
  delete static_cast<TDbfCursor*>(cur);
  return SQLITE_OK;
}

int Filter(sqlite3_vtab_cursor* cur, int idxNum, const char*, int argc, sqlite3_value** argv) {
  auto* c = static_cast<TDbfCursor*>(cur);
  auto* t = static_cast<TDbfTable*>(cur->pVtab);
  const TDbfState& s = *t->s;
  // The records are read from the file while the cursor walks: it holds the
  // read lock until it closes (a scan of its own statement).
  c->lock.Release();
  std::string busy;
  if (!t->conn->transaction.ReadLock(s.path, c->lock, busy, s.memoPath)) return FailTable(t, busy);
  if (!Load(t)) return SQLITE_ERROR;
  const int64_t count = static_cast<int64_t>(s.Count());
  int64_t first = 1, last = count;
  int arg = 0;
  if ((idxNum & kRowidEq) && arg < argc) {
    sqlite3_value* v = argv[arg++];
    if (sqlite3_value_numeric_type(v) != SQLITE_INTEGER) last = 0;
    else first = last = sqlite3_value_int64(v);
  }
  if ((idxNum & kRowidFrom) && arg < argc) first = std::max(first, RowidBound(argv[arg++], false, 1));
  if ((idxNum & kRowidTo) && arg < argc) last = std::min(last, RowidBound(argv[arg++], true, count));
  first = std::max<int64_t>(first, 1);
  last = std::min(last, count);
  c->pos = static_cast<size_t>(std::min(first - 1, count));
  c->end = last >= first ? static_cast<size_t>(last) : c->pos;
  return Settle(c, t);
}

int Next(sqlite3_vtab_cursor* cur) {
  auto* c = static_cast<TDbfCursor*>(cur);
  ++c->pos;
  return Settle(c, static_cast<TDbfTable*>(cur->pVtab));
}

int Column(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int col) {
  auto* c = static_cast<TDbfCursor*>(cur);
  const TDbfState& s = *static_cast<TDbfTable*>(cur->pVtab)->s;
  if (col < 0 || col >= static_cast<int>(s.layout.fields.size()) || c->pos >= c->end) {
    sqlite3_result_null(ctx);
    return SQLITE_OK;
  }
  ResultValue(ctx, Decode(s.layout.fields[static_cast<size_t>(col)], c->record, s.haveMemo ? &s.memo : nullptr));
  return SQLITE_OK;
}

int Update(sqlite3_vtab* vt, int argc, sqlite3_value** argv, sqlite3_int64* outRowid) {
  auto* t = static_cast<TDbfTable*>(vt);
  if (!Load(t)) return SQLITE_ERROR;
  TDbfState& s = *t->s;
  if (!Writable(s.path) || (!s.memoPath.empty() && !Writable(s.memoPath)))
    return FailTable(t, G("表文件是只读的：") + Shown(s.path));
  s.saves.Changing(s);
  const size_t nFields = s.layout.fields.size();
  bool unread = false;
  // The record of a row id that is not deleted.
  auto indexOf = [&](sqlite3_value* v, size_t& index, std::string& record) {
    const int64_t rowid = sqlite3_value_int64(v);
    if (rowid < 1 || rowid > static_cast<int64_t>(s.Count())) return false;
    index = static_cast<size_t>(rowid - 1);
    if (!s.Read(index, record)) return !(unread = true);
    return !Deleted(record);
  };
  auto missing = [&] {
    return FailTable(t, unread ? G("不能读取表文件：") + Shown(s.path) : G("记录不存在"));
  };

  std::string record;
  if (argc == 1) {  // delete
    size_t index;
    if (!indexOf(argv[0], index, record)) return missing();
    record[0] = '*';
    s.Store(index, record);
    s.dirty = true;
    return SQLITE_OK;
  }
  if (argc != static_cast<int>(nFields) + 2) return FailTable(t, G("字段数目不符"));

  const bool inserting = sqlite3_value_type(argv[0]) == SQLITE_NULL;
  size_t index = 0;
  if (inserting) {
    if (sqlite3_value_type(argv[1]) != SQLITE_NULL) return FailTable(t, G("不能指定 dBASE 表的记录号"));
    record.assign(static_cast<size_t>(s.layout.recordLength), ' ');
  } else {
    if (!indexOf(argv[0], index, record)) return missing();
    if (sqlite3_value_int64(argv[1]) != sqlite3_value_int64(argv[0]))
      return FailTable(t, G("不能修改 dBASE 表的记录号"));
  }
  // Memos go into a copy until every field is encoded.
  TDbtMemo memo;
  bool memoUsed = false;
  const TDbtMemo* shownMemo = s.haveMemo ? &s.memo : nullptr;
  for (size_t i = 0; i < nFields; ++i) {
    const TDbfField& f = s.layout.fields[i];
    const TDbValue v = ValueOf(argv[i + 2]);
    // An unchanged value keeps its bytes as they are on disk.
    if (!inserting && v == Decode(f, record, shownMemo)) continue;
    TDbtMemo* target = nullptr;
    if (IsMemoField(f) && !v.IsNull()) {
      if (!memoUsed) {
        // Pointers that name no memo are cleared before one is appended, so
        // that they never name it (they read as NULL before and after);
        // the memos appended since are all there.
        if (!s.danglingCleared) {
          std::string was, r;
          for (size_t i = 0, n = s.Count(); i < n; ++i) {
            if (!s.Read(i, was)) return FailTable(t, G("不能读取表文件：") + Shown(s.path));
            r = was;
            ClearDanglingMemos(s.layout.fields, shownMemo, r);
            if (r != was) s.Store(i, r);
          }
          ClearDanglingMemos(s.layout.fields, shownMemo, record);
          s.danglingCleared = true;
        }
        memo = s.haveMemo ? s.memo : DbtNew(s.dbase4);
        memoUsed = true;
      }
      target = &memo;
    }
    std::string error;
    if (!Encode(f, v, record, error, target)) return FailTable(t, f.name + G("：") + error);
  }
  if (memoUsed) {
    s.memo = std::move(memo);
    s.haveMemo = true;
    s.memoDirty = true;
  }
  if (inserting) {
    index = s.Count();
    s.added += record;
    *outRowid = static_cast<sqlite3_int64>(index) + 1;
  } else {
    s.Store(index, record);
  }
  s.dirty = true;
  return SQLITE_OK;
}

// The first write of a transaction: the table file locked, and read again
// under the lock.
int Begin(sqlite3_vtab* vt) {
  auto* t = static_cast<TDbfTable*>(vt);
  TDbfState& s = *t->s;
  std::string error;
  if (!t->conn->transaction.Begin(s.path, error)) return FailTable(t, error);
  if (!s.dirty && !s.memoDirty) s.loaded = false;
  return SQLITE_OK;
}

int Sync(sqlite3_vtab* vt) {
  auto* t = static_cast<TDbfTable*>(vt);
  TDbfState& s = *t->s;
  std::vector<TNewFile> files;
  // The memo file first: the old table names none of the memos added.
  // What dead processes left beside the memo file goes too when only the
  // table is written (PrepareNewFile removes it beside the files it writes).
  if (!s.prepared && s.dirty && !s.memoDirty && !s.memoPath.empty()) RemoveStaleTemporaries(RealTableFile(s.memoPath));
  if (!s.prepared && s.memoDirty) {
    files.emplace_back();
    if (!PrepareNewFile(s.memoPath, s.memo.bytes, files.back()))
      return FailTable(t, WriteFailure(G("不能写入备注文件："), s.memoPath, errno));
  }
  if (!s.prepared && s.dirty) {
    std::string bytes;
    files.emplace_back();
    if (!Writable(s.path) || !TableBytes(s, bytes) || !PrepareNewFile(s.path, bytes, files.back())) {
      const std::string message = CannotWriteTable(s.path, errno);
      for (TNewFile& f : files) DiscardNewFile(f);
      return FailTable(t, message);
    }
  }
  s.prepared = true;
  std::string error;
  if (!t->conn->transaction.Synced(std::move(files), error)) return FailTable(t, error);
  return SQLITE_OK;
}

int Commit(sqlite3_vtab* vt) {
  auto* t = static_cast<TDbfTable*>(vt);
  TDbfState& s = *t->s;
  const bool wrote = s.dirty || s.memoDirty;
  s.dirty = s.memoDirty = s.prepared = false;
  s.saves.Clear();
  if (wrote) {
    Restamp(t);  // still under the lock: the files are ours
    s.loaded = false;  // the records are in the new file now
  }
  t->conn->transaction.Ended(true);
  return SQLITE_OK;
}

int Rollback(sqlite3_vtab* vt) {
  auto* t = static_cast<TDbfTable*>(vt);
  TDbfState& s = *t->s;
  if (s.dirty || s.memoDirty) s.loaded = false;  // read the files again, as they are
  s.changed.clear();
  s.added.clear();
  s.dirty = s.memoDirty = s.prepared = false;
  s.saves.Clear();
  t->conn->transaction.Ended(false);
  return SQLITE_OK;
}

int Savepoint(sqlite3_vtab* vt, int level) {
  static_cast<TDbfTable*>(vt)->s->saves.Begin(level);
  return SQLITE_OK;
}

int Release(sqlite3_vtab* vt, int level) {
  static_cast<TDbfTable*>(vt)->s->saves.Release(level);
  return SQLITE_OK;
}

int RollbackTo(sqlite3_vtab* vt, int level) {
  TDbfState& s = *static_cast<TDbfTable*>(vt)->s;
  s.saves.RollBackTo(level, s);
  return SQLITE_OK;
}

sqlite3_module Module() {
  sqlite3_module m = MakeFileTableModule({Create, BestIndex, Disconnect, Filter, Next, Column, Update, Sync, Commit,
                                          Rollback, Begin, Savepoint, Release, RollbackTo});
  m.xOpen = OpenCursor;
  m.xClose = CloseCursor;
  return m;
}
sqlite3_module gModule = Module();

}  // namespace

bool FileWritable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;
  // Permission bits count even for a user whom they do not bind.
  return (st.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0;
}

std::string DbaseMemoPath(const std::string& utf8Path) { return MemoPathOf(utf8Path); }

void RegisterDbaseModule(TConnection* conn) {
  sqlite3_create_module_v2(conn->db, "quillo_dbase", &gModule, conn, nullptr);
}

// ---------------------------------------------------------------- creating tables

std::string DbaseHeaderBytes(const std::string& utf8Path, const std::vector<TFieldDef>& defs, bool& memoFields) {
  struct TColumn {
    std::string name;
    char type;
    int width, decimals;
  };
  std::vector<TColumn> columns;
  for (const TFieldDef& d : defs) {
    TColumn s{CutGbk(d.Name, XBASE_FLDNAME_LEN_WRITE), 'C', 0, 0};
    if (s.name.empty()) ThrowDb(G("字段名不能为空"));
    for (const TColumn& o : columns)
      if (SameTextAscii(o.name, s.name)) ThrowDb(G("字段名重复：") + s.name);
    switch (d.DataType) {
      case ftString: case ftFixedChar: case ftWideString:
        s.width = d.Size <= 0 ? 20 : std::min(d.Size, 254);
        break;
      case ftSmallint: case ftWord: s = {s.name, 'N', 6, 0}; break;
      case ftInteger: case ftAutoInc: s = {s.name, 'N', 11, 0}; break;
      case ftLargeint: s = {s.name, 'N', 20, 0}; break;
      case ftFloat:
        s = {s.name, 'N', d.Size > 0 ? std::min(d.Size, 30) : 20, d.Precision > 0 ? d.Precision : 6};
        break;
      case ftCurrency:
        s = {s.name, 'N', d.Size > 0 ? std::min(d.Size, 30) : 20, d.Precision > 0 ? d.Precision : 2};
        break;
      case ftBCD:
        s = {s.name, 'N', d.Size > 0 ? std::min(d.Size, 30) : 20, d.Precision > 0 ? d.Precision : 4};
        break;
      case ftBoolean: s = {s.name, 'L', 1, 0}; break;
      case ftDate: s = {s.name, 'D', 8, 0}; break;
      case ftMemo: case ftFmtMemo: s = {s.name, 'M', 10, 0}; break;
      case ftBlob: case ftGraphic: case ftTypedBinary: s = {s.name, 'B', 10, 0}; break;
      default:
        ThrowDb(G("dBASE 表不支持这种字段类型：") + d.Name);
    }
    if (s.decimals >= s.width) s.decimals = std::max(0, s.width - 2);
    columns.push_back(s);
  }
  if (columns.empty()) ThrowDb(G("没有字段定义，不能创建表"));
  if (!FileWritable(utf8Path)) ThrowDb(G("表文件是只读的：") + Utf8ToGbk(utf8Path));
  memoFields = false;
  for (const TColumn& c : columns)
    if (c.type == 'M' || c.type == 'B') memoFields = true;

  // shapelib writes the new table into a private file; its bytes (and a new
  // memo file's) then replace the table as a transaction of its own does.
  const std::string scratch = PrivateScratchFile();
  if (scratch.empty()) ThrowDb(G("不能创建表文件：") + Utf8ToGbk(utf8Path));
  bool ok = false;
  {
    g_openPath = scratch;
    DBFHandle h = DBFCreateLL(scratch.c_str(), "LDID/122", Hooks());
    g_openPath.clear();
    if (h) {
      ok = true;
      StampToday(h);
      for (const TColumn& s : columns)
        if (DBFAddNativeFieldType(h, s.name.c_str(), s.type, s.width, s.decimals) < 0) ok = false;
      DBFClose(h);
    }
  }
  std::string bytes;
  if (ok) ok = ReadWholeFile(scratch, bytes) && bytes.size() >= 32;
  ::unlink(scratch.c_str());
  if (!ok) ThrowDb(G("不能创建表文件：") + Utf8ToGbk(utf8Path));
  // A table with memo fields is a dBASE IV table with a memo file.
  if (memoFields) bytes[0] = static_cast<char>(0x8B);
  return bytes;
}

void CreateDbaseFile(const std::string& utf8Path, const std::vector<TFieldDef>& defs) {
  bool memoFields = false;
  const std::string bytes = DbaseHeaderBytes(utf8Path, defs, memoFields);
  std::vector<std::pair<std::string, std::string>> files;
  if (memoFields) files.emplace_back(MemoPathOf(utf8Path), DbtNew(true).bytes);
  files.emplace_back(utf8Path, bytes);
  std::string error;
  if (!ReplaceTableFiles(utf8Path, files, error)) ThrowDb(error);
}

}  // namespace quillo
