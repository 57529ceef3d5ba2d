// For the tests of folder tables (dBASE, Paradox) written by several
// programs: tables made with pxlib, rows read back through the dataset
// layer and through the formats' own libraries, and second programs started
// with their own environment.
#pragma once

#include <gtest/gtest.h>
extern "C" {
#include <paradox.h>
#include <shapefil.h>
}
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foldersnapshot.h"
#include "platform/data/dataset.h"
#include "platform/base/text.h"

namespace quillo::testing_tables {

using namespace quillo::testing_faults;
namespace fs = std::filesystem;

using TRows = std::vector<std::vector<std::string>>;

// What the files of a folder hold: a Paradox table's records as pxlib reads
// them (raw), every other file's bytes. (pxlib writes the path of the file
// it wrote into the table's header, so the header's bytes differ between
// saves of the same records.)
inline TSnapshot Contents(const fs::path& dir) {
  TSnapshot s = Snapshot(dir);
  for (auto& [name, bytes] : s) {
    if (fs::path(name).extension() != ".DB") continue;
    pxdoc_t* doc = PX_new();
    if (PX_open_file(doc, (dir / name).c_str()) < 0) {
      bytes = "pxlib cannot open it";
    } else {
      bytes = "records:";
      std::string record(static_cast<size_t>(PX_get_recordsize(doc)), '\0');
      for (int r = 0; r < PX_get_num_records(doc); ++r)
        bytes += PX_get_record(doc, r, record.data()) ? record : std::string("<unreadable>");
      PX_close(doc);
    }
    PX_delete(doc);
  }
  return s;
}

struct TPxFieldSpec {
  const char* name;
  int type, length;
};

// An empty Paradox table without a primary index, made by pxlib.
inline void MakeParadox(const std::string& path, const std::vector<TPxFieldSpec>& fields) {
  pxdoc_t* doc = PX_new();
  const int n = static_cast<int>(fields.size());
  auto* defs = static_cast<pxfield_t*>(doc->malloc(doc, static_cast<size_t>(n) * sizeof(pxfield_t), "f"));
  for (int i = 0; i < n; ++i) {
    defs[i].px_fname = PX_strdup(doc, fields[static_cast<size_t>(i)].name);
    defs[i].px_ftype = static_cast<char>(fields[static_cast<size_t>(i)].type);
    defs[i].px_flen = fields[static_cast<size_t>(i)].length;
    defs[i].px_fdc = 0;
  }
  ASSERT_GE(PX_create_file(doc, defs, n, path.c_str(), pxfFileTypNonIndexDB), 0);
  PX_close(doc);
  PX_delete(doc);
}

inline TFieldDef Def(const char* name, TFieldType type, int size = 0) {
  TFieldDef d;
  d.Name = name;
  d.DataType = type;
  d.Size = size;
  return d;
}

// The rows of a SELECT, each value as its text (UTF-8).
inline TRows Rows(const std::string& folder, const std::string& sql) {
  TQuery q;
  q.DatabaseName = folder;
  q.SQL = G(sql);
  q.Open();
  TRows out;
  for (q.First(); !q.Eof(); q.Next()) {
    std::vector<std::string> row;
    for (int i = 0; i < q.FieldCount(); ++i)
      row.push_back(q.Fields(i)->IsNull() ? "<null>" : GbkToUtf8(q.Fields(i)->AsString()));
    out.push_back(row);
  }
  return out;
}

inline void Exec(const std::string& folder, const std::string& sql) { TDatabase(folder).ExecSQL(G(sql)); }

// What a save did: it ran, or the message (UTF-8) it raised.
struct TOutcome {
  bool ok = true;
  std::string message;
};
inline TOutcome Attempt(const std::function<void()>& save) {
  try {
    save();
    return {};
  } catch (const EDatabaseError& e) {
    return {false, GbkToUtf8(e.what())};
  }
}

// Starts a program (the table writer) and gives its process id; as another
// user when uid is not -1, its output into outFile when one is named, with
// the variables env ("NAME=value") added to its environment.
inline int RunProgram(const std::vector<std::string>& args, int uid = -1, const std::string& outFile = "",
                      const std::vector<std::string>& env = {}) {
  const pid_t pid = fork();
  if (pid == 0) {
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    if (!outFile.empty()) {
      const int fd = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
    }
    if (uid != -1 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(uid)) != 0 ||
                      setuid(static_cast<uid_t>(uid)) != 0))
      _exit(125);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}
