// The Qt widget behind TCustomControl: shows the control's window image and
// translates Qt's mouse and key events into the control's handlers.
#include "platform/ui/control.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdint>

#include "platform/draw/qtcanvas.h"

namespace quillo {

uint16_t VirtualKeyOfQtKey(int qtKey) {
  // Letters and digits pass through unchanged because Qt numbers them by their ASCII codes, as
  // virtual keys do: Key_A is 65 in both. Function keys are mapped by distance, so Key_F3 becomes
  // vkF1 + 2.
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<uint16_t>(qtKey);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<uint16_t>(qtKey);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return static_cast<uint16_t>(vkF1 + (qtKey - Qt::Key_F1));
  switch (qtKey) {
    case Qt::Key_Backspace: return vkBack;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return vkTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return vkReturn;
    case Qt::Key_Shift: return vkShift;
    case Qt::Key_Control: return vkControl;
    case Qt::Key_Alt: return vkMenu;
    case Qt::Key_Pause: return vkPause;
    case Qt::Key_CapsLock: return vkCapital;
    case Qt::Key_Escape: return vkEscape;
    case Qt::Key_Space: return vkSpace;
    case Qt::Key_PageUp: return vkPrior;
    case Qt::Key_PageDown: return vkNext;
    case Qt::Key_End: return vkEnd;
    case Qt::Key_Home: return vkHome;
    case Qt::Key_Left: return vkLeft;
    case Qt::Key_Up: return vkUp;
    case Qt::Key_Right: return vkRight;
    case Qt::Key_Down: return vkDown;
    case Qt::Key_Insert: return vkInsert;
    case Qt::Key_Delete: return vkDelete;
    // Zero marks a key without a virtual code; the key handlers below leave such keys to the
    // parent widget.
    default: return 0;
  }
}

TShiftState ShiftStateOfQt(unsigned modifiers, unsigned buttons) {
  TShiftState s = 0;
  if (modifiers & Qt::ShiftModifier) s |= ssShift;
  if (modifiers & Qt::AltModifier) s |= ssAlt;
  if (modifiers & Qt::ControlModifier) s |= ssCtrl;
  if (buttons & Qt::LeftButton) s |= ssLeft;
  if (buttons & Qt::RightButton) s |= ssRight;
  if (buttons & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

namespace {

TMouseButton ButtonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::RightButton: return TMouseButton::mbRight;
    case Qt::MiddleButton: return TMouseButton::mbMiddle;
    default: return TMouseButton::mbLeft;
  }
}

// The range test relies on the four arrow codes forming one unbroken run from vkLeft to vkDown.
bool IsArrow(uint16_t vk) { return vk >= vkLeft && vk <= vkDown; }

// The window image of a banded control seen in control coordinates: every
// drawing moves up by the band's top.
class TBandTarget : public TCanvasTarget {
 public:
  // Not owned. PlaceBand sets it before the canvas is bound to this target, and the drawing calls
  // use it without a null test.
  TCanvasTarget* Inner = nullptr;
  int Top = 0;
  // Reported by Height in place of the image's own height, so drawing code sees the whole control
  // and not just the band.
  int ControlHeight = 0;

  void Begin() override { Inner->Begin(); }
  void End() override { Inner->End(); }
  void Line(const TPen& pen, int x1, int y1, int x2, int y2) override { Inner->Line(pen, x1, Y(y1), x2, Y(y2)); }
  void Rectangle(const TPen& pen, const TBrush& brush, const TRect& r) override {
    Inner->Rectangle(pen, brush, R(r));
  }
  void Ellipse(const TPen& pen, const TBrush& brush, const TRect& r) override { Inner->Ellipse(pen, brush, R(r)); }
  void RoundRect(const TPen& pen, const TBrush& brush, const TRect& r, int rx, int ry) override {
    Inner->RoundRect(pen, brush, R(r), rx, ry);
  }
  void FillRect(const TBrush& brush, const TRect& r) override { Inner->FillRect(brush, R(r)); }
  void Polygon(const TPen& pen, const TBrush& brush, const std::vector<TPoint>& pts) override {
    Inner->Polygon(pen, brush, P(pts));
  }
  void Polyline(const TPen& pen, const std::vector<TPoint>& pts) override { Inner->Polyline(pen, P(pts)); }
  void TextOut(const TFont& font, const TBrush& brush, int x, int y, const std::string& gbk,
               const TRect* clip) override {
    // The shifted clip needs storage that lasts through the inner call. A null clip is passed on
    // as null and is not turned into an empty rectangle.
    const TRect c = clip ? R(*clip) : TRect{};
    Inner->TextOut(font, brush, x, Y(y), gbk, clip ? &c : nullptr);
  }
  void TextPieces(const TFont& font, const TBrush& brush, int y, const std::vector<TTextPiece>& pieces,
                  const TRect* clip) override {
    const TRect c = clip ? R(*clip) : TRect{};
    Inner->TextPieces(font, brush, Y(y), pieces, clip ? &c : nullptr);
  }
  int TextWidth(const TFont& font, const std::string& gbk) override { return Inner->TextWidth(font, gbk); }
  TTextMetric Metrics(const TFont& font) override { return Inner->Metrics(font); }
  void StretchDraw(const TRect& dest, const TBitmap& bitmap) override { Inner->StretchDraw(R(dest), bitmap); }
  TColor Pixel(int x, int y) override { return Inner->Pixel(x, Y(y)); }
  void SetPixel(int x, int y, TColor c) override { Inner->SetPixel(x, Y(y), c); }
  void SetClip(const TRect* clip) override {
    const TRect c = clip ? R(*clip) : TRect{};
    Inner->SetClip(clip ? &c : nullptr);
  }
  int Width() const override { return Inner->Width(); }
  int Height() const override { return ControlHeight; }

 private:
  int Y(int y) const {
    // The subtraction is done in 64 bits and then limited to half the int range, so extreme
    // coordinates neither wrap here nor leave the inner target without room for further
    // arithmetic. With Top at 3000, row 3050 becomes 50 and INT32_MIN becomes -1073741824.
    return static_cast<int>(std::clamp<int64_t>(int64_t{y} - Top, INT32_MIN / 2, INT32_MAX / 2));
  }
  TRect R(const TRect& r) const { return {r.Left, Y(r.Top), r.Right, Y(r.Bottom)}; }
  // The points are taken by value, so the shift changes a copy and the caller's list stays as it
  // was.
  std::vector<TPoint> P(std::vector<TPoint> pts) const {
    for (TPoint& p : pts) p.Y = Y(p.Y);
    return pts;
  }
};

}  // namespace

struct TCustomControl::Impl : public QWidget {
  // The control and its widget point at each other, and whichever is destroyed first clears the
  // other's pointer. The event handlers therefore test this for null before using it.
  TCustomControl* owner;

