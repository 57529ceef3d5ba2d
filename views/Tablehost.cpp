// Host operations of the bill view: values by cell index, alias and field,
// the main grid's cells by column and row, the editors' values, the review
// mark of the stored bill and the alias-to-field map of the joined detail load.
#include "views/Customtable.h"

#include "cells/Mgrid.h"
#include "common/numformat.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"
#include "views/Digitedit.h"

namespace quillo {

namespace {

// Gives the host access to the cells held in Units, where index calls are checked against
// UnitCount and alias or field calls scan the cells in order. Grid calls go through MainGrid() and
// fall back to a neutral result when the view has no grid. These setters change cells in memory,
// while the review mark goes straight to the stored bill through Query and reaches the cells only
// once the statement has succeeded. The alias-to-field map is a separate small table, filled pair
// by pair and searched from its start.
bool IsGridCell(const TBase_Frame* cell) { return cell->UnitName == G("栅格"); }

}  // namespace

// ---------------------------------------------------------------- one cell by index

void TCustomTable::SetText(int index, int column, int row, const std::string& text) {
  if (index < 0 || index >= UnitCount) return;
  // For the grid, column and row pick the cell, and the text is dropped when there is no grid or
  // no such cell. Other cells ignore column and row.
  if (index == GridIndex) {
    if (TMGrid* grid = MainGrid())
      if (GridCellContent* cell = grid->CellAt(column, row)) cell->DisplayText = text;
    return;
  }
  Units[index]->DisplayText = text;
}

// DisplayText keeps its old value, so a caller that wants the new text shown must set it too.
// Modified is not touched either; SetMainTableValue_InputString sets it after this call.
void TCustomTable::SetInputText(int index, const std::string& text) {
  if (index < 0 || index >= UnitCount) return;
  TBase_Frame* cell = Units[index];
  // Stored before the handler runs, so a handler that reads the cell back finds the new text.
  cell->InputText = text;
  if (!cell->HasFormulaItem("ONCELLCHANGE")) return;
  const std::string script = cell->GetFormulaItem("ONCELLCHANGE");
  if (OnCellChange) OnCellChange(index, 0, 0, script, text);
}

// InputText and Modified stay as they were; just the date and its shown form change.
void TCustomTable::SetDate(int index, TDateTime date) {
  if (index < 0 || index >= UnitCount) return;
  Units[index]->Date = date;
  Units[index]->DisplayText = FormatDateStyle(date, 1);
}

void TCustomTable::SetItemEditStatus(int index, bool allow) {
  if (index >= 0 && index < UnitCount) Units[index]->AllowEdit = allow;
}

void TCustomTable::SetItemFormula(int index, const std::string& formula) {
  if (index >= 0 && index < UnitCount) Units[index]->Formula = formula;
}

std::string TCustomTable::GetCurUnitInputText() {
  // EditIndex is -1 after DeleteAllUnit, which gives an empty text here.
  if (EditIndex < 0 || EditIndex >= UnitCount) return {};
  return Units[EditIndex]->InputText;
}

// ---------------------------------------------------------------- by alias and by field

std::string TCustomTable::GetMainAliasInputText(const std::string& alias) {
  // The argument is upper-cased but the cell's alias is compared as stored. The first match
  // answers, and grids are skipped so that a grid sharing the alias cannot answer for a main cell.
  const std::string up = UpperAscii(alias);
  for (int i = 0; i < UnitCount; ++i)
    if (!IsGridCell(Units[i]) && Units[i]->Alias == up) return Units[i]->InputText;
  return {};
}

// Writes to every cell with this alias, not just the first. Unlike SetMainTableValue_String it
// leaves Modified alone, so the change does not count as an edit to be saved.
void TCustomTable::SetAliasAllText(const std::string& alias, const std::string& text) {
  const std::string up = UpperAscii(alias);
  for (int i = 0; i < UnitCount; ++i) {
    if (Units[i]->Alias != up) continue;
    Units[i]->DisplayText = text;
    Units[i]->InputText = text;
  }
}

// Grids are not skipped here, unlike in GetMainAliasInputText. An unknown alias gives 0, which a
// caller cannot tell from a stored 0.
double TCustomTable::GetAliasValue_Num(const std::string& alias) {
  const std::string up = UpperAscii(alias);
  for (int i = 0; i < UnitCount; ++i)
    if (Units[i]->Alias == up) return Units[i]->Number;
  return 0;
}

TDateTime TCustomTable::GetAliasValue_Date(const std::string& alias) {
  const std::string up = UpperAscii(alias);
  for (int i = 0; i < UnitCount; ++i)
    if (Units[i]->Alias == up) return Units[i]->Date;
  return 0;
}

// Both sides are upper-cased and the first match answers with its raw input. GetFieldValue_String
// instead formats by the cell's Att and lets a later match replace an earlier one.
std::string TCustomTable::GetFieldInputText(const std::string& field) {
  const std::string up = UpperAscii(field);
  for (int i = 0; i < UnitCount; ++i)
    if (UpperAscii(Units[i]->Field) == up) return Units[i]->InputText;
  return {};
}

// ---------------------------------------------------------------- main grid

void TCustomTable::SetGridColText_Date(int index, int row, const std::string& alias, const std::string& text,
                                       TDateTime date) {
  TMGrid* grid = MainGrid();
  // The index must name the main grid; a call for another cell is ignored.
  if (!grid || index != GridIndex) return;
  grid->SetColTextDate(alias, row, text, date);
}

void TCustomTable::SetGridNoopColNumber(int index, int row, const std::string& alias, double number) {
  TMGrid* grid = MainGrid();
  if (!grid || index != GridIndex) return;
  grid->SetColNumberIfZero(alias, row, number);
  // The totals are refreshed whether or not the call above changed the number.
  SetOnTotal();
}

void TCustomTable::SetGridColNumber(int index, int row, const std::string& alias, double number) {
  TMGrid* grid = MainGrid();
  if (!grid || index != GridIndex) return;
  grid->SetColNumber(alias, row, number);
  SetOnTotal();
}

double TCustomTable::GetGridNumber(int row, const std::string& alias) {
  TMGrid* grid = MainGrid();
  return grid ? grid->GetColNumber(alias, row) : 0;
}

// Without a grid the answer is the text "0", not an empty text as in GetGridFieldInputText.
std::string TCustomTable::GetGridText(int row, const std::string& alias) {
  TMGrid* grid = MainGrid();
  return grid ? grid->GetColText(alias, row) : std::string("0");
}

std::string TCustomTable::GetGridFieldInputText(const std::string& field) {
  TMGrid* grid = MainGrid();
  return grid ? grid->GetCurrentRowFieldText(field) : std::string();
}

std::string TCustomTable::GetGridFieldInputText(int row, const std::string& field) {
  TMGrid* grid = MainGrid();
  return grid ? grid->GetRowFieldText(row, field) : std::string();
}

// Takes no row: the value goes to the grid's current row, found by field rather than by alias.
void TCustomTable::SetGridFieldValue_Number(const std::string& field, double number) {
  TMGrid* grid = MainGrid();
  if (!grid) return;
  grid->SetCurrentRowFieldNumber(field, number);
  SetOnTotal();
}

// A count of rows, so with 5 used rows the last row index is 4.
int TCustomTable::GetGridMaxRow() {
  TMGrid* grid = MainGrid();
  return grid ? grid->UsedRows : 0;
}

void TCustomTable::MainTableFocus() { SetEdit(GridIndex); }

// ---------------------------------------------------------------- editors

void TCustomTable::SetEditText(const std::string& text) {
  if (TextEditor) TextEditor->SetText(text);
}

double TCustomTable::GetCurEdit_Number() {
  // A visible grid editor takes precedence over the text editor, whatever the latter still holds.
  if (GridEditor && GridEditor->Visible()) return GridEditor->GetValue();
  // The text editor stays visible at width 0 while idle: its last text counts.
  if (TextEditor && !TextEditor->isHidden()) return ReadLeadingNumber(TextEditor->Text());
  return 0;
}

// ---------------------------------------------------------------- review mark

namespace {

// Sets i_chk of the stored bill (NULL for an empty reviewer); the count of
// rows the statement reports, -1 when it failed.
int UpdateCheckMan(TQuery& query, const std::string& table, const std::string& billType,
                   const std::string& billNo, const std::string* name) {
  // The query is shared with loading and saving, so the old statement and its parameters are
  // dropped before the new ones are set.
  query.Close();
  query.SQL.clear();
  query.Params.Clear();
  query.SQL = "UPDATE " + QuoteIdentifier(table) + " SET i_chk = :chk WHERE i_bno = :bno AND i_btype = :btype";
  // The null pointer is what selects NULL; an empty string would go through SetAsString instead.
  if (name)
    query.ParamByName("chk").SetAsString(*name);
  else
    query.ParamByName("chk").Clear();
  // Number and type together identify a bill, as in BillCondition; the number alone could also
  // match a bill of another type.
  query.ParamByName("bno").SetAsString(billNo);
  query.ParamByName("btype").SetAsString(billType);
  try {
    query.ExecSQL();
  } catch (const EDatabaseError&) {
    return -1;
  }
  return query.RowsAffected();
}

}  // namespace

// The bill number is read from its cell, not from CurBillNo, and an empty one returns true with
// nothing written. Just a negative count is a failure: an update that matches 0 rows still returns
// true and shows the name. InsertIntoTable refuses to overwrite a stored bill whose i_chk is not
// blank, so this mark also locks the bill against such saves.
bool TCustomTable::SetCheckMan(const std::string& name) {
  const std::string no = GetFieldValue_String("i_bno");
  if (no.empty()) return true;
  if (UpdateCheckMan(*Query, MainTableName, BillType, no, &name) < 0) return false;
  SetAliasAllText(G("复核"), name);
  PrePaint();
  return true;
}

bool TCustomTable::ClearCheckMan() {
  const std::string no = GetFieldValue_String("i_bno");
  if (no.empty()) return true;
  // The null name writes NULL to i_chk, after which InsertIntoTable no longer refuses the bill as
  // reviewed.
  if (UpdateCheckMan(*Query, MainTableName, BillType, no, nullptr) < 0) return false;
  SetAliasAllText(G("复核"), "");
  PrePaint();
  return true;
}

// ---------------------------------------------------------------- alias-to-field map

void TCustomTable::A_F_Clear() { A_F_Count = 0; }

// Pairs beyond MaxAFPairs are dropped without notice. Duplicates are kept, but the lookup stops at
// the first, so adding an alias again does not replace its field.
void TCustomTable::A_F_Add(const std::string& alias, const std::string& field) {
  if (A_F_Count >= MaxAFPairs) return;
  A_F_Alias[A_F_Count] = alias;
  A_F_Field[A_F_Count] = field;
  ++A_F_Count;
}

// Starts from an empty map, so pairs added earlier are lost; add extra ones after this call. Two
// aliases share i_unit.
void TCustomTable::A_F_Default() {
  A_F_Clear();
  A_F_Add(G("名称规格"), "~NAMENOTE~");
  A_F_Add(G("名称"), "i_name");
  A_F_Add(G("规格"), "i_note");
  A_F_Add(G("类型"), "i_type");
  A_F_Add(G("条码"), "i_barcode");
  A_F_Add(G("批号"), "i_pno");
  A_F_Add(G("附注"), "i_app");
  A_F_Add(G("计量单位"), "i_unit");
  A_F_Add(G("单位"), "i_unit");
}

// The comparison is exact, without upper-casing. An alias that is not in the map is returned
// unchanged, so it serves as its own field name.
std::string TCustomTable::Get_A_F_Field(const std::string& alias) {
  for (int i = 0; i < A_F_Count; ++i)
    if (A_F_Alias[i] == alias) return A_F_Field[i];
  return alias;
}

}  // namespace quillo
