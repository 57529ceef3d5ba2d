// The picture object: its record with the picture's bytes kept byte for byte
// (raw after "DATA" in files and snapshots, hexadecimal lines on the
// clipboard), damaged or oversized DATA blocks, loading picture files, and the
// picture stretched to its box on the screen and on a device.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <filesystem>
#include <fstream>

#include "common/namevalue.h"
#include "label/design/Bardesign.h"
#include "label/Bbitmap.h"
#include "label/Unitkinds.h"
#include "platform/draw/jpeg.h"
#include "platform/draw/picturebounds.h"
#include "platform/draw/qtcanvas.h"
#include "platform/base/text.h"
#include "tests/platform/draw/crafted_pictures.h"

namespace quillo {
namespace {

std::string QtEncoded(const QImage& img, const char* format) {
  QByteArray data;
  QBuffer buf(&data);
  buf.open(QIODevice::WriteOnly);
  EXPECT_TRUE(img.save(&buf, format));
  return std::string(data.constData(), static_cast<size_t>(data.size()));
}

// The colour of pixel (x, y) in the test pictures: every channel varies, and
// the byte values of CR and LF occur.
TColor Colour(int x, int y) { return RGBColor(13 * x + 10, 10 + 7 * y, (x * y) & 0xFF); }

std::string OwnBmp(int w, int h) {
  TBitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, Colour(x, y));
  return b.SaveToBmpBytes();
}

// An 8-bit palette picture as Qt writes it.
std::string QtIndexed8Bmp(int w, int h) {
  QImage img(w, h, QImage::Format_Indexed8);
  QList<QRgb> table;
  for (int i = 0; i < 16; ++i) table.push_back(qRgb(i * 16, 255 - i * 16, (i * 37) & 0xFF));
  img.setColorTable(table);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, static_cast<uint>((x + 3 * y) % 16));
  return QtEncoded(img, "BMP");
}

void PutLE(std::string& s, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A 24-bit picture with `gap` filler bytes between the headers and the rows
// and non-zero reserved fields: valid, but not what an encoder writes.
std::string GapBmp(int w, int h, int gap) {
  const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  const uint32_t data = stride * static_cast<uint32_t>(h);
  std::string s = "BM";
  PutLE(s, 54 + gap + data, 4);
  PutLE(s, 0x0A0D0A0D, 4);  // reserved
  PutLE(s, 54 + gap, 4);
  PutLE(s, 40, 4);
  PutLE(s, static_cast<uint32_t>(w), 4);
  PutLE(s, static_cast<uint32_t>(h), 4);
  PutLE(s, 1, 2);
  PutLE(s, 24, 2);
  PutLE(s, 0, 4);
  PutLE(s, data, 4);
  PutLE(s, 2835, 4);
  PutLE(s, 2835, 4);
  PutLE(s, 0, 4);
  PutLE(s, 0, 4);
  s.append(static_cast<size_t>(gap), '\x5A');
  for (int y = h - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      const TColor c = Colour(x, y);
      row.push_back(static_cast<char>(ColorB(c)));
      row.push_back(static_cast<char>(ColorG(c)));
      row.push_back(static_cast<char>(ColorR(c)));
    }
    row.resize(stride, '\x77');  // padding that is not zero
    s += row;
  }
  return s;
}

std::string Written(TBaseUnit& u, bool clip = false) {
  TMemoryStream s;
  EXPECT_TRUE(clip ? u.WriteUnitClip(&s) : u.WriteUnit(&s));
  return s.Bytes();
}

// Reads a record the way the containers do (the UnitName line is theirs).
void Read(TBaseUnit& u, const std::string& bytes, bool clip = false) {
  std::string body = bytes;
  if (body.rfind("UnitName=", 0) == 0) body.erase(0, body.find("\r\n") + 2);
  TMemoryStream s(body);
  if (clip)
    u.ReadUnitClip(&s);
  else
    u.ReadUnit(&s);
}

