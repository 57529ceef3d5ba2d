// Paradox tables through pxlib, shown to SQLite as a read-only virtual table.
// The records are read when a statement scans the table (again only when the
// file changed); blobs come from the table's .MB file when there is one.
// Alpha fields keep the file's code page (GBK) and are converted to UTF-8 here.
extern "C" {
#include <paradox.h>
}
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/dbengine.h"
#include "platform/filetable.h"
#include "platform/numtext.h"
#include "platform/text.h"

namespace quillo {

namespace {

namespace fs = std::filesystem;

void* PxAlloc(pxdoc_t*, size_t size, const char*) { return std::malloc(size ? size : 1); }
void* PxRealloc(pxdoc_t*, void* mem, size_t size, const char*) { return std::realloc(mem, size ? size : 1); }
void PxFree(pxdoc_t*, void* mem) { std::free(mem); }
void PxError(pxdoc_t*, int, const char*, void*) {}

struct TPx {
  pxdoc_t* doc = nullptr;
  bool open = false;
  explicit TPx(const std::string& path) {
    static const bool booted = (PX_boot(), true);
    (void)booted;
    doc = PX_new3(PxError, PxAlloc, PxRealloc, PxFree, nullptr);
    if (!doc) return;
    if (PX_open_file(doc, path.c_str()) == 0) open = true;
  }
  ~TPx() {
    if (doc) {
      if (open) PX_close(doc);
      PX_delete(doc);
    }
  }
  TPx(const TPx&) = delete;
  TPx& operator=(const TPx&) = delete;
};

uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The header values pxlib relies on, checked before it reads them: the table
// is not encrypted, the data blocks the header counts lie inside the file, and
// the chain of blocks from the first one holds the number of records the
// header states. Encrypted tables are refused: pxlib decrypts with the key the
// header holds and, with any key, loops without end on what it decrypted.
bool PlausibleHeader(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{f};
  unsigned char h[0x60];
  const size_t got = std::fread(h, 1, sizeof h, f);
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  if (got != sizeof h || size <= 0) return false;
  const int recordSize = Le16(h + 0x00), headerSize = Le16(h + 0x02);
  const int fileType = h[0x04], maxTableSize = h[0x05];
  const uint32_t records = Le32(h + 0x06);
  const int fileBlocks = Le16(h + 0x0C), firstBlock = Le16(h + 0x0E), lastBlock = Le16(h + 0x10);
  const int fields = Le16(h + 0x21);
  // From version 4.0 (version byte 5) on, 0xFF00FF00 here says the key is the
  // second one, in the header's extension.
  const uint32_t encryption = Le32(h + 0x25);
  const uint32_t key = encryption == 0xFF00FF00u && h[0x39] >= 5 ? Le32(h + 0x5C) : encryption;
  if (key != 0) return false;
  if (fileType != 0 && fileType != 2) return false;
  if (maxTableSize < 1 || maxTableSize > 32) return false;
  if (recordSize < 1 || headerSize < 0x58 || headerSize > size) return false;
  if (fields < 1 || fields > 255 || fields * 2 > headerSize) return false;
  const int64_t blockSize = int64_t{maxTableSize} * 1024;
  if (lastBlock > fileBlocks || headerSize + fileBlocks * blockSize > size) return false;
  if (records > static_cast<uint64_t>(size) / static_cast<unsigned>(recordSize)) return false;
  uint64_t counted = 0;
  int block = firstBlock;
  for (int steps = 0; block != 0 && steps < fileBlocks; ++steps) {
    if (block < 1 || block > fileBlocks) return false;
    unsigned char b[6];
    if (std::fseek(f, static_cast<long>(headerSize + (block - 1) * blockSize), SEEK_SET) != 0 ||
        std::fread(b, 1, sizeof b, f) != sizeof b)
      return false;
    const int added = static_cast<int16_t>(Le16(b + 4));
    if (added >= 0) {
      if (added + 6 + recordSize > blockSize) return false;
      counted += static_cast<uint64_t>(added / recordSize + 1);
    }
    block = Le16(b);
  }
  return block == 0 && counted == records;
}

struct TPxField {
  std::string name;  // GBK
  int type = pxfAlpha;
  int length = 0;
};

bool ReadFields(const TPx& px, std::vector<TPxField>& fields) {
  if (!px.open) return false;
  const int n = PX_get_num_fields(px.doc);
  if (n < 1) return false;
  pxfield_t* f = PX_get_fields(px.doc);
  if (!f) return false;
  int total = 0;
  fields.clear();
  for (int i = 0; i < n; ++i) {
    TPxField x;
    x.name = f[i].px_fname ? f[i].px_fname : "";
    x.type = static_cast<unsigned char>(f[i].px_ftype);
    x.length = f[i].px_flen;
    if (x.length < 1) return false;
    total += x.length;
    fields.push_back(x);
  }
  return total == PX_get_recordsize(px.doc);
}

std::string DeclOf(const TPxField& f) {
  switch (f.type) {
    case pxfAlpha: return "VARCHAR(" + IntToStr(f.length) + ")";
    case pxfDate: return "DATE";
    case pxfShort: return "SMALLINT";
    case pxfLong: return "INTEGER";
    case pxfAutoInc: return "AUTOINC";
    case pxfCurrency: return "CURRENCY";
    case pxfNumber: return "FLOAT";
    case pxfLogical: return "BOOLEAN";
    case pxfMemoBLOb: return "MEMO TEXT";
    case pxfBLOb: return "BLOB";
    case pxfFmtMemoBLOb: return "FMTMEMO TEXT";
    case pxfOLE: return "PARADOXOLE BLOB";
    case pxfGraphic: return "GRAPHIC BLOB";
    case pxfTime: return "TIME";
    case pxfTimestamp: return "DATETIME";
    case pxfBCD: return "BCD";
    default: return "BYTES BLOB(" + IntToStr(f.length) + ")";
  }
}

// Days counted by pxlib (from 1 January of year 1) as a TDateTime.
bool DateOfDays(long days, TDateTime& out) {
  int y = 0, m = 0, d = 0;
  PX_SdnToGregorian(days + 1721425L, &y, &m, &d);
  TDateParts p;
  p.Year = y, p.Month = m, p.Day = d;
  return TryEncodeDateTime(p, out);
}

bool IsStringValued(int type) {
  switch (type) {
    case pxfShort: case pxfLong: case pxfDate: case pxfTime: case pxfLogical: case pxfAutoInc:
    case pxfTimestamp: case pxfNumber: case pxfCurrency:
      return false;
    default:
      return true;
  }
}

TDbValue Convert(const TPxField& f, const pxval_t* v) {
  if (!v || v->isnull) return TDbValue();
  switch (f.type) {
    case pxfShort: case pxfLong: case pxfAutoInc: return TDbValue::Int(v->value.lval);
    case pxfLogical: return TDbValue::Int(v->value.lval != 0);
    case pxfNumber: case pxfCurrency: return TDbValue::Real(v->value.dval);
    case pxfDate: {
      TDateTime t;
      return DateOfDays(v->value.lval, t) ? TDbValue::Text(IsoDate(t)) : TDbValue();
    }
    case pxfTime: {
      const long ms = v->value.lval;
      if (ms < 0 || ms >= 86400000L) return TDbValue();
      return TDbValue::Text(IsoTime(ms / 86400000.0));
    }
    case pxfTimestamp: {
      const double ms = v->value.dval;
      if (!std::isfinite(ms) || ms < 0 || ms > 4e14) return TDbValue();
      const double days = std::floor(ms / 86400000.0);
      TDateTime t;
      if (!DateOfDays(static_cast<long>(days), t)) return TDbValue();
      return TDbValue::Text(IsoDateTime(t + (ms - days * 86400000.0) / 86400000.0));
    }
    default: break;
  }
  const char* p = v->value.str.val;
  const int n = v->value.str.len;
  if (!p || n < 0) return TDbValue();
  std::string bytes(p, static_cast<size_t>(n));
  switch (f.type) {
    case pxfAlpha: {
      const size_t nul = bytes.find('\0');
      if (nul != std::string::npos) bytes.resize(nul);
      return bytes.empty() ? TDbValue() : TDbValue::Text(GbkToUtf8(bytes));
    }
    case pxfMemoBLOb: case pxfFmtMemoBLOb: return TDbValue::Text(GbkToUtf8(bytes));
    case pxfBCD: return TDbValue::Text(bytes.substr(0, bytes.find('\0')));
    default: return TDbValue::Bytes(bytes);
  }
}

void FreeRecord(const std::vector<TPxField>& fields, pxval_t** vals) {
  if (!vals) return;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!vals[i]) continue;
    if (IsStringValued(fields[i].type) && !vals[i]->isnull) std::free(vals[i]->value.str.val);
    std::free(vals[i]);
  }
  std::free(vals);
}

