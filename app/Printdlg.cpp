/*
 * Collects the options of a print job, names the target printer and previews a single colour
 * plate. CB switches between ordinary printing, where the page count is open, and colour
 * separation, where the plate options are; CBClick applies this to the controls. The preview
 * borrows the shared FrmPreview: its page is sized from the current printer, cleared, drawn on by
 * the main form's Paper and then shown modally. Start values are set before the signals are
 * connected, so the constructor calls the matching update methods itself.
 */
#include "app/Printdlg.h"

#include <cmath>

#include "app/Mform.h"
#include "app/Preview.h"
#include "platform/base/numtext.h"
#include "platform/print/printer.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/pictures.h"
#include "platform/base/qtext.h"
#include "platform/base/text.h"

namespace quillo {

TFrmPrintDlg* FrmPrintDlg = nullptr;

namespace {

// Suggestions for the editable resolution box; other values can be typed.
constexpr const char* kResolutions[] = {"96dpi", "110dpi", "150dpi", "175dpi", "200dpi", "250dpi", "300dpi"};

QLabel* AddLabel(QWidget* parent, const char* name, const char* utf8, int x, int y) {
  auto* label = PlainLabel(ToQ(G(utf8)), parent);
  label->setObjectName(QLatin1String(name));
  label->move(x, y);
  label->adjustSize();
  return label;
}

QCheckBox* AddCheck(QWidget* parent, const char* name, const char* utf8, int x, int y, bool checked) {
  auto* box = new QCheckBox(ToQ(G(utf8)), parent);
  box->setObjectName(QLatin1String(name));
  box->move(x, y);
  box->adjustSize();
  box->setChecked(checked);
  return box;
}

QLabel* AddPicture(QWidget* parent, const char* name, const QPixmap& pm, int x, int y) {
  auto* label = PlainLabel(parent);
  label->setObjectName(QLatin1String(name));
  label->setPixmap(pm);
  label->setGeometry(x, y, pm.width(), pm.height());
  return label;
}

}  // namespace

TFrmPrintDlg::TFrmPrintDlg(QWidget* parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("FrmPrintDlg"));
  setWindowTitle(ToQ(G("打印设置")));
  SetFixedClientSize(329, 386);
  setFont(FormFont(G("宋体"), 12));

