// The bill tables of the table view: the statements that read, write and
// delete a bill on Query, the field readers, the loaders that turn record
// values into cell values, the save checks and the new-bill operations.
//
// Every value that comes from the bill (number, type, cell values) is bound
// as a positional parameter; table and column names come from the host or the
// template and are written as quoted identifiers. Values are bound as texts:
// the database converts them to the column types.
//
// The statements of one save (main record, detail delete, detail rows) and
// of one deletion run as one transaction on Query's database: a failure
// anywhere (a refused value, a constraint, a locked database, a read-only
// table file) undoes them all, the view shows "操作未获成功，建议重试一次!"
// and keeps the bill as it was entered.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cells/Mgrid.h"
#include "common/numformat.h"
#include "platform/dataset.h"
#include "platform/numtext.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "views/Customtable.h"
#include "views/Datatext.h"

namespace quillo {

using viewdata::FittingColumns;
using viewdata::NumberByFormat;
using viewdata::StartsWith;
using viewdata::TrimBlanks;

namespace {

const char* const kBillType = "i_btype";
const char* const kBillNo = "i_bno";
const char* const kRowNo = "i_sno";

std::string Q(const std::string& gbkName) { return QuoteIdentifier(gbkName); }

// One statement and its parameter values in order (nullopt: NULL).
struct TStatement {
  std::string Sql;
  std::vector<std::optional<std::string>> Values;

  // The placeholder of a new parameter.
  std::string Bind(std::optional<std::string> value) {
    Values.push_back(std::move(value));
    return "?";
  }
  // A text, or NULL when it is empty.
  std::string BindOrNull(const std::string& value) {
    return Bind(value.empty() ? std::nullopt : std::optional<std::string>(value));
  }
};

// Empties the query's statement and sets the new one with its values.
void Prepare(TQuery& query, const TStatement& s) {
  query.Close();
  query.SQL.clear();
  query.Params.Clear();
  query.SQL = s.Sql;
  for (size_t k = 0; k < s.Values.size(); ++k) {
    TParam& p = query.Params.Item(static_cast<int>(k));
    if (s.Values[k]) p.SetAsString(*s.Values[k]);
    else p.Clear();
  }
}

void OpenStatement(TQuery& query, const TStatement& s) {
  Prepare(query, s);
  query.Open();
}

// Runs a write statement; false when it fails (the query then reports no
// count of rows).
bool RunStatement(TQuery& query, const TStatement& s) {
  Prepare(query, s);
  try {
    query.ExecSQL();
  } catch (const EDatabaseError&) {
    return false;
  }
  return query.RowsAffected() != -1;
}

// Runs the write statements of one save or deletion as one transaction on
// the query's database: all of them take effect, or (on a false answer or a
// database error) none. Inside a transaction the host runs on Query's
// Database, the steps join it and the host decides.
bool InOneTransaction(TQuery& query, const std::function<bool()>& steps) {
  TDatabase* const host = query.Database;
  if (host && host->InTransaction()) {
    try {
      return steps();
    } catch (const EDatabaseError&) {
      return false;
    }
  }
  TDatabase own(query.DatabaseName);
  query.Close();
  query.Database = host ? host : &own;
  bool ok = false;
  try {
    query.Database->StartTransaction();
    ok = steps();
    if (ok) query.Database->Commit();
  } catch (const EDatabaseError&) {
    ok = false;
  }
  if (!ok) query.Database->Rollback();
  query.Close();
  query.Database = host;
  return ok;
}

// The condition on one bill: " WHERE <prefix>i_bno = ? AND <prefix>i_btype = ?".
std::string BillCondition(TStatement& s, const std::string& billNo, const std::string& billType,
                          const std::string& prefix = "") {
  std::string w = " WHERE " + prefix + Q(kBillNo) + " = " + s.Bind(billNo);
  w += " AND " + prefix + Q(kBillType) + " = " + s.Bind(billType);
  return w;
}

// The column names of a table, read from an empty result on the query's database.
std::vector<std::string> TableColumns(const TQuery& like, const std::string& table) {
  TQuery probe;
  probe.DatabaseName = like.DatabaseName;
  probe.Database = like.Database;
  probe.SQL = "SELECT * FROM " + Q(table) + " WHERE 1 = 0";
  probe.Open();
  std::vector<std::string> names = probe.GetFieldNames();
  probe.Close();
  return names;
}

bool ContainsName(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names)
    if (SameTextAscii(n, name)) return true;
  return false;
}

// A message box of this view (caption "提示", OK).
void Tell(const std::string& text) { MessageBox(text, G("提示")); }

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
    for (int k = 1; ContainsName(names, as); ++k) as = n + "_" + IntToStr(k);
    names.push_back(as);
    list += (list.empty() ? "Bb." : ", Bb.") + Q(n) + (as == n ? "" : " AS " + Q(as));
  }
  TStatement s;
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
  s.Sql += " ORDER BY " + Q(column);
  OpenStatement(*Query, s);
}

