#include "common/bmpfile.h"

#include <utility>

#include "platform/stream.h"
#include "platform/text.h"

namespace quillo {

bool DecodeBmpBytes(const std::string& bmpBytes, TBitmap* image) {
  if (bmpBytes.size() < 2 || bmpBytes.compare(0, 2, "BM") != 0) return false;
  TBitmap decoded;
  if (!decoded.LoadFromBytes(bmpBytes) || decoded.Empty()) return false;
  *image = std::move(decoded);
  return true;
}

bool ReadPictureFile(const std::string& fileName, int64_t maxSize, std::string* bytes) {
  try {
    TFileStream file(GbkToUtf8(fileName), TFileMode::fmOpenRead);
    const int64_t size = file.Size();
    if (size <= 0 || size > maxSize) return false;
    *bytes = file.ReadString(static_cast<size_t>(size));
  } catch (const TStreamError&) {
    return false;
  }
  return true;
}

}  // namespace quillo
