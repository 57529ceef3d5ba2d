// JPEG decoding: pictures written by independent encoders (Qt's JPEG writer,
// libjpeg's compressor for CMYK) decode to their size and colours, and damaged
// input is refused without crashing.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include <jpeglib.h>

#include "platform/draw/canvas.h"
#include "platform/draw/jpeg.h"
#include "platform/draw/qtcanvas.h"
#include "platform/base/text.h"

using namespace quillo;

namespace {

// A smooth picture (JPEG keeps smooth pictures close) with a few flat blocks.
QImage TestPicture(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w / 3; ++x) img.setPixel(x, y, qRgb(200, 30, 40));
  return img;
}

std::string QtJpeg(const QImage& img, bool progressive, int quality = 95) {
  QByteArray data;
  QBuffer buf(&data);
  buf.open(QIODevice::WriteOnly);
  QImageWriter writer(&buf, "jpeg");
  writer.setQuality(quality);
  writer.setProgressiveScanWrite(progressive);
  EXPECT_TRUE(writer.write(img)) << writer.errorString().toStdString();
  return std::string(data.constData(), static_cast<size_t>(data.size()));
}

// CMYK JPEG through libjpeg's compressor (it writes the Adobe marker, so the
// samples are stored inverted: 255 means no ink).
std::string CmykJpeg(int w, int h, const std::vector<uint8_t>& samples) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 4;
  c.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&samples[static_cast<size_t>(c.next_scanline) * w * 4]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::string bytes(reinterpret_cast<char*>(out), size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return bytes;
}

int Components(const std::string& jpeg) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  jpeg_read_header(&d, TRUE);
  const int n = d.num_components;
  jpeg_destroy_decompress(&d);
  return n;
}

// Largest and mean difference of one channel between a bitmap and an image of its size.
struct Diff {
  int max = 0;
  double mean = 0;
};
Diff Compare(const TBitmap& bmp, const QImage& img) {
  Diff d;
  long long sum = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const TColor c = bmp.Pixel(x, y);
      const QRgb q = img.pixel(x, y);
      for (const int e : {std::abs(ColorR(c) - qRed(q)), std::abs(ColorG(c) - qGreen(q)),
                          std::abs(ColorB(c) - qBlue(q))}) {
        d.max = std::max(d.max, e);
        sum += e;
      }
    }
  d.mean = img.isNull() ? 0 : static_cast<double>(sum) / (3.0 * img.width() * img.height());
  return d;
}
int MaxDiff(const TBitmap& bmp, const QImage& img) { return Compare(bmp, img).max; }

QImage QtDecode(const std::string& bytes) {
  QImage img;
  img.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "JPEG");
  return img.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

TEST(Jpeg, DecodesPicturesOfIndependentEncoders) {
  const QImage colour = TestPicture(37, 23);  // sizes not a multiple of the 8/16 block
  const QImage gray = colour.convertToFormat(QImage::Format_Grayscale8);
  struct Case {
    const char* name;
    QImage source;
    bool progressive;
    int components;
  };
  const Case cases[] = {
      {"baseline RGB", colour, false, 3},
      {"progressive RGB", colour, true, 3},
      {"grayscale", gray, false, 1},
  };
  for (const Case& c : cases) {
    const std::string jpeg = QtJpeg(c.source, c.progressive);
    ASSERT_EQ(Components(jpeg), c.components) << c.name;
    TBitmap bmp;
    ASSERT_TRUE(DecodeJpeg(jpeg, bmp)) << c.name;
    EXPECT_EQ(bmp.Width(), 37) << c.name;
    EXPECT_EQ(bmp.Height(), 23) << c.name;
    // Close to what was encoded (the sharp block edges blur in the subsampled
    // colour), and to what Qt's own decoder makes of the bytes.
    EXPECT_LE(Compare(bmp, c.source.convertToFormat(QImage::Format_RGB32)).mean, 4) << c.name;
    EXPECT_LE(MaxDiff(bmp, QtDecode(jpeg)), 4) << c.name;
  }
}

