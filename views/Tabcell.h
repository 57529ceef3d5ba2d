// TTabCell: a fixed text of a hand-laid-out bill form: a label that draws,
// after its text, up to four border lines along its own edges, each with its
// own colour, pen width (0 or less: no line) and pen style. The host sets the
// line members in code and repaints.
#pragma once

#include <QLabel>
#include <string>

#include "platform/draw/canvas.h"

namespace quillo {

class TTabCell : public QLabel {
 public:
  explicit TTabCell(QWidget* parent = nullptr);

  TColor LeftColor = clBlack, RightColor = clBlack, TopColor = clBlack, BottomColor = clBlack;
  int LeftWidth = 1, RightWidth = 1, TopWidth = 1, BottomWidth = 1;
  TPenStyle LeftStyle = TPenStyle::psSolid, RightStyle = TPenStyle::psSolid, TopStyle = TPenStyle::psSolid,
            BottomStyle = TPenStyle::psSolid;

  // ---- label properties
  std::string Caption() const;  // GBK
  void SetCaption(const std::string& gbk);
  bool Transparent() const { return !autoFillBackground(); }
  void SetTransparent(bool transparent);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool autoSize);

  // The four lines on Canvas(), in the order left, right, top, bottom.
  void PaintBox();
  void PaintLeftLine();
  void PaintRightLine();
  void PaintTopLine();
  void PaintBottomLine();
  // The control's canvas; bound to the widget while it paints.
  TCanvas* Canvas() { return &canvas_; }

 protected:
  // The label's text, then the lines over it.
  void paintEvent(QPaintEvent* event) override;

 private:
  void Segment(TColor color, int width, TPenStyle style, int x1, int y1, int x2, int y2);
  TCanvas canvas_;
  bool autoSize_ = false;
};

}  // namespace quillo
