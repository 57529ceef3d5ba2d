/*
 * Builds a modal list of field names and hands the chosen one back as GBK text. SetFieldNames
 * fills the list, and a double click or Enter ends the dialog with the same mrOk as Button1, so
 * the caller reads SelectedField once the dialog has closed. OnListEnter adds the Enter handling
 * from outside the list, which lets the format and folder dialogs use it too.
 */
#include "app/Fielddlg.h"

#include <QEvent>
#include <QKeyEvent>

#include "platform/base/qtext.h"
#include "platform/base/text.h"

namespace quillo {

TFrmSelectField* FrmSelectField = nullptr;

namespace {

// Its parent is the list it watches, so Qt deletes the filter, and fn_ with it, when the list
// goes.
class TListEnter : public QObject {
 public:
  TListEnter(QListWidget* list, std::function<void()> fn) : QObject(list), fn_(std::move(fn)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Key_Return is the main key and Key_Enter the one on the number pad. Returning true
    // afterwards stops the event before the list and its parents see it.
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    fn_();
    return true;
  }

 private:
  std::function<void()> fn_;
};

}  // namespace

void OnListEnter(QListWidget* list, std::function<void()> fn) {
  list->installEventFilter(new TListEnter(list, std::move(fn)));
}

TFrmSelectField::TFrmSelectField(QWidget* parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("FrmSelectField"));
  setWindowTitle(ToQ(G("字段列表")));
  SetFixedClientSize(277, 242);
  setFont(FormFont(G("宋体"), 12));

  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->setGeometry(8, 8, 261, 190);
  Button1 = new QPushButton(ToQ(G("确 定")), this);
  Button1->setGeometry(8, 208, 80, 26);
  SetButtonResult(Button1, mrOk);
  Button3 = new QPushButton(ToQ(G("清 除")), this);
  Button3->setGeometry(98, 208, 80, 26);
  Button3->setToolTip(ToQ(G("清除该组件的字段")));
  SetButtonResult(Button3, mrClear);
  Button2 = new QPushButton(ToQ(G("取 消")), this);
  Button2->setGeometry(189, 208, 80, 26);
  SetButtonResult(Button2, mrCancel);

  QObject::connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ListBox1DblClick(ListBox1); });
  OnListEnter(ListBox1, [this] {
    char key = 13;
    ListBox1KeyPress(ListBox1, key);
  });
}

std::string TFrmSelectField::SelectedField() const {
  // A row can be current without being selected, so the selection is asked and not the current
  // item.
  const QList<QListWidgetItem*> items = ListBox1->selectedItems();
  return items.isEmpty() ? std::string() : FromQ(items.front()->text());
}

void TFrmSelectField::SetFieldNames(const std::vector<std::string>& names) {
  ListBox1->clear();
  for (const std::string& n : names) ListBox1->addItem(ToQ(n));
}

void TFrmSelectField::showEvent(QShowEvent* event) {
  CenterOnScreen();
  TModalForm::showEvent(event);
}

void TFrmSelectField::ListBox1DblClick(QObject*) { SetModalResult(mrOk); }

void TFrmSelectField::ListBox1KeyPress(QObject*, char& Key) {
  if (Key == 13) SetModalResult(mrOk);
}

}  // namespace quillo
