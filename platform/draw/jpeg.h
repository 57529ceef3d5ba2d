// JPEG pictures decoded in memory through libjpeg, into a bitmap or into the
// bytes of a BMP file (what a picture object loads). Corrupt, truncated or
// oversized input is refused with false; nothing is written to disk.
#pragma once

#include <string>
#include <string_view>

#include "platform/draw/canvas.h"
#include "platform/draw/picturebounds.h"

namespace quillo {

// Largest picture decoded, in pixels (8192 x 8192). Declared sizes are
// admitted (AdmitPicture) before any pixel memory is taken.
constexpr long long kMaxJpegPixels = kMaxPicturePixels;

// Decodes grayscale, RGB/YCbCr and CMYK/YCCK JPEGs (baseline or progressive).
// False for anything else and for damaged data; `out` is then unchanged.
bool DecodeJpeg(std::string_view bytes, TBitmap& out);
// Decodes and re-encodes as a 24-bit Windows BMP file; false as DecodeJpeg.
bool JpegToBmpBytes(std::string_view jpeg, std::string& bmp);
// True when the path's extension, upper-cased, is ".JPG" or ".JPEG" (GBK path).
bool HasJpegExtension(std::string_view path);

}  // namespace quillo
