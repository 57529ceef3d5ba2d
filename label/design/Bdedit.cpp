// Editing the selection: the property operations, which hand one value to
// every object (only selected objects take it) and commit once; the getters,
// which read the first selected object in table order; the queries that
// enable the main window's tools; z-order, locks, series and tab order.
#include <algorithm>
#include <vector>

#include "label/design/Bardesign.h"
#include "label/Bbar.h"
#include "platform/ui/clipboard.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

// Applies edits to the selected objects and answers what the toolbar needs to know about them.
// Setters go through ApplyAll, which calls the object's own setter and uses its bool result to
// decide whether to commit; getters go through FirstSelected, and most queries through AnyUnit.
// Two orders are kept apart: Units holds the objects in table order, while ZOrder holds their
// indices from bottom to top. Locks, series marks and tab order skip ApplyAll and its commit, and
// the z-order operations commit only if the order really changed.
const std::string& KindText() {
  static const std::string s = G("标签");
  return s;
}
const std::string& KindBar() {
  static const std::string s = G("条码");
  return s;
}
const std::string& KindPicture() {
  static const std::string s = G("位图");
  return s;
}
const std::string& KindShape() {
  static const std::string s = G("形状");
  return s;
}
const std::string& KindLine() {
  static const std::string s = G("直线");
  return s;
}

// Calls op on every object in table order; when any took the value, the
// surface commits once.
template <class Op>
bool ApplyAll(TBarDesign& d, Op op) {
  // The selection is not tested here, so op must return false for an object that is to be left
  // alone. The loop does not stop at the first success: if two of three objects take the value,
  // both change and one commit covers them.
  bool any = false;
  for (int i = 0; i < d.UnitCount; ++i)
    if (op(d.Units[i])) any = true;
  if (any) d.MPrePaint();
  return any;
}

// The first selected object in table order, or nullptr.
TBaseUnit* FirstSelected(const TBarDesign& d) {
  // The lowest index in Units wins, whatever lies on top in ZOrder. With several objects selected
  // the getters therefore describe one of them, not a common value.
  for (int i = 0; i < d.UnitCount; ++i)
    if (d.Units[i]->Selected()) return d.Units[i];
  return nullptr;
}

// Stops at the first object that passes and gives false on an empty surface. The test must check
// the selection itself where that matters, as UnitExists deliberately does not.
template <class Test>
bool AnyUnit(const TBarDesign& d, Test test) {
  for (int i = 0; i < d.UnitCount; ++i)
    if (test(d.Units[i])) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------- the property family

bool TBarDesign::SetFontName(const std::string& name) {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetFontName(name); });
}
bool TBarDesign::SetFontSize(const std::string& size) {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetFontSize(size); });
}
bool TBarDesign::FontSizeUpDown(bool up) {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->FontSizeUpDown(up); });
}
bool TBarDesign::SetFontStyles(TFontStyles styles) {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetFontStyles(styles); });
}
bool TBarDesign::SetAlign(int align) {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetAlign(align); });
}
bool TBarDesign::SetBoxAll(int width, int style) {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetBoxAll(width, style); });
}
bool TBarDesign::SetBoxLeft(int width, int style) {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetBoxLeft(width, style); });
}
bool TBarDesign::SetBoxTop(int width, int style) {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetBoxTop(width, style); });
}
bool TBarDesign::SetBoxRight(int width, int style) {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetBoxRight(width, style); });
}
bool TBarDesign::SetBoxBottom(int width, int style) {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetBoxBottom(width, style); });
}
bool TBarDesign::SetBoxIncline1(int width, int style) {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetBoxIncline1(width, style); });
}
bool TBarDesign::SetBoxIncline2(int width, int style) {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetBoxIncline2(width, style); });
}
bool TBarDesign::ClearBox() {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->ClearBox(); });
}
bool TBarDesign::SetCaption(const std::string& text) {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetCaption(text); });
}

// The limit is checked against the surface before an object is touched: with a surface width of
// 200, x may be 0 to 195. Every object that takes the value gets the same left edge.
bool TBarDesign::SetLeft(int x) {
  if (x < 0 || x >= Width() - 4) return false;
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetLeft(x); });
}
// Same rule as SetLeft, measured against the surface height.
bool TBarDesign::SetTop(int y) {
  if (y < 0 || y >= Height() - 4) return false;
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetTop(y); });
}
// Only the upper bound is checked here, and it is exclusive: a width equal to the surface's is
// refused. Zero and negative values are passed on to the object's setter.
bool TBarDesign::SetWidth(int w) {
  if (w >= Width()) return false;
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetWidth(w); });
}
// Bounded above like SetWidth, by the surface height.
bool TBarDesign::SetHeight(int h) {
  if (h >= Height()) return false;
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetHeight(h); });
}

