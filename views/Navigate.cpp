// Keyboard and scroll-bar navigation of both views. The editors report Enter
// and Tab (OnFocusMove) and the keys that leave a cell (OnCellMove with the
// key); the views turn them into moves: commit, find the next cell, reopen.
// Enter and Tab go on in tab order, through the main grid cell by cell
// first; the arrows move within the main grid; Page Up and Page Down turn
// the report's detail page. The bill view also scrolls its main grid with
// its scroll bar and filters the keys that reach the host's key events.
#include "cells/Mgrid.h"
#include "platform/base/text.h"
#include "views/Customreport.h"
#include "views/Customtable.h"
#include "views/Digitedit.h"

namespace quillo {

namespace {

// The cell as a grid when its kind is "栅格".
TMGrid* AsGrid(TBase_Frame* cell) {
  static const std::string kGrid = G("栅格");
  return cell->UnitName == kGrid ? dynamic_cast<TMGrid*>(cell) : nullptr;
}

// The first cell whose tab order is target, or -1.
int CellOfTabOrder(const TViewBase::TCellTable& units, int count, int target) {
  for (int j = 0; j < count; ++j) {
    if (units[j]->TabOrder == target) return j;
  }
  return -1;
}

}  // namespace

// =================================================================== bill view

void TCustomTable::MoveToNextUnit() {
  EditExit();
  const int next = NextTabOrder(EditIndex);
  SetEdit(next);
}

int TCustomTable::NextTabOrder(int index) {
  if (index < 0 || index >= UnitCount) return -1;
  TBase_Frame* cell = Units[index];
  if (TMGrid* grid = AsGrid(cell)) {
    const int top = grid->TopRow;
    if (grid->NextEditableCell()) {
      // The scroll bar belongs to the main grid and follows it only.
      if (grid->TopRow != top && index == GridIndex) SetScrollPosition(grid->TopRow);
      return index;
    }
  }
  const int target = cell->TabOrder + 1;
  if (const int exact = CellOfTabOrder(Units, UnitCount, target); exact >= 0) return exact;
  // No cell has the next tab order: the editable cell with the smallest
  // greater one (the first of equal ones).
  int best = -1;
  for (int j = 0; j < UnitCount; ++j) {
    TBase_Frame* c = Units[j];
    if (c->AllowEdit && c->TabOrder > target && (best < 0 || c->TabOrder < Units[best]->TabOrder)) best = j;
  }
  return best;
}

void TCustomTable::CellMove(int key) {
  if (EditIndex != GridIndex) {
    MoveToNextUnit();
    return;
  }
  TMGrid* grid = MainGrid();
  if (!grid) return;
  switch (key) {
    case vkLeft:
      EditExit();
      grid->MoveLeft();
      SetEdit(EditIndex);
      break;
    case vkRight:
      EditExit();
      grid->MoveRight();
      SetEdit(EditIndex);
      break;
    case vkUp:
    case vkDown: {
      EditExit();
      const int top = grid->TopRow;
      if (key == vkUp) grid->MoveUp();
      else grid->MoveDown();
      if (grid->TopRow != top) SetScrollPosition(grid->TopRow);
      SetEdit(EditIndex);
      break;
    }
    default:  // Page Up, Page Down, End, Home, Backspace: the editor stays
      break;
  }
}

void TCustomTable::DEditFocusMove() {
  if (TextEditor->Text().empty() && CellButton && CellButton->Visible()) {
    BtnClick();
    return;
  }
  MoveToNextUnit();
}

void TCustomTable::DEditCellMove() { CellMove(TextEditor->LastKey); }
void TCustomTable::GEditFocusMove() { MoveToNextUnit(); }
void TCustomTable::GEditCellMove() { CellMove(GridEditor->LastKey); }

void TCustomTable::DEditKeyPress(char& key) {
  if (key == 13) key = 0;
}

void TCustomTable::BarKeyDown(uint16_t& key, TShiftState shift) { KeyDown(key, shift); }
void TCustomTable::BarKeyUp(uint16_t& key, TShiftState shift) { KeyUp(key, shift); }

void TCustomTable::KeyDown(uint16_t& key, TShiftState shift) {
  switch (key) {
    case vkLeft:
    case vkUp:
    case vkRight:
    case vkDown:
    case vkInsert:
    case vkDelete:
    case 'C':
    case 'V':
    case 'X':
    case 99:
    case 118:
    case 120:
      return;
    default:
      TViewBase::KeyDown(key, shift);
  }
}

void TCustomTable::KeyUp(uint16_t&, TShiftState) {}

void TCustomTable::SetScrollPosition(int position) {
  if (!ScrollBar) return;
  const int before = ScrollBar->Position();
  ScrollBar->SetPosition(position);
  if (ScrollBar->Position() != before) SBarChange();
}

void TCustomTable::SBarChange() {
  TMGrid* grid = MainGrid();
  if (!grid || !ScrollBar) return;
  EditExit();
  grid->TopRow = ScrollBar->Position();
  SetCurPage();
  PrePaint();
}

// ================================================================= report view

void TCustomReport::MoveToNextUnit() {
  EditExit();
  const int next = NextTabOrder(EditIndex);
  SetEdit(next);
}

int TCustomReport::NextTabOrder(int index) {
  if (index < 0 || index >= UnitCount) return -1;
  TBase_Frame* cell = Units[index];
  if (TMGrid* grid = AsGrid(cell); grid && grid->NextCellOnPage()) return index;
  return CellOfTabOrder(Units, UnitCount, cell->TabOrder + 1);
}

void TCustomReport::CellMove(int key) {
  if (EditIndex != GridIndex) {
    MoveToNextUnit();
    return;
  }
  TMGrid* grid = MainGrid();
  if (!grid) return;
  switch (key) {
    case vkPrior:
      EditExit();
      DLastPage();
      break;
    case vkNext:
      EditExit();
      DNextPage();
      break;
    case vkLeft:
    case vkUp:
    case vkRight:
    case vkDown:
      EditExit();
      if (key == vkLeft) grid->MoveLeft();
      else if (key == vkUp) grid->MoveUp();
      else if (key == vkRight) grid->MoveRight();
      else grid->MoveDownUsed();
      SetEdit(EditIndex);
      break;
    default:
      break;
  }
}

void TCustomReport::DEditFocusMove() { MoveToNextUnit(); }
void TCustomReport::DEditCellMove() { CellMove(TextEditor->LastKey); }
void TCustomReport::GEditFocusMove() { MoveToNextUnit(); }
void TCustomReport::GEditCellMove() { CellMove(GridEditor->LastKey); }

}  // namespace quillo
