// TBarDesign: the label design surface. It shows one label as white paper at
// 96 dpi inside a one-pixel black frame, owns the label objects with their
// painting order, carries the page block (label size, margins, gaps, rows,
// columns, orientation, bound table) and turns mouse presses, drags and keys
// into selection changes, moves, resizes, clipboard commands and deletions.
// Objects paint into an off-screen buffer (PaintBuffer); the control's own
// painting only shows that buffer.
//
// Coordinates: the handlers MouseDown/MouseMove/MouseUp take control pixels
// (as the window delivers them). The paper, and with it every object, is drawn
// one pixel in from the control's corner, so the surface takes the frame off
// (PaperX/PaperY) before it hit-tests or drags: the pointer, the hit tests and
// the rubber band all work in the objects' own coordinates. The published mouse
// events (OnMouseDown ...) report these paper coordinates too, so the owner can
// place a new object exactly where the pointer is.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "label/Bar.h"
#include "label/Baseunit.h"
#include "platform/canvas.h"
#include "platform/control.h"
#include "platform/stream.h"

namespace quillo {

class TDataSet;    // the bound table's dataset (data binding)
class TClipboard;  // the clipboard (clipboard exchange)

class TBarDesign : public TCustomControl {
 public:
  static constexpr int MaxUnits = 998;
  static constexpr int FrameWidth = 1;
  static constexpr int UndoDepth = 10;

  explicit TBarDesign(TCustomControl* owner = nullptr);
  ~TBarDesign() override;

  // ---- objects and their order
  std::array<TBaseUnit*, MaxUnits> Units{};  // table order; owned
  std::array<int, MaxUnits> ZOrder{};        // indices into Units, bottom first
  int UnitCount = 0;

  // ---- page block (millimetres)
  double TagWidth = 90, TagHeight = 54;
  double TagLeft = 15, TagTop = 15;
  double TagRowHeight = 0, TagColWidth = 0;
  int TagRows = 1, TagCols = 1;
  int PrintOrient = 0;  // 1 landscape, else portrait
  std::string DatabaseName, TableName;

  // ---- further members
  TDataSet* Table = nullptr;
  bool Modified = false;
  int16_t ToolCursor = 0;  // cursor over empty paper (crDefault)
  int PrintCount = 0;
  int OutputDpiX = 96, OutputDpiY = 96;
  TBar* KeyBar = nullptr;  // owned
  TBitmap PaintBuffer;
  bool RulerVisible = false;
  double RulerStep = 96 / 2.54;
  bool ShiftSelect = false;
  int LastSelected = -1;
  int SelectedCount = 0;
  TClipboard* ClipboardObject = nullptr;
  bool Pasting = false;
  std::array<TMemoryStream, UndoDepth> UndoBuffers;
  std::array<int, UndoDepth> UndoMap{};
  int UndoPos = 0, UndoTop = 0;
  int16_t DevPaperSize = 0, DevOrientation = 0, DevPaperLength = 0, DevPaperWidth = 0;

  // ---- events (sender: the surface)
  std::function<void(TBarDesign* sender)> OnModified;
  std::function<void(TBarDesign* sender)> OnAskDatabase;

  // The canvas on PaintBuffer that objects paint on and measure with.
  TCanvas* BufferCanvas() { return &bufferCanvas_; }

  // ---- the surface
  void DeleteAllUnit();
  void New();
  void PrePaint();
  void Paint() override;
  void ReSize();
  void ClearPaper();
  void PaintRuler();
  void SetRuler();
  void JudgeSize();
  static int MMToInt(double mm);
  int MMSzX(double mm) const;
  int MMSzY(double mm) const;
  void DrawTagBox(TCanvas* canvas, int, int, double leftMM, double topMM);
  std::string GetPageNote() const;

  // ---- selection, mouse, keyboard, placing
  void MPrePaint();
  bool ClearSelect();
  void SetClearSelect();
  void SelectAll();
  void DeleteSelectedUnits();
  void PlaceNewUnit(int kind, int x, int y);
  bool PlaceNewUnitB(int kind, int x, int y);
  int PlaceNewUnitBase();
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void KeyUp(uint16_t& key, TShiftState shift) override;
  void BarKeyDown(TCustomControl* sender, uint16_t& key, TShiftState shift);
  void BarKeyUp(TCustomControl* sender, uint16_t& key, TShiftState shift);
  // Whether KeyDown handles the key with that shift state itself (the key
  // sink keeps such keys from the application's shortcuts).
  static bool HandlesKey(uint16_t key, TShiftState shift);

  // Control pixels to paper pixels.
  static int PaperX(int x) { return x - FrameWidth; }
  static int PaperY(int y) { return y - FrameWidth; }

  // The object at a position of the z-order (0 bottom) and its index.
  TBaseUnit* UnitAtZ(int pos) const { return Units[ZOrder[pos]]; }

  // ---- clipboard exchange and undo (Bdclip.cpp)
  void ClipCopy();
  void ClipCut();
  void ClipPaste();
  void CopyToTemp();
  void ResetUndo();

 private:
  void BindBuffer();
  // Every dragging object draws its rubber band again after a repaint.
  void RestoreBands();

  TCanvas bufferCanvas_;
};

}  // namespace quillo
