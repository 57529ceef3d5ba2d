// TBShape, kind "形状": an ellipse, rounded rectangle or rectangle (outlined,
// or filled with the pen colour), or a horizontal or vertical line through the
// middle of the box, drawn with the object's own pen besides the border lines.
#pragma once

#include "label/Baseunit.h"

namespace quillo {

// Shape types.
enum : int {
  stEllipse = 1, stRoundRect = 2, stRectangle = 3,
  stFilledEllipse = 4, stFilledRoundRect = 5, stFilledRectangle = 6,
  stHorizontalLine = 10, stVerticalLine = 11,
};

class TBShape : public TBaseUnit {
 public:
  TBShape(const std::string& kindName, TCanvas* canvas, int left, int top, int right, int bottom, int shapeType);

  int ShapeType;
  int LineWidth = 1;
  TColor LineColor = clBlack;
  int LineStyle = lsSolid;

  void Paint() override;
  void PrintTo(TCanvas* canvas, int dpiX, int dpiY, double leftMM, double topMM) override;
  bool SetFontColor(TColor color) override;
  bool SetLineWidth(int width) override;
  bool SetLineStyle(int style) override;
  bool WriteUnit(TStream* stream) override;
  void ReadUnit(TStream* stream) override;
  bool ReadProperty(TStream* stream, const std::string& name, const std::string& value) override;

 private:
  // The figure in a device box (l, t, r, b) with corner ellipse rx x ry and
  // the middle lines at mx, my.
  void DrawFigure(TCanvas* c, int l, int t, int r, int b, int rx, int ry, int mx, int my);
};

// Floor of (a + b) / 2: the middle of a span, rounded down also below zero.
int HalfDown(int a, int b);

// The own pen of shapes and lines: style, width and colour setters shared by
// both kinds.
bool SetOwnPenStyle(TBaseUnit& u, int& lineStyle, int& lineWidth, int style);
bool SetOwnPenWidth(TBaseUnit& u, int lineStyle, int& lineWidth, int width);
// "LineWidth", "LineColor", "LineStyle" of the own pen; false for other names.
bool ReadOwnPen(const std::string& name, const std::string& value, int& width, TColor& color, int& style);
void WriteOwnPen(TBaseUnit& u, TStream* stream, int width, TColor color, int style);

}  // namespace quillo
