// The print command's progress while a job is drawn: "正在生成第 N / M 张"
// with 取消, modal over the program's windows. Between pages the window
// answers (repaints, timers, this window's 取消 and Escape); a cancel stops
// the job before anything of it reached the print service.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace quillo {

class TFrmPrintProgress : public QDialog {
 public:
  explicit TFrmPrintProgress(QWidget* parent);

  // After page done of pages: shown, and the window answers once. False
  // once the user cancelled. The last page's call, when it goes on, tells
  // that the job is being handed to the print service (no cancel then).
  bool PageDrawn(int done, int pages);
  bool Cancelled() const { return cancelled_; }

  QLabel* Label;
  QPushButton* Cancel;

 protected:
  void reject() override;  // Escape, the window's close button

 private:
  bool cancelled_ = false;
};

}  // namespace quillo
