/*
 * Edits and draws a money amount in a ruled grid with one digit per column, and combines that
 * editor with a text line and a currency list. The amount lives as unsigned text in AmountText
 * with its sign in Positive; digits arrive by scan code through EdDigitKey, commands by
 * virtual-key code through EdKey. CaretPos counts columns leftwards from the units: 0 is the
 * units, -1 the tenths, -2 the hundredths. Edits end in Repaint, which also normalises the text,
 * followed by SetCursor, because painting wipes the caret mark.
 */
#include "views/Moneyedit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "platform/ui/clipboard.h"
#include "platform/base/numtext.h"
#include "views/Keyscan.h"

namespace quillo {

namespace {

// Twelve columns of 8 pixels make 96, plus one for the closing line: columns 0 to 9 hold the
// integer digits, 10 and 11 the decimals.
constexpr int kColumnWidth = 8;
constexpr int kUnitsColumn = 9;

// The caret mark under the column of caretPos, a small triangle in color
// (black shows it, white wipes it).
void DrawCaretMark(TCanvas* cv, int height, int caretPos, TColor color) {
  const TPen saved = cv->Pen;
  cv->Pen.Color = color;
  cv->Pen.Width = 1;
  cv->Pen.Style = TPenStyle::psSolid;
  // Centres the mark in its column: position 0 gives x = 76, in the units column from 72 to 80,
  // and -2 gives 92, in the last one.
  const int y = height / 2 + 5, x = 76 - kColumnWidth * caretPos;
  for (int i = 0; i < 3; ++i) {
    cv->MoveTo(x - i, y + i);
    cv->LineTo(x + 1 + i, y + i);
  }
  cv->Pen = saved;
}

}  // namespace

TMoneyEdit::TMoneyEdit(TCustomControl* parent) : TCustomControl(parent) {
  SetBounds(0, 0, 97, 40);
  // The callbacks capture this, so the destructor removes both the timer and the filter.
  Timer = NewCaretTimer([this] { TimerExpired(); });
  filter_ = new TDigitKeyFilter(
      this, [this](int sc) { WMKeyDown(sc); }, [this] { WMSetFocus(); }, [this] { WMKillFocus(); });
  Widget()->installEventFilter(filter_);
}

TMoneyEdit::~TMoneyEdit() {
  delete Timer;
  RemoveKeyFilter(this, filter_);
}

void TMoneyEdit::Set4Color(TColor line, TColor edge, TColor point, TColor thousand) {
  LineColor = line;
  EdgeColor = edge;
  PointColor = point;
  ThousandColor = thousand;
  Repaint();
}

void TMoneyEdit::SetValue(double v) {
  // NaN fails every comparison and would come out as negative below, so it becomes a plain zero
  // first.
  if (std::isnan(v)) v = 0;
  Positive = v >= 0;
  // Ten integer columns: a larger amount is held at the largest one.
  AmountText = FormatFixed(std::min(std::fabs(v), kLargest), 2);
  Repaint();
}

double TMoneyEdit::GetValue() {
  const double v = ReadLeadingNumber(AmountText);
  return Positive ? v : -v;
}

// The result is also the number of integer digits: 4 for "1234.50", 0 for ".00". Text without a
// dot counts as all integer.
int TMoneyEdit::FindDot(const std::string& text) {
  const size_t dot = text.find('.');
  return static_cast<int>(dot == std::string::npos ? text.size() : dot);
}

void TMoneyEdit::SetCursor() {
  int m = FindDot(AmountText);
  if (m > 0) --m;
  // Keeps the caret on an existing digit: with "123.00" a position of 5 becomes 2, the hundreds.
  // The old mark is not wiped here, so a caller that moves the caret without repainting calls
  // ClearCursor before the change.
  CaretPos = std::min(CaretPos, m);
  DrawCaretMark(Canvas(), Height(), CaretPos, clBlack);
  Invalidate();
}

void TMoneyEdit::ClearCursor() {
  DrawCaretMark(Canvas(), Height(), CaretPos, clWhite);
  Invalidate();
}

void TMoneyEdit::TimerExpired() {
  if (BlinkOn) SetCursor();
  else ClearCursor();
  BlinkOn = !BlinkOn;
}

void TMoneyEdit::WMSetFocus() {
  Timer->start();
  CaretPos = 0;
  SetCursor();
}

void TMoneyEdit::WMKillFocus() {
  Timer->stop();
  ClearCursor();
}

void TMoneyEdit::WMKeyDown(int scanCode) {
  if (const char c = DigitOfScanCode(scanCode)) EdDigitKey(c);
}

void TMoneyEdit::EdDigitKey(int ch) {
  if (ch == '-') {
    Positive = !Positive;
    Repaint();
    SetCursor();
    return;
  }
  if (ch == '.') {
    ClearCursor();
    CaretPos = -1;
    SetCursor();
    return;
  }
  if (ch < '0' || ch > '9') return;
  if (AmountText.empty()) AmountText = ".00";
  int p = FindDot(AmountText);
  if (p == static_cast<int>(AmountText.size())) AmountText += ".00";
  if (CaretPos < 0) {
    if (static_cast<int>(AmountText.size()) < p + 3) AmountText.resize(p + 3, '0');
    // Leaves exactly two decimals, so the writes to p + 1 and p + 2 stay inside the string.
    AmountText.resize(p + 3);
    if (CaretPos == -1) {
      AmountText[p + 1] = static_cast<char>(ch);
      // Typing 3 then 4 on the decimals of "12.00" gives "12.34". The caret then stays on the
      // hundredths, and a further digit replaces the 4.
      CaretPos = -2;
    } else {
      AmountText[p + 2] = static_cast<char>(ch);
    }
  } else if (p <= kIntegerDigits - 1) {
    // The digit goes in right after the marked one: 3 typed into "12.00" gives "123.00" at
    // position 0 and "132.00" at position 1. The caret keeps its distance from the dot, so typing
    // at the units appends. A full integer part takes no more digits.
    const int at = std::clamp(p - CaretPos, 0, p);
    AmountText.insert(AmountText.begin() + at, static_cast<char>(ch));
  }
  Repaint();
  SetCursor();
}

void TMoneyEdit::EdKey(TShiftState shift, int key) {
  const bool ctrl = shift & ssCtrl;
  switch (key) {
    case vkReturn:
      if (OnFocusMove) OnFocusMove(this);
      break;
    case vkInsert:
      if (shift & ssShift) EditPaste();
      if (ctrl) EditCopy();
      break;
    case vkDelete:
      if (shift & ssShift) {
        EditCut();
        break;
      }
      if (ReadLeadingNumber(AmountText) == 0) {
        AmountText.clear();
      } else {
        const int p = FindDot(AmountText);
        if (p == static_cast<int>(AmountText.size())) AmountText += ".00";
        if (static_cast<int>(AmountText.size()) < p + 3) AmountText.resize(p + 3, '0');
        if (CaretPos == -1) {
          // The hundredths move up: "12.34" becomes "12.4", which Paint then formats as "12.40".
          AmountText[p + 1] = AmountText[p + 2];
          AmountText.resize(p + 2);
        } else if (CaretPos <= -2) {
          AmountText[p + 2] = '0';
        } else if (p == 0) {
          CaretPos = -1;
        } else {
          // Index of the marked digit: in "1234.00" at position 1 it is 4 - 1 - 1 = 2, so the 3
          // goes and "124.00" remains.
          const int at = p - CaretPos - 1;
          if (at >= 0 && at < p) AmountText.erase(AmountText.begin() + at);
        }
      }
      Repaint();
      SetCursor();
      break;
    case vkBack:
    case vkLeft:
      // Backspace moves the caret like Left and deletes nothing. The mark is wiped before the
      // position changes, since ClearCursor draws at the current CaretPos.
      if (CaretPos < FindDot(AmountText) - 1) {
        ClearCursor();
        ++CaretPos;
        SetCursor();
      }
      break;
    case vkRight:
      ClearCursor();
      if (CaretPos > -2) --CaretPos;
      SetCursor();
      break;
    case vkSpace:
      AmountText.clear();
      Repaint();
      SetCursor();
      break;
    default:
      if (ctrl) CtrlClipboardKey(key, [this] { EditCopy(); }, [this] { EditPaste(); }, [this] { EditCut(); });
      break;
  }
}

// The clipboard actions also hand the standard clipboard key to the
// control's key-down event.
void TMoneyEdit::EditCopy() {
  Clipboard()->SetAsText(AmountText);
  uint16_t key = vkInsert;
  // Calls the base class by name: going through this class's KeyDown would reach EdKey, which
  // would copy again without end.
  TCustomControl::KeyDown(key, ssCtrl);
}

void TMoneyEdit::EditCut() {
  Clipboard()->SetAsText(AmountText);
  SetValue(0);
  uint16_t key = vkDelete;
  TCustomControl::KeyDown(key, ssShift);
}

void TMoneyEdit::EditPaste() {
  SetValue(ReadLeadingNumber(Clipboard()->AsText()));
  uint16_t key = vkInsert;
  TCustomControl::KeyDown(key, ssShift);
}

void TMoneyEdit::KeyDown(uint16_t& key, TShiftState shift) {
  // Editing comes first, so the base class's key-down event sees the changed amount. Ctrl+C
  // therefore reports Ctrl+Insert from EditCopy and then the C itself.
  EdKey(shift, key);
  TCustomControl::KeyDown(key, shift);
  key = 0;
}

void TMoneyEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // Taking the focus runs WMSetFocus, which puts the caret on the units, so the clicked column has
  // to be worked out afterwards.
  SetFocus();
  ClearCursor();
  // x = 84 lies in column 10 and gives -1, the tenths; a click on an integer column gives a
  // positive number and ends up on the units.
  CaretPos = kUnitsColumn - x / kColumnWidth;
  if (CaretPos > 0) CaretPos = 0;
  // Right of the hundredths (the last pixel column) is still the hundredths.
  if (CaretPos < -2) CaretPos = -2;
  SetCursor();
  TCustomControl::MouseDown(button, shift, x, y);
}

