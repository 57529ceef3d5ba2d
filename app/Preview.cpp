/*
 * Shows one page image with a black shadow and keeps it centred as its size changes. A new zoom
 * text goes through CBRChange to the page's SetScale, and a resulting change of size comes back
 * through OnResize to PaperResize, which moves page and shadow and sets the scroll range. Escape
 * arrives by three ways, the zoom box's event filter, the page's OnKeyPress and the form's
 * keyPressEvent, and all of them end in CBRKeyPress. The page is drawn before the window is shown,
 * so the show event paints it again.
 */
#include "app/Preview.h"

#include "app/Workspace.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

#include "platform/ui/plaintext.h"
#include "platform/ui/pictures.h"
#include "platform/base/numtext.h"
#include "platform/base/qtext.h"
#include "platform/base/text.h"

namespace quillo {

TFrmPreview* FrmPreview = nullptr;

namespace {

constexpr int kPanelHeight = 30;
// One value serves both uses, so changing it moves the shadow as well as the margin.
constexpr int kMargin = 8;  // least distance of the page from the scroll area's corner; shadow offset

constexpr const char* kZooms[] = {"10%",  "25%",  "50%",  "75%",  "100%", "150%",
                                  "200%", "250%", "300%", "350%", "400%"};


}  // namespace

TFrmPreview::TFrmPreview(QWidget* parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("FrmPreview"));
  setWindowTitle(ToQ(G("预览")));
  setWindowIcon(ToolIcon(TIconId::Preview));
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
  setFont(FormFont(G("宋体"), 12));
  resize(640, 480);

