// The in-place editors (TDigitEdit, TGridNumEdit) and the stand-alone amount
// fields (TMoneyEdit, TWBEdit): input rules, keys and their events, caret,
// clipboard and painting.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <string>
#include <vector>

#include "edithelpers.h"
#include "platform/ui/clipboard.h"
#include "platform/base/text.h"
#include "views/Digitedit.h"
#include "views/Moneyedit.h"

namespace quillo {
namespace {

using namespace testing_views;

// ------------------------------------------------------------ TDigitEdit

TEST(DigitEdit, NumberModeAcceptsOnlyDecimalNumbers) {
  // The accepted texts include the unfinished ones met while typing: a lone sign, a lone point and
  // the empty text. "1." passes with no decimals allowed, since no digit follows the point. A sign
  // after a digit, a second point, an exponent, a letter or an inner space is refused.
  struct Case {
    const char* text;
    int maxDecimals;
    bool accepted;
  } cases[] = {
      {"-", 10, true},     {"+", 10, true},     {".", 10, true},    {"+5", 10, true},
      {"-.5", 10, true},   {"12.5", 10, true},  {"1.", 0, true},    {"1.23", 2, true},
      {"5-", 10, false},   {"1.2.3", 10, false}, {"1e5", 10, false}, {"1.234", 2, false},
      {"a1", 10, false},   {"1 2", 10, false},  {"", 10, true},
  };
  for (const Case& c : cases) {
    TDigitEdit edit;
    edit.MaxDecimals = c.maxDecimals;
    // Set before the handler is attached, so this change isn't counted below.
    edit.SetText("7");  // a valid text to fall back to
    int changes = 0;
    edit.OnDataChange = [&](TDigitEdit*) { ++changes; };
    edit.SetText(c.text);
    EXPECT_EQ(edit.Text(), c.accepted ? std::string(c.text) : "7") << c.text;
    EXPECT_EQ(edit.LastValidText, c.accepted ? std::string(c.text) : "7") << c.text;
    // A refused text puts the last valid one back, which reports once.
    EXPECT_EQ(changes, 1) << c.text;
  }
}

// The text is checked after each character. "1.23" still fits two decimals, "1.234" doesn't, so
// "1.23" comes back and the caret stands behind its four characters.
TEST(DigitEdit, TypingAThirdDecimalIsUndoneWithTheCaretAtTheEnd) {
  TDigitEdit edit;
  edit.MaxDecimals = 2;
  QTest::keyClicks(&edit, "1.234");
  EXPECT_EQ(edit.Text(), "1.23");
  EXPECT_EQ(edit.cursorPosition(), 4);
}

TEST(DigitEdit, LettersPastedIntoAnEmptyEditorLeaveItEmpty) {
  TDigitEdit edit;
  int changes = 0;
  edit.OnDataChange = [&](TDigitEdit*) { ++changes; };
  // Inserts the three letters in one step, as a paste does. The last valid text is the empty one,
  // so the editor returns to it and reports one change although its text ends as it began.
  edit.insert("abc");
  EXPECT_EQ(edit.Text(), "");
  EXPECT_EQ(changes, 1);
}

TEST(DigitEdit, TextModeAcceptsAnyTextWithoutEvents) {
  TDigitEdit edit;
  // Without NumericMode neither the number rules nor OnDataChange apply, whether the text is typed
  // or set.
  edit.NumericMode = false;
  int changes = 0;
  edit.OnDataChange = [&](TDigitEdit*) { ++changes; };
  QTest::keyClicks(&edit, "1e5 x");
  edit.SetText(G("中文"));
  EXPECT_EQ(edit.Text(), G("中文"));
  EXPECT_EQ(changes, 0);
}

// A Chinese character takes two bytes in GBK and an ASCII letter one. With a limit of 5 the first
// two characters use 4, the third would make 6 and is refused, "a" fills the fifth byte and "b" is
// refused.
TEST(DigitEdit, MaxLengthCountsGbkBytes) {
  TDigitEdit edit;
  edit.NumericMode = false;
  edit.SetMaxLength(5);
  // These characters have no key code of their own, so each press carries its text with an unknown
  // key.
  for (const char* ch : {"中", "文", "字"}) Press(&edit, Qt::Key_unknown, QString::fromUtf8(ch), false);
  EXPECT_EQ(edit.Text(), G("中文"));
  QTest::keyClicks(&edit, "ab");
  EXPECT_EQ(edit.Text(), G("中文") + "a");
  // A program may still set a longer text.
  edit.SetText("123456789");
  EXPECT_EQ(edit.Text(), "123456789");
}

// Records the events of an editor.
struct DigitEvents {
  std::vector<int> cellMoves;  // LastKey at each OnCellMove
  int focusMoves = 0;
  std::vector<int> keyDowns;
  // The handlers keep the address of this object, so it must stay in place while the editor can
  // raise events. Passing false leaves that handler unset, which lets a test see what the editor
  // does with nobody listening.
  void Attach(TDigitEdit& e, bool cellMove = true, bool focusMove = true) {
    if (cellMove) e.OnCellMove = [this](TDigitEdit* s) { cellMoves.push_back(s->LastKey); };
    if (focusMove) e.OnFocusMove = [this](TDigitEdit*) { ++focusMoves; };
    // The modifier keys pressed before a combination are left out.
    e.OnKeyDown = [this](TDigitEdit*, uint16_t& key, TShiftState) {
      if (key < vkShift || key > vkMenu) keyDowns.push_back(key);
    };
  }
};

// A key takes one of three ways: Return, Enter and Tab raise OnFocusMove, the navigation keys
// raise OnCellMove with their Windows virtual key code in LastKey, and the function keys reach
// OnKeyDown. The lists must match exactly, so a key that took two ways would fail.
TEST(DigitEdit, KeysReportFocusAndCellMoves) {
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    std::vector<int> cellMoves;
    int focusMoves;
    std::vector<int> keyDowns;
  } steps[] = {
      {Qt::Key_Return, Qt::NoModifier, {}, 1, {}},
      {Qt::Key_Enter, Qt::KeypadModifier, {}, 1, {}},
      {Qt::Key_Tab, Qt::NoModifier, {}, 1, {}},
      {Qt::Key_PageUp, Qt::NoModifier, {33}, 0, {}},
      {Qt::Key_PageDown, Qt::NoModifier, {34}, 0, {}},
      {Qt::Key_End, Qt::NoModifier, {35}, 0, {}},
      {Qt::Key_Home, Qt::NoModifier, {36}, 0, {}},
      {Qt::Key_Up, Qt::NoModifier, {38}, 0, {}},
      {Qt::Key_Down, Qt::NoModifier, {40}, 0, {}},
      {Qt::Key_F1, Qt::ControlModifier, {}, 0, {112}},
      {Qt::Key_F2, Qt::NoModifier, {}, 0, {113}},
  };
  for (const Step& s : steps) {
    TDigitEdit edit;
    edit.SetText("12");
    // Puts the caret between the two digits, away from both ends of the text, where Left and Right
    // have rules of their own.
    edit.setCursorPosition(1);
    DigitEvents ev;
    ev.Attach(edit);
    Key(&edit, s.key, s.mods);
    EXPECT_EQ(ev.cellMoves, s.cellMoves) << s.key;
    EXPECT_EQ(ev.focusMoves, s.focusMoves) << s.key;
    EXPECT_EQ(ev.keyDowns, s.keyDowns) << s.key;
    EXPECT_EQ(edit.Text(), "12") << s.key;
  }
}

// The cell move doesn't use up the key: the line edit still handles Home and takes the caret from
// 3 to 0.
TEST(DigitEdit, HomeMovesOnAndStillMovesTheCaret) {
  TDigitEdit edit;
  edit.SetText("123");
  edit.setCursorPosition(3);
  DigitEvents ev;
  ev.Attach(edit);
  Key(&edit, Qt::Key_Home);
  EXPECT_EQ(ev.cellMoves, std::vector<int>{36});
  EXPECT_EQ(edit.cursorPosition(), 0);
}

TEST(DigitEdit, EnterAndTabWithoutHandlerDoNothing) {
  Host host;
  auto* edit = new TDigitEdit(&host.window);
  // A second field that could take the focus. Without it, Tab would have nowhere to go and the
  // focus check would prove nothing.
  auto* other = new QLineEdit(&host.window);
  other->move(0, 50);
  edit->show();
  other->show();
  edit->setFocus();
  QApplication::processEvents();
  edit->SetText("5");
  DigitEvents ev;
  ev.Attach(*edit, true, false);
  Key(edit, Qt::Key_Return);
  Key(edit, Qt::Key_Tab);
  EXPECT_EQ(edit->Text(), "5");
  EXPECT_TRUE(ev.keyDowns.empty());
  EXPECT_TRUE(ev.cellMoves.empty());
  // Tab is the editor's: the focus stays.
  EXPECT_TRUE(edit->hasFocus());
}

// Left looks at where the caret stood when the previous key arrived, not at where it is now. After
// "12" the four presses arrive with the caret at 2, 1, 0 and 0; the third still remembers 1, and
// the fourth remembers 0 and leaves.
TEST(DigitEdit, LeftLeavesWhenTheCaretStoodAtTheStartAtThePreviousKey) {
  TDigitEdit edit;
  DigitEvents ev;
  ev.Attach(edit);
  QTest::keyClicks(&edit, "12");
  std::vector<int> movesAfter;
  for (int i = 0; i < 4; ++i) {
    Key(&edit, Qt::Key_Left);
    movesAfter.push_back(static_cast<int>(ev.cellMoves.size()));
  }
  EXPECT_EQ(movesAfter, (std::vector<int>{0, 0, 0, 1}));
  EXPECT_EQ(ev.cellMoves, std::vector<int>{37});
  EXPECT_EQ(edit.cursorPosition(), 0);

  // One character typed into an empty editor: Left leaves at once.
  TDigitEdit one;
  DigitEvents ev1;
  ev1.Attach(one);
  QTest::keyClicks(&one, "7");
  // The "7" arrived with the caret at 0, and that is the position remembered, so this first Left
  // already leaves although the caret now stands at 1.
  Key(&one, Qt::Key_Left);
  EXPECT_EQ(ev1.cellMoves, std::vector<int>{37});
}

// Right goes by the present caret, unlike Left. The first press moves it from 1 to 2, the end of
// "12", without an event; the second finds it there and leaves.
TEST(DigitEdit, RightLeavesAtTheEndOfTheText) {
  TDigitEdit edit;
  edit.SetText("12");
  edit.setCursorPosition(1);
  DigitEvents ev;
  ev.Attach(edit);
  Key(&edit, Qt::Key_Right);
  EXPECT_TRUE(ev.cellMoves.empty());
  Key(&edit, Qt::Key_Right);
  EXPECT_EQ(ev.cellMoves, std::vector<int>{39});
}

// The handler gets the character by reference and drops it by setting it to 0. Return is reported
// too, as 13, and adds nothing to the text.
TEST(DigitEdit, KeyPressHandlerCanDropACharacter) {
  TDigitEdit edit;
  edit.NumericMode = false;
  std::vector<int> typed;
  edit.OnKeyPress = [&](TDigitEdit*, char& c) {
    typed.push_back(c);
    if (c == 'x') c = 0;
  };
  QTest::keyClicks(&edit, "axb");
  Key(&edit, Qt::Key_Return);
  EXPECT_EQ(edit.Text(), "ab");
  EXPECT_EQ(typed, (std::vector<int>{'a', 'x', 'b', 13}));
}

// ---------------------------------------------------------- TGridNumEdit

TEST(GridNumEdit, TypesLikeACalculator) {
  // The caret counts columns from the right: 0 is the hundredths, 1 the tenths, 2 the units. An
  // integer digit goes in at the caret and pushes the digits above it up, so "123" builds 1, 12,
  // 123 with the caret still at 2. The point moves the caret to 1, "4" fills the tenths and steps
  // to 0, and further digits overwrite the hundredths. Minus flips the sign and space clears the
  // amount.
  struct Case {
    double start;
    int caret;
    const char* keys;
    double value;
    int caretAfter;
  } cases[] = {
      {0, 2, "1", 1, 2},
      {0, 2, "123", 123, 2},
      {0, 2, "123.4", 123.4, 0},
      {0, 2, "123.45", 123.45, 0},
      {0, 2, "123.456", 123.46, 0},  // the hundredths are replaced
      {13.45, 2, "-", -13.45, 2},
      {-13.45, 2, "-", 13.45, 2},
      {5, 3, "7", 75, 3},              // entered at the tens: the digits above move up
      {123456789012.0, 2, "3", 234567890123.0, 2},  // the highest digit is pushed out
      {12.34, 2, " ", 0, 2},
  };
  for (const Case& c : cases) {
    TGridNumEdit e;
    e.SetValue(c.start);
    e.CaretCol = c.caret;
    Type(e, c.keys);
    EXPECT_DOUBLE_EQ(e.GetValue(), c.value) << c.keys;
    // The Value field has to follow each key as well, not just the result of GetValue.
    EXPECT_DOUBLE_EQ(e.Value, c.value) << c.keys;
    EXPECT_EQ(e.CaretCol, c.caretAfter) << c.keys;
  }
}

TEST(GridNumEdit, DeleteTakesOutTheDigitOfTheCaretColumn) {
  struct Case {
    int caret;
    double value;
  } cases[] = {{0, 123.40}, {1, 123.50}, {2, 12.45}, {3, 13.45}, {4, 23.45}, {9, 123.45}};
  for (const Case& c : cases) {
    TGridNumEdit e;
    e.SetValue(123.45);
    e.CaretCol = c.caret;
    Key(e, Qt::Key_Delete);
    EXPECT_DOUBLE_EQ(e.GetValue(), c.value) << c.caret;
  }
}

TEST(GridNumEdit, NumericPadDigitsTypeAsTheMainRowAndHeldKeysTypeOnce) {
  TGridNumEdit e;
  Key(e, Qt::Key_4, Qt::KeypadModifier);
  Key(e, Qt::Key_2, Qt::KeypadModifier);
  Key(e, Qt::Key_Period, Qt::KeypadModifier);
  Key(e, Qt::Key_5, Qt::KeypadModifier);
  EXPECT_DOUBLE_EQ(e.GetValue(), 42.5);

  TGridNumEdit held;
  Press(held.Widget(), Qt::Key_5, "5", false);
  // The last argument marks these presses as repeats of a held key. They are ignored, so the
  // amount stays 5 and doesn't grow to 5555.
  for (int i = 0; i < 3; ++i) Press(held.Widget(), Qt::Key_5, "5", true);
  EXPECT_DOUBLE_EQ(held.GetValue(), 5);
  // With Alt held no digit is typed.
  Press(held.Widget(), Qt::Key_6, "6", false, Qt::AltModifier);
  EXPECT_DOUBLE_EQ(held.GetValue(), 5);
}

// There are 14 columns, 0 to 13: two decimals and twelve integer digits. Left and Backspace move
// the caret up and leave the cell at 13; Right moves it down and leaves at 0. The caret may go
// above the highest digit, as from 2 to 3 with 1.5. The point goes to the tenths from column 5 as
// well. None of these keys changes the amount, Backspace included.
TEST(GridNumEdit, KeysMoveTheCaretOrLeaveTheCell) {
  struct Case {
    int caret;
    Qt::Key key;
    int caretAfter;
    int cellMoveKey;  // 0: none
    int focusMoves;
  } cases[] = {
      {2, Qt::Key_Left, 3, 0, 0},        {13, Qt::Key_Left, 13, 37, 0},
      {2, Qt::Key_Backspace, 3, 0, 0},   {13, Qt::Key_Backspace, 13, 8, 0},
      {2, Qt::Key_Right, 1, 0, 0},       {0, Qt::Key_Right, 0, 39, 0},
      {2, Qt::Key_PageUp, 2, 33, 0},     {2, Qt::Key_PageDown, 2, 34, 0},
      {2, Qt::Key_End, 2, 35, 0},        {2, Qt::Key_Home, 2, 36, 0},
      {2, Qt::Key_Up, 2, 38, 0},         {2, Qt::Key_Down, 2, 40, 0},
      {2, Qt::Key_Return, 2, 0, 1},      {2, Qt::Key_Tab, 2, 0, 1},
      {5, Qt::Key_Period, 1, 0, 0},
  };
  for (const Case& c : cases) {
    TGridNumEdit e;
    e.SetValue(1.5);
    e.CaretCol = c.caret;
    std::vector<int> moves;
    int focus = 0;
    e.OnCellMove = [&](TGridNumEdit* s) { moves.push_back(s->LastKey); };
    e.OnFocusMove = [&](TGridNumEdit*) { ++focus; };
    Key(e, c.key);
    EXPECT_EQ(e.CaretCol, c.caretAfter) << c.key;
    // A 0 in the table stands for an empty list of moves.
    EXPECT_EQ(moves, c.cellMoveKey ? std::vector<int>{c.cellMoveKey} : std::vector<int>{}) << c.key;
    EXPECT_EQ(focus, c.focusMoves) << c.key;
    EXPECT_DOUBLE_EQ(e.GetValue(), 1.5) << c.key;
  }
}

TEST(GridNumEdit, ClipboardKeys) {
  TMemoryClipboard clip;
  // Copy and paste below go through clip. It is declared before this guard, so it is destroyed
  // after it.
  TScopedClipboard scoped(&clip);
  TGridNumEdit e;
  e.SetValue(-13.45);
  Key(e, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clip.AsText(), "-13.45");
  clip.SetAsText("7.5");
  Key(e, Qt::Key_V, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(e.GetValue(), 7.5);
  e.SetValue(2);
  Key(e, Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_EQ(clip.AsText(), "2.00");
  // Paste skips the leading spaces and reads the number up to the first character that doesn't
  // belong to it, here 3.25. A text with no number at its start gives 0, as "abc" does below.
  clip.SetAsText("  3.25xyz");
  Key(e, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_DOUBLE_EQ(e.GetValue(), 3.25);
  Key(e, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(clip.AsText(), "3.25");
  EXPECT_DOUBLE_EQ(e.GetValue(), 0);
  e.SetValue(8);
  Key(e, Qt::Key_Delete, Qt::ShiftModifier);
  EXPECT_EQ(clip.AsText(), "8.00");
  EXPECT_DOUBLE_EQ(e.GetValue(), 0);
  // Not a number: 0.
  e.SetValue(8);
  clip.SetAsText("abc");
  Key(e, Qt::Key_V, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(e.GetValue(), 0);
}

TEST(GridNumEdit, ReadOnlyKeepsTheAmountButCopiesAndMovesTheCaret) {
  TMemoryClipboard clip;
  TScopedClipboard scoped(&clip);
  TGridNumEdit e;
  e.SetValue(123.45);
  e.ReadOnly = true;
  // A value unlike the amount: a paste that got through would show 9, and a cut would replace the
  // "9" on the clipboard.
  clip.SetAsText("9");
  int changes = 0;
  e.OnDataChange = [&](TGridNumEdit*) { ++changes; };
  struct K {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
  } keys[] = {{Qt::Key_7, Qt::NoModifier},      {Qt::Key_Minus, Qt::NoModifier},
              {Qt::Key_Space, Qt::NoModifier},  {Qt::Key_Delete, Qt::NoModifier},
              {Qt::Key_Delete, Qt::ShiftModifier}, {Qt::Key_X, Qt::ControlModifier},
              {Qt::Key_V, Qt::ControlModifier}, {Qt::Key_Insert, Qt::ShiftModifier}};
  for (const K& k : keys) {
    Key(e, k.key, k.mods);
    EXPECT_DOUBLE_EQ(e.GetValue(), 123.45) << k.key;
  }
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(clip.AsText(), "9");
  Key(e, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clip.AsText(), "123.45");
  // The caret starts on the units, column 2, so one Left puts it on 3 even though the amount is
  // locked.
  Key(e, Qt::Key_Left);
  EXPECT_EQ(e.CaretCol, 3);
}

// The sign is kept apart from the digits: -0.001 rounds to 0 but leaves Positive false. An amount
// too large for the twelve integer digits is held at the limit with its sign.
TEST(GridNumEdit, SetValueRoundsToCentsAndHoldsTheSign) {
  struct Case {
    double in;
    double value;
    bool positive;
  } cases[] = {
      {-0.001, 0, false},       {0.005, 0.01, true},  {-2.5, -2.5, false},
      {1e13, 999999999999.99, true},  // beyond twelve integer digits: the largest amount
      {-1e300, -999999999999.99, false},
  };
  for (const Case& c : cases) {
    TGridNumEdit e;
    int changes = 0;
    e.OnDataChange = [&](TGridNumEdit*) { ++changes; };
    e.SetValue(c.in);
    EXPECT_DOUBLE_EQ(e.GetValue(), c.value) << c.in;
    EXPECT_EQ(e.Positive, c.positive) << c.in;
    // One event for each SetValue, even for -0.001, where the amount of the new editor stays 0.
    EXPECT_EQ(changes, 1);
  }
}

// Column k (0 = hundredths) is the strip from W - (k + 1) D to W - k D.
int DigitPixels(const TGridNumEdit& e, int k, TColor ink) {
  // With a width of 120 and 8-pixel columns, column 0 is counted from x = 113, just right of the
  // line at 112, and stops at 119 to leave out the frame.
  const int w = e.Width(), d = e.DigitWidth;
  // Inside the column's lines and the frame.
  return CountColor(e, w - (k + 1) * d + 1, 1, std::min(w - k * d, w - 1), e.Height() - 1, ink);
}

TEST(GridNumEdit, PaintsMoneyLinesAndDigits) {
  TGridNumEdit e;  // 120 x 20, 8-pixel columns
  e.SetValue(1234.5);
  const int w = e.Width(), mid = e.Height() / 2;
  for (int k = 1; k <= 14; ++k) {
    const TColor expect = k == 2 ? e.PointLineColor : (k % 3 == 2 ? e.ThousandLineColor : e.LineColor);
    if (w > k * e.DigitWidth) {
      EXPECT_EQ(Px(e, w - k * e.DigitWidth, mid), expect) << k;
    }
  }
  EXPECT_EQ(Px(e, 0, mid), clBlack);  // frame
  EXPECT_EQ(Px(e, w / 2, 0), clBlack);
  // "123450": digits in columns 0..5 (the 0 of the hundredths too), none above.
  for (int k = 0; k < 6; ++k) EXPECT_GT(DigitPixels(e, k, clBlack), 0) << k;
  for (int k = 6; k < 14; ++k) EXPECT_EQ(DigitPixels(e, k, clBlack), 0) << k;
  // Negative: red, without a sign.
  e.SetValue(-1234.5);
  for (int k = 0; k < 6; ++k) {
    EXPECT_GT(DigitPixels(e, k, clRed), 0) << k;
    EXPECT_EQ(DigitPixels(e, k, clBlack), 0) << k;
  }
  // Zero: empty columns.
  e.SetValue(0);
  for (int k = 0; k < 14; ++k) EXPECT_EQ(DigitPixels(e, k, clBlack), 0) << k;
}

// At 8 pixels each, 7 whole columns fit into 60 and take 56, which leaves 4 pixels on the left.
// The eleven digits of the amount are cut to the lowest seven on screen, while the value keeps
// them all.
TEST(GridNumEdit, ANarrowEditorShowsOnlyTheColumnsThatFit) {
  TGridNumEdit e;
  e.SetBounds(0, 0, 60, 20);
  e.SetValue(123456789.12);
  for (int k = 0; k < 7; ++k) EXPECT_GT(DigitPixels(e, k, clBlack), 0) << k;
  // Left of column 6 only the frame remains.
  EXPECT_EQ(CountColor(e, 1, 1, 60 - 7 * 8, 19, clBlack), 0);
  EXPECT_EQ(Px(e, 60 - 7 * 8, 10), e.LineColor);
  EXPECT_DOUBLE_EQ(e.GetValue(), 123456789.12);
}

// Nothing is drawn for the zero in either colour, but the sign survives the rounding. The 5 typed
// next lands on the units, column 2, and makes the amount -5.
TEST(GridNumEdit, NegativeZeroDrawsTheNextDigitInRed) {
  TGridNumEdit e;
  e.SetValue(-0.001);
  for (int k = 0; k < 14; ++k) EXPECT_EQ(DigitPixels(e, k, clBlack) + DigitPixels(e, k, clRed), 0);
  EXPECT_FALSE(e.Positive);
  Type(e, "5");
  EXPECT_DOUBLE_EQ(e.GetValue(), -5);
  EXPECT_GT(DigitPixels(e, 2, clRed), 0);
}

TEST(GridNumEdit, CaretBlinksWhileFocused) {
  Host host;
  TGridNumEdit e;
  host.Adopt(e);
  ASSERT_NE(e.Timer, nullptr);
  EXPECT_EQ(e.Timer->interval(), 400);
  EXPECT_FALSE(e.Timer->isActive());
  e.SetValue(0);
  e.SetFocus();
  QApplication::processEvents();
  ASSERT_TRUE(e.Focused());
  EXPECT_TRUE(e.Timer->isActive());
  EXPECT_EQ(e.CaretCol, 2);
  // The caret's tip under the units column.
  const int x0 = e.Width() - 2 * e.DigitWidth - e.DigitWidth / 2, y = e.Height() - 4;
  EXPECT_EQ(Px(e, x0, y), clWhite);
  // Called directly instead of waiting 400 ms for the timer. One call shows the caret and the next
  // one hides it.
  e.TimerExpired();
  EXPECT_EQ(Px(e, x0, y), clBlack);
  // The caret widens downwards: two rows below the tip it reaches 2 pixels to the left, while the
  // pixel beside the tip is still white.
  EXPECT_EQ(Px(e, x0 - 2, y + 2), clBlack);
  EXPECT_EQ(Px(e, x0 + 1, y), clWhite);
  e.TimerExpired();
  EXPECT_EQ(Px(e, x0, y), clWhite);
  // Moving the caret erases it where it was.
  e.TimerExpired();
  Key(e, Qt::Key_Left);
  EXPECT_EQ(Px(e, x0, y), clWhite);
  // Losing the focus stops the blinking and leaves no caret.
  e.TimerExpired();
  host.window.setFocus();
  QApplication::processEvents();
  EXPECT_FALSE(e.Timer->isActive());
  EXPECT_TRUE(e.CaretHidden);
  // The caret was moved to column 3 before the focus went, so its place is probed one column
  // further left than x0.
  const int x3 = e.Width() - 3 * e.DigitWidth - e.DigitWidth / 2;
  EXPECT_EQ(Px(e, x3, y), clWhite);
}

// ------------------------------------------------------------ TMoneyEdit

TEST(MoneyEdit, ClickOnTheTenthsThenADigit) {
  Host host;
  TMoneyEdit e;
  host.Adopt(e);
  // CaretPos is 0 on the units, counts up to the left and is -1 on the tenths and -2 on the
  // hundredths. With 8-pixel columns x = 85 lies in the one from 80 to 88, the tenths. Typing
  // there fills the tenths and steps on to -2.
  e.MouseDown(TMouseButton::mbLeft, 0, 85, 10);
  EXPECT_EQ(e.CaretPos, -1);
  Type(e, "7");
  EXPECT_DOUBLE_EQ(e.GetValue(), 0.7);
  EXPECT_EQ(e.CaretPos, -2);
  // A press on an integer column puts the caret on the units; the last pixel
  // column is the hundredths.
  e.MouseDown(TMouseButton::mbLeft, 0, 10, 10);
  EXPECT_EQ(e.CaretPos, 0);
  e.MouseDown(TMouseButton::mbLeft, 0, 96, 10);
  EXPECT_EQ(e.CaretPos, -2);
}

TEST(MoneyEdit, DigitsAndEditingKeys) {
  // An integer digit goes in just right of the caret's digit, and the caret keeps its distance
  // from the units: 3 typed into 12 gives 123 at caret 0 and 132 at caret 1. Decimals are
  // overwritten instead. Delete on the tenths moves the hundredths up, so 123.45 becomes 123.50.
  // Right stops at -2, the last decimal.
  struct Case {
    const char* amount;
    int caret;
    Qt::Key key;
    const char* text;  // AmountText after the key and the repaint
    int caretAfter;
  } cases[] = {
      {"", 0, Qt::Key_1, "1.00", 0},
      {"12.00", 0, Qt::Key_3, "123.00", 0},
      {"12.00", 1, Qt::Key_3, "132.00", 1},
      {"12.00", 0, Qt::Key_Period, "12.00", -1},
      {"12.30", -1, Qt::Key_4, "12.40", -2},
      {"12.30", -2, Qt::Key_5, "12.35", -2},
      {"1234567890.00", 0, Qt::Key_1, "1234567890.00", 0},  // an eleventh digit is refused
      {"123.45", 0, Qt::Key_Delete, "12.45", 0},
      {"123.45", 1, Qt::Key_Delete, "13.45", 1},
      {"123.45", -1, Qt::Key_Delete, "123.50", -1},
      {"123.45", -2, Qt::Key_Delete, "123.40", -2},
      {"0.45", 0, Qt::Key_Delete, "0.45", 0},  // the units of 0.45: the 0 goes
      {"123.45", 0, Qt::Key_Space, "0.00", 0},
      {"12.00", 0, Qt::Key_Left, "12.00", 1},
      {"12.00", 1, Qt::Key_Left, "12.00", 1},  // not past the highest digit
      {"12.00", 1, Qt::Key_Backspace, "12.00", 1},
      {"12.00", 0, Qt::Key_Right, "12.00", -1},
      {"12.00", -2, Qt::Key_Right, "12.00", -2},
  };
  for (const Case& c : cases) {
    TMoneyEdit e;
    e.AmountText = c.amount;
    e.CaretPos = c.caret;
    Key(e, c.key);
    EXPECT_EQ(e.AmountText, c.text) << c.amount << " " << c.key;
    EXPECT_EQ(e.CaretPos, c.caretAfter) << c.amount << " " << c.key;
  }
}

TEST(MoneyEdit, EnterRaisesFocusMoveOnceAndOnlyThreeKeysAreClaimed) {
  TMoneyEdit e;
  int moves = 0;
  e.OnFocusMove = [&](TMoneyEdit*) { ++moves; };
  Key(e, Qt::Key_Return);
  EXPECT_EQ(moves, 1);
  // Return, Left and Right are claimed by the editor. Tab isn't, so it can move the focus to the
  // next control.
  for (uint16_t k : {vkReturn, vkLeft, vkRight}) EXPECT_TRUE(e.WantSpecialKey(k)) << k;
  for (uint16_t k : {vkTab, vkUp, vkDown}) EXPECT_FALSE(e.WantSpecialKey(k)) << k;
}

TEST(MoneyEdit, TabMovesTheFocusOn) {
  Host host;
  TMoneyEdit e;
  host.Adopt(e);
  // Created after the amount field has joined the window, so it follows that field in the Tab
  // order.
  auto* next = new QLineEdit(&host.window);
  next->move(10, 100);
  next->show();
  e.SetFocus();
  QApplication::processEvents();
  ASSERT_TRUE(e.Focused());
  Key(e, Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_TRUE(next->hasFocus());
}

// OnKeyDown comes twice for each shortcut: first with the older key pair for the same action, then
// with the letter pressed. Ctrl+C reports Ctrl+Insert and then Ctrl+C, Ctrl+V starts with
// Shift+Insert and Ctrl+X with Shift+Delete. The lists check this order too.
TEST(MoneyEdit, ClipboardActionsAlsoReportTheStandardKey) {
  TMemoryClipboard clip;
  TScopedClipboard scoped(&clip);
  TMoneyEdit e;
  e.SetValue(-12.5);
  std::vector<std::pair<int, TShiftState>> keys;
  e.OnKeyDown = [&](TCustomControl*, uint16_t& key, TShiftState shift) {
    if (key < vkShift || key > vkMenu) keys.push_back({key, shift});  // not the Ctrl key itself
  };
  Key(e, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clip.AsText(), "12.50");  // no sign
  EXPECT_EQ(keys, (std::vector<std::pair<int, TShiftState>>{{vkInsert, ssCtrl}, {'C', ssCtrl}}));
  keys.clear();
  clip.SetAsText("3.5");
  Key(e, Qt::Key_V, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(e.GetValue(), 3.5);
  EXPECT_EQ(keys, (std::vector<std::pair<int, TShiftState>>{{vkInsert, ssShift}, {'V', ssCtrl}}));
  keys.clear();
  Key(e, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(clip.AsText(), "3.50");
  EXPECT_DOUBLE_EQ(e.GetValue(), 0);
  EXPECT_EQ(keys, (std::vector<std::pair<int, TShiftState>>{{vkDelete, ssShift}, {'X', ssCtrl}}));
}

// AmountText holds the digits without a sign, which is in Positive, and GetValue joins the two.
// -1234.567 is rounded to 1234.57, and 1e15 is held at the largest amount of ten integer digits.
TEST(MoneyEdit, SetValueKeepsTenIntegerDigits) {
  TMoneyEdit e;
  e.SetValue(-1234.567);
  EXPECT_EQ(e.AmountText, "1234.57");
  EXPECT_FALSE(e.Positive);
  EXPECT_DOUBLE_EQ(e.GetValue(), -1234.57);
  e.SetValue(1e15);
  EXPECT_EQ(e.AmountText, "9999999999.99");
}

TEST(MoneyEdit, PaintsDigitsInTheirColumnsAndTheLines) {
  TMoneyEdit e;  // 97 x 40
  e.SetValue(123.45);
  // Counts a colour between the lines of one 8-pixel column, numbered from the left. Columns 0 to
  // 9 hold the integer digits and 10 and 11 the decimals, so 123.45 fills 7 to 11.
  auto ink = [&](int col, TColor c) { return CountColor(e, col * 8 + 1, 1, col * 8 + 8, 39, c); };
  for (int col = 0; col < 7; ++col) EXPECT_EQ(ink(col, clBlack), 0) << col;
  for (int col = 7; col < 12; ++col) EXPECT_GT(ink(col, clBlack), 0) << col;
  const int y = 3;  // above the digits
  EXPECT_EQ(Px(e, 0, y), e.EdgeColor);
  EXPECT_EQ(Px(e, 96, y), e.EdgeColor);
  EXPECT_EQ(Px(e, 80, y), e.PointColor);
  // The thousands lines lie three columns apart, counted from the point at x = 80: 56, 32 and 8.
  for (int x : {8, 32, 56}) EXPECT_EQ(Px(e, x, y), e.ThousandColor) << x;
  for (int x : {16, 24, 40, 48, 64, 72, 88}) EXPECT_EQ(Px(e, x, y), e.LineColor) << x;
  // The order of the arguments shows in the probes below: plain lines, edges, point, thousands.
  e.Set4Color(clGreen, clBlue, clYellow, clFuchsia);
  EXPECT_EQ(Px(e, 0, y), clBlue);
  EXPECT_EQ(Px(e, 80, y), clYellow);
  EXPECT_EQ(Px(e, 32, y), clFuchsia);
  EXPECT_EQ(Px(e, 40, y), clGreen);
  e.SetValue(-123.45);
  for (int col = 7; col < 12; ++col) EXPECT_GT(ink(col, clRed), 0) << col;
}

TEST(MoneyEdit, CaretBlinksWhileFocused) {
  Host host;
  TMoneyEdit e;
  host.Adopt(e);
  EXPECT_EQ(e.Timer->interval(), 400);
  EXPECT_FALSE(e.Timer->isActive());
  e.SetFocus();
  QApplication::processEvents();
  ASSERT_TRUE(e.Focused());
  EXPECT_TRUE(e.Timer->isActive());
  // At a height of 40 this is row 25. The units column runs from x = 72 to 80, so its middle is
  // 76.
  const int y = e.Height() / 2 + 5;
  EXPECT_EQ(Px(e, 76, y), clBlack);  // drawn at once on the units
  EXPECT_EQ(Px(e, 74, y + 2), clBlack);
  // The timer paints the phase that BlinkOn holds and then flips it. Setting false here fixes the
  // start, so the next call erases the caret and the one after draws it.
  e.BlinkOn = false;
  e.TimerExpired();
  EXPECT_EQ(Px(e, 76, y), clWhite);
  EXPECT_TRUE(e.BlinkOn);
  e.TimerExpired();
  EXPECT_EQ(Px(e, 76, y), clBlack);
  // The caret is on screen at this moment, so the white pixel afterwards shows that losing the
  // focus erases it.
  host.window.setFocus();
  QApplication::processEvents();
  EXPECT_FALSE(e.Timer->isActive());
  EXPECT_EQ(Px(e, 76, y), clWhite);
}

// --------------------------------------------------------------- TWBEdit

TEST(WBEdit, ListsTheCurrenciesAfterItsFirstPaintAndKeepsTheChoice) {
  TWBEdit e;
  EXPECT_EQ(e.Width(), 97);
  EXPECT_EQ(e.Height(), 36);
  EXPECT_EQ(e.TextEdit->geometry(), QRect(50, 0, 47, 16));
  EXPECT_EQ(e.CurrencyBox->geometry(), QRect(0, 0, 50, 16));
  EXPECT_EQ(e.AmountEdit->Left(), 0);
  EXPECT_EQ(e.AmountEdit->Top(), 20);
  EXPECT_EQ(e.AmountEdit->Width(), 97);
  EXPECT_EQ(e.AmountEdit->Height(), 16);
  e.Show();
  QApplication::processEvents();
  e.Widget()->repaint();
  ASSERT_EQ(e.CurrencyBox->count(), 2);
  EXPECT_EQ(e.CurrencyBox->itemText(0), "RMB");
  EXPECT_EQ(e.CurrencyBox->itemText(1), "USD");
  e.CurrencyBox->setCurrentIndex(1);
  // Paints a second time with USD chosen. Filling the list again would give four entries or lose
  // the choice.
  e.Paint();
  EXPECT_EQ(e.CurrencyBox->count(), 2);
  EXPECT_EQ(e.CurrencyBox->currentIndex(), 1);
}

}  // namespace
}  // namespace quillo
