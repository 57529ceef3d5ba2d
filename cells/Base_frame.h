// TBase_Frame: the base of every cell of a table or report page. A cell is a
// box in 96-dpi design pixels with a fixed text, a value (text, number, date
// or amount), a font, six lines (four borders and two diagonals), a
// background, an amount-column grid and a formula item list. The views create
// cells by kind name (Cellkinds.h), read each from its block of Name=Value
// lines and then work with every cell through the virtual operations below,
// whose order is fixed (the kinds override in place).
//
// Selection (Selected, set by a host that lays out pages) enables the design
// interface: handles, dragging and the property setters. The views never
// select a cell, so at run time the setters refuse.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/draw/canvas.h"
#include "platform/base/datetime.h"
#include "platform/base/stream.h"

namespace quillo {

class TBase_Frame {
 public:
  // Value kinds (Att); the grid's columns know the last five as well.
  enum : int {
    attText = 0, attNumber = 1, attDate = 2, attCheck = 3, attPicture = 7, attMemo = 8,
    attAmount = 1010, attRowNumber = 1234, attBarcodeName = 9876, attNumberName = 9877,
    attNameBarcode = 9878, attNameNumber = 9879,
  };

  TBase_Frame(TCanvas* canvas, int left, int top, int right, int bottom);
  virtual ~TBase_Frame();
  TBase_Frame(const TBase_Frame&) = delete;
  TBase_Frame& operator=(const TBase_Frame&) = delete;

  // ---- fields, in their declared order
  int DragOffsetX = 0, DragOffsetY = 0;
  int BandLeft = 0, BandTop = 0, BandRight = 0, BandBottom = 0;
  std::array<std::string, 16> FontSizeNames;  // GBK; 15 used: 初号 .. 七号
  std::array<int, 16> FontSizePoints{};
  int MinFontSize = 8;
  std::array<TPoint, 8> HandlePoints{};
  std::string Caption;
  int Att = attText;
  int PrintDpiX = 96, PrintDpiY = 96;
  int PageNumber = 1, PageCount = 1;
  bool AllowEdit = false;
  bool NoPrint = false;
  bool PrintColors = true;
  std::string InputText;
  std::string Formula;
  std::string Format;
  std::string Alias;
  std::string Field;
  TDateTime Date = 0;
  double Number = 0;
  int Dot = 0;
  int TabOrder = 0;
  int EditWidth = 0;
  int IndentW = 8;
  int IndentH = 3;
  std::string FontName;  // "宋体"
  int FontSize = 10;
  TColor FontColor = clBlack;
  TFontStyles FontStyles = 0;
  int Align = 1;  // 0 left, 1 centre, 2 right
  bool Stretch = false;
  bool Modified = false;
  std::string UnitName;
  std::string DisplayText;
  int HitCode = -1;  // 0-7 a handle, 8 the inside, -1 nothing
  TCanvas* Canvas = nullptr;      // design canvas (not owned)
  TCanvas* BandCanvas = nullptr;  // where the rubber band is drawn (not owned)
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width = 0, Height = 0;
  bool Dragging = false;
  bool Inactive = false;
  bool Pinned = false;
  int Selected = 0;  // 0 no, 1 alone, 2 in a group
  std::string ScanName, ScanValue, ScanText;
  int ScanPos = 1, ScanLength = 0;
  int LeftLineWidth = 0, RightLineWidth = 0, TopLineWidth = 0, BottomLineWidth = 0,
      Incline1LineWidth = 0, Incline2LineWidth = 0;
  TColor LeftLineColor = 0, RightLineColor = 0, TopLineColor = 0, BottomLineColor = 0,
         Incline1LineColor = 0, Incline2LineColor = 0;
  TPenStyle LeftLineStyle = TPenStyle::psSolid, RightLineStyle = TPenStyle::psSolid,
            TopLineStyle = TPenStyle::psSolid, BottomLineStyle = TPenStyle::psSolid,
            Incline1LineStyle = TPenStyle::psSolid, Incline2LineStyle = TPenStyle::psSolid;
  TColor BackgroundColor = 16777215;
  TBrushStyle BackgroundStyle = TBrushStyle::bsClear;
  int GridLineWidth = 1;
  int GridSpace = 8;
  int GridTitleHeight = 12;
  int PrintOffsetY = 0;
  TColor GridColor1 = 0x808000;
  TColor GridColor2 = 0x0000FF;
  TColor GridColor3 = 0xFF0000;

