#include "platform/data/tablecommit.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/data/filetable.h"
#include "platform/data/tablejournal.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"

namespace quillo {

namespace fs = std::filesystem;

namespace {

int g_lockTimeoutMs = 5000;

bool WriteAt(int fd, const std::string& bytes) { return WriteAllAt(fd, bytes.data(), bytes.size(), 0); }

// Writes bytes into a file just made (fd, name), syncs and closes it; false,
// and the file removed, when any of that fails.
bool FillAndClose(TFd fd, const std::string& name, const std::string& bytes) {
  bool ok = WriteAt(fd.Get(), bytes) && ::fsync(fd.Get()) == 0;
  if (!fd.Close()) ok = false;
  if (!ok) ::unlink(name.c_str());
  return ok;
}

// The same for a temporary beside a table, whose lock (hold) is kept until
// it has gone into place or away.
bool FillAndHold(TFd fd, const std::string& name, const std::string& bytes, TFd& hold) {
  const bool ok = fd.Valid() && WriteAt(fd.Get(), bytes) && ::fsync(fd.Get()) == 0;
  if (!ok) {
    ::unlink(name.c_str());
    return false;
  }
  hold = std::move(fd);
  return true;
}

// A new hidden file beside target with target's owner, group and mode (st),
// or the usual mode when there is no target. None held when none can be made;
// ownerKept false when the owner cannot be given to it. Temporaries that
// dead processes left beside target are gone by then: PrepareNewFile
// removes them before anything of the commit is made there. Locked while
// the descriptor is open (CreateLockedTemporary).
TFd CreateBeside(const std::string& target, const struct stat* st, std::string& name, bool& ownerKept) {
  TFd fd = CreateLockedTemporary(AT_FDCWD, target, true, 0600, &name);
  ownerKept = true;
  if (!fd.Valid()) {
    name.clear();
    return {};
  }
  // The owner first: changing it clears set-id bits the mode may hold.
  if (st && (st->st_uid != ::geteuid() || st->st_gid != ::getegid()) && ::fchown(fd.Get(), st->st_uid, st->st_gid) != 0)
    ownerKept = false;
  if (!ownerKept || ::fchmod(fd.Get(), st ? (st->st_mode & 07777) : static_cast<mode_t>(CreatedFileMode())) != 0) {
    ::unlink(name.c_str());
    name.clear();
    return {};
  }
  return fd;
}

// A private file in the temporary folder ("quillo-<what>-XXXXXX").
TFd CreateElsewhere(const std::string& what, std::string& name) {
  std::error_code ec;
  fs::path dir = fs::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  name = (dir / ("quillo-" + what + "-XXXXXX")).string();
  TFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd.Valid()) name.clear();
  return fd;
}

// Writes bytes over the file in place (it keeps its inode, links, owner and
// mode), cut to their length and synced.
bool WriteInPlace(const std::string& target, const std::string& bytes) {
  TFd fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd.Valid()) return false;
  bool ok = WriteAt(fd.Get(), bytes) && ::ftruncate(fd.Get(), static_cast<off_t>(bytes.size())) == 0 &&
            ::fsync(fd.Get()) == 0;
  if (!fd.Close()) ok = false;
  return ok;
}

// A free name beside target for a hard link to it (the old file kept).
bool LinkBeside(const std::string& target, std::string& name) {
  static std::mt19937 random{std::random_device{}()};
  static const char digits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = TemporaryNameBeside(target, true);
    for (size_t i = name.size() - 6; i < name.size(); ++i) name[i] = digits[random() % (sizeof digits - 1)];
    if (::link(target.c_str(), name.c_str()) == 0) return true;
    if (errno != EEXIST) break;
  }
  name.clear();
  return false;
}

// Keeps the old file of a rename: a second link to it, or (where the file
// system has no hard links) a copy with its owner and mode.
bool KeepOld(TNewFile& f) {
  if (!f.existed || LinkBeside(f.target, f.kept)) return true;
  struct stat st {};
  std::string old;
  if (::stat(f.target.c_str(), &st) != 0 || !ReadWholeFile(f.target, old)) return false;
  bool ownerKept = true;
  TFd fd = CreateBeside(f.target, &st, f.kept, ownerKept);
  if (!fd.Valid() || !FillAndHold(std::move(fd), f.kept, old, f.keptHold)) {
    f.kept.clear();
    return false;
  }
  return true;
}

