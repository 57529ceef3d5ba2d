// The tool bars, menus and property controls of the real main window: every
// drawing tool arms and places once, the controls apply to the selection, the
// controls follow the selection without applying anything back, undo and redo
// states, z-order, the palette, the page set-up values and the scroll area.
#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "formhelpers.h"
#include "label/Bbar.h"
#include "label/Bline.h"
#include "label/Bshape.h"
#include "platform/draw/fonts.h"
#include "platform/print/printer.h"

using namespace formtest;

namespace {

// Offset between the surface widget's coordinates and paper coordinates: paper position 40 is sent
// to the widget as 40 + F. Mouse events aimed at the surface add it on both axes, while positions
// read from PaintBuffer or from a unit's box do not.
constexpr int F = TBarDesign::FrameWidth;

// Scans in array order and skips units flagged Deleted, so with several objects selected the one
// with the lowest index is returned. The result is null when nothing is selected.
TBaseUnit* Selected(TBarDesign& d) {
  for (int i = 0; i < d.UnitCount; ++i)
    if (d.Units[i]->Selected() && !d.Units[i]->Deleted) return d.Units[i];
  return nullptr;
}

// A unit can stay in Units with its Deleted flag set, so UnitCount alone may be higher than the
// number of objects on the label. The undo test counts with this for that reason.
int LiveUnits(TBarDesign& d) {
  int n = 0;
  for (int i = 0; i < d.UnitCount; ++i)
    if (!d.Units[i]->Deleted) ++n;
  return n;
}

// A press and release on the surface at a paper position.
void ClickPaper(TForm1& f, int x, int y, Qt::MouseButton button = Qt::LeftButton) {
  QWidget* w = f.Paper->Widget();
  // Press and release share one point, so the pair is a plain click with no movement that could
  // drag an object.
  QTest::mousePress(w, button, {}, QPoint(x + F, y + F));
  QTest::mouseRelease(w, button, {}, QPoint(x + F, y + F));
}

// Places an object with tool n through the tool bar, as the user does.
TBaseUnit* PlaceWithTool(TForm1& f, int tool, int x, int y) {
  f.TBUnit[tool]->click();
  ClickPaper(f, x, y);
  // The new object is found through the selection that placing it leaves behind. If nothing ends
  // up selected the result is null, so a test that uses the pointer has to assert on it first.
  return Selected(*f.Paper);
}

// Delivers the event synchronously, so its effects can be checked on the next line. The point is
// in the widget's own coordinates, and a caller aiming at the paper must add F itself. Moves carry
// no button in either field, which makes them a hover and not a drag.
void SendMouse(QWidget* w, QEvent::Type type, QPoint at) {
  QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

// Passes a UTF-8 literal through G, the form in which the program's own strings are compared here,
// and then through ToQ, so widgets are given text that matches what the program stores.
QString Q(const char* utf8) { return ToQ(G(utf8)); }

// Types text into an editable combo box's edit, key by key, and Enter.
void TypeInto(QComboBox* box, const QString& text, bool enter = true) {
  QLineEdit* edit = box->lineEdit();
  edit->setFocus();
  // With the old text selected, the first key or the inserted text replaces it; otherwise "20"
  // would be added to the size already shown.
  edit->selectAll();
  bool ascii = true;
  for (QChar c : text) ascii = ascii && c.unicode() < 128;
  // keyClicks has to map each character to a key, which works for "20" but not for a name such as
  // 小四. One character of 128 or above sends the whole text through insert instead.
  if (ascii)
    QTest::keyClicks(edit, text);
  else
    edit->insert(text);  // as an input method commits it
  // With enter false the text stays typed but uncommitted, which lets a test look at the
  // half-finished state or commit it in another way.
  if (enter) QTest::keyClick(edit, Qt::Key_Return);
}

// Picks an entry of a combo box's list with the mouse.
void PickFromList(QComboBox* box, const QString& text) {
  const int index = box->findText(text);
  // A failed ASSERT returns from this helper alone; the calling test carries on and reports its
  // own mismatches as well.
  ASSERT_GE(index, 0);
  box->showPopup();
  QAbstractItemView* view = box->view();
  const QModelIndex item = view->model()->index(index, 0);
  // The entry must be scrolled into view before its rectangle is read, because an entry outside
  // the viewport has a rectangle there that the click cannot hit.
  view->scrollTo(item);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
}

// Gives the tests one common window set-up, since they click at fixed paper positions such as
// (330, 200). The form, the design and the program state are reached through the base as f, d()
// and program.
struct TWindow : TMainWindow {
  TWindow() : TMainWindow(1100, 700) {}
};

}  // namespace

// One window serves all the cases, so a tool left armed or an object left over by one case would
// show up in the next. Each pass arms a tool by its button, places with one click, checks the
// object, and then clicks again to prove the tool has fallen back to 0.
TEST(Tools, EachToolArmsAndPlacesExactlyOneObject) {
  struct Case {
    int Tool;
    const char* Kind;
    // Compared when the placed unit is a TBShape and ignored for other kinds, hence the zeros.
    // Tools 7 to 12 give types 1 to 6, while tools 4 and 5 give 10 and 11.
    int ShapeType;  // for "形状"
    // The right and middle buttons each appear once, to show that placing does not depend on the
    // left button.
    Qt::MouseButton Button;
  };
  const Case cases[] = {
      {1, "标签", 0, Qt::LeftButton},  {2, "条码", 0, Qt::RightButton}, {3, "位图", 0, Qt::LeftButton},
      {4, "形状", 10, Qt::LeftButton}, {5, "形状", 11, Qt::LeftButton}, {6, "直线", 0, Qt::LeftButton},
      {7, "形状", 1, Qt::LeftButton},  {8, "形状", 2, Qt::LeftButton},  {9, "形状", 3, Qt::LeftButton},
      {10, "形状", 4, Qt::LeftButton}, {11, "形状", 5, Qt::LeftButton}, {12, "形状", 6, Qt::MiddleButton},
  };
  TWindow w;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Tool);
    // Starts from an empty label, so that the later UnitCount of 1 and Units[0] can refer to
    // nothing but the object just placed.
    w.d().New();
    w.f.TBUnit[c.Tool]->click();
    EXPECT_EQ(w.f.CurrentTool, c.Tool);
    // Cursor numbers run in step with the tools: tool 1 shows cursor 20 and tool 12 shows cursor
    // 31. A value of 0 means no tool cursor, as checked after the placement.
    EXPECT_EQ(w.d().ToolCursor, 19 + c.Tool);
    EXPECT_TRUE(w.f.TBUnit[c.Tool]->isChecked());
    ClickPaper(w.f, 40, 30, c.Button);
    // This must be an ASSERT, because Units[0] is dereferenced next.
    ASSERT_EQ(w.d().UnitCount, 1);
    TBaseUnit* u = w.d().Units[0];
    EXPECT_EQ(u->UnitName, G(c.Kind));
    EXPECT_EQ(u->Left, 40);
    EXPECT_EQ(u->Top, 30);
    EXPECT_EQ(u->SelectState, 1);
    if (auto* s = dynamic_cast<TBShape*>(u)) {
      EXPECT_EQ(s->ShapeType, c.ShapeType);
    }
    EXPECT_EQ(w.f.CurrentTool, 0);
    EXPECT_TRUE(w.f.TBUnit[0]->isChecked());
    EXPECT_FALSE(w.f.TBUnit[c.Tool]->isChecked());
    EXPECT_EQ(w.d().ToolCursor, 0);
    // The next press only selects.
    ClickPaper(w.f, 200, 150);
    EXPECT_EQ(w.d().UnitCount, 1);
  }
}

