// Page set-up dialog: millimetre texts, reading them back, stepping, the
// Enter key, the spin edits' bounds and the exchange with the page block.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>
#include <iterator>
#include <vector>

#include "app/Pagedlg.h"
#include "app/Sheetfit.h"
#include "platform/base/qtext.h"
#include "platform/base/text.h"

using namespace quillo;

namespace {

std::string TextOf(QLineEdit* e) { return FromQ(e->text()); }
void SetText(QLineEdit* e, const std::string& gbk) { e->setText(ToQ(gbk)); }

void PressKey(QWidget* w, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(w, &press);
}

// Holder with the page block members of the design surface.
struct Surface {
  double TagWidth = 0, TagHeight = 0, TagLeft = 0, TagTop = 0, TagRowHeight = 0, TagColWidth = 0;
  int TagRows = 0, TagCols = 0, PrintOrient = 0;
};

}  // namespace

TEST(PageDialog, CreatedAsTheFormDescribesIt) {
  TFrmPageDlg dlg;
  EXPECT_EQ(FromQ(dlg.windowTitle()), G("页面设置"));
  EXPECT_EQ(dlg.size(), QSize(525, 388));
  EXPECT_EQ(dlg.font().pixelSize(), 13);
  EXPECT_EQ(FromQ(dlg.GroupBox1->title()), G(" 标签大小 "));
  EXPECT_EQ(FromQ(dlg.GroupBox2->title()), G(" 页面布置 "));
  EXPECT_EQ(FromQ(dlg.RGOrient->title()), G(" 纸张方向 "));
  ASSERT_EQ(dlg.RGOrient->Count(), 2);
  EXPECT_EQ(FromQ(dlg.RGOrient->Button(0)->text()), G("纵  向"));
  EXPECT_EQ(FromQ(dlg.RGOrient->Button(1)->text()), G("横  向"));
  EXPECT_EQ(dlg.RGOrient->ItemIndex(), 0);
  EXPECT_EQ(dlg.RGOrient->Columns(), 2);
  EXPECT_EQ(FromQ(dlg.Button1->text()), G("确 定"));
  EXPECT_EQ(FromQ(dlg.Button2->text()), G("取 消"));
  EXPECT_EQ(FromQ(dlg.Button3->text()), G("打印机属性"));
  for (TCSpinEdit* spin : {dlg.EdRows, dlg.EdCols}) {
    EXPECT_EQ(spin->MinValue(), 1);
    EXPECT_EQ(spin->MaxValue(), 1000);
    EXPECT_EQ(spin->Value(), 1);
  }
}

TEST(PageDialog, MillimetreTexts) {
  TFrmPageDlg dlg;
  const std::pair<double, const char*> shown[] = {
      {90, "90毫米"}, {15.2, "15.2毫米"}, {-0.2, "-0.2毫米"}, {0, "0毫米"}, {0.1 + 0.2, "0.3毫米"},
      {210.25, "210.25毫米"},
  };
  for (const auto& [mm, text] : shown) {
    dlg.SetMM(dlg.EdWidth, mm);
    EXPECT_EQ(TextOf(dlg.EdWidth), G(text)) << text;
  }
  const std::pair<const char*, double> read[] = {
      {"12.5毫米", 12.5}, {"abc", 0}, {" -3e1x", -30}, {"12", 12}, {"7.5 毫米", 7.5}, {"", 0},
      {"毫米5", 0},       {".5", 0.5},
  };
  for (const auto& [text, mm] : read) {
    SetText(dlg.EdHeight, G(text));
    EXPECT_DOUBLE_EQ(dlg.GetMM(dlg.EdHeight), mm) << text;
  }
}

