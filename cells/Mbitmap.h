// TMBitmap, kind "位图": a picture, at its own size cut off at the cell's
// edges (Stretch set) or scaled to the cell (Stretch clear); without a
// picture the placeholder "图片" (or "[Alias]"). The picture travels in the
// cell's block as a "DATA=<byte count>" line followed by the bytes of a
// Windows BMP file as hexadecimal lines (41 bytes a line).
#pragma once

#include "cells/Base_frame.h"
#include "platform/data/dataset.h"

namespace quillo {

class TMBitmap : public TBase_Frame {
 public:
  TMBitmap(const std::string& kindName, TCanvas* canvas, int left, int top, int right, int bottom);
  ~TMBitmap() override;

  TBitmap Picture;

  void Paint() override;
  void PaintPlain() override;
  void Print(TCanvas* canvas, int dpiX, int dpiY, bool colors) override;
  bool WriteTo(TStream* stream) override;
  void ReadFrom(TStream* stream) override;
  bool ReadProperty(TStream* stream, const std::string& name, const std::string& value) override;
  // A BMP file (GBK file name); false, and the picture unchanged, when it
  // cannot be read or is no BMP picture.
  bool LoadPicture(const std::string& fileName) override;

  // The content of a picture column (BMP file bytes); a picture that does not
  // load leaves the cell without one.
  void LoadFromBlob(const std::string& bytes);
  void LoadFromBlob(const TField* field);
  // Drops the picture, so that the next load starts from nothing.
  void ReleaseImage();
  bool HasPicture() const;
  // The BMP file bytes written after "DATA": as they arrived, or encoded from
  // Picture when it was set as an image; empty without a picture.
  std::string PictureBytes() const;
  // Sets the picture from BMP file bytes; false (picture unchanged) for bytes
  // that are no BMP picture.
  bool LoadPictureBytes(const std::string& bmpBytes);

 private:
  void PaintContent(bool design);
  std::string bytes_;  // the BMP bytes Picture came from
};

}  // namespace quillo
