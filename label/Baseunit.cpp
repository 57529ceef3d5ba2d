/*
 * Keeps the box of a label object and its selection state, and turns mouse events into moves and
 * resizes of that box. SetBoundsBase puts the corners in order, then derives the size and the
 * handle points that painting and hit tests use. A drag relies on order: HitHandle chooses
 * DragPart, MouseDown starts, DragTo changes only DragRect, and MouseUp takes it over as the new
 * box while CancelDrag drops it. Small helpers convert pixels and millimetres to device units and
 * style numbers and colours to record text.
 */
#include "label/Baseunit.h"

#include <algorithm>
#include <limits>

#include "platform/draw/fonts.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"
#include "platform/ui/ui.h"

namespace quillo {

namespace {

// Name and size sit in one entry so that the index shared by SizeNames and SizeValues always means
// the same size.
struct TSizeName {
  const char* Utf8;
  int Points;
};
// Chinese font size names, in lookup order.
constexpr TSizeName kSizeNames[15] = {
    {"初号", 42}, {"小初", 36}, {"一号", 26}, {"小一", 24}, {"二号", 22},
    {"小二", 18}, {"三号", 16}, {"小三", 15}, {"四号", 14}, {"小四", 12},
    {"五号", 11}, {"小五", 9},  {"六号", 8},  {"小六", 7},  {"七号", 5},
};

// The table is built on the first call and kept; the constructor copies it into each object's
// SizeNames.
const std::array<std::string, 15>& SizeNameTable() {
  static const std::array<std::string, 15> names = [] {
    std::array<std::string, 15> a;
    for (int i = 0; i < 15; ++i) a[i] = G(kSizeNames[i].Utf8);
    return a;
  }();
  return names;
}

// Brush style numbers and their record names; clear (1) has none.
constexpr const char* kBrushStyleNames[8] = {"bsSolid",     "",            "bsHorizontal", "bsVertical",
                                             "bsFDiagonal", "bsBDiagonal", "bsCross",      "bsDiagCross"};

// Cursor shown over each handle 0..7.
constexpr int kHandleCursors[8] = {crSizeWE, crSizeNS, crSizeWE, crSizeNS,
                                   crSizeNWSE, crSizeNESW, crSizeNWSE, crSizeNESW};

constexpr TColor kGrey = 8421504;

// A double truncated toward zero into the int range.
int TruncToInt(double v) {
  // NaN is the one value unequal to itself. It and the out-of-range values are handled first
  // because casting them to int is undefined. Otherwise the fraction is dropped: 9.9 gives 9 and
  // -9.9 gives -9.
  if (!(v == v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// Converts 96-dpi pixels to device pixels, dropping the fraction: 3 at 300 dpi is 900 / 96, so 9.
// The product is formed in 64 bits because it can exceed an int. A nonzero length that would
// vanish becomes 1, as 1 pixel at 72 dpi does, so thin lines remain.
int ScaleBy(int px, int dpi) {
  if (px == 0) return 0;
  const long long v = static_cast<long long>(px) * dpi / 96;
  if (v == 0) return 1;
  return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Same rule for millimetres: 10 mm at 300 dpi is 118.11, so 118, and 0.05 mm at 96 dpi would be 0
// but gives 1.
int MMBy(double mm, int dpi) {
  if (mm == 0.0) return 0;
  const int v = TruncToInt((mm * dpi) * (1 / 25.4));
  return v == 0 ? 1 : v;
}

// The 3-pixel reach matches the area HitHandle tests, so the two must change together. The canvas
// keeps this pen and brush afterwards.
void DrawHandle(TCanvas* c, const TPoint& p, TColor fill) {
  c->Pen = {clBlack, 1, TPenStyle::psSolid, TPenMode::pmCopy};
  c->Brush = {fill, TBrushStyle::bsSolid};
  c->Rectangle(p.X - 3, p.Y - 3, p.X + 3, p.Y + 3);
}

}  // namespace

// ---------------------------------------------------------------- helpers

TPenStyle PenStyleValue(int style) {
  // The cast needs the enum to list its styles in the order of the stored numbers. A number out of
  // range falls back to solid here, but to clear for brushes below.
  return (style >= 0 && style <= 6) ? static_cast<TPenStyle>(style) : TPenStyle::psSolid;
}

TBrushStyle BrushStyleValue(int style) {
  return (style >= 0 && style <= 7) ? static_cast<TBrushStyle>(style) : TBrushStyle::bsClear;
}

std::string BrushStyleName(int style) { return (style >= 0 && style <= 7) ? kBrushStyleNames[style] : ""; }

int BrushStyleOfName(const std::string& name) {
  // The clear style has no name in the table; without this test an empty name would match that
  // entry and give 1 instead of -1.
  if (name.empty()) return -1;
  for (int i = 0; i < 8; ++i)
    if (name == kBrushStyleNames[i]) return i;
  return -1;
}

std::string ColorText(TColor c) { return IntToStr(static_cast<int32_t>(c)); }
TColor ColorOfText(const std::string& value) { return static_cast<TColor>(ReadLeadingInt(value)); }

std::string OneLineText(const std::string& text) {
  if (text.find_first_of("\r\n") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // CR LF counts as one break, so the LF after a CR is skipped: "a", CR LF, "b" becomes "a b",
    // not "a  b".
    if (text[i] == '\r') {
      out += ' ';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

// ---------------------------------------------------------------- construction

TBaseUnit::TBaseUnit(TCanvas* canvas, int left, int top, int right, int bottom)
    : Canvas(canvas), DragCanvas(canvas), FontName(DefaultFontName()), SizeNames(SizeNameTable()) {
  for (int i = 0; i < 15; ++i) SizeValues[i] = kSizeNames[i].Points;
  // Calls the base setter directly, because a virtual SetBounds would not reach a derived class's
  // override during construction.
  SetBoundsBase(left, top, right, bottom);
}

TBaseUnit::~TBaseUnit() = default;

// ---------------------------------------------------------------- geometry

void TBaseUnit::SetBoundsBase(int a, int b, int c, int d) {
  // The box stays within the range records are read with, whatever moved it
  // (a paste 4 pixels on, a key, a drag): what is saved reads back the same,
  // and sums of a few coordinates stay in the int range.
  const auto inRange = [](int v) { return std::clamp(v, -kMaxStoredCoord, kMaxStoredCoord); };
  // Clamped before the subtraction, so Width and Height cannot overflow. The corners may come in
  // either order: a = 50 and c = 20 give Left 20, Right 50, Width 30.
  a = inRange(a), b = inRange(b), c = inRange(c), d = inRange(d);
  Left = std::min(a, c);
  Right = std::max(a, c);
  Top = std::min(b, d);
  Bottom = std::max(b, d);
  Width = Right - Left;
  Height = Bottom - Top;
  UpdateHandles();
}

void TBaseUnit::SetBounds(int l, int t, int r, int b) { SetBoundsBase(l, t, r, b); }

// The order is a contract: 0 to 3 are the middles of the right, bottom, left and top edges, 4 to 7
// the corners from bottom right clockwise. The cursor table, DragTo and PaintGroupHandles index by
// it. Must run after each change of the edges.
void TBaseUnit::UpdateHandles() {
  const int w2 = (Right - Left) / 2, h2 = (Bottom - Top) / 2;
  HandlePoints[0] = {Right, Top + h2};
  HandlePoints[1] = {Left + w2, Bottom};
  HandlePoints[2] = {Left, Top + h2};
  HandlePoints[3] = {Left + w2, Top};
  HandlePoints[4] = {Right, Bottom};
  HandlePoints[5] = {Left, Bottom};
  HandlePoints[6] = {Left, Top};
  HandlePoints[7] = {Right, Top};
}

// Moves the whole box, keeping its width; SetWidth is the one that shifts the right edge alone.
bool TBaseUnit::SetLeft(int x) {
  if (!Selected()) return false;
  SetBounds(x, Top, x + Width, Bottom);
  return true;
}

bool TBaseUnit::SetTop(int y) {
  if (!Selected()) return false;
  SetBounds(Left, y, Right, y + Height);
  return true;
}

bool TBaseUnit::SetWidth(int w) {
  // Refusing less than 4 pixels leaves the old size in place; nothing is rounded up.
  if (!Selected() || w < 4) return false;
  SetBounds(Left, Top, Left + w, Bottom);
  return true;
}

bool TBaseUnit::SetHeight(int h) {
  if (!Selected() || h < 4) return false;
  SetBounds(Left, Top, Right, Top + h);
  return true;
}

bool TBaseUnit::WidenByOne() {
  if (!Selected()) return false;
  SetBounds(Left, Top, Left + Width + 1, Bottom);
  return true;
}

bool TBaseUnit::NarrowByOne() {
  // Stops at 4, the minimum of SetWidth: 5 may still shrink to 4, but 4 may not shrink further.
  if (!Selected() || Width < 5) return false;
  SetBounds(Left, Top, Left + Width - 1, Bottom);
  return true;
}

bool TBaseUnit::HeightenByOne() {
  if (!Selected()) return false;
  SetBounds(Left, Top, Left + Width, Top + Height + 1);
  return true;
}

bool TBaseUnit::ShortenByOne() {
  if (!Selected() || Height < 5) return false;
  SetBounds(Left, Top, Left + Width, Top + Height - 1);
  return true;
}

bool TBaseUnit::MoveUp() {
  // Both edges shift together, so Height stays valid; only the handles need recomputing.
  if (Locked || !Selected()) return false;
  --Top;
  --Bottom;
  UpdateHandles();
  return true;
}

bool TBaseUnit::MoveDown() {
  if (Locked || !Selected()) return false;
  ++Top;
  ++Bottom;
  UpdateHandles();
  return true;
}

bool TBaseUnit::MoveLeft() {
  if (Locked || !Selected()) return false;
  --Left;
  --Right;
  UpdateHandles();
  return true;
}

bool TBaseUnit::MoveRight() {
  if (Locked || !Selected()) return false;
  ++Left;
  ++Right;
  UpdateHandles();
  return true;
}

// True when some part of the box overlaps the paper; a box that merely touches an edge, such as
// Right = 0, does not count.
bool TBaseUnit::IsOnPaper(int width, int height) { return Left < width && Top < height && Right > 0 && Bottom > 0; }

// The top must be strictly below y, while the horizontal spans need only touch.
bool TBaseUnit::LiesBelow(int x, int y, int width) { return Top > y && Left <= x + width && Right >= x; }

// ---------------------------------------------------------------- selection and state

bool TBaseUnit::Deselect() {
  const bool was = Selected();
  SelectState = 0;
  return was;
}

void TBaseUnit::MarkDeleted() {
  if (Selected()) Deleted = true;
}

bool TBaseUnit::SetLocked(bool locked) {
  if (!Selected()) return false;
  Locked = locked;
  return true;
}

void TBaseUnit::PaintSelection() {
  if (SelectState == 1)
    PaintHandles();
  else if (SelectState == 2)
    PaintGroupHandles();
}

void TBaseUnit::PaintHandles() {
  if (!Canvas) return;
  for (const TPoint& p : HandlePoints) DrawHandle(Canvas, p, clBlack);
}

void TBaseUnit::PaintGroupHandles() {
  if (!Canvas) return;
  // Handles 4 to 7 are the corners, so a group member shows four grey squares instead of eight
  // black ones.
  for (int i = 4; i < 8; ++i) DrawHandle(Canvas, HandlePoints[i], kGrey);
}

// ---------------------------------------------------------------- hit tests

bool TBaseUnit::PtInBox(int x, int y, int l, int t, int r, int b) { return l <= x && x <= r && t <= y && y <= b; }

bool TBaseUnit::HitBox(int x, int y) { return !Deleted && PtInBox(x, y, Left, Top, Right, Bottom); }

bool TBaseUnit::HitTest(int x, int y) {
  if (Deleted) return false;
  // For a selected object this also updates DragPart and the cursor, through HitHandle; for an
  // unselected one it is a pure test.
  return Selected() ? HitHandle(x, y) : HitBox(x, y);
}

bool TBaseUnit::HitHandle(int x, int y) {
  if (Deleted || !Selected()) return false;
  // Handles go before the body, and the lowest index wins where they overlap. In a box from 0,0 to
  // 4,4 the point 4,4 lies in handle 0 as well as corner 4, and handle 0 is taken.
  for (int i = 0; i < 8; ++i) {
    const TPoint& p = HandlePoints[i];
    if (PtInBox(x, y, p.X - 3, p.Y - 3, p.X + 3, p.Y + 3)) {
      DragPart = i;
      SetScreenCursor(kHandleCursors[i]);
      return true;
    }
  }
  if (PtInBox(x, y, Left, Top, Right, Bottom)) {
    DragPart = 8;
    SetScreenCursor(crSizeAll);
    return true;
  }
  DragPart = -1;
  return false;
}

bool TBaseUnit::ReservedCellTestA() { return false; }
bool TBaseUnit::HitEditCell(int x, int y) { return HitBox(x, y); }
bool TBaseUnit::ReservedCellTestB() { return false; }
bool TBaseUnit::HitReportCell(int x, int y) { return HitBox(x, y); }

// ---------------------------------------------------------------- dragging

bool TBaseUnit::MouseDown(int x, int y) {
  if (Deleted || Locked) return false;
  if (SelectState == 2) {
    // A group member always moves as a whole. An object selected alone uses the DragPart left by
    // the last HitHandle, so a hit test has to come before the press.
    DragPart = 8;
  } else if (SelectState != 1) {
    return false;
  }
  Dragging = true;
  BeginDrag(x, y);
  return true;
}

void TBaseUnit::BeginDrag(int x, int y) {
  // Remembers where inside the box it was gripped, so the box does not jump to the pointer.
  DragOffsetX = x - Left;
  DragOffsetY = y - Top;
  DragRect = {Left, Top, Right, Bottom};
  BandShown = false;
  DrawDragRect();
}

void TBaseUnit::DrawDragRect() {
  // Drawing in not-xor mode is a toggle: the same rectangle drawn twice restores the pixels.
  // DragRect must therefore not change while the band is shown. The flag flips even without a
  // canvas, which keeps the pairing of calls intact.
  BandShown = !BandShown;
  if (!DragCanvas) return;
  const TPen pen = DragCanvas->Pen;
  const TBrush brush = DragCanvas->Brush;
  DragCanvas->Brush.Style = TBrushStyle::bsClear;
  DragCanvas->Pen = {kGrey, 1, TPenStyle::psDot, TPenMode::pmNotXor};
  // The band may have been dragged across itself; draw it normalised.
  DragCanvas->Rectangle(std::min(DragRect.Left, DragRect.Right), std::min(DragRect.Top, DragRect.Bottom),
                        std::max(DragRect.Left, DragRect.Right), std::max(DragRect.Top, DragRect.Bottom));
  DragCanvas->Pen = pen;
  DragCanvas->Brush = brush;
}

void TBaseUnit::BandRepainted() {
  const bool was = BandShown;
  // The flag is cleared first because the old band no longer exists; the toggle then draws a new
  // one instead of counting as a removal.
  BandShown = false;
  if (Dragging && was) DrawDragRect();
}

void TBaseUnit::DragMove(int x, int y) {
  // Size is taken before the corner moves. Gripped 10 pixels from the left edge, a pointer at 150
  // puts Left at 140.
  const int w = DragRect.Right - DragRect.Left, h = DragRect.Bottom - DragRect.Top;
  DragRect.Left = x - DragOffsetX;
  DragRect.Top = y - DragOffsetY;
  DragRect.Right = DragRect.Left + w;
  DragRect.Bottom = DragRect.Top + h;
}

void TBaseUnit::DragTo(int x, int y) {
  if (!Selected()) return;
  // The old band has to go while DragRect still holds its position. Edges may cross during the
  // drag; drawing and SetBoundsBase both put them in order.
  if (BandShown) DrawDragRect();
  if (SelectState == 2 || DragPart == 8) {
    DragMove(x, y);
  } else {
    switch (DragPart) {
      case 0: DragRect.Right = x; break;
      case 1: DragRect.Bottom = y; break;
      case 2: DragRect.Left = x; break;
      case 3: DragRect.Top = y; break;
      case 4: DragRect.Right = x; DragRect.Bottom = y; break;
      case 5: DragRect.Left = x; DragRect.Bottom = y; break;
      case 6: DragRect.Left = x; DragRect.Top = y; break;
      case 7: DragRect.Right = x; DragRect.Top = y; break;
      default: return;  // the band stays removed
    }
  }
  DrawDragRect();
}

bool TBaseUnit::MouseMove(int x, int y) {
  if (Deleted) return false;
  // Without a drag, movement only updates the cursor and DragPart for the next press.
  if (!Dragging) return HitHandle(x, y);
  DragTo(x, y);
  return true;
}

bool TBaseUnit::MouseUp() {
  if (Deleted || !Dragging) return false;
  // Cleared before the repaint, so BandRepainted cannot bring the band back.
  Dragging = false;
  if (BandShown) DrawDragRect();
  SetBounds(DragRect.Left, DragRect.Top, DragRect.Right, DragRect.Bottom);
  Paint();
  return true;
}

bool TBaseUnit::CancelDrag() {
  // Does not test Deleted, so a drag can still be ended on an object deleted meanwhile, which
  // MouseUp refuses.
  if (!Dragging) return false;
  Dragging = false;
  if (BandShown) DrawDragRect();
  return true;
}

// ---------------------------------------------------------------- scaling

int TBaseUnit::ScaleX(int px) { return ScaleBy(px, DpiX); }
int TBaseUnit::ScaleY(int px) { return ScaleBy(px, DpiY); }
int TBaseUnit::MMSzX(double mm) { return MMBy(mm, DpiX); }
int TBaseUnit::MMSzY(double mm) { return MMBy(mm, DpiY); }

void TBaseUnit::SetPrintOrigin(double leftMM, double topMM) {
  // Uses the current DpiX and DpiY, so these must be set first; a later change of resolution does
  // not update the origin.
  OriginX = MMSzX(leftMM);
  OriginY = MMSzY(topMM);
}

}  // namespace quillo
