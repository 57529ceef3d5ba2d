// TBLine, kind "直线": a straight line along one diagonal of the box, which
// keeps to its end points when the box is dragged across itself.
#pragma once

#include "label/Baseunit.h"

namespace quillo {

class TBLine : public TBaseUnit {
 public:
  TBLine(const std::string& kindName, TCanvas* canvas, int left, int top, int right, int bottom);

  bool Direction = true;  // true: (Left, Top) to (Right, Bottom); false: (Left, Bottom) to (Right, Top)
  int LineWidth = 1;
  TColor LineColor = clBlack;
  int LineStyle = lsSolid;

  void Paint() override;
  void PrintTo(TCanvas* canvas, int dpiX, int dpiY, double leftMM, double topMM) override;
  bool SetFontColor(TColor color) override;
  bool SetLineWidth(int width) override;
  bool SetLineStyle(int style) override;
  void SetBounds(int l, int t, int r, int b) override;
  bool WriteUnit(TStream* stream) override;
  void ReadUnit(TStream* stream) override;
  bool ReadProperty(TStream* stream, const std::string& name, const std::string& value) override;
};

}  // namespace quillo
