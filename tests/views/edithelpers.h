// Shared helpers of the editor and control tests: a shown, active host
// window for focus-dependent behaviour, key presses, and pixel probes of
// painted controls.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include "platform/draw/canvas.h"
#include "platform/ui/control.h"
#include "platform/draw/qtcanvas.h"

namespace quillo::testing_views {

// A top-level window, shown and activated, so focus changes happen.
struct Host {
  QWidget window;
  Host() {
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  // Puts a custom control into the window at (x, y).
  void Adopt(TCustomControl& control, int x = 10, int y = 10) {
    control.SetParentWidget(&window);
    control.SetBounds(x, y, control.Width(), control.Height());
    control.Show();
    QApplication::processEvents();  // the first paint
  }
};

inline void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QTest::keyClick(w, key, mods);
}
inline void Key(TCustomControl& c, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QTest::keyClick(c.Widget(), key, mods);
}
// Types the characters of an ASCII text one key at a time.
inline void Type(TCustomControl& c, const char* text) {
  for (const char* p = text; *p; ++p) {
    const char ch = *p;
    Qt::Key key = Qt::Key_unknown;
    if (ch >= '0' && ch <= '9') key = static_cast<Qt::Key>(Qt::Key_0 + (ch - '0'));
    else if (ch == '.') key = Qt::Key_Period;
    else if (ch == '-') key = Qt::Key_Minus;
    else if (ch == ' ') key = Qt::Key_Space;
    QTest::keyClick(c.Widget(), key, Qt::NoModifier);
  }
}
// A press of a key as the keyboard sends it, with or without auto-repeat.
inline void Press(QWidget* w, Qt::Key key, const QString& text, bool repeat,
                  Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent e(QEvent::KeyPress, key, mods, text, repeat);
  QApplication::sendEvent(w, &e);
}

inline void MouseMoveTo(QWidget* w, int x, int y) {
  QMouseEvent e(QEvent::MouseMove, QPointF(x, y), w->mapToGlobal(QPointF(x, y)), Qt::NoButton, Qt::NoButton,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
inline void MousePress(QWidget* w, int x, int y, Qt::MouseButton button = Qt::LeftButton) {
  QMouseEvent e(QEvent::MouseButtonPress, QPointF(x, y), w->mapToGlobal(QPointF(x, y)), button, button,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// The control's window image as it stands.
inline TColor Px(const TCustomControl& c, int x, int y) { return c.WindowImage().Pixel(x, y); }
// A widget rendered now.
inline QImage Grab(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }
inline TColor Px(const QImage& image, int x, int y) { return FromQRgb(image.pixel(x, y)); }

// Pixels of a colour in a rectangle [x1, x2) x [y1, y2) of the window image.
inline int CountColor(const TCustomControl& c, int x1, int y1, int x2, int y2, TColor color) {
  int n = 0;
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x)
      if (Px(c, x, y) == color) ++n;
  return n;
}

}  // namespace quillo::testing_views
