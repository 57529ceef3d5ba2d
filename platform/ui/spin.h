// Spin controls:
// TCSpinEdit, a whole-number edit with up/down arrows and bounds, and
// TCSpinButton, a bare pair of up/down buttons reporting clicks.
#pragma once

#include <QSpinBox>
#include <QWidget>
#include <functional>

class QToolButton;

namespace quillo {

class TCSpinEdit : public QSpinBox {
 public:
  explicit TCSpinEdit(QWidget* parent = nullptr);

  // Bounds; equal bounds mean "no bounds".
  int MinValue() const { return min_; }
  int MaxValue() const { return max_; }
  void SetMinValue(int value);
  void SetMaxValue(int value);

  // The value the text shows: a text that is not a whole number reads as
  // MinValue, and the number is clamped to the bounds.
  int Value() const;
  // Sets the value clamped to the bounds.
  void SetValue(int value);

  // The value a text reads as (the rule of Value()).
  int ValueOfText(const QString& text) const;

 protected:
  // A whole number outside the bounds can be typed (1200 with the bound 1000
  // is not cut to 120): it stays while the field has the focus, reads as the
  // nearer bound, and becomes that bound on leaving the field.
  QValidator::State validate(QString& input, int& pos) const override;
  // On leaving the field (or Enter) an unfinished text becomes ValueOfText.
  void fixup(QString& input) const override;

 private:
  void ApplyRange();
  QString WithoutAffixes(const QString& input) const;
  int Clamp(int value) const;
  int min_ = 0, max_ = 0;
};

class TCSpinButton : public QWidget {
 public:
  explicit TCSpinButton(QWidget* parent = nullptr);

  // Handlers run on a click of the upper and the lower button (repeating while
  // a button is held down); the sender is the spin button.
  std::function<void(QObject* sender)> OnUpClick;
  std::function<void(QObject* sender)> OnDownClick;

  QToolButton* UpButton() const { return up_; }
  QToolButton* DownButton() const { return down_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QToolButton* up_;
  QToolButton* down_;
};

}  // namespace quillo
