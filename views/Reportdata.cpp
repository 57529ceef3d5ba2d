// The report view's datasets: attaching them, filling cells and grid rows
// from their records, paging in main and detail mode, the detail column
// totals and one-record scrolling, and the typed field readers and writers.
//
// The view never opens, closes or filters the datasets here; it moves their
// cursors and, through the writers, edits and posts their current record. A
// source that is set but holds no dataset counts as none.
#include <algorithm>
#include <string>

#include "cells/Mbitmap.h"
#include "cells/Mgrid.h"
#include "common/numformat.h"
#include "platform/data/dataset.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"
#include "views/Customreport.h"
#include "views/Datatext.h"

namespace quillo {

using viewdata::FittingColumns;
using viewdata::NumberByFormat;

namespace {

// Records a page of the grid shows (at least 1).
int RowsPerPage(const TMGrid& grid) { return std::max(grid.VisibleRows, 1); }

// Rounds up so that a partly filled page counts: 41 records at 20 a page give 3 pages, 40 give 2,
// and none give 0.
int DivUp(int a, int b) { return a <= 0 ? 0 : (a + b - 1) / b; }

// The rows 0 .. VisibleRows - 1 of a grid, bounded by its row table.
int PageRows(const TMGrid& grid) { return std::clamp(grid.VisibleRows, 0, grid.RowCount); }

}  // namespace

// ---------------------------------------------------------------- attaching

void TCustomReport::SetMainData(TDataSet* dataset) {
  // Nothing is loaded yet: DataInit has to set the page count and GetData to fill the cells. The
  // flag set here, not the pointer, selects main mode in these and in the paging methods.
  MainSource.DataSet = dataset;
  HasMainData = true;
}

void TCustomReport::SetDetailData(TDataSet* dataset) {
  DetailSource.DataSet = dataset;
  HasDetailData = true;
}

// Drops the links and the mode flags only; the cells, PageCount and CurPage keep their last
// values.
void TCustomReport::ClearAllData() {
  MainSource.DataSet = nullptr;
  DetailSource.DataSet = nullptr;
  HasMainData = false;
  HasDetailData = false;
}

// Main data wins when both sources are attached. This sets up the counters and, in detail mode,
// the column totals; showing the records is left to GetData or a page method.
void TCustomReport::DataInit() {
  if (HasMainData) MainDataInit();
  else DetailDataInit();
}

void TCustomReport::GetData() {
  if (HasMainData) GetMainData();
  else GetDetailData();
}

// ---------------------------------------------------------------- main mode

void TCustomReport::MainDataInit() {
  TDataSet* ds = HasMainData ? MainData() : nullptr;
  if (!ds) return;
  // No cell is left marked as being edited, so ReGetData has none to reopen once it has come
  // through here.
  EditIndex = -1;
  // In main mode one record fills the whole form, so 12 records make 12 pages and CurPage moves in
  // step with the dataset's cursor.
  PageCount = ds->RecordCount();
  CurPage = 1;
  ds->First();
}

// Shows the record under the cursor without moving it, so the page methods position the dataset
// before they call this.
void TCustomReport::GetMainData() {
  for (int i = 0; i < UnitCount; ++i) DataToReportMain(i);
  SetCurPage();
  PrePaint();
}

void TCustomReport::DataToReportMain(int index) {
  TDataSet* ds = HasMainData ? MainData() : nullptr;
  if (!ds || index < 0 || index >= UnitCount) return;
  TBase_Frame* cell = Units[static_cast<size_t>(index)];
  // A cell without a field is not bound to the data and keeps its content from record to record.
  if (cell->Field.empty()) return;
  switch (cell->Att) {
    case TBase_Frame::attText:
    case TBase_Frame::attMemo:
      cell->InputText = cell->DisplayText = GetFieldString(ds, cell->Field);
      break;
    case TBase_Frame::attNumber:
    case TBase_Frame::attAmount: {
      const double x = GetFieldNumber(ds, cell->Field);
      cell->InputText = FormatDecimal(x, cell->Dot);
      cell->Number = x;
      // An amount cell gets InputText and Number but no DisplayText here; only a plain number is
      // put through the column's display format.
      if (cell->Att == TBase_Frame::attNumber) cell->DisplayText = NumberByFormat(x, cell->Format, cell->Dot);
      break;
    }
    case TBase_Frame::attDate:
      cell->Date = GetFieldDate(ds, cell->Field);
      cell->DisplayText = FormatDateStyle(cell->Date, 1);
      break;
    case TBase_Frame::attPicture:
      // Both the kind name and the actual type must match before the cell is treated as a bitmap;
      // another picture cell is left as it is.
      if (cell->UnitName == G("位图")) {
        if (auto* picture = dynamic_cast<TMBitmap*>(cell)) {
          picture->ReleaseImage();
          picture->LoadFromBlob(ds->FieldByName(cell->Field));
        }
      }
      break;
    default: break;
  }
}

void TCustomReport::MTopPage() {
  TDataSet* ds = HasMainData ? MainData() : nullptr;
  if (!ds) return;
  CurPage = 1;
  ds->First();
  GetMainData();
}

// Goes to the page before the current one; the final page is MBottomPage's.
void TCustomReport::MLastPage() {
  TDataSet* ds = HasMainData ? MainData() : nullptr;
  if (!ds) return;
  if (CurPage > 1) --CurPage;
  ds->Prior();
  GetMainData();
}

void TCustomReport::MNextPage() {
  TDataSet* ds = HasMainData ? MainData() : nullptr;
  if (!ds) return;
  if (CurPage < PageCount) ++CurPage;
  ds->Next();
  GetMainData();
}

void TCustomReport::MBottomPage() {
  TDataSet* ds = HasMainData ? MainData() : nullptr;
  if (!ds) return;
  CurPage = PageCount;
  ds->Last();
  GetMainData();
}

void TCustomReport::MGotoPage(int page) {
  TDataSet* ds = HasMainData ? MainData() : nullptr;
  if (!ds) return;
  CurPage = std::min(page, PageCount);
  ds->First();
  // Pages count from 1 and the cursor already stands on the first record, so page 5 moves on by 4.
  ds->MoveBy(CurPage - 1);
  GetMainData();
}

// ---------------------------------------------------------------- detail mode

void TCustomReport::DetailDataInitTotal(TMGrid* grid) {
  TDataSet* ds = HasDetailData ? DetailData() : nullptr;
  if (!grid || !ds) return;
  const int n = FittingColumns(*grid);
  // Cleared first because the loop below adds to Total; a second DataInit would otherwise double
  // the sums.
  for (int c = 0; c < n; ++c) grid->Columns[static_cast<size_t>(c)].Total = 0;
  for (ds->First(); !ds->Eof(); ds->Next())
    for (int c = 0; c < n; ++c) {
      GridItemContent& col = grid->Columns[static_cast<size_t>(c)];
      if (!col.Field.empty() && (col.Att == TBase_Frame::attNumber || col.Att == TBase_Frame::attAmount))
        col.Total += GetFieldNumber(ds, col.Field);
    }
}

void TCustomReport::DetailDataInit() {
  TMGrid* grid = MainGrid();
  TDataSet* ds = HasDetailData ? DetailData() : nullptr;
  if (!grid || !ds) return;
  DetailDataInitTotal(grid);
  SetOnTotal(grid);
  // RowsPerPage is at least 1, so a grid without visible rows cannot cause a division by zero.
  // With 20 rows, 45 records give 3 pages.
  PageCount = DivUp(ds->RecordCount(), RowsPerPage(*grid));
  CurPage = 1;
}

void TCustomReport::GetDetailData() {
  GetDetailDataPage(CurPage);
  PrePaint();
}

void TCustomReport::ClearGridCells(TMGrid* grid) {
  if (!grid) return;
  const int rows = PageRows(*grid), cols = FittingColumns(*grid);
  // Each cell is replaced as a whole, so number and date go along with the texts. Without this a
  // short last page would still show rows of the page before, since filling touches only rows that
  // have a record.
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) *grid->CellAt(c, r) = GridCellContent();
}

