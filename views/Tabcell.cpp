/*
 * Draws a label whose border lines lie on top of its text. On each paint QLabel does its own
 * drawing first, then canvas_ is bound to the widget and the edges are drawn in a fixed order, so
 * a later line covers an earlier one where they meet in a corner. The line methods all go through
 * Segment and share that one canvas and its pen, so they depend on the binding made in paintEvent.
 */
#include "views/Tabcell.h"

#include "platform/draw/qtcanvas.h"
#include "platform/base/qtext.h"
#include "platform/ui/plaintext.h"

namespace quillo {

TTabCell::TTabCell(QWidget* parent) : QLabel(parent) {
  // Text at the top left, no word wrap; a template's text is shown as it
  // stands.
  MakePlain(this);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SetTransparent(false);
  resize(100, 20);
  SetAutoSize(false);
}

std::string TTabCell::Caption() const { return FromQ(text()); }

void TTabCell::SetCaption(const std::string& gbk) {
  setText(ToQ(gbk));
  // The size follows the text only in auto-size mode; otherwise a longer caption leaves the bounds
  // alone.
  if (autoSize_) adjustSize();
}

void TTabCell::SetTransparent(bool transparent) {
  setAutoFillBackground(!transparent);
  update();
}

void TTabCell::SetAutoSize(bool autoSize) {
  autoSize_ = autoSize;
  if (autoSize_) adjustSize();
}

void TTabCell::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  TQtTarget target(static_cast<QPaintDevice&>(*this));
  // The binding is a local object, so it lasts until paintEvent returns, which covers PaintBox.
  TCanvasBinding bind(canvas_, target);
  PaintBox();
}

void TTabCell::PaintBox() {
  PaintLeftLine();
  PaintRightLine();
  PaintTopLine();
  PaintBottomLine();
}

void TTabCell::Segment(TColor color, int width, TPenStyle style, int x1, int y1, int x2, int y2) {
  if (width <= 0) return;
  canvas_.Pen.Color = color;
  canvas_.Pen.Width = width;
  canvas_.Pen.Style = style;
  canvas_.MoveTo(x1, y1);
  canvas_.LineTo(x2, y2);
}

// The last pixel row is height() - 1: in a label 20 high the line runs from 0 to 19.
void TTabCell::PaintLeftLine() { Segment(LeftColor, LeftWidth, LeftStyle, 0, 0, 0, height() - 1); }

void TTabCell::PaintRightLine() {
  Segment(RightColor, RightWidth, RightStyle, width() - 1, 0, width() - 1, height() - 1);
}

void TTabCell::PaintTopLine() { Segment(TopColor, TopWidth, TopStyle, 0, 0, width() - 1, 0); }

void TTabCell::PaintBottomLine() {
  Segment(BottomColor, BottomWidth, BottomStyle, 0, height() - 1, width() - 1, height() - 1);
}

}  // namespace quillo
