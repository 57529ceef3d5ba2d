/*
 * Keeps a progress window responsive without an event loop of its own: each PageDrawn call pumps
 * pending events, a click or Escape among them reaches reject, and the flag set there decides that
 * call's result.
 */
#include "app/Printprogress.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/base/numtext.h"
#include "platform/base/qtext.h"
#include "platform/base/text.h"

namespace quillo {

TFrmPrintProgress::TFrmPrintProgress(QWidget* parent) : QDialog(parent) {
  setObjectName("FrmPrintProgress");
  setWindowTitle(ToQ(G("打印")));
  setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(this);
  Label = new QLabel(this);
  Label->setMinimumWidth(260);
  layout->addWidget(Label);
  auto* buttons = new QHBoxLayout();
  Cancel = new QPushButton(ToQ(G("取消")), this);
  buttons->addStretch(1);
  buttons->addWidget(Cancel);
  layout->addLayout(buttons);
  QObject::connect(Cancel, &QPushButton::clicked, this, [this] { reject(); });
}

// QDialog::reject is not called, so a cancel only sets the flag and the window stays open.
void TFrmPrintProgress::reject() {
  if (Cancel->isEnabled()) cancelled_ = true;
}

bool TFrmPrintProgress::PageDrawn(int done, int pages) {
  Label->setText(ToQ(G("正在生成第 ") + IntToStr(done) + " / " + IntToStr(pages) + G(" 张")));
  if (!isVisible()) show();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (cancelled_) return false;
  // With 3 pages, done = 3 gets here only if not cancelled; disabling the button makes reject
  // ignore Escape too.
  if (done >= pages) {
    Label->setText(ToQ(G("正在把作业交给打印服务……")));
    Cancel->setEnabled(false);
    // Paints the new text while clicks and keys stay queued.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  return true;
}

}  // namespace quillo