  // ---- virtual operations, in their fixed order
  virtual void Paint();
  virtual void PaintPlain();
  virtual int ScaleX(int v);
  virtual int ScaleY(int v);
  virtual void PaintBackground();
  virtual void PaintLines();
  virtual void DrawAmountLines(TCanvas* canvas, int left, int top, int right, int bottom, int space);
  virtual bool PtInBox(int x, int y, int left, int top, int right, int bottom);
  virtual bool HitHandle(int x, int y);
  virtual bool HitInside(int x, int y);
  virtual bool HitTest(int x, int y);
  // The pointer position is used by the grid's column resizing only.
  virtual bool MouseUp(int x = 0, int y = 0);
  virtual bool MouseDown(int x, int y);
  virtual bool MouseMove(int x, int y);
  virtual bool Reserved14();
  virtual bool HitEditCell(int x, int y);
  virtual bool Reserved16();
  virtual bool HitReportCell(int x, int y);
  virtual bool SetFontName(const std::string& name);
  virtual bool SetFontSize(const std::string& size);
  virtual bool SetFontStyles(TFontStyles styles);
  virtual bool SetAlign(int align);
  virtual bool SetBorderLines(int width, int style);
  virtual bool SetLeftLine(int width, int style);
  virtual bool SetTopLine(int width, int style);
  virtual bool SetRightLine(int width, int style);
  virtual bool SetBottomLine(int width, int style);
  virtual bool SetIncline1Line(int width, int style);
  virtual bool SetIncline2Line(int width, int style);
  virtual bool ClearLines();
  virtual void DrawText(int left, int top, int right, int bottom, const std::string& text, bool stretch,
                        int align);
  virtual void PrintText(TCanvas* canvas, int left, int top, int right, int bottom, const std::string& text,
                         bool stretch, int align);
  virtual void DrawTextIn(TCanvas* canvas, int left, int top, int right, int bottom, const std::string& text,
                          bool stretch, int align, int indentX, int indentY);
  // Makes canvas's font smaller until text fits a box full pixels wide (see
  // Bfdraw.cpp) and returns the text's width at the size chosen; widths are
  // measured up to limit.
  int ShrinkToFit(TCanvas* canvas, const std::string& text, int full, int64_t limit) const;
  virtual void DrawAmountGrid(int left, int top, int right, int bottom);
  virtual void PrintAmountGrid(TCanvas* canvas, int left, int top, int right, int bottom);
  virtual void DrawAmountDigits(int left, int top, int right, int bottom, double amount);
  virtual void DrawAmountDigitsOn(TCanvas* canvas, int left, int top, int right, int bottom, double amount);
  virtual void PrintAmountDigits(TCanvas* canvas, int left, int top, int right, int bottom, double amount);
  virtual bool SetLeft(int x);
  virtual bool SetTop(int y);
  virtual bool SetWidth(int w);
  virtual bool SetHeight(int h);
  virtual bool SetLineColor(TColor color);
  virtual bool SetFontColor(TColor color);
  virtual bool SetBackgroundColor(TColor color);
  virtual bool SetLineWidth(int width);
  virtual bool SetStretch(bool stretch);
  virtual bool StepIndentW(int direction);
  virtual bool StepIndentH(int direction);
  virtual bool StepDot(int direction);
  virtual void SetDotByAlias(const std::string& alias, int dot);
  virtual int GetDot();
  virtual void SetBounds(int left, int top, int right, int bottom);
  virtual bool SetLineStyle(int style);
  virtual bool SetNoPrint(bool noPrint);
  virtual bool SetFormat(const std::string& format);
  virtual bool SetAllowEdit(bool allow);
  virtual bool SetAlias(const std::string& alias);
  virtual bool SetAtt(int att);
  virtual bool SetEditWidth(int width);
  virtual bool SetFormula(const std::string& formula);
  virtual bool SetField(const std::string& field);
  virtual std::string LineStyleName(int style);
  virtual bool WriteTo(TStream* stream);
  virtual void ReadFrom(TStream* stream);
  virtual bool ReadProperty(TStream* stream, const std::string& name, const std::string& value);
  virtual bool LoadPicture(const std::string& fileName);
  virtual void SetSystemValue(const std::string& name, const std::string& value);
  virtual bool SetPageInfo(int page, int pageCount);
  virtual bool WidenByOne();
  virtual bool NarrowByOne();
  virtual bool HeightenByOne();
  virtual bool ShortenByOne();
  virtual bool GetAllowEdit();
  virtual bool IsReadOnly();
  virtual TRect GetEditRect();
  virtual int GetAtt();
  virtual bool GetNoPrint();
  virtual std::string GetFormat();
  virtual std::string GetAlias();
  virtual void SaveCurrentCell();
  virtual std::string GetInputText();
  virtual double GetNumber();
  virtual TDateTime GetDate();
  virtual bool SetInputText(const std::string& text);
  virtual bool SetFieldInputText(const std::string& field, const std::string& text);
  virtual bool SetRowFieldInputText(int row, const std::string& field, const std::string& text);
  virtual bool SetNumber(double value);
  virtual bool SetDate(TDateTime date);
  virtual std::string GetValueText();
  virtual int GetEditWidth();
  virtual std::string GetFormulaItem(const std::string& name);
  virtual bool HasFormulaItem(const std::string& name);
  virtual void Print(TCanvas* canvas, int dpiX, int dpiY, bool colors);
  virtual void PrintAlt(TCanvas* canvas, int dpiX, int dpiY, bool colors);
  virtual void PrintBackground(TCanvas* canvas);
  virtual void PrintLines(TCanvas* canvas);
  virtual bool LiesBelow(int x, int y, int width);
  virtual bool StartsBefore(int x, int y);
  virtual std::string GetField(int column);
  virtual void PrintAt(TCanvas* canvas, int dx, int dy, int dpiX, int dpiY, bool colors);
  virtual void UpdateHandles();
  virtual void ShiftUp(int dy);

