/*
 * Unpacks an archive into a folder that already exists, and finds the main archive on the medium.
 * ExtractPakFile opens archive and destination, then alternates between reading a header and
 * ExtractEntry, which must leave the stream at the next header whether it writes the entry or
 * skips it. Failures that cost a file are gathered in damaged_ and become the result at the end,
 * so one bad entry need not stop the rest. The target being written is held in partialDir_ and
 * partialLeaf_, so that a read error thrown midway can still remove it.
 */
#include "setup/Pak.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "platform/base/paths.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"
#include "setup/Pakcheck.h"
#include "setup/Setupfiles.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;
using namespace setupfiles;

// The error_code overloads turn a failed lookup, such as an unreadable folder, into false instead
// of an exception.
bool Exists(const std::string& utf8) {
  std::error_code ec;
  return fs::exists(utf8, ec);
}

bool IsRegularFile(const std::string& utf8) {
  std::error_code ec;
  return fs::is_regular_file(utf8, ec);
}

// Reads up to count bytes, as many as the stream has.
size_t ReadFully(TStream& stream, void* buffer, size_t count) {
  // One Read may give fewer bytes than asked for, so only a Read of 0 counts as the end. Callers
  // compare the result with count to detect truncation.
  size_t done = 0;
  while (done < count) {
    const size_t n = stream.Read(static_cast<char*>(buffer) + done, count - done);
    if (n == 0) break;
    done += n;
  }
  return done;
}

bool WriteFully(int fd, const char* data, size_t count) {
  while (count > 0) {
    // write may take only part of the data, and a signal may interrupt it before it takes
    // anything; both cases go round again with what is left.
    const ssize_t n = ::write(fd, data, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// Programs carry no mode in an archive; what starts as an ELF file or a
// script is made executable, as its name made it on the medium's system.
bool LooksExecutable(const char* data, size_t size) {
  return (size >= 4 && std::memcmp(data, "\x7f" "ELF", 4) == 0) ||
         (size >= 2 && data[0] == '#' && data[1] == '!');
}

// Creates name in dir afresh: whatever is there (a file or a link) is removed
// first, and the new file is created exclusively, never through a link.
TFd CreateReplacing(int dir, const std::string& name) {
  ::unlinkat(dir, name.c_str(), 0);
  // unlinkat without flags does not remove a folder, so a folder of that name makes O_EXCL fail
  // and the result invalid; ExtractEntry then skips the entry.
  return TFd(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
}

}  // namespace

TFd OpenParentNoFollow(int baseFd, const std::string& relative, std::string& leaf) {
  // Works on a duplicate, so baseFd stays open for the next entry. For "a/b/c.txt" it opens a,
  // then b below it, and leaves "c.txt" as leaf; each step drops the descriptor before it. ".."
  // among the folders is not filtered here: ExtractEntry passes only paths that PakEntryPath has
  // accepted.
  TFd dir(::fcntl(baseFd, F_DUPFD_CLOEXEC, 0));
  size_t start = 0;
  for (;;) {
    const size_t slash = relative.find('/', start);
    if (slash == std::string::npos) break;
    const std::string part = relative.substr(start, slash - start);
    start = slash + 1;
    if (part.empty() || part == ".") continue;
    if (!dir.Valid()) return {};
    dir = TFd(::openat(dir.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  leaf = relative.substr(start);
  if (leaf.empty() || leaf == "." || leaf == "..") return {};
  return dir;
}

PakHeader DecodePakHeader(const unsigned char (&bytes)[kPakHeaderBytes]) {
  PakHeader h;
  std::memcpy(h.EntryName, bytes, kPakNameBytes);
  // Put together byte by byte, so the host's byte order does not matter: 10 27 00 00 (hex) gives
  // 10000, and FF FF FF FF gives -1, which ends the archive.
  const uint32_t size = uint32_t(bytes[120]) | uint32_t(bytes[121]) << 8 | uint32_t(bytes[122]) << 16 |
                        uint32_t(bytes[123]) << 24;
  h.EntrySize = static_cast<int32_t>(size);
  return h;
}

bool HasEntryName(const PakHeader& header) {
  // EntryName is copied raw and may fill all 120 bytes without a NUL, so this must hold before the
  // field is used as a C string.
  return std::memchr(header.EntryName, 0, kPakNameBytes) != nullptr;
}

std::optional<std::string> PakEntryPath(const PakHeader& header) {
  if (!HasEntryName(header)) return std::nullopt;
  const std::string gbk(header.EntryName);
  std::string slashed;
  // Goes by whole GBK characters because the second byte of a two-byte character can be 0x5C, the
  // code of "\"; replacing bytes blindly would break such a name.
  ForEachGbkChar(gbk, [&](size_t i, size_t len) {
    if (len == 1 && gbk[i] == '\\') slashed += '/';
    else slashed.append(gbk, i, len);
  });
  const std::string path = GbkToUtf8(slashed);
  if (path.empty() || path[0] == '/') return std::nullopt;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    // Only a component that is exactly ".." is refused: "a/../b" fails, while "..a" and "a..b"
    // pass.
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return std::nullopt;
    start = end + 1;
  }
  return path;
}

// Must run before any entry is copied or skipped: with ChunkSize 0 those loops would ask for 0
// bytes, get them, and never advance.
size_t TPakExtractor::AllocCopyBuffer() {
  for (size_t size : {size_t(10000), size_t(1000), size_t(200)}) {
    try {
      CopyBuffer.assign(size, 0);
      ChunkSize = size;
      return ChunkSize;
    } catch (const std::bad_alloc&) {
    }
  }
  CopyBuffer.clear();
  ChunkSize = 0;
  throw std::bad_alloc();
}

bool TPakExtractor::SkipEntryData(TStream& archive) {
  int64_t left = EntryHeader.EntrySize;
  while (left > 0) {
    // With a chunk of 10000, an entry of 25000 bytes is read as 10000, 10000 and 5000, so the
    // header's length never decides how much memory is used.
    const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(ChunkSize)));
    if (ReadFully(archive, CopyBuffer.data(), n) != n) return false;
    left -= static_cast<int64_t>(n);
  }
  return true;
}

bool TPakExtractor::CopyEntryData(TStream& archive, int fd, bool& writeFailed) {
  int64_t left = EntryHeader.EntrySize;
  bool first = true;
  while (left > 0) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(ChunkSize)));
    if (ReadFully(archive, CopyBuffer.data(), n) != n) return false;
    // Only the start of the data can show a program, so the mode is set from the first chunk; even
    // the smallest buffer, 200 bytes, holds the marks looked for.
    if (first && LooksExecutable(CopyBuffer.data(), n)) ::fchmod(fd, 0755);
    first = false;
    // After a failed write the reading goes on without writing, so that the stream still ends up
    // at the next header.
    if (!writeFailed && !WriteFully(fd, CopyBuffer.data(), n)) writeFailed = true;
    left -= static_cast<int64_t>(n);
  }
  return true;
}

