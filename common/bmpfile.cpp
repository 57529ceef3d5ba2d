/*
 * Both functions fill a local object and move it to the caller's only after every check has
 * passed, so a failed call leaves the picture or bytes the caller already had in place.
 */
#include "common/bmpfile.h"

#include <utility>

#include "platform/base/stream.h"
#include "platform/base/text.h"
#include "platform/draw/picturebounds.h"

namespace quillo {

bool DecodeBmpBytes(const std::string& bmpBytes, TBitmap* image) {
  if (bmpBytes.size() < 2 || bmpBytes.compare(0, 2, "BM") != 0) return false;
  TBitmap decoded;
  if (!decoded.LoadFromBytes(bmpBytes) || decoded.Empty()) return false;
  *image = std::move(decoded);
  return true;
}

bool ReadPictureFile(const std::string& fileName, std::string* bytes) {
  std::string read;
  if (!LoadRegularFile(GbkToUtf8(fileName), kMaxPictureFile, &read) || read.empty()) return false;
  *bytes = std::move(read);
  return true;
}

}  // namespace quillo
