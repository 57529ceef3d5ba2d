// TFrmFormat: the display-format chooser. Its list holds the ten format names
// for numbers and dates; the caller sets the selected name on the selected
// label objects on mrOk and removes their format on mrClear ("清 除"). The
// names are the stored values themselves.
#pragma once

#include <QListWidget>
#include <QPushButton>
#include <string>
#include <vector>

#include "platform/ui/qtui.h"

namespace quillo {

class TFrmFormat;
extern TFrmFormat* FrmFormat;

// The ten display-format names (GBK) in the list's order.
const std::vector<std::string>& DisplayFormatNames();

class TFrmFormat : public TModalForm {
 public:
  explicit TFrmFormat(QWidget* parent = nullptr);

  QListWidget* ListBox1;
  QPushButton* Button1;  // "确 定": mrOk
  QPushButton* Button2;  // "清 除": mrClear
  QPushButton* Button3;  // "取 消": mrCancel

  // The selected format name (GBK); "" when none is selected.
  std::string SelectedFormat() const;

  void ListBox1DblClick(QObject* Sender);
  void ListBox1KeyPress(QObject* Sender, char& Key);

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace quillo
