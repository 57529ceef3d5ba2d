#include "platform/base/stream.h"
#include "platform/base/regularfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/fd.h"
#include "platform/base/text.h"

namespace quillo {

std::string SystemReason(int error) {
  switch (error) {
    case 0: return G("原因不明");
    case ENOSPC: return G("磁盘空间不足");
    case EDQUOT: return G("超出磁盘配额");
    case EFBIG: return G("文件超过了系统允许的大小");
    case EACCES:
    case EPERM: return G("没有访问权限");
    case EROFS: return G("只读文件系统");
    case ENOENT: return G("文件或文件夹不存在");
    case ENOTDIR: return G("路径中有一项不是文件夹");
    case EISDIR: return G("同名的文件夹已存在");
    case EEXIST: return G("文件已存在");
    case EIO: return G("输入输出错误");
    case ENAMETOOLONG: return G("文件名太长");
    case ELOOP: return G("路径中的链接太多");
    case EMFILE:
    case ENFILE: return G("打开的文件太多");
    case ENOMEM: return G("内存不足");
    case EBUSY: return G("文件正在使用");
    default: return G("系统错误（错误号 ") + std::to_string(error) + G("）");
  }
}

namespace {

// Raises the failure to `what` (e.g. "cannot write file") on path, with the
// system's error number and its text.
// The message is GBK, as every exception text: the path (UTF-8) and the
// system's words (in the locale's encoding, UTF-8) are converted.
[[noreturn]] void ThrowSystemError(const char* what, const std::string& path, int error) {
  throw TStreamError(std::string(what) + " " + Utf8ToGbk(path) + ": " + Utf8ToGbk(std::strerror(error)), error);
}

}  // namespace

void TStream::ReadBuffer(void* buffer, size_t count) {
  if (Read(buffer, count) != count) throw TStreamError("stream read error");
}

std::string TStream::ReadString(size_t count) {
  std::string out;
  const int64_t left = Size() - Position();
  if (left <= 0) return out;
  out.resize(std::min<uint64_t>(count, static_cast<uint64_t>(left)));
  out.resize(Read(out.data(), out.size()));
  return out;
}

int TStream::ReadUntil(std::string& out, std::string_view stops) {
  char c;
  while (Read(&c, 1) == 1) {
    if (stops.find(c) != std::string_view::npos) return static_cast<unsigned char>(c);
    out.push_back(c);
  }
  return -1;
}

// Scans the held bytes directly: a line of a large label is found and copied
// in one step instead of one virtual read per byte.
int TMemoryStream::ReadUntil(std::string& out, std::string_view stops) {
  const int64_t size = Size();
  if (pos_ >= size) return -1;
  const char* begin = data_.data() + pos_;
  const char* end = data_.data() + size;
  const char* hit = end;
  if (stops.size() == 1) {
    hit = static_cast<const char*>(std::memchr(begin, stops[0], end - begin));
    if (hit == nullptr) hit = end;
  } else {
    // A plain loop over the few stops (find_first_of searches them per byte).
    for (const char* p = begin; p < end && hit == end; ++p)
      for (const char stop : stops)
        if (*p == stop) {
          hit = p;
          break;
        }
  }
  out.append(begin, static_cast<size_t>(hit - begin));
  pos_ = (hit - data_.data()) + (hit < end ? 1 : 0);
  return hit < end ? static_cast<unsigned char>(*hit) : -1;
}

size_t TMemoryStream::Read(void* buffer, size_t count) {
  const int64_t size = Size();
  if (pos_ >= size || count == 0) return 0;
  const size_t n = std::min<uint64_t>(count, static_cast<uint64_t>(size - pos_));
  std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += static_cast<int64_t>(n);
  return n;
}

void TMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return;
  const size_t end = static_cast<size_t>(pos_) + count;
  if (end > data_.size()) data_.resize(end);
  std::memcpy(data_.data() + pos_, buffer, count);
  pos_ = static_cast<int64_t>(end);
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = pos_;
  if (origin == TSeekOrigin::soEnd) base = Size();
  const int64_t target = base + offset;
  if (target < 0) throw TStreamError("seek before the start of a stream");
  pos_ = target;
  return pos_;
}

