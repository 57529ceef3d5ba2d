#include "platform/data/filetable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/data/dbengine.h"
#include "platform/base/numtext.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

int Open(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  *out = new TRowCursor();
  return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* cur) {
  delete static_cast<TRowCursor*>(cur);
  return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor* cur) {
  auto* c = static_cast<TRowCursor*>(cur);
  return c->pos >= c->end;
}

int Rowid(sqlite3_vtab_cursor* cur, sqlite3_int64* out) {
  *out = static_cast<sqlite3_int64>(static_cast<TRowCursor*>(cur)->pos) + 1;
  return SQLITE_OK;
}

int Begin(sqlite3_vtab*) { return SQLITE_OK; }

}  // namespace

int FailTable(sqlite3_vtab* vt, const std::string& gbkMessage) {
  sqlite3_free(vt->zErrMsg);
  vt->zErrMsg = sqlite3_mprintf("%s", GbkToUtf8(gbkMessage).c_str());
  return SQLITE_ERROR;
}

int FailCreate(char** err, const std::string& gbkMessage) {
  *err = sqlite3_mprintf("%s", GbkToUtf8(gbkMessage).c_str());
  return SQLITE_ERROR;
}

bool TableFileArgument(int argc, const char* const* argv, std::string& utf8Path) {
  if (argc < 4) return false;
  utf8Path = UnHex(argv[3] + (argv[3][0] == 'p'));
  return true;
}

std::string TableDeclaration(const std::vector<std::string>& gbkNames, const std::vector<std::string>& types) {
  std::string decl = "CREATE TABLE x(";
  std::vector<std::string> used;
  for (size_t i = 0; i < gbkNames.size() && i < types.size(); ++i) {
    std::string name = GbkToUtf8(gbkNames[i]);
    if (name.empty()) name = "FIELD" + IntToStr(static_cast<int64_t>(i) + 1);
    const std::string base = name;
    for (int k = 2; std::find(used.begin(), used.end(), LowerKey(name)) != used.end(); ++k)
      name = base + "_" + IntToStr(k);
    used.push_back(LowerKey(name));
    decl += (i ? ", " : "") + QuoteIdentifier(name) + " " + types[i];
  }
  decl += ")";
  return decl;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  return LoadRegularFile(path, kMaxLoadedFile, &out);
}

sqlite3_module MakeFileTableModule(const TFileTableOps& ops) {
  sqlite3_module m{};
  m.iVersion = 0;
  m.xCreate = ops.create;
  m.xConnect = ops.create;
  m.xBestIndex = ops.bestIndex;
  m.xDisconnect = ops.disconnect;
  m.xDestroy = ops.disconnect;
  m.xOpen = Open;
  m.xClose = Close;
  m.xFilter = ops.filter;
  m.xNext = ops.next;
  m.xEof = Eof;
  m.xColumn = ops.column;
  m.xRowid = Rowid;
  m.xUpdate = ops.update;
  if (ops.sync) {
    m.xBegin = ops.begin ? ops.begin : Begin;
    m.xSync = ops.sync;
    m.xCommit = ops.commit;
    m.xRollback = ops.rollback;
  }
  if (ops.savepoint) {
    m.iVersion = 2;
    m.xSavepoint = ops.savepoint;
    m.xRelease = ops.release;
    m.xRollbackTo = ops.rollbackTo;
  }
  return m;
}

}  // namespace quillo
