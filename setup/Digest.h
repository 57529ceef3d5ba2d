// SHA-256 digests of files and bytes, as lower-case hexadecimal text. They tie
// an installation medium to what was packed into it, and an installed file to
// what the installer wrote.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace quillo {

class TDigest {
 public:
  TDigest();
  ~TDigest();
  TDigest(const TDigest&) = delete;
  TDigest& operator=(const TDigest&) = delete;

  void Add(const char* data, size_t size);
  void Add(const std::string& bytes) { Add(bytes.data(), bytes.size()); }
  // The digest of everything added (64 hexadecimal digits).
  std::string Hex();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

std::string DigestOf(const std::string& bytes);
// The digest of a regular file (UTF-8 path, links not followed); "" when it
// is missing, not a regular file or cannot be read.
std::string FileDigest(const std::string& utf8Path);

}  // namespace quillo
