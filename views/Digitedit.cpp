/*
 * Provides two in-place editors: a Qt line edit that speaks GBK text and can restrict itself to
 * numbers, and a custom-drawn amount editor with one column per digit. Both report edits and
 * navigation keys through callbacks and leave the key in LastKey when the cell should change. The
 * line edit lets Qt change the text first and then puts the last valid text back if the result is
 * no number. The amount editor works on the digit array VSS, counted from the hundredths upwards,
 * and on the flag Positive; Value is recomputed from them after each edit and is what gets
 * painted.
 */
#include "views/Digitedit.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QTimer>
#include <QValidator>
#include <algorithm>
#include <cmath>

#include "platform/ui/clipboard.h"
#include "platform/base/numtext.h"
#include "platform/draw/qtcanvas.h"
#include "platform/base/qtext.h"
#include "platform/base/text.h"
#include "views/Keyscan.h"

namespace quillo {

namespace {

// Refuses a typed or pasted change that makes the text longer than a number
// of GBK bytes (the width of the cell's database column).
class TByteLimit : public QValidator {
 public:
  TByteLimit(int bytes, QObject* parent) : QValidator(parent), bytes_(bytes) {}
  State validate(QString& input, int&) const override {
    // Invalid, unlike Intermediate, makes QLineEdit refuse the change. A Chinese character counts
    // as two bytes, so a limit of 10 holds five of them.
    return static_cast<int>(FromQ(input).size()) > bytes_ ? Invalid : Acceptable;
  }

 private:
  int bytes_;
};

// The bytes of a double-byte GBK character never pass, since its trail bytes start at 0x40.
bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---------------------------------------------------------------- TDigitEdit

TDigitEdit::TDigitEdit(QWidget* parent) : QLineEdit(parent) { Init(); }

TDigitEdit::TDigitEdit(TCustomControl* owner) : QLineEdit(owner ? owner->Widget() : nullptr) { Init(); }

void TDigitEdit::Init() {
  // textChanged also fires for setText, so text set by the program passes the same check as typed
  // text.
  connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
}

std::string TDigitEdit::Text() const { return FromQ(text()); }

void TDigitEdit::SetText(const std::string& gbk) { setText(ToQ(gbk)); }

void TDigitEdit::SetMaxLength(int bytes) {
  maxLength_ = std::max(0, bytes);
  // QLineEdit does not delete a validator it replaces, so the old one goes first; with none set
  // this deletes null. A limit of 0 or less leaves the field without a validator.
  delete validator();
  if (maxLength_ > 0) setValidator(new TByteLimit(maxLength_, this));
}

// selectionStart is -1 without a selection, hence the cursor position. With one, this is its left
// end, wherever the cursor stands.
int TDigitEdit::SelStart() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }

void TDigitEdit::SetColor(TColor color) {
  QPalette p = palette();
  p.setColor(QPalette::Base, ToQColor(color));
  setPalette(p);
}

TColor TDigitEdit::Color() const { return FromQColor(palette().color(QPalette::Base)); }

int TDigitEdit::DotNum() const {
  const std::string t = Text();
  return static_cast<int>(std::count(t.begin(), t.end(), '.'));
}

int TDigitEdit::DotLen() const {
  const std::string t = Text();
  const size_t dot = t.find('.');
  if (dot == std::string::npos) return 0;
  // Counts what follows the first dot: "12.345" gives 3 and "12." gives 0.
  return static_cast<int>(GbkCharCount(std::string_view(t).substr(dot + 1)));
}

// Accepts unfinished input too, or a number could not be typed from its start: the empty text, a
// lone sign and a lone dot pass. A sign is accepted in first place only, so "-1.5" can pass while
// "1-5" and "1.2.3" are refused.
bool TDigitEdit::isDigit() const {
  const std::string t = Text();
  if (t.empty()) return true;
  const char first = t[0];
  if (!IsDigitChar(first) && first != '.' && first != '+' && first != '-') return false;
  if (t.size() == 1) return true;
  if (DotNum() > 1 || DotLen() > MaxDecimals) return false;
  for (size_t i = 1; i < t.size(); ++i) {
    if (!IsDigitChar(t[i]) && t[i] != '.') return false;
  }
  return true;
}

void TDigitEdit::Change() {
  if (!NumericMode) return;
  if (isDigit()) {
    LastValidText = Text();
    if (OnDataChange) OnDataChange(this);
    return;
  }
  // Undo the change; setting the text runs Change again with the valid text.
  const bool modified = isModified();
  // setText moves the cursor to the end and clears the modified flag, so both are noted before it
  // and put back after. Qt limits a position beyond the shorter text to its end.
  const int start = SelStart();
  setText(ToQ(LastValidText));
  setCursorPosition(start);
  setModified(modified);
}

void TDigitEdit::KeyDown(uint16_t& key, TShiftState shift) {
  switch (key) {
    case vkReturn:
      // A key of 0 tells keyPressEvent to keep the key from QLineEdit. Tab needs no such mark, as
      // it is held back there anyway.
      key = 0;
      [[fallthrough]];
    case vkTab:
      if (OnFocusMove) OnFocusMove(this);
      return;
    case vkPrior:
    case vkNext:
    case vkEnd:
    case vkHome:
    case vkUp:
    case vkDown:
      if (OnCellMove) {
        LastKey = key;
        OnCellMove(this);
      }
      return;
    case vkLeft:
      // This runs before QLineEdit acts on the key, and LastCaret is the caret noted at the
      // previous key, whereas Right tests the present caret.
      if (LastCaret == 0 && OnCellMove) {
        LastKey = vkLeft;
        OnCellMove(this);
      }
      LastCaret = SelStart();
      return;
    case vkRight:
      // Compared in QString units, as SelStart counts them; the GBK byte length of Text() would
      // differ for Chinese text.
      if (SelStart() == text().size() && OnCellMove) {
        LastKey = vkRight;
        OnCellMove(this);
      }
      LastCaret = SelStart();
      return;
    default:
      LastCaret = SelStart();
      if (OnKeyDown) OnKeyDown(this, key, shift);
      return;
  }
}

bool TDigitEdit::event(QEvent* e) {
  // Tab is the editor's, not the focus chain's.
  if (e->type() == QEvent::KeyPress) {
    // QWidget::event would turn these keys into a focus change before keyPressEvent saw them, so
    // they are sent there directly and reported as handled.
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      keyPressEvent(k);
      return true;
    }
  }
  return QLineEdit::event(e);
}

