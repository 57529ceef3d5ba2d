// JPEG pictures: decoded into a bitmap and into the BMP file a picture object
// loads; both agree on the size, and the BMP decodes again.
#include "common/bmpfile.h"
#include "fuzz/fuzzenv.h"
#include "platform/draw/jpeg.h"

using namespace quillo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Env();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TBitmap image;
  const bool decoded = DecodeJpeg(bytes, image);
  std::string bmp;
  const bool converted = JpegToBmpBytes(bytes, bmp);
  fuzz::Require(decoded == converted, "decoding and converting agree");
  if (!decoded) return 0;
  fuzz::Require(!image.Empty(), "a decoded picture has pixels");
  fuzz::Require(static_cast<long long>(image.Width()) * image.Height() <= kMaxJpegPixels, "within the pixel bound");
  TBitmap again;
  fuzz::Require(DecodeBmpBytes(bmp, &again), "the converted picture is a BMP file");
  fuzz::Require(again.Width() == image.Width() && again.Height() == image.Height(), "the same size both ways");
  return 0;
}