// Arms the tools one after another without placing anything, so each trigger must replace the tool
// armed before it. Button 0 stays checked throughout, unlike arming from the tool bar, where the
// tool's own button goes down.
TEST(Tools, TheMenuArmsWithoutPressingTheButtonAndTheSelectToolDisarms) {
  TWindow w;
  for (int n = 1; n <= 12; ++n) {
    SCOPED_TRACE(n);
    w.f.NUnit[n]->trigger();
    EXPECT_EQ(w.f.CurrentTool, n);
    EXPECT_EQ(w.d().ToolCursor, 19 + n);
    EXPECT_TRUE(w.f.TBUnit[0]->isChecked());
  }
  // The menu's wording differs from the unit's name: tool 3 places a unit called 位图, but its menu
  // item reads 图形.
  EXPECT_EQ(FromQ(w.f.NUnit[3]->text()), G("图形"));
  // Button 0 is already checked at this point, so its click has to disarm the tool even though its
  // checked state does not change.
  w.f.TBUnit[0]->click();
  EXPECT_EQ(w.f.CurrentTool, 0);
  EXPECT_EQ(w.d().ToolCursor, 0);
  ClickPaper(w.f, 40, 30);
  EXPECT_EQ(w.d().UnitCount, 0);
}

TEST(Tools, ToolCursorsAreInstalled) {
  TWindow w;
  for (int n = 1; n <= 12; ++n) {
    // ToolCursors is indexed from zero while tools count from one: entry 0 holds cursor 20 for
    // tool 1, and entry 11 holds cursor 31 for tool 12.
    EXPECT_EQ(w.f.ToolCursors[n - 1], 19 + n);
    // A BitmapCursor shape means a picture was installed under that number and not one of Qt's
    // standard shapes.
    EXPECT_EQ(CursorOf(19 + n).shape(), Qt::BitmapCursor) << n;
  }
}

