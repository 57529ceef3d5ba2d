// TBar: the invisible key sink of a custom control that draws its own content.
// Its owner makes it a zero-size child, routes its key events and gives it the
// focus when the user works on the owner. It claims the four arrow keys, so
// they reach its key events instead of moving the focus or scrolling a parent;
// Tab and the other navigation keys keep their meaning in the window.
#pragma once

#include <functional>

#include "platform/ui/control.h"

namespace quillo {

class TBar : public TCustomControl {
 public:
  explicit TBar(TCustomControl* owner = nullptr);

  // The special-key query: true for the arrow keys 37..40.
  bool CMSpecialKey(uint16_t charCode) const;
  bool WantSpecialKey(uint16_t key) override { return CMSpecialKey(key); }

  // Keys the owner handles itself while the sink has the focus (Ctrl+C,
  // Delete ...): they are kept from the application's shortcuts and arrive
  // in OnKeyDown. Unassigned: none.
  std::function<bool(uint16_t key, TShiftState shift)> OnClaimKey;
  bool WantShortcut(uint16_t key, TShiftState shift) override { return OnClaimKey && OnClaimKey(key, shift); }

  void Paint() override {}
};

}  // namespace quillo
