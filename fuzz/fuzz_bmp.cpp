// BMP pictures: decoded as a picture object loads them, then drawn stretched
// into the object's box and printed. A decoded picture has a size, and its
// encoding decodes again to the same size.
#include "common/bmpfile.h"
#include "fuzz/fuzzenv.h"
#include "label/Bbitmap.h"
#include "platform/draw/canvas.h"
#include "platform/base/text.h"

using namespace quillo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Env();
  const std::string bytes = fuzz::Bytes(data, size);
  TBitmap image;
  if (DecodeBmpBytes(bytes, &image)) {
    fuzz::Require(!image.Empty(), "a decoded picture has pixels");
    TBitmap again;
    fuzz::Require(DecodeBmpBytes(image.SaveToBmpBytes(), &again), "an encoded picture decodes");
    fuzz::Require(again.Width() == image.Width() && again.Height() == image.Height(),
                  "an encoded picture keeps its size");
  }

  TBitmap page(200, 120, clWhite);
  TBBitmap picture(G("位图"), &page.Canvas(), 10, 10, 90, 70);
  if (picture.LoadPictureBytes(bytes)) {
    fuzz::Require(picture.HasPicture(), "a loaded picture is present");
    fuzz::Require(picture.PictureBytes() == bytes, "the object keeps the bytes as they came");
  }
  picture.Paint();
  picture.PrintTo(&page.Canvas(), 96, 96, 1, 1);
  return 0;
}
