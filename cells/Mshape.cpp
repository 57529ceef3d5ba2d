/*
 * Draws an ellipse between the cell's background and its lines. PaintShape holds the part common
 * to both screen methods, and Print repeats it with scaled coordinates.
 */
#include "cells/Mshape.h"

namespace quillo {

TMShape::TMShape(const std::string& kindName, TCanvas* canvas, int left, int top, int right, int bottom)
    : TBase_Frame(canvas, left, top, right, bottom) {
  UnitName = kindName;
}

void TMShape::PaintShape() {
  PaintBackground();
  // The pen is set after the background, so the outline does not depend on what that step left
  // there.
  Canvas->Pen.Width = PenWidth;
  Canvas->Pen.Color = PenColor;
  Canvas->Pen.Style = PenStyle;
  // With another ShapeKind only the background and lines appear.
  if (ShapeKind == 1) Canvas->Ellipse(Left, Top, Right, Bottom);
}

void TMShape::Paint() {
  if (Inactive || !Canvas) return;
  PaintShape();
  PaintHandles();
  PaintLines();
}

void TMShape::PaintPlain() {
  if (!Canvas) return;
  PaintShape();
  PaintLines();
}

void TMShape::Print(TCanvas* canvas, int dpiX, int dpiY, bool colors) {
  if (NoPrint || !canvas) return;
  PrintColors = colors;
  PrintDpiX = dpiX;
  PrintDpiY = dpiY;
  PrintBackground(canvas);
  canvas->Pen.Width = ScaleX(PenWidth);
  // Without colours the outline keeps the pen colour the canvas already has.
  if (PrintColors) canvas->Pen.Color = PenColor;
  canvas->Pen.Style = PenStyle;
  if (ShapeKind == 1)
    canvas->Ellipse(ScaleX(Left), ScaleY(Top - PrintOffsetY), ScaleX(Right), ScaleY(Bottom - PrintOffsetY));
  PrintLines(canvas);
}

}  // namespace quillo