TEST(Jpeg, ConvertsCmyk) {
  // Four 16 x 16 blocks: red, green, blue and white, as ink amounts inverted.
  const int w = 32, h = 32;
  struct Block {
    uint8_t c, m, y, k;  // ink 0..255
    TColor expected;
  };
  const Block blocks[4] = {{0, 255, 255, 0, clRed}, {255, 0, 255, 0, clLime},
                           {255, 255, 0, 0, clBlue}, {0, 0, 0, 0, clWhite}};
  std::vector<uint8_t> samples(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Block& b = blocks[(y / 16) * 2 + x / 16];
      uint8_t* p = &samples[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = 255 - b.c, p[1] = 255 - b.m, p[2] = 255 - b.y, p[3] = 255 - b.k;
    }
  const std::string jpeg = CmykJpeg(w, h, samples);
  ASSERT_EQ(Components(jpeg), 4);
  TBitmap bmp;
  ASSERT_TRUE(DecodeJpeg(jpeg, bmp));
  ASSERT_EQ(bmp.Width(), w);
  for (int i = 0; i < 4; ++i) {
    const TColor got = bmp.Pixel((i % 2) * 16 + 8, (i / 2) * 16 + 8);
    EXPECT_NEAR(ColorR(got), ColorR(blocks[i].expected), 12) << i;
    EXPECT_NEAR(ColorG(got), ColorG(blocks[i].expected), 12) << i;
    EXPECT_NEAR(ColorB(got), ColorB(blocks[i].expected), 12) << i;
  }
  EXPECT_LE(MaxDiff(bmp, QtDecode(jpeg)), 4);
}

TEST(Jpeg, RefusesDamagedInputAndLeavesTheBitmapAlone) {
  const std::string good = QtJpeg(TestPicture(64, 48), false, 90);
  const std::string progressive = QtJpeg(TestPicture(64, 48), true, 90);
  std::mt19937 rng(7);
  std::string noise(2000, '\0');
  for (char& ch : noise) ch = static_cast<char>(rng());
  // A header that claims a huge picture over a few bytes of data.
  auto withSize = [&](int width, int height) {
    std::string s = good;
    for (size_t i = 0; i + 9 < s.size(); ++i)
      if (static_cast<unsigned char>(s[i]) == 0xFF && static_cast<unsigned char>(s[i + 1]) == 0xC0) {
        s[i + 5] = static_cast<char>(height >> 8), s[i + 6] = static_cast<char>(height & 0xFF);
        s[i + 7] = static_cast<char>(width >> 8), s[i + 8] = static_cast<char>(width & 0xFF);
        break;
      }
    return s;
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"text", "hello, this is not a picture"},
      {"noise", noise},
      {"start marker then noise", "\xFF\xD8" + noise},
      {"header only", good.substr(0, 300)},
      {"cut in half", good.substr(0, good.size() / 2)},
      {"cut before the last rows", good.substr(0, good.size() - 200)},
      {"progressive cut in half", progressive.substr(0, progressive.size() / 2)},
      {"huge size claimed", withSize(60000, 60000)},
      {"large size over little data", withSize(4000, 4000)},
      {"zero width", withSize(0, 48)},
  };
  for (const Case& c : cases) {
    TBitmap bmp(3, 2, clRed);
    EXPECT_FALSE(DecodeJpeg(c.bytes, bmp)) << c.name;
    EXPECT_EQ(bmp.Width(), 3) << c.name;
    EXPECT_EQ(bmp.Pixel(1, 1), clRed) << c.name;
    std::string out = "untouched";
    EXPECT_FALSE(JpegToBmpBytes(c.bytes, out)) << c.name;
  }
  // Bytes flipped inside the picture data: whatever comes out, nothing breaks.
  for (size_t at = 700; at < good.size() - 10; at += 97) {
    std::string damaged = good;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
    TBitmap bmp;
    if (DecodeJpeg(damaged, bmp)) {
      EXPECT_EQ(bmp.Width(), 64);
    } else {
      EXPECT_TRUE(bmp.Empty());
    }
  }
  // All data present but the end marker missing: the picture is complete.
  for (const std::string* jpeg : {&good, &progressive}) {
    TBitmap whole, noEnd;
    ASSERT_TRUE(DecodeJpeg(*jpeg, whole));
    ASSERT_TRUE(DecodeJpeg(jpeg->substr(0, jpeg->size() - 2), noEnd));
    EXPECT_EQ(MaxDiff(noEnd, ImageOf(whole)), 0);
  }
}

TEST(Jpeg, ToBmpBytesForAPictureObject) {
  const QImage source = TestPicture(20, 10);
  const std::string jpeg = QtJpeg(source, false);
  TBitmap decoded;
  ASSERT_TRUE(DecodeJpeg(jpeg, decoded));
  std::string bmp;
  ASSERT_TRUE(JpegToBmpBytes(jpeg, bmp));
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  // Qt's BMP reader judges the file: same size and the same pixels as decoded.
  QImage read;
  ASSERT_TRUE(read.loadFromData(reinterpret_cast<const uchar*>(bmp.data()), static_cast<int>(bmp.size()),
                                "BMP"));
  EXPECT_EQ(read.width(), 20);
  EXPECT_EQ(read.height(), 10);
  EXPECT_EQ(MaxDiff(decoded, read.convertToFormat(QImage::Format_RGB32)), 0);
}

TEST(Jpeg, ExtensionTest) {
  const std::pair<std::string, bool> cases[] = {
      {"a.jpg", true},        {"/p/photo.Jpeg", true},  {"/p/B.JPG", true},   {G("/图片/照片.jpg"), true},
      {"/p/logo.bmp", false}, {"/p.jpg/readme", false}, {"/p/jpg", false},    {"/p/a.jpg.bmp", false},
      {"/p/a.jpe", false},    {"", false},
  };
  for (const auto& [path, jpeg] : cases) EXPECT_EQ(HasJpegExtension(path), jpeg) << path;
}
