// Byte streams: the one I/O abstraction of the model code. Memory and file
// implementations; errors (a failing open, read or write) raise TStreamError.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/fd.h"

namespace quillo {

class TStreamError : public std::runtime_error {
 public:
  // error: the system's error number behind the failure, 0 when none is known.
  explicit TStreamError(const std::string& what, int error = 0) : std::runtime_error(what), error_(error) {}
  int Error() const { return error_; }

 private:
  int error_;
};

// A file to be read that is no regular file (a folder, FIFO, device or
// socket) or is larger than its kind of file can be; the text names the file.
class TNotReadableFile : public TStreamError {
 public:
  using TStreamError::TStreamError;
};

// The system's reason for a failed file operation, worded in Chinese (GBK):
// an errno value; 0 reads as an unknown reason.
std::string SystemReason(int error);

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to count bytes; returns how many were read (0 at the end).
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Writes all count bytes or throws.
  virtual void Write(const void* buffer, size_t count) = 0;
  // Moves the position; returns the new position. Positions beyond the end are allowed.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size() = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
  void Write(const std::string& bytes) { Write(bytes.data(), bytes.size()); }
  // Reads exactly count bytes or throws (a truncated stream is an error here).
  void ReadBuffer(void* buffer, size_t count);
  // Reads up to count bytes into a string; never allocates more than the stream holds.
  std::string ReadString(size_t count);
  // Appends to out the bytes before the first byte that is one of stops and
  // consumes that byte too; returns it, or -1 when the stream ended first.
  // Never reads past the stop byte. The default reads one byte at a time.
  virtual int ReadUntil(std::string& out, std::string_view stops);
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}

  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  using TStream::Write;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  int ReadUntil(std::string& out, std::string_view stops) override;

  const std::string& Bytes() const { return data_; }
  std::string& Bytes() { return data_; }
  void Clear() { data_.clear(); pos_ = 0; }
  void SetSize(int64_t size);

 private:
  std::string data_;
  int64_t pos_ = 0;
};

enum class TFileMode { fmOpenRead, fmCreate, fmOpenReadWrite };

// A file on disk, buffered by stdio. The path is a UTF-8 file name.
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& path, TFileMode mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  using TStream::Write;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  // Reads from stdio's buffer byte by byte without a virtual call per byte.
  int ReadUntil(std::string& out, std::string_view stops) override;
  // Flushes and closes; throws when the data could not be written.
  void Close();

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
};

// Writes a whole file atomically: the bytes go to a temporary file beside it,
// synced, then renamed over the target, and the folder synced so that the
// new name survives a power cut. Throws TStreamError on failure (a failed
// folder sync after the rename too: the file is then in place, but may come
// back as its previous version).
void SaveFileAtomically(const std::string& path, const std::string& bytes);
// The same within a folder opened already (dirFd), every step through it and
// no link followed: leaf is a name in that folder, shown (a path) names it in
// errors. mode: the new file's permissions; -1 keeps those of the regular
// file it replaces, or gives a new file those any created file gets.
void SaveFileAt(int dirFd, const std::string& leaf, const std::string& bytes, const std::string& shown,
                int mode = -1);
// Makes the contents of the file at path durable; false when that fails.
bool SyncFile(const std::string& path);
// Makes the names in the folder holding file durable (true where the
// folder cannot be opened or synced by its nature).
bool SyncFolderOf(const std::string& file);
// The mark of temporaries beside a file, after its name.
extern const char* const kTempMark;
// A name for mkstemp beside path, of this process: "name.~tmpPID.XXXXXX"
// (hidden: ".name.~tmpPID.XXXXXX").
std::string TemporaryNameBeside(const std::string& path, bool hidden);
// Creates a new temporary of that pattern beside leaf in the folder dirFd
// (AT_FDCWD: leaf is a path), exclusively and never through a link, with the
// given permissions, and holds its lock (flock) for as long as the returned
// descriptor is open: that lock is what tells a save in progress from what
// a dead one left. *name gets its name (as leaf is given). Invalid, errno
// set, when none can be made.
TFd CreateLockedTemporary(int dirFd, const std::string& leaf, bool hidden, unsigned mode, std::string* name);
// The names in the folder dirFd (without "." and ".."), read through a
// descriptor of their own; none when it cannot be read.
std::vector<std::string> NamesInFolder(int dirFd);
// Removes the temporaries beside path (of that pattern, hidden or not, also
// with a table file's extension appended) whose lock nobody holds: their
// writer has ended, whichever process now runs under the number in the name.
void RemoveStaleTemporaries(const std::string& path);
// The same in the folder dirFd, for the temporaries beside the name leaf.
void RemoveStaleTemporariesAt(int dirFd, const std::string& leaf);
// The permissions a file created now gets (0666 less the process's umask).
unsigned CreatedFileMode();
// Files read whole are bounded by their kind; this bounds the rest.
constexpr int64_t kMaxLoadedFile = 1LL << 30;
// Reads a whole regular file of at most maxSize bytes. A folder, FIFO, device
// or socket is refused without waiting (a FIFO is never waited on for a
// writer) and judged on the opened file itself, so nothing can be swapped in
// between; so is a larger file (TNotReadableFile). Throws TStreamError when it
// cannot be opened or read, also when it shrank while it was read.
std::string LoadFile(const std::string& path, int64_t maxSize = kMaxLoadedFile);
// The same, false for anything LoadFile refuses.
bool LoadRegularFile(const std::string& path, int64_t maxSize, std::string* bytes);
// Opens a regular file for reading as LoadFile does (no size bound) and
// returns its descriptor; throws as LoadFile does.
int OpenRegularForReading(const std::string& path);

}  // namespace quillo
