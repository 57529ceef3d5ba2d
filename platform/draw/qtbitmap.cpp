// TBitmap: a QImage inside, drawn on through a canvas over it; read from any
// picture format Qt reads (BMP files checked whole first, sizes within the
// picture bounds), written as a 24-bit Windows bitmap.
#include "platform/draw/qtcanvas.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <cmath>
#include <memory>
#include <optional>

#include "platform/draw/picturebounds.h"
#include "platform/base/stream.h"

namespace quillo {

struct TBitmap::Impl {
  QImage Image;
  // The colour of a new picture that is not yet written into Image: the
  // first drawing on it writes every pixel once, the fill with what it draws.
  std::optional<QRgb> Unfilled;
  std::unique_ptr<TQtTarget> Target;
  std::unique_ptr<TCanvas> Canvas;  // after Target: destroyed first
  void Release() {
    if (Target) Target->Release();
  }
  // The picture as it is, for any use of it but drawing through Target.
  QImage& Filled() {
    Release();
    WriteUnfilled(Image, Unfilled);
    return Image;
  }
};

namespace {

// A picture of w x h pixels whose pixels are not yet set.
QImage Blank(int w, int h) {
  if (w <= 0 || h <= 0) return QImage();
  return QImage(w, h, QImage::Format_RGB32);
}

// Qt's readers refuse images over their allocation limit (128 MB by
// default, a 5800 x 5800 picture at 4 bytes a pixel). The pictures are
// bounded by the picture bounds instead: the limit is raised to what the
// largest admitted picture takes in the widest pixel format Qt decodes to (8
// bytes), and never lowered.
void AdmitLargestPictureInQt() {
  constexpr int kNeededMB = static_cast<int>(kMaxPicturePixels * 8 / (1024 * 1024));
  const int limit = QImageReader::allocationLimit();
  if (limit > 0 && limit < kNeededMB) QImageReader::setAllocationLimit(kNeededMB);
}

QImage ToRgb32(const QImage& img) {
  if (img.isNull()) return QImage();
  if (img.format() == QImage::Format_RGB32) return img;
  if (!img.hasAlphaChannel()) return img.convertToFormat(QImage::Format_RGB32);
  QImage out(img.size(), QImage::Format_RGB32);
  if (out.isNull()) return out;
  out.fill(Qt::white);
  QPainter p(&out);
  p.drawImage(0, 0, img);
  return out;
}

uint32_t GetLE(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

// What a BMP file's own header declares. A negative height (rows top-down)
// is kept as it is.
struct TBmpHeader {
  uint32_t OffBits = 0, Bpp = 0, Compression = 0;
  int64_t Width = 0, Height = 0;
};

// False for bytes too short to hold the header.
bool ReadBmpHeader(const std::string& s, TBmpHeader* h) {
  if (s.size() < 26) return false;
  h->OffBits = GetLE(s, 10, 4);
  if (GetLE(s, 14, 4) == 12) {
    h->Width = GetLE(s, 18, 2);
    h->Height = GetLE(s, 20, 2);
    h->Bpp = GetLE(s, 24, 2);
    return true;
  }
  if (s.size() < 34) return false;
  h->Width = static_cast<int32_t>(GetLE(s, 18, 4));
  h->Height = static_cast<int32_t>(GetLE(s, 22, 4));
  h->Bpp = GetLE(s, 28, 2);
  h->Compression = GetLE(s, 30, 4);
  return true;
}

// Qt decodes what it can of a cut-off BMP; a Windows bitmap refuses it. For
// uncompressed BMPs, true when the pixel data the header promises is all there.
bool BmpComplete(const std::string& s) {
  TBmpHeader header;
  if (!ReadBmpHeader(s, &header)) return false;
  const int64_t w = header.Width, h = header.Height;
  if (w <= 0 || h == 0) return false;
  if (header.Compression != 0 && header.Compression != 3) return true;  // run-length data: Qt checks it
  const int64_t stride = (w * header.Bpp + 31) / 32 * 4;
  const int64_t size = static_cast<int64_t>(s.size()), rows = h < 0 ? -h : h;
  const uint32_t offBits = header.OffBits;
  if (static_cast<int64_t>(offBits) > size) return false;
  // By division: the product of two header values need not fit in 64 bits.
  return stride == 0 || rows <= (size - static_cast<int64_t>(offBits)) / stride;
}

void PutLE(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

TBitmap::TBitmap() : impl_(std::make_unique<Impl>()) {}

TBitmap::TBitmap(int width, int height, TColor fill) : impl_(std::make_unique<Impl>()) {
  impl_->Image = Blank(width, height);
  if (!impl_->Image.isNull()) impl_->Unfilled = ToQColor(fill).rgb();
}

TBitmap::~TBitmap() = default;

TBitmap::TBitmap(const TBitmap& other) : impl_(std::make_unique<Impl>()) {
  if (other.impl_) {
    other.impl_->Release();
    impl_->Image = other.impl_->Image;
    impl_->Unfilled = other.impl_->Unfilled;
  }
}

TBitmap& TBitmap::operator=(const TBitmap& other) {
  if (this == &other) return *this;
  if (!impl_) impl_ = std::make_unique<Impl>();
  impl_->Release();
  if (other.impl_) {
    other.impl_->Release();
    impl_->Image = other.impl_->Image;
    impl_->Unfilled = other.impl_->Unfilled;
  } else {
    impl_->Image = QImage();
    impl_->Unfilled.reset();
  }
  return *this;
}

TBitmap::TBitmap(TBitmap&&) noexcept = default;
TBitmap& TBitmap::operator=(TBitmap&&) noexcept = default;

int TBitmap::Width() const { return impl_ ? impl_->Image.width() : 0; }
int TBitmap::Height() const { return impl_ ? impl_->Image.height() : 0; }

void TBitmap::SetSize(int width, int height, TColor fill) {
  if (!impl_) impl_ = std::make_unique<Impl>();
  const QImage& was = impl_->Filled();
  QImage next = Blank(width, height);
  if (!next.isNull()) next.fill(ToQColor(fill));
  if (!next.isNull() && !was.isNull()) {
    QPainter p(&next);
    p.drawImage(0, 0, was);
  }
  impl_->Image = std::move(next);
}

bool TBitmap::LoadFromBytes(const std::string& bytes) {
  if (bytes.empty()) return false;
  const bool bmp = bytes.compare(0, 2, "BM") == 0;
  if (bmp && !BmpComplete(bytes)) return false;
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return false;
  AdmitLargestPictureInQt();
  QImageReader reader(&buffer);
  // The size a header declares is admitted before any pixel memory is taken;
  // a format that declares none is admitted on the decoded picture.
  // Qt gives no size for a BMP whose rows run top-down (a negative height):
  // its own header says it then.
  QSize declared = reader.size();
  TBmpHeader header;
  if (!declared.isValid() && bmp && ReadBmpHeader(bytes, &header)) {
    const int64_t rows = header.Height < 0 ? -header.Height : header.Height;
    if (header.Width > kMaxPicturePixels || rows > kMaxPicturePixels) return false;
    declared = QSize(static_cast<int>(header.Width), static_cast<int>(rows));
  }
  if (declared.isValid() && !AdmitPicture(declared.width(), declared.height(), bytes.size())) return false;
  QImage img = reader.read();
  if (img.isNull()) return false;
  if (declared.isValid() ? img.width() > declared.width() || img.height() > declared.height()
                         : !AdmitPicture(img.width(), img.height(), bytes.size()))
    return false;
  img = ToRgb32(img);
  if (img.isNull()) return false;
  if (!impl_) impl_ = std::make_unique<Impl>();
  impl_->Release();
  impl_->Image = std::move(img);
  impl_->Unfilled.reset();
  return true;
}

void TBitmap::SetResolution(int dpi) {
  QImage& img = ImageOf(*this);
  if (img.isNull() || dpi <= 0) return;
  const int perMetre = static_cast<int>(std::lround(dpi / 0.0254));
  img.setDotsPerMeterX(perMetre);
  img.setDotsPerMeterY(perMetre);
}

std::string TBitmap::SaveToBmpBytes() const {
  const QImage& img = ImageOf(*this);
  const int w = img.width(), h = img.height();
  const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  const uint32_t dataSize = stride * static_cast<uint32_t>(h);
  std::string s;
  s.reserve(54 + dataSize);
  s += "BM";
  PutLE(s, 54 + dataSize, 4);
  PutLE(s, 0, 4);
  PutLE(s, 54, 4);
  PutLE(s, 40, 4);  // BITMAPINFOHEADER
  PutLE(s, static_cast<uint32_t>(w), 4);
  PutLE(s, static_cast<uint32_t>(h), 4);  // positive: rows bottom-up
  PutLE(s, 1, 2);
  PutLE(s, 24, 2);
  PutLE(s, 0, 4);  // BI_RGB
  PutLE(s, dataSize, 4);
  PutLE(s, static_cast<uint32_t>(img.isNull() ? 3780 : img.dotsPerMeterX()), 4);
  PutLE(s, static_cast<uint32_t>(img.isNull() ? 3780 : img.dotsPerMeterY()), 4);
  PutLE(s, 0, 4);
  PutLE(s, 0, 4);
  for (int y = h - 1; y >= 0; --y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      s.push_back(static_cast<char>(qBlue(row[x])));
      s.push_back(static_cast<char>(qGreen(row[x])));
      s.push_back(static_cast<char>(qRed(row[x])));
    }
    for (uint32_t pad = static_cast<uint32_t>(w) * 3; pad < stride; ++pad) s.push_back('\0');
  }
  return s;
}

bool TBitmap::SaveToFile(const std::string& utf8Path) const {
  const QString path = QString::fromUtf8(utf8Path.data(), static_cast<qsizetype>(utf8Path.size()));
  const int dot = path.lastIndexOf('.');
  const QString ext = dot >= 0 && path.lastIndexOf('/') < dot ? path.mid(dot + 1).toLower() : "";
  std::string bytes;
  if (ext.isEmpty() || ext == "bmp") {
    bytes = SaveToBmpBytes();
  } else {
    const QImage& img = ImageOf(*this);
    if (img.isNull()) return false;
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    if (!img.save(&buf, ext.toLatin1().constData())) return false;
    bytes.assign(data.constData(), static_cast<size_t>(data.size()));
  }
  try {
    SaveFileAtomically(utf8Path, bytes);
  } catch (const TStreamError&) {
    return false;
  }
  return true;
}

TColor TBitmap::Pixel(int x, int y) const {
  const QImage& img = ImageOf(*this);
  return img.valid(x, y) ? FromQRgb(img.pixel(x, y)) : clWhite;
}

void TBitmap::SetPixel(int x, int y, TColor c) {
  QImage& img = ImageOf(*this);
  if (img.valid(x, y)) img.setPixel(x, y, ToQColor(c).rgb());
}

TCanvasTarget& TBitmap::Target() {
  if (!impl_) impl_ = std::make_unique<Impl>();
  if (!impl_->Target) impl_->Target = std::make_unique<TQtTarget>(impl_->Image, &impl_->Unfilled);
  return *impl_->Target;
}

TCanvas& TBitmap::Canvas() {
  TCanvasTarget& t = Target();
  if (!impl_->Canvas) {
    impl_->Canvas = std::make_unique<TCanvas>(96);
    impl_->Canvas->Bind(&t);
  }
  return *impl_->Canvas;
}

QImage& ImageOf(TBitmap& bitmap) {
  if (!bitmap.impl()) bitmap = TBitmap();
  return bitmap.impl()->Filled();
}

const QImage& ImageOf(const TBitmap& bitmap) {
  static const QImage empty;
  if (!bitmap.impl()) return empty;
  return bitmap.impl()->Filled();
}

TBitmap BitmapFromImage(const QImage& image) {
  TBitmap b;
  b.impl()->Image = ToRgb32(image);
  return b;
}

}  // namespace quillo
