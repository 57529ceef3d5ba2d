#include "setup/Journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/stream.h"
#include "platform/text.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

bool Present(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Copies a file byte for byte into a new file; the error number, or 0.
int CopyFileTo(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    const int e = errno;
    ::close(in);
    return e;
  }
  char buffer[65536];
  int error = 0;
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) error = errno;
      break;
    }
    for (ssize_t done = 0; done < n && !error;) {
      const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) error = errno;
      else done += w;
    }
    if (error) break;
  }
  ::close(in);
  if (::close(out) != 0 && !error) error = errno;
  if (error) ::unlink(to.c_str());
  return error;
}

}  // namespace

std::string EInstallStep::Text() const {
  std::string text = Step + G("失败：");
  if (!File.empty()) text += G("文件“") + Utf8ToGbk(File) + G("”");
  return text + G("，") + SystemReason(Error) + G("。");
}

TInstallJournal::~TInstallJournal() {
  if (open_) Rollback();
}

void TInstallJournal::NoteFolders(const std::string& folder) {
  std::vector<std::string> missing;
  for (fs::path p = fs::path(folder).lexically_normal(); !p.empty() && p != p.root_path(); p = p.parent_path()) {
    if (Present(p.string())) break;
    missing.push_back(p.string());
  }
  // Parents first, so the rollback (in reverse) removes children first.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) actions_.push_back({Kind::Folder, *it, {}});
}

int TInstallJournal::ForceFolders(const std::string& folder) {
  NoteFolders(folder);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (fs::is_directory(folder)) return 0;
  return ec ? ec.value() : ENOTDIR;
}

std::string TInstallJournal::AsideName(const std::string& file) {
  for (int n = 0;; ++n) {
    const std::string name = file + ".~undo" + std::to_string(::getpid()) + (n ? "-" + std::to_string(n) : "");
    if (!Present(name)) return name;
  }
}

void TInstallJournal::WillWrite(const std::string& file, const std::string& step) {
  if (!watched_.insert(file).second) return;
  NoteFolders(fs::path(file).parent_path().string());
  struct stat st;
  if (::lstat(file.c_str(), &st) != 0) {
    actions_.push_back({Kind::Absent, file, {}});
    return;
  }
  // A folder in the file's place is never replaced: the step writing there fails itself.
  if (S_ISDIR(st.st_mode)) return;
  const std::string kept = AsideName(file);
  // A hard link keeps the old contents at no cost in space once the file is
  // replaced by rename; where links are refused, a copy.
  if (::link(file.c_str(), kept.c_str()) != 0) {
    if (const int error = CopyFileTo(file, kept)) throw EInstallStep(step, file, error);
  }
  actions_.push_back({Kind::Kept, file, kept});
}

void TInstallJournal::Created(const std::string& file) { actions_.push_back({Kind::Created, file, {}}); }

void TInstallJournal::Moved(const std::string& from, const std::string& to) {
  actions_.push_back({Kind::Moved, from, to});
}

void TInstallJournal::MoveAside(const std::string& file, const std::string& step) {
  const std::string kept = AsideName(file);
  if (::rename(file.c_str(), kept.c_str()) != 0) throw EInstallStep(step, file, errno);
  actions_.push_back({Kind::Kept, file, kept});
}

void TInstallJournal::Rollback() {
  for (auto it = actions_.rbegin(); it != actions_.rend(); ++it) {
    switch (it->kind) {
      case Kind::Folder: ::rmdir(it->path.c_str()); break;
      case Kind::Created:
      case Kind::Absent: ::unlink(it->path.c_str()); break;
      case Kind::Moved: ::rename(it->other.c_str(), it->path.c_str()); break;
      case Kind::Kept: {
        // Kept as a link and never replaced: both names are the same file,
        // which rename would leave as they are.
        struct stat a, b;
        if (::lstat(it->other.c_str(), &a) == 0 && ::lstat(it->path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
            a.st_ino == b.st_ino)
          ::unlink(it->other.c_str());
        else
          ::rename(it->other.c_str(), it->path.c_str());
        break;
      }
    }
  }
  actions_.clear();
  watched_.clear();
  open_ = false;
}

void TInstallJournal::Commit() {
  for (const Action& a : actions_)
    if (a.kind == Kind::Kept) ::unlink(a.other.c_str());
  actions_.clear();
  watched_.clear();
  open_ = false;
}

}  // namespace quillo
