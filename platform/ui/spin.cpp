/*
 * Edits whole numbers by their text and offers a bare pair of arrow buttons. Value, validate and
 * fixup all read the text through ParseWholeNumber and Clamp, so what is typed, shown and returned
 * follows one rule. The bounds stay in min_ and max_ as given, and ApplyRange turns them into the
 * ordered range QSpinBox works with.
 */
#include "platform/ui/spin.h"

#include <QLineEdit>
#include <QToolButton>
#include <climits>

#include "platform/ui/ui.h"

namespace quillo {

namespace {

// An optional sign and decimal digits, none of them required; nothing else.
bool OnlySignAndDigits(const QString& t) {
  qsizetype i = 0;
  if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) ++i;
  for (; i < t.size(); ++i)
    if (t[i] < QLatin1Char('0') || t[i] > QLatin1Char('9')) return false;
  return true;
}

// Whole number: optional blanks around, an optional sign and decimal digits;
// nothing else. False when the text is not one or does not fit an int.
bool ParseWholeNumber(const QString& text, int& out) {
  const QString t = text.trimmed();
  // A leading sign does not count as a digit: "-7" leaves 1, while "-" and an empty text leave 0
  // and are refused.
  const qsizetype digits = t.size() - (t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-')) ? 1 : 0);
  if (digits == 0 || !OnlySignAndDigits(t)) return false;
  bool ok = false;
  const qlonglong v = t.toLongLong(&ok);
  // Parsed as 64 bits first: 3000000000 reads well there and is then refused as too large for an
  // int.
  if (!ok || v < INT_MIN || v > INT_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

TCSpinEdit::TCSpinEdit(QWidget* parent) : QSpinBox(parent) {
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  ApplyRange();
}

void TCSpinEdit::SetMinValue(int value) {
  min_ = value;
  ApplyRange();
}

void TCSpinEdit::SetMaxValue(int value) {
  max_ = value;
  ApplyRange();
}

void TCSpinEdit::ApplyRange() {
  // Bounds may come in either order, and each setter applies at once: from 0 and 0, SetMinValue(5)
  // gives 0..5 until SetMaxValue(100) gives 5..100.
  if (min_ == max_) setRange(INT_MIN, INT_MAX);
  else setRange(min_ < max_ ? min_ : max_, min_ < max_ ? max_ : min_);
}

int TCSpinEdit::Clamp(int value) const {
  if (min_ == max_) return value;
  if (value < minimum()) return minimum();
  if (value > maximum()) return maximum();
  return value;
}

int TCSpinEdit::ValueOfText(const QString& text) const {
  int v = 0;
  if (!ParseWholeNumber(text, v)) v = min_;
  return Clamp(v);
}

int TCSpinEdit::Value() const { return ValueOfText(cleanText()); }

void TCSpinEdit::SetValue(int value) {
  const int v = Clamp(value);
  setValue(v);
  // The text may hold an unfinished entry that setValue leaves alone when the
  // value itself does not change.
  const QString shown = textFromValue(v);
  if (cleanText() != shown) lineEdit()->setText(prefix() + shown + suffix());
}

QString TCSpinEdit::WithoutAffixes(const QString& input) const {
  QString clean = input;
  if (!prefix().isEmpty() && clean.startsWith(prefix())) clean.remove(0, prefix().size());
  if (!suffix().isEmpty() && clean.endsWith(suffix())) clean.chop(suffix().size());
  return clean;
}

QValidator::State TCSpinEdit::validate(QString& input, int&) const {
  const QString t = WithoutAffixes(input).trimmed();
  if (!OnlySignAndDigits(t)) return QValidator::Invalid;
  int v = 0;
  if (!ParseWholeNumber(t, v)) return QValidator::Intermediate;  // empty, a sign alone, too long
  // Intermediate lets typing go on: with bounds 10..50 the first digit of 25 is only 2, below the
  // range, and must not be refused.
  return Clamp(v) == v ? QValidator::Acceptable : QValidator::Intermediate;
}

void TCSpinEdit::fixup(QString& input) const {
  input = prefix() + textFromValue(ValueOfText(WithoutAffixes(input))) + suffix();
}

TCSpinButton::TCSpinButton(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {up_, down_}) {
    b->setAutoRepeat(true);
    // A click on an arrow leaves the keyboard focus where it was.
    b->setFocusPolicy(Qt::NoFocus);
    b->setIconSize(QSize(7, 7));
  }
  QObject::connect(up_, &QToolButton::clicked, this,
                   Guarded([this] { if (OnUpClick) OnUpClick(this); }));
  QObject::connect(down_, &QToolButton::clicked, this,
                   Guarded([this] { if (OnDownClick) OnDownClick(this); }));
  resize(15, 22);
}

void TCSpinButton::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // An odd height gives its spare pixel to the lower button: 23 splits into 11 and 12, with no
  // gap.
  const int top = height() / 2;
  up_->setGeometry(0, 0, width(), top);
  down_->setGeometry(0, top, width(), height() - top);
}

}  // namespace quillo
