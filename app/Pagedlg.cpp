/*
 * Builds the page set-up form at fixed pixel positions and moves nine page values between a
 * TPageBlock and the controls. The six lengths exist just as text in the line edits: SetMM writes
 * them and GetMM parses them back, and the spin arrows, the warning and ReadPageBlock go through
 * this pair, so no separate number has to be kept in step. A change in one of the nine controls
 * leads to UpdateFitWarning, which reads all nine back and rewrites LbFit. Enter in a length edit
 * is caught by the event filter and ends the dialog with mrOk.
 */
#include "app/Pagedlg.h"

#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>

#include "platform/base/numtext.h"
#include "platform/base/qtext.h"
#include "platform/base/text.h"
#include "platform/ui/plaintext.h"

namespace quillo {

namespace {

QLabel* AddLabel(QWidget* parent, const char* utf8, int x, int y) {
  auto* label = PlainLabel(ToQ(G(utf8)), parent);
  label->move(x, y);
  label->adjustSize();
  return label;
}

// Counts are held to 1..1000, so a sheet with zero rows or columns cannot be entered here.
TCSpinEdit* AddSpinEdit(QWidget* parent, int x, int y) {
  auto* spin = new TCSpinEdit(parent);
  spin->SetMinValue(1);
  spin->SetMaxValue(1000);
  spin->SetValue(1);
  spin->setGeometry(x, y, 64, 21);
  return spin;
}

}  // namespace

// The order matters: the controls are made and given their start values first, and the change
// signals are connected after that, so building the form does not run UpdateFitWarning on controls
// that do not exist yet.
TFrmPageDlg::TFrmPageDlg(QWidget* parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("FrmPageDlg"));
  setWindowTitle(ToQ(G("页面设置")));
  SetFixedClientSize(525, 388);
  setFont(FormFont(G("宋体"), 13));

  GroupBox1 = new QGroupBox(ToQ(G(" 标签大小 ")), this);
  GroupBox1->setGeometry(12, 10, 300, 112);
  // AddMMEdit returns the edit and stores the new arrow button in its last argument. CSpinButton1
  // has no usable value before this call.
  EdWidth = AddMMEdit(GroupBox1, "标签宽", 20, 30, CSpinButton1);
  EdHeight = AddMMEdit(GroupBox1, "标签高", 20, 70, CSpinButton2);

  RGOrient = new TRadioGroup(ToQ(G(" 纸张方向 ")), this);
  RGOrient->setGeometry(324, 10, 189, 112);
  RGOrient->SetColumns(2);
  RGOrient->SetItems({ToQ(G("纵  向")), ToQ(G("横  向"))});
  RGOrient->SetItemIndex(0);

  GroupBox2 = new QGroupBox(ToQ(G(" 页面布置 ")), this);
  GroupBox2->setGeometry(12, 132, 501, 198);
  AddLabel(GroupBox2, "每页排列标签", 20, 40);
  EdRows = AddSpinEdit(GroupBox2, 104, 36);
  AddLabel(GroupBox2, "行", 174, 40);
  EdCols = AddSpinEdit(GroupBox2, 196, 36);
  AddLabel(GroupBox2, "列", 266, 40);
  EdLeft = AddMMEdit(GroupBox2, "左边距", 20, 88, CSpinButton3);
  EdTop = AddMMEdit(GroupBox2, "上边距", 262, 88, CSpinButton4);
  EdRowHeight = AddMMEdit(GroupBox2, "行间距", 20, 140, CSpinButton5);
  EdColWidth = AddMMEdit(GroupBox2, "列间距", 262, 140, CSpinButton6);

  LbFit = PlainLabel(GroupBox2);
  // Two lines for a warning that names both rows and columns.
  LbFit->setGeometry(20, 164, 470, 32);
  LbFit->setWordWrap(true);
  LbFit->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  LbFit->setStyleSheet(QStringLiteral("color: #c00000"));

  Button1 = new QPushButton(ToQ(G("确 定")), this);
  Button1->setGeometry(326, 340, 88, 28);
  SetButtonResult(Button1, mrOk);
  Button2 = new QPushButton(ToQ(G("取 消")), this);
  Button2->setGeometry(425, 340, 88, 28);
  SetButtonResult(Button2, mrCancel);
  Button3 = new QPushButton(ToQ(G("打印机属性")), this);
  Button3->setGeometry(12, 340, 100, 28);
  QObject::connect(Button3, &QPushButton::clicked, this, Guarded([this] { Button3Click(Button3); }));

