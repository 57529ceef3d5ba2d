// UI seams: message boxes, modal results, common dialogs, cursors, the
// exception box and the stand-in controls (spin edit, spin button, radio group).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/base/qtext.h"
#include "platform/ui/qtui.h"
#include "platform/ui/spin.h"
#include "platform/base/text.h"
#include "platform/ui/ui.h"

using namespace quillo;

namespace {

// Exercises the UI layer without a user. In most tests a TScopedUiHooks records message boxes and
// hands out scripted answers, while functions put into UiHooks() play the user's part at modal
// forms and common dialogs. The hooks are shared by the whole program, so the scope object must
// outlive each dialog call it is meant to catch. Controls, the printer set-up form and Qt's own
// dialogs are used as real widgets, driven by clicks and by keys that are sent directly and so
// have taken effect when PressKey returns.
void PressKey(QWidget* w, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(w, &release);
}

}  // namespace

// All answers are queued first and all boxes asked afterwards, so the test also proves that
// answers are used up in the order they were given and that the records keep the order of the
// calls.
TEST(MessageBoxSeam, RecordsWhatIsShownAndAnswersAsScripted) {
  struct Case {
    const char* text;
    std::string caption;  // empty: the default caption
    TMsgButtons buttons;
    TMsgIcon icon;
    int answer;
  };
  const Case cases[] = {
      {"内容已经修改，是否存盘？", "", TMsgButtons::YesNoCancel, TMsgIcon::Question, mrCancel},
      {"一定要删除[/tmp/a.tag]?", "", TMsgButtons::YesNo, TMsgIcon::Question, mrNo},
      {"打开数据库错误！", "", TMsgButtons::OK, TMsgIcon::Error, mrOk},
      {"code", G("错误提示"), TMsgButtons::YesNo, TMsgIcon::Warning, mrYes},
  };
  TScopedUiHooks ui;
  for (const Case& c : cases) ui.Answers.push_back(c.answer);
  for (const Case& c : cases) {
    // The usual caption is passed by hand here because buttons and icon come after it in the
    // argument list. The real default is checked after the loop, by a call with the text alone.
    const int got = c.caption.empty() ? MessageBox(G(c.text), G("提示"), c.buttons, c.icon)
                                      : MessageBox(G(c.text), c.caption, c.buttons, c.icon);
    EXPECT_EQ(got, c.answer) << c.text;
  }
  // Must stop the test on a mismatch, since the loop below indexes the records by case number.
  ASSERT_EQ(ui.Messages.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(ui.Messages[i].Text, G(c.text));
    EXPECT_EQ(ui.Messages[i].Caption, c.caption.empty() ? G("提示") : c.caption);
    EXPECT_EQ(ui.Messages[i].Buttons, c.buttons);
    EXPECT_EQ(ui.Messages[i].Icon, c.icon);
  }
  // The default caption, and the first button once the script has run out.
  EXPECT_EQ(MessageBox(G("x")), mrOk);
  EXPECT_EQ(ui.Messages.back().Caption, G("提示"));
  // The four scripted answers are gone by now, so the first button of the set answers: Yes for
  // YesNo, as OK did for the box before.
  EXPECT_EQ(MessageBox(G("y"), G("提示"), TMsgButtons::YesNo), mrYes);
  // The values are fixed: callers compare them as numbers.
  EXPECT_EQ(mrOk, 1);
  EXPECT_EQ(mrCancel, 2);
  EXPECT_EQ(mrYes, 6);
  EXPECT_EQ(mrNo, 7);
}

