#include "setup/Journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/base/paths.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"
#include "setup/Setupfiles.h"
#include "setup/Shell.h"
#include "setup/Uninstall.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

bool Present(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Copies a file byte for byte into a new file, both names in the folder dirFd;
// the error number, or 0.
int CopyFileAt(int dirFd, const char* from, const char* to) {
  const TFd in(::openat(dirFd, from, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!in.Valid()) return errno;
  TFd out(::openat(dirFd, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.Valid()) return errno;
  char buffer[65536];
  int error = 0;
  for (;;) {
    const ssize_t n = ::read(in.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) error = errno;
      break;
    }
    for (ssize_t done = 0; done < n && !error;) {
      const ssize_t w = ::write(out.Get(), buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) error = errno;
      else done += w;
    }
    if (error) break;
  }
  if (!error && ::fsync(out.Get()) != 0) error = errno;
  if (!out.Close() && !error) error = errno;
  if (error) ::unlinkat(dirFd, to, 0);
  return error;
}

constexpr const char* kJournalPrefix = "Setup-";
constexpr const char* kJournalSuffix = ".journal";
constexpr const char* kCommitLine = "COMMIT";
// A journal larger than this is no run's of ours.
constexpr off_t kMaxJournal = 16 << 20;

// A path on a journal line: "\", line break and tab escaped.
std::string Escape(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
  }
  return out;
}

int WriteAll(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    done += static_cast<size_t>(n);
  }
  return 0;
}

bool IsJournalName(const std::string& name) {
  const std::string prefix = kJournalPrefix, suffix = kJournalSuffix;
  return name.size() > prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The whole of an open file no larger than the bound; false when it is larger
// or cannot be read.
bool ReadWhole(int fd, std::string& text) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxJournal) return false;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    text.append(buffer, static_cast<size_t>(n));
    if (static_cast<off_t>(text.size()) > kMaxJournal) return false;
  }
}

}  // namespace

namespace {

volatile sig_atomic_t gUnderWay = 0;
volatile sig_atomic_t gStop = 0;

void OnStop(int sig) {
  if (gUnderWay) {
    gStop = sig;
    return;
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStop;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

void SetChangesUnderWay(bool underWay) {
  gUnderWay = underWay ? 1 : 0;
  if (!underWay) EndIfStopRequested();
}

bool StopRequested() { return gStop != 0; }

void EndIfStopRequested() {
  if (const int sig = gStop) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);
  }
}

std::string JournalFolder() { return JoinPath(DataHomeFolder(), setupfiles::kWindowsFolder); }

std::vector<std::string> ShellRoots() {
  const std::string data = DataHomeFolder(), config = fs::path(ConfigFolderPath()).parent_path().string();
  return {JoinPath(data, setupfiles::kWindowsFolder), JoinPath(data, "applications"),
          JoinPath(data, "desktop-directories"),      JoinPath(data, "mime"),
          JoinPath(data, "icons"),                    ConfigFolderPath(),
          JoinPath(config, "menus"),                  MimeAppsFile(),
          DesktopFolder()};
}

namespace {

std::string Normal(const std::string& path) { return fs::path(path).lexically_normal().string(); }

bool HasDotDot(const std::string& path) {
  for (const auto& part : fs::path(path)) if (part == "..") return true;
  return false;
}

// True when path lies in or below one of the roots (a file root: the file and
// the names a run gives it while it is replaced); a folder may also be one of
// their parents, which a run makes and removes again.
bool Allowed(const std::string& path, bool folder, const std::vector<std::string>& roots) {
  if (path.empty() || path[0] != '/' || HasDotDot(path)) return false;
  const std::string p = Normal(path);
  for (const std::string& root : roots) {
    if (p == root || p.rfind(root + "/", 0) == 0 || p.rfind(root + ".~", 0) == 0) return true;
    if (folder && root.rfind(p + "/", 0) == 0) return true;
  }
  return false;
}

// The journal folder may hold journals only when it is the user's own and
// nobody else can write it; why not (GBK), or "".
std::string UnsafeFolder(const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) return G("不是文件夹");
  if (st.st_uid != ::geteuid()) return G("所在文件夹不属于当前用户");
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return G("所在文件夹可被其他用户写入");
  return {};
}

// Why a left journal is not one of the user's own runs (GBK: what was found), or "".
std::string ForeignJournal(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return G("是符号链接");
  if (S_ISFIFO(st.st_mode)) return G("是命名管道（FIFO）");
  if (!S_ISREG(st.st_mode)) return G("不是普通文件");
  if (st.st_uid != ::geteuid()) return G("属于其他用户（用户号 ") + std::to_string(st.st_uid) + G("）");
  if (st.st_nlink > 1) return G("有第二个硬链接");
  return {};
}

// The process a journal's name holds: Setup-<pid>.journal or Setup-<pid>-<n>.journal.
pid_t JournalPid(const std::string& name) {
  const size_t at = std::string(kJournalPrefix).size();
  size_t end = at;
  while (end < name.size() && end - at < 10 && name[end] >= '0' && name[end] <= '9') ++end;
  const long pid = end > at ? std::strtol(name.substr(at, end - at).c_str(), nullptr, 10) : 0;
  return pid > 0 && pid <= INT32_MAX ? static_cast<pid_t>(pid) : 0;
}

}  // namespace

