#include "label/Bbitmap.h"

#include <algorithm>

#include "common/namevalue.h"
#include "platform/numtext.h"
#include "platform/text.h"

namespace quillo {

namespace {

constexpr int kHexBytesPerLine = 41;
// Largest picture file taken by LoadBitmapFile.
constexpr int64_t kMaxPictureFile = 512LL * 1024 * 1024;

// Sets a flag for one scope, also when the stream throws.
class TFlagScope {
 public:
  explicit TFlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~TFlagScope() { flag_ = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& flag_;
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

}  // namespace

std::string BytesToHexLines(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2 + (bytes.size() / kHexBytesPerLine + 1) * 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
    if ((i + 1) % kHexBytesPerLine == 0) out += "\r\n";
  }
  out += "\r\n";
  return out;
}

std::string ReadHexBytes(TStream* stream, int64_t count) {
  std::string out;
  if (count <= 0) return out;
  // Reserve only for what the stream can still hold.
  const int64_t left = std::max<int64_t>(0, stream->Size() - stream->Position());
  out.reserve(static_cast<size_t>(std::min(count, left / 2)));
  int64_t need = count * 2;  // digits still to read
  int pending = -1;          // first digit of a pair
  while (need > 0) {
    // At most the digits still needed, so nothing after the last one is read.
    const std::string chunk = stream->ReadString(static_cast<size_t>(std::min<int64_t>(need, 1 << 16)));
    if (chunk.empty()) break;
    for (char c : chunk) {
      if (c == '\r' || c == '\n') continue;
      --need;
      if (pending < 0) {
        pending = HexValue(c);
      } else {
        out.push_back(static_cast<char>(pending * 16 + HexValue(c)));
        pending = -1;
      }
    }
  }
  return out;
}

TBBitmap::TBBitmap(const std::string& kindName, TCanvas* canvas, int left, int top, int right, int bottom)
    : TBaseUnit(canvas, left, top, right, bottom) {
  Stretch = true;
  UnitName = kindName;
}

TBBitmap::~TBBitmap() = default;

bool TBBitmap::HasPicture() const { return picture_.Width() > 0 && picture_.Height() > 0 && !picture_.Empty(); }

// ---------------------------------------------------------------- the picture

bool TBBitmap::LoadPictureBytes(const std::string& bmpBytes) {
  // Windows BMP file images only; the bitmap class would also take PNG or JPEG.
  if (bmpBytes.size() < 2 || bmpBytes.compare(0, 2, "BM") != 0) return false;
  TBitmap image;
  if (!image.LoadFromBytes(bmpBytes) || image.Empty()) return false;
  picture_ = std::move(image);
  bytes_ = bmpBytes;
  return true;
}

void TBBitmap::SetPicture(const TBitmap& image) {
  picture_ = image;
  if (HasPicture())
    bytes_ = picture_.SaveToBmpBytes();
  else
    bytes_.clear();
}

void TBBitmap::ClearPicture() {
  picture_ = TBitmap();
  bytes_.clear();
}

bool TBBitmap::LoadBitmapFile(const std::string& path) {
  std::string bytes;
  try {
    TFileStream file(GbkToUtf8(path), TFileMode::fmOpenRead);
    const int64_t size = file.Size();
    if (size <= 0 || size > kMaxPictureFile) return false;
    bytes = file.ReadString(static_cast<size_t>(size));
  } catch (const TStreamError&) {
    return false;
  }
  return LoadPictureBytes(bytes);
}

// ---------------------------------------------------------------- drawing

void TBBitmap::DrawPicture() {
  if (HasPicture() && Canvas) Canvas->StretchDraw({Left, Top, Right, Bottom}, picture_);
}

void TBBitmap::Paint() {
  if (Deleted) return;
  PaintBackground();
  DrawPicture();
  PaintSelection();
  PaintLines();
}

void TBBitmap::PaintPlain() {
  PaintBackground();
  DrawPicture();
  PaintLines();
}

void TBBitmap::PrintTo(TCanvas* canvas, int dpiX, int dpiY, double leftMM, double topMM) {
  if (Deleted || !canvas) return;
  DpiX = dpiX;
  DpiY = dpiY;
  SetPrintOrigin(leftMM, topMM);
  PrintBackground(canvas);
  if (HasPicture())
    canvas->StretchDraw({ScaleX(Left) + OriginX, ScaleY(Top) + OriginY, ScaleX(Right) + OriginX,
                         ScaleY(Bottom) + OriginY},
                        picture_);
  PrintLines(canvas);
}

std::string TBBitmap::GetCaption() { return Field.empty() ? Caption : Field; }

// ---------------------------------------------------------------- the record

bool TBBitmap::WriteUnit(TStream* stream) {
  if (!WriteBaseRecord(stream)) return false;
  if (HasPicture()) {
    if (bytes_.empty()) bytes_ = picture_.SaveToBmpBytes();
    WriteNameValue(stream, "DATA", IntToStr(static_cast<int64_t>(bytes_.size())));
    // File mode: the bytes follow the line directly, and the container's next
    // line follows the last byte.
    stream->Write(ClipMode ? BytesToHexLines(bytes_) : bytes_);
  }
  return true;
}

void TBBitmap::ReadUnit(TStream* stream) { ReadRecord(stream); }

bool TBBitmap::WriteUnitClip(TStream* stream) {
  TFlagScope clip(ClipMode);
  return WriteUnit(stream);
}

void TBBitmap::ReadUnitClip(TStream* stream) {
  TFlagScope clip(ClipMode);
  ReadUnit(stream);
}

bool TBBitmap::ReadProperty(TStream* stream, const std::string& name, const std::string& value) {
  if (name != "DATA") return TBaseUnit::ReadProperty(stream, name, value);
  const int64_t n = ReadLeadingInt(value);
  if (n > 0 && stream) {
    // The count is not trusted: what the stream holds is read, at most n bytes.
    const std::string bytes = ClipMode ? ReadHexBytes(stream, n) : stream->ReadString(static_cast<size_t>(n));
    LoadPictureBytes(bytes);  // a picture that does not load is ignored
  }
  return true;
}

}  // namespace quillo