TEST(UiHooks, ScopeRestoresAndRefusesUnhookedDialogs) {
  {
    // Within this scope a dialog without a hook throws instead of opening, because an opened one
    // would wait for a user who never comes.
    TScopedUiHooks ui;
    QDialog dlg;
    EXPECT_THROW(ShowModal(dlg), TUnhookedDialog);
    TFileDialog open;
    EXPECT_THROW(open.Execute(), TUnhookedDialog);
    TColorDialog colour;
    EXPECT_THROW(colour.Execute(), TUnhookedDialog);
    EXPECT_THROW(PrinterSetup(nullptr), TUnhookedDialog);
    // Not disguised as an exception box by a guarded handler.
    EXPECT_THROW(RunGuarded([&] { ShowModal(dlg); }), TUnhookedDialog);
    // RunGuarded normally turns an exception into a message box. Had it caught the refusal above,
    // a record would stand here and the missing hook would look like an ordinary error.
    EXPECT_TRUE(ui.Messages.empty());
    {
      // While the inner scope lives it takes the messages; its destructor puts the outer hooks
      // back, so scopes must end in the reverse order of their making.
      TScopedUiHooks inner;
      MessageBox("inner");
      EXPECT_EQ(inner.Messages.size(), 1u);
    }
    MessageBox("outer");  // the outer recorder is back
    EXPECT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Text, "outer");
  }
  // With the outer scope gone, both the recorder and the refusal of real dialogs must be off
  // again, or they would leak into later tests.
  EXPECT_FALSE(UiHooks().MessageBox);
  EXPECT_FALSE(UiHooks().RefuseRealDialogs);
}

// A form with three result buttons, and one button that only runs a handler.
struct ResultForm : TModalForm {
  // The widgets are children of the form, so Qt deletes them with it. The base class is built
  // before these initialisers run, which makes the form usable as their parent.
  QPushButton* ok = new QPushButton("ok", this);
  QPushButton* cancel = new QPushButton("cancel", this);
  QPushButton* clear = new QPushButton("clear", this);
  QPushButton* other = new QPushButton("other", this);
  QLineEdit* edit = new QLineEdit(this);
  ResultForm() {
    SetButtonResult(ok, mrOk);
    SetButtonResult(cancel, mrCancel);
    SetButtonResult(clear, mrClear);
  }
};

// Each row acts on the shown form as a user would and compares the answer of ShowModal. Where
// staysOpen is set the action ends nothing: the form is still visible afterwards, and when the
// hook returns, ShowModal answers mrCancel. Enter and Esc appear with and without an assigned
// button because their effect depends on it: Enter without a default button does nothing, while
// Esc closes the form either way.
TEST(ShowModalSeam, AnswersThroughTheModalResult) {
  struct Case {
    const char* name;
    std::function<void(ResultForm&)> act;  // what the user does while the form is shown
    bool withDefault, withCancel;
    int expected;
    bool staysOpen;  // the action does not end the showing
  };
  const Case cases[] = {
      {"ok button", [](ResultForm& f) { f.ok->click(); }, false, false, mrOk, false},
      {"cancel button", [](ResultForm& f) { f.cancel->click(); }, false, false, mrCancel, false},
      {"clear button", [](ResultForm& f) { f.clear->click(); }, false, false, mrClear, false},
      {"window frame", [](ResultForm& f) { f.close(); }, false, false, mrCancel, false},
      {"set result", [](ResultForm& f) { f.SetModalResult(mrClear); }, false, false, mrClear, false},
      {"button without result", [](ResultForm& f) { f.other->click(); }, false, false, mrCancel, true},
      {"enter, no default button", [](ResultForm& f) { PressKey(f.edit, Qt::Key_Return); }, false, false,
       mrCancel, true},
      {"esc, no cancel button: as the close box", [](ResultForm& f) { PressKey(f.edit, Qt::Key_Escape); },
       false, false, mrCancel, false},
      {"enter, default button", [](ResultForm& f) { PressKey(f.edit, Qt::Key_Return); }, true, false, mrOk,
       false},
      {"esc, cancel button", [](ResultForm& f) { PressKey(f.edit, Qt::Key_Escape); }, false, true, mrCancel,
       false},
  };
  TScopedUiHooks ui;
  for (const Case& c : cases) {
    ResultForm form;
    if (c.withDefault) form.SetDefaultButton(form.ok);
    if (c.withCancel) form.SetCancelButton(form.cancel);
    form.setResult(mrOk);  // a result left from an earlier showing is reset
    bool shownDuringHook = false, openAfterAction = false;
    // The hook stands where the modal event loop would run. It refers to this round's form and
    // flags, so it has to be set anew for each case.
    UiHooks().ShowModal = [&](QDialog& d) {
      // Sampled before the action. It holds only if the form is already visible and the mrOk left
      // in it above has been cleared to mrNone.
      shownDuringHook = d.isVisible() && d.result() == mrNone;
      form.edit->setFocus();
      c.act(form);
      // Must be read before the hook returns, because ShowModal hides the form afterwards, as the
      // check below expects.
      openAfterAction = d.isVisible();
      return d.result();
    };
    EXPECT_EQ(form.ShowModal(), c.expected) << c.name;
    EXPECT_TRUE(shownDuringHook) << c.name;
    EXPECT_EQ(openAfterAction, c.staysOpen) << c.name;
    EXPECT_FALSE(form.isVisible()) << c.name;
  }
  // No push button turns into a default just by being first.
  ResultForm form;
  // QDialog may promote an auto-default button to default when it is shown, so the check has to
  // run inside the hook; before the showing it would prove nothing.
  UiHooks().ShowModal = [&](QDialog&) {
    for (QPushButton* b : {form.ok, form.cancel, form.clear, form.other}) EXPECT_FALSE(b->isDefault());
    return mrOk;
  };
  EXPECT_EQ(ShowModal(form), mrOk);
}