void TDigitEdit::keyPressEvent(QKeyEvent* e) {
  const uint16_t vk = VirtualKeyOfEvent(e);
  const TShiftState shift = ShiftStateOfQt(static_cast<unsigned>(e->modifiers().toInt()), 0);
  bool toEdit = vk != vkTab;
  if (vk != 0) {
    uint16_t key = vk;
    KeyDown(key, shift);
    if (key == 0) toEdit = false;
  } else {
    LastCaret = SelStart();
  }
  // The character of the key goes to the key-press event, which may drop it
  // (0) or replace it.
  const QString t = e->text();
  // Control characters such as Backspace and Enter are included; characters beyond ASCII skip
  // OnKeyPress and go straight to QLineEdit. The event is raised even if KeyDown has already taken
  // the key.
  if (t.size() == 1 && t[0].unicode() > 0 && t[0].unicode() < 127) {
    const char typed = static_cast<char>(t[0].unicode());
    char c = typed;
    if (OnKeyPress) OnKeyPress(this, c);
    if (c == 0) {
      toEdit = false;
    } else if (c != typed) {
      // insert replaces the selection and still obeys the validator, but it ignores the read-only
      // state, which is therefore tested here. The original key must not reach QLineEdit as well,
      // or both characters would appear.
      if (toEdit && !isReadOnly() && static_cast<unsigned char>(c) >= 32) insert(QString(QChar::fromLatin1(c)));
      toEdit = false;
    }
  }
  if (toEdit) QLineEdit::keyPressEvent(e);
  // Keys never bubble up to the view: every key is the editor's.
  e->accept();
}

