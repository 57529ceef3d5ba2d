// The two in-place editors of the table and report views.
//
// TDigitEdit: the one-line editor of text and number cells. In number mode
// every change of the text that does not leave a valid decimal number is
// undone at once. Enter and Tab raise OnFocusMove; the keys that leave a cell
// (page and vertical keys, Home, End, Left at the start, Right at the end)
// raise OnCellMove with the key in LastKey. It claims every key, so Tab, Enter
// and the arrows reach it instead of moving the focus.
//
// TGridNumEdit: the money-line editor of amount cells: 14 digit columns (12
// integer digits, 2 decimals) at the right edge, separated by thin lines, a
// coloured decimal line and coloured thousands lines, typed into like a
// calculator with a blinking caret under one column.
#pragma once

#include <QLineEdit>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/draw/canvas.h"
#include "platform/ui/control.h"

class QTimer;

namespace quillo {

class TDigitEdit : public QLineEdit {
 public:
  explicit TDigitEdit(QWidget* parent = nullptr);
  explicit TDigitEdit(TCustomControl* owner);

  // ---- own events and members, in their declared order
  std::function<void(TDigitEdit* sender)> OnCellMove;    // a key that leaves the cell; see LastKey
  std::function<void(TDigitEdit* sender)> OnDataChange;  // number mode: the text changed and passed
  std::function<void(TDigitEdit* sender)> OnFocusMove;   // Enter or Tab
  int LastCaret = 0;          // selection start recorded at a key press, before the key acts
  std::string LastValidText;  // GBK; the last text that passed the number check
  int MaxDecimals = 10;       // most digits after the point in number mode
  int LastKey = 0;            // virtual-key code of the last OnCellMove
  bool NumericMode = true;    // false: text mode, any text

  // ---- the edit control's events (virtual key codes)
  std::function<void(TDigitEdit* sender, uint16_t& key, TShiftState shift)> OnKeyDown;
  std::function<void(TDigitEdit* sender, char& key)> OnKeyPress;
  std::function<void(TDigitEdit* sender)> OnDblClick;

  // ---- the edit control's properties
  std::string Text() const;  // GBK
  void SetText(const std::string& gbk);
  // Longest text the user can type, in GBK bytes; 0 is no limit. A program
  // may still set a longer text.
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int bytes);
  int SelStart() const;  // the start of the selection, else the caret
  void SetColor(TColor color);
  TColor Color() const;

  // ---- number check
  bool isDigit() const;  // the current text passes
  int DotNum() const;    // how many "." the text holds
  int DotLen() const;    // characters after the first "."; 0 without one

  // Key handling before the edit control's own (see the .cpp); key := 0 keeps
  // the key from the edit control.
  virtual void KeyDown(uint16_t& key, TShiftState shift);
  // Runs after every change of the text (typed, pasted or set).
  virtual void Change();
  // The special-key query: every key is the editor's.
  bool CMSpecialKey(uint16_t) const { return true; }

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  void Init();
  int maxLength_ = 0;
};

class TGridNumEdit : public TCustomControl {
 public:
  explicit TGridNumEdit(TCustomControl* parent = nullptr);
  ~TGridNumEdit() override;

  // ---- members, in their declared order
  std::array<char, 16> VSS{};  // one digit per column from the right: [0] hundredths .. [13] 10^11
  double Value = 0;            // the amount VSS and Positive stand for
  bool Positive = true;
  int CaretCol = 2;  // the caret's column from the right (0 .. 13)
  QTimer* Timer = nullptr;  // caret blink, 400 ms, running while focused (owned)
  bool CaretHidden = true;
  std::function<void(TGridNumEdit* sender)> OnDataChange;  // the amount changed
  std::function<void(TGridNumEdit* sender)> OnFocusMove;   // Enter or Tab
  std::function<void(TGridNumEdit* sender)> OnCellMove;    // a key that leaves the cell; see LastKey
  bool ReadOnly = false;
  std::string FontName;  // GBK, "宋体"
  int FontSize = 10;
  int LastKey = 0;
  TColor LineColor = 0x808000;
  TColor PointLineColor = 0x0000FF;
  TColor ThousandLineColor = 0xFF0000;
  int LineWidth = 1;
  int DigitWidth = 8;

  static constexpr int kColumns = 14;
  static constexpr double kLargest = 999999999999.99;

  void SetValue(double v);
  double GetValue();
  void ClearVSS();
  void DoubleToVSS(double v);
  double VSSToDouble();
  std::string DoubleToString();  // GetValue with two decimals
  void VSSMoveBefore(int c);
  void VSSMoveBehind(int c);
  void SetCursorPos(int c);
  void SetCursor();
  void ClearCursor();
  void EditCut();
  void EditCopy();
  void EditPaste();
  void EdKey(TShiftState shift, int key);
  void EdDigitKey(int ch);
  void PaintMoneyLine();
  void PaintMoneyLineNumber();
  void TimerExpired();
  void WMSetFocus();
  void WMKillFocus();
  // The key-down message before the key handlers: the digit of its scan code.
  void WMKeyDown(int scanCode);
  bool CMSpecialKey(uint16_t) const { return true; }

  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  bool WantSpecialKey(uint16_t key) override { return CMSpecialKey(key); }

  // Paint now (the window shows the new image at the next update).
  void Repaint();
  // Shown by its own flag, also while the
  // view it lies on is not on screen.
  bool Visible() const { return Widget() && !Widget()->isHidden(); }

 private:
  class Filter;
  Filter* filter_ = nullptr;
};

}  // namespace quillo
