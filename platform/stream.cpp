/*
 * Gives callers one read, write and seek interface over a memory buffer or a stdio file, plus
 * helpers that load and replace whole files. Read returns fewer bytes than asked at the end of the
 * data, and ReadBuffer turns such a short read into an exception. Failed opens, reads and writes
 * are raised as TStreamError. Writers need Close to learn of a late write failure, because the
 * destructor closes without reporting one.
 */
#include "platform/stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace quillo {

void TStream::ReadBuffer(void* buffer, size_t count) {
  if (Read(buffer, count) != count) throw TStreamError("stream read error");
}

std::string TStream::ReadString(size_t count) {
  std::string out;
  const int64_t left = Size() - Position();
  if (left <= 0) return out;
  // The count is cut to what is left before the buffer is allocated: asking for 1000 bytes with 10
  // left allocates 10.
  out.resize(std::min<uint64_t>(count, static_cast<uint64_t>(left)));
  out.resize(Read(out.data(), out.size()));
  return out;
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
  // The position may lie past the end: with 4 bytes held and the position at 10, writing 2 bytes
  // grows the buffer to 12 and zero-fills bytes 4 to 9.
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
  file_ = std::fopen(path.c_str(), m);
  if (!file_) throw TStreamError("cannot open file " + path + ": " + std::strerror(errno));
}

TFileStream::~TFileStream() {
  if (file_) std::fclose(file_);
}

size_t TFileStream::Read(void* buffer, size_t count) {
  if (!file_) throw TStreamError("file is closed");
  const size_t n = std::fread(buffer, 1, count, file_);
  if (n < count && std::ferror(file_)) throw TStreamError("cannot read file " + path_);
  return n;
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
  // The size is found by moving to the end, so the caller's position has to be put back.
  fseeko(file_, here, SEEK_SET);
  return size;
}

void TFileStream::Close() {
  if (!file_) return;
  // fflush comes first because fsync only covers bytes that have already left the stdio buffer.
  const bool ok = std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
  const bool closed = std::fclose(file_) == 0;
  // Cleared before the throw, so the destructor does not close the file a second time.
  file_ = nullptr;
  if (!ok || !closed) throw TStreamError("cannot write file " + path_);
}

void SaveFileAtomically(const std::string& path, const std::string& bytes) {
  // The temporary file sits beside the target, so the rename stays in one directory and swaps the
  // new contents in as one step.
  const std::string tmp = path + ".~tmp" + std::to_string(getpid());
  try {
    TFileStream out(tmp, TFileMode::fmCreate);
    out.Write(bytes);
    out.Close();
  } catch (...) {
    // Unwinding has already destroyed the stream, so the file is closed by the time it is removed.
    std::remove(tmp.c_str());
    throw;
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    throw TStreamError("cannot replace file " + path + ": " + std::strerror(errno));
  }
}

std::string LoadFile(const std::string& path) {
  TFileStream in(path, TFileMode::fmOpenRead);
  std::string out;
  char buf[65536];
  for (size_t n; (n = in.Read(buf, sizeof buf)) > 0;) out.append(buf, n);
  return out;
}

}  // namespace quillo