void TMoneyEdit::Paint() {
  // Painting changes the state too: typing 3 into "0.00" leaves "03.00", which becomes "3.00"
  // here.
  AmountText = FormatFixed(ReadLeadingNumber(AmountText), 2);
  TCanvas* cv = Canvas();
  const int w = Width(), h = Height();
  const int y = std::max(0, h / 2 - 6);
  cv->FillRect({0, 0, w, h});
  const double amount = ReadLeadingNumber(AmountText);
  // A zero amount shows an empty grid.
  if (amount != 0) {
    std::string row(12, ' ');
    const int p = FindDot(AmountText);
    // Fills leftwards from the units: for "1234.50" the 4 lands in column 9 and the 1 in column 6.
    // The dot gets no column; the line at x = 80 stands for it.
    for (int i = p - 1, col = kUnitsColumn; i >= 0 && col >= 0; --i, --col) row[col] = AmountText[i];
    if (p + 1 < static_cast<int>(AmountText.size())) row[10] = AmountText[p + 1];
    if (p + 2 < static_cast<int>(AmountText.size())) row[11] = AmountText[p + 2];
    const TBrush savedBrush = cv->Brush;
    cv->Brush.Style = TBrushStyle::bsClear;
    // Colour is the sole sign of a negative amount.
    cv->Font.Color = Positive ? clBlack : clRed;
    std::vector<TTextPiece> pieces;  // one text, a digit to a column
    for (int col = 0; col < 12; ++col)
      if (row[col] != ' ') pieces.push_back({col * kColumnWidth + 1, std::string(1, row[col])});
    cv->TextOut(y, pieces);
    cv->Brush = savedBrush;
  }
  const TPen saved = cv->Pen;
  auto line = [&](int x, TColor color) {
    cv->Pen = TPen{color, 1, TPenStyle::psSolid, saved.Mode};
    cv->MoveTo(x, 0);
    cv->LineTo(x, h);
  };
  // The plain lines come first so that the coloured ones cover them. The thousands lines lie 24
  // pixels, three digits, apart, counted left from the point at 80.
  for (int x = 0; x <= 96; x += kColumnWidth) line(x, LineColor);
  line(0, EdgeColor);
  line(96, EdgeColor);
  line(80, PointColor);
  for (int x : {8, 32, 56}) line(x, ThousandColor);
  cv->Pen = saved;
}