TEST(FileDialogSeam, FilterDefaultExtensionAndState) {
  // Descriptions and patterns alternate between the bars, so these six pieces make three filter
  // items.
  const std::string filter = G("标签文件( *.TAG )|*.tag|文本文件( *.TXT )|*.txt|所有文件( *.* )|*.*");
  const auto items = TFileDialog::ParseFilter(filter);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].Description, G("标签文件( *.TAG )"));
  EXPECT_EQ(items[0].Patterns, std::vector<std::string>{"*.tag"});
  EXPECT_EQ(items[2].Patterns, std::vector<std::string>{"*.*"});
  // Semicolons separate patterns only in the second half of a pair. The first description holds
  // the same list in brackets and must stay whole, while its pattern half splits into three.
  const auto pictures = TFileDialog::ParseFilter(
      "All (*.jpg;*.jpeg;*.bmp)|*.jpg;*.jpeg;*.bmp|Bitmaps (*.bmp)|*.bmp");
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures[0].Patterns, (std::vector<std::string>{"*.jpg", "*.jpeg", "*.bmp"}));

  struct ExtCase {
    std::string path, ext, expected;
  };
  // Only a dot inside the last path component counts, and not one that starts it: "/a/b.dir/label"
  // and "/a/.hidden" both get ".TAG" added, while "label.tag" keeps its own spelling. An empty
  // default adds nothing.
  const ExtCase exts[] = {
      {"/a/b/label", "TAG", "/a/b/label.TAG"},
      {"/a/b/label.tag", "TAG", "/a/b/label.tag"},
      {"/a/b.dir/label", "TAG", "/a/b.dir/label.TAG"},
      {"/a/.hidden", "TAG", "/a/.hidden.TAG"},
      {"/a/label", "", "/a/label"},
      {G("/a/标签"), "TAG", G("/a/标签") + ".TAG"},
  };
  for (const ExtCase& c : exts) EXPECT_EQ(TFileDialog::WithDefaultExt(c.path, c.ext), c.expected) << c.path;

  TScopedUiHooks ui;
  TFileDialog save(TFileDialog::Save);
  save.Filter = filter;
  save.DefaultExt = "TAG";
  // Plays a user who types a name without extension and picks the second filter. The extension
  // must be added by Execute after the hook has returned.
  UiHooks().FileDialog = [](TFileDialog& d) {
    EXPECT_EQ(d.Kind, TFileDialog::Save);
    d.FileName = "/tmp/new";
    d.FilterIndex = 2;
    return true;
  };
  EXPECT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName, "/tmp/new.TAG");  // a name typed without extension gets the default
  EXPECT_EQ(save.FilterIndex, 2);
  UiHooks().FileDialog = [](TFileDialog&) { return false; };
  EXPECT_FALSE(save.Execute());
  EXPECT_EQ(save.FileName, "/tmp/new.TAG");  // kept between showings

  TColorDialog colour;
  colour.Color = clRed;
  // The colour travels both ways: the hook sees the one set before Execute, and what it stores is
  // what the caller reads afterwards.
  UiHooks().ColorDialog = [](TColorDialog& d) {
    EXPECT_EQ(d.Color, clRed);
    d.Color = RGBColor(1, 2, 3);
    return true;
  };
  EXPECT_TRUE(colour.Execute());
  EXPECT_EQ(colour.Color, RGBColor(1, 2, 3));

  // A marker that is never dereferenced. Starting from a non-null value, the null found at the end
  // proves that the hook was called and got null, as the dialog below was given no source.
  TPrinterSetupSource* seen = reinterpret_cast<TPrinterSetupSource*>(1);
  UiHooks().PrinterSetup = [&](TPrinterSetupSource* p) {
    seen = p;
    return true;
  };
  TPrinterSetupDialog setup;
  EXPECT_TRUE(setup.Execute());
  EXPECT_EQ(seen, nullptr);
}

