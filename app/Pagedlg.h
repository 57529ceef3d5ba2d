// Page set-up dialog: label size, sheet layout (labels down and across,
// margins, gaps) and paper orientation, plus the printer set-up dialog.
// Created once and reused; the caller fills it (PutPageBlock), shows it
// modally and reads it back (ReadPageBlock) only after the result mrOk.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "app/Pageblock.h"
#include "app/Sheetfit.h"
#include "platform/ui/qtui.h"
#include "platform/ui/spin.h"

class QGroupBox;
class QLabel;

namespace quillo {

class TFrmPageDlg : public TModalForm {
 public:
  explicit TFrmPageDlg(QWidget* parent = nullptr);

  QGroupBox* GroupBox1;  // " 标签大小 "
  QLineEdit* EdWidth;
  TCSpinButton* CSpinButton1;
  QLineEdit* EdHeight;
  TCSpinButton* CSpinButton2;
  TRadioGroup* RGOrient;  // " 纸张方向 ": 0 portrait, 1 landscape
  QGroupBox* GroupBox2;   // " 页面布置 "
  TCSpinEdit* EdRows;
  TCSpinEdit* EdCols;
  QLineEdit* EdLeft;
  TCSpinButton* CSpinButton3;
  QLineEdit* EdTop;
  TCSpinButton* CSpinButton4;
  QLineEdit* EdRowHeight;
  TCSpinButton* CSpinButton5;
  QLineEdit* EdColWidth;
  TCSpinButton* CSpinButton6;
  QLabel* LbFit;         // the warning when the labels do not fit the paper; empty when they do
  QPushButton* Button1;  // "确 定", mrOk
  QPushButton* Button2;  // "取 消", mrCancel
  QPushButton* Button3;  // "打印机属性"
  TPrinterSetupDialog PrnSetup;

  // Millimetre text: the general number text followed by "毫米".
  void SetMM(QLineEdit* edit, double mm);
  // The edit's leading number (0 when the text does not start with one).
  double GetMM(QLineEdit* edit) const;
  // Adds 0.2 (up) or subtracts it, written back as a millimetre text.
  void StepEdit(QLineEdit* edit, bool up);

  void CSpinButton1UpClick(QObject* Sender);
  void CSpinButton1DownClick(QObject* Sender);
  void CSpinButton2UpClick(QObject* Sender);
  void CSpinButton2DownClick(QObject* Sender);
  void CSpinButton3UpClick(QObject* Sender);
  void CSpinButton3DownClick(QObject* Sender);
  void CSpinButton4UpClick(QObject* Sender);
  void CSpinButton4DownClick(QObject* Sender);
  void CSpinButton5UpClick(QObject* Sender);
  void CSpinButton5DownClick(QObject* Sender);
  void CSpinButton6UpClick(QObject* Sender);
  void CSpinButton6DownClick(QObject* Sender);
  // Key press of the six millimetre edits: Enter (13) ends the dialog with mrOk.
  void EdWidthKeyPress(QObject* Sender, char& Key);
  // Runs the printer set-up dialog (its answer is not used).
  void Button3Click(QObject* Sender);

  // The exchange with the page block: all nine controls, in the order of
  // TPageBlock, in with SetMM / spin values / radio index and back with GetMM ...
  void PutPageBlock(const TPageBlock& block);
  TPageBlock ReadPageBlock() const;

  // The printable page for an orientation (0 portrait, 1 landscape): the
  // current printer's unless set otherwise.
  std::function<TPaperMM(int orient)> PaperOf = PrinterPaperMM;
  // LbFit follows the values shown: run on every change of them.
  void UpdateFitWarning();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* AddMMEdit(QWidget* box, const char* caption, int x, int y, TCSpinButton*& spin);
};

}  // namespace quillo