void TDigitEdit::mouseDoubleClickEvent(QMouseEvent* e) {
  QLineEdit::mouseDoubleClickEvent(e);
  if (OnDblClick) OnDblClick(this);
}

// -------------------------------------------------------------- TGridNumEdit

class TGridNumEdit::Filter : public TDigitKeyFilter {
 public:
  using TDigitKeyFilter::TDigitKeyFilter;
};

TGridNumEdit::TGridNumEdit(TCustomControl* parent) : TCustomControl(parent) {
  SetBounds(0, 0, 120, 20);
  ClearVSS();
  FontName = DefaultFontName();
  Timer = NewCaretTimer([this] { TimerExpired(); });
  // The filter comes last because its callbacks use Timer and VSS.
  filter_ = new Filter(
      this, [this](int sc) { WMKeyDown(sc); }, [this] { WMSetFocus(); }, [this] { WMKillFocus(); });
  Widget()->installEventFilter(filter_);
}

TGridNumEdit::~TGridNumEdit() {
  delete Timer;
  // The filter must be gone before the base class takes the widget down: a focus loss would
  // otherwise call WMKillFocus, which uses the deleted Timer.
  RemoveKeyFilter(this, filter_);
}

void TGridNumEdit::ClearVSS() {
  VSS.fill('\0');
  for (int i = 0; i < kColumns; ++i) VSS[i] = '0';
}

void TGridNumEdit::DoubleToVSS(double v) {
  // NaN would pass through neither the sign test nor the limit in a useful way, so it becomes 0.
  if (std::isnan(v)) v = 0;
  Positive = v >= 0;
  // Amounts beyond the twelve integer columns are held at the largest one.
  const double a = std::min(std::fabs(v), kLargest);
  const std::string s = FormatFixed(a, 2);  // "d...d.dd"
  ClearVSS();
  const size_t n = s.size();
  VSS[0] = s[n - 1];
  VSS[1] = s[n - 2];
  int col = 2;
  // n - 3 is the index of the dot, and the loop starts just left of it. For "1234.50" VSS[0] and
  // VSS[1] hold '0' and '5', and VSS[2] to VSS[5] take '4', '3', '2', '1'.
  for (size_t i = n - 3; i-- > 0 && col < kColumns;) VSS[col++] = s[i];
}

double TGridNumEdit::VSSToDouble() {
  std::string s;
  for (int i = kColumns - 1; i >= 2; --i) s += VSS[i];
  s += '.';
  s += VSS[1];
  s += VSS[0];
  const double v = ReadLeadingNumber(s);
  return Positive ? v : -v;
}

void TGridNumEdit::SetValue(double v) {
  DoubleToVSS(v);
  // Value is read back from the digits, so it carries the same two decimals and upper limit as the
  // display.
  Value = VSSToDouble();
  Repaint();
  if (OnDataChange) OnDataChange(this);
}

double TGridNumEdit::GetValue() { return VSSToDouble(); }

std::string TGridNumEdit::DoubleToString() { return FormatFixed(GetValue(), 2); }

// Makes room at column c by moving the digits from there one column up. The top digit drops out,
// and VSS[c] keeps its old digit until the caller overwrites it.
void TGridNumEdit::VSSMoveBefore(int c) {
  if (c < 0 || c >= kColumns) return;
  for (int i = kColumns - 1; i > c; --i) VSS[i] = VSS[i - 1];
}

void TGridNumEdit::VSSMoveBehind(int c) {
  if (c < 0 || c >= kColumns) return;
  for (int i = c; i < kColumns - 1; ++i) VSS[i] = VSS[i + 1];
  VSS[kColumns - 1] = '0';
}

void TGridNumEdit::SetCursorPos(int c) {
  if (c == CaretCol) return;
  // The mark is erased by drawing it again at CaretCol, so this must happen before the column
  // changes. The next timer tick draws it in the new place.
  ClearCursor();
  CaretCol = c;
}