namespace {

// A printer of two queues with papers of their own, asked for each queue's
// papers when it is chosen.
struct TTwoQueues : TPrinterSetupSource {
  // The queue index of each request for papers, in order, so a test can tell both how often and
  // for which queue the form asked.
  std::vector<int> Asked;
  TPrinterSetupData Applied;
  TPrinterSetupData SetupNow() override {
    TPrinterSetupData d;
    d.Queues = {"lp203", "zebra"};
    // Queue and paper both start at index 1, so a form that simply showed the first entry of each
    // list would be noticed.
    d.Queue = 1;
    d.Papers = {G("4 x 6 英寸"), G("60 x 40 毫米")};
    d.Paper = 1;
    return d;
  }
  // Differs from the first list in length as well as in choice: three papers with A5 preselected
  // against two before, so a list that was not refilled cannot pass.
  void PapersOf(TPrinterSetupData& d) override {
    Asked.push_back(d.Queue);
    d.Papers = {"A4", "Letter", "A5"};
    d.Paper = 2;
  }
  void Apply(const TPrinterSetupData& d) override { Applied = d; }
};

}  // namespace

// The printer set-up: the printer with its make and model, its paper and
// orientation, confirmed with 确定; no copies or page ranges. Choosing a
// queue offers its own papers and the one it prints on at first.
TEST(PrinterSetUp, ThePrinterItsPaperAndOrientation) {
  TTwoQueues printer;
  // Only one queue has a known model, which gives the type label an empty and a filled state to
  // show. The function is set before the form is made because the form already shows a queue when
  // it opens.
  PrinterModelOf() = [](const std::string& q) { return q == "lp203" ? std::string("Acme LP-203") : std::string(); };
  TPrinterSetupForm dlg(printer, nullptr);
  // Shown without a modal loop, so the test itself can go on and work the controls.
  dlg.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(FromQ(dlg.windowTitle()), G("打印机设置"));
  for (const char* name : {"copies", "pageRange", "printRange", "collate"})
    EXPECT_EQ(dlg.findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
  auto* printers = dlg.findChild<QComboBox*>(QStringLiteral("printers"));
  auto* papers = dlg.findChild<QComboBox*>(QStringLiteral("paperSize"));
  auto* type = dlg.findChild<QLabel*>(QStringLiteral("type"));
  ASSERT_TRUE(printers && papers && type);
  EXPECT_EQ(printers->currentText().toStdString(), "zebra");
  EXPECT_EQ(FromQ(papers->currentText()), G("60 x 40 毫米"));
  EXPECT_TRUE(type->text().isEmpty());
  // The change signal is delivered during this call, so the papers are already replaced on the
  // next line. The list of requests holding just queue 0 also shows that opening the form asked
  // for none: the papers of "zebra" came with SetupNow.
  printers->setCurrentIndex(0);
  EXPECT_EQ(printer.Asked, std::vector<int>{0});
  EXPECT_EQ(papers->count(), 3);
  EXPECT_EQ(papers->currentText().toStdString(), "A5");
  EXPECT_EQ(type->text().toStdString(), "Acme LP-203");
  // Picks Letter, not the preselected A5 at index 2, so the result checked below has to come from
  // the user's choice.
  papers->setCurrentIndex(1);
  dlg.findChild<QRadioButton*>(QStringLiteral("landscape"))->setChecked(true);
  QPushButton* ok = nullptr;
  for (auto* box : dlg.findChildren<QDialogButtonBox*>()) ok = box->button(QDialogButtonBox::Ok);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(FromQ(ok->text()), G("确定"));
  ok->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  const TPrinterSetupData chosen = dlg.Chosen();
  EXPECT_EQ(chosen.Queue, 0);
  EXPECT_EQ(chosen.Paper, 1);
  EXPECT_TRUE(chosen.Landscape);
  // This function is shared by the program and would otherwise still answer for later tests.
  PrinterModelOf() = nullptr;
}

// A number without a shape, such as 12345, falls back to the arrow. The second half checks that at
// most one override cursor is in force, although Qt keeps them on a stack.
TEST(Cursors, NumbersMapToQtShapesAndOverrideTheScreen) {
  struct Case {
    int number;
    Qt::CursorShape shape;
  };
  const Case cases[] = {
      {crDefault, Qt::ArrowCursor},     {crArrow, Qt::ArrowCursor},       {crCross, Qt::CrossCursor},
      {crIBeam, Qt::IBeamCursor},       {crSizeNESW, Qt::SizeBDiagCursor}, {crSizeNS, Qt::SizeVerCursor},
      {crSizeNWSE, Qt::SizeFDiagCursor}, {crSizeWE, Qt::SizeHorCursor},    {crHourGlass, Qt::WaitCursor},
      {crDrag, Qt::DragMoveCursor},     {crHandPoint, Qt::PointingHandCursor},
      {crSizeAll, Qt::SizeAllCursor},   {12345, Qt::ArrowCursor},
  };
  for (const Case& c : cases) EXPECT_EQ(CursorShapeOf(c.number), c.shape) << c.number;
  EXPECT_EQ(crSizeNESW, -6);
  EXPECT_EQ(crSizeAll, -22);
  EXPECT_EQ(crHandPoint, -21);

  // The checks for null below mean something only if no override cursor is in force at the start.
  ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
  SetScreenCursor(crSizeWE);
  EXPECT_EQ(ScreenCursor(), crSizeWE);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::SizeHorCursor);
  SetScreenCursor(crSizeAll);  // replaces, does not stack
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::SizeAllCursor);
  RegisterScreenCursor(20, QCursor(Qt::CrossCursor));
  SetScreenCursor(20);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
  EXPECT_EQ(CursorOf(20).shape(), Qt::CrossCursor);
  // Three cursors have been set since the start, yet one return to the default must empty Qt's
  // stack. It would not if each setting had pushed another.
  SetScreenCursor(crDefault);
  EXPECT_EQ(ScreenCursor(), crDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  SetScreenCursor(crDefault);  // setting the default twice pops nothing more
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

namespace {

class Thrower : public QObject {
 public:
  // Throws for one event type only and leaves the rest to QObject, so the same receiver serves the
  // failing and the harmless delivery. The path is UTF-8, which gives the conversion for the box
  // something to do.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User)
      throw std::filesystem::filesystem_error("cannot open file", "/x/标签.tag",
                                              std::make_error_code(std::errc::no_such_file_or_directory));
    return QObject::event(e);
  }
};

}  // namespace

