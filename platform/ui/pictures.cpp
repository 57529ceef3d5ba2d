/*
 * Draws icons, cursors and small pictures with QPainter at run time, and puts TBitmap pictures
 * onto widgets, icons and pixmaps. A toolbar icon starts as a transparent pixmap, goes through the
 * switch in DrawIcon and comes back as a QIcon; the tool cursor reuses that path for the icon
 * beside its cross hair. SaveIcon builds ICO files byte by byte and leaves other formats to Qt.
 * The picture combo box paints its list rows and its closed field with the same DrawItem, which
 * takes the background from the brush already set on the painter.
 */
#include "platform/ui/pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QWidget>

#include "platform/base/stream.h"
#include "platform/draw/qtcanvas.h"

namespace quillo {

namespace {

// The shapes below use literal coordinates for a 20-pixel square, so a change here alone would
// resize the pixmap and the text boxes but not the drawings.
constexpr int kSize = 20;

QPixmap Blank(int w = kSize, int h = kSize) {
  QPixmap pm(w, h);
  // A new QPixmap has undefined contents, so it must be filled before anything is painted on it.
  pm.fill(Qt::transparent);
  return pm;
}

void Letter(QPainter& p, const QString& text, bool bold, bool italic, bool underline) {
  QFont f(QStringLiteral("Serif"));
  // A size in pixels, not points, keeps the letter in proportion to the fixed square whatever the
  // screen's resolution.
  f.setPixelSize(15);
  f.setBold(bold);
  f.setItalic(italic);
  f.setUnderline(underline);
  p.setFont(f);
  p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, text);
}

// A white sheet with its top right corner cut off by 4 pixels, outlined with the caller's pen.
// Page(p, 4, 2, 12, 16) cuts from (12, 2) to (16, 6). The white brush stays set afterwards.
void Page(QPainter& p, int x, int y, int w, int h) {
  p.setBrush(Qt::white);
  p.drawPolygon(QPolygon({QPoint(x, y), QPoint(x + w - 4, y), QPoint(x + w, y + 4), QPoint(x + w, y + h),
                          QPoint(x, y + h)}));
}

// The two directions mirror each other about x = 10: an x of 16 on one side is 4 on the other, so
// a change to one needs the matching change to the other.
void Arrow(QPainter& p, bool left) {
  QPainterPath path;
  if (left) {
    path.moveTo(16, 14);
    path.cubicTo(16, 6, 8, 5, 5, 9);
  } else {
    path.moveTo(4, 14);
    path.cubicTo(4, 6, 12, 5, 15, 9);
  }
  // drawPath also fills with the current brush, so the brush is off for the open curve; the head
  // then swaps the two, a brush and no pen, to keep its exact corners.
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

// Even entries of the table are bars and odd ones are gaps, with one more pixel after each entry.
// From a left edge of 3 the bars start at 3, 8 and 12. Only the start of an entry is tested
// against the right edge; a bar is not cut there.
void Bars(QPainter& p, const QRect& r) {
  static const int widths[] = {1, 2, 1, 1, 3, 1, 2, 1, 1, 2};
  int x = r.left();
  for (int i = 0; i < 10 && x < r.right(); ++i) {
    if (i % 2 == 0) p.fillRect(x, r.top(), widths[i], r.height(), Qt::black);
    x += widths[i] + 1;
  }
}

// Five lines, long and short in turn, with align 0 for left, 1 for centre and anything else for
// right. The long ones start at x = 3 in all three cases; the short ones, 9 wide, start at 3, 6 or
// 8, and they alone show the alignment.
void AlignLines(QPainter& p, int align) {
  p.setPen(QPen(Qt::black, 1));
  for (int i = 0; i < 5; ++i) {
    const int w = (i % 2 == 0) ? 14 : 9;
    const int x = align == 0 ? 3 : align == 1 ? 10 - w / 2 : 17 - w;
    p.drawLine(x, 4 + i * 3, x + w, 4 + i * 3);
  }
}

// Each case starts from a thin black pen and a new painter's empty brush, and may leave both
// changed, since the painter serves one icon only. Within a case, later shapes cover earlier ones.
// An id without a case leaves the picture transparent.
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
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(Qt::black, 2));
      p.drawEllipse(QPoint(12, 11), 4, 4);
      p.drawLine(15, 14, 18, 18);
      break;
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
      // Lines at 2, 6, 10, 14 and 18 in both directions, so the last ones close the grid.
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
      // Angles are in sixteenths of a degree, counter-clockwise from three o'clock, so this is the
      // upper half of the ellipse; its ends stop at y = 7, just above the body drawn next.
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
      // Both arms are wrapped in QBrush because a colour and a brush style have no common type for
      // the conditional operator.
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
      // With antialiasing, a one-pixel edge on whole coordinates would be spread over two rows of
      // pixels; switching it off keeps the straight sides sharp.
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
  p.end();
  return QIcon(pm);
}