std::unique_ptr<TBBitmap> Fresh() {
  auto u = CreateUnit(G("位图"), nullptr, 10, 10, 70, 70);
  return std::unique_ptr<TBBitmap>(static_cast<TBBitmap*>(u.release()));
}

std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> out;
  size_t p = 0;
  while (p < bytes.size()) {
    const size_t e = bytes.find("\r\n", p);
    if (e == std::string::npos) {
      out.push_back(bytes.substr(p));
      break;
    }
    out.push_back(bytes.substr(p, e - p));
    p = e + 2;
  }
  return out;
}

void SetEveryBaseProperty(TBaseUnit& u) {
  u.SetBounds(4, 2, 150, 77);
  u.Align = 2;
  u.AllowEdit = u.NoPrint = u.blSeries = u.OrientDown = true;
  u.EditWidth = 40;
  u.IndentW = 8;
  u.IndentH = 3;
  u.FontName = G("黑体");
  u.FontSize = 14;
  u.FontColor = 255;
  u.FontStyles = fsBold | fsItalic | fsUnderline;
  int w = 1;
  for (int* p : {&u.LeftLineWidth, &u.RightLineWidth, &u.TopLineWidth, &u.BottomLineWidth, &u.Incline1LineWidth,
                 &u.Incline2LineWidth})
    *p = w++;
  TColor c = 0x102030;
  for (TColor* p : {&u.LeftLineColor, &u.RightLineColor, &u.TopLineColor, &u.BottomLineColor,
                    &u.Incline1LineColor, &u.Incline2LineColor})
    *p = c += 0x010101;
  int st = 1;
  for (int* p : {&u.LeftLineStyle, &u.RightLineStyle, &u.TopLineStyle, &u.BottomLineStyle, &u.Incline1LineStyle,
                 &u.Incline2LineStyle})
    *p = st++;
  u.BackgroundColor = 0x00FF00;
  u.BackgroundStyle = bgCross;
  u.GridLineWidth = 2;
  u.GridSpace = 12;
  u.GridColor1 = 1;
  u.GridColor2 = 2;
  u.GridColor3 = 3;
  u.Att = 1;
  u.InputText = "12.5";
  u.Formula = "A=1";
  u.Format = G("千分位[1,234.56]");
  u.Field = "PHOTO";
  u.Alias = "P1";
  u.Number = 2.5;
  u.Dot = 2;
  u.TabOrder = 7;
}

