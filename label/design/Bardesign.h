// TBarDesign: the label design surface. It shows one label as white paper at
// 96 dpi inside a one-pixel black frame, owns the label objects with their
// painting order, carries the page block (label size, margins, gaps, rows,
// columns, orientation, bound table) and turns mouse presses, drags and keys
// into selection changes, moves, resizes, clipboard commands and deletions.
// Objects paint into an off-screen buffer (PaintBuffer); the control's own
// painting only shows that buffer.
//
// Coordinates: the handlers MouseDown/MouseMove/MouseUp take control pixels
// (as the window delivers them). The paper, and with it every object, is drawn
// one pixel in from the control's corner, so the surface takes the frame off
// (PaperX/PaperY) before it hit-tests or drags: the pointer, the hit tests and
// the rubber band all work in the objects' own coordinates. The published mouse
// events (OnMouseDown ...) report these paper coordinates too, so the owner can
// place a new object exactly where the pointer is.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/ownedtable.h"
#include "label/design/Bar.h"
#include "label/Baseunit.h"
#include "platform/draw/canvas.h"
#include "platform/ui/control.h"
#include "platform/base/stream.h"

namespace quillo {

class TDataSet;    // the bound table's dataset (data binding)
class TClipboard;  // the clipboard (clipboard exchange)
class TBBitmap;    // the picture object (data binding fills its picture)

// A file that holds neither a page block key nor an object record: no label
// file. what() is a GBK message naming the file.
class ENotLabelFile : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Largest label file read: the pictures of one label at their bound
// (kMaxPicturePixelsTogether, uncompressed, as hexadecimal text) fit in it.
constexpr int64_t kMaxLabelFile = 1LL << 30;

// A bitmap export (to a file or the clipboard) larger than the picture bound
// (kMaxPicturePixels): raised before any pixel is allocated. what() is a GBK
// message beginning "位图太大" and naming the size the bitmap would have.
class EBitmapTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The surface's objects by table index, each owned here, at most Capacity.
// Indexing gives the object (null where none is stored); Put stores one at an
// index, destroying what was there (an index past Capacity throws
// std::out_of_range); Clear destroys them all.
using TUnitTable = TOwnedTable<TBaseUnit, 998>;

class TBarDesign : public TCustomControl {
 public:
  static constexpr int MaxUnits = TUnitTable::Capacity;
  static constexpr int FrameWidth = 1;
  static constexpr int UndoDepth = 10;

  explicit TBarDesign(TCustomControl* owner = nullptr);
  ~TBarDesign() override;

  // ---- objects and their order
  TUnitTable Units;                          // table order
  std::array<int, MaxUnits> ZOrder{};        // indices into Units, bottom first
  int UnitCount = 0;

  // ---- page block (millimetres)
  // The label size of a new surface, and of a label file whose size is not
  // positive.
  static constexpr double DefaultTagWidth = 90, DefaultTagHeight = 54;
  double TagWidth = DefaultTagWidth, TagHeight = DefaultTagHeight;
  double TagLeft = 15, TagTop = 15;
  double TagRowHeight = 0, TagColWidth = 0;
  int TagRows = 1, TagCols = 1;
  int PrintOrient = 0;  // 1 landscape, else portrait
  std::string DatabaseName, TableName;

  // ---- further members
  TDataSet* Table = nullptr;
  bool Modified = false;
  int16_t ToolCursor = 0;  // cursor over empty paper (crDefault)
  int PrintCount = 0;
  int OutputDpiX = 96, OutputDpiY = 96;
  std::unique_ptr<TBar> KeyBar;
  TBitmap PaintBuffer;
  bool RulerVisible = false;
  double RulerStep = 96 / 2.54;
  bool ShiftSelect = false;
  int LastSelected = -1;
  int SelectedCount = 0;
  TClipboard* ClipboardObject = nullptr;  // Clipboard() at construction (platform/ui/clipboard.h)
  bool Pasting = false;
  std::array<TMemoryStream, UndoDepth> UndoBuffers;
  std::array<int, UndoDepth> UndoMap{};
  int UndoPos = 0, UndoTop = 0;
  int16_t DevPaperSize = 0, DevOrientation = 0, DevPaperLength = 0, DevPaperWidth = 0;