// The tool number is an offset from TIconId::Select, so the thirteen ids from Select onward must
// stay in the order of the tool numbers. A number outside 0 to 12 gets the Select icon.
QIcon ToolIconOf(int tool) {
  if (tool < 0 || tool > 12) tool = 0;
  return ToolIcon(static_cast<TIconId>(static_cast<int>(TIconId::Select) + tool));
}

QIcon LineWidthIcon(int width) {
  QPixmap pm = Blank();
  QPainter p(&pm);
  // Centres the bar on row 10 with integer halving: width 3 fills rows 9 to 11, width 4 fills rows
  // 8 to 11.
  p.fillRect(2, 10 - width / 2, 16, width, Qt::black);
  p.end();
  return QIcon(pm);
}

QPixmap LineStyleImage(int style) {
  static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                        Qt::DashDotDotLine};
  QPixmap pm = Blank(60, 12);
  QPainter p(&pm);
  // The style is an index into the table above; a number outside 0 to 4 falls back to the solid
  // line.
  p.setPen(QPen(Qt::black, 1, styles[(style >= 0 && style < 5) ? style : 0]));
  p.drawLine(0, 6, 59, 6);
  p.end();
  return pm;
}

TBitmap ColorGlyph(TColor color) { return TBitmap(16, 16, color); }

QCursor ToolCursorShape(int tool) {
  QPixmap pm = Blank(32, 32);
  QPainter p(&pm);
  // A cross hair with a white outline, the tool's icon beside it.
  p.setPen(QPen(Qt::white, 3));
  // The wide white lines go first, so the thin black ones over them keep a white pixel on either
  // side and the cross shows on dark and light ground alike.
  p.drawLine(8, 0, 8, 16);
  p.drawLine(0, 8, 16, 8);
  p.setPen(QPen(Qt::black, 1));
  p.drawLine(8, 0, 8, 16);
  p.drawLine(0, 8, 16, 8);
  // The icon takes the lower right 20 pixels of the 32, clear of the point where the lines cross.
  ToolIconOf(tool).paint(&p, QRect(12, 12, 20, 20));
  p.end();
  // The hot spot is the crossing point of the two lines and has to move with them.
  return QCursor(pm, 8, 8);
}

// ---- the help window

namespace {

QPixmap Blank16() {
  QPixmap p(16, 16);
  p.fill(Qt::transparent);
  return p;
}

QPixmap ClosedBook() {
  QPixmap p = Blank16();
  QPainter g(&p);
  g.setPen(QColor(0, 0, 96));
  g.setBrush(QColor(48, 72, 176));
  // An outlined drawRect covers one pixel more than its size each way, here columns 3 to 13 and
  // rows 1 to 14; the fills below stay inside that outline.
  g.drawRect(3, 1, 10, 13);
  g.fillRect(4, 2, 2, 12, QColor(24, 40, 120));    // spine
  g.fillRect(7, 4, 5, 2, QColor(230, 230, 230));   // label
  return p;
}

// The right page is the left one mirrored, with each pair of x values adding up to 15 (0 and 15, 7
// and 8), which leaves the fold in the middle.
QPixmap OpenBook() {
  QPixmap p = Blank16();
  QPainter g(&p);
  g.setPen(QColor(0, 0, 96));
  g.setBrush(Qt::white);
  g.drawPolygon(QPolygon({QPoint(0, 3), QPoint(7, 4), QPoint(7, 14), QPoint(0, 13)}));
  g.drawPolygon(QPolygon({QPoint(15, 3), QPoint(8, 4), QPoint(8, 14), QPoint(15, 13)}));
  g.setPen(QColor(128, 128, 160));
  // Rows 6, 8 and 10, each sloping down one pixel towards the fold as the top edges of the pages
  // do.
  for (int y = 6; y <= 11; y += 2) {
    g.drawLine(2, y, 5, y + 1);
    g.drawLine(10, y + 1, 13, y);
  }
  return p;
}

QPixmap PageImage() {
  QPixmap p = Blank16();
  QPainter g(&p);
  g.setPen(QColor(64, 64, 64));
  g.setBrush(Qt::white);
  g.drawPolygon(QPolygon({QPoint(3, 0), QPoint(10, 0), QPoint(13, 3), QPoint(13, 15), QPoint(3, 15)}));
  // These two lines close the triangle at the cut corner, so it looks like a folded page.
  g.drawLine(10, 0, 10, 3);
  g.drawLine(10, 3, 13, 3);
  g.setPen(QColor(0, 0, 160));
  for (int y = 6; y <= 12; y += 2) g.drawLine(5, y, 11, y);
  return p;
}

}  // namespace