std::string TTakeUp::Text() const {
  std::string text;
  if (Finished > 0) text += G("已完成上次中断的安装或卸载。");
  if (Undone > 0) text += (text.empty() ? "" : "\n") + G("已撤销上次中断的安装所做的更改。");
  if (!Refused.empty()) {
    text += (text.empty() ? "" : "\n") + G("以下中断的安装日志未予处理：");
    for (const std::string& r : Refused) text += "\n" + r;
  }
  return text;
}

int FinishInterruptedRuns(const std::string& folder, TTakeUp* outcome) {
  TTakeUp own;
  TTakeUp& result = outcome ? *outcome : own;
  const TFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  const int dirFd = folderFd.Get();
  if (!folderFd.Valid()) {
    // A folder that is a link (or no folder) may hold planted journals: named, never entered.
    struct stat st;
    if (::lstat(folder.c_str(), &st) == 0)
      result.Refused.push_back(Utf8ToGbk(folder) + G("：") +
                               (S_ISLNK(st.st_mode) ? G("安装日志文件夹是符号链接") : G("安装日志文件夹不是文件夹")));
    return 0;
  }
  std::vector<std::string> names;
  for (const std::string& name : NamesInFolder(dirFd))
    if (IsJournalName(name)) names.push_back(name);
  struct stat folderStat;
  const std::string unsafe = ::fstat(dirFd, &folderStat) != 0 ? G("无法读取") : UnsafeFolder(folderStat);
  std::vector<std::string> roots;
  for (const std::string& r : ShellRoots()) roots.push_back(Normal(r));
  roots.push_back(Normal(folder));  // the folders made for the journal itself
  int found = 0;
  std::vector<std::unique_ptr<TInstallJournal>> removals;
  for (const std::string& name : names) {
    const std::string file = JoinPath(folder, name);
    auto refuse = [&](const std::string& why) { result.Refused.push_back(Utf8ToGbk(file) + G("：") + why); };
    if (!unsafe.empty()) {
      refuse(unsafe);
      continue;
    }
    // Judged before it is opened (another's may not open), and again once open.
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (const std::string why = ForeignJournal(st); !why.empty()) {
      refuse(why);
      continue;
    }
    TFd fd(::openat(dirFd, name.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // A run that lives holds its lock; one that finished meanwhile has removed its file.
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0) continue;
    if (st.st_nlink != 0) {
      if (const std::string why = ForeignJournal(st); !why.empty()) {
        refuse(why);
        continue;
      }
    }
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(fd.Get(), &st) != 0 || st.st_nlink == 0) continue;
    std::string text;
    if (!ReadWhole(fd.Get(), text)) continue;
    auto run = std::unique_ptr<TInstallJournal>(
        new TInstallJournal(TInstallJournal::TAdopt{}, std::move(fd), TFd(::dup(dirFd)), file, name));
    // Its lock is free: the process that wrote it has ended, whatever now runs under its number.
    run->pid_ = JournalPid(name);
    std::vector<std::string> runRoots = roots;
    std::vector<std::string> removal;
    std::string outside;
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      if (end == std::string::npos) break;  // a line the run did not finish writing
      const std::string_view line(text.data() + at, end - at);
      at = end + 1;
      if (line == kCommitLine) {
        run->committed_ = true;
        continue;
      }
      const size_t tab = line.find('\t');
      if (line.size() < 2 || line[1] != ' ' || tab == std::string_view::npos) continue;
      const std::string path = Unescape(line.substr(2, tab - 2)), other = Unescape(line.substr(tab + 1));
      using Kind = TInstallJournal::Kind;
      Kind kind;
      switch (line[0]) {
        case 'R':
          // A root is a folder of its own, never the whole file system.
          if (path.size() > 1 && path[0] == '/' && !HasDotDot(path)) runRoots.push_back(Normal(path));
          else outside = path;
          continue;
        case 'U': removal.push_back(path); continue;
        case 'F': kind = Kind::Folder; break;
        case 'C': kind = Kind::Created; break;
        case 'M': kind = Kind::Moved; break;
        case 'K': kind = Kind::Kept; break;
        case 'A': kind = Kind::Absent; break;
        default: continue;
      }
      if (!path.empty()) run->actions_.push_back({kind, path, other});
    }
    for (const TInstallJournal::Action& a : run->actions_) {
      if (!outside.empty()) break;
      const bool folderOnly = a.kind == TInstallJournal::Kind::Folder;
      if (!Allowed(a.path, folderOnly, runRoots)) outside = a.path;
      else if (!a.other.empty() && !Allowed(a.other, false, runRoots)) outside = a.other;
    }
    if (!outside.empty()) {
      // Left as it is, locked no longer.
      refuse(G("含有安装文件夹以外的路径“") + Utf8ToGbk(outside) + G("”"));
      run->fd_.Reset();
      run->file_.clear();
      run->open_ = false;
      continue;
    }
    ++found;
    if (!removal.empty()) {
      run->removals_ = std::move(removal);
      removals.push_back(std::move(run));
      continue;
    }
    if (run->committed_) {
      run->Commit();
      ++result.Finished;
    } else {
      run->Rollback();
      ++result.Undone;
    }
  }
  // Removals last: an installation run undone first is then removed whole.
  for (auto& run : removals) {
    for (const std::string& dir : run->removals_)
      FinishRemoval(dir);
    run->Commit();
    ++result.Finished;
  }
  return found;
}