// Fills one grid row from the current record and leaves the cursor alone; DataToReportDetail does
// the stepping.
void TCustomReport::DataToReportDetail1(TMGrid* grid, int row) {
  TDataSet* ds = HasDetailData ? DetailData() : nullptr;
  if (!grid || !ds || row < 0 || row >= grid->RowCount) return;
  const int n = FittingColumns(*grid);
  for (int c = 0; c < n; ++c) {
    const GridItemContent& col = grid->Columns[static_cast<size_t>(c)];
    GridCellContent& cell = *grid->CellAt(c, row);
    if (!col.Field.empty()) {
      switch (col.Att) {
        case TBase_Frame::attText: {
          std::string text;
          // This pseudo field joins two real ones: name "Pen" and note "blue" give "Pen-blue", and
          // an empty note leaves "Pen" without the hyphen.
          if (col.Field == "^NAMENOTE") {
            text = GetFieldString(ds, "i_name");
            const std::string note = GetFieldString(ds, "i_note");
            if (!note.empty()) text += "-" + note;
          } else {
            text = GetFieldString(ds, col.Field);
          }
          cell.InputText = cell.DisplayText = text;
          // Called after both texts are stored, so a handler that writes to the cell is not
          // overwritten by this column's own fill.
          if (grid->HasColumnFormulaItem(c, "ONCELLCHANGE") && OnCellChange)
            OnCellChange(GridIndex, c, row, grid->GetColumnFormulaItem(c, "ONCELLCHANGE"), text);
          break;
        }
        case TBase_Frame::attNumber:
        case TBase_Frame::attAmount: {
          const double x = GetFieldNumber(ds, col.Field);
          cell.InputText = FormatDecimal(x, col.Dot);
          cell.Number = x;
          if (col.Att == TBase_Frame::attNumber) cell.DisplayText = NumberByFormat(x, col.Format, col.Dot);
          break;
        }
        case TBase_Frame::attDate:
          cell.Date = GetFieldDate(ds, col.Field);
          // GetFieldDate gives 0 for a missing, null or non-date field, and that is shown as
          // blank, not as the date numbered 0.
          cell.DisplayText = cell.Date == 0 ? std::string() : FormatDateStyle(cell.Date, 10);
          break;
        default: break;
      }
      continue;
    }
    // Reached only by columns without a field. The handler runs for a column of any kind, and
    // before the date items below, which may then overwrite what it put in a date cell.
    if (grid->HasColumnFormulaItem(c, "ONOUTGET") && OnOutGet)
      OnOutGet(GridIndex, c, row, grid->GetColumnFormulaItem(c, "ONOUTGET"));
    if (col.Att != TBase_Frame::attDate) continue;
    // The month, the day or the time of a date column of the record.
    static const char* const kItems[] = {"DATEMON", "DATEDAY", "DATETIME"};
    // The first item present wins: a column with both DATEMON and DATETIME shows the month and
    // never gets to the time. The item's value is the name of the field to read.
    for (int k = 0; k < 3; ++k) {
      if (!grid->HasColumnFormulaItem(c, kItems[k])) continue;
      cell.Date = GetFieldDate(ds, grid->GetColumnFormulaItem(c, kItems[k]));
      if (cell.Date == 0) cell.DisplayText.clear();
      else if (k == 0) cell.DisplayText = FormatDateStyle(cell.Date, 102);
      else if (k == 1) cell.DisplayText = FormatDateStyle(cell.Date, 103);
      else cell.DisplayText = TimeToStr(cell.Date);
      break;
    }
  }
}