// Sends exceptions through three guards: a wrapped signal handler, event delivery and a direct
// call. Each one caught must give exactly one box, in order of occurrence, and make the guard that
// reports a result return false.
TEST(ExceptionBox, ShowsTheMessageOfAnEscapedException) {
  TScopedUiHooks ui;
  SetApplicationTitle("Quillo");

  // A handler wrapped for a signal connection.
  QPushButton button;
  // Qt does not support exceptions thrown out of a slot through its signal code, so the wrapper
  // has to catch this one before it leaves the handler.
  QObject::connect(&button, &QPushButton::clicked,
                   Guarded([] { throw std::runtime_error("stream read error"); }));
  button.click();
  // An exception escaping an event receiver during delivery.
  Thrower thrower;
  QEvent user(QEvent::User);
  EXPECT_FALSE(NotifyGuarded(*qApp, &thrower, &user));
  QEvent other(QEvent::None);
  NotifyGuarded(*qApp, &thrower, &other);  // no exception, no box
  // The suite's own messages are GBK bytes, shown as they are.
  EXPECT_FALSE(RunGuarded([] { throw std::runtime_error(G("打开数据库错误！")); }));
  EXPECT_TRUE(RunGuarded([] {}));
  // Not derived from std::exception, so there is no message to take over; the box must still
  // appear with some text.
  EXPECT_FALSE(RunGuarded([] { throw 42; }));

  // Four throws give four boxes; the harmless event and the empty function add none. The test
  // stops here on a mismatch because the records are indexed below.
  ASSERT_EQ(ui.Messages.size(), 4u);
  EXPECT_EQ(ui.Messages[0].Text, "stream read error");
  // A file system error's UTF-8 path is shown converted.
  EXPECT_NE(ui.Messages[1].Text.find(G("cannot open file")), std::string::npos) << ui.Messages[1].Text;
  EXPECT_NE(ui.Messages[1].Text.find(G("/x/标签.tag")), std::string::npos) << ui.Messages[1].Text;
  EXPECT_EQ(ui.Messages[2].Text, G("打开数据库错误！"));
  EXPECT_FALSE(ui.Messages[3].Text.empty());
  for (const TMessageRecord& m : ui.Messages) {
    EXPECT_EQ(m.Caption, "Quillo");
    EXPECT_EQ(m.Buttons, TMsgButtons::OK);
    EXPECT_EQ(m.Icon, TMsgIcon::Error);
  }
}