TEST(PageDialog, SpinButtonsStepTheirEditByTwoTenths) {
  TFrmPageDlg dlg;
  // Each spin button steps its own edit.
  const std::pair<TCSpinButton*, QLineEdit*> pairs[] = {
      {dlg.CSpinButton1, dlg.EdWidth},     {dlg.CSpinButton2, dlg.EdHeight},
      {dlg.CSpinButton3, dlg.EdLeft},      {dlg.CSpinButton4, dlg.EdTop},
      {dlg.CSpinButton5, dlg.EdRowHeight}, {dlg.CSpinButton6, dlg.EdColWidth},
  };
  for (const auto& [spin, edit] : pairs) {
    for (const auto& [s, e] : pairs) SetText(e, G("10毫米"));
    spin->UpButton()->click();
    for (const auto& [s, e] : pairs) EXPECT_EQ(TextOf(e), G(e == edit ? "10.2毫米" : "10毫米"));
    spin->DownButton()->click();
    spin->DownButton()->click();
    EXPECT_EQ(TextOf(edit), G("9.8毫米"));
  }

  // Steps read the text each time, so the general text shows no drift.
  struct Case {
    const char* start;
    const char* steps;  // '+' up, '-' down
    const char* shown;
  };
  const Case cases[] = {
      {"90毫米", "+", "90.2毫米"},  {"90毫米", "+-", "90毫米"},       {"0毫米", "+++", "0.6毫米"},
      {"0毫米", "-", "-0.2毫米"},   {"12", "+", "12.2毫米"},          {"abc", "+", "0.2毫米"},
      {"7.5 毫米", "-", "7.3毫米"}, {"0毫米", "++++++++++", "2毫米"}, {"1毫米", "-----", "0毫米"},
      {"0.1", "-", "-0.1毫米"},
  };
  for (const Case& c : cases) {
    SetText(dlg.EdWidth, G(c.start));
    for (const char* s = c.steps; *s; ++s) dlg.StepEdit(dlg.EdWidth, *s == '+');
    EXPECT_EQ(TextOf(dlg.EdWidth), G(c.shown)) << c.start << " " << c.steps;
  }
}

TEST(PageDialog, EnterInAMillimetreEditConfirms) {
  TScopedUiHooks ui;
  TFrmPageDlg dlg;
  struct Case {
    QWidget* target;
    int expected;  // mrNone: the dialog stays open
  };
  const Case cases[] = {
      {dlg.EdWidth, mrOk},     {dlg.EdHeight, mrOk}, {dlg.EdLeft, mrOk},  {dlg.EdTop, mrOk},
      {dlg.EdRowHeight, mrOk}, {dlg.EdColWidth, mrOk}, {dlg.EdRows, mrNone}, {dlg.EdCols, mrNone},
  };
  for (const Case& c : cases) {
    bool stillOpen = true;
    UiHooks().ShowModal = [&](QDialog& d) {
      QWidget* w = c.target;
      if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) w = spin->findChild<QLineEdit*>();
      PressKey(w, Qt::Key_Return);
      stillOpen = d.isVisible();
      return d.result();
    };
    const int result = dlg.ShowModal();
    EXPECT_EQ(stillOpen, c.expected == mrNone) << c.target->objectName().toStdString();
    EXPECT_EQ(result, c.expected == mrNone ? mrCancel : c.expected)
        << c.target->objectName().toStdString();
  }
  // Other keys are the edit's.
  dlg.EdWidth->clear();
  PressKey(dlg.EdWidth, Qt::Key_5, QStringLiteral("5"));
  EXPECT_EQ(TextOf(dlg.EdWidth), "5");
  char key = 'x';
  dlg.EdWidthKeyPress(dlg.EdWidth, key);
  EXPECT_EQ(key, 'x');
}

TEST(PageDialog, ExchangesThePageBlock) {
  TScopedUiHooks ui;
  TFrmPageDlg dlg;

  // Values come back as they went in; rows and columns are held to 1..1000.
  struct Case {
    TPageBlock in;
    TPageBlock back;
  };
  const Case cases[] = {
      {{90, 60.5, 3.2, -0.2, 1.5, 2, 3, 4, 1}, {90, 60.5, 3.2, -0.2, 1.5, 2, 3, 4, 1}},
      {{0, 0, 0, 0, 0, 0, 1, 1, 0}, {0, 0, 0, 0, 0, 0, 1, 1, 0}},
      {{50, 30, 0, 0, 0, 0, 5000, 0, 0}, {50, 30, 0, 0, 0, 0, 1000, 1, 0}},
      {{1e-6, 123456.789, 0.1, 0.2, 0.3, 1e20, 1000, 1000, 1}, {1e-6, 123456.789, 0.1, 0.2, 0.3, 1e20, 1000, 1000, 1}},
  };
  for (const Case& c : cases) {
    dlg.PutPageBlock(c.in);
    EXPECT_EQ(dlg.ReadPageBlock(), c.back);
  }

  // The caller's round: fill from the surface, show, read back only on mrOk.
  Surface paper;
  ApplyPageBlock(TPageBlock{90, 60, 5, 6, 2, 3, 4, 2, 1}, paper);
  dlg.PutPageBlock(PageBlockOf(paper));
  EXPECT_TRUE(dlg.RGOrient->Button(1)->isChecked());  // PrintOrient 1: landscape
  EXPECT_EQ(TextOf(dlg.EdTop), G("6毫米"));

  UiHooks().ShowModal = [&](QDialog&) {
    SetText(dlg.EdWidth, "12");
    dlg.CSpinButton1->UpButton()->click();
    dlg.EdRows->findChild<QLineEdit*>()->setText(QStringLiteral("7"));
    dlg.RGOrient->Button(0)->click();
    dlg.Button1->click();
    return dlg.ModalResult();
  };
  ASSERT_EQ(dlg.ShowModal(), mrOk);
  ApplyPageBlock(dlg.ReadPageBlock(), paper);
  EXPECT_EQ(PageBlockOf(paper), (TPageBlock{12.2, 60, 5, 6, 2, 3, 7, 2, 0}));

  UiHooks().ShowModal = [&](QDialog&) {
    SetText(dlg.EdWidth, "99");
    dlg.Button2->click();
    return dlg.ModalResult();
  };
  EXPECT_EQ(dlg.ShowModal(), mrCancel);  // the caller leaves the page block alone
}

