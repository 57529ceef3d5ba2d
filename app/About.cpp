/*
 * Builds the whole dialog in its constructor: labels, a sunken rule and one button, each a child
 * of the form at fixed pixel coordinates, since the client size is fixed too. The button closes
 * the form with mrOk and is also its default.
 */
#include "app/About.h"

#include <QFrame>

#include "platform/ui/plaintext.h"
#include "platform/ui/pictures.h"
#include "platform/base/qtext.h"
#include "platform/base/text.h"

namespace quillo {

TAbout* About = nullptr;

namespace {

QLabel* AddLabel(QWidget* parent, const char* name, const char* utf8, const QRect& box) {
  auto* label = PlainLabel(ToQ(G(utf8)), parent);
  label->setObjectName(QLatin1String(name));
  label->setGeometry(box);
  return label;
}

}  // namespace

TAbout::TAbout(QWidget* parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("About"));
  setWindowTitle(ToQ(G("关于......")));
  SetFixedClientSize(400, 230);
  setFont(FormFont(G("宋体"), 13));

  auto* icon = PlainLabel(this);
  icon->setPixmap(ToolIcon(TIconId::Barcode).pixmap(32, 32));
  icon->setGeometry(24, 28, 32, 32);

  // The text column starts at 72: the icon ends at 24 + 32 = 56, and 16 pixels of gap follow.
  ProductName = AddLabel(this, "ProductName", "Quillo", {72, 16, 300, 48});
  QFont big = FormFont(G("宋体"), 36);
  big.setBold(true);
  big.setItalic(true);
  ProductName->setFont(big);
  QPalette navy = ProductName->palette();
  navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
  ProductName->setPalette(navy);

  Series = AddLabel(this, "Series", "Ostran软件系列", {72, 72, 300, 20});
  Description = AddLabel(this, "Description", "(通用条码标签、证卡、名片、号牌等设计与制作系统)", {24, 104, 360, 20});
  Version = AddLabel(this, "Version", "版本：第三版", {72, 136, 300, 20});

  auto* rule = new QFrame(this);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  rule->setGeometry(16, 168, 368, 4);

  Button1 = new QPushButton(ToQ(G("关 闭")), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  // Centred: (400 - 90) / 2 = 155.
  Button1->setGeometry(155, 184, 90, 28);
  SetButtonResult(Button1, mrOk);
  SetDefaultButton(Button1);

  CenterOnScreen();
}

TAbout::~TAbout() {
  // Destroying another instance leaves the global alone; only the form it points to clears it.
  if (About == this) About = nullptr;
}

}  // namespace quillo