void ExpectPixels(const TBitmap& b, int w, int h, const std::function<TColor(int, int)>& colour) {
  ASSERT_EQ(b.Width(), w);
  ASSERT_EQ(b.Height(), h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(b.Pixel(x, y), colour(x, y)) << x << "," << y;
}

TEST(PictureRecord, NewObjectWritesStretchAndNoData) {
  auto u = Fresh();
  EXPECT_EQ(u->Width, 60);
  EXPECT_EQ(u->Height, 60);
  EXPECT_FALSE(u->HasPicture());
  const std::vector<std::string> expected = {G("UnitName=位图"), "Left=10", "Top=10", "Right=70", "Bottom=70",
                                             "Align=0",          "Caption=", "Stretch=True"};
  EXPECT_EQ(Lines(Written(*u)), expected);
  EXPECT_EQ(Lines(Written(*u, true)), expected);
  u->Deleted = true;
  TMemoryStream s;
  EXPECT_FALSE(u->WriteUnit(&s));
  EXPECT_FALSE(u->WriteUnitClip(&s));
  EXPECT_EQ(s.Size(), 0);
}

// Write, read, write: identical bytes in both forms, and the picture's bytes
// are the ones it arrived with, also where an encoder would write others.
TEST(PictureRecord, RoundTripKeepsThePictureBytes) {
  struct Case {
    const char* name;
    std::string bmp;
    bool canonical;  // what our encoder writes for the same picture
  } cases[] = {
      {"own 24-bit", OwnBmp(23, 17), true},
      {"Qt 8-bit palette", QtIndexed8Bmp(19, 11), false},
      {"gap, reserved fields and padding", GapBmp(10, 28, 50), false},
  };
  for (const Case& c : cases) {
    for (const bool clip : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (clip ? " clipboard" : " file"));
      auto a = Fresh();
      SetEveryBaseProperty(*a);
      ASSERT_TRUE(a->LoadPictureBytes(c.bmp));
      EXPECT_EQ(a->Picture().SaveToBmpBytes() == c.bmp, c.canonical);
      const std::string first = Written(*a, clip);
      const std::string dataLine = "DATA=" + std::to_string(c.bmp.size()) + "\r\n";
      const size_t at = first.find(dataLine);
      ASSERT_NE(at, std::string::npos);
      if (!clip) {
        EXPECT_EQ(first.substr(at + dataLine.size()), c.bmp);  // raw, last in the record
      }

      // Read as the containers frame it: another record follows.
      auto b = Fresh();
      TMemoryStream s(first.substr(first.find("\r\n") + 2) + "UnitEnd=End\r\nUnitName=X\r\n");
      if (clip)
        b->ReadUnitClip(&s);
      else
        b->ReadUnit(&s);
      EXPECT_FALSE(b->ClipMode);
      EXPECT_EQ(ReadName(&s), "UnitName");
      EXPECT_EQ(b->PictureBytes(), c.bmp);
      EXPECT_EQ(Written(*b, clip), first);
      EXPECT_EQ(Written(*b, !clip), Written(*a, !clip));
      EXPECT_EQ(b->GetCaption(), "PHOTO");
      EXPECT_EQ(b->Picture().SaveToBmpBytes(), a->Picture().SaveToBmpBytes());  // same pixels
    }
  }
}

TEST(PictureRecord, PictureArrivingAsAnImageIsEncodedOnce) {
  TBitmap image(7, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) image.SetPixel(x, y, Colour(x, y));
  auto u = Fresh();
  u->SetPicture(image);
  EXPECT_EQ(u->PictureBytes(), image.SaveToBmpBytes());
  auto b = Fresh();
  Read(*b, Written(*u));
  ExpectPixels(b->Picture(), 7, 5, Colour);
  b->SetPicture(TBitmap());  // an empty image: no picture, no DATA
  EXPECT_FALSE(b->HasPicture());
  EXPECT_EQ(Written(*b).find("DATA"), std::string::npos);
}

TEST(PictureRecord, ClipboardHexLines) {
  struct Case {
    int gap;  // makes the picture exactly n bytes
    size_t n;
    size_t fullLines;
    size_t lastDigits;  // 0: an empty line follows the full lines
  } cases[] = {{50, 1000, 24, 32}, {75, 1025, 25, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const std::string bmp = GapBmp(10, 28, c.gap);
    ASSERT_EQ(bmp.size(), c.n);
    auto u = Fresh();
    ASSERT_TRUE(u->LoadPictureBytes(bmp));
    const std::vector<std::string> lines = Lines(Written(*u, true));
    const auto data = std::find(lines.begin(), lines.end(), "DATA=" + std::to_string(c.n));
    ASSERT_NE(data, lines.end());
    const std::vector<std::string> hex(data + 1, lines.end());
    ASSERT_EQ(hex.size(), c.fullLines + 1);
    std::string digits;
    for (size_t i = 0; i < hex.size(); ++i) {
      EXPECT_EQ(hex[i].size(), i < c.fullLines ? 82u : c.lastDigits);
      EXPECT_EQ(hex[i].find_first_not_of("0123456789abcdef"), std::string::npos);
      digits += hex[i];
    }
    ASSERT_EQ(digits.size(), 2 * c.n);
    for (size_t i = 0; i < c.n; ++i)
      ASSERT_EQ(std::stoi(digits.substr(2 * i, 2), nullptr, 16), static_cast<unsigned char>(bmp[i])) << i;
  }
}

// Digits broken into lines of other lengths, in upper case, read back the same.
TEST(PictureRecord, HexReaderSkipsLineBreaksAndTakesEitherCase) {
  const std::string bmp = QtIndexed8Bmp(9, 4);
  std::string hex = BytesToHexLines(bmp), odd;
  hex.erase(std::remove_if(hex.begin(), hex.end(), [](char ch) { return ch == '\r' || ch == '\n'; }), hex.end());
  for (size_t i = 0; i < hex.size(); ++i) {
    odd.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(hex[i]))));
    if (i % 7 == 3) odd += "\r\n";
    if (i % 11 == 5) odd += "\n";
    if (i % 13 == 0) odd += "\r";
  }
  {
    TMemoryStream s(odd + "\r\nNext=1\r\n");
    EXPECT_EQ(ReadHexBytes(&s, static_cast<int64_t>(bmp.size())), bmp);
    EXPECT_EQ(ReadName(&s), "Next");
  }
  auto u = Fresh();
  Read(*u, "DATA=" + std::to_string(bmp.size()) + "\r\n" + odd + "\r\nField=F\r\n", true);
  EXPECT_EQ(u->PictureBytes(), bmp);
  EXPECT_EQ(u->Field, "F");
  // A pair that is not hexadecimal gives some byte and no error.
  TMemoryStream bad("zz1g");
  EXPECT_EQ(ReadHexBytes(&bad, 2).size(), 2u);
}

