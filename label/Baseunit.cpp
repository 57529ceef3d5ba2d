#include "label/Baseunit.h"

#include <algorithm>
#include <limits>

#include "platform/draw/fonts.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"
#include "platform/ui/ui.h"

namespace quillo {

namespace {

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

const std::array<std::string, 15>& SizeNameTable() {
  static const std::array<std::string, 15> names = [] {
    std::array<std::string, 15> a;
    for (int i = 0; i < 15; ++i) a[i] = G(kSizeNames[i].Utf8);
    return a;
  }();
  return names;
}

constexpr const char* kPenStyleNames[7] = {"psSolid",      "psDash",  "psDot",        "psDashDot",
                                           "psDashDotDot", "psClear", "psInsideFrame"};

// Brush style numbers and their record names; clear (1) has none.
constexpr const char* kBrushStyleNames[8] = {"bsSolid",     "",            "bsHorizontal", "bsVertical",
                                             "bsFDiagonal", "bsBDiagonal", "bsCross",      "bsDiagCross"};

// Cursor shown over each handle 0..7.
constexpr int kHandleCursors[8] = {crSizeWE, crSizeNS, crSizeWE, crSizeNS,
                                   crSizeNWSE, crSizeNESW, crSizeNWSE, crSizeNESW};

constexpr TColor kGrey = 8421504;

// A double truncated toward zero into the int range.
int TruncToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

int ScaleBy(int px, int dpi) {
  if (px == 0) return 0;
  const long long v = static_cast<long long>(px) * dpi / 96;
  if (v == 0) return 1;
  return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int MMBy(double mm, int dpi) {
  if (mm == 0.0) return 0;
  const int v = TruncToInt((mm * dpi) * (1 / 25.4));
  return v == 0 ? 1 : v;
}

void DrawHandle(TCanvas* c, const TPoint& p, TColor fill) {
  c->Pen = {clBlack, 1, TPenStyle::psSolid, TPenMode::pmCopy};
  c->Brush = {fill, TBrushStyle::bsSolid};
  c->Rectangle(p.X - 3, p.Y - 3, p.X + 3, p.Y + 3);
}

}  // namespace

// ---------------------------------------------------------------- helpers

TPenStyle PenStyleValue(int style) {
  return (style >= 0 && style <= 6) ? static_cast<TPenStyle>(style) : TPenStyle::psSolid;
}

TBrushStyle BrushStyleValue(int style) {
  return (style >= 0 && style <= 7) ? static_cast<TBrushStyle>(style) : TBrushStyle::bsClear;
}

std::string BrushStyleName(int style) { return (style >= 0 && style <= 7) ? kBrushStyleNames[style] : ""; }

int BrushStyleOfName(const std::string& name) {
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
  SetBoundsBase(left, top, right, bottom);
}

TBaseUnit::~TBaseUnit() = default;

// ---------------------------------------------------------------- geometry

void TBaseUnit::SetBoundsBase(int a, int b, int c, int d) {
  // The box stays within the range records are read with, whatever moved it
  // (a paste 4 pixels on, a key, a drag): what is saved reads back the same,
  // and sums of a few coordinates stay in the int range.
  const auto inRange = [](int v) { return std::clamp(v, -kMaxStoredCoord, kMaxStoredCoord); };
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

bool TBaseUnit::IsOnPaper(int width, int height) { return Left < width && Top < height && Right > 0 && Bottom > 0; }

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
  for (int i = 4; i < 8; ++i) DrawHandle(Canvas, HandlePoints[i], kGrey);
}

// ---------------------------------------------------------------- hit tests

bool TBaseUnit::PtInBox(int x, int y, int l, int t, int r, int b) { return l <= x && x <= r && t <= y && y <= b; }

bool TBaseUnit::HitBox(int x, int y) { return !Deleted && PtInBox(x, y, Left, Top, Right, Bottom); }

bool TBaseUnit::HitTest(int x, int y) {
  if (Deleted) return false;
  return Selected() ? HitHandle(x, y) : HitBox(x, y);
}

bool TBaseUnit::HitHandle(int x, int y) {
  if (Deleted || !Selected()) return false;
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
    DragPart = 8;
  } else if (SelectState != 1) {
    return false;
  }
  Dragging = true;
  BeginDrag(x, y);
  return true;
}

void TBaseUnit::BeginDrag(int x, int y) {
  DragOffsetX = x - Left;
  DragOffsetY = y - Top;
  DragRect = {Left, Top, Right, Bottom};
  BandShown = false;
  DrawDragRect();
}

void TBaseUnit::DrawDragRect() {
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
  BandShown = false;
  if (Dragging && was) DrawDragRect();
}

void TBaseUnit::DragMove(int x, int y) {
  const int w = DragRect.Right - DragRect.Left, h = DragRect.Bottom - DragRect.Top;
  DragRect.Left = x - DragOffsetX;
  DragRect.Top = y - DragOffsetY;
  DragRect.Right = DragRect.Left + w;
  DragRect.Bottom = DragRect.Top + h;
}

void TBaseUnit::DragTo(int x, int y) {
  if (!Selected()) return;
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
  if (!Dragging) return HitHandle(x, y);
  DragTo(x, y);
  return true;
}

bool TBaseUnit::MouseUp() {
  if (Deleted || !Dragging) return false;
  Dragging = false;
  if (BandShown) DrawDragRect();
  SetBounds(DragRect.Left, DragRect.Top, DragRect.Right, DragRect.Bottom);
  Paint();
  return true;
}

bool TBaseUnit::CancelDrag() {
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
  OriginX = MMSzX(leftMM);
  OriginY = MMSzY(topMM);
}

// ---------------------------------------------------------------- font sizes and style names

int TBaseUnit::FontSizeOf(const std::string& text) const {
  for (int i = 0; i < 15; ++i)
    if (text == SizeNames[i]) return SizeValues[i];
  // The bound of the reader and the tool bar too: what is set is saved and
  // reopens as it is.
  return std::clamp(static_cast<int>(ReadLeadingInt(text)), 5, kMaxFontPoints);
}

std::string TBaseUnit::FontSizeText() const {
  for (int i = 0; i < 15; ++i)
    if (SizeValues[i] == FontSize) return SizeNames[i];
  return IntToStr(FontSize);
}

std::string TBaseUnit::LineStyleName(int style) { return kPenStyleNames[(style >= 0 && style <= 6) ? style : 0]; }

int TBaseUnit::LineStyleOf(const std::string& name) {
  for (int i = 0; i < 7; ++i)
    if (name == kPenStyleNames[i]) return i;
  return lsSolid;
}

int TBaseUnit::PenStyleOf(int style) { return (style >= 1 && style <= 4) ? style : lsSolid; }

// ---------------------------------------------------------------- property setters

bool TBaseUnit::SetFontName(const std::string& name) {
  if (!Selected()) return false;
  FontName = name;
  return true;
}

bool TBaseUnit::SetFontSize(const std::string& size) {
  if (!Selected()) return false;
  FontSize = FontSizeOf(size);
  return true;
}

bool TBaseUnit::FontSizeUpDown(bool up) {
  if (!Selected()) return false;
  if (up) {
    if (FontSize >= kMaxFontPoints) return false;
    ++FontSize;
  } else {
    if (FontSize <= 3) return false;
    --FontSize;
  }
  return true;
}

bool TBaseUnit::SetFontStyles(TFontStyles styles) {
  if (!Selected()) return false;
  FontStyles = styles;
  return true;
}

bool TBaseUnit::SetAlign(int align) {
  if (!Selected()) return false;
  Align = align;
  return true;
}

bool TBaseUnit::SetFontColor(TColor color) {
  if (!Selected()) return false;
  FontColor = color;
  return true;
}

bool TBaseUnit::SetBoxAll(int width, int style) {
  if (!Selected()) return false;
  const int s = PenStyleOf(style);
  LeftLineWidth = RightLineWidth = TopLineWidth = BottomLineWidth = width;
  LeftLineStyle = RightLineStyle = TopLineStyle = BottomLineStyle = s;
  return true;
}

bool TBaseUnit::SetBoxLeft(int width, int style) {
  if (!Selected()) return false;
  LeftLineWidth = width;
  LeftLineStyle = PenStyleOf(style);
  return true;
}

bool TBaseUnit::SetBoxTop(int width, int style) {
  if (!Selected()) return false;
  TopLineWidth = width;
  TopLineStyle = PenStyleOf(style);
  return true;
}

bool TBaseUnit::SetBoxRight(int width, int style) {
  if (!Selected()) return false;
  RightLineWidth = width;
  RightLineStyle = PenStyleOf(style);
  return true;
}

bool TBaseUnit::SetBoxBottom(int width, int style) {
  if (!Selected()) return false;
  BottomLineWidth = width;
  BottomLineStyle = PenStyleOf(style);
  return true;
}

bool TBaseUnit::SetBoxIncline1(int width, int style) {
  if (!Selected()) return false;
  Incline1LineWidth = width;
  Incline1LineStyle = PenStyleOf(style);
  return true;
}

bool TBaseUnit::SetBoxIncline2(int width, int style) {
  if (!Selected()) return false;
  Incline2LineWidth = width;
  Incline2LineStyle = PenStyleOf(style);
  return true;
}

bool TBaseUnit::ClearBox() {
  if (!Selected()) return false;
  LeftLineWidth = RightLineWidth = TopLineWidth = BottomLineWidth = Incline1LineWidth = Incline2LineWidth = 0;
  return true;
}

bool TBaseUnit::SetLineColor(TColor color) {
  if (!Selected()) return false;
  LeftLineColor = RightLineColor = TopLineColor = BottomLineColor = Incline1LineColor = Incline2LineColor = color;
  return true;
}

bool TBaseUnit::SetLineWidth(int width) {
  if (!Selected()) return false;
  for (int* w : {&LeftLineWidth, &RightLineWidth, &TopLineWidth, &BottomLineWidth, &Incline1LineWidth,
                 &Incline2LineWidth})
    if (*w > 0) *w = width;
  return true;
}

bool TBaseUnit::SetLineStyle(int style) {
  if (!Selected()) return false;
  const int s = PenStyleOf(style);
  const std::pair<int*, int*> lines[] = {
      {&LeftLineWidth, &LeftLineStyle},       {&RightLineWidth, &RightLineStyle},
      {&TopLineWidth, &TopLineStyle},         {&BottomLineWidth, &BottomLineStyle},
      {&Incline1LineWidth, &Incline1LineStyle}, {&Incline2LineWidth, &Incline2LineStyle}};
  for (auto [w, st] : lines)
    if (*w > 0) *st = s;
  return true;
}

bool TBaseUnit::SetBrushColor(TColor color) {
  if (!Selected()) return false;
  if (color == clWhite)
    BackgroundStyle = bgClear;
  else if (BackgroundStyle == bgClear)
    BackgroundStyle = bgSolid;
  BackgroundColor = color;
  return true;
}

bool TBaseUnit::SetStretch(bool stretch) {
  if (!Selected()) return false;
  Stretch = stretch;
  return true;
}

bool TBaseUnit::SetOrientDown(bool) { return false; }

bool TBaseUnit::SetIndentW(int direction) {
  if (!Selected()) return false;
  if (direction >= 1) {
    if (IndentW < 800) ++IndentW;
  } else if (IndentW > 0) {
    --IndentW;
  }
  return true;
}

bool TBaseUnit::SetIndentH(int direction) {
  if (!Selected()) return false;
  if (direction >= 1) {
    if (IndentH < 800) ++IndentH;
  } else if (IndentH > 0) {
    --IndentH;
  }
  return true;
}

bool TBaseUnit::SetDot(int direction) {
  if (!Selected()) return false;
  if (direction >= 1) {
    if (Dot < 6) ++Dot;
  } else if (Dot > 0) {
    --Dot;
  }
  return true;
}

int TBaseUnit::GetDot() { return Dot; }

bool TBaseUnit::SetNoPrint(bool noPrint) {
  if (!Selected()) return false;
  NoPrint = noPrint;
  return true;
}

bool TBaseUnit::SetFormat(const std::string& format) {
  if (!Selected()) return false;
  Format = format;
  return true;
}

void TBaseUnit::SetAllowEdit(bool allow) {
  if (Selected()) AllowEdit = allow;
}

bool TBaseUnit::SetAlias(const std::string& alias) {
  if (!Selected()) return false;
  Alias = alias;
  return true;
}

bool TBaseUnit::SetAtt(int att) {
  if (!Selected()) return false;
  Att = att;
  return true;
}

bool TBaseUnit::SetEditWidth(int width) {
  if (!Selected()) return false;
  EditWidth = width;
  return true;
}

void TBaseUnit::SetFormula(const std::string& formula) {
  if (Selected()) Formula = formula;
}

bool TBaseUnit::SetField(const std::string& field) {
  if (!Selected()) return false;
  Field = field;
  return true;
}

bool TBaseUnit::SetHideCaption(bool) { return false; }
bool TBaseUnit::GetHideCaption() { return false; }

bool TBaseUnit::SetCaption(const std::string& text) {
  if (!Selected() || !Field.empty()) return false;
  Caption = text;
  return true;
}

void TBaseUnit::SetCaptionText(const std::string& text) { Caption = text; }

bool TBaseUnit::LoadBitmapFile(const std::string&) { return false; }
bool TBaseUnit::SetCodeType(const std::string&) { return false; }
int TBaseUnit::GetMaxTextLength() { return 0; }
std::string TBaseUnit::GetCaption() { return Caption; }
std::string TBaseUnit::GetCodeType() { return CodeType; }
bool TBaseUnit::GetNoPrint() { return NoPrint; }
std::string TBaseUnit::GetFormat() { return Format; }
std::string TBaseUnit::GetAlias() { return Alias; }

}  // namespace quillo