bool TPakExtractor::ExtractEntry(TStream& archive) {
  // The regular end mark: extraction stops without counting the archive as damaged.
  if (EntryHeader.EntrySize <= 0) return false;
  if (!HasEntryName(EntryHeader)) {
    damaged_ = true;  // nothing in this header, or after it, can be trusted
    return false;
  }
  // The medium's digest list is checked before unpacking, not installed.
  if (std::strcmp(EntryHeader.EntryName, kDigestListName) == 0) return SkipEntryData(archive) || (damaged_ = true, false);
  const std::optional<std::string> relative = PakEntryPath(EntryHeader);
  if (!relative) {
    // The name is refused but the length is still usable, so the data is passed over and the next
    // entry is tried.
    damaged_ = true;
    return SkipEntryData(archive);
  }
  // The target's folder is walked from the destination one component at a
  // time without following links, so a link inside the destination leads
  // nowhere; the target itself is replaced, never written through.
  std::string leaf;
  TFd dir = folderFd_.Valid() ? OpenParentNoFollow(folderFd_.Get(), *relative, leaf) : TFd();
  TFd fd = dir.Valid() ? CreateReplacing(dir.Get(), leaf) : TFd();
  // A destination that could not be opened, a missing folder below it and a target that cannot be
  // created all end here. The entry is skipped without counting as damage, unless the archive ends
  // within its data.
  if (!fd.Valid()) {
    if (SkipEntryData(archive)) return true;
    damaged_ = true;
    return false;
  }
  // Set before the first read, since a TStreamError leaves this method at once and the handler in
  // ExtractPakFile needs both to remove the partial file.
  partialDir_ = std::move(dir);
  partialLeaf_ = leaf;
  bool writeFailed = false;
  const bool whole = CopyEntryData(archive, fd.Get(), writeFailed);
  // Closing can report a write error that write itself did not, so it counts as a failed write
  // too.
  if (!fd.Close()) writeFailed = true;
  if (!whole || writeFailed) {
    ::unlinkat(partialDir_.Get(), leaf.c_str(), 0);
    damaged_ = true;
  }
  ClosePartial();
  // Tells whether the data was read whole, not whether it was written: after a full disk, say, the
  // next entry is still tried, though the result will be Damaged.
  return whole;
}

