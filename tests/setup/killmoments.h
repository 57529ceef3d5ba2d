// Setup or Remova killed (SIGKILL) just before one of its changes to the file
// system, then Setup or Remova run again as a user would: the end state must
// be, file for file (kind, mode, size, contents), the state a clean run from
// the same start ends in; no temporary is left, and every file a message
// names exists.
//
// The run to be killed is this test program again (the KillChild test),
// traced with ptrace: every system call that changes something below the
// sandbox (opening a file for writing, renaming, unlinking, making or removing
// a folder, linking, changing a mode or a size) is counted at its entry, and
// the child is killed at the entry of the one chosen, so that call never
// happens. A traced run that is not killed is the clean run, and its count is
// the number of moments.
//
// make test runs a sample of the moments; QUILLO_KILL_ALL=1 (the
// setup_killmoments_all target) runs every one.
#pragma once

#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>

#include "endtoend.h"
#include "setup/Digest.h"

namespace killmoments {

using namespace endtoend;

// HOME and the XDG folders pointed into an existing sandbox for one scope,
// leaving what it holds as it is.
class TSandboxEnv {
 public:
  explicit TSandboxEnv(const fs::path& root) {
    for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                          "XDG_DESKTOP_DIR"}) {
      const char* value = std::getenv(v);
      saved_.emplace_back(v, value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / ".local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / ".cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    setenv("XDG_DESKTOP_DIR", (root / "Desktop").c_str(), 1);
  }
  ~TSandboxEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name, value->c_str(), 1);
      else unsetenv(name);
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// Below the sandbox but no part of the comparison: caches and the runtime folder.
inline bool Ignored(const std::string& rel) {
  for (const char* prefix : {".cache", "run"})
    if (rel == prefix || rel.rfind(std::string(prefix) + "/", 0) == 0) return true;
  return false;
}

// Everything below root, links not followed: kind, mode, size and the digest
// of the contents (a link's target).
using TState = std::map<std::string, std::string>;
inline TState StateOf(const fs::path& root) {
  TState out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string rel = fs::relative(it->path(), root).string();
    if (Ignored(rel)) {
      if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
      continue;
    }
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    char mode[16];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    if (S_ISLNK(st.st_mode)) out[rel] = "link " + fs::read_symlink(it->path()).string();
    else if (S_ISDIR(st.st_mode)) out[rel] = std::string("folder ") + mode;
    else if (S_ISREG(st.st_mode))
      out[rel] = std::string("file ") + mode + " " + std::to_string(st.st_size) + " " + FileDigest(it->path().string());
    else out[rel] = "other";
  }
  return out;
}

// The differences between two states, one line each ("" when equal).
inline std::string Differences(const TState& want, const TState& got) {
  std::string out;
  for (const auto& [rel, what] : want) {
    auto it = got.find(rel);
    if (it == got.end()) out += "  missing: " + rel + "\n";
    else if (it->second != what) out += "  differs: " + rel + " (" + it->second + ", clean: " + what + ")\n";
  }
  for (const auto& [rel, what] : got)
    if (!want.count(rel)) out += "  extra: " + rel + "\n";
  return out;
}

// The marks of a run's work files: temporaries, kept copies, journals.
inline std::vector<std::string> WorkFiles(const TState& state) {
  std::vector<std::string> found;
  for (const auto& [rel, what] : state)
    for (const char* mark : {".~tmp", ".~new", ".~undo", ".journal"})
      if (rel.find(mark) != std::string::npos) found.push_back(rel);
  return found;
}

// Copies a folder as it stands (modes, links) to a place that must not exist.
inline void CopyTree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::remove_all(to, ec);
  ASSERT_EQ(RunProgram({"cp", "-a", from.string(), to.string()}), 0);
}

// Reads a text (a path) from the traced process's memory.
inline std::string PeekString(pid_t pid, uint64_t address) {
  std::string out;
  char buffer[256];
  while (out.size() < 8192) {
    iovec local{buffer, sizeof buffer}, remote{reinterpret_cast<void*>(address + out.size()), sizeof buffer};
    const ssize_t n = ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
    if (n <= 0) break;
    const size_t length = ::strnlen(buffer, static_cast<size_t>(n));
    out.append(buffer, length);
    if (length < static_cast<size_t>(n)) break;
  }
  return out;
}

inline std::string LinkOf(const std::string& proc) {
  std::error_code ec;
  return fs::read_symlink(proc, ec).string();
}