  // ---- events (sender: the surface)
  std::function<void(TBarDesign* sender)> OnModified;
  std::function<void(TBarDesign* sender)> OnAskDatabase;

  // The canvas on PaintBuffer that objects paint on and measure with.
  TCanvas* BufferCanvas() { return &bufferCanvas_; }

  // ---- the surface
  void DeleteAllUnit();
  void New();
  void PrePaint();
  void Paint() override;
  void ReSize();
  void ClearPaper();
  void PaintRuler();
  void SetRuler();
  void JudgeSize();
  static int MMToInt(double mm);
  // Device pixels of a length in millimetres at dpi, as the objects place
  // themselves on output (whole pixels toward zero; a non-zero length at
  // least one).
  static int MMToDev(double mm, int dpi);
  int MMSzX(double mm) const;
  int MMSzY(double mm) const;
  void DrawTagBox(TCanvas* canvas, int, int, double leftMM, double topMM);
  std::string GetPageNote() const;

  // ---- selection, mouse, keyboard, placing
  void MPrePaint();
  bool ClearSelect();
  void SetClearSelect();
  void SelectAll();
  void DeleteSelectedUnits();
  void PlaceNewUnit(int kind, int x, int y);
  bool PlaceNewUnitB(int kind, int x, int y);
  int PlaceNewUnitBase();
  // Ends every drag in progress without moving anything: the release that
  // would end it went elsewhere (a context menu or a dialog opened by the
  // press took it). MouseDown does this first, and MouseMove when no button
  // is held any more. True when any object was dragging.
  bool CancelDrag();
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void KeyUp(uint16_t& key, TShiftState shift) override;
  void BarKeyDown(TCustomControl* sender, uint16_t& key, TShiftState shift);
  void BarKeyUp(TCustomControl* sender, uint16_t& key, TShiftState shift);
  // Whether KeyDown handles the key with that shift state itself (the key
  // sink keeps such keys from the application's shortcuts).
  static bool HandlesKey(uint16_t key, TShiftState shift);

  // Control pixels to paper pixels.
  static int PaperX(int x) { return x - FrameWidth; }
  static int PaperY(int y) { return y - FrameWidth; }

  // The object at a position of the z-order (0 bottom) and its index.
  TBaseUnit* UnitAtZ(int pos) const { return Units[ZOrder[pos]]; }

  // ---- editing the selection (Bdedit.cpp)
  // The property family: each calls the object operation of the same name on
  // every object in table order (an object acts only while selected) and
  // commits once with MPrePaint when any object took the value. The result
  // tells whether it did (false: nothing changed, nothing repainted).
  bool SetFontName(const std::string& name);
  bool SetFontSize(const std::string& size);  // a Chinese size name or a number
  bool FontSizeUpDown(bool up);
  bool SetFontStyles(TFontStyles styles);
  bool SetAlign(int align);  // 0 left, 1 centre, 2 right
  bool SetBoxAll(int width, int style);
  bool SetBoxLeft(int width, int style);
  bool SetBoxTop(int width, int style);
  bool SetBoxRight(int width, int style);
  bool SetBoxBottom(int width, int style);
  bool SetBoxIncline1(int width, int style);
  bool SetBoxIncline2(int width, int style);
  bool ClearBox();
  bool SetCaption(const std::string& text);
  // The selection's box (these hide the control's own SetLeft ... SetHeight:
  // the control itself is placed and sized with SetBounds).
  bool SetLeft(int x);    // ignored unless 0 <= x < Width() - 4
  bool SetTop(int y);     // ignored unless 0 <= y < Height() - 4
  bool SetWidth(int w);   // ignored unless w < Width()
  bool SetHeight(int h);  // ignored unless h < Height()
  bool SetLineColor(TColor color);
  bool SetFontColor(TColor color);
  bool SetBrushColor(TColor color);
  bool SetLineWidth(int width);
  bool SetStretch(bool stretch);
  bool SetOrientDown(bool down);
  bool SetIndentW(int direction);  // >= 1 one step more, else one less
  bool SetIndentH(int direction);
  bool SetDot(int direction);
  bool SetLineStyle(int style);
  bool SetNoPrint(bool noPrint);
  bool SetFormat(const std::string& format);  // empty: no format
  bool SetField(const std::string& field);    // empty: unbind; bound objects lose blSeries
  bool SetHideCaption(bool hide);
  bool SetCodeType(const std::string& name);
  bool LoadBitmapFile(const std::string& path);  // GBK path of a BMP file

