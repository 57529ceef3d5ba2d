/*
 * Paints small pictures with QPainter on transparent pixmaps and hands them out as icons, images
 * and cursors, so no image files are loaded. A request for an icon goes through one switch on the
 * icon's id, which draws on a 20 x 20 grid with a few shared shape helpers. The helpers change the
 * painter's pen and brush and do not restore them, so the order of calls within a case matters.
 * Drawing tools are addressed by number, which is turned into an id by its distance from Select,
 * and a tool's cursor reuses that same icon.
 */
#include "app/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

namespace quillo {

namespace {

// The side of an icon in pixels. The shapes in DrawIcon use literal coordinates fitted to 20, so
// changing this value alone would resize the canvas and not the drawings.
constexpr int kSize = 20;

// A new QPixmap has undefined contents. Without the fill, stray pixels would show wherever an icon
// draws nothing.
QPixmap Blank(int w = kSize, int h = kSize) {
  QPixmap pm(w, h);
  pm.fill(Qt::transparent);
  return pm;
}

// The text takes the painter's current pen colour. The size is set in pixels, not points, so the
// letter keeps its proportion to the 20-pixel box whatever the screen's DPI.
void Letter(QPainter& p, const QString& text, bool bold, bool italic, bool underline) {
  QFont f(QStringLiteral("Serif"));
  f.setPixelSize(15);
  f.setBold(bold);
  f.setItalic(italic);
  f.setUnderline(underline);
  p.setFont(f);
  p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, text);
}

// A sheet with its top right corner cut off by 4 pixels, outlined in the caller's pen. The white
// brush stays set afterwards, so a caller that wants an unfilled or coloured shape next must set
// the brush again.
void Page(QPainter& p, int x, int y, int w, int h) {
  p.setBrush(Qt::white);
  p.drawPolygon(QPolygon({QPoint(x, y), QPoint(x + w - 4, y), QPoint(x + w, y + 4), QPoint(x + w, y + h),
                          QPoint(x, y + h)}));
}

// The two directions mirror each other about x = 10: the tail starts at 16 or 4 and the tip lies
// at 2 or 18. On return the painter has no pen and a blue brush.
void Arrow(QPainter& p, bool left) {
  QPainterPath path;
  if (left) {
    path.moveTo(16, 14);
    path.cubicTo(16, 6, 8, 5, 5, 9);
  } else {
    path.moveTo(4, 14);
    path.cubicTo(4, 6, 12, 5, 15, 9);
  }
  // QPainter fills an open path as if it were closed, so the shaft needs an empty brush. The head
  // below is the reverse: filled, and without a pen, so that the 2-pixel outline does not enlarge
  // it.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0, 0, 160), 2));
  p.drawPath(path);
  p.setBrush(QColor(0, 0, 160));
  p.setPen(Qt::NoPen);
  if (left)
    p.drawPolygon(QPolygon({QPoint(2, 6), QPoint(9, 7), QPoint(4, 13)}));
  else
    p.drawPolygon(QPolygon({QPoint(18, 6), QPoint(11, 7), QPoint(16, 13)}));
}

// Even entries of the table are bars and odd ones are gaps, with one more blank pixel after each
// entry. With r.left() = 3, bars start at x = 3, 8 and 12 with widths 1, 1 and 3, then x reaches
// 16. Both callers' rectangles end the loop before a fourth bar.
void Bars(QPainter& p, const QRect& r) {
  static const int widths[] = {1, 2, 1, 1, 3, 1, 2, 1, 1, 2};
  int x = r.left();
  for (int i = 0; i < 10 && x < r.right(); ++i) {
    if (i % 2 == 0) p.fillRect(x, r.top(), widths[i], r.height(), Qt::black);
    x += widths[i] + 1;
  }
}

// align is 0 for left, 1 for centre, anything else for right. Lines alternate between 14 and 9
// long: centred they start at 10 - 7 = 3 and 10 - 4 = 6, right-aligned at 3 and 8 so that both end
// at 17. The five rows lie at y = 4 to 16.
void AlignLines(QPainter& p, int align) {
  p.setPen(QPen(Qt::black, 1));
  for (int i = 0; i < 5; ++i) {
    const int w = (i % 2 == 0) ? 14 : 9;
    const int x = align == 0 ? 3 : align == 1 ? 10 - w / 2 : 17 - w;
    p.drawLine(x, 4 + i * 3, x + w, 4 + i * 3);
  }
}

// A case starts with antialiasing on, a thin black pen and the new painter's empty brush, and sets
// whatever else it needs. An id without a case would leave the pixmap transparent.
void DrawIcon(QPainter& p, TIconId id) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(Qt::black, 1));
  switch (id) {
    case TIconId::New:
      Page(p, 4, 2, 12, 16);
      break;
    case TIconId::Open:
      p.setBrush(QColor(240, 200, 80));
      p.drawRect(2, 6, 15, 11);
      p.drawRect(2, 4, 6, 2);
      break;
    case TIconId::Save:
      p.setBrush(QColor(60, 80, 160));
      p.drawRect(2, 2, 16, 16);
      p.setBrush(Qt::white);
      p.drawRect(5, 3, 10, 6);
      p.setBrush(Qt::gray);
      p.drawRect(6, 12, 8, 6);
      break;
    case TIconId::Cut:
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPoint(6, 15), 3, 3);
      p.drawEllipse(QPoint(14, 15), 3, 3);
      p.drawLine(7, 12, 14, 2);
      p.drawLine(13, 12, 6, 2);
      break;
    case TIconId::Copy:
      Page(p, 2, 2, 10, 12);
      // Drawn second, so its white fill hides the part of the first sheet that it overlaps.
      Page(p, 8, 6, 10, 12);
      break;
    case TIconId::Paste:
      p.setBrush(QColor(180, 130, 60));
      p.drawRect(3, 3, 12, 15);
      Page(p, 8, 7, 9, 11);
      break;
    case TIconId::Undo:
      Arrow(p, true);
      break;
    case TIconId::Redo:
      Arrow(p, false);
      break;
    case TIconId::PageSet:
      Page(p, 3, 2, 14, 16);
      p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
      p.drawRect(6, 5, 8, 10);
      break;
    case TIconId::Preview:
      Page(p, 2, 2, 11, 14);
      // Page left a white brush behind; without this the lens would cover the sheet under it.
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(Qt::black, 2));
      p.drawEllipse(QPoint(12, 11), 4, 4);
      p.drawLine(15, 14, 18, 18);
      break;
    // Painted from back to front: the body starts at y = 9, where the upper sheet ends, and the
    // lower sheet is laid over the body from y = 13.
    case TIconId::Print:
      Page(p, 6, 2, 8, 7);
      p.setBrush(Qt::lightGray);
      p.drawRect(2, 9, 16, 7);
      Page(p, 6, 13, 8, 5);
      break;
    case TIconId::Exit:
      p.setBrush(QColor(220, 220, 220));
      p.drawRect(3, 2, 10, 16);
      p.setPen(QPen(QColor(200, 0, 0), 2));
      p.drawLine(9, 10, 18, 10);
      p.drawLine(15, 7, 18, 10);
      p.drawLine(15, 13, 18, 10);
      break;
    case TIconId::Front:
    case TIconId::Back: {
      const bool front = id == TIconId::Front;
      p.setBrush(front ? Qt::white : QColor(100, 140, 220));
      p.drawRect(2, 2, 10, 10);
      p.setBrush(front ? QColor(100, 140, 220) : Qt::white);
      p.drawRect(8, 8, 10, 10);
      if (!front) {
        p.setBrush(Qt::white);
        p.drawRect(2, 2, 10, 10);
      }
      break;
    }
    case TIconId::Bold:
      Letter(p, QStringLiteral("B"), true, false, false);
      break;
    case TIconId::Italic:
      Letter(p, QStringLiteral("I"), false, true, false);
      break;
    case TIconId::Underline:
      Letter(p, QStringLiteral("U"), false, false, true);
      break;
    case TIconId::AlignLeft:
      AlignLines(p, 0);
      break;
    case TIconId::AlignCenter:
      AlignLines(p, 1);
      break;
    case TIconId::AlignRight:
      AlignLines(p, 2);
      break;
    case TIconId::Stretch: {
      QFont f;
      f.setPixelSize(9);
      p.setFont(f);
      p.drawText(QRect(0, 0, kSize, 11), Qt::AlignCenter, QStringLiteral("A B"));
      p.drawLine(2, 15, 18, 15);
      p.drawLine(2, 15, 5, 12);
      p.drawLine(2, 15, 5, 18);
      p.drawLine(18, 15, 15, 12);
      p.drawLine(18, 15, 15, 18);
      break;
    }
    case TIconId::Orient: {
      QFont f;
      f.setPixelSize(8);
      f.setBold(true);
      p.setFont(f);
      p.drawText(QRect(2, 0, 10, 10), Qt::AlignCenter, QStringLiteral("A"));
      p.drawText(QRect(2, 9, 10, 10), Qt::AlignCenter, QStringLiteral("B"));
      p.drawLine(15, 3, 15, 17);
      p.drawLine(15, 17, 12, 14);
      p.drawLine(15, 17, 18, 14);
      break;
    }
    case TIconId::Series: {
      QFont f;
      f.setPixelSize(10);
      f.setBold(true);
      p.setFont(f);
      p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, QStringLiteral("123"));
      break;
    }
    case TIconId::Bitmap:
    case TIconId::Picture:
      p.setBrush(QColor(170, 210, 255));
      p.drawRect(2, 3, 16, 14);
      p.setBrush(QColor(60, 150, 60));
      p.drawPolygon(QPolygon({QPoint(3, 16), QPoint(8, 9), QPoint(12, 13), QPoint(14, 11), QPoint(17, 16)}));
      p.setBrush(QColor(250, 200, 0));
      p.drawEllipse(QPoint(13, 7), 2, 2);
      break;
    case TIconId::Grid:
      p.setPen(QPen(QColor(0, 128, 128), 1));
      // Lines fall at 2, 6, 10, 14 and 18, so the last one closes the grid at its right and bottom
      // edges.
      for (int i = 2; i <= 18; i += 4) {
        p.drawLine(i, 2, i, 18);
        p.drawLine(2, i, 18, i);
      }
      break;
    case TIconId::HideCaption:
      Bars(p, QRect(3, 2, 14, 11));
      p.setPen(QPen(QColor(200, 0, 0), 2));
      p.drawLine(3, 16, 17, 16);
      break;
    case TIconId::Lock:
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(Qt::black, 2));
      // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so this
      // is the upper half of the ellipse. Its ends reach y = 7, just above the body.
      p.drawArc(6, 2, 8, 10, 0, 180 * 16);
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(QColor(220, 170, 40));
      p.drawRect(4, 8, 12, 10);
      break;
    case TIconId::Field:
      Letter(p, QStringLiteral("..."), true, false, false);
      break;
    case TIconId::Select:
      p.setBrush(Qt::white);
      p.drawPolygon(QPolygon({QPoint(5, 2), QPoint(5, 17), QPoint(9, 13), QPoint(12, 19), QPoint(14, 18),
                              QPoint(11, 12), QPoint(16, 12)}));
      break;
    case TIconId::Text:
      Letter(p, QStringLiteral("A"), true, false, false);
      break;
    case TIconId::Barcode:
      Bars(p, QRect(3, 3, 15, 14));
      break;
    case TIconId::HLine:
      p.setPen(QPen(Qt::black, 2));
      p.drawLine(2, 10, 18, 10);
      break;
    case TIconId::VLine:
      p.setPen(QPen(Qt::black, 2));
      p.drawLine(10, 2, 10, 18);
      break;
    case TIconId::DLine:
      p.setPen(QPen(Qt::black, 2));
      p.drawLine(3, 17, 17, 3);
      break;
    case TIconId::Ellipse:
    case TIconId::FillEllipse:
      // The outline and filled tools share their geometry and differ in the brush alone; an empty
      // brush keeps the inside transparent. The two cases below work the same way.
      p.setBrush(id == TIconId::FillEllipse ? QBrush(QColor(40, 40, 40)) : QBrush(Qt::NoBrush));
      p.drawEllipse(2, 4, 16, 12);
      break;
    case TIconId::RoundRect:
    case TIconId::FillRoundRect:
      p.setBrush(id == TIconId::FillRoundRect ? QBrush(QColor(40, 40, 40)) : QBrush(Qt::NoBrush));
      p.drawRoundedRect(2, 4, 16, 12, 4, 4);
      break;
    case TIconId::Rect:
    case TIconId::FillRect:
      // A 1-pixel line on whole coordinates would be smeared over two pixel rows by antialiasing;
      // switching it off keeps the straight edges sharp.
      p.setRenderHint(QPainter::Antialiasing, false);
      p.setBrush(id == TIconId::FillRect ? QBrush(QColor(40, 40, 40)) : QBrush(Qt::NoBrush));
      p.drawRect(2, 4, 16, 12);
      break;
  }
}

}  // namespace