void TMemoryStream::SetSize(int64_t size) {
  data_.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
  pos_ = std::min(pos_, Size());
}

TFileStream::TFileStream(const std::string& path, TFileMode mode) : path_(path) {
  const char* m = mode == TFileMode::fmOpenRead ? "rb" : mode == TFileMode::fmCreate ? "w+b" : "r+b";
  if (mode == TFileMode::fmOpenRead) {
    // Only a regular file is read, and opening one never waits.
    const int fd = OpenRegularForReading(path);
    file_ = ::fdopen(fd, m);
    if (!file_) {
      const int err = errno;
      ::close(fd);
      ThrowSystemError("cannot open file", path, err);
    }
    return;
  }
  file_ = std::fopen(path.c_str(), m);
  if (!file_) ThrowSystemError("cannot open file", path, errno);
}

TFileStream::~TFileStream() {
  if (file_) std::fclose(file_);
}

size_t TFileStream::Read(void* buffer, size_t count) {
  if (!file_) throw TStreamError("file is closed");
  const size_t n = std::fread(buffer, 1, count, file_);
  if (n < count && std::ferror(file_)) throw TStreamError("cannot read file " + path_, errno);
  return n;
}

int TFileStream::ReadUntil(std::string& out, std::string_view stops) {
  if (!file_) throw TStreamError("file is closed");
  for (;;) {
    const int c = getc_unlocked(file_);
    if (c == EOF) {
      if (std::ferror(file_)) throw TStreamError("cannot read file " + path_, errno);
      return -1;
    }
    // A plain loop: the stops are few, and a library search per byte costs more.
    for (const char stop : stops)
      if (static_cast<char>(c) == stop) return c;
    out.push_back(static_cast<char>(c));
  }
}

void TFileStream::Write(const void* buffer, size_t count) {
  if (!file_) throw TStreamError("file is closed");
  if (count && std::fwrite(buffer, 1, count, file_) != count)
    throw TStreamError("cannot write file " + path_);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (!file_) throw TStreamError("file is closed");
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  if (!(origin == TSeekOrigin::soCurrent && offset == 0) && fseeko(file_, offset, whence) != 0)
    throw TStreamError("cannot seek in file " + path_);
  return ftello(file_);
}

int64_t TFileStream::Size() {
  const int64_t here = Position();
  if (fseeko(file_, 0, SEEK_END) != 0) throw TStreamError("cannot seek in file " + path_);
  const int64_t size = ftello(file_);
  fseeko(file_, here, SEEK_SET);
  return size;
}

void TFileStream::Close() {
  if (!file_) return;
  const bool ok = std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!ok || !closed) throw TStreamError("cannot write file " + path_);
}

const char* const kTempMark = ".~tmp";

namespace {

// The process's file-creation mask, read without changing it (umask() would
// change it for every thread for a moment).
mode_t CurrentUmask() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  mode_t mask = 022;
  if (!f) return mask;
  char line[256];
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "Umask:", 6) == 0) {
      mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8)) & 0777;
      break;
    }
  std::fclose(f);
  return mask;
}

}  // namespace

unsigned CreatedFileMode() { return 0666 & ~CurrentUmask(); }

std::string TemporaryNameBeside(const std::string& path, bool hidden) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return dir + (hidden ? "." : "") + name + kTempMark + std::to_string(getpid()) + ".XXXXXX";
}

