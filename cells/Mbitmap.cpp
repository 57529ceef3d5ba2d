/*
 * Holds a picture, draws or prints it in the cell, and saves and loads it with the cell's block.
 * Loads from a file, a data field or a block end in LoadPictureBytes, which decodes into Picture
 * and keeps the source bytes in bytes_. PictureBytes supplies the bytes for saving, from bytes_ or
 * by encoding Picture. Code that changes Picture must keep the two members in step.
 */
#include "cells/Mbitmap.h"

#include <algorithm>

#include "common/bmpfile.h"
#include "common/hexlines.h"
#include "common/namevalue.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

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
  // bytes_ is replaced only after a successful decode, so a failed load leaves the bytes of the
  // current picture in place.
  if (!DecodeBmpBytes(bmpBytes, &Picture)) return false;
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
  return ReadPictureFile(fileName, &bytes) && LoadPictureBytes(bytes);
}

void TMBitmap::LoadFromBlob(const std::string& bytes) {
  // Unlike LoadPicture, a failed load here drops the old picture, so a record with a bad image
  // does not show the previous one's.
  if (!LoadPictureBytes(bytes)) ReleaseImage();
}

// A null field counts as empty bytes.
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
    // The count is of BMP bytes, not of hexadecimal characters; ReadProperty passes it to
    // ReadHexBytes to know how much to read. The hexadecimal lines must therefore directly follow
    // this line.
    WriteNameValue(stream, "DATA", IntToStr(static_cast<int64_t>(bytes.size())));
    stream->Write(BytesToHexLines(bytes));
  }
  return true;
}

void TMBitmap::ReadFrom(TStream* stream) { TBase_Frame::ReadFrom(stream); }

bool TMBitmap::ReadProperty(TStream* stream, const std::string& name, const std::string& value) {
  if (name != "DATA") return TBase_Frame::ReadProperty(stream, name, value);
  const int64_t n = ReadLeadingInt(value);
  // A count of 0 or less reads nothing and leaves the picture as it is.
  if (n > 0) LoadFromBlob(ReadHexBytes(stream, n));
  return true;
}

// ---------------------------------------------------------------- drawing

namespace {

// The part (0, 0, w, h) of a picture.
TBitmap Part(const TBitmap& picture, int w, int h) {
  if (w >= picture.Width() && h >= picture.Height()) return picture;
  // The cut is made on a copy, so Picture keeps its full size for later drawing and saving.
  TBitmap part = picture;
  part.SetSize(w, h);
  return part;
}

}  // namespace

void TMBitmap::PaintContent(bool design) {
  PaintBackground();
  if (HasPicture() && Stretch) {
    // Stretch set means no scaling: the target is as large as the part drawn. A 200 x 100 picture
    // in a cell 150 wide and 120 high gives w = 150 and h = 100, so its right 50 columns are cut
    // off. Canvas must not be null here; both callers check it.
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
  // PrintOffsetY moves the cell up by the same amount at the top and bottom, so its height is
  // kept.
  const int t = Top - PrintOffsetY;
  if (HasPicture() && Stretch) {
    // The cut is worked out in cell units as on the screen, and only the resulting edges go
    // through ScaleX and ScaleY, so paper and screen show the same part.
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