// Puts one new file in place; false (the file as it was) when that fails.
bool Put(TNewFile& f) {
  if (f.inPlace) {
    // The old bytes of what the write changes go into a journal beside the
    // file first, where the next to open the table finds them.
    const TJournalStart journal = StartJournal(f.target, f.old, f.bytes);
    if (journal == TJournalStart::Failed) return false;
    f.journal = journal == TJournalStart::Written;
    if (!f.journal) {
      // A folder that takes no new file takes no journal either: the old
      // contents are kept in the temporary folder, the one place left, for
      // the commit to put back and as the user's copy should it die.
      TFd fd = CreateElsewhere("kept-" + fs::path(f.target).filename().string(), f.kept);
      if (!fd.Valid() || !FillAndClose(std::move(fd), f.kept, f.old)) {
        f.kept.clear();
        return false;
      }
    }
    // Even a failed write may have changed the file: it is put back too.
    f.done = true;
    return f.journal ? WriteChanges(f.target, f.old, f.bytes) : WriteInPlace(f.target, f.bytes);
  }
  if (!KeepOld(f)) return false;
  if (::rename(f.temp.c_str(), f.target.c_str()) != 0) {
    if (!f.kept.empty()) ::unlink(f.kept.c_str());
    f.kept.clear();
    f.keptHold.Reset();
    return false;
  }
  f.temp.clear();
  f.hold.Reset();  // the table's now: its lock is the table's
  f.done = true;
  return true;
}

// Puts the old contents of a file in place again.
void PutBack(TNewFile& f) {
  if (!f.done) return;
  bool ok = false;
  if (f.inPlace && f.journal) {
    // The writer has the old bytes itself: its journal is only for a crash.
    ok = WriteInPlace(f.target, f.old) && EndJournal(f.target);
    if (ok) f.journal = false;
  } else if (f.inPlace) {
    ok = WriteInPlace(f.target, f.old);
  } else if (!f.kept.empty()) {
    ok = ::rename(f.kept.c_str(), f.target.c_str()) == 0;
  } else {
    ok = ::unlink(f.target.c_str()) == 0;  // there was none
  }
  if (ok && !f.inPlace) {
    f.kept.clear();
    f.keptHold.Reset();
  }
  if (ok) f.done = false;
}

// Makes the renames in the folders durable.
bool SyncFolders(const std::vector<TNewFile>& files) {
  std::map<std::string, std::string> folders;  // folder -> a file in it
  for (const TNewFile& f : files)
    if (!f.inPlace) folders.emplace(fs::path(f.target).parent_path().string(), f.target);
  bool ok = true;
  for (const auto& [folder, file] : folders)
    if (!SyncFolderOf(file)) ok = false;
  return ok;
}

// Removes what a finished commit leaves: the new file not put in place and
// the old one kept or journaled (unless keepOld: a file that could not be
// put back, whose journal the next to open it rolls back).
void Drop(TNewFile& f, bool keepOld) {
  if (!f.temp.empty()) ::unlink(f.temp.c_str());
  if (!f.kept.empty() && !keepOld) ::unlink(f.kept.c_str());
  if (f.journal && !keepOld) EndJournal(f.target);
  f.temp.clear();
  f.kept.clear();
  f.hold.Reset();
  f.keptHold.Reset();
  f.journal = false;
}

}  // namespace

std::string CannotWriteTable(const std::string& utf8Path, int error) {
  return WriteFailure(G("不能写入表文件："), utf8Path, error);
}

std::string WriteFailure(const std::string& gbkWhat, const std::string& utf8Path, int error) {
  std::string message = gbkWhat + Utf8ToGbk(utf8Path);
  // The reasons that tell the user what to do (a full disk above all).
  if (error == ENOSPC || error == EDQUOT || error == EFBIG || error == EROFS || error == EIO)
    message += G("（") + SystemReason(error) + G("）");
  return message;
}

std::string RealTableFile(const std::string& path) {
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  return ec ? path : real.string();
}

