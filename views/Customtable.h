// TCustomTable: the bill (voucher) data-entry view. One page of cells read
// from a template (views/Viewbase.h); the user types into editable cells
// through in-place editors, and the bill is loaded from and saved to a main
// and a detail database table. A host form creates the view, loads a
// template (OpenFile, OpenOLEField ...) and drives it through the operations
// below; the view hands the scripts of its cells to the host through its
// events.
//
// Starts 120 x 80 px. Owned child controls: KeySink (zero-size key sink for
// the arrow keys), CellButton, GridEditor, TextEditor (visible at width 0
// while idle), CheckEditor, MemoEditor, DateEditor, ScrollBar (12 px, beside
// the main grid after a template is read).
#pragma once

#include <array>
#include <memory>
#include <string>

#include "label/design/Bar.h"
#include "platform/data/dataset.h"
#include "views/Viewbase.h"

namespace quillo {

class TCustomTable : public TViewBase {
 public:
  explicit TCustomTable(TCustomControl* owner = nullptr);
  ~TCustomTable() override;

  // ---- events
  TCellEvent OnBnClick;         // the "?" button of a cell was pressed
  TCellTextEvent OnCellChange;  // a cell value changed
  TCellTextEvent OnSave;        // a detail row was written or a bill deleted
  TCellTextEvent OnTotal;       // a cell took a grid column total
  TCellEvent OnInit;            // a text cell with an ONINIT item was read (index, 0, 0, item)
  TCellEvent OnGridEnter;       // editing entered the main grid

  // ---- owned child controls (besides those of TViewBase)
  TBar* KeySink = nullptr;
  TCheckBox* CheckEditor = nullptr;
  TMemo* MemoEditor = nullptr;
  TScrollBar* ScrollBar = nullptr;
  int ScrollLeft = 0;  // x where ScrollBar was placed

  // Statement runner of the bill tables (owned, closed).
  std::unique_ptr<TQuery> Query;

  // ---- template and cells
  void Read(TStream* stream) override;
  void Paint() override;
  void PrePaint() override;
  // A press opens the editor of the first editable cell under it; the
  // published mouse events are never raised.
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;

  // ---- templates from database columns
  bool OpenOLEFieldBase(TDataSet* dataset, const std::string& keyColumn, const std::string& value,
                        const std::string& templateColumn);
  bool OpenOLEField(TDataSet* dataset, const std::string& name);    // "name" / "note"
  bool OpenOLEField_1(TDataSet* dataset, const std::string& name);  // "i_name" / "i_note"
  void OpenOLEField(TQuery* query, const std::string& table, const std::string& name);

  // ---- pages
  // 1 without a main grid; else PageCount := the grid's page count.
  int GetPages() override;
  // PageCount and CurPage from the grid, told to the cells; true when a
  // cell's values changed. False without a main grid.
  bool SetCurPage();
  void GotoPage(int page) override;

  // ---- host interface
  // Alias-to-field map of the join loader.
  static constexpr int MaxAFPairs = 30;
  std::array<std::string, MaxAFPairs> A_F_Alias;
  std::array<std::string, MaxAFPairs> A_F_Field;
  int A_F_Count = 0;
  int DetailItemCount = 0;  // ITEM blocks of the last GetDetailList

  void SetText(int index, int column, int row, const std::string& text);
  void SetInputText(int index, const std::string& text);
  void SetDate(int index, TDateTime date);
  void SetItemEditStatus(int index, bool allow);
  void SetItemFormula(int index, const std::string& formula);
  std::string GetCurUnitInputText();

  std::string GetMainAliasInputText(const std::string& alias);
  void SetAliasAllText(const std::string& alias, const std::string& text);
  double GetAliasValue_Num(const std::string& alias);
  TDateTime GetAliasValue_Date(const std::string& alias);
  std::string GetFieldInputText(const std::string& field);