// The table's blob file: the same name with the extension .MB in any letter case.
std::string BlobFileOf(const std::string& path) {
  const fs::path p(path);
  const std::string stem = LowerKey(p.stem().string());
  std::error_code ec;
  for (fs::directory_iterator it(p.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path q = it->path();
    if (LowerKey(q.stem().string()) == stem && LowerKey(q.extension().string()) == ".mb") return q.string();
  }
  return "";
}

struct TPxTable : sqlite3_vtab {
  std::string path;
  std::vector<TPxField> fields;
  std::vector<std::vector<TDbValue>> rows;
  bool loaded = false;
  TFileStamp stamp;
};

using TPxCursor = TRowCursor;

bool Load(TPxTable* t) {
  const TFileStamp now = StampOf(t->path);
  if (t->loaded && now == t->stamp) return true;
  const std::string shown = Utf8ToGbk(t->path);
  if (!PlausibleHeader(t->path)) return FailTable(t, G("不是有效的 Paradox 表：") + shown), false;
  TPx px(t->path);
  std::vector<TPxField> fields;
  if (!ReadFields(px, fields)) return FailTable(t, G("不是有效的 Paradox 表：") + shown), false;
  bool same = fields.size() == t->fields.size();
  for (size_t i = 0; same && i < fields.size(); ++i)
    same = fields[i].name == t->fields[i].name && fields[i].type == t->fields[i].type;
  if (!same) return FailTable(t, G("表的结构已改变：") + shown), false;
  const std::string blob = BlobFileOf(t->path);
  if (!blob.empty()) PX_set_blob_file(px.doc, blob.c_str());
  std::vector<std::vector<TDbValue>> rows;
  const int count = std::max(0, PX_get_num_records(px.doc));
  for (int r = 0; r < count; ++r) {
    pxval_t** vals = PX_retrieve_record(px.doc, r);
    if (!vals) break;
    std::vector<TDbValue> row;
    for (size_t i = 0; i < fields.size(); ++i) row.push_back(Convert(fields[i], vals[i]));
    FreeRecord(fields, vals);
    rows.push_back(std::move(row));
  }
  t->rows = std::move(rows);
  t->loaded = true;
  t->stamp = now;
  return true;
}

int Create(sqlite3* db, void*, int argc, const char* const* argv, sqlite3_vtab** out, char** err) {
  std::string path;
  if (!TableFileArgument(argc, argv, path)) return SQLITE_ERROR;
  auto fail = [&](const std::string& gbk) { return FailCreate(err, gbk); };
  if (!PlausibleHeader(path)) return fail(G("不是有效的 Paradox 表：") + Utf8ToGbk(path));
  std::vector<TPxField> fields;
  {
    TPx px(path);
    if (!ReadFields(px, fields)) return fail(G("不是有效的 Paradox 表：") + Utf8ToGbk(path));
  }
  std::vector<std::string> names, types;
  for (const auto& f : fields) {
    names.push_back(f.name);
    types.push_back(DeclOf(f));
  }
  const std::string decl = TableDeclaration(names, types);
  if (sqlite3_declare_vtab(db, decl.c_str()) != SQLITE_OK) return fail(G("不能声明表：") + Utf8ToGbk(path));
  auto* t = new TPxTable();
  t->path = path;
  t->fields = fields;
  *out = t;
  return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* vt) {
  delete static_cast<TPxTable*>(vt);
  return SQLITE_OK;
}

int BestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
  info->estimatedCost = 1e6;
  return SQLITE_OK;
}