TEST(PageDialog, PrinterPropertiesRunThePrinterSetUp) {
  TScopedUiHooks ui;
  TFrmPageDlg dlg;
  TPrinterSetupSource* const shared = reinterpret_cast<TPrinterSetupSource*>(0x1000);
  dlg.PrnSetup.Printer = shared;
  std::vector<TPrinterSetupSource*> runs;
  UiHooks().PrinterSetup = [&](TPrinterSetupSource* p) {
    runs.push_back(p);
    return runs.size() == 1;  // confirmed once, cancelled once: the dialog does not care
  };
  bool open = false;
  UiHooks().ShowModal = [&](QDialog& d) {
    dlg.Button3->click();
    dlg.Button3->click();
    open = d.isVisible();
    dlg.Button2->click();
    return dlg.ModalResult();
  };
  EXPECT_EQ(dlg.ShowModal(), mrCancel);
  EXPECT_TRUE(open);
  EXPECT_EQ(runs, (std::vector<TPrinterSetupSource*>{shared, shared}));
}

// The work card's sheet: 5 x 2 labels of 90 x 54 mm, margins 12 and 7.5,
// row gap 3.
namespace {

TPageBlock WorkCard() {
  TPageBlock b;
  b.TagWidth = 90;
  b.TagHeight = 54;
  b.TagLeft = 12;
  b.TagTop = 7.5;
  b.TagRowHeight = 3;
  b.TagRows = 5;
  b.TagCols = 2;
  return b;
}

}  // namespace

