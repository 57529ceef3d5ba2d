/*
 * Shows a short text in three settings: Paint with the alias in brackets, PaintPlain with the real
 * value, and Print on paper. The last two ask ChooseText which text applies, and it turns to
 * PageText for page numbers. A negative number is marked by a red font instead of a minus sign,
 * which makes the order of font and text calls matter.
 */
#include "cells/Mlabel.h"

#include "common/numformat.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"

namespace quillo {

TMLabel::TMLabel(const std::string& kindName, TCanvas* canvas, int left, int top, int right, int bottom)
    : TBase_Frame(canvas, left, top, right, bottom) {
  UnitName = kindName;
  Caption = G("标签");
}

// The style must match exactly; any other gives an empty text. On page 2 of 5, "N/M" gives 2/5 and
// "PAGE/PAGES" gives 第 2 页 共 5 页.
std::string TMLabel::PageText() {
  const std::string style = GetFormulaItem("PAGE");
  const std::string n = IntToStr(PageNumber), m = IntToStr(PageCount);
  static const std::string kDi = G("第 "), kYe = G(" 页"), kGong = G("共 "), kYeGong = G(" 页 共 ");
  if (style == "PAGE") return kDi + n + kYe;
  if (style == "PAGES") return kGong + m + kYe;
  if (style == "PAGE/PAGES") return kDi + n + kYeGong + m + kYe;
  if (style == "N/M") return n + "/" + m;
  if (style == "N") return n;
  if (style == "M") return m;
  return {};
}

// The first matching case wins, so a label with both a PAGE and a LASTPAGE item prints its page
// text on every page.
bool TMLabel::ChooseText(TCanvas* canvas, bool forPrint, std::string& text) {
  if (Alias.empty()) {
    text = Caption;
    return true;
  }
  if (HasFormulaItem("PAGE")) {
    text = PageText();
    return true;
  }
  if (forPrint && HasFormulaItem("LASTPAGE") && PageNumber != PageCount) return false;
  if (!forPrint && Att == attNumber) {
    if (Format == "&") {
      text = FormatDiscount(Number);
    } else if (Format == "%") {
      text = FormatPercent(Number);
    } else if (Number >= 0) {
      text = FormatDecimal(Number, Dot);
    } else {
      // The sign is dropped and the colour carries it: -12.5 is formatted as 12.5 in red. The
      // caller must have applied the cell font already, or applying it later would undo the red.
      text = FormatDecimal(-Number, Dot);
      canvas->Font.Color = clRed;
    }
    return true;
  }
  text = DisplayText;
  return true;
}

void TMLabel::Paint() {
  if (Inactive || !Canvas) return;
  PaintBackground();
  ApplyFont(Canvas);
  const std::string text = Alias.empty() ? Caption : "[" + Alias + "]";
  DrawText(Left, Top, Right, Bottom, text, Stretch, Align);
  PaintHandles();
  PaintLines();
}

void TMLabel::PaintPlain() {
  if (!Canvas) return;
  PaintBackground();
  ApplyFont(Canvas);
  std::string text;
  // The result can be ignored, since only printing can return false.
  ChooseText(Canvas, false, text);
  DrawText(Left, Top, Right, Bottom, text, Stretch, Align);
  PaintLines();
}

void TMLabel::Print(TCanvas* canvas, int dpiX, int dpiY, bool colors) {
  if (NoPrint || !canvas) return;
  PrintColors = colors;
  PrintDpiX = dpiX;
  PrintDpiY = dpiY;
  PrintBackground(canvas);
  std::string text;
  if (ChooseText(canvas, true, text)) {
    ApplyFont(canvas, PrintColors);
    // ChooseText leaves numbers as DisplayText when printing, so the red form is made here, after
    // ApplyFont. Without colours DisplayText is kept, as red could not mark the sign.
    if (Att == attNumber && PrintColors && Number < 0) {
      text = FormatDecimal(-Number, Dot);
      canvas->Font.Color = clRed;
    }
    PrintText(canvas, Left, Top - PrintOffsetY, Right, Bottom - PrintOffsetY, text, Stretch, Align);
  }
  PrintLines(canvas);
}

// dx and dy are added before PrintText, in the same units as the box. PrintOffsetY and NoPrint
// play no part, and neither background nor lines are drawn.
void TMLabel::PrintAt(TCanvas* canvas, int dx, int dy, int dpiX, int dpiY, bool colors) {
  if (!canvas) return;
  PrintColors = colors;
  PrintDpiX = dpiX;
  PrintDpiY = dpiY;
  ApplyFont(canvas, PrintColors);
  const std::string& text = Alias.empty() ? Caption : DisplayText;
  PrintText(canvas, dx + Left, dy + Top, dx + Right, dy + Bottom, text, Stretch, Align);
}

}  // namespace quillo
