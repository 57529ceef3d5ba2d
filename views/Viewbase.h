// TViewBase: what the bill view (TCustomTable) and the report view
// (TCustomReport) share. A view is a custom control showing one page made of
// cells (cells/Base_frame.h), read from a template of Name=Value lines and
// painted into an off-screen page bitmap inside a one-pixel black frame.
//
// Template text: page keys and cell records in any order. "UnitName=<kind>"
// opens a cell, which reads its own lines up to "UnitEnd"; "End" (or the end
// of the stream) ends the template; unknown names are skipped. Page keys:
// PageSize (read, unused), PageOrientation, PageLength, PageWidth (tenths of a
// millimetre, kept when > 0), PaperWidth, PaperHeight (control size in pixels,
// when > 0, at most kMaxPaperExtent), GridAutoEnd, BottomAutoUp ("True" exactly sets them, anything
// else clears them); the report adds LayoutCols, LayoutRows, LayoutLeft,
// LayoutTop. Names compare exactly.
//
// Cells are made by kind name on the canvas of PageBitmap, kept in Units (at
// most 1000, template order, owned) and reached only through TBase_Frame and,
// for the main grid (the last "栅格" of a template), TMGrid. Later cells paint
// over earlier ones. Geometry is in 96-dpi design pixels; printing scales by
// dpi / 96 in the cells.
//
// The views hand the scripts stored in cells (ONINIT, ONCELLCHANGE, BUTTON ...)
// to the host through their events as plain texts.
//
// Work split over files: Viewbase.cpp (template, cells, painting), Template.cpp
// (templates from database columns), Viewsys.cpp (system data), Viewprint.cpp
// (pages and printing; the report's sheets in Viewprintsheet.cpp), Viewhost.cpp
// (shared host operations; the views' own in Tablehost.cpp, Reporthost.cpp).
// The printer's paper: DevicePaper, applied to a Qt printer as its paper size. The in-place
// editors TDigitEdit and TGridNumEdit (views/Digitedit.h) are built by each
// view's CreateEditors; the other child controls are views/Stdctrls.h's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cells/Base_frame.h"
#include "common/ownedtable.h"
#include "platform/draw/canvas.h"
#include "platform/ui/control.h"
#include "platform/data/dataset.h"
#include "platform/base/stream.h"
#include "views/Stdctrls.h"

namespace quillo {

class TMGrid;
class TDigitEdit;    // views/Digitedit.h: text and number editor
class TGridNumEdit;  // views/Digitedit.h: money-line editor of amount cells

// The events of both views; no sender. x is a cell index, y a grid column and
// z a grid row where an event concerns the main grid. Texts are GBK.
using TCellEvent = std::function<void(int x, int y, int z, const std::string& msg)>;
using TCellTextEvent =
    std::function<void(int x, int y, int z, const std::string& msg, const std::string& text)>;

// A link to a dataset owned by the host (nullptr: none).
struct TDataSource {
  TDataSet* DataSet = nullptr;
};

// The paper the views asked the printer for: the device-mode fields they
// write (mask 0x0002 paper size, 0x0004 length, 0x0008 width; orientation's
// 0x0001 is never set, so the orientation value is carried but not applied).
// Lengths in tenths of a millimetre; paper size 256 is a user-defined size.
struct TDevicePaper {
  unsigned Fields = 0;
  int PaperSize = 0;
  int Orientation = 0;
  int PaperLength = 0;
  int PaperWidth = 0;
};

class TViewBase : public TCustomControl {
 public:
  // The cells by template index, each owned by the view.
  using TCellTable = TOwnedTable<TBase_Frame, 1000>;
  static constexpr int MaxUnits = TCellTable::Capacity;

  ~TViewBase() override;

  // ---- page keys of the template
  int16_t PageOrientation = 0;
  int16_t PageLength = 0;  // tenths of a millimetre
  int16_t PageWidth = 0;   // tenths of a millimetre

  // ---- the page and its cells
  TBitmap PageBitmap;  // cells paint here
  TCellTable Units;  // template order
  int UnitCount = 0;
  int GridIndex = -1;  // the main grid's index in Units, -1 for none
  int EditIndex = -1;  // the cell edited now or last, -1 for none

  // ---- system values "单位", "操作员", "期间" (GBK)
  std::string SysCompany;
  std::string SysOperator;
  std::string SysPeriod;

  bool GridAutoEnd = true;
  bool BottomAutoUp = true;
  int CurPage = 1;
  int PageCount = 0;  // the report starts at 1
  bool CanEdit = true;  // the host allows editing; the view never changes it

  // The paper last written by SetPrintPage or DefPaperSize1 (see TDevicePaper);
  // on a Qt printer it is also applied as the paper size of the next job.
  TDevicePaper DevicePaper;

  // ---- child controls both views own (created by the views' constructors)
  TButton* CellButton = nullptr;          // "?" beside a cell with a BUTTON item
  TGridNumEdit* GridEditor = nullptr;     // money-line editor (CreateEditors)
  TDigitEdit* TextEditor = nullptr;       // text and number editor (CreateEditors)
  TDateTimePicker* DateEditor = nullptr;  // date editor

