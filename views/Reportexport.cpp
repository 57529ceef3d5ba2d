// Export of the report's detail records in the shape of its main grid's
// columns: into a database table (field definitions from the columns, then a
// batch copy through the column mappings) or into an .xlsx workbook (title,
// a heading row of the column aliases, then one row per detail record, every
// value written as text).
#include <cstdio>
#include <string>

#include "cells/Mgrid.h"
#include "common/numformat.h"
#include "platform/data/dataset.h"
#include "platform/base/text.h"
#include "platform/ui/desktop.h"
#include "platform/ui/ui.h"
#include "views/Batchmove.h"
#include "views/Customreport.h"
#include "views/Datatext.h"
#include "views/Progressbar.h"
#include "sheets/Workbook.h"

namespace quillo {

using viewdata::FittingColumns;
using viewdata::NumberByFormat;

namespace {

const char* const kNameNote = "^NAMENOTE";
// The items of a date column without a field, in the order they are tried.
const char* const kDateItems[] = {"DATEMON", "DATEDAY", "DATETIME"};

// The definition a field of the dataset gives a new table column; a text
// keeps its data size (length + 1), other types take size 0 unless anySize.
void AddDefinition(TTable& table, const std::string& name, const TField& field, bool anySize) {
  const int size = anySize || field.DataType == ftString ? field.DataSize() : 0;
  table.FieldDefs.Add(name, field.DataType, size, false);
}

}  // namespace

std::string TCustomReport::AliasShort(const std::string& alias) {
  static const std::string kSuffix = G("[栅格]");
  if (alias.size() < kSuffix.size() + 1) return alias;
  const size_t cut = alias.size() - kSuffix.size();
  if (alias.compare(cut, kSuffix.size(), kSuffix) != 0) return alias;
  // Only where a character starts: a GBK trail byte may look like "[".
  size_t i = 0;
  while (i < cut) i += GbkCharLen(alias, i);
  return i == cut ? alias.substr(0, cut) : alias;
}

bool TCustomReport::blFieldExists(TDataSet* dataSet, const std::string& name) {
  if (!dataSet) return false;
  for (int i = 0; i < dataSet->FieldDefs.Count(); ++i)
    if (dataSet->FieldDefs[i].Name == name) return true;
  return false;
}

bool TCustomReport::blMapsExists(TBatchMove* move, const std::string& line) {
  if (!move) return false;
  for (const std::string& m : move->Mappings)
    if (m == line) return true;
  return false;
}

void TCustomReport::CreateTable(TTable* table, const std::string& tableName) {
  TDataSet* ds = HasDetailData ? DetailData() : nullptr;
  TMGrid* grid = MainGrid();
  if (!ds || !grid || !table) return;
  table->Close();
  table->FieldDefs.Clear();
  table->TableName = tableName;
  const int n = FittingColumns(*grid);
  for (int c = 0; c < n; ++c) {
    const GridItemContent& col = grid->Columns[static_cast<size_t>(c)];
    if (col.Field == kNameNote) {
      for (const char* name : {"i_name", "i_note"}) {
        const TField* f = ds->FindField(name);
        if (f && !blFieldExists(table, name)) AddDefinition(*table, name, *f, true);
      }
    } else if (!col.Field.empty()) {
      const TField* f = ds->FindField(col.Field);
      const std::string name = AliasShort(col.Alias);
      if (f && !blFieldExists(table, name)) AddDefinition(*table, name, *f, false);
    } else {
      for (const char* item : kDateItems) {
        const std::string name = grid->GetColumnFormulaItem(c, item);
        if (name.empty()) continue;
        const TField* f = ds->FindField(name);
        if (f && !blFieldExists(table, name)) AddDefinition(*table, name, *f, false);
      }
    }
  }
  table->CreateTable();
}

void TCustomReport::GetMapString(TBatchMove* move) {
  TDataSet* ds = HasDetailData ? DetailData() : nullptr;
  TMGrid* grid = MainGrid();
  if (!ds || !grid || !move) return;
  auto add = [&](const std::string& line) {
    if (!blMapsExists(move, line)) move->Mappings.push_back(line);
  };
  const int n = FittingColumns(*grid);
  for (int c = 0; c < n; ++c) {
    const GridItemContent& col = grid->Columns[static_cast<size_t>(c)];
    if (col.Field == kNameNote) {
      add("i_name");
      add("i_note");
    } else if (!col.Field.empty()) {
      if (ds->FindField(col.Field)) add(AliasShort(col.Alias) + "=" + col.Field);
    } else {
      for (const char* item : kDateItems) {
        const std::string name = grid->GetColumnFormulaItem(c, item);
        if (!name.empty()) add(name);
      }
    }
  }
}

void TCustomReport::OutPutTable(TTable* table, const std::string& tableName, TBatchMove* move) {
  TDataSet* ds = HasDetailData ? DetailData() : nullptr;
  if (!ds || !move) return;
  // The batch copy makes the table from the mapped fields and replaces an
  // old one only when every record is in: it is not emptied beforehand.
  // Without a main grid the table keeps its name.
  if (table && MainGrid()) {
    table->Close();
    table->TableName = tableName;
  }
  move->Source = ds;
  move->Destination = table;
  move->Mappings.clear();
  GetMapString(move);
  move->Mode = batCopy;
  move->Execute();
}

namespace {

// The text a column exports for the dataset's current record.
std::string ExportValue(TCustomReport& view, TMGrid& grid, int c, TDataSet* ds) {
  const GridItemContent& col = grid.Columns[static_cast<size_t>(c)];
  if (col.Field.empty()) {
    if (col.Att != TBase_Frame::attDate) return {};
    for (int k = 0; k < 3; ++k) {
      if (!grid.HasColumnFormulaItem(c, kDateItems[k])) continue;
      const TDateTime d = view.GetFieldDate(ds, grid.GetColumnFormulaItem(c, kDateItems[k]));
      if (d == 0) return {};
      if (k == 0) return FormatDateStyle(d, 102);
      if (k == 1) return FormatDateStyle(d, 103);
      return TimeToStr(d);
    }
    return {};
  }
  switch (col.Att) {
    case TBase_Frame::attText: {
      if (col.Field != kNameNote) return view.GetFieldString(ds, col.Field);
      std::string text = view.GetFieldString(ds, "i_name");
      const std::string note = view.GetFieldString(ds, "i_note");
      if (!note.empty()) text += "-" + note;
      return text;
    }
    case TBase_Frame::attNumber: return NumberByFormat(view.GetFieldNumber(ds, col.Field), col.Format, col.Dot);
    case TBase_Frame::attAmount: return FormatDecimal(view.GetFieldNumber(ds, col.Field), col.Dot);
    case TBase_Frame::attDate: {
      const TDateTime d = view.GetFieldDate(ds, col.Field);
      return d == 0 ? std::string() : FormatDateStyle(d, 0);
    }
    default: return {};
  }
}

}  // namespace

void TCustomReport::OutPutExcel(TTable* /*table*/, const std::string& title, TProgressBar* progress) {
  TDataSet* ds = HasDetailData ? DetailData() : nullptr;
  TMGrid* grid = MainGrid();
  if (!ds || !grid) return;

  // The new workbook: a file where the host asked, else a new one in the
  // user's documents folder.
  const bool ownName = ExcelFileName.empty();
  const std::string path = ownName ? NewWorkbookFileName() : ExcelFileName;
  TTextWorkbook book;
  if (path.empty() || !book.Create(path)) {
    if (ownName && !path.empty()) std::remove(GbkToUtf8(path).c_str());
    MessageBox(G("不能连接Excel!"), G("提示"));
    return;
  }

  try {
    book.WriteText(0, 0, title);
    const int n = FittingColumns(*grid);
    for (int c = 0; c < n; ++c) book.WriteText(1, c, grid->Columns[static_cast<size_t>(c)].Alias);

    if (progress) {
      progress->SetMax(ds->RecordCount());
      progress->SetPosition(0);
      progress->Show();
    }
    int row = 2;
    for (ds->First(); !ds->Eof(); ds->Next(), ++row) {
      if (progress) progress->StepBy(1);
      for (int c = 0; c < n; ++c) book.WriteText(row, c, ExportValue(*this, *grid, c, ds));
    }
    book.Save();
  } catch (...) {
    // The error reaches the caller; the progress bar stays as it is, and a
    // file name of our own is not left behind empty.
    if (ownName) std::remove(GbkToUtf8(path).c_str());
    throw;
  }
  LastExcelFile = path;

  BottomPage();
  if (progress) progress->Hide();
  // Without a program that opens it the user learns where the workbook is.
  if (!SpreadsheetOpener()(path)) MessageBox(G("不能打开工作簿，文件已保存在：") + path, G("提示"));
}

}  // namespace quillo