  Impl(TCustomControl* o, QWidget* parent) : QWidget(parent), owner(o) {
    // Without tracking, Qt reports mouse moves only while a button is held.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Tells Qt not to erase the background before a paint, since paintEvent covers the widget
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  // Deleted by a Qt parent before the control: the control lets go of it.
  ~Impl() override {
    if (owner) owner->impl_ = nullptr;
  }

  static TShiftState Shift(const QInputEvent* e, Qt::MouseButtons buttons = Qt::NoButton) {
    return ShiftStateOfQt(static_cast<unsigned>(e->modifiers().toInt()),
                          static_cast<unsigned>(buttons.toInt()));
  }

  void paintEvent(QPaintEvent* e) override {
    if (!owner) return;
    if (owner->banded_) {
      // A part outside the band: the band is centred on it.
      const QRect want = e->rect();
      const TRect band = owner->ImageBand();
      if (want.top() < band.Top || want.top() + want.height() > band.Bottom) {
        const int rows = owner->BandRows(want.height());
        // Spare rows are split evenly above and below the requested part. For a request of 600
        // rows at 5000 and a band of 1000, top is 5000 - 400 / 2 = 4800. If the request is larger
        // than the band, the band starts at the request's first row. The clamp on the next line
        // keeps the band inside the control.
        const int top = want.top() - std::max(0, rows - want.height()) / 2;
        owner->PlaceBand(std::clamp(top, 0, std::max(0, height() - rows)), rows);
      }
    }
    // This test has to follow the band placement, which marks the image stale, so that the new
    // rows are painted within the same event. The flag is cleared before Paint runs, so a
    // PlaceBand call made during painting leaves it set for the next event.
    if (owner->stale_) {
      owner->stale_ = false;
      owner->Paint();
    }
    if (owner->image_.Empty()) return;
    QPainter p(this);
    p.drawImage(0, owner->bandTop_, ImageOf(owner->image_));
    if (owner->banded_) {
      // Rows a paint asks for beyond the largest band show the background.
      const QColor background = ToQColor(owner->Color);
      p.fillRect(0, 0, width(), owner->bandTop_, background);
      // With a control 5000 rows high and a band of 2000 rows at 1000, the fill above covers rows
      // 0 to 999 and this one covers 3000 to 4999.
      const int below = owner->bandTop_ + owner->image_.Height();
      p.fillRect(0, below, width(), height() - below, background);
    }
  }

  void resizeEvent(QResizeEvent*) override {
    if (!owner) return;
    // The delayed event of a widget that was sized while hidden finds the image already rebuilt by
    // SetBounds, and the test then spares a second Resize call.
    if (!owner->ImageFits()) owner->SizeChanged();
  }

  void mousePressEvent(QMouseEvent* e) override {
    if (!owner) return;
    const QPoint p = e->position().toPoint();
    owner->MouseDown(ButtonOf(e->button()), Shift(e, e->buttons()), p.x(), p.y());
    // Accepted whatever the handler did, so that Qt does not offer the press to the parent widget
    // as well.
    e->accept();
  }
  // Qt replaces the second press of a double click with this event. The control therefore sees
  // MouseDown, MouseUp, DblClick, MouseDown with ssDouble, and a final MouseUp.
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (!owner) return;
    // The double click first, then a press with ssDouble.
    owner->DblClick();
    const QPoint p = e->position().toPoint();
    owner->MouseDown(ButtonOf(e->button()), Shift(e, e->buttons()) | ssDouble, p.x(), p.y());
    e->accept();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!owner) return;
    const QPoint p = e->position().toPoint();
    owner->MouseMove(Shift(e, e->buttons()), p.x(), p.y());
    e->accept();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (!owner) return;
    const QPoint p = e->position().toPoint();
    // On a release, Qt's buttons() no longer contains the button that went up. The shift state
    // holds only those still pressed, and the released one is known from the first argument.
    owner->MouseUp(ButtonOf(e->button()), Shift(e, e->buttons()), p.x(), p.y());
    e->accept();
  }

