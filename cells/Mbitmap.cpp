#include "cells/Mbitmap.h"

#include <algorithm>

#include "common/namevalue.h"
#include "platform/numtext.h"
#include "platform/text.h"

namespace quillo {

namespace {

constexpr int kBytesPerLine = 41;
// Largest picture file LoadPicture takes.
constexpr int64_t kMaxPictureFile = 256LL * 1024 * 1024;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;  // not a digit: counts as 0
}

// count bytes as 2 * count hexadecimal digits, CR and LF skipped; ends early
// at the end of the stream, and never reads a byte after the last digit.
std::string ReadHex(TStream* stream, int64_t count) {
  std::string out;
  const int64_t left = std::max<int64_t>(0, stream->Size() - stream->Position());
  out.reserve(static_cast<size_t>(std::min(count, left / 2)));
  int64_t need = count * 2;
  int pending = -1;
  while (need > 0) {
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

std::string HexLines(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2 + (bytes.size() / kBytesPerLine + 1) * 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
    if ((i + 1) % kBytesPerLine == 0) out += "\r\n";
  }
  out += "\r\n";
  return out;
}

// The placeholder of a cell without a picture.
std::string Placeholder(const std::string& alias) {
  static const std::string kPicture = G("图片");
  return alias.empty() ? kPicture : "[" + alias + "]";
}

}  // namespace

TMBitmap::TMBitmap(const std::string& kindName, TCanvas* canvas, int left, int top, int right, int bottom)
    : TBase_Frame(canvas, left, top, right, bottom) {
  UnitName = kindName;
}

TMBitmap::~TMBitmap() = default;

bool TMBitmap::HasPicture() const { return Picture.Width() > 0 && Picture.Height() > 0 && !Picture.Empty(); }

bool TMBitmap::LoadPictureBytes(const std::string& bmpBytes) {
  if (bmpBytes.size() < 2 || bmpBytes.compare(0, 2, "BM") != 0) return false;
  TBitmap image;
  if (!image.LoadFromBytes(bmpBytes) || image.Empty()) return false;
  Picture = std::move(image);
  bytes_ = bmpBytes;
  return true;
}

std::string TMBitmap::PictureBytes() const {
  if (!HasPicture()) return {};
  // Bytes that no longer match the picture (a host replaced it) are encoded anew.
  if (!bytes_.empty()) {
    TBitmap check;
    if (check.LoadFromBytes(bytes_) && check.Width() == Picture.Width() && check.Height() == Picture.Height())
      return bytes_;
  }
  return Picture.SaveToBmpBytes();
}

bool TMBitmap::LoadPicture(const std::string& fileName) {
  std::string bytes;
  try {
    TFileStream file(GbkToUtf8(fileName), TFileMode::fmOpenRead);
    const int64_t size = file.Size();
    if (size <= 0 || size > kMaxPictureFile) return false;
    bytes = file.ReadString(static_cast<size_t>(size));
  } catch (const TStreamError&) {
    return false;
  }
  return LoadPictureBytes(bytes);
}

void TMBitmap::LoadFromBlob(const std::string& bytes) {
  if (!LoadPictureBytes(bytes)) ReleaseImage();
}

void TMBitmap::LoadFromBlob(const TField* field) { LoadFromBlob(field ? field->AsBytes() : std::string()); }

void TMBitmap::ReleaseImage() {
  if (Picture.Empty()) return;
  Picture = TBitmap();
  bytes_.clear();
}

// ---------------------------------------------------------------- block

bool TMBitmap::WriteTo(TStream* stream) {
  if (Inactive) return false;
  WriteBaseLines(stream);
  if (Picture.Width() > 0 && Picture.Height() > 0) {
    const std::string bytes = PictureBytes();
    WriteNameValue(stream, "DATA", IntToStr(static_cast<int64_t>(bytes.size())));
    stream->Write(HexLines(bytes));
  }
  return true;
}

void TMBitmap::ReadFrom(TStream* stream) { TBase_Frame::ReadFrom(stream); }

bool TMBitmap::ReadProperty(TStream* stream, const std::string& name, const std::string& value) {
  if (name != "DATA") return TBase_Frame::ReadProperty(stream, name, value);
  const int64_t n = ReadLeadingInt(value);
  if (n > 0) LoadFromBlob(ReadHex(stream, n));
  return true;
}

// ---------------------------------------------------------------- drawing

namespace {

// The part (0, 0, w, h) of a picture.
TBitmap Part(const TBitmap& picture, int w, int h) {
  if (w >= picture.Width() && h >= picture.Height()) return picture;
  TBitmap part = picture;
  part.SetSize(w, h);
  return part;
}

}  // namespace

void TMBitmap::PaintContent(bool design) {
  PaintBackground();
  if (HasPicture() && Stretch) {
    const int w = std::min(Picture.Width(), Width), h = std::min(Picture.Height(), Height);
    if (w > 0 && h > 0) Canvas->StretchDraw({Left, Top, Left + w, Top + h}, Part(Picture, w, h));
  } else if (HasPicture()) {
    Canvas->StretchDraw({Left, Top, Right, Bottom}, Picture);
  } else {
    ApplyFont(Canvas);
    DrawText(Left, Top, Right, Bottom, Placeholder(Alias), false, 1);
  }
  if (design) PaintHandles();
  PaintLines();
}

void TMBitmap::Paint() {
  if (Inactive || !Canvas) return;
  PaintContent(true);
}

void TMBitmap::PaintPlain() {
  if (!Canvas) return;
  PaintContent(false);
}

void TMBitmap::Print(TCanvas* canvas, int dpiX, int dpiY, bool colors) {
  if (NoPrint || !canvas) return;
  PrintColors = colors;
  PrintDpiX = dpiX;
  PrintDpiY = dpiY;
  PrintBackground(canvas);
  const int t = Top - PrintOffsetY;
  if (HasPicture() && Stretch) {
    const int w = std::min(Picture.Width(), Width), h = std::min(Picture.Height(), Height);
    if (w > 0 && h > 0)
      canvas->StretchDraw({ScaleX(Left), ScaleY(t), ScaleX(Left + w), ScaleY(t + h)}, Part(Picture, w, h));
  } else if (HasPicture()) {
    canvas->StretchDraw({ScaleX(Left), ScaleY(t), ScaleX(Right), ScaleY(Bottom - PrintOffsetY)}, Picture);
  } else {
    ApplyFont(canvas, true);
    PrintText(canvas, Left, t, Right, Bottom - PrintOffsetY, Placeholder(Alias), false, 1);
  }
  PrintLines(canvas);
}

}  // namespace quillo
