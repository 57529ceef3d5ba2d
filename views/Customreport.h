// TCustomReport: the report view. The same cells and template as the bill
// view (views/Viewbase.h, with the four Layout keys), filled from a main
// dataset (one record a page) and a detail dataset (the main grid's rows, a
// page of rows at a time); the user corrects values in place and they are
// written back to the datasets; pages, whole detail lists, label sheets and
// bills are printed.
//
// Starts 320 x 280 px. Owned child controls: CellButton, GridEditor,
// TextEditor, DateEditor. No key sink, scroll bar, query, check or memo editor.
#pragma once

#include <string>

#include "platform/data/dataset.h"
#include "views/Viewbase.h"

namespace quillo {

class TCustomReport : public TViewBase {
 public:
  explicit TCustomReport(TCustomControl* owner = nullptr);
  ~TCustomReport() override;

  // ---- events
  TCellEvent OnBnClick;          // the "?" button was pressed; msg: the BUTTON item
  TCellEvent OnOutGet;           // a grid column without a database column asks for its value
  TCellTextEvent OnCellChange;   // a grid value was filled or a cell value edited
  TCellTextEvent OnVDblClick;    // an in-place editor was double-clicked

  // ---- data
  bool HasMainData = false;
  bool HasDetailData = false;
  TDataSource MainSource;    // one record a page
  TDataSource DetailSource;  // the grid's rows
  int FirstDetailRecord = 0;  // detail record shown in the grid's first row

  // ---- label sheets (template keys)
  int LayoutCols = 1;
  int LayoutRows = 1;
  double LayoutLeft = 0;  // centimetres
  double LayoutTop = 0;   // centimetres

  // ---- template and cells
  // GridIndex := -1, the template loop, system values, printer page, grid look.
  void Read(TStream* stream) override;
  // A press opens the editor of the first report cell under it that allows editing.
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;  // nothing
  void KeyUp(uint16_t& key, TShiftState shift) override;    // nothing

  // ---- templates from database columns (no result when nothing is found)
  bool hasName(TDataSet* dataset, const std::string& keyColumn, const std::string& value) {
    return TViewBase::hasName(dataset, keyColumn, value);
  }
  void OpenOLEFieldBase(TDataSet* dataset, const std::string& keyColumn, const std::string& value,
                        const std::string& templateColumn);
  void OpenOLEField(TDataSet* dataset, const std::string& name);    // "name" / "note"
  void OpenOLEField_1(TDataSet* dataset, const std::string& name);  // "i_name" / "i_note"
  void OpenOLEField(TQuery* query, const std::string& table, const std::string& name);

  // ---- printing beyond pages
  // The grid grown to the detail record count: its unused height (negative
  // when the records need more rows than it shows).
  int Small_UpHeight();
  void DrawPageUp_Small(TCanvas* canvas, int dpiX, int dpiY, bool colors);
  // The whole detail list on one sheet sized to it / on the present paper.
  void PrintSmall(bool colors);
  void PrintB(bool colors);
  // The whole detail list drawn into the view itself.
  void PvwSmall(bool colors);
  // trunc(cm / 2.56 * 96).
  static int CMToInt(double centimetres);
  // Label index of a run 0..last; the job begins at 0 and ends at last.
  void PrintTag(int index, int lastIndex, bool colors);
  void DrawTagBase(TCanvas* canvas, int x, int y, int dpiX, int dpiY, bool colors);
  // Paper of the page size (96-dpi pixels) plus 10 mm each way.
  void DefPaperSize(int width, int height);
  void DefPaperSize1(int width, int height);
  // The text cells once at (x, y), without colours, for a pre-printed form.
  void PrintBill(int x, int y);
  void SetMinFontSize(int size);

  // ---- host interface
  void SetAliasText(const std::string& alias, const std::string& text);
  void SetAliasNum(const std::string& alias, double number);
  void SetAliasBigMoney(const std::string& alias, double amount);
  void GridSetFieldValue(const std::string& field, const std::string& value);
  void GridSetFieldValue(int row, const std::string& field, const std::string& value);
  std::string GridGetFieldString(const std::string& field);
  double GridGetFieldNumber(const std::string& field);
  std::string GetFieldName(int index, int column);

  // The datasets of the two sources (nullptr without one).
  TDataSet* MainData() const { return MainSource.DataSet; }
  TDataSet* DetailData() const { return DetailSource.DataSet; }