void TPakExtractor::ClosePartial() {
  partialDir_.Reset();
  partialLeaf_.clear();
}

TPakResult TPakExtractor::ExtractPak(const std::string& gbkArchive, const std::string& gbkFolder) {
  return ExtractPakFile(GbkToUtf8(gbkArchive), GbkToUtf8(gbkFolder));
}

TPakResult TPakExtractor::ExtractPakFile(const std::string& archivePath, const std::string& folder) {
  if (!IsRegularFile(archivePath)) return TPakResult::NotOpened;
  damaged_ = false;
  // The destination itself is the folder asked for, a link to it included.
  folderFd_ = TFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  try {
    TFileStream archive(archivePath, TFileMode::fmOpenRead);
    const int64_t total = archive.Seek(0, TSeekOrigin::soEnd);
    archive.SetPosition(0);
    if (view_) view_->StartProgress(total);
    AllocCopyBuffer();
    unsigned char raw[kPakHeaderBytes];
    // A rest shorter than a header ends the loop like a clean end.
    while (ReadFully(archive, raw, kPakHeaderBytes) == kPakHeaderBytes) {
      EntryHeader = DecodePakHeader(raw);
      // Counts header and data before unpacking: an entry of 1000 bytes steps 1124 towards the
      // total, which is the size of the whole file.
      if (view_) view_->StepProgress(int64_t(EntryHeader.EntrySize) + int64_t(kPakHeaderBytes));
      if (!ExtractEntry(archive)) break;
    }
  } catch (const TStreamError&) {
    // A read error: the archive is as good as truncated.
    if (partialDir_.Valid()) ::unlinkat(partialDir_.Get(), partialLeaf_.c_str(), 0);
    ClosePartial();
    damaged_ = true;
  } catch (...) {
    // Anything else, such as failing to get a buffer, goes on to the caller, but the descriptors
    // and the progress display are released first.
    ClosePartial();
    folderFd_.Reset();
    if (view_) view_->HideProgress();
    throw;
  }
  folderFd_.Reset();
  CopyBuffer.clear();
  CopyBuffer.shrink_to_fit();
  ChunkSize = 0;
  if (view_) view_->HideProgress();
  return damaged_ ? TPakResult::Damaged : TPakResult::Extracted;
}

std::string FindNameNoCase(const std::string& utf8Folder, const std::string& utf8Name) {
  const std::string exact = JoinPath(utf8Folder, utf8Name);
  // The exact spelling wins, so the folder is searched only when it is missing. If several entries
  // differ only in case, the first one the system lists is taken.
  if (Exists(exact)) return exact;
  std::error_code ec;
  for (fs::directory_iterator it(utf8Folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (SameTextAscii(name, utf8Name)) return it->path().string();
  }
  // This path may name nothing, and an unreadable folder leads here too; callers must check the
  // result, as FindMainArchive does.
  return exact;
}

std::string FindMainArchive(const std::string& gbkSourceDir) {
  const std::string source = GbkToUtf8(gbkSourceDir);
  std::string path = FindNameNoCase(source, kMainArchive);
  if (IsRegularFile(path)) return path;
  // The inner call finds the folder whatever its case, the outer one the archive in it. If the
  // folder is missing, the path built from it fails the test below.
  path = FindNameNoCase(FindNameNoCase(source, kMainArchiveFolder), kMainArchive);
  return IsRegularFile(path) ? path : std::string();
}

}  // namespace quillo