// A stream whose reads are watched: no read may ask for more than it holds.
class TWatchedStream : public TMemoryStream {
 public:
  using TMemoryStream::TMemoryStream;
  size_t Read(void* buffer, size_t count) override {
    Largest = std::max(Largest, count);
    return TMemoryStream::Read(buffer, count);
  }
  size_t Largest = 0;
};

TEST(PictureRecord, DamagedDataBlocksAreIgnoredSafely) {
  const std::string kept = OwnBmp(6, 6);     // the picture the object had before
  const std::string other = GapBmp(5, 4, 3);  // the picture in the record
  const std::string hexOther = BytesToHexLines(other);
  QImage small(4, 4, QImage::Format_RGB32);
  small.fill(qRgb(1, 2, 3));
  const std::string png = QtEncoded(small, "PNG");
  struct Case {
    const char* name;
    std::string record;
    bool clip;
    bool loads;         // the record's picture replaces the old one
    bool fieldFollows;  // the key after the block is still read
  } cases[] = {
      {"raw, cut short", "Left=3\r\nDATA=" + std::to_string(other.size()) + "\r\n" + other.substr(0, 40), false,
       false, false},
      {"hex, cut short", "Left=3\r\nDATA=" + std::to_string(other.size()) + "\r\n" + hexOther.substr(0, 81), true,
       false, false},
      {"raw, huge count", "Left=3\r\nDATA=2147483647\r\n" + other + "UnitEnd=End\r\n", false, true, false},
      {"hex, huge count", "Left=3\r\nDATA=2147483647\r\n" + hexOther + "UnitEnd=End\r\n", true, true, false},
      {"negative count", "Left=3\r\nDATA=-5\r\nField=F\r\n", false, false, true},
      {"count not a number", "Left=3\r\nDATA=abc\r\nField=F\r\n", false, false, true},
      {"not a BMP (PNG)", "Left=3\r\nDATA=" + std::to_string(png.size()) + "\r\n" + png + "Field=F\r\n", false,
       false, true},
      {"BMP header with garbage rows", "Left=3\r\nDATA=70\r\n" + other.substr(0, 54) + std::string(16, '\xFF') +
           "Field=F\r\n",
       false, false, true},
      {"header claims a huge picture",
       [] {
         std::string h = GapBmp(5, 4, 0);
         h[18] = h[19] = h[20] = '\xFF';  // width 16M
         h[21] = '\x00';
         return "Left=3\r\nDATA=" + std::to_string(h.size()) + "\r\n" + h + "Field=F\r\n";
       }(),
       false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto u = Fresh();
    ASSERT_TRUE(u->LoadPictureBytes(kept));
    TWatchedStream s(c.record);
    if (c.clip)
      u->ReadUnitClip(&s);
    else
      u->ReadUnit(&s);
    EXPECT_LE(s.Largest, c.record.size());
    EXPECT_EQ(u->Left, 3);  // what was read before the block stays
    if (c.loads) {
      // A count beyond the data swallows the rest of the stream; the picture
      // at its start loads, and the bytes read are kept as they came.
      EXPECT_EQ(u->PictureBytes().compare(0, other.size(), other), 0);
      EXPECT_EQ(u->Picture().Width(), 5);
    } else {
      EXPECT_EQ(u->PictureBytes(), kept);
    }
    EXPECT_TRUE(u->HasPicture());
    EXPECT_EQ(u->Field, c.fieldFollows ? "F" : "");
    EXPECT_EQ(u->Width, 70 - 3);  // the box is applied
  }
}

// A label of 64 run-length pictures of about 70 bytes, each claiming 32
// million pixels: a few kilobytes on disk that would need gigabytes decoded.
// Every object is read, and no picture loads.
TEST(PictureBounds, CraftedPicturesOfALabelDoNotLoad) {
  using testing_pictures::RleBmp;
  const auto label = [](const std::vector<std::string>& pictures) {
    std::string s = "TagWidth=80\r\nTagHeight=50\r\n";
    for (const std::string& p : pictures)
      s += "UnitName=" + G("位图") + "\r\nRight=70\r\nDATA=" +
           std::to_string(p.size()) + "\r\n" + p + "UnitEnd=End\r\n";
    return s + "End=End\r\n";
  };
  const std::string path = std::string(std::getenv("HOME")) + "/crafted.tag";
  const auto open = [&](const std::vector<std::string>& pictures, TBarDesign& d) {
    std::ofstream(path, std::ios::binary) << label(pictures);
    d.OpenFile(path);
    int loaded = 0;
    for (int i = 0; i < d.UnitCount; ++i) loaded += static_cast<TBBitmap*>(d.Units[i])->HasPicture() ? 1 : 0;
    return loaded;
  };
  {
    TBarDesign d;
    const std::vector<std::string> crafted(64, RleBmp(8000, 4000));
    ASSERT_LT(label(crafted).size(), 8 * 1024u);
    EXPECT_EQ(open(crafted, d), 0);
    EXPECT_EQ(d.UnitCount, 64);
  }
  {
    // Sound pictures load; the label's pictures are bounded together, within
    // any budget already in force.
    TPictureBudget outer(2 * 100 * 100);
    TBarDesign d;
    EXPECT_EQ(open(std::vector<std::string>(3, RleBmp(100, 100)), d), 2);
  }
  TBarDesign d;
  EXPECT_EQ(open(std::vector<std::string>(3, RleBmp(100, 100)), d), 3);
}

TEST(PictureFile, LoadsBmpFilesOnly) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quillo-bbitmap";
  std::filesystem::create_directories(dir);
  auto file = [&](const std::string& utf8Name, const std::string& bytes) {
    const std::filesystem::path p = dir / std::filesystem::u8path(utf8Name);
    std::ofstream(p, std::ios::binary) << bytes;
    return Utf8ToGbk((dir.string() + "/" + utf8Name));
  };
  const std::string gap = GapBmp(10, 28, 50);
  QImage photo(8, 8, QImage::Format_RGB32);
  photo.fill(qRgb(200, 30, 60));
  const std::string jpeg = QtEncoded(photo, "JPG");
  struct Case {
    const char* name;
    std::string path;
    bool ok;
  } cases[] = {
      {"BMP with a Chinese name", file("图片.bmp", gap), true},
      {"JPEG", file("photo.jpg", jpeg), false},
      {"PNG named .bmp", file("png.bmp", QtEncoded(photo, "PNG")), false},
      {"empty file", file("empty.bmp", ""), false},
      {"not a picture", file("meta.wmf", std::string("\xD7\xCD\xC6\x9A\0\0", 6) + std::string(40, 'x')), false},
      {"missing", Utf8ToGbk(dir.string() + "/missing.bmp"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto u = Fresh();
    const std::string before = OwnBmp(3, 3);
    ASSERT_TRUE(u->LoadPictureBytes(before));
    const TRect box{u->Left, u->Top, u->Right, u->Bottom};
    EXPECT_EQ(u->LoadBitmapFile(c.path), c.ok);
    EXPECT_EQ(u->PictureBytes(), c.ok ? gap : before);
    EXPECT_EQ((TRect{u->Left, u->Top, u->Right, u->Bottom}), box);
  }
  // A JPEG turned into BMP bytes first is taken, and its bytes are kept.
  std::string bmp;
  ASSERT_TRUE(JpegToBmpBytes(jpeg, bmp));
  auto u = Fresh();
  ASSERT_TRUE(u->LoadPictureBytes(bmp));
  EXPECT_EQ(u->PictureBytes(), bmp);
  std::filesystem::remove_all(dir);
}

// A 10 x 200 picture in four coloured quarters fills a 60 x 60 box, distorted.
TEST(PicturePainting, StretchedToTheBoxOnScreenAndDevice) {
  const TColor quarters[4] = {clRed, clBlue, clLime, clBlack};
  TBitmap pic(10, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 10; ++x) pic.SetPixel(x, y, quarters[(y >= 100) * 2 + (x >= 5)]);
  // Probes: the centre of each quarter of the box, and one pixel outside each edge.
  auto probe = [&](const TBitmap& page, int l, int t, int r, int b) {
    const int qx[2] = {l + (r - l) / 4, l + 3 * (r - l) / 4}, qy[2] = {t + (b - t) / 4, t + 3 * (b - t) / 4};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(page.Pixel(qx[i % 2], qy[i / 2]), quarters[i]) << i;
    EXPECT_EQ(page.Pixel(l, t), clRed);
    EXPECT_EQ(page.Pixel(r - 1, b - 1), clBlack);
    for (const TPoint p : {TPoint{l - 1, (t + b) / 2}, TPoint{r, (t + b) / 2}, TPoint{(l + r) / 2, t - 1},
                           TPoint{(l + r) / 2, b}})
      EXPECT_EQ(page.Pixel(p.X, p.Y), clWhite) << p.X << "," << p.Y;
  };
  {
    SCOPED_TRACE("screen");
    TBitmap screen(120, 120);
    TBBitmap u(G("位图"), &screen.Canvas(), 20, 30, 80, 90);
    u.SetPicture(pic);
    u.SelectState = 0;
    u.Paint();
    probe(screen, 20, 30, 80, 90);
  }
  {
    SCOPED_TRACE("device at 192 dpi, label 5 mm from the left");
    TBitmap page(300, 300);
    TCanvas canvas(192);
    canvas.Bind(&page.Target());
    TBBitmap u(G("位图"), nullptr, 20, 30, 80, 90);
    u.SetPicture(pic);
    u.PrintTo(&canvas, 192, 192, 5, 0);
    canvas.Unbind();
    const int ox = static_cast<int>(5 * 192 / 25.4);
    probe(page, 40 + ox, 60, 160 + ox, 180);
  }
  {
    SCOPED_TRACE("deleted, or without a picture: background only");
    TBitmap screen(120, 120);
    TBBitmap u(G("位图"), &screen.Canvas(), 20, 30, 80, 90);
    u.BackgroundColor = clYellow;
    u.BackgroundStyle = bgSolid;
    u.Paint();
    EXPECT_EQ(screen.Pixel(50, 60), clYellow);
    u.SetPicture(pic);
    u.Deleted = true;
    u.Paint();
    u.PrintTo(&screen.Canvas(), 96, 96, 0, 0);
    EXPECT_EQ(screen.Pixel(50, 60), clYellow);
    u.PaintPlain();  // looks at nothing but the picture
    EXPECT_EQ(screen.Pixel(35, 45), clRed);
  }
}

}  // namespace
}  // namespace quillo