namespace {

// A temporary's lock: an open-file-description lock on the whole file
// (fcntl), which lives as long as the writer's descriptor, whatever the
// process's number, and is kept apart from the flock locks tables and
// journals take. The writer holds a write lock; whoever judges the file
// takes a read lock, which the writer's excludes.
bool LockWhole(int fd, short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &range) == 0;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether name (in dirFd) is of the pattern of the temporaries beside leaf:
// "leaf.~tmpPID" or "leaf.~tmpPID.XXXXXX", either also hidden with a leading
// ".", the latter also with ".dbf" or ".dbt" appended (a table made anew).
bool IsTemporaryOf(const std::string& name, const std::string& leaf) {
  const std::string prefix = leaf + kTempMark;
  const size_t skip = name.compare(0, prefix.size(), prefix) == 0 ? 0
                      : name.compare(0, prefix.size() + 1, "." + prefix) == 0 ? 1 : std::string::npos;
  if (skip == std::string::npos) return false;
  const std::string rest = name.substr(skip + prefix.size());
  size_t digits = 0;
  while (digits < rest.size() && digits < 10 && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == 0) return false;
  const std::string tail = rest.size() >= digits + 11 ? rest.substr(digits + 7) : "";
  const bool tableTail = tail == ".dbf" || tail == ".dbt";
  return digits == rest.size() ||
         (rest[digits] == '.' && (rest.size() == digits + 7 || (rest.size() == digits + 11 && tableTail)));
}

// Removes one temporary when nobody holds its lock: only our own regular
// files (the superuser's: any it finds, those it gave their table's owner
// among them). A symbolic link is no temporary a save made, and is left.
void RemoveIfStale(int dirFd, const std::string& name) {
  TFd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st, now;
  if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (st.st_uid != ::geteuid() && ::geteuid() != 0) return;
  // A second name of a file is a commit's old table kept aside: the table's
  // writer removes those under the table's own lock.
  if (st.st_nlink > 1) return;
  if (!LockWhole(fd.Get(), F_RDLCK)) return;  // its writer still holds it (or locks cannot tell)
  // Still the file judged: what the lock vouches for is the file opened.
  if (::fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(st, now))
    ::unlinkat(dirFd, name.c_str(), 0);
}

}  // namespace

TFd CreateLockedTemporary(int dirFd, const std::string& leaf, bool hidden, unsigned mode, std::string* name) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string n = TemporaryNameBeside(leaf, hidden);
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return {};
    for (size_t i = 0; i < 6; ++i) n[n.size() - 6 + i] = kChars[random[i] % (sizeof kChars - 1)];
    TFd fd(::openat(dirFd, n.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode)));
    if (!fd.Valid()) {
      if (errno == EEXIST) continue;
      return {};
    }
    if (!LockWhole(fd.Get(), F_WRLCK)) {
      // Locked by one judging it a moment after it was made: that one removes it.
      if (errno == EAGAIN || errno == EACCES) continue;
      // A file system without such locks: the save goes on; its temporaries are never judged stale.
    } else {
      // Judged and removed before the lock was had: another name.
      struct stat a, b;
      if (::fstat(fd.Get(), &a) != 0 || ::fstatat(dirFd, n.c_str(), &b, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(a, b))
        continue;
    }
    *name = std::move(n);
    return fd;
  }
  errno = EEXIST;
  return {};
}

