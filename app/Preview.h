// TFrmPreview: the preview window. It shows one page image (a label sheet or
// one colour-separation plate) in Paper, centred in the scroll box SBox with
// a black shadow PaperBk 8 pixels right of and below it, zoomable from 10 % to
// 400 % through CBR. The caller sizes Paper, clears it, draws on its bitmap
// and shows the window modally; the zoom stays from one showing to the next.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QToolButton>

#include "app/Custompreview.h"
#include "platform/ui/qtui.h"

class QScrollArea;

namespace quillo {

class TFrmPreview;
// The preview window, created once at start-up.
extern TFrmPreview* FrmPreview;

class TFrmPreview : public TModalForm {
 public:
  explicit TFrmPreview(QWidget* parent = nullptr);
  ~TFrmPreview() override;

  QLabel* Panel1;        // top panel; its text (right-aligned) is the note line
  QToolButton* SB_Exit;  // "关闭"
  QComboBox* CBR;        // zoom ("显示比例")
  QScrollArea* SBox;
  QWidget* SBoxClient;   // the scrolled area holding Paper and PaperBk
  QWidget* PaperBk;      // black shadow
  TCustomPreview* Paper;  // owned

  // Centres Paper in SBox (at least 8 pixels from its corner), places the
  // shadow and sets the scroll ranges; run on every size change of Paper.
  void PaperResize(TCustomControl* Sender);
  // The zoom text's leading whole number, within 10..400, as Paper's scale
  // in per cent.
  void CBRChange(QObject* Sender);
  // Escape (27) closes the window; other keys are the combo box's.
  void CBRKeyPress(QObject* Sender, char& Key);
  void SB_ExitClick(QObject* Sender);

  // Horizontal and vertical scroll range of SBox (the scrolled area's size).
  int HorzScrollRange() const;
  int VertScrollRange() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Escape closes the window wherever the focus is (the zoom box has its own).
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace quillo
