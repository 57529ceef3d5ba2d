/*
 * Offers a fixed list of display formats and returns the chosen name itself, in GBK. The
 * constructor copies the names from DisplayFormatNames into ListBox1; a double click or Enter ends
 * the dialog with mrOk, and the caller then reads SelectedFormat. As the names are the stored
 * values, changing a spelling changes what gets stored.
 */
#include "app/Formatdlg.h"

#include "app/Fielddlg.h"
#include "platform/base/qtext.h"
#include "platform/base/text.h"

namespace quillo {

TFrmFormat* FrmFormat = nullptr;

const std::vector<std::string>& DisplayFormatNames() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid.
  static const std::vector<std::string> names = {
      G("千分位[1,234.56]"),       G("百分比[20%]"),          G("人民币[￥1,234.56]"),
      G("人民币[￥1,234.56元]"),   G("人民币[1234元]"),       G("大写人民币[壹佰贰拾元整]"),
      G("日期型[XXXX年XX月XX日]"), G("日期型[XXXX/XX/XX]"),  G("日期型[XX/XX]"),
      G("日期型[XX月XX日]"),
  };
  return names;
}

TFrmFormat::TFrmFormat(QWidget* parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("FrmFormat"));
  setWindowTitle(ToQ(G("选择数据与日期显示格式")));
  SetFixedClientSize(404, 195);
  setFont(FormFont(G("宋体"), 12));

  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->setGeometry(8, 8, 290, 179);
  for (const std::string& name : DisplayFormatNames()) ListBox1->addItem(ToQ(name));
  Button1 = new QPushButton(ToQ(G("确 定")), this);
  Button1->setGeometry(312, 8, 84, 26);
  SetButtonResult(Button1, mrOk);
  Button2 = new QPushButton(ToQ(G("清 除")), this);
  Button2->setGeometry(312, 44, 84, 26);
  // Here Button2 clears and Button3 cancels, the reverse of the field dialog.
  SetButtonResult(Button2, mrClear);
  Button3 = new QPushButton(ToQ(G("取 消")), this);
  Button3->setGeometry(312, 80, 84, 26);
  SetButtonResult(Button3, mrCancel);

  QObject::connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ListBox1DblClick(ListBox1); });
  // Enter is passed on as character 13, the code that ListBox1KeyPress tests.
  OnListEnter(ListBox1, [this] {
    char key = 13;
    ListBox1KeyPress(ListBox1, key);
  });
}

std::string TFrmFormat::SelectedFormat() const {
  // Nothing here demands a selection before mrOk, so the caller must expect an empty name.
  const QList<QListWidgetItem*> items = ListBox1->selectedItems();
  return items.isEmpty() ? std::string() : FromQ(items.front()->text());
}

void TFrmFormat::showEvent(QShowEvent* event) {
  CenterOnScreen();
  TModalForm::showEvent(event);
}

void TFrmFormat::ListBox1DblClick(QObject*) { SetModalResult(mrOk); }

void TFrmFormat::ListBox1KeyPress(QObject*, char& Key) {
  if (Key == 13) SetModalResult(mrOk);
}

}  // namespace quillo
