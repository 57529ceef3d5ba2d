// The main window's dialogs under the keyboard and its long jobs: Escape
// closes each dialog as its close box does and changes nothing, wherever the
// focus sits; typed values are taken as typed (zoom box, rows field); the
// wait cursor stands above the screen cursor while a job holds the window.
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <functional>

#include "app/About.h"
#include "app/Dbdlg.h"
#include "app/Pagedlg.h"
#include "app/Preview.h"
#include "app/Printdlg.h"
#include "formhelpers.h"
#include "platform/print/printer.h"

using namespace formtest;

namespace {

// The shape Qt shows over the application; ArrowCursor without an override.
Qt::CursorShape Shown() {
  const QCursor* c = QGuiApplication::overrideCursor();
  return c ? c->shape() : Qt::ArrowCursor;
}

void OpenSample(TForm1& f, const char* name) {
  f.FileName = Utf8ToGbk((SourceDir() / "samples" / name).string());
  f.OpenLabelFile(f.FileName);
}

// What the page set-up and the print command may change.
struct TState {
  TPageBlock Page;
  int PrintDpi;
  bool Modified;
  std::string Database, Table;
  bool operator==(const TState&) const = default;
};
TState StateOf(TForm1& f) {
  return {PageBlockOf(*f.Paper), f.PrintDpi, f.Paper->Modified, f.Paper->DatabaseName, f.Paper->TableName};
}

// Notes the cursor shown as the job and each further page start.
class TCursorPrinter : public TRecordingPrinter {
 public:
  std::vector<Qt::CursorShape> During;

 protected:
  TCanvasTarget* StartJob() override {
    During.push_back(Shown());
    return TRecordingPrinter::StartJob();
  }
  TCanvasTarget* StartPage() override {
    During.push_back(Shown());
    return TRecordingPrinter::StartPage();
  }
};

}  // namespace