  // =====================================================================
  // Data binding and bills
  // (data binding and paging, dataset field access, export)
  // =====================================================================
  // Main mode (HasMainData): a page is one main record shown in the bound
  // cells. Detail mode: a page is VisibleRows detail records in the main
  // grid's rows. The view only moves the datasets' cursors. (Reportdata.cpp)
  void SetMainData(TDataSet* dataset);
  void SetDetailData(TDataSet* dataset);
  void ClearAllData();
  void DataInit();
  void GetData();
  void MainDataInit();
  void GetMainData();
  void DataToReportMain(int index);
  void MTopPage();
  void MLastPage();
  void MNextPage();
  void MBottomPage();
  void MGotoPage(int page);
  void DetailDataInit();
  void DetailDataInitTotal(TMGrid* grid);
  void GetDetailData();
  void GetDetailDataPage(int page);
  void DTopPage();
  void DLastPage();
  void DNextPage();
  void DBottomPage();
  void DGotoPage(int page);
  void DataToReportDetail(TMGrid* grid);
  void DataToReportDetail1(TMGrid* grid, int row);
  void ClearGridCells(TMGrid* grid);
  void DetailDataDown();
  void DetailDataUp();
  // Close the editor, then the main or detail operation of the mode.
  void TopPage();
  void BottomPage();
  void LastPage();
  void NextPage();
  void GotoPage(int page) override;
  int GetPages() override;  // PageCount
  bool SetCurPage();
  int GetCurPage();
  void ReGetData();
  void ReGetData_Bottom();

  // Typed reads of a field of the current record ("" / 0 / the zero date for
  // other types, NULL and missing fields; texts untrimmed) and typed writes
  // (Edit, write as the type allows, Post; nothing for a missing field).
  std::string GetFieldString(TDataSet* dataset, const std::string& field);
  double GetFieldNumber(TDataSet* dataset, const std::string& field);
  TDateTime GetFieldDate(TDataSet* dataset, const std::string& field);
  void SetDataSetString(TDataSet* dataset, const std::string& field, const std::string& text);
  void SetDataSetNumber(TDataSet* dataset, const std::string& field, double value);
  void SetDataSetDate(TDataSet* dataset, const std::string& field, TDateTime value);
  void QryToTableMain();

  // Export of every detail record in the shape of the main grid's columns:
  // into a table (batch copy) or into an .xlsx workbook. (Reportexport.cpp;
  // TBatchMove: views/Batchmove.h, TProgressBar: views/Progressbar.h)
  void CreateTable(TTable* table, const std::string& tableName);
  bool blFieldExists(TDataSet* dataSet, const std::string& name);
  bool blMapsExists(class TBatchMove* move, const std::string& line);
  void GetMapString(class TBatchMove* move);
  void OutPutTable(TTable* table, const std::string& tableName, class TBatchMove* move);
  static std::string AliasShort(const std::string& alias);
  // Writes the workbook to ExcelFileName (GBK path; "" = a new file in the
  // user's documents folder, NewWorkbookFileName) and opens it with the
  // desktop's spreadsheet program (SpreadsheetOpener, platform/ui/desktop.h); when
  // that fails a message tells where the file is. The table argument is not used.
  void OutPutExcel(TTable* table, const std::string& title, class TProgressBar* progress);
  std::string ExcelFileName;
  std::string LastExcelFile;  // the file the last OutPutExcel wrote

  // =====================================================================
  // In-place editing
  // (editing, number and money-line editors, keys)
  // =====================================================================
  // Builds TextEditor and GridEditor and hooks the editing events of the
  // owned controls; the constructor calls it after the other controls exist.
  void CreateEditors();
  // Deletes TextEditor and GridEditor; the destructor calls it.
  void DeleteEditors();
  // Commits the open editor and opens the editor of the cell; for the main
  // grid the detail dataset goes to the record of the edited row. -1 does
  // nothing.
  void SetEdit(int index);
  // Commits the open editor through the cell's setters, writes a changed
  // value on into the bound field of the main or detail dataset, closes it.
  void EditExit();
  // Every cell with an ONTOTAL item takes that column's total of the grid.
  void SetOnTotal(TMGrid* grid);
  bool TextEditorOpen() const;
  // The "?" button: OnBnClick with the edited cell's BUTTON item.
  void BtnClick();
  // A committed text or date into the dataset field of the edited cell
  // (column: the grid column, -1 for a single cell).
  void DataSetString(int column, const std::string& text);
  void DataSetDate(int column, TDateTime date);
  // The row's computed (DATA) columns into the detail dataset, then totals.
  void SetGridCalcData(TMGrid* grid, int row);
  // Double-click on an editor: OnVDblClick(GridIndex, FirstDetailRecord).
  void DEditDblClick();
  void GEditDblClick();
  void DDateDblClick();
  // Navigation: commit, find the next cell in tab order (through the main
  // grid's page first), reopen; Page Up / Page Down turn the detail page.
  void MoveToNextUnit();
  int NextTabOrder(int index);
  void CellMove(int key);
  void DEditFocusMove();
  void DEditCellMove();
  void GEditFocusMove();
  void GEditCellMove();

 protected:
  bool SetPageKey(const std::string& name, const std::string& value) override;
};

}  // namespace quillo