  // ---- helpers (not virtual)
  // Points of a Chinese size name, else the leading integer of the text, at least 5.
  int FontSizeByName(const std::string& text) const;
  // 1..4 give psDash, psDot, psDashDot, psDashDotDot; anything else psSolid.
  static TPenStyle StyleCode(int n);
  // Whether an item of that name stands in the list before its end (false for
  // an empty list); the value of the first such item ("" when none). Both keep
  // their scan state in the Scan fields.
  bool HasListItem(const std::string& name, const std::string& list);
  std::string GetListItem(const std::string& name, const std::string& list);
  // The cell fails its INVALID formula item (checked before a bill is saved).
  bool IsInvalid();
  // The text of a number by a display format code ("," "%" "&" "￥" or other)
  // with dot decimals; the money format always has two.
  static std::string FormatByCode(double x, const std::string& format, int dot);
  // Moves or resizes the rubber band by the last hit (part of MouseMove).
  void DragTo(int x, int y);
  // Whether the rubber band is drawn on BandCanvas now.
  bool BandShown() const { return bandShown_; }

  // Block values: pen and brush style names ("psSolid" .., "bsSolid" ..; ""
  // for bsClear, which has no name), and colours in their signed 32-bit
  // decimal form.
  static std::string PenStyleText(TPenStyle style);
  static std::string BrushStyleText(TBrushStyle style);
  // psSolid for a text that names no pen style.
  static TPenStyle PenStyleOfText(const std::string& text);
  // False for a text that names no brush style (bsClear included).
  static bool BrushStyleOfText(const std::string& text, TBrushStyle& style);
  static std::string ColorToText(TColor c);
  static TColor ColorOfText(const std::string& text);
  // A value made fit for one line: each line break (CR LF, CR or LF) becomes a blank.
  static std::string OneLine(const std::string& text);

 protected:
  // The cell font on a canvas: face, size, styles, and the colour when withColor.
  void ApplyFont(TCanvas* canvas, bool withColor = true) const;
  // The selection handles on Canvas (part of Paint).
  void PaintHandles();
  // The base keys of the block, from UnitName to TabOrder.
  void WriteBaseLines(TStream* stream);
  // Draws (or, the second time, erases) the rubber band on BandCanvas.
  void DrawBand();
  // The scaled segment of one line when printing (y moved up by PrintOffsetY).
  void PrintSegment(TCanvas* canvas, int x1, int y1, int x2, int y2);

 private:
  void DrawDigits(TCanvas* canvas, int left, int top, int right, int bottom, double amount, int space);
  bool bandShown_ = false;
};

}  // namespace quillo
