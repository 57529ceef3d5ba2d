/*
 * Admits pictures by pixel count against fixed limits and a thread-local chain of nested budgets,
 * each of which restores the outer one on destruction and so must end in reverse order of
 * creation.
 */
#include "platform/draw/picturebounds.h"

#include <algorithm>

namespace quillo {

namespace {

thread_local TPictureBudget* current = nullptr;

}  // namespace

TPictureBudget::TPictureBudget(int64_t pixels) : left_(std::max<int64_t>(0, pixels)), outer_(current) {
  current = this;
}

TPictureBudget::~TPictureBudget() { current = outer_; }

bool AdmitPicture(int64_t width, int64_t height, size_t bytes) {
  // Bounding each side first keeps the product below within 64 bits.
  if (width <= 0 || height <= 0 || width > kMaxPicturePixels || height > kMaxPicturePixels) return false;
  const int64_t pixels = width * height;
  if (pixels > kMaxPicturePixels) return false;
  const int64_t given = static_cast<int64_t>(std::min<size_t>(bytes, kMaxPicturePixels));
  if (pixels > std::max(kFreePicturePixels, given * kPicturePixelsPerByte)) return false;
  // All budgets are checked before one is charged, so a refused picture costs nothing.
  for (const TPictureBudget* b = current; b; b = b->outer_)
    if (pixels > b->left_) return false;
  for (TPictureBudget* b = current; b; b = b->outer_) b->left_ -= pixels;
  return true;
}

}  // namespace quillo