// A path argument made absolute as the traced process sees it.
inline std::string Resolve(pid_t pid, int64_t dirFd, const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  const std::string base = dirFd == AT_FDCWD ? LinkOf("/proc/" + std::to_string(pid) + "/cwd")
                                             : LinkOf("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(dirFd));
  return base + "/" + path;
}

inline std::string FdPath(pid_t pid, int64_t fd) {
  return LinkOf("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd));
}

// The path a system call about to run would change, or "" for none.
inline std::string ChangedPath(pid_t pid, const __ptrace_syscall_info& info) {
  const auto& a = info.entry.args;
  constexpr uint64_t kWriting = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC;
  switch (info.entry.nr) {
    case SYS_open: return (a[1] & kWriting) ? Resolve(pid, AT_FDCWD, PeekString(pid, a[0])) : "";
    case SYS_openat: return (a[2] & kWriting) ? Resolve(pid, static_cast<int>(a[0]), PeekString(pid, a[1])) : "";
    case SYS_creat:
    case SYS_unlink:
    case SYS_rmdir:
    case SYS_mkdir:
    case SYS_chmod:
    case SYS_truncate:
    case SYS_rename:
    case SYS_link: return Resolve(pid, AT_FDCWD, PeekString(pid, a[0]));
    case SYS_symlink: return Resolve(pid, AT_FDCWD, PeekString(pid, a[1]));
    case SYS_unlinkat:
    case SYS_mkdirat:
    case SYS_fchmodat:
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_linkat: return Resolve(pid, static_cast<int>(a[0]), PeekString(pid, a[1]));
    case SYS_symlinkat: return Resolve(pid, static_cast<int>(a[1]), PeekString(pid, a[2]));
    case SYS_fchmod:
    case SYS_ftruncate: return FdPath(pid, static_cast<int>(a[0]));
    default: return {};
  }
}

struct TTraced {
  int changes = 0;      // counted before the end or the kill
  bool killed = false;  // killed at the moment asked for
  int journalGone = 0;  // the moment that removed the run's journal: after it the run is complete
  // Each moment's step: who makes the change (the program or the script's
  // session) and the kind of call (a folder's removal apart from a file's).
  // Runs of equal steps are one step of the work (the files removed in turn).
  std::vector<std::string> steps;
};

// Runs this test program again for the test filter names, with the variables
// added, traced; kills it at the entry of its killAt-th change below watched
// (0: never). Changes below ignored parts do not count. With children, the
// processes it starts (the uninstaller's script and the commands the script
// runs) are traced too: a moment in one of them kills that one's session (as
// a logout would), and the program itself runs on to its end.
inline TTraced RunTraced(const std::string& filter, const std::vector<std::pair<std::string, std::string>>& vars,
                         const fs::path& watched, int killAt, bool children = false) {
  TTraced result;
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> env;
  for (char** e = ::environ; *e; ++e)
    if (std::string_view(*e).rfind("ASAN_OPTIONS=", 0) != 0) env.push_back(*e);
  // The leak checker traces the process itself, which a traced process refuses.
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
  for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string option = "--gtest_filter=" + filter;
  char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(option.c_str()), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::execve(self.c_str(), argv, envp.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
    ADD_FAILURE() << "the traced child did not start";
    return result;
  }
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL |
               (children ? PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_TRACECLONE : 0));
  const std::string prefix = watched.string() + "/";
  int deliver = 0;
  pid_t at = pid;  // the traced process that stopped last
  for (;;) {
    if (at > 0 && ::ptrace(PTRACE_SYSCALL, at, nullptr, deliver) != 0 && at == pid) break;
    deliver = 0;
    at = ::waitpid(children ? -1 : pid, &status, __WALL);
    if (at < 0) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (at == pid) return result;
      at = -1;  // a child of its that ended: nothing to resume
      continue;
    }
    if (!WIFSTOPPED(status)) continue;
    const int sig = WSTOPSIG(status);
    if (sig != (SIGTRAP | 0x80)) {
      // A new traced process starts stopped; fork events are resumed as they are.
      if (sig != SIGTRAP && !(children && sig == SIGSTOP)) deliver = sig;
      continue;
    }
    __ptrace_syscall_info info{};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, at, sizeof info, &info) <= 0 || info.op != PTRACE_SYSCALL_INFO_ENTRY)
      continue;
    const std::string path = ChangedPath(at, info);
    if (path.rfind(prefix, 0) != 0 || Ignored(path.substr(prefix.size()))) continue;
    ++result.changes;
    const bool script = at != pid && ::getpgid(at) != ::getpgid(pid);
    const bool folderGone = (info.entry.nr == SYS_unlinkat && (info.entry.args[2] & AT_REMOVEDIR)) ||
                            info.entry.nr == SYS_rmdir;
    result.steps.push_back(std::string(script ? "script " : "program ") + std::to_string(info.entry.nr) +
                           (folderGone ? " folder" : ""));
    if ((info.entry.nr == SYS_unlink || info.entry.nr == SYS_unlinkat) && path.size() > 8 &&
        path.compare(path.size() - 8, 8, ".journal") == 0)
      result.journalGone = result.changes;
    // QUILLO_KILL_TRACE=1 lists the moments as they come.
    if (const char* trace = std::getenv("QUILLO_KILL_TRACE"); trace && *trace == '1' && killAt == 0)
      std::fprintf(stderr, "change %d: %s on %s\n", result.changes, result.steps.back().c_str(), path.c_str());
    if (result.changes == killAt && script) {
      // The script's session ends; the program runs on.
      ::kill(-::getpgid(at), SIGKILL);
      result.killed = true;
      continue;
    }
    if (result.changes == killAt) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) == pid && !(WIFEXITED(status) || WIFSIGNALED(status))) {
      }
      result.killed = true;
      return result;
    }
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  ADD_FAILURE() << "lost the traced child";
  return result;
}