bool RecoverTableFile(const std::string& path, std::string& gbkError, bool* setAside) {
  // Under a lock of the table no writer runs: a journal there is one a
  // writer left that died (readers that roll it back at once write the
  // same bytes).
  const std::string real = RealTableFile(path);
  switch (RollBackJournal(real)) {
    case TRollBack::None: case TRollBack::Done: return true;
    case TRollBack::Failed: gbkError = G("表文件上次的写入没有完成，不能恢复原样：") + Utf8ToGbk(path); break;
    case TRollBack::Refused:
      gbkError = G("表文件旁的回滚日志不是能写这个表的用户留下的，没有采用，表文件未改动：") +
                 Utf8ToGbk(JournalPathOf(real));
      break;
    case TRollBack::SetAside:
      if (setAside) *setAside = true;
      gbkError = G("表文件旁的回滚日志不属于现在的表文件，已移到一旁，表文件未改动：") +
                 Utf8ToGbk(SetAsidePathOf(real));
      break;
  }
  return false;
}

namespace {

// Removes the links to the file st describes that commits left beside it
// under our temporary names ("name.~tmpPID.XXXXXX", hidden or not): a
// commit killed between keeping the old file and its rename leaves one.
// The caller holds the table's lock, so no commit running now has one.
void RemoveLeftoverLinks(const std::string& target, const struct stat& st) {
  const fs::path file(target);
  const std::string prefix = file.filename().string() + kTempMark;
  std::error_code ec;
  // Not a range-for: its increment throws, and this runs below SQLite's frames.
  for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& e = *it;
    const std::string name = e.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0 && name.compare(0, prefix.size() + 1, "." + prefix) != 0)
      continue;
    struct stat other {};
    if (::lstat(e.path().c_str(), &other) == 0 && S_ISREG(other.st_mode) && other.st_dev == st.st_dev &&
        other.st_ino == st.st_ino)
      ::unlink(e.path().c_str());
  }
}

}  // namespace

bool PrepareNewFile(const std::string& path, const std::string& bytes, TNewFile& out) {
  out = TNewFile();
  out.target = RealTableFile(path);
  // What dead processes' commits left goes first, the links they made to
  // the file among it: only the user's own links keep the file in place.
  RemoveStaleTemporaries(out.target);
  struct stat st {};
  out.existed = ::stat(out.target.c_str(), &st) == 0;
  if (out.existed && st.st_nlink > 1) {
    RemoveLeftoverLinks(out.target, st);
    out.existed = ::stat(out.target.c_str(), &st) == 0;
  }
  if (!out.existed || st.st_nlink <= 1) {
    bool ownerKept = true;
    TFd fd = CreateBeside(out.target, out.existed ? &st : nullptr, out.temp, ownerKept);
    if (fd.Valid()) {
      if (FillAndHold(std::move(fd), out.temp, bytes, out.hold)) return true;
      out.temp.clear();
      return false;
    }
    if (!out.existed) return false;
  }
  // In place: the file has other links, or no new file with its owner can be made beside it.
  out.inPlace = true;
  out.bytes = bytes;
  return ReadWholeFile(out.target, out.old);
}

TFd CreateNewFileBeside(const std::string& path, std::string& name) {
  const std::string target = RealTableFile(path);
  RemoveStaleTemporaries(target);
  struct stat st {};
  const bool existed = ::stat(target.c_str(), &st) == 0;
  bool ownerKept = true;
  return CreateBeside(target, existed ? &st : nullptr, name, ownerKept);
}

bool CommitNewFile(const std::string& path, const std::string& written, bool beside, std::string& gbkError) {
  struct TRemove {
    const std::string& name;
    ~TRemove() { ::unlink(name.c_str()); }  // gone once renamed
  } remove{written};
  TFolderTransaction replace;
  std::error_code ec;
  if (fs::exists(path, ec) && !replace.Begin(path, gbkError)) return false;
  TNewFile f;
  f.target = RealTableFile(path);
  struct stat st {};
  f.existed = ::stat(f.target.c_str(), &st) == 0;
  if (f.existed && st.st_nlink > 1) {
    RemoveLeftoverLinks(f.target, st);
    f.existed = ::stat(f.target.c_str(), &st) == 0;
  }
  if (beside && (!f.existed || st.st_nlink <= 1)) {
    f.temp = written;
  } else {
    // Kept in place (the file has other links, or no file with its owner
    // could be made beside it): the new contents are written over it.
    f.inPlace = true;
    if (!f.existed || !ReadWholeFile(written, f.bytes) || !ReadWholeFile(f.target, f.old)) {
      gbkError = CannotWriteTable(f.target, errno);
      return false;
    }
  }
  std::vector<TNewFile> files;
  files.push_back(std::move(f));
  const bool ok = replace.Synced(std::move(files), gbkError);
  replace.Ended(ok);
  return ok;
}

