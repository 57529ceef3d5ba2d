// Menu face controls: a host builds a menu screen from them and configures
// each from a short face text (Name=Value lines closed by "End", names in any
// case, compared in capitals) instead of a form designer.
//   TFaceLabel: a clickable text; it can show one of four system values.
//   TFaceImage: a clickable picture, with an optional second picture shown
//   while the mouse is over it.
// A control with a key number lights up under the mouse, reports the hover
// through OnSelect and a press through OnMainClick (SelectY 1) or
// OnDetailClick (any other SelectY), with its key. The host ends a hover with
// ClearSelect. Tag tells pictures (1) from labels (0).
#pragma once

#include <QLabel>
#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "platform/draw/canvas.h"
#include "platform/base/stream.h"

namespace quillo {

// (x, y, z, msg): x = SelectX, y = SelectY, z = 0, msg "标签" or "位图" (GBK).
using TFaceSelectEvent = std::function<void(int x, int y, int z, const std::string& msg)>;
using TFaceClickEvent = std::function<void(int key)>;

class TFaceLabel : public QLabel {
 public:
  explicit TFaceLabel(QWidget* parent = nullptr);

  int Key = 0;  // 0: the label does not react to the mouse
  int SelectX = 0, SelectY = 0;
  int SysKind = 0;  // 0 none, 1 单位, 2 操作员, 3 期间, 4 日期
  std::array<std::string, 4> SysTexts;  // GBK, in the order 单位, 操作员, 期间, 日期
  TColor HoverColor = 16711680;
  TColor BoxColor = 16777215;  // read and kept
  int Tag = 0;
  bool ShowHint = false;

  TFaceSelectEvent OnSelect;
  TFaceClickEvent OnMainClick;
  TFaceClickEvent OnDetailClick;

  // Reads one run of the face text, up to "End" or the end of the stream.
  void Read(TStream* stream);
  // One key (the name in capitals); true when the key is known.
  bool SetNameValue(TStream* stream, const std::string& name, const std::string& value);
  // A colour name in capitals (RED, NAVY ...) or r,g,b; black for anything
  // else. The key handlers upper-case the value first.
  static TColor GetColor(const std::string& text);
  // Puts a system value in when the label shows that value (its SYS line).
  void SetSysString(const std::string& name, const std::string& value);
  // Ends the hover: the label is transparent again.
  void ClearSelect();

  // ---- label properties
  std::string Caption() const;  // GBK
  void SetCaption(const std::string& gbk);
  bool Transparent() const { return !autoFillBackground(); }
  void SetTransparent(bool transparent);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool autoSize);
  TColor BackColor() const;  // the background while opaque
  std::string FontName() const { return fontName_; }
  int FontSize() const { return fontSize_; }
  TColor FontColor() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void ApplyFont();
  void Fit();
  std::string fontName_;
  int fontSize_ = 9;
  bool autoSize_ = true;
};

class TFaceImage : public QWidget {
 public:
  explicit TFaceImage(QWidget* parent = nullptr);

  int Key = 0;
  int SelectX = 0, SelectY = 0;
  std::string BaseDir;  // GBK; folder of the picture files named in the text
  TBitmap NormalPicture;
  TBitmap HoverPicture;
  bool HasHover = false;
  bool HoverShown = false;
  int Tag = 1;
  bool ShowHint = false;
  bool AutoSize = true;      // the control takes the size of its picture
  bool Transparent = false;  // the colour of the bottom-left pixel is not drawn
  TBitmap Picture;           // what the control shows

  TFaceSelectEvent OnSelect;
  TFaceClickEvent OnMainClick;
  TFaceClickEvent OnDetailClick;

  void Read(TStream* stream);
  bool SetNameValue(TStream* stream, const std::string& name, const std::string& value);
  // Ends the hover: the normal picture is shown again.
  void ClearSelect();
  // Shows a copy of a bitmap (the control takes its size with AutoSize).
  void ShowPicture(const TBitmap& bitmap);
  // The UTF-8 path of BaseDir "/" name (both GBK), "\" read as a folder separator.
  std::string PicturePath(const std::string& name) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace quillo