// Table-driven: each case gets a new label with one freshly placed, selected text, works a single
// control through Act, and inspects the unit through Check. Expected values therefore build on a
// new text's defaults, for example size 10, which the spin buttons turn into 11 or 9.
TEST(PropertyControls, ApplyToTheSelectedText) {
  struct Case {
    const char* Name;
    std::function<void(TForm1&)> Act;
    std::function<void(TBaseUnit&)> Check;
    bool Modifies = true;  // locks and a cancelled dialog change no label data
  };
  const Case cases[] = {
      {"font name", [](TForm1& f) { f.FontName->setCurrentText(Q("黑体")); },
       [](TBaseUnit& u) { EXPECT_EQ(u.FontName, G("黑体")); }},
      {"font size name", [](TForm1& f) { TypeInto(f.FontSize, Q("小四")); },
       [](TBaseUnit& u) { EXPECT_EQ(u.FontSize, 12); }},
      {"font size number", [](TForm1& f) { TypeInto(f.FontSize, "20"); },
       [](TBaseUnit& u) { EXPECT_EQ(u.FontSize, 20); }},
      {"size up", [](TForm1& f) { f.CSpinButton1->UpButton()->click(); },
       [](TBaseUnit& u) { EXPECT_EQ(u.FontSize, 11); }},
      {"size down", [](TForm1& f) { f.CSpinButton1->DownButton()->click(); },
       [](TBaseUnit& u) { EXPECT_EQ(u.FontSize, 9); }},
      {"bold", [](TForm1& f) { f.TBB->click(); }, [](TBaseUnit& u) { EXPECT_EQ(u.FontStyles, fsBold); }},
      {"bold on italic",
       [](TForm1& f) {
         f.TBI->click();
         f.TBB->click();
       },
       [](TBaseUnit& u) { EXPECT_EQ(u.FontStyles, fsBold | fsItalic); }},
      {"underline off again",
       [](TForm1& f) {
         f.TBU->click();
         // The second click must take the underline bit out again, bringing the style from
         // fsUnderline back to 0.
         f.TBU->click();
       },
       [](TBaseUnit& u) { EXPECT_EQ(u.FontStyles, 0u); }},
      {"centre", [](TForm1& f) { f.TBCenter->click(); }, [](TBaseUnit& u) { EXPECT_EQ(u.Align, 1); }},
      {"right from the menu", [](TForm1& f) { f.NRight->trigger(); }, [](TBaseUnit& u) { EXPECT_EQ(u.Align, 2); }},
      {"stretch", [](TForm1& f) { f.TBStretch->click(); }, [](TBaseUnit& u) { EXPECT_TRUE(u.Stretch); }},
      {"vertical from the menu", [](TForm1& f) { f.NOrient->trigger(); },
       [](TBaseUnit& u) { EXPECT_TRUE(u.OrientDown); }},
      {"palette red", [](TForm1& f) { f.PColor[10]->click(); },
       [](TBaseUnit& u) { EXPECT_EQ(u.FontColor, RGBColor(255, 0, 0)); }},
      {"palette teal", [](TForm1& f) { f.PColor[7]->click(); },
       [](TBaseUnit& u) { EXPECT_EQ(u.FontColor, RGBColor(0, 128, 128)); }},
      {"other colour",
       [](TForm1& f) {
         // Stands in for the colour dialog: the hook writes the chosen colour and returns true for
         // a confirmation. It is set inside Act because PColor[0] opens the dialog, whereas the
         // other swatches used here apply their colour directly.
         UiHooks().ColorDialog = [](TColorDialog& d) {
           d.Color = RGBColor(1, 2, 3);
           return true;
         };
         f.PColor[0]->click();
       },
       [](TBaseUnit& u) { EXPECT_EQ(u.FontColor, RGBColor(1, 2, 3)); }},
      {"other colour cancelled",
       [](TForm1& f) {
         UiHooks().ColorDialog = [](TColorDialog&) { return false; };
         f.PColor[0]->click();
       },
       [](TBaseUnit& u) { EXPECT_EQ(u.FontColor, clBlack); }, false},
      {"lock", [](TForm1& f) { f.TBLocked->click(); }, [](TBaseUnit& u) { EXPECT_TRUE(u.Locked); }, false},
      {"lock from the menu", [](TForm1& f) { f.N40->trigger(); }, [](TBaseUnit& u) { EXPECT_TRUE(u.Locked); }, false},
      {"unlock from the menu",
       [](TForm1& f) {
         f.TBLocked->click();
         f.N42->trigger();
       },
       [](TBaseUnit& u) { EXPECT_FALSE(u.Locked); }, false},
      {"series", [](TForm1& f) { f.TBSeries->click(); }, [](TBaseUnit& u) { EXPECT_TRUE(u.blSeries); }},
  };
  TWindow w;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    w.d().New();
    TBaseUnit* u = PlaceWithTool(w.f, 1, 20, 20);
    ASSERT_NE(u, nullptr);
    // Cleared after the placement, so that the flag checked below reports the effect of Act and
    // nothing earlier.
    w.d().Modified = false;
    c.Act(w.f);
    c.Check(*u);
    EXPECT_EQ(w.d().Modified, c.Modifies);
  }
}

TEST(PropertyControls, TheCaptionEditAppliesOnEnterAndOnLeaving) {
  TWindow w;
  TBaseUnit* u = PlaceWithTool(w.f, 1, 20, 20);
  ASSERT_NE(u, nullptr);
  // Taken after the placement, so the later comparison counts the undo steps of the caption alone.
  // Two steps would mean that Enter had applied the text twice.
  const int undoBefore = w.d().UndoPos;
  w.f.EdCaption->setFocus();
  w.f.EdCaption->setText(Q("品名：苹果"));
  QTest::keyClick(w.f.EdCaption, Qt::Key_Return);
  EXPECT_EQ(u->Caption, G("品名：苹果"));
  EXPECT_EQ(w.f.EdCaption->selectedText(), Q("品名：苹果"));
  EXPECT_EQ(w.d().UndoPos, undoBefore + 1);  // applied once
  // Leaving the edit for the surface applies it too.
  w.f.activateWindow();
  // Qt gives keyboard focus to a widget in the active window, so without this wait the hasFocus
  // checks and the commit on leaving the edit could not be relied on.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w.f));
  w.f.EdCaption->setFocus();
  ASSERT_TRUE(w.f.EdCaption->hasFocus());
  w.f.EdCaption->setText(Q("产地"));
  w.f.Paper->KeyBar->SetFocus();
  EXPECT_FALSE(w.f.EdCaption->hasFocus());
  EXPECT_EQ(u->Caption, G("产地"));
  // F9 (the surface's pop-up item) puts the focus back into the edit.
  w.f.NEdCaption->trigger();
  EXPECT_TRUE(w.f.EdCaption->hasFocus());
}

