// Bounds on decoded pictures. Picture bytes come from label files, clipboard
// texts, view templates and database columns, and a few bytes of a
// run-length BMP or a JPEG header can promise millions of pixels; a picture is
// therefore admitted only when its pixels are in proportion to the bytes that
// hold it, and a TPictureBudget bounds all the pictures of one label, paste
// or template together. A picture that is not admitted does not load.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillo {

// Largest picture file read (the largest picture uncompressed at 32 bits
// per pixel fits in it).
constexpr int64_t kMaxPictureFile = 512LL * 1024 * 1024;
// Largest picture, in pixels (8192 x 8192).
constexpr int64_t kMaxPicturePixels = 64LL * 1024 * 1024;
// Pixels any picture may have whatever its size in bytes (1024 x 1024).
constexpr int64_t kFreePicturePixels = 1LL * 1024 * 1024;
// Pixels allowed per byte beyond that: far above what photographs and
// drawings compress to, far below what a crafted header claims.
constexpr int64_t kPicturePixelsPerByte = 1024;
// Pixels of all the pictures one label, paste or template decodes together.
constexpr int64_t kMaxPicturePixelsTogether = 128LL * 1024 * 1024;

// True when a width x height picture held in `bytes` bytes may be decoded;
// it then counts against every budget in force on this thread.
bool AdmitPicture(int64_t width, int64_t height, size_t bytes);

// While it lives, the pictures decoded on this thread together take at most
// `pixels` pixels (and what outer budgets still allow).
class TPictureBudget {
 public:
  explicit TPictureBudget(int64_t pixels = kMaxPicturePixelsTogether);
  ~TPictureBudget();
  TPictureBudget(const TPictureBudget&) = delete;
  TPictureBudget& operator=(const TPictureBudget&) = delete;

  int64_t Left() const { return left_; }

 private:
  friend bool AdmitPicture(int64_t, int64_t, size_t);
  int64_t left_;
  TPictureBudget* outer_;
};

}  // namespace quillo