  // Outside the family.
  void SetLocked(bool locked);  // repaint only: no Modified, no event, no snapshot
  void SetSeries(bool series);  // Modified only
  void SetTabOrder(int n);      // silent
  void ClearFieldExcept(int index, const std::string& field);  // silent
  void ClearUnitsContent();     // the first object selected alone; commits
  void InsertCol() {}
  void DeleteCol() {}
  void SetOrderBack();             // selected objects to the bottom; commits when any moved
  void SetOrderFront();            // selected objects to the top; commits when any moved
  void SetOrderBackOne(int pos);   // z-order position to the bottom; silent
  void SetOrderFrontOne(int pos);  // z-order position to the top; silent

  // Getters: from the first selected object in table order, else the default.
  std::string GetCaption();  // default empty
  bool GetLocked();
  std::string GetFontName();   // default "宋体"
  std::string GetFontSizeS();  // default "小五"
  int GetFontSize();           // points; default 0
  TFontStyles GetFontStyle();
  int GetAlign();
  int GetLeft();
  int GetTop();
  int GetWidth();
  int GetHeight();
  bool GetStretch();
  bool GetOrientDown();
  int GetIndentW();
  int GetIndentH();
  bool GetNoPrint();
  std::string GetFormat();
  std::string GetAlias();
  std::string GetUnitName();
  int GetTabOrder();
  bool GetSeries();
  bool GetHideCaption();
  int GetMaxTextLength();
  std::string GetCodeType();
  // The first selected, unbound barcode's message for the text SetCaption
  // last refused it, else for the rejected code it holds (one read from a
  // file); empty when none has one.
  std::string GetCodeError();

  // Queries: true when at least one object passes.
  bool CanStretch();     // a selected "标签"
  bool CanOrientDown();  // a selected "标签"
  bool CanLineStyle();   // a selected "形状" or "直线"
  bool CanSeries();      // a selected "标签" or "条码"
  bool NeedBitmap();     // a selected "位图"
  bool ifBmpExists();    // a selected "位图"
  bool isField();        // a selected object bound to a field
  bool ifClipCutCopy();  // any selected object
  bool UnitExists(const std::string& kindName);  // a live object of that kind
  bool ifClipPaste();    // clipboard bitmap, or text beginning "Clip=JovDesign"

  // ---- the label file (Bdfile.cpp)
  // Reads the label file at path (GBK); nothing happens when no file is
  // there. Raises TStreamError when the file exists but cannot be read, and
  // ENotLabelFile when it is no regular file (a folder, FIFO, device), is
  // larger than kMaxLabelFile, or holds bytes but no page block key and no
  // object record; the surface is left as it was in both cases. An empty file opens
  // as a label without objects, its page values unchanged.
  void OpenFile(const std::string& path);
  // Whether the bytes hold a page block key or an object record of a known kind.
  static bool IsLabelData(const std::string& bytes);
  // Writes the label file atomically (temp file and rename). Raises
  // TStreamError when it cannot be written; the old file and Modified stay.
  void SaveToFile(const std::string& path);
  void Read(TStream* stream);
  void SetNameValue(TStream* stream, const std::string& name, const std::string& value);
  void SetUnit(TStream* stream, const std::string& kindName);
  void WriteBase(TStream* stream);
  void SetPaperOrient(int orient);  // printer orientation; errors ignored

  // ---- clipboard exchange and undo (Bdclip.cpp)
  void ClipCopy();
  void ClipCut();
  void ClipPaste();
  void ClipBmpPaste();
  void CopyToMemory(TMemoryStream* stream);
  void CopyFromMemory(TMemoryStream* stream);
  void CopyToTemp();
  void CopyFromTemp();
  void Undo();
  void Redo();
  bool CanUndo() const { return UndoPos >= 1; }
  bool CanRedo() const { return UndoPos < UndoTop; }
  void ResetUndo();