// ---------------------------------------------------------------- field readers

std::string TCustomTable::GetFieldString(const std::string& field) {
  const TField* f = Query->FindField(field);
  if (!f || f->IsNull()) return {};
  switch (f->DataType) {
    case ftString:
    case ftMemo: return TrimBlanks(f->AsString());
    default: return IsNumericType(f->DataType) ? FormatGeneral(f->AsFloat()) : std::string();
  }
}

double TCustomTable::GetFieldNumber(const std::string& field) {
  const TField* f = Query->FindField(field);
  if (!f || f->IsNull()) return 0;
  return IsNumericType(f->DataType) ? f->AsFloat() : 0;
}

TDateTime TCustomTable::GetFieldDate(const std::string& field) {
  const TField* f = Query->FindField(field);
  if (!f || f->IsNull()) return 0;
  return f->DataType == ftDate || f->DataType == ftDateTime ? f->AsDateTime() : 0;
}

void TCustomTable::GetMakeChk() {
  auto trimmed = [this](const char* name) {
    const TField* f = Query->FindField(name);
    return f ? TrimBlanks(f->AsString()) : std::string();
  };
  CheckMan = trimmed("i_chk");
  MakeMan = trimmed("i_op");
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
      cell->InputText = FormatDecimal(n, cell->Dot);
      cell->SetNumber(n);
      if (cell->Att == TBase_Frame::attNumber) cell->DisplayText = NumberByFormat(n, cell->Format, cell->Dot);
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
  cell.InputText = FormatDecimal(n, col.Dot);
  const double old = cell.Number;
  cell.Number = n;
  if (col.Att == TBase_Frame::attNumber) cell.DisplayText = NumberByFormat(n, col.Format, col.Dot);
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
  if (!note.empty()) t += "-" + note;
  return t;
}

}  // namespace

void TCustomTable::ClearDetailTable() {
  TMGrid* grid = MainGrid();
  if (!grid) return;
  grid->ClearCells();
  ScrollBar->SetPosition(0);
}

void TCustomTable::QryToTableMain() {
  for (int i = 0; i < UnitCount; ++i)
    if (!Units[static_cast<size_t>(i)]->Field.empty()) LoadMainCell(*this, i, Units[static_cast<size_t>(i)]->Field);
}

void TCustomTable::QryToTableDetailB() {
  for (int i = 0; i < UnitCount; ++i) {
    const std::string& field = Units[static_cast<size_t>(i)]->Field;
    if (StartsWith(field, "DD_")) LoadMainCell(*this, i, field.substr(3));
  }
}

