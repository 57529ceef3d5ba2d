#include "app/Printstatus.h"

#include <QFrame>
#include <QHBoxLayout>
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
  int Rounds = 0;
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
  list_ = new QVBoxLayout();
  layout->addLayout(list_);
  layout->addStretch(1);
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
  r.Box = new QFrame(this);
  r.Box->setFrameShape(QFrame::StyledPanel);
  auto* v = new QVBoxLayout(r.Box);
  r.Head = PlainLabel(ToQ(G("打印机“") + r.Job->Printer() + G("”  作业 ") + IntToStr(r.Job->Id())), r.Box);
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
  if (!isVisible()) {
    // Beside the design surface, not over it: the main window's lower right.
    if (QWidget* p = parentWidget()) {
      const QRect f = p->frameGeometry();
      move(std::max(f.left(), f.right() - width() - 24), std::max(f.top(), f.bottom() - height() - 48));
    }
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
    // A server that stays away is asked less often.
    const bool away = r.Job->Phase() == TJobPhase::Lost;
    if (away && ++r.Rounds % 4 != 0) continue;
    const TJobPhase was = r.Job->Phase();
    if (r.Job->Poll()) Show(r);
    // Something the user should act on brings the window back.
    const TJobPhase now = r.Job->Phase();
    if (now != was && now != TJobPhase::Printing && now != TJobPhase::Waiting && now != TJobPhase::Completed &&
        now != TJobPhase::Reconnecting && !isVisible())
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
  ShowTitle();
  if (j.Ended() && !r.EndTold) {
    r.EndTold = true;
    if (r.OnEnd) r.OnEnd(j);
  }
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
