// In-place editing of both views: one editor at a time over the edited cell,
// chosen by the cell's value kind, filled with its value and committed back
// through the cell's setters, which answer whether the value changed. The
// bill view then extends the grid's used rows, renumbers the pages and
// refreshes the column totals; the report view writes the value on into the
// field of its main or detail dataset.
#include <QApplication>
#include <QPalette>
#include <algorithm>

#include "cells/Mgrid.h"
#include "platform/base/numtext.h"
#include "platform/draw/qtcanvas.h"
#include "platform/base/text.h"
#include "views/Customreport.h"
#include "views/Customtable.h"
#include "views/Digitedit.h"

namespace quillo {

namespace {

// The system colours of a read-only and of a writable edit field.
TColor InfoBackground() { return FromQColor(QApplication::palette().color(QPalette::ToolTipBase)); }
TColor WindowBackground() { return FromQColor(QApplication::palette().color(QPalette::Base)); }

// Places the "?" button at the right end of a cell with a BUTTON item;
// answers its width (0 without one).
int PlaceCellButton(TButton* button, TBase_Frame* cell, const TRect& r) {
  if (!button || !cell->HasFormulaItem("BUTTON")) return 0;
  const int bw = std::min(r.Right - r.Left, 20);
  button->SetBounds(r.Right - bw, r.Top, bw, r.Bottom - r.Top);
  button->Show();
  return bw;
}

// The cell SetEdit opens, as its editor needs it. BeginEdit places the "?"
// button, makes the cell the edited one and lets it save its current value.
struct TEditCell {
  TBase_Frame* cell;
  bool ro;
  int kind;
  TRect r;
  int bw;  // the width of the "?" button, 0 without one
};

TEditCell BeginEdit(TViewBase* view, int index) {
  TBase_Frame* cell = view->Units[index];
  const bool ro = cell->IsReadOnly();
  const int kind = cell->GetAtt();
  const TRect r = cell->GetEditRect();
  const int bw = PlaceCellButton(view->CellButton, cell, r);
  view->EditIndex = index;
  cell->SaveCurrentCell();
  return {cell, ro, kind, r, bw};
}

// The editors CreateEditors built, deleted.
void DeleteTextAndGridEditors(TViewBase* view) {
  delete view->TextEditor;
  view->TextEditor = nullptr;
  delete view->GridEditor;
  view->GridEditor = nullptr;
}

// TextEditor is open while it is wider than 0.
bool TextEditorShown(const TViewBase* view) { return view->TextEditor && view->TextEditor->width() > 0; }

// The "?" button: onBnClick with the edited cell's BUTTON item.
void PressCellButton(const TViewBase* view, const TCellEvent& onBnClick) {
  if (view->EditIndex < 0 || view->EditIndex >= view->UnitCount) return;
  if (onBnClick) onBnClick(0, 0, 0, view->Units[view->EditIndex]->GetFormulaItem("BUTTON"));
}

// The read-only rule of the text and memo editors: the cell decides while
// the host allows editing, else the editor is read-only.
bool EditorReadOnly(bool canEdit, bool ro) { return canEdit ? ro : true; }

void OpenTextEditor(TDigitEdit* e, TBase_Frame* cell, const TRect& r, int bw, bool numeric, bool canEdit,
                    bool ro) {
  e->SetMaxLength(cell->GetEditWidth());
  if (numeric) e->MaxDecimals = cell->GetDot();
  // The cell's text is shown as it is, also one the number check refuses
  // (rather than the last valid text of another cell, which leaving would
  // write into this one); edits that fail the check go back to it.
  const std::string text = cell->GetInputText();
  e->NumericMode = false;
  e->SetText(text);
  e->NumericMode = numeric;
  if (numeric) e->LastValidText = text;
  e->setGeometry(r.Left + 2, r.Top + 2, std::max(0, r.Right - r.Left - bw), std::max(0, r.Bottom - r.Top));
  e->show();
  e->setSelection(0, static_cast<int>(e->text().size()));
  const bool readOnly = EditorReadOnly(canEdit, ro);
  e->setReadOnly(readOnly);
  e->SetColor(readOnly ? InfoBackground() : WindowBackground());
  e->setFocus(Qt::OtherFocusReason);
}

void OpenDateEditor(TDateTimePicker* e, TBase_Frame* cell, const TRect& r, bool canEdit, bool ro) {
  const TDateTime d = cell->GetDate();
  if (d != 0) e->SetDate(d);
  e->SetBounds(r.Left + 2, r.Top + 2, r.Right - r.Left, r.Bottom - r.Top);
  e->Show();
  e->SetEnabled(canEdit && !ro);
  if (canEdit && !ro) e->SetFocus();
}

void OpenGridEditor(TGridNumEdit* e, TBase_Frame* cell, const TRect& r, bool canEdit, bool ro) {
  e->SetValue(cell->GetNumber());
  e->SetBounds(r.Left + 1, r.Top + 1, r.Right - r.Left, r.Bottom - r.Top);
  e->Show();
  e->ReadOnly = canEdit ? ro : true;
  e->SetFocus();
}

// The ONCELLCHANGE item of the committed cell: the column's for the main
// grid, the cell's own otherwise; false when there is none.
bool CellChangeItem(TBase_Frame* cell, TMGrid* mainGrid, int col, std::string& item) {
  static const std::string kName = "ONCELLCHANGE";
  if (mainGrid && cell == mainGrid) {
    if (!mainGrid->HasColumnFormulaItem(col, kName)) return false;
    item = mainGrid->GetColumnFormulaItem(col, kName);
    return true;
  }
  if (!cell->HasFormulaItem(kName)) return false;
  item = cell->GetFormulaItem(kName);
  return true;
}

// ONTOTAL: every cell with the item takes the grid's total of that field
// and its decimals; calls done(index, item, total) after each.
template <class Done>
void TakeTotals(const TViewBase::TCellTable& units, int count, TMGrid* grid, Done&& done) {
  for (int i = 0; i < count; ++i) {
    TBase_Frame* cell = units[i];
    const std::string item = cell->GetFormulaItem("ONTOTAL");
    if (item.empty()) continue;
    const double total = grid->GetFieldTotal(item);
    cell->Dot = grid->GetFieldDot(item);
    cell->SetNumber(total);
    done(i, item, total);
  }
}

}  // namespace

// =================================================================== bill view

void TCustomTable::CreateEditors() {
  TextEditor = new TDigitEdit(this);
  TextEditor->resize(0, TextEditor->height());
  TextEditor->show();
  TextEditor->OnFocusMove = [this](TDigitEdit*) { DEditFocusMove(); };
  TextEditor->OnCellMove = [this](TDigitEdit*) { DEditCellMove(); };
  TextEditor->OnKeyPress = [this](TDigitEdit*, char& key) { DEditKeyPress(key); };
  TextEditor->OnKeyDown = [this](TDigitEdit*, uint16_t& key, TShiftState shift) { DEditKeyDown(key, shift); };
  GridEditor = new TGridNumEdit(this);
  GridEditor->Hide();
  GridEditor->OnFocusMove = [this](TGridNumEdit*) { GEditFocusMove(); };
  GridEditor->OnCellMove = [this](TGridNumEdit*) { GEditCellMove(); };
  if (CellButton) CellButton->OnClick = [this] { BtnClick(); };
  if (KeySink) {
    KeySink->OnKeyDown = [this](TCustomControl*, uint16_t& key, TShiftState shift) { BarKeyDown(key, shift); };
    KeySink->OnKeyUp = [this](TCustomControl*, uint16_t& key, TShiftState shift) { BarKeyUp(key, shift); };
  }
  if (ScrollBar) ScrollBar->OnChange = [this] { SBarChange(); };
}

void TCustomTable::DeleteEditors() { DeleteTextAndGridEditors(this); }

bool TCustomTable::TextEditorOpen() const { return TextEditorShown(this); }

void TCustomTable::SetEdit(int index) {
  if (index < 0 || index >= UnitCount) return;
  EditExit();
  const auto [cell, ro, kind, r, bw] = BeginEdit(this, index);
  if (index == GridIndex && OnGridEnter) {
    TMGrid* grid = MainGrid();
    OnGridEnter(index, grid->SavedCol, grid->TopRow + grid->SavedRow, "");
  }
  switch (kind) {
    case TBase_Frame::attNumber:
      OpenTextEditor(TextEditor, cell, r, bw, true, CanEdit, ro);
      break;
    case TBase_Frame::attMemo: {
      MemoEditor->SetMaxLength(cell->GetEditWidth());
      MemoEditor->SetText(cell->GetInputText());
      MemoEditor->SetBounds(r.Left + 2, r.Top + 2, std::max(0, r.Right - r.Left - bw), r.Bottom - r.Top);
      const bool readOnly = EditorReadOnly(CanEdit, ro);
      MemoEditor->SetReadOnly(readOnly);
      MemoEditor->SetColor(readOnly ? InfoBackground() : WindowBackground());
      MemoEditor->Show();
      MemoEditor->Repaint();
      MemoEditor->SetFocus();
      break;
    }
    case TBase_Frame::attDate:
      OpenDateEditor(DateEditor, cell, r, CanEdit, ro);
      EditStartDate = DateEditor->Date();
      break;
    case TBase_Frame::attCheck:
      CheckEditor->SetBounds(r.Left + 2, r.Top + 2, r.Right - r.Left - 4, r.Bottom - r.Top - 4);
      CheckEditor->Show();
      CheckEditor->SetChecked(!cell->GetInputText().empty());
      CheckEditor->SetEnabled(CanEdit && !ro);
      if (CanEdit && !ro) CheckEditor->SetFocus();
      break;
    case TBase_Frame::attAmount:
      OpenGridEditor(GridEditor, cell, r, CanEdit, ro);
      break;
    default:
      OpenTextEditor(TextEditor, cell, r, bw, false, CanEdit, ro);
      break;
  }
  if (SetCurPage()) PrePaint();
}

void TCustomTable::EditExit() {
  if (EditIndex < 0) return;
  if (EditIndex >= UnitCount) {
    // The cell went with a template load: nothing to commit into.
    IdleEditors();
    return;
  }
  TBase_Frame* cell = Units[EditIndex];
  TMGrid* grid = EditIndex == GridIndex ? MainGrid() : nullptr;
  const int col = grid ? grid->SavedCol : 0;
  const int row = grid ? grid->TopRow + grid->SavedRow : 0;
  if (CellButton) CellButton->Hide();

  auto changed = [this] {
    Calc_MainTable_MaxRow();
    SetOnTotal();
    PrePaint();
  };
  if (TextEditorOpen()) {
    const std::string text = TextEditor->Text();
    if (cell->SetInputText(text)) {
      std::string item;
      if (CellChangeItem(cell, grid, col, item) && OnCellChange) OnCellChange(EditIndex, col, row, item, text);
      changed();
    }
    TextEditor->resize(0, TextEditor->height());
  } else if (MemoEditor && MemoEditor->Visible()) {
    const bool c = cell->SetInputText(MemoEditor->Text());
    MemoEditor->Hide();
    if (c) changed();
  } else if (GridEditor && GridEditor->Visible()) {
    const bool c = cell->SetNumber(GridEditor->GetValue());
    GridEditor->Hide();
    if (c) changed();
  } else if (CheckEditor && CheckEditor->Visible()) {
    const bool c = cell->SetInputText(CheckEditor->Checked() ? G("√") : std::string());
    CheckEditor->Hide();
    if (c) PrePaint();
  } else if (DateEditor && DateEditor->Visible()) {
    const TDateTime d = DateEditor->Date();
    DateEditor->Hide();
    if (d != EditStartDate && cell->SetDate(d)) changed();
  }
}

void TCustomTable::Calc_MainTable_MaxRow() {
  if (EditIndex != GridIndex) return;
  TMGrid* grid = MainGrid();
  if (!grid) return;
  grid->ExtendUsedRows();
  SetCurPage();
}

void TCustomTable::SetOnTotal() {
  TMGrid* grid = MainGrid();
  if (!grid) return;
  TakeTotals(Units, UnitCount, grid, [this](int i, const std::string& item, double total) {
    if (OnTotal) OnTotal(0, 0, i, item, FormatGeneral(total));
  });
}

void TCustomTable::BtnClick() { PressCellButton(this, OnBnClick); }

void TCustomTable::DEditKeyDown(uint16_t& key, TShiftState shift) {
  if ((shift & ssCtrl) && key == vkF1 && CellButton && CellButton->Visible()) BtnClick();
}

// ================================================================= report view

void TCustomReport::CreateEditors() {
  TextEditor = new TDigitEdit(this);
  TextEditor->resize(0, TextEditor->height());
  TextEditor->show();
  TextEditor->OnFocusMove = [this](TDigitEdit*) { DEditFocusMove(); };
  TextEditor->OnCellMove = [this](TDigitEdit*) { DEditCellMove(); };
  TextEditor->OnDblClick = [this](TDigitEdit*) { DEditDblClick(); };
  GridEditor = new TGridNumEdit(this);
  GridEditor->Hide();
  GridEditor->OnFocusMove = [this](TGridNumEdit*) { GEditFocusMove(); };
  GridEditor->OnCellMove = [this](TGridNumEdit*) { GEditCellMove(); };
  GridEditor->OnDblClick = [this](TCustomControl*) { GEditDblClick(); };
  if (DateEditor) DateEditor->OnDblClick = [this] { DDateDblClick(); };
  if (CellButton) CellButton->OnClick = [this] { BtnClick(); };
}

void TCustomReport::DeleteEditors() { DeleteTextAndGridEditors(this); }

bool TCustomReport::TextEditorOpen() const { return TextEditorShown(this); }

void TCustomReport::SetEdit(int index) {
  if (index < 0 || index >= UnitCount) return;
  EditExit();
  const auto [cell, ro, kind, r, bw] = BeginEdit(this, index);
  switch (kind) {
    case TBase_Frame::attNumber:
      OpenTextEditor(TextEditor, cell, r, bw, true, CanEdit, ro);
      break;
    case TBase_Frame::attDate:
      OpenDateEditor(DateEditor, cell, r, CanEdit, ro);
      break;
    case TBase_Frame::attAmount:
      OpenGridEditor(GridEditor, cell, r, CanEdit, ro);
      break;
    default:  // text, and check marks and memos as text
      OpenTextEditor(TextEditor, cell, r, bw, false, CanEdit, ro);
      break;
  }
  // The detail record of the edited row becomes current: the commit goes there.
  if (index == GridIndex && HasDetailData && DetailData()) {
    TDataSet* detail = DetailData();
    detail->First();
    detail->MoveBy(FirstDetailRecord + MainGrid()->CurRow);
  }
}

void TCustomReport::EditExit() {
  if (EditIndex < 0) return;
  if (EditIndex >= UnitCount) {
    IdleEditors();
    return;
  }
  TBase_Frame* cell = Units[EditIndex];
  TMGrid* grid = EditIndex == GridIndex ? MainGrid() : nullptr;
  const int col = grid ? grid->SavedCol : -1;
  const int row = grid ? grid->SavedRow : 0;
  if (CellButton) CellButton->Hide();

  if (TextEditorOpen()) {
    const std::string text = TextEditor->Text();
    if (cell->SetInputText(text)) {
      DataSetString(col, text);
      if (grid) SetGridCalcData(grid, row);
      std::string item;
      if (CellChangeItem(cell, grid, col, item) && OnCellChange) OnCellChange(EditIndex, col, row, item, text);
      PrePaint();
    }
    TextEditor->resize(0, TextEditor->height());
  } else if (GridEditor && GridEditor->Visible()) {
    const double v = GridEditor->GetValue();
    const bool c = cell->SetNumber(v);
    GridEditor->Hide();
    if (c) {
      DataSetString(col, FormatGeneral(v));
      PrePaint();
    }
  } else if (DateEditor && DateEditor->Visible()) {
    const TDateTime d = DateEditor->Date();
    DateEditor->Hide();
    if (cell->SetDate(d)) {
      DataSetDate(col, d);
      PrePaint();
    }
  }
}

void TCustomReport::SetOnTotal(TMGrid* grid) {
  if (!grid) return;
  TakeTotals(Units, UnitCount, grid, [](int, const std::string&, double) {});
}

void TCustomReport::BtnClick() { PressCellButton(this, OnBnClick); }

void TCustomReport::DataSetString(int column, const std::string& text) {
  if (EditIndex < 0 || EditIndex >= UnitCount) return;
  if (EditIndex == GridIndex) {
    TMGrid* grid = MainGrid();
    const GridItemContent* c = grid ? grid->ColumnAt(column) : nullptr;
    if (HasDetailData && DetailData() && c && c->AllowEdit && !c->Field.empty())
      SetDataSetString(DetailData(), c->Field, text);
    return;
  }
  TBase_Frame* cell = Units[EditIndex];
  if (HasMainData && MainData() && cell->AllowEdit && !cell->Field.empty())
    SetDataSetString(MainData(), cell->Field, text);
}

void TCustomReport::DataSetDate(int column, TDateTime date) {
  if (EditIndex < 0 || EditIndex >= UnitCount) return;
  if (EditIndex == GridIndex) {
    TMGrid* grid = MainGrid();
    const GridItemContent* c = grid ? grid->ColumnAt(column) : nullptr;
    if (HasDetailData && DetailData() && c && c->AllowEdit && !c->Field.empty())
      SetDataSetDate(DetailData(), c->Field, date);
    return;
  }
  TBase_Frame* cell = Units[EditIndex];
  if (HasMainData && MainData() && cell->AllowEdit && !cell->Field.empty())
    SetDataSetDate(MainData(), cell->Field, date);
}

void TCustomReport::SetGridCalcData(TMGrid* grid, int row) {
  if (!HasDetailData || !DetailData() || !grid) return;
  const int cols = std::min<int>(grid->VisibleCols, static_cast<int>(grid->Columns.size()));
  for (int c = 0; c < cols; ++c) {
    const GridItemContent& col = grid->Columns[c];
    if (!grid->HasColumnFormulaItem(c, "DATA") || col.Field.empty()) continue;
    const GridCellContent* cell = grid->CellAt(c, row);
    SetDataSetString(DetailData(), col.Field, FormatGeneral(cell ? cell->Number : 0));
  }
  SetOnTotal(grid);
}

void TCustomReport::DEditDblClick() {
  if (OnVDblClick) OnVDblClick(GridIndex, FirstDetailRecord, 0, "", "");
}
void TCustomReport::GEditDblClick() { DEditDblClick(); }
void TCustomReport::DDateDblClick() { DEditDblClick(); }

}  // namespace quillo