TEST(PropertyControls, TheFontSizeAppliesWhenItsTextIsComplete) {
  TWindow w;
  w.f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w.f));
  TBaseUnit* u = PlaceWithTool(w.f, 1, 20, 20);
  ASSERT_NE(u, nullptr);
  ASSERT_EQ(u->FontSize, 10);
  const int undoBefore = w.d().UndoPos;
  // Typing: nothing applied, nothing overwritten, no digit lost.
  TypeInto(w.f.FontSize, "1", false);
  EXPECT_EQ(u->FontSize, 10);
  EXPECT_EQ(w.f.FontSize->currentText(), "1");
  QTest::keyClicks(w.f.FontSize->lineEdit(), "8");
  EXPECT_EQ(u->FontSize, 10);
  EXPECT_EQ(w.f.FontSize->currentText(), "18");
  // Enter applies the whole number once; it keeps showing as the number
  // (18 points is also the size named 小二).
  QTest::keyClick(w.f.FontSize->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(u->FontSize, 18);
  EXPECT_EQ(w.f.FontSize->currentText(), "18");
  EXPECT_EQ(w.d().UndoPos, undoBefore + 1);
  // A pick from the list: the number stays a number, a name stays a name.
  PickFromList(w.f.FontSize, "26");
  EXPECT_EQ(u->FontSize, 26);
  EXPECT_EQ(w.f.FontSize->currentText(), "26");
  PickFromList(w.f.FontSize, Q("小二"));
  EXPECT_EQ(u->FontSize, 18);
  EXPECT_EQ(w.f.FontSize->currentText(), Q("小二"));
  // Leaving the box applies what was typed.
  TypeInto(w.f.FontSize, "22", false);
  EXPECT_EQ(u->FontSize, 18);
  w.f.Paper->KeyBar->SetFocus();
  EXPECT_EQ(u->FontSize, 22);
  EXPECT_EQ(w.f.FontSize->currentText(), "22");
  // Another selection shows its own size.
  TBaseUnit* other = PlaceWithTool(w.f, 1, 150, 20);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(w.f.FontSize->currentText(), "10");
  EXPECT_EQ(u->FontSize, 22);
  // Past the largest size: the box shows the size applied, which is what is
  // saved and reopens.
  TypeInto(w.f.FontSize, "1500", false);
  QTest::keyClick(w.f.FontSize->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(other->FontSize, kMaxFontPoints);
  EXPECT_EQ(w.f.FontSize->currentText(), QString::number(kMaxFontPoints));
}

TEST(PropertyControls, ARejectedBarcodeTextIsToldOnceAndTheCodeKept) {
  // Example of the check-digit case: the first twelve digits of 4006381333932, weighted 1, 3, 1, 3
  // and so on, add up to 89, so the last digit would have to be 1 and not 2. In 6901234567892 the
  // sum is 128, which gives the final 2.
  struct Case {
    const char* CodeType;  // empty: the default EAN-13
    const char* Valid;     // the code the barcode holds before
    const char* Text;
    const char* Why;
  } cases[] = {
      {"", "6901234567892", "ABC123", "letters in EAN-13"},
      {"", "6901234567892", "12345", "too short for EAN-13"},
      {"", "6901234567892", "4006381333932", "wrong check digit"},
      {"EAN-8码", "69012341", "ABC123", "letters in EAN-8"},
      {"三九码", "AB12", "A#B", "a character Code 39 lacks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Why);
    TWindow w;
    w.f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.f));
    auto* bar = dynamic_cast<TBBar*>(PlaceWithTool(w.f, 2, 20, 20));
    ASSERT_NE(bar, nullptr);
    if (*c.CodeType) w.f.CBCodeType->setCurrentText(Q(c.CodeType));
    w.f.EdCaption->setFocus();
    w.f.EdCaption->setText(c.Valid);
    QTest::keyClick(w.f.EdCaption, Qt::Key_Return);
    ASSERT_EQ(bar->GetCaption(), c.Valid);
    // The box is kept for comparison, since a refused text must not resize or move the barcode
    // either.
    const TRect box{bar->Left, bar->Top, bar->Right, bar->Bottom};
    // Drops anything recorded during set-up, so the count of one that follows belongs to the
    // refused text.
    w.program.ui.Messages.clear();
    w.f.EdCaption->setText(c.Text);
    QTest::keyClick(w.f.EdCaption, Qt::Key_Return);
    ASSERT_EQ(w.program.ui.Messages.size(), 1u);
    const TMessageRecord& m = w.program.ui.Messages[0];
    EXPECT_EQ(m.Caption, G("提示"));
    EXPECT_EQ(m.Text, bar->Refusal);  // the symbology's own message
    EXPECT_FALSE(m.Text.empty());
    // The barcode kept its code, and the edit shows it again.
    EXPECT_EQ(bar->GetCaption(), c.Valid);
    EXPECT_EQ(w.f.EdCaption->text(), QString::fromLatin1(c.Valid));
    EXPECT_EQ((TRect{bar->Left, bar->Top, bar->Right, bar->Bottom}), box);
    // Leaving the edit tells nothing more.
    w.f.Paper->KeyBar->SetFocus();
    EXPECT_EQ(w.program.ui.Messages.size(), 1u);
    // The surface still shows the old symbol.
    w.f.Paper->ClearSelect();
    w.f.Paper->PrePaint();
    const TBitmap shown = w.f.Paper->PaintBuffer;
    int dark = 0;
    // The two-pixel inset leaves out the edge of the box, so the count comes from the symbol
    // inside. The threshold of 50 merely tells a drawn barcode from a blank area.
    for (int y = box.Top + 2; y < box.Bottom - 2; ++y)
      for (int x = box.Left + 2; x < box.Right - 2; ++x) dark += shown.Pixel(x, y) == clBlack;
    EXPECT_GT(dark, 50);
    // What is saved holds the kept code.
    const std::string path = w.program.folder.Gbk("kept.tag");
    w.f.Paper->SaveToFile(path);
    // Gbk yields the path in the program's encoding, which SaveToFile takes, and it is converted
    // to UTF-8 for LoadFile.
    const std::string saved = LoadFile(GbkToUtf8(path));
    // The line ending is part of the search, so a longer code that merely begins with the kept one
    // would not match.
    EXPECT_NE(saved.find(std::string("CodeString=") + c.Valid + "\r\n"), std::string::npos);
    EXPECT_EQ(saved.find(std::string("CodeString=") + c.Text), std::string::npos);
  }
}

