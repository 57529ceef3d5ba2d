/*
 * Draws a straight line along one diagonal of the object's box, on screen and in print, and keeps
 * it in the label record. Direction picks the diagonal, and drawing, resizing and the record all
 * go by that one flag, so no end points are stored apart from the box. The rules for pen width and
 * style come from helpers shared with the shapes.
 */
#include "label/Bline.h"

#include "common/namevalue.h"
#include "label/Bshape.h"

namespace quillo {

TBLine::TBLine(const std::string& kindName, TCanvas* canvas, int left, int top, int right, int bottom)
    : TBaseUnit(canvas, left, top, right, bottom) {
  UnitName = kindName;
}

void TBLine::Paint() {
  if (Deleted || !Canvas) return;
  PaintBackground();
  Canvas->Pen = {LineColor, LineWidth, PenStyleValue(LineStyle), TPenMode::pmCopy};
  Canvas->MoveTo(Left, Direction ? Top : Bottom);
  Canvas->LineTo(Right, Direction ? Bottom : Top);
  PaintSelection();
  PaintLines();
}

void TBLine::PrintTo(TCanvas* canvas, int dpiX, int dpiY, double leftMM, double topMM) {
  if (Deleted || !canvas) return;
  DpiX = dpiX;
  DpiY = dpiY;
  SetPrintOrigin(leftMM, topMM);
  PrintBackground(canvas);
  // Only a solid line has its width scaled for the printer; other styles print 1 wide.
  canvas->Pen = {LineColor, LineStyle != lsSolid ? 1 : ScaleX(LineWidth), PenStyleValue(LineStyle),
                 TPenMode::pmCopy};
  const int l = ScaleX(Left) + OriginX, t = ScaleY(Top) + OriginY;
  const int r = ScaleX(Right) + OriginX, b = ScaleY(Bottom) + OriginY;
  canvas->MoveTo(l, Direction ? t : b);
  canvas->LineTo(r, Direction ? b : t);
  PrintLines(canvas);
}

bool TBLine::SetFontColor(TColor color) {
  if (!Selected()) return false;
  LineColor = color;
  return true;
}

bool TBLine::SetLineWidth(int width) { return SetOwnPenWidth(*this, LineStyle, LineWidth, width); }
bool TBLine::SetLineStyle(int style) { return SetOwnPenStyle(*this, LineStyle, LineWidth, style); }

void TBLine::SetBounds(int l, int t, int r, int b) {
  // A box turned over in one direction moves the line to the other diagonal,
  // so it stays on the end point that did not move.
  if (r < l) Direction = !Direction;
  // Two turns cancel out: going from (0, 0, 10, 10) to (0, 0, -5, -5) flips Direction twice and
  // keeps the diagonal.
  if (b < t) Direction = !Direction;
  TBaseUnit::SetBounds(l, t, r, b);
}

bool TBLine::WriteUnit(TStream* stream) {
  if (!TBaseUnit::WriteUnit(stream)) return false;
  WriteOwnPen(*this, stream, LineWidth, LineColor, LineStyle);
  if (!Direction) WriteNameValue(stream, "blLine", "False");
  return true;
}

void TBLine::ReadUnit(TStream* stream) { ReadRecord(stream); }

bool TBLine::ReadProperty(TStream* stream, const std::string& name, const std::string& value) {
  if (name == "blLine") {
    // The presence of this line alone means false, its value is not looked at; WriteUnit therefore
    // writes it only for that case.
    Direction = false;
    return true;
  }
  if (ReadOwnPen(name, value, LineWidth, LineColor, LineStyle)) return true;
  return TBaseUnit::ReadProperty(stream, name, value);
}

}  // namespace quillo