  void SetGridColText_Date(int index, int row, const std::string& alias, const std::string& text,
                           TDateTime date);
  void SetGridNoopColNumber(int index, int row, const std::string& alias, double number);
  void SetGridColNumber(int index, int row, const std::string& alias, double number);
  double GetGridNumber(int row, const std::string& alias);
  std::string GetGridText(int row, const std::string& alias);
  std::string GetGridFieldInputText(const std::string& field);
  std::string GetGridFieldInputText(int row, const std::string& field);
  void SetGridFieldValue_Number(const std::string& field, double number);
  int GetGridMaxRow();
  void MainTableFocus();

  void SetEditText(const std::string& text);
  double GetCurEdit_Number();

  // Review mark of the stored bill (i_chk) by name; false when the statement
  // reports no row count.
  bool SetCheckMan(const std::string& name);
  bool ClearCheckMan();

  void A_F_Clear();
  void A_F_Add(const std::string& alias, const std::string& field);
  void A_F_Default();
  std::string Get_A_F_Field(const std::string& alias);

  // =====================================================================
  // Data binding and bills
  // (bill tables: loading, saving, deleting; bill text export)
  // =====================================================================
  std::string CurBillNo;      // the bill shown; "" after a template load
  // A bill is a main record (i_btype, i_bno) and detail rows (i_btype, i_bno,
  // i_sno) in two tables; cells bind to main columns by Field, "DD_" cells
  // and the main grid's columns to detail columns. Every value is bound as a
  // parameter; table and column names are quoted identifiers. (Reading:
  // Tablebill.cpp; checks, saving, deleting, new bills: Tablebillsave.cpp.)
  std::string BillType;         // i_btype of every statement
  std::string MainTableName;
  std::string DetailTableName;
  std::string JoinTableName;    // lookup table of the joined detail load; "" = plain load
  std::string JoinField;        // column matching detail rows and lookup records
  std::string CheckMan;         // i_chk of the last loaded bill, trimmed
  std::string MakeMan;          // i_op of the last loaded bill, trimmed
  bool Posted = false;          // the last loaded bill has i_rec "1"
  bool InsertedNew = false;     // the last InsertIntoTable inserted a new bill
  bool AllowOverwrite = true;   // InsertIntoTable may offer to overwrite a stored bill
  bool CheckNumRows = false;    // valid rows: false by INVALID items, true by I_NUM
  int MainRowsDeleted = 0;
  int DetailRowsDeleted = 0;

  // Raises EDatabaseError (and changes nothing) while Query is open.
  void SetDatabase(const std::string& billType, const std::string& databaseName, const std::string& mainTable,
                   const std::string& detailTable);
  void ChangeDatabase(const std::string& databaseName);
  void SelectMainTable(const std::string& billNo);
  void SelectDetailTable(const std::string& billNo);
  void SelectDetailTableJoin(const std::string& billNo);
  void SelectDetailTableOrderNo(const std::string& billNo, const std::string& column);
  void GetMakeChk();
  void ClearDetailTable();
  void GetFrom(const std::string& billNo);
  void GetFromOrderNo(const std::string& column);
  // Typed reads of a column of Query's current record ("", 0 or the zero
  // date for other types, NULL and missing columns); texts are trimmed.
  std::string GetFieldString(const std::string& field);
  double GetFieldNumber(const std::string& field);
  TDateTime GetFieldDate(const std::string& field);
  void QryToTableMain();
  void QryToTableDetailB();
  void QryToTableDetail();
  void QryToTableDetail1(TMGrid* grid, int row);
  void QryToTableDetailJoin();
  void QryToTableDetail1Join(TMGrid* grid, int row);