TEST(PropertyControls, LinesShapesAndTheWidthMenu) {
  TWindow w;
  auto* line = dynamic_cast<TBLine*>(PlaceWithTool(w.f, 6, 20, 20));
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(w.f.LineStyle->isEnabled());
  EXPECT_TRUE(w.f.TBLine->isEnabled());
  EXPECT_FALSE(w.f.FontName->isEnabled());
  // The width items count from zero: item 3 sets a width of 4, and LineWidthIndex remembers the 3.
  w.f.MILine[3]->trigger();
  EXPECT_EQ(line->LineWidth, 4);
  EXPECT_EQ(w.f.LineWidthIndex, 3);
  EXPECT_EQ(w.f.TBLineImage, 28);
  w.f.LineStyle->setCurrentIndex(2);
  // Qt emits activated for a user's choice but not for setCurrentIndex, so the test has to emit it
  // to imitate a pick.
  emit w.f.LineStyle->activated(2);
  EXPECT_EQ(line->LineStyle, 2);

  auto* shape = dynamic_cast<TBShape*>(PlaceWithTool(w.f, 9, 120, 20));
  ASSERT_NE(shape, nullptr);
  // A new shape starts at width 1 even though 4 was chosen for the line before it; the remembered
  // width is applied by a click on the button.
  EXPECT_EQ(shape->LineWidth, 1);
  w.f.TBLine->click();  // the face applies the width chosen last
  EXPECT_EQ(shape->LineWidth, 4);
}

TEST(PropertyControls, TheBarcodeCodeTypeCaptionAndHiddenNumber) {
  TWindow w;
  auto* bar = dynamic_cast<TBBar*>(PlaceWithTool(w.f, 2, 20, 20));
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(w.f.PnCodeType->isEnabled());
  EXPECT_TRUE(w.f.TBHideCaption->isEnabled());
  EXPECT_EQ(FromQ(w.f.CBCodeType->currentText()), bar->GetCodeType());
  w.f.CBCodeType->setCurrentText(Q("三九码"));
  EXPECT_EQ(bar->CodeType, G("三九码"));
  // Changing the code type empties the caption, so a code has to be entered again before the
  // barcode holds one.
  EXPECT_EQ(w.f.EdCaption->text(), QString());
  EXPECT_EQ(w.f.CaptionLimit(), bar->GetMaxTextLength());
  w.f.EdCaption->setText("AB12");
  QTest::keyClick(w.f.EdCaption, Qt::Key_Return);
  EXPECT_EQ(bar->GetCaption(), "AB12");
  w.f.CBCodeType->setCurrentText(Q("EAN-8码"));
  EXPECT_EQ(w.f.CaptionLimit(), bar->GetMaxTextLength());
  EXPECT_GT(w.f.CaptionLimit(), 0);
  w.f.TBHideCaption->click();
  EXPECT_TRUE(bar->GetHideCaption());
  EXPECT_TRUE(w.f.TBHideCaption->isChecked());
}