bool TBarDesign::SetLineColor(TColor color) {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetLineColor(color); });
}
bool TBarDesign::SetFontColor(TColor color) {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetFontColor(color); });
}
bool TBarDesign::SetBrushColor(TColor color) {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetBrushColor(color); });
}
bool TBarDesign::SetLineWidth(int width) {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetLineWidth(width); });
}
bool TBarDesign::SetStretch(bool stretch) {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetStretch(stretch); });
}
bool TBarDesign::SetOrientDown(bool down) {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetOrientDown(down); });
}
bool TBarDesign::SetIndentW(int direction) {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetIndentW(direction); });
}
bool TBarDesign::SetIndentH(int direction) {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetIndentH(direction); });
}
bool TBarDesign::SetDot(int direction) {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetDot(direction); });
}
bool TBarDesign::SetLineStyle(int style) {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetLineStyle(style); });
}
bool TBarDesign::SetNoPrint(bool noPrint) {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetNoPrint(noPrint); });
}
bool TBarDesign::SetFormat(const std::string& format) {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetFormat(format); });
}
bool TBarDesign::SetField(const std::string& field) {
  return ApplyAll(*this, [&](TBaseUnit* u) {
    // An object that refuses the field keeps its series mark and does not count towards the
    // commit.
    if (!u->SetField(field)) return false;
    u->blSeries = false;  // a bound object is not numbered as a series
    return true;
  });
}
bool TBarDesign::SetHideCaption(bool hide) {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetHideCaption(hide); });
}
bool TBarDesign::SetCodeType(const std::string& name) {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->SetCodeType(name); });
}
// The selection is tested first, so an unselected object never tries the file. Each selected
// object is handed the path separately, and one success is enough for a commit.
bool TBarDesign::LoadBitmapFile(const std::string& path) {
  return ApplyAll(*this, [&](TBaseUnit* u) { return u->Selected() && u->LoadBitmapFile(path); });
}

// ---------------------------------------------------------------- outside the family

void TBarDesign::SetLocked(bool locked) {
  // Repaints through PrePaint instead of the committing MPrePaint used by ApplyAll.
  bool any = false;
  for (int i = 0; i < UnitCount; ++i)
    if (Units[i]->SetLocked(locked)) any = true;
  if (any) PrePaint();
}

// Neither repaints nor commits; it only marks the label as modified, even if the selected objects
// already had this value.
void TBarDesign::SetSeries(bool series) {
  bool any = false;
  for (int i = 0; i < UnitCount; ++i) {
    if (!Units[i]->Selected()) continue;
    Units[i]->blSeries = series;
    any = true;
  }
  if (any) Modified = true;
}

// Gives the selected objects order n and shifts the others out of the way. Orders 1, 2, 3 with the
// third object selected and n = 1 end as 2, 3, 1. The place left behind is not closed: moving the
// first object to 3 gives 3, 2, 4.
void TBarDesign::SetTabOrder(int n) {
  int last = -1;
  for (int i = 0; i < UnitCount; ++i) {
    if (!Units[i]->Selected()) continue;
    Units[i]->TabOrder = n;
    last = i;
  }
  // With nothing selected there is no object to make room for, so no order may shift.
  if (last < 0) return;
  // Make room at n for the last selected object: everything from n on moves
  // one up (further selected objects end at n + 1).
  for (int i = 0; i < UnitCount; ++i)
    if (i != last && Units[i]->TabOrder >= n) ++Units[i]->TabOrder;
}

// Keeps a column bound to one object: the others naming the same field lose the binding and the
// entry settings that go with it. An index outside the table, such as -1, spares none of them.
void TBarDesign::ClearFieldExcept(int index, const std::string& field) {
  // An empty name binds nothing: unbound objects keep their entry settings.
  if (field.empty()) return;
  for (int i = 0; i < UnitCount; ++i) {
    TBaseUnit* u = Units[i];
    if (i == index || u->Deleted || u->Field != field) continue;
    // The members are assigned directly, so the release works on unselected objects too.
    u->Field.clear();
    u->Alias.clear();
    u->Formula.clear();
    u->AllowEdit = false;
    u->Att = 0;
    u->EditWidth = 0;
  }
}

void TBarDesign::ClearUnitsContent() {
  for (int i = 0; i < UnitCount; ++i) {
    TBaseUnit* u = Units[i];
    // Only state 1 qualifies, and the loop ends after the first such object. Objects pasted as a
    // group carry state 2 and are passed over.
    if (u->SelectState != 1) continue;
    u->SetAlias("");
    u->SetAllowEdit(false);
    u->SetAtt(0);
    u->SetEditWidth(0);
    u->SetField("");
    u->SetFormula("");
    break;
  }
  // Runs even when no object matched; CopyToTemp stores no snapshot that equals the current one.
  MPrePaint();
}

