// The bound table as the printing routines walk it: the bound objects are
// filled from the current record before a label is drawn, the table moves one
// record on after it, and a preview moves it back. Only a usable table
// (TableValid, Bddata.cpp) is read or moved.
#include "label/design/Bardesign.h"
#include "platform/data/dataset.h"

namespace quillo {

// Every object from the current record, back to front (data binding, Bddata.cpp).
void TBarDesign::FillBoundUnits() {
  for (int k = 0; k < UnitCount; ++k) SetTableData(UnitAtZ(k));
}

TBarDesign::TOutputWalk::TOutputWalk(TBarDesign& d) : d_(d) { ++d_.outputWalks_; }

TBarDesign::TOutputWalk::~TOutputWalk() {
  if (--d_.outputWalks_ > 0 || !d_.surfaceStale_) return;
  d_.surfaceStale_ = false;
  try {
    d_.SetTableData();
  } catch (...) {
    // A failed repaint must not replace the output's own outcome.
  }
}

bool TBarDesign::NextRecord() {
  if (!TableValid()) return true;
  Table->Next();
  return !isTableBottom();
}

void TBarDesign::MoveRecords(int n) {
  if (TableValid()) Table->MoveBy(n);
}

}  // namespace quillo