// Builds five objects with different properties, then clicks through them and compares the
// controls with each one. The property setters act on the current selection, so each must run
// right after its object is placed and before the next placement.
TEST(PropertyControls, FollowTheSelection) {
  TWindow w;
  TBarDesign& d = w.d();
  // A text: bold italic, centred, 小四; a spread text; a shape; a picture; a barcode.
  TBaseUnit* text = PlaceWithTool(w.f, 1, 10, 10);
  d.SetFontStyles(fsBold | fsItalic);
  d.SetAlign(1);
  d.SetFontSize(G("小四"));
  d.SetCaption(G("标题"));
  TBaseUnit* spread = PlaceWithTool(w.f, 1, 10, 60);
  d.SetStretch(true);
  TBaseUnit* shape = PlaceWithTool(w.f, 9, 150, 10);
  TBaseUnit* picture = PlaceWithTool(w.f, 3, 220, 10);
  TBaseUnit* bar = PlaceWithTool(w.f, 2, 10, 100);
  ASSERT_TRUE(text && spread && shape && picture && bar);

  struct Case {
    const char* Name;
    TBaseUnit* Unit;  // clicked; nullptr: a click on empty paper
    std::function<void(TForm1&)> Check;
  };
  const Case cases[] = {
      {"nothing", nullptr,
       [](TForm1& f) {
         EXPECT_FALSE(f.PnCodeType->isEnabled());
         EXPECT_FALSE(f.TBHideCaption->isEnabled());
         EXPECT_FALSE(f.NHideCaption->isEnabled());
         EXPECT_FALSE(f.TBLeft->isEnabled());
         EXPECT_FALSE(f.NCenter->isEnabled());
         EXPECT_FALSE(f.TBSelField->isEnabled());
         EXPECT_FALSE(f.TBCut->isEnabled());
         EXPECT_FALSE(f.PNCopy->isEnabled());
         EXPECT_EQ(FromQ(f.FontName->currentText()), G("宋体"));
         EXPECT_EQ(FromQ(f.FontSize->currentText()), G("小五"));
         EXPECT_EQ(f.EdCaption->text(), QString());
         EXPECT_TRUE(f.TBLeft->isChecked());
         EXPECT_EQ(FromQ(f.PnEditCaption->text()), G("编辑"));
       }},
      {"text", text,
       [](TForm1& f) {
         EXPECT_TRUE(f.TBB->isChecked());
         EXPECT_TRUE(f.TBI->isChecked());
         EXPECT_FALSE(f.TBU->isChecked());
         EXPECT_TRUE(f.TBCenter->isChecked());
         EXPECT_FALSE(f.TBLeft->isChecked());
         EXPECT_TRUE(f.TBLeft->isEnabled());
         EXPECT_TRUE(f.TBOrient->isEnabled());
         EXPECT_TRUE(f.TBStretch->isEnabled());
         EXPECT_FALSE(f.TBStretch->isChecked());
         EXPECT_EQ(FromQ(f.FontSize->currentText()), G("小四"));
         EXPECT_EQ(FromQ(f.EdCaption->text()), G("标题"));
         EXPECT_EQ(f.CaptionLimit(), 0);
         EXPECT_FALSE(f.LineStyle->isEnabled());
         EXPECT_FALSE(f.SBBitmap->isEnabled());
         EXPECT_FALSE(f.PnCodeType->isEnabled());
         EXPECT_TRUE(f.TBCut->isEnabled());
         EXPECT_TRUE(f.NSelectNo->isEnabled());
         EXPECT_TRUE(f.FontName->isEnabled());
         EXPECT_FALSE(f.TBSelField->isEnabled());  // no table bound
       }},
      {"spread text", spread,
       [](TForm1& f) {
         EXPECT_TRUE(f.TBStretch->isChecked());
         EXPECT_FALSE(f.TBLeft->isEnabled());
         EXPECT_FALSE(f.TBRight->isEnabled());
         EXPECT_FALSE(f.NLeft->isEnabled());
         EXPECT_FALSE(f.TBB->isChecked());
       }},
      {"shape", shape,
       [](TForm1& f) {
         EXPECT_TRUE(f.LineStyle->isEnabled());
         EXPECT_TRUE(f.TBLine->isEnabled());
         EXPECT_FALSE(f.FontName->isEnabled());
         EXPECT_FALSE(f.TBSeries->isEnabled());
         EXPECT_FALSE(f.TBStretch->isEnabled());
         EXPECT_FALSE(f.TBOrient->isEnabled());
       }},
      {"picture", picture,
       [](TForm1& f) {
         EXPECT_TRUE(f.SBBitmap->isEnabled());
         EXPECT_TRUE(f.NBitmap->isEnabled());
         EXPECT_FALSE(f.TBSelField->isEnabled());
         EXPECT_FALSE(f.LineStyle->isEnabled());
       }},
      {"barcode", bar,
       [bar](TForm1& f) {
         EXPECT_TRUE(f.PnCodeType->isEnabled());
         EXPECT_TRUE(f.TBHideCaption->isEnabled());
         EXPECT_EQ(FromQ(f.CBCodeType->currentText()), bar->GetCodeType());
         EXPECT_EQ(f.CaptionLimit(), bar->GetMaxTextLength());
         EXPECT_FALSE(f.TBStretch->isEnabled());
         EXPECT_TRUE(f.TBSeries->isEnabled());
       }},
  };
  // Twice around: each state is reached from every other one.
  for (int round = 0; round < 2; ++round)
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Name);
      // The undo position and top are saved before the click, because a control that wrote its
      // refreshed value back would add an undo step or set Modified, even if the value happened to
      // be the same.
      const int undoPos = d.UndoPos, undoTop = d.UndoTop;
      d.Modified = false;
      if (c.Unit)
        ClickPaper(w.f, c.Unit->Left + 3, c.Unit->Top + 3);
      else
        ClickPaper(w.f, 330, 200);
      if (c.Unit) {
        EXPECT_EQ(Selected(d), c.Unit);
      }
      c.Check(w.f);
      // Refreshing the controls applied nothing back.
      EXPECT_FALSE(d.Modified);
      EXPECT_EQ(d.UndoPos, undoPos);
      EXPECT_EQ(d.UndoTop, undoTop);
      EXPECT_EQ(text->FontStyles, fsBold | fsItalic);
      EXPECT_EQ(text->Align, 1);
      EXPECT_EQ(text->FontSize, 12);
      EXPECT_TRUE(spread->Stretch);
      EXPECT_FALSE(w.f.Updating);
    }
}