void TGridNumEdit::SetCursor() {
  TCanvas* cv = Canvas();
  const int w = Width(), h = Height(), d = DigitWidth;
  const int x0 = w - CaretCol * d - d / 2;
  const TPen saved = cv->Pen;
  // In this pen mode a second drawing restores the background, so the same call shows and removes
  // the mark. With a width of 120 and DigitWidth 10, column 2 is centred at x = 95.
  cv->Pen = TPen{clBlack, 1, TPenStyle::psSolid, TPenMode::pmNotXor};
  for (int i = 0; i < 3; ++i) {
    cv->MoveTo(x0 - i, h - 4 + i);
    cv->LineTo(x0 + 1 + i, h - 4 + i);
  }
  cv->Pen = saved;
  Invalidate();
}

void TGridNumEdit::ClearCursor() {
  // Drawing while the mark is hidden would make it appear.
  if (CaretHidden) return;
  SetCursor();
  CaretHidden = true;
}

void TGridNumEdit::TimerExpired() {
  SetCursor();
  CaretHidden = !CaretHidden;
}

void TGridNumEdit::WMSetFocus() {
  Timer->start();
  CaretCol = 2;
  CaretHidden = true;
}

void TGridNumEdit::WMKillFocus() {
  // Stopped first, so that no later tick brings the mark back.
  Timer->stop();
  ClearCursor();
}

void TGridNumEdit::WMKeyDown(int scanCode) {
  if (const char c = DigitOfScanCode(scanCode)) EdDigitKey(c);
}

void TGridNumEdit::EditCopy() { Clipboard()->SetAsText(DoubleToString()); }

void TGridNumEdit::EditCut() {
  if (ReadOnly) return;
  EditCopy();
  SetValue(0);
}

void TGridNumEdit::EditPaste() {
  if (ReadOnly) return;
  SetValue(ReadLeadingNumber(Clipboard()->AsText()));
}

void TGridNumEdit::EdDigitKey(int ch) {
  if (ch == '-') {
    if (ReadOnly) return;
    Positive = !Positive;
  } else if (ch == '.') {
    SetCursorPos(1);
    return;
  } else if (ch >= '0' && ch <= '9') {
    if (ReadOnly) return;
    const int c = CaretCol;
    // In the integer columns a digit is inserted and the caret stays: with 12 and the caret at
    // column 2, typing 3 gives 123. The decimals are overwritten instead: after '.', typing 5 and
    // 7 gives .57, and further digits replace the hundredths.
    if (c >= 2) {
      VSSMoveBefore(c);
      VSS[c] = static_cast<char>(ch);
    } else if (c == 1) {
      VSS[1] = static_cast<char>(ch);
      SetCursorPos(0);
    } else {
      VSS[0] = static_cast<char>(ch);
    }
  } else {
    return;
  }
  Value = VSSToDouble();
  Repaint();
  if (OnDataChange) OnDataChange(this);
}

void TGridNumEdit::EdKey(TShiftState shift, int key) {
  const bool ctrl = shift & ssCtrl;
  auto cellMove = [&] {
    LastKey = key;
    if (OnCellMove) OnCellMove(this);
  };
  switch (key) {
    case vkBack:
    case vkLeft:
      // Columns count from the right, so Left raises the column. Backspace moves the same way and
      // deletes nothing; at the outermost column the key asks for a cell move.
      if (CaretCol < kColumns - 1) SetCursorPos(CaretCol + 1);
      else cellMove();
      break;
    case vkRight:
      if (CaretCol > 0) SetCursorPos(CaretCol - 1);
      else cellMove();
      break;
    case vkTab:
    case vkReturn:
      if (OnFocusMove) OnFocusMove(this);
      break;
    case vkPrior:
    case vkNext:
    case vkEnd:
    case vkHome:
    case vkUp:
    case vkDown:
      cellMove();
      break;
    case vkSpace:
      if (!ReadOnly) SetValue(0);
      break;
    case vkDelete:
      if (shift & ssShift) {
        EditCut();
      } else if (!ReadOnly) {
        // A decimal is removed within the two decimal columns, so .57 at column 1 becomes .70. In
        // the integer part the higher digits close up: 123 at column 3 becomes 13.
        if (CaretCol == 0) {
          VSS[0] = '0';
        } else if (CaretCol == 1) {
          VSS[1] = VSS[0];
          VSS[0] = '0';
        } else {
          VSSMoveBehind(CaretCol);
        }
        Value = VSSToDouble();
        Repaint();
        if (OnDataChange) OnDataChange(this);
      }
      break;
    case vkInsert:
      if (shift & ssShift) EditPaste();
      if (ctrl) EditCopy();
      break;
    default:
      if (ctrl) CtrlClipboardKey(key, [this] { EditCopy(); }, [this] { EditPaste(); }, [this] { EditCut(); });
      break;
  }
}