// The exit status of a program started (-1 when a signal ended it).
inline int Wait(int pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The first folder on the way to one of the files (a program, a library it
// loads) that the user uid may not enter, or the file itself when uid may
// not read it; "" when uid reaches them all. A build inside a folder only
// its owner may enter (a clone in a private temporary folder) cannot be
// run as another user: a test that would then skips rather than fail.
inline std::string ClosedTo(int uid, const std::vector<std::string>& files) {
  int out[2];
  if (pipe(out) != 0) return "(no pipe)";
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    std::string closed = "(could not become the user)";
    if (setgroups(0, nullptr) == 0 && setgid(static_cast<gid_t>(uid)) == 0 && setuid(static_cast<uid_t>(uid)) == 0) {
      closed.clear();
      for (const std::string& file : files) {
        // The path as given, links not resolved: the system walks it so.
        const fs::path path = fs::absolute(file);
        fs::path up = path.root_path();
        for (const fs::path& part : path.parent_path().relative_path()) {
          up /= part;
          if (access(up.c_str(), X_OK) != 0) {
            closed = up.string();
            break;
          }
        }
        if (closed.empty() && access(path.c_str(), R_OK) != 0) closed = path.string();
        if (!closed.empty()) break;
      }
    }
    const ssize_t n = write(out[1], closed.data(), closed.size());
    _exit(n == static_cast<ssize_t>(closed.size()) ? 0 : 1);
  }
  close(out[1]);
  std::string closed;
  char buffer[512];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) closed.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  if (Wait(pid) != 0 && closed.empty()) closed = "(the check did not run)";
  return closed;
}

// Why a case of a program run as uid is skipped: what ClosedTo found.
inline std::string ClosedMessage(int uid, const std::string& closed) {
  return "the user of uid " + std::to_string(uid) + " cannot enter or read " + closed +
         " (others may not enter a folder on the way to this build), so no program of this build runs as that user";
}

#ifdef QUILLO_FAULT_LIBRARY
// The environment of a second program with the fault injector preloaded,
// armed on folder, with more settings ("NAME=value").
inline std::vector<std::string> InjectedEnvironment(const std::string& folder, const std::vector<std::string>& more) {
  std::vector<std::string> env = {std::string("LD_PRELOAD=") + QUILLO_FAULT_LIBRARY, "QUILLO_FAULT_FOLDER=" + folder};
#ifdef __SANITIZE_ADDRESS__
  // The sanitizer's runtime then is not the first library; it works all the same.
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0");
#endif
  env.insert(env.end(), more.begin(), more.end());
  return env;
}
#endif

// A test with a folder of tables (dir/tables) and a private temporary
// folder (dir/tmp, as TMPDIR: pxlib's new tables and copies of tables
// written in place go there, where the fault injector sees them), in
// memory where there is a /dev/shm: the saves sync every file they write.
class TTableFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/dev/shm/quillo-tt-XXXXXX";
    if (::access("/dev/shm", W_OK) == 0 && mkdtemp(pattern)) shm = pattern;
    const fs::path base = shm.empty() ? fs::canonical(std::getenv("HOME")) : fs::path(shm);
    dir = base / ("tt-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir / "tables");
    fs::create_directories(dir / "tmp");
    folder = (dir / "tables").string();
    setenv("TMPDIR", (dir / "tmp").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (!shm.empty()) fs::remove_all(shm, ec);
  }

  std::string shm;  // the folder in memory ("" when none)
  fs::path dir;
  std::string folder;
};

using TRecords = std::vector<std::pair<std::string, long>>;

// The first two fields (a name and a number) of every record as the format's own library reads them.
inline TRecords LibraryRecords(const std::string& path, bool paradox) {
  TRecords out;
  if (paradox) {
    pxdoc_t* doc = PX_new();
    if (PX_open_file(doc, path.c_str()) < 0) {
      PX_delete(doc);
      return {{"pxlib cannot open it", -1}};
    }
    for (int r = 0; r < PX_get_num_records(doc); ++r) {
      pxval_t** vals = PX_retrieve_record(doc, r);
      if (!vals) {
        out.emplace_back("pxlib cannot read a record", -1);
        break;
      }
      out.emplace_back(vals[0]->isnull ? "" : std::string(vals[0]->value.str.val),
                       vals[1]->isnull ? -1 : static_cast<long>(vals[1]->value.lval));
      for (int i = 0; i < PX_get_num_fields(doc); ++i) {
        if (vals[i]->type == pxfAlpha && !vals[i]->isnull) doc->free(doc, vals[i]->value.str.val);
        doc->free(doc, vals[i]);
      }
      doc->free(doc, vals);
    }
    PX_close(doc);
    PX_delete(doc);
    return out;
  }
  DBFHandle h = DBFOpen(path.c_str(), "rb");
  if (!h) return {{"shapelib cannot open it", -1}};
  for (int r = 0; r < DBFGetRecordCount(h); ++r)
    if (!DBFIsRecordDeleted(h, r))
      out.emplace_back(DBFReadStringAttribute(h, r, 0), static_cast<long>(DBFReadDoubleAttribute(h, r, 1)));
  DBFClose(h);
  return out;
}

}  // namespace quillo::testing_tables