void TCustomReport::DataToReportDetail(TMGrid* grid) {
  TDataSet* ds = HasDetailData ? DetailData() : nullptr;
  if (!grid || !ds) return;
  int row = 0;
  while (!ds->Eof() && row < grid->RowCount) {
    DataToReportDetail1(grid, row);
    ds->Next();
    ++row;
    // Tested after a row is filled, so a grid with VisibleRows 0 still takes one record, in line
    // with the minimum of 1 in RowsPerPage.
    if (row >= grid->VisibleRows) break;
  }
  // The number of rows filled, not of rows visible: the third page of 45 records at 20 rows has 5.
  grid->UsedRows = row;
}

void TCustomReport::GetDetailDataPage(int page) {
  TMGrid* grid = MainGrid();
  TDataSet* ds = HasDetailData ? DetailData() : nullptr;
  if (!grid || !ds) return;
  const int n = std::min(page, PageCount);
  // Zero-based: page 3 at 20 rows starts at record 40. With no records n is 0 and the product -20,
  // which is held at 0.
  FirstDetailRecord = std::max(0, RowsPerPage(*grid) * (n - 1));
  // The cursor may be anywhere, for instance at the end after the totals, so the move is counted
  // from the first record. It must come before the fill, which reads on from the cursor.
  ds->First();
  ds->MoveBy(FirstDetailRecord);
  ClearGridCells(grid);
  DataToReportDetail(grid);
  SetCurPage();
}

