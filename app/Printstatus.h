// The print status: a small window beside the main window that follows every
// job the print command handed to CUPS until the server says it ended. Each
// job shows its printer and number, the pages done of the pages sent, what
// happened and what to do, the server's own words, and 取消打印. It never
// blocks: the user goes on designing, several jobs are followed at once, and
// closing the program leaves the jobs to CUPS. It grows with its jobs within
// the screen and scrolls beyond; Escape hides it while the jobs go on.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/print/jobfollow.h"

class QKeyEvent;
class QScrollArea;
class QVBoxLayout;

namespace quillo {

class TFrmPrintStatus : public QWidget {
 public:
  explicit TFrmPrintStatus(QWidget* parent);
  ~TFrmPrintStatus() override;

  // Follows the job from now on and shows the window; onEnd runs once, when
  // the server says the job ended.
  void Follow(std::unique_ptr<TJobFollower> job, std::function<void(const TJobFollower&)> onEnd = {});

  // One look at the server for every job still followed (the timer's round).
  void PollNow();

  // The jobs shown, their controls by job id (nullptr: no such job).
  int Count() const { return static_cast<int>(rows_.size()); }
  int IdAt(int i) const;
  const TJobFollower* Job(int id) const;
  QPushButton* CancelButton(int id) const;

  QLabel* Note;  // that closing the program leaves the jobs to CUPS
  QTimer Timer;

 private:
  struct TRow;
  std::vector<std::unique_ptr<TRow>> rows_;
  QVBoxLayout* list_;
  QScrollArea* scroll_;
  const TRow* Find(int id) const;
  void Fit();
  void keyPressEvent(QKeyEvent* e) override;
  void Show(TRow& row);
  void ShowTitle();
  void Remove(TRow* row);
};

}  // namespace quillo