// Remova as the group's item starts it, in the installation folder: "确 定",
// then "关 闭", and the script it starts runs to its end. The messages it
// showed (UTF-8).
inline std::vector<std::string> RunRemova(const fs::path& folder) {
  std::vector<std::string> messages;
  TCwd cwd(folder);
  TScopedUiHooks ui;
  remova::TForm1 form;
  form.show();
  form.Button1->click();
  for (const TMessageRecord& m : ui.Messages) messages.push_back(GbkToUtf8(m.Text));
  const char* argv[] = {"true", nullptr};
  pid_t ended = -1;
  if (::posix_spawnp(&ended, "true", nullptr, nullptr, const_cast<char**>(argv), environ) == 0) WaitExit(ended);
  form.WaitFor = ended;
  if (form.Button2->isVisible() || !form.Button1->isVisible()) form.Button2->click();
  if (form.ScriptPid > 0) WaitExit(form.ScriptPid);
  return messages;
}

inline std::vector<std::string> RunSetup(const fs::path& medium) {
  std::vector<std::string> messages;
  for (const auto& [text, caption] : Install(medium).messages) messages.push_back(text);
  return messages;
}

// Every path a message names (a line, or what follows "：" on it, that starts
// with "/") that does not exist.
inline std::vector<std::string> NamedButMissing(const std::vector<std::string>& messages) {
  std::vector<std::string> missing;
  for (const std::string& m : messages) {
    std::istringstream lines(m);
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line[0] != '/') continue;
      const std::string path = line.substr(0, line.find(" → "));
      struct stat st;
      if (::lstat(path.c_str(), &st) != 0) missing.push_back(path);
    }
  }
  return missing;
}

inline bool Says(const std::vector<std::string>& messages, const char* text) {
  for (const std::string& m : messages)
    if (m.find(text) != std::string::npos) return true;
  return false;
}

enum class TStart { Fresh, Installed };
enum class TKilled { Setup, Remova };

// The child: the program asked for, in the sandbox named, as a user runs it.
inline void RunChild() {
  const char* sandbox = std::getenv("QUILLO_KILL_SANDBOX");
  const char* medium = std::getenv("QUILLO_KILL_MEDIUM");
  const char* program = std::getenv("QUILLO_KILL_PROGRAM");
  if (!sandbox || !medium || !program) GTEST_SKIP() << "run by the kill-moment tests";
  const TSandboxEnv env(sandbox);
  if (std::string(program) == "Setup") RunSetup(medium);
  else RunRemova(fs::path(sandbox) / "Quillo");
}

