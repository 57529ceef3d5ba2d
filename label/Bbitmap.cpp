#include "label/Bbitmap.h"

#include <algorithm>

#include "common/bmpfile.h"
#include "common/namevalue.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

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

}  // namespace

TBBitmap::TBBitmap(const std::string& kindName, TCanvas* canvas, int left, int top, int right, int bottom)
    : TBaseUnit(canvas, left, top, right, bottom) {
  Stretch = true;
  UnitName = kindName;
}

TBBitmap::~TBBitmap() = default;

bool TBBitmap::HasPicture() const { return picture_.Width() > 0 && picture_.Height() > 0 && !picture_.Empty(); }

// ---------------------------------------------------------------- the picture

bool TBBitmap::LoadPictureBytes(const std::string& bmpBytes) {
  if (!DecodeBmpBytes(bmpBytes, &picture_)) return false;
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
  return ReadPictureFile(path, &bytes) && LoadPictureBytes(bytes);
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
  // A picture is stretched unless its record says otherwise (the base record
  // names Stretch only when it is set).
  if (!Stretch) WriteNameValue(stream, "Stretch", "False");
  if (HasPicture() && bytes_.empty()) bytes_ = picture_.SaveToBmpBytes();
  if (!bytes_.empty()) {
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
    std::string bytes = ClipMode ? ReadHexBytes(stream, n) : stream->ReadString(static_cast<size_t>(n));
    // Bytes that make no picture that can be shown (damaged, beyond the
    // picture bounds) are kept by an object without a picture and written
    // back as they were read; an object that shows a picture keeps it.
    if (!LoadPictureBytes(bytes) && !HasPicture()) bytes_ = std::move(bytes);
  }
  return true;
}

}  // namespace quillo