int Filter(sqlite3_vtab_cursor* cur, int, const char*, int, sqlite3_value**) {
  auto* c = static_cast<TPxCursor*>(cur);
  auto* t = static_cast<TPxTable*>(cur->pVtab);
  if (!Load(t)) return SQLITE_ERROR;
  c->pos = 0;
  c->end = t->rows.size();
  return SQLITE_OK;
}

int Next(sqlite3_vtab_cursor* cur) {
  ++static_cast<TPxCursor*>(cur)->pos;
  return SQLITE_OK;
}

int Column(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int col) {
  auto* c = static_cast<TPxCursor*>(cur);
  auto* t = static_cast<TPxTable*>(cur->pVtab);
  if (c->pos >= t->rows.size() || col < 0 || col >= static_cast<int>(t->rows[c->pos].size())) {
    sqlite3_result_null(ctx);
    return SQLITE_OK;
  }
  ResultValue(ctx, t->rows[c->pos][static_cast<size_t>(col)]);
  return SQLITE_OK;
}

int Update(sqlite3_vtab* vt, int, sqlite3_value**, sqlite3_int64*) {
  return FailTable(vt, G("Paradox 表是只读的"));
}

sqlite3_module gModule = MakeFileTableModule({Create, BestIndex, Disconnect, Filter, Next, Column, Update});

}  // namespace

void RegisterParadoxModule(TConnection* conn) {
  sqlite3_create_module_v2(conn->db, "quillo_paradox", &gModule, conn, nullptr);
}

}  // namespace quillo