void TCustomReport::DTopPage() {
  CurPage = 1;
  GetDetailData();
}

void TCustomReport::DLastPage() {
  if (CurPage > 1) --CurPage;
  GetDetailData();
}

void TCustomReport::DNextPage() {
  if (CurPage < PageCount) ++CurPage;
  GetDetailData();
}

void TCustomReport::DBottomPage() {
  CurPage = PageCount;
  GetDetailData();
}

void TCustomReport::DGotoPage(int page) {
  CurPage = page;
  GetDetailData();
}

namespace {

// The detail rows shown again from FirstDetailRecord, CurPage being the
// number of whole pages before the first row shown (at least 1).
void ShowFromFirstRecord(TCustomReport& view, TMGrid& grid, TDataSet& ds) {
  // With 20 rows, a first record of 45 gives page 2 and one of 15 gives 0, raised to 1.
  view.CurPage = std::min(std::max(view.FirstDetailRecord / RowsPerPage(grid), 1), view.PageCount);
  // DetailDataDown at the top of the list arrives here with -1; it is brought back to 0 before the
  // dataset is moved by it.
  view.FirstDetailRecord = std::max(view.FirstDetailRecord, 0);
  ds.First();
  ds.MoveBy(view.FirstDetailRecord);
  view.ClearGridCells(&grid);
  view.DataToReportDetail(&grid);
  view.SetCurPage();
  view.PrePaint();
}

}  // namespace

// Moves the list down by one row: the rows shown start one record earlier. The next detail page
// call works out FirstDetailRecord from CurPage again, so this one-record offset does not outlast
// it.
void TCustomReport::DetailDataDown() {
  TMGrid* grid = MainGrid();
  TDataSet* ds = HasDetailData ? DetailData() : nullptr;
  if (!grid || !ds) return;
  --FirstDetailRecord;
  ShowFromFirstRecord(*this, *grid, *ds);
}

// The counterpart of DetailDataDown: the rows shown start one record later.
void TCustomReport::DetailDataUp() {
  TMGrid* grid = MainGrid();
  TDataSet* ds = HasDetailData ? DetailData() : nullptr;
  if (!grid || !ds) return;
  FirstDetailRecord = std::min(FirstDetailRecord + 1, ds->RecordCount());
  ShowFromFirstRecord(*this, *grid, *ds);
}

// ---------------------------------------------------------------- pages of either mode

void TCustomReport::TopPage() {
  // The editor is closed before the cells are refilled; closed afterwards, it would be dealing
  // with a cell that already holds another record. The other page methods keep the same order.
  EditExit();
  if (HasMainData) MTopPage();
  else DTopPage();
}

void TCustomReport::BottomPage() {
  EditExit();
  if (HasMainData) MBottomPage();
  else DBottomPage();
}

void TCustomReport::LastPage() {
  EditExit();
  if (HasMainData) MLastPage();
  else DLastPage();
}

void TCustomReport::NextPage() {
  EditExit();
  if (HasMainData) MNextPage();
  else DNextPage();
}

void TCustomReport::GotoPage(int page) {
  EditExit();
  if (HasMainData) MGotoPage(page);
  else DGotoPage(page);
}

bool TCustomReport::SetCurPage() { return TellPageInfo(); }

int TCustomReport::GetPages() { return PageCount; }

// Worked out from the grid's SavedRow, not from CurPage, so the two may differ: SavedRow 25 at 20
// rows gives 2, and 0 or less gives 0.
int TCustomReport::GetCurPage() {
  TMGrid* grid = MainGrid();
  if (!grid || !HasDetailData) return 0;
  return DivUp(std::max(grid->SavedRow, 0), RowsPerPage(*grid));
}