  // Saving and deleting (messages in "提示" boxes; database errors pass on).
  bool InsertIntoTable();
  bool InsertIntoTable1();
  bool KeyExistsInMainTable(const std::string& billNo);
  bool MainTableInvalid();
  std::string MainTableInvalidMsg();
  bool DetailTableInvalid();
  bool InvalidRowCheck(TMGrid* grid, int row);  // true: the row is not valid
  bool InsertIntoMainTable();
  bool InsertIntoDetailTable(const std::string& billNo);
  bool InsertIntoDetailTable1(TMGrid* grid, const std::string& billNo, int row, int sno);
  bool InsertIntoDetailTable2(const std::string& billNo);
  // The changed parts as one transaction: all written, or nothing.
  bool UpdateTable(const std::string& oldNo, const std::string& newNo);
  // Main record, detail delete and detail rows of a new bill as one transaction.
  bool InsertWholeBill(const std::string& billNo);
  bool UpdateMainTable(const std::string& oldNo, const std::string& newNo);
  bool UpdateDetailTable(const std::string& oldNo, const std::string& newNo);
  // Deletes main record and detail rows as one transaction; on failure
  // nothing is removed and "操作未获成功，建议重试一次!" is shown.
  bool DeleteCurTable();
  bool DeleteFromMainTable(const std::string& billNo);
  bool DeleteFromDetailTable(const std::string& billNo);
  void DetailDeleteCheck();
  void DetailDeleteCheck1(TMGrid* grid, int row);
  std::string GetFieldValue_String(const std::string& field);
  void NewMainTable();
  void NewTable();
  void NewTableB();
  void NewTableContent();
  void SetMainTableValue_String(const std::string& alias, const std::string& text);
  void SetMainTableValue_Date(const std::string& alias, TDateTime date);
  void SetMainTableValue_Number(const std::string& alias, double number);
  void SetMainTableValue_InputString(const std::string& alias, const std::string& text);

  // Bill text export: CR LF lines, built from the cells on demand. (Billexport.cpp)
  std::string GetList();
  std::string GetMainList();
  std::string GetDetailList();
  std::string GetDetailList1(TMGrid* grid, int row, int number);
  std::string GetDetailText();
  std::string GetDetailText1(TMGrid* grid, int row, int number);
  std::string GetDetailTitle(TMGrid* grid);
  std::string GetGridNoString();

  // =====================================================================
  // In-place editing
  // (editing, number and money-line editors, keys and scroll bar)
  // =====================================================================
  // Builds TextEditor and GridEditor and hooks the editing events of the
  // owned controls; the constructor calls it after the other controls exist.
  void CreateEditors();
  // Deletes TextEditor and GridEditor; the destructor calls it.
  void DeleteEditors();
  // Commits the open editor and opens the editor of the cell (its kind's:
  // text/number, date, check mark, memo or amount); -1 does nothing.
  void SetEdit(int index);
  // Commits the open editor through the cell's setters and closes it;
  // EditIndex stays. A changed value extends the grid's used rows, refreshes
  // the totals and repaints; the text editor also raises OnCellChange.
  void EditExit();
  // Every cell with an ONTOTAL item takes that grid column's total (OnTotal).
  void SetOnTotal();
  // Key filter: arrows, Insert, Delete and C, V, X (also 99, 118, 120) stop
  // here; other keys raise OnKeyDown. OnKeyUp is never raised.
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void KeyUp(uint16_t& key, TShiftState shift) override;

  TDateTime EditStartDate = 0;  // the date DateEditor showed when it was opened
  // TextEditor is open while it is wider than 0.
  bool TextEditorOpen() const;
  // After a commit in the main grid: the row counts as used, pages renumbered.
  void Calc_MainTable_MaxRow();
  // The "?" button: OnBnClick with the edited cell's BUTTON item.
  void BtnClick();
  // Ctrl+F1 in TextEditor presses the "?" button.
  void DEditKeyDown(uint16_t& key, TShiftState shift);
  // Navigation: commit, find the next cell in tab order (through the main
  // grid first), reopen.
  void MoveToNextUnit();
  int NextTabOrder(int index);
  void CellMove(int key);
  void DEditFocusMove();
  void DEditCellMove();
  void GEditFocusMove();
  void GEditCellMove();
  void DEditKeyPress(char& key);  // Enter becomes 0
  void BarKeyDown(uint16_t& key, TShiftState shift);
  void BarKeyUp(uint16_t& key, TShiftState shift);
  // The scroll bar moved: commit, scroll the main grid, repaint.
  void SBarChange();
  // Sets ScrollBar's position; SBarChange runs when it changed.
  void SetScrollPosition(int position);

 protected:
  void UnitCreated(int index, const std::string& kindName) override;
  void AfterTemplateLoad() override;
  void IdleEditors() override;

 private:
  void PlaceScrollBar();
};

}  // namespace quillo
