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

#include "platform/data/filetable.h"

namespace quillo {

namespace fs = std::filesystem;

namespace {

// The journal: magic, the table file's device and inode (a journal left
// beside a file that has since been replaced is not its), the file's old
// size, the number of regions, each region's offset, length and old bytes,
// then a checksum of all that. Numbers are 64-bit little-endian.
constexpr char kMagic[8] = {'Q', 'T', 'J', 'R', 'N', 'L', '0', '1'};
constexpr size_t kPage = 4096;
constexpr size_t kHeader = 8 + 4 * 8;

struct TRegion {
  uint64_t at = 0, length = 0;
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

// A journal's contents checked: its regions when it is whole and made for
// the file st describes.
bool ParseJournal(const std::string& j, const struct stat& st, uint64_t& oldSize, std::vector<TRegion>& regions) {
  if (j.size() < kHeader + 8 || std::memcmp(j.data(), kMagic, sizeof kMagic) != 0) return false;
  if (Get64(j, j.size() - 8) != Checksum(j.data(), j.size() - 8)) return false;
  if (Get64(j, 8) != static_cast<uint64_t>(st.st_dev) || Get64(j, 16) != static_cast<uint64_t>(st.st_ino))
    return false;
  oldSize = Get64(j, 24);
  const uint64_t count = Get64(j, 32);
  const size_t end = j.size() - 8;
  size_t at = kHeader;
  for (uint64_t i = 0; i < count; ++i) {
    if (end - at < 16) return false;
    TRegion r{Get64(j, at), Get64(j, at + 8)};
    at += 16;
    if (r.length > end - at || r.at > oldSize || r.length > oldSize - r.at) return false;
    regions.push_back(r);
    at += static_cast<size_t>(r.length);
  }
  return at == end;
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

bool SyncFolderOf(const std::string& file) {
  const int fd = ::open(fs::path(file).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;  // a folder that cannot be opened cannot be synced either
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}

std::string JournalPathOf(const std::string& target) {
  const fs::path p(target);
  return (p.parent_path() / ("." + p.filename().string() + "-journal")).string();
}

TJournalStart StartJournal(const std::string& target, const std::string& old, const std::string& bytes) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return TJournalStart::Failed;
  const std::vector<TRegion> runs = ChangedRuns(old, bytes);
  std::string j(kMagic, sizeof kMagic);
  Put64(j, static_cast<uint64_t>(st.st_dev));
  Put64(j, static_cast<uint64_t>(st.st_ino));
  Put64(j, old.size());
  Put64(j, runs.size());
  for (const TRegion& r : runs) {
    Put64(j, r.at);
    Put64(j, r.length);
    j.append(old, static_cast<size_t>(r.at), static_cast<size_t>(r.length));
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
  std::string j;
  struct stat st {};
  if (!S_ISREG(js.st_mode) || !ReadWholeFile(path, j) || ::stat(target.c_str(), &st) != 0) return TRollBack::Failed;
  uint64_t oldSize = 0;
  std::vector<TRegion> regions;
  // Not whole (cut while it was written, before the file was touched) or
  // not this file's: the file is as it was, whether or not it can be removed.
  if (!ParseJournal(j, st, oldSize, regions)) {
    EndJournal(target);
    return TRollBack::None;
  }
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return TRollBack::Failed;
  bool ok = true;
  size_t at = kHeader;
  for (const TRegion& r : regions) {
    at += 16;
    if (ok) ok = WriteAllAt(fd, j.data() + at, static_cast<size_t>(r.length), static_cast<long long>(r.at));
    at += static_cast<size_t>(r.length);
  }
  if (ok && static_cast<uint64_t>(st.st_size) != oldSize) ok = ::ftruncate(fd, static_cast<off_t>(oldSize)) == 0;
  if (!SyncAndClose(fd)) ok = false;
  return ok && EndJournal(target) ? TRollBack::Done : TRollBack::Failed;
}

}  // namespace quillo
