#include "app/Printstatus.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/base/numtext.h"
#include "platform/base/qtext.h"
#include "platform/base/text.h"
#include "platform/ui/plaintext.h"

namespace quillo {

struct TFrmPrintStatus::TRow {
  std::unique_ptr<TJobFollower> Job;
  std::function<void(const TJobFollower&)> OnEnd;
  QFrame* Box = nullptr;
  QLabel *Head = nullptr, *Pages = nullptr, *Told = nullptr, *Detail = nullptr, *Records = nullptr;
  QPushButton *Cancel = nullptr, *Remove = nullptr;
  bool EndTold = false;
};

TFrmPrintStatus::TFrmPrintStatus(QWidget* parent) : QWidget(parent, Qt::Window | Qt::Tool) {
  setWindowTitle(ToQ(G("打印状态")));
  setObjectName("FrmPrintStatus");
  // Shown beside the window the user works in, not in its place.
  setAttribute(Qt::WA_ShowWithoutActivating);
  auto* layout = new QVBoxLayout(this);
  Note = PlainLabel(ToQ(G("关闭本程序不影响这些作业：它们留在打印服务中，由它打印完。")), this);
  Note->setWordWrap(true);
  layout->addWidget(Note);
  // The jobs scroll once the window would pass the screen's height.
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* jobs = new QWidget(scroll_);
  auto* column = new QVBoxLayout(jobs);
  column->setContentsMargins(0, 0, 0, 0);
  list_ = new QVBoxLayout();
  column->addLayout(list_);
  column->addStretch(1);
  scroll_->setWidget(jobs);
  layout->addWidget(scroll_, 1);
  resize(420, 200);
  Timer.setInterval(500);
  QObject::connect(&Timer, &QTimer::timeout, this, [this] { PollNow(); });
}

TFrmPrintStatus::~TFrmPrintStatus() = default;

void TFrmPrintStatus::Follow(std::unique_ptr<TJobFollower> job, std::function<void(const TJobFollower&)> onEnd) {
  auto row = std::make_unique<TRow>();
  TRow& r = *row;
  r.Job = std::move(job);
  r.OnEnd = std::move(onEnd);
  r.Box = new QFrame(scroll_->widget());
  r.Box->setFrameShape(QFrame::StyledPanel);
  auto* v = new QVBoxLayout(r.Box);
  r.Head = PlainLabel(ToQ(G("打印机“") + r.Job->Printer() + G("” 作业 ") + IntToStr(r.Job->Id())), r.Box);
  r.Pages = PlainLabel(r.Box);
  r.Told = PlainLabel(r.Box);
  r.Told->setWordWrap(true);
  r.Detail = PlainLabel(r.Box);
  r.Detail->setWordWrap(true);
  r.Detail->setStyleSheet("color: gray");
  r.Records = PlainLabel(r.Box);
  r.Records->setWordWrap(true);
  auto* buttons = new QHBoxLayout();
  r.Cancel = new QPushButton(ToQ(G("取消打印")), r.Box);
  r.Remove = new QPushButton(ToQ(G("移去")), r.Box);
  r.Remove->hide();
  buttons->addStretch(1);
  buttons->addWidget(r.Cancel);
  buttons->addWidget(r.Remove);
  // Printer names and the printer's words: a long one wraps or is clipped.
  for (QLabel* w : {r.Head, r.Pages, r.Told, r.Detail, r.Records}) {
    TakeWidthFromPlace(w);
    w->setWordWrap(true);
    v->addWidget(w);
  }
  v->addLayout(buttons);
  list_->addWidget(r.Box);
  TRow* at = &r;
  QObject::connect(r.Cancel, &QPushButton::clicked, this, [this, at] {
    at->Job->Cancel();
    Show(*at);
  });
  QObject::connect(r.Remove, &QPushButton::clicked, this, [this, at] { Remove(at); });
  rows_.push_back(std::move(row));
  Show(r);
  const bool placed = isVisible();
  Fit();
  if (!placed) {
    // Beside the main window where the screen has room, else over its
    // lower right corner; within the screen either way.
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
    QPoint at(room.right() - width(), room.bottom() - height());
    if (QWidget* p = parentWidget()) {
      const QRect f = p->frameGeometry();
      at = f.right() + 8 + width() <= room.right() ? QPoint(f.right() + 8, f.bottom() - height())
                                                   : QPoint(f.right() - width() - 24, f.bottom() - height() - 48);
    }
    at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
    at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - height())));
    move(at);
    show();
  }
  // The newest job's cancel button takes the keyboard once the window does.
  r.Cancel->setFocus();
  if (!Timer.isActive()) Timer.start();
}

