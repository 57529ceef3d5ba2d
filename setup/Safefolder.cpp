/*
 * Walks an absolute path down from "/" one descriptor at a time, and does the file reads, saves
 * and removals below through the folder descriptor that walk yields. The walk keeps a queue of
 * names still to enter and a stack of folders already passed; a link's target is fed back into the
 * queue. OpenTrustedParent runs it on everything before the last name, and the load, kind and
 * remove functions then act on that name alone. SaveInTrustedFolder runs the walk itself, because
 * it may create folders and reports why one was refused.
 */
#include "setup/Safefolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

#include "platform/base/stream.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

// Counted over the whole walk, not per name, so two links pointing at each other end it at the
// 41st instead of looping for ever.
constexpr int kMaxLinks = 40;

// Empty parts are dropped: "/usr//lib/" gives "usr" and "lib", and "/" gives nothing. "." and ".."
// are kept for the walk to interpret.
std::deque<std::string> Names(const std::string& path) {
  std::deque<std::string> names;
  for (size_t at = 0; at <= path.size();) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at) names.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

// The mask drops the file type bits, so a folder's 040775 is shown as "0775".
std::string Mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Why an opened folder fails: the last one must be the user's own, those
// above it the user's or root's; none writable by others, but those above
// may be when sticky (others cannot rename or remove what is not theirs).
std::string Judge(const struct stat& st, bool last) {
  const uid_t me = ::geteuid();
  if (!S_ISDIR(st.st_mode)) return G("不是文件夹");
  if (last && st.st_uid != me)
    return G("不属于当前用户（属于用户号 ") + std::to_string(st.st_uid) + G("）");
  if (!last && st.st_uid != me && st.st_uid != 0)
    return G("属于其他用户（用户号 ") + std::to_string(st.st_uid) + G("）");
  // A root-owned folder of mode 1777 passes as one on the way but is refused as the last; 0775
  // without the sticky bit is refused in both places.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) && (last || !(st.st_mode & S_ISVTX)))
    return G("可被其他用户写入（权限 ") + Mode(st.st_mode) + G("）");
  return {};
}

std::string Named(const std::string& folder, const std::string& why) {
  return G("文件夹“") + Utf8ToGbk(folder) + G("”") + why;
}

// Without the special case a name below the root would come out as "//usr".
std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

