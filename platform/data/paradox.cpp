// Paradox tables through pxlib, shown to SQLite as a virtual table. The
// records are read when a statement scans the table (again only when the file
// changed); blobs kept in the table's .MB file are not read (see Load).
// Inserts, updates and deletes change the rows in memory; when the statement
// or transaction commits, pxlib writes the whole table into a private file,
// which is checked and then put in place by the file layer (tablecommit.h; see
// WhyReadOnly for the tables that are not written).
// Alpha fields keep the file's code page (GBK) and are converted to UTF-8
// with the other field values (paradoxfields.h).
extern "C" {
#include <paradox.h>
}
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "platform/data/dbengine.h"
#include "platform/base/regularfile.h"
#include "platform/data/filetable.h"
#include "platform/base/numtext.h"
#include "platform/data/paradoxfields.h"
#include "platform/data/pxblob.h"
#include "platform/data/tablecommit.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

using namespace paradoxfields;

void* PxAlloc(pxdoc_t*, size_t size, const char*) { return std::malloc(size ? size : 1); }
void* PxRealloc(pxdoc_t*, void* mem, size_t size, const char*) { return std::realloc(mem, size ? size : 1); }
void PxFree(pxdoc_t*, void* mem) { std::free(mem); }
void PxError(pxdoc_t*, int, const char*, void*) {}

// A table file opened for reading through pxlib (PX_open_file would open
// it for update, which a table its reader may not write refuses).
struct TPx {
  pxdoc_t* doc = nullptr;
  std::FILE* file = nullptr;
  bool open = false;
  explicit TPx(const std::string& path) {
    static const bool booted = (PX_boot(), true);
    (void)booted;
    doc = PX_new3(PxError, PxAlloc, PxRealloc, PxFree, nullptr);
    if (!doc) return;
    file = std::fopen(path.c_str(), "rbe");
    if (file && PX_open_fp(doc, file) == 0) open = true;
  }
  ~TPx() {
    if (doc) {
      if (open) PX_close(doc);
      PX_delete(doc);
    }
    if (file) std::fclose(file);  // pxlib closes only the files it opened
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
  std::FILE* f = OpenRegularFile(path);  // a FIFO or device is no table, and is not waited on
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
    x.decimals = f[i].px_fdc;
    if (x.length < 1) return false;
    total += x.length;
    fields.push_back(x);
  }
  return total == PX_get_recordsize(px.doc);
}