TEST(PropertyControls, ZOrderSelectAllAndClearing) {
  TWindow w;
  TBarDesign& d = w.d();
  TBaseUnit* a = PlaceWithTool(w.f, 1, 10, 10);
  TBaseUnit* b = PlaceWithTool(w.f, 1, 10, 60);
  ASSERT_TRUE(a && b);
  // Leaves a as the sole selection, because placing b had selected b. With two objects, position 1
  // is the front and position 0 the back.
  ClickPaper(w.f, a->Left + 3, a->Top + 3);
  w.f.SBFront->click();
  EXPECT_EQ(d.UnitAtZ(1), a);
  w.f.SBBack->click();
  EXPECT_EQ(d.UnitAtZ(0), a);
  w.f.NSelectAll->trigger();
  EXPECT_TRUE(a->Selected() && b->Selected());
  w.f.PNSelectNo->trigger();
  EXPECT_FALSE(a->Selected() || b->Selected());
  w.f.N26->trigger();
  // A press beside the paper clears the selection.
  SendMouse(w.f.SBoxClient, QEvent::MouseButtonPress, QPoint(w.f.SBoxClient->width() - 2, 4));
  EXPECT_FALSE(a->Selected() || b->Selected());
}

TEST(PropertyControls, MovingOverTheListOrTheBarsShowsTheArrowAgain) {
  TWindow w;
  // The cast gives the braced list a single element type; with ToolBar2 left as its own class the
  // type could not be deduced.
  for (QWidget* target : {w.f.ListBox1->viewport(), static_cast<QWidget*>(w.f.ToolBar2), w.f.SBoxClient}) {
    // 25 is one of the tool cursors, the one for tool 6 (19 + 6), so the move has something to
    // reset.
    SetScreenCursor(25);
    SendMouse(target, QEvent::MouseMove, QPoint(5, 5));
    EXPECT_EQ(ScreenCursor(), crDefault);
  }
}

TEST(Undo, StateFollowsUndoAndRedo) {
  TWindow w;
  TBarDesign& d = w.d();
  // Reads the tool button, the menu item and the pop-up item together, so one comparison shows
  // whether the three agree. The steps below deliberately alternate between them, which also
  // proves that each one works the same undo list.
  auto undo = [&] { return std::array{w.f.TBUndo->isEnabled(), w.f.NUndo->isEnabled(), w.f.PNUndo->isEnabled()}; };
  auto redo = [&] { return std::array{w.f.TBRedo->isEnabled(), w.f.NRedo->isEnabled(), w.f.PNRedo->isEnabled()}; };
  const std::array<bool, 3> on{true, true, true}, off{false, false, false};
  EXPECT_EQ(undo(), off);
  EXPECT_EQ(redo(), off);
  PlaceWithTool(w.f, 1, 10, 10);
  PlaceWithTool(w.f, 9, 100, 10);
  EXPECT_EQ(LiveUnits(d), 2);
  EXPECT_EQ(undo(), on);
  EXPECT_EQ(redo(), off);
  w.f.TBUndo->click();
  EXPECT_EQ(LiveUnits(d), 1);
  EXPECT_EQ(redo(), on);
  w.f.NUndo->trigger();
  EXPECT_EQ(LiveUnits(d), 0);
  EXPECT_EQ(undo(), off);
  EXPECT_EQ(redo(), on);
  w.f.PNRedo->trigger();
  EXPECT_EQ(LiveUnits(d), 1);
  w.f.TBRedo->click();
  EXPECT_EQ(LiveUnits(d), 2);
  EXPECT_EQ(redo(), off);
  EXPECT_EQ(undo(), on);
}