// ---------------------------------------------------------------- z-order

void TBarDesign::SetOrderBackOne(int pos) {
  // pos is a position in ZOrder, not an index into Units. One out of range is ignored, so ZOrder
  // keeps each index exactly once.
  if (pos < 0 || pos >= UnitCount) return;
  // The object goes all the way to the bottom, not one step: 0 1 2 3 with pos 2 becomes 2 0 1 3.
  // The index is saved first because the shift overwrites its slot, and the shift runs downwards
  // so that no entry is lost.
  const int index = ZOrder[pos];
  for (int k = pos; k > 0; --k) ZOrder[k] = ZOrder[k - 1];
  ZOrder[0] = index;
}

// Mirror of SetOrderBackOne: the object goes to the very top and those above it move down one, so
// 0 1 2 3 with pos 1 becomes 0 2 3 1.
void TBarDesign::SetOrderFrontOne(int pos) {
  if (pos < 0 || pos >= UnitCount) return;
  const int index = ZOrder[pos];
  for (int k = pos; k < UnitCount - 1; ++k) ZOrder[k] = ZOrder[k + 1];
  ZOrder[UnitCount - 1] = index;
}

void TBarDesign::SetOrderBack() {
  // The copy serves to detect a real change at the end. For A B C D from the bottom, with B and D
  // selected, the steps give B A C D and then D B A C.
  const std::array<int, MaxUnits> before = ZOrder;
  // Each selected object goes to the very bottom in turn; the positions above
  // the one visited keep their objects, so every object is visited once.
  for (int k = 0; k < UnitCount; ++k)
    if (UnitAtZ(k)->Selected()) SetOrderBackOne(k);
  // Only the first UnitCount entries are in use. A single object already at the bottom leaves them
  // equal, so nothing is committed.
  if (!std::equal(before.begin(), before.begin() + UnitCount, ZOrder.begin())) MPrePaint();
}

void TBarDesign::SetOrderFront() {
  const std::array<int, MaxUnits> before = ZOrder;
  // The indices are collected before anything moves: a move to the top slides the objects above
  // down one, and a loop moving as it went would skip some. Raising them bottom first keeps their
  // relative order, so A B C D with A and C selected becomes B D A C.
  std::vector<int> selected;  // object indices, bottom first
  for (int k = 0; k < UnitCount; ++k)
    if (UnitAtZ(k)->Selected()) selected.push_back(ZOrder[k]);
  for (int index : selected) {
    // Earlier moves have shifted the positions, so each object is looked up again by its index.
    for (int k = 0; k < UnitCount; ++k) {
      if (ZOrder[k] != index) continue;
      SetOrderFrontOne(k);
      break;
    }
  }
  if (!std::equal(before.begin(), before.begin() + UnitCount, ZOrder.begin())) MPrePaint();
}

// ---------------------------------------------------------------- getters