  // ---- sheets
  Label1 = AddLabel(this, "Label1", "打印页数", 16, 18);
  CSPages = new TCSpinEdit(this);
  CSPages->setObjectName(QStringLiteral("CSPages"));
  CSPages->SetMinValue(1);
  CSPages->SetMaxValue(100000);
  CSPages->SetValue(1);
  CSPages->setGeometry(76, 14, 90, 22);
  CBCut = AddCheck(this, "CBCut", "打印剪切基准线", 16, 46, false);
  Button2 = new QPushButton(ToQ(G("打印机属性")), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setGeometry(214, 12, 100, 26);
  QObject::connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(Button2); }));
  // Which printer the job goes to: a shop with a label printer and an office
  // printer sees it before the labels come out on A4.
  LPrinter = PlainLabel(this);
  LPrinter->setObjectName(QStringLiteral("LPrinter"));
  LPrinter->setGeometry(150, 44, 171, 54);
  LPrinter->setWordWrap(true);
  LPrinter->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  // ---- colour separation
  CB = AddCheck(this, "CB", "分色打印", 16, 76, false);
  GB = new QGroupBox(ToQ(G("选项")), this);
  GB->setObjectName(QStringLiteral("GB"));
  GB->setGeometry(8, 102, 313, 234);
  Image1 = AddPicture(GB, "Image1", ColourKey(), 12, 24);
  CBC = AddCheck(GB, "CBC", "青", 38, 22, true);
  CBM = AddCheck(GB, "CBM", "品", 38, 40, true);
  CBY = AddCheck(GB, "CBY", "黄", 38, 58, true);
  CBK = AddCheck(GB, "CBK", "黑", 38, 76, true);
  Label3 = AddLabel(GB, "Label3", "解析度", 106, 26);
  CBDPI = new QComboBox(GB);
  CBDPI->setObjectName(QStringLiteral("CBDPI"));
  CBDPI->setEditable(true);
  CBDPI->setInsertPolicy(QComboBox::NoInsert);
  for (const char* r : kResolutions) CBDPI->addItem(QString::fromLatin1(r));
  CBDPI->setCurrentText(QStringLiteral("175dpi"));
  CBDPI->setGeometry(152, 22, 100, 22);
  CBFZ = AddCheck(GB, "CBFZ", "反转", 106, 56, false);
  CBJX = AddCheck(GB, "CBJX", "镜像", 106, 78, false);
  // The two flags are negative and mirror, in this order. ShowEffectIcon relies on the same
  // assignment: Img2 negative, Img3 mirrored, Img4 both.
  Img1 = AddPicture(GB, "Img1", EffectIcon(false, false), 176, 54);
  Img2 = AddPicture(GB, "Img2", EffectIcon(true, false), 206, 54);
  Img3 = AddPicture(GB, "Img3", EffectIcon(false, true), 236, 54);
  Img4 = AddPicture(GB, "Img4", EffectIcon(true, true), 266, 54);
  CBZX = AddCheck(GB, "CBZX", "打印准星记号", 12, 112, true);
  CBJS = AddCheck(GB, "CBJS", "打印彩色校色列", 152, 112, false);
  Label2 = AddLabel(GB, "Label2", "分色预览", 12, 146);
  RG = new TRadioGroup(QString(), GB);
  RG->setObjectName(QStringLiteral("RG"));
  RG->setGeometry(12, 164, 216, 52);
  RG->SetColumns(4);
  // The position is the plate number that BnPvwClick passes on: 0 青, 1 品, 2 黄, 3 黑. Reordering the
  // items would preview the wrong plate.
  RG->SetItems({ToQ(G("青")), ToQ(G("品")), ToQ(G("黄")), ToQ(G("黑"))});
  RG->SetItemIndex(0);
  BnPvw = new QPushButton(ToQ(G("预览")), GB);
  BnPvw->setObjectName(QStringLiteral("BnPvw"));
  BnPvw->setGeometry(238, 178, 62, 28);
  QObject::connect(BnPvw, &QPushButton::clicked, this, Guarded([this] { BnPvwClick(BnPvw); }));

  // The three other icons share the first one's place; one shows at a time.
  for (QLabel* img : {Img2, Img3, Img4}) img->move(Img1->pos());
  ShowEffectIcon();

  // ---- answers
  Button1 = new QPushButton(ToQ(G("确 定")), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(138, 348, 88, 28);
  SetButtonResult(Button1, mrOk);
  Button3 = new QPushButton(ToQ(G("取 消")), this);
  Button3->setObjectName(QStringLiteral("Button3"));
  Button3->setGeometry(233, 348, 88, 28);
  SetButtonResult(Button3, mrCancel);

  // Ordinary mode at first: the separation options are disabled.
  CBClick(CB);
  QObject::connect(CB, &QCheckBox::toggled, this, Guarded([this] { CBClick(CB); }));
  QObject::connect(CBFZ, &QCheckBox::toggled, this, Guarded([this] { CBFZClick(CBFZ); }));
  QObject::connect(CBJX, &QCheckBox::toggled, this, Guarded([this] { CBJXClick(CBJX); }));

  CenterOnScreen();
}

// Clears the global pointer only if it refers to this instance, so destroying a second dialog
// leaves the first one reachable.
TFrmPrintDlg::~TFrmPrintDlg() {
  if (FrmPrintDlg == this) FrmPrintDlg = nullptr;
}

void TFrmPrintDlg::SetDpi(int dpi) { CBDPI->setCurrentText(ToQ(IntToStr(dpi) + "dpi")); }

// Undoes SetDpi by reading the leading number, so "300dpi" and a typed "300" both give 300.
int TFrmPrintDlg::GetDpi() const { return ReadLeadingInt(FromQ(CBDPI->currentText())); }

