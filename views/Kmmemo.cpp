/*
 * Swaps a read-only memo for a line edit and button as the keyboard focus comes and goes. Focus on
 * the control is passed to the memo, whose focus-in event, caught by the event filter, starts
 * editing; losing the focus to something other than the edit or button restores the memo. The
 * inside_ flag spans these internal moves, so the host gets one OnEnter and one OnExit per visit.
 */
#include "views/Kmmemo.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/draw/canvas.h"
#include "platform/draw/qtcanvas.h"
#include "platform/base/qtext.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

constexpr int kButtonWidth = 20;
constexpr int kEditHeight = 18;

QFont SongTi10() {
  TFont f;
  f.Name = G("宋体");
  // 10 points at 96 dpi are 13 pixels after rounding; the minus sign asks for character height
  // rather than cell height, as in Windows fonts.
  f.Height = -MulDiv(10, 96, 72);
  return ToQFont(f);
}

}  // namespace

TKMMemo::TKMMemo(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  resize(100, 36);

  Button = new QPushButton(QStringLiteral("..."), this);
  Button->setGeometry(width() - kButtonWidth, 0, kButtonWidth, kEditHeight);
  Button->hide();

  Edit = new QLineEdit(this);
  Edit->setGeometry(0, 0, width() - kButtonWidth, kEditHeight);
  Edit->setFont(SongTi10());
  Edit->setFrame(false);
  Edit->hide();

  Memo = new QPlainTextEdit(this);
  Memo->setGeometry(0, 0, width(), height());
  Memo->setFont(SongTi10());
  Memo->setFrameShape(QFrame::NoFrame);
  Memo->setReadOnly(true);
  Memo->setFocusPolicy(Qt::ClickFocus);  // not a tab stop
  Memo->setPlainText(ToQ(G("中华人民共和国")));

  // Tab goes from the edit to its button, then out of the control.
  QWidget::setTabOrder(Edit, Button);

  // Focus and key events go to the children, not to this widget, so the filter is how the control
  // learns of them.
  Memo->installEventFilter(this);
  Edit->installEventFilter(this);
  Button->installEventFilter(this);
  QObject::connect(Button, &QPushButton::clicked, this, [this] { ButtonOnClick(); });
}

std::string TKMMemo::EditText() const { return FromQ(Edit->text()); }
void TKMMemo::SetEditText(const std::string& gbk) { Edit->setText(ToQ(gbk)); }
std::string TKMMemo::MemoText() const { return FromQ(Memo->toPlainText()); }
// Tests the explicit hide flag, not visibility on screen, so the answer holds even while the
// parent window is not shown.
bool TKMMemo::Editing() const { return !Edit->isHidden(); }

void TKMMemo::MyEnter() {
  if (!EditAllowed) return;
  Button->show();
  Edit->show();
  // The edit takes the focus before the memo hides, so the focus does not
  // wander off to another control on the way.
  Edit->setFocus(Qt::OtherFocusReason);
  Memo->hide();
}

void TKMMemo::MyExit() {
  Button->hide();
  Edit->hide();
  Memo->show();
}

void TKMMemo::MemoOnEnter() { MyEnter(); }

void TKMMemo::EditOnExit() {
  // Qt has already set the new focus widget when the focus-out event arrives, so moving from the
  // edit to its button keeps both on screen.
  const QWidget* now = QApplication::focusWidget();
  if (now != Button && now != Edit) MyExit();
}

void TKMMemo::EditDblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TKMMemo::ButtonOnClick() {
  PressedButton = 0;
  if (OnClick) OnClick(this);
}

void TKMMemo::ButtonBOnClick() {
  PressedButton = 1;
  if (OnClick) OnClick(this);
}

void TKMMemo::EditKeyPress(char& key) {
  if (key != 13) return;
  key = 0;
  if (OnFocusMove) OnFocusMove(this);
}

bool TKMMemo::Owns(const QWidget* w) const { return w && (w == this || isAncestorOf(w)); }

// Called after each loss of focus inside the control: OnExit when the focus
// has gone elsewhere.
void TKMMemo::FocusGone() {
  if (inside_ && !Owns(QApplication::focusWidget())) {
    // Cleared before the callback, so a handler that brings the focus back starts a new visit with
    // its own OnEnter.
    inside_ = false;
    if (OnExit) OnExit(this);
  }
}

bool TKMMemo::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::FocusIn:
      if (!inside_) {
        inside_ = true;
        // Runs before MemoOnEnter, so a host that changes EditAllowed in OnEnter decides whether
        // this very visit opens the edit.
        if (OnEnter) OnEnter(this);
      }
      if (watched == Memo) MemoOnEnter();
      break;
    case QEvent::FocusOut:
      // The memo is restored before FocusGone raises OnExit, so Editing() is already false when
      // the host's handler runs.
      if (watched == Edit || watched == Button) EditOnExit();
      FocusGone();
      break;
    case QEvent::MouseButtonDblClick:
      if (watched == Edit) EditDblClick();
      break;
    case QEvent::KeyPress:
      if (watched == Edit) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
          char c = 13;
          EditKeyPress(c);
          return true;  // swallowed
        }
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void TKMMemo::focusInEvent(QFocusEvent* event) {
  // Shift+Tab from the edit comes back here: pass on backwards instead of
  // entering the edit again.
  if (event->reason() == Qt::BacktabFocusReason && inside_) {
    // The edit's focus-out has already restored the memo here. Moving on raises this widget's own
    // focus-out, which ends the visit through FocusGone.
    focusNextPrevChild(false);
    return;
  }
  if (!inside_) {
    inside_ = true;
    if (OnEnter) OnEnter(this);
  }
  // Sends keyboard entry down the same path as a click on the memo: the filter sees the memo's
  // focus-in and calls MemoOnEnter.
  Memo->setFocus(Qt::OtherFocusReason);
}

void TKMMemo::focusOutEvent(QFocusEvent*) {
  MyExit();
  FocusGone();
}

void TKMMemo::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  event->accept();
}

// Qt ignores a geometry equal to the current one, so laying out during a paint does not set off
// further layouts.
void TKMMemo::paintEvent(QPaintEvent*) { LayOut(); }

void TKMMemo::resizeEvent(QResizeEvent*) { LayOut(); }

// The edit and the memo overlap at the top left, which works because one of them is hidden. At a
// width of 100 the edit takes 0 to 79 and the button starts at 80.
void TKMMemo::LayOut() {
  Button->setGeometry(width() - kButtonWidth, 0, kButtonWidth, kEditHeight);
  Edit->setGeometry(0, 0, width() - kButtonWidth, kEditHeight);
  Memo->setGeometry(0, 0, width(), height());
}

}  // namespace quillo
