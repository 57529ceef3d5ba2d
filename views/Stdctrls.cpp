// The standard child controls over Qt widgets.
#include "views/Stdctrls.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWidget>
#include <cmath>

#include "platform/base/qtext.h"
#include "platform/base/text.h"

namespace quillo {

// The QPointer turns null when Qt deletes the widget, for instance together with its parent, so
// the methods test it before each use. The visible flag is kept apart because QWidget::isVisible
// is false while an ancestor is hidden.
struct TWinControl::Impl {
  QPointer<QWidget> widget;
  bool visible = true;
};

// The widget must not be null. setParent hides a widget, so show() has to come after it;
// setGeometry moves it to the parent's origin and keeps its size.
TWinControl::TWinControl(TCustomControl* parent, QWidget* widget) : impl_(new Impl) {
  impl_->widget = widget;
  if (parent) widget->setParent(parent->Widget());
  widget->setGeometry(0, 0, widget->width(), widget->height());
  widget->show();
}

TWinControl::~TWinControl() {
  // A null pointer here means the Qt parent has already deleted the widget, and deleting it again
  // would be a double free.
  if (impl_->widget) delete impl_->widget.data();
  delete impl_;
}

QWidget* TWinControl::Widget() const { return impl_->widget.data(); }

int TWinControl::Left() const { return impl_->widget ? impl_->widget->x() : 0; }
int TWinControl::Top() const { return impl_->widget ? impl_->widget->y() : 0; }
int TWinControl::Width() const { return impl_->widget ? impl_->widget->width() : 0; }
int TWinControl::Height() const { return impl_->widget ? impl_->widget->height() : 0; }

void TWinControl::SetBounds(int left, int top, int width, int height) {
  // Qt gets no negative size: a width of -3 becomes 0. The single-edge setters below reread the
  // other three values from the widget and pass through this same limit.
  if (impl_->widget) impl_->widget->setGeometry(left, top, std::max(0, width), std::max(0, height));
}
void TWinControl::SetLeft(int left) { SetBounds(left, Top(), Width(), Height()); }
void TWinControl::SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }
void TWinControl::SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
void TWinControl::SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }

void TWinControl::Show() { SetVisible(true); }
void TWinControl::Hide() { SetVisible(false); }
void TWinControl::SetVisible(bool visible) {
  // The flag is stored even when the widget is gone, so Visible() answers with the last request.
  impl_->visible = visible;
  if (impl_->widget) impl_->widget->setVisible(visible);
}
bool TWinControl::Visible() const { return impl_->visible; }
void TWinControl::SetEnabled(bool enabled) {
  if (impl_->widget) impl_->widget->setEnabled(enabled);
}
// Qt also reports a widget as disabled while its parent is disabled, so this can be false after
// SetEnabled(true).
bool TWinControl::Enabled() const { return impl_->widget && impl_->widget->isEnabled(); }
void TWinControl::SetFocus() {
  if (impl_->widget) impl_->widget->setFocus(Qt::OtherFocusReason);
}
bool TWinControl::Focused() const { return impl_->widget && impl_->widget->hasFocus(); }
void TWinControl::Repaint() {
  if (impl_->widget && impl_->widget->isVisible()) impl_->widget->repaint();
}
void TWinControl::SetColor(TColor color) {
  color_ = color;
  if (!impl_->widget) return;
  QPalette pal = impl_->widget->palette();
  // TColor holds red in its low byte and blue in the third, so 0x0000FF becomes QColor(255, 0, 0).
  // Base is the palette role that text-entry widgets use as their background.
  pal.setColor(QPalette::Base, QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
  impl_->widget->setPalette(pal);
}

// ---------------------------------------------------------------- button

TButton::TButton(TCustomControl* parent) : TWinControl(parent, new QPushButton) {
  auto* b = static_cast<QPushButton*>(Widget());
  // Without a focus policy, clicking the button leaves the keyboard focus where it was, for
  // instance in an editor.
  b->setFocusPolicy(Qt::NoFocus);
  // OnClick is looked up at the moment of the click, so it can be assigned or replaced after
  // construction. The lambda holds this, which is why the control must not outlive its use by the
  // widget; the base destructor deletes the widget.
  QObject::connect(b, &QPushButton::clicked, [this] {
    if (OnClick) OnClick();
  });
}
std::string TButton::Caption() const {
  return Widget() ? FromQ(static_cast<QPushButton*>(Widget())->text()) : std::string();
}
void TButton::SetCaption(const std::string& gbk) {
  if (Widget()) static_cast<QPushButton*>(Widget())->setText(ToQ(gbk));
}
void TButton::Click() {
  if (OnClick) OnClick();
}

// ---------------------------------------------------------------- check box

TCheckBox::TCheckBox(TCustomControl* parent) : TWinControl(parent, new QCheckBox) {
  auto* c = static_cast<QCheckBox*>(Widget());
  // Qt emits clicked for the user's action but not for setChecked, unlike toggled.
  QObject::connect(c, &QCheckBox::clicked, [this] {
    if (OnClick) OnClick();
  });
}
bool TCheckBox::Checked() const { return Widget() && static_cast<QCheckBox*>(Widget())->isChecked(); }
void TCheckBox::SetChecked(bool checked) {
  if (!Widget()) return;
  QSignalBlocker block(Widget());
  static_cast<QCheckBox*>(Widget())->setChecked(checked);
}

// ---------------------------------------------------------------- memo

TMemo::TMemo(TCustomControl* parent) : TWinControl(parent, new QPlainTextEdit) {
  auto* m = static_cast<QPlainTextEdit*>(Widget());
  QObject::connect(m, &QPlainTextEdit::textChanged, [this, m] {
    // The limit counts UTF-16 units of the Qt text, not GBK bytes. With a limit of 5, "abcdefg" is
    // cut to "abcde" before OnChange runs, so the handler sees the shortened text.
    if (maxLength_ > 0 && m->toPlainText().size() > maxLength_) {
      // setPlainText would emit textChanged again and re-enter this handler; blocking it keeps
      // OnChange to one call per edit.
      QSignalBlocker block(m);
      QString t = m->toPlainText().left(maxLength_);
      m->setPlainText(t);
      // setPlainText puts the cursor at the start, so it is moved to the end to let typing go on
      // there.
      QTextCursor c = m->textCursor();
      c.movePosition(QTextCursor::End);
      m->setTextCursor(c);
    }
    if (OnChange) OnChange();
  });
}
std::string TMemo::Text() const {
  if (!Widget()) return {};
  std::string s = FromQ(static_cast<QPlainTextEdit*>(Widget())->toPlainText());
  std::string out;
  // Going byte by byte is sound in GBK, because the second byte of a two-byte character is never
  // as low as a line feed. "a\nb" comes out as "a\r\nb".
  for (char ch : s) {
    if (ch == '\n') out += "\r\n";
    else out += ch;
  }
  return out;
}
void TMemo::SetText(const std::string& gbk) {
  if (!Widget()) return;
  std::string plain;
  // CR LF is reduced to LF, the reverse of Text(). A lone CR is dropped as well, so "a\rb" becomes
  // "ab".
  for (char ch : gbk)
    if (ch != '\r') plain += ch;
  // With signals blocked the length check does not run either: a longer text set here stays whole
  // until the next edit.
  QSignalBlocker block(Widget());
  static_cast<QPlainTextEdit*>(Widget())->setPlainText(ToQ(plain));
}
void TMemo::SetMaxLength(int n) { maxLength_ = std::max(0, n); }
bool TMemo::ReadOnly() const { return Widget() && static_cast<QPlainTextEdit*>(Widget())->isReadOnly(); }
void TMemo::SetReadOnly(bool readOnly) {
  if (Widget()) static_cast<QPlainTextEdit*>(Widget())->setReadOnly(readOnly);
}
void TMemo::SetVerticalScrollBar(bool shown) {
  if (Widget())
    static_cast<QPlainTextEdit*>(Widget())
        ->setVerticalScrollBarPolicy(shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

// ---------------------------------------------------------------- date picker

namespace {

// Day numbers of dates count from 30 December 1899.
const QDate kDateZero(1899, 12, 30);

class DoubleClickFilter : public QObject {
 public:
  // The filter keeps the address of the handler, not a copy, so a function assigned later is
  // found. The pointed-to member must exist as long as events can arrive.
  DoubleClickFilter(QObject* parent, std::function<void()>* handler) : QObject(parent), handler_(handler) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonDblClick && *handler_) (*handler_)();
    // Returning false passes the event on, so the widget still does its own double-click handling.
    return false;
  }

 private:
  std::function<void()>* handler_;
};

}  // namespace

TDateTimePicker::TDateTimePicker(TCustomControl* parent) : TWinControl(parent, new QDateEdit) {
  auto* d = static_cast<QDateEdit*>(Widget());
  d->setCalendarPopup(true);
  d->setDate(QDate::currentDate());
  QObject::connect(d, &QDateEdit::dateChanged, [this] {
    if (OnChange) OnChange();
  });
  auto* filter = new DoubleClickFilter(d, &OnDblClick);
  d->installEventFilter(filter);
  // Mouse events over the text go to the line edit inside the QDateEdit, not to the QDateEdit
  // itself, so the child widgets need the filter too.
  for (QObject* child : d->children())
    if (child->isWidgetType()) child->installEventFilter(filter);
}
TDateTime TDateTimePicker::Date() const {
  if (!Widget()) return 0;
  // 1 January 1900 gives 2, two days after the zero date.
  return static_cast<TDateTime>(kDateZero.daysTo(static_cast<QDateEdit*>(Widget())->date()));
}
void TDateTimePicker::SetDate(TDateTime date) {
  // NaN has to be turned away here: both range comparisons below would be false for it, and it
  // would reach the integer cast.
  if (!Widget() || !std::isfinite(date)) return;
  // The time of day is cut off: 2.75 becomes day 2.
  const double days = std::floor(date);
  if (days < -693593 || days > 2958465) return;  // outside years 1..9999
  QSignalBlocker block(Widget());
  static_cast<QDateEdit*>(Widget())->setDate(kDateZero.addDays(static_cast<qint64>(days)));
}
void TDateTimePicker::SetLongFormat(bool longFormat) {
  if (Widget())
    static_cast<QDateEdit*>(Widget())
        ->setDisplayFormat(longFormat ? QString::fromUtf8("yyyy年M月d日") : QStringLiteral("yyyy-M-d"));
}

// ---------------------------------------------------------------- scroll bar

TScrollBar::TScrollBar(TCustomControl* parent, bool vertical)
    : TWinControl(parent, new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal)) {
  auto* s = static_cast<QScrollBar*>(Widget());
  s->setRange(0, 100);
  s->setFocusPolicy(Qt::NoFocus);
  QObject::connect(s, &QScrollBar::valueChanged, [this] {
    if (OnChange) OnChange();
  });
}
int TScrollBar::Position() const { return Widget() ? static_cast<QScrollBar*>(Widget())->value() : 0; }
void TScrollBar::SetPosition(int position) {
  if (!Widget()) return;
  QSignalBlocker block(Widget());
  static_cast<QScrollBar*>(Widget())->setValue(position);
}
int TScrollBar::Min() const { return Widget() ? static_cast<QScrollBar*>(Widget())->minimum() : 0; }
int TScrollBar::Max() const { return Widget() ? static_cast<QScrollBar*>(Widget())->maximum() : 0; }
void TScrollBar::SetMin(int min) {
  if (!Widget()) return;
  QSignalBlocker block(Widget());
  auto* s = static_cast<QScrollBar*>(Widget());
  // A minimum above the maximum pulls the maximum up: 0..100 with SetMin(120) becomes 120..120.
  // The range change can also move the position, which the blocker keeps from firing OnChange.
  s->setRange(min, std::max(min, s->maximum()));
}
void TScrollBar::SetMax(int max) {
  if (!Widget()) return;
  QSignalBlocker block(Widget());
  auto* s = static_cast<QScrollBar*>(Widget());
  // To set a whole new range, call SetMin before SetMax. Going from 0..100 to -300..-200 the other
  // way round would first stop at 0..0 and end as -300..0.
  s->setRange(s->minimum(), std::max(s->minimum(), max));
}

}  // namespace quillo
