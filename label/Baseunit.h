// TBaseUnit: the base of every object that stands on a label (texts, barcodes,
// pictures, shapes, lines). It holds what the kinds share: the box in 96-dpi
// screen pixels, selection, lock and deleted state, the eight handles and the
// mouse drag of the box, scaling to device pixels, one set of property members
// (font, border lines, background, binding, format, series, cell entry), the
// property setters, the painting and printing frame and the Name=Value record.
// The design surface works with every kind through the virtual operations
// below; their order is fixed (kinds override in place).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/draw/canvas.h"
#include "platform/base/datetime.h"
#include "platform/base/stream.h"

namespace quillo {

// Pen styles 0..6 as stored in objects.
enum : int {
  lsSolid = 0, lsDash = 1, lsDot = 2, lsDashDot = 3, lsDashDotDot = 4, lsClear = 5, lsInsideFrame = 6,
};
// Brush styles 0..7 of BackgroundStyle.
enum : int {
  bgSolid = 0, bgClear = 1, bgHorizontal = 2, bgVertical = 3, bgFDiagonal = 4, bgBDiagonal = 5,
  bgCross = 6, bgDiagCross = 7,
};

class TBaseUnit {
 public:
  TBaseUnit(TCanvas* canvas, int left, int top, int right, int bottom);
  virtual ~TBaseUnit();
  TBaseUnit(const TBaseUnit&) = delete;
  TBaseUnit& operator=(const TBaseUnit&) = delete;

  // ---- identity and state
  std::string UnitName;  // kind name, GBK: "标签", "条码", "位图", "形状", "直线"
  int SelectState = 0;   // 0 not selected, 1 selected alone, 2 member of a group
  bool Locked = false;   // refuses mouse drags and arrow-key moves
  bool Deleted = false;  // invisible and unsaved; stays in the surface's table
  bool Dragging = false;
  int DragPart = -1;     // 0..7 a handle, 8 the body, -1 nothing

  // ---- geometry (screen pixels at 96 dpi, from the label's top-left corner)
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width = 0, Height = 0;
  std::array<TPoint, 8> HandlePoints{};
  int DragOffsetX = 0, DragOffsetY = 0;
  TRect DragRect;
  TCanvas* Canvas = nullptr;      // the surface's off-screen canvas (not owned)
  TCanvas* DragCanvas = nullptr;  // where the rubber band is drawn (not owned)
  int DpiX = 96, DpiY = 96;       // resolution of the last device rendering
  int OriginX = 0, OriginY = 0;   // device pixels of the label's corner

  // ---- text and font
  std::string Caption;
  std::string FontName;  // "宋体"
  int FontSize = 10;
  TColor FontColor = clBlack;
  TFontStyles FontStyles = 0;
  int Align = 0;  // 0 left, 1 centre, 2 right
  bool Stretch = false;
  bool OrientDown = false;
  int IndentW = 0, IndentH = 0;
  std::array<std::string, 15> SizeNames;
  std::array<int, 15> SizeValues{};

  // ---- border lines (left, right, top, bottom, Incline1, Incline2) and background
  int LeftLineWidth = 0, RightLineWidth = 0, TopLineWidth = 0, BottomLineWidth = 0,
      Incline1LineWidth = 0, Incline2LineWidth = 0;
  TColor LeftLineColor = clBlack, RightLineColor = clBlack, TopLineColor = clBlack,
         BottomLineColor = clBlack, Incline1LineColor = clBlack, Incline2LineColor = clBlack;
  int LeftLineStyle = lsSolid, RightLineStyle = lsSolid, TopLineStyle = lsSolid,
      BottomLineStyle = lsSolid, Incline1LineStyle = lsSolid, Incline2LineStyle = lsSolid;
  TColor BackgroundColor = clWhite;
  int BackgroundStyle = bgClear;

  // ---- binding, format, series, printing
  std::string Field;
  std::string Format;
  std::string Alias;
  bool blSeries = false;
  int SeriesOffset = 0;
  bool NoPrint = false;
  int TabOrder = 0;
  std::string CodeType;