// A failure sets Problem and leaves Fd invalid, yet Made may already list folders created before
// it. Example: in "/a/b", with b a link to "../c", the queue becomes "..", "c"; ".." steps back to
// "/", and the walk ends in "/c".
TTrustedFolder OpenTrustedFolder(const std::string& utf8Folder, bool create) {
  TTrustedFolder out;
  if (utf8Folder.empty() || utf8Folder[0] != '/') {
    out.Problem = Named(utf8Folder, G("不是绝对路径"));
    return out;
  }
  // The folders walked so far (a ".." goes back one), each judged.
  struct TStep {
    TFd fd;
    std::string path;
    bool sticky = false;  // others may add names of their own there
  };
  std::vector<TStep> walked;
  TFd root(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st;
  if (!root.Valid() || ::fstat(root.Get(), &st) != 0) {
    out.Problem = Named("/", G("无法打开"));
    return out;
  }
  std::deque<std::string> todo = Names(utf8Folder);
  if (const std::string why = Judge(st, todo.empty()); !why.empty()) {
    out.Problem = Named("/", why);
    return out;
  }
  walked.push_back({std::move(root), "/", (st.st_mode & S_ISVTX) != 0});
  int links = 0;
  bool madeLast = false;
  while (!todo.empty()) {
    const std::string name = todo.front();
    todo.pop_front();
    if (name == ".") continue;
    // The stack already holds the parent's open descriptor, so going back opens nothing. At "/" it
    // stays there, as the system does.
    if (name == "..") {
      if (walked.size() > 1) walked.pop_back();
      continue;
    }
    const TStep& here = walked.back();
    const std::string path = Join(here.path, name);
    // This open fails for a link as well as for a plain file, so fstatat below tells them apart,
    // not the error number.
    TFd next(::openat(here.fd.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.Valid()) {
      // Saved at once, because fstatat may overwrite errno.
      const int error = errno;
      struct stat at;
      const bool present = ::fstatat(here.fd.Get(), name.c_str(), &at, AT_SYMLINK_NOFOLLOW) == 0;
      if (present && S_ISLNK(at.st_mode)) {
        // The link lies in a folder judged already: only the user or root could have put it
        // there, but in a sticky folder anyone may add a link of their own.
        if (here.sticky && at.st_uid != ::geteuid() && at.st_uid != 0) {
          out.Problem = Named(path, G("是其他用户（用户号 ") + std::to_string(at.st_uid) + G("）的链接"));
          return out;
        }
        if (++links > kMaxLinks) {
          out.Problem = Named(path, G("是链接，链接过多"));
          return out;
        }
        std::string target(4096, '\0');
        const ssize_t n = ::readlinkat(here.fd.Get(), name.c_str(), target.data(), target.size());
        // readlinkat cuts a long target without an error, so a completely filled buffer counts as
        // unreadable.
        if (n <= 0 || static_cast<size_t>(n) >= target.size()) {
          out.Problem = Named(path, G("是无法读取的链接"));
          return out;
        }
        target.resize(static_cast<size_t>(n));
        std::deque<std::string> more = Names(target);
        // The target's names go before what remains: "/a/l/x", with l a link to "b/c", leaves b,
        // c, x to enter.
        todo.insert(todo.begin(), more.begin(), more.end());
        // An absolute target starts again from "/"; a relative one continues from the folder
        // holding the link.
        if (target[0] == '/') walked.resize(1);
        continue;
      }
      if (present) {
        out.Problem = Named(path, G("不是文件夹"));
        return out;
      }
      if (error != ENOENT) {
        out.Problem = Named(path, G("无法打开：") + SystemReason(error));
        return out;
      }
      if (!create) {
        // What is missing would be made by the run itself: the folder counts by the one it would go into.
        out.Missing = true;
        out.Fd = TFd(::dup(here.fd.Get()));
        return out;
      }
      // EEXIST means the name appeared since the failed open. It is then opened and judged too,
      // but stays out of Made and keeps its mode, since this run did not create it.
      const bool made = ::mkdirat(here.fd.Get(), name.c_str(), 0755) == 0;
      if (!made && errno != EEXIST) {
        out.Problem = Named(path, G("无法创建：") + SystemReason(errno));
        return out;
      }
      if (made) out.Made.push_back(path);
      madeLast = made;
      todo.push_front(name);  // opened and judged as any other
      continue;
    }
    if (::fstat(next.Get(), &st) != 0) {
      out.Problem = Named(path, G("无法读取"));
      return out;
    }
    // One made just now is ours; a umask that let others write it is undone.
    if (madeLast && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH))) {
      ::fchmod(next.Get(), st.st_mode & 0755);
      ::fstat(next.Get(), &st);
    }
    madeLast = false;
    if (const std::string why = Judge(st, todo.empty()); !why.empty()) {
      out.Problem = Named(path, why);
      return out;
    }
    walked.push_back({std::move(next), path, (st.st_mode & S_ISVTX) != 0});
  }
  out.Fd = std::move(walked.back().fd);
  return out;
}

// A folder that does not exist yet also gives "" when the existing folders leading to it pass.
std::string FolderTrustProblem(const std::string& utf8Folder) {
  return OpenTrustedFolder(utf8Folder, false).Problem;
}