// The page count and the separation options exclude each other: one side is enabled, the other
// disabled. Disabling does not change check marks or texts, so the choices are still there when
// separation is switched on again.
void TFrmPrintDlg::CBClick(QObject*) {
  const bool separate = CB->isChecked();
  CSPages->setEnabled(!separate);
  // The list type is spelled out because the controls are of different classes, from which no
  // common pointer type could be deduced.
  for (QWidget* w : std::initializer_list<QWidget*>{CBC, CBM, CBY, CBK, CBJX, CBFZ, CBJS, CBZX, CBDPI, RG, BnPvw})
    w->setEnabled(separate);
}

void TFrmPrintDlg::CBFZClick(QObject*) { ShowEffectIcon(); }
void TFrmPrintDlg::CBJXClick(QObject*) { ShowEffectIcon(); }

// Exactly one of the four icons is visible afterwards. With 反转 alone it is Img2, with 镜像 alone
// Img3, with both Img4 and with neither Img1.
void TFrmPrintDlg::ShowEffectIcon() {
  const bool negative = CBFZ->isChecked(), mirror = CBJX->isChecked();
  QLabel* shown = negative ? (mirror ? Img4 : Img2) : (mirror ? Img3 : Img1);
  for (QLabel* img : {Img1, Img2, Img3, Img4}) img->setVisible(img == shown);
}

// Converts printer pixels to pixels at 96 per inch, rounded up so that a started pixel is kept:
// 4960 at 600 dpi is 793.6 and gives 794. The product is formed in double, which avoids both
// integer overflow and truncation. A resolution below 1 counts as 96 and leaves the extent
// unchanged.
int TFrmPrintDlg::PreviewExtent(int pixels, int dpi) {
  if (dpi < 1) dpi = 96;  // a device without a resolution: taken as the screen's
  return static_cast<int>(std::ceil(static_cast<double>(pixels) * 96 / dpi));
}

// Does nothing unless both the preview window and the main form exist. The page must have its size
// and be prepared before the plate is drawn, and the drawing must be complete before ShowModal,
// which does not return until the window is closed.
void TFrmPrintDlg::BnPvwClick(QObject*) {
  if (!FrmPreview || !Form1) return;
  TPrinter& printer = *Printer();
  // Width and height use their own resolutions, since a printer may differ in the two directions;
  // with one value for both, the page would be distorted.
  const int w = PreviewExtent(printer.PageWidth(), printer.DpiX());
  const int h = PreviewExtent(printer.PageHeight(), printer.DpiY());
  TCustomPreview& page = *FrmPreview->Paper;
  page.SetSize(w, h);
  page.PrePaint();
  // The plate comes from RG alone; the four colour check boxes play no part here. The last four
  // arguments are all bool, in the order register marks, negative, colour bar, mirror, so the
  // compiler would not notice a swap.
  Form1->Paper->PreviewPageB(&page.Bitmap.Canvas(), RG->ItemIndex(), CBZX->isChecked(), CBFZ->isChecked(),
                             CBJS->isChecked(), CBJX->isChecked());
  FrmPreview->ShowModal();
}

void TFrmPrintDlg::Button2Click(QObject*) {
  PrnSetup.Execute();
  // Runs whatever the set-up dialog answered, as the line is simply read anew from the printer.
  ShowPrinter();
}

// Without a destination the label stays empty instead of showing the bare prefix. The tooltip
// repeats the text because a long printer name may not fit into the label's 171 by 54 pixels.
void TFrmPrintDlg::ShowPrinter() {
  const std::string where = Printer()->Destination();
  SetPlainText(LPrinter, where.empty() ? QString() : ToQ(G("打印机：") + where));
  SetPlainToolTip(LPrinter, LPrinter->text());
}

void TFrmPrintDlg::showEvent(QShowEvent* event) {
  // Read at each showing, because the printer may have been changed elsewhere since the last one,
  // and before the base class call so that the text is in place first.
  ShowPrinter();
  TModalForm::showEvent(event);
}

}  // namespace quillo