QIcon ToolIcon(TIconId id) {
  QPixmap pm = Blank();
  QPainter p(&pm);
  DrawIcon(p, id);
  // Painting is finished before the pixmap is copied into the icon, as a pixmap should not be
  // copied while a painter is active on it.
  p.end();
  return QIcon(pm);
}

// Relies on the thirteen enumerators from Select onward being consecutive and in tool order: tool
// 3 gives Picture and tool 9 gives Rect. Inserting or reordering ids there shifts the icons of the
// tools. A number outside 0 to 12 gets the Select icon.
QIcon ToolIconOf(int tool) {
  if (tool < 0 || tool > 12) tool = 0;
  return ToolIcon(static_cast<TIconId>(static_cast<int>(TIconId::Select) + tool));
}

QIcon LineWidthIcon(int width) {
  QPixmap pm = Blank();
  QPainter p(&pm);
  // Integer division keeps the bar centred about row 10: width 1 fills row 10, width 3 rows 9 to
  // 11, width 6 rows 7 to 12.
  p.fillRect(2, 10 - width / 2, 16, width, Qt::black);
  p.end();
  return QIcon(pm);
}

// The order of the table defines the style numbers, and TForm1::FillLineStyles adds the pictures
// in that order, so a list index equals its style. A number outside the table draws a solid line.
QPixmap LineStyleImage(int style) {
  static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                        Qt::DashDotDotLine};
  QPixmap pm = Blank(60, 12);
  QPainter p(&pm);
  p.setPen(QPen(Qt::black, 1, styles[(style >= 0 && style < 5) ? style : 0]));
  p.drawLine(0, 6, 59, 6);
  p.end();
  return pm;
}

