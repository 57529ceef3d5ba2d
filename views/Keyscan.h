// Key helpers of the editors: the virtual-key code of a Qt key event (with the punctuation and numeric-pad codes the
// platform table leaves out), and the keyboard scan code of a key, by which
// the money-line editors recognise digits whatever the layout, Shift or Num
// Lock state.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>

class QKeyEvent;
class QTimer;

namespace quillo {

// Windows virtual-key code of the event: the platform table, plus the
// numeric-pad digits and operators (96..111) and the OEM punctuation keys
// (186..192, 219..222). 0 for keys without a code.
uint16_t VirtualKeyOfEvent(const QKeyEvent* event);

// PC set-1 scan code of the key (1..127), 0 when unknown. Taken from the
// native scan code on X11 and Wayland; otherwise (offscreen, synthesised
// events) derived from the Qt key and the keypad flag for the keys the digit
// editors read.
int ScanCodeOfEvent(const QKeyEvent* event);

// The character a money-line editor types for a scan code: '0'..'9', '-' or
// '.', from the main row or the numeric pad; 0 for every other code.
char DigitOfScanCode(int scanCode);

// Scan code of a digit-editor key press, 0 when the press does not count:
// an auto-repeat of a held key, Alt held, or a code above 83 (extended keys).
int DigitScanCode(const QKeyEvent* event);

class TCustomControl;

// Key and focus routing of a money-line editor, installed on its widget: a
// key press first hands its digit scan code to Digit (the key-down message),
// then goes to the control's KeyDown with its virtual-key code and to
// KeyPress with its character; navigation keys the control does not claim
// are left to the window. Focus changes go to FocusIn and FocusOut.
class TDigitKeyFilter : public QObject {
 public:
  TDigitKeyFilter(TCustomControl* control, std::function<void(int scanCode)> digit,
                  std::function<void()> focusIn, std::function<void()> focusOut);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TCustomControl* control_;
  std::function<void(int)> digit_;
  std::function<void()> focusIn_, focusOut_;
};

// What the two money-line editors share around the filter: the caret blink
// timer (400 ms, calling tick; the caller owns it), the filter taken off the
// control's widget and deleted (left alone once the widget is gone), and
// the clipboard keys with Ctrl: C copies, V or 118 pastes, X or 120 cuts
// (other keys do nothing).
QTimer* NewCaretTimer(std::function<void()> tick);
void RemoveKeyFilter(TCustomControl* control, TDigitKeyFilter* filter);
void CtrlClipboardKey(int key, const std::function<void()>& copy, const std::function<void()>& paste,
                      const std::function<void()>& cut);

}  // namespace quillo