  // Keys the control does not take: navigation keys it has not claimed, and
  // keys without a virtual code. They go on to the parent (a scroll area, the
  // window's focus chain).
  bool Refused(uint16_t vk) const {
    if (vk == 0) return true;
    if ((vk == vkTab || IsArrow(vk)) && !owner->WantSpecialKey(vk)) return true;
    return false;
  }

  bool event(QEvent* e) override {
    if (!owner) return QWidget::event(e);
    if (e->type() == QEvent::ShortcutOverride) {
      auto* k = static_cast<QKeyEvent*>(e);
      const uint16_t vk = VirtualKeyOfQtKey(k->key());
      // Qt sends this event before it looks for a matching shortcut. Accepting it makes the key
      // arrive as an ordinary key press, so the control gets it in place of the menu or action
      // that owns the shortcut.
      if (vk != 0 && owner->WantShortcut(vk, Shift(k))) {
        k->accept();
        return true;
      }
      return QWidget::event(e);
    }
    if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      // A claimed Tab bypasses the focus chain.
      if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && owner->WantSpecialKey(vkTab)) {
        keyPressEvent(k);
        return true;
      }
    }
    return QWidget::event(e);
  }

  void keyPressEvent(QKeyEvent* e) override {
    if (!owner) return;
    const uint16_t vk = VirtualKeyOfQtKey(e->key());
    if (Refused(vk)) {
      // An ignored key event is passed by Qt to the parent widget.
      e->ignore();
      return;
    }
    uint16_t key = vk;
    // KeyDown receives the code by reference, but a change to it is not read back here: KeyPress
    // below depends only on the event's text.
    owner->KeyDown(key, Shift(e));
    const QString text = e->text();
    // Only a single character from 1 to 127 becomes a KeyPress. Shift+A gives 65 and Escape gives
    // 27, while an arrow key has no text and an accented letter such as code 233 lies outside the
    // range.
    if (text.size() == 1 && text[0].unicode() > 0 && text[0].unicode() < 128) {
      char c = static_cast<char>(text[0].unicode());
      owner->KeyPress(c);
    }
    e->accept();
  }

  void keyReleaseEvent(QKeyEvent* e) override {
    if (!owner) return;
    // Auto-repeat sends release/press pairs; the handlers expect only
    // repeated key-downs, so the repeated releases are dropped.
    const uint16_t vk = VirtualKeyOfQtKey(e->key());
    // Tested before auto-repeat, so that a refused key's repeated releases also go on to the
    // parent, like its presses.
    if (Refused(vk)) {
      e->ignore();
      return;
    }
    if (e->isAutoRepeat()) {
      e->accept();
      return;
    }
    uint16_t key = vk;
    owner->KeyUp(key, Shift(e));
    e->accept();
  }
};