void TFrmPrintStatus::PollNow() {
  bool following = false;
  // A row's end may run a caller's code: the rows are walked by index.
  for (size_t i = 0; i < rows_.size(); ++i) {
    TRow& r = *rows_[i];
    if (r.Job->Ended()) continue;
    following = true;
    const TJobPhase was = r.Job->Phase();
    if (r.Job->Poll()) Show(r);
    // Something the user should act on brings the window back.
    const TJobPhase now = r.Job->Phase();
    if (now != was && now != TJobPhase::Printing && now != TJobPhase::Waiting && now != TJobPhase::Completed &&
        now != TJobPhase::Reconnecting && now != TJobPhase::Silent && !isVisible())
      show();
  }
  if (!following) Timer.stop();
  ShowTitle();
}

void TFrmPrintStatus::ShowTitle() {
  // The newest job still followed, in the title: seen from the task bar too.
  std::string title = G("打印状态");
  for (auto it = rows_.rbegin(); it != rows_.rend(); ++it) {
    const TJobFollower& j = *(*it)->Job;
    if (j.Ended()) continue;
    title += G(" - 作业 ") + IntToStr(j.Id()) + G("：") + j.PagesText();
    break;
  }
  setWindowTitle(ToQ(title));
}

void TFrmPrintStatus::Show(TRow& r) {
  const TJobFollower& j = *r.Job;
  SetPlainText(r.Pages, ToQ(j.PagesText()));
  SetPlainText(r.Told, ToQ(j.Told()));
  SetPlainText(r.Detail, ToQ(j.Detail().empty() ? std::string() : G("打印服务：") + j.Detail()));
  r.Detail->setVisible(!j.Detail().empty());
  SetPlainText(r.Records, ToQ(j.RecordsText()));
  r.Records->setVisible(!j.RecordsText().empty());
  r.Cancel->setEnabled(j.CanCancel());
  r.Cancel->setVisible(!j.Ended());
  r.Remove->setVisible(j.Ended());
  if (isVisible()) Fit();
  ShowTitle();
  if (j.Ended() && !r.EndTold) {
    r.EndTold = true;
    if (r.OnEnd) r.OnEnd(j);
  }
}

void TFrmPrintStatus::Fit() {
  // As tall as the jobs need, at most the screen's height less a margin;
  // the rest scrolls.
  const QScreen* screen = this->screen();
  const int most = screen ? screen->availableGeometry().height() - 80 : 900;
  scroll_->widget()->adjustSize();
  const int want = scroll_->widget()->sizeHint().height() + Note->sizeHint().height() + 40;
  const int h = std::clamp(want, 160, std::max(160, most));
  if (h != height()) resize(width(), h);
  if (screen && isVisible()) {
    // Kept within the screen as it grows.
    const QRect room = screen->availableGeometry(), f = frameGeometry();
    const int x = std::clamp(f.x(), room.left(), std::max(room.left(), room.right() + 1 - f.width()));
    const int y = std::clamp(f.y(), room.top(), std::max(room.top(), room.bottom() + 1 - f.height()));
    if (x != f.x() || y != f.y()) move(x, y);
  }
}

void TFrmPrintStatus::keyPressEvent(QKeyEvent* e) {
  // As every other window of the program: Escape closes it; its jobs are
  // still followed, and it comes back when one needs the user.
  if (e->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  QWidget::keyPressEvent(e);
}

void TFrmPrintStatus::Remove(TRow* row) {
  for (auto it = rows_.begin(); it != rows_.end(); ++it) {
    if (it->get() != row) continue;
    row->Box->deleteLater();
    rows_.erase(it);
    break;
  }
  if (rows_.empty()) hide();
}

const TFrmPrintStatus::TRow* TFrmPrintStatus::Find(int id) const {
  for (const auto& r : rows_)
    if (r->Job->Id() == id) return r.get();
  return nullptr;
}

int TFrmPrintStatus::IdAt(int i) const {
  return i >= 0 && i < Count() ? rows_[static_cast<size_t>(i)]->Job->Id() : 0;
}

const TJobFollower* TFrmPrintStatus::Job(int id) const {
  const TRow* r = Find(id);
  return r ? r->Job.get() : nullptr;
}

QPushButton* TFrmPrintStatus::CancelButton(int id) const {
  const TRow* r = Find(id);
  return r ? r->Cancel : nullptr;
}

}  // namespace quillo
