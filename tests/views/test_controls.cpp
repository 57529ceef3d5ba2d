// The form controls of the component library: the bordered label TTabCell
// (its lines probed in the painted control) and the subject memo TKMMemo
// (its two states, the focus round and the "..." button).
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "edithelpers.h"
#include "platform/base/qtext.h"
#include "platform/base/text.h"
#include "views/Kmmemo.h"
#include "views/Tabcell.h"

namespace quillo {
namespace {

using namespace testing_views;

// ---------------------------------------------------------------- TTabCell

// Pixels of the colour along a segment of the rendered label.
int Along(const QImage& img, int x1, int y1, int x2, int y2, TColor c) {
  // Both ends of the segment count, so a column from row 0 to row 18 yields up to 19.
  int n = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x)
      if (Px(img, x, y) == c) ++n;
  return n;
}

// The label is 100 by 20, so its edges lie on columns 0 and 99 and rows 0 and 19. The probe at x =
// 1 shows that the left line is one pixel wide.
TEST(TabCell, ANewLabelIsFramedInBlack) {
  TTabCell cell;
  EXPECT_EQ(cell.size(), QSize(100, 20));
  EXPECT_FALSE(cell.AutoSize());
  const QImage img = Grab(&cell);
  EXPECT_EQ(Px(img, 0, 10), clBlack);   // left
  EXPECT_EQ(Px(img, 99, 10), clBlack);  // right
  EXPECT_EQ(Px(img, 50, 0), clBlack);   // top
  EXPECT_EQ(Px(img, 50, 19), clBlack);  // bottom
  EXPECT_NE(Px(img, 50, 10), clBlack);
  EXPECT_NE(Px(img, 1, 10), clBlack);
}

// Each case changes a new label and gives the colour wanted on each edge, with 0xFFFFFFFF for a
// missing line. Widths 0 and -1 both have to leave an edge without a line.
TEST(TabCell, EachLineHasItsOwnWidthColourAndStyle) {
  struct Case {
    const char* what;
    void (*set)(TTabCell&);
    TColor left, right, top, bottom;  // at the midpoints of the edges
  } cases[] = {
      {"top open", [](TTabCell& c) { c.TopWidth = 0; }, clBlack, clBlack, 0xFFFFFFFF, clBlack},
      {"no lines", [](TTabCell& c) { c.LeftWidth = c.RightWidth = c.TopWidth = c.BottomWidth = -1; },
       0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
      {"colours",
       [](TTabCell& c) {
         c.LeftColor = clRed;
         c.RightColor = clGreen;
         c.TopColor = clBlue;
         c.BottomColor = clFuchsia;
       },
       clRed, clGreen, clBlue, clFuchsia},
  };
  for (const Case& c : cases) {
    TTabCell cell;
    c.set(cell);
    const QImage img = Grab(&cell);
    auto check = [&](int x, int y, TColor want) {
      // For a missing line the pixel must just not be black, the colour of a default line, so the
      // check doesn't depend on the background.
      if (want == 0xFFFFFFFF) {
        EXPECT_NE(Px(img, x, y), clBlack) << c.what << " " << x << "," << y;
      } else {
        EXPECT_EQ(Px(img, x, y), want) << c.what << " " << x << "," << y;
      }
    };
    check(0, 10, c.left);
    check(99, 10, c.right);
    check(50, 0, c.top);
    check(50, 19, c.bottom);
  }
}

// A line of width 3 centred on the left edge covers x = -1, 0 and 1, so columns 0 and 1 are red
// and column 2 is not.
TEST(TabCell, AWideLineIsCentredOnTheEdge) {
  TTabCell cell;
  cell.LeftWidth = 3;
  cell.LeftColor = clRed;
  const QImage img = Grab(&cell);
  EXPECT_EQ(Px(img, 0, 10), clRed);
  EXPECT_EQ(Px(img, 1, 10), clRed);
  EXPECT_NE(Px(img, 2, 10), clRed);  // the outer third is cut off
}

TEST(TabCell, AStyledLineHasGaps) {
  TTabCell cell;
  cell.TopStyle = TPenStyle::psDot;
  cell.TopColor = clRed;
  const QImage img = Grab(&cell);
  // Counts the 99 pixels from x = 0 to 98 and stops before the right line on column 99. An
  // unbroken line would give close to 99 and a missing one 0, so 11 to 89 means a line with gaps.
  const int red = Along(img, 0, 0, 98, 0, clRed);
  EXPECT_GT(red, 10);
  EXPECT_LT(red, 90);
}

TEST(TabCell, LinesAreDrawnOverTheText) {
  TTabCell cell;
  cell.resize(40, 20);
  cell.SetCaption(std::string(20, 'W'));  // runs past the right edge
  cell.RightColor = clRed;
  // With the other three lines off, the black pixels counted inside the label can come from the
  // text alone.
  cell.BottomWidth = cell.TopWidth = cell.LeftWidth = 0;
  const QImage img = Grab(&cell);
  EXPECT_EQ(Along(img, 39, 0, 39, 18, clRed), 19);  // the right line, unbroken by the text
  EXPECT_GT(Along(img, 1, 1, 38, 18, clBlack), 0);  // the text is there
}

// ----------------------------------------------------------------- TKMMemo

struct MemoHost : Host {
  // The window is the parent of all three and deletes them. They are created in the order before,
  // memo, after, which is Qt's default order for Tab.
  QLineEdit* before;
  TKMMemo* memo;
  QLineEdit* after;
  MemoHost() {
    before = new QLineEdit(&window);
    before->setGeometry(0, 0, 80, 20);
    memo = new TKMMemo(&window);
    memo->move(0, 40);
    after = new QLineEdit(&window);
    after->setGeometry(0, 100, 80, 20);
    before->show();
    memo->show();
    after->show();
    before->setFocus();
    QApplication::processEvents();
  }
  // Sends Tab to the given widget, then runs the queued events so that focus and editing state are
  // settled before the checks read them.
  void Tab(QWidget* from) {
    Key(from, Qt::Key_Tab);
    QApplication::processEvents();
  }
};

TEST(KMMemo, ShowsItsMemoAfterConstruction) {
  TKMMemo memo;
  EXPECT_EQ(memo.size(), QSize(100, 36));
  EXPECT_FALSE(memo.Editing());
  // isHidden reads the child's own flag. isVisible would be false for all the children, as the
  // memo itself is never shown here.
  EXPECT_TRUE(memo.Button->isHidden());
  EXPECT_TRUE(memo.Edit->isHidden());
  EXPECT_FALSE(memo.Memo->isHidden());
  EXPECT_TRUE(memo.Memo->isReadOnly());
  EXPECT_EQ(memo.MemoText(), G("中华人民共和国"));
  EXPECT_EQ(memo.Button->text(), "...");
  EXPECT_EQ(memo.Button->geometry(), QRect(80, 0, 20, 18));
  EXPECT_EQ(memo.Edit->geometry(), QRect(0, 0, 80, 18));
  EXPECT_EQ(memo.Memo->geometry(), QRect(0, 0, 100, 36));
  EXPECT_EQ(memo.focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(memo.PressedButton, 0);
  EXPECT_TRUE(memo.EditAllowed);
}

// The focus goes before, Edit, Button, after. The step from Edit to Button stays within the
// control, so it must neither end editing nor raise OnExit.
TEST(KMMemo, TabbingInEditsAndTabbingOnFromTheButtonLeaves) {
  MemoHost h;
  int enters = 0, exits = 0;
  h.memo->OnEnter = [&](TKMMemo*) { ++enters; };
  h.memo->OnExit = [&](TKMMemo*) { ++exits; };
  h.Tab(h.before);
  EXPECT_TRUE(h.memo->Edit->hasFocus());
  EXPECT_TRUE(h.memo->Editing());
  EXPECT_FALSE(h.memo->Button->isHidden());
  EXPECT_TRUE(h.memo->Memo->isHidden());
  h.Tab(h.memo->Edit);
  EXPECT_TRUE(h.memo->Button->hasFocus());
  EXPECT_TRUE(h.memo->Editing());
  h.Tab(h.memo->Button);
  EXPECT_TRUE(h.after->hasFocus());
  EXPECT_FALSE(h.memo->Editing());
  EXPECT_FALSE(h.memo->Memo->isHidden());
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(exits, 1);
}

TEST(KMMemo, TypedTextStaysInTheEdit) {
  MemoHost h;
  h.Tab(h.before);
  ASSERT_TRUE(h.memo->Edit->hasFocus());
  QTest::keyClicks(h.memo->Edit, "abc");
  // Moving the focus straight to the next field skips the button. Editing ends all the same, and
  // the typed text isn't copied to the memo.
  h.after->setFocus();
  QApplication::processEvents();
  EXPECT_FALSE(h.memo->Editing());
  EXPECT_EQ(h.memo->EditText(), "abc");
  EXPECT_EQ(h.memo->MemoText(), G("中华人民共和国"));
}

TEST(KMMemo, ClickingIntoTheMemoEditsUnlessEditingIsOff) {
  for (bool allowed : {true, false}) {
    MemoHost h;
    h.memo->EditAllowed = allowed;
    // A scroll area gets its mouse events on its viewport, so the click is sent there.
    QTest::mouseClick(h.memo->Memo->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QApplication::processEvents();
    EXPECT_EQ(h.memo->Editing(), allowed);
    EXPECT_EQ(h.memo->Edit->hasFocus(), allowed);
  }
}

TEST(KMMemo, EnterIsSwallowedAndReportedAsFocusMove) {
  MemoHost h;
  h.Tab(h.before);
  int returns = 0;
  // QLineEdit emits returnPressed when it handles Return itself, so a count of 0 shows that the
  // key was taken before that.
  QObject::connect(h.memo->Edit, &QLineEdit::returnPressed, [&] { ++returns; });
  Key(h.memo->Edit, Qt::Key_Return);  // no handler: still swallowed
  EXPECT_EQ(returns, 0);
  int moves = 0;
  h.memo->OnFocusMove = [&](TKMMemo*) { ++moves; };
  Key(h.memo->Edit, Qt::Key_Return);
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(returns, 0);
  EXPECT_TRUE(h.memo->Edit->hasFocus());  // moving is the host's business
}

TEST(KMMemo, OnlyTheButtonRaisesClick) {
  MemoHost h;
  int clicks = 0, doubles = 0;
  std::vector<int> pressed;
  h.memo->OnClick = [&](TKMMemo* s) {
    ++clicks;
    // Read inside the handler, while the click is being reported: 0 for Button, 1 for the call of
    // ButtonBOnClick.
    pressed.push_back(s->PressedButton);
  };
  h.memo->OnDblClick = [&](TKMMemo*) { ++doubles; };
  // Button is hidden until editing starts, so the memo is entered first.
  h.Tab(h.before);
  // The control's own area below the edit.
  QTest::mouseClick(h.memo, Qt::LeftButton, Qt::NoModifier, QPoint(10, 30));
  EXPECT_EQ(clicks, 0);
  QTest::mouseClick(h.memo->Button, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  h.memo->ButtonBOnClick();
  EXPECT_EQ(pressed, (std::vector<int>{0, 1}));
  QTest::mouseDClick(h.memo->Edit, Qt::LeftButton);
  EXPECT_EQ(doubles, 1);
}

TEST(KMMemo, LaysOutItsChildrenForANewSize) {
  TKMMemo memo;
  memo.resize(200, 50);
  memo.show();
  // Paints at once, so the checks see the layout after both the resize and a paint. The button
  // keeps its 20 pixels, which leaves 200 - 20 = 180 for the edit.
  memo.repaint();
  EXPECT_EQ(memo.Button->geometry().left(), 180);
  EXPECT_EQ(memo.Edit->width(), 180);
  EXPECT_EQ(memo.Memo->size(), QSize(200, 50));
}

}  // namespace
}  // namespace quillo