  // ---- cell entry (not drawn by label objects)
  int Att = 0;  // 0 text, 1 number, 2 date, 1010 amount digits
  std::string InputText;
  double Number = 0.0;
  TDateTime Date = 0;
  int Dot = 0;
  std::string ValueText;
  bool Changed = false;
  bool AllowEdit = false;
  int EditWidth = 0;
  std::string Formula;
  int GridLineWidth = 1;
  int GridSpace = 8;
  TColor GridColor1 = 8421376, GridColor2 = 255, GridColor3 = 16711680;
  int PageNo = 1, PageCount = 1;
  std::string ListText;
  int ListPos = 1, ListLen = 0;
  std::string ItemName, ItemValue;

  // ---- virtual operations, in their fixed order
  virtual void PaintHandles();
  virtual void PaintGroupHandles();
  virtual void Paint();
  virtual void PaintPlain();
  virtual int ScaleX(int px);
  virtual int ScaleY(int px);
  virtual int MMSzX(double mm);
  virtual int MMSzY(double mm);
  virtual void PaintBackground();
  virtual void PaintLines();
  virtual void DrawAmountLines(TCanvas* canvas, int l, int t, int r, int b, int space);
  virtual bool PtInBox(int x, int y, int l, int t, int r, int b);
  virtual bool HitHandle(int x, int y);
  virtual void DragTo(int x, int y);
  virtual void BeginDrag(int x, int y);
  virtual bool MouseUp();
  virtual bool MouseDown(int x, int y);
  virtual bool MouseMove(int x, int y);
  virtual bool ReservedCellTestA();
  virtual bool HitEditCell(int x, int y);
  virtual bool ReservedCellTestB();
  virtual bool HitReportCell(int x, int y);
  virtual bool SetFontName(const std::string& name);
  virtual bool SetFontSize(const std::string& size);
  virtual bool FontSizeUpDown(bool up);
  virtual bool SetFontStyles(TFontStyles styles);
  virtual bool SetAlign(int align);
  virtual bool SetBoxAll(int width, int style);
  virtual bool SetBoxLeft(int width, int style);
  virtual bool SetBoxTop(int width, int style);
  virtual bool SetBoxRight(int width, int style);
  virtual bool SetBoxBottom(int width, int style);
  virtual bool SetBoxIncline1(int width, int style);
  virtual bool SetBoxIncline2(int width, int style);
  virtual bool ClearBox();
  virtual void DrawText(int l, int t, int r, int b, const std::string& text, bool noShrink, int align);
  virtual void PrintText(TCanvas* canvas, int l, int t, int r, int b, const std::string& text,
                         bool noShrink, int align);
  virtual void DrawTextIn(TCanvas* canvas, int l, int t, int r, int b, const std::string& text,
                          bool noShrink, int align, int indentW, int indentH);
  virtual void DrawAmountGrid(int l, int t, int r, int b);
  virtual void PrintAmountGrid(TCanvas* canvas, int l, int t, int r, int b);
  virtual void DrawAmountDigits(int l, int t, int r, int b, double value);
  virtual void DrawAmountDigitsOn(TCanvas* canvas, int l, int t, int r, int b, double value);
  virtual void PrintAmountDigits(TCanvas* canvas, int l, int t, int r, int b, double value);
  virtual bool SetLeft(int x);
  virtual bool SetTop(int y);
  virtual bool SetWidth(int w);
  virtual bool SetHeight(int h);
  virtual bool SetLineColor(TColor color);
  virtual bool SetFontColor(TColor color);
  virtual bool SetBrushColor(TColor color);
  virtual bool SetLineWidth(int width);
  virtual bool SetStretch(bool stretch);
  virtual bool SetOrientDown(bool down);
  virtual bool SetIndentW(int direction);
  virtual bool SetIndentH(int direction);
  virtual bool SetDot(int direction);
  virtual void SetDotByAlias(const std::string& alias, int dot);
  virtual int GetDot();
  virtual void SetBounds(int l, int t, int r, int b);
  virtual bool SetLineStyle(int style);
  virtual bool SetNoPrint(bool noPrint);
  virtual bool SetFormat(const std::string& format);
  virtual void SetAllowEdit(bool allow);
  virtual bool SetAlias(const std::string& alias);
  virtual bool SetAtt(int att);
  virtual bool SetEditWidth(int width);
  virtual void SetFormula(const std::string& formula);
  virtual bool SetField(const std::string& field);
  virtual bool SetHideCaption(bool hide);
  virtual bool GetHideCaption();
  virtual std::string LineStyleName(int style);
  virtual bool WriteUnit(TStream* stream);
  virtual void ReadUnit(TStream* stream);
  virtual bool WriteUnitClip(TStream* stream);
  virtual void ReadUnitClip(TStream* stream);
  virtual bool ReadProperty(TStream* stream, const std::string& name, const std::string& value);
  virtual bool LoadBitmapFile(const std::string& path);
  virtual void SetSystemValue(const std::string& name, const std::string& value);
  virtual bool SetPageInfo(int page, int count);
  virtual bool SetCaption(const std::string& text);
  virtual void SetCaptionText(const std::string& text);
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
  virtual bool SetNumber(double value);
  virtual bool SetDate(TDateTime date);
  virtual std::string GetValueText();
  virtual int GetEditWidth();
  virtual std::string GetFormulaItem(const std::string& name);
  virtual bool HasFormulaItem(const std::string& name);
  virtual void PrintTo(TCanvas* canvas, int dpiX, int dpiY, double leftMM, double topMM);
  virtual void PrintBackground(TCanvas* canvas);
  virtual void PrintLines(TCanvas* canvas);
  virtual bool LiesBelow(int x, int y, int width);
  virtual bool IsOnPaper(int width, int height);
  virtual bool SetCodeType(const std::string& name);
  virtual int GetMaxTextLength();
  virtual int ReservedValue();
  virtual std::string GetCaption();
  virtual std::string GetCodeType();
  virtual void SetPrintOrigin(double leftMM, double topMM);