void TCustomTable::QryToTableDetail1(TMGrid* grid, int row) {
  if (!grid || row < 0 || row >= grid->RowCount) return;
  const int n = FittingColumns(*grid);
  for (int c = 0; c < n; ++c) {
    GridItemContent& col = grid->Columns[static_cast<size_t>(c)];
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

void TCustomTable::GetFrom(const std::string& billNo) {
  CurBillNo = billNo;
  EditExit();
  ClearDetailTable();
  SelectMainTable(billNo);
  GetMakeChk();
  QryToTableMain();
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
  SetModified(false);
  PrePaint();
}

void TCustomTable::GetFromOrderNo(const std::string& column) {
  if (CurBillNo.empty()) return;
  EditExit();
  ClearDetailTable();
  SelectDetailTableOrderNo(CurBillNo, column);
  QryToTableDetail();
  SetOnTotal();
  SetModified(true);
  PrePaint();
}

// ---------------------------------------------------------------- checks

bool TCustomTable::KeyExistsInMainTable(const std::string& billNo) {
  SelectMainTable(billNo);
  return !Query->IsEmpty();
}

namespace {

// A main cell that fails its INVALID item. A grid is no main cell here: its
// formula lookups answer for its current column, whose INVALID item is a rule
// for the rows (checked row by row).
bool FailsInvalid(TBase_Frame* cell) { return !dynamic_cast<TMGrid*>(cell) && cell->IsInvalid(); }

}  // namespace

bool TCustomTable::MainTableInvalid() {
  for (int i = 0; i < UnitCount; ++i)
    if (FailsInvalid(Units[static_cast<size_t>(i)])) return true;
  return false;
}

std::string TCustomTable::MainTableInvalidMsg() {
  for (int i = 0; i < UnitCount; ++i) {
    TBase_Frame* cell = Units[static_cast<size_t>(i)];
    if (!FailsInvalid(cell)) continue;
    const std::string msg = cell->GetFormulaItem("INVALIDMSG");
    return msg.empty() ? cell->Alias + G("无效!") : msg;
  }
  return {};
}

bool TCustomTable::InvalidRowCheck(TMGrid* grid, int row) {
  if (!grid) return true;
  return CheckNumRows ? grid->IsRowNumZero(row) : grid->IsRowInvalid(row);
}

bool TCustomTable::DetailTableInvalid() {
  TMGrid* grid = MainGrid();
  if (!grid) return true;
  for (int row = 0; row < grid->UsedRows && row < grid->RowCount; ++row)
    if (!InvalidRowCheck(grid, row)) return false;
  return true;
}

std::string TCustomTable::GetFieldValue_String(const std::string& field) {
  const std::string up = UpperAscii(field);
  std::string value;
  for (int i = 0; i < UnitCount; ++i) {
    TBase_Frame* cell = Units[static_cast<size_t>(i)];
    if (cell->Field != up) continue;
    switch (cell->Att) {
      case TBase_Frame::attText: value = cell->InputText; break;
      case TBase_Frame::attNumber: value = FormatDecimal(cell->Number, cell->Dot); break;
      case TBase_Frame::attAmount: value = FormatDecimal(cell->Number, 2); break;
      case TBase_Frame::attDate: value = FormatDateStyle(cell->Date, 1); break;
      default: break;
    }
  }
  return value;
}

// ---------------------------------------------------------------- write statements

bool TCustomTable::InsertIntoMainTable() {
  TStatement s;
  std::string cols = Q(kBillType), marks = s.Bind(BillType);
  for (int i = 0; i < UnitCount; ++i) {
    TBase_Frame* cell = Units[static_cast<size_t>(i)];
    if (cell->Field.empty() || StartsWith(cell->Field, "DD_")) continue;
    cols += ", " + Q(cell->Field);
    marks += ", " + s.BindOrNull(cell->GetValueText());
  }
  s.Sql = "INSERT INTO " + Q(MainTableName) + " (" + cols + ") VALUES (" + marks + ")";
  return RunStatement(*Query, s);
}

bool TCustomTable::UpdateMainTable(const std::string& oldNo, const std::string& /*newNo*/) {
  // The new number reaches the table through the cell bound to i_bno.
  TStatement s;
  std::string set;
  for (int i = 0; i < UnitCount; ++i) {
    TBase_Frame* cell = Units[static_cast<size_t>(i)];
    if (cell->Field.empty() || StartsWith(cell->Field, "DD_")) continue;
    set += (set.empty() ? "" : ", ") + Q(cell->Field) + " = " + s.BindOrNull(cell->GetValueText());
  }
  if (set.empty()) return true;  // no bound cell: nothing to set
  s.Sql = "UPDATE " + Q(MainTableName) + " SET " + set;
  s.Sql += BillCondition(s, oldNo, BillType);
  return RunStatement(*Query, s);
}

bool TCustomTable::DeleteFromMainTable(const std::string& billNo) {
  TStatement s;
  s.Sql = "DELETE FROM " + Q(MainTableName);
  s.Sql += BillCondition(s, billNo, BillType);
  if (!RunStatement(*Query, s)) return false;
  MainRowsDeleted = Query->RowsAffected();
  return true;
}

bool TCustomTable::DeleteFromDetailTable(const std::string& billNo) {
  TStatement s;
  s.Sql = "DELETE FROM " + Q(DetailTableName);
  s.Sql += BillCondition(s, billNo, BillType);
  if (!RunStatement(*Query, s)) return false;
  DetailRowsDeleted = Query->RowsAffected();
  return true;
}

bool TCustomTable::InsertIntoDetailTable1(TMGrid* grid, const std::string& billNo, int row, int sno) {
  if (!grid || row < 0 || row >= grid->RowCount) return false;
  TStatement s;
  std::string cols = Q(kBillType) + ", " + Q(kBillNo) + ", " + Q(kRowNo);
  std::string marks = s.Bind(BillType);
  marks += ", " + s.Bind(billNo);
  marks += ", " + s.Bind(IntToStr(sno));
  const int n = FittingColumns(*grid);
  for (int c = 0; c < n; ++c) {
    const GridItemContent& col = grid->Columns[static_cast<size_t>(c)];
    const GridCellContent& cell = *grid->CellAt(c, row);
    if (grid->HasColumnFormulaItem(c, "ONSAVE") && OnSave)
      OnSave(0, c, row, grid->GetColumnFormulaItem(c, "ONSAVE"), cell.InputText);
    if (col.Field.empty()) continue;
    std::optional<std::string> value;
    switch (col.Att) {
      case TBase_Frame::attNumber:
      case TBase_Frame::attAmount:
        if (cell.Number != 0) value = FormatDecimal(cell.Number, col.Dot);
        break;
      case TBase_Frame::attDate:
        if (cell.Date != 0) value = FormatDateStyle(cell.Date, 0);
        break;
      case TBase_Frame::attText:
      case TBase_Frame::attCheck:
        if (!cell.InputText.empty()) value = cell.InputText;
        break;
      default: break;
    }
    if (!value) continue;  // the column takes the database default
    cols += ", " + Q(col.Field);
    marks += ", " + s.Bind(value);
  }
  s.Sql = "INSERT INTO " + Q(DetailTableName) + " (" + cols + ") VALUES (" + marks + ")";
  return RunStatement(*Query, s);
}

bool TCustomTable::InsertIntoDetailTable2(const std::string& billNo) {
  TStatement s;
  std::string cols = Q(kBillType) + ", " + Q(kBillNo) + ", " + Q(kRowNo);
  std::string marks = s.Bind(BillType);
  marks += ", " + s.Bind(billNo);
  marks += ", " + s.Bind(std::string("0"));
  for (int i = 0; i < UnitCount; ++i) {
    TBase_Frame* cell = Units[static_cast<size_t>(i)];
    if (!StartsWith(cell->Field, "DD_")) continue;
    cols += ", " + Q(cell->Field.substr(3));
    marks += ", " + s.BindOrNull(cell->GetValueText());
  }
  s.Sql = "INSERT INTO " + Q(DetailTableName) + " (" + cols + ") VALUES (" + marks + ")";
  return RunStatement(*Query, s);
}

bool TCustomTable::InsertIntoDetailTable(const std::string& billNo) {
  TMGrid* grid = MainGrid();
  if (!grid) return InsertIntoDetailTable2(billNo);
  int sno = 0;
  for (int row = 0; row < grid->UsedRows && row < grid->RowCount; ++row) {
    if (InvalidRowCheck(grid, row)) continue;
    if (!InsertIntoDetailTable1(grid, billNo, row, sno)) return false;
    ++sno;
  }
  return true;
}

bool TCustomTable::UpdateDetailTable(const std::string& oldNo, const std::string& newNo) {
  return DeleteFromDetailTable(oldNo) && InsertIntoDetailTable(newNo);
}

bool TCustomTable::UpdateTable(const std::string& oldNo, const std::string& newNo) {
  std::function<bool()> write;
  if (GetMainTableModified()) {
    write = [&] { return UpdateMainTable(oldNo, newNo) && UpdateDetailTable(oldNo, newNo); };
  } else if (!MainGrid()) {
    return false;  // nothing of the bill changed
  } else if (GetDetailTableModified()) {
    write = [&] { return UpdateDetailTable(oldNo, newNo); };
  } else {
    return false;
  }
  if (!InOneTransaction(*Query, write)) return false;
  SetModified(false);
  return true;
}

bool TCustomTable::InsertWholeBill(const std::string& billNo) {
  return InOneTransaction(*Query, [&] {
    return InsertIntoMainTable() && DeleteFromDetailTable(billNo) && InsertIntoDetailTable(billNo);
  });
}

// ---------------------------------------------------------------- saving

namespace {

const char* const kFailed = "操作未获成功，建议重试一次!";

// A database error while a save reads the stored bill (a locked or lost
// database) ends it like a failed write: with the message, nothing written.
bool ReportingFailure(const std::function<bool()>& save) {
  try {
    return save();
  } catch (const EDatabaseError&) {
    Tell(G(kFailed));
    return false;
  }
}

}  // namespace

bool TCustomTable::InsertIntoTable() {
  return ReportingFailure([&] {
    EditExit();
    TMGrid* grid = MainGrid();
    if (!GetMainTableModified() && (!grid || !GetDetailTableModified())) return false;
    CheckNumRows = false;
    if (MainTableInvalid()) {
      Tell(MainTableInvalidMsg());
      return false;
    }
    if (grid && DetailTableInvalid()) {
      Tell(G("没有输入有效的行！"));
      return false;
    }
    MainRowsDeleted = 0;
    DetailRowsDeleted = 0;
    const std::string no = GetFieldValue_String(kBillNo);
    InsertedNew = false;

    // A new bill, or a held bill whose stored main record is gone (deleted
    // meanwhile, or never stored): the whole bill is inserted, so that its main
    // values are not lost to an update that finds no record.
    auto insertNew = [&]() {
      if (!InsertWholeBill(no)) {
        Tell(G(kFailed));
        return false;
      }
      SetModified(false);
      CurBillNo = no;
      InsertedNew = true;
      return true;
    };

    if (CurBillNo.empty()) {
      if (!KeyExistsInMainTable(no)) return insertNew();
      const TField* rec = Query->FindField("i_rec");
      if (rec && TrimBlanks(rec->AsString()) == "1") {
        Tell(G("该号单据已存在，并已记帐！"));
        return false;
      }
      if (!TrimBlanks(Query->FieldByName("i_chk")->AsString()).empty()) {
        Tell(G("该号单据已存在，并已复核！"));
        return false;
      }
      if (!AllowOverwrite) {
        Tell(G("该号单据已存在！"));
        return false;
      }
      if (MessageBox(G("单据已存在，覆盖吗？"), G("提示"), TMsgButtons::YesNo) != mrYes) return true;
      if (!UpdateTable(no, no)) {
        Tell(G(kFailed));
        return false;
      }
      CurBillNo = no;
      return true;
    }

    if (CurBillNo != no) {
      if (KeyExistsInMainTable(no)) {
        Tell(G("单据已存在!"));
        return false;
      }
      if (!KeyExistsInMainTable(CurBillNo)) return insertNew();
    } else {
      if (!KeyExistsInMainTable(no)) return insertNew();
      if (!TrimBlanks(Query->FieldByName("i_chk")->AsString()).empty()) {
        Tell(G("该号单据已存在，并已复核！"));
        return false;
      }
    }
    if (!UpdateTable(CurBillNo, no)) {
      Tell(G(kFailed));
      return false;
    }
    CurBillNo = no;
    return true;
  });
}

bool TCustomTable::InsertIntoTable1() {
  return ReportingFailure([&] {
    EditExit();
    CheckNumRows = true;
    if (MainTableInvalid()) {
      Tell(MainTableInvalidMsg());
      return false;
    }
    if (DetailTableInvalid()) {
      Tell(G("没有输入有效的行！"));
      return false;
    }
    MainRowsDeleted = 0;
    DetailRowsDeleted = 0;
    const std::string no = GetFieldValue_String(kBillNo);
    SetModified(true);
    if (KeyExistsInMainTable(no)) {
      Tell(G("该号单据已存在！"));
      return false;
    }
    if (!InsertWholeBill(no)) {
      Tell(G(kFailed));
      return false;
    }
    SetModified(false);
    return true;
  });
}

// ---------------------------------------------------------------- deleting

void TCustomTable::DetailDeleteCheck1(TMGrid* grid, int row) {
  if (!grid || row < 0 || row >= grid->RowCount) return;
  const int n = FittingColumns(*grid);
  for (int c = 0; c < n; ++c)
    if (grid->HasColumnFormulaItem(c, "ONSAVE") && OnSave)
      OnSave(0, c, row, "AN-" + grid->GetColumnFormulaItem(c, "ONSAVE"), grid->CellAt(c, row)->InputText);
}

void TCustomTable::DetailDeleteCheck() {
  TMGrid* grid = MainGrid();
  if (!grid) return;
  for (int row = 0; row < grid->UsedRows && row < grid->RowCount; ++row)
    if (!grid->IsRowInvalid(row)) DetailDeleteCheck1(grid, row);
}

bool TCustomTable::DeleteCurTable() {
  if (CurBillNo.empty()) return true;
  DetailDeleteCheck();
  const bool done = InOneTransaction(*Query, [&] {
    if (!DeleteFromMainTable(CurBillNo)) return false;
    return !MainGrid() || DeleteFromDetailTable(CurBillNo);
  });
  if (!done) {
    MainRowsDeleted = DetailRowsDeleted = 0;  // nothing was removed
    Tell(G(kFailed));
  }
  return done;
}

// ---------------------------------------------------------------- new bills and values by alias

void TCustomTable::NewMainTable() {
  CurBillNo.clear();
  for (int i = 0; i < UnitCount; ++i) {
    Units[static_cast<size_t>(i)]->InputText.clear();
    Units[static_cast<size_t>(i)]->DisplayText.clear();
  }
  SetModified(false);
}

void TCustomTable::NewTable() {
  CurBillNo.clear();
  ClearDetailTable();
  SetOnTotal();
  SetModified(false);
}

void TCustomTable::NewTableB() {
  CurBillNo.clear();
  SetModified(false);
}

void TCustomTable::NewTableContent() {
  ClearDetailTable();
  SetOnTotal();
}

void TCustomTable::SetMainTableValue_String(const std::string& alias, const std::string& text) {
  const std::string up = UpperAscii(alias);
  for (int i = 0; i < UnitCount; ++i) {
    TBase_Frame* cell = Units[static_cast<size_t>(i)];
    if (cell->Alias != up) continue;
    cell->InputText = text;
    cell->DisplayText = text;
    cell->Modified = true;
  }
}

void TCustomTable::SetMainTableValue_Date(const std::string& alias, TDateTime date) {
  const std::string up = UpperAscii(alias);
  for (int i = 0; i < UnitCount; ++i) {
    TBase_Frame* cell = Units[static_cast<size_t>(i)];
    if (cell->Alias != up) continue;
    cell->Date = date;
    cell->DisplayText = FormatDateStyle(date, 1);
    cell->Modified = true;
  }
}

void TCustomTable::SetMainTableValue_Number(const std::string& alias, double number) {
  const std::string up = UpperAscii(alias);
  for (int i = 0; i < UnitCount; ++i) {
    TBase_Frame* cell = Units[static_cast<size_t>(i)];
    if (cell->Alias != up) continue;
    cell->Number = number;
    cell->InputText = cell->DisplayText = FormatGeneral(number);
    cell->Modified = true;
  }
}

void TCustomTable::SetMainTableValue_InputString(const std::string& alias, const std::string& text) {
  const std::string up = UpperAscii(alias);
  for (int i = 0; i < UnitCount; ++i) {
    if (Units[static_cast<size_t>(i)]->Alias != up) continue;
    SetInputText(i, text);
    Units[static_cast<size_t>(i)]->Modified = true;
  }
}

}  // namespace quillo