  // These assignments must come after the AddMMEdit calls above, which give the six button
  // pointers their values.
  CSpinButton1->OnUpClick = [this](QObject* s) { CSpinButton1UpClick(s); };
  CSpinButton1->OnDownClick = [this](QObject* s) { CSpinButton1DownClick(s); };
  CSpinButton2->OnUpClick = [this](QObject* s) { CSpinButton2UpClick(s); };
  CSpinButton2->OnDownClick = [this](QObject* s) { CSpinButton2DownClick(s); };
  CSpinButton3->OnUpClick = [this](QObject* s) { CSpinButton3UpClick(s); };
  CSpinButton3->OnDownClick = [this](QObject* s) { CSpinButton3DownClick(s); };
  CSpinButton4->OnUpClick = [this](QObject* s) { CSpinButton4UpClick(s); };
  CSpinButton4->OnDownClick = [this](QObject* s) { CSpinButton4DownClick(s); };
  CSpinButton5->OnUpClick = [this](QObject* s) { CSpinButton5UpClick(s); };
  CSpinButton5->OnDownClick = [this](QObject* s) { CSpinButton5DownClick(s); };
  CSpinButton6->OnUpClick = [this](QObject* s) { CSpinButton6UpClick(s); };
  CSpinButton6->OnDownClick = [this](QObject* s) { CSpinButton6DownClick(s); };

  // The warning follows every value that moves the labels or the paper.
  for (QLineEdit* e : {EdWidth, EdHeight, EdLeft, EdTop, EdRowHeight, EdColWidth})
    QObject::connect(e, &QLineEdit::textChanged, this, Guarded([this] { UpdateFitWarning(); }));
  for (TCSpinEdit* e : {EdRows, EdCols})
    QObject::connect(e, &QSpinBox::textChanged, this, Guarded([this] { UpdateFitWarning(); }));
  // Switching the orientation turns one radio button off and another on, so the warning may be
  // computed twice. The repeat does no harm, as the text is built afresh from the controls.
  for (int i = 0; i < RGOrient->Count(); ++i)
    QObject::connect(RGOrient->Button(i), &QRadioButton::toggled, this, Guarded([this] { UpdateFitWarning(); }));

  // Object names as the form knows its controls (tests and the main window find them so).
  const std::pair<QWidget*, const char*> names[] = {
      {GroupBox1, "GroupBox1"}, {EdWidth, "EdWidth"}, {CSpinButton1, "CSpinButton1"},
      {EdHeight, "EdHeight"}, {CSpinButton2, "CSpinButton2"}, {RGOrient, "RGOrient"},
      {GroupBox2, "GroupBox2"}, {EdRows, "EdRows"}, {EdCols, "EdCols"}, {EdLeft, "EdLeft"},
      {CSpinButton3, "CSpinButton3"}, {EdTop, "EdTop"}, {CSpinButton4, "CSpinButton4"},
      {EdRowHeight, "EdRowHeight"}, {CSpinButton5, "CSpinButton5"}, {EdColWidth, "EdColWidth"},
      {CSpinButton6, "CSpinButton6"}, {Button1, "Button1"}, {Button2, "Button2"},
      {Button3, "Button3"}, {LbFit, "LbFit"}};
  for (const auto& [w, name] : names) w->setObjectName(QLatin1String(name));

  CenterOnScreen();
}

// Lays out caption, edit and arrow button as one row relative to x. For x = 20 the edit covers 72
// to 181 and the button starts at 183, one pixel after it. The caption sits 4 pixels lower than
// the edit to line up with its text.
QLineEdit* TFrmPageDlg::AddMMEdit(QWidget* box, const char* caption, int x, int y,
                                  TCSpinButton*& spin) {
  AddLabel(box, caption, x, y + 4);
  auto* edit = new QLineEdit(box);
  edit->setGeometry(x + 52, y, 110, 21);
  // Needed for Enter to reach eventFilter. That method also compares against a fixed list of
  // edits, so a further length edit must be added there too.
  edit->installEventFilter(this);
  spin = new TCSpinButton(box);
  spin->setGeometry(x + 163, y, 15, 21);
  return edit;
}

// Once the constructor has connected textChanged, writing a different text here also runs
// UpdateFitWarning; callers that set several edits cause several runs.
void TFrmPageDlg::SetMM(QLineEdit* edit, double mm) {
  edit->setText(ToQ(FormatGeneral(mm) + G("毫米")));
}

// The unit needs no stripping, because reading stops after the leading number: "40.2毫米" gives
// 40.2, and a plain "40.2" typed by hand gives the same.
double TFrmPageDlg::GetMM(QLineEdit* edit) const {
  return ReadLeadingNumber(FromQ(edit->text()));
}

// Steps from the text now shown, so a value typed by hand counts at once: "50" stepped up becomes
// 50.2 with the unit put back. A text without a leading number counts as 0, so up gives 0.2.
void TFrmPageDlg::StepEdit(QLineEdit* edit, bool up) {
  const double mm = GetMM(edit);
  SetMM(edit, up ? mm + 0.2 : mm - 0.2);
}

