/*
 * Turns Qt key events into two codes, a virtual-key code for commands and a scan code for digits,
 * and routes them to a control. For a key press the filter hands the scan code to the digit
 * callback first, then the virtual-key code to KeyDown and the character to KeyPress. Scan codes
 * come from the native event where the platform supplies XKB codes, and from tables on the Qt key
 * elsewhere.
 */
#include "views/Keyscan.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include "platform/ui/control.h"

namespace quillo {

// The pad is tested first because Qt gives a pad key and its main-row twin the same key value and
// tells them apart by the modifier: 5 on the pad returns 96 + 5 = 101, and Plus is 107 here but
// 187 below. Pad keys without a case, such as the arrows with Num Lock off, fall through to the
// platform table.
uint16_t VirtualKeyOfEvent(const QKeyEvent* e) {
  const int k = e->key();
  const bool pad = e->modifiers() & Qt::KeypadModifier;
  if (pad) {
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return static_cast<uint16_t>(96 + (k - Qt::Key_0));
    switch (k) {
      case Qt::Key_Asterisk: return 106;
      case Qt::Key_Plus: return 107;
      case Qt::Key_Minus: return 109;
      case Qt::Key_Period:
      case Qt::Key_Comma: return 110;
      case Qt::Key_Slash: return 111;
      default: break;
    }
  }
  if (const uint16_t vk = VirtualKeyOfQtKey(k)) return vk;
  // The cases pair the two characters of one US-layout key, so Shift does not change the code: ';'
  // and ':' both give 186.
  switch (k) {
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return 186;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return 187;
    case Qt::Key_Comma:
    case Qt::Key_Less: return 188;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return 189;
    case Qt::Key_Period:
    case Qt::Key_Greater: return 190;
    case Qt::Key_Slash:
    case Qt::Key_Question: return 191;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return 192;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return 219;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return 220;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return 221;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return 222;
    default: return 0;
  }
}

namespace {

// Scan codes of the keys the digit editors read, from the Qt key.
int ScanCodeOfQtKey(int k, bool pad) {
  // Indexed by the digit's value, not by its place on the keyboard: 0 sits right of 9 on the main
  // row, hence the 11 in front. Digit 7 gives 8 on the main row and 71 on the pad.
  static constexpr int kMainDigit[10] = {11, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  static constexpr int kPadDigit[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return (pad ? kPadDigit : kMainDigit)[k - Qt::Key_0];
  if (pad) {
    // The pad with Num Lock off sends navigation keys from the same keys.
    switch (k) {
      case Qt::Key_Minus: return 74;
      case Qt::Key_Period:
      case Qt::Key_Comma:
      case Qt::Key_Delete: return 83;
      case Qt::Key_Insert: return 82;
      case Qt::Key_End: return 79;
      case Qt::Key_Down: return 80;
      case Qt::Key_PageDown: return 81;
      case Qt::Key_Left: return 75;
      case Qt::Key_Clear: return 76;
      case Qt::Key_Right: return 77;
      case Qt::Key_Home: return 71;
      case Qt::Key_Up: return 72;
      case Qt::Key_PageUp: return 73;
      case Qt::Key_Plus: return 78;
      case Qt::Key_Asterisk: return 55;
      // Ends the pad branch without trying the main row, so a pad key outside these cases, such as
      // Slash, gives 0.
      default: return 0;
    }
  }
  // The main row, shifted characters as on the US layout.
  switch (k) {
    case Qt::Key_Exclam: return 2;
    case Qt::Key_At: return 3;
    case Qt::Key_NumberSign: return 4;
    case Qt::Key_Dollar: return 5;
    case Qt::Key_Percent: return 6;
    case Qt::Key_AsciiCircum: return 7;
    case Qt::Key_Ampersand: return 8;
    case Qt::Key_Asterisk: return 9;
    case Qt::Key_ParenLeft: return 10;
    case Qt::Key_ParenRight: return 11;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return 12;
    case Qt::Key_Period:
    case Qt::Key_Greater: return 52;
    default: return 0;
  }
}

bool NativeCodesAreXkb() {
  const QString p = QGuiApplication::platformName();
  return p == QLatin1String("xcb") || p == QLatin1String("wayland");
}

}  // namespace

// An XKB code of 10 becomes 2, the main row's '1', and one of 136 or more gives 0. Codes below 8
// would wrap in the unsigned subtraction, so codes up to 8 go through the Qt key instead.
int ScanCodeOfEvent(const QKeyEvent* e) {
  const quint32 native = e->nativeScanCode();
  // XKB key codes are the kernel's key codes + 8, which for the PC keys are
  // the set-1 scan codes (extended keys have codes of their own above 83).
  if (native > 8 && NativeCodesAreXkb()) return native - 8 < 128 ? static_cast<int>(native - 8) : 0;
  return ScanCodeOfQtKey(e->key(), e->modifiers() & Qt::KeypadModifier);
}

char DigitOfScanCode(int sc) {
  switch (sc) {
    case 2: case 79: return '1';
    case 3: case 80: return '2';
    case 4: case 81: return '3';
    case 5: case 75: return '4';
    case 6: case 76: return '5';
    case 7: case 77: return '6';
    case 8: case 71: return '7';
    case 9: case 72: return '8';
    case 10: case 73: return '9';
    case 11: case 82: return '0';
    case 12: case 74: return '-';
    case 52: case 83: return '.';
    default: return 0;
  }
}

int DigitScanCode(const QKeyEvent* e) {
  if (e->isAutoRepeat() || (e->modifiers() & Qt::AltModifier)) return 0;
  const int sc = ScanCodeOfEvent(e);
  // On X11 and Wayland the separate Left arrow arrives as 105 and is dropped here, while the pad's
  // Left is 75 and still counts as a 4.
  return sc <= 83 ? sc : 0;
}

}  // namespace quillo

namespace quillo {

TDigitKeyFilter::TDigitKeyFilter(TCustomControl* control, std::function<void(int)> digit,
                                 std::function<void()> focusIn, std::function<void()> focusOut)
    : control_(control), digit_(std::move(digit)), focusIn_(std::move(focusIn)), focusOut_(std::move(focusOut)) {}

bool TDigitKeyFilter::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* k = static_cast<QKeyEvent*>(event);
      const uint16_t vk = VirtualKeyOfEvent(k);
      const bool navigation = vk == vkTab || (vk >= vkLeft && vk <= vkDown);
      // Has to precede the digit callback: the pad's Left with Num Lock off has scan code 75, so a
      // key left to the window would also type a 4.
      if (navigation && !control_->WantSpecialKey(vk)) return false;  // the window's focus keys
      if (digit_) digit_(DigitScanCode(k));
      const TShiftState shift = ShiftStateOfQt(static_cast<unsigned>(k->modifiers().toInt()), 0);
      if (vk != 0) {
        // KeyDown takes the key by reference and may zero it. Working on a copy, KeyPress below
        // still runs.
        uint16_t key = vk;
        control_->KeyDown(key, shift);
      }
      const QString text = k->text();
      if (text.size() == 1 && text[0].unicode() > 0 && text[0].unicode() < 127) {
        char c = static_cast<char>(text[0].unicode());
        control_->KeyPress(c);
      }
      k->accept();
      return true;
    }
    case QEvent::FocusIn:
      if (focusIn_) focusIn_();
      return false;
    case QEvent::FocusOut:
      if (focusOut_) focusOut_();
      return false;
    default:
      return false;
  }
}

// The timer comes back stopped and without a parent. The connection has no receiver object and
// lasts as long as the timer, so the owner deletes the timer before whatever tick captures goes
// away.
QTimer* NewCaretTimer(std::function<void()> tick) {
  auto* timer = new QTimer;
  timer->setInterval(400);
  QObject::connect(timer, &QTimer::timeout, std::move(tick));
  return timer;
}

void RemoveKeyFilter(TCustomControl* control, TDigitKeyFilter* filter) {
  if (!control->Widget()) return;
  control->Widget()->removeEventFilter(filter);
  delete filter;
}

// Letter keys have their uppercase ASCII value as virtual-key code, so 'C' matches with or without
// Shift. Ctrl is not tested here; the caller does that first.
void CtrlClipboardKey(int key, const std::function<void()>& copy, const std::function<void()>& paste,
                      const std::function<void()>& cut) {
  switch (key) {
    case 'C':
      copy();
      break;
    case 'V':
    case 118:
      paste();
      break;
    case 'X':
    case 120:
      cut();
      break;
    default:
      break;
  }
}

}  // namespace quillo