QImage ColorGlyph(TColor color) {
  QImage img(16, 16, QImage::Format_RGB32);
  img.fill(QColor(ColorR(color), ColorG(color), ColorB(color)));
  return img;
}

// TForm1::FormCreate registers the results for tools 1 to 12 under cursor numbers 20 to 31, the
// values held in ToolCursors.
QCursor ToolCursorShape(int tool) {
  QPixmap pm = Blank(32, 32);
  QPainter p(&pm);
  // A cross hair with a white outline, the tool's icon beside it.
  p.setPen(QPen(Qt::white, 3));
  p.drawLine(8, 0, 8, 16);
  p.drawLine(0, 8, 16, 8);
  // The 1-pixel black lines run over the 3-pixel white ones, leaving a white rim on either side
  // that keeps the cross visible on dark and light backgrounds.
  p.setPen(QPen(Qt::black, 1));
  p.drawLine(8, 0, 8, 16);
  p.drawLine(0, 8, 16, 8);
  ToolIconOf(tool).paint(&p, QRect(12, 12, 20, 20));
  p.end();
  // The hot spot is the point where the two lines cross, so a click lands at the centre of the
  // cross and not at the icon, which fills the canvas from 12 to its edge at 32.
  return QCursor(pm, 8, 8);
}

}  // namespace quillo