// Buttons 1 to 6 belong to width, height, left margin, top margin, row gap and column gap, in this
// order. The sender is ignored, so the pairing rests on these lines alone.
void TFrmPageDlg::CSpinButton1UpClick(QObject*) { StepEdit(EdWidth, true); }
void TFrmPageDlg::CSpinButton1DownClick(QObject*) { StepEdit(EdWidth, false); }
void TFrmPageDlg::CSpinButton2UpClick(QObject*) { StepEdit(EdHeight, true); }
void TFrmPageDlg::CSpinButton2DownClick(QObject*) { StepEdit(EdHeight, false); }
void TFrmPageDlg::CSpinButton3UpClick(QObject*) { StepEdit(EdLeft, true); }
void TFrmPageDlg::CSpinButton3DownClick(QObject*) { StepEdit(EdLeft, false); }
void TFrmPageDlg::CSpinButton4UpClick(QObject*) { StepEdit(EdTop, true); }
void TFrmPageDlg::CSpinButton4DownClick(QObject*) { StepEdit(EdTop, false); }
void TFrmPageDlg::CSpinButton5UpClick(QObject*) { StepEdit(EdRowHeight, true); }
void TFrmPageDlg::CSpinButton5DownClick(QObject*) { StepEdit(EdRowHeight, false); }
void TFrmPageDlg::CSpinButton6UpClick(QObject*) { StepEdit(EdColWidth, true); }
void TFrmPageDlg::CSpinButton6DownClick(QObject*) { StepEdit(EdColWidth, false); }

// Key is both input and answer: setting it to 0 tells eventFilter that the key is used up. Keys
// other than 13 are left as they are and go on to the edit.
void TFrmPageDlg::EdWidthKeyPress(QObject*, char& Key) {
  if (Key == 13) {
    Key = 0;
    SetModalResult(mrOk);
  }
}

// The printer set-up may change the paper: the warning follows it.
void TFrmPageDlg::Button3Click(QObject*) {
  PrnSetup.Execute();
  UpdateFitWarning();
}

// Turns a Qt key press into the one-character form that EdWidthKeyPress takes. Both Enter keys
// become 13, and a single ASCII character is passed as it is. Arrow keys, which have no text, and
// characters from 0x80 up leave ch at 0 and skip the handler.
bool TFrmPageDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress &&
      (watched == EdWidth || watched == EdHeight || watched == EdLeft || watched == EdTop ||
       watched == EdRowHeight || watched == EdColWidth)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    char ch = 0;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      ch = 13;
    } else {
      const QString text = key->text();
      if (text.size() == 1 && text[0].unicode() < 0x80) ch = static_cast<char>(text[0].unicode());
    }
    // 0 means "no character" before the call and "used up" after it, so the first case has to be
    // sorted out here or such keys would be swallowed.
    if (ch != 0) {
      bool swallowed = false;
      RunGuarded([&] {
        EdWidthKeyPress(watched, ch);
        // Reached only when the handler returns normally; if it throws, the key is not counted as
        // swallowed.
        swallowed = ch == 0;
      });
      // Returning true ends the delivery, so the edit does not get the Enter that has already set
      // the result.
      if (swallowed) return true;
    }
  }
  return TModalForm::eventFilter(watched, event);
}

// While the values go in one by one, the change signals compute warnings from a mix of old and new
// values. The last call replaces these with one for the complete block. It also covers a block
// equal to what is shown, where no signal fires although the paper may have changed.
void TFrmPageDlg::PutPageBlock(const TPageBlock& block) {
  SetMM(EdWidth, block.TagWidth);
  SetMM(EdHeight, block.TagHeight);
  SetMM(EdLeft, block.TagLeft);
  SetMM(EdTop, block.TagTop);
  SetMM(EdRowHeight, block.TagRowHeight);
  SetMM(EdColWidth, block.TagColWidth);
  EdRows->SetValue(block.TagRows);
  EdCols->SetValue(block.TagCols);
  RGOrient->SetItemIndex(block.PrintOrient);
  UpdateFitWarning();
}

void TFrmPageDlg::UpdateFitWarning() {
  const TPageBlock block = ReadPageBlock();
  // With an empty PaperOf there is no paper to compare with, and the empty string clears both the
  // label and its tooltip. Otherwise the orientation just read from the form selects the paper.
  const std::string warning = PaperOf ? SheetFitWarning(block, PaperOf(block.PrintOrient)) : std::string();
  SetPlainText(LbFit, ToQ(warning));
  SetPlainToolTip(LbFit, ToQ(warning));
}

// Reads what is shown at this moment, whether or not the dialog was confirmed. UpdateFitWarning
// relies on this while the user is typing, so half-typed lengths come through too: an emptied edit
// counts as 0.
TPageBlock TFrmPageDlg::ReadPageBlock() const {
  TPageBlock block;
  block.TagWidth = GetMM(EdWidth);
  block.TagHeight = GetMM(EdHeight);
  block.TagLeft = GetMM(EdLeft);
  block.TagTop = GetMM(EdTop);
  block.TagRowHeight = GetMM(EdRowHeight);
  block.TagColWidth = GetMM(EdColWidth);
  block.TagRows = EdRows->Value();
  block.TagCols = EdCols->Value();
  block.PrintOrient = RGOrient->ItemIndex();
  return block;
}

}  // namespace quillo