// "/a/b" gives the folder "/a" and the leaf "b"; "b", "/a/" and "/a/.." name no usable leaf and
// give an invalid descriptor.
TFd OpenTrustedParent(const std::string& utf8Path, std::string* leaf) {
  const size_t slash = utf8Path.rfind('/');
  if (slash == std::string::npos || slash + 1 == utf8Path.size()) return {};
  *leaf = utf8Path.substr(slash + 1);
  if (*leaf == "." || *leaf == "..") return {};
  TTrustedFolder folder = OpenTrustedFolder(slash == 0 ? "/" : utf8Path.substr(0, slash), false);
  // With Missing set, Fd is a folder further up: for "/a/b/f" without b, a removal would hit
  // "/a/f".
  if (!folder.Problem.empty() || folder.Missing) return {};
  return std::move(folder.Fd);
}

int SaveInTrustedFolder(const std::string& utf8Path, const std::string& bytes, int mode, bool create,
                        std::string* problem, std::vector<std::string>* made) {
  const size_t slash = utf8Path.rfind('/');
  if (slash == std::string::npos || slash + 1 == utf8Path.size()) return EINVAL;
  const std::string leaf = utf8Path.substr(slash + 1);
  if (leaf == "." || leaf == "..") return EINVAL;
  TTrustedFolder folder = OpenTrustedFolder(slash == 0 ? "/" : utf8Path.substr(0, slash), create);
  // Handed over before Problem is checked, since folders made ahead of a refusal are still on the
  // disk.
  if (made) made->insert(made->end(), folder.Made.begin(), folder.Made.end());
  if (!folder.Problem.empty()) {
    if (problem) *problem = folder.Problem;
    return EPERM;
  }
  if (folder.Missing) return ENOENT;
  try {
    SaveFileAt(folder.Fd.Get(), leaf, bytes, utf8Path, mode);
    return 0;
  } catch (const TStreamError& e) {
    // An exception without an error number becomes EIO, because 0 would read as success.
    return e.Error() ? e.Error() : EIO;
  }
}

bool LoadFromTrustedFolder(const std::string& utf8Path, long long maxSize, std::string* bytes) {
  std::string leaf;
  const TFd dir = OpenTrustedParent(utf8Path, &leaf);
  if (!dir.Valid()) return false;
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the S_ISREG test then turns
  // it away.
  TFd fd(::openat(dir.Get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st;
  if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxSize) return false;
  // The size is fixed here, after the limit check, so bytes appended later are not read. *bytes
  // changes only on success.
  std::string text(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd.Get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // unreadable, or shrunk while read
    got += static_cast<size_t>(n);
  }
  *bytes = std::move(text);
  return true;
}

unsigned KindInTrustedFolder(const std::string& utf8Path) {
  std::string leaf;
  const TFd dir = OpenTrustedParent(utf8Path, &leaf);
  struct stat st;
  if (!dir.Valid() || ::fstatat(dir.Get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  // A link reports S_IFLNK even when it leads to a folder.
  return st.st_mode & S_IFMT;
}

bool RemoveFromTrustedFolder(const std::string& utf8Path) {
  std::string leaf;
  const TFd dir = OpenTrustedParent(utf8Path, &leaf);
  // Without AT_REMOVEDIR, unlinkat refuses folders, so this cannot remove one.
  return dir.Valid() && ::unlinkat(dir.Get(), leaf.c_str(), 0) == 0;
}

bool RemoveEmptyTrustedFolder(const std::string& utf8Folder) {
  std::string leaf;
  const TFd dir = OpenTrustedParent(utf8Folder, &leaf);
  // The system itself refuses a folder that is not empty, so no separate check can go out of date
  // before the removal.
  return dir.Valid() && ::unlinkat(dir.Get(), leaf.c_str(), AT_REMOVEDIR) == 0;
}

void RemoveStaleTemporariesBeside(const std::string& utf8Path) {
  std::string leaf;
  const TFd dir = OpenTrustedParent(utf8Path, &leaf);
  if (dir.Valid()) RemoveStaleTemporariesAt(dir.Get(), leaf);
}

}  // namespace quillo
