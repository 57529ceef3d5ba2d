// Decoded pictures are bounded by the bytes that hold them and, within a
// budget, by what all the pictures of one read take together: run-length
// BMPs and JPEG headers that promise far more pixels than their bytes can
// carry are refused as pictures that do not load.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "platform/draw/jpeg.h"
#include "platform/draw/picturebounds.h"
#include "platform/draw/qtcanvas.h"
#include "tests/platform/draw/crafted_pictures.h"

namespace quillo {
namespace {

using testing_pictures::RleBmp;

std::string Jpeg(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  QByteArray data;
  QBuffer buf(&data);
  buf.open(QIODevice::WriteOnly);
  EXPECT_TRUE(img.save(&buf, "JPEG"));
  return std::string(data.constData(), static_cast<size_t>(data.size()));
}

// The same JPEG declaring another size in its frame header.
std::string Redeclared(std::string jpeg, int w, int h) {
  for (size_t i = 2; i + 9 < jpeg.size(); ++i)
    if (static_cast<unsigned char>(jpeg[i]) == 0xFF && static_cast<unsigned char>(jpeg[i + 1]) == 0xC0) {
      jpeg[i + 5] = static_cast<char>(h >> 8), jpeg[i + 6] = static_cast<char>(h & 0xFF);
      jpeg[i + 7] = static_cast<char>(w >> 8), jpeg[i + 8] = static_cast<char>(w & 0xFF);
      return jpeg;
    }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

TEST(PictureBounds, RunLengthBmpsAreBoundedByTheirBytes) {
  const struct {
    int w, h;
    bool loads;
    const char* why;
  } cases[] = {
      {100, 100, true, "a small picture"},
      {1024, 1024, true, "every picture may take the free size"},
      {8000, 4000, false, "32 million pixels from 70 bytes"},
      {2000, 1000, false, "two million pixels from 70 bytes"},
      {60000, 60000, false, "beyond the largest picture"},
  };
  for (const auto& c : cases) {
    const std::string bytes = RleBmp(c.w, c.h);
    ASSERT_LT(bytes.size(), 80u);
    TBitmap b(3, 3, clBlue);
    EXPECT_EQ(b.LoadFromBytes(bytes), c.loads) << c.why;
    if (c.loads) {
      EXPECT_EQ(b.Width(), c.w) << c.why;
      EXPECT_EQ(b.Pixel(0, c.h - 1), clRed) << c.why;  // the run: bottom row first
      EXPECT_EQ(b.Pixel(20, c.h - 1), clWhite) << c.why;
    } else {
      EXPECT_EQ(b.Width(), 3) << c.why;
      EXPECT_EQ(b.Pixel(1, 1), clBlue) << c.why;
    }
  }
}

TEST(PictureBounds, JpegDeclaredSizeIsBoundedByItsBytes) {
  const std::string real = Jpeg(64, 64);
  const struct {
    std::string bytes;
    bool loads;
    const char* why;
  } cases[] = {
      {real, true, "the picture as encoded"},
      {Redeclared(real, 8000, 8000), false, "64 million pixels declared over a few hundred bytes"},
      {Redeclared(real, 65535, 65535), false, "beyond the largest picture"},
  };
  for (const auto& c : cases) {
    TBitmap b(3, 3, clBlue);
    EXPECT_EQ(DecodeJpeg(c.bytes, b), c.loads) << c.why;
    EXPECT_EQ(b.Width(), c.loads ? 64 : 3) << c.why;
    TBitmap q(3, 3, clBlue);  // through Qt's reader as well
    EXPECT_EQ(q.LoadFromBytes(c.bytes), c.loads) << c.why;
  }
}

TEST(PictureBounds, BudgetBoundsThePicturesTakenTogether) {
  const std::string bytes = RleBmp(100, 100);
  TBitmap b;
  {
    TPictureBudget budget(3 * 100 * 100);
    int loaded = 0;
    for (int i = 0; i < 5; ++i) loaded += b.LoadFromBytes(bytes) ? 1 : 0;
    EXPECT_EQ(loaded, 3);
    EXPECT_EQ(budget.Left(), 0);
    {
      // An inner budget cannot give more than the outer one has left.
      TPictureBudget inner(10 * 100 * 100);
      EXPECT_FALSE(b.LoadFromBytes(bytes));
    }
  }
  // Without a budget only the picture's own bound applies.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(b.LoadFromBytes(bytes));
  EXPECT_FALSE(AdmitPicture(0, 10, 100));
  EXPECT_FALSE(AdmitPicture(kMaxPicturePixels + 1, 1, SIZE_MAX));
  EXPECT_TRUE(AdmitPicture(8192, 8192, 8192u * 8192u * 3));
}

}  // namespace
}  // namespace quillo