TEST(PageSetUp, ValuesGoToTheDialogAndComeBackOnConfirmation) {
  TRecordingPrinter printer;
  // Printer and override are declared before the window, so they are destroyed after it and remain
  // valid for as long as the window may use them.
  TPrinterOverride use(printer);
  TWindow w;
  TBarDesign& d = w.d();
  d.TagWidth = 90;
  d.TagRows = 2;
  d.TagLeft = 15.2;
  d.PrintOrient = 0;
  w.f.SBox->resize(200, 150);  // small enough to scroll
  struct Case {
    const char* Name;
    int Result;
    std::function<void(TFrmPageDlg&)> Edit;
    TPageBlock Expected;
  };
  // The order is width, height, left, top, row height, column width, rows, columns, orientation.
  // Four values were set just above; the others, such as height 54 and top 15, are what the design
  // already holds.
  const TPageBlock start{90, 54, 15.2, 15, 0, 0, 2, 1, 0};
  // The order of the cases matters, because they share one design: the third confirms without
  // editing and so expects the values the second one left.
  const Case cases[] = {
      {"cancelled", mrCancel,
       [](TFrmPageDlg& dlg) { dlg.SetMM(dlg.EdWidth, 10); },
       start},
      {"confirmed", mrOk,
       [](TFrmPageDlg& dlg) {
         dlg.SetMM(dlg.EdWidth, 60);
         dlg.SetMM(dlg.EdHeight, 40.5);
         dlg.SetMM(dlg.EdLeft, 5);
         dlg.SetMM(dlg.EdTop, 7);
         dlg.SetMM(dlg.EdRowHeight, 2);
         dlg.SetMM(dlg.EdColWidth, 3);
         dlg.EdRows->SetValue(4);
         dlg.EdCols->SetValue(3);
         dlg.RGOrient->SetItemIndex(1);
       },
       {60, 40.5, 5, 7, 2, 3, 4, 3, 1}},
      {"confirmed unchanged", mrOk, [](TFrmPageDlg&) {}, {60, 40.5, 5, 7, 2, 3, 4, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    d.Modified = false;
    const TPageBlock before = PageBlockOf(d);
    TPageBlock shown;
    // The hook runs inside TBPageSetClick and captures locals by reference, so it is installed
    // anew on each pass. It reads the dialog before Edit touches it, which proves that the
    // design's values were loaded, and then returns the case's result as if a button had been
    // pressed.
    UiHooks().ShowModal = [&](QDialog& dialog) {
      auto& dlg = dynamic_cast<TFrmPageDlg&>(dialog);
      shown = dlg.ReadPageBlock();
      c.Edit(dlg);
      return c.Result;
    };
    w.f.SBox->horizontalScrollBar()->setValue(40);
    w.f.TBPageSetClick(nullptr);
    EXPECT_EQ(shown, before);
    EXPECT_EQ(PageBlockOf(d), c.Expected);
    // Confirming counts as a change even when no value differs, so the third case also sets
    // Modified and enables Save; cancelling does neither.
    EXPECT_EQ(d.Modified, c.Result == mrOk);
    EXPECT_EQ(w.f.TBSave->isEnabled(), c.Result == mrOk);
    EXPECT_EQ(d.Width(), TBarDesign::MMToInt(c.Expected.TagWidth));
    EXPECT_EQ(d.Height(), TBarDesign::MMToInt(c.Expected.TagHeight));
    EXPECT_EQ(w.f.HorzScrollRange(), 8 + d.Width() + 16);
    EXPECT_EQ(w.f.VertScrollRange(), 8 + d.Height() + 16);
    EXPECT_EQ(w.f.PaperBk->size(), QSize(d.Width(), d.Height()));
    EXPECT_EQ(w.f.PaperBk->pos(), QPoint(16, 16));
    // The scroll position of 40 set above must return to 0 when the width changes, here from 90 to
    // 60. The other two cases leave the width alone and are not checked.
    if (before.TagWidth != c.Expected.TagWidth) {
      EXPECT_EQ(w.f.SBox->horizontalScrollBar()->value(), 0);
    }
    EXPECT_EQ(printer.Orientation(), c.Expected.PrintOrient == 1 ? TPrinterOrientation::poLandscape
                                                                 : TPrinterOrientation::poPortrait);
  }
}

// A right press on the surface opens its context menu, which takes the
// release: the press must leave no drag behind, and the menu's items follow
// the selection the press made.
TEST(ContextMenu, ThePressThatOpensItMovesNothingAndItsItemsFollowTheSelection) {
  struct Case {
    const char* why;
    bool selectedBefore;
  } cases[] = {
      {"on the selected object", true},
      {"on an object not yet selected", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TWindow w;
    TBaseUnit* u = PlaceWithTool(w.f, 1, 20, 20);
    ASSERT_NE(u, nullptr);
    const TRect box{u->Left, u->Top, u->Right, u->Bottom};
    if (!c.selectedBefore) ClickPaper(w.f, 300, 150);  // empty paper: nothing selected
    // Refreshes the items' enabled state, so the assertion below confirms the starting condition
    // before the right press changes it.
    w.f.UpdateToolState();
    ASSERT_EQ(w.f.PNCut->isEnabled(), c.selectedBefore);
    QWidget* paper = w.f.Paper->Widget();
    const QPoint at(box.Left + 5 + F, box.Top + 5 + F);
    QMouseEvent press(QEvent::MouseButtonPress, at, paper->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    // Sent without a matching release, which reproduces the sequence described above. The context
    // menu event is then sent by hand, because a synthetic press does not make Qt produce one.
    QCoreApplication::sendEvent(paper, &press);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, paper->mapToGlobal(at));
    QCoreApplication::sendEvent(paper, &menu);
    EXPECT_TRUE(w.f.PopupMenu1->isVisible());
    EXPECT_EQ(u->SelectState, 1);
    for (QAction* item : {w.f.PNCut, w.f.PNCopy, w.f.PNSelectNo}) EXPECT_TRUE(item->isEnabled());
    w.f.PopupMenu1->close();  // Escape: the release went to the menu
    // The next click elsewhere on the paper.
    SendMouse(paper, QEvent::MouseMove, QPoint(300 + F, 150 + F));
    ClickPaper(w.f, 300, 150);
    EXPECT_EQ((TRect{u->Left, u->Top, u->Right, u->Bottom}), box);
    EXPECT_EQ(u->SelectState, 0);
  }
}
