/*
 * Builds an installer archive in two passes over the source files. The first pass refuses
 * unsuitable entries and takes each file's digest; the second writes the digest list, then a
 * header and the data for each entry, hashing the bytes again as they are copied. The two digests
 * of an entry must agree, because the list is already written by the time the data is read. Output
 * goes to a temporary file whose guard object unlinks it on an exception, and it takes the
 * archive's name only after it has been synced and closed.
 */
#include "setup/Pakwrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "platform/base/fd.h"
#include "platform/base/text.h"
#include "setup/Digest.h"
#include "setup/Pak.h"
#include "setup/Pakcheck.h"

namespace quillo {
namespace {

constexpr size_t kChunk = 64 * 1024;

// Closes a descriptor and removes the unfinished archive unless released.
class TPartialFile {
 public:
  TPartialFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  // An empty path_ means released: the descriptor is still reset, but nothing is unlinked.
  ~TPartialFile() {
    fd_.Reset();
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TPartialFile(const TPartialFile&) = delete;
  TPartialFile& operator=(const TPartialFile&) = delete;
  int Fd() const { return fd_.Get(); }
  bool Close() { return fd_.Close(); }
  void Release() { path_.clear(); }

 private:
  TFd fd_;
  std::string path_;
};

// Loops because write may take fewer bytes than asked. A signal's interruption is retried; a
// result of 0 counts as a failure, so the loop cannot spin without progress.
void WriteAll(int fd, const char* data, size_t count, const std::string& what) {
  while (count > 0) {
    const ssize_t n = ::write(fd, data, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw EPakWrite(what + ": " + std::strerror(errno));
    data += n;
    count -= static_cast<size_t>(n);
  }
}

// An entry's header: the name NUL-padded, the size little-endian.
std::vector<unsigned char> Header(const std::string& name, size_t size) {
  std::vector<unsigned char> header(kPakHeaderBytes, 0);
  std::memcpy(header.data(), name.data(), name.size());
  // The size fills bytes 120 to 123, lowest byte first: 70000 (0x00011170) is stored as 70 11 01
  // 00.
  for (int i = 0; i < 4; ++i) header[120 + i] = static_cast<unsigned char>(static_cast<uint32_t>(size) >> (8 * i));
  return header;
}

std::string Quoted(const TPakSource& e) { return "\"" + GbkToUtf8(e.Name) + "\" (" + e.Path + ")"; }

}  // namespace

std::string PakNameRefusal(const std::string& gbkName) {
  if (gbkName.empty()) return "the name is empty";
  if (gbkName.size() >= kPakNameBytes) return "the name is longer than 119 GBK bytes";
  if (gbkName.find('\0') != std::string::npos) return "the name holds a NUL byte";
  // A byte sequence that does not survive the trip to UTF-8 and back would come out under another
  // name.
  if (Utf8ToGbk(GbkToUtf8(gbkName)) != gbkName) return "the name is not GBK text";
  bool separator = false;
  ForEachGbkChar(gbkName, [&](size_t i, size_t len) {
    // The second byte of a GBK character can be 0x5C, the code of a backslash, so only single-byte
    // characters count as separators.
    if (len == 1 && (gbkName[i] == '/' || gbkName[i] == '\\')) separator = true;
  });
  // The installer creates no folders: an entry below one would be skipped.
  if (separator) return "the name holds a folder";
  if (gbkName == "." || gbkName == "..") return "the name is not a file name";
  PakHeader header;
  std::memcpy(header.EntryName, gbkName.data(), gbkName.size());
  if (!PakEntryPath(header)) return "the installer would refuse the name";
  return {};
}

std::string PakSizeRefusal(int64_t size) {
  if (size <= 0) return "the file is empty (a 0 size ends an archive)";
  // 2147483647 bytes still pass; one more would not fit the signed 32-bit size.
  if (size > INT32_MAX) return "the file is 2 GiB or larger";
  return {};
}

void WritePak(const std::string& archive, const std::vector<TPakSource>& entries) {
  // Every entry is checked, and its digest taken, before anything is written.
  std::set<std::string> names;
  // Kept in the order of entries, so digests[k] belongs to entries[k] in the second pass.
  std::vector<std::pair<std::string, std::string>> digests;
  for (const TPakSource& e : entries) {
    if (std::string why = PakNameRefusal(e.Name); !why.empty()) throw EPakWrite(Quoted(e) + ": " + why);
    if (e.Name == kDigestListName) throw EPakWrite(Quoted(e) + ": the name is the digest list's");
    if (!names.insert(e.Name).second) throw EPakWrite(Quoted(e) + ": the name is given twice");
    struct stat st {};
    // stat follows links, so a link to a regular file is accepted and its target's data is
    // carried.
    if (::stat(e.Path.c_str(), &st) != 0) throw EPakWrite(Quoted(e) + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) throw EPakWrite(Quoted(e) + ": a folder cannot be carried");
    if (!S_ISREG(st.st_mode)) throw EPakWrite(Quoted(e) + ": not a regular file");
    if (std::string why = PakSizeRefusal(st.st_size); !why.empty()) throw EPakWrite(Quoted(e) + ": " + why);
    const std::string digest = FileDigest(e.Path);
    if (digest.empty()) throw EPakWrite(Quoted(e) + ": the file cannot be read");
    digests.emplace_back(e.Name, digest);
  }

  // The temporary name lies in the archive's own folder, which lets the final rename replace the
  // archive in one step.
  const std::string temp = archive + ".~tmp" + std::to_string(::getpid());
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) throw EPakWrite(archive + ": " + std::strerror(errno));
  // From here on, any exception removes the temporary file.
  TPartialFile out(fd, temp);
  std::string buffer(kChunk, '\0');
  // The digest list first: a damaged entry after it cannot take it away.
  const std::string list = DigestListText(digests);
  WriteAll(out.Fd(), reinterpret_cast<const char*>(Header(kDigestListName, list.size()).data()), kPakHeaderBytes,
           archive);
  WriteAll(out.Fd(), list.data(), list.size(), archive);
  for (size_t k = 0; k < entries.size(); ++k) {
    const TPakSource& e = entries[k];
    const int in = ::open(e.Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw EPakWrite(Quoted(e) + ": " + std::strerror(errno));
    const TFd source(in);
    struct stat st {};
    // Asked of the open descriptor, since the path may name a different file than in the first
    // pass.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) throw EPakWrite(Quoted(e) + ": not a regular file");
    if (std::string why = PakSizeRefusal(st.st_size); !why.empty()) throw EPakWrite(Quoted(e) + ": " + why);
    // The size is the one read now, and exactly that many bytes follow.
    WriteAll(out.Fd(), reinterpret_cast<const char*>(Header(e.Name, static_cast<size_t>(st.st_size)).data()),
             kPakHeaderBytes, archive);
    TDigest digest;
    int64_t left = st.st_size;
    while (left > 0) {
      // Never reads past the size in the header, even if the file grows: 150000 bytes are read in
      // at most 65536, 65536 and 18928 when no read falls short.
      const ssize_t n = ::read(in, buffer.data(), static_cast<size_t>(std::min<int64_t>(left, kChunk)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw EPakWrite(Quoted(e) + ": the file changed while it was read");
      digest.Add(buffer.data(), static_cast<size_t>(n));
      WriteAll(out.Fd(), buffer.data(), static_cast<size_t>(n), archive);
      left -= n;
    }
    if (digest.Hex() != digests[k].second) throw EPakWrite(Quoted(e) + ": the file changed while it was read");
  }
  // Data must reach the disk before the rename, or a crash could leave the archive's name on
  // incomplete contents.
  if (::fsync(out.Fd()) != 0 || !out.Close()) throw EPakWrite(archive + ": " + std::strerror(errno));
  if (::rename(temp.c_str(), archive.c_str()) != 0) throw EPakWrite(archive + ": " + std::strerror(errno));
  // Only after the rename succeeded: until then the guard must still remove the temporary file.
  out.Release();
}

}  // namespace quillo
