// TMLabelV, kind "竖标签": its text as one column from top to bottom,
// two-byte characters upright and one-byte characters turned a quarter
// clockwise; centred on the width of "宽" and placed vertically by Align
// (0 top, 1 middle, 2 bottom). Nothing wraps or clips.
#pragma once

#include <climits>

#include "cells/Base_frame.h"

namespace quillo {

class TMLabelV : public TBase_Frame {
 public:
  TMLabelV(const std::string& kindName, TCanvas* canvas, int left, int top, int right, int bottom);

  void Paint() override;
  void PaintPlain() override;
  void Print(TCanvas* canvas, int dpiX, int dpiY, bool colors) override;

  // Height of the column on a canvas whose font is the cell font; measured
  // only until it passes limit.
  int ColumnHeight(TCanvas* canvas, const std::string& text, int limit = INT_MAX);
  // Draws the column with its first character at (x, y), down to the
  // target's bottom edge.
  void DrawColumn(TCanvas* canvas, int x, int y, const std::string& text);
  // Rebuilds the canvas font turned to an escapement (tenths of a degree).
  static void SetEscapement(TCanvas* canvas, int escapement);

 private:
  // The column in the box (l, t, width w, height h) of the canvas.
  void DrawInBox(TCanvas* canvas, int l, int t, int w, int h, const std::string& text);
};

}  // namespace quillo