// Escape in each dialog of the main window, with the focus in a widget that
// takes keys of its own, ends it with modal result 2 (as the close box) and
// the window's state stays as it was, even after values were typed.
TEST(Escape, ClosesEveryDialogWhereverTheFocusIsAndChangesNothing) {
  TMainWindow w;
  OpenSample(w.f, "businesscard.tag");
  TModals modals;
  TRecordingPrinter printer;
  TPrinterOverride use(printer);
  auto typeInto = [](QWidget* target, const char* text) {
    target->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(target)) edit->selectAll();
    QTest::keyClicks(target, QString::fromUtf8(text));
  };
  QRadioButton* landscape = FrmPageDlg->RGOrient->findChildren<QRadioButton*>().value(1);
  ASSERT_NE(landscape, nullptr);
  struct Case {
    const char* Name;
    QDialog* Dialog;
    std::function<void()> Command;
    std::function<QWidget*()> Focus;  // after values were typed
  };
  const Case cases[] = {
      {"About, its button", About, [&] { w.f.A1Click(nullptr); }, [] { return About->Button1; }},
      {"page set-up, a millimetre field", FrmPageDlg, [&] { w.f.TBPageSetClick(nullptr); },
       [&] { typeInto(FrmPageDlg->EdWidth, "12"); return FrmPageDlg->EdWidth; }},
      {"page set-up, the rows spin edit", FrmPageDlg, [&] { w.f.TBPageSetClick(nullptr); },
       [&] { typeInto(FrmPageDlg->EdRows->findChild<QLineEdit*>(), "7"); return FrmPageDlg->EdRows; }},
      {"page set-up, the orientation", FrmPageDlg, [&] { w.f.TBPageSetClick(nullptr); },
       [&] { landscape->click(); return landscape; }},
      {"print, the page count spin edit", FrmPrintDlg, [&] { w.f.TBPrintClick(nullptr); },
       [&] { typeInto(FrmPrintDlg->CSPages->findChild<QLineEdit*>(), "9"); return FrmPrintDlg->CSPages; }},
      {"print, the resolution combo box", FrmPrintDlg, [&] { w.f.TBPrintClick(nullptr); },
       [&] {
         FrmPrintDlg->CB->click();
         typeInto(FrmPrintDlg->CBDPI->lineEdit(), "600dpi");
         return FrmPrintDlg->CBDPI->lineEdit();
       }},
      {"print, the mode check box", FrmPrintDlg, [&] { w.f.TBPrintClick(nullptr); },
       [&] { return FrmPrintDlg->CB; }},
      {"database dialog, the database list", FrmODBC, [&] { w.f.N19Click(nullptr); },
       [&] { FrmODBC->ListBox1->setCurrentRow(0); return FrmODBC->ListBox1; }},
      {"database dialog, the table list", FrmODBC, [&] { w.f.N19Click(nullptr); },
       [&] { return FrmODBC->ListBox2; }},
      {"database dialog, the convert button", FrmODBC, [&] { w.f.N19Click(nullptr); },
       [&] { return FrmODBC->Button5; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TState before = StateOf(w.f);
    bool open = true;
    int result = -1;
    modals.On(c.Dialog, [&](QDialog& d) {
      QWidget* target = c.Focus();
      target->setFocus();
      QTest::keyClick(target, Qt::Key_Escape);
      open = d.isVisible();
      result = d.result();
    });
    c.Command();
    EXPECT_FALSE(open);
    EXPECT_EQ(result, mrCancel);
    EXPECT_TRUE(StateOf(w.f) == before);
    EXPECT_EQ(printer.JobsFinished, 0);
    if (c.Dialog == FrmPrintDlg && FrmPrintDlg->CB->isChecked()) FrmPrintDlg->CB->click();
  }
}

// The zoom box takes what was typed: 5 and Enter is 5 %, shown as 10 %.
TEST(TypedValues, ZoomBoxTakesTheTypedNumberNotAnItemBeginningWithIt) {
  TModals modals;
  TFrmPreview form;
  form.Paper->SetSize(200, 100);
  struct Case {
    const char* Typed;
    int Width;  // of the page control: 200 x zoom / 100 + 2
  } cases[] = {{"5", 22}, {"7", 22}, {"55", 112}, {"1", 22}, {"150", 302}};
  for (const Case& c : cases) {
    modals.On(&form, [&](QDialog&) {
      QLineEdit* edit = form.CBR->lineEdit();
      edit->setFocus();
      edit->selectAll();
      QTest::keyClicks(edit, QString::fromLatin1(c.Typed));
      QTest::keyClick(edit, Qt::Key_Return);
      EXPECT_EQ(form.Paper->Width(), c.Width) << c.Typed;
      EXPECT_EQ(form.CBR->currentText(), QString::fromLatin1(c.Typed)) << c.Typed;
      form.close();
    });
    form.ShowModal();
  }
}

// A typed number beyond the rows field's bound is clamped, not cut short:
// 1200 gives 1000 rows (the validator used to drop the last key: 120).
TEST(TypedValues, RowsBeyondTheBoundAreClampedOnConfirmation) {
  TMainWindow w;
  OpenSample(w.f, "businesscard.tag");
  TModals modals;
  struct Case {
    const char* Typed;
    int Rows;
  } cases[] = {{"1200", 1000}, {"999", 999}, {"0", 1}, {"50000", 1000}};
  for (const Case& c : cases) {
    modals.On(FrmPageDlg, [&](QDialog&) {
      QLineEdit* edit = FrmPageDlg->EdRows->findChild<QLineEdit*>();
      edit->setFocus();
      edit->selectAll();
      QTest::keyClicks(edit, QString::fromLatin1(c.Typed));
      EXPECT_EQ(edit->text(), QString::fromLatin1(c.Typed));  // every key stays while typing
      QTest::keyClick(edit, Qt::Key_Return);                  // Enter here does not confirm
      EXPECT_TRUE(FrmPageDlg->isVisible());
      FrmPageDlg->Button1->click();
    });
    w.f.TBPageSetClick(nullptr);
    EXPECT_EQ(w.f.Paper->TagRows, c.Rows) << c.Typed;
  }
}

// The wait cursor stands above the screen cursor while it lives; a screen
// cursor set meanwhile shows when it goes.
TEST(WaitCursor, StandsAboveTheScreenCursorAndNests) {
  ASSERT_EQ(Shown(), Qt::ArrowCursor);
  SetScreenCursor(crCross);
  ASSERT_EQ(Shown(), Qt::CrossCursor);
  {
    const TWaitCursor outer;
    EXPECT_EQ(Shown(), Qt::WaitCursor);
    SetScreenCursor(crSizeAll);
    EXPECT_EQ(Shown(), Qt::WaitCursor);
    {
      const TWaitCursor inner;
      EXPECT_EQ(Shown(), Qt::WaitCursor);
    }
    EXPECT_EQ(Shown(), Qt::WaitCursor);
  }
  EXPECT_EQ(Shown(), Qt::SizeAllCursor);
  {
    const TWaitCursor wait;
    SetScreenCursor(crDefault);
  }
  EXPECT_EQ(Shown(), Qt::ArrowCursor);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// A print from the main window shows the wait cursor while it runs, and not
// after it; nor over the message that names the PDF file.
TEST(WaitCursor, ShownWhileThePrintRuns) {
  TMainWindow w;
  OpenSample(w.f, "businesscard.tag");
  TModals modals;
  TCursorPrinter printer;
  TPrinterOverride use(printer);
  modals.On(FrmPrintDlg, [&](QDialog&) {
    FrmPrintDlg->CSPages->SetValue(3);
    FrmPrintDlg->Button1->click();
  });
  w.f.TBPrintClick(nullptr);
  EXPECT_EQ(printer.JobsFinished, 1);
  EXPECT_EQ(printer.During, std::vector<Qt::CursorShape>(3, Qt::WaitCursor));  // the job, then two more pages
  EXPECT_EQ(Shown(), Qt::ArrowCursor);
}
