#include "label/Baseunit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/namevalue.h"
#include "common/numformat.h"
#include "platform/fonts.h"
#include "platform/numtext.h"
#include "platform/text.h"
#include "platform/ui.h"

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

std::string Flag() { return "True"; }

void DrawHandle(TCanvas* c, const TPoint& p, TColor fill) {
  c->Pen = {clBlack, 1, TPenStyle::psSolid, TPenMode::pmCopy};
  c->Brush = {fill, TBrushStyle::bsSolid};
  c->Rectangle(p.X - 3, p.Y - 3, p.X + 3, p.Y + 3);
}

void Line(TCanvas* c, int x1, int y1, int x2, int y2) {
  c->MoveTo(x1, y1);
  c->LineTo(x2, y2);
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
  return std::max(5, static_cast<int>(ReadLeadingInt(text)));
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
    if (FontSize >= 1000) return false;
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

// ---------------------------------------------------------------- painting and printing

void TBaseUnit::ApplyFont(TCanvas* canvas) const {
  canvas->Font.Name = FontName;
  canvas->Font.Color = FontColor;
  canvas->Font.Style = FontStyles;
  canvas->Font.Escapement = 0;
  canvas->SetFontSize(FontSize);
}

void TBaseUnit::Paint() {
  PaintBackground();
  PaintSelection();
  PaintLines();
}

void TBaseUnit::PaintPlain() {
  PaintBackground();
  PaintLines();
}

namespace {

// The box filled with the background. Only the box is filled: the pen the
// canvas holds from earlier drawing is not involved, so a wide pen can never
// spread the fill beyond the box.
void FillBackground(TCanvas* c, TColor color, int style, const TRect& box) {
  c->Pen.Color = color;
  c->Brush = {color, BrushStyleValue(style)};
  if (style == bgClear) return;
  c->Pen.Mode = TPenMode::pmCopy;
  c->FillRect(box);
}

struct TLineDef {
  int Width;
  TColor Color;
  int Style;
  TPoint From, To;
};

}  // namespace

void TBaseUnit::PaintBackground() {
  if (!Canvas) return;
  FillBackground(Canvas, BackgroundColor, BackgroundStyle, {Left, Top, Right, Bottom});
}

void TBaseUnit::PrintBackground(TCanvas* canvas) {
  if (!canvas) return;
  FillBackground(canvas, BackgroundColor, BackgroundStyle,
                 {ScaleX(Left) + OriginX, ScaleY(Top) + OriginY, ScaleX(Right) + OriginX, ScaleY(Bottom) + OriginY});
}

void TBaseUnit::PaintLines() {
  if (!Canvas) return;
  const TLineDef lines[6] = {
      {LeftLineWidth, LeftLineColor, LeftLineStyle, {Left, Top}, {Left, Bottom}},
      {RightLineWidth, RightLineColor, RightLineStyle, {Right, Top}, {Right, Bottom}},
      {TopLineWidth, TopLineColor, TopLineStyle, {Left, Top}, {Right, Top}},
      {BottomLineWidth, BottomLineColor, BottomLineStyle, {Left, Bottom}, {Right, Bottom}},
      {Incline1LineWidth, Incline1LineColor, Incline1LineStyle, {Left, Top}, {Right, Bottom}},
      {Incline2LineWidth, Incline2LineColor, Incline2LineStyle, {Left, Bottom}, {Right, Top}},
  };
  Canvas->Pen.Mode = TPenMode::pmCopy;
  for (const TLineDef& l : lines) {
    if (l.Width <= 0) continue;
    Canvas->Pen.Width = l.Width;
    Canvas->Pen.Color = l.Color;
    Canvas->Pen.Style = PenStyleValue(l.Style);
    Line(Canvas, l.From.X, l.From.Y, l.To.X, l.To.Y);
  }
}

void TBaseUnit::PrintLines(TCanvas* canvas) {
  if (!canvas) return;
  const int l = ScaleX(Left) + OriginX, t = ScaleY(Top) + OriginY;
  const int r = ScaleX(Right) + OriginX, b = ScaleY(Bottom) + OriginY;
  const TLineDef lines[6] = {
      {LeftLineWidth, LeftLineColor, LeftLineStyle, {l, t}, {l, b}},
      {RightLineWidth, RightLineColor, RightLineStyle, {r, t}, {r, b}},
      {TopLineWidth, TopLineColor, TopLineStyle, {l, t}, {r, t}},
      {BottomLineWidth, BottomLineColor, BottomLineStyle, {l, b}, {r, b}},
      {Incline1LineWidth, Incline1LineColor, Incline1LineStyle, {l, t}, {r, b}},
      {Incline2LineWidth, Incline2LineColor, Incline2LineStyle, {l, b}, {r, t}},
  };
  canvas->Pen.Mode = TPenMode::pmCopy;
  for (const TLineDef& ln : lines) {
    if (ln.Width < 1) continue;
    canvas->Pen.Width = ScaleX(ln.Width);
    canvas->Pen.Color = ln.Color;
    canvas->Pen.Style = PenStyleValue(ln.Style);
    Line(canvas, ln.From.X, ln.From.Y, ln.To.X, ln.To.Y);
  }
}

void TBaseUnit::PrintTo(TCanvas* canvas, int dpiX, int dpiY, double leftMM, double topMM) {
  DpiX = dpiX;
  DpiY = dpiY;
  SetPrintOrigin(leftMM, topMM);
  PrintBackground(canvas);
  PrintLines(canvas);
}

void TBaseUnit::DrawTextIn(TCanvas* canvas, int l, int t, int r, int b, const std::string& text, bool noShrink,
                           int align, int indentW, int indentH) {
  if (!canvas) return;
  const int y = t + std::max(0, (b - t - canvas->TextHeight(text)) / 2);
  const int avail = r - l - 2 * indentW;
  // Widths past the box's all lead to the same layout: a long text is measured
  // no further.
  const int64_t limit = std::max<int64_t>(int64_t{r} - l, avail) + 1;
  int w = canvas->TextWidth(text, limit);
  if (!noShrink) {
    while (avail < w && canvas->FontSize() > 8) {
      canvas->SetFontSize(canvas->FontSize() - 1);
      w = canvas->TextWidth(text, limit);
    }
    if (avail < w) {
      TRect rc{l + indentW, t + indentH, r - indentW, b - indentH};
      canvas->DrawText(text, rc, DT_WORDBREAK);
      return;
    }
  }
  int x;
  if (align == 0)
    x = l + indentW;
  else if (align == 2)
    x = l + std::max(0, r - l - w) - indentW;
  else
    x = l + std::max(0, (r - l - w) / 2);
  canvas->TextOut(x, y, text);
}

void TBaseUnit::DrawText(int l, int t, int r, int b, const std::string& text, bool noShrink, int align) {
  DrawTextIn(Canvas, l, t, r, b, text, noShrink, align, IndentW, IndentH);
}

void TBaseUnit::PrintText(TCanvas* canvas, int l, int t, int r, int b, const std::string& text, bool noShrink,
                          int align) {
  DrawTextIn(canvas, ScaleX(l), ScaleY(t), ScaleX(r), ScaleY(b), text, noShrink, align, ScaleX(IndentW),
             ScaleY(IndentH));
}

// ---------------------------------------------------------------- the record

bool TBaseUnit::WriteUnit(TStream* stream) { return WriteBaseRecord(stream); }

bool TBaseUnit::WriteBaseRecord(TStream* s) {
  if (Deleted) return false;
  auto put = [s](const char* name, const std::string& value) { WriteNameValue(s, name, value); };
  put("UnitName", UnitName);
  put("Left", IntToStr(Left));
  put("Top", IntToStr(Top));
  put("Right", IntToStr(Right));
  put("Bottom", IntToStr(Bottom));
  put("Align", IntToStr(Align));
  put("Caption", OneLineText(Caption));
  if (AllowEdit) put("AllowEdit", Flag());
  if (NoPrint) put("NoPrint", Flag());
  if (blSeries) put("blSeries", Flag());
  if (OrientDown) put("OrientDown", Flag());
  if (EditWidth != 0) put("EditWidth", IntToStr(EditWidth));
  if (IndentW != 0) put("IndentW", IntToStr(IndentW));
  if (IndentH != 0) put("IndentH", IntToStr(IndentH));
  if (FontName != DefaultFontName()) put("FontName", OneLineText(FontName));
  if (FontSize != 10) put("FontSize", IntToStr(FontSize));
  if (FontColor != 0) put("FontColor", ColorText(FontColor));
  if (FontStyles & fsBold) put("FontStyles", "fsBold");
  if (FontStyles & fsItalic) put("FontStyles", "fsItalic");
  if (FontStyles & fsUnderline) put("FontStyles", "fsUnderline");
  if (Stretch) put("Stretch", Flag());
  const int widths[6] = {LeftLineWidth, RightLineWidth, TopLineWidth, BottomLineWidth, Incline1LineWidth,
                         Incline2LineWidth};
  const char* widthKeys[6] = {"LeftLineWidth",   "RightLineWidth",    "TopLineWidth",
                              "BottomLineWidth", "Incline1LineWidth", "Incline2LineWidth"};
  for (int i = 0; i < 6; ++i)
    if (widths[i] != 0) put(widthKeys[i], IntToStr(widths[i]));
  const TColor colors[6] = {LeftLineColor,   RightLineColor,    TopLineColor,
                            BottomLineColor, Incline1LineColor, Incline2LineColor};
  const char* colorKeys[6] = {"LeftLineColor",   "RightLineColor",    "TopLineColor",
                              "BottomLineColor", "Incline1LineColor", "Incline2LineColor"};
  for (int i = 0; i < 6; ++i)
    if (colors[i] != 0) put(colorKeys[i], ColorText(colors[i]));
  // Styles: top before right.
  const int styles[6] = {LeftLineStyle,   TopLineStyle,      RightLineStyle,
                         BottomLineStyle, Incline1LineStyle, Incline2LineStyle};
  const char* styleKeys[6] = {"LeftLineStyle",   "TopLineStyle",      "RightLineStyle",
                              "BottomLineStyle", "Incline1LineStyle", "Incline2LineStyle"};
  for (int i = 0; i < 6; ++i)
    if (styles[i] != lsSolid) put(styleKeys[i], LineStyleName(styles[i]));
  if (BackgroundColor != clWhite) put("BackgroundColor", ColorText(BackgroundColor));
  if (BackgroundStyle != bgClear && !BrushStyleName(BackgroundStyle).empty())
    put("BackgroundStyle", BrushStyleName(BackgroundStyle));
  if (GridLineWidth != 1) put("GridLineWidth", IntToStr(GridLineWidth));
  if (GridSpace != 8) put("GridSpace", IntToStr(GridSpace));
  if (GridColor1 != 8421376) put("GridColor1", ColorText(GridColor1));
  if (GridColor2 != 255) put("GridColor2", ColorText(GridColor2));
  if (GridColor3 != 16711680) put("GridColor3", ColorText(GridColor3));
  if (Att != 0) put("Att", IntToStr(Att));
  if (!InputText.empty()) put("InputText", OneLineText(InputText));
  if (!Formula.empty()) put("Formula", OneLineText(Formula));
  if (!Format.empty()) put("Format", OneLineText(Format));
  if (!Field.empty()) put("Field", OneLineText(Field));
  if (!Alias.empty()) put("Alias", OneLineText(Alias));
  if (Number != 0 && std::isfinite(Number)) put("Number", FormatGeneral(Number));
  if (Dot != 0) put("Dot", IntToStr(Dot));
  if (TabOrder != 0) put("TabOrder", IntToStr(TabOrder));
  return true;
}

void TBaseUnit::ReadUnit(TStream* stream) { ReadRecord(stream); }

void TBaseUnit::ReadRecord(TStream* stream) {
  for (;;) {
    const std::string name = ReadName(stream);
    const std::string value = ReadValue(stream);
    if (name.empty() || name == "UnitEnd") break;
    ReadProperty(stream, name, value);
  }
  SetBounds(Left, Top, Right, Bottom);
}

bool TBaseUnit::WriteUnitClip(TStream* stream) { return WriteUnit(stream); }
void TBaseUnit::ReadUnitClip(TStream* stream) { ReadUnit(stream); }

bool TBaseUnit::ReadProperty(TStream*, const std::string& name, const std::string& value) {
  return ReadBaseProperty(name, value);
}

bool TBaseUnit::ReadBaseProperty(const std::string& name, const std::string& value) {
  const int n = ReadLeadingInt(value);
  // Box values, indents and spacings are coordinates, pen widths are widths:
  // both are clamped here, once, so that every later sum stays in range.
  const int coord = ReadStoredCoord(value), width = ReadStoredLineWidth(value);
  // Left and Top take any value: an object hanging over the label's top or
  // left edge comes back where it was.
  if (name == "Left") { Left = coord; return true; }
  if (name == "Top") { Top = coord; return true; }
  if (name == "Right") { if (coord > 0) Right = coord; return true; }
  if (name == "Bottom") { if (coord > 0) Bottom = coord; return true; }
  if (name == "Align") { Align = n; return true; }
  if (name == "Caption") { Caption = value; return true; }
  if (name == "AllowEdit") { AllowEdit = true; return true; }
  if (name == "NoPrint") { NoPrint = true; return true; }
  if (name == "blSeries") { blSeries = true; return true; }
  if (name == "OrientDown") { OrientDown = true; return true; }
  if (name == "EditWidth") { if (coord >= 0) EditWidth = coord; return true; }
  if (name == "IndentW") { if (coord >= 0) IndentW = coord; return true; }
  if (name == "IndentH") { if (coord >= 0) IndentH = coord; return true; }
  if (name == "FontName") { FontName = BoundedFaceName(value); return true; }
  // 3 is the smallest size FontSizeUpDown reaches; it must survive a save.
  if (name == "FontSize") { if (n >= 3) FontSize = std::min(n, kMaxFontPoints); return true; }
  if (name == "FontColor") { FontColor = ColorOfText(value); return true; }
  if (name == "FontStyles") {
    if (value == "fsBold") FontStyles |= fsBold;
    else if (value == "fsItalic") FontStyles |= fsItalic;
    else if (value == "fsUnderline") FontStyles |= fsUnderline;
    return true;
  }
  if (name == "Stretch") { Stretch = value == "True"; return true; }
  if (name == "LeftLineWidth") { if (width > 0) LeftLineWidth = width; return true; }
  if (name == "RightLineWidth") { if (width > 0) RightLineWidth = width; return true; }
  if (name == "TopLineWidth") { if (width > 0) TopLineWidth = width; return true; }
  if (name == "BottomLineWidth") { if (width > 0) BottomLineWidth = width; return true; }
  if (name == "Incline1LineWidth") { if (width > 0) Incline1LineWidth = width; return true; }
  if (name == "Incline2LineWidth") { if (width > 0) Incline2LineWidth = width; return true; }
  if (name == "LeftLineColor") { LeftLineColor = ColorOfText(value); return true; }
  if (name == "RightLineColor") { RightLineColor = ColorOfText(value); return true; }
  if (name == "TopLineColor") { TopLineColor = ColorOfText(value); return true; }
  if (name == "BottomLineColor") { BottomLineColor = ColorOfText(value); return true; }
  if (name == "Incline1LineColor") { Incline1LineColor = ColorOfText(value); return true; }
  if (name == "Incline2LineColor") { Incline2LineColor = ColorOfText(value); return true; }
  if (name == "LeftLineStyle") { LeftLineStyle = LineStyleOf(value); return true; }
  if (name == "TopLineStyle") { TopLineStyle = LineStyleOf(value); return true; }
  if (name == "RightLineStyle") { RightLineStyle = LineStyleOf(value); return true; }
  if (name == "BottomLineStyle") { BottomLineStyle = LineStyleOf(value); return true; }
  if (name == "Incline1LineStyle") { Incline1LineStyle = LineStyleOf(value); return true; }
  if (name == "Incline2LineStyle") { Incline2LineStyle = LineStyleOf(value); return true; }
  if (name == "BackgroundColor") { BackgroundColor = ColorOfText(value); return true; }
  if (name == "BackgroundStyle") {
    const int s = BrushStyleOfName(value);
    if (s >= 0) BackgroundStyle = s;
    return true;
  }
  if (name == "GridLineWidth") { if (width > 0) GridLineWidth = width; return true; }
  if (name == "GridSpace") { if (coord > 0) GridSpace = coord; return true; }
  if (name == "GridColor1") { GridColor1 = ColorOfText(value); return true; }
  if (name == "GridColor2") { GridColor2 = ColorOfText(value); return true; }
  if (name == "GridColor3") { GridColor3 = ColorOfText(value); return true; }
  if (name == "Att") { Att = n; return true; }
  if (name == "InputText") { InputText = value; return true; }
  if (name == "Formula") { Formula = value; return true; }
  if (name == "Format") { Format = value; return true; }
  if (name == "Field") { Field = value; return true; }
  if (name == "Alias") { Alias = value; return true; }
  if (name == "Number") {
    // A value beyond the double range counts as absent.
    if (const auto v = ReadFiniteNumber(value)) Number = *v;
    return true;
  }
  if (name == "Dot") { Dot = n; return true; }
  if (name == "TabOrder") { TabOrder = n; return true; }
  return false;
}

// ---------------------------------------------------------------- cell entry

bool TBaseUnit::GetAllowEdit() { return AllowEdit; }
bool TBaseUnit::IsReadOnly() { return !AllowEdit; }
TRect TBaseUnit::GetEditRect() { return {Left, Top, Right, Bottom}; }
int TBaseUnit::GetAtt() { return Att; }
void TBaseUnit::SaveCurrentCell() {}
std::string TBaseUnit::GetInputText() { return InputText; }
double TBaseUnit::GetNumber() { return Number; }
TDateTime TBaseUnit::GetDate() { return Date; }
int TBaseUnit::GetEditWidth() { return EditWidth; }
int TBaseUnit::ReservedValue() { return 0; }

void TBaseUnit::SetDotByAlias(const std::string& alias, int dot) {
  if (Alias == alias) Dot = dot;
}

bool TBaseUnit::SetPageInfo(int page, int count) {
  const bool changed = PageNo != page || PageCount != count;
  PageNo = page;
  PageCount = count;
  return changed;
}

bool TBaseUnit::SetInputText(const std::string& text) {
  if (text == InputText) return false;
  Changed = true;
  if (Att == 1) {
    Number = RoundDecimal(ReadLeadingNumber(text), Dot);
    InputText = text;
    if (Format == ",")
      ValueText = FormatThousands(Number, Dot);
    else if (Format == "%")
      ValueText = FormatPercent(Number);
    else if (Format == G("￥"))
      ValueText = FormatMoney(Number, 2);
    else
      ValueText = FormatDecimal(Number, Dot);
  } else {
    ValueText = text;
    InputText = text;
  }
  return true;
}

bool TBaseUnit::SetNumber(double value) {
  if (value == Number) return false;
  Changed = true;
  Number = value;
  InputText = FormatDecimal(value, Dot);
  ValueText = InputText;
  return true;
}

bool TBaseUnit::SetDate(TDateTime date) {
  if (date == Date) return false;
  Changed = true;
  Date = date;
  ValueText = date == 0 ? std::string() : FormatDateStyle(date, 1);
  return true;
}

std::string TBaseUnit::GetValueText() {
  if (Att == 1 || Att == 1010) return FormatDecimal(Number, Dot);
  if (Att == 2) return FormatDateStyle(Date, 0);
  return InputText;
}

void TBaseUnit::BeginList(const std::string& list) {
  ListText = list;
  ListPos = 1;
  ListLen = static_cast<int>(list.size());
}

std::string TBaseUnit::NextListItem() {
  std::string item;
  while (ListPos <= ListLen) {
    const char c = ListText[ListPos - 1];
    ++ListPos;
    if (c == ',') break;
    item += c;
  }
  return item;
}

int TBaseUnit::FindEquals(const std::string& item) const {
  if (item.size() < 2) return -1;
  const size_t p = item.find('=');
  return p == std::string::npos ? -1 : static_cast<int>(p) + 1;
}

void TBaseUnit::SplitListItem(const std::string& item) {
  const int p = FindEquals(item);
  if (p == -1) {
    ItemName = item;
    ItemValue.clear();
  } else {
    ItemName = item.substr(0, p - 1);
    ItemValue = item.substr(p);
  }
}

bool TBaseUnit::HasListItem(const std::string& name, const std::string& list) {
  if (list.empty()) return false;
  BeginList(list);
  for (;;) {
    const std::string item = NextListItem();
    if (item.empty()) return false;
    SplitListItem(item);
    if (ItemName == name) return true;
  }
}

std::string TBaseUnit::GetListItem(const std::string& name, const std::string& list) {
  if (list.empty()) return {};
  BeginList(list);
  for (;;) {
    const std::string item = NextListItem();
    if (item.empty()) return {};
    SplitListItem(item);
    if (ItemName == name) return ItemValue;
  }
}

bool TBaseUnit::HasFormulaItem(const std::string& name) { return HasListItem(name, Formula); }
std::string TBaseUnit::GetFormulaItem(const std::string& name) { return GetListItem(name, Formula); }

void TBaseUnit::SetSystemValue(const std::string& name, const std::string& value) {
  if (!HasFormulaItem("SYS")) return;
  const std::string s = GetFormulaItem("SYS");
  const char* expected = nullptr;
  if (name == G("单位"))
    expected = "ORIGANIZATION";
  else if (name == G("操作员"))
    expected = "OPERATOR";
  else if (name == G("期间"))
    expected = "PERIOD";
  if (expected && s == expected) ValueText = value;
}

void TBaseUnit::DrawAmountLines(TCanvas* canvas, int l, int t, int r, int b, int s) {
  if (!canvas) return;
  const int w = r - l;
  auto at = [&](int d, TColor color) {
    if (d >= w) return;
    canvas->Pen.Color = color;
    Line(canvas, r - d, t, r - d, b);
  };
  if (s < w) {
    at(0, GridColor1);
    at(s, GridColor1);
  }
  at(2 * s, GridColor2);
  for (int k : {3, 4, 6, 7, 9, 10, 12, 13}) at(k * s, GridColor1);
  for (int k : {5, 8, 11, 14}) at(k * s, GridColor3);
}

void TBaseUnit::DrawAmountGrid(int l, int t, int r, int b) {
  if (!Canvas) return;
  Canvas->Pen.Width = GridLineWidth;
  Canvas->Pen.Style = TPenStyle::psSolid;
  DrawAmountLines(Canvas, l, t, r, b, GridSpace);
}

void TBaseUnit::PrintAmountGrid(TCanvas* canvas, int l, int t, int r, int b) {
  if (!canvas) return;
  canvas->Pen.Width = ScaleX(GridLineWidth);
  canvas->Pen.Style = TPenStyle::psSolid;
  DrawAmountLines(canvas, ScaleX(l), ScaleY(t), ScaleX(r), ScaleY(b), ScaleX(GridSpace));
}

namespace {

void AmountDigits(TCanvas* c, int l, int t, int r, int b, double v, int s) {
  if (!c || v == 0) return;
  int dy = b - t - c->TextHeight("8");
  dy = dy <= 0 ? 0 : dy / 2;
  int dx = s - c->TextWidth("8");
  dx = dx <= 0 ? 0 : dx / 2;
  dx += 1;
  std::string text;
  if (v > 0) {
    text = FormatFixed(v + 1e-8, 2);
  } else {
    text = FormatFixed(-v - 1e-8, 2);
    c->Font.Color = 255;
  }
  std::string digits;
  for (char ch : text)
    if (ch != '.') digits += ch;
  const int width = r - l;
  for (int k = 1; k <= static_cast<int>(digits.size()); ++k) {
    if (static_cast<long long>(k) * s > width) break;
    c->TextOut(r - k * s + dx, t + dy, std::string(1, digits[digits.size() - k]));
  }
}

}  // namespace

void TBaseUnit::DrawAmountDigits(int l, int t, int r, int b, double value) {
  AmountDigits(Canvas, l, t, r, b, value, GridSpace);
}

void TBaseUnit::DrawAmountDigitsOn(TCanvas* canvas, int l, int t, int r, int b, double value) {
  AmountDigits(canvas, l, t, r, b, value, ScaleX(GridSpace));
}

void TBaseUnit::PrintAmountDigits(TCanvas* canvas, int l, int t, int r, int b, double value) {
  DrawAmountDigitsOn(canvas, ScaleX(l), ScaleY(t), ScaleX(r), ScaleY(b), value);
}

}  // namespace quillo