std::string EInstallStep::Text() const {
  std::string text = Step + G("失败：");
  if (!Reason.empty()) return text + Reason + G("。");
  if (!File.empty()) text += G("文件“") + Utf8ToGbk(File) + G("”");
  return text + G("，") + SystemReason(Error) + G("。");
}

TInstallJournal::TInstallJournal(const std::string& folder) : pid_(::getpid()) {
  if (folder.empty()) return;
  NoteFolders(folder);  // in memory: written below once the file is open
  ownFolders_ = actions_.size();
  // Made and opened by the trust walk (never writable by others); journals
  // are taken up only from a folder nobody else can write.
  TTrustedFolder opened = OpenTrustedFolder(Normal(folder), true);
  struct stat st;
  if (!opened.Problem.empty() || ::fstat(opened.Fd.Get(), &st) != 0 || !UnsafeFolder(st).empty()) {
    Close();
    return;
  }
  dirFd_ = std::move(opened.Fd);
  for (int n = 0; n < 100 && !fd_.Valid(); ++n) {
    leaf_ = kJournalPrefix + std::to_string(::getpid()) + (n ? "-" + std::to_string(n) : "") + kJournalSuffix;
    file_ = JoinPath(folder, leaf_);
    TFd fd(::openat(dirFd_.Get(), leaf_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.Valid()) {
      if (errno == EEXIST) continue;
      break;
    }
    // Until it is locked, the new file looks like the journal of a run that
    // ended: another Setup or Remova may take it up, undo it and remove it.
    // Such a file is left to that run, and the next name is tried.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      if (error != EWOULDBLOCK) ::unlinkat(dirFd_.Get(), leaf_.c_str(), 0);
      if (error == EWOULDBLOCK) continue;
      break;
    }
    if (::fstat(fd.Get(), &st) != 0 || st.st_nlink == 0) continue;
    fd_ = std::move(fd);
  }
  // Without a file the run is undone only while it lives.
  if (!fd_.Valid()) {
    Close();
    return;
  }
  std::string lines;
  for (const Action& a : actions_) lines += std::string("F ") + Escape(a.path) + "\t\n";
  if (WriteAll(fd_.Get(), lines) != 0) Close();
}