// Numbers outside the bounds go to the nearer one, but text that is no whole number goes to the
// minimum: "1001" gives 1000, "12x" gives 1. "99999999999" does not fit a 32-bit int and so counts
// as unreadable, giving 1 and not 1000.
TEST(SpinEdit, ReadsWholeNumbersWithinItsBounds) {
  TCSpinEdit spin;
  spin.SetMinValue(1);
  spin.SetMaxValue(1000);
  struct Case {
    const char* text;
    int value;
  };
  const Case cases[] = {
      {"5", 5}, {" 7 ", 7}, {"1000", 1000}, {"1001", 1000}, {"0", 1}, {"-3", 1},
      {"abc", 1}, {"", 1}, {"12x", 1}, {"99999999999", 1},
  };
  for (const Case& c : cases) {
    // A value that no row expects, so falling back to the previous number would show up as 42.
    spin.SetValue(42);
    spin.findChild<QLineEdit*>()->setText(QString::fromLatin1(c.text));
    EXPECT_EQ(spin.Value(), c.value) << c.text;
    // Leaving the field turns the text into that value (not back into 42).
    spin.interpretText();
    EXPECT_EQ(spin.value(), c.value) << c.text;
    EXPECT_EQ(spin.cleanText(), QString::number(c.value)) << c.text;
  }
  const std::pair<int, int> sets[] = {{5000, 1000}, {0, 1}, {-7, 1}, {500, 500}};
  for (const auto& [set, got] : sets) {
    spin.SetValue(set);
    EXPECT_EQ(spin.Value(), got) << set;
  }
  TCSpinEdit unbounded;  // equal bounds: no bounds
  // Negative on purpose: a lower bound of 0 left in force would turn it into 0.
  unbounded.SetValue(-123456);
  EXPECT_EQ(unbounded.Value(), -123456);
}

