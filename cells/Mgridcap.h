// TMGridCap: the two parts of an amount written one digit per column, as on
// Chinese bookkeeping forms. Mode 0, kind "栅格框": the column lines over the
// cell and the digits of Number from the right. Mode 1, kind "栅格帽": the
// heading, Caption on top and, in a strip of GridTitleHeight at the bottom,
// the digit-place names 分 角 元 十 百 千 万 ... from the right.
#pragma once

#include <array>

#include "cells/Base_frame.h"

namespace quillo {

class TMGridCap : public TBase_Frame {
 public:
  TMGridCap(const std::string& kindName, int mode, TCanvas* canvas, int left, int top, int right, int bottom);

  std::array<std::string, 15> PlaceNames;  // GBK; 14 used, from the cents leftwards
  unsigned char Mode = 0;                  // 0 amount grid, 1 heading

  void Paint() override;
  void PaintPlain() override;
  void Print(TCanvas* canvas, int dpiX, int dpiY, bool colors) override;

 private:
  void PaintContent();
  // The place names in the strip from s to the bottom; the box and column
  // width in the canvas's pixels.
  void DrawPlaceNames(TCanvas* canvas, int left, int width, int s, int stripHeight, int column);
};

}  // namespace quillo
