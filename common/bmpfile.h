// Loading the Windows BMP pictures that picture objects and cells hold.
#pragma once

#include <cstdint>
#include <string>

#include "platform/draw/canvas.h"

namespace quillo {

// Decodes a Windows BMP file image into image: false, and image unchanged,
// for bytes that are no complete BMP picture (the bitmap class alone would
// also take PNG or JPEG).
bool DecodeBmpBytes(const std::string& bmpBytes, TBitmap* image);
// Reads a whole picture file (GBK name) into bytes: false for a file that
// cannot be read, is no regular file (a FIFO is not waited on), is empty or
// is larger than kMaxPictureFile bytes.
bool ReadPictureFile(const std::string& fileName, std::string* bytes);

}  // namespace quillo
