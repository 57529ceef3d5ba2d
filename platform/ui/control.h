// Custom controls: a window that shows a picture kept by the control (its
// window image, drawn through our canvas) and hands mouse and key input to
// virtual handlers in terms of mouse buttons, a shift state and virtual
// key codes. The Qt widget behind it is hidden in control.cpp; this header
// includes no Qt header, so model-side controls (the design surface, the key
// sink) are written against it alone. Widget() gives the QWidget for embedding.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/draw/canvas.h"

class QWidget;

namespace quillo {

// Shift state of a mouse or key event: a set of these bits.
enum : unsigned {
  ssShift = 1,
  ssAlt = 2,
  ssCtrl = 4,
  ssLeft = 8,
  ssRight = 16,
  ssMiddle = 32,
  ssDouble = 64,
};
using TShiftState = unsigned;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// Virtual key codes (Windows numbering); letters and digits are their ASCII
// upper-case codes.
enum : uint16_t {
  vkBack = 8, vkTab = 9, vkReturn = 13, vkShift = 16, vkControl = 17, vkMenu = 18,
  vkPause = 19, vkCapital = 20, vkEscape = 27, vkSpace = 32, vkPrior = 33, vkNext = 34,
  vkEnd = 35, vkHome = 36, vkLeft = 37, vkUp = 38, vkRight = 39, vkDown = 40,
  vkInsert = 45, vkDelete = 46, vkF1 = 112, vkF12 = 123,
};

class TCustomControl {
 public:
  // A control without a parent is a top-level window (hidden until Show).
  explicit TCustomControl(TCustomControl* parent = nullptr);
  virtual ~TCustomControl();
  TCustomControl(const TCustomControl&) = delete;
  TCustomControl& operator=(const TCustomControl&) = delete;

  QWidget* Widget() const;
  // Moves the control into a plain Qt widget.
  void SetParentWidget(QWidget* parent);

  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetBounds(int left, int top, int width, int height);
  void SetLeft(int left) { SetBounds(left, Top(), Width(), Height()); }
  void SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }
  void SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
  void SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }

  void Show();
  void Hide();
  bool Visible() const;

  // Keyboard focus. CanFocus: whether the control takes the focus at all
  // (true by default; a control that only draws may turn it off).
  void SetFocus();
  bool Focused() const;
  void SetCanFocus(bool can);

  // Background colour of the window image before the first Paint.
  TColor Color = clWhite;

  // The control's own canvas, drawing on the window image (control size).
  TCanvas* Canvas() { return &canvas_; }
  const TBitmap& WindowImage() const { return image_; }

  // A banded control (a tall text in a scroll box) keeps a window image of
  // only a band of its height: the rows its window can show (or a paint asks
  // for) with kBandMargin above and below, at most kMaxImageBand. Its canvas
  // still takes control coordinates; a paint of a part outside the band
  // moves the band there and paints again.
  static constexpr int kMaxImageBand = 4096;
  static constexpr int kBandMargin = 256;
  void SetBanded(bool banded);
  // The rows of the control that the window image holds: [Top, Bottom).
  TRect ImageBand() const;
  // True while the canvas draws on the window image (not on a target of a caller's).
  bool DrawsOnWindowImage() { return canvas_.Target() == WindowTarget(); }
  // Schedules the window image to be shown again (after drawing on Canvas).
  void Invalidate();

  // Handlers. The defaults fire the published events below; overrides call
  // them to keep the events. Mouse positions are in control pixels.
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void DblClick();
  virtual void KeyDown(uint16_t& key, TShiftState shift);
  virtual void KeyUp(uint16_t& key, TShiftState shift);
  virtual void KeyPress(char& key);
  // Draws the window image; called when the image is stale (created, resized).
  // The default fills it with Color.
  virtual void Paint();
  // After every size change; the default fires OnResize.
  virtual void Resize();

  // Navigation keys (Tab, arrows) are the window's unless the control claims
  // them here; a claimed key reaches KeyDown/KeyUp. Default: none.
  virtual bool WantSpecialKey(uint16_t key);
  // Called before the application's shortcuts see a key press while the control
  // has the focus: true keeps the key for KeyDown. Default: none.
  virtual bool WantShortcut(uint16_t key, TShiftState shift);

  std::function<void(TCustomControl* sender, TMouseButton, TShiftState, int x, int y)> OnMouseDown;
  std::function<void(TCustomControl* sender, TShiftState, int x, int y)> OnMouseMove;
  std::function<void(TCustomControl* sender, TMouseButton, TShiftState, int x, int y)> OnMouseUp;
  std::function<void(TCustomControl* sender)> OnDblClick;
  std::function<void(TCustomControl* sender, uint16_t& key, TShiftState)> OnKeyDown;
  std::function<void(TCustomControl* sender, uint16_t& key, TShiftState)> OnKeyUp;
  std::function<void(TCustomControl* sender, char& key)> OnKeyPress;
  std::function<void(TCustomControl* sender)> OnResize;

  struct Impl;

 private:
  friend struct Impl;
  void SizeChanged();
  // Height of the window image; a banded control's band also holds wanted
  // rows (a paint's).
  int BandRows(int wanted = 0) const;
  bool ImageFits() const;  // the window image has the control's width and BandRows()
  // Window image for the rows [top, top + rows) of the control.
  void PlaceBand(int top, int rows);
  TCanvasTarget* WindowTarget();

  TBitmap image_;
  TCanvas canvas_;
  bool stale_ = true;
  bool banded_ = false;
  int bandTop_ = 0;
  std::unique_ptr<TCanvasTarget> bandTarget_;  // image_'s target shifted by bandTop_
  Impl* impl_;  // the widget; cleared when a Qt parent deletes it first
};

// Virtual key code of a Qt key (Qt::Key value), 0 for keys without one.
uint16_t VirtualKeyOfQtKey(int qtKey);
// Shift state of Qt keyboard modifiers and mouse buttons (their int values).
TShiftState ShiftStateOfQt(unsigned modifiers, unsigned buttons);

}  // namespace quillo
