// The progress bar over QProgressBar.
#include "views/Progressbar.h"

#include <QProgressBar>
#include <algorithm>

namespace quillo {

namespace {
// The cast is unchecked; it holds because the constructor below hands TWinControl a QProgressBar
// as its widget.
QProgressBar* Bar(QWidget* w) { return static_cast<QProgressBar*>(w); }
}  // namespace

TProgressBar::TProgressBar(TCustomControl* parent) : TWinControl(parent, new QProgressBar) {
  Bar(Widget())->setRange(0, 100);
  Bar(Widget())->setValue(0);
}

int TProgressBar::Min() const { return Widget() ? Bar(Widget())->minimum() : 0; }
int TProgressBar::Max() const { return Widget() ? Bar(Widget())->maximum() : 0; }
void TProgressBar::SetMin(int min) {
  // A Min above Max pulls Max up with it: SetMin(150) on 0..100 gives 150..150, so Min <= Max
  // holds, as the clamp in SetPosition needs.
  if (Widget()) Bar(Widget())->setRange(min, std::max(min, Max()));
}
void TProgressBar::SetMax(int max) {
  if (Widget()) Bar(Widget())->setRange(Min(), std::max(Min(), max));
}
int TProgressBar::Position() const { return Widget() ? Bar(Widget())->value() : 0; }
void TProgressBar::SetPosition(int position) {
  // QProgressBar ignores a value outside its range, so the clamp is what makes StepBy(10) from 95
  // end at 100.
  if (Widget()) Bar(Widget())->setValue(std::clamp(position, Min(), Max()));
}
void TProgressBar::StepBy(int delta) { SetPosition(Position() + delta); }

}  // namespace quillo