// Image 0 is the closed book and 1 the open one; any other number gives the page.
QPixmap HelpTreeImage(int image) {
  switch (image) {
    case 0: return ClosedBook();
    case 1: return OpenBook();
    default: return PageImage();
  }
}

QIcon HelpGlyphIcon(THelpGlyph kind) {
  QPixmap p = Blank16();
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing, false);
  const QColor ink(0, 0, 128);
  // x0 is the left edge of an arrow 12 pixels wide, symmetrical about row 8. The two directions
  // swap x0 and x0 + 12, so both fill the same box.
  auto arrow = [&](bool left, int x0) {
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0, 128, 0));
    if (left)
      g.drawPolygon(QPolygon({QPoint(x0, 8), QPoint(x0 + 6, 2), QPoint(x0 + 6, 5), QPoint(x0 + 12, 5),
                              QPoint(x0 + 12, 11), QPoint(x0 + 6, 11), QPoint(x0 + 6, 14)}));
    else
      g.drawPolygon(QPolygon({QPoint(x0 + 12, 8), QPoint(x0 + 6, 2), QPoint(x0 + 6, 5), QPoint(x0, 5),
                              QPoint(x0, 11), QPoint(x0 + 6, 11), QPoint(x0 + 6, 14)}));
  };
  // A small window with a title bar and a divider at x = 7. With contents, the left part is tinted
  // first and the divider drawn after it. The pen is left as ink, so callers set their own before
  // drawing a mark on top.
  auto pane = [&](bool withContents) {
    g.setPen(ink);
    g.setBrush(Qt::white);
    g.drawRect(1, 1, 14, 13);
    g.fillRect(2, 2, 13, 2, ink);
    if (withContents) g.fillRect(2, 4, 5, 10, QColor(200, 200, 230));
    g.drawLine(7, 4, 7, 14);
  };
  switch (kind) {
    case THelpGlyph::Back: arrow(true, 2); break;
    case THelpGlyph::Forward: arrow(false, 2); break;
    case THelpGlyph::Hide:
      pane(true);
      g.setPen(QPen(QColor(192, 0, 0), 2));
      g.drawLine(9, 7, 13, 11);
      g.drawLine(13, 7, 9, 11);
      break;
    case THelpGlyph::Show:
      pane(true);
      g.setPen(QPen(QColor(0, 128, 0), 2));
      g.drawLine(9, 9, 11, 11);
      g.drawLine(11, 11, 14, 6);
      break;
    case THelpGlyph::Close:
      g.setPen(QPen(QColor(192, 0, 0), 3));
      g.drawLine(3, 3, 12, 12);
      g.drawLine(12, 3, 3, 12);
      break;
  }
  return QIcon(p);
}

// ---- the preview, the print dialog, the uninstaller