  Panel1 = PlainLabel(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Panel1->setFrameShape(QFrame::Panel);
  Panel1->setFrameShadow(QFrame::Raised);
  Panel1->setContentsMargins(0, 0, 8, 0);

  SB_Exit = new QToolButton(Panel1);
  SB_Exit->setObjectName(QStringLiteral("SB_Exit"));
  SB_Exit->setAutoRaise(true);
  SB_Exit->setIcon(CloseGlyph());
  SB_Exit->setToolTip(ToQ(G("关闭")));
  SB_Exit->setGeometry(2, 1, 28, 28);
  QObject::connect(SB_Exit, &QToolButton::clicked, this, Guarded([this] { SB_ExitClick(SB_Exit); }));

  CBR = new QComboBox(Panel1);
  CBR->setObjectName(QStringLiteral("CBR"));
  CBR->setEditable(true);
  CBR->setInsertPolicy(QComboBox::NoInsert);
  // The zoom is what the user typed: no completion from the items ("5" stays 5).
  CBR->setCompleter(nullptr);
  CBR->setToolTip(ToQ(G("显示比例")));
  for (const char* z : kZooms) CBR->addItem(QString::fromLatin1(z));
  // Set before currentTextChanged is connected below: CBRChange uses Paper, which is not created
  // until further down.
  CBR->setCurrentText(QStringLiteral("100%"));
  CBR->setGeometry(36, 4, 80, 22);
  CBR->installEventFilter(this);
  // In an editable combo box the inner line edit has the focus and gets the keys, so it needs the
  // filter as well as the box.
  if (CBR->lineEdit()) CBR->lineEdit()->installEventFilter(this);
  QObject::connect(CBR, &QComboBox::currentTextChanged, this, Guarded([this] { CBRChange(CBR); }));

  SBox = NewWorkspaceArea(this, SBoxClient);
  SBox->setFrameShape(QFrame::NoFrame);

  PaperBk = new QWidget(SBoxClient);
  PaperBk->setObjectName(QStringLiteral("PaperBk"));
  QPalette black = PaperBk->palette();
  black.setColor(QPalette::Window, Qt::black);
  PaperBk->setPalette(black);
  // A plain child widget does not paint its palette background by itself; without this the shadow
  // would stay invisible.
  PaperBk->setAutoFillBackground(true);

  Paper = new TCustomPreview;
  Paper->Color = clWhite;
  Paper->SetParentWidget(SBoxClient);
  Paper->Widget()->setObjectName(QStringLiteral("Paper"));
  // Page and shadow overlap, so the page has to lie on top.
  Paper->Widget()->raise();
  Paper->OnResize = [this](TCustomControl* s) { RunGuarded([&] { PaperResize(s); }); };
  // The page takes the keys while it has the focus: Escape closes there too.
  Paper->OnKeyPress = [this](TCustomControl*, char& key) { RunGuarded([&] { CBRKeyPress(Paper->Widget(), key); }); };

  setWindowState(Qt::WindowMaximized);  // opens maximised
  // Gives page and shadow their first places without waiting for a change of size.
  PaperResize(Paper);
}

// The two handlers capture this form, so they are removed before the page is deleted and cannot be
// called during its destruction. The global pointer is cleared only if it refers to this instance.
TFrmPreview::~TFrmPreview() {
  Paper->OnResize = nullptr;
  Paper->OnKeyPress = nullptr;
  delete Paper;
  if (FrmPreview == this) FrmPreview = nullptr;
}

void TFrmPreview::resizeEvent(QResizeEvent* event) {
  TModalForm::resizeEvent(event);
  Panel1->setGeometry(0, 0, width(), kPanelHeight);
  // A window lower than the panel would give a negative height; it becomes 0.
  SBox->setGeometry(0, kPanelHeight, width(), std::max(0, height() - kPanelHeight));
}

void TFrmPreview::showEvent(QShowEvent* event) {
  TModalForm::showEvent(event);
  // The page may have been drawn anew at an unchanged size: show it afresh.
  Paper->Paint();
  Paper->Invalidate();
}

// For a viewport 640 wide, a page 400 wide gets left = 120. A page 794 wide would get -77 and is
// put at 8 instead; its shadow then starts at 16 and the scrolled area is 16 + 794 + 8 = 818 wide.
void TFrmPreview::PaperResize(TCustomControl*) {
  SBox->horizontalScrollBar()->setValue(0);
  SBox->verticalScrollBar()->setValue(0);
  const QWidget* view = SBox->viewport();
  const int left = std::max(kMargin, (view->width() - Paper->Width()) / 2);
  const int top = std::max(kMargin, (view->height() - Paper->Height()) / 2);
  // The size is passed unchanged, so this call just moves the page and does not alter the size
  // that led here.
  Paper->SetBounds(left, top, Paper->Width(), Paper->Height());
  PaperBk->setGeometry(left + kMargin, top + kMargin, Paper->Width(), Paper->Height());
  SBoxClient->resize(PaperBk->x() + PaperBk->width() + kMargin, PaperBk->y() + PaperBk->height() + kMargin);
}

int TFrmPreview::HorzScrollRange() const { return SBoxClient->width(); }
int TFrmPreview::VertScrollRange() const { return SBoxClient->height(); }

// Runs on each change of the text, so typing "150" into an empty box passes through "1", "15" and
// "150" and sets 10, 15 and 150 per cent. "1000%" gives 400.
void TFrmPreview::CBRChange(QObject*) {
  const int percent = std::clamp(static_cast<int>(ReadLeadingInt(FromQ(CBR->currentText()))), 10, 400);
  Paper->SetScale(percent, 100);
}

void TFrmPreview::CBRKeyPress(QObject*, char& Key) {
  if (Key == 27) {
    // Zero tells the callers that the key is used up.
    Key = 0;
    close();
  }
}

void TFrmPreview::SB_ExitClick(QObject*) { close(); }

void TFrmPreview::keyPressEvent(QKeyEvent* event) {
  // The keypad flag is tolerated, but Escape with Shift, Ctrl or another modifier goes on to the
  // base class.
  if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier)) {
    char key = 27;
    RunGuarded([&] { CBRKeyPress(this, key); });
    if (key == 0) return;
  }
  TModalForm::keyPressEvent(event);
}

// Takes Escape before the zoom box can use it. Returning true also keeps the key from travelling
// on to keyPressEvent, which would close the window a second time.
bool TFrmPreview::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == CBR || watched == CBR->lineEdit())) {
    if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      char key = 27;
      RunGuarded([&] { CBRKeyPress(watched, key); });
      if (key == 0) return true;
    }
  }
  return TModalForm::eventFilter(watched, event);
}

}  // namespace quillo