// The whole test for one start and one killed program.
class KillMoments : public EndToEnd {
 protected:
  // children: the processes the program starts are traced too (RunTraced);
  // lastMoments: the last that many moments instead of the sample: the first
  // moment of each step among them, the journal's removal and the very last
  // (QUILLO_KILL_ALL=1 still runs every moment).
  void Run(TStart start, TKilled killed, const char* childFilter, bool children = false, int lastMoments = 0) {
    TTempDir tmp;
    const fs::path box = tmp.Path() / "home", saved = tmp.Path() / "start", cut = tmp.Path() / "killed";
    const fs::path inst = box / "Quillo";
    ClearRegistry();
    {
      TSandbox sandbox(box);
      if (start == TStart::Installed) {
        ASSERT_EQ(RunSetup(medium_).size(), 1u);
      }
    }
    CopyTree(box, saved);
    const std::vector<std::pair<std::string, std::string>> vars = {
        {"QUILLO_KILL_SANDBOX", box.string()},
        {"QUILLO_KILL_MEDIUM", medium_.string()},
        {"QUILLO_KILL_PROGRAM", killed == TKilled::Setup ? "Setup" : "Remova"}};

    // The clean runs: the killed program's own (traced, counting the
    // moments), then from its end state and from the start each follow-up.
    const fs::path afterClean = tmp.Path() / "clean";
    auto restore = [&](const fs::path& from) { CopyTree(from, box); };
    const TTraced clean = RunTraced(childFilter, vars, box, 0, children);
    ASSERT_GT(clean.changes, 10);
    const TState cleanEnd = StateOf(box);
    ASSERT_EQ(WorkFiles(cleanEnd), std::vector<std::string>{});
    CopyTree(box, afterClean);
    const TSandboxEnv env(box);
    auto follow = [&](TKilled next) { return next == TKilled::Setup ? RunSetup(medium_) : RunRemova(inst); };
    // What each follow-up ends in after a clean run of the killed program
    // (the interrupted run finished), and from the start (undone, or never
    // begun); the killed program itself from the start is its clean run.
    std::map<std::pair<bool, TKilled>, TState> want;
    want[{false, killed}] = cleanEnd;
    for (TKilled next : {TKilled::Setup, TKilled::Remova})
      for (bool finished : {true, false}) {
        if (want.count({finished, next})) continue;
        restore(finished ? afterClean : saved);
        if (next == TKilled::Setup || Exists(inst / "Remova")) follow(next);
        want[{finished, next}] = StateOf(box);
      }

    std::vector<int> moments;
    const char* all = std::getenv("QUILLO_KILL_ALL");
    if (lastMoments > 0 && !(all && std::string(all) == "1")) {
      const int from = std::max(1, clean.changes - lastMoments + 1);
      for (int k = from; k <= clean.changes; ++k)
        if (k == from || clean.steps[k - 1] != clean.steps[k - 2] || k == clean.journalGone || k == clean.changes)
          moments.push_back(k);
    } else if (all && std::string(all) == "1") {
      for (int k = 1; k <= clean.changes; ++k) moments.push_back(k);
    } else {
      // The middle, and the last few, where the run commits and ends.
      for (int k : {clean.changes / 2, clean.changes - 6, clean.changes})
        if (k >= 1 && std::find(moments.begin(), moments.end(), k) == moments.end()) moments.push_back(k);
    }
    std::string chosen;
    for (int k : moments) chosen += " " + std::to_string(k);
    std::fprintf(stderr, "%d moments; killed before:%s\n", clean.changes, chosen.c_str());
    int checked = 0;
    for (int k : moments) {
      restore(saved);
      const TTraced cutRun = RunTraced(childFilter, vars, box, k, children);
      ASSERT_TRUE(cutRun.killed) << "moment " << k << " of " << clean.changes << " never came";
      CopyTree(box, cut);
      bool asCut = true;  // the sandbox holds what the killed run left
      for (TKilled next : {TKilled::Setup, TKilled::Remova}) {
        SCOPED_TRACE("killed before change " + std::to_string(k) + " of " + std::to_string(clean.changes) +
                     ", then " + (next == TKilled::Setup ? "Setup" : "Remova"));
        if (!asCut) restore(cut);
        if (next == TKilled::Remova && !Exists(inst / "Remova")) continue;  // nothing to start it from
        const std::vector<std::string> messages = follow(next);
        asCut = false;
        const bool finished = Says(messages, "已完成上次中断的安装或卸载") || k > clean.journalGone;
        const bool undone = Says(messages, "已撤销上次中断的安装所做的更改");
        EXPECT_FALSE(finished && undone);
        const TState got = StateOf(box);
        // Undone, or never begun: as from the start; finished: as after the clean run.
        const TState& expected = want[{finished, next}];
        EXPECT_EQ(Differences(expected, got), "");
        EXPECT_EQ(WorkFiles(got), std::vector<std::string>{});
        EXPECT_EQ(NamedButMissing(messages), std::vector<std::string>{});
        ++checked;
      }
    }
    EXPECT_GT(checked, 0);
  }
};

}  // namespace killmoments