TEST(SpinButton, ReportsUpAndDownClicksWithItselfAsSender) {
  TCSpinButton spin;
  // Sender and direction are kept together in call order, so a swapped handler, or an inner button
  // passed as sender, makes the comparison fail.
  std::vector<std::pair<QObject*, int>> calls;
  spin.OnUpClick = [&](QObject* s) { calls.push_back({s, +1}); };
  spin.OnDownClick = [&](QObject* s) { calls.push_back({s, -1}); };
  spin.UpButton()->click();
  spin.DownButton()->click();
  spin.UpButton()->click();
  const std::vector<std::pair<QObject*, int>> expected = {{&spin, 1}, {&spin, -1}, {&spin, 1}};
  EXPECT_EQ(calls, expected);
  TCSpinButton bare;  // no handlers: clicks do nothing
  bare.UpButton()->click();
}

TEST(RadioGroup, ItemIndexFollowsTheClassLibrary) {
  TRadioGroup group("orientation");
  group.SetColumns(2);
  group.SetItems({"a", "b"});
  EXPECT_EQ(group.ItemIndex(), -1);
  // With two items, 5 is brought down to the last index, 1, and -9 up to -1, which means no
  // choice. The final 0 shows that an item can be chosen again after clearing.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {5, 1}, {-1, -1}, {-9, -1}, {0, 0}};
  for (const auto& [set, got] : cases) {
    group.SetItemIndex(set);
    EXPECT_EQ(group.ItemIndex(), got) << set;
    int checked = 0;
    // Counts the buttons that are really checked: the index alone could be right while a cleared
    // group still showed its old choice.
    for (int i = 0; i < group.Count(); ++i) checked += group.Button(i)->isChecked();
    EXPECT_EQ(checked, got < 0 ? 0 : 1) << set;
  }
  group.Button(1)->click();  // the user's choice
  EXPECT_EQ(group.ItemIndex(), 1);
}

