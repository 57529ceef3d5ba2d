// TAbout: the About box, the program's name, series, description and edition
// with a close button. It has no behaviour of its own.
#pragma once

#include <QLabel>
#include <QPushButton>

#include "platform/ui/qtui.h"

namespace quillo {

class TAbout;
// The About box, created once at start-up.
extern TAbout* About;

class TAbout : public TModalForm {
 public:
  explicit TAbout(QWidget* parent = nullptr);
  ~TAbout() override;

  QLabel* ProductName;   // "Quillo" in large type
  QLabel* Series;        // "Ostran软件系列"
  QLabel* Description;   // what the program is for
  QLabel* Version;       // "版本：第三版"
  QPushButton* Button1;  // "关 闭", mrOk
};

}  // namespace quillo
