// TFrmPrintDlg: the print dialog. It chooses between printing label sheets
// (number of sheets, crop marks) and colour-separated printing (plates,
// registration marks, negative, colour bar, mirror image, resolution), shows
// one separation plate in the preview window, and opens the printer set-up
// dialog. The controls keep their state between showings; the caller puts its
// resolution in (SetDpi) before each showing and reads the controls only
// after the result mrOk.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <array>

#include "platform/ui/qtui.h"
#include "platform/ui/spin.h"

namespace quillo {

class TFrmPrintDlg;
// The print dialog, created once at start-up.
extern TFrmPrintDlg* FrmPrintDlg;

class TFrmPrintDlg : public TModalForm {
 public:
  explicit TFrmPrintDlg(QWidget* parent = nullptr);
  ~TFrmPrintDlg() override;

  // ---- printing sheets
  QLabel* Label1;       // "打印页数"
  TCSpinEdit* CSPages;  // 1..100000
  QCheckBox* CBCut;     // "打印剪切基准线"
  QPushButton* Button2; // "打印机属性"
  QLabel* LPrinter;     // "打印机：" and where the job goes, as the printer list names it
  // ---- colour separation
  QCheckBox* CB;        // "分色打印": the mode
  QGroupBox* GB;        // "选项"
  QLabel* Image1;       // the colour key beside the plate boxes
  QCheckBox *CBC, *CBM, *CBY, *CBK;  // plates cyan, magenta, yellow, black
  QLabel* Label3;       // "解析度"
  QComboBox* CBDPI;     // resolution text, "175dpi" at first
  QCheckBox* CBFZ;      // "反转": negative
  QCheckBox* CBJX;      // "镜像": mirror image
  QLabel *Img1, *Img2, *Img3, *Img4;  // effect icons, one place, one shown
  QCheckBox* CBZX;      // "打印准星记号": registration and trim marks
  QCheckBox* CBJS;      // "打印彩色校色列": colour bar
  QLabel* Label2;       // "分色预览"
  TRadioGroup* RG;      // plate of the separation preview: 0 cyan .. 3 black
  QPushButton* BnPvw;   // "预览"
  // ---- answers
  QPushButton* Button1;  // "确 定", mrOk
  QPushButton* Button3;  // "取 消", mrCancel
  TPrinterSetupDialog PrnSetup;

  // CBDPI shows dpi followed by "dpi".
  void SetDpi(int dpi);
  // The leading whole number of CBDPI's text (0 without one), not bounded.
  int GetDpi() const;

  // Switches between the modes: with CB checked the separation options are
  // enabled and CSPages disabled, else the other way round. No check mark
  // changes.
  void CBClick(QObject* Sender);
  void CBFZClick(QObject* Sender);
  void CBJXClick(QObject* Sender);
  // Shows the one effect icon of the negative / mirror pair.
  void ShowEffectIcon();
  // Draws the plate chosen in RG at 96 dpi on a page the printer's size and
  // shows it in the preview window (this dialog stays open beneath).
  void BnPvwClick(QObject* Sender);
  // The printer set-up dialog; its answer is not used (the printer named
  // above follows what it chose).
  void Button2Click(QObject* Sender);
  // Names the printer the job will go to; on every showing.
  void ShowPrinter();

  // The preview page for a printable area of width x height printer pixels at
  // dpiX x dpiY: each side at 96 dpi, rounded up.
  static int PreviewExtent(int pixels, int dpi);

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace quillo