TCustomControl::TCustomControl(TCustomControl* parent)
    : impl_(new Impl(this, parent ? parent->Widget() : nullptr)) {
  if (parent) impl_->show();  // a child shows with its parent
}

TCustomControl::~TCustomControl() {
  // The canvas may be bound to the image's target, so it is detached before anything is torn down,
  // even when the widget is already gone.
  canvas_.Unbind();
  if (!impl_) return;
  // Widgets of other controls inside this one belong to those controls: they
  // are taken out before this widget (and with it its Qt children) goes.
  const QObjectList kids = impl_->children();
  for (QObject* child : kids) {
    if (auto* w = dynamic_cast<Impl*>(child)) w->setParent(nullptr);
  }
  // Cleared first, so the widget's destructor does not write back into a control that is being
  // destroyed.
  impl_->owner = nullptr;
  delete impl_;
}

// Null once a Qt parent has deleted the widget. The geometry, visibility and focus methods below
// use the widget without a test, so they need it to be alive.
QWidget* TCustomControl::Widget() const { return impl_; }

void TCustomControl::SetParentWidget(QWidget* parent) {
  const bool wasChild = impl_->parentWidget() != nullptr;
  impl_->setParent(parent);
  // Qt hides a widget when its parent changes, so a control that gains its first parent has to be
  // shown explicitly.
  if (parent && !wasChild) impl_->show();
}

int TCustomControl::Left() const { return impl_->x(); }
int TCustomControl::Top() const { return impl_->y(); }
int TCustomControl::Width() const { return impl_->width(); }
int TCustomControl::Height() const { return impl_->height(); }

void TCustomControl::SetBounds(int left, int top, int width, int height) {
  // Negative sizes count as zero, which leaves the image empty and the canvas unbound.
  width = std::max(0, width);
  height = std::max(0, height);
  const bool resized = width != impl_->width() || height != impl_->height();
  impl_->setGeometry(left, top, width, height);
  // Hidden widgets get their resize event only when shown; the control follows
  // its size at once.
  if (resized || !ImageFits()) SizeChanged();
}

int TCustomControl::BandRows(int wanted) const {
  const int height = impl_->height();
  if (!banded_) return height;
  // No more rows are shown at once than the window has.
  const int shown = std::max(impl_->window()->height(), wanted);
  // The margin adds spare rows on both sides of the visible part, so that short scrolls stay
  // within the band. The result never exceeds the control's height: a control of 500 rows in a
  // window of 800 gets at most 500. It can be less than wanted when kMaxImageBand is smaller.
  return std::min({height, kMaxImageBand, shown + 2 * kBandMargin});
}

bool TCustomControl::ImageFits() const {
  // For a banded control the image is compared with the band's row count, not with the full
  // height.
  return image_.Width() == impl_->width() && image_.Height() == BandRows();
}

