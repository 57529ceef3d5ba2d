// Stand-alone amount fields for hand-laid-out forms.
//
// TMoneyEdit: twelve fixed 8-pixel digit columns (ten integer digits, two
// decimals) separated by money lines, typed into digit by digit with a caret
// blinking every 400 ms under the current column; the amount is kept as text.
// TWBEdit: a foreign-currency amount: a currency list, a text field and a
// TMoneyEdit, not connected to each other.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/draw/canvas.h"
#include "platform/ui/control.h"

class QComboBox;
class QLineEdit;
class QTimer;

namespace quillo {

class TDigitKeyFilter;

class TMoneyEdit : public TCustomControl {
 public:
  explicit TMoneyEdit(TCustomControl* parent = nullptr);
  ~TMoneyEdit() override;

  // ---- members, in their declared order
  std::function<void(TMoneyEdit* sender)> OnFocusMove;  // Enter
  QTimer* Timer = nullptr;  // caret blink, 400 ms, running while focused (owned)
  bool BlinkOn = true;
  TColor LineColor = 0x809180;
  TColor EdgeColor = clBlack;
  TColor PointColor = 0x0000FF;
  TColor ThousandColor = clBlack;
  std::string AmountText;  // the absolute value as text ("" or "d...d.dd")
  bool Positive = true;
  // 0 the units column, 1 the tens ... 9; -1 the tenths, -2 the hundredths.
  int CaretPos = 0;

  static constexpr int kIntegerDigits = 10;
  static constexpr double kLargest = 9999999999.99;

  void Set4Color(TColor line, TColor edge, TColor point, TColor thousand);
  void SetValue(double v);
  double GetValue();
  static int FindDot(const std::string& text);  // index of the first ".", else the length
  void SetCursor();
  void ClearCursor();
  void TimerExpired();
  void WMSetFocus();
  void WMKillFocus();
  void WMKeyDown(int scanCode);
  void EdDigitKey(int ch);
  void EdKey(TShiftState shift, int key);
  void EditCopy();
  void EditCut();
  void EditPaste();
  // Special keys: only Enter, Left and Right are the control's.
  bool CMSpecialKey(uint16_t key) const { return key == vkReturn || key == vkLeft || key == vkRight; }

  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  bool WantSpecialKey(uint16_t key) override { return CMSpecialKey(key); }

  void Repaint();

 private:
  TDigitKeyFilter* filter_ = nullptr;
};

class TWBEdit : public TCustomControl {
 public:
  explicit TWBEdit(TCustomControl* parent = nullptr);
  ~TWBEdit() override;

  TMoneyEdit* AmountEdit = nullptr;
  QLineEdit* TextEdit = nullptr;
  QComboBox* CurrencyBox = nullptr;

  // Fills the currency list with "RMB" and "USD".
  void Paint() override;
};

}  // namespace quillo
