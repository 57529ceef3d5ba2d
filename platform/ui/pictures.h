// The programs' artwork, drawn in code over QPainter: the main window's
// tool-bar icons, line-width images, line-style pictures, palette glyphs and
// drawing-tool cursors; the help window's tree images and glyphs; the
// preview's close glyph; the print dialog's colour key and effect pages; the
// uninstaller's picture. Besides: our bitmaps as Qt pictures and icons, a
// bitmap painted on a widget, the owner-drawn picture combo box, and icon
// files written at a size. The windows above platform/ paint through these.
#pragma once

#include <QComboBox>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <string>

#include "platform/draw/canvas.h"

class QPainter;
class QWidget;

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
TBitmap ColorGlyph(TColor color);
// The cursor of drawing tool n (1..12): a cross hair with the tool's sign.
QCursor ToolCursorShape(int tool);

// The help window's tree images: 0 closed book, 1 open book, 2 page.
QPixmap HelpTreeImage(int image);
// The glyphs of the help window's tool buttons.
enum class THelpGlyph { Hide, Back, Forward, Close, Show };
QIcon HelpGlyphIcon(THelpGlyph kind);
// The preview's close button: a dark cross on a transparent face.
QIcon CloseGlyph();
// The print dialog's colour key: cyan, magenta, yellow and black squares from
// top to bottom.
QPixmap ColourKey();
// A page with a capital E: black on white or white on black (negative), and
// the E mirrored or not.
QPixmap EffectIcon(bool negative, bool mirror);
// The uninstaller's picture: a program box taken off its shelf.
QPixmap RemovalPicture();

// A bitmap as a Qt picture and as an icon.
QPixmap PixmapOf(const TBitmap& picture);
QIcon IconOf(const TBitmap& picture);
// Paints picture at the top left of widget (from its paint event); with
// transparent, the colour of the picture's bottom-left pixel shows through.
void PaintPicture(QWidget& widget, const TBitmap& picture, bool transparent);
// Writes icon at size x size pixels as an image file of format ("ICO", "PNG"):
// with exact, scaled to that size (an icon drawn smaller is not enlarged by
// itself); false when it cannot be written.
bool SaveIcon(const QIcon& icon, int size, const std::string& utf8Path, const char* format, bool exact);

// An owner-drawn combo box whose items each carry a picture (item data, a
// QPixmap), which is all that is drawn of them: in the list and in the closed
// box, two pixels in from the left on the base colour (highlight when chosen).
class TPictureComboBox : public QComboBox {
 public:
  // Each item is itemWidth x itemHeight pixels in the list.
  TPictureComboBox(int itemWidth, int itemHeight, QWidget* parent = nullptr);
  // Paints item index into rect on the painter's brush.
  void DrawItem(int index, const QRect& rect, QPainter& painter) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace quillo