// The table's blob file: the same name with the extension .MB in any letter
// case (the name it gets when there is none).
std::string BlobFileOf(const std::string& path) {
  const std::filesystem::path p(path);
  const std::string stem = LowerKey(p.stem().string());
  std::error_code ec;
  for (std::filesystem::directory_iterator it(p.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path q = it->path();
    if (LowerKey(q.stem().string()) == stem && LowerKey(q.extension().string()) == ".mb") return q.string();
  }
  return (p.parent_path() / (p.stem().string() + (p.extension() == ".db" ? ".mb" : ".MB"))).string();
}

// What statements change, kept at savepoints.
struct TPxContents {
  std::vector<std::vector<TDbValue>> rows;
  std::vector<bool> gone;  // rows deleted in the running transaction
  // Per row, the bytes of its blob and BCD fields as read (by field index):
  // an unchanged blob keeps its place in the blob file, a BCD its digits.
  std::vector<std::map<size_t, std::string>> blobFields;
  bool dirty = false;      // rows changed since the last commit
};

struct TPxTable : sqlite3_vtab, TPxContents {
  TConnection* conn = nullptr;
  std::string path;
  std::string blobPath;    // "" when no field is a blob
  std::vector<TPxField> fields;
  bool loaded = false;
  TFileStamp stamp;
  int fileType = 0;        // 0: with a primary index, 2: without
  bool prepared = false;   // the new files went to the transaction (xSync)
  TSavepoints<TPxContents> saves;
};

using TPxCursor = TRowCursor;

bool Load(TPxTable* t) {
  if (t->dirty) return true;  // the running transaction's rows are the table
  const TFileStamp now = StampOf(t->path);
  if (t->loaded && now == t->stamp) return true;
  const std::string shown = Utf8ToGbk(t->path);
  TFileLock lock;
  std::string busy;
  if (!t->conn->transaction.ReadLock(t->path, lock, busy, t->blobPath)) return FailTable(t, busy), false;
  if (!PlausibleHeader(t->path)) return FailTable(t, G("不是有效的 Paradox 表：") + shown), false;
  TPx px(t->path);
  std::vector<TPxField> fields;
  if (!ReadFields(px, fields)) return FailTable(t, G("不是有效的 Paradox 表：") + shown), false;
  bool same = fields.size() == t->fields.size();
  for (size_t i = 0; same && i < fields.size(); ++i)
    same = fields[i].name == t->fields[i].name && fields[i].type == t->fields[i].type;
  if (!same) return FailTable(t, G("表的结构已改变：") + shown), false;
  // The table's blob file (.MB) is not handed to pxlib: its blob reader
  // (0.6.8) overruns its stack on every blob file and aborts the program.
  // Blob fields are read from the record's bytes and the blob file here.
  std::string blobs;
  if (!t->blobPath.empty()) ReadWholeFile(t->blobPath, blobs);
  std::vector<std::vector<TDbValue>> rows;
  std::vector<std::map<size_t, std::string>> blobFields;
  const int count = std::max(0, PX_get_num_records(px.doc));
  std::string record(static_cast<size_t>(std::max(PX_get_recordsize(px.doc), 1)), '\0');
  for (int r = 0; r < count; ++r) {
    pxval_t** vals = PX_retrieve_record(px.doc, r);
    if (!vals) break;
    std::vector<TDbValue> row;
    for (size_t i = 0; i < fields.size(); ++i) row.push_back(Convert(fields[i], vals[i]));
    FreeRecord(fields, vals);
    blobFields.emplace_back();
    if (AnyKeepsBytes(fields) && PX_get_record(px.doc, r, record.data())) {
      size_t at = 0;
      for (size_t i = 0; i < fields.size(); ++i) {
        const size_t len = static_cast<size_t>(fields[i].length);
        if (fields[i].type == pxfBCD && at + len <= record.size()) blobFields.back()[i] = record.substr(at, len);
        if (IsBlobField(fields[i].type) && at + len <= record.size()) {
          std::string field = record.substr(at, len), data;
          const bool read = PxBlobRead(blobs, field, data);
          if (!read) row[i] = TDbValue();
          else row[i] = IsTextBlob(fields[i].type) ? TDbValue::Text(GbkToUtf8(data)) : TDbValue::Bytes(data);
          blobFields.back()[i] = PxBlobKept(field, read);
        }
        at += len;
      }
    }
    rows.push_back(std::move(row));
  }
  t->rows = std::move(rows);
  t->blobFields = std::move(blobFields);
  t->gone.assign(t->rows.size(), false);
  t->loaded = true;
  t->stamp = now;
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
  t->conn = static_cast<TConnection*>(aux);
  t->path = path;
  t->fields = fields;
  for (const TPxField& f : fields)
    if (IsBlobField(f.type)) t->blobPath = BlobFileOf(path);
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fseek(f, 0x04, SEEK_SET);
    t->fileType = std::fgetc(f);
    std::fclose(f);
  }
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
  while (c->pos < c->end && t->gone[c->pos]) ++c->pos;
  return SQLITE_OK;
}