std::string TBarDesign::GetCaption() {
  TBaseUnit* u = FirstSelected(*this);
  return u ? u->GetCaption() : std::string();
}
bool TBarDesign::GetLocked() {
  TBaseUnit* u = FirstSelected(*this);
  return u && u->Locked;
}
// With no selection a fixed font name is returned instead of empty text.
std::string TBarDesign::GetFontName() {
  TBaseUnit* u = FirstSelected(*this);
  return u ? u->FontName : G("宋体");
}
// The size as display text; without a selection this is a named size, whereas GetFontSize returns
// 0.
std::string TBarDesign::GetFontSizeS() {
  TBaseUnit* u = FirstSelected(*this);
  return u ? u->FontSizeText() : G("小五");
}
int TBarDesign::GetFontSize() {
  TBaseUnit* u = FirstSelected(*this);
  return u ? u->FontSize : 0;
}
TFontStyles TBarDesign::GetFontStyle() {
  TBaseUnit* u = FirstSelected(*this);
  return u ? u->FontStyles : TFontStyles(0);
}
int TBarDesign::GetAlign() {
  TBaseUnit* u = FirstSelected(*this);
  return u ? u->Align : 0;
}
int TBarDesign::GetLeft() {
  TBaseUnit* u = FirstSelected(*this);
  return u ? u->Left : 0;
}
int TBarDesign::GetTop() {
  TBaseUnit* u = FirstSelected(*this);
  return u ? u->Top : 0;
}
int TBarDesign::GetWidth() {
  TBaseUnit* u = FirstSelected(*this);
  return u ? u->Width : 0;
}
int TBarDesign::GetHeight() {
  TBaseUnit* u = FirstSelected(*this);
  return u ? u->Height : 0;
}
bool TBarDesign::GetStretch() {
  TBaseUnit* u = FirstSelected(*this);
  return u && u->Stretch;
}
bool TBarDesign::GetOrientDown() {
  TBaseUnit* u = FirstSelected(*this);
  return u && u->OrientDown;
}
int TBarDesign::GetIndentW() {
  TBaseUnit* u = FirstSelected(*this);
  return u ? u->IndentW : 0;
}
int TBarDesign::GetIndentH() {
  TBaseUnit* u = FirstSelected(*this);
  return u ? u->IndentH : 0;
}
bool TBarDesign::GetNoPrint() {
  TBaseUnit* u = FirstSelected(*this);
  return u && u->GetNoPrint();
}
std::string TBarDesign::GetFormat() {
  TBaseUnit* u = FirstSelected(*this);
  return u ? u->GetFormat() : std::string();
}
std::string TBarDesign::GetAlias() {
  TBaseUnit* u = FirstSelected(*this);
  return u ? u->GetAlias() : std::string();
}
std::string TBarDesign::GetUnitName() {
  TBaseUnit* u = FirstSelected(*this);
  return u ? u->UnitName : std::string();
}
int TBarDesign::GetTabOrder() {
  TBaseUnit* u = FirstSelected(*this);
  return u ? u->TabOrder : 0;
}
bool TBarDesign::GetSeries() {
  TBaseUnit* u = FirstSelected(*this);
  return u && u->blSeries;
}
bool TBarDesign::GetHideCaption() {
  TBaseUnit* u = FirstSelected(*this);
  return u && u->GetHideCaption();
}
int TBarDesign::GetMaxTextLength() {
  TBaseUnit* u = FirstSelected(*this);
  return u ? u->GetMaxTextLength() : 0;
}
std::string TBarDesign::GetCodeType() {
  TBaseUnit* u = FirstSelected(*this);
  return u ? u->GetCodeType() : std::string();
}
// Unlike the other getters this goes past the first selected object, until a selected barcode has
// something to report. Barcodes bound to a field are skipped. For each barcode Refusal comes
// before the error text of its code, and empty text means there is nothing to report.
std::string TBarDesign::GetCodeError() {
  for (int i = 0; i < UnitCount; ++i) {
    auto* bar = dynamic_cast<TBBar*>(Units[i]);
    if (!bar || !bar->Selected() || !bar->Field.empty()) continue;
    if (!bar->Refusal.empty()) return bar->Refusal;
    if (!bar->Code().ErrText.empty()) return bar->Code().ErrText;
  }
  return std::string();
}

// ---------------------------------------------------------------- queries

bool TBarDesign::CanStretch() {
  // One selected text object is enough, even if objects of other kinds are selected with it.
  return AnyUnit(*this, [](TBaseUnit* u) { return u->Selected() && u->UnitName == KindText(); });
}
bool TBarDesign::CanOrientDown() { return CanStretch(); }
bool TBarDesign::CanLineStyle() {
  return AnyUnit(*this, [](TBaseUnit* u) {
    return u->Selected() && (u->UnitName == KindShape() || u->UnitName == KindLine());
  });
}
// Looks at the kind only: a selected text or barcode object bound to a field still counts,
// although SetField clears its series mark.
bool TBarDesign::CanSeries() {
  return AnyUnit(*this, [](TBaseUnit* u) {
    return u->Selected() && (u->UnitName == KindText() || u->UnitName == KindBar());
  });
}
bool TBarDesign::NeedBitmap() {
  return AnyUnit(*this, [](TBaseUnit* u) { return u->Selected() && u->UnitName == KindPicture(); });
}
bool TBarDesign::ifBmpExists() { return NeedBitmap(); }
bool TBarDesign::isField() {
  return AnyUnit(*this, [](TBaseUnit* u) { return u->Selected() && !u->Field.empty(); });
}
bool TBarDesign::ifClipCutCopy() {
  return AnyUnit(*this, [](TBaseUnit* u) { return u->Selected(); });
}
// Asks about the whole surface, not the selection, and passes over objects marked Deleted.
bool TBarDesign::UnitExists(const std::string& kindName) {
  return AnyUnit(*this, [&](TBaseUnit* u) { return !u->Deleted && u->UnitName == kindName; });
}

bool TBarDesign::ifClipPaste() {
  TClipboard* board = Board();
  // The bitmap is tested first, as in ClipPaste, which also prefers it to text.
  if (board->HasBitmap()) return true;
  // Only the start of the text is examined, which avoids parsing the records just to enable a
  // tool; ClipPaste reads the marker line itself before it adds objects.
  return board->HasText() && board->TextBeginsWith("Clip=JovDesign");
}

}  // namespace quillo