  // The main grid, or nullptr.
  TMGrid* MainGrid() const;

  // ---- template and cells
  // Loads a template file (GBK name): the file's error propagates and the view
  // is unchanged when it cannot be read, is no regular file or is larger than
  // kMaxTemplateFile (TNotReadableFile); otherwise the cells are replaced.
  void OpenFile(const std::string& fileName);
  // A template may name any paper size; the control, its window image and its
  // page bitmap stay within this many pixels (over a metre) each way.
  static constexpr int kMaxPaperExtent = kMaxImageBand;
  // Largest template file read: its cell pictures at their bound fit in it.
  static constexpr int64_t kMaxTemplateFile = 1LL << 30;
  // Reads template lines from the stream's position, adding to the cells.
  virtual void Read(TStream* stream) = 0;
  // Applies one template line; "UnitName" creates the cell.
  virtual void SetNameValue(TStream* stream, const std::string& name, const std::string& value);
  // Creates one cell of the kind (ignored for an unknown kind or past 1000
  // cells) and lets it read its lines.
  virtual void SetUnit(TStream* stream, const std::string& kindName);
  // Deletes every cell; UnitCount 0, GridIndex -1, and the editors go idle
  // without committing (EditIndex -1), so nothing reaches a deleted cell.
  void DeleteAllUnit();
  // Frame and page bitmap on the control; does not repaint the cells.
  void Paint() override;
  // Every cell into PageBitmap, then Paint.
  virtual void PrePaint();
  // PageBitmap white with a transparent text background.
  void ClearPaper();
  // PageBitmap := control size less the frame, then PrePaint.
  void ReSize();

  // ---- templates from database columns (Template.cpp)
  // Locates the record whose key column holds the value (case-insensitive,
  // whole value); the cursor stays put when none does. A missing column
  // raises EDatabaseError.
  bool hasName(TDataSet* dataset, const std::string& keyColumn, const std::string& value);

  // ---- system data (Viewsys.cpp)
  void PutSysData(const std::string& name, const std::string& value);
  void SetSysData(const std::string& name, const std::string& value);
  void RePutSysData();

  // ---- pages, preview and printing (Viewprint.cpp)
  virtual int GetPages() = 0;
  // Moves to page n for drawing (table: the grid's print page; report: fills page n).
  virtual void GotoPage(int page) = 0;
  // Grid AutoEnd := GridAutoEnd; every cell's PrintOffsetY := 0.
  void PreparePreview();
  void DrawPage(TCanvas* canvas, int dpiX, int dpiY, bool colors);
  void DrawPageBase(TCanvas* canvas, int dpiX, int dpiY, bool colors);
  void DrawPageUp(TCanvas* canvas, int dpiX, int dpiY, bool colors);
  // Pages first..last on Printer() at its resolution, one job.
  void Print(int firstPage, int lastPage, bool colors);
  // The printer's paper follows PageOrientation, PageLength, PageWidth.
  void SetPrintPage();

  // ---- host operations both views have (Viewhost.cpp)
  void SetModified(bool value);
  bool GetMainTableModified();
  bool GetDetailTableModified();
  bool ifModified();
  // GridEditor takes the amount-column look of cell 0.
  void GetGridAtt();
  void SetGridColText(int index, int row, const std::string& alias, const std::string& text);
  void SetAliasDot(const std::string& alias, int dot);

 protected:
  TViewBase(TCustomControl* owner, int width, int height);

  // The template loop: lines up to "End" or the end of the stream.
  void ReadLines(TStream* stream);
  // Whether the name is a page key of this view, applied (the base keys here).
  virtual bool SetPageKey(const std::string& name, const std::string& value);
  // After a cell has read its lines, before it is counted.
  virtual void UnitCreated(int index, const std::string& kindName);
  // DeleteAllUnit, Read, the after-load steps, PrePaint.
  void LoadTemplate(TStream* stream);
  // After a template load: the main grid emptied and its visible range set.
  virtual void AfterTemplateLoad();
  // Puts the editors into their idle state without committing anything.
  virtual void IdleEditors();
  // Loads the template column of the record found by hasName; false when no
  // record was found (nothing changed then).
  bool LoadTemplateField(TDataSet* dataset, const std::string& keyColumn, const std::string& value,
                         const std::string& templateColumn);
  // Selects the records of the table whose Name is the name, then loads the
  // "note" column of the first (an empty template when there is none).
  void LoadTemplateQuery(TQuery* query, const std::string& table, const std::string& name);
  // Every cell told CurPage of PageCount; true when a cell's values changed.
  bool TellPageInfo();
  // The paper of DefPaperSize1 and SetPrintPage written to DevicePaper and,
  // when the printer can take it, to the printer.
  void WriteDevicePaper(int orientation, int paperLength, int paperWidth);
};

// Template integers: leading blanks, optional sign, digits; 0 without digits.
int TemplateInt(const std::string& value);

}  // namespace quillo