  // ---- non-virtual operations
  bool HitTest(int x, int y);
  bool HitBox(int x, int y);
  void UpdateHandles();
  void PaintSelection();
  void DrawDragRect();
  void DragMove(int x, int y);
  bool Deselect();
  bool MoveUp();
  bool MoveDown();
  bool MoveLeft();
  bool MoveRight();
  void MarkDeleted();
  bool SetLocked(bool locked);
  // One of the fifteen Chinese size names, or the leading number of the text
  // within 5..kMaxFontPoints.
  int FontSizeOf(const std::string& text) const;
  std::string FontSizeText() const;
  static int LineStyleOf(const std::string& name);
  static int PenStyleOf(int style);
  bool HasListItem(const std::string& name, const std::string& list);
  std::string GetListItem(const std::string& name, const std::string& list);
  void BeginList(const std::string& list);
  std::string NextListItem();
  int FindEquals(const std::string& item) const;
  void SplitListItem(const std::string& item);

  bool Selected() const { return SelectState > 0; }
  // Ends a drag without taking the band: the box stays as it was and the
  // band is taken off DragCanvas. True when the object was dragging.
  bool CancelDrag();
  // The surface repainted the canvas the band is drawn on (the band is gone
  // from it): a drag in progress draws its band again.
  void BandRepainted();
  // Whether the rubber band is drawn on DragCanvas now.
  bool BandShown = false;

 protected:
  // Sets the canvas font to the object's font (face, size, colour, styles),
  // upright.
  void ApplyFont(TCanvas* canvas) const;
  // The record reader's loop: name/value pairs up to "UnitEnd" or the end of
  // the data, each handed to ReadProperty, then the box applied once.
  void ReadRecord(TStream* stream);
  // The base record: UnitName and the base keys (false, nothing written, when deleted).
  bool WriteBaseRecord(TStream* stream);
  bool ReadBaseProperty(const std::string& name, const std::string& value);
  // The base box setter, also used by the constructor.
  void SetBoundsBase(int l, int t, int r, int b);
};

// Pen and brush of the stored style numbers.
TPenStyle PenStyleValue(int style);
TBrushStyle BrushStyleValue(int style);
// Record names of the brush styles ("bsSolid", "bsHorizontal" ...); empty for clear.
std::string BrushStyleName(int style);
// The brush style of a record name; -1 for a name that is not listed (also "bsClear").
int BrushStyleOfName(const std::string& name);
// Colour as a record value (the signed 32-bit decimal form) and back.
std::string ColorText(TColor c);
TColor ColorOfText(const std::string& value);
// A text value made fit for one record line: every line break (CR LF, CR or
// LF) becomes one blank.
std::string OneLineText(const std::string& text);

}  // namespace quillo