void DiscardNewFile(TNewFile& f) {
  if (!f.temp.empty()) ::unlink(f.temp.c_str());
  f = TNewFile();  // its locks let go
}

std::string PrivateScratchFile() {
  std::string name;
  // "quillo-table-XXXXXX", closed again: the caller opens it by name.
  return CreateElsewhere("table", name).Valid() ? name : "";
}

namespace {

// Tries the lock once: flock, or where the file system refuses it, a lock on
// the whole file that belongs to the open file (as flock's does) through
// fcntl, which network file systems carry. 0 when had, else the error
// (EWOULDBLOCK while another holds it, ENOLCK when the file system has no
// locks of either kind).
int TryLock(int fd, bool exclusive) {
  if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return 0;
  const int error = errno;
  if (error != ENOLCK && error != EOPNOTSUPP && error != EINVAL) return error;
  struct flock range {};
  range.l_type = exclusive ? F_WRLCK : F_RDLCK;
  range.l_whence = SEEK_SET;  // from 0 to the end, however far the file grows
  if (::fcntl(fd, F_OFD_SETLK, &range) == 0) return 0;
  const int recordError = errno;
  if (recordError == EAGAIN || recordError == EACCES) return EWOULDBLOCK;
  if (recordError == EINTR) return EINTR;
  return ENOLCK;
}

}  // namespace

TLockResult TFileLock::Acquire(const std::string& path, bool exclusive) {
  Release();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_lockTimeoutMs);
  for (;;) {
    // An fcntl write lock needs a descriptor open for writing.
    TFd fd(exclusive ? ::open(path.c_str(), O_RDWR | O_CLOEXEC) : -1);
    if (!fd.Valid()) fd.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) return TLockResult::Busy;
    for (;;) {
      const int error = TryLock(fd.Get(), exclusive);
      if (error == 0) break;
      if (error == ENOLCK) return TLockResult::NoLocks;
      if ((error != EWOULDBLOCK && error != EINTR) || std::chrono::steady_clock::now() >= deadline)
        return TLockResult::Busy;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    struct stat held {}, now {};
    if (::fstat(fd.Get(), &held) == 0 && ::stat(path.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
        held.st_ino == now.st_ino) {
      fd_ = std::move(fd);
      return TLockResult::Held;
    }
    // Replaced while we waited: the new file is the one to lock (fd closes).
    if (std::chrono::steady_clock::now() >= deadline) return TLockResult::Busy;
  }
}

void TFileLock::Release() { fd_.Reset(); }

void SetTableLockTimeout(int ms) { g_lockTimeoutMs = ms; }

TFolderTransaction::~TFolderTransaction() { Finish(false); }

namespace {

std::string Busy(const std::string& tablePath) { return G("表正被其他程序使用，请稍后再试：") + Utf8ToGbk(tablePath); }

// Why a table cannot be locked: its file system takes no file locks, so a
// write could not be kept apart from another program's.
std::string NoLocks(const std::string& tablePath) {
  return G("表所在的文件系统不支持文件锁，为免与其他程序同时写入而损坏，不能写入：") + Utf8ToGbk(tablePath);
}

}  // namespace

bool TFolderTransaction::Begin(const std::string& tablePath, std::string& gbkError) {
  const std::string real = RealTableFile(tablePath);
  if (!locks_.count(real)) {
    TFileLock lock;
    const TLockResult got = lock.Acquire(real, true);
    if (got != TLockResult::Held) {
      gbkError = got == TLockResult::NoLocks ? NoLocks(tablePath) : Busy(tablePath);
      return false;
    }
    if (!RecoverTableFile(real, gbkError)) return false;
    locks_.emplace(real, std::move(lock));
  }
  ++begun_;
  return true;
}

bool TFolderTransaction::Holds(const std::string& tablePath) const {
  return locks_.count(RealTableFile(tablePath)) != 0;
}

// A journal set aside is told once, by the read it was found for (or the
// next one, where it was found as the table was declared).
bool TFolderTransaction::RecoverNoting(const std::string& real, std::string& gbkError) const {
  bool setAside = false;
  if (RecoverTableFile(real, gbkError, &setAside)) return true;
  if (setAside) notices_[real] = gbkError;
  return false;
}

