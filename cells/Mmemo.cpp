/*
 * Draws a longer text as a wrapped paragraph. Paint, PaintPlain and Print differ in the text and
 * coordinates they pass, and all end in Paragraph, which uses the font that ApplyFont has just put
 * on the canvas.
 */
#include "cells/Mmemo.h"

#include "platform/base/text.h"

namespace quillo {

TMMemo::TMMemo(const std::string& kindName, TCanvas* canvas, int left, int top, int right, int bottom)
    : TBase_Frame(canvas, left, top, right, bottom) {
  UnitName = kindName;
  Caption = G("段落（比较大的字符串）");
}

void TMMemo::Paragraph(TCanvas* canvas, TRect box, const std::string& text) {
  // Word break is the only flag given; left and top alignment are the defaults when no other is
  // set.
  canvas->DrawText(text, box, DT_WORDBREAK);
}

void TMMemo::Paint() {
  if (Inactive || !Canvas) return;
  PaintBackground();
  ApplyFont(Canvas);
  Paragraph(Canvas, {Left + IndentW, Top + IndentH, Right - IndentW, Bottom - IndentH},
            Alias.empty() ? Caption : "[" + Alias + "]");
  PaintHandles();
  PaintLines();
}

void TMMemo::PaintPlain() {
  if (!Canvas) return;
  PaintBackground();
  ApplyFont(Canvas);
  Paragraph(Canvas, {Left + IndentW, Top + IndentH, Right - IndentW, Bottom - IndentH},
            Alias.empty() ? Caption : DisplayText);
  PaintLines();
}

void TMMemo::Print(TCanvas* canvas, int dpiX, int dpiY, bool colors) {
  if (NoPrint || !canvas) return;
  PrintColors = colors;
  PrintDpiX = dpiX;
  PrintDpiY = dpiY;
  PrintBackground(canvas);
  ApplyFont(canvas, PrintColors);
  // Indents and page offset are taken off in cell units before scaling, so the margins grow with
  // the printer resolution.
  Paragraph(canvas,
            {ScaleX(Left + IndentW), ScaleY(Top + IndentH - PrintOffsetY), ScaleX(Right - IndentW),
             ScaleY(Bottom - IndentH - PrintOffsetY)},
            Alias.empty() ? Caption : DisplayText);
  PrintLines(canvas);
}

}  // namespace quillo