  // ---- printing, preview and bitmap export (Bdprint.cpp)
  // One label at (leftMM, topMM) on canvas at dpiX x dpiY: the bound objects
  // are filled from the current record, every object gets PrintCount as its
  // SeriesOffset and draws itself in z-order (objects marked NoPrint are left
  // out), clipped to the label's rectangle, PrintCount goes up by one and the
  // bound table one record on. False when the table has run out (printing
  // stops); always true without a table.
  bool PrintTag(TCanvas* canvas, int dpiX, int dpiY, double leftMM, double topMM);
  // The labels of one sheet, row by row; false as soon as PrintTag is.
  // The sheet is bounded by SheetPaperWidthMM x SheetPaperHeightMM: the
  // printer's paper while Print runs, else the largest paper.
  bool PrintPageC(TCanvas* canvas, int dpiX, int dpiY);
  double SheetPaperWidthMM = LargestPaperMM, SheetPaperHeightMM = LargestPaperMM;
  // One sheet and, when asked, its 8 mm crop marks outside the block of labels.
  bool PrintPage(TCanvas* canvas, int dpiX, int dpiY, bool cutLines);
  // Prints pages sheets on Printer() at its resolution (fewer when the bound
  // table runs out); PrintCount starts at 0. Printer errors propagate (the
  // job is dropped first).
  void Print(int pages, bool cutLines);
  // Told after each page of Print and PrintB is drawn, with the pages drawn
  // and the pages asked for: the caller keeps its window going between pages.
  // False drops the job before anything of it left the program, and Print
  // raises EPrintCancelled.
  std::function<bool(int done, int pages)> OnPageDrawn;
  void PageDrawn(int done, int pages);
  // Crop-mark lines in millimetres, through MMSzX/MMSzY (OutputDpiX/Y).
  void PrintCutLineX(TCanvas* canvas, int, int, double x1, double y, double x2);
  void PrintCutLineY(TCanvas* canvas, int, int, double x, double y1, double y2);
  // Left and top of the label in column col / row row of a sheet, millimetres.
  double TagLeftAt(int64_t col) const;
  double TagTopAt(int64_t row) const;
  // The longest side of the largest standard paper (A0): the sheet of the
  // preview ends there.
  static constexpr double LargestPaperMM = 1189;
  // The labels of a sheet across and down: TagCols and TagRows, bounded by the
  // labels that start on a paper of the given width and height (millimetres),
  // at least one. Without a positive pitch (gaps of minus the label size or
  // less) the labels would not advance: one.
  int64_t SheetCols(double paperWidthMM) const;
  int64_t SheetRows(double paperHeightMM) const;
  // The sheet in screen pixels, margins on both sides.
  int GetPageWidth() const;
  int GetPageHeight() const;
  // One sheet at 96 dpi on a canvas sized GetPageWidth x GetPageHeight and
  // cleared by the owner, with grey label frames when asked: what the next
  // Print puts on its first sheet. The bound table is left where it was.
  void PreviewPage(TCanvas* canvas, bool labelFrames);
  // One label rendered at dpi (control size x dpi / 96) and written as a BMP
  // file (GBK path, written atomically; TStreamError on failure) or put on the
  // clipboard. Each consumes a record and a serial offset like a printed label.
  // A bitmap beyond the picture bound raises EBitmapTooLarge first (nothing
  // rendered, no record consumed).
  void SavePicture(int dpi, const std::string& path);
  void SavePictureToClip(int dpi);
  // The size in pixels of the label's bitmap at dpi.
  int64_t PictureWidthAt(int dpi) const;
  int64_t PictureHeightAt(int dpi) const;
  // Applies DevOrientation (1 portrait, 2 landscape) and DevPaperWidth/Length
  // (tenths of a millimetre) to the printer; zero values change nothing.
  void SetPrintPage();
  // The label rendered into a new white bitmap at dpi (PrintTag at 0, 0);
  // more receives PrintTag's result.
  TBitmap RenderTag(int dpi, bool* more = nullptr);