bool TFolderTransaction::Recovered(const std::string& real, const std::string& companion,
                                   std::string& gbkError) const {
  for (const std::string& file : {real, companion}) {
    if (file.empty()) continue;
    if (!RecoverNoting(file, gbkError)) return notices_.erase(file), false;
    const auto told = notices_.find(file);
    if (told == notices_.end()) continue;
    gbkError = told->second;
    notices_.erase(told);
    return false;
  }
  return true;
}

bool TFolderTransaction::ReadLock(const std::string& tablePath, TFileLock& lock, std::string& gbkError,
                                  const std::string& companion) const {
  const std::string real = RealTableFile(tablePath);
  // The journals of files this transaction has put in place are its own.
  if (locks_.count(real)) return inPlace_ || Recovered(real, companion, gbkError);
  // Without locks a read goes ahead: writes go in by rename, so it sees one
  // whole file, and no write can run there.
  if (lock.Acquire(real, false) == TLockResult::Busy) {
    gbkError = Busy(tablePath);
    return false;
  }
  return Recovered(real, companion, gbkError);
}

bool TFolderTransaction::Recover(const std::string& tablePath, std::string& gbkError) const {
  struct stat st {};
  if (::lstat(JournalPathOf(RealTableFile(tablePath)).c_str(), &st) != 0) return true;
  const std::string real = RealTableFile(tablePath);
  if (locks_.count(real)) return inPlace_ || RecoverNoting(real, gbkError);
  TFileLock lock;
  if (lock.Acquire(real, false) == TLockResult::Busy) {
    gbkError = Busy(tablePath);
    return false;
  }
  return RecoverNoting(real, gbkError);
}

bool TFolderTransaction::Synced(std::vector<TNewFile> files, std::string& gbkError) {
  for (TNewFile& f : files) files_.push_back(std::move(f));
  if (++synced_ < begun_) return true;
  // Every table has written its new files: now they all go in place, or none.
  // A new file is locked before it takes the old one's name, so that a
  // writer waiting for the table waits until the transaction ends.
  for (TNewFile& f : files_) {
    if (f.inPlace) continue;
    newLocks_.emplace_back();
    // The table's lock takes over from the temporary's own (where the file
    // system has no flock, both are locks of one kind, and would exclude each other).
    f.hold.Reset();
    if (newLocks_.back().Acquire(f.temp, true) == TLockResult::Held) continue;
    gbkError = G("不能写入表文件：") + Utf8ToGbk(f.target);
    return false;
  }
  for (TNewFile& f : files_) {
    if (Put(f)) continue;
    gbkError = CannotWriteTable(f.target, errno);
    for (auto it = files_.rbegin(); it != files_.rend(); ++it) PutBack(*it);
    return false;
  }
  inPlace_ = true;
  if (!SyncFolders(files_)) {
    gbkError = CannotWriteTable(fs::path(files_.front().target).parent_path().string(), errno);
    for (auto it = files_.rbegin(); it != files_.rend(); ++it) PutBack(*it);
    inPlace_ = false;
    return false;
  }
  return true;
}

bool ReplaceTableFiles(const std::string& table, const std::vector<std::pair<std::string, std::string>>& files,
                       std::string& gbkError) {
  TFolderTransaction replace;
  std::error_code ec;
  if (fs::exists(table, ec) && !replace.Begin(table, gbkError)) return false;
  std::vector<TNewFile> prepared;
  for (const auto& [path, bytes] : files) {
    prepared.emplace_back();
    if (PrepareNewFile(path, bytes, prepared.back())) continue;
    gbkError = CannotWriteTable(path, errno);
    for (TNewFile& f : prepared) DiscardNewFile(f);
    return false;
  }
  const bool ok = replace.Synced(std::move(prepared), gbkError);
  replace.Ended(ok);
  return ok;
}

void TFolderTransaction::Ended(bool commit) {
  if (++ended_ >= begun_) Finish(commit);
}

void TFolderTransaction::Finish(bool commit) {
  if (!commit && inPlace_)
    for (auto it = files_.rbegin(); it != files_.rend(); ++it) PutBack(*it);
  for (TNewFile& f : files_) Drop(f, !commit && f.done);
  files_.clear();
  locks_.clear();
  newLocks_.clear();
  begun_ = synced_ = ended_ = 0;
  inPlace_ = false;
}

}  // namespace quillo
