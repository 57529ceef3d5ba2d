// Inside the dataset layer (platform only): how the new contents of folder
// table files (dBASE, Paradox) take the place of the old ones. A table file
// is written into a new file beside the real file (a symbolic link followed)
// with its owner, group and mode, synced, and renamed over it; where no such
// file can be made, or the file has other hard links, the new contents are
// written in place, guarded by a journal of the old bytes beside it (see
// tablejournal.h; a copy kept in the temporary folder where the folder takes
// no journal). The
// tables of one transaction go in together: every new file is written and
// synced first, then all are put in place, and when one fails the ones
// already in place are put back from the old files kept until the end.
// Writers hold an exclusive lock on each table file they change, readers a
// shared one while they read.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/fd.h"

namespace quillo {

// A table file's new contents, written and synced but not yet in place.
struct TNewFile {
  std::string target;  // the real file
  std::string temp;    // the new file beside target; "" when written in place
  std::string bytes;   // in place: the contents to write
  std::string old;     // in place: the contents before
  bool existed = false;
  bool inPlace = false;
  bool done = false;   // in place now
  bool journal = false;  // in place: the old bytes are journaled beside target
  std::string kept;    // the old file (or a copy of it) while the commit runs
  TFd hold, keptHold;  // the locks of temp and of a kept copy beside target, while they are there
};

// "不能写入表文件：<path>", with the reason where error tells one the user
// can act on (a full disk, a quota, a read-only or failing disk).
std::string CannotWriteTable(const std::string& utf8Path, int error);
// The same with another beginning ("不能写入备注文件：").
std::string WriteFailure(const std::string& gbkWhat, const std::string& utf8Path, int error);

// The file a table path names, symbolic links followed (the path itself
// when it cannot be resolved).
std::string RealTableFile(const std::string& path);

// Rolls back what a writer that died left half written in place (the
// journal beside the file path names); true when it left nothing or it is
// rolled back, else false with a message (GBK): also when the journal is
// refused or set aside (setAside then true; the file is as it was). Called
// under a lock of the table.
bool RecoverTableFile(const std::string& path, std::string& gbkError, bool* setAside = nullptr);

// Prepares bytes as the new contents of the file path names; false when they
// cannot be written (nothing is left behind then).
bool PrepareNewFile(const std::string& path, const std::string& bytes, TNewFile& out);
// For contents written bit by bit: a new file beside the file path names
// (symbolic links followed), with its owner, group and mode, open for
// writing (the descriptor) and named in name; -1 when none can be made.
TFd CreateNewFileBeside(const std::string& path, std::string& name);
// Puts the file written (synced) in the place of the file path names as a
// commit of its own, under the table's exclusive lock: by rename where it
// was made beside it (beside), else written over it in place, journaled.
// written is removed in any case. False with a message (GBK) when that
// fails: then the file is as it was.
bool CommitNewFile(const std::string& path, const std::string& written, bool beside, std::string& gbkError);
// Removes a prepared file that will not go in place.
void DiscardNewFile(TNewFile& f);
// A new empty private file in the temporary folder (for a library to write a
// table into before it is checked); "" when none can be made.
std::string PrivateScratchFile();

// Replaces files (path, new bytes; a memo or blob file before its table) as
// one commit, under the exclusive lock of table (when it exists). False with
// a message (GBK) when that fails: then every file is as it was.
bool ReplaceTableFiles(const std::string& table, const std::vector<std::pair<std::string, std::string>>& files,
                       std::string& gbkError);

enum class TLockResult { Held, Busy, NoLocks };

// A lock on a table file (flock, or where the file system refuses flock an
// fcntl lock of the open file; either kind stays when other descriptors of
// this process close), held until Release or the object goes. The lock is
// on the file the path names when it is had: one replaced while waiting is
// locked anew.
class TFileLock {
 public:
  TFileLock() = default;
  ~TFileLock() { Release(); }
  TFileLock(TFileLock&&) noexcept = default;
  TFileLock& operator=(TFileLock&&) noexcept = default;
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;
  // Waits up to the lock timeout; Busy when the lock was not had in time or
  // the file cannot be opened, NoLocks when the file system takes neither
  // kind of lock.
  TLockResult Acquire(const std::string& path, bool exclusive);
  void Release();

 private:
  TFd fd_;
};
// How long a lock is waited for (milliseconds; 5000 unless set).
void SetTableLockTimeout(int ms);

// The folder tables' part of a connection's transaction. Each table that
// writes begins (xBegin), syncs its new files (xSync) and ends (xCommit or
// xRollback); the last one to sync puts every table's files in place, the
// last one to end drops the old files kept (or, rolling back, puts them
// back) and releases the locks.
class TFolderTransaction {
 public:
  TFolderTransaction() = default;
  ~TFolderTransaction();
  TFolderTransaction(const TFolderTransaction&) = delete;
  TFolderTransaction& operator=(const TFolderTransaction&) = delete;

  // A table's first write: its file locked exclusively (once per file);
  // false with a message (GBK) when the lock cannot be had, also where the
  // file system has no locks (a write there could meet another's).
  bool Begin(const std::string& tablePath, std::string& gbkError);
  // The transaction holds the file's lock (its reads need none of their own).
  bool Holds(const std::string& tablePath) const;
  // Takes a shared lock on a table file for a read, unless the transaction
  // holds it, and rolls back a write a dead writer left half done in the
  // table file (and its memo or blob file, companion); false with a message
  // (GBK) when another holds it too long or that fails. Where the file
  // system has no locks the read goes ahead unlocked.
  bool ReadLock(const std::string& tablePath, TFileLock& lock, std::string& gbkError,
                const std::string& companion = "") const;
  // The same roll-back before a table file is first read, where a journal
  // is left beside it (under a lock taken for it).
  bool Recover(const std::string& tablePath, std::string& gbkError) const;
  // A table's new files, in the order they go in place (memo or blob file
  // before its table). False with a message (GBK) when putting the files in
  // place failed: then every file is as it was.
  bool Synced(std::vector<TNewFile> files, std::string& gbkError);
  void Ended(bool commit);

 private:
  void Finish(bool commit);
  bool RecoverNoting(const std::string& real, std::string& gbkError) const;
  bool Recovered(const std::string& real, const std::string& companion, std::string& gbkError) const;

  int begun_ = 0, synced_ = 0, ended_ = 0;
  bool inPlace_ = false;  // the files of the transaction are in place
  std::vector<TNewFile> files_;
  std::map<std::string, TFileLock> locks_;  // by real file
  std::vector<TFileLock> newLocks_;         // the new files put in place
  mutable std::map<std::string, std::string> notices_;  // journals set aside, not yet told (by real file)
};

}  // namespace quillo
