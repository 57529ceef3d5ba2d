// The report view: its controls, template reading, mouse and template loaders.
#include "views/Customreport.h"

#include "cells/Mgrid.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"
#include "views/Digitedit.h"

namespace quillo {

// PageCount starts at 1, so a view without data already reports one page. The button and the date
// editor start hidden.
TCustomReport::TCustomReport(TCustomControl* owner) : TViewBase(owner, 320, 280) {
  PageCount = 1;
  CellButton = new TButton(this);
  CellButton->SetCaption("?");
  CellButton->Hide();
  DateEditor = new TDateTimePicker(this);
  DateEditor->SetLongFormat(true);
  DateEditor->SetDate(Now());
  DateEditor->Hide();
  CreateEditors();
}

// The cells go first, while the controls still exist. The pointers are cleared because the base
// destructor runs after this body and must not find deleted controls through them.
TCustomReport::~TCustomReport() {
  DeleteAllUnit();
  DeleteEditors();
  GridEditor = nullptr;
  TextEditor = nullptr;
  delete CellButton;
  CellButton = nullptr;
  delete DateEditor;
  DateEditor = nullptr;
}

// ---------------------------------------------------------------- template

void TCustomReport::Read(TStream* stream) {
  // Dropped before the new lines are read, so that an index from an earlier template is not
  // applied to the new cells.
  GridIndex = -1;
  ReadLines(stream);
  RePutSysData();
  SetPrintPage();
  GetGridAtt();
}

// Takes the four label sheet keys, matched with exact case, and hands every other key to the base
// class, whose answer is returned.
bool TCustomReport::SetPageKey(const std::string& name, const std::string& value) {
  if (name == "LayoutCols") {
    // Raised to at least 1: "0" or "-3" gives one column. The left and top offsets below have no
    // such limit and may be negative.
    LayoutCols = std::max(1, TemplateInt(value));
    return true;
  }
  if (name == "LayoutRows") {
    LayoutRows = std::max(1, TemplateInt(value));
    return true;
  }
  if (name == "LayoutLeft") {
    LayoutLeft = ReadLeadingNumber(value);
    return true;
  }
  if (name == "LayoutTop") {
    LayoutTop = ReadLeadingNumber(value);
    return true;
  }
  return TViewBase::SetPageKey(name, value);
}

// ---------------------------------------------------------------- mouse and keys

void TCustomReport::MouseDown(TMouseButton, TShiftState, int x, int y) {
  // Where cells overlap, the lowest index that allows editing wins; a read-only cell on top does
  // not block the search. A press that finds no cell leaves an open editor as it is.
  for (int i = 0; i < UnitCount; ++i) {
    if (Units[i]->HitReportCell(x, y) && Units[i]->GetAllowEdit()) {
      SetEdit(i);
      return;
    }
  }
}

// Empty on purpose of overriding: the base class handlers do not run for this view.
void TCustomReport::MouseUp(TMouseButton, TShiftState, int, int) {}
void TCustomReport::MouseMove(TShiftState, int, int) {}
void TCustomReport::KeyDown(uint16_t&, TShiftState) {}
void TCustomReport::KeyUp(uint16_t&, TShiftState) {}

// ---------------------------------------------------------------- templates from database columns

void TCustomReport::OpenOLEFieldBase(TDataSet* dataset, const std::string& keyColumn, const std::string& value,
                                     const std::string& templateColumn) {
  LoadTemplateField(dataset, keyColumn, value, templateColumn);
}

// The dataset forms share one loader and differ only in the pair of columns, the first searched
// for the name and the second holding the template.
void TCustomReport::OpenOLEField(TDataSet* dataset, const std::string& name) {
  LoadTemplateField(dataset, "name", name, "note");
}

void TCustomReport::OpenOLEField_1(TDataSet* dataset, const std::string& name) {
  LoadTemplateField(dataset, "i_name", name, "i_note");
}

void TCustomReport::OpenOLEField(TQuery* query, const std::string& table, const std::string& name) {
  LoadTemplateQuery(query, table, name);
}

}  // namespace quillo
