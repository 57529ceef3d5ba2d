// The bill view: its controls, template reading, painting, mouse, template
// loaders and pages.
#include "views/Customtable.h"

#include "cells/Mgrid.h"
#include "platform/base/text.h"
#include "views/Digitedit.h"

namespace quillo {

TCustomTable::TCustomTable(TCustomControl* owner) : TViewBase(owner, 120, 80) {
  PageCount = 0;
  KeySink = new TBar(this);
  KeySink->SetBounds(0, 0, 0, 0);
  CellButton = new TButton(this);
  CellButton->SetCaption("?");
  CellButton->Hide();
  CheckEditor = new TCheckBox(this);
  CheckEditor->SetWidth(0);
  CheckEditor->Hide();
  MemoEditor = new TMemo(this);
  MemoEditor->SetVerticalScrollBar(true);
  MemoEditor->Hide();
  DateEditor = new TDateTimePicker(this);
  DateEditor->SetLongFormat(true);
  DateEditor->SetDate(Now());
  DateEditor->Hide();
  ScrollBar = new TScrollBar(this, true);
  ScrollBar->SetBounds(0, 0, 12, ScrollBar->Height());
  ScrollBar->Hide();
  Query = std::make_unique<TQuery>();
  A_F_Default();
  CreateEditors();
}

// The cells go first, while the editors and Query still exist. DeleteEditors has already freed
// GridEditor and TextEditor, so here they are just set to null. The others are nulled after their
// delete because Paint, PrePaint and IdleEditors test these pointers before using them.
TCustomTable::~TCustomTable() {
  DeleteAllUnit();
  DeleteEditors();
  GridEditor = nullptr;
  TextEditor = nullptr;
  delete KeySink;
  KeySink = nullptr;
  Query.reset();
  delete ScrollBar;
  ScrollBar = nullptr;
  delete CellButton;
  CellButton = nullptr;
  delete DateEditor;
  DateEditor = nullptr;
  delete CheckEditor;
  CheckEditor = nullptr;
  delete MemoEditor;
  MemoEditor = nullptr;
}

// ---------------------------------------------------------------- template

void TCustomTable::Read(TStream* stream) {
  // Open editors are dropped, not committed: the cells they belong to may go.
  if (CellButton && CellButton->Visible()) CellButton->Hide();
  if (GridEditor && GridEditor->Visible()) GridEditor->Hide();
  if (DateEditor && DateEditor->Visible()) DateEditor->Hide();
  // This editor is closed by its width instead of being hidden; it keeps its height.
  if (TextEditor) TextEditor->resize(0, TextEditor->height());
  ReadLines(stream);
  // The bar takes its place from the grid just read, so this has to follow ReadLines.
  if (MainGrid()) PlaceScrollBar();
  RePutSysData();
  SetPrintPage();
  GetGridAtt();
}

// Puts the bar one pixel clear of the grid: with Left 10 and a shown width of 500 it starts at x =
// 511. ScrollLeft keeps that x so that Paint can put the bar back.
void TCustomTable::PlaceScrollBar() {
  TMGrid* grid = MainGrid();
  if (!grid || !ScrollBar) return;
  const int left = grid->Left + grid->GetShownWidth() + 1;
  ScrollBar->SetBounds(left, grid->Top + 2, 12, grid->GetShownHeight());
  ScrollLeft = left;
  ScrollBar->Show();
}

// The base class runs first, and the cell must already stand in Units at this index. Without a
// handler the ONINIT item is passed over.
void TCustomTable::UnitCreated(int index, const std::string& kindName) {
  TViewBase::UnitCreated(index, kindName);
  if (kindName != G("标签")) return;
  TBase_Frame* cell = Units[index];
  if (!cell->HasFormulaItem("ONINIT")) return;
  const std::string script = cell->GetFormulaItem("ONINIT");
  if (OnInit) OnInit(index, 0, 0, script);
}

void TCustomTable::AfterTemplateLoad() {
  TViewBase::AfterTemplateLoad();
  // The range ends where the last rows fill the view: 50 rows with 12 visible give a maximum of
  // 38.
  if (TMGrid* grid = MainGrid(); grid && ScrollBar) ScrollBar->SetMax(grid->RowCount - grid->VisibleRows);
  CurBillNo.clear();
}

// The base class deals with its own editors; the two added by this class are hidden here, without
// committing their contents.
void TCustomTable::IdleEditors() {
  TViewBase::IdleEditors();
  if (MemoEditor) MemoEditor->Hide();
  if (CheckEditor) CheckEditor->Hide();
}

// ---------------------------------------------------------------- painting

void TCustomTable::Paint() {
  // Restores the bar's width and x before the base class paints, in case something resized it.
  if (ScrollBar && ScrollBar->Width() != 12) {
    ScrollBar->SetWidth(12);
    ScrollBar->SetLeft(ScrollLeft);
  }
  TViewBase::Paint();
}

void TCustomTable::PrePaint() {
  TViewBase::PrePaint();
  if (ScrollBar && ScrollBar->Visible()) ScrollBar->Repaint();
}

// ---------------------------------------------------------------- mouse

void TCustomTable::MouseDown(TMouseButton, TShiftState, int x, int y) {
  // The lowest index wins where cells overlap. A hit cell that refuses editing does not end the
  // search, so an editable one at the same point still opens. A press that finds none leaves the
  // open editor alone.
  for (int i = 0; i < UnitCount; ++i) {
    if (Units[i]->HitEditCell(x, y) && Units[i]->GetAllowEdit()) {
      SetEdit(i);
      return;
    }
  }
}

void TCustomTable::MouseUp(TMouseButton, TShiftState, int, int) {}

void TCustomTable::MouseMove(TShiftState, int, int) {}

// ---------------------------------------------------------------- templates from database columns

bool TCustomTable::OpenOLEFieldBase(TDataSet* dataset, const std::string& keyColumn, const std::string& value,
                                    const std::string& templateColumn) {
  return LoadTemplateField(dataset, keyColumn, value, templateColumn);
}

bool TCustomTable::OpenOLEField(TDataSet* dataset, const std::string& name) {
  return LoadTemplateField(dataset, "name", name, "note");
}

bool TCustomTable::OpenOLEField_1(TDataSet* dataset, const std::string& name) {
  return LoadTemplateField(dataset, "i_name", name, "i_note");
}

void TCustomTable::OpenOLEField(TQuery* query, const std::string& table, const std::string& name) {
  LoadTemplateQuery(query, table, name);
}

// ---------------------------------------------------------------- pages

int TCustomTable::GetPages() {
  // Without a main grid PageCount keeps its earlier value.
  TMGrid* grid = MainGrid();
  if (!grid) return 1;
  PageCount = grid->GetPageCount();
  return PageCount;
}

bool TCustomTable::SetCurPage() {
  TMGrid* grid = MainGrid();
  if (!grid) return false;
  // Both fields must be current before TellPageInfo passes them on.
  PageCount = grid->GetPageCount();
  CurPage = grid->GetCurPage();
  return TellPageInfo();
}

void TCustomTable::GotoPage(int page) {
  TMGrid* grid = MainGrid();
  if (!grid) return;
  // The requested number is stored as given, and the cells are not told here; SetCurPage later
  // takes the grid's own page and tells them.
  CurPage = page;
  grid->GotoPage(page);
}

}  // namespace quillo