namespace quillo {
namespace {

TEST(Translations, QtsOwnDialogsSpeakChinese) {
  // Before: Qt's own button texts are English.
  QMessageBox english;
  english.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  const QString yesBefore = english.button(QMessageBox::Yes)->text();
  // Holds only while no translation has been installed in this process, so no earlier test may
  // load them. Without it the checks below could pass although loading changed nothing.
  ASSERT_TRUE(yesBefore.contains(QStringLiteral("Yes")));
  ASSERT_TRUE(LoadQtTranslations(*QCoreApplication::instance()));
  EXPECT_TRUE(LoadQtTranslations(*QCoreApplication::instance()));  // a second call installs nothing more
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  struct Case {
    QMessageBox::StandardButton Button;
    const char* English;
  } cases[] = {{QMessageBox::Yes, "Yes"}, {QMessageBox::No, "No"}, {QMessageBox::Cancel, "Cancel"}};
  for (const Case& c : cases) {
    const QString text = box.button(c.Button)->text();
    EXPECT_FALSE(text.contains(QLatin1String(c.English))) << text.toStdString();
    bool chinese = false;
    // The range is the block of common Chinese characters. One of them is enough, since a button
    // text may also hold a shortcut letter.
    for (QChar ch : text) chinese = chinese || (ch.unicode() >= 0x4e00 && ch.unicode() <= 0x9fff);
    EXPECT_TRUE(chinese) << text.toStdString();
  }
  EXPECT_NE(QCoreApplication::translate("QFileDialog", "Save As"), QStringLiteral("Save As"));
}

// Waits (events delivered) until the model has read the folder.
void WaitForFolder(QFileSystemModel& model, const QString& folder) {
  // The model reads folders in a background thread and reports through events, so a local event
  // loop has to run until its signal arrives. The connection is made before the rows are counted,
  // so that the signal is not missed.
  QEventLoop loop;
  QObject::connect(&model, &QFileSystemModel::directoryLoaded, &loop, [&](const QString& path) {
    // The model may also report other folders, and those must not end the wait.
    if (path == folder) loop.quit();
  });
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a folder that never loads fails below
  // If the rows are there already, the signal may have come and gone, and waiting would last until
  // the timer fires. When the function returns, the loop is destroyed and a pending timer no
  // longer calls it.
  if (model.rowCount(model.index(folder)) == 0) loop.exec();
}

// Qt's own file dialog: a folder's type in Chinese, and the size, type and
// date columns not cut.
TEST(Translations, QtsFileDialogNamesFoldersInChineseAndShowsWholeColumns) {
  ASSERT_TRUE(LoadQtTranslations(*QCoreApplication::instance()));
  const QString folder = QString::fromStdString(std::string(std::getenv("HOME")) + "/dialog-folder");
  // Creates the outer folder along with the inner one and also succeeds if they exist, so the test
  // can run again in the same home directory.
  QDir().mkpath(folder + "/" + QString::fromUtf8("子文件夹"));
  QFile file(folder + "/card.tag");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("TagWidth=60\r\n");
  file.close();

  // Qt's own model of the folder, as the dialog shows it.
  QFileSystemModel model;
  model.setRootPath(folder);
  WaitForFolder(model, folder);
  const QModelIndex sub = model.index(folder + "/" + QString::fromUtf8("子文件夹"));
  ASSERT_TRUE(sub.isValid());
  EXPECT_EQ(FromQ(model.type(sub)), G("文件夹"));
  EXPECT_FALSE(model.type(model.index(folder + "/card.tag")).contains(QLatin1String("File")));

  QFileDialog dialog;
  // The columns are examined through Qt's own tree view, which a native dialog would not have.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setViewMode(QFileDialog::Detail);
  dialog.resize(500, 400);  // narrow: the columns must still not be cut
  dialog.setDirectory(folder);
  dialog.show();
  // Called before the wait for the folder, so the columns must also come out wide enough for rows
  // that arrive later.
  FitFileDialogColumns(dialog);
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(view, nullptr);
  // Null if the view shows another kind of model; the wait is then skipped, and the row count
  // below decides whether there is anything to check.
  auto* shown = qobject_cast<QFileSystemModel*>(view->model());
  if (shown) WaitForFolder(*shown, folder);
  QCoreApplication::processEvents();
  // Every text of the size, type and date columns fits its column, and so
  // does the column's title.
  const QModelIndex root = view->rootIndex();
  ASSERT_GT(view->model()->rowCount(root), 0);
  const QFontMetrics metrics(view->font());
  // Starts at 1 to leave out the name column, which is allowed to be cut.
  for (int column = 1; column < view->header()->count(); ++column) {
    if (view->isColumnHidden(column)) continue;
    int widest = 0;
    for (int row = 0; row < view->model()->rowCount(root); ++row)
      widest = std::max(widest, metrics.horizontalAdvance(view->model()->index(row, column, root).data().toString()));
    // Guards the next check: if every cell were empty, any column width would pass.
    EXPECT_GT(widest, 0) << column;
    EXPECT_GE(view->header()->sectionSize(column), widest) << column;
    EXPECT_GE(view->header()->sectionSize(column), view->header()->sectionSizeHint(column)) << column;
  }
}

}  // namespace
}  // namespace quillo
