// Clipboard exchange and the undo history of the design surface.
// ClipCut is complete; copying, pasting and the snapshots are written with
// the label file and its reader (they share the object records), and until
// then leave the surface unchanged.
#include "label/Bardesign.h"

namespace quillo {

void TBarDesign::ClipCopy() {}

void TBarDesign::ClipCut() {
  ClipCopy();
  DeleteSelectedUnits();
  MPrePaint();
}

void TBarDesign::ClipPaste() {}

void TBarDesign::CopyToTemp() {}

void TBarDesign::ResetUndo() {
  UndoPos = 0;
  UndoTop = 0;
  UndoMap[0] = 0;
}

}  // namespace quillo
