// TProgressBar: a progress bar (Min, Max, Position) over a Qt progress bar, for
// the host forms of the views (the report's export shows its progress on one).
#pragma once

#include "views/Stdctrls.h"

namespace quillo {

class TProgressBar : public TWinControl {
 public:
  // Range 0..100 at first, position 0.
  explicit TProgressBar(TCustomControl* parent = nullptr);
  int Min() const;
  int Max() const;
  void SetMin(int min);
  void SetMax(int max);  // a Max below Min is taken as Min
  int Position() const;
  void SetPosition(int position);  // kept within Min..Max
  void StepBy(int delta);
};

}  // namespace quillo
