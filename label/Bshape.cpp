/*
 * Draws one of several figures, chosen by a type number, in the object's box, and holds the pen
 * helpers that line objects use too. Paint and PrintTo set the pen, work out the geometry in their
 * canvas's pixels and hand it to DrawFigure, which draws for both. The helpers change the caller's
 * own fields through references, so an object keeps its pen itself while the rules for it stay in
 * one place.
 */
#include "label/Bshape.h"

#include "common/namevalue.h"
#include "platform/base/numtext.h"

namespace quillo {

// Half the sum, rounded down below zero too, where plain division would round towards zero: a sum
// of 3 gives 1, and -3 gives -2. Adding in long long keeps two large coordinates from overflowing.
int HalfDown(int a, int b) {
  const long long s = static_cast<long long>(a) + b;
  return static_cast<int>(s >= 0 ? s / 2 : -((-s + 1) / 2));
}

bool SetOwnPenStyle(TBaseUnit& u, int& lineStyle, int& lineWidth, int style) {
  if (!u.Selected()) return false;
  lineStyle = TBaseUnit::PenStyleOf(style);
  // Going back to solid later leaves the width at 1; the earlier width is not restored.
  if (lineStyle != lsSolid) lineWidth = 1;
  return true;
}

bool SetOwnPenWidth(TBaseUnit& u, int lineStyle, int& lineWidth, int width) {
  if (!u.Selected()) return false;
  // With a non-solid style the requested width is dropped for 1, and the result is still true.
  lineWidth = lineStyle != lsSolid ? 1 : width;
  return true;
}

bool ReadOwnPen(const std::string& name, const std::string& value, int& width, TColor& color, int& style) {
  if (name == "LineWidth") {
    width = ReadStoredLineWidth(value);
    return true;
  }
  if (name == "LineColor") {
    color = ColorOfText(value);
    return true;
  }
  if (name == "LineStyle") {
    style = TBaseUnit::LineStyleOf(value);
    return true;
  }
  // False tells the caller that this is no pen property, so it passes the name on to the base
  // record.
  return false;
}

void WriteOwnPen(TBaseUnit& u, TStream* s, int width, TColor color, int style) {
  WriteNameValue(s, "LineColor", ColorText(color));
  WriteNameValue(s, "LineWidth", IntToStr(width));
  WriteNameValue(s, "LineStyle", u.LineStyleName(style));
}

TBShape::TBShape(const std::string& kindName, TCanvas* canvas, int left, int top, int right, int bottom,
                 int shapeType)
    : TBaseUnit(canvas, left, top, right, bottom), ShapeType(shapeType) {
  UnitName = kindName;
}

void TBShape::DrawFigure(TCanvas* c, int l, int t, int r, int b, int rx, int ry, int mx, int my) {
  switch (ShapeType) {
    case stEllipse:
    case stRoundRect:
    case stRectangle:
      // The inside stays unpainted, so the background drawn before the figure shows through.
      c->Brush.Style = TBrushStyle::bsClear;
      break;
    case stFilledEllipse:
    case stFilledRoundRect:
    case stFilledRectangle:
      c->Brush = {LineColor, TBrushStyle::bsSolid};
      break;
    default:
      break;
  }
  switch (ShapeType) {
    case stEllipse:
    case stFilledEllipse:
      c->Ellipse(l, t, r, b);
      break;
    case stRoundRect:
    case stFilledRoundRect:
      c->RoundRect(l, t, r, b, rx, ry);
      break;
    case stRectangle:
    case stFilledRectangle:
      c->Rectangle(l, t, r, b);
      break;
    case stHorizontalLine:
      c->MoveTo(l, my);
      c->LineTo(r, my);
      break;
    case stVerticalLine:
      c->MoveTo(mx, t);
      c->LineTo(mx, b);
      break;
    default:
      break;  // an unknown type shows only background and border lines
  }
}

void TBShape::Paint() {
  if (Deleted || !Canvas) return;
  PaintBackground();
  Canvas->Pen = {LineColor, LineWidth, PenStyleValue(LineStyle), TPenMode::pmCopy};
  DrawFigure(Canvas, Left, Top, Right, Bottom, Width / 4, Height / 4, HalfDown(Left, Right), HalfDown(Top, Bottom));
  PaintSelection();
  PaintLines();
}

void TBShape::PrintTo(TCanvas* canvas, int dpiX, int dpiY, double leftMM, double topMM) {
  if (Deleted || !canvas) return;
  DpiX = dpiX;
  DpiY = dpiY;
  SetPrintOrigin(leftMM, topMM);
  PrintBackground(canvas);
  canvas->Pen = {LineColor, LineStyle != lsSolid ? 1 : ScaleX(LineWidth), PenStyleValue(LineStyle),
                 TPenMode::pmCopy};
  // Corner sizes and midpoints are rounded in screen pixels before scaling, as in Paint: a Width
  // of 10 gives a corner of 2, which is then scaled. The origin is added to positions but not to
  // corner sizes, which are lengths.
  DrawFigure(canvas, ScaleX(Left) + OriginX, ScaleY(Top) + OriginY, ScaleX(Right) + OriginX,
             ScaleY(Bottom) + OriginY, ScaleX(Width / 4), ScaleY(Height / 4),
             ScaleX(HalfDown(Left, Right)) + OriginX, ScaleY(HalfDown(Top, Bottom)) + OriginY);
  PrintLines(canvas);
}

bool TBShape::SetFontColor(TColor color) {
  if (!Selected()) return false;
  LineColor = color;
  return true;
}

bool TBShape::SetLineWidth(int width) { return SetOwnPenWidth(*this, LineStyle, LineWidth, width); }
bool TBShape::SetLineStyle(int style) { return SetOwnPenStyle(*this, LineStyle, LineWidth, style); }

bool TBShape::WriteUnit(TStream* stream) {
  if (!TBaseUnit::WriteUnit(stream)) return false;
  WriteNameValue(stream, "Shape", IntToStr(ShapeType));
  WriteOwnPen(*this, stream, LineWidth, LineColor, LineStyle);
  return true;
}

void TBShape::ReadUnit(TStream* stream) { ReadRecord(stream); }

bool TBShape::ReadProperty(TStream* stream, const std::string& name, const std::string& value) {
  if (name == "Shape") {
    // A number outside the known types is kept and written back, though DrawFigure draws no figure
    // for it.
    ShapeType = ReadLeadingInt(value);
    return true;
  }
  if (ReadOwnPen(name, value, LineWidth, LineColor, LineStyle)) return true;
  return TBaseUnit::ReadProperty(stream, name, value);
}

}  // namespace quillo