std::vector<std::string> NamesInFolder(int dirFd) {
  std::vector<std::string> names;
  TFd listFd(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* d = listFd.Valid() ? ::fdopendir(listFd.Get()) : nullptr;
  if (!d) return names;
  listFd.Release();  // closedir closes it
  while (const dirent* e = ::readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  ::closedir(d);
  return names;
}

void RemoveStaleTemporariesAt(int dirFd, const std::string& leaf) {
  for (const std::string& name : NamesInFolder(dirFd))
    if (IsTemporaryOf(name, leaf)) RemoveIfStale(dirFd, name);
}

void RemoveStaleTemporaries(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  TFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.Valid()) RemoveStaleTemporariesAt(dirFd.Get(), slash == std::string::npos ? path : path.substr(slash + 1));
}

namespace {

void WriteAll(int fd, const std::string& bytes, const std::string& path) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ThrowSystemError("cannot write file", path, n < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void SaveFileAt(int dirFd, const std::string& leaf, const std::string& bytes, const std::string& shown, int mode) {
  RemoveStaleTemporariesAt(dirFd, leaf);
  // Created exclusively under an unpredictable name, never through a link,
  // and locked until it is renamed into place.
  std::string tmp;
  TFd fd = CreateLockedTemporary(dirFd, leaf, false, 0600, &tmp);
  if (!fd.Valid()) ThrowSystemError("cannot create file", shown, errno);
  try {
    // The file keeps the mode of the one it replaces; a new file gets the
    // mode any created file gets.
    struct stat st;
    const mode_t m = mode >= 0 ? static_cast<mode_t>(mode)
                     : ::fstatat(dirFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
                         ? (st.st_mode & 07777)
                         : static_cast<mode_t>(CreatedFileMode());
    if (::fchmod(fd.Get(), m) != 0) ThrowSystemError("cannot create file", shown, errno);
    WriteAll(fd.Get(), bytes, shown);
    if (::fsync(fd.Get()) != 0) ThrowSystemError("cannot write file", shown, errno);
  } catch (...) {
    ::unlinkat(dirFd, tmp.c_str(), 0);
    throw;
  }
  // Closed before the rename, as a close may report a failed write; the
  // lock lives on in a second descriptor until the file is in place.
  const TFd lock(::fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0));
  if (!fd.Close()) {
    const int err = errno;
    ::unlinkat(dirFd, tmp.c_str(), 0);
    ThrowSystemError("cannot write file", shown, err);
  }
  if (::renameat(dirFd, tmp.c_str(), dirFd, leaf.c_str()) != 0) {
    const int err = errno;
    ::unlinkat(dirFd, tmp.c_str(), 0);
    ThrowSystemError("cannot replace file", shown, err);
  }
  if (::fsync(dirFd) != 0 && errno != EINVAL) ThrowSystemError("cannot write file", shown, errno);
}

void SaveFileAtomically(const std::string& path, const std::string& bytes) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  TFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dirFd.Valid()) ThrowSystemError("cannot create file", path, errno);
  // The mode of the file it replaces, read through a link there as before.
  struct stat st;
  const int mode = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int>(st.st_mode & 07777) : -1;
  SaveFileAt(dirFd.Get(), slash == std::string::npos ? path : path.substr(slash + 1), bytes, path, mode);
}

bool SyncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  const int err = errno;
  ::close(fd);
  errno = err;
  return ok;
}

bool SyncFolderOf(const std::string& file) {
  std::string folder = file.substr(0, file.find_last_of('/') == std::string::npos ? 0 : file.find_last_of('/'));
  if (folder.empty()) folder = file.find('/') == 0 ? "/" : ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;  // a folder that cannot be opened cannot be synced either
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  const int err = errno;
  ::close(fd);
  errno = err;
  return ok;
}

int OpenRegularForReading(const std::string& path) {
  // Opened without waiting (a FIFO would wait for a writer, a terminal would
  // become the controlling one) and judged on the opened file itself.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) ThrowSystemError("cannot open file", path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    ThrowSystemError("cannot read file", path, err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw TNotReadableFile("不是普通文件：" + path, S_ISDIR(st.st_mode) ? EISDIR : 0);
  }
  // A regular file reads as it would have blocking.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::FILE* OpenRegularFile(const std::string& path) {
  int fd = -1;
  try {
    fd = OpenRegularForReading(path);
  } catch (const TStreamError& e) {
    errno = e.Error() ? e.Error() : EINVAL;
    return nullptr;
  }
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    const int err = errno;
    ::close(fd);
    errno = err;
  }
  return f;
}

std::string LoadFile(const std::string& path, int64_t maxSize) {
  const int fd = OpenRegularForReading(path);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) ThrowSystemError("cannot read file", path, errno);
  if (st.st_size > maxSize) throw TNotReadableFile("文件太大：" + path, EFBIG);
  std::string out(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowSystemError("cannot read file", path, errno);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  // A file that shrank while it was read is refused; one that grew is read
  // as it was when opened.
  if (got != out.size()) throw TStreamError("cannot read file " + path + ": it changed while it was read");
  return out;
}

bool LoadRegularFile(const std::string& path, int64_t maxSize, std::string* bytes) {
  try {
    *bytes = LoadFile(path, maxSize);
    return true;
  } catch (const TStreamError&) {
    return false;
  }
}

}  // namespace quillo