void TCustomReport::ReGetData() {
  // The page shown before the reload is shown again (the grid's remembered
  // editing row is a row of the page, not of the whole list).
  const int page = std::max(CurPage, 1);
  EditExit();
  DataInit();
  GotoPage(page);
  // In detail mode DataInit leaves EditIndex alone, so a cell that is still the current one is
  // opened again, now over the reloaded data.
  if (EditIndex != -1) SetEdit(EditIndex);
}

// Ends on the final page instead of the page shown before, and reopens no cell.
void TCustomReport::ReGetData_Bottom() {
  EditExit();
  DataInit();
  BottomPage();
}

// ---------------------------------------------------------------- field access

std::string TCustomReport::GetFieldString(TDataSet* dataset, const std::string& field) {
  const TField* f = dataset ? dataset->FindField(field) : nullptr;
  if (!f || f->IsNull()) return {};
  // Numbers and dates are not converted: such a field reads as empty, just like a missing or null
  // one.
  return f->DataType == ftString || f->DataType == ftMemo ? f->AsString() : std::string();
}

double TCustomReport::GetFieldNumber(TDataSet* dataset, const std::string& field) {
  const TField* f = dataset ? dataset->FindField(field) : nullptr;
  if (!f || f->IsNull()) return 0;
  // A text field holding "12" reads as 0, and the caller cannot tell that from a stored zero.
  return IsNumericType(f->DataType) ? f->AsFloat() : 0;
}

TDateTime TCustomReport::GetFieldDate(TDataSet* dataset, const std::string& field) {
  const TField* f = dataset ? dataset->FindField(field) : nullptr;
  if (!f || f->IsNull()) return 0;
  return f->DataType == ftDate || f->DataType == ftDateTime ? f->AsDateTime() : 0;
}

void TCustomReport::SetDataSetString(TDataSet* dataset, const std::string& field, const std::string& text) {
  TField* f = dataset ? dataset->FindField(field) : nullptr;
  if (!f) return;
  // The field is looked up before this, so an unknown name leaves the record untouched. The
  // dataset must be in edit state before the value is set, and Post then stores it.
  dataset->Edit();
  if (f->DataType == ftString) f->SetAsString(text);
  else if (IsNumericType(f->DataType)) f->SetAsFloat(ReadLeadingNumber(text));
  dataset->Post();
}

void TCustomReport::SetDataSetNumber(TDataSet* dataset, const std::string& field, double value) {
  TField* f = dataset ? dataset->FindField(field) : nullptr;
  if (!f) return;
  dataset->Edit();
  // A field that is not numeric keeps its value, yet the record is still posted.
  if (IsNumericType(f->DataType)) f->SetAsFloat(value);
  dataset->Post();
}

void TCustomReport::SetDataSetDate(TDataSet* dataset, const std::string& field, TDateTime value) {
  TField* f = dataset ? dataset->FindField(field) : nullptr;
  if (!f) return;
  dataset->Edit();
  if (f->DataType == ftDate || f->DataType == ftDateTime) f->SetAsDateTime(value);
  dataset->Post();
}

// Fills the cells from the current main record like DataToReportMain, but through the cells' own
// setters instead of their members. It skips pictures and neither moves the cursor nor repaints.
void TCustomReport::QryToTableMain() {
  TDataSet* ds = HasMainData ? MainData() : nullptr;
  if (!ds) return;
  for (int i = 0; i < UnitCount; ++i) {
    TBase_Frame* cell = Units[static_cast<size_t>(i)];
    if (cell->Field.empty()) continue;
    switch (cell->Att) {
      case TBase_Frame::attText: cell->SetInputText(GetFieldString(ds, cell->Field)); break;
      case TBase_Frame::attNumber:
      case TBase_Frame::attAmount: cell->SetNumber(GetFieldNumber(ds, cell->Field)); break;
      case TBase_Frame::attDate: cell->SetDate(GetFieldDate(ds, cell->Field)); break;
      default: break;
    }
  }
}

}  // namespace quillo
