#include "label/design/Bardesign.h"

#include <algorithm>
#include <cmath>

#include "label/Unitkinds.h"
#include "platform/ui/clipboard.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"
#include "platform/ui/ui.h"

namespace quillo {

namespace {

// Kinds placed by the tools: kind name, box size, shape type.
struct TToolKind {
  const char* Utf8Name;
  int Width, Height;
  int ShapeType;
};
constexpr TToolKind kToolKinds[12] = {
    {"标签", 80, 30, 0},  {"条码", 200, 100, 0}, {"位图", 60, 60, 0}, {"形状", 50, 50, 10},
    {"形状", 50, 50, 11}, {"直线", 50, 50, 0},   {"形状", 50, 50, 1}, {"形状", 50, 50, 2},
    {"形状", 50, 50, 3},  {"形状", 50, 50, 4},   {"形状", 50, 50, 5}, {"形状", 50, 50, 6},
};

int TruncMM(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

int MMAt(double mm, int dpi) {
  if (mm == 0.0) return 0;
  const int v = TruncMM(mm * dpi * (1 / 25.4));
  return v == 0 ? 1 : v;
}

}  // namespace

// ---------------------------------------------------------------- construction

TBarDesign::TBarDesign(TCustomControl* owner) : TCustomControl(owner), PaintBuffer(118, 78) {
  Color = clWhite;
  SetCanFocus(false);  // the key sink takes the focus
  SetBounds(Left(), Top(), 120, 80);
  BindBuffer();
  KeyBar = std::make_unique<TBar>(this);
  KeyBar->SetBounds(0, 0, 0, 0);
  KeyBar->OnKeyDown = [this](TCustomControl* s, uint16_t& key, TShiftState shift) { BarKeyDown(s, key, shift); };
  KeyBar->OnKeyUp = [this](TCustomControl* s, uint16_t& key, TShiftState shift) { BarKeyUp(s, key, shift); };
  KeyBar->OnClaimKey = [](uint16_t key, TShiftState shift) { return HandlesKey(key, shift); };
  ClipboardObject = Clipboard();
}

TBarDesign::~TBarDesign() {
  DeleteAllUnit();
  bufferCanvas_.Unbind();
  KeyBar.reset();
}

void TBarDesign::BindBuffer() {
  bufferCanvas_.Unbind();
  if (PaintBuffer.Empty()) return;
  bufferCanvas_.Bind(&PaintBuffer.Target());
  // The label ends where its picture ends, as a printed label ends at its
  // clip: what would be cut there is drawn alike on both (a barcode's digits).
  bufferCanvas_.SetClipRect({0, 0, PaintBuffer.Width(), PaintBuffer.Height()});
}

// ---------------------------------------------------------------- the object table

void TBarDesign::DeleteAllUnit() {
  Units.Clear();
  UnitCount = 0;
  LastSelected = -1;
  SelectedCount = 0;
}

void TBarDesign::New() {
  DeleteAllUnit();
  Modified = false;
  PrePaint();
  ResetUndo();
}

// ---------------------------------------------------------------- painting

void TBarDesign::ClearPaper() {
  bufferCanvas_.Brush = {clWhite, TBrushStyle::bsSolid};
  bufferCanvas_.FillRect({0, 0, PaintBuffer.Width(), PaintBuffer.Height()});
}

void TBarDesign::PaintRuler() {
  if (!RulerVisible) return;
  TCanvas& c = bufferCanvas_;
  const int w = Width(), h = Height();
  c.Pen = {RGBColor(210, 240, 240), 1, TPenStyle::psSolid, TPenMode::pmCopy};
  for (int a = 0;; ++a) {
    const int x = static_cast<int>(a * RulerStep);
    if (x >= w) break;
    c.MoveTo(x, 0);
    c.LineTo(x, h);
  }
  for (int a = 0;; ++a) {
    const int y = static_cast<int>(a * RulerStep);
    if (y >= h) break;
    c.MoveTo(0, y);
    c.LineTo(w, y);
  }
  const int half = static_cast<int>(RulerStep) / 2;
  c.Pen.Color = RGBColor(240, 240, 240);
  for (int a = 0;; ++a) {
    const int x = static_cast<int>(a * RulerStep + half);
    if (x >= w) break;
    c.MoveTo(x, 0);
    c.LineTo(x, h);
  }
  for (int a = 0;; ++a) {
    const int y = static_cast<int>(a * RulerStep) + half;
    if (y >= h) break;
    c.MoveTo(0, y);
    c.LineTo(w, y);
  }
}

void TBarDesign::RestoreBands() {
  for (int i = 0; i < UnitCount; ++i) Units[i]->BandRepainted();
}

void TBarDesign::PrePaint() {
  ClearPaper();
  PaintRuler();
  for (int k = 0; k < UnitCount; ++k) UnitAtZ(k)->Paint();
  RestoreBands();
  Paint();
}

void TBarDesign::Paint() {
  TCanvas* c = Canvas();
  c->Brush.Style = TBrushStyle::bsClear;
  c->Pen = {clBlack, 1, TPenStyle::psSolid, TPenMode::pmCopy};
  c->Rectangle(0, 0, Width(), Height());
  c->Draw(FrameWidth, FrameWidth, PaintBuffer);
  Invalidate();
}

void TBarDesign::ReSize() {
  PaintBuffer.SetSize(std::max(1, Width() - 2 * FrameWidth), std::max(1, Height() - 2 * FrameWidth));
  BindBuffer();
  PrePaint();
}

void TBarDesign::SetRuler() {
  RulerVisible = !RulerVisible;
  PrePaint();
}

// ---------------------------------------------------------------- measures and page block

int TBarDesign::MMToInt(double mm) { return TruncMM(std::floor(mm * 96 * (1 / 25.4))); }

int TBarDesign::ControlExtent(double mm) {
  // A label file may name any size; the control and its buffers stay within
  // 4096 pixels (over a metre) each way.
  return std::clamp(MMToInt(mm), 0, 4096);
}

int TBarDesign::MMToDev(double mm, int dpi) { return MMAt(mm, dpi); }
int TBarDesign::MMSzX(double mm) const { return MMAt(mm, OutputDpiX); }
int TBarDesign::MMSzY(double mm) const { return MMAt(mm, OutputDpiY); }

void TBarDesign::JudgeSize() { SetBounds(Left(), Top(), ControlExtent(TagWidth), ControlExtent(TagHeight)); }

void TBarDesign::DrawTagBox(TCanvas* canvas, int, int, double leftMM, double topMM) {
  if (!canvas) return;
  canvas->Pen = {RGBColor(128, 128, 128), 1, TPenStyle::psSolid, TPenMode::pmCopy};
  canvas->Brush.Style = TBrushStyle::bsClear;
  canvas->Rectangle(MMToInt(leftMM), MMToInt(topMM), MMToInt(leftMM + TagWidth) - 1, MMToInt(topMM + TagHeight) - 1);
}

std::string TBarDesign::GetPageNote() const {
  const double w = TagCols * TagWidth + TagLeft + (TagCols - 1) * TagColWidth;
  const double h = TagRows * TagHeight + TagTop + (TagRows - 1) * TagRowHeight;
  return G("打印纸要求最小尺寸：") + FormatGeneral(w) + G("毫米×") + FormatGeneral(h) + G("毫米");
}

// ---------------------------------------------------------------- the change commit and selection

void TBarDesign::MPrePaint() {
  Modified = true;
  PrePaint();
  // The undo step first: the owner's handler shows whether undo is possible.
  CopyToTemp();
  if (OnModified) OnModified(this);
}

bool TBarDesign::ClearSelect() {
  bool any = false;
  for (int i = 0; i < UnitCount; ++i)
    if (Units[i]->Deselect()) any = true;
  LastSelected = -1;
  SelectedCount = 0;
  return any;
}

void TBarDesign::SetClearSelect() {
  if (ClearSelect()) PrePaint();
}

void TBarDesign::SelectAll() {
  for (int i = 0; i < UnitCount; ++i) Units[i]->SelectState = 2;
  PrePaint();
}

void TBarDesign::DeleteSelectedUnits() {
  for (int i = 0; i < UnitCount; ++i) Units[i]->MarkDeleted();
  Modified = true;
}

// ---------------------------------------------------------------- placing

bool TBarDesign::PlaceNewUnitB(int kind, int x, int y) {
  if (UnitCount >= MaxUnits) return false;
  ClearSelect();
  if (kind < 1 || kind > 12) return false;
  const TToolKind& k = kToolKinds[kind - 1];
  std::unique_ptr<TBaseUnit> u =
      CreateUnit(G(k.Utf8Name), &bufferCanvas_, x, y, x + k.Width, y + k.Height, k.ShapeType);
  if (!u) return false;
  Units.Put(UnitCount, std::move(u));
  PlaceNewUnitBase();
  return true;
}

int TBarDesign::PlaceNewUnitBase() {
  // The rubber band goes on the picture the control shows: the buffer, in
  // the objects' own coordinates.
  Units[UnitCount]->DragCanvas = &bufferCanvas_;
  ZOrder[UnitCount] = UnitCount;
  return UnitCount++;
}

void TBarDesign::PlaceNewUnit(int kind, int x, int y) {
  if (!PlaceNewUnitB(kind, x, y)) return;
  Units[UnitCount - 1]->SelectState = 1;
  MPrePaint();
}

// ---------------------------------------------------------------- mouse

bool TBarDesign::CancelDrag() {
  bool any = false;
  for (int i = 0; i < UnitCount; ++i)
    if (Units[i]->CancelDrag()) any = true;
  if (any) Paint();  // the control shows the bands gone
  return any;
}

void TBarDesign::MouseDown(TMouseButton button, TShiftState shift, int cx, int cy) {
  const int x = PaperX(cx), y = PaperY(cy);
  // A drag whose release never came: this press is not its end.
  CancelDrag();
  if (KeyBar && !KeyBar->Focused()) {
    KeyBar->SetBounds(cx, cy, 0, 0);
    KeyBar->SetFocus();
  }
  // Shift toggling, also when the press itself carries Shift: X11 reports no
  // Shift in the state of the Shift key's own press, and the key may have gone
  // to another control while the pointer is over the surface.
  if (ShiftSelect || (shift & ssShift) != 0) {
    // Every object under the point flips, the others that are selected stay
    // in the group.
    SelectedCount = 0;
    for (int k = UnitCount - 1; k >= 0; --k) {
      const int i = ZOrder[k];
      TBaseUnit* u = Units[i];
      if (u->HitBox(x, y)) {
        if (u->Selected()) {
          u->SelectState = 0;
        } else {
          u->SelectState = 2;
          LastSelected = i;
          ++SelectedCount;
        }
      } else if (u->Selected()) {
        u->SelectState = 2;
        LastSelected = i;
        ++SelectedCount;
      }
    }
    if (SelectedCount == 1) Units[LastSelected]->SelectState = 1;
    PrePaint();
  } else {
    bool onSelection = false;
    for (int k = UnitCount - 1; k >= 0; --k) {
      TBaseUnit* u = UnitAtZ(k);
      if (u->Selected() && u->HitTest(x, y)) {
        onSelection = true;
        break;
      }
    }
    if (onSelection) {
      for (int k = 0; k < UnitCount; ++k) UnitAtZ(k)->MouseDown(x, y);
      PrePaint();
    } else {
      for (int k = UnitCount - 1; k >= 0; --k) {
        const int i = ZOrder[k];
        TBaseUnit* u = Units[i];
        if (!u->HitTest(x, y)) continue;
        ClearSelect();
        u->DragPart = 8;
        u->SelectState = 1;
        LastSelected = i;
        SelectedCount = 1;
        PrePaint();
        TCustomControl::MouseDown(button, shift, x, y);
        return;
      }
      if (ClearSelect()) PrePaint();
    }
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TBarDesign::MouseMove(TShiftState shift, int cx, int cy) {
  const int x = PaperX(cx), y = PaperY(cy);
  // No button held: a drag still running lost its release.
  if ((shift & (ssLeft | ssRight | ssMiddle)) == 0) CancelDrag();
  bool any = false, dragging = false;
  for (int k = 0; k < UnitCount; ++k) {
    TBaseUnit* u = UnitAtZ(k);
    if (u->MouseMove(x, y)) any = true;
    if (u->Dragging) dragging = true;
  }
  if (!any) SetScreenCursor(ToolCursor);
  if (dragging) Paint();  // show the moved bands
  TCustomControl::MouseMove(shift, x, y);
}

void TBarDesign::MouseUp(TMouseButton button, TShiftState shift, int cx, int cy) {
  const int x = PaperX(cx), y = PaperY(cy);
  bool any = false;
  for (int k = 0; k < UnitCount; ++k)
    if (UnitAtZ(k)->MouseUp()) any = true;
  if (any) MPrePaint();
  TCustomControl::MouseUp(button, shift, x, y);
}

// ---------------------------------------------------------------- keyboard

bool TBarDesign::HandlesKey(uint16_t key, TShiftState shift) {
  // The key table looks only at the modifier it names (Shift for the arrows
  // and Delete, Shift or Ctrl for Insert, Ctrl for C, V and X): others held
  // with it change nothing. Ctrl+Alt+C (copy as bitmap) and Ctrl+Alt+X
  // (close) are the window's shortcuts and pass. Mouse buttons held do not
  // count.
  const TShiftState mods = shift & (ssShift | ssCtrl | ssAlt);
  switch (key) {
    case vkLeft:
    case vkUp:
    case vkRight:
    case vkDown:
    case vkDelete:
      return true;
    case vkInsert:
      return (mods & (ssShift | ssCtrl)) != 0;
    case 'C':
    case 'X':
      if (mods == (ssCtrl | ssAlt)) return false;
      return (mods & ssCtrl) != 0;
    case 'V':
      return (mods & ssCtrl) != 0;
    default:
      return false;
  }
}

void TBarDesign::KeyDown(uint16_t& key, TShiftState shift) {
  // The Shift key's own press: X11 reports it without Shift in its state.
  if ((shift & ssShift) != 0 || key == vkShift) ShiftSelect = true;
  if (!HandlesKey(key, shift)) {
    TCustomControl::KeyDown(key, shift);
    return;
  }
  const bool withShift = (shift & ssShift) != 0, withCtrl = (shift & ssCtrl) != 0;
  bool (TBaseUnit::*step)() = nullptr;
  switch (key) {
    case vkLeft: step = withShift ? &TBaseUnit::NarrowByOne : &TBaseUnit::MoveLeft; break;
    case vkUp: step = withShift ? &TBaseUnit::ShortenByOne : &TBaseUnit::MoveUp; break;
    case vkRight: step = withShift ? &TBaseUnit::WidenByOne : &TBaseUnit::MoveRight; break;
    case vkDown: step = withShift ? &TBaseUnit::HeightenByOne : &TBaseUnit::MoveDown; break;
    case vkInsert:
      if (withShift) ClipPaste();
      if (withCtrl) ClipCopy();
      return;
    case vkDelete:
      if (withShift) {
        ClipCut();
      } else {
        DeleteSelectedUnits();
        MPrePaint();
      }
      return;
    case 'C': ClipCopy(); return;
    case 'V': ClipPaste(); return;
    case 'X': ClipCut(); return;
    default: return;
  }
  bool changed = false;
  for (int i = 0; i < UnitCount; ++i)
    if ((Units[i]->*step)()) changed = true;
  if (changed) MPrePaint();
}

void TBarDesign::KeyUp(uint16_t&, TShiftState) { ShiftSelect = false; }

void TBarDesign::BarKeyDown(TCustomControl*, uint16_t& key, TShiftState shift) { KeyDown(key, shift); }
void TBarDesign::BarKeyUp(TCustomControl*, uint16_t& key, TShiftState shift) { KeyUp(key, shift); }

}  // namespace quillo