QIcon CloseGlyph() {
  QPixmap pm(20, 20);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // A wide pen with round caps reaches past the end points, so the strokes stop at 5 and 15 to
  // stay within the 20 pixels.
  p.setPen(QPen(QColor(128, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(5, 5, 15, 15);
  p.drawLine(15, 5, 5, 15);
  p.end();
  return QIcon(pm);
}

QPixmap ColourKey() {
  QPixmap pm(20, 70);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  const QColor colours[] = {Qt::cyan, Qt::magenta, Qt::yellow, Qt::black};
  // Swatches are 16 high at steps of 18, which leaves gaps of 2; the last one starts at 54 and
  // ends exactly at the pixmap's height of 70.
  for (int i = 0; i < 4; ++i) {
    p.fillRect(0, i * 18, 20, 16, colours[i]);
    p.setPen(Qt::darkGray);
    // One less than the swatch each way, as the outline adds a pixel; the border then lies on the
    // swatch's own edge.
    p.drawRect(0, i * 18, 19, 15);
  }
  return pm;
}

QPixmap EffectIcon(bool negative, bool mirror) {
  QPixmap pm(24, 30);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  const QColor page = negative ? Qt::black : Qt::white, ink = negative ? Qt::white : Qt::black;
  p.fillRect(1, 1, 22, 28, page);
  p.setPen(Qt::darkGray);
  p.drawRect(0, 0, 23, 29);
  // Turns x into 24 - x for what follows, so the stem from 7 to 10 lands at 14 to 17. The
  // translation must come before the scaling: the other way round, everything would fall left of
  // the pixmap. The page and its frame are already drawn and look the same either way.
  if (mirror) {
    p.translate(24, 0);
    p.scale(-1, 1);
  }
  p.fillRect(7, 6, 3, 18, ink);   // stem
  p.fillRect(7, 6, 10, 3, ink);   // top arm
  p.fillRect(7, 13, 8, 3, ink);   // middle arm
  p.fillRect(7, 21, 10, 3, ink);  // bottom arm
  return pm;
}

// Painted from back to front; the red cross goes last so that it lies over the dark bar.
QPixmap RemovalPicture() {
  QPixmap picture(80, 100);
  picture.fill(Qt::lightGray);
  QPainter p(&picture);
  p.setPen(Qt::black);
  p.setBrush(Qt::darkBlue);
  p.drawRect(14, 16, 50, 38);
  p.setBrush(Qt::cyan);
  p.drawRect(20, 22, 38, 26);
  p.setBrush(Qt::darkGray);
  p.drawRect(8, 70, 64, 10);
  p.setPen(QPen(Qt::red, 5));
  p.drawLine(24, 58, 56, 90);
  p.drawLine(56, 58, 24, 90);
  return picture;
}

// ---- our bitmaps on widgets

QPixmap PixmapOf(const TBitmap& picture) { return QPixmap::fromImage(ImageOf(picture)); }

QIcon IconOf(const TBitmap& picture) { return QIcon(PixmapOf(picture)); }

// Call this from the widget's own paint event, the only time Qt lets a painter work on a widget.
void PaintPicture(QWidget& widget, const TBitmap& picture, bool transparent) {
  QPainter p(&widget);
  const QImage& image = ImageOf(picture);
  if (!transparent) {
    p.drawImage(0, 0, image);
    return;
  }
  QImage masked = image.convertToFormat(QImage::Format_ARGB32);
  // The bottom left pixel names the transparent colour. Alpha is forced to full here and in the
  // comparison below, so only red, green and blue decide: 0x00FF00FF and 0xFFFF00FF count as the
  // same colour.
  const QRgb key = masked.pixel(0, masked.height() - 1) | 0xFF000000u;
  for (int y = 0; y < masked.height(); ++y) {
    // scanLine detaches the image from any data it shares, so clearing pixels here does not change
    // the caller's picture.
    auto* row = reinterpret_cast<QRgb*>(masked.scanLine(y));
    for (int x = 0; x < masked.width(); ++x) {
      if ((row[x] | 0xFF000000u) == key) row[x] = 0;
    }
  }
  p.drawImage(0, 0, masked);
}

namespace {

// An icon file of one 32-bit image (at most 256 x 256): the directory, the
// bitmap header, the colour rows bottom up and the mask rows (a set bit is a
// transparent pixel), every byte written here. Qt's own icon writer leaves
// the mask's padding bytes as it finds them, so two runs gave different files.
bool IcoBytes(const QImage& source, std::string& out) {
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  const int w = image.width(), h = image.height();
  // An empty image, such as that of a null icon, is refused here, before out is touched.
  if (w < 1 || h < 1 || w > 256 || h > 256) return false;
  // Mask rows hold one bit per pixel, padded to whole 32-bit words: 20 pixels take 4 bytes, 33
  // take 8.
  const uint32_t maskRow = static_cast<uint32_t>((w + 31) / 32 * 4);
  const uint32_t colours = static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4;
  // The 40-byte header plus both pixel blocks. A 16 x 16 image gives 40 + 1024 + 64 = 1128.
  const uint32_t bitmap = 40 + colours + maskRow * static_cast<uint32_t>(h);
  out.clear();
  // Writes the lowest byte first by shifting, so the file does not depend on the byte order of the
  // machine.
  auto put = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  put(0, 2), put(1, 2), put(1, 2);  // reserved, type icon, one image
  put(static_cast<uint32_t>(w & 0xFF), 1), put(static_cast<uint32_t>(h & 0xFF), 1);  // 256 is written 0
  // The last value is where the bitmap starts: 6 bytes of directory and 16 of its single entry
  // come before it.
  put(0, 1), put(0, 1), put(1, 2), put(32, 2), put(bitmap, 4), put(22, 4);
  put(40, 4), put(static_cast<uint32_t>(w), 4), put(static_cast<uint32_t>(2 * h), 4);  // colours and mask
  // Unlike the size in the directory entry, this one leaves out the 40 bytes of the header.
  put(1, 2), put(32, 2), put(0, 4), put(colours + maskRow * static_cast<uint32_t>(h), 4);
  put(0, 4), put(0, 4), put(0, 4), put(0, 4);
  for (int y = h - 1; y >= 0; --y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) put(row[x], 4);  // B, G, R, A
  }
  for (int y = h - 1; y >= 0; --y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    // Starts as zeros over the full padded length, so the padding bits are the same in every run.
    std::string bits(maskRow, '\0');
    // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Only pixels with an alpha
    // of exactly 0 are marked; partly transparent ones rely on the alpha in the colour rows.
    for (int x = 0; x < w; ++x)
      if (qAlpha(row[x]) == 0) bits[static_cast<size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
    out += bits;
  }
  return true;
}

}  // namespace

bool SaveIcon(const QIcon& icon, int size, const std::string& utf8Path, const char* format, bool exact) {
  // QIcon does not enlarge its pictures, so the result may be smaller than asked for; exact then
  // stretches it to the full square, ignoring its proportions.
  QImage image = icon.pixmap(size, size).toImage();
  if (exact) image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // The comparison is case-sensitive, so only "ICO" in capitals takes the writer above. The format
  // must not be null, as a std::string is made from it.
  if (std::string(format) != "ICO") return image.save(QString::fromStdString(utf8Path), format);
  std::string bytes;
  if (!IcoBytes(image, bytes)) return false;
  try {
    // A failed write arrives as an exception and is turned into false, so callers see one kind of
    // failure for every format.
    SaveFileAtomically(utf8Path, bytes);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// ---- the picture combo box

namespace {

// Paints the rows of the open list by handing them to the box. The box is also its Qt parent, so
// the delegate is destroyed with it and box_ stays valid until then.
class TPictureDelegate : public QStyledItemDelegate {
 public:
  TPictureDelegate(TPictureComboBox* box, QSize itemSize) : QStyledItemDelegate(box), box_(box), size_(itemSize) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    p->save();
    // The brush carries the selection state: DrawItem fills the row with it. The save and restore
    // around it keep the change from the view's other rows, which use the same painter.
    p->setBrush((option.state & QStyle::State_Selected) ? option.palette.highlight() : option.palette.base());
    box_->DrawItem(index.row(), option.rect, *p);
    p->restore();
  }
  // Every row has the size given to the box, whatever the size of its picture.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return size_; }

 private:
  TPictureComboBox* box_;
  QSize size_;
};

}  // namespace

TPictureComboBox::TPictureComboBox(int itemWidth, int itemHeight, QWidget* parent) : QComboBox(parent) {
  setItemDelegate(new TPictureDelegate(this, QSize(itemWidth, itemHeight)));
}

// The caller must set the painter's brush first, as it becomes the background. An index out of
// range leaves just that background.
void TPictureComboBox::DrawItem(int index, const QRect& rect, QPainter& painter) const {
  painter.fillRect(rect, painter.brush());
  if (index < 0 || index >= count()) return;
  // The picture is read from the item's user data and must be stored there as a QPixmap; anything
  // that does not convert gives a null pixmap and an empty row.
  const QPixmap picture = itemData(index).value<QPixmap>();
  if (!picture.isNull()) painter.drawPixmap(rect.left() + 2, rect.top(), picture);
}

void TPictureComboBox::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  // Text and icon are emptied so that the style adds nothing of its own to the picture.
  opt.currentText.clear();
  opt.currentIcon = QIcon();
  p.drawComplexControl(QStyle::CC_ComboBox, opt);
  // The style tells where the edit field lies, which keeps the picture off the frame and the
  // drop-down arrow.
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
  // With nothing selected the index is -1 and only the frame is shown. Otherwise the field gets
  // the plain base colour, without the highlight that a selected list row has.
  if (currentIndex() >= 0) {
    p.setBrush(palette().base());
    DrawItem(currentIndex(), field, p);
  }
}

}  // namespace quillo
