// The bill tables of the table view, write side: the save checks, the
// statements that write and delete a bill on Query, saving and deleting a
// bill, and the new-bill operations.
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
#include "platform/data/dataset.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"
#include "platform/ui/ui.h"
#include "views/Customtable.h"
#include "views/Datatext.h"
#include "views/Tablebillshared.h"

namespace quillo {

using viewdata::FittingColumns;
using viewdata::StartsWith;
using viewdata::TrimBlanks;

namespace {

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

// A message box of this view (caption "提示", OK).
void Tell(const std::string& text) { MessageBox(text, G("提示")); }

}  // namespace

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
      case TBase_Frame::attNumber: value = ExactDecimal(cell->Number, cell->Dot, cell->InputText); break;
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
        if (cell.Number != 0) value = ExactDecimal(cell.Number, col.Dot, cell.InputText);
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