TInstallJournal::TInstallJournal(TAdopt, TFd fd, TFd dirFd, std::string file, std::string leaf)
    : file_(std::move(file)), leaf_(std::move(leaf)), fd_(std::move(fd)), dirFd_(std::move(dirFd)) {}

int TInstallJournal::FolderFd(const std::string& folder) {
  const std::string key = Normal(folder);
  auto it = folders_.find(key);
  if (it != folders_.end() && it->second.Valid()) {
    // Still a folder in its place (one a rollback removed is opened anew).
    struct stat st;
    if (::fstat(it->second.Get(), &st) == 0 && st.st_nlink > 0) return it->second.Get();
  }
  TTrustedFolder opened = OpenTrustedFolder(key, false);
  if (!opened.Problem.empty() || opened.Missing) return -1;
  TFd& slot = folders_[key];
  slot = std::move(opened.Fd);
  return slot.Get();
}

int TInstallJournal::ParentFd(const std::string& path, std::string* leaf) {
  const std::string p = Normal(path);
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos || slash + 1 == p.size()) return -1;
  *leaf = p.substr(slash + 1);
  if (*leaf == "..") return -1;
  return FolderFd(slash == 0 ? "/" : p.substr(0, slash));
}

void TInstallJournal::RemoveRunTemporaries(const std::string& file) {
  std::string leaf;
  const int dirFd = ParentFd(file, &leaf);
  if (dirFd < 0 || pid_ <= 0) return;
  const std::string mark = leaf + kTempMark + std::to_string(pid_) + ".";
  std::vector<std::string> found;
  for (const std::string& name : NamesInFolder(dirFd)) {
    const size_t skip = name.rfind(mark, 0) == 0 ? 0 : name.rfind("." + mark, 0) == 0 ? 1 : std::string::npos;
    if (skip != std::string::npos && name.size() >= skip + mark.size() + 6) found.push_back(name);
  }
  for (const std::string& name : found) {
    struct stat st;
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid == ::geteuid() &&
        (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
      ::unlinkat(dirFd, name.c_str(), 0);
  }
}

TInstallJournal::~TInstallJournal() {
  if (open_ && committed_) Commit();
  else if (open_) Rollback();
  Close();
}

void TInstallJournal::Close() {
  // Removed (through the folder it was made in) while still locked, so no
  // other run takes it up meanwhile.
  if (fd_.Valid() && !file_.empty() && dirFd_.Valid()) ::unlinkat(dirFd_.Get(), leaf_.c_str(), 0);
  fd_.Reset();
  dirFd_.Reset();
  file_.clear();
}

void TInstallJournal::Append(const std::string& line) {
  if (!fd_.Valid()) return;
  int error = WriteAll(fd_.Get(), line);
  // On the disk before the change it notes is made.
  if (!error && ::fdatasync(fd_.Get()) != 0) error = errno;
  if (error) throw EInstallStep(G("写入安装日志"), file_, error);
}

void TInstallJournal::Note(Kind kind, const std::string& path, const std::string& other) {
  actions_.push_back({kind, path, other});
  static constexpr char kLetters[] = {'F', 'C', 'M', 'K', 'A'};
  Append(std::string(1, kLetters[static_cast<int>(kind)]) + " " + Escape(path) + "\t" + Escape(other) + "\n");
}

void TInstallJournal::NoteRoot(const std::string& folder) {
  const std::string root = Normal(folder);
  if (root.empty() || root == "/" || !roots_.insert(root).second) return;
  Append("R " + Escape(root) + "\t\n");
}

void TInstallJournal::NoteRemoval(const std::string& gbkInstallDir) {
  Append("U " + Escape(gbkInstallDir) + "\t\n");
}

void TInstallJournal::MarkCommitted() {
  if (!committed_) {
    committed_ = true;
    try {
      Append(std::string(kCommitLine) + "\n");
    } catch (const EInstallStep&) {
      // the run is complete; a journal that cannot say so is removed by Commit
    }
  }
  for (const Action& a : actions_) {
    std::string leaf;
    if (a.kind == Kind::Kept) {
      if (const int fd = ParentFd(a.other, &leaf); fd >= 0) ::unlinkat(fd, leaf.c_str(), 0);
    }
    // What a save killed before its rename left beside the file.
    if (a.kind != Kind::Folder) RemoveRunTemporaries(a.path);
  }
}

void TInstallJournal::NoteFolders(const std::string& folder) {
  std::vector<std::string> missing;
  for (fs::path p = fs::path(folder).lexically_normal(); !p.empty() && p != p.root_path(); p = p.parent_path()) {
    if (Present(p.string())) break;
    missing.push_back(p.string());
  }
  // Parents first, so the rollback (in reverse) removes children first.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) Note(Kind::Folder, *it);
}

void TInstallJournal::ForceFolders(const std::string& folder, const std::string& step) {
  NoteFolders(folder);
  TTrustedFolder made = OpenTrustedFolder(Normal(folder), true);
  // A folder made that the notes did not foresee (reached through a link) is noted as soon as it is there.
  for (const std::string& f : made.Made) {
    bool noted = false;
    for (const Action& a : actions_) noted = noted || (a.kind == Kind::Folder && Normal(a.path) == f);
    if (!noted) Note(Kind::Folder, f);
  }
  if (!made.Problem.empty()) throw EInstallStep(step, folder, EPERM, made.Problem);
  folders_[Normal(folder)] = std::move(made.Fd);
}

std::string TInstallJournal::AsideName(const std::string& file) {
  std::string leaf;
  const int dirFd = ParentFd(file, &leaf);
  for (int n = 0;; ++n) {
    const std::string suffix = ".~undo" + std::to_string(::getpid()) + (n ? "-" + std::to_string(n) : "");
    struct stat st;
    if (dirFd < 0 ? !Present(file + suffix) : ::fstatat(dirFd, (leaf + suffix).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return file + suffix;
  }
}

void TInstallJournal::WillWrite(const std::string& file, const std::string& step) {
  if (!watched_.insert(file).second) return;
  NoteFolders(fs::path(file).parent_path().string());
  std::string leaf;
  const int dirFd = ParentFd(file, &leaf);
  struct stat st;
  if (dirFd < 0 || ::fstatat(dirFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    Note(Kind::Absent, file);
    return;
  }
  // A folder in the file's place is never replaced: the step writing there fails itself.
  if (S_ISDIR(st.st_mode)) return;
  const std::string kept = AsideName(file);
  const std::string keptLeaf = kept.substr(kept.rfind('/') + 1);
  // A hard link keeps the old contents at no cost in space once the file is
  // replaced by rename; where links are refused, a copy. A copy cut short
  // goes (Created); a whole one comes back (Kept, undone first).
  Note(Kind::Created, kept);
  if (::linkat(dirFd, leaf.c_str(), dirFd, keptLeaf.c_str(), 0) != 0) {
    if (const int error = CopyFileAt(dirFd, leaf.c_str(), keptLeaf.c_str())) throw EInstallStep(step, file, error);
  }
  Note(Kind::Kept, file, kept);
}

void TInstallJournal::Created(const std::string& file) { Note(Kind::Created, file); }

void TInstallJournal::Moved(const std::string& from, const std::string& to) { Note(Kind::Moved, from, to); }

void TInstallJournal::MoveAside(const std::string& file, const std::string& step) {
  const std::string kept = AsideName(file);
  Note(Kind::Kept, file, kept);
  std::string leaf;
  const int dirFd = ParentFd(file, &leaf);
  if (dirFd < 0) throw EInstallStep(step, file, EPERM, FolderTrustProblem(fs::path(file).parent_path().string()));
  if (::renameat(dirFd, leaf.c_str(), dirFd, kept.substr(kept.rfind('/') + 1).c_str()) != 0)
    throw EInstallStep(step, file, errno);
}

void TInstallJournal::Undo() {
  for (auto it = actions_.rbegin(); it != actions_.rend(); ++it) {
    if (it->kind != Kind::Folder) RemoveRunTemporaries(it->path);
    // Through the folders as this run opened and judged them: a folder that
    // is not to be trusted (any more) is left as it is.
    std::string leaf, otherLeaf;
    const int dirFd = ParentFd(it->path, &leaf);
    if (dirFd < 0) continue;
    switch (it->kind) {
      case Kind::Folder: ::unlinkat(dirFd, leaf.c_str(), AT_REMOVEDIR); break;
      case Kind::Created:
      case Kind::Absent: ::unlinkat(dirFd, leaf.c_str(), 0); break;
      case Kind::Moved:
        if (const int otherFd = ParentFd(it->other, &otherLeaf); otherFd >= 0)
          ::renameat(otherFd, otherLeaf.c_str(), dirFd, leaf.c_str());
        break;
      case Kind::Kept: {
        const int otherFd = ParentFd(it->other, &otherLeaf);
        if (otherFd < 0) break;
        // Kept as a link and never replaced: both names are the same file,
        // which rename would leave as they are.
        struct stat a, b;
        const bool kept = ::fstatat(otherFd, otherLeaf.c_str(), &a, AT_SYMLINK_NOFOLLOW) == 0;
        if (kept && ::fstatat(dirFd, leaf.c_str(), &b, AT_SYMLINK_NOFOLLOW) == 0 && a.st_dev == b.st_dev &&
            a.st_ino == b.st_ino)
          ::unlinkat(otherFd, otherLeaf.c_str(), 0);
        else if (kept)
          ::renameat(otherFd, otherLeaf.c_str(), dirFd, leaf.c_str());
        break;
      }
    }
  }
}

void TInstallJournal::Rollback() {
  Undo();
  Close();
  // The folders again, now that the journal is out of the one it lay in.
  for (auto it = actions_.rbegin(); it != actions_.rend(); ++it) {
    std::string leaf;
    if (it->kind != Kind::Folder) continue;
    if (const int dirFd = ParentFd(it->path, &leaf); dirFd >= 0) ::unlinkat(dirFd, leaf.c_str(), AT_REMOVEDIR);
  }
  actions_.clear();
  watched_.clear();
  open_ = false;
}

void TInstallJournal::Commit() {
  MarkCommitted();
  Close();
  // The folders made only for the journal, when nothing else came into them.
  for (size_t i = ownFolders_; i-- > 0;) {
    std::string leaf;
    if (const int dirFd = ParentFd(actions_[i].path, &leaf); dirFd >= 0) ::unlinkat(dirFd, leaf.c_str(), AT_REMOVEDIR);
  }
  actions_.clear();
  watched_.clear();
  open_ = false;
}

void TInstallJournal::HandOver() {
  MarkCommitted();
  fd_.Reset();
  dirFd_.Reset();
  file_.clear();
  actions_.clear();
  watched_.clear();
  open_ = false;
}

}  // namespace quillo
