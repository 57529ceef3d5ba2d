// TBase_Frame: construction, geometry, hit tests, the rubber-band drag and the
// design setters. The block format is in Bftext.cpp, drawing in Bfdraw.cpp,
// values and formula items in Bfvalue.cpp.
#include "cells/Base_frame.h"

#include <algorithm>

#include "platform/base/numtext.h"
#include "platform/base/text.h"
#include "platform/ui/ui.h"

namespace quillo {

namespace {

// Holds the geometry, mouse handling and design setters of a cell. Box changes here go through
// SetBounds, which derives Width and Height and has the eight handle points recomputed. A mouse
// edit runs from HitHandle, which records in HitCode what lies under the pointer, to MouseDown,
// then MouseMove, which changes only the rubber band, and MouseUp, which turns the band into the
// new box. Most setters do nothing while Selected is 0, and none of them repaints.
constexpr TColor kBandColor = 0x808080;

const char* const kSizeNames[15] = {"初号", "小初", "一号", "小一", "二号", "小二", "三号", "小三",
                                    "四号", "小四", "五号", "小五", "六号", "小六", "七号"};
// Runs parallel to kSizeNames, so an entry added to one table must be added to the other at the
// same index; 小四 at index 9 gives 12 points.
constexpr int kSizePoints[15] = {42, 36, 26, 24, 22, 18, 16, 15, 14, 12, 11, 9, 8, 7, 5};

// The names are converted through G once, on first use, and every cell then copies the finished
// array. Only 15 entries are filled; the sixteenth stays an empty string, which is why the lookups
// stop at 15.
const std::array<std::string, 16>& SizeNames() {
  static const std::array<std::string, 16> names = [] {
    std::array<std::string, 16> n;
    for (int i = 0; i < 15; ++i) n[i] = G(kSizeNames[i]);
    return n;
  }();
  return names;
}

}  // namespace

TBase_Frame::TBase_Frame(TCanvas* canvas, int left, int top, int right, int bottom)
    : FontSizeNames(SizeNames()), FontName(DefaultFontName()), Canvas(canvas), BandCanvas(canvas) {
  for (int i = 0; i < 15; ++i) FontSizePoints[i] = kSizePoints[i];
  // During construction a virtual call reaches this class's version, not an override in a cell
  // kind, so a kind that needs its own SetBounds to run must call it from its own constructor.
  SetBounds(left, top, right, bottom);
}

TBase_Frame::~TBase_Frame() = default;

// ---------------------------------------------------------------- geometry

void TBase_Frame::SetBounds(int left, int top, int right, int bottom) {
  Left = left;
  Top = top;
  Right = right;
  Bottom = bottom;
  Width = right - left;
  Height = bottom - top;
  UpdateHandles();
}

// The index is a code shared with the cursor table in HitHandle and the switch in DragTo: 0 to 3
// are the middles of the right, bottom, left and top edges, 4 to 7 the corners. Reordering the
// points means changing all three.
void TBase_Frame::UpdateHandles() {
  HandlePoints[0] = {Right, Top + Height / 2};
  HandlePoints[1] = {Left + Width / 2, Bottom};
  HandlePoints[2] = {Left, Top + Height / 2};
  HandlePoints[3] = {Left + Width / 2, Top};
  HandlePoints[4] = {Right, Bottom};
  HandlePoints[5] = {Left, Bottom};
  HandlePoints[6] = {Left, Top};
  HandlePoints[7] = {Right, Top};
}

// All four edges count as inside, so two cells that share an edge both contain a point on it.
bool TBase_Frame::PtInBox(int x, int y, int left, int top, int right, int bottom) {
  return left <= x && x <= right && top <= y && y <= bottom;
}

bool TBase_Frame::HitInside(int x, int y) {
  if (Inactive) return false;
  return PtInBox(x, y, Left, Top, Right, Bottom);
}

bool TBase_Frame::HitTest(int x, int y) {
  if (Inactive) return false;
  // For a selected cell this is more than a query: HitHandle also updates HitCode and the screen
  // cursor.
  return Selected != 0 ? HitHandle(x, y) : HitInside(x, y);
}

bool TBase_Frame::HitHandle(int x, int y) {
  // Indexed by hit code, with the move cursor at 8 for the inside; opposite handles share a
  // cursor.
  static constexpr int kCursors[9] = {crSizeWE,   crSizeNS,   crSizeWE,   crSizeNS, crSizeNWSE,
                                      crSizeNESW, crSizeNWSE, crSizeNESW, crSizeAll};
  if (Inactive || Selected == 0) return false;
  int code = -1;
  for (int i = 0; i < 8 && code < 0; ++i) {
    const TPoint& p = HandlePoints[i];
    // Each handle is a square of 7 by 7 pixels around its point, so it can also be caught up to 3
    // pixels outside the box. Where squares overlap in a small cell, the lowest index wins.
    if (p.X - 3 <= x && x <= p.X + 3 && p.Y - 3 <= y && y <= p.Y + 3) code = i;
  }
  // The inside is tried only after the handles, otherwise the inner half of each handle could
  // never be caught.
  if (code < 0 && PtInBox(x, y, Left, Top, Right, Bottom)) code = 8;
  // Stored on a miss too, so that -1 replaces an earlier hit and a later drag does not use an old
  // handle.
  HitCode = code;
  if (code < 0) return false;
  SetScreenCursor(kCursors[code]);
  return true;
}

bool TBase_Frame::HitEditCell(int x, int y) { return HitInside(x, y); }
bool TBase_Frame::HitReportCell(int x, int y) { return HitInside(x, y); }
bool TBase_Frame::Reserved14() { return false; }
bool TBase_Frame::Reserved16() { return false; }

// The cell must start strictly below y, while touching horizontally is enough: for x 100 and width
// 80, a cell with Left 180 counts and one with Left 181 does not.
bool TBase_Frame::LiesBelow(int x, int y, int width) { return Top > y && Left <= x + width && Right >= x; }

bool TBase_Frame::StartsBefore(int x, int y) { return Left < x && Top < y; }

void TBase_Frame::ShiftUp(int dy) { SetBounds(Left, Top - dy, Left + Width, Top - dy + Height); }

TRect TBase_Frame::GetEditRect() { return {Left, Top, Right, Bottom}; }

bool TBase_Frame::SetPageInfo(int page, int pageCount) {
  // Compared before the fields are overwritten, so the caller learns whether the page numbers
  // really changed.
  const bool changed = page != PageNumber || pageCount != PageCount;
  PageNumber = page;
  PageCount = pageCount;
  return changed;
}

// ---------------------------------------------------------------- dragging

void TBase_Frame::DrawBand() {
  // Flipped even without a canvas, so the drag logic runs the same whether or not the band is
  // visible.
  bandShown_ = !bandShown_;
  if (!BandCanvas) return;
  const TPen pen = BandCanvas->Pen;
  const TBrush brush = BandCanvas->Brush;
  BandCanvas->Brush.Style = TBrushStyle::bsClear;
  // With the not-xor mode, drawing the same rectangle a second time restores the pixels beneath,
  // so one routine both shows and erases. The band's coordinates must not change between the two
  // calls.
  BandCanvas->Pen = {kBandColor, 1, TPenStyle::psDot, TPenMode::pmNotXor};
  // A band dragged inside out is drawn normalised.
  BandCanvas->Rectangle(std::min(BandLeft, BandRight), std::min(BandTop, BandBottom),
                        std::max(BandLeft, BandRight), std::max(BandTop, BandBottom));
  // The canvas may be the one the cell paints on, so its pen and brush are put back.
  BandCanvas->Pen = pen;
  BandCanvas->Brush = brush;
}

bool TBase_Frame::MouseDown(int x, int y) {
  if (Inactive || Pinned) return false;
  // A cell in a group can only be moved as a whole, whichever handle was hit. A cell selected
  // alone keeps the HitCode left by the last HitHandle call.
  if (Selected == 2)
    HitCode = 8;
  else if (Selected != 1)
    return false;
  Dragging = true;
  DragOffsetX = x - Left;
  DragOffsetY = y - Top;
  BandLeft = Left;
  BandTop = Top;
  BandRight = Right;
  BandBottom = Bottom;
  // Reset first, so that the DrawBand call that follows counts as showing the band, not erasing
  // it.
  bandShown_ = false;
  DrawBand();
  return true;
}

void TBase_Frame::DragTo(int x, int y) {
  if (Selected == 0) return;
  // The old band has to be erased before the switch changes its coordinates.
  if (bandShown_) DrawBand();
  const int code = Selected == 2 ? 8 : HitCode;
  switch (code) {
    case 0: BandRight = x; break;
    case 1: BandBottom = y; break;
    case 2: BandLeft = x; break;
    case 3: BandTop = y; break;
    case 4: BandRight = x; BandBottom = y; break;
    case 5: BandLeft = x; BandBottom = y; break;
    case 6: BandLeft = x; BandTop = y; break;
    case 7: BandRight = x; BandTop = y; break;
    case 8: {
      // The size is taken before the edges move, so the band keeps it. A cell from 100 to 180
      // grabbed at x 130 has an offset of 30; with the pointer at 150 the band runs from 120 to
      // 200.
      const int w = BandRight - BandLeft, h = BandBottom - BandTop;
      BandLeft = x - DragOffsetX;
      BandTop = y - DragOffsetY;
      BandRight = BandLeft + w;
      BandBottom = BandTop + h;
      break;
    }
    default: return;  // the band stays erased
  }
  DrawBand();
}

bool TBase_Frame::MouseMove(int x, int y) {
  if (Inactive) return false;
  // Without a drag, moving the pointer refreshes HitCode and the cursor. During a drag HitHandle
  // is not called, so the handle chosen at the start stays in force.
  if (!Dragging) return HitHandle(x, y);
  DragTo(x, y);
  return true;
}

bool TBase_Frame::MouseUp(int, int) {
  if (Inactive || !Dragging) return false;
  Dragging = false;
  // Erased before Paint, because the second drawing only cancels the first while the pixels
  // beneath are unchanged.
  if (bandShown_) DrawBand();
  SetBounds(BandLeft, BandTop, BandRight, BandBottom);
  Paint();
  return true;
}

// ---------------------------------------------------------------- font sizes and line styles

int TBase_Frame::FontSizeByName(const std::string& text) const {
  for (int i = 0; i < 15; ++i)
    if (FontSizeNames[i] == text) return FontSizePoints[i];
  // A text that is no size name is read as a number, with 5 as the floor: "12" gives 12 and "3"
  // gives 5.
  return std::max(5, static_cast<int>(ReadLeadingInt(text)));
}

TPenStyle TBase_Frame::StyleCode(int n) {
  switch (n) {
    case 1: return TPenStyle::psDash;
    case 2: return TPenStyle::psDot;
    case 3: return TPenStyle::psDashDot;
    case 4: return TPenStyle::psDashDotDot;
    default: return TPenStyle::psSolid;
  }
}

std::string TBase_Frame::LineStyleName(int style) {
  // The number here is a TPenStyle value, not a code for StyleCode; the range is checked before
  // the cast.
  if (style < 1 || style > 6) return "psSolid";
  return PenStyleText(static_cast<TPenStyle>(style));
}

// ---------------------------------------------------------------- design setters

bool TBase_Frame::SetFontName(const std::string& name) {
  if (Selected == 0) return false;
  FontName = name;
  return true;
}

bool TBase_Frame::SetFontSize(const std::string& size) {
  if (Selected == 0) return false;
  FontSize = FontSizeByName(size);
  return true;
}

bool TBase_Frame::SetFontStyles(TFontStyles styles) {
  if (Selected == 0) return false;
  FontStyles = styles;
  return true;
}

bool TBase_Frame::SetAlign(int align) {
  if (Selected == 0) return false;
  Align = align;
  return true;
}

bool TBase_Frame::SetBorderLines(int width, int style) {
  if (Selected == 0) return false;
  // Sets the four borders only; the diagonals have setters of their own.
  LeftLineWidth = RightLineWidth = TopLineWidth = BottomLineWidth = width;
  LeftLineStyle = RightLineStyle = TopLineStyle = BottomLineStyle = StyleCode(style);
  return true;
}

// The second argument is pasted into the field names, so SetLeftLine(1, 2) sets LeftLineWidth to 1
// and LeftLineStyle to psDot. The line's colour is left alone.
#define QUILLO_LINE_SETTER(Fn, Line)             \
  bool TBase_Frame::Fn(int width, int style) {   \
    if (Selected == 0) return false;             \
    Line##LineWidth = width;                     \
    Line##LineStyle = StyleCode(style);          \
    return true;                                 \
  }
QUILLO_LINE_SETTER(SetLeftLine, Left)
QUILLO_LINE_SETTER(SetTopLine, Top)
QUILLO_LINE_SETTER(SetRightLine, Right)
QUILLO_LINE_SETTER(SetBottomLine, Bottom)
QUILLO_LINE_SETTER(SetIncline1Line, Incline1)
QUILLO_LINE_SETTER(SetIncline2Line, Incline2)
#undef QUILLO_LINE_SETTER

bool TBase_Frame::ClearLines() {
  if (Selected == 0) return false;
  // A width of 0 is what marks a line as absent; colours and styles are kept for when a line gets
  // a width again.
  LeftLineWidth = RightLineWidth = TopLineWidth = BottomLineWidth = Incline1LineWidth = Incline2LineWidth = 0;
  return true;
}

bool TBase_Frame::SetLeft(int x) {
  if (Selected == 0) return false;
  SetBounds(x, Top, x + Width, Bottom);
  return true;
}

bool TBase_Frame::SetTop(int y) {
  if (Selected == 0) return false;
  SetBounds(Left, y, Right, y + Height);
  return true;
}

bool TBase_Frame::SetWidth(int w) {
  // Widths under 4 are refused and the box is left as it was; NarrowByOne keeps to the same
  // minimum.
  if (Selected == 0 || w < 4) return false;
  SetBounds(Left, Top, Left + w, Bottom);
  return true;
}

bool TBase_Frame::SetHeight(int h) {
  if (Selected == 0 || h < 4) return false;
  SetBounds(Left, Top, Right, Top + h);
  return true;
}

bool TBase_Frame::SetLineColor(TColor color) {
  if (Selected == 0) return false;
  LeftLineColor = RightLineColor = TopLineColor = BottomLineColor = Incline1LineColor = Incline2LineColor = color;
  return true;
}

bool TBase_Frame::SetFontColor(TColor color) {
  if (Selected == 0) return false;
  FontColor = color;
  return true;
}

bool TBase_Frame::SetBackgroundColor(TColor color) {
  if (Selected == 0) return false;
  // White means no background, so the brush becomes clear. Another colour turns a clear brush
  // solid but leaves a pattern already chosen in place.
  if (color == clWhite)
    BackgroundStyle = TBrushStyle::bsClear;
  else if (BackgroundStyle == TBrushStyle::bsClear)
    BackgroundStyle = TBrushStyle::bsSolid;
  BackgroundColor = color;
  return true;
}

bool TBase_Frame::SetLineWidth(int width) {
  if (Selected == 0) return false;
  for (int* w : {&LeftLineWidth, &RightLineWidth, &TopLineWidth, &BottomLineWidth, &Incline1LineWidth,
                 &Incline2LineWidth})
    if (*w > 0) *w = width;
  return true;
}

bool TBase_Frame::SetLineStyle(int style) {
  if (Selected == 0) return false;
  const TPenStyle s = StyleCode(style);
  if (LeftLineWidth > 0) LeftLineStyle = s;
  if (RightLineWidth > 0) RightLineStyle = s;
  if (TopLineWidth > 0) TopLineStyle = s;
  if (BottomLineWidth > 0) BottomLineStyle = s;
  if (Incline1LineWidth > 0) Incline1LineStyle = s;
  if (Incline2LineWidth > 0) Incline2LineStyle = s;
  return true;
}

bool TBase_Frame::SetStretch(bool stretch) {
  if (Selected == 0) return false;
  Stretch = stretch;
  return true;
}

namespace {

// Any direction below 1, including 0, steps down. The result is true even at a limit where the
// value stays put.
bool Step(int& value, int direction, int low, int high) {
  if (direction >= 1) {
    if (value < high) ++value;
  } else if (value > low) {
    --value;
  }
  return true;
}

}  // namespace

// The selection test comes first and short-circuits, so an unselected cell is not stepped.
bool TBase_Frame::StepIndentW(int direction) { return Selected != 0 && Step(IndentW, direction, 0, 800); }
bool TBase_Frame::StepIndentH(int direction) { return Selected != 0 && Step(IndentH, direction, 0, 800); }
bool TBase_Frame::StepDot(int direction) { return Selected != 0 && Step(Dot, direction, 0, 6); }

void TBase_Frame::SetDotByAlias(const std::string& alias, int dot) {
  // Works without a selection. Only the argument is upper-cased, so "qty" finds a cell whose
  // stored alias is "QTY".
  if (UpperAscii(alias) == Alias) Dot = dot;
}

// This setter and the four for format, editing, formula and field return false even when the value
// was stored, so the result does not tell whether it took effect.
bool TBase_Frame::SetNoPrint(bool noPrint) {
  if (Selected != 0) NoPrint = noPrint;
  return false;
}

bool TBase_Frame::SetFormat(const std::string& format) {
  if (Selected != 0) Format = format;
  return false;
}

bool TBase_Frame::SetAllowEdit(bool allow) {
  if (Selected != 0) AllowEdit = allow;
  return false;
}

bool TBase_Frame::SetFormula(const std::string& formula) {
  if (Selected != 0) Formula = formula;
  return false;
}

bool TBase_Frame::SetField(const std::string& field) {
  if (Selected != 0) Field = field;
  return false;
}

bool TBase_Frame::SetAlias(const std::string& alias) {
  if (Selected == 0) return false;
  Alias = alias;
  return true;
}

bool TBase_Frame::SetAtt(int att) {
  if (Selected == 0) return false;
  Att = att;
  return true;
}

bool TBase_Frame::SetEditWidth(int width) {
  if (Selected == 0) return false;
  EditWidth = width;
  return true;
}

bool TBase_Frame::WidenByOne() {
  if (Selected == 0) return false;
  SetBounds(Left, Top, Left + Width + 1, Bottom);
  return true;
}

bool TBase_Frame::NarrowByOne() {
  if (Selected == 0) return false;
  // Stops at a width of 4 but still returns true there; false means only that the cell is not
  // selected.
  if (Width >= 5) SetBounds(Left, Top, Left + Width - 1, Bottom);
  return true;
}

bool TBase_Frame::HeightenByOne() {
  if (Selected == 0) return false;
  SetBounds(Left, Top, Left + Width, Top + Height + 1);
  return true;
}

bool TBase_Frame::ShortenByOne() {
  if (Selected == 0) return false;
  if (Height >= 5) SetBounds(Left, Top, Left + Width, Top + Height - 1);
  return true;
}

// ---------------------------------------------------------------- simple getters

bool TBase_Frame::GetAllowEdit() { return AllowEdit; }
// Reads the field directly, so a kind that overrides GetAllowEdit must override this as well to
// keep the two opposite.
bool TBase_Frame::IsReadOnly() { return !AllowEdit; }
int TBase_Frame::GetAtt() { return Att; }
bool TBase_Frame::GetNoPrint() { return NoPrint; }
std::string TBase_Frame::GetFormat() { return Format; }
std::string TBase_Frame::GetAlias() { return Alias; }
int TBase_Frame::GetDot() { return Dot; }
int TBase_Frame::GetEditWidth() { return EditWidth; }
std::string TBase_Frame::GetInputText() { return InputText; }
double TBase_Frame::GetNumber() { return Number; }
TDateTime TBase_Frame::GetDate() { return Date; }
// A plain cell has one field, so the column number is ignored.
std::string TBase_Frame::GetField(int) { return Field; }
void TBase_Frame::SaveCurrentCell() {}
bool TBase_Frame::LoadPicture(const std::string&) { return false; }

}  // namespace quillo
