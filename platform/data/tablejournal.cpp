#include "platform/data/tablejournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/base/stream.h"
#include "platform/data/filetable.h"

namespace quillo {

namespace fs = std::filesystem;

namespace {

// The journal: magic, the table file's device and inode, its old and new
// sizes, the number of regions, each region's offset, length, old bytes and
// the bytes it holds after the write (those of it below the new size), then
// a checksum of all that. Numbers are 64-bit little-endian. A rollback runs
// only where every byte of every region holds its old or its new byte and
// the size is one the write passed through: a journal left beside a file
// since restored or replaced (same inode, other contents) is not its.
constexpr char kMagic[8] = {'Q', 'T', 'J', 'R', 'N', 'L', '0', '2'};
constexpr size_t kPage = 4096;
constexpr size_t kHeader = 8 + 5 * 8;
constexpr uint64_t kMaxJournal = uint64_t{1} << 36;  // read no larger journal

struct TRegion {
  uint64_t at = 0, length = 0;
  size_t oldAt = 0, newAt = 0;  // where its old and new bytes are in the journal
  uint64_t newLength = 0;
};

void Put64(std::string& out, uint64_t v) {
  for (int k = 0; k < 8; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

uint64_t Get64(const std::string& in, size_t at) {
  uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(in[at + static_cast<size_t>(k)]);
  return v;
}

uint64_t Checksum(const char* data, size_t size) {  // FNV-1a
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) {
    h ^= static_cast<unsigned char>(data[i]);
    h *= 1099511628211ull;
  }
  return h;
}

// The runs of whole pages of old that bytes changes, pages past the end of
// bytes among them (the write cuts them off).
std::vector<TRegion> ChangedRuns(const std::string& old, const std::string& bytes) {
  std::vector<TRegion> runs;
  for (size_t at = 0; at < old.size(); at += kPage) {
    const size_t n = std::min(kPage, old.size() - at);
    if (at + n <= bytes.size() && std::memcmp(old.data() + at, bytes.data() + at, n) == 0) continue;
    if (!runs.empty() && runs.back().at + runs.back().length == at) runs.back().length += n;
    else runs.push_back({at, n});
  }
  return runs;
}

bool SyncAndClose(int fd) {
  bool ok = ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  return ok;
}

struct TParsed {
  uint64_t dev = 0, ino = 0, oldSize = 0, newSize = 0;
  std::vector<TRegion> regions;
};

// A journal's contents checked: false when it is not whole.
bool ParseJournal(const std::string& j, TParsed& out) {
  if (j.size() < kHeader + 8 || std::memcmp(j.data(), kMagic, sizeof kMagic) != 0) return false;
  if (Get64(j, j.size() - 8) != Checksum(j.data(), j.size() - 8)) return false;
  out.dev = Get64(j, 8);
  out.ino = Get64(j, 16);
  out.oldSize = Get64(j, 24);
  out.newSize = Get64(j, 32);
  const uint64_t count = Get64(j, 40);
  const size_t end = j.size() - 8;
  size_t at = kHeader;
  for (uint64_t i = 0; i < count; ++i) {
    if (end - at < 16) return false;
    TRegion r{Get64(j, at), Get64(j, at + 8)};
    at += 16;
    if (r.length > end - at || r.at > out.oldSize || r.length > out.oldSize - r.at) return false;
    r.oldAt = at;
    at += static_cast<size_t>(r.length);
    r.newLength = r.at < out.newSize ? std::min(r.length, out.newSize - r.at) : 0;
    if (r.newLength > end - at) return false;
    r.newAt = at;
    at += static_cast<size_t>(r.newLength);
    out.regions.push_back(r);
  }
  return at == end;
}

// Whether the file (fd, st) is the one the journal was written for, in a
// state its write or a rollback of it passed through: its size between the
// old and the new size, every byte of every region its old or its new byte
// (any byte of a write cut anywhere is one or the other), a byte past the
// file's end only where the write cut the file.
bool HoldsOldOrNew(int fd, const struct stat& st, const std::string& j, const TParsed& p) {
  if (p.dev != static_cast<uint64_t>(st.st_dev) || p.ino != static_cast<uint64_t>(st.st_ino)) return false;
  const auto size = static_cast<uint64_t>(st.st_size);
  if (size < std::min(p.oldSize, p.newSize) || size > std::max(p.oldSize, p.newSize)) return false;
  std::string now;
  for (const TRegion& r : p.regions) {
    const uint64_t held = r.at < size ? std::min(r.length, size - r.at) : 0;
    if (held < r.newLength) return false;  // cut below the new size
    now.resize(static_cast<size_t>(held));
    for (size_t done = 0; done < now.size();) {
      const ssize_t n = ::pread(fd, now.data() + done, now.size() - done, static_cast<off_t>(r.at + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    const char* old = j.data() + r.oldAt;
    const char* neu = j.data() + r.newAt;
    for (size_t i = 0; i < now.size(); ++i)
      if (now[i] != old[i] && (i >= r.newLength || now[i] != neu[i])) return false;
  }
  return true;
}

// Whether a user (uid, gid) could write the table (st) anyway: its owner,
// the superuser, the user running this program, or one its mode lets write.
bool MayWrite(const struct stat& st, uid_t uid, gid_t gid) {
  return uid == 0 || uid == ::geteuid() || uid == st.st_uid || (st.st_mode & S_IWOTH) ||
         (gid == st.st_gid && (st.st_mode & S_IWGRP));
}

// Whether a journal in folder (ds) beside the table (ts) can only have been
// put there by someone who could write the table: the folder's owner could,
// and neither its group nor everyone else may replace a file there (the
// sticky bit, or no write permission) unless they could write the table.
bool FolderGuards(const struct stat& ds, const struct stat& ts) {
  if (!MayWrite(ts, ds.st_uid, ds.st_gid)) return false;
  if (ds.st_mode & S_ISVTX) return true;
  if ((ds.st_mode & S_IWOTH) && !(ts.st_mode & S_IWOTH)) return false;
  if ((ds.st_mode & S_IWGRP) && !(ts.st_mode & S_IWOTH) && !(ds.st_gid == ts.st_gid && (ts.st_mode & S_IWGRP)))
    return false;
  return true;
}

bool FolderStat(const std::string& file, struct stat& ds) {
  const fs::path folder = fs::path(file).parent_path();
  return ::stat(folder.empty() ? "." : folder.c_str(), &ds) == 0;
}

// Reads the whole journal from fd (at most kMaxJournal bytes).
bool ReadJournal(int fd, const struct stat& js, std::string& out) {
  if (static_cast<uint64_t>(js.st_size) > kMaxJournal) return false;
  out.assign(static_cast<size_t>(js.st_size), '\0');
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  out.resize(done);
  return true;
}

}  // namespace

bool WriteAllAt(int fd, const char* data, size_t size, long long offset) {
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(offset + static_cast<long long>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string JournalPathOf(const std::string& target) {
  const fs::path p(target);
  return (p.parent_path() / ("." + p.filename().string() + "-journal")).string();
}

std::string SetAsidePathOf(const std::string& target) { return JournalPathOf(target) + "-set-aside"; }

TJournalStart StartJournal(const std::string& target, const std::string& old, const std::string& bytes) {
  struct stat st {}, ds {};
  if (::stat(target.c_str(), &st) != 0) return TJournalStart::Failed;
  // A folder where others could replace the journal takes none: it would
  // not count (see RollBackJournal).
  if (!FolderStat(target, ds) || !FolderGuards(ds, st)) return TJournalStart::NoPlace;
  const std::vector<TRegion> runs = ChangedRuns(old, bytes);
  std::string j(kMagic, sizeof kMagic);
  Put64(j, static_cast<uint64_t>(st.st_dev));
  Put64(j, static_cast<uint64_t>(st.st_ino));
  Put64(j, old.size());
  Put64(j, bytes.size());
  Put64(j, runs.size());
  for (const TRegion& r : runs) {
    Put64(j, r.at);
    Put64(j, r.length);
    j.append(old, static_cast<size_t>(r.at), static_cast<size_t>(r.length));
    if (r.at < bytes.size())
      j.append(bytes, static_cast<size_t>(r.at), static_cast<size_t>(std::min<uint64_t>(r.length, bytes.size() - r.at)));
  }
  Put64(j, Checksum(j.data(), j.size()));

  const std::string path = JournalPathOf(target);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    return errno == EACCES || errno == EPERM || errno == EROFS ? TJournalStart::NoPlace : TJournalStart::Failed;
  // Readable by whoever may read the table: it holds the table's bytes.
  bool ok = ::fchmod(fd, st.st_mode & 0666) == 0 && WriteAllAt(fd, j.data(), j.size(), 0);
  if (!SyncAndClose(fd)) ok = false;
  // The journal's name is durable before the file is touched.
  if (ok && SyncFolderOf(path)) return TJournalStart::Written;
  ::unlink(path.c_str());
  return TJournalStart::Failed;
}

bool WriteChanges(const std::string& target, const std::string& old, const std::string& bytes) {
  std::vector<TRegion> runs;
  for (TRegion r : ChangedRuns(old, bytes)) {
    if (r.at >= bytes.size()) break;
    r.length = std::min<uint64_t>(r.length, bytes.size() - r.at);
    runs.push_back(r);
  }
  if (bytes.size() > old.size()) {  // what the file gains, with the run it continues
    if (!runs.empty() && runs.back().at + runs.back().length == old.size()) runs.back().length = bytes.size() - runs.back().at;
    else runs.push_back({old.size(), bytes.size() - old.size()});
  }
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  for (const TRegion& r : runs)
    if (ok) ok = WriteAllAt(fd, bytes.data() + r.at, static_cast<size_t>(r.length), static_cast<long long>(r.at));
  if (ok && bytes.size() != old.size()) ok = ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
  if (!SyncAndClose(fd)) ok = false;
  return ok;
}

bool EndJournal(const std::string& target) {
  const std::string path = JournalPathOf(target);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    // Emptied, it is no journal any more.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0 || !SyncAndClose(fd)) return false;
  }
  SyncFolderOf(path);
  return true;
}

TRollBack RollBackJournal(const std::string& target) {
  const std::string path = JournalPathOf(target);
  struct stat js {};
  if (::lstat(path.c_str(), &js) != 0) return errno == ENOENT ? TRollBack::None : TRollBack::Failed;
  // Read through the descriptor it is checked by, so that it cannot be
  // swapped between the checks and the read.
  TFd journal(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {}, ds {};
  if (!journal.Valid()) return S_ISREG(js.st_mode) ? TRollBack::Failed : TRollBack::Refused;
  if (::fstat(journal.Get(), &js) != 0 || ::stat(target.c_str(), &st) != 0 || !FolderStat(target, ds))
    return TRollBack::Failed;
  // It counts only when no one who could not write the table could have
  // made it or put it there.
  if (!S_ISREG(js.st_mode) || js.st_nlink != 1 || !MayWrite(st, js.st_uid, js.st_gid) || !FolderGuards(ds, st))
    return TRollBack::Refused;
  std::string j;
  if (!ReadJournal(journal.Get(), js, j)) return TRollBack::Failed;
  TParsed parsed;
  // A journal of the earlier kind holds no new bytes to tell its file by:
  // kept aside for the user, never applied nor dropped.
  const bool earlier = j.size() >= 8 && std::memcmp(j.data(), kMagic, 7) == 0 && j[7] == '1';
  // Not whole (cut while it was written, before the file was touched): the
  // file is as it was, whether or not it can be removed.
  if (!earlier && !ParseJournal(j, parsed)) {
    EndJournal(target);
    return TRollBack::None;
  }
  TFd file(::open(target.c_str(), O_RDWR | O_CLOEXEC));
  if (!file.Valid() || ::fstat(file.Get(), &st) != 0) return TRollBack::Failed;
  if (earlier || !HoldsOldOrNew(file.Get(), st, j, parsed)) {
    // Another file's, or this one's since restored: set aside, the file as it is.
    if (::rename(path.c_str(), SetAsidePathOf(target).c_str()) != 0) return TRollBack::Failed;
    SyncFolderOf(path);
    return TRollBack::SetAside;
  }
  bool ok = true;
  for (const TRegion& r : parsed.regions)
    if (ok) ok = WriteAllAt(file.Get(), j.data() + r.oldAt, static_cast<size_t>(r.length), static_cast<long long>(r.at));
  if (ok && static_cast<uint64_t>(st.st_size) != parsed.oldSize)
    ok = ::ftruncate(file.Get(), static_cast<off_t>(parsed.oldSize)) == 0;
  ok = ::fsync(file.Get()) == 0 && ok;
  if (!file.Close()) ok = false;
  return ok && EndJournal(target) ? TRollBack::Done : TRollBack::Failed;
}

}  // namespace quillo
