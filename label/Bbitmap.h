// TBBitmap, kind "位图": a BMP picture stretched to fill the object's box. The
// object keeps the picture's BMP file bytes as they arrived and writes them
// back unchanged after a "DATA" line holding their count: raw in label files
// and undo snapshots, as hexadecimal lines on the clipboard. Only a picture
// that arrived as an image (a clipboard bitmap) is encoded, once, on arrival.
#pragma once

#include "common/hexlines.h"  // BytesToHexLines, ReadHexBytes: the clipboard form of the bytes
#include "label/Baseunit.h"

namespace quillo {

class TBBitmap : public TBaseUnit {
 public:
  TBBitmap(const std::string& kindName, TCanvas* canvas, int left, int top, int right, int bottom);
  ~TBBitmap() override;

  void Paint() override;
  void PaintPlain() override;
  bool WriteUnit(TStream* stream) override;
  void ReadUnit(TStream* stream) override;
  bool WriteUnitClip(TStream* stream) override;
  void ReadUnitClip(TStream* stream) override;
  bool ReadProperty(TStream* stream, const std::string& name, const std::string& value) override;
  bool LoadBitmapFile(const std::string& path) override;
  void PrintTo(TCanvas* canvas, int dpiX, int dpiY, double leftMM, double topMM) override;
  std::string GetCaption() override;

  // The picture; change it only through the operations below, which keep its
  // bytes in step.
  const TBitmap& Picture() const { return picture_; }
  // The BMP file bytes written after "DATA"; empty while there is no
  // picture. Bytes read from a record that make no picture that can be
  // shown are kept too by an object without a picture, and written back
  // unchanged.
  const std::string& PictureBytes() const { return bytes_; }
  // Present: a picture wider and higher than 0.
  bool HasPicture() const;

  // A Windows BMP file image (a file, a record, a picture column): false, and
  // the picture unchanged, for bytes that are no complete BMP picture.
  bool LoadPictureBytes(const std::string& bmpBytes);
  // A picture that arrived as an image (the clipboard's bitmap, a decoded
  // JPEG): encoded as a BMP file image now.
  void SetPicture(const TBitmap& image);
  // No picture.
  void ClearPicture();

  // True only while WriteUnitClip or ReadUnitClip runs: the picture bytes are
  // then hexadecimal text.
  bool ClipMode = false;

 private:
  // The picture stretched into the box on Canvas.
  void DrawPicture();

  TBitmap picture_;
  std::string bytes_;
};

}  // namespace quillo
