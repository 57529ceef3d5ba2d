// TFrmDpi: the resolution dialog of the picture export (to a file or to the
// clipboard). Its editable combo box keeps the resolution chosen last; a
// resolution text is read by its leading whole number ("300dpi", "300").
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "platform/ui/qtui.h"

namespace quillo {

class TFrmDpi;
// The resolution dialog, created once at start-up.
extern TFrmDpi* FrmDpi;

class TFrmDpi : public TModalForm {
 public:
  static constexpr int MinDpi = 10;
  static constexpr int MaxDpi = 3000;

  explicit TFrmDpi(QWidget* parent = nullptr);
  ~TFrmDpi() override;

  QLabel* Label1;        // "解析度"
  QComboBox* CB;         // "10dpi" .. "720dpi", "300dpi" at first
  QPushButton* Button1;  // "确 定", mrOk
  QPushButton* Button2;  // "取 消", mrCancel

  // The leading whole number of CB's text, within MinDpi..MaxDpi (a text
  // without a number reads as 0 and so gives MinDpi).
  int GetDpi() const;
};

}  // namespace quillo
