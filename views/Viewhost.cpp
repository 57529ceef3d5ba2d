// Host operations both views offer: the modified state, the money-line look of
// the amount editor, grid texts by alias and decimals by alias.
#include "views/Viewbase.h"

#include "cells/Mgrid.h"
#include "platform/base/text.h"
#include "views/Digitedit.h"

namespace quillo {

// Marks or clears both halves of the bill at once, because the main grid is itself one of Units.
void TViewBase::SetModified(bool value) {
  for (int i = 0; i < UnitCount; ++i) Units[i]->Modified = value;
}

bool TViewBase::GetMainTableModified() {
  const std::string grid = G("栅格");
  // Grids are skipped by kind name, since their edits count as detail changes, which
  // GetDetailTableModified reads from the main grid.
  for (int i = 0; i < UnitCount; ++i)
    if (Units[i]->UnitName != grid && Units[i]->Modified) return true;
  return false;
}

bool TViewBase::GetDetailTableModified() {
  TMGrid* grid = MainGrid();
  return grid && grid->Modified;
}

// While CanEdit is false the answer is false even if cells carry Modified; the flags themselves
// stay set.
bool TViewBase::ifModified() { return CanEdit && (GetMainTableModified() || GetDetailTableModified()); }

void TViewBase::GetGridAtt() {
  // Cell 0 supplies the look whatever its kind, so without cells, or before CreateEditors has
  // built GridEditor, nothing changes.
  if (UnitCount < 1 || !GridEditor) return;
  const TBase_Frame* first = Units[0];
  GridEditor->LineColor = first->GridColor1;
  GridEditor->PointLineColor = first->GridColor2;
  GridEditor->ThousandLineColor = first->GridColor3;
  GridEditor->LineWidth = first->GridLineWidth;
  GridEditor->DigitWidth = first->GridSpace;
}

void TViewBase::SetGridColText(int index, int row, const std::string& alias, const std::string& text) {
  TMGrid* grid = MainGrid();
  // A call naming a cell other than the main grid is ignored.
  if (!grid || index != GridIndex) return;
  grid->SetColText(alias, row, text);
}

void TViewBase::SetAliasDot(const std::string& alias, int dot) {
  for (int i = 0; i < UnitCount; ++i) Units[i]->SetDotByAlias(alias, dot);
}

}  // namespace quillo
