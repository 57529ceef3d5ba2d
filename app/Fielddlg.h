// TFrmSelectField: the field chooser. Its list holds the column names of the
// main window's query (the main window fills it whenever it opens a table);
// the caller binds the selected label objects to SelectedField on mrOk and
// unbinds them on mrClear ("清 除").
#pragma once

#include <QListWidget>
#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/qtui.h"

namespace quillo {

class TFrmSelectField;
extern TFrmSelectField* FrmSelectField;

// Calls fn when Enter is pressed in the list (the key goes no further).
void OnListEnter(QListWidget* list, std::function<void()> fn);

class TFrmSelectField : public TModalForm {
 public:
  explicit TFrmSelectField(QWidget* parent = nullptr);

  QListWidget* ListBox1;
  QPushButton* Button1;  // "确 定": mrOk
  QPushButton* Button3;  // "清 除": mrClear
  QPushButton* Button2;  // "取 消": mrCancel

  // The selected entry (GBK); "" when none is selected.
  std::string SelectedField() const;
  // Replaces the entries by names (GBK).
  void SetFieldNames(const std::vector<std::string>& names);

  void ListBox1DblClick(QObject* Sender);
  void ListBox1KeyPress(QObject* Sender, char& Key);

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace quillo
