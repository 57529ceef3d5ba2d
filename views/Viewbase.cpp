// The shared view: template reading, the cell list, painting and sizing.
#include "views/Viewbase.h"

#include <algorithm>
#include <cstdlib>

#include "cells/Cellkinds.h"
#include "cells/Mgrid.h"
#include "common/namevalue.h"
#include "platform/base/numtext.h"
#include "platform/draw/picturebounds.h"
#include "platform/base/text.h"
#include "views/Digitedit.h"

namespace quillo {

// Turns a template stream into a list of cells and draws them. Name and value pairs are read one
// after another: a "UnitName" pair creates a cell that reads its own part of the stream, and other
// names are tried as page settings. Drawing has two stages, in which the cells paint onto
// PageBitmap and Paint then copies that page into the control. Units, UnitCount, GridIndex and
// EditIndex describe the loaded cells and are reset together before a new template is read.
int TemplateInt(const std::string& value) { return ReadLeadingInt(value); }

namespace {

// Clamps instead of wrapping: 40000 becomes 32767, where a plain cast would turn it negative.
int16_t Int16Of(int v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int16_t>(v);
}

}  // namespace

TViewBase::TViewBase(TCustomControl* owner, int width, int height) : TCustomControl(owner) {
  SetBounds(0, 0, width, height);
  PageBitmap.SetSize(width, height);
  PageBitmap.Canvas();  // the cells' canvas exists from the start
  SysCompany = G("示例商贸有限公司");
  SysOperator = G("操作员甲");
  SysPeriod = G("2001年5月");
}

TViewBase::~TViewBase() { DeleteAllUnit(); }

// Null when no grid was loaded or the cell at GridIndex is of another class. It is also null while
// the grid itself is still being created, since SetUnit raises UnitCount last.
TMGrid* TViewBase::MainGrid() const {
  if (GridIndex < 0 || GridIndex >= UnitCount) return nullptr;
  return dynamic_cast<TMGrid*>(Units[GridIndex]);
}

// ---------------------------------------------------------------- template

void TViewBase::OpenFile(const std::string& fileName) {
  // The file is read before anything changes: a missing file, or one that is
  // no regular file or larger than any template, leaves the view as it was.
  TMemoryStream file(LoadFile(GbkToUtf8(fileName), kMaxTemplateFile));
  LoadTemplate(&file);
}

// The old cells go first, so an error raised in Read does not bring them back; callers fetch their
// data before calling. The grid is prepared after all cells are read and before the first
// painting.
void TViewBase::LoadTemplate(TStream* stream) {
  DeleteAllUnit();
  Read(stream);
  AfterTemplateLoad();
  PrePaint();
}

void TViewBase::AfterTemplateLoad() {
  if (TMGrid* grid = MainGrid()) {
    grid->ClearCells();
    grid->UpdateVisibleRange();
  }
}

void TViewBase::ReadLines(TStream* stream) {
  static const std::string kEnd = "End";
  // The cell pictures of one template are bounded together.
  TPictureBudget pictures;
  for (;;) {
    const std::string name = ReadName(stream);
    // The end mark has no value, so the loop stops before trying to read one.
    if (name.empty() || name == kEnd) break;
    const std::string value = ReadValue(stream);
    SetNameValue(stream, name, value);
  }
}

void TViewBase::SetNameValue(TStream* stream, const std::string& name, const std::string& value) {
  if (name == "UnitName") {
    SetUnit(stream, value);
    return;
  }
  SetPageKey(name, value);
}

// True means the name is known, even if its value was refused: "PageWidth" with 0 returns true and
// keeps the old width. Sizes must be positive, while PageOrientation accepts any number.
bool TViewBase::SetPageKey(const std::string& name, const std::string& value) {
  if (name == "PageSize") return true;
  if (name == "PageOrientation") {
    PageOrientation = Int16Of(TemplateInt(value));
    return true;
  }
  if (name == "PageLength") {
    const int v = TemplateInt(value);
    if (v > 0) PageLength = Int16Of(v);
    return true;
  }
  if (name == "PageWidth") {
    const int v = TemplateInt(value);
    if (v > 0) PageWidth = Int16Of(v);
    return true;
  }
  if (name == "PaperWidth") {
    const int v = TemplateInt(value);
    if (v > 0) SetWidth(std::min(v, kMaxPaperExtent));
    return true;
  }
  if (name == "PaperHeight") {
    const int v = TemplateInt(value);
    if (v > 0) SetHeight(std::min(v, kMaxPaperExtent));
    return true;
  }
  if (name == "GridAutoEnd") {
    // Exact comparison: "true" or "1" switches the setting off.
    GridAutoEnd = value == "True";
    return true;
  }
  if (name == "BottomAutoUp") {
    BottomAutoUp = value == "True";
    return true;
  }
  return false;
}

void TViewBase::SetUnit(TStream* stream, const std::string& kindName) {
  // A full list or an unknown kind adds no cell and raises no error.
  if (UnitCount >= MaxUnits) return;
  std::unique_ptr<TBase_Frame> cell = CreateCell(kindName, &PageBitmap.Canvas(), 10, 10, 90, 40);
  if (!cell) return;
  const int index = UnitCount;
  Units.Put(index, std::move(cell));
  // The cell is already in Units but not yet counted, so loops up to UnitCount do not meet a
  // half-read cell, nor one whose reading raised an error.
  Units[index]->ReadFrom(stream);
  UnitCreated(index, kindName);
  ++UnitCount;
}

void TViewBase::UnitCreated(int index, const std::string& kindName) {
  if (kindName == G("栅格")) {
    // With several grids in one template, the last one becomes the main grid.
    GridIndex = index;
  } else if (kindName == G("大写金额")) {
    // Runs after ReadFrom, so a number read from the template is overridden.
    Units[index]->Number = 0;
  }
}

// The editors are put away and EditIndex reset before the cells are destroyed, so no edit position
// refers to a cell that is gone.
void TViewBase::DeleteAllUnit() {
  IdleEditors();
  EditIndex = -1;
  Units.Clear();
  UnitCount = 0;
  GridIndex = -1;
}

void TViewBase::IdleEditors() {
  if (CellButton) CellButton->Hide();
  if (GridEditor) GridEditor->Hide();
  if (DateEditor) DateEditor->Hide();
  // Shrunk rather than hidden, because GetCurEdit_Number still reads the text of an editor that is
  // not hidden.
  if (TextEditor) TextEditor->resize(0, TextEditor->height());
}

// ---------------------------------------------------------------- painting

void TViewBase::ClearPaper() {
  TCanvas& c = PageBitmap.Canvas();
  c.Brush.Color = clWhite;
  c.Brush.Style = TBrushStyle::bsSolid;
  c.FillRect({0, 0, PageBitmap.Width(), PageBitmap.Height()});
  // Texts the cells draw leave the page behind them.
  c.Brush.Style = TBrushStyle::bsClear;
}

// Needed after a cell changes: Paint alone would copy the old page again. Cells are drawn in list
// order, so a later one covers an earlier one where they overlap.
void TViewBase::PrePaint() {
  ClearPaper();
  for (int i = 0; i < UnitCount; ++i) Units[i]->PaintPlain();
  Paint();
}

void TViewBase::Paint() {
  TCanvas* c = Canvas();
  c->Pen = {clBlack, 1, TPenStyle::psSolid, TPenMode::pmCopy};
  c->Brush.Style = TBrushStyle::bsClear;
  c->Rectangle(0, 0, Width(), Height());
  // (width - 1) x (height - 1) pixels of the page at (1, 1).
  const int w = std::min(Width() - 1, PageBitmap.Width());
  const int h = std::min(Height() - 1, PageBitmap.Height());
  // A control one pixel wide or high has no room inside its frame, so nothing is copied.
  if (w > 0 && h > 0) {
    c->SetClipRect({1, 1, 1 + w, 1 + h});
    c->Draw(1, 1, PageBitmap);
    c->ClearClip();
  }
  Invalidate();
}

void TViewBase::ReSize() {
  // Leaves one pixel on each side for the frame: a width of 100 gives a page of 98. The minimum of
  // 1 keeps the bitmap from becoming empty. The cells must be painted anew on the resized page.
  PageBitmap.SetSize(std::max(1, Width() - 2), std::max(1, Height() - 2));
  PrePaint();
}

}  // namespace quillo
