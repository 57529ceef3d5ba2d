// Clipboard exchange and the undo history of the design surface.
//
// Clipboard text: the marker line Clip=JovDesign, then the clipboard form of
// each selected object's record closed by UnitEnd=End. A clipboard bitmap
// pastes as a new picture object.
//
// Undo: ten snapshot buffers. Position p (0 .. UndoTop) holds its snapshot in
// buffer UndoMap[p]; UndoPos is the position matching the surface. Every
// commit adds a position (dropping the oldest beyond ten, and the redo
// positions above UndoPos) in a buffer no kept position uses.
#include <memory>

#include "common/namevalue.h"
#include "label/design/Bardesign.h"
#include "label/Bbitmap.h"
#include "label/Unitkinds.h"
#include "platform/ui/clipboard.h"
#include "platform/draw/picturebounds.h"
#include "platform/base/text.h"

namespace quillo {

TClipboard* TBarDesign::Board() const { return ClipboardObject ? ClipboardObject : Clipboard(); }

// ---------------------------------------------------------------- clipboard

void TBarDesign::ClipCopy() {
  TMemoryStream s;
  WriteNameValue(&s, "Clip", "JovDesign");
  for (int i = 0; i < UnitCount; ++i) {
    TBaseUnit* u = Units[i];
    if (u->SelectState > 0 && u->WriteUnitClip(&s)) WriteNameValue(&s, "UnitEnd", "End");
  }
  Board()->SetAsText(s.Bytes());
}

void TBarDesign::ClipCut() {
  ClipCopy();
  DeleteSelectedUnits();
  MPrePaint();
}

void TBarDesign::ClipPaste() {
  TClipboard* board = Board();
  if (board->HasBitmap()) {
    ClipBmpPaste();
    return;
  }
  TMemoryStream s(board->HasText() ? board->AsText() : std::string());
  const std::string name = ReadName(&s);
  const std::string value = ReadValue(&s);
  if (name != "Clip" || value != "JovDesign") return;

  const int first = UnitCount;
  struct TPastingFlag {
    bool& Flag;
    explicit TPastingFlag(bool& f) : Flag(f) { Flag = true; }
    ~TPastingFlag() { Flag = false; }
  };
  {
    TPastingFlag pasting(Pasting);
    Read(&s);
  }
  const int added = UnitCount - first;
  if (added > 0) {
    ClearSelect();
    for (int i = first; i < UnitCount; ++i) {
      TBaseUnit* u = Units[i];
      u->SelectState = added == 1 ? 1 : 2;
      u->SetBounds(u->Left + 4, u->Top + 4, u->Right + 4, u->Bottom + 4);
      u->Field.clear();
      u->Alias.clear();
    }
    SelectedCount = added;
    LastSelected = UnitCount - 1;
  }
  MPrePaint();
}

void TBarDesign::ClipBmpPaste() {
  if (UnitCount >= MaxUnits) return;
  TBitmap image;
  if (!Board()->GetBitmap(image)) return;
  // A raw clipboard bitmap has its pixels' worth of bytes: only the largest
  // picture size bounds it.
  const int64_t pixels = static_cast<int64_t>(image.Width()) * image.Height();
  if (!AdmitPicture(image.Width(), image.Height(), static_cast<size_t>(pixels) * 3)) return;
  // The box stays 80 x 80 whatever the bitmap's size: the picture is stretched.
  auto picture = std::make_unique<TBBitmap>(G("位图"), &bufferCanvas_, 80, 80, 160, 160);
  picture->SetPicture(image);
  ClearSelect();
  picture->SelectState = 1;
  Units.Put(UnitCount, std::move(picture));
  LastSelected = PlaceNewUnitBase();
  SelectedCount = 1;
  MPrePaint();
}

// ---------------------------------------------------------------- undo

void TBarDesign::CopyToMemory(TMemoryStream* stream) {
  stream->Clear();
  WriteUnits(stream);
}

void TBarDesign::CopyFromMemory(TMemoryStream* stream) {
  stream->SetPosition(0);
  DeleteAllUnit();
  Read(stream);
  Modified = true;
  PrePaint();
}

void TBarDesign::CopyToTemp() {
  TMemoryStream snapshot;
  CopyToMemory(&snapshot);
  // A step that changed no object (a click on an object already selected, a
  // double-click, a paste of nothing) stores nothing: every undo undoes a change.
  if (snapshot.Bytes() == UndoBuffers[UndoMap[UndoPos]].Bytes()) return;
  int pos = UndoPos + 1;
  if (pos >= UndoDepth) {
    // Drop the oldest position: the others move down one.
    for (int p = 0; p + 1 < UndoDepth; ++p) UndoMap[p] = UndoMap[p + 1];
    pos = UndoDepth - 1;
  }
  UndoPos = UndoTop = pos;
  // A buffer that none of the kept positions 0 .. pos - 1 uses.
  for (int b = 0; b < UndoDepth; ++b) {
    bool used = false;
    for (int p = 0; p < pos && !used; ++p) used = UndoMap[p] == b;
    if (used) continue;
    UndoMap[pos] = b;
    break;
  }
  UndoBuffers[UndoMap[pos]].Clear();
  UndoBuffers[UndoMap[pos]].Write(snapshot.Bytes());
}

void TBarDesign::CopyFromTemp() { CopyFromMemory(&UndoBuffers[UndoMap[UndoPos]]); }

void TBarDesign::Undo() {
  if (UndoPos - 1 < 0) return;
  --UndoPos;
  CopyFromTemp();
}

void TBarDesign::Redo() {
  if (UndoPos + 1 > UndoTop) return;
  ++UndoPos;
  CopyFromTemp();
}

void TBarDesign::ResetUndo() {
  UndoPos = 0;
  UndoTop = 0;
  UndoMap[0] = 0;
  CopyToMemory(&UndoBuffers[0]);
}

}  // namespace quillo