void TGridNumEdit::KeyDown(uint16_t& key, TShiftState shift) {
  EdKey(shift, key);
  TCustomControl::KeyDown(key, shift);
  // Cleared last, so the base class still receives the real key code while the caller sees the key
  // as used.
  key = 0;
}

void TGridNumEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  SetFocus();
  TCustomControl::MouseDown(button, shift, x, y);
}

void TGridNumEdit::Paint() {
  TCustomControl::Paint();
  TCanvas* cv = Canvas();
  const int w = Width(), h = Height();
  cv->Brush = TBrush{clWhite, TBrushStyle::bsSolid};
  cv->FillRect({0, 0, w, h});
  cv->Brush.Style = TBrushStyle::bsClear;
  cv->Pen.Mode = TPenMode::pmCopy;
  cv->Pen.Width = 1;
  cv->Pen.Style = TPenStyle::psSolid;
  cv->MoveTo(0, 0);
  cv->LineTo(w - 1, 0);
  cv->LineTo(w - 1, h - 1);
  cv->LineTo(0, h - 1);
  cv->LineTo(0, 0);
  PaintMoneyLine();
  PaintMoneyLineNumber();
  // The fill has wiped out the mark; were it still taken as shown, the next ClearCursor would draw
  // it instead of erasing it.
  CaretHidden = true;
}

void TGridNumEdit::PaintMoneyLine() {
  TCanvas* cv = Canvas();
  const int w = Width(), h = Height(), d = DigitWidth;
  const TPen saved = cv->Pen;
  auto line = [&](int k, TColor color) {
    cv->Pen = TPen{color, LineWidth, TPenStyle::psSolid, TPenMode::pmCopy};
    cv->MoveTo(w - k * d, 0);
    cv->LineTo(w - k * d, h);
  };
  if (w > d) {
    line(0, LineColor);
    line(1, LineColor);
  }
  if (w > 2 * d) line(2, PointLineColor);
  for (int k = 3; k <= kColumns; ++k) {
    if (w > k * d) line(k, (k % 3 == 2) ? ThousandLineColor : LineColor);
  }
  cv->Pen = saved;
}

void TGridNumEdit::PaintMoneyLineNumber() {
  if (Value == 0) return;
  TCanvas* cv = Canvas();
  const int w = Width(), h = Height(), d = DigitWidth;
  cv->Font.Name = FontName;
  cv->SetFontSize(FontSize);
  cv->Font.Color = Value < 0 ? clRed : clBlack;
  std::string s = FormatFixed(std::fabs(Value), 2);
  // Without the dot, the last character belongs to column 0: 1234.50 becomes "123450".
  s.erase(std::remove(s.begin(), s.end(), '.'), s.end());
  const int dy = std::max(0, (h - cv->TextHeight("8")) / 2);
  const int dx = std::max(0, (d - cv->TextWidth("8")) / 2) + 1;
  std::vector<TTextPiece> pieces;
  // Stops at the last column that fits whole; in a narrower editor the higher digits are not
  // drawn.
  for (int k = 0; k < static_cast<int>(s.size()) && (k + 1) * d <= w; ++k)
    pieces.push_back({w - (k + 1) * d + dx, std::string(1, s[s.size() - 1 - k])});
  std::reverse(pieces.begin(), pieces.end());  // one text, its digits from left to right
  cv->TextOut(dy, pieces);
}

void TGridNumEdit::Repaint() {
  Paint();
  Invalidate();
}

}  // namespace quillo