// Whether the block of labels fits the page: the work card on A4.
TEST(SheetFit, RowsAndColumnsPastThePageAreNamed) {
  const TPageBlock card = WorkCard();
  const TPaperMM portrait{210, 297}, landscape{297, 210};
  struct Case {
    const char* why;
    TPageBlock block;
    TPaperMM paper;
    const char* warning;  // UTF-8; empty: fits
  } cases[] = {
      {"portrait: the last row ends at 289.5 mm", card, portrait, ""},
      {"landscape: rows 4 and 5 reach past 210 mm", card, landscape,
       "纸张放不下第4至5行标签（178.5至289.5毫米，纸高210毫米）"},
      {"no page size (no printer): not judged", card, TPaperMM{}, ""},
  };
  TPageBlock three = card;
  three.TagCols = 3;  // the third column at 192 to 282 mm on a 210 mm page
  TPageBlock exact = card;
  exact.TagTop = 297 - 5 * 54 - 4 * 3;  // the last row ends exactly on the edge
  TPageBlock above = card;
  above.TagTop = -2;  // the first row starts before the printable corner
  TPageBlock one = card;
  one.TagRows = 4;
  TPageBlock both = three;
  both.TagRows = 4;
  const Case more[] = {
      {"a third column", three, portrait, "纸张放不下第3列标签（192至282毫米，纸宽210毫米）"},
      {"ending on the edge fits", exact, portrait, ""},
      {"a negative margin", above, portrait, "纸张放不下第1行标签（-2至52毫米，纸高297毫米）"},
      {"one row past", one, landscape, "纸张放不下第4行标签（178.5至232.5毫米，纸高210毫米）"},
      {"rows and columns", both, TPaperMM{250, 210},
       "纸张放不下第4行标签（178.5至232.5毫米，纸高210毫米）和"
       "第3列标签（192至282毫米，纸宽250毫米）"},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.insert(all.end(), std::begin(more), std::end(more));
  for (const Case& c : all) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(GbkToUtf8(SheetFitWarning(c.block, c.paper)), c.warning);
  }
  // At an exact fit the page known to a dot: three 70 mm labels across A4
  // as a 600 dpi page of whole points gives it (209.9 mm), and as a 203 dpi
  // page of whole dots; two dots short is short.
  TPageBlock across = card;
  across.TagWidth = 70, across.TagLeft = 0, across.TagCols = 3, across.TagRows = 1;
  struct Dot {
    const char* why;
    TPaperMM paper;
    bool fits;
  } dots[] = {
      {"A4 in whole points, a 600 dpi dot of slack", {595 * 25.4 / 72, 297, 25.4 / 600}, false},
      {"A4 exact", {210, 297, 25.4 / 600}, true},
      {"A4 in whole 203 dpi dots", {1678 * 25.4 / 203, 297, 25.4 / 203}, true},
      {"two dots short", {210 - 2 * 25.4 / 203, 297, 25.4 / 203}, false},
  };
  for (const Dot& d : dots) {
    SCOPED_TRACE(d.why);
    EXPECT_EQ(SheetFitWarning(across, d.paper).empty(), d.fits) << GbkToUtf8(SheetFitWarning(across, d.paper));
  }
  // A label file may name any count: the labels are not walked one by one.
  TPageBlock many = card;
  many.TagRows = 2000000000;
  many.TagHeight = 0.001;
  many.TagRowHeight = 0;
  const std::string text = GbkToUtf8(SheetFitWarning(many, portrait));
  EXPECT_NE(text.find("至2000000000行"), std::string::npos) << text;
}

TEST(SheetFit, TheDialogWarnsAsTheValuesChange) {
  TFrmPageDlg dlg;
  int asked = 0;
  dlg.PaperOf = [&](int orient) {
    ++asked;
    return orient == 1 ? TPaperMM{297, 210} : TPaperMM{210, 297};
  };
  const TPageBlock card = WorkCard();
  dlg.PutPageBlock(card);
  EXPECT_TRUE(dlg.LbFit->text().isEmpty());
  EXPECT_GT(asked, 0);
  dlg.RGOrient->Button(1)->click();  // landscape: rows 4 and 5 do not fit
  EXPECT_NE(FromQ(dlg.LbFit->text()).find(G("第4至5行")), std::string::npos);
  dlg.EdRows->setValue(4);
  EXPECT_NE(FromQ(dlg.LbFit->text()).find(G("第4行")), std::string::npos);
  SetText(dlg.EdTop, "5");  // typed: 5 + 3 x 57 + 54 = 230 mm, still past
  EXPECT_FALSE(dlg.LbFit->text().isEmpty());
  SetText(dlg.EdHeight, G("40毫米"));  // 5 + 3 x 43 + 40 = 174 mm
  EXPECT_TRUE(dlg.LbFit->text().isEmpty());
  dlg.RGOrient->Button(0)->click();
  EXPECT_TRUE(dlg.LbFit->text().isEmpty());
  dlg.EdCols->setValue(3);  // portrait: a third column does not fit 210 mm
  EXPECT_NE(FromQ(dlg.LbFit->text()).find(G("第3列")), std::string::npos);
  // Wrapped inside the dialog: the longest warning is not cut at its edge.
  EXPECT_TRUE(dlg.LbFit->wordWrap());
  EXPECT_LE(dlg.LbFit->mapTo(&dlg, QPoint(dlg.LbFit->width(), 0)).x(), dlg.width());
}

// The printer set-up may change the paper: the warning follows at once.
TEST(SheetFit, TheWarningFollowsThePrinterSetUp) {
  TScopedUiHooks ui;
  TFrmPageDlg dlg;
  TPaperMM paper{297, 210};
  dlg.PaperOf = [&](int) { return paper; };
  dlg.PutPageBlock(WorkCard());
  EXPECT_FALSE(dlg.LbFit->text().isEmpty());  // rows 4 and 5 past 210 mm
  UiHooks().PrinterSetup = [&](TPrinterSetupSource*) {
    paper = {210, 297};  // A4 upright chosen there
    return true;
  };
  dlg.Button3->click();
  EXPECT_TRUE(dlg.LbFit->text().isEmpty());
}