void TMoneyEdit::Repaint() {
  Paint();
  Invalidate();
}

// -------------------------------------------------------------------- TWBEdit

TWBEdit::TWBEdit(TCustomControl* parent) : TCustomControl(parent) {
  SetBounds(0, 0, 97, 36);
  if (!TextEdit) {
    TextEdit = new QLineEdit(Widget());
    TextEdit->setGeometry(50, 0, Width() - 50, 16);
  }
  if (!CurrencyBox) {
    CurrencyBox = new QComboBox(Widget());
    CurrencyBox->setEditable(true);
    CurrencyBox->setGeometry(0, 0, 50, 16);
  }
  if (!AmountEdit) {
    AmountEdit = new TMoneyEdit(this);
    // At this height the caret mark starts at 16 / 2 + 5 = 13 and its three rows just fit.
    AmountEdit->SetBounds(0, 20, 97, 16);
  }
}

TWBEdit::~TWBEdit() {
  // Goes before the widget check because it is not a plain Qt child, and its destructor does its
  // own test for a missing widget.
  delete AmountEdit;
  // The Qt children go with the widget when a Qt parent has deleted it first.
  if (Widget()) {
    delete TextEdit;
    delete CurrencyBox;
  }
}

void TWBEdit::Paint() {
  TCustomControl::Paint();
  // The list is put in place when it does not hold the two currencies, so a
  // repaint keeps the user's choice.
  const QStringList currencies{QStringLiteral("RMB"), QStringLiteral("USD")};
  QStringList now;
  for (int i = 0; i < CurrencyBox->count(); ++i) now << CurrencyBox->itemText(i);
  if (now == currencies) return;
  CurrencyBox->clear();
  CurrencyBox->addItems(currencies);
}

}  // namespace quillo