int Next(sqlite3_vtab_cursor* cur) {
  auto* c = static_cast<TPxCursor*>(cur);
  const auto* t = static_cast<TPxTable*>(cur->pVtab);
  ++c->pos;
  while (c->pos < c->end && t->gone[c->pos]) ++c->pos;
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

// ---------------------------------------------------------------- writing

// Why the table cannot be written ("" when it can): pxlib writes tables
// without a primary index (its primary index files are refused by its own
// reader). Blob and BCD fields are written here (pxlib's blob writer loses
// data, its record writer leaves BCD fields empty).
std::string WhyReadOnly(const TPxTable& t) {
  if (t.fileType != 2) return G("带主索引的 Paradox 表是只读的");
  for (const TPxField& f : t.fields) {
    switch (f.type) {
      case pxfAlpha: case pxfDate: case pxfShort: case pxfLong: case pxfAutoInc: case pxfCurrency:
      case pxfNumber: case pxfLogical: case pxfTime: case pxfTimestamp: case pxfMemoBLOb: case pxfBLOb:
      case pxfFmtMemoBLOb: case pxfOLE: case pxfGraphic:
        break;
      case pxfBCD:
        if (f.length == 17) break;  // the digits pxlib writes
        [[fallthrough]];
      default:
        return G("含字节字段的 Paradox 表是只读的");
    }
  }
  if (!FileWritable(t.path)) return G("表文件是只读的：") + Utf8ToGbk(t.path);
  if (!t.blobPath.empty() && !FileWritable(t.blobPath)) return G("表文件是只读的：") + Utf8ToGbk(t.blobPath);
  return "";
}

// Puts the kept fields' bytes into the records of a table file pxlib wrote:
// fields[r] for the r-th record, in the order of the chain of data blocks;
// and header's bytes (by offset) into its header.
bool PatchRecords(const std::string& path, const std::vector<std::vector<std::pair<size_t, std::string>>>& fields,
                  const std::vector<std::pair<size_t, std::string>>& header) {
  std::string file;
  if (!ReadWholeFile(path, file) || file.size() < 0x58) return false;
  for (const auto& [offset, bytes] : header)
    if (offset + bytes.size() <= 0x58) file.replace(offset, bytes.size(), bytes);
  const auto* h = reinterpret_cast<const unsigned char*>(file.data());
  const size_t recordSize = Le16(h), headerSize = Le16(h + 2), blockSize = size_t{h[5]} * 1024;
  size_t block = Le16(h + 0x0E), r = 0;
  for (size_t steps = 0; block != 0 && r < fields.size() && steps < 65536; ++steps) {
    const size_t at = headerSize + (block - 1) * blockSize;
    if (block < 1 || at + 6 > file.size()) return false;
    const int added = static_cast<int16_t>(Le16(h + at + 4));
    const size_t count = added < 0 ? 0 : static_cast<size_t>(added) / recordSize + 1;
    for (size_t k = 0; k < count && r < fields.size(); ++k, ++r) {
      const size_t rec = at + 6 + k * recordSize;
      for (const auto& [offset, bytes] : fields[r]) {
        if (rec + offset + bytes.size() > file.size()) return false;
        file.replace(rec + offset, bytes.size(), bytes);
      }
    }
    block = Le16(h + at);
  }
  if (r != fields.size()) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  if (std::fflush(f) != 0 || ::fsync(fileno(f)) != 0) ok = false;
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

// Writes every row still there into a new table file at path, its blobs
// into blobs (a new blob file's bytes). The new header keeps the old one's
// code page, table name, sort order and auto-increment counter (which
// never goes back); the layout (record and block counts, block size,
// version) is the writer's.
bool WriteTable(const TPxTable& t, const std::string& path, std::string& blobs) {
  static const bool booted = (PX_boot(), true);
  (void)booted;
  int codePage = 0;
  int64_t autoInc = 0;
  std::string tableName;
  std::vector<std::pair<size_t, std::string>> header;
  if (PlausibleHeader(t.path)) {
    const TPx old(t.path);
    if (old.open && old.doc->px_head) {
      codePage = old.doc->px_head->px_doscodepage;
      if (old.doc->px_head->px_tablename) tableName = old.doc->px_head->px_tablename;
      header.emplace_back(0x29, std::string(1, old.doc->px_head->px_sortorder));
      autoInc = std::max(0, old.doc->px_head->px_autoinc);
    }
  }
  for (size_t r = 0; r < t.rows.size(); ++r)
    for (size_t i = 0; !t.gone[r] && i < t.fields.size(); ++i)
      if (t.fields[i].type == pxfAutoInc && t.rows[r][i].kind == TDbValue::Kind::Integer)
        autoInc = std::max(autoInc, t.rows[r][i].i);
  std::string counter(4, '\0');
  for (int k = 0; k < 4; ++k) counter[static_cast<size_t>(k)] = static_cast<char>((autoInc >> (8 * k)) & 0xFF);
  header.emplace_back(0x49, counter);
  if (tableName.empty()) tableName = Utf8ToGbk(std::filesystem::path(t.path).filename().string());
  pxdoc_t* doc = PX_new3(PxError, PxAlloc, PxRealloc, PxFree, nullptr);
  if (!doc) return false;
  const int n = static_cast<int>(t.fields.size());
  auto* defs = static_cast<pxfield_t*>(doc->malloc(doc, static_cast<size_t>(n) * sizeof(pxfield_t), "fields"));
  for (int i = 0; i < n; ++i) {
    const TPxField& f = t.fields[static_cast<size_t>(i)];
    defs[i].px_fname = PX_strdup(doc, f.name.c_str());
    defs[i].px_ftype = static_cast<char>(f.type);
    defs[i].px_flen = f.length;
    defs[i].px_fdc = f.decimals;
  }
  if (PX_create_file(doc, defs, n, path.c_str(), pxfFileTypNonIndexDB) < 0) {
    PX_delete(doc);
    return false;
  }
  bool ok = PX_set_parameter(doc, "tablename", tableName.c_str()) == 0;
  if (codePage > 0 && PX_set_value(doc, "codepage", static_cast<float>(codePage)) < 0) ok = false;
  // New blobs are appended: the blocks the old table names stay as they are.
  if (t.blobPath.empty() || !ReadWholeFile(t.blobPath, blobs) || blobs.size() < 4096) blobs = PxBlobNew();
  std::vector<std::vector<std::pair<size_t, std::string>>> patches;
  std::vector<size_t> offsets;
  for (size_t i = 0, at = 0; i < t.fields.size(); at += static_cast<size_t>(t.fields[i].length), ++i)
    offsets.push_back(at);
  std::vector<pxval_t> store(static_cast<size_t>(n));
  std::vector<pxval_t*> vals(static_cast<size_t>(n));
  std::vector<std::string> texts(static_cast<size_t>(n));
  for (size_t r = 0; ok && r < t.rows.size(); ++r) {
    if (t.gone[r]) continue;
    patches.emplace_back();
    for (int i = 0; i < n; ++i) {
      const TPxField& f = t.fields[static_cast<size_t>(i)];
      const TDbValue& v = t.rows[r][static_cast<size_t>(i)];
      pxval_t& x = store[static_cast<size_t>(i)];
      x = pxval_t();
      x.type = static_cast<char>(f.type);
      x.isnull = v.IsNull();
      vals[static_cast<size_t>(i)] = &x;
      if (KeepsBytes(f.type)) {
        // Left NULL for pxlib; the field's bytes are put in afterwards.
        x.isnull = 1;
        const auto kept = t.blobFields[r].find(static_cast<size_t>(i));
        if (kept != t.blobFields[r].end()) {
          patches.back().emplace_back(offsets[static_cast<size_t>(i)], kept->second);
          continue;
        }
        if (f.type == pxfBCD) {
          if (v.kind != TDbValue::Kind::Float) continue;
          std::string digits(static_cast<size_t>(f.length), '\0');
          std::string text = FormatFixed(v.f, f.decimals);
          PX_put_data_bcd(doc, digits.data(), f.decimals, text.data());
          patches.back().emplace_back(offsets[static_cast<size_t>(i)], digits);
          continue;
        }
        const std::string data = v.IsNull() ? std::string() : IsTextBlob(f.type) ? Utf8ToGbk(v.s) : v.s;
        if (!data.empty())
          patches.back().emplace_back(offsets[static_cast<size_t>(i)], PxBlobWrite(blobs, data, f.length));
        continue;
      }
      if (x.isnull) continue;
      TDateTime when = 0;
      switch (f.type) {
        case pxfAlpha:
          texts[static_cast<size_t>(i)] = Utf8ToGbk(v.s);
          x.value.str.val = texts[static_cast<size_t>(i)].data();
          x.value.str.len = static_cast<int>(texts[static_cast<size_t>(i)].size());
          break;
        case pxfShort: case pxfLong: case pxfAutoInc: case pxfLogical: x.value.lval = static_cast<long>(v.i); break;
        case pxfNumber: case pxfCurrency: x.value.dval = v.f; break;
        case pxfDate:
          ParseIsoDateTime(v.s, when);
          x.value.lval = DaysOf(when);
          break;
        case pxfTime:
          ParseIsoDateTime(v.s, when);
          x.value.lval = std::lround((when - std::floor(when)) * 86400000.0);
          break;
        case pxfTimestamp:
          ParseIsoDateTime(v.s, when);
          x.value.dval = static_cast<double>(DaysOf(when)) * 86400000.0 +
                         std::round((when - std::floor(when)) * 86400000.0);
          break;
        default: x.isnull = 1;
      }
    }
    if (PX_insert_record(doc, vals.data()) < 0) ok = false;
  }
  PX_close(doc);
  PX_delete(doc);
  return ok && PatchRecords(path, patches, header);
}

int Update(sqlite3_vtab* vt, int argc, sqlite3_value** argv, sqlite3_int64* outRowid) {
  auto* t = static_cast<TPxTable*>(vt);
  if (!Load(t)) return SQLITE_ERROR;
  const std::string why = WhyReadOnly(*t);
  if (!why.empty()) return FailTable(t, why);
  t->saves.Changing(*t);
  auto indexOf = [&](sqlite3_value* v, size_t& index) {
    const int64_t rowid = sqlite3_value_int64(v);
    if (rowid < 1 || rowid > static_cast<int64_t>(t->rows.size()) || t->gone[static_cast<size_t>(rowid - 1)])
      return false;
    index = static_cast<size_t>(rowid - 1);
    return true;
  };
  size_t index = 0;
  if (argc == 1) {
    if (!indexOf(argv[0], index)) return FailTable(t, G("记录不存在"));
    t->gone[index] = true;
    t->dirty = true;
    return SQLITE_OK;
  }
  const size_t n = t->fields.size();
  if (argc != static_cast<int>(n) + 2) return FailTable(t, G("字段数目不符"));
  const bool inserting = sqlite3_value_type(argv[0]) == SQLITE_NULL;
  if (inserting && sqlite3_value_type(argv[1]) != SQLITE_NULL) return FailTable(t, G("不能指定 Paradox 表的记录号"));
  if (!inserting) {
    if (!indexOf(argv[0], index)) return FailTable(t, G("记录不存在"));
    if (sqlite3_value_int64(argv[1]) != sqlite3_value_int64(argv[0]))
      return FailTable(t, G("不能修改 Paradox 表的记录号"));
  }
  std::vector<TDbValue> row(n);
  for (size_t i = 0; i < n; ++i) {
    std::string error;
    if (!Store(t->fields[i], ValueOf(argv[i + 2]), row[i], error))
      return FailTable(t, t->fields[i].name + G("：") + error);
  }
  if (inserting) {
    t->rows.push_back(std::move(row));
    t->gone.push_back(false);
    t->blobFields.emplace_back();
    *outRowid = static_cast<sqlite3_int64>(t->rows.size());
  } else {
    // A changed blob is written anew; an unchanged one stays where it is.
    for (size_t i = 0; i < n; ++i)
      if (!(row[i] == t->rows[index][i])) t->blobFields[index].erase(i);
    t->rows[index] = std::move(row);
  }
  t->dirty = true;
  return SQLITE_OK;
}

// The file pxlib wrote holds the rows still there: it opens, has as many
// records, and (records in the order of the rows) every value of a field
// stored in the record reads back as it was meant (NULL aside: pxlib reads
// a NULL number as 0).
bool WrittenAsMeant(const TPxTable& t, const std::string& path) {
  if (!PlausibleHeader(path)) return false;
  TPx px(path);
  std::vector<TPxField> fields;
  if (!ReadFields(px, fields) || fields.size() != t.fields.size()) return false;
  std::vector<size_t> live;
  for (size_t r = 0; r < t.rows.size(); ++r)
    if (!t.gone[r]) live.push_back(r);
  if (PX_get_num_records(px.doc) != static_cast<int>(live.size())) return false;
  const bool inRowOrder = px.doc->px_head && px.doc->px_head->px_filetype == pxfFileTypNonIndexDB;
  for (size_t k = 0; k < live.size(); ++k) {
    pxval_t** vals = PX_retrieve_record(px.doc, static_cast<int>(k));
    if (!vals) return false;
    bool same = true;
    for (size_t i = 0; inRowOrder && same && i < fields.size(); ++i) {
      switch (fields[i].type) {
        case pxfAlpha: case pxfDate: case pxfShort: case pxfLong: case pxfAutoInc: case pxfCurrency:
        case pxfNumber: case pxfLogical:
          same = t.rows[live[k]][i].IsNull() || Convert(fields[i], vals[i]) == t.rows[live[k]][i];
          break;
        default: break;
      }
    }
    FreeRecord(fields, vals);
    if (!same) return false;
  }
  return true;
}

// The table's new files, blob file first (it only grows, so the old table
// still reads from it): pxlib writes the table into a private file, which is
// opened again and checked before its bytes become the new table file.
bool NewFiles(const TPxTable& t, std::vector<TNewFile>& files) {
  const std::string scratch = PrivateScratchFile();
  if (scratch.empty()) return false;
  std::string blobs, bytes;
  const bool ok = WriteTable(t, scratch, blobs) && WrittenAsMeant(t, scratch) && ReadWholeFile(scratch, bytes);
  ::unlink(scratch.c_str());
  if (!ok) return false;
  if (!t.blobPath.empty()) {
    files.emplace_back();
    if (!PrepareNewFile(t.blobPath, blobs, files.back())) return false;
  }
  files.emplace_back();
  return PrepareNewFile(t.path, bytes, files.back());
}

// The first write of a transaction: the table file locked, and read again
// under the lock.
int Begin(sqlite3_vtab* vt) {
  auto* t = static_cast<TPxTable*>(vt);
  std::string error;
  if (!t->conn->transaction.Begin(t->path, error)) return FailTable(t, error);
  if (!t->dirty) t->loaded = false;
  return SQLITE_OK;
}

int Sync(sqlite3_vtab* vt) {
  auto* t = static_cast<TPxTable*>(vt);
  std::vector<TNewFile> files;
  if (t->dirty && !t->prepared && !NewFiles(*t, files)) {
    const std::string message = CannotWriteTable(t->path, errno);
    for (TNewFile& f : files) DiscardNewFile(f);
    return FailTable(t, message);
  }
  t->prepared = true;
  std::string error;
  if (!t->conn->transaction.Synced(std::move(files), error)) return FailTable(t, error);
  return SQLITE_OK;
}

int Commit(sqlite3_vtab* vt) {
  auto* t = static_cast<TPxTable*>(vt);
  // Read again from the file as written; its new stamp is ours (still under the lock).
  if (t->dirty)
    for (auto& [key, file] : t->conn->tables)
      if (file.path == t->path) file.stamp = StampOf(t->path);
  t->dirty = t->prepared = false;
  t->loaded = false;
  t->saves.Clear();
  t->conn->transaction.Ended(true);
  return SQLITE_OK;
}

int Rollback(sqlite3_vtab* vt) {
  auto* t = static_cast<TPxTable*>(vt);
  if (t->dirty) t->loaded = false;
  t->dirty = t->prepared = false;
  t->saves.Clear();
  t->conn->transaction.Ended(false);
  return SQLITE_OK;
}

int Savepoint(sqlite3_vtab* vt, int level) {
  static_cast<TPxTable*>(vt)->saves.Begin(level);
  return SQLITE_OK;
}

int Release(sqlite3_vtab* vt, int level) {
  static_cast<TPxTable*>(vt)->saves.Release(level);
  return SQLITE_OK;
}

int RollbackTo(sqlite3_vtab* vt, int level) {
  auto* t = static_cast<TPxTable*>(vt);
  t->saves.RollBackTo(level, *t);
  return SQLITE_OK;
}

sqlite3_module gModule =
    MakeFileTableModule({Create, BestIndex, Disconnect, Filter, Next, Column, Update, Sync, Commit, Rollback, Begin,
                         Savepoint, Release, RollbackTo});

}  // namespace

bool ParadoxWritable(const std::string& utf8Path) {
  if (!PlausibleHeader(utf8Path)) return false;
  TPxTable t;
  TPx px(utf8Path);
  if (!ReadFields(px, t.fields)) return false;
  t.path = utf8Path;
  for (const TPxField& f : t.fields)
    if (IsBlobField(f.type)) t.blobPath = BlobFileOf(utf8Path);
  t.fileType = px.doc && px.doc->px_head ? px.doc->px_head->px_filetype : -1;
  return WhyReadOnly(t).empty();
}

void RegisterParadoxModule(TConnection* conn) {
  sqlite3_create_module_v2(conn->db, "quillo_paradox", &gModule, conn, nullptr);
}

}  // namespace quillo
