/*
 * Passes the owner on and claims arrow keys by code range.
 */
#include "label/design/Bar.h"

namespace quillo {

TBar::TBar(TCustomControl* owner) : TCustomControl(owner) {}

bool TBar::CMSpecialKey(uint16_t charCode) const { return charCode >= vkLeft && charCode <= vkDown; }

}  // namespace quillo
