// The main window's artwork, drawn in code: tool-bar icons, the line-width
// images, the line-style pictures, the palette glyphs and the cursors of the
// twelve drawing tools.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include "platform/draw/canvas.h"

namespace quillo {

enum class TIconId {
  New, Open, Save, Cut, Copy, Paste, Undo, Redo, PageSet, Preview, Print, Exit,
  Front, Back, Bold, Italic, Underline, AlignLeft, AlignCenter, AlignRight, Stretch,
  Orient, Series, Bitmap, Grid, HideCaption, Lock, Field,
  // the drawing tools 0..12, in tool order
  Select, Text, Barcode, Picture, HLine, VLine, DLine, Ellipse, RoundRect, Rect,
  FillEllipse, FillRoundRect, FillRect,
};

QIcon ToolIcon(TIconId id);
// The icon of drawing tool n (0 select .. 12).
QIcon ToolIconOf(int tool);
// Image 24 + n of the image list: a line n pixels wide (n 1..6).
QIcon LineWidthIcon(int width);
// The picture of pen style 0..4 (solid, dash, dot, dash-dot, dash-dot-dot).
QPixmap LineStyleImage(int style);
// A 16 x 16 glyph filled with one colour.
QImage ColorGlyph(TColor color);
// The cursor of drawing tool n (1..12): a cross hair with the tool's sign.
QCursor ToolCursorShape(int tool);

}  // namespace quillo
