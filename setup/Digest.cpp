/*
 * Computes SHA-256 digests by feeding bytes into one running Qt hash, whether they come from
 * memory in one go or from a file in 64 KiB pieces. Both helpers start with a fresh object, so
 * nothing carries over between digests.
 */
#include "setup/Digest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <cerrno>
#include <vector>

#include "platform/base/fd.h"

namespace quillo {

struct TDigest::Impl {
  QCryptographicHash hash{QCryptographicHash::Sha256};
};

TDigest::TDigest() : impl_(std::make_unique<Impl>()) {}
TDigest::~TDigest() = default;

void TDigest::Add(const char* data, size_t size) {
  impl_->hash.addData(QByteArrayView(data, static_cast<qsizetype>(size)));
}

std::string TDigest::Hex() { return impl_->hash.result().toHex().toStdString(); }

std::string DigestOf(const std::string& bytes) {
  TDigest d;
  d.Add(bytes);
  return d.Hex();
}

std::string FileDigest(const std::string& utf8Path) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer before fstat could reject it.
  const TFd fd(::open(utf8Path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  TDigest d;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {};
    if (n == 0) break;
    d.Add(buffer.data(), static_cast<size_t>(n));
  }
  return d.Hex();
}

}  // namespace quillo
