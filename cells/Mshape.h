// TMShape, kind "形状": an ellipse inside its box, outlined with its own pen
// and filled with the brush the background left on the canvas.
#pragma once

#include "cells/Base_frame.h"

namespace quillo {

class TMShape : public TBase_Frame {
 public:
  TMShape(const std::string& kindName, TCanvas* canvas, int left, int top, int right, int bottom);

  int ShapeKind = 1;  // 1 the ellipse, the only shape drawn
  int PenWidth = 1;
  TColor PenColor = clBlack;
  TPenStyle PenStyle = TPenStyle::psSolid;

  void Paint() override;
  void PaintPlain() override;
  void Print(TCanvas* canvas, int dpiX, int dpiY, bool colors) override;

 private:
  void PaintShape();
};

}  // namespace quillo