void TCustomControl::SizeChanged() {
  const int rows = BandRows();
  // The old band position is kept where possible. If the band stood at 1500 and the control
  // shrinks to 2000 rows with a band of 800, it moves up to 1200. BandRows never returns more than
  // the height, so the upper limit cannot be negative.
  PlaceBand(banded_ ? std::clamp(bandTop_, 0, impl_->height() - rows) : 0, rows);
  impl_->update();
  // Called last, so that the handler finds the image at its new size and the canvas bound again.
  Resize();
}

void TCustomControl::PlaceBand(int top, int rows) {
  // The canvas must not stay bound while the image and its target may change. It is bound again
  // below, unless the image is empty.
  canvas_.Unbind();
  bandTop_ = top;
  // An image of the same size is kept (resizing would copy it whole).
  if (image_.Width() != impl_->width() || image_.Height() != rows) image_.SetSize(impl_->width(), rows, Color);
  if (banded_) {
    // The cast holds because SetBanded is where this target is created, and it creates a
    // TBandTarget. The fields are refreshed after the image is resized, so that they describe the
    // new band.
    auto* band = static_cast<TBandTarget*>(bandTarget_.get());
    band->Inner = &image_.Target();
    band->Top = top;
    band->ControlHeight = impl_->height();
  }
  if (TCanvasTarget* t = WindowTarget()) canvas_.Bind(t);
  // The image rows now stand for other control rows, so the old contents must be painted over even
  // if the image was kept.
  stale_ = true;
}

TCanvasTarget* TCustomControl::WindowTarget() {
  if (image_.Empty()) return nullptr;
  return banded_ ? bandTarget_.get() : &image_.Target();
}

void TCustomControl::SetBanded(bool banded) {
  if (banded == banded_) return;
  banded_ = banded;
  // The target must exist before SizeChanged, because PlaceBand uses it as soon as banded_ is set.
  // It is kept when banding is turned off and used again later.
  if (banded && !bandTarget_) bandTarget_ = std::make_unique<TBandTarget>();
  bandTop_ = 0;
  SizeChanged();
}

// Bottom is exclusive: a band at 100 with 400 image rows covers rows 100 to 499 and gives a Bottom
// of 500. The band test in paintEvent counts on this.
TRect TCustomControl::ImageBand() const { return {0, bandTop_, image_.Width(), bandTop_ + image_.Height()}; }

void TCustomControl::Show() { impl_->show(); }
void TCustomControl::Hide() { impl_->hide(); }
// False also for a control that was shown inside a parent that is still hidden.
bool TCustomControl::Visible() const { return impl_->isVisible(); }

void TCustomControl::SetFocus() { impl_->setFocus(Qt::OtherFocusReason); }
bool TCustomControl::Focused() const { return impl_->hasFocus(); }
void TCustomControl::SetCanFocus(bool can) { impl_->setFocusPolicy(can ? Qt::StrongFocus : Qt::NoFocus); }

// Schedules a paint event but does not set stale_. The image is shown again as it stands, and
// Paint runs only if the image is stale for another reason.
void TCustomControl::Invalidate() { impl_->update(); }

// This and the handlers after it forward to the callback of the matching name and do nothing while
// that callback is unset.
void TCustomControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}
void TCustomControl::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}
void TCustomControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}
void TCustomControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}
void TCustomControl::KeyDown(uint16_t& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}
void TCustomControl::KeyUp(uint16_t& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}
void TCustomControl::KeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

void TCustomControl::Paint() {
  // With an empty image the canvas is unbound, so there is nothing to draw on.
  if (image_.Empty()) return;
  canvas_.Brush = {Color, TBrushStyle::bsSolid};
  canvas_.FillRect({0, 0, image_.Width(), image_.Height()});
}

void TCustomControl::Resize() {
  if (OnResize) OnResize(this);
}

// By default no special key is claimed, so Tab and the arrows go on to the focus chain or a
// surrounding scroll area.
bool TCustomControl::WantSpecialKey(uint16_t) { return false; }
// By default no shortcut is claimed, so Qt handles window and menu shortcuts as usual while the
// control has the focus.
bool TCustomControl::WantShortcut(uint16_t, TShiftState) { return false; }

}  // namespace quillo
