// The design surface and its key sink driven by real Qt mouse and key events:
// clicks and drags on the widget, arrow keys kept from a scroll area, Tab left
// to the window, and the surface's keys kept from the window's shortcuts.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "label/design/Bardesign.h"
#include "label/Baseunit.h"

namespace quillo {
namespace {

}  // namespace

void PrintTo(const TRect& r, std::ostream* os) { *os << "{" << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom << "}"; }

namespace {

QPoint At(int paperX, int paperY) { return {paperX + TBarDesign::FrameWidth, paperY + TBarDesign::FrameWidth}; }

// A window holding the surface (in a scroll area) and a button.
struct Window : testing::Test {
  QWidget window;
  QScrollArea* scroll = new QScrollArea(&window);
  QPushButton* button = new QPushButton("OK", &window);
  TBarDesign d;
  std::vector<uint16_t> passedKeys;
  int modified = 0;

  Window() {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(scroll);
    layout->addWidget(button);
    d.JudgeSize();
    d.ReSize();
    scroll->setWidget(d.Widget());
    scroll->setWidgetResizable(false);
    window.resize(200, 160);  // smaller than the label: the scroll area can scroll
    d.OnKeyDown = [this](TCustomControl*, uint16_t& key, TShiftState) { passedKeys.push_back(key); };
    d.OnModified = [this](TBarDesign*) { ++modified; };
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  TBaseUnit* Block(int l, int t, int r, int b) {
    EXPECT_TRUE(d.PlaceNewUnitB(1, l, t));
    TBaseUnit* u = d.Units[d.UnitCount - 1];
    u->SetBounds(l, t, r, b);
    d.PrePaint();
    return u;
  }
  QWidget* Sink() { return d.KeyBar->Widget(); }
  // A key typed on the keyboard: through the window, its shortcuts and the focus widget.
  void Type(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(window.windowHandle(), key, mods);
  }
  TRect Box(const TBaseUnit* u) const { return {u->Left, u->Top, u->Right, u->Bottom}; }
};

TEST_F(Window, ClicksAndDragsThroughMouseEvents) {
  TBaseUnit* a = Block(20, 20, 60, 50);
  TBaseUnit* b = Block(100, 20, 140, 50);
  QTest::mouseClick(d.Widget(), Qt::LeftButton, Qt::NoModifier, At(30, 30));
  EXPECT_EQ(a->SelectState, 1);
  EXPECT_EQ(b->SelectState, 0);
  EXPECT_TRUE(d.KeyBar->Focused());  // a press gives the key sink the focus

  QTest::mousePress(d.Widget(), Qt::LeftButton, Qt::NoModifier, At(30, 30));
  QTest::mouseMove(d.Widget(), At(35, 32));
  QTest::mouseMove(d.Widget(), At(40, 35));
  QTest::mouseRelease(d.Widget(), Qt::LeftButton, Qt::NoModifier, At(40, 35));
  EXPECT_EQ(Box(a), (TRect{30, 25, 70, 55}));
  EXPECT_EQ(modified, 1);

  // The pointer hits the object where it is drawn: its left edge, not the
  // pixel before it (the paper lies one pixel inside the frame).
  QTest::mouseClick(d.Widget(), Qt::LeftButton, Qt::NoModifier, At(200, 150));
  QTest::mouseClick(d.Widget(), Qt::LeftButton, Qt::NoModifier, At(99, 27));
  EXPECT_EQ(b->SelectState, 0);
  QTest::mouseClick(d.Widget(), Qt::LeftButton, Qt::NoModifier, At(100, 27));
  EXPECT_EQ(b->SelectState, 1);
  QTest::mouseClick(d.Widget(), Qt::LeftButton, Qt::NoModifier, At(200, 150));

  // Shift held on the key sink: presses toggle.
  QTest::keyPress(Sink(), Qt::Key_Shift, Qt::ShiftModifier);
  QTest::mouseClick(d.Widget(), Qt::LeftButton, Qt::ShiftModifier, At(40, 40));
  QTest::mouseClick(d.Widget(), Qt::LeftButton, Qt::ShiftModifier, At(120, 40));
  QTest::keyRelease(Sink(), Qt::Key_Shift, Qt::NoModifier);
  EXPECT_EQ(a->SelectState, 2);
  EXPECT_EQ(b->SelectState, 2);
  EXPECT_FALSE(d.ShiftSelect);

  // Handle resize of a single selection.
  QTest::mouseClick(d.Widget(), Qt::LeftButton, Qt::NoModifier, At(200, 150));
  QTest::mouseClick(d.Widget(), Qt::LeftButton, Qt::NoModifier, At(120, 40));
  ASSERT_EQ(b->SelectState, 1);
  QTest::mousePress(d.Widget(), Qt::LeftButton, Qt::NoModifier, At(140, 50));
  QTest::mouseMove(d.Widget(), At(160, 70));
  QTest::mouseRelease(d.Widget(), Qt::LeftButton, Qt::NoModifier, At(160, 70));
  EXPECT_EQ(Box(b), (TRect{100, 20, 160, 70}));
}

TEST_F(Window, ClicksThatChangeNothingStoreNoUndoStep) {
  TBaseUnit* a = Block(20, 20, 60, 50);
  QTest::mouseClick(d.Widget(), Qt::LeftButton, Qt::NoModifier, At(30, 30));
  ASSERT_EQ(a->SelectState, 1);
  d.ResetUndo();
  // A click on the object already selected, and a double-click on it.
  QTest::mouseClick(d.Widget(), Qt::LeftButton, Qt::NoModifier, At(30, 30));
  QTest::mouseDClick(d.Widget(), Qt::LeftButton, Qt::NoModifier, At(30, 30));
  EXPECT_FALSE(d.CanUndo());
  // A drag is a change: one undo takes it back.
  QTest::mousePress(d.Widget(), Qt::LeftButton, Qt::NoModifier, At(30, 30));
  QTest::mouseMove(d.Widget(), At(40, 35));
  QTest::mouseRelease(d.Widget(), Qt::LeftButton, Qt::NoModifier, At(40, 35));
  QTest::mouseClick(d.Widget(), Qt::LeftButton, Qt::NoModifier, At(40, 35));
  ASSERT_EQ(Box(d.Units[0]), (TRect{30, 25, 70, 55}));
  EXPECT_EQ(d.UndoPos, 1);
  d.Undo();
  EXPECT_EQ(Box(d.Units[0]), (TRect{20, 20, 60, 50}));
  EXPECT_FALSE(d.CanUndo());
}

TEST_F(Window, ArrowKeysReachTheSurfaceNotTheScrollArea) {
  TBaseUnit* a = Block(20, 20, 60, 50);
  QTest::mouseClick(d.Widget(), Qt::LeftButton, Qt::NoModifier, At(30, 30));
  QScrollBar* bar = scroll->horizontalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum() / 2);
  const int value = bar->value();
  QTest::keyClick(Sink(), Qt::Key_Right);
  QTest::keyClick(Sink(), Qt::Key_Right);
  QTest::keyClick(Sink(), Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(Box(a), (TRect{22, 20, 62, 51}));
  EXPECT_EQ(bar->value(), value);
  EXPECT_TRUE(d.KeyBar->Focused());
  EXPECT_TRUE(passedKeys.empty() || passedKeys == std::vector<uint16_t>{vkShift});

  // A control that does not claim the arrows leaves them to the scroll area.
  TCustomControl plain(&d);
  plain.SetBounds(0, 0, 0, 0);
  std::vector<uint16_t> seen;
  plain.OnKeyDown = [&](TCustomControl*, uint16_t& key, TShiftState) { seen.push_back(key); };
  QTest::keyClick(plain.Widget(), Qt::Key_Right);
  EXPECT_TRUE(seen.empty());
  EXPECT_NE(bar->value(), value);
}

TEST_F(Window, TabIsLeftToTheWindow) {
  Block(20, 20, 60, 50);
  QTest::mouseClick(d.Widget(), Qt::LeftButton, Qt::NoModifier, At(30, 30));
  ASSERT_TRUE(d.KeyBar->Focused());
  Type(Qt::Key_Tab);
  EXPECT_TRUE(passedKeys.empty());
  EXPECT_FALSE(d.KeyBar->Focused());
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_TRUE(window.isAncestorOf(QApplication::focusWidget()));
  // Other keys the surface does not handle reach its OnKeyDown.
  QTest::mouseClick(d.Widget(), Qt::LeftButton, Qt::NoModifier, At(30, 30));
  Type(Qt::Key_A);
  Type(Qt::Key_Return);
  EXPECT_EQ(passedKeys, (std::vector<uint16_t>{'A', vkReturn}));
}

TEST_F(Window, SurfaceKeysWinOverTheWindowsShortcuts) {
  int deleteAction = 0, cutAction = 0, saveAction = 0;
  auto addAction = [&](const QKeySequence& keys, int* counter) {
    auto* action = new QAction(&window);
    action->setShortcut(keys);
    QObject::connect(action, &QAction::triggered, [counter] { ++*counter; });
    window.addAction(action);
  };
  addAction(QKeySequence(Qt::Key_Delete), &deleteAction);
  addAction(QKeySequence(Qt::CTRL | Qt::Key_X), &cutAction);
  addAction(QKeySequence(Qt::CTRL | Qt::Key_S), &saveAction);

  TBaseUnit* a = Block(20, 20, 60, 50);
  TBaseUnit* b = Block(100, 20, 140, 50);
  QTest::mouseClick(d.Widget(), Qt::LeftButton, Qt::NoModifier, At(30, 30));
  ASSERT_TRUE(d.KeyBar->Focused());
  Type(Qt::Key_Delete);
  EXPECT_TRUE(a->Deleted);
  EXPECT_EQ(deleteAction, 0);

  QTest::mouseClick(d.Widget(), Qt::LeftButton, Qt::NoModifier, At(120, 30));
  Type(Qt::Key_X, Qt::ControlModifier);
  EXPECT_TRUE(b->Deleted);
  EXPECT_EQ(cutAction, 0);

  // A key the surface does not handle stays the window's shortcut.
  Type(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(saveAction, 1);
  for (uint16_t key : passedKeys) EXPECT_EQ(key, vkControl);  // only the modifier itself

  // Without the focus on the sink the window's shortcuts apply as usual.
  button->setFocus();
  Type(Qt::Key_Delete);
  EXPECT_EQ(deleteAction, 1);
}

TEST_F(Window, ShiftClickAddsByThePressOwnShiftState) {
  TBaseUnit* a = Block(20, 20, 60, 50);
  TBaseUnit* b = Block(100, 20, 140, 50);
  QTest::mouseClick(d.Widget(), Qt::LeftButton, Qt::NoModifier, At(30, 30));
  ASSERT_EQ(a->SelectState, 1);
  // The Shift key went elsewhere (or X11 reported its press without Shift):
  // the press itself says Shift, so b joins a.
  button->setFocus();
  ASSERT_FALSE(d.ShiftSelect);
  QTest::mouseClick(d.Widget(), Qt::LeftButton, Qt::ShiftModifier, At(120, 30));
  EXPECT_EQ(a->SelectState, 2);
  EXPECT_EQ(b->SelectState, 2);
  EXPECT_EQ(d.SelectedCount, 2);
  // The Shift key's own press as X11 sends it: no Shift in its state.
  QTest::mouseClick(d.Widget(), Qt::LeftButton, Qt::NoModifier, At(200, 150));
  QTest::mouseClick(d.Widget(), Qt::LeftButton, Qt::NoModifier, At(30, 30));
  QTest::keyPress(Sink(), Qt::Key_Shift, Qt::NoModifier);
  EXPECT_TRUE(d.ShiftSelect);
  QTest::mouseClick(d.Widget(), Qt::LeftButton, Qt::ShiftModifier, At(120, 30));
  QTest::keyRelease(Sink(), Qt::Key_Shift, Qt::ShiftModifier);
  EXPECT_EQ(a->SelectState, 2);
  EXPECT_EQ(b->SelectState, 2);
  // Without Shift a press selects alone again.
  QTest::mouseClick(d.Widget(), Qt::LeftButton, Qt::NoModifier, At(200, 150));
  QTest::mouseClick(d.Widget(), Qt::LeftButton, Qt::NoModifier, At(120, 30));
  EXPECT_EQ(a->SelectState, 0);
  EXPECT_EQ(b->SelectState, 1);
}

TEST_F(Window, OnlyTheTablesExactCombinationsAreKeptFromTheWindow) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    bool surface;  // the surface acts; else the window's shortcut fires
    const char* why;
  } cases[] = {
      {Qt::Key_X, Qt::ControlModifier, true, "Ctrl+X cuts"},
      {Qt::Key_X, Qt::ControlModifier | Qt::AltModifier, false, "Ctrl+Alt+X is the close command"},
      {Qt::Key_C, Qt::ControlModifier | Qt::AltModifier, false, "Ctrl+Alt+C copies as a bitmap"},
      {Qt::Key_Delete, Qt::ShiftModifier, true, "Shift+Delete cuts"},
      // The table looks only at the modifier it names: others held with it
      // change nothing.
      {Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier, true, "Ctrl+Shift+X cuts"},
      {Qt::Key_Delete, Qt::ControlModifier, true, "Ctrl+Delete deletes"},
      {Qt::Key_Left, Qt::AltModifier, true, "Alt+Left moves"},
      {Qt::Key_Right, Qt::ControlModifier, true, "Ctrl+Right moves"},
      {Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier, true, "Ctrl+Shift+Down makes it taller"},
      {Qt::Key_Insert, Qt::AltModifier | Qt::ShiftModifier, true, "Alt+Shift+Insert pastes the cuts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    int fired = 0;
    auto* action = new QAction(&window);
    action->setShortcut(QKeySequence(c.mods | c.key));
    QObject::connect(action, &QAction::triggered, [&fired] { ++fired; });
    window.addAction(action);
    TBaseUnit* u = Block(20, 20, 60, 50);
    QTest::mouseClick(d.Widget(), Qt::LeftButton, Qt::NoModifier, At(30, 30));
    ASSERT_TRUE(d.KeyBar->Focused());
    const TRect before = Box(u);
    const int count = d.UnitCount;
    Type(c.key, c.mods);
    // Deleted, cut, moved or resized, or a paste (of the cuts before) added objects.
    const bool acted = u->Deleted || !(Box(u) == before) || d.UnitCount != count;
    EXPECT_EQ(acted, c.surface);
    EXPECT_EQ(fired, c.surface ? 0 : 1);
    u->Deleted = true;  // out of the way of the next case
    delete action;
  }
}

// A mouse event as the window system delivers it: the button that changed and
// the buttons held after it.
void Send(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at) {
  QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

TEST_F(Window, APressWhoseReleaseWentElsewhereMovesNothing) {
  struct Case {
    const char* why;
    bool doubleClick;   // the press is the second of a double click whose handler runs a dialog
    Qt::MouseButton button;
    bool moveFirst;     // the pointer moves (no button held) before the next press
  } cases[] = {
      {"a right press on the selection: its context menu took the release", false, Qt::RightButton, true},
      {"the same, and the next press comes without a move", false, Qt::RightButton, false},
      {"a left press whose release a pop-up took", false, Qt::LeftButton, true},
      {"a double click that opened a dialog", true, Qt::LeftButton, true},
      {"a double click that opened a dialog, no move", true, Qt::LeftButton, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TBaseUnit* u = Block(20, 20, 60, 50);
    QWidget* w = d.Widget();
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, At(30, 30));
    ASSERT_EQ(u->SelectState, 1);
    const TRect before = Box(u);
    int dialogs = 0;
    d.OnDblClick = [&](TCustomControl*) {
      // A modal dialog: the release of the press that opened it goes to it.
      QDialog dialog(&window);
      QTimer::singleShot(0, &dialog, &QDialog::accept);
      dialog.exec();
      ++dialogs;
    };
    if (c.doubleClick) {
      Send(w, QEvent::MouseButtonPress, c.button, c.button, At(30, 30));
      Send(w, QEvent::MouseButtonRelease, c.button, Qt::NoButton, At(30, 30));
      Send(w, QEvent::MouseButtonDblClick, c.button, c.button, At(30, 30));
      EXPECT_EQ(dialogs, 1);
    } else {
      Send(w, QEvent::MouseButtonPress, c.button, c.button, At(30, 30));
    }
    // No release reaches the surface. The user then clicks elsewhere.
    const int modifiedBefore = modified;
    if (c.moveFirst) Send(w, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, At(150, 110));
    Send(w, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, At(150, 110));
    Send(w, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, At(150, 110));
    EXPECT_EQ(Box(u), before);
    EXPECT_FALSE(u->Dragging);
    EXPECT_EQ(modified, modifiedBefore);  // nothing was committed
    EXPECT_EQ(u->SelectState, 0);  // the click on empty paper deselected it
    d.OnDblClick = nullptr;
    u->Deleted = true;  // out of the way of the next case
  }
}

}  // namespace
}  // namespace quillo
