// The standard child controls the views place over their page: a push
// button, a check box, a multi-line edit, a date picker and a scroll bar. Each is a Qt widget made a child of a custom
// control; this header includes no Qt header.
//
// TWinControl is the common base: bounds in the parent's pixels, visibility as
// the control's own flag (Visible is true for a shown child of a parent that
// is not on screen), enabling, focus. Editors of the views (the number and
// money-line editors) derive from it too.
//
// Programmatic changes (SetText, SetChecked, SetDate, SetPosition) do not fire
// the change events; only the user's input does.
#pragma once

#include <functional>
#include <string>

#include "platform/draw/canvas.h"
#include "platform/ui/control.h"
#include "platform/base/datetime.h"

class QWidget;

namespace quillo {

class TWinControl {
 public:
  virtual ~TWinControl();
  TWinControl(const TWinControl&) = delete;
  TWinControl& operator=(const TWinControl&) = delete;

  QWidget* Widget() const;

  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetBounds(int left, int top, int width, int height);
  void SetLeft(int left);
  void SetTop(int top);
  void SetWidth(int width);
  void SetHeight(int height);

  void Show();
  void Hide();
  void SetVisible(bool visible);
  bool Visible() const;
  void SetEnabled(bool enabled);
  bool Enabled() const;
  void SetFocus();
  bool Focused() const;
  // Paints the control now.
  void Repaint();
  // Background colour of the edit area.
  void SetColor(TColor color);
  TColor Color() const { return color_; }

 protected:
  // Takes ownership of the widget (deleted with the control unless a Qt
  // parent deleted it first) and puts it into the parent control.
  TWinControl(TCustomControl* parent, QWidget* widget);

 private:
  struct Impl;
  Impl* impl_;
  TColor color_ = clWhite;
};

class TButton : public TWinControl {
 public:
  explicit TButton(TCustomControl* parent);
  std::string Caption() const;  // GBK
  void SetCaption(const std::string& gbk);
  // Presses the button as a click would (fires OnClick).
  void Click();
  std::function<void()> OnClick;
};

class TCheckBox : public TWinControl {
 public:
  explicit TCheckBox(TCustomControl* parent);
  bool Checked() const;
  void SetChecked(bool checked);
  std::function<void()> OnClick;  // the user toggled it
};

class TMemo : public TWinControl {
 public:
  explicit TMemo(TCustomControl* parent);
  std::string Text() const;  // GBK, lines joined by CR LF
  void SetText(const std::string& gbk);
  // Characters the user may type in all (0: no limit).
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int n);
  bool ReadOnly() const;
  void SetReadOnly(bool readOnly);
  void SetVerticalScrollBar(bool shown);
  std::function<void()> OnChange;

 private:
  int maxLength_ = 0;
};

class TDateTimePicker : public TWinControl {
 public:
  explicit TDateTimePicker(TCustomControl* parent);
  // The date shown (no time of day: the fraction is dropped).
  TDateTime Date() const;
  void SetDate(TDateTime date);
  // Long date format (year年month月day日) or the short one.
  void SetLongFormat(bool longFormat);
  std::function<void()> OnChange;
  std::function<void()> OnDblClick;
};

class TScrollBar : public TWinControl {
 public:
  // Vertical or horizontal; range 0..100 at first.
  TScrollBar(TCustomControl* parent, bool vertical);
  int Position() const;
  void SetPosition(int position);  // kept within Min..Max
  int Min() const;
  int Max() const;
  void SetMin(int min);
  void SetMax(int max);  // a Max below Min is taken as Min
  std::function<void()> OnChange;  // the user moved it
};

}  // namespace quillo