  // ---- colour separation (Bdprint.cpp); plates 0 cyan, 1 magenta, 2 yellow, 3 (and any other) black
  // One job with one page per chosen plate, cyan first; the label is rendered
  // once at dpi (clamped to 70..2000) for all of them. Nothing chosen: an empty job.
  void PrintB(bool cyan, bool magenta, bool yellow, bool black, bool marks, bool negative, bool colourBar,
              bool mirror, int dpi);
  // One plate at 96 dpi on a preview canvas; the bound table and PrintCount
  // are left as they were, so the next PrintB shows what the preview showed.
  void PreviewPageB(TCanvas* canvas, int plate, bool marks, bool negative, bool colourBar, bool mirror);
  // Renders the label at dpi and draws the plate with its marks on canvas.
  void SplitPrintTag(TCanvas* canvas, int dpiX, int dpiY, int plate, bool marks, bool negative, bool colourBar,
                     bool mirror, int dpi);
  // The top-left w x h pixels of canvas turned into the plate's grey image
  // (255 no ink, 0 full ink), negative and mirrored when asked.
  void SplitColor(TCanvas* canvas, int plate, bool negative, bool mirror, int w, int h);
  // Corner and registration marks around the label at (L, T) mm, the plate's
  // name and the resolution text.
  void SplitDrawBox(TCanvas* canvas, int plate, double L, double T, int dpi);
  // The plate's part of the colour bar below the label's right end.
  void SplitDrawColorBlock(TCanvas* canvas, int plate, double L, double T);
  // Mirrors the label-sized rectangle at (leftMM, topMM) of canvas in place,
  // as greys of the red component.
  void SplitJX(TCanvas* canvas, double leftMM, double topMM);
  // Steps 4 on of a plate: rendering converted in place, then marks, colour
  // bar and the image stretched to the label's place on canvas.
  void SplitPlate(TCanvas* canvas, TBitmap& rendering, int plate, bool marks, bool negative, bool colourBar,
                  bool mirror, int dpi);
  static int SplitDpi(int dpi);  // clamped to 70..2000

  // ---- the bound table as printing walks it (Bdrecords.cpp)
  // Fills every bound object from the current record (no repaint, no commit).
  void FillBoundUnits();
  // Moves the bound table one record on; false when it is then at its end.
  // Without a usable table: nothing moves, true.
  bool NextRecord();
  // Moves the bound table n records (backward when negative); nothing
  // without a usable table.
  void MoveRecords(int n);

  // ---- data binding (Bddata.cpp): objects bound to a column (Field) show the
  // current record of Table. Filling sets no Modified, fires no event and
  // takes no undo snapshot.
  // A table is usable: DatabaseName and TableName set, Table present and open.
  bool TableValid();
  // TableValid and the table past its last record (its Eof flag).
  bool isTableBottom();
  // One object from the current record: a text or barcode object takes the
  // column's display text, a picture object the picture in a blob or graphic
  // column; unbound objects and an unusable table change nothing.
  void SetTableData(TBaseUnit* unit);
  // Every object, back to front, then a repaint. While an output walks the
  // table (TOutputWalk) this only notes that the surface is stale.
  void SetTableData();
  // The display text of the object's column in the current record ("" when
  // the table lacks the column or its type has no text here).
  std::string GetTableDataString(TBaseUnit* unit);
  // The picture in a blob or graphic column into the picture object (emptied
  // when the bytes are no BMP picture); other columns change nothing.
  void GetTableDataBmp(const std::string& field, TBBitmap* picture);
  // A number and a date by the object's Format (the display-format names).
  // digits: a whole number's own digits (a column of whole numbers), shown
  // where the format shows the number plainly; "" to write x.
  std::string GetFormatStr(TBaseUnit* unit, double x, const std::string& digits = "");
  std::string GetDateFormatStr(TBaseUnit* unit, TDateTime t);

 private:
  // The clipboard the surface exchanges with: ClipboardObject, else the
  // process clipboard.
  TClipboard* Board() const;
  // The records of the objects on the label, back to front, each closed by
  // UnitEnd=End (the body of label files and undo snapshots).
  void WriteUnits(TStream* stream);
  // The control's extent for a label dimension in millimetres, kept within
  // what a paint buffer can hold.
  static int ControlExtent(double mm);
  void BindBuffer();
  // Every dragging object draws its rubber band again after a repaint.
  void RestoreBands();

  // For the length of an output that moves the bound table: the surface is
  // not refilled and repainted for every record it visits, but once at the
  // end (when a move asked for it).
  class TOutputWalk {
   public:
    explicit TOutputWalk(TBarDesign& d);
    ~TOutputWalk();
    TOutputWalk(const TOutputWalk&) = delete;
    TOutputWalk& operator=(const TOutputWalk&) = delete;

   private:
    TBarDesign& d_;
  };
  int outputWalks_ = 0;
  bool surfaceStale_ = false;

  TCanvas bufferCanvas_;
};

}  // namespace quillo
