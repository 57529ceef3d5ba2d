// TBLabel, kind "标签": one line of text in the object's font, horizontal
// (aligned or spread over the box) or as a vertical column of characters;
// printed as a series, its trailing number grows with every label.
#pragma once

#include "label/Baseunit.h"

namespace quillo {

class TBLabel : public TBaseUnit {
 public:
  TBLabel(const std::string& kindName, TCanvas* canvas, int left, int top, int right, int bottom);

  void Paint() override;
  bool FontSizeUpDown(bool up) override;
  bool SetOrientDown(bool down) override;
  bool SetCaption(const std::string& text) override;
  void PrintTo(TCanvas* canvas, int dpiX, int dpiY, double leftMM, double topMM) override;
  std::string GetCaption() override;

  // The layouts, on any canvas whose font is already the object's font; the
  // box in that canvas's pixels.
  void LayoutHorizontal(TCanvas* canvas, int l, int t, int r, int b, const std::string& text);
  void LayoutVertical(TCanvas* canvas, int l, int t, int w, int h, const std::string& text);
};

// Turns the canvas font to an escapement (tenths of a degree; -900 runs the
// text downwards), keeping face, height, bold, italic and underline.
void SetRotatedFont(TCanvas* canvas, int escapement);

}  // namespace quillo
