/*
 * Asks for a bitmap resolution, picked from a list or typed freely. The constructor builds the
 * modal form with 300dpi preset, and GetDpi turns the combo box's current text into a number
 * whenever it is called, so nothing is stored separately.
 */
#include "app/Dpi.h"

#include <algorithm>

#include "platform/base/numtext.h"
#include "platform/base/qtext.h"
#include "platform/base/text.h"
#include "platform/ui/plaintext.h"

namespace quillo {

TFrmDpi* FrmDpi = nullptr;

namespace {

constexpr const char* kResolutions[] = {"10dpi",  "24dpi",  "48dpi",  "96dpi",  "150dpi",
                                        "200dpi", "250dpi", "300dpi", "360dpi", "720dpi"};

}  // namespace

TFrmDpi::TFrmDpi(QWidget* parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("FrmDpi"));
  setWindowTitle(ToQ(G("位图解析度设置")));
  SetFixedClientSize(433, 109);
  setFont(FormFont(G("宋体"), 13));

  Label1 = PlainLabel(ToQ(G("解析度")), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(24, 28, 60, 20);
  CB = new QComboBox(this);
  CB->setObjectName(QStringLiteral("CB"));
  CB->setEditable(true);
  // Typed text stays in the edit field without being added to the list.
  CB->setInsertPolicy(QComboBox::NoInsert);
  for (const char* r : kResolutions) CB->addItem(QString::fromLatin1(r));
  CB->setCurrentText(QStringLiteral("300dpi"));
  CB->setGeometry(88, 24, 200, 24);

  Button1 = new QPushButton(ToQ(G("确 定")), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(320, 20, 90, 28);
  SetButtonResult(Button1, mrOk);
  Button2 = new QPushButton(ToQ(G("取 消")), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setGeometry(320, 62, 90, 28);
  SetButtonResult(Button2, mrCancel);
  // Enter confirms and Escape cancels, also while the combo box has the focus.
  SetDefaultButton(Button1);
  SetCancelButton(Button2);

  CenterOnScreen();
}

TFrmDpi::~TFrmDpi() {
  // Clears the global pointer only when it refers to this form, so destroying another instance
  // leaves it valid.
  if (FrmDpi == this) FrmDpi = nullptr;
}

int TFrmDpi::GetDpi() const {
  // The limits apply to typed and listed values alike, so callers get a number from MinDpi to
  // MaxDpi.
  return std::clamp(static_cast<int>(ReadLeadingInt(FromQ(CB->currentText()))), MinDpi, MaxDpi);
}

}  // namespace quillo
