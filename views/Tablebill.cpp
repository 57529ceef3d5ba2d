// The bill tables of the table view, read side: the statements that read a
// bill on Query, the field readers, and the loaders that turn record values
// into cell values. The save checks, writing, deleting and the new-bill
// operations are in Tablebillsave.cpp.
#include <string>
#include <vector>

#include "cells/Mgrid.h"
#include "common/numformat.h"
#include "platform/data/dataset.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"
#include "views/Customtable.h"
#include "views/Datatext.h"
#include "views/Tablebillshared.h"

namespace quillo {

using viewdata::FittingColumns;
using viewdata::NumberByFormat;
using viewdata::StartsWith;
using viewdata::TrimBlanks;

namespace {

// The bill selects all run through here on the same Query, so each new statement takes the place
// of the previous result. Whatever is needed from one must be read before the next is opened.
void OpenStatement(TQuery& query, const TStatement& s) {
  Prepare(query, s);
  query.Open();
}

// The column names of a table, read from an empty result on the query's database.
std::vector<std::string> TableColumns(const TQuery& like, const std::string& table) {
  // A query of its own leaves the caller's result alone. The condition 1 = 0 matches no row, yet
  // the result still carries its column names.
  TQuery probe;
  probe.DatabaseName = like.DatabaseName;
  probe.Database = like.Database;
  probe.SQL = "SELECT * FROM " + Q(table) + " WHERE 1 = 0";
  probe.Open();
  std::vector<std::string> names = probe.GetFieldNames();
  probe.Close();
  return names;
}

// Letter case is ignored, so I_UNIT and i_unit count as the same name when aliases are chosen.
bool ContainsName(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names)
    if (SameTextAscii(n, name)) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------- database and statements

void TCustomTable::SetDatabase(const std::string& billType, const std::string& databaseName,
                               const std::string& mainTable, const std::string& detailTable) {
  // An open query keeps its database: changing it under an open result is
  // refused before anything is set.
  if (Query->Active()) throw EDatabaseError(G("查询已打开，不能更改数据库名"));
  BillType = billType;
  Query->DatabaseName = databaseName;
  MainTableName = mainTable;
  DetailTableName = detailTable;
}

void TCustomTable::ChangeDatabase(const std::string& databaseName) {
  // Closing first allows the change while a result is open, where SetDatabase throws. The current
  // record is lost; the table names and the bill type stay.
  Query->Close();
  Query->DatabaseName = databaseName;
}

void TCustomTable::SelectMainTable(const std::string& billNo) {
  TStatement s;
  s.Sql = "SELECT * FROM " + Q(MainTableName);
  s.Sql += BillCondition(s, billNo, BillType);
  OpenStatement(*Query, s);
}

void TCustomTable::SelectDetailTable(const std::string& billNo) {
  TStatement s;
  s.Sql = "SELECT * FROM " + Q(DetailTableName);
  s.Sql += BillCondition(s, billNo, BillType);
  // LoadRows puts the first record in row 0, the second in row 1 and so on, so this order decides
  // the places of the rows in the grid.
  s.Sql += " ORDER BY " + Q(kRowNo);
  OpenStatement(*Query, s);
}

void TCustomTable::SelectDetailTableJoin(const std::string& billNo) {
  // Every column of both tables; a lookup column whose name the result
  // already has is named with "_1" (or the next free number) after it, so
  // that the lookup table's i_unit reads as i_unit_1.
  std::vector<std::string> names = TableColumns(*Query, DetailTableName);
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "Aa." : ", Aa.") + Q(n);
  for (const std::string& n : TableColumns(*Query, JoinTableName)) {
    std::string as = n;
    // Suppose the detail table has i_unit and i_unit_1: the lookup's i_unit then tries both, finds
    // them taken and becomes i_unit_2. The chosen name joins the list, so later lookup columns
    // avoid it too.
    for (int k = 1; ContainsName(names, as); ++k) as = n + "_" + IntToStr(k);
    names.push_back(as);
    list += (list.empty() ? "Bb." : ", Bb.") + Q(n) + (as == n ? "" : " AS " + Q(as));
  }
  TStatement s;
  // The outer join keeps detail rows that have no lookup record. Their lookup columns are null,
  // which the field readers return as empty or 0.
  s.Sql = "SELECT " + list + " FROM " + Q(DetailTableName) + " Aa LEFT OUTER JOIN " + Q(JoinTableName) +
          " Bb ON Aa." + Q(JoinField) + " = Bb." + Q(JoinField);
  s.Sql += BillCondition(s, billNo, BillType, "Aa.");
  s.Sql += " ORDER BY Aa." + Q(kRowNo);
  OpenStatement(*Query, s);
}

void TCustomTable::SelectDetailTableOrderNo(const std::string& billNo, const std::string& column) {
  TStatement s;
  s.Sql = "SELECT * FROM " + Q(DetailTableName);
  s.Sql += BillCondition(s, billNo, BillType);
  // The column goes through Q as the table names do, so it must be one plain column name.
  s.Sql += " ORDER BY " + Q(column);
  OpenStatement(*Query, s);
}

// ---------------------------------------------------------------- field readers

std::string TCustomTable::GetFieldString(const std::string& field) {
  // A missing column and a null value both read as empty text, so the loaders can ask for a field
  // that the result lacks.
  const TField* f = Query->FindField(field);
  if (!f || f->IsNull()) return {};
  switch (f->DataType) {
    case ftString:
    case ftMemo: return TrimBlanks(f->AsString());
    default:
      // Whole numbers digit for digit: a double would change those past 2^53.
      if (IsIntegerType(f->DataType)) return IntToStr(f->AsLargeInt());
      // Types that are neither text nor numeric, dates among them, give empty text here; dates are
      // read with GetFieldDate.
      return IsNumericType(f->DataType) ? FormatGeneral(f->AsFloat()) : std::string();
  }
}

double TCustomTable::GetFieldNumber(const std::string& field) {
  const TField* f = Query->FindField(field);
  if (!f || f->IsNull()) return 0;
  // Digits held in a text column are not parsed; they read as 0.
  return IsNumericType(f->DataType) ? f->AsFloat() : 0;
}

TDateTime TCustomTable::GetFieldDate(const std::string& field) {
  const TField* f = Query->FindField(field);
  if (!f || f->IsNull()) return 0;
  // 0 stands for no date, and the loaders show it as an empty cell.
  return f->DataType == ftDate || f->DataType == ftDateTime ? f->AsDateTime() : 0;
}

void TCustomTable::GetMakeChk() {
  // Takes AsString whatever the column's type, where GetFieldString chooses by type. A missing
  // column gives empty text.
  auto trimmed = [this](const char* name) {
    const TField* f = Query->FindField(name);
    return f ? TrimBlanks(f->AsString()) : std::string();
  };
  CheckMan = trimmed("i_chk");
  MakeMan = trimmed("i_op");
  // Only the exact text "1" after trimming counts as posted; a null, an empty value or a missing
  // column does not.
  Posted = Query->FindField("i_rec") && trimmed("i_rec") == "1";
}

// ---------------------------------------------------------------- loading

namespace {

// One main cell from a column of the current record (the main loader's rules).
void LoadMainCell(TCustomTable& view, int index, const std::string& column) {
  TBase_Frame* cell = view.Units[static_cast<size_t>(index)];
  switch (cell->Att) {
    case TBase_Frame::attText:
    case TBase_Frame::attMemo: {
      const std::string t = view.GetFieldString(column);
      cell->SetInputText(t);
      if (cell->HasFormulaItem("ONCELLCHANGE") && view.OnCellChange)
        view.OnCellChange(index, 0, 0, cell->GetFormulaItem("ONCELLCHANGE") + "_R", t);
      break;
    }
    case TBase_Frame::attNumber:
    case TBase_Frame::attAmount: {
      const double n = view.GetFieldNumber(column);
      cell->SetNumber(n);
      // The record's own text goes in beside the double, so that digits a double cannot hold are
      // not lost. The texts are assigned after SetNumber so that these values are the ones that
      // stay.
      cell->InputText = ExactDecimal(n, cell->Dot, view.GetFieldString(column));
      if (cell->Att == TBase_Frame::attNumber)
        cell->DisplayText = NumberByFormat(n, cell->Format, cell->Dot, cell->InputText);
      break;
    }
    case TBase_Frame::attDate: {
      const TDateTime d = view.GetFieldDate(column);
      cell->SetDate(d);
      cell->DisplayText = d == 0 ? std::string() : FormatDateStyle(d, 1);
      break;
    }
    default: break;
  }
}

// A number of a grid cell from the record, with the column's total kept.
void LoadGridNumber(TCustomTable& view, GridItemContent& col, GridCellContent& cell) {
  const double n = RoundDecimal(view.GetFieldNumber(col.Field), col.Dot);
  cell.InputText = ExactDecimal(n, col.Dot, view.GetFieldString(col.Field));
  // The old number must be saved before it is overwritten, because the total below takes it out
  // again.
  const double old = cell.Number;
  cell.Number = n;
  if (col.Att == TBase_Frame::attNumber) cell.DisplayText = NumberByFormat(n, col.Format, col.Dot, cell.InputText);
  // The total is adjusted, not summed afresh: with a total of 100, an old value of 30 and a new
  // one of 45 it becomes 115. Loading the same row twice therefore does not count it twice.
  // Rounding to the column's Dot keeps binary remainders from piling up.
  col.Total = RoundDecimal(col.Total - old + n, col.Dot);
}

void LoadGridDate(TCustomTable& view, const GridItemContent& col, GridCellContent& cell) {
  cell.Date = view.GetFieldDate(col.Field);
  cell.DisplayText = cell.Date == 0 ? std::string() : FormatDateStyle(cell.Date, 0);
}

// Item name and note (规格) joined by "-"; the name alone without a note.
std::string NameNote(TCustomTable& view) {
  std::string t = view.GetFieldString("i_name");
  const std::string note = view.GetFieldString("i_note");
  // The name "Bolt" with the note "M8" gives "Bolt-M8".
  if (!note.empty()) t += "-" + note;
  return t;
}

}  // namespace

void TCustomTable::ClearDetailTable() {
  TMGrid* grid = MainGrid();
  if (!grid) return;
  grid->ClearCells();
  // The bar returns to the top together with the emptied cells; LoadRows likewise starts from
  // TopRow 0.
  ScrollBar->SetPosition(0);
}

void TCustomTable::QryToTableMain() {
  // A field starting with "DD_" is tried here under its full name as well. Unless the main table
  // has such a column the cell loads as empty, and QryToTableDetailB must run afterwards to fill
  // it.
  for (int i = 0; i < UnitCount; ++i)
    if (!Units[static_cast<size_t>(i)]->Field.empty()) LoadMainCell(*this, i, Units[static_cast<size_t>(i)]->Field);
}

void TCustomTable::QryToTableDetailB() {
  for (int i = 0; i < UnitCount; ++i) {
    const std::string& field = Units[static_cast<size_t>(i)]->Field;
    // The prefix is cut off to get the detail column: "DD_i_qty" reads i_qty. There is no step to
    // a next record, so the values come from the record that is current, the first one after the
    // select.
    if (StartsWith(field, "DD_")) LoadMainCell(*this, i, field.substr(3));
  }
}

void TCustomTable::QryToTableDetail1(TMGrid* grid, int row) {
  // The row is checked before CellAt is used; a row outside the grid loads nothing.
  if (!grid || row < 0 || row >= grid->RowCount) return;
  const int n = FittingColumns(*grid);
  for (int c = 0; c < n; ++c) {
    GridItemContent& col = grid->Columns[static_cast<size_t>(c)];
    // A column without a field keeps its cell untouched here, while the join loader fills such
    // columns by alias.
    if (col.Field.empty()) continue;
    GridCellContent& cell = *grid->CellAt(c, row);
    switch (col.Att) {
      case TBase_Frame::attNumber:
      case TBase_Frame::attAmount: LoadGridNumber(*this, col, cell); break;
      case TBase_Frame::attDate: LoadGridDate(*this, col, cell); break;
      case TBase_Frame::attText:
      case TBase_Frame::attCheck: {
        const std::string t = GetFieldString(col.Field);
        cell.InputText = cell.DisplayText = t;
        if (grid->HasColumnFormulaItem(c, "ONCELLCHANGE") && OnCellChange)
          OnCellChange(GridIndex, c, row, grid->GetColumnFormulaItem(c, "ONCELLCHANGE") + "_R", t);
        break;
      }
      default: break;
    }
  }
}

void TCustomTable::QryToTableDetail1Join(TMGrid* grid, int row) {
  if (!grid || row < 0 || row >= grid->RowCount) return;
  const int n = FittingColumns(*grid);
  for (int c = 0; c < n; ++c) {
    GridItemContent& col = grid->Columns[static_cast<size_t>(c)];
    GridCellContent& cell = *grid->CellAt(c, row);
    // A column without a field of its own gets its source from its alias. The mark "~NAMENOTE~"
    // means the joined name and note; another result is taken as a field name, and one the record
    // lacks leaves the cell empty.
    if (col.Field.empty()) {
      const std::string f = Get_A_F_Field(col.Alias);
      const std::string t = f == "~NAMENOTE~" ? NameNote(*this) : GetFieldString(f);
      cell.InputText = cell.DisplayText = t;
      continue;
    }
    switch (col.Att) {
      case TBase_Frame::attNumber:
      case TBase_Frame::attAmount: LoadGridNumber(*this, col, cell); break;
      case TBase_Frame::attDate: LoadGridDate(*this, col, cell); break;
      case TBase_Frame::attText:
      case TBase_Frame::attCheck: {
        // The name i_unit_1 used below comes from the renaming in SelectDetailTableJoin, so the
        // two places must change together.
        std::string t = GetFieldString(col.Field);
        // An empty unit of the row takes the lookup record's unit.
        if (t.empty() && UpperAscii(col.Field) == "I_UNIT") t = GetFieldString("i_unit_1");
        cell.InputText = cell.DisplayText = t;
        break;
      }
      default: break;
    }
  }
}

namespace {

// The records from the current one on into rows 0, 1 ...; the grid's rows
// bound the load (records past its last row are not read).
template <typename RowLoader>
void LoadRows(TCustomTable& view, RowLoader loadRow) {
  TMGrid* grid = view.MainGrid();
  if (!grid) return;
  grid->TopRow = 0;
  int row = 0;
  // The loader reads the current record, so Next comes after it. Five records in a grid of three
  // rows stop after the third with UsedRows at 3; an empty result leaves UsedRows at 0.
  while (!view.Query->Eof() && row < grid->RowCount) {
    loadRow(grid, row);
    view.Query->Next();
    ++row;
  }
  grid->UsedRows = row;
  view.SetCurPage();
}

}  // namespace

void TCustomTable::QryToTableDetail() {
  LoadRows(*this, [this](TMGrid* grid, int row) { QryToTableDetail1(grid, row); });
}

void TCustomTable::QryToTableDetailJoin() {
  LoadRows(*this, [this](TMGrid* grid, int row) { QryToTableDetail1Join(grid, row); });
}

// The order matters. The open editor is left before the cells are cleared, and the main record's
// values are read before a detail select replaces it on the shared Query. Totals follow once the
// rows are in.
void TCustomTable::GetFrom(const std::string& billNo) {
  CurBillNo = billNo;
  EditExit();
  ClearDetailTable();
  SelectMainTable(billNo);
  GetMakeChk();
  QryToTableMain();
  // Three layouts are told apart: without a grid the single detail record fills main cells, with a
  // grid the detail rows fill it, and with a lookup table set the joined statement and its own
  // loader are used as a pair.
  if (GridIndex < 0) {
    SelectDetailTable(billNo);
    QryToTableDetailB();
  } else if (JoinTableName.empty()) {
    SelectDetailTable(billNo);
    QryToTableDetail();
  } else {
    SelectDetailTableJoin(billNo);
    QryToTableDetailJoin();
  }
  SetOnTotal();
  // Cleared only after loading, since a change handler called by the loaders could have marked the
  // bill as modified.
  SetModified(false);
  PrePaint();
}

void TCustomTable::GetFromOrderNo(const std::string& column) {
  // Without a current bill number there is nothing to read again, and the grid is left as it is.
  if (CurBillNo.empty()) return;
  EditExit();
  ClearDetailTable();
  SelectDetailTableOrderNo(CurBillNo, column);
  QryToTableDetail();
  SetOnTotal();
  // The rows now stand in another order than before, so the bill counts as modified, unlike after
  // GetFrom. The main cells are not reloaded.
  SetModified(true);
  PrePaint();
}

}  // namespace quillo
